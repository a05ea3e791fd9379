#pragma once
// A custom-drawn window: its Qt events arrive as window messages through the
// message map (paint, size and sizing limits, mouse with capture, wheel and
// double-click, keys as virtual-key codes, focus, the context-menu key, file
// drop, activation, close). It paints into a back buffer that the layer shows;
// PresentNow shows a rectangle of it at once, outside any paint.
#include <map>
#include <memory>
#include <string>

#include "platform/ui/WindowMessages.h"
#include "platform/ui/Wnd.h"

class QImage;

namespace ui {

enum WndStyle : unsigned {
    WS_CHILD = 1u << 0,       // a child of the parent's window (else a top-level window)
    WS_TOOLWINDOW = 1u << 1,  // a floating tool window owned by the parent
    WS_ACCEPTFILES = 1u << 2, // takes file drops
    WS_TABSTOP = 1u << 3,     // takes the keyboard focus
    WS_VISIBLE = 1u << 4,
    WS_FIXEDFRAME = 1u << 5, // top level: a dialog's fixed frame, caption and close box only
    WS_NOFOCUS = 1u << 6,    // never takes the keyboard focus, not even on a click (a picture a dialog
                             // shows); its mouse messages still arrive
};

class CCustomWnd : public CWnd {
public:
    CCustomWnd();
    ~CCustomWnd() override;

    // Makes the window: rect in the parent's client coordinates (child) or on
    // the screen (top level). False when it exists already.
    bool Create(CWnd* parent, const Rect& rect, unsigned style, std::u16string_view caption = u"");
    void DestroyWindow() override;

    // The back buffer, as large as the client area (32-bit RGB; premultiplied
    // ARGB once the window is see-through).
    QImage& BackBuffer();
    // From now on what the parent draws shows wherever the window's paints leave
    // the back buffer transparent (it starts so).
    void SetSeeThrough();
    // Asks for WM_PAINT of rect (empty: all) at the next paint.
    void Invalidate(const Rect& rect = {});
    // Runs WM_PAINT for rect now and shows it before returning.
    void UpdateWindow(const Rect& rect = {});
    // Shows rect of the back buffer as it is now, at once (no WM_PAINT).
    void PresentNow(const Rect& rect = {});

    // Mouse capture: the window keeps the mouse until ReleaseCapture, which
    // sends WM_CAPTURECHANGED.
    void SetCapture();
    static void ReleaseCapture();
    static CWnd* GetCapture();

    // Tool tips by rectangle (client coordinates); text shown while the mouse
    // rests in the rectangle.
    void AddTool(int id, const Rect& rect, std::u16string text);
    void SetToolRect(int id, const Rect& rect);
    void SetToolText(int id, std::u16string text);
    void DelTool(int id);
    std::u16string ToolTextAt(int x, int y) const;

    // Re-asks WM_GETMINMAXINFO and applies its limits.
    void ApplySizeLimits();

    // Internal: the widget's events.
    struct Bridge;

private:
    struct Tool {
        Rect rect;
        std::u16string text;
    };
    std::unique_ptr<QImage> buffer_;
    std::map<int, Tool> tools_;
    friend struct Bridge;
};

// Virtual-key code of a Qt key (0 when it has none) and the state of a key as
// GetKeyState reports it (high bit set while down).
int VirtualKeyFromQt(int qtKey, bool keypad);
short GetKeyState(int vk);

} // namespace ui
