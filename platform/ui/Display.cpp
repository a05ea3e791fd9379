#include "platform/ui/Display.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "platform/ui/Wnd.h"

namespace ui {

void MonitorList::Refresh() {
    monitors_.clear();
    for (QScreen* s : QGuiApplication::screens()) {
        if (monitors_.size() >= size_t(kMaxMonitors)) break;
        QRect g = s->geometry();
        monitors_.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
}

void MonitorList::Set(const std::vector<Rect>& monitors) {
    monitors_.assign(monitors.begin(), monitors.begin() + std::min<size_t>(monitors.size(), kMaxMonitors));
}

BOOL MonitorList::IsRectOnMonitor(int x, int y, int width, int height) const {
    for (const Rect& m : monitors_)
        if (m.top <= y && y + height <= m.bottom && m.left <= x && x + width <= m.right) return TRUE;
    return FALSE;
}

Rect MonitorList::MonitorRectAt(const Rect& rect, const Rect& desktop) const {
    int x = rect.left + rect.Width() / 2;
    int y = rect.top + rect.Height() / 2;
    for (const Rect& m : monitors_)
        if (m.left <= x && x < m.right && m.top <= y && y < m.bottom) return m;
    return desktop;
}

Rect MonitorList::VirtualScreenRect() const {
    Rect r{10000, 10000, -10000, -10000};
    for (const Rect& m : monitors_) {
        r.left = std::min(r.left, m.left);
        r.top = std::min(r.top, m.top);
        r.right = std::max(r.right, m.right);
        r.bottom = std::max(r.bottom, m.bottom);
    }
    return r;
}

void MonitorList::MoveWindowOnMonitor(CWnd* window, int x, int y, int width, int height) const {
    if (!IsRectOnMonitor(x, y, width, height)) {
        x = 0;
        y = 0;
    }
    window->MoveWindow(x, y, width, height);
    if (window->Widget()) window->Widget()->update();
}

double GetMonitorDpi(int x, int y) {
    QScreen* s = QGuiApplication::screenAt(QPoint(x, y));
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return 96.0;
    return s->logicalDotsPerInchY() * s->devicePixelRatio();
}

int ListDisplayModes(std::vector<DisplayMode>& table) {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return 0;
    DisplayMode mode{s->size().width(), s->size().height(), s->depth() >= 24 ? 32 : s->depth(),
                     int(s->refreshRate() + 0.5)};
    if (mode.bitsPerPixel != 32 || mode.width < 800 || mode.height < 600) return 0;
    if (std::find(table.begin(), table.end(), mode) == table.end()) table.push_back(mode);
    return 1;
}

BOOL SetDisplayMode(int width, int height, int bits, int frequency) {
    if (width < 0 || height < 0 || bits < 0 || frequency < 0)
        return TRUE; // the stored mode is the one in use; nothing to restore
    return FALSE;
}

} // namespace ui
