/*
 * Lays a picture of part of another program's window over that window and keeps it in place.
 * Create captures the screen, keeps one copy as the background and shows a second one for the
 * owner to draw on. From then on the timer calls Follow, which restacks the overlay and moves it
 * by the offsets stored at creation. The window paints straight from work_, so that image has to
 * outlive it.
 */
#include "game/desktoplink/ui/Overlay.h"

#include "game/desktoplink/ui/PictureWindow.h"

namespace desktoplink {

namespace {

constexpr unsigned kFollowTimer = 0;
constexpr unsigned kFollowPeriodMs = 100;

// Source rows lie end to end without padding: in a shot 100 wide, the pixel at x 5, y 2 is number
// 205. The alpha byte is forced to opaque.
QImage ToImage(const desktop::ScreenImage& shot) {
    QImage image(shot.width, shot.height, QImage::Format_RGB32);
    for (int y = 0; y < shot.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < shot.width; ++x)
            row[x] = 0xFF000000u | shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)];
    }
    return image;
}

} // namespace

CWndTransparent::CWndTransparent(desktop::Desktop& desk) : desk_(desk) {}

// Removes the window while work_ still exists, because the widget holds a pointer to it.
CWndTransparent::~CWndTransparent() { DestroyWindow(); }

bool CWndTransparent::Create(desktop::WindowId target, const desktop::ScreenRect& rect) {
    // An overlay still open must go before the capture below, or it would be photographed as part
    // of the target.
    DestroyWindow();
    offsetX_ = rect.left;
    offsetY_ = rect.top;
    width_ = rect.Width();
    height_ = rect.Height();
    if (width_ <= 0 || height_ <= 0 || !desk_.WindowRect(target, targetRect_)) return false;
    // A target at (300, 200) with a rectangle from (10, 40) to (410, 440) is captured from (310,
    // 240) to (710, 640).
    const desktop::ScreenRect at{targetRect_.left + offsetX_, targetRect_.top + offsetY_,
                                 targetRect_.left + offsetX_ + width_, targetRect_.top + offsetY_ + height_};
    desktop::ScreenImage shot;
    if (!desk_.Capture(at, shot) || shot.width != width_ || shot.height != height_) return false;
    background_ = ToImage(shot);
    work_ = background_.copy();
    target_ = target;
    auto* widget = new PictureWindow(&work_);
    AttachWidget(widget, true);
    widget->setGeometry(at.left, at.top, width_, height_);
    widget->show();
    widget->raise();
    settleCount_ = 0;
    SetTimer(kFollowTimer, kFollowPeriodMs);
    return true;
}

bool CWndTransparent::IsOpen() const { return Widget() != nullptr; }

void CWndTransparent::Invalidate() {
    if (QWidget* w = Widget()) w->update();
}

desktop::WindowId CWndTransparent::OverlayWindow() const {
    QWidget* w = Widget();
    return w ? static_cast<desktop::WindowId>(w->winId()) : 0;
}

desktop::ScreenRect CWndTransparent::Placement() const {
    QWidget* w = Widget();
    if (!w) return {};
    const QRect g = w->geometry();
    // Right and bottom are exclusive here, so they are summed from the size; QRect::right() would
    // give one less.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void CWndTransparent::Follow() {
    QWidget* w = Widget();
    if (!w) return;
    desktop::ScreenRect r;
    // When the target's place cannot be read, the overlay stays open where it was last put.
    if (!desk_.WindowRect(target_, r)) return;
    // Activating the target raises it over the overlay: put the overlay back just
    // above it, under whatever else lies above the target.
    desk_.StackAbove(OverlayWindow(), target_);
    // A resized window is no longer followed.
    if (r.Width() != targetRect_.Width() || r.Height() != targetRect_.Height()) return;
    if (r.left == targetRect_.left && r.top == targetRect_.top) {
        if (settleCount_ == 0) return;
        --settleCount_;
    } else {
        // Placed again on the next two checks: a window manager may still be
        // settling the window where it was dropped.
        settleCount_ = 2;
    }
    // Stored only while the size is unchanged. A resized target is thus still compared with its
    // old size, and following resumes if that size comes back.
    targetRect_ = r;
    w->move(r.left + offsetX_, r.top + offsetY_);
}

void CWndTransparent::OnTimer(unsigned id) {
    if (id == kFollowTimer) Follow();
}

void CWndTransparent::DestroyWindow() {
    if (!Widget()) return;
    CWnd::DestroyWindow();
    // The pointer is read again after the base call rather than kept from before it, then detached
    // before it is deleted.
    QWidget* w = Widget();
    DetachWidget();
    delete w;
    target_ = 0;
}

} // namespace desktoplink
