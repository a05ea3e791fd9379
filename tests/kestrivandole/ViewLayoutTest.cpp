/*
 * Checks the view's layout arithmetic and the timing of its disc flips on plain numbers, without
 * opening a window. The layout tests pass sizes, a scale, margins and docking flags to the layout
 * functions and compare the board side, the rectangles and the surplus. That surplus has the same
 * sign convention as the amounts ShrinkFrameRect takes off a frame: positive shrinks it, negative
 * grows it. The flip tests hand a board before and after a move to FlipAnimation::Start, then call
 * Step until it returns false, collecting what its callback is told to draw.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Kestrivandole/FlipAnimation.h"
#include "Kestrivandole/ViewLayout.h"

namespace ui {
// Failures name the rectangles.
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    // The operator is declared in Rect's own namespace because gtest finds it there by
    // argument-dependent lookup, although the tests sit in another namespace.
    return os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
} // namespace ui

namespace kestrivandole {
namespace {

// The mode itself is the index into each group of three, so the three modes must count 0, 1, 2.
// All twelve margins differ, which exposes a read from the wrong group or mode: mode 2 has to give
// 3, 13, 23 and 33.
TEST(ViewLayout, MarginsOfAModeComeFromTheirFourGroups) {
    // mx[0..2], pg[0..2], my[0..2], cg[0..2], then the background fields.
    const int32_t system[22] = {1, 2, 3, 11, 12, 13, 21, 22, 23, 31, 32, 33};
    for (int mode : {LAYOUT_NORMAL, LAYOUT_MAXIMISED, LAYOUT_FULLSCREEN}) {
        const LayoutMargins m = MarginsOfMode(system, mode);
        EXPECT_EQ(m.horizontal, 1 + mode);
        EXPECT_EQ(m.panelGap, 11 + mode);
        EXPECT_EQ(m.vertical, 21 + mode);
        EXPECT_EQ(m.chartGap, 31 + mode);
    }
}

// The board takes the smaller of the two rooms left after margins and docked blocks, cut down to a
// multiple of ten. At 800 x 600 that is min(800 - 20 - 170, 600 - 20 - 120) = min(610, 460) = 460.
TEST(ViewLayout, NormalLayoutPlacesTheBoardAtTheMarginsAndReportsTheSurplus) {
    struct Case {
        const char* name;
        int width, height;
        double scale;
        LayoutMargins margins;
        bool panel, chart;
        // Surplus is the room the board could not use: 610 - 460 = 150 in width for the first
        // case. What truncation cuts off counts too, hence the 9 pixels of height in the second.
        int side, surplusWidth, surplusHeight;
        // A panel or chart that isn't docked still gets a rectangle, empty but placed where it
        // would start, such as 475,10 to 475,10.
        ui::Rect board, panelRect, chartRect;
    };
    const LayoutMargins m{10, 5, 10, 4};
    // The 170 of the panel block holds its gap of 5 and a panel 165 wide; the chart's 120 holds
    // its gap of 4, leaving 116 for the chart.
    const Case cases[] = {
        {"panel and chart docked", 800, 600, 1.0, m, true, true, 460, 150, 0, {10, 10, 470, 470},
         {475, 10, 640, 590}, {10, 474, 470, 590}},
        // 459 pixels of room give a board of 450: truncated to tens, never rounded up.
        {"room of 459 truncates", 800, 599, 1.0, m, true, true, 450, 160, 9, {10, 10, 460, 460},
         {465, 10, 630, 580}, {10, 464, 460, 580}},
        {"floating panel: the board may use the width", 800, 600, 1.0, m, false, true, 460, 320, 0,
         {10, 10, 470, 470}, {475, 10, 475, 10}, {10, 474, 470, 590}},
        {"nothing docked", 600, 800, 1.0, m, false, false, 580, 0, 200, {10, 10, 590, 590}, {595, 10, 595, 10},
         {10, 594, 10, 594}},
        // At scale 1.5: margins 15, gaps 7 and 6, panel block int(170 * 1.5) = 255, chart 180.
        {"scale 1.5", 1200, 900, 1.5, m, true, true, 690, 225, 0, {15, 15, 705, 705}, {712, 15, 960, 885},
         {15, 711, 705, 885}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutInput in{c.scale, c.margins, c.panel, c.chart};
        // The last three arguments are a board side and a client size to keep. They are zero here
        // because a window size is given.
        const ViewLayout l = ComputeNormalLayout(in, c.width, c.height, 0, 0, 0);
        EXPECT_EQ(l.side, c.side);
        EXPECT_EQ(l.surplusWidth, c.surplusWidth);
        EXPECT_EQ(l.surplusHeight, c.surplusHeight);
        EXPECT_EQ(l.board, c.board);
        EXPECT_EQ(l.panel, c.panelRect);
        EXPECT_EQ(l.chart, c.chartRect);
    }
}

TEST(ViewLayout, NormalLayoutWithoutASizeKeepsTheBoardAndFitsTheFrameAroundIt) {
    const LayoutInput in{1.0, {10, 5, 10, 4}, true, true};
    // A board of 460 in a client area of 800 x 600: the panel and chart fit, 150
    // pixels of width are left over.
    ViewLayout l = ComputeNormalLayout(in, 0, 0, 460, 800, 600);
    // With width and height zero the side passed in is kept, and the surplus is measured against
    // the client area: 800 - 20 - 170 - 460 = 150.
    EXPECT_EQ(l.side, 460);
    EXPECT_EQ(l.surplusWidth, 150);
    EXPECT_EQ(l.surplusHeight, 0);
    // The chart is switched off: the frame gives up its height, the board stays.
    LayoutInput noChart = in;
    noChart.chartDocked = false;
    l = ComputeNormalLayout(noChart, 0, 0, 460, 650, 600);
    EXPECT_EQ(l.side, 460);
    EXPECT_EQ(l.surplusWidth, 0);
    // Without the chart's block of 120 the height leaves 600 - 20 - 460 = 120 over.
    EXPECT_EQ(l.surplusHeight, 120);
    // The panel comes back: the frame has to grow by its block.
    LayoutInput panelBack = in;
    // The client area is just the board and its two margins wide, so nothing is left for the panel
    // and the whole block of 170 comes back as a negative surplus.
    l = ComputeNormalLayout(panelBack, 0, 0, 460, 460 + 20, 600);
    EXPECT_EQ(l.surplusWidth, -170);
}

TEST(ViewLayout, CenteredLayoutCentresBoardAndPanelOrStartsAtTheFixedLeft) {
    struct Case {
        const char* name;
        int width, height;
        bool panel, chart, fixedLeft;
        int leftOffset;
        int side;
        ui::Rect board, panelRect, chartRect;
    };
    // With a gap of 10 the panel block becomes 165 + 10 = 175 and the chart block 120 + 10 = 130.
    // Here the gaps add to the blocks, whereas the chart of the normal layout gives up its gap
    // from a fixed 120.
    const LayoutMargins m{0, 10, 10, 10}; // the maximised defaults
    // Centring divides in integers, so 255 / 2 puts the board at 127. In the narrow case 700 - 175
    // = 525 truncates to 520, and (700 - 520 - 175) / 2 gives a left of 2.
    const Case cases[] = {
        // w = 1280 - 175 = 1105, h = 1000 - 20 - 130 = 850; left = (1280 - 850 - 175) / 2.
        {"both docked", 1280, 1000, true, true, false, 0, 850, {127, 10, 977, 860}, {987, 10, 1152, 990},
         {127, 870, 977, 990}},
        {"nothing docked", 1280, 1000, false, false, false, 0, 980, {150, 10, 1130, 990}, {1140, 10, 1140, 10},
         {150, 1000, 150, 1000}},
        {"fixed left", 1280, 1000, true, true, true, 30, 850, {30, 10, 880, 860}, {890, 10, 1055, 990},
         {30, 870, 880, 990}},
        {"narrow window: the width decides", 700, 1000, true, false, false, 0, 520, {2, 10, 522, 530},
         {532, 10, 697, 530}, {2, 540, 2, 540}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutInput in{1.0, m, c.panel, c.chart};
        const ViewLayout l = ComputeCenteredLayout(in, c.width, c.height, c.fixedLeft, c.leftOffset);
        EXPECT_EQ(l.side, c.side);
        EXPECT_EQ(l.board, c.board);
        EXPECT_EQ(l.panel, c.panelRect);
        EXPECT_EQ(l.chart, c.chartRect);
    }
}

// Both rooms are only 10 pixels in the normal layout, and the centred width is even negative at
// 100 - 175, so the minimum has to catch negative room as well as small room.
TEST(ViewLayout, TheBoardNeverShrinksBelowItsSmallestCells) {
    const LayoutInput in{1.0, {10, 5, 10, 4}, true, true};
    const ViewLayout normal = ComputeNormalLayout(in, 200, 150, 0, 0, 0);
    EXPECT_EQ(normal.side, kLayoutMinBoardSide);
    EXPECT_LT(normal.surplusWidth, 0) << "the frame is grown instead";
    EXPECT_EQ(ComputeCenteredLayout(in, 100, 100, false, 0).side, kLayoutMinBoardSide);
}

TEST(ViewLayout, ShrinkFrameLeavesTheFrameAloneWithoutSurplusOrWithoutArea) {
    // The frame is 800 x 600. Its left and top corner stays put while right and bottom move, so a
    // surplus of 800 leaves no width and one of 700 a negative height; both give no rectangle.
    const ui::Rect frame{100, 50, 900, 650};
    EXPECT_FALSE(ShrinkFrameRect(frame, 0, 0));
    EXPECT_EQ(*ShrinkFrameRect(frame, 150, 0), (ui::Rect{100, 50, 750, 650}));
    EXPECT_EQ(*ShrinkFrameRect(frame, -170, 20), (ui::Rect{100, 50, 1070, 630}));
    EXPECT_FALSE(ShrinkFrameRect(frame, 800, 0));
    EXPECT_FALSE(ShrinkFrameRect(frame, 0, 700));
}

// Only a left or top beyond the monitor's edge is moved, each axis on its own, and the size is
// kept: 1500 becomes 1280 - 24 = 1256, and the right edge follows to 1256 + 165 = 1421. A position
// equal to the edge counts as still on it.
TEST(ViewLayout, AFloatingRectPastTheMonitorComesBackTwentyFourPixelsInside) {
    const ui::Rect monitor{0, 0, 1280, 1024};
    struct Case {
        const char* name;
        ui::Rect rect, expected;
    };
    const Case cases[] = {
        {"on the monitor", {100, 100, 265, 700}, {100, 100, 265, 700}},
        {"past the right edge", {1500, 100, 1665, 700}, {1256, 100, 1421, 700}},
        {"past the bottom edge", {100, 1100, 700, 1220}, {100, 1000, 700, 1120}},
        {"past both", {2000, 2000, 2165, 2600}, {1256, 1000, 1421, 1600}},
        {"on the edge itself stays", {1280, 1024, 1300, 1044}, {1280, 1024, 1300, 1044}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeepFloatingRectOnMonitor(c.rect, monitor), c.expected);
    }
}

// ---------------------------------------------------------------- flips

constexpr int Sq(int column, int row) { return row * 8 + column; }

struct FlipRun {
    // square -> the step (1-based) at which each code was drawn
    std::map<int, std::vector<std::pair<int, int>>> drawn;
    int steps = 0;
};

// The limit of 1000 steps keeps an animation that never ends from hanging the test; the longest
// one here takes 217. The step that returns false is counted too, since it may still draw.
FlipRun RunToEnd(FlipAnimation& a) {
    FlipRun run;
    bool more = true;
    while (more && run.steps < 1000) {
        ++run.steps;
        const int step = run.steps;
        more = a.Step([&run, step](int square, int code) { run.drawn[square].push_back({step, code}); });
    }
    return run;
}

// A white move on A1 (column 0, row 0) that turns B1..E1 along the row and A2..A3
// down the column; the board holds only those discs.
struct WhiteMoveOnA1 {
    // In these boards 0 is an empty square, 1 a black disc and 2 a white one.
    uint8_t before[64] = {};
    uint8_t after[64] = {};
    WhiteMoveOnA1() {
        for (int c = 1; c <= 4; ++c) before[Sq(c, 0)] = 1, after[Sq(c, 0)] = 2;
        for (int r = 1; r <= 2; ++r) before[Sq(0, r)] = 1, after[Sq(0, r)] = 2;
        after[Sq(0, 0)] = 2;
    }
};

// A disc's first frame falls on step delay + 1. The wave delays by 9 * (distance - 1), so D1 at
// distance 3 starts at 19; one after another delays by 36 * index, so E1 at index 5 starts at 181.
TEST(FlipAnimation, EachOrderStartsTheSquaresAtTheirOwnStep) {
    struct Case {
        const char* name;
        int order;
        std::map<int, int> firstStep; // square -> the step of its first frame
    };
    // The list runs column by column: A2, A3, B1, C1, D1, E1.
    const Case cases[] = {
        {"wave: 9 ticks per square of distance", FLIP_WAVE,
         {{Sq(0, 1), 1}, {Sq(0, 2), 10}, {Sq(1, 0), 1}, {Sq(2, 0), 10}, {Sq(3, 0), 19}, {Sq(4, 0), 28}}},
        {"all together", FLIP_ALL_TOGETHER,
         {{Sq(0, 1), 1}, {Sq(0, 2), 1}, {Sq(1, 0), 1}, {Sq(2, 0), 1}, {Sq(3, 0), 1}, {Sq(4, 0), 1}}},
        {"one after another: 36 ticks per entry", FLIP_ONE_AFTER_ANOTHER,
         {{Sq(0, 1), 1}, {Sq(0, 2), 37}, {Sq(1, 0), 73}, {Sq(2, 0), 109}, {Sq(3, 0), 145}, {Sq(4, 0), 181}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WhiteMoveOnA1 m;
        FlipAnimation a;
        a.Start(m.before, m.after, Sq(0, 0), true, c.order);
        ASSERT_EQ(a.Entries().size(), 6u);
        // Square numbers run along rows, so a plain scan would list B1 before A2. The order
        // matters because one after another takes its delays from the position in the list.
        EXPECT_EQ(a.Entries()[2].square, Sq(1, 0)) << "column by column, each from row 0";
        const FlipRun run = RunToEnd(a);
        for (const auto& [square, step] : c.firstStep) {
            SCOPED_TRACE(square);
            const auto& frames = run.drawn.at(square);
            // With 37 frames but only 36 ticks between entries, a disc's last frame shares its
            // step with the next disc's first: A2 ends and A3 starts at step 37.
            ASSERT_EQ(frames.size(), 37u) << "every frame from 0 to 36, one per step";
            EXPECT_EQ(frames.front().first, step);
            EXPECT_EQ(frames.back().first, step + 36);
            // Turning white counts up from the black disc (code 0) to the white one (36).
            EXPECT_EQ(frames.front().second, 0);
            EXPECT_EQ(frames[18].second, 18);
            EXPECT_EQ(frames.back().second, 36);
        }
        // The entry that starts last decides the length: 28 + 36 = 64 steps for the wave, 37 all
        // together, 181 + 36 = 217 one after another.
        int last = 0;
        for (const auto& [square, step] : c.firstStep) last = std::max(last, step + 36);
        EXPECT_EQ(run.steps, last) << "the last step that draws is the one that ends the animation";
        EXPECT_FALSE(a.Running());
    }
}

TEST(FlipAnimation, ADiscTurningBlackCountsDownAndTheThirdOfOneAfterAnotherWaits72Ticks) {
    uint8_t before[64] = {}, after[64] = {};
    // Black plays H8 (column 7, row 7) and turns H5..H7 up the column.
    for (int r = 4; r <= 6; ++r) before[Sq(7, r)] = 2, after[Sq(7, r)] = 1;
    after[Sq(7, 7)] = 1;
    FlipAnimation a;
    a.Start(before, after, Sq(7, 7), true, FLIP_ONE_AFTER_ANOTHER);
    ASSERT_EQ(a.Entries().size(), 3u);
    EXPECT_EQ(a.Entries()[2].square, Sq(7, 6));
    EXPECT_EQ(a.Entries()[2].delay, 72);
    const FlipRun run = RunToEnd(a);
    const auto& third = run.drawn.at(Sq(7, 6));
    // The delay of 72 puts the first frame at step 73 with the white disc's code 36, and the last
    // at 73 + 36 = 109 with the black disc's code 0.
    EXPECT_EQ(third.front(), (std::pair<int, int>{73, 36}));
    EXPECT_EQ(third.back(), (std::pair<int, int>{109, 0}));
}

TEST(FlipAnimation, WithoutAnimationTheFirstStepShowsEveryFinalDiscAndEnds) {
    const WhiteMoveOnA1 m;
    FlipAnimation a;
    // The order passed would spread the discs over 217 steps; with animation off it has no effect
    // on the timing.
    a.Start(m.before, m.after, Sq(0, 0), false, FLIP_ONE_AFTER_ANOTHER);
    std::vector<std::pair<int, int>> drawn;
    EXPECT_FALSE(a.Step([&drawn](int square, int code) { drawn.push_back({square, code}); }));
    ASSERT_EQ(drawn.size(), 6u);
    for (const auto& [square, code] : drawn) EXPECT_EQ(code, 36) << square;
    EXPECT_FALSE(a.Running());
}

// An entry needs a disc of one colour before and of the other after. A square that was or becomes
// empty has no turn to show.
TEST(FlipAnimation, ThePlayedSquareAndSquaresThatEmptyOrFillAreNotTurned) {
    uint8_t before[64] = {}, after[64] = {};
    before[Sq(3, 3)] = 2, after[Sq(3, 3)] = 1; // turned
    after[Sq(4, 4)] = 1;                       // the played square
    after[Sq(6, 6)] = 2;                       // filled otherwise
    before[Sq(1, 1)] = 1;                      // emptied
    FlipAnimation a;
    a.Start(before, after, Sq(4, 4), true, FLIP_WAVE);
    ASSERT_EQ(a.Entries().size(), 1u);
    EXPECT_EQ(a.Entries()[0].square, Sq(3, 3));
}

} // namespace
} // namespace kestrivandole
