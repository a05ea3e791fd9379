#pragma once
// The desktop as another program sees it: its top-level windows, their titles and
// places, pictures of screen rectangles and synthetic mouse and keyboard input. On
// Linux this is an X11 display (XTest for the input); a Wayland session without
// XWayland for the other program offers none of it, and Open says so.
//
// One Desktop is one connection to the display server; use it from one thread
// (a worker that needs the desktop opens a connection of its own).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace desktop {

using WindowId = uint64_t; // 0: no window

struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Words 0x00RRGGBB, rows top-down.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

enum class MouseButton { Left = 1, Middle = 2, Right = 3 };

class Desktop {
public:
    // Connects to display (empty: $DISPLAY). Null with reason set when there is no
    // X11 display to reach or it cannot take synthetic input.
    static std::unique_ptr<Desktop> Open(const std::string& display, std::u16string* reason = nullptr);

    virtual ~Desktop() = default;

    // Top-level application windows in stacking order, the topmost first. With a
    // window manager these are its client windows; without one, the mapped or
    // minimised children of the root window.
    virtual std::vector<WindowId> TopLevelWindows() = 0;
    virtual std::u16string Title(WindowId window) = 0;
    virtual bool IsMinimized(WindowId window) = 0;
    virtual bool IsVisible(WindowId window) = 0; // mapped and not minimised
    // The window this dialog or popup belongs to (0 when none).
    virtual WindowId TransientFor(WindowId window) = 0;
    // The window's client area in screen coordinates; false when it is gone.
    virtual bool WindowRect(WindowId window, ScreenRect& out) = 0;
    // The top-level window under a screen point (0 when only the desktop is there).
    virtual WindowId WindowAt(int x, int y) = 0;
    // The window that has the keyboard focus (0 when none).
    virtual WindowId ActiveWindow() = 0;
    // Asks for the window to come to the front with the focus: through the window
    // manager when one runs, else by raising it and giving it the focus. Returns
    // once the request is sent; ActiveWindow tells when it took effect.
    virtual bool Activate(WindowId window) = 0;
    // Restores a minimised window.
    virtual bool Restore(WindowId window) = 0;
    virtual bool Resize(WindowId window, int width, int height) = 0;
    // Maximised by the window manager (either way).
    virtual bool IsMaximized(WindowId window) = 0;
    // Asks the window manager to take a maximised window back to its normal size;
    // returns once the request is sent (nothing to do without a window manager).
    virtual bool Unmaximize(WindowId window) = 0;
    // Puts the window's top-left corner (its frame's under a window manager) at x, y
    // of the screen and gives its client area the size.
    virtual bool MoveResize(WindowId window, int x, int y, int width, int height) = 0;
    // Restacks without activating.
    virtual void Raise(WindowId window) = 0;
    virtual void Lower(WindowId window) = 0;
    // Restacks window directly above sibling (above its frame under a window
    // manager), so that it stays over that window and under the windows above it.
    // For windows no window manager places, such as overlays.
    virtual void StackAbove(WindowId window, WindowId sibling) = 0;

    virtual ScreenRect ScreenBounds() = 0;
    // The monitors' rectangles on the screen (the whole screen when it tells none).
    virtual std::vector<ScreenRect> Monitors() { return {ScreenBounds()}; }
    // Copies a rectangle of the screen; parts outside the screen read black. False
    // when the rectangle is empty or the server refuses.
    virtual bool Capture(const ScreenRect& rect, ScreenImage& out) = 0;

    virtual bool CursorPosition(int& x, int& y) = 0;
    // Synthetic input; the pointer calls return once the server has acted on them.
    virtual bool MoveCursor(int x, int y) = 0;
    virtual bool Button(MouseButton button, bool down) = 0;
    // keysym: an X keysym (XK_Escape = 0xff1b, XK_space = 0x20, ...).
    virtual bool Key(uint32_t keysym, bool down) = 0;
    // Whether the keyboard's layout gives keysym on a key without a modifier.
    virtual bool KeyUnshifted(uint32_t keysym) {
        (void)keysym;
        return true;
    }

    // Waits until the server has handled every request sent so far.
    virtual void Sync() = 0;
};

} // namespace desktop
