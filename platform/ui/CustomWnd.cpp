/*
 * Turns Qt events into Windows-style messages for a window that draws itself. CCustomWnd holds the
 * back buffer and the tool tips, while its nested widget Bridge receives the events, packs them
 * into message parameters and hands them to the owner's WindowProc through Send. Painting takes
 * two steps: WM_PAINT draws into the buffer, then the widget copies the exposed rectangle to the
 * screen. Create has to come first, since without a widget the calls that show or size the window
 * do nothing. Mouse capture is one pointer shared by the whole process.
 */
#include "platform/ui/CustomWnd.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>

#include "platform/ui/QtText.h"

namespace ui {

namespace {

// The window holding the mouse, or null. It is not owned here; the destructor clears it so that it
// cannot point at a destroyed window.
CCustomWnd* g_capture = nullptr;

// How long a tool tip stays, as the programs' tool tip controls keep it.
constexpr int kToolTipShowMs = 32320;

// A Rect's right and bottom lie just outside it, so {10, 20, 40, 60} becomes a QRect at (10, 20)
// that is 30 wide and 40 high.
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

WPARAM MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM f = 0;
    if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
    if (buttons & Qt::RightButton) f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
    if (mods & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

// Fractions are cut toward zero, so 12.7 becomes 12. The caller picks the frame: client
// coordinates for buttons and moves, screen coordinates for the wheel and the context menu.
LPARAM PointParam(const QPointF& p) { return MakeLParam(int(p.x()), int(p.y())); }

} // namespace

// The widget can outlive its CCustomWnd, whose destructor sets owner_ to null; from then on Send
// answers 0 without calling anything.
struct CCustomWnd::Bridge final : public QWidget {
    Bridge(CCustomWnd* owner, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), owner_(owner) {}

    CCustomWnd* owner_;
    // Set by DestroyWindow around close(), so that closeEvent lets that close through instead of
    // sending WM_CLOSE.
    bool closing_ = false;
    // Set by PresentNow around its repaint; paintEvent then copies the buffer as it stands and
    // sends no WM_PAINT.
    bool presenting_ = false;
    bool fixed_ = false; // the user cannot size the window
    bool seeThrough_ = false;

    LRESULT Send(unsigned msg, WPARAM wp, LPARAM lp) { return owner_ ? owner_->WindowProc(msg, wp, lp) : 0; }

    // Brings the owner's buffer to the widget's size and pixel format, and returns early when both
    // already match. The QImage object itself stays the same, so a reference from BackBuffer still
    // holds afterwards, but pointers into its pixels do not.
    void EnsureBuffer() {
        QImage& b = *owner_->buffer_;
        const QImage::Format format = seeThrough_ ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        if (b.size() == size() && b.format() == format) return;
        // At least one pixel each way, because a QImage with a zero side is null and cannot be
        // painted on.
        QImage grown(std::max(1, width()), std::max(1, height()), format);
        grown.fill(seeThrough_ ? Qt::transparent : Qt::white);
        // The old picture is kept at the top left, so a resize from 100 to 150 wide leaves 50 new
        // columns in the fill colour. The inner block ends the painter before the image under it
        // is moved.
        if (!b.isNull()) {
            QPainter p(&grown);
            p.drawImage(0, 0, b);
        }
        b = std::move(grown);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (!owner_) return;
        EnsureBuffer();
        const QRect r = e->rect();
        if (!presenting_) {
            // QRect's right() and bottom() are the last pixels inside, so one is added: a QRect at
            // (10, 20) of 30 by 40 gives {10, 20, 40, 60}. The context lives on the stack and is
            // valid only during the message.
            PaintContext pc{owner_->buffer_.get(), {r.left(), r.top(), r.right() + 1, r.bottom() + 1}};
            Send(WM_PAINT, 0, LPARAM(&pc));
        }
        QPainter p(this);
        p.drawImage(r, *owner_->buffer_, r);
    }
    void resizeEvent(QResizeEvent*) override {
        if (!owner_) return;
        // The buffer grows before WM_SIZE goes out, so a handler that draws at once already has
        // the new size.
        EnsureBuffer();
        const WPARAM kind = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
        Send(WM_SIZE, kind, MakeLParam(width(), height()));
    }
    void mousePressEvent(QMouseEvent* e) override { Mouse(e, Press); }
    void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, Release); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e, Double); }
    void mouseMoveEvent(QMouseEvent* e) override {
        Send(WM_MOUSEMOVE, MouseFlags(e->buttons(), e->modifiers()), PointParam(e->position()));
    }
    void leaveEvent(QEvent*) override { Send(WM_MOUSELEAVE, 0, 0); }
    void wheelEvent(QWheelEvent* e) override {
        const int delta = e->angleDelta().y();
        // The signed delta travels in the high word and the button flags in the low one: -120
        // becomes 0xFF88 there, which a receiver reads back as a signed 16-bit number.
        const WPARAM wp = (WPARAM(uint16_t(int16_t(delta))) << 16) | MouseFlags(e->buttons(), e->modifiers());
        Send(WM_MOUSEWHEEL, wp, PointParam(e->globalPosition()));
        e->accept();
    }
    // One key press can send up to two messages, WM_KEYDOWN with the virtual key and then WM_CHAR
    // with the character. QWidget's own handler is not called, as it would ignore the event and so
    // pass the key on to the parent.
    void keyPressEvent(QKeyEvent* e) override {
        const int vk = VirtualKeyFromQt(e->key(), e->modifiers() & Qt::KeypadModifier);
        // Bit 30 marks a key that was already down, which is how auto-repeat shows; the low word
        // is a repeat count of 1.
        if (vk != 0) Send(WM_KEYDOWN, WPARAM(vk), e->isAutoRepeat() ? LPARAM(1) | (LPARAM(1) << 30) : LPARAM(1));
        const QString text = e->text();
        // Enter, Backspace and Esc are control characters and not printable, so they are let
        // through by name. Text of more than one UTF-16 unit gives no WM_CHAR.
        if (text.size() == 1 && (text[0].isPrint() || text[0] == QLatin1Char('\r') || text[0] == QLatin1Char('\b') ||
                                 text[0] == QChar(0x1B)))
            Send(WM_CHAR, WPARAM(text[0].unicode()), 1);
        if (e->key() == Qt::Key_Menu) // the context-menu key: no position
            Send(WM_CONTEXTMENU, WPARAM(owner_->GetSafeHwnd()), MakeLParam(-1, -1));
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        const int vk = VirtualKeyFromQt(e->key(), e->modifiers() & Qt::KeypadModifier);
        // Bits 30 and 31 are both set: the key was down before and is now going up.
        if (vk != 0) Send(WM_KEYUP, WPARAM(vk), LPARAM(1) | (LPARAM(3) << 30));
    }
    void focusInEvent(QFocusEvent*) override { Send(WM_SETFOCUS, 0, 0); }
    void focusOutEvent(QFocusEvent*) override { Send(WM_KILLFOCUS, 0, 0); }
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (e->reason() == QContextMenuEvent::Keyboard) return; // reported with the key itself
        Send(WM_CONTEXTMENU, WPARAM(owner_->GetSafeHwnd()), PointParam(e->globalPos()));
    }
    // Qt delivers a drop only where the drag was accepted, so this test and the one in
    // dragMoveEvent decide whether dropEvent is reached.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        DroppedFiles files;
        // Only local files count. Two files and a web link give a count of 2, and links alone send
        // no message.
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile()) files.push_back(FromQ(url.toLocalFile()));
        if (files.empty()) return;
        e->acceptProposedAction();
        // The list is a local variable, so the handler must copy what it wants to keep before it
        // returns.
        Send(WM_DROPFILES, WPARAM(files.size()), LPARAM(&files));
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::ActivationChange && owner_)
            Send(WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
        QWidget::changeEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (closing_ || !owner_) {
            QWidget::closeEvent(e);
            return;
        }
        // The window system's close box asks; the window's handler decides.
        e->ignore();
        Send(WM_CLOSE, 0, 0);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip && owner_) {
            auto* help = static_cast<QHelpEvent*>(e);
            // Tools are tried in ascending id order, so where rectangles overlap the lowest id
            // wins, as in ToolTextAt. Passing r makes Qt take the tip down once the mouse leaves
            // that rectangle.
            for (const auto& [id, tool] : owner_->tools_) {
                const QRect r = ToQRect(tool.rect);
                if (r.contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), ToQ(tool.text), this, r, kToolTipShowMs);
                    return true;
                }
            }
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        return QWidget::event(e);
    }

private:
    enum Kind { Press, Release, Double };
    // Maps button and kind to a message; buttons other than left, right and middle are dropped.
    // The flags show the state after the event, so a press includes its own button and a release
    // does not.
    void Mouse(QMouseEvent* e, Kind kind) {
        unsigned msg = 0;
        switch (e->button()) {
        case Qt::LeftButton:
            msg = kind == Press ? WM_LBUTTONDOWN : kind == Release ? WM_LBUTTONUP : WM_LBUTTONDBLCLK;
            break;
        case Qt::RightButton:
            msg = kind == Press ? WM_RBUTTONDOWN : kind == Release ? WM_RBUTTONUP : WM_RBUTTONDBLCLK;
            break;
        // The middle button has no double-click message here; its second press is reported as
        // another WM_MBUTTONDOWN.
        case Qt::MiddleButton: msg = kind == Release ? WM_MBUTTONUP : WM_MBUTTONDOWN; break;
        default: return;
        }
        Send(msg, MouseFlags(e->buttons(), e->modifiers()), PointParam(e->position()));
    }
};

CCustomWnd::CCustomWnd() : buffer_(std::make_unique<QImage>()) {}

// No WM_CAPTURECHANGED is sent from here. Cutting owner_ keeps later events of a surviving widget
// away from the destroyed object.
CCustomWnd::~CCustomWnd() {
    if (g_capture == this) g_capture = nullptr;
    if (auto* b = dynamic_cast<Bridge*>(Widget())) b->owner_ = nullptr;
}

// The order matters: the widget must be attached before the buffer and the limits are set up, and
// the geometry must be set before ApplySizeLimits, which freezes a fixed window at its current
// size.
bool CCustomWnd::Create(CWnd* parent, const Rect& rect, unsigned style, std::u16string_view caption) {
    if (Widget()) return false;
    SetParentWnd(parent);
    QWidget* parentWidget = parent ? parent->Widget() : nullptr;
    Qt::WindowFlags flags = Qt::Widget;
    if (!(style & WS_CHILD)) flags = (style & WS_TOOLWINDOW) ? Qt::Tool : Qt::Window;
    const bool fixed = !(style & WS_CHILD) && (style & WS_FIXEDFRAME);
    if (fixed)
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // A top-level window belongs to the parent's whole window, not to the control inside it that
    // was passed.
    if (!(style & WS_CHILD) && parentWidget) parentWidget = parentWidget->window();
    auto* w = new Bridge(this, parentWidget, flags);
    w->fixed_ = fixed;
    AttachWidget(w, true);
    // Each paint covers its rectangle from the buffer, so Qt need not erase the background first.
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is held.
    w->setMouseTracking(true);
    // WS_NOFOCUS wins over WS_TABSTOP; with neither, a click gives the focus but Tab does not.
    w->setFocusPolicy(style & WS_NOFOCUS ? Qt::NoFocus : style & WS_TABSTOP ? Qt::StrongFocus : Qt::ClickFocus);
    w->setAcceptDrops(style & WS_ACCEPTFILES);
    w->setWindowTitle(ToQ(caption));
    w->setGeometry(ToQRect(rect));
    w->EnsureBuffer();
    ApplySizeLimits();
    if (style & WS_VISIBLE) w->show();
    return true;
}

void CCustomWnd::DestroyWindow() {
    // Capture goes first, while the window can still receive WM_CAPTURECHANGED.
    if (g_capture == this) ReleaseCapture();
    CWnd::DestroyWindow();
    if (auto* b = dynamic_cast<Bridge*>(Widget())) {
        b->closing_ = true;
        b->close();
        b->closing_ = false;
    }
}

// Adjusts the buffer first, because a hidden widget gets its resize event only when it is shown.
// Before Create the image returned is null.
QImage& CCustomWnd::BackBuffer() {
    if (auto* b = dynamic_cast<Bridge*>(Widget())) b->EnsureBuffer();
    return *buffer_;
}

// One way, and it needs the widget, so call it after Create. The old image is dropped rather than
// copied over, since its opaque pixels would hide the parent.
void CCustomWnd::SetSeeThrough() {
    auto* b = dynamic_cast<Bridge*>(Widget());
    if (!b || b->seeThrough_) return;
    b->seeThrough_ = true;
    b->setAttribute(Qt::WA_OpaquePaintEvent, false);
    *buffer_ = QImage();
    b->EnsureBuffer();
    b->update();
}

// A rectangle without width means the whole window. update() only queues the paint, and Qt may
// merge several requests into one.
void CCustomWnd::Invalidate(const Rect& rect) {
    if (QWidget* w = Widget()) rect.Width() > 0 ? w->update(ToQRect(rect)) : w->update();
}

// repaint() runs paintEvent before it returns, so WM_PAINT is handled inside this call; Qt does
// nothing for a hidden widget.
void CCustomWnd::UpdateWindow(const Rect& rect) {
    if (QWidget* w = Widget()) rect.Width() > 0 ? w->repaint(ToQRect(rect)) : w->repaint();
}

void CCustomWnd::PresentNow(const Rect& rect) {
    auto* b = dynamic_cast<Bridge*>(Widget());
    if (!b) return;
    b->presenting_ = true;
    rect.Width() > 0 ? b->repaint(ToQRect(rect)) : b->repaint();
    b->presenting_ = false;
}

// Taking the mouse from another window goes through ReleaseCapture, so the former holder is told.
// Qt lets only visible widgets grab, so for a hidden one just the pointer is recorded.
void CCustomWnd::SetCapture() {
    if (g_capture == this) return;
    if (g_capture) ReleaseCapture();
    g_capture = this;
    if (QWidget* w = Widget(); w && w->isVisible()) w->grabMouse();
}

void CCustomWnd::ReleaseCapture() {
    CCustomWnd* old = g_capture;
    if (!old) return;
    // Cleared before the message goes out, so a handler sees no capture and a nested
    // ReleaseCapture returns at once.
    g_capture = nullptr;
    if (QWidget* w = old->Widget()) w->releaseMouse();
    old->WindowProc(WM_CAPTURECHANGED, 0, 0);
}

CWnd* CCustomWnd::GetCapture() { return g_capture; }

// An id already in use has its rectangle and text replaced. SetToolRect and SetToolText ignore an
// unknown id.
void CCustomWnd::AddTool(int id, const Rect& rect, std::u16string text) { tools_[id] = {rect, std::move(text)}; }
void CCustomWnd::SetToolRect(int id, const Rect& rect) {
    if (auto it = tools_.find(id); it != tools_.end()) it->second.rect = rect;
}
void CCustomWnd::SetToolText(int id, std::u16string text) {
    if (auto it = tools_.find(id); it != tools_.end()) it->second.text = std::move(text);
}
void CCustomWnd::DelTool(int id) { tools_.erase(id); }

std::u16string CCustomWnd::ToolTextAt(int x, int y) const {
    for (const auto& [id, tool] : tools_)
        if (x >= tool.rect.left && x < tool.rect.right && y >= tool.rect.top && y < tool.rect.bottom) return tool.text;
    return {};
}

void CCustomWnd::ApplySizeLimits() {
    QWidget* w = Widget();
    if (!w) return;
    if (auto* b = dynamic_cast<Bridge*>(w); b && b->fixed_) {
        // The window manager offers no sizing to a window whose least and
        // greatest sizes are its size.
        w->setFixedSize(w->size());
        return;
    }
    // The window's own handler fills in the limits. A maximum of 0 or less means no limit: a
    // minimum of 300 by 200 with maximum 0 gives a window that can grow freely.
    MinMaxInfo info;
    WindowProc(WM_GETMINMAXINFO, 0, LPARAM(&info));
    w->setMinimumSize(std::max(0, info.minTrackSize.x), std::max(0, info.minTrackSize.y));
    w->setMaximumSize(info.maxTrackSize.x > 0 ? info.maxTrackSize.x : QWIDGETSIZE_MAX,
                      info.maxTrackSize.y > 0 ? info.maxTrackSize.y : QWIDGETSIZE_MAX);
}

// The keypad flag matters for digits and some signs: 7 on the keypad gives VK_NUMPAD0 + 7,
// elsewhere the code of the character 7. The keypad test must come first, as both share the same
// Qt codes.
int VirtualKeyFromQt(int key, bool keypad) {
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + (key - Qt::Key_0);
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key; // the same codes as the letters' and digits' characters
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : 0xBF;
    default: return 0;
    }
}

// Knows the three modifiers and three mouse buttons; any other key reads as up. The modifiers are
// asked of the system now, while the buttons are as Qt's last events left them. The down value is
// negative as a short.
short GetKeyState(int vk) {
    bool down = false;
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    switch (vk) {
    case VK_SHIFT: down = mods & Qt::ShiftModifier; break;
    case VK_CONTROL: down = mods & Qt::ControlModifier; break;
    case VK_MENU: down = mods & Qt::AltModifier; break;
    case VK_LBUTTON: down = buttons & Qt::LeftButton; break;
    case VK_RBUTTON: down = buttons & Qt::RightButton; break;
    case VK_MBUTTON: down = buttons & Qt::MiddleButton; break;
    default: break;
    }
    return down ? short(0x8000) : short(0);
}

} // namespace ui
