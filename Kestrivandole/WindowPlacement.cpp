/*
 * Chooses the rectangle the main window opens with and reads the screen areas from Qt. The choice
 * is plain arithmetic on the rectangles passed in, while both area functions share one helper that
 * needs a running QGuiApplication.
 */
#include "Kestrivandole/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace kestrivandole {

namespace {

bool Inside(const WindowRect& r, const ui::Rect& area) {
    return area.left <= r.left && r.left + r.width <= area.right && area.top <= r.top &&
           r.top + r.height <= area.bottom;
}

} // namespace

WindowRect ComputeMainWindowRect(const WindowRect& saved, const std::vector<ui::Rect>& screens, const ui::Rect& desktop,
                                 double scale) {
    WindowRect r = saved;
    // Raised before the screen test, so the rectangle is judged at the size it would be returned
    // with.
    r.width = std::max(r.width, kMinWindowWidth);
    r.height = std::max(r.height, kMinWindowHeight);
    if (std::any_of(screens.begin(), screens.end(), [&](const ui::Rect& s) { return Inside(r, s); })) return r;
    // Off every screen, or across two: the default size, centred, within the desktop.
    r.width = std::min(static_cast<int>(kDefaultWindowWidth * scale), std::max(desktop.Width(), kMinWindowWidth));
    r.height = std::min(static_cast<int>(kDefaultWindowHeight * scale), std::max(desktop.Height(), kMinWindowHeight));
    // On a 1920 x 1040 desktop at scale 1 the default 722 x 641 lands at left 599, top 199.
    r.left = desktop.left + (desktop.Width() - r.width) / 2;
    r.top = desktop.top + (desktop.Height() - r.height) / 2;
    return r;
}

namespace {

std::vector<ui::Rect> ScreenAreas(bool whole) {
    std::vector<ui::Rect> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&](QScreen* s) {
        const QRect g = whole ? s->geometry() : s->availableGeometry();
        // Edges are exclusive, so they come from the width and height: QRect::right() would be one
        // less.
        areas.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    };
    if (primary) add(primary);
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary) add(s);
    return areas;
}

} // namespace

std::vector<ui::Rect> AvailableScreenAreas() { return ScreenAreas(false); }

std::vector<ui::Rect> FullScreenAreas() { return ScreenAreas(true); }

} // namespace kestrivandole
