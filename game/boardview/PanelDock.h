#pragma once
// How the panel windows dock into the main frame and float as tool windows of
// their own, and the messages their buttons and boxes send to the panel. The
// view and the frame belong to the program; the panels see only this narrow
// host (and what they ask of the view, PanelEvents.h).
#include "platform/ui/Frame.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"

#include <functional>
#include <map>
#include <memory>

class QObject;

namespace panel {

// From the start button and the player boxes to the panel.
constexpr unsigned WM_PANEL_BUTTON = ui::WM_APP + 1;
constexpr unsigned WM_PANEL_PLAYERBOX = ui::WM_APP + 2;

class IPanelDockHost {
public:
    virtual ~IPanelDockHost() = default;
    // Moves the window into the host's frame, or out of it into a tool window at
    // rect (screen coordinates).
    virtual void DockPanel(ui::CWnd* panel) = 0;
    virtual void FloatPanel(ui::CWnd* panel, const ui::Rect& rect) = 0;
    // The tool window's rectangle on the screen while the panel floats.
    virtual ui::Rect FloatingRect(ui::CWnd* panel) const = 0;
    virtual bool IsRectOnMonitor(const ui::Rect& rect) const = 0;
    // How much wider (right) and taller (bottom) the floating tool window is than
    // the panel it holds; nothing while the panel is docked.
    virtual ui::Rect FloatingFrame(ui::CWnd* /*panel*/) const { return {}; }
    // The least size the tool window's own border may shrink it to while it floats.
    virtual void SetFloatingLeast(ui::CWnd* /*panel*/, int /*width*/, int /*height*/) {}
};

// The host over the main frame's dockable tool windows.
class CFrameDockHost : public IPanelDockHost {
public:
    explicit CFrameDockHost(ui::CFrameWnd* frame) : frame_(frame) {}
    // Registers a panel as a tool window of the frame, docked at place.
    void AddPanel(int barId, std::u16string_view title, ui::CWnd* panel, int place);

    void DockPanel(ui::CWnd* panel) override;
    void FloatPanel(ui::CWnd* panel, const ui::Rect& rect) override;
    ui::Rect FloatingRect(ui::CWnd* panel) const override;
    bool IsRectOnMonitor(const ui::Rect& rect) const override;
    ui::Rect FloatingFrame(ui::CWnd* panel) const override;
    void SetFloatingLeast(ui::CWnd* panel, int width, int height) override;

private:
    struct Bar {
        int id;
        int place;
    };
    ui::CFrameWnd* frame_;
    std::map<ui::CWnd*, Bar> bars_;
};

// Follows the display of a floating panel's tool window: calls dpiChanged with
// the new dots per inch when the window moves to another screen or its screen
// changes its resolution. Nothing is watched while the panel sits in the view's
// own window. Dropping the returned object ends the watch.
std::unique_ptr<QObject> WatchPanelScreen(ui::CWnd* panel, ui::CWnd* view, std::function<void(double)> dpiChanged);

} // namespace panel
