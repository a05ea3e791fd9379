// Geometry of the board window: the window and cell size Create makes, and where
// every point of the window hits.
#include <gtest/gtest.h>

#include "game/boardview/BoardWnd.h"
#include "tests/boardview/BoardTestSupport.h"

using boardtest::FlatDesign;

TEST(BoardGeometry, CreateSizesTheWindowAndTheCanvasByTheWidth) {
    boardtest::EnsureQtApp();
    struct Row {
        const char* name;
        int width, height, windowW, windowH, cell;
    } rows[] = {
        {"tiny window grows to 50", 30, 30, 50, 50, 5},
        {"cell size follows the width alone", 200, 100, 200, 100, 20},
        {"odd width truncates", 437, 437, 437, 437, 43},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CWndBoard board;
        ASSERT_TRUE(board.Create(nullptr, -5, -5, r.width, r.height));
        board.WaitRenderIdle();
        EXPECT_EQ(board.CellSize(), r.cell);
        const ui::Rect client = board.GetClientRect();
        EXPECT_EQ(client.Width(), r.windowW);
        EXPECT_EQ(client.Height(), r.windowH);
        int32_t cw = 0, ch = 0;
        board.Canvas().GetCanvasSize(cw, ch);
        EXPECT_EQ(cw, 10 * r.cell);
        EXPECT_EQ(ch, 10 * r.cell);
    }
}

TEST(BoardGeometry, HitTestOfEverySquareAtSeveralCellSizes) {
    boardtest::EnsureQtApp();
    for (int s : {5, 23, 40, 64}) {
        SCOPED_TRACE(s);
        CWndBoard board;
        ASSERT_TRUE(board.Create(nullptr, 0, 0, 10 * s, 10 * s));
        board.WaitRenderIdle();
        for (int i = 0; i < 64; ++i) {
            const int x0 = (i % 8 + 1) * s, y0 = (i / 8 + 1) * s;
            EXPECT_EQ(board.HitTest(x0, y0), i);
            EXPECT_EQ(board.HitTest(x0 + s - 1, y0 + s - 1), i);
            EXPECT_EQ(board.HitTest(x0 + s / 2, y0 + s / 2), i);
        }
        for (int c = 0; c < 10; ++c) EXPECT_EQ(board.HitTest(c * s + s / 2, s / 2), 100 + c);
        for (int r = 1; r < 10; ++r) EXPECT_EQ(board.HitTest(s / 2, r * s + s / 2), 200 + r);
    }
}

TEST(BoardGeometry, HitTestEdgeCases) {
    boardtest::EnsureQtApp();
    const int s = 40;
    for (bool statusShown : {true, false}) {
        FlatDesign d;
        d.frame[FRAME_SHOW_STATUS] = statusShown;
        CWndBoard board;
        d.ApplyTo(board);
        ASSERT_TRUE(board.Create(nullptr, 0, 0, 10 * s, 10 * s));
        board.WaitRenderIdle();
        struct Row {
            const char* name;
            int x, y, hit;
        } rows[] = {
            {"origin", 0, 0, 100},
            {"left margin row 3", s / 2, 7 * s / 2, 203},
            {"A1", 3 * s / 2, 3 * s / 2, 0},
            {"H8", 17 * s / 2, 17 * s / 2, 63},
            {"right margin", 19 * s / 2, 11 * s / 2, -2},
            {"status row left of the status area", 5 * s, 19 * s / 2, -2},
            {"status area", 7 * s, 19 * s / 2, statusShown ? -1 : -2},
            {"left of the window truncates toward zero", -1, 5 * s, 205},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            EXPECT_EQ(board.HitTest(r.x, r.y), r.hit);
        }
    }
}
