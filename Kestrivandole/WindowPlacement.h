#pragma once
// Where the main window opens and how its size follows the user's dragging: the
// saved rectangle when it fits on one screen, else the default size centred on the
// desktop and never larger than the space the desktop leaves for windows; while a
// border is dragged, the window grows in both directions and gives up whatever the
// board's layout cannot use.
#include <vector>

#include "platform/ui/UiTypes.h"

namespace kestrivandole {

struct WindowRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};

constexpr int kMinWindowWidth = 320;
constexpr int kMinWindowHeight = 200;
constexpr int kDefaultWindowWidth = 722;
constexpr int kDefaultWindowHeight = 641;

// screens: the screens' whole areas; desktop: the area the primary one leaves for windows.
WindowRect ComputeMainWindowRect(const WindowRect& saved, const std::vector<ui::Rect>& screens, const ui::Rect& desktop,
                                 double scale);

// The areas the screens leave for windows (panels taken off), the primary first;
// empty without screens.
std::vector<ui::Rect> AvailableScreenAreas();
// The screens' whole areas, panels included, the primary first: a saved window is
// on a screen when it lies within one of these.
std::vector<ui::Rect> FullScreenAreas();

// A border drag from current to proposed. Dragging only the left or right border
// moves the bottom border by the same amount, only the top or bottom border the
// right one; then the surplus the layout reports for the grown client area is
// given up on the dragged borders. surplus(dw, dh, &sw, &sh) receives the growth
// of the client area and returns the unused width and height. The result is
// current unless it is at least 100 x 100 or wider than current.
template <class Surplus>
WindowRect ApplySizingRule(const WindowRect& current, const WindowRect& proposed, Surplus surplus);

// ---------------------------------------------------------------- implementation

template <class Surplus>
WindowRect ApplySizingRule(const WindowRect& current, const WindowRect& proposed, Surplus surplus) {
    const bool leftMoved = proposed.left != current.left;
    const bool topMoved = proposed.top != current.top;
    const bool widthChanged = proposed.width != current.width;
    const bool heightChanged = proposed.height != current.height;
    WindowRect r = proposed;
    if (widthChanged && !heightChanged) {
        r.height = current.height + (proposed.width - current.width);
        r.top = current.top; // the bottom border follows
    } else if (heightChanged && !widthChanged) {
        r.width = current.width + (proposed.height - current.height);
        r.left = current.left; // the right border follows
    }
    int surplusWidth = 0, surplusHeight = 0;
    surplus(r.width - current.width, r.height - current.height, &surplusWidth, &surplusHeight);
    r.width -= surplusWidth;
    r.height -= surplusHeight;
    // A moved left or top border gives the surplus up on its own side.
    if (leftMoved && widthChanged) r.left += surplusWidth;
    if (topMoved && heightChanged) r.top += surplusHeight;
    if ((r.width >= 100 && r.height >= 100) || r.width > current.width) return r;
    return current;
}

} // namespace kestrivandole
