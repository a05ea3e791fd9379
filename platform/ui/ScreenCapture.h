#pragma once
// Pictures of the screen: a rectangle of the desktop, and the overlay on which the
// user drags that rectangle. Programs may read the screen only where the display
// server allows it (X11); elsewhere (Wayland, the offscreen platform) capturing is
// not available and ScreenCaptureAvailable says why.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace ui {

class CWnd;

// Words 0x00RRGGBB, rows top-down.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

bool ScreenCaptureAvailable(std::u16string* reason = nullptr);
// Copies rect (virtual-desktop coordinates) of the screen; false when capturing is
// not available or the rectangle is empty.
bool CaptureScreenRect(const Rect& rect, ScreenPicture& out);
// The desktop's rectangle (every screen).
Rect DesktopRect();

// Tests stand in for the screen: source paints the requested rectangle, and
// capturing counts as available while a source is set (an empty function removes it).
void SetScreenSourceForTests(std::function<bool(const Rect&, ScreenPicture&)> source);

// The overlay over every screen on which the user chooses a rectangle: it shows a
// still picture of the desktop taken when it opens, the user presses the left
// button at one corner and drags to the other (the rectangle stays square unless
// Shift is held), and releasing the button posts notifyMsg (wParam 0) to the owner.
class CDesktopRectPicker {
public:
    // How the picker shares the screen's input.
    enum class Input {
        // It takes the pointer and the keyboard for itself; Escape gives up picking
        // (notifyMsg with wParam 2). For owners that offer no other way out.
        Exclusive,
        // The owner's window (a panel with its own buttons to give up) is left
        // uncovered, in front as the user sees it, and takes its own clicks and
        // keys; the picker takes the pointer only where it lies, and keys on it do
        // nothing.
        BesideOwner,
    };

    CDesktopRectPicker();
    ~CDesktopRectPicker();
    CDesktopRectPicker(const CDesktopRectPicker&) = delete;
    CDesktopRectPicker& operator=(const CDesktopRectPicker&) = delete;

    // False when capturing is not available here.
    bool Create(CWnd* owner, unsigned notifyMsg, Input input = Input::Exclusive);
    bool IsOpen() const;
    // The chosen rectangle in desktop coordinates (empty before a release).
    Rect GetSelection() const;
    // The chosen rectangle's pixels, cut from the still picture.
    bool GetSelectionPicture(ScreenPicture& out) const;
    // Any rectangle (desktop coordinates) of the still picture; parts outside it
    // read black. False before the picker was opened or for an empty rectangle.
    bool GetStillPicture(const Rect& rect, ScreenPicture& out) const;
    // Takes the overlay off the screen while keeping the chosen rectangle and the
    // still picture, so that what lies at a screen point is the window below again.
    void Disable();
    void Close();

    // What the mouse does, in desktop coordinates (the widget's events call these;
    // tests drive them directly).
    void Press(int x, int y);
    void Drag(int x, int y, bool shift);
    void Release(int x, int y, bool shift);
    void Escape();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The rectangle from anchor to (x, y); unless free it is made square, keeping its
// corner at the anchor: with dx, dy the signed offsets, x moves to anchor + dy when
// dx < dy, else y to anchor + dx.
Rect DragRect(int anchorX, int anchorY, int x, int y, bool free);
// The inside of the one-pixel frame drawn around a dragged rectangle, at least one
// pixel wide and high: a click without movement selects the pixel below and right
// of the press point.
Rect InsideDragFrame(const Rect& dragged);

} // namespace ui
