/*
 * Builds the logo picture once on a layered canvas and only copies it to the window when painting.
 * The canvas holds a textured, bevelled background, a name and an optional subtitle; a change of
 * state redraws the two texts over it in other tints and asks for a repaint. Subtitle and caption
 * are shared by all instances behind one mutex. In splash form, progress text and caption are
 * added at paint time and never enter the canvas.
 */
#include "game/boardview/LogoStrip.h"

#include <QImage>
#include <QWidget>

#include <mutex>
#include <vector>

#include "game/graphics/BmpUtil.h"
#include "game/graphics/qt/Raster.h"
#include "platform/ui/Display.h"

namespace {

int32_t LogoTrunc(double v) { return static_cast<int32_t>(v); }

std::mutex& TextsLock() {
    static std::mutex m;
    return m;
}
std::u16string& SubtitleText() {
    static std::u16string s = u"Reversi";
    return s;
}
std::u16string& CaptionText() {
    static std::u16string s;
    return s;
}

constexpr int32_t kTextureSide = 182;

// The strip's texture: a dark, softly mottled tile that repeats without seams.
const CBitmap& Texture() {
    // Made on first use and then shared; the fixed seed gives the same tile on every run.
    static const CBitmap texture = [] {
        std::vector<uint32_t> pixels(static_cast<size_t>(kTextureSide) * kTextureSide);
        uint32_t seed = 12345;
        for (uint32_t& p : pixels) {
            seed = seed * 1103515245u + 12345u;
            // n is 0 to 31, so red runs from 0x20 to 0x2F, green from 0x38 to 0x57 and blue from
            // 0x48 to 0x67.
            const int32_t n = static_cast<int32_t>((seed >> 16) & 0x1F);
            p = kOpaque | (static_cast<uint32_t>(0x20 + n / 2) << 16) | (static_cast<uint32_t>(0x38 + n) << 8) |
                static_cast<uint32_t>(0x48 + n);
        }
        std::vector<uint32_t> soft(pixels.size());
        CBmpUtil::BoxBlur(pixels.data(), kTextureSide, kTextureSide, 2, soft.data());
        CBitmap b;
        CBmpUtil::CreateBitmapFromPixels(&b, kTextureSide, kTextureSide, soft.data());
        return b;
    }();
    return texture;
}

} // namespace

CWndLogo::CWndLogo() = default;

CWndLogo::~CWndLogo() { DestroyWindow(); }

// Keeps at most 15 UTF-16 units. A picture already built shows the new text only after
// BuildPicture runs again, through Create or Recreate.
void CWndLogo::SetSubtitle(const std::u16string& text) {
    std::lock_guard lock(TextsLock());
    SubtitleText() = text.substr(0, 15);
}

void CWndLogo::SetCaption(const std::u16string& text) {
    std::lock_guard lock(TextsLock());
    CaptionText() = text;
}

std::u16string CWndLogo::Subtitle() {
    std::lock_guard lock(TextsLock());
    return SubtitleText();
}

// Returns a copy, so the caller can use the text after the lock is released.
std::u16string CWndLogo::Caption() {
    std::lock_guard lock(TextsLock());
    return CaptionText();
}

// Both sides are cut to whole pixels: 100 dpi gives 500 by 208.
void CWndLogo::SplashSize(double dpi, int32_t& width, int32_t& height) {
    width = LogoTrunc(dpi * 5.0);
    height = LogoTrunc(dpi * 2.083333333333333);
}

int32_t CWndLogo::BevelThickness() const { return LogoTrunc(scale_ * (splash_ ? 10 : 2)); }

// Needs width_, height_, scale_ and splash_ set beforehand. It always ends with the idle tints, so
// a caller wanting another state must apply it afterwards.
void CWndLogo::BuildPicture() {
    canvas_.CreateCanvas(width_, height_);
    PixelBuffer32 back(width_, height_);
    PixelSurface bs{back.Data(), width_, height_, width_};
    CBmpUtil::TileBitmap(bs, 0, 0, width_, height_, &Texture());
    const int32_t t = BevelThickness();
    CBmpUtil::DrawBevel(true, t, bs, t, t, width_ - 2 * t, height_ - 2 * t);
    // The second bevel lies directly inside the first: with t = 2 and a width of 200, the first
    // starts at 2 and is 196 wide, the second starts at 4 and is 192 wide.
    CBmpUtil::DrawBevel(false, t, bs, 2 * t, 2 * t, width_ - 4 * t, height_ - 4 * t);
    std::vector<uint32_t> read(back.Size());
    CBmpUtil::ReadPixels(bs, 0, 0, width_, height_, read.data(), kNoKeyColor);
    canvas_.SetLayer(0, width_, height_, 1.0, 0, width_, height_, read.data(), true);
    canvas_.SetTextLayer(1, u"Kestrivandole", width_ * 80 / 100, height_ * 40 / 100, 700, false, true, 50);
    // One copy serves both the test and the layer, so they see the same text even if SetSubtitle
    // runs meanwhile.
    const std::u16string subtitle = Subtitle();
    if (!subtitle.empty())
        canvas_.SetTextLayer(2, subtitle, width_ * 30 / 100, height_ * 30 / 100, 700, false, true, 50);
    else
        canvas_.FreeLayer(2);
    canvas_.DrawLayerAt(0, 0, 0, false);
    DrawName(style_.idleTint);
    DrawSubtitle(kIdleText);
}

void CWndLogo::DrawName(uint32_t tint) { canvas_.DrawLayerTinted(1, width_ * 6 / 100, height_ * 10 / 100, tint, true); }

void CWndLogo::DrawSubtitle(uint32_t colour) {
    if (Subtitle().empty()) return;
    canvas_.DrawLayerTinted(2, width_ * 58 / 100, height_ * (splash_ ? 50 : 55) / 100, colour, true);
}

bool CWndLogo::Create(ui::CWnd* parent, int32_t x, int32_t y, int32_t width, int32_t height, bool splash) {
    parent_ = parent;
    width_ = width;
    height_ = height;
    splash_ = splash;
    // Must come before BuildPicture, whose bevel depends on the scale; the monitor is the one
    // under the splash's centre, and 144 dpi gives 1.5.
    if (splash) scale_ = ui::GetMonitorDpi(x + width / 2, y + height / 2) / 96.0;
    BuildPicture();
    // The splash is made hidden and frameless: shown as a framed window first, it
    // flashed as an empty black window with a title bar before its picture came.
    // Its caller shows it once it has its place and its first picture.
    const unsigned style = splash ? 0u : (parent ? ui::WS_CHILD : 0u) | ui::WS_VISIBLE;
    if (!CCustomWnd::Create(splash ? nullptr : parent, {x, y, x + width, y + height}, style)) return false;
    if (splash) Widget()->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    EnableWindow(false);
    created_ = true;
    Invalidate();
    return true;
}

void CWndLogo::Recreate(int32_t x, int32_t y, int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    BuildPicture();
    if (GetSafeHwnd()) MoveWindow(x, y, width, height);
    // BuildPicture has drawn the idle look, so the remembered state is put back.
    SetActive(state_);
}

void CWndLogo::SetState(int32_t state) {
    state_ = state;
    SetActive(state);
}

// Draws a state without remembering it: the next Recreate returns to the one given to SetState.
// Values other than 0 and 1 leave the picture alone.
void CWndLogo::SetActive(int32_t state) {
    if (state == 1) {
        DrawName(activeTint_);
        DrawSubtitle(kActiveText);
    } else if (state == 0) {
        DrawName(style_.idleTint);
        DrawSubtitle(kIdleText);
    } else {
        return;
    }
    if (created_) Invalidate();
}

// The name takes the colour at once, even while idle; SetActive(0) brings the idle tint back.
void CWndLogo::SetTint(uint32_t colour) {
    activeTint_ = colour;
    DrawName(colour);
    if (created_) Invalidate();
}

void CWndLogo::SetProgressText(const std::u16string& text) {
    progress_ = text;
    if (created_) UpdateWindow();
}

void CWndLogo::DrawTexts(PixelSurface& surface) {
    CRaster r(surface);
    // The glyphs are 12 pixels (times the scale) as the desktop font of that height
    // draws them; fitting the whole line box of this system's Japanese face into 12
    // pixels left them 8 pixels wide and running into each other.
    TextFont font;
    font.height = -LogoTrunc(scale_ * 12);
    r.SetFont(font);
    const int32_t m = LogoTrunc(scale_ * 28);
    if (!progress_.empty()) {
        const QSize size = r.TextExtent(progress_);
        r.TextOut(LogoTrunc(scale_ * 25), height_ - size.height() - m, progress_, 0xE0E0E0);
    }
    std::u16string caption;
    {
        // The lock covers only the copy, not the measuring and drawing below.
        std::lock_guard lock(TextsLock());
        caption = CaptionText();
    }
    if (!caption.empty()) {
        const QSize size = r.TextExtent(caption);
        r.TextOut(width_ - size.width() - m - 3, height_ - size.height() - m, caption, 0xE0E0E0);
    }
}

void CWndLogo::ComposeInto(PixelSurface& surface) {
    canvas_.BlitCanvas(surface, 0, 0);
    // Drawn on the target over a fresh canvas copy, so a changed progress text leaves no trace of
    // the old one.
    if (splash_) DrawTexts(surface);
}

const ui::MessageMap* CWndLogo::GetMessageMap() const {
    static const ui::MessageMap map =
        ui::MapOf<CWndLogo>(CCustomWnd::GetMessageMap()).Message(ui::WM_PAINT, &CWndLogo::OnPaint);
    return &map;
}

ui::LRESULT CWndLogo::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    QImage& image = *reinterpret_cast<ui::PaintContext*>(lp)->buffer;
    // The stride is counted in 32-bit pixels, hence bytes per line divided by 4.
    PixelSurface s{reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                   static_cast<int32_t>(image.bytesPerLine() / 4)};
    ComposeInto(s);
    return 0;
}
