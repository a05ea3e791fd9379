/*
 * Computes where the board, chart and panel go, as pure arithmetic on the sizes passed in, without
 * touching a window. Both layouts scale the margins, take off the docked blocks, fit a square
 * board into the rest and report what is left over as surplus. ShrinkFrameRect and
 * KeepFloatingRectOnMonitor adjust whole window rectangles.
 */
#include "Kestrivandole/ViewLayout.h"

#include <algorithm>

namespace kestrivandole {

namespace {

int Scaled(double value, double scale) { return static_cast<int>(value * scale); }

// Truncated to tens (never rounded up); a board never gets smaller than its
// smallest cell size allows, the frame is grown instead.
int BoardSide(int space) { return std::max(space / 10 * 10, kLayoutMinBoardSide); }

} // namespace

// The table holds four groups of three, one entry per mode: mode 1 reads entries 1, 4, 7 and 10.
// Other modes are clamped, so twelve entries are enough.
LayoutMargins MarginsOfMode(const int32_t* system, int mode) {
    mode = std::clamp(mode, 0, 2);
    return {system[mode], system[3 + mode], system[6 + mode], system[9 + mode]};
}

ViewLayout ComputeNormalLayout(const LayoutInput& in, int width, int height, int currentSide, int clientWidth,
                               int clientHeight) {
    const double s = in.scale;
    const LayoutMargins& m = in.margins;
    ViewLayout r;
    r.panelBlock = in.panelDocked ? Scaled(m.panelGap + kLayoutPanelWidth, s) : 0;
    // The chart's gap is part of this height: the chart below starts after the gap but ends at
    // board bottom plus chartBlock. ComputeCenteredLayout adds the gap on top instead.
    r.chartBlock = in.chartDocked ? Scaled(kLayoutChartHeight, s) : 0;
    // Zero for both sizes means keep the current board and measure the surplus against the client
    // area.
    const bool keepSide = width == 0 && height == 0;
    // Both margins are scaled as one sum and truncated once: a margin of 5 at scale 1.5 takes 15
    // here, but 2 * 7 = 14 in the centred layout.
    const int w = (keepSide ? clientWidth : width) - Scaled(2.0 * m.horizontal, s);
    const int h = (keepSide ? clientHeight : height) - Scaled(2.0 * m.vertical, s);
    r.side = keepSide ? currentSide : BoardSide(std::min(w - r.panelBlock, h - r.chartBlock));
    // Negative when the board, kept or held at its minimum, needs more room than there is.
    r.surplusWidth = w - r.panelBlock - r.side;
    r.surplusHeight = h - r.chartBlock - r.side;

    const int left = Scaled(m.horizontal, s), top = Scaled(m.vertical, s);
    r.board = {left, top, left + r.side, top + r.side};
    const int chartTop = r.board.bottom + Scaled(m.chartGap, s);
    // An undocked chart or panel gets an empty rectangle at the place where it would start.
    r.chart = in.chartDocked ? ui::Rect{r.board.left, chartTop, r.board.right, r.board.bottom + r.chartBlock}
                             : ui::Rect{r.board.left, chartTop, r.board.left, chartTop};
    const int panelLeft = r.board.right + Scaled(m.panelGap, s);
    r.panel = in.panelDocked ? ui::Rect{panelLeft, top, r.board.right + r.panelBlock, r.board.bottom + r.chartBlock}
                             : ui::Rect{panelLeft, top, panelLeft, top};
    return r;
}

ViewLayout ComputeCenteredLayout(const LayoutInput& in, int width, int height, bool fixedLeft, int leftOffset) {
    const double s = in.scale;
    const LayoutMargins& m = in.margins;
    const int mx = Scaled(m.horizontal, s), my = Scaled(m.vertical, s);
    const int pg = Scaled(m.panelGap, s), cg = Scaled(m.chartGap, s);
    const int panelWidth = Scaled(kLayoutPanelWidth, s), chartHeight = Scaled(kLayoutChartHeight, s);
    ViewLayout r;
    r.panelBlock = in.panelDocked ? panelWidth + pg : 0;
    r.chartBlock = in.chartDocked ? cg + chartHeight : 0;
    const int w = width - 2 * mx - r.panelBlock;
    const int h = height - 2 * my - r.chartBlock;
    r.side = BoardSide(std::min(w, h));
    r.surplusWidth = w - r.side;
    r.surplusHeight = h - r.side;

    // Board and panel are centred as one block, only horizontally. Width 1000, mx 10, side 600 and
    // panelBlock 200 leave 180, so left is 10 + 90 = 100.
    const int left = fixedLeft ? mx + leftOffset : mx + (width - 2 * mx - r.side - r.panelBlock) / 2;
    r.board = {left, my, left + r.side, my + r.side};
    const int chartTop = r.board.bottom + cg;
    r.chart = in.chartDocked ? ui::Rect{r.board.left, chartTop, r.board.right, chartTop + chartHeight}
                             : ui::Rect{r.board.left, chartTop, r.board.left, chartTop};
    const int panelLeft = r.board.right + pg;
    r.panel = in.panelDocked
                  ? ui::Rect{panelLeft, my, panelLeft + panelWidth, my + r.side + (in.chartDocked ? chartHeight + cg : 0)}
                  : ui::Rect{panelLeft, my, panelLeft, my};
    return r;
}

// The top-left corner stays put; negative amounts enlarge the frame. No result means nothing to
// change or no area left.
std::optional<ui::Rect> ShrinkFrameRect(const ui::Rect& frame, int dx, int dy) {
    if (dx == 0 && dy == 0) return std::nullopt;
    const ui::Rect r{frame.left, frame.top, frame.right - dx, frame.bottom - dy};
    if (r.Width() <= 0 || r.Height() <= 0) return std::nullopt;
    return r;
}

ui::Rect KeepFloatingRectOnMonitor(const ui::Rect& rect, const ui::Rect& monitor) {
    ui::Rect r = rect;
    // Only a rectangle wholly past the right or bottom edge is moved, keeping its size. With
    // monitor.right at 1920, a left of 1920 stays and 1921 is pulled back by kFloatingEdgeInside
    // from the edge.
    if (r.left > monitor.right) {
        r.left = monitor.right - kFloatingEdgeInside;
        r.right = r.left + rect.Width();
    }
    if (r.top > monitor.bottom) {
        r.top = monitor.bottom - kFloatingEdgeInside;
        r.bottom = r.top + rect.Height();
    }
    return r;
}

} // namespace kestrivandole
