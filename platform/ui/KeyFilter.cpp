#include "platform/ui/KeyFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <map>

#include "platform/ui/CustomWnd.h"
#include "platform/ui/ThreadContract.h"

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
        // A key travels up the parents and first comes as a shortcut override:
        // the filters are asked once per key.
        if (t == QEvent::KeyPress && pendingKey_ == k->key() && pendingPress_) {
            pendingPress_ = false;
            return pendingTaken_;
        }
        if (e == lastEvent_) return lastTaken_;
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
        lastEvent_ = e;
        lastTaken_ = taken;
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
        for (QObject* o = obj; o; o = o->parent()) {
            const QVariant v = o->property("ks_hwnd");
            if (v.isValid()) return HWND(v.toUInt());
        }
        return 0;
    }
    const QEvent* lastEvent_ = nullptr;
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

} // namespace ui
