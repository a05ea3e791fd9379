#pragma once
// A finger on a custom-drawn window that keeps the system's press-and-hold gesture,
// turned into the mouse messages the system makes of it for such a window: the
// left button does not go down at once, since the finger may still be held.
//
// - A finger that moves beyond the drag distance presses the left button where it
//   went down and drags from there; its lift releases the button.
// - A finger lifted before the press-and-hold time is a left click where it went
//   down (a double click when it follows a tap close by within the double-click
//   time, for windows that take double clicks).
// - A finger held still for the press-and-hold time and lifted is a right click
//   where it went down: the window's right-button release opens its menu.
//
// The time is the user-interface clock (a fake clock in tests).
#include <cstdint>

#include "platform/ui/UiTypes.h"

namespace ui {

class CCustomWnd;

class CTouchMouse {
public:
    // The messages go to the window of the handle, while it exists.
    CTouchMouse(HWND wnd, bool doubleClicks) : wnd_(wnd), doubleClicks_(doubleClicks) {}

    // The finger went down, moved, lifted (client coordinates).
    void Down(int x, int y);
    void Move(int x, int y);
    void Up(int x, int y);
    // The finger ends without a click of its own (a second finger came, or the
    // touch was cancelled). True when it had pressed the left button: the caller
    // ends that press as the window needs.
    bool Abandon();
    bool Pressed() const { return pressed_; }
    bool Active() const { return active_; }
    // Where the finger is (the last point given).
    int LastX() const { return lastX_; }
    int LastY() const { return lastY_; }

private:
    void Send(unsigned msg, uintptr_t wp, int x, int y);

    HWND wnd_;
    bool doubleClicks_;
    bool active_ = false;
    bool pressed_ = false;
    int downX_ = 0, downY_ = 0, lastX_ = 0, lastY_ = 0;
    uint64_t downMs_ = 0;
    // The last tap, for a double click.
    bool tapped_ = false;
    int tapX_ = 0, tapY_ = 0;
    uint64_t tapMs_ = 0;
};

// Takes the window's touches as above: one finger is the mouse; a second finger
// ends the first one's press with a release where it was and clicks nothing.
// A touch that begins over a child window is left to the child.
void WatchTouchPressAndHold(CCustomWnd& wnd, bool doubleClicks);

} // namespace ui
