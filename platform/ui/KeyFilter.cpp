#include "platform/ui/KeyFilter.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

#include <map>

#include "platform/ui/CustomWnd.h"
#include "platform/ui/ThreadContract.h"
#include "platform/ui/Wnd.h"

namespace ui {

namespace {

class AppKeyFilter final : public QObject {
public:
    std::map<int, KeyFilter> filters;
    int next = 1;

    bool eventFilter(QObject* obj, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // A key travels up the parents, goes from a window to its focus widget and
        // first comes as a shortcut override: the filters are asked once per press
        // and once per release.
        if (IsLast(k)) return lastTaken_;
        if (t == QEvent::KeyPress && pendingKey_ == k->key() && pendingPress_) {
            pendingPress_ = false;
            Remember(k, pendingTaken_);
            return pendingTaken_;
        }
        KeyMessage m{t == QEvent::KeyRelease ? WM_KEYUP : WM_KEYDOWN,
                     VirtualKeyFromQt(k->key(), k->modifiers() & Qt::KeypadModifier),
                     bool(k->modifiers() & Qt::ShiftModifier),
                     bool(k->modifiers() & Qt::ControlModifier),
                     bool(k->modifiers() & Qt::AltModifier),
                     k->isAutoRepeat(),
                     HandleOf(obj)};
        bool taken = false;
        if (m.vk != 0) {
            for (auto it = filters.rbegin(); it != filters.rend() && !taken; ++it) {
                KeyFilter f = it->second; // a filter may remove itself
                taken = f(m);
            }
        }
        Remember(k, taken);
        if (t == QEvent::ShortcutOverride) {
            pendingKey_ = k->key();
            pendingPress_ = true;
            pendingTaken_ = taken;
            if (taken) e->accept(); // no accelerator fires
        }
        return taken;
    }

private:
    static HWND HandleOf(QObject* obj) {
        // A key from the window system reaches the top-level window before its focus
        // widget, which is the window the key goes to.
        // A popup menu that is open keeps its keys: they are not the focus widget's.
        if (obj && obj->isWindowType() && !QApplication::activePopupWidget())
            if (QWidget* focus = QApplication::focusWidget()) obj = focus;
        for (QObject* o = obj; o; o = o->parent()) {
            const QVariant v = o->property("ks_hwnd");
            if (v.isValid()) return HWND(v.toUInt());
        }
        return 0;
    }
    // The event last offered. Its address alone does not tell a key from the next:
    // the window system builds each key event on the stack, so a release often
    // lies where its press lay.
    bool IsLast(const QKeyEvent* k) const {
        return k == lastEvent_ && k->type() == lastType_ && k->key() == lastKey_ && k->timestamp() == lastTime_ &&
               k->isAutoRepeat() == lastRepeat_;
    }
    void Remember(const QKeyEvent* k, bool taken) {
        lastEvent_ = k;
        lastType_ = k->type();
        lastKey_ = k->key();
        lastTime_ = k->timestamp();
        lastRepeat_ = k->isAutoRepeat();
        lastTaken_ = taken;
    }
    const QKeyEvent* lastEvent_ = nullptr;
    QEvent::Type lastType_ = QEvent::None;
    int lastKey_ = 0;
    quint64 lastTime_ = 0;
    bool lastRepeat_ = false;
    bool lastTaken_ = false;
    int pendingKey_ = 0;
    bool pendingPress_ = false;
    bool pendingTaken_ = false;
};

AppKeyFilter* g_filter = nullptr;

} // namespace

int AddKeyFilter(KeyFilter filter) {
    detail::CheckUiThread("key filter");
    if (!g_filter) {
        g_filter = new AppKeyFilter;
        g_filter->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(g_filter);
    }
    const int handle = g_filter->next++;
    g_filter->filters[handle] = std::move(filter);
    return handle;
}

void RemoveKeyFilter(int handle) {
    if (g_filter) g_filter->filters.erase(handle);
}

bool TakeMenuKey(const KeyMessage& key, const CWnd& control, const std::function<void(int x, int y)>& open, int dx,
                 int dy) {
    if (key.vk != VK_APPS || !control.GetSafeHwnd() || key.hwnd != control.GetSafeHwnd()) return false;
    // A key held down repeats as releases and presses; only its real release counts.
    if (key.msg == WM_KEYUP && !key.repeat && open) {
        const Rect r = control.GetWindowRect();
        open(r.left + dx, r.top + dy);
    }
    return true;
}

namespace {

class KeyboardMenuDrop final : public QObject {
public:
    explicit KeyboardMenuDrop(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject*, QEvent* e) override {
        return e->type() == QEvent::ContextMenu &&
               static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard;
    }
};

} // namespace

void DropKeyboardContextMenu(QAbstractScrollArea* view) {
    for (QObject* target : {static_cast<QObject*>(view), static_cast<QObject*>(view->viewport())})
        target->installEventFilter(new KeyboardMenuDrop(target));
}

} // namespace ui
