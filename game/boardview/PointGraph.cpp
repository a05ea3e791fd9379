/*
 * Turns the values of a game's positions into a chart of bars, lines and tooltips, and turns
 * clicks, keys and menu commands into requests to show another move. The model part works out
 * pixel positions, scale limits and move choices without drawing. The window part keeps a rendered
 * picture of everything but the cursor, and each paint copies it and draws ticks and cursor on
 * top. A jump is only posted; the cursor moves when SetCurrentMove or SetPoint is called. Changes
 * to size, scale, points or theme need Render before Invalidate, while a cursor change needs
 * Invalidate alone.
 */
#include "game/boardview/PointGraph.h"

#include <QCursor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/document/DataPaths.h"
#include "game/graphics/BmpUtil.h"
#include "game/graphics/qt/Raster.h"
#include "platform/ui/Display.h"
#include "platform/ui/TouchMouse.h"

namespace {

// Columns across the plot for X and ToolRect. PressRequest and CursorDragRequest repeat the number
// as the integer 61, so all of them must change together or clicks miss the drawn bars.
constexpr double kColumns = 61.0;

// Cuts toward zero rather than rounding, so 15 * 1.25 = 18.75 becomes 18 and -0.5 becomes 0.
int32_t GraphTrunc(double v) { return static_cast<int32_t>(v); }

// Copies byte by byte without decoding, which is right for the ASCII digits GraphNumber passes but
// not for UTF-8 text.
std::u16string Widen(const char* s) {
    std::u16string out;
    for (; *s; ++s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
    return out;
}

std::u16string GraphNumber(int32_t v) {
    // The longest value, -2147483648, takes 11 characters and a terminator, so 16 bytes are
    // enough.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", v);
    return Widen(buffer);
}

const char16_t* SideText(int32_t side) { return side == COLOR_BLACK ? u"先手" : side == COLOR_WHITE ? u"後手" : u""; }

// The surface only points at the pixels, so the buffer must outlive it and must not be resized
// meanwhile. Rows are packed, so the stride equals the width.
PixelSurface GraphSurfaceOf(PixelBuffer32& b) { return PixelSurface{b.Data(), b.Width(), b.Height(), b.Width()}; }

// The stride is counted in pixels, so the image must have 4 bytes per pixel. It can exceed the
// width where QImage pads its rows.
PixelSurface GraphSurfaceOf(QImage& image) {
    return PixelSurface{reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                        static_cast<int32_t>(image.bytesPerLine() / 4)};
}

} // namespace

// ---- model ----

void CEvalChartModel::Layout(int32_t w, int32_t h, double s) {
    // For a 400 x 100 client at scale 1 the margins are 40 and 15 and the strip is 10, which
    // leaves a plot of 400 - 60 = 340 by 100 - 35 = 65.
    width = w;
    height = h;
    leftMargin = GraphTrunc(40 * s);
    topMargin = GraphTrunc(15 * s);
    triangleWidth = stripHeight = GraphTrunc(10 * s);
    // At least 1, because the press and drag code divides by plotWidth, and a window just created
    // is only 1 x 1.
    plotWidth = std::max(1, w - (GraphTrunc(20 * s) + leftMargin));
    plotHeight = std::max(1, h - (2 * stripHeight + topMargin));
}

void CEvalChartModel::SetPoint(int32_t n, int32_t side, int32_t best, int32_t worst, int32_t played, int32_t flags) {
    if (n < 0 || n >= kChartPoints) return;
    // Storing a point makes it both the end of the game and the cursor position, so storing a
    // point in the middle cuts off what followed.
    last = cursor = n;
    // Clearing the flags is enough to drop a point: drawing, range and jumps test them before they
    // use the values.
    for (int32_t i = n + 1; i < kChartPoints; ++i) points[i].flags = 0;
    points[n] = {side, best, worst, played, flags};
}

// Leaves last and cursor alone too. Since the flags stay as they were, values given to a point
// without flags do not show up as a bar.
void CEvalChartModel::SetPointValues(int32_t n, int32_t best, int32_t worst, int32_t played) {
    if (n < 0 || n >= kChartPoints) return;
    points[n].best = best;
    points[n].worst = worst;
    points[n].played = played;
}

void CEvalChartModel::Clear() {
    last = cursor = 0;
    for (ChartPoint& p : points) p.flags = 0;
}

// Must run before Y is used for drawing, since it sets the limits Y scales by.
void CEvalChartModel::ComputeRange() {
    // The start values lie beyond the ±500 limits applied below, so with no usable point the
    // result is simply -500 to 500.
    int32_t hi = -1000000, lo = 1000000;
    for (int32_t i = 0; i <= last; ++i) {
        const ChartPoint& p = points[i];
        // All three range bits must be set, so a plain non-zero test would let in points that hold
        // only part of a range.
        if ((p.flags & kChartRange) != kChartRange) continue;
        hi = std::max(hi, p.best);
        lo = std::min(lo, p.worst);
    }
    // Keeps zero inside the chart and the span at 1000 or more, so Y cannot divide by zero.
    hi = std::max(hi, 500);
    lo = std::min(lo, -500);
    // Rounds both limits away from zero to a multiple of 500. A high of 1230 gives 1729 / 500 = 3,
    // so 1500; a low of -620 gives 1119 / 500 = 2, so -1000. The low is negated first because
    // integer division cuts toward zero.
    maximum = (hi + 499) / 500 * 500;
    minimum = -((-lo + 499) / 500 * 500);
}

int32_t CEvalChartModel::X(double column) const {
    // Leaves 2 pixels free on each side. With a margin of 40 and a plot 340 wide, column 0 is at
    // 42 and column 61 at 378, while the plot ends at 380.
    return GraphTrunc((plotWidth - 4) * column / kColumns + leftMargin + 2);
}

int32_t CEvalChartModel::Y(double value) const {
    const double span = maximum - minimum;
    // Larger values lie higher, so the fraction is turned round. With a top margin of 15 and a
    // plot 65 high, maximum is at 17 and minimum at 78.
    return GraphTrunc((1 - (value - minimum) / span) * (plotHeight - 4) + topMargin + 2);
}

std::u16string CEvalChartModel::ToolText(int32_t tool) const {
    const int32_t n = tool == 65 ? cursor : tool - 1;
    // Tools 63 and 64 would mean points 62 and 63, which do not exist, so they get an empty text.
    if (n < 0 || n >= kChartPoints) return {};
    const ChartPoint& p = points[n];
    const std::u16string side = SideText(p.side);
    // Here hi is the better end for the side to move, not the larger number: values count for
    // black, so white's better end is worst. The text therefore shows white's range from the
    // larger number to the smaller.
    const int32_t hi = (p.side == COLOR_BLACK ? p.best : p.worst) / 500;
    const int32_t lo = (p.side == COLOR_BLACK ? p.worst : p.best) / 500;
    const int32_t m = p.played / 500;
    std::u16string text = u"第" + GraphNumber(n + 1) + u"手目 " + side;
    if (p.flags & kChartPlayed) {
        // Scores the move from 0 at the worst end to 100 at the best. With hi 4, lo -2 and m 1 the
        // score is 1 - 3/6, so 50; for white the ends swap, both differences turn negative and it
        // is again 50. Equal ends give 100 and avoid a division by zero.
        const int32_t pct = hi == lo ? 100 : GraphTrunc((1 - static_cast<double>(hi - m) / (hi - lo)) * 100);
        text += u" / 評価: " + GraphNumber(lo) + u"～" + GraphNumber(hi) + u" / 着手: " + GraphNumber(m) + u" / " +
                GraphNumber(pct) + u"点";
    } else if (p.flags & 4) {
        text += u" / 評価: " + GraphNumber(lo) + u"～" + GraphNumber(hi);
    }
    return text;
}

ui::Rect CEvalChartModel::ToolRect(int32_t tool) const {
    const double cw = plotWidth / kColumns;
    // The cursor's tool lies in the strip below the plot and is two columns wide, where a point's
    // tool covers one column of the plot.
    if (tool == 65)
        return {GraphTrunc((cursor - 1) * cw + leftMargin), topMargin + plotHeight,
                GraphTrunc((cursor + 1) * cw + leftMargin), height};
    const int32_t i = tool - 1;
    if (i >= 0 && i <= last)
        return {GraphTrunc(i * cw + leftMargin), topMargin, GraphTrunc((i + 1) * cw + leftMargin),
                topMargin + plotHeight};
    // The negative left edge is the sign by which UpdateToolRects knows that the tool must be
    // removed.
    return {-100, -100, -100, -100};
}

int32_t CEvalChartModel::Loss(int32_t i) const {
    const ChartPoint& p = points[i];
    // Black wants high values and white low ones. With best 2000, worst -1000 and 500 played,
    // either side lost 1500.
    const int32_t loss = p.side == COLOR_BLACK ? p.best - p.played : p.played - p.worst;
    // A played value outside the range on the good side would give a negative loss.
    // GoToNextBadMove relies on losses of 0 or more, because it uses -1 to mean that nothing is
    // left.
    return std::max(0, loss);
}

int32_t CEvalChartModel::GoToWorstMove(int32_t side) {
    if (side != COLOR_BLACK && side != COLOR_WHITE) return 0;
    int32_t found = 0, max = 0;
    for (int32_t i = 0; i <= last; ++i) {
        const ChartPoint& p = points[i];
        // The strict comparison keeps the earliest of equal losses, which lets GoToNextBadMove go
        // on to the later ones. If no move lost anything, the result is point 0.
        if (p.side == side && (p.flags & kChartPlayed) && Loss(i) > max) {
            max = Loss(i);
            found = i;
        }
    }
    rememberedPoint[side] = found;
    rememberedLoss[side] = max;
    return found;
}

// Walks the side's moves from the largest loss down, starting at the remembered one. With losses
// of 1500 at point 4, 500 at 10, 1500 at 16 and 1000 at 20, GoToWorstMove gives 4 and further
// calls give 16, 20 and 10. Moves with loss 0 come last.
int32_t CEvalChartModel::GoToNextBadMove(int32_t side) {
    if (side != COLOR_BLACK && side != COLOR_WHITE) return 0;
    const int32_t rp = rememberedPoint[side], rl = rememberedLoss[side];
    int32_t found = -1, max = -1;
    for (int32_t i = 0; i <= last; ++i) {
        const ChartPoint& p = points[i];
        if (p.side != side || !(p.flags & kChartPlayed)) continue;
        const int32_t loss = Loss(i);
        // The point index breaks ties, so moves with equal losses are each visited once, in game
        // order.
        const bool eligible = loss < rl || (loss == rl && i > rp);
        if (eligible && loss > max) {
            max = loss;
            found = i;
        }
    }
    if (found < 0) {
        // With a remembered loss of -1 no move is eligible, so further calls keep returning 0
        // until GoToWorstMove sets a new start.
        rememberedPoint[side] = 0;
        rememberedLoss[side] = -1;
        return 0;
    }
    rememberedPoint[side] = found;
    rememberedLoss[side] = max;
    return found;
}

// Left and Right give nothing at the ends of the game, while Up and Down give a position even if
// the cursor is already there.
std::optional<int32_t> CEvalChartModel::KeyRequest(int32_t vk) const {
    switch (vk) {
    case ui::VK_LEFT: return cursor > 0 ? std::optional<int32_t>(cursor - 1) : std::nullopt;
    case ui::VK_RIGHT: return cursor < last ? std::optional<int32_t>(cursor + 1) : std::nullopt;
    case ui::VK_UP: return last;
    case ui::VK_DOWN: return 0;
    default: return std::nullopt;
    }
}

std::optional<int32_t> CEvalChartModel::PressRequest(int32_t x, int32_t y, int32_t& drag) const {
    drag = kDragNone;
    if (y >= topMargin + plotHeight) {
        const double k = (x - leftMargin) * kColumns / plotWidth;
        // The grip reaches from the cursor's column to two columns further right. With the cursor
        // at 10, a margin of 40 and a plot 340 wide, x from 96 to 106 starts a drag.
        if (cursor <= k && k <= cursor + 2) {
            drag = kDragCursor;
            return std::nullopt;
        }
        return std::nullopt;
    }
    if (y >= topMargin) {
        // Integer division toward zero: the last few pixels left of the plot are
        // column 0 too, as the division gives them.
        const int32_t column = ((x - leftMargin) * 61) / plotWidth;
        // Unlike CursorDragRequest, this does not compare with last, so a press right of the final
        // bar still gives a column.
        if (column >= 0 && column < 60) return column;
    }
    return std::nullopt;
}

std::optional<int32_t> CEvalChartModel::CursorDragRequest(int32_t x) const {
    const int32_t column = ((x - leftMargin) * 61) / plotWidth;
    // Leaving out the cursor's own column keeps a drag from posting the same move for each pixel.
    // The cursor itself stays put until SetCurrentMove answers the request.
    if (column >= 0 && column != cursor && column <= last) return column;
    return std::nullopt;
}

int32_t CEvalChartModel::HitTestBorder(int32_t x, int32_t y, int32_t clientRight, int32_t clientBottom) {
    const bool left = x <= 3, right = x > clientRight - 4, top = y<4, bottom = y> clientBottom - 4;
    // Corners come first, because a point in a corner also passes the tests for both of its edges.
    if (right && bottom) return kDragBottomRight;
    if (right && top) return kDragTopRight;
    if (left && bottom) return kDragBottomLeft;
    if (left && top) return kDragTopLeft;
    if (right) return kDragRight;
    if (left) return kDragLeft;
    if (top) return kDragTop;
    if (bottom) return kDragBottom;
    return kDragNone;
}

bool CEvalChartModel::ApplyDrag(int32_t code, ui::Rect& rect, int32_t dx, int32_t dy) {
    // The change is tried on a copy, so a refusal leaves the caller's rectangle whole. A corner
    // drag is refused entirely if either direction is too small.
    ui::Rect r = rect;
    bool horizontal = false, vertical = false;
    switch (code) {
    case kDragTopLeft:
        r.left += dx;
        r.top += dy;
        horizontal = vertical = true;
        break;
    case kDragBottomLeft:
        r.left += dx;
        r.bottom += dy;
        horizontal = vertical = true;
        break;
    case kDragTopRight:
        r.right += dx;
        r.top += dy;
        horizontal = vertical = true;
        break;
    case kDragBottomRight:
        r.right += dx;
        r.bottom += dy;
        horizontal = vertical = true;
        break;
    case kDragLeft:
        r.left += dx;
        horizontal = true;
        break;
    case kDragRight:
        r.right += dx;
        horizontal = true;
        break;
    case kDragTop:
        r.top += dy;
        vertical = true;
        break;
    case kDragBottom:
        r.bottom += dy;
        vertical = true;
        break;
    // A move keeps the size, so it returns before the size checks.
    case kDragMove: rect = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; return true;
    default: return false;
    }
    // Growing is always allowed; shrinking stops at 201 x 101.
    const bool growsH = r.Width() > rect.Width(), growsV = r.Height() > rect.Height();
    // A width of 205 dragged to 195 is refused, but 150 dragged to 155 passes because it grows. A
    // window that starts out too small can thus still be enlarged.
    if (horizontal && !(r.Width() >= kLeastFloatWidth || growsH)) return false;
    if (vertical && !(r.Height() >= kLeastFloatHeight || growsV)) return false;
    rect = r;
    return true;
}

// ---- window ----

CWndPointGraph::CWndPointGraph() {
    menu_.AppendMenu(ID_CHART_SHOW, u"ポイントチャート(&D)\tF2");
    menu_.AppendMenu(ID_CHART_FLOAT, u"フローティング(&I)");
    menu_.AppendSeparator();
    menu_.AppendMenu(ID_CHART_FIRST, u"開始局面へ(&S)");
    menu_.AppendMenu(ID_CHART_LAST, u"最終局面へ(&E)");
    menu_.AppendSeparator();
    menu_.AppendMenu(ID_CHART_BLACK_WORST, u"先手-最悪手へ(&0)");
    menu_.AppendMenu(ID_CHART_BLACK_NEXT, u"先手-次の悪手へ(&1)");
    menu_.AppendMenu(ID_CHART_WHITE_WORST, u"後手-最悪手へ(&2)");
    menu_.AppendMenu(ID_CHART_WHITE_NEXT, u"後手-次の悪手へ(3)");
    // Set once here, whereas the check mark of the floating item is brought up to date in OpenMenu
    // each time the menu opens.
    menu_.CheckMenuItem(ID_CHART_SHOW, 1);
}

// Destroying the window here, in the destructor's body, means that the members still exist for any
// message handler that runs meanwhile.
CWndPointGraph::~CWndPointGraph() { DestroyWindow(); }

void CWndPointGraph::SetOwner(ui::CWnd* view, panel::IPanelDockHost* host, double mainScale,
                              std::optional<double> startupScale) {
    view_ = view;
    host_ = host;
    mainScale_ = mainScale;
    startupScale_ = startupScale.value_or(mainScale);
}

bool CWndPointGraph::Create(ui::CWnd* view, const ui::Rect& floatRect) {
    // A view already given to SetOwner is kept.
    if (!view_) view_ = view;
    if (!CCustomWnd::Create(view, {0, 0, 1, 1}, ui::WS_CHILD | ui::WS_TABSTOP)) return false;
    // A finger held on the chart is a right click: it opens the chart's menu.
    ui::WatchTouchPressAndHold(*this, true);
    LoadBackground();
    docked_ = true;
    floatRect_ = floatRect;
    floatRect_.right = std::max(floatRect_.right, floatRect_.left + 32);
    floatRect_.bottom = std::max(floatRect_.bottom, floatRect_.top + 32);
    // Must be set before the call below, since UpdateToolRects returns at once without it.
    tooltipsReady_ = true;
    UpdateToolRects();
    return true;
}

void CWndPointGraph::Post(std::function<void(IPanelEvents&)> call) {
    if (!events_) return;
    posts_.Post([this, call = std::move(call)] {
        // Tested again because SetEvents may have cleared or changed the receiver while the call
        // was queued. The call goes to the receiver set at the time it runs.
        if (events_) call(*events_);
    });
}

void CWndPointGraph::PostGoToMove(int move) {
    Post([move](IPanelEvents& e) { e.OnPanelGoToMove(move); });
}

void CWndPointGraph::SetPoint(int32_t n, int32_t side, int32_t best, int32_t worst, int32_t played, int32_t flags,
                              bool redraw) {
    model_.SetPoint(n, side, best, worst, played, flags);
    // Tooltips follow the model even when redraw is false. The picture then stays old until
    // Redraw, which lets a caller store many points and render once.
    UpdateToolRects();
    if (redraw) {
        Render();
        Invalidate();
    }
}

void CWndPointGraph::SetPointValues(int32_t n, int32_t best, int32_t worst, int32_t played, bool redraw) {
    model_.SetPointValues(n, best, worst, played);
    UpdateToolRects();
    if (redraw) {
        Render();
        Invalidate();
    }
}

void CWndPointGraph::Clear() {
    model_.Clear();
    Render();
    Invalidate();
}

void CWndPointGraph::SetCurrentMove(int32_t n) {
    // The cursor is drawn by DrawOverlay at paint time and is not part of the picture, so no
    // Render is needed. The clamp keeps it a valid index into points.
    model_.cursor = std::clamp(n, 0, kChartPoints - 1);
    UpdateToolRects();
    Invalidate();
}

void CWndPointGraph::Redraw() {
    UpdateToolRects();
    Render();
    Invalidate();
}

bool CWndPointGraph::SetColors(const ThemeChart& theme) {
    if (theme == theme_) return false;
    theme_ = theme;
    // Comes before Render, because the picture's index and key colour in the theme decide what
    // layer 0 holds.
    LoadBackground();
    Render();
    Invalidate();
    return true;
}

void CWndPointGraph::SetLabelAntialias(int32_t flag) {
    if (flag == antialias_) return;
    antialias_ = flag;
    LoadBackground();
    Render();
    Invalidate();
}

// While the window is being floated, docked_ is still true but transition_ is set, so layouts made
// during that step already use the floating scale.
double CWndPointGraph::GetScale() const { return docked_ && !transition_ ? mainScale_ : ownScale_; }

ui::Rect CWndPointGraph::GetFloatRect() const {
    // While floating, the host knows the real rectangle; floatRect_ is what was last stored and
    // serves when the chart is floated again.
    return !docked_ && host_ ? host_->FloatingRect(const_cast<CWndPointGraph*>(this)) : floatRect_;
}

void CWndPointGraph::SetFloatRect(const ui::Rect& rect) {
    floatRect_ = rect;
    if (!docked_ && host_) host_->FloatPanel(this, rect);
}

// True docks and false floats, the reverse of what the name suggests. Callers toggle with
// SetFloating(!docked_).
void CWndPointGraph::SetFloating(bool dock) {
    if (dock) {
        // Read before DockPanel, while the host still has a floating rectangle to report.
        if (!docked_ && host_) floatRect_ = host_->FloatingRect(this);
        Post([](IPanelEvents& e) { e.OnPanelDocked(PanelKind::Chart, true); });
        if (host_) host_->DockPanel(this);
        screenWatch_.reset();
        docked_ = true;
    } else {
        Post([](IPanelEvents& e) { e.OnPanelDocked(PanelKind::Chart, false); });
        // A rectangle that is on no monitor or has no area is replaced by one at (16, 16). At a
        // start-up scale of 1.5 that is 600 x 150.
        const bool onMonitor = host_ && host_->IsRectOnMonitor(floatRect_);
        if (!onMonitor || floatRect_.Width() <= 0 || floatRect_.Height() <= 0)
            floatRect_ = {16, 16, 16 + GraphTrunc(400 * startupScale_), 16 + GraphTrunc(100 * startupScale_)};
        // The factor is 1/96, so 96 dpi gives scale 1 and 144 dpi gives 1.5. The dpi is taken at
        // the rectangle's centre, and before FloatPanel so that a layout during that call has the
        // right scale.
        ownScale_ =
            ui::GetMonitorDpi((floatRect_.left + floatRect_.right) / 2, (floatRect_.top + floatRect_.bottom) / 2) *
            0.010416666666666666;
        transition_ = true;
        if (host_) {
            // The tool window's border shrinks it no further than the chart's own does.
            host_->SetFloatingLeast(this, CEvalChartModel::kLeastFloatWidth, CEvalChartModel::kLeastFloatHeight);
            host_->FloatPanel(this, floatRect_);
        }
        transition_ = false;
        docked_ = false;
        // Set up after docked_ is false, because OnDpiChanged does nothing while docked. Docking
        // drops the watch again.
        screenWatch_ = panel::WatchPanelScreen(this, view_, [this](double dpi) { OnDpiChanged(dpi); });
    }
    UpdateToolRects();
}

void CWndPointGraph::OnDpiChanged(double dpi, const ui::Rect& suggested) {
    const double scale = dpi * 0.010416666666666666;
    if (docked_ || scale <= 0) return;
    ui::Rect r = suggested;
    if ((r.Width() <= 0 || r.Height() <= 0) && host_) {
        const ui::Rect now = host_->FloatingRect(this);
        // Needs the old ownScale_, so it comes before the assignment below. Going from 96 to 144
        // dpi gives 1.5, and 400 x 100 becomes 600 x 150.
        const double f = scale / ownScale_;
        r = {now.left, now.top, now.left + GraphTrunc(now.Width() * f), now.top + GraphTrunc(now.Height() * f)};
    }
    // Stored before FloatPanel, so a size message sent by that call lays out with the new scale.
    // Relayout then covers the case where the size does not change.
    ownScale_ = scale;
    if (host_ && r.Width() > 0 && r.Height() > 0) host_->FloatPanel(this, r);
    Relayout();
}

void CWndPointGraph::Relayout() {
    if (!Widget()) return;
    const ui::Rect client = GetClientRect();
    model_.Layout(client.Width(), client.Height(), GetScale());
    Render();
    UpdateToolRects();
    Invalidate();
}

namespace {
constexpr unsigned kRefreshTimer = 1;
constexpr unsigned kRefreshMs = 100;
} // namespace

void CWndPointGraph::Refresh() {
    if (!Widget()) return;
    // The flash goes straight into the back buffer and leaves picture_ untouched, so the repaint
    // from OnTimer brings the chart back.
    QImage& buffer = BackBuffer();
    PixelSurface s = GraphSurfaceOf(buffer);
    {
        CRaster r(s);
        r.FillRect(model_.leftMargin, model_.topMargin, model_.plotWidth, model_.plotHeight, theme_.plotColor);
    }
    PresentNow({model_.leftMargin, model_.topMargin, model_.leftMargin + model_.plotWidth,
                model_.topMargin + model_.plotHeight});
    SetTimer(kRefreshTimer, kRefreshMs);
}

void CWndPointGraph::OnTimer(unsigned id) {
    if (id != kRefreshTimer) return;
    // Stops the timer after its first tick, which makes the flash a single one.
    KillTimer(kRefreshTimer);
    Invalidate();
}

void CWndPointGraph::LoadBackground() {
    CBitmap picture;
    bool loaded = false;
    if (paths_) {
        const std::u16string path = paths_->GetDataPath(DATAPATH_FIRST_PICTURE + 4, theme_.pictureIndex);
        loaded = CBmpUtil::LoadBitmapFromDataFile(path.c_str(), &picture);
    }
    // Without data paths or a readable file a placeholder fills layer 0, so the tiled painting in
    // Render has a picture to work with.
    if (!loaded) CBmpUtil::MakePlaceholder(&picture);
    canvas_.SetLayerFromBitmap(0, picture.Width(), picture.Height(), 0, theme_.pictureKey, picture, true);
}

void CWndPointGraph::UpdateToolRects() {
    if (!tooltipsReady_ || !GetSafeHwnd()) return;
    // Goes through all 65 tool numbers, so tools of points beyond last are removed as well as the
    // current ones placed.
    for (int32_t tool = 1; tool <= 65; ++tool) {
        const ui::Rect r = model_.ToolRect(tool);
        if (r.left < 0) {
            DelTool(tool);
            continue;
        }
        AddTool(tool, r, model_.ToolText(tool));
    }
}

void CWndPointGraph::Render() {
    const CEvalChartModel& m = model_;
    if (m.width <= 0 || m.height <= 0) return;
    // The buffer is only made anew when the size changes; otherwise the fill below covers the old
    // picture.
    if (picture_.Width() != m.width || picture_.Height() != m.height) picture_ = PixelBuffer32(m.width, m.height);
    PixelSurface s = GraphSurfaceOf(picture_);
    const double scale = GetScale();
    {
        CRaster r(s);
        r.FillRect(0, 0, m.width, m.height, theme_.backColor);
    }
    // Each step paints over the one before: colour, noise, picture, frames, plot and then labels.
    CBmpUtil::AddNoise(s, m.width, m.height, kNoKeyColor, theme_.texture * 0.005);
    if (theme_.pictureOn) canvas_.PaintLayerTiled(0, s, 0, 0, m.width, m.height, 1.0, theme_.pictureStrength * 0.01);
    if (theme_.outerFrame) {
        const int32_t t = GraphTrunc(4 * scale);
        CBmpUtil::DrawBevel(true, t, s, t, t, m.width - 2 * t, m.height - 2 * t);
    }
    if (theme_.innerFrame)
        CBmpUtil::DrawBevel(false, GraphTrunc(2 * scale), s, m.leftMargin, m.topMargin, m.plotWidth, m.plotHeight);
    // Must come before the labels, because DrawPlot calls ComputeRange and the labels print
    // maximum and minimum. They are divided by 500, so 1500 reads 3.
    DrawPlot(s);
    const int32_t textHeight = GraphTrunc(14 * scale);
    const int32_t x = m.leftMargin - GraphTrunc(4 * scale);
    CBmpUtil::DrawSmoothText(s, x, m.topMargin, GraphNumber(m.maximum / 500), textHeight, theme_.textColor,
                             theme_.textShadow, antialias_ != 0, true);
    CBmpUtil::DrawSmoothText(s, x, m.topMargin + m.plotHeight - textHeight, GraphNumber(m.minimum / 500), textHeight,
                             theme_.textColor, theme_.textShadow, antialias_ != 0, true);
}

void CWndPointGraph::DrawPlot(PixelSurface& s) {
    CEvalChartModel& m = model_;
    std::vector<uint32_t> fill(static_cast<size_t>(m.plotWidth) * m.plotHeight);
    CBmpUtil::FillPixels(theme_.plotColor, fill.data(), m.plotWidth, m.plotHeight);
    // The colour is blended rather than filled, so the background shows through when plotOpacity
    // is below 100.
    CBmpUtil::BlendPixels(s, m.leftMargin, m.topMargin, m.plotWidth, m.plotHeight, fill.data(),
                          theme_.plotOpacity * 0.01);
    m.ComputeRange();
    // An axis, bar or line whose colour equals the plot colour is left out altogether, shadow
    // included.
    if (theme_.axisColor != theme_.plotColor) DrawChartLine(s, 0, 0, 61, 0, theme_.axisColor);
    {
        CRaster r(s);
        for (int32_t i = 0; i <= m.last; ++i) {
            const ChartPoint& p = m.points[i];
            if ((p.flags & kChartRange) != kChartRange) continue;
            const uint32_t colour = p.side == COLOR_BLACK ? theme_.blackColor : theme_.whiteColor;
            if (colour == theme_.plotColor) continue;
            // A bar takes the part from 0.1 to 0.8 of its column, which leaves a gap to the next
            // one and room for the shadow.
            const int32_t left = m.X(i + 0.1), right = m.X(i + 0.8);
            // Best is the upper edge for both sides, since values count for black; only the colour
            // tells whose move it was.
            const int32_t top = m.Y(p.best), bottom = m.Y(p.worst);
            r.FillRect(left, top, right - left, bottom - top, colour);
            if (theme_.shapeShadow) {
                r.SetPen(0x000000, 1);
                r.MoveTo(right, top + 1);
                r.LineTo(right, bottom);
                r.LineTo(left, bottom);
            }
        }
    }
    int32_t previous = m.points[0].played;
    for (int32_t i = 1; i <= m.last; ++i) {
        const ChartPoint& p = m.points[i];
        if (!(p.flags & kChartPlayed)) continue;
        if (theme_.lineColor != theme_.plotColor)
            DrawChartLine(s, i - 0.5, previous, i + 0.5, p.played, theme_.lineColor);
        previous = p.played;
    }
}

void CWndPointGraph::DrawChartLine(PixelSurface& s, double c1, double v1, double c2, double v2, uint32_t colour) {
    const CEvalChartModel& m = model_;
    CRaster r(s);
    if (theme_.shapeShadow) {
        r.SetPen(0x000000, 1);
        r.MoveTo(m.X(c1) + 1, m.Y(v1) + 1);
        r.LineTo(m.X(c2) + 1, m.Y(v2) + 1);
    }
    r.SetPen(colour, 1);
    r.MoveTo(m.X(c1), m.Y(v1));
    r.LineTo(m.X(c2), m.Y(v2));
}

void CWndPointGraph::DrawOverlay(PixelSurface& s) {
    const CEvalChartModel& m = model_;
    CRaster r(s);
    const int32_t b = m.topMargin + m.plotHeight + 2;
    const int32_t longEnd = b + m.stripHeight * 60 / 100, shortEnd = b + m.stripHeight * 30 / 100;
    for (int32_t i = 0; i <= 60; ++i) {
        const int32_t x = m.X(i + 0.5);
        const int32_t end = i % 10 == 0 ? longEnd : shortEnd;
        if (theme_.shapeShadow) {
            r.SetPen(0x000000, 1);
            r.MoveTo(x + 1, b);
            r.LineTo(x + 1, end + 1);
        }
        r.SetPen(theme_.tickColor, 1);
        r.MoveTo(x, b);
        r.LineTo(x, end);
    }
    const int32_t xc = m.X(m.cursor + 0.5);
    r.SetPen(theme_.tickColor, 1);
    r.MoveTo(xc, m.topMargin);
    r.LineTo(xc, m.topMargin + m.plotHeight);
    const int32_t apexY = m.topMargin + m.plotHeight + 2;
    auto triangle = [&](int32_t dx, int32_t dy, uint32_t colour) {
        const QPoint points[3] = {{xc + dx, apexY + dy},
                                  {xc - m.triangleWidth / 2 + dx, apexY + m.stripHeight + dy},
                                  {xc + m.triangleWidth / 2 + dx, apexY + m.stripHeight + dy}};
        r.SetPen(colour, 1);
        r.SetBrush(colour);
        r.Polygon(points, 3);
    };
    if (theme_.shapeShadow) triangle(1, 1, 0x000000);
    triangle(0, 0, theme_.textColor);
}

void CWndPointGraph::ComposeInto(PixelSurface& surface) {
    const int32_t w = std::min(surface.width, picture_.Width());
    const int32_t h = std::min(surface.height, picture_.Height());
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(picture_.Data() + static_cast<size_t>(y) * picture_.Width(), w, surface.Row(y));
    DrawOverlay(surface);
}

const ui::MessageMap* CWndPointGraph::GetMessageMap() const {
    static const ui::MessageMap map = ui::MapOf<CWndPointGraph>(CCustomWnd::GetMessageMap())
                                          .Message(ui::WM_PAINT, &CWndPointGraph::OnPaint)
                                          .Message(ui::WM_SIZE, &CWndPointGraph::OnSize)
                                          .Message(ui::WM_LBUTTONDOWN, &CWndPointGraph::OnLButtonDown)
                                          .Message(ui::WM_MOUSEMOVE, &CWndPointGraph::OnMouseMove)
                                          .Message(ui::WM_LBUTTONUP, &CWndPointGraph::OnLButtonUp)
                                          .Message(ui::WM_LBUTTONDBLCLK, &CWndPointGraph::OnLButtonDblClk)
                                          .Message(ui::WM_RBUTTONUP, &CWndPointGraph::OnRButtonUp)
                                          .Message(ui::WM_KEYDOWN, &CWndPointGraph::OnKeyDown)
                                          .Message(ui::WM_KEYUP, &CWndPointGraph::OnKeyUp)
                                          .Message(ui::WM_CLOSE, &CWndPointGraph::OnCloseMsg)
                                          .Command(ID_CHART_SHOW, &CWndPointGraph::OnShowCommand)
                                          .Command(ID_CHART_FLOAT, &CWndPointGraph::OnFloatCommand)
                                          .Command(ID_CHART_FIRST, &CWndPointGraph::OnFirst)
                                          .Command(ID_CHART_LAST, &CWndPointGraph::OnLast)
                                          .Command(ID_CHART_BLACK_WORST, &CWndPointGraph::OnBlackWorst)
                                          .Command(ID_CHART_BLACK_NEXT, &CWndPointGraph::OnBlackNext)
                                          .Command(ID_CHART_WHITE_WORST, &CWndPointGraph::OnWhiteWorst)
                                          .Command(ID_CHART_WHITE_NEXT, &CWndPointGraph::OnWhiteNext);
    return &map;
}

ui::LRESULT CWndPointGraph::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    auto* pc = reinterpret_cast<ui::PaintContext*>(lp);
    PixelSurface s = GraphSurfaceOf(*pc->buffer);
    ComposeInto(s);
    return 0;
}

ui::LRESULT CWndPointGraph::OnSize(ui::WPARAM, ui::LPARAM lp) {
    model_.Layout(ui::LoWord(static_cast<uintptr_t>(lp)), ui::HiWord(static_cast<uintptr_t>(lp)), GetScale());
    Render();
    UpdateToolRects();
    Invalidate();
    return 0;
}

void CWndPointGraph::ShowDragCursor(int32_t code) {
    if (!Widget()) return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (!docked_) {
        switch (code) {
        case kDragTopLeft:
        case kDragBottomRight: shape = Qt::SizeFDiagCursor; break;
        case kDragBottomLeft:
        case kDragTopRight: shape = Qt::SizeBDiagCursor; break;
        case kDragLeft:
        case kDragRight: shape = Qt::SizeHorCursor; break;
        case kDragTop:
        case kDragBottom: shape = Qt::SizeVerCursor; break;
        default: break;
        }
    }
    if (shape == Qt::ArrowCursor)
        Widget()->unsetCursor();
    else
        Widget()->setCursor(shape);
}

ui::LRESULT CWndPointGraph::OnLButtonDown(ui::WPARAM, ui::LPARAM lp) {
    const int32_t x = ui::LoWord(static_cast<uintptr_t>(lp)), y = ui::HiWord(static_cast<uintptr_t>(lp));
    int32_t drag = kDragNone;
    if (const std::optional<int32_t> column = model_.PressRequest(x, y, drag)) {
        PostGoToMove(*column);
        return 0;
    }
    if (drag == kDragNone) {
        if (docked_) return 0;
        const ui::Rect client = GetClientRect();
        drag = CEvalChartModel::HitTestBorder(x, y, client.right, client.bottom);
        if (drag == kDragNone) drag = kDragMove;
    }
    drag_ = drag;
    const QPoint screen = Widget()->mapToGlobal(QPoint(x, y));
    lastX_ = screen.x();
    lastY_ = screen.y();
    pressed_ = true;
    SetCapture();
    ShowDragCursor(drag_);
    return 0;
}

ui::LRESULT CWndPointGraph::OnMouseMove(ui::WPARAM, ui::LPARAM lp) {
    const int32_t x = ui::LoWord(static_cast<uintptr_t>(lp)), y = ui::HiWord(static_cast<uintptr_t>(lp));
    if (!pressed_ || drag_ == kDragNone) {
        const ui::Rect client = GetClientRect();
        ShowDragCursor(CEvalChartModel::HitTestBorder(x, y, client.right, client.bottom));
        return 0;
    }
    if (drag_ == kDragCursor) {
        if (const std::optional<int32_t> column = model_.CursorDragRequest(x)) PostGoToMove(*column);
        return 0;
    }
    const QPoint screen = Widget()->mapToGlobal(QPoint(x, y));
    ui::Rect rect = GetFloatRect();
    if (CEvalChartModel::ApplyDrag(drag_, rect, screen.x() - lastX_, screen.y() - lastY_) && host_)
        host_->FloatPanel(this, rect);
    lastX_ = screen.x();
    lastY_ = screen.y();
    return 0;
}

ui::LRESULT CWndPointGraph::OnLButtonUp(ui::WPARAM, ui::LPARAM) {
    // A release without a press of ours (the press went elsewhere) ends nothing.
    if (!pressed_) return 0;
    pressed_ = false;
    drag_ = kDragNone;
    ReleaseCapture();
    return 0;
}

ui::LRESULT CWndPointGraph::OnLButtonDblClk(ui::WPARAM, ui::LPARAM) {
    SetFloating(!docked_);
    return 0;
}

void CWndPointGraph::OpenMenu(const QPoint& screen) {
    menu_.CheckMenuItem(ID_CHART_FLOAT, docked_ ? 0 : 1);
    menuPoint_ = screen;
    menu_.TrackPopupMenu(screen.x(), screen.y(), this);
}

ui::LRESULT CWndPointGraph::OnRButtonUp(ui::WPARAM, ui::LPARAM lp) {
    OpenMenu(Widget()->mapToGlobal(
        QPoint(ui::LoWord(static_cast<uintptr_t>(lp)), ui::HiWord(static_cast<uintptr_t>(lp)))));
    return 0;
}

ui::LRESULT CWndPointGraph::OnKeyDown(ui::WPARAM vk, ui::LPARAM) {
    if (const std::optional<int32_t> n = model_.KeyRequest(static_cast<int32_t>(vk))) PostGoToMove(*n);
    return 0;
}

ui::LRESULT CWndPointGraph::OnKeyUp(ui::WPARAM vk, ui::LPARAM) {
    if (static_cast<int>(vk) == ui::VK_APPS) OpenMenu(QCursor::pos());
    return 0;
}

ui::LRESULT CWndPointGraph::OnCloseMsg(ui::WPARAM, ui::LPARAM) {
    SetFloating(true);
    return 0;
}

void CWndPointGraph::OnShowCommand() {
    // Showing and hiding the chart is the main window's (its F2 command).
    if (view_) ui::SendCommand(view_, ID_CHART_SHOW);
}

void CWndPointGraph::OnFloatCommand() { SetFloating(!docked_); }
