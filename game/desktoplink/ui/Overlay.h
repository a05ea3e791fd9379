#pragma once
// The board overlay: a borderless window laid exactly over a rectangle of another
// program's window, showing a copy of what the screen showed there when it was
// created, into which its owner draws. It keeps just above that window (under the
// windows above it) and follows it when it moves (checked every 100 ms, and placed
// again on the two checks after the window stopped); a window that changed its
// size is no longer followed.
//
// The overlay takes no input: clicks on it reach the window below, as if the marks
// were painted on that window.
#include <QImage>

#include "platform/desktop/Desktop.h"
#include "platform/ui/Wnd.h"

namespace desktoplink {

class CWndTransparent : public ui::CWnd {
public:
    // desk is the connection the target's place is read from and the screen
    // captured with; it must outlive the overlay.
    explicit CWndTransparent(desktop::Desktop& desk);
    ~CWndTransparent() override;

    // rect: left, top, right, bottom relative to the target window's top-left
    // corner. False when the target is gone, the rectangle empty or the screen could
    // not be read (nothing is shown then).
    bool Create(desktop::WindowId target, const desktop::ScreenRect& rect);
    bool IsOpen() const;

    // The picture shown (owners copy Background() into it, draw, then Invalidate) and
    // the screen content captured at creation; both Width() x Height().
    QImage& Work() { return work_; }
    const QImage& Background() const { return background_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Shows the work picture again.
    void Invalidate();

    // The overlay's own window on the desktop (0 when not open) and where it is.
    desktop::WindowId OverlayWindow() const;
    desktop::ScreenRect Placement() const;
    desktop::WindowId Target() const { return target_; }

    // One check of the target's place (the 100 ms timer's step).
    void Follow();
    void OnTimer(unsigned id) override;
    void DestroyWindow() override;

private:
    desktop::Desktop& desk_;
    QImage work_;
    QImage background_;
    int width_ = 0, height_ = 0;
    desktop::ScreenRect targetRect_;
    desktop::WindowId target_ = 0;
    int settleCount_ = 0;
    int offsetX_ = 0, offsetY_ = 0;
};

} // namespace desktoplink
