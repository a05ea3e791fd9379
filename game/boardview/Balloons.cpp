/*
 * Builds the pop-up boxes as stacks of layers on off-screen canvases and shows them in child
 * windows of the board. Show measures the text, derives the geometry from its size and draws body,
 * outline and text into numbered layers; layer 0 holds the part of the board picture under the
 * window. When the board changes, that layer can be captured again and the stored upper layers
 * drawn over it without redrawing text. Painting is a plain copy of the finished canvas. Style
 * setters just store values, which take effect when layers are next built.
 */
#include "game/boardview/Balloons.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "game/graphics/BmpUtil.h"
#include "game/graphics/qt/Raster.h"

namespace {

// An off-screen raster to draw with GDI-style calls and read back keyed.
struct Work {
    // Sizes below 1 are raised to 1, so a tiny owner window still gives a valid raster. The
    // surface points into buffer, so it is usable only as long as this object lives.
    Work(int32_t w, int32_t h) : buffer(std::max(1, w), std::max(1, h)) {
        surface = PixelSurface{buffer.Data(), buffer.Width(), buffer.Height(), buffer.Width()};
        read.resize(buffer.Size());
    }
    // Reads (0, 0, cx, cy) with key transparent into read.
    const uint32_t* Read(int32_t cx, int32_t cy, uint32_t key) {
        // The result is overwritten by the next Read and dies with this object. cx times cy must
        // not exceed the buffer's pixel count, which is the size of read.
        CBmpUtil::ReadPixels(surface, 0, 0, cx, cy, read.data(), key);
        return read.data();
    }
    PixelBuffer32 buffer;
    PixelSurface surface;
    std::vector<uint32_t> read;
};

// Empty text is measured as one space, which keeps a line height for it. With no rasterizer the
// result is 1 by 1, so later divisions and canvas sizes stay positive.
void Measure(const std::u16string& text, int32_t height, int32_t& cx, int32_t& cy) {
    TextFont font;
    font.height = std::max(1, height);
    cx = cy = 0;
    if (ITextRasterizer* r = GetTextRasterizer()) r->Measure(text.empty() ? u" " : text, font, cx, cy);
    cx = std::max(1, cx);
    cy = std::max(1, cy);
}

// Integer percentage, cut towards zero for positive values: 13 percent of 140 is 18, not 18.2.
int32_t Pct(int32_t v, int32_t a) { return v * a / 100; }

// Layer 0 of canvas: the board picture under the window at (x, y).
void CaptureBoard(CDrawObj& canvas, CDrawObj* board, int32_t x, int32_t y, int32_t w, int32_t h) {
    // x and y are positions in the board's canvas. Without a board the layer is plain opaque grey.
    if (board) {
        const PixelSurface s = board->CanvasSurface();
        canvas.SetLayerFromDC(0, w, h, 1.0, 0, kNoKeyColor, w, h, s, x, y, true);
    } else {
        std::vector<uint32_t> grey(static_cast<size_t>(w) * h, kOpaque | 0x808080);
        canvas.SetLayer(0, w, h, 1.0, 0, w, h, grey.data(), true);
    }
    // Drawing the full-size layer 0 also covers the previous composition, so shadows and text
    // don't pile up when a box is composed again.
    canvas.DrawLayerAt(0, 0, 0, false);
}

} // namespace

// ---- common ----

const ui::MessageMap* CBalloonWnd::GetMessageMap() const {
    static const ui::MessageMap map =
        ui::MapOf<CBalloonWnd>(CCustomWnd::GetMessageMap()).Message(ui::WM_PAINT, &CBalloonWnd::OnPaint);
    return &map;
}

void CBalloonWnd::TakePressesWithoutFocus() {
    // There is no widget before Create succeeds, so a call made earlier has no effect.
    if (QWidget* w = Widget()) w->setFocusPolicy(Qt::NoFocus);
}

ui::LRESULT CBalloonWnd::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    QImage& image = *reinterpret_cast<ui::PaintContext*>(lp)->buffer;
    // The row stride is counted in pixels, hence bytes per line divided by 4; the image must have
    // 32 bits per pixel.
    PixelSurface s{reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                   static_cast<int32_t>(image.bytesPerLine() / 4)};
    // Shown is virtual: the wait message returns one of its two frames here, the other boxes
    // return canvas_.
    Shown()->BlitCanvas(s, 0, 0);
    return 0;
}

// ---- the wait message ----

CDlgWaitMsg::CDlgWaitMsg() = default;

CDlgWaitMsg::~CDlgWaitMsg() { DestroyWindow(); }

// Stops both timers, so no later blink or close tick acts on a hidden message. The window is
// hidden, not destroyed, and the next Show uses it again.
void CDlgWaitMsg::Close() {
    KillTimer(kClose);
    KillTimer(kBlink);
    ShowWindow(false);
    open_ = false;
}

void CDlgWaitMsg::Show(ui::CWnd* board, CDrawObj* picture, const std::u16string& text, int32_t frame1Time,
                       int32_t frame0Time, int32_t displayTime, int32_t antialias, bool blocking) {
    antialias_ = antialias;
    board_ = board;
    picture_ = picture;
    // Ends the earlier message first, so its close timer can't cut the new one short.
    if (open_) Close();
    text_ = text;
    frame1Time_ = frame1Time;
    frame0Time_ = frame0Time;
    frameIndex_ = 0;
    if (!Widget()) {
        if (!Create(board, {0, 0, 1, 1}, ui::WS_CHILD)) return;
        // Disabled: it never takes the mouse or the keyboard, so a press on it
        // reaches the board under it.
        EnableWindow(false);
    }
    // Must be set before BuildFrames, which returns at once while the message is closed.
    open_ = true;
    BuildFrames();
    frameIndex_ = 0;
    shownFrame_ = 0;
    if (frame0Time_ > 0) SetTimer(kBlink, static_cast<unsigned>(frame0Time_));
    ShowWindow(true);
    if (blocking) {
        // The caller asked to hold the user-interface thread for the display time:
        // no paint event runs meanwhile, so frame 0 is painted and shown first.
        UpdateWindow();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, displayTime)));
        Close();
    } else if (displayTime != 0) {
        // Zero starts no timer and the message stays; a negative time is raised to 1 ms and closes
        // it almost at once.
        SetTimer(kClose, static_cast<unsigned>(std::max(1, displayTime)));
    }
    if (!blocking) Invalidate();
}

void CDlgWaitMsg::Hide() {
    if (open_) Close();
}

// For a changed board size or style: measures and draws everything anew, but leaves the timers and
// the frame indexes alone, so blinking goes on where it was.
void CDlgWaitMsg::Rebuild() {
    if (!open_) return;
    BuildFrames();
    ShowWindow(true);
    Invalidate();
}

void CDlgWaitMsg::BuildFrames() {
    if (!open_ || !board_) return;
    parentRect_ = board_->GetClientRect();
    const int32_t W = parentRect_.Width(), H = parentRect_.Height();
    // All measures follow the board's height. With H = 750 the font height fh is 30, the bevel
    // thickness t is 3, the inner bevel's inset q is 7 and the text padding is 7 + 10 = 17.
    const int32_t fh = std::max(1, H / 25), t = fh / 10, q = fh / 4, pad = fh / 4 + fh / 3;
    int32_t tw, th;
    Measure(text_, fh, tw, th);
    boxWidth_ = tw + 2 * pad;
    boxHeight_ = th + 2 * pad;
    // The box itself is centred, not the window, which reaches further right and down to leave
    // room for the shadow. A box 64 high has a shadow offset of 6 by 12 and a window 12 wider and
    // 25 higher than the box.
    x_ = (W - boxWidth_) / 2 + parentRect_.left;
    y_ = (H - boxHeight_) / 2 + parentRect_.top;
    windowWidth_ = boxWidth_ + (2 * boxHeight_) / 10;
    windowHeight_ = boxHeight_ + (4 * boxHeight_) / 10;
    // A second frame exists only when frame 0 has a time. The two differ in text colour alone, and
    // both are drawn in advance, so a blink merely switches pictures.
    frameCount_ = frame0Time_ > 0 ? 2 : 1;
    for (int32_t i = 0; i < frameCount_; ++i) {
        CDrawObj& f = frames_[i];
        f.CreateCanvas(windowWidth_, windowHeight_);
        CaptureBoard(f, picture_, x_, y_, windowWidth_, windowHeight_);
        Work work(boxWidth_, boxHeight_);
        {
            CRaster r(work.surface);
            r.FillRect(0, 0, boxWidth_, boxHeight_, style_.FillColor());
        }
        // Noise goes on before the bevels and the text, which therefore stay free of speckles.
        CBmpUtil::AddNoise(work.surface, boxWidth_, boxHeight_, kNoKeyColor, style_.Noise() * 0.005);
        CBmpUtil::DrawBevel(true, t, work.surface, t, t, boxWidth_ - 2 * t, boxHeight_ - 2 * t);
        CBmpUtil::DrawBevel(false, t, work.surface, q, q, boxWidth_ - 2 * q, boxHeight_ - 2 * q);
        CBmpUtil::DrawSmoothText(work.surface, pad, pad, text_, fh, i == 0 ? style_.TextColor0() : style_.TextColor1(),
                                 style_.TextShadow(), antialias_ != 0, false);
        f.SetLayer(1, boxWidth_, boxHeight_, 1.0, 0, boxWidth_, boxHeight_,
                   work.Read(boxWidth_, boxHeight_, kNoKeyColor), true);
        f.DrawLayerShadow(1, boxHeight_ / 10, (2 * boxHeight_) / 10, 0.8, false);
        f.DrawLayerAt(1, 0, 0, false);
    }
    MoveWindow(x_, y_, windowWidth_, windowHeight_);
}

void CDlgWaitMsg::Compose(int32_t i) {
    CDrawObj& f = frames_[i];
    f.DrawLayerAt(0, 0, 0, false);
    f.DrawLayerShadow(1, boxHeight_ / 10, (2 * boxHeight_) / 10, 0.8, false);
    f.DrawLayerAt(1, 0, 0, false);
}

// Takes a new copy of the board but keeps layer 1 with the finished box. The position comes from
// the rectangle BuildFrames saved, so a resized board needs Rebuild instead.
void CDlgWaitMsg::Recapture() {
    if (!open_) return;
    const int32_t x = (parentRect_.Width() - boxWidth_) / 2 + parentRect_.left;
    const int32_t y = (parentRect_.Height() - boxHeight_) / 2 + parentRect_.top;
    for (int32_t i = 0; i < frameCount_; ++i) {
        CaptureBoard(frames_[i], picture_, x, y, windowWidth_, windowHeight_);
        Compose(i);
    }
    Invalidate();
}

bool CDlgWaitMsg::RedrawIfOverlaps(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!open_) return false;
    // A negative width stands for a change of the whole board, and the background is captured
    // again. Other rectangles merely repaint the frame as it was composed.
    if (width < 0) {
        Recapture();
        return true;
    }
    // The comparisons are strict, so rectangles that just touch count as overlapping: with x_ =
    // 100, a rectangle at 80 of width 20 still causes a repaint if the heights meet too.
    const bool apart = x + width < x_ || y + height < y_ || x_ + windowWidth_ < x || y_ + windowHeight_ < y;
    if (apart) return false;
    Invalidate();
    return true;
}

void CDlgWaitMsg::OnTimer(unsigned id) {
    if (id == kClose) {
        if (open_) Close();
        return;
    }
    if (id != kBlink || frameCount_ < 2) return;
    KillTimer(kBlink);
    // The tick shows the frame of the frame index and turns the index to the other
    // frame: frame 0, shown at opening, stays for both times once, then each frame
    // stays for the other's time.
    shownFrame_ = frameIndex_;
    frameIndex_ = 1 - frameIndex_;
    // The timer is set anew at each tick because the two times may differ. With frame 0 at 500 ms
    // and frame 1 at 200 ms, frame 0 shows for 700 ms at first, then frame 1 for 500, frame 0 for
    // 200, and so on.
    SetTimer(kBlink, static_cast<unsigned>(std::max(1, frameIndex_ == 1 ? frame1Time_ : frame0Time_)));
    Invalidate();
}

// ---- the message window ----

CWndChildMess::CWndChildMess() = default;

CWndChildMess::~CWndChildMess() { DestroyWindow(); }

bool CWndChildMess::Create(ui::CWnd* owner, CDrawObj* picture) {
    owner_ = owner;
    picture_ = picture;
    divisor_ = 20;
    if (!CCustomWnd::Create(owner, {0, 0, 1, 1}, ui::WS_CHILD)) return false;
    TakePressesWithoutFocus();
    // Fills in the owner's size and the font height, which Show needs for centring. text_ is still
    // empty on first creation, so nothing appears yet.
    Relayout();
    return true;
}

void CWndChildMess::SetBoxStyle(uint32_t boxColour, uint32_t outlineColour, int32_t noise) {
    boxColour_ = boxColour;
    outlineColour_ = outlineColour;
    noise_ = noise;
}

void CWndChildMess::SetTextStyle(uint32_t textColour, int32_t textShadow) {
    textColour_ = textColour;
    textShadow_ = textShadow;
}

// Opacity is a percentage: 80 becomes 0.8 in Show. Any nonzero antialias makes the text be drawn
// at three times its size and then reduced.
void CWndChildMess::SetOpacity(int32_t boxOpacity, int32_t antialias) {
    boxOpacity_ = boxOpacity;
    antialias_ = antialias;
}

void CWndChildMess::Show(const std::u16string& text, const CBitmap& face, uint32_t key) {
    // The stored text carries one leading space; a text shown again keeps one.
    std::u16string body = text.size() > 31 ? text.substr(0, 31) : text;
    // Even an empty message leaves a space here, so an empty text_ means that no message is held;
    // Redraw and Relayout rely on that.
    text_ = u" " + body;
    // Relayout passes face_ itself, and the check avoids assigning it to itself.
    if (&face != &face_) face_ = face;
    faceKey_ = key;
    const int32_t s = antialias_ ? 3 : 1;
    int32_t tw, th;
    Measure(text_, s * fontHeight_, tw, th);
    shadowX_ = (2 * fontHeight_) / 10;
    shadowY_ = (4 * fontHeight_) / 10;
    // tw and th are in enlarged units, so the sums are divided by s. With s = 3, tw = 600 and th =
    // 60, the box is 792 / 3 = 264 wide and 132 / 3 = 44 high.
    const int32_t bw = std::max(1, (tw + 2 * (th + th / 2 + 2 * s)) / s);
    const int32_t bh = std::max(1, (2 * th + 4 * s) / s);
    const int32_t x = (ownerWidth_ - bw) / 2, y = (ownerHeight_ - bh) / 2;
    placement_ = {x, y, x + bw + shadowX_, y + bh + shadowY_};
    canvas_.CreateCanvas(bw + shadowX_, bh + shadowY_);
    Work work(s * bw, s * bh);
    const int32_t radius = std::max(1, th / (2 * s));

    // The inside is filled with the key colour, which reads back as transparent, so layer 1 holds
    // just the outline.
    const uint32_t ringKey = MaskFor(outlineColour_);
    {
        CRaster r(work.surface);
        r.FillRect(0, 0, bw, bh, ringKey);
        r.SetPen(outlineColour_, 1);
        r.SetBrush(ringKey);
        r.RoundRect(0, 0, bw, bh, radius, radius);
    }
    canvas_.SetLayer(1, bw, bh, 1.0, 0, bw, bh, work.Read(bw, bh, ringKey), true);

    const uint32_t boxKey = MaskFor(boxColour_);
    {
        CRaster r(work.surface);
        r.FillRect(0, 0, work.buffer.Width(), work.buffer.Height(), boxKey);
        // The border is drawn in the key colour and stays transparent, so the outline in layer 1
        // shows around the body although layer 2 is drawn over it.
        r.SetPen(boxKey, 1);
        r.SetBrush(boxColour_);
        r.RoundRect(0, 0, bw, bh, radius, radius);
    }
    CBmpUtil::AddNoise(work.surface, work.buffer.Width(), work.buffer.Height(), boxKey, noise_ * 0.005);
    canvas_.SetLayer(2, bw, bh, boxOpacity_ * 0.01, 0, bw, bh, work.Read(bw, bh, boxKey), true);

    const uint32_t textKey = MaskFor(textColour_);
    // The black shadow lies 8 percent of the text height right of and below the text, and the
    // raster grows by the same amount so it isn't cut off.
    const int32_t d = (th * 8) / 100;
    TextFont font;
    font.height = std::max(1, s * fontHeight_);
    Work glyphs(tw + d, th + d);
    {
        CRaster r(glyphs.surface);
        r.FillRect(0, 0, tw + d, th + d, textKey);
        r.SetFont(font);
        r.TextOut(d, d, text_, 0x000000);
    }
    // The shadow makes the layer first and the text is then overlaid at full strength; the other
    // order would put the shadow on top of the letters.
    canvas_.SetLayer(3, std::max(1, (tw + d) / s), std::max(1, (th + d) / s), textShadow_ * 0.01, 2, tw + d, th + d,
                     glyphs.Read(tw + d, th + d, textKey), false);
    {
        CRaster r(glyphs.surface);
        r.FillRect(0, 0, tw + d, th + d, textKey);
        r.SetFont(font);
        r.TextOut(0, 0, text_, textColour_);
    }
    canvas_.OverlayLayer(3, 1.0, 0, tw + d, th + d, glyphs.Read(tw + d, th + d, textKey), true);

    // Two text heights, back in window units: 40 for th = 60 and s = 3, which leaves 2 pixels
    // above and below in a box 44 high.
    const int32_t side = std::max(1, (2 * th) / s);
    if (face_.Width() > 0 && face_.Height() > 0)
        canvas_.SetLayerFromBitmap(4, side, side, 0, faceKey_, face_, true);
    else
        canvas_.FreeLayer(4);

    MoveWindow(placement_.left, placement_.top, placement_.Width(), placement_.Height());
    Compose();
    ShowWindow(true);
}

void CWndChildMess::Compose() {
    int32_t cw, ch;
    canvas_.GetCanvasSize(cw, ch);
    CaptureBoard(canvas_, picture_, placement_.left, placement_.top, cw, ch);
    canvas_.DrawLayerShadow(2, shadowX_, shadowY_, 0.7, false);
    canvas_.DrawLayerAt(1, 0, 0, false);
    canvas_.DrawLayerAt(2, 0, 0, false);
    // The canvas includes the shadow strip, so it is taken off to get the box height. For 44, the
    // face starts at x = 5 and the text at x = 49, y = 13.
    const int32_t bh = ch - shadowY_;
    if (face_.Width() > 0) canvas_.DrawLayerAt(4, bh / 12 + 2, 2, false);
    canvas_.DrawLayerAt(3, bh / 12 + 2 * (bh / 2) + 2, bh / 4 + 2, false);
    Invalidate();
}

void CWndChildMess::Redraw() {
    if (!text_.empty()) Compose();
}

void CWndChildMess::Hide() {
    ShowWindow(false);
    // Without this, the next Relayout would show the message again; that is how Hide differs from
    // Suspend.
    text_.clear();
}

void CWndChildMess::Relayout() {
    if (!owner_) return;
    const ui::Rect client = owner_->GetClientRect();
    ownerWidth_ = client.Width();
    ownerHeight_ = client.Height();
    fontHeight_ = std::max(1, ownerHeight_ / divisor_);
    if (!text_.empty()) {
        // Takes off the leading space that Show adds again. Otherwise the text would move right at
        // each resize and a text of full length would lose its last character.
        const std::u16string body = text_.substr(1);
        ShowWindow(false);
        Show(body, face_, faceKey_);
    }
}

// ---- the talk balloon ----

CWndTalkMess::CWndTalkMess() = default;

CWndTalkMess::~CWndTalkMess() { DestroyWindow(); }

bool CWndTalkMess::Create(ui::CWnd* owner, CDrawObj* picture) {
    owner_ = owner;
    picture_ = picture;
    if (!CCustomWnd::Create(owner, {0, 0, 1, 1}, ui::WS_CHILD)) return false;
    TakePressesWithoutFocus();
    return true;
}

void CWndTalkMess::SetTextStyle(uint32_t textColour, int32_t textShadow) {
    textColour_ = textColour;
    textShadow_ = textShadow;
}

void CWndTalkMess::SetBoxStyle(uint32_t bodyColour, uint32_t outlineColour, int32_t noise) {
    bodyColour_ = bodyColour;
    outlineColour_ = outlineColour;
    noise_ = noise;
}

void CWndTalkMess::SetOpacity(int32_t bodyOpacity, int32_t antialias) {
    bodyOpacity_ = bodyOpacity;
    antialias_ = antialias;
}

uint32_t CWndTalkMess::MaskColour(uint32_t body, uint32_t text, uint32_t outline) {
    // Four candidates against three colours leave at least one free, so the key never matches a
    // drawn colour. Black, used for the text shadow, isn't among them.
    for (uint32_t c : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu})
        if (c != body && c != text && c != outline) return c;
    return 0xFFFF00;
}

void CWndTalkMess::Show(int32_t x, int32_t y, int32_t fontHeight, const std::u16string& text) {
    const int32_t s = antialias_ ? 3 : 1;
    const uint32_t mask = MaskColour(bodyColour_, textColour_, outlineColour_);
    int32_t tw, th;
    Measure(text, s * fontHeight, tw, th);
    const int32_t W = std::max(1, (tw + 2 * th) / s), H = std::max(1, (3 * th) / s);
    canvas_.CreateCanvas(W, H);
    Work work(W, H);
    // The tail's top lies at 55 percent of the height, inside the body that ends at 60, so the two
    // fills join without a gap. Its outline starts at 59 percent, so no line cuts into the body.
    // For W = 140 and H = 60 the corners are (18, 33), (28, 54) and (28, 33).
    const QPoint p0(Pct(W, 13), Pct(H, 55)), p1(Pct(W, 20), H - Pct(H, 10)), p2(Pct(W, 20), Pct(H, 55));
    const QPoint p0d(p0.x(), Pct(H, 59)), p2d(p2.x(), Pct(H, 59));
    const QPoint tail[3] = {p0, p1, p2};
    const QPoint edge[3] = {p0d, p1, p2d};
    const int32_t corner = std::max(1, Pct(H, 30));
    auto shape = [&](uint32_t pen, uint32_t brush, uint32_t tailFill) {
        CRaster r(work.surface);
        r.FillRect(0, 0, W, H, mask);
        r.SetPen(pen, 1);
        r.SetBrush(brush);
        r.RoundRect(Pct(H, 10), 0, W - Pct(H, 10), Pct(H, 60), corner, corner);
        // Filled after the body, so in the outline pass the mask colour wipes the body's lower
        // edge where the tail opens.
        r.FillPolygonRegion(tail, 3, tailFill);
        r.Polyline(edge, 3);
    };
    // The first pass gives the solid silhouette, the second the outline alone. Noise comes between
    // them and so touches only the body.
    shape(bodyColour_, bodyColour_, bodyColour_);
    CBmpUtil::AddNoise(work.surface, W, H, mask, noise_ * 0.005);
    canvas_.SetLayer(1, W, H, bodyOpacity_ * 0.01, 0, W, H, work.Read(W, H, mask), true);
    shape(outlineColour_, mask, mask);
    canvas_.SetLayer(2, W, H, 1.0, 0, W, H, work.Read(W, H, mask), true);

    // The text raster covers the whole balloon at s times its size, so layer 3 needs no offset of
    // its own in Compose. For tH = 180 the shadow starts at (68, 28) and the text at (63, 23).
    const int32_t tW = tw + 2 * th, tH = 3 * th;
    Work big(tW, tH);
    TextFont font;
    font.height = std::max(1, s * fontHeight);
    {
        CRaster r(big.surface);
        r.FillRect(0, 0, tW, tH, mask);
        r.SetFont(font);
        r.TextOut(Pct(tH, 38), Pct(tH, 16), text, 0x000000);
    }
    canvas_.SetLayer(3, W, H, textShadow_ * 0.01, 2, tW, tH, big.Read(tW, tH, mask), false);
    {
        CRaster r(big.surface);
        r.FillRect(0, 0, tW, tH, mask);
        r.SetFont(font);
        r.TextOut(Pct(tH, 35), Pct(tH, 13), text, textColour_);
    }
    canvas_.OverlayLayer(3, 1.0, 0, tW, tH, big.Read(tW, tH, mask), true);

    // Shifting left by 15 percent of the width puts x between the tail's sides, at 13 and 20
    // percent. The tip ends a tenth of the height above y.
    placement_ = {x - Pct(W, 15), y - H, x - Pct(W, 15) + W, y};
    built_ = true;
    MoveWindow(placement_.left, placement_.top, W, H);
    Compose();
    ShowWindow(true);
}

void CWndTalkMess::Compose() {
    // Before the first Show there are no layers to draw. The flag survives Hide, so a hidden
    // balloon is still composed on Redraw but isn't brought back.
    if (!built_) return;
    int32_t cw, ch;
    canvas_.GetCanvasSize(cw, ch);
    CaptureBoard(canvas_, picture_, placement_.left, placement_.top, cw, ch);
    // The body casts the shadow, so it must be drawn before the body and after the board.
    canvas_.DrawLayerShadow(1, Pct(ch, 6), Pct(ch, 12), 0.7, false);
    canvas_.DrawLayerAt(1, 0, 0, false);
    canvas_.DrawLayerAt(2, 0, 0, false);
    canvas_.DrawLayerAt(3, 0, 0, false);
    Invalidate();
}

void CWndTalkMess::Redraw() { Compose(); }

void CWndTalkMess::Hide() { ShowWindow(false); }
