#include "game/netplay/ui/NetWindowPlace.h"

#include <QWidget>

#include "platform/ui/ScreenCapture.h"
#include "platform/ui/Wnd.h"

namespace netplayui {

NetWindowPlace FitNetWindowPlace(NetWindowPlace stored, int width, int height, const ui::Rect& desktop) {
    NetWindowPlace p = stored;
    if (p.left >= desktop.right)
        p.left = desktop.right - width - 16;
    else if (p.left + width <= desktop.left)
        p.left = desktop.left + 16;
    if (p.top >= desktop.bottom)
        p.top = desktop.bottom - height - 16;
    else if (p.top + height <= desktop.top)
        p.top = desktop.top + 16;
    return p;
}

void PlaceNetWindow(ui::CWnd& window, int32_t& left, int32_t& top, bool visible) {
    QWidget* w = window.Widget();
    if (!w) return;
    // The frame's corner is what is kept, so the window comes back where it was.
    const ui::Rect frame = window.GetWindowRect();
    const NetWindowPlace fitted = FitNetWindowPlace({left, top}, frame.Width(), frame.Height(), ui::DesktopRect());
    left = fitted.left;
    top = fitted.top;
    w->move(left, top);
    window.ShowWindow(visible);
}

void StoreNetWindowPlace(const ui::CWnd& window, int32_t& left, int32_t& top) {
    if (!window.Widget()) return;
    const ui::Rect frame = window.GetWindowRect();
    left = frame.left;
    top = frame.top;
}

} // namespace netplayui
