#include "platform/ui/Wnd.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "platform/ui/Dispatcher.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ThreadContract.h"

namespace ui {

namespace {

// Kept on a window while a control that held its focus is disabled. The toolkit
// passes the focus of a disabled control on to the next one, and when a job
// disables a whole row of controls, to wherever the last of them leaves it (a
// custom window that takes every key, or nothing): Enter, Esc and the mnemonics
// would then do nothing after the job. So the control takes the focus back when
// it is enabled again, unless the user put the focus elsewhere meanwhile.
class ParkedFocus final : public QObject {
public:
    static constexpr const char* kName = "ks_parked_focus";
    explicit ParkedFocus(QWidget* window) : QObject(window) { setObjectName(kName); }
    static ParkedFocus* Of(QWidget* window) {
        return window->findChild<ParkedFocus*>(kName, Qt::FindDirectChildrenOnly);
    }

    QPointer<QWidget> control; // the disabled control
    QPointer<QWidget> focus;   // the widget of it that had the focus
    QPointer<QWidget> landed;  // where the toolkit put the focus (none: nowhere)
};

} // namespace

CWnd::CWnd() : hwnd_(detail::RegisterWindow(this)) {}

CWnd::~CWnd() {
    detail::UnregisterWindow(hwnd_);
    detail::KillAllTimers(hwnd_);
    if (ownsWidget_ && widget_) {
        // Signals of a widget being torn down must not reach handlers of a half-destroyed window.
        for (QObject* child : widget_->findChildren<QObject*>()) child->blockSignals(true);
        widget_->blockSignals(true);
        delete widget_;
    }
}

QWidget* CWnd::Widget() const {
    // A call from another thread is reported and then touches nothing.
    return detail::CheckUiThread("window widget") ? widget_ : nullptr;
}

void CWnd::AttachWidget(QWidget* widget, bool owned) {
    widget_ = widget;
    if (widget && !widget->property("ks_hwnd").isValid())
        widget->setProperty("ks_hwnd", QVariant::fromValue(unsigned(hwnd_))); // the window a key goes to
    ownsWidget_ = owned;
}

void CWnd::DetachWidget() {
    widget_ = nullptr;
    ownsWidget_ = false;
}

void CWnd::DestroyWindow() {
    detail::KillAllTimers(hwnd_);
    if (QWidget* w = Widget()) w->hide();
}

bool CWnd::PostMessage(unsigned msg, WPARAM wp, LPARAM lp) { return detail::PostToWindow(hwnd_, msg, wp, lp); }
LRESULT CWnd::SendMessage(unsigned msg, WPARAM wp, LPARAM lp) { return detail::SendToWindow(hwnd_, msg, wp, lp); }

unsigned CWnd::SetTimer(unsigned id, unsigned periodMs) {
    detail::CheckUiThread("SetTimer");
    if (periodMs == 0) return 0;
    detail::SetWindowTimer(hwnd_, id, periodMs);
    return id;
}

bool CWnd::KillTimer(unsigned id) {
    detail::CheckUiThread("KillTimer");
    return detail::KillWindowTimer(hwnd_, id);
}

LRESULT CWnd::WindowProc(unsigned msg, WPARAM wp, LPARAM lp) {
    if (const MessageMapEntry* e = FindEntry(MessageMapEntry::Kind::Message, msg, 0, 0))
        return e->fn(this, wp, lp, nullptr);
    switch (msg) {
    case WM_TIMER: OnTimer(unsigned(wp)); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_COMMAND: return OnCommand(int(wp & 0xFFFF), int(int16_t(wp >> 16))) ? 1 : 0;
    default: return 0;
    }
}

bool CWnd::OnCommand(int id, int code) { return OnCmdMsg(id, code); }

bool CWnd::OnNotify(NmHdr& nm) {
    const MessageMapEntry* e = FindEntry(MessageMapEntry::Kind::Notify, 0, nm.idFrom, nm.code);
    if (!e) return false;
    e->fn(this, 0, 0, &nm);
    return true;
}

void CWnd::SetWindowText(std::u16string_view text) {
    if (Widget()) Widget()->setWindowTitle(ToQ(text));
}
std::u16string CWnd::GetWindowText() const { return Widget() ? FromQ(Widget()->windowTitle()) : std::u16string(); }
void CWnd::EnableWindow(bool enable) {
    QWidget* w = Widget();
    if (!w) return;
    if (w->isWindow()) {
        w->setEnabled(enable);
        return;
    }
    QWidget* window = w->window();
    QWidget* focus = window->focusWidget();
    ParkedFocus* parked = ParkedFocus::Of(window);
    if (!enable) {
        const bool holds = focus && (focus == w || w->isAncestorOf(focus)) && w->isEnabled();
        w->setEnabled(false);
        if (!holds) return;
        if (!parked) parked = new ParkedFocus(window);
        // Of a row of controls disabled one after the other, the focus passing
        // from each to the next, the first one keeps its claim.
        const bool passedOn = parked->control && !parked->control->isEnabled() && focus == parked->landed;
        if (!passedOn) {
            parked->control = w;
            parked->focus = focus;
        }
        parked->landed = window->focusWidget();
        return;
    }
    w->setEnabled(true);
    if (!parked || parked->control != w) return;
    QPointer<QWidget> target = parked->focus;
    const bool untouched = focus == parked->landed || (focus && !focus->isEnabled());
    delete parked;
    if (untouched && target && target->isEnabled()) target->setFocus(Qt::OtherFocusReason);
}
bool CWnd::IsWindowEnabled() const { return Widget() && Widget()->isEnabled(); }
void CWnd::ShowWindow(bool show) {
    if (Widget()) Widget()->setVisible(show);
}
bool CWnd::IsWindowVisible() const { return Widget() && Widget()->isVisible(); }
void CWnd::SetFocus() {
    if (Widget()) Widget()->setFocus(Qt::OtherFocusReason);
}
bool CWnd::HasFocus() const { return Widget() && Widget()->hasFocus(); }

Rect CWnd::GetClientRect() const {
    if (!Widget()) return {};
    return {0, 0, Widget()->width(), Widget()->height()};
}

Rect CWnd::GetWindowRect() const {
    if (!Widget()) return {};
    QRect g = Widget()->frameGeometry();
    QPoint p = Widget()->isWindow() ? g.topLeft() : Widget()->mapToGlobal(QPoint(0, 0));
    return {p.x(), p.y(), p.x() + g.width(), p.y() + g.height()};
}

void CWnd::MoveWindow(int x, int y, int width, int height) {
    if (Widget()) Widget()->setGeometry(x, y, width, height);
}

void CWnd::SetFont(std::u16string_view family, int pixelHeight, int weight, bool italic) {
    QWidget* w = Widget();
    if (!w) return;
    QFont f = w->font();
    if (!family.empty()) f.setFamily(ToQ(family));
    if (pixelHeight > 0) f.setPixelSize(pixelHeight);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    w->setFont(f);
}

void CWnd::SetTopMost(bool on) {
    QWidget* w = Widget();
    if (!w) return;
    QWidget* top = w->window();
    const bool shown = top->isVisible();
    top->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) top->show(); // changing the flags hides a window
}

bool CWnd::IsTopMost() const {
    QWidget* w = Widget();
    return w && w->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

bool PostMessage(HWND hwnd, unsigned msg, WPARAM wp, LPARAM lp) { return detail::PostToWindow(hwnd, msg, wp, lp); }
LRESULT SendMessage(HWND hwnd, unsigned msg, WPARAM wp, LPARAM lp) { return detail::SendToWindow(hwnd, msg, wp, lp); }
bool IsWindow(HWND hwnd) { return detail::LookupWindow(hwnd) != nullptr; }
CWnd* FromHandle(HWND hwnd) { return detail::LookupWindow(hwnd); }

void ShowRestored(QWidget* window) {
    if (!window) return;
    window = window->window();
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
}

} // namespace ui
