#include "platform/desktop/Desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace desktop {

namespace {

std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0;
        int extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, extra = 3;
        } else {
            ++i;
            continue;
        }
        if (i + extra >= s.size() + (extra ? 0 : 1)) break;
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        i += extra + 1;
        if (!ok) continue;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// Requests about windows that vanished in between are not errors of ours.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

class X11Desktop final : public Desktop {
public:
    explicit X11Desktop(Display* display) : dpy_(display), root_(DefaultRootWindow(display)) {
        auto atom = [&](const char* name) { return XInternAtom(dpy_, name, False); };
        netClientListStacking_ = atom("_NET_CLIENT_LIST_STACKING");
        netActiveWindow_ = atom("_NET_ACTIVE_WINDOW");
        netSupported_ = atom("_NET_SUPPORTED");
        netSupportingWmCheck_ = atom("_NET_SUPPORTING_WM_CHECK");
        netWmName_ = atom("_NET_WM_NAME");
        netWmState_ = atom("_NET_WM_STATE");
        netWmStateHidden_ = atom("_NET_WM_STATE_HIDDEN");
        netWmStateMaximizedVert_ = atom("_NET_WM_STATE_MAXIMIZED_VERT");
        netWmStateMaximizedHorz_ = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        utf8String_ = atom("UTF8_STRING");
        wmState_ = atom("WM_STATE");
    }
    ~X11Desktop() override { XCloseDisplay(dpy_); }

    std::vector<WindowId> TopLevelWindows() override {
        std::vector<WindowId> out;
        if (WindowManagerRuns()) {
            const std::vector<unsigned long> list = WindowListProperty(root_, netClientListStacking_);
            for (auto it = list.rbegin(); it != list.rend(); ++it) out.push_back(*it);
            return out;
        }
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy_, root_, &rootReturn, &parent, &children, &count)) return out;
        for (unsigned i = count; i-- > 0;) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy_, children[i], &a) || a.c_class != InputOutput || a.override_redirect)
                continue;
            if (a.map_state == IsViewable || IconicState == WmState(children[i])) out.push_back(children[i]);
        }
        if (children) XFree(children);
        return out;
    }

    std::u16string Title(WindowId window) override {
        const std::string utf8 = StringProperty(window, netWmName_, utf8String_);
        if (!utf8.empty()) return FromUtf8(utf8);
        XTextProperty text{};
        std::u16string out;
        if (XGetWMName(dpy_, window, &text) && text.value) {
            char** list = nullptr;
            int n = 0;
            if (Xutf8TextPropertyToTextList(dpy_, &text, &list, &n) >= Success && list && n > 0)
                out = FromUtf8(list[0]);
            if (list) XFreeStringList(list);
            XFree(text.value);
        }
        return out;
    }

    bool IsMinimized(WindowId window) override {
        if (WmState(window) == IconicState) return true;
        for (unsigned long a : WindowListProperty(window, netWmState_, XA_ATOM))
            if (a == netWmStateHidden_) return true;
        return false;
    }

    bool IsVisible(WindowId window) override {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy_, window, &a)) return false;
        return a.map_state == IsViewable && !IsMinimized(window);
    }

    WindowId TransientFor(WindowId window) override {
        Window owner = 0;
        if (XGetTransientForHint(dpy_, window, &owner)) return owner;
        return 0;
    }

    bool WindowRect(WindowId window, ScreenRect& out) override {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy_, window, &a)) return false;
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(dpy_, window, root_, 0, 0, &x, &y, &child)) return false;
        out = ScreenRect{x, y, x + a.width, y + a.height};
        return true;
    }

    WindowId WindowAt(int x, int y) override {
        int rx = 0, ry = 0;
        Window child = 0;
        if (!XTranslateCoordinates(dpy_, root_, root_, x, y, &rx, &ry, &child) || !child) return 0;
        return ClientOf(child);
    }

    WindowId ActiveWindow() override {
        if (WindowManagerRuns()) {
            const std::vector<unsigned long> active = WindowListProperty(root_, netActiveWindow_);
            if (!active.empty()) return active[0];
        }
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        if (focus == PointerRoot || focus == None) return 0;
        // The focus may sit on a child: name its top-level window.
        return TopLevelOf(focus);
    }

    bool Activate(WindowId window) override {
        if (WindowManagerRuns() && Supports(netActiveWindow_)) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = window;
            e.xclient.message_type = netActiveWindow_;
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2; // from a pager or tool: honoured like a user's choice
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        } else {
            XMapRaised(dpy_, window);
            XSetInputFocus(dpy_, window, RevertToParent, CurrentTime);
        }
        XSync(dpy_, False);
        return true;
    }

    bool Restore(WindowId window) override {
        XMapRaised(dpy_, window);
        XSync(dpy_, False);
        return true;
    }

    bool Resize(WindowId window, int width, int height) override {
        if (width <= 0 || height <= 0) return false;
        XResizeWindow(dpy_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(dpy_, False);
        return true;
    }

    bool IsMaximized(WindowId window) override {
        for (unsigned long a : WindowListProperty(window, netWmState_, XA_ATOM))
            if (a == netWmStateMaximizedVert_ || a == netWmStateMaximizedHorz_) return true;
        return false;
    }

    bool Unmaximize(WindowId window) override {
        if (!WindowManagerRuns()) return true;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = netWmState_;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 0; // _NET_WM_STATE_REMOVE
        e.xclient.data.l[1] = static_cast<long>(netWmStateMaximizedVert_);
        e.xclient.data.l[2] = static_cast<long>(netWmStateMaximizedHorz_);
        e.xclient.data.l[3] = 2; // from a pager or tool
        XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(dpy_, False);
        return true;
    }

    bool MoveResize(WindowId window, int x, int y, int width, int height) override {
        if (width <= 0 || height <= 0) return false;
        // A window manager takes the position as its frame's (the window's gravity
        // is the default north-west).
        XMoveResizeWindow(dpy_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(dpy_, False);
        return true;
    }

    void Raise(WindowId window) override {
        XRaiseWindow(dpy_, FrameOf(window));
        XSync(dpy_, False);
    }

    void Lower(WindowId window) override {
        XLowerWindow(dpy_, FrameOf(window));
        XSync(dpy_, False);
    }

    void StackAbove(WindowId window, WindowId sibling) override {
        const Window w = FrameOf(window), below = FrameOf(sibling);
        if (w == below) return;
        XWindowChanges changes{};
        changes.sibling = below;
        changes.stack_mode = Above;
        XConfigureWindow(dpy_, w, CWSibling | CWStackMode, &changes);
        XSync(dpy_, False);
    }

    ScreenRect ScreenBounds() override {
        const int s = DefaultScreen(dpy_);
        return ScreenRect{0, 0, DisplayWidth(dpy_, s), DisplayHeight(dpy_, s)};
    }

    std::vector<ScreenRect> Monitors() override {
        std::vector<ScreenRect> out;
        int count = 0;
        if (XRRMonitorInfo* m = XRRGetMonitors(dpy_, root_, True, &count)) {
            for (int i = 0; i < count; ++i)
                out.push_back(ScreenRect{m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height});
            XRRFreeMonitors(m);
        }
        if (out.empty()) out.push_back(ScreenBounds());
        return out;
    }

    bool Capture(const ScreenRect& rect, ScreenImage& out) override {
        if (rect.Width() <= 0 || rect.Height() <= 0) return false;
        out.width = rect.Width();
        out.height = rect.Height();
        out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
        const ScreenRect screen = ScreenBounds();
        const int left = std::max(rect.left, screen.left), top = std::max(rect.top, screen.top);
        const int right = std::min(rect.right, screen.right), bottom = std::min(rect.bottom, screen.bottom);
        if (right <= left || bottom <= top) return true;
        XImage* image = XGetImage(dpy_, root_, left, top, static_cast<unsigned>(right - left),
                                  static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
        if (!image) return false;
        const int rs = Shift(image->red_mask), gs = Shift(image->green_mask), bs = Shift(image->blue_mask);
        for (int y = 0; y < bottom - top; ++y) {
            for (int x = 0; x < right - left; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const uint32_t r = static_cast<uint32_t>(((p & image->red_mask) >> rs) & 0xFF);
                const uint32_t g = static_cast<uint32_t>(((p & image->green_mask) >> gs) & 0xFF);
                const uint32_t b = static_cast<uint32_t>(((p & image->blue_mask) >> bs) & 0xFF);
                out.pixels[static_cast<size_t>(y + top - rect.top) * out.width + (x + left - rect.left)] =
                    (r << 16) | (g << 8) | b;
            }
        }
        XDestroyImage(image);
        return true;
    }

    bool CursorPosition(int& x, int& y) override {
        Window r = 0, c = 0;
        int wx = 0, wy = 0;
        unsigned mask = 0;
        return XQueryPointer(dpy_, root_, &r, &c, &x, &y, &wx, &wy, &mask);
    }

    bool MoveCursor(int x, int y) override {
        const bool ok = XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
        XSync(dpy_, False);
        // The server may act on a synthetic event after later requests: the move is
        // waited for, so that what follows (a grab, a look at the pointer) sees it.
        const int cx = std::clamp(x, 0, DisplayWidth(dpy_, DefaultScreen(dpy_)) - 1);
        const int cy = std::clamp(y, 0, DisplayHeight(dpy_, DefaultScreen(dpy_)) - 1);
        if (ok) AwaitPointer([cx, cy](int px, int py, unsigned) { return px == cx && py == cy; });
        return ok;
    }

    bool Button(MouseButton button, bool down) override {
        const bool ok = XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), down, CurrentTime);
        XSync(dpy_, False);
        const unsigned bit = Button1Mask << (static_cast<unsigned>(button) - 1);
        if (ok) AwaitPointer([bit, down](int, int, unsigned mask) { return ((mask & bit) != 0) == down; });
        return ok;
    }

    bool Key(uint32_t keysym, bool down) override {
        const KeyCode code = XKeysymToKeycode(dpy_, keysym);
        if (!code) return false;
        const bool ok = XTestFakeKeyEvent(dpy_, code, down, CurrentTime);
        XSync(dpy_, False);
        return ok;
    }

    bool KeyUnshifted(uint32_t keysym) override {
        const KeyCode code = XKeysymToKeycode(dpy_, keysym);
        return code && XkbKeycodeToKeysym(dpy_, code, 0, 0) == keysym;
    }

    void Sync() override { XSync(dpy_, False); }

private:
    // Looks at the pointer until done(x, y, buttons) holds; a bounded number of looks,
    // as a point between two monitors is moved elsewhere by the server.
    template <typename Done>
    void AwaitPointer(Done done) {
        for (int looks = 0; looks < 200; ++looks) {
            Window r = 0, c = 0;
            int x = 0, y = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            if (!XQueryPointer(dpy_, root_, &r, &c, &x, &y, &wx, &wy, &mask) || done(x, y, mask)) return;
        }
    }

    static int Shift(unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++s;
        // Keep the top 8 bits of a wider channel.
        int bits = 0;
        while (mask & 1) mask >>= 1, ++bits;
        return s + std::max(0, bits - 8);
    }

    bool WindowManagerRuns() {
        const std::vector<unsigned long> check = WindowListProperty(root_, netSupportingWmCheck_);
        return !check.empty() && check[0] != 0;
    }

    bool Supports(Atom atom) {
        for (unsigned long a : WindowListProperty(root_, netSupported_, XA_ATOM))
            if (a == atom) return true;
        return false;
    }

    std::vector<unsigned long> WindowListProperty(Window w, Atom property, Atom type = XA_WINDOW) {
        std::vector<unsigned long> out;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, w, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
                Success &&
            data && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            out.assign(values, values + count);
        }
        if (data) XFree(data);
        return out;
    }

    std::string StringProperty(Window w, Atom property, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string out;
        if (XGetWindowProperty(dpy_, w, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
                Success &&
            data && format == 8)
            out.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        return out;
    }

    // WM_STATE's state word, -1 when the window has none.
    long WmState(Window w) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long state = -1;
        if (XGetWindowProperty(dpy_, w, wmState_, 0, 2, False, wmState_, &actual, &format, &count, &after, &data) ==
                Success &&
            data && format == 32 && count > 0)
            state = static_cast<long>(reinterpret_cast<const unsigned long*>(data)[0]);
        if (data) XFree(data);
        return state;
    }

    // The application window inside a top-level window: a window manager's frame
    // holds it as a descendant that carries WM_STATE or is on the manager's client
    // list (a window just being managed may have only the latter).
    Window ClientOf(Window w) {
        if (!WindowManagerRuns()) return w;
        const std::vector<unsigned long> clients = WindowListProperty(root_, netClientListStacking_);
        const Window found = FindClient(w, clients, 0);
        return found ? found : w;
    }

    Window FindClient(Window w, const std::vector<unsigned long>& clients, int depth) {
        if (WmState(w) >= 0 || std::find(clients.begin(), clients.end(), w) != clients.end()) return w;
        if (depth > 8) return 0;
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(dpy_, w, &rootReturn, &parent, &children, &count)) {
            for (unsigned i = count; i-- > 0 && !found;) {
                XWindowAttributes a;
                if (!XGetWindowAttributes(dpy_, children[i], &a) || a.map_state != IsViewable) continue;
                found = FindClient(children[i], clients, depth + 1);
            }
        }
        if (children) XFree(children);
        return found;
    }

    // The child of the root window that holds w (a frame or w itself).
    Window FrameOf(Window w) {
        Window current = w;
        for (int depth = 0; depth < 64; ++depth) {
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(dpy_, current, &rootReturn, &parent, &children, &count)) return w;
            if (children) XFree(children);
            if (parent == rootReturn || parent == 0) return current;
            current = parent;
        }
        return w;
    }

    Window TopLevelOf(Window w) { return ClientOf(FrameOf(w)); }

    Display* dpy_;
    Window root_;
    Atom netClientListStacking_, netActiveWindow_, netSupported_, netSupportingWmCheck_, netWmName_, netWmState_,
        netWmStateHidden_, netWmStateMaximizedVert_, netWmStateMaximizedHorz_, utf8String_, wmState_;
};

} // namespace

std::unique_ptr<Desktop> Desktop::Open(const std::string& display, std::u16string* reason) {
    static std::once_flag threads;
    std::call_once(threads, [] {
        XInitThreads();
        XSetErrorHandler(IgnoreErrors);
    });
    const char* name = display.empty() ? std::getenv("DISPLAY") : display.c_str();
    if (!name || !*name) {
        if (reason) {
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            *reason = wayland && *wayland ? u"他のアプリとの連携には X11 の表示環境が必要です (Wayland では使えません)"
                                          : u"他のアプリとの連携には X11 の表示環境が必要です";
        }
        return nullptr;
    }
    Display* dpy = XOpenDisplay(name);
    if (!dpy) {
        if (reason) *reason = u"X11 の表示環境に接続できません";
        return nullptr;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
        XCloseDisplay(dpy);
        if (reason) *reason = u"X11 の表示環境が合成入力 (XTest) を受け付けません";
        return nullptr;
    }
    return std::make_unique<X11Desktop>(dpy);
}

} // namespace desktop
