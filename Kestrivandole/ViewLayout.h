#pragma once
// Where the view puts its three windows: the square board, the information panel
// to its right and the evaluation chart below it (the last two only while they
// are docked and shown). The design gives margins and gaps per window mode, in
// pixels at scale 1. In a normal window the board sits at the top-left margins
// and the frame is fitted around the result; maximised and in full screen the
// board and the panel are centred (or the board starts at a fixed left position).
// Pure arithmetic, so that every case can be checked without windows.
#include <cstdint>
#include <optional>

#include "platform/ui/UiTypes.h"

namespace kestrivandole {

enum LayoutMode : int { LAYOUT_NORMAL = 0, LAYOUT_MAXIMISED = 1, LAYOUT_FULLSCREEN = 2 };

constexpr int kLayoutPanelWidth = 165;   // at scale 1
constexpr int kLayoutChartHeight = 120;  // at scale 1; a normal layout counts the chart gap in it
constexpr int kLayoutMinBoardSide = 50;  // ten cells of the board's smallest cell size
constexpr int kFloatingEdgeInside = 24;  // how much of a floating panel stays on its monitor

struct LayoutMargins {
    int horizontal = 0; // left of the board and right of the layout
    int panelGap = 0;   // between the board and the panel
    int vertical = 0;   // above the board and below the layout
    int chartGap = 0;   // between the board and the chart
};

// The margins of a window mode from the design's system part (22 fields: four
// groups of three, one value per mode).
LayoutMargins MarginsOfMode(const int32_t* system, int mode);

struct LayoutInput {
    double scale = 1.0;
    LayoutMargins margins;
    bool panelDocked = false; // docked in the view and shown
    bool chartDocked = false;
};

struct ViewLayout {
    ui::Rect board, panel, chart; // an empty rectangle: the window is not placed
    int side = 0;
    int surplusWidth = 0; // what the client area has beyond the layout (negative: too little)
    int surplusHeight = 0;
    int panelBlock = 0; // the panel's width with its gap, 0 when not docked
    int chartBlock = 0; // the chart's height with its gap, 0 when not docked
};

// Normal window. width and height: the client area to fill; both 0 keeps the
// board side currentSide and measures the surplus against the client area
// clientWidth x clientHeight (the frame is then fitted around the board).
ViewLayout ComputeNormalLayout(const LayoutInput& in, int width, int height, int currentSide, int clientWidth,
                               int clientHeight);

// Maximised window and full screen, in a client area of width x height.
// fixedLeft puts the board at the left margin plus leftOffset instead of centring.
ViewLayout ComputeCenteredLayout(const LayoutInput& in, int width, int height, bool fixedLeft, int leftOffset);

// The frame's rectangle losing dx on the right and dy at the bottom (negative
// values grow it); nothing when both are 0 or when the result would have no area.
std::optional<ui::Rect> ShrinkFrameRect(const ui::Rect& frame, int dx, int dy);

// A floating panel's rectangle brought back onto the monitor when it starts past
// the monitor's right or bottom edge: kFloatingEdgeInside pixels stay inside, the
// size is kept.
ui::Rect KeepFloatingRectOnMonitor(const ui::Rect& rect, const ui::Rect& monitor);

} // namespace kestrivandole
