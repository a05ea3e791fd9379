#include "Kestrivandole/FrameKeys.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <memory>

#include "Kestrivandole/KestrivandoleApp.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/WindowMessages.h"

namespace kestrivandole {

namespace {

// Reveal reasons: 1 Alt, 2 the mouse (kept as bits, as they combine).
constexpr int kByAlt = 1;
constexpr int kByMouse = 2;
// The band at the top edge of the monitor that reveals the menu bar.
constexpr int kRevealBand = 5;

int g_reason = 0;

class MouseWatch final : public QObject {
public:
    explicit MouseWatch(KestrivandoleApp& app) : app_(app) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseMove) return false;
        if (!(app_.LocalProp().windowFlags & WINFLAG_FULLSCREEN)) return false;
        const QPoint p = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        const QWidget* window = app_.Frame().Widget();
        const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen) return false;
        const QRect m = screen->geometry();
        if (p.y() >= m.top() && p.y() < m.top() + kRevealBand && p.x() >= m.left() && p.x() <= m.right())
            ShowTemporaryMenuBar(app_, true, 0);
        else if ((g_reason == 0 || g_reason == kByMouse) && !MenuBarInUse(p))
            ShowTemporaryMenuBar(app_, false, 0);
        return false;
    }

private:
    // The revealed menu bar stays while the pointer is on it, on its way down from
    // the edge, and while one of its menus is open.
    bool MenuBarInUse(QPoint global) const {
        if (!app_.Frame().IsMenuBarShown()) return false;
        const QWidget* window = app_.Frame().Widget();
        const auto* bar = window ? window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        if (!bar || !bar->isVisible()) return false;
        if (QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()).contains(global)) return true;
        const QAction* open = bar->activeAction();
        return open && open->menu() && open->menu()->isVisible();
    }

    KestrivandoleApp& app_;
};

struct FrameKeys {
    KestrivandoleApp* app = nullptr;
    int keyFilter = 0;
    std::unique_ptr<MouseWatch> mouse;
};

FrameKeys g_keys;

bool Contains(QWidget* target, QWidget* focus) {
    return target && focus && (target == focus || target->isAncestorOf(focus));
}

QWidget* FocusWidget() { return QApplication::focusWidget(); }

bool IsViewControlFocused(KestrivandoleApp& app) {
    MainView& view = app.View();
    QWidget* f = FocusWidget();
    if (!f) return false;
    CWndInfo& info = view.Info();
    QWidget* windows[] = {view.Board().Widget(),
                          info.Box(COLOR_BLACK).Combo() ? info.Box(COLOR_BLACK).Combo()->Widget() : nullptr,
                          info.Box(COLOR_WHITE).Combo() ? info.Box(COLOR_WHITE).Combo()->Widget() : nullptr,
                          info.MoveEdit() ? info.MoveEdit()->Widget() : nullptr,
                          info.StartButton().Widget(),
                          info.List() ? info.List()->Widget() : nullptr,
                          view.Chart().Widget()};
    for (QWidget* w : windows)
        if (Contains(w, f)) return true;
    return false;
}

QMenuBar* FrameMenuBar(KestrivandoleApp& app) {
    QWidget* window = app.Frame().Widget();
    return window ? window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The bar the Alt handed the keys to has let go of them (Escape) but still holds
// the focus: the toolkit gives the keys back only to a window in the bar's own
// window, and they came from the floating panel's.
bool KeysLeftOnTheMenuBar(KestrivandoleApp& app) {
    QMenuBar* bar = FrameMenuBar(app);
    return IsMenuBarTemporary(app) && bar && FocusWidget() == bar && !bar->activeAction();
}

// In full screen Escape is the menu bar's key while the keys go to the view's
// windows, or to the main window itself when a job has disabled them.
bool EscapeIsTheMenuBars(KestrivandoleApp& app, const ui::KeyMessage& k) {
    // A menu that is open closes by the press.
    if (k.msg == ui::WM_KEYDOWN && QApplication::activePopupWidget()) return false;
    if (IsViewControlFocused(app)) return true;
    if (k.msg == ui::WM_KEYUP && KeysLeftOnTheMenuBar(app)) return true;
    return !FocusWidget() && QApplication::activeWindow() == app.Frame().Widget();
}

bool OnKey(const ui::KeyMessage& k) {
    KestrivandoleApp* app = g_keys.app;
    if (!app || app->Closed()) return false;
    // Ctrl+Tab moves the focus as Tab does; Alt+Tab belongs to the window manager.
    if (k.msg == ui::WM_KEYDOWN && k.vk == ui::VK_TAB && !k.alt)
        if (HandleTabKey(*app, k.shift)) return true;
    if (!(app->LocalProp().windowFlags & WINFLAG_FULLSCREEN)) return false;
    // Its release takes a revealed menu bar away; with none shown Escape does
    // nothing. Neither its press nor its release goes on to the accelerators (the
    // stop key, which is Escape in a window) or the windows (the list's deselection).
    if (k.vk == ui::VK_ESCAPE) {
        if (!EscapeIsTheMenuBars(*app, k)) return false;
        if (k.msg == ui::WM_KEYUP) HideTemporaryMenuBar(*app);
        return true;
    }
    if (!IsViewControlFocused(*app)) return false;
    if (k.msg == ui::WM_KEYUP && k.vk == ui::VK_MENU) {
        // The bar was hidden when Alt went down, so the release that shows it also
        // hands it the keys, as a lone Alt does with the bar on show: Down then
        // opens the first menu.
        const bool shown = app->Frame().IsMenuBarShown();
        ShowTemporaryMenuBar(*app, true, kByAlt);
        if (!shown && app->Frame().IsMenuBarShown()) app->Frame().MenuBarTakesKeys();
        return false;
    }
    return false;
}

} // namespace

void InstallFrameKeys(KestrivandoleApp& app) {
    RemoveFrameKeys();
    g_keys.app = &app;
    g_reason = 0;
    g_keys.keyFilter = ui::AddKeyFilter(OnKey);
    g_keys.mouse = std::make_unique<MouseWatch>(app);
    qApp->installEventFilter(g_keys.mouse.get());
}

void RemoveFrameKeys() {
    if (g_keys.keyFilter) ui::RemoveKeyFilter(g_keys.keyFilter);
    if (g_keys.mouse) qApp->removeEventFilter(g_keys.mouse.get());
    g_keys = FrameKeys{};
}

bool IsMenuBarTemporary(KestrivandoleApp& app) { return (app.LocalProp().windowFlags & WINFLAG_MENU_TEMPORARY) != 0; }

void ShowTemporaryMenuBar(KestrivandoleApp& app, bool show, int reason) {
    int32_t& flags = app.LocalProp().windowFlags;
    MainFrame& frame = app.Frame();
    if (show) {
        if (!frame.IsMenuBarShown()) {
            // The main window comes to the front with its menu, taking the keyboard
            // from a floating panel or another window of the program, so the menu
            // can be worked at once. A modal dialog keeps it.
            if (QWidget* window = frame.Widget(); window && !QApplication::activeModalWidget()) {
                window->raise();
                window->activateWindow();
            }
            // Marked first: the view leaves its layout alone for a temporary bar.
            flags |= WINFLAG_MENU_TEMPORARY;
            frame.ShowMenuBar(true);
            // The reason is the reveal's alone: an Alt on a bar already shown adds
            // none, also when it hands the bar the keys, so a bar the mouse brought
            // still goes when the mouse leaves the edge, and the keys go back.
            g_reason |= reason == 1 ? kByAlt : kByMouse;
        }
        return;
    }
    // The mouse leaving the edge takes away only a bar it brought.
    if ((g_reason & kByAlt) || !(flags & WINFLAG_MENU_TEMPORARY)) return;
    HideTemporaryMenuBar(app);
}

void HideTemporaryMenuBar(KestrivandoleApp& app) {
    int32_t& flags = app.LocalProp().windowFlags;
    // The keys the bar holds go to the board rather than wherever the toolkit
    // moves the focus of a widget it hides.
    if (KeysLeftOnTheMenuBar(app)) app.View().Board().Widget()->setFocus(Qt::OtherFocusReason);
    if (flags & WINFLAG_MENU_TEMPORARY) app.Frame().ShowMenuBar(false);
    flags &= ~WINFLAG_MENU_TEMPORARY;
    g_reason = 0;
}

bool HandleTabKey(KestrivandoleApp& app, bool backwards) {
    MainView& view = app.View();
    MainFrame& frame = app.Frame();
    CWndInfo& info = view.Info();
    QWidget* focus = FocusWidget();
    if (!focus) return false;
    const bool panel = frame.IsControlBarVisible(BAR_INFO);
    const bool chart = frame.IsControlBarVisible(BAR_CHART);
    enum Place { kNone, kBoard, kFirstBox, kSecondBox, kMoveEdit, kColour, kHistory, kChart };
    auto widgetOf = [&](Place p) -> QWidget* {
        switch (p) {
        case kBoard: return view.Board().Widget();
        case kFirstBox: return info.Box(COLOR_BLACK).Combo() ? info.Box(COLOR_BLACK).Combo()->Widget() : nullptr;
        case kSecondBox: return info.Box(COLOR_WHITE).Combo() ? info.Box(COLOR_WHITE).Combo()->Widget() : nullptr;
        case kMoveEdit: return info.MoveEdit() ? info.MoveEdit()->Widget() : nullptr;
        case kColour: return info.StartButton().Widget();
        case kHistory: return info.List() ? info.List()->Widget() : nullptr;
        case kChart: return view.Chart().Widget();
        default: return nullptr;
        }
    };
    Place at = kNone;
    for (Place p : {kBoard, kFirstBox, kSecondBox, kMoveEdit, kColour, kHistory, kChart})
        if (Contains(widgetOf(p), focus)) at = p;
    if (at == kNone) return false;
    Place to = kNone;
    switch (at) {
    case kBoard:
        to = !backwards ? (panel ? kFirstBox : chart ? kChart : kNone) : (chart ? kChart : panel ? kHistory : kNone);
        break;
    case kFirstBox: to = backwards ? kBoard : kSecondBox; break;
    case kSecondBox: to = backwards ? kFirstBox : kMoveEdit; break;
    case kMoveEdit: to = backwards ? kSecondBox : kColour; break;
    case kColour: to = backwards ? kMoveEdit : kHistory; break;
    case kHistory: to = backwards ? kColour : (chart ? kChart : kBoard); break;
    case kChart: to = backwards ? (panel ? kHistory : kBoard) : kBoard; break;
    default: break;
    }
    QWidget* target = widgetOf(to);
    if (!target) return true;
    // The focus may go to another window: the floating panel or chart, or the
    // main window from them. That window becomes the active one, or the keys
    // would stay with the window the focus left.
    target->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    QWidget* window = target->window();
    if (window != focus->window() || !window->isActiveWindow()) window->activateWindow();
    // The window that takes the focus shows its focus mark at once; the start
    // button and the list blink: the panel covers them for a moment, leaving them
    // focused, so a Tab meanwhile goes on from them.
    if (to == kBoard)
        view.Board().RedrawAll();
    else if (to == kChart)
        view.Chart().Refresh();
    else if (to == kColour || to == kHistory)
        info.RepaintControl(to == kHistory);
    else
        target->update();
    return true;
}

} // namespace kestrivandole
