#include "game/boardview/PlayerBox.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <vector>

#include "game/document/Player.h"
#include "game/graphics/BmpUtil.h"
#include "game/graphics/qt/Raster.h"
#include "platform/base/JobFailure.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/QtText.h"

namespace {

int32_t BoxTrunc(double v) { return static_cast<int32_t>(v); }

constexpr int32_t kClockX[8] = {92, 99, 106, 110, 117, 124, 128, 135};

} // namespace

CWndPlayerBox::CWndPlayerBox() = default;

CWndPlayerBox::~CWndPlayerBox() {
    worker_.Join();
    combo_.reset();
    DestroyWindow();
}

int32_t CWndPlayerBox::GlyphLayer(char16_t c, bool active) {
    if (c >= u'0' && c <= u'9') return (active ? 10 : 20) + (c - u'0');
    if (c == u':') return active ? 3 : 4;
    return -1;
}

int32_t CWndPlayerBox::ClockX(int32_t i, double s) { return i >= 0 && i < 8 ? BoxTrunc(kClockX[i] * s) : 0; }

void CWndPlayerBox::SetColors(uint32_t active, uint32_t idle, int32_t shadowPercent, int32_t supersample) {
    // The worker reads the colours: it finishes before they change.
    worker_.Join();
    const bool changed =
        active != activeColor_ || idle != idleColor_ || shadowPercent != shadow_ || supersample != supersample_;
    activeColor_ = active;
    idleColor_ = idle;
    shadow_ = shadowPercent;
    supersample_ = supersample;
    if (!GetSafeHwnd()) return;
    if (changed) BuildGlyphs(true);
    Invalidate();
}

bool CWndPlayerBox::Create(const std::u16string& caption, ui::CWnd* owner, int32_t x, int32_t y, double scale) {
    scale_ = scale;
    owner_ = owner;
    x_ = x;
    y_ = y;
    width_ = BoxTrunc(200 * scale);
    height_ = BoxTrunc(45 * scale);
    worker_.Join();
    caption_ = caption;
    if (!CCustomWnd::Create(owner, {x, y, x + width_, y + height_}, ui::WS_CHILD | ui::WS_VISIBLE)) return false;
    MakeCombo();
    BuildGlyphs(false);
    return true;
}

void CWndPlayerBox::Rescale(double scale, int32_t x, int32_t y) {
    worker_.Join();
    scale_ = scale;
    x_ = x;
    y_ = y;
    width_ = BoxTrunc(200 * scale);
    height_ = BoxTrunc(45 * scale);
    MoveWindow(x, y, width_, height_);
    MakeCombo();
    BuildGlyphs(false);
    players_ = 0;
}

void CWndPlayerBox::MakeCombo() {
    combo_.reset();
    const double s = scale_;
    const ui::ControlDef def{
        ui::Ctl::DropList, 1, u"", BoxTrunc(2 * s), BoxTrunc(19 * s), BoxTrunc(147 * s) - BoxTrunc(2 * s),
        BoxTrunc(22 * s)};
    std::unique_ptr<ui::CControl> control = ui::CreateControl(def, Widget(), this, nullptr);
    combo_.reset(static_cast<ui::CComboBox*>(control.release()));
    combo_->Widget()->setGeometry(def.x, def.y, def.w, def.h);
    QFont font = MakeUiFont(TextFont{BoxTrunc(14 * s), 0, 400, false, false});
    combo_->Widget()->setFont(font);
    if (auto* box = qobject_cast<QComboBox*>(combo_->Widget()))
        box->setIconSize(QSize(BoxTrunc(16 * s), BoxTrunc(16 * s)));
    combo_->Widget()->show();
}

void CWndPlayerBox::MakeGlyphLayer(int32_t layer, const std::u16string& text, uint32_t colour, int32_t height) {
    const int32_t b = GetTextScale();
    TextFont font;
    font.height = height * b;
    int32_t cx = 0, cy = 0;
    if (ITextRasterizer* r = GetTextRasterizer()) r->Measure(text, font, cx, cy);
    const int32_t W = cx + 6 * b, H = cy + 6 * b;
    const uint32_t key = colour == 0x0000FF ? 0x00FF00 : 0x0000FF;
    PixelBuffer32 raster(W, H);
    PixelSurface rs{raster.Data(), W, H, W};
    std::vector<uint32_t> read(raster.Size());
    {
        CRaster r(rs);
        r.FillRect(0, 0, W, H, key);
        r.SetFont(font);
        r.TextOut(3 * b + 1, 3 * b + 1, text, 0x000000);
    }
    CBmpUtil::ReadPixels(rs, 0, 0, W, H, read.data(), key);
    canvas_.SetLayer(layer, W / b, H / b, shadow_ * 0.01, 2, W, H, read.data(), false);
    {
        CRaster r(rs);
        r.FillRect(0, 0, W, H, key);
        r.SetFont(font);
        r.TextOut(3 * b, 3 * b, text, colour);
    }
    CBmpUtil::ReadPixels(rs, 0, 0, W, H, read.data(), key);
    canvas_.OverlayLayer(layer, 1.0, 0, W, H, read.data(), true);
}

void CWndPlayerBox::BuildGlyphs(bool synchronous) {
    worker_.Join();
    canvas_.CreateCanvas(width_, height_);
    const int32_t caption = BoxTrunc(16 * scale_), clock = BoxTrunc(14 * scale_);
    MakeGlyphLayer(2, caption_, idleColor_, caption);
    MakeGlyphLayer(4, u":", idleColor_, clock);
    MakeGlyphLayer(20, u"0", idleColor_, clock);
    if (synchronous) {
        BuildActiveGlyphs();
        return;
    }
    // The worker's layers are invalid until it makes them: a paint waits for them.
    SetWorkerLayersValid(false);
    platform::StartJobThread(
        worker_, "PlayerGlyphs", [this] { BuildActiveGlyphs(); },
        // Memory ran out: the glyphs not made stay empty, and no paint waits for them.
        [this] { SetWorkerLayersValid(true); });
}

void CWndPlayerBox::SetWorkerLayersValid(bool valid) {
    for (int32_t layer : {1, 3}) canvas_.SetLayerValid(layer, valid);
    for (int32_t d = 0; d <= 9; ++d) {
        canvas_.SetLayerValid(10 + d, valid);
        if (d) canvas_.SetLayerValid(20 + d, valid);
    }
}

void CWndPlayerBox::BuildActiveGlyphs() {
    const int32_t caption = BoxTrunc(16 * scale_), clock = BoxTrunc(14 * scale_);
    MakeGlyphLayer(1, caption_, activeColor_, caption);
    MakeGlyphLayer(3, u":", activeColor_, clock);
    MakeGlyphLayer(10, u"0", activeColor_, clock);
    for (char16_t d = u'1'; d <= u'9'; ++d) {
        MakeGlyphLayer(10 + (d - u'0'), std::u16string(1, d), activeColor_, clock);
        MakeGlyphLayer(20 + (d - u'0'), std::u16string(1, d), idleColor_, clock);
    }
}

void CWndPlayerBox::WaitGlyphs() { worker_.Join(); }

void CWndPlayerBox::AddPlayer(const CPlayer& player) {
    const int32_t side = BoxTrunc(16 * scale_);
    // The picture's key colour, and an icon without a picture, take the window
    // colour the combo's list is drawn on, so no corners of another colour show.
    const QWidget* list = combo_ ? combo_->Widget() : nullptr;
    const QRgb window = (list ? list->palette() : QApplication::palette()).color(QPalette::Base).rgb() | 0xFF000000u;
    QImage icon(side, side, QImage::Format_RGB32);
    icon.fill(window);
    const PlayerPicture& p = player.pictures[0];
    if (p.width > 0 && p.height > 0 && p.pixels.size() == static_cast<size_t>(p.width) * p.height) {
        // The key is a COLORREF (0x00BBGGRR) with a zero top byte; the pixels are 0xAARRGGBB.
        const bool keyed = (static_cast<uint32_t>(p.id) & 0xFF000000u) == 0;
        const uint32_t key = SwapRedBlue(static_cast<uint32_t>(p.id) & 0xFFFFFFu);
        QImage picture(p.width, p.height, QImage::Format_RGB32);
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                const uint32_t v = p.pixels[static_cast<size_t>(y) * p.width + x];
                const bool background = v == 0 || (keyed && (v & 0xFFFFFFu) == key);
                picture.setPixel(x, y, background ? window : (v | 0xFF000000u));
            }
        icon = picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    combo_->AddString(player.handle, QIcon(QPixmap::fromImage(icon)));
    combo_->SetItemData(players_, reinterpret_cast<intptr_t>(&player));
    ++players_;
}

void CWndPlayerBox::RemoveAllPlayers() {
    if (combo_) combo_->ResetContent();
    players_ = 0;
}

void CWndPlayerBox::SetSelection(int32_t item) {
    if (combo_) combo_->SetCurSel(item);
}

int32_t CWndPlayerBox::GetSelection() const { return combo_ ? combo_->GetCurSel() : -1; }

void CWndPlayerBox::SetActive(bool active) {
    active_ = active;
    if (GetSafeHwnd()) UpdateWindow();
}

void CWndPlayerBox::SetClockText(const std::u16string& text) {
    clock_ = text;
    if (GetSafeHwnd()) UpdateWindow();
}

void CWndPlayerBox::ComposeInto(PixelSurface& surface) {
    const bool super = supersample_ != 0;
    if (background_)
        canvas_.SetLayerFromDC(0, width_, height_, 1.0, 0, kNoKeyColor, width_, height_, *background_, x_, y_, true);
    else
        canvas_.FillBackground(width_, height_, 0x305030);
    canvas_.DrawLayerAt(0, 0, 0, false);
    canvas_.DrawLayerAt(active_ ? 1 : 2, -3, super ? -3 : -2, false);
    for (int32_t i = 0; i < 8 && i < static_cast<int32_t>(clock_.size()); ++i) {
        const int32_t layer = GlyphLayer(clock_[i], active_);
        if (layer >= 0) canvas_.DrawLayerAt(layer, ClockX(i, scale_), super ? -BoxTrunc(scale_) : 0, false);
    }
    canvas_.BlitCanvas(surface, 0, 0);
}

const ui::MessageMap* CWndPlayerBox::GetMessageMap() const {
    static const ui::MessageMap map = ui::MapOf<CWndPlayerBox>(CCustomWnd::GetMessageMap())
                                          .Message(ui::WM_PAINT, &CWndPlayerBox::OnPaint)
                                          .Message(ui::WM_LBUTTONDOWN, &CWndPlayerBox::OnLButtonDown)
                                          .Message(ui::WM_LBUTTONUP, &CWndPlayerBox::OnLButtonUp)
                                          .Message(ui::WM_MOUSEMOVE, &CWndPlayerBox::OnMouseMove)
                                          .Message(ui::WM_LBUTTONDBLCLK, &CWndPlayerBox::OnLButtonDblClk)
                                          .Message(ui::WM_RBUTTONDOWN, &CWndPlayerBox::OnRButtonDown)
                                          .Message(ui::WM_RBUTTONUP, &CWndPlayerBox::OnRButtonUp)
                                          .SelChange(1, &CWndPlayerBox::OnSelChange);
    return &map;
}

ui::LRESULT CWndPlayerBox::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    QImage& image = *reinterpret_cast<ui::PaintContext*>(lp)->buffer;
    PixelSurface s{reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                   static_cast<int32_t>(image.bytesPerLine() / 4)};
    ComposeInto(s);
    return 0;
}

void CWndPlayerBox::Forward(ui::WPARAM point, ui::LPARAM what) {
    if (notify_ && owner_) owner_->PostMessage(notify_, point, what);
}

ui::WPARAM CWndPlayerBox::ScreenPoint(ui::LPARAM lp) const {
    const QPoint p =
        Widget()->mapToGlobal(QPoint(ui::LoWord(static_cast<uintptr_t>(lp)), ui::HiWord(static_cast<uintptr_t>(lp))));
    return static_cast<ui::WPARAM>(ui::MakeLParam(p.x(), p.y()));
}

void CWndPlayerBox::OnSelChange() {
    if (notify_ && owner_) owner_->PostMessage(notify_, reinterpret_cast<ui::WPARAM>(this), 0);
}

ui::LRESULT CWndPlayerBox::OnLButtonDown(ui::WPARAM, ui::LPARAM lp) {
    SetCapture();
    pressed_ = true;
    Forward(ScreenPoint(lp), ui::WM_LBUTTONDOWN);
    return 0;
}

ui::LRESULT CWndPlayerBox::OnLButtonUp(ui::WPARAM, ui::LPARAM lp) {
    // Every release is posted, also the one after a double click: the panel ends
    // whatever drag it has with it.
    pressed_ = false;
    if (GetCapture() == this) ReleaseCapture();
    Forward(ScreenPoint(lp), ui::WM_LBUTTONUP);
    return 0;
}

ui::LRESULT CWndPlayerBox::OnMouseMove(ui::WPARAM, ui::LPARAM lp) {
    if (pressed_) Forward(ScreenPoint(lp), ui::WM_MOUSEMOVE);
    return 0;
}

ui::LRESULT CWndPlayerBox::OnLButtonDblClk(ui::WPARAM, ui::LPARAM lp) {
    Forward(ScreenPoint(lp), ui::WM_LBUTTONDBLCLK);
    return 0;
}

ui::LRESULT CWndPlayerBox::OnRButtonDown(ui::WPARAM, ui::LPARAM lp) {
    Forward(ScreenPoint(lp), ui::WM_RBUTTONDOWN);
    return 0;
}

ui::LRESULT CWndPlayerBox::OnRButtonUp(ui::WPARAM, ui::LPARAM lp) {
    Forward(ScreenPoint(lp), ui::WM_RBUTTONUP);
    return 0;
}
