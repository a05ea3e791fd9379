#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "game/settingsui/SheetGeometry.h"

using namespace settingsui;

namespace {

// The controls that grow with a settings window, for windows of several widths:
// the width of the window the lengths are given for, our pages' width at the usual
// font, and half as wide again.
TEST(SheetGeometry, PageControlsFollowThePageWidth) {
    struct Row {
        const char* name;
        int width;
        ui::Rect icon;
        int frameAndBoard, chartAndPanel, discAndSystem, face;
    } rows[] = {
        {"the reference width", 411, {18, 14, 50, 46}, 100, 80, 48, 64},
        {"a 310-unit page", 465, {20, 15, 56, 51}, 113, 90, 54, 72},
        {"half as wide again", 617, {27, 21, 75, 69}, 150, 120, 72, 96},
        {"twice as wide", 822, {36, 28, 100, 92}, 200, 160, 96, 128},
        {"a sliver", 4, {0, 0, 0, 0}, 1, 1, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(HeaderIconRect(r.width), r.icon);
        EXPECT_EQ(PagePreviewSide(r.width, 100), r.frameAndBoard);
        EXPECT_EQ(PagePreviewSide(r.width, 80), r.chartAndPanel);
        EXPECT_EQ(PagePreviewSide(r.width, 48), r.discAndSystem);
        EXPECT_EQ(PagePreviewSide(r.width, 64), r.face);
    }
}

// Every width, for the references the sheets use (the design pages' template width
// comes out between about 400 and 420 pixels with the dialog font): each length is
// the whole part of units x width / reference, also where that is a whole number.
TEST(SheetGeometry, LengthsAreTheWholePartAtEveryWidth) {
    const double references[] = {kPageReferenceWidth, 400, 406, 410, 415, 420, 271, 369};
    const int units[] = {14, 18, 20, 32, 48, 60, 64, 80, 100, 150};
    for (const double reference : references) {
        int wrong = 0;
        std::string first;
        for (int width = 1; width <= 2000; ++width)
            for (const int u : units) {
                const int want = int(int64_t(u) * width / int64_t(reference));
                if (ui::WidthScale(width, reference)(u) == want &&
                    PagePreviewSide(width, u, reference) == std::max(1, want))
                    continue;
                if (wrong++ == 0) first = std::to_string(u) + " units at " + std::to_string(width);
            }
        EXPECT_EQ(wrong, 0) << "reference " << reference << ", first " << first;
    }
}

TEST(SheetGeometry, ChooserPreviewIsAShareOfTheClientWidth) {
    const struct { int width, side; } rows[] = {{271, 100}, {406, 149}, {542, 200}, {100, 36}, {1, 1}};
    for (const auto& r : rows) EXPECT_EQ(ChooserPreviewSide(r.width), r.side) << r.width;
}

TEST(SheetGeometry, PatternGridStandsLowerOnPagesTallerThan400) {
    struct Row {
        const char* name;
        int width, height;
        PatternGridPlace grid;
    } rows[] = {
        {"reference width, 400 high", 369, 400, {60, 100, 20}}, {"reference width, 401 high", 369, 401, {60, 150, 20}},
        {"twice as wide, low", 738, 300, {120, 200, 40}},       {"twice as wide, tall", 738, 600, {120, 300, 40}},
        {"a 310-unit page", 465, 335, {75, 126, 25}},           {"too narrow for a cell", 10, 10, {1, 2, 1}},
    };
    for (const Row& r : rows) EXPECT_EQ(PatternGridOf(r.width, r.height), r.grid) << r.name;
}

} // namespace
