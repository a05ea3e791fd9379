/*
 * Draws a two-caption push button and turns mouse and key presses into state changes. Create and
 * Rescale run BuildFaces, which draws each part into a scratch raster three times the final size
 * and merges it into canvas layers 1 to 4. The state number is also the layer number, so a paint
 * lays the layer for state_ over a fresh piece of the background. Mouse and keyboard both end in
 * Press and Release: Press changes only the look, Release settles the new state and tells the
 * owner.
 */
#include "game/boardview/ColorButton.h"

#include <vector>

#include "game/graphics/BmpUtil.h"
#include "game/graphics/qt/Raster.h"

namespace {

// Each pass floods the scratch raster with this colour and names it as the key when reading back,
// so no text, rim or face colour may equal it.
constexpr uint32_t kKey = 0x0000FF;

int32_t Trunc(double v) { return static_cast<int32_t>(v); }

} // namespace

CWndColorButton::CWndColorButton() = default;

CWndColorButton::~CWndColorButton() { DestroyWindow(); }

bool CWndColorButton::Create(ui::CWnd* owner, int32_t x, int32_t y, const std::u16string& first,
                             const std::u16string& second, double scale) {
    scale_ = scale;
    owner_ = owner;
    toggle_ = 1;
    captions_[0] = first;
    captions_[1] = second;
    x_ = x;
    y_ = y;
    // Needs the captions and the scale set above, and must come before the window is made, whose
    // rectangle uses width_ and height_.
    BuildFaces();
    state_ = kOff;
    return CCustomWnd::Create(owner, {x, y, x + width_, y + height_}, ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_TABSTOP);
}

void CWndColorButton::Rescale(double scale, int32_t x, int32_t y) {
    scale_ = scale;
    BuildFaces();
    x_ = x;
    y_ = y;
    if (GetSafeHwnd()) MoveWindow(x, y, width_, height_);
    Invalidate();
}

// Posts nothing to the owner. The value is not checked: outside 1 to 4, ComposeInto shows the
// background alone.
void CWndColorButton::SetState(int32_t state) {
    state_ = state;
    if (GetSafeHwnd()) Invalidate();
}

void CWndColorButton::BuildFaces() {
    const double s = scale_;
    TextFont font;
    font.height = Trunc(36 * s);
    font.weight = 700;
    int32_t cx[2] = {0, 0}, cy[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (ITextRasterizer* r = GetTextRasterizer()) r->Measure(captions_[i], font, cx[i], cy[i]);
    }
    // The wider caption sets the size for both, so toggling never resizes the button. Measures are
    // in scratch pixels, hence the division by 3: at scale 1, widths of 180 and 240 and a height
    // of 36 give 240 / 3 + 30 = 110 by 36 / 3 + 8 = 20.
    const int wide = cx[0] > cx[1] ? 0 : 1;
    const int32_t w = Trunc(cx[wide] / 3.0 + 30 * s), h = Trunc(cy[wide] / 3.0 + 8 * s);
    width_ = w;
    height_ = h;
    canvas_.CreateCanvas(w, h);

    PixelBuffer32 raster(3 * w, 3 * h);
    PixelSurface rs{raster.Data(), raster.Width(), raster.Height(), raster.Width()};
    std::vector<uint32_t> read(raster.Size());
    auto grab = [&] { CBmpUtil::ReadPixels(rs, 0, 0, rs.width, rs.height, read.data(), kKey); };
    const int32_t ew = Trunc(45 * s), eh = Trunc(60 * s);
    {
        CRaster r(rs);
        r.FillRect(0, 0, rs.width, rs.height, kKey);
        r.SetPen(0x000000, 1);
        r.SetBrush(rimColor_);
        r.RoundRect(Trunc(3 * s), Trunc(3 * s), Trunc(3 * (w - s)), Trunc(3 * (h - s)), ew, eh);
    }
    grab();
    for (int layer = 1; layer <= 4; ++layer)
        canvas_.SetLayer(layer, w, h, 1.0, 0, rs.width, rs.height, read.data(), false);
    for (int layer = 1; layer <= 4; ++layer) {
        {
            CRaster r(rs);
            r.FillRect(0, 0, rs.width, rs.height, kKey);
            r.SetPen(0x000000, 1);
            r.SetBrush(faceColors_[layer - 1]);
            // Inset s scratch pixels further than the rim shape on each side; at scale 1 that
            // leaves a third of a finished pixel of rim.
            r.RoundRect(Trunc(4 * s), Trunc(4 * s), Trunc(3 * (w - s) - s), Trunc(3 * (h - s) - s), ew, eh);
        }
        grab();
        canvas_.OverlayLayer(layer, 1.0, 2, rs.width, rs.height, read.data(), false);
    }
    {
        CRaster r(rs);
        r.FillRect(0, 0, rs.width, rs.height, kKey);
        r.FillRect(Trunc(6 * s), Trunc(21 * s), Trunc((w - 3 * s) * 3), Trunc((h - 15 * s) * 3), rimColor_);
    }
    grab();
    for (int layer = 1; layer <= 4; ++layer)
        canvas_.OverlayLayer(layer, 0.4, 2, rs.width, rs.height, read.data(), false);
    // Caption 0 goes on layers 1 and 2 (off), caption 1 on layers 3 and 4 (on).
    for (int i = 0; i < 2; ++i) {
        {
            CRaster r(rs);
            r.FillRect(0, 0, rs.width, rs.height, kKey);
            r.SetFont(font);
            r.TextOut((3 * w - cx[i]) / 2, (3 * h - cy[i]) / 2 - 1, captions_[i], textColor_);
        }
        grab();
        canvas_.OverlayLayer(1 + 2 * i, 1.0, 0, rs.width, rs.height, read.data(), true);
        canvas_.OverlayLayer(2 + 2 * i, 1.0, 0, rs.width, rs.height, read.data(), true);
    }
}

void CWndColorButton::ComposeInto(PixelSurface& surface) {
    if (background_)
        canvas_.SetLayerFromDC(0, width_, height_, 1.0, 0, kNoKeyColor, width_, height_, *background_, x_, y_, true);
    else
        canvas_.FillBackground(width_, height_, 0x808080);
    canvas_.DrawLayerAt(0, 0, 0, false);
    if (state_ >= kOff && state_ <= kOnPressed) canvas_.DrawLayerAt(state_, 0, 0, true);
    canvas_.BlitCanvas(surface, 0, 0);
}

const ui::MessageMap* CWndColorButton::GetMessageMap() const {
    static const ui::MessageMap map = ui::MapOf<CWndColorButton>(CCustomWnd::GetMessageMap())
                                          .Message(ui::WM_PAINT, &CWndColorButton::OnPaint)
                                          .Message(ui::WM_LBUTTONDOWN, &CWndColorButton::OnLButtonDown)
                                          .Message(ui::WM_LBUTTONUP, &CWndColorButton::OnLButtonUp)
                                          .Message(ui::WM_KEYDOWN, &CWndColorButton::OnKeyDown)
                                          .Message(ui::WM_KEYUP, &CWndColorButton::OnKeyUp);
    return &map;
}

ui::LRESULT CWndColorButton::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    QImage& image = *reinterpret_cast<ui::PaintContext*>(lp)->buffer;
    PixelSurface s{reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                   static_cast<int32_t>(image.bytesPerLine() / 4)};
    ComposeInto(s);
    return 0;
}

// Key repeat calls this again while a key is held; an already pressed state matches neither branch
// and stays as it is.
void CWndColorButton::Press() {
    pressed_ = true;
    if (state_ == kOff)
        state_ = kOffPressed;
    else if (state_ == kOn)
        state_ = kOnPressed;
    Invalidate();
}

// A click inside takes kOff through kOffPressed to kOn (1, 2, 3) and posts 3 with the button's
// pointer; letting go outside returns to 1 and posts nothing.
void CWndColorButton::Release(bool inside) {
    // A release that no press of ours began (the press went to another window)
    // neither toggles nor reports anything.
    if (!pressed_) return;
    pressed_ = false;
    if (inside) {
        if (state_ == kOffPressed && toggle_ == 1)
            state_ = kOn;
        else if (state_ == kOnPressed)
            state_ = kOff;
        if (notify_ && owner_) owner_->PostMessage(notify_, reinterpret_cast<ui::WPARAM>(this), state_);
    } else {
        if (state_ == kOffPressed && toggle_ == 1)
            state_ = kOff;
        else if (state_ == kOnPressed)
            state_ = kOn;
    }
    Invalidate();
}

ui::LRESULT CWndColorButton::OnLButtonDown(ui::WPARAM, ui::LPARAM) {
    SetFocus();
    // With the capture the button-up arrives here even after the pointer has left, so dragging out
    // cancels the press.
    SetCapture();
    Press();
    return 0;
}

ui::LRESULT CWndColorButton::OnLButtonUp(ui::WPARAM, ui::LPARAM lp) {
    if (GetCapture() == this) ReleaseCapture();
    const int32_t x = ui::LoWord(static_cast<uintptr_t>(lp)), y = ui::HiWord(static_cast<uintptr_t>(lp));
    Release(x >= 0 && y >= 0 && x < width_ && y < height_);
    return 0;
}

ui::LRESULT CWndColorButton::OnKeyDown(ui::WPARAM vk, ui::LPARAM) {
    if (static_cast<int>(vk) == ui::VK_SPACE || static_cast<int>(vk) == ui::VK_RETURN) Press();
    return 0;
}

ui::LRESULT CWndColorButton::OnKeyUp(ui::WPARAM vk, ui::LPARAM) {
    // A key has no position, so its release counts as inside.
    if (static_cast<int>(vk) == ui::VK_SPACE || static_cast<int>(vk) == ui::VK_RETURN) Release(true);
    return 0;
}
