#include "game/boardview/PanelDock.h"

#include "platform/ui/Display.h"

#include <QLayout>
#include <QWidget>

namespace panel {

void CFrameDockHost::AddPanel(int barId, std::u16string_view title, ui::CWnd* panel, int place) {
    bars_[panel] = {barId, place};
    frame_->AddToolWindow(barId, title, panel, place);
}

void CFrameDockHost::DockPanel(ui::CWnd* panel) {
    auto it = bars_.find(panel);
    if (it != bars_.end()) frame_->DockControlBar(it->second.id, it->second.place);
}

void CFrameDockHost::FloatPanel(ui::CWnd* panel, const ui::Rect& rect) {
    auto it = bars_.find(panel);
    if (it == bars_.end()) return;
    ui::CFrameWnd::BarState state = frame_->GetBarState(it->second.id);
    if (state.place != ui::CFrameWnd::kFloating) it->second.place = state.place;
    state.place = ui::CFrameWnd::kFloating;
    state.rect = rect;
    frame_->SetBarState(it->second.id, state);
}

ui::Rect CFrameDockHost::FloatingRect(ui::CWnd* panel) const {
    auto it = bars_.find(panel);
    return it == bars_.end() ? ui::Rect{} : frame_->GetBarState(it->second.id).rect;
}

ui::Rect CFrameDockHost::FloatingFrame(ui::CWnd* panel) const {
    auto it = bars_.find(panel);
    QWidget* content = panel->Widget();
    if (it == bars_.end() || !content || !frame_->IsControlBarFloating(it->second.id)) return {};
    // The tool window places the panel at once, shown or not: the sizes are its own.
    QWidget* window = content->window();
    if (window == content) return {};
    if (QLayout* layout = window->layout()) layout->activate();
    const QSize extra = window->frameGeometry().size() - content->size();
    return {0, 0, extra.width(), extra.height()};
}

bool CFrameDockHost::IsRectOnMonitor(const ui::Rect& rect) const {
    ui::MonitorList monitors;
    monitors.Refresh();
    return monitors.IsRectOnMonitor(rect.left, rect.top, rect.Width(), rect.Height()) != 0;
}

} // namespace panel
