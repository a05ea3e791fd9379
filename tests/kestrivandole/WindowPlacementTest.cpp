// Where the main window opens and how a dragged border is fitted to the board.
#include <gtest/gtest.h>

#include "Kestrivandole/WindowPlacement.h"

namespace {

using kestrivandole::WindowRect;

// The default is 722 x 641 times the scale, cut to the desktop and centred with halves dropped:
// 1280 x 1000 gives 279, 179, and a scale of 1.25 gives 902 x 801 at 189, 99. A saved rectangle
// must lie wholly inside one screen, shared edges included, so one that spans two screens gives
// way to the default.
TEST(WindowPlacement, SavedRectangleIsKeptOnOneScreenElseTheDefaultFitsTheDesktop) {
    // Screens and the desktop are given by left, top, right and bottom edges, but a WindowRect by
    // left, top, width and height. The panel row's desktop {0, 30, 800, 600} is thus 570 high,
    // which cuts the default's 641 to 570.
    const ui::Rect left{0, 0, 1280, 1000}, right{1280, 0, 2560, 1000};
    struct Case {
        const char* name;
        WindowRect saved;
        std::vector<ui::Rect> screens;
        ui::Rect desktop;
        double scale;
        WindowRect expected;
    };
    const Case cases[] = {
        {"kept", {100, 50, 800, 700}, {left}, left, 1.0, {100, 50, 800, 700}},
        {"on the second screen", {1400, 10, 800, 700}, {left, right}, left, 1.0, {1400, 10, 800, 700}},
        {"too small grows in place", {100, 100, 100, 100}, {left}, left, 1.0, {100, 100, 320, 200}},
        {"edges touch the screen", {0, 0, 1280, 1000}, {left}, left, 1.0, {0, 0, 1280, 1000}},
        {"across two screens", {1000, 10, 800, 700}, {left, right}, left, 1.0, {279, 179, 722, 641}},
        {"off every screen", {5000, 5000, 800, 700}, {left}, left, 1.0, {279, 179, 722, 641}},
        {"default scaled", {-900, 0, 800, 700}, {left}, left, 1.25, {189, 99, 902, 801}},
        {"small screen: the default fits it",
         {-41, -80, 722, 641},
         {{0, 0, 640, 480}},
         {0, 0, 640, 480},
         1.0,
         {0, 0, 640, 480}},
        {"desktop with a panel on top",
         {-5, 0, 900, 700},
         {{0, 30, 800, 600}},
         {0, 30, 800, 600},
         1.0,
         {39, 30, 722, 570}},
        {"no screens known", {10, 10, 800, 700}, {}, left, 1.0, {279, 179, 722, 641}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowRect r = kestrivandole::ComputeMainWindowRect(c.saved, c.screens, c.desktop, c.scale);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

TEST(WindowPlacement, DraggedBorderGrowsBothWaysAndGivesUpTheLayoutsSurplus) {
    // A view that uses a square of the smaller side, in steps of ten pixels, and
    // is 40 pixels narrower and 60 lower than the window.
    const WindowRect current{100, 100, 500, 520}; // view 460 x 460: no surplus
    // Takes the change in window size, not the new size, and reports what the view would leave
    // unused: a view of 497 x 497 uses 490, so 7 is left each way.
    auto surplus = [&](int dw, int dh, int* sw, int* sh) {
        const int w = current.width - 40 + dw, h = current.height - 60 + dh;
        const int side = std::min(w, h) / 10 * 10;
        *sw = w - side;
        *sh = h - side;
    };
    struct Case {
        const char* name;
        WindowRect proposed;
        WindowRect expected;
    };
    // The change of one side is added to the other before the surplus comes off. Dragging the left
    // border out by 37 makes 537 x 557, the view's surplus is 7 each way, and 530 x 550 remains;
    // left moves from 63 to 70 so that the right edge stays at 600.
    const Case cases[] = {
        {"right border: the bottom follows", {100, 100, 560, 520}, {100, 100, 560, 580}},
        {"bottom border: the right follows", {100, 100, 500, 545}, {100, 100, 520, 540}},
        {"left border: the surplus goes on the left", {63, 100, 537, 520}, {70, 100, 530, 550}},
        {"top border moves up", {100, 80, 500, 540}, {100, 80, 520, 540}},
        {"corner: wider than high gives up width", {100, 100, 600, 540}, {100, 100, 520, 540}},
        {"shrinking below 100 x 100 is refused", {100, 100, 500, 90}, {100, 100, 500, 520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowRect r = kestrivandole::ApplySizingRule(current, c.proposed, surplus);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

} // namespace
