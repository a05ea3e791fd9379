// The board as the game driver draws on it: the marks it lays over the shown
// position and takes away again.
#include <gtest/gtest.h>

#include "Kestrivandole/BoardAdapter.h"
#include "tests/support/BoardSquares.h"

namespace {

// The standard start after black's D3 (D3, D4 and D5 black, E5 white).
BoardCells AfterD3() {
    BoardCells cells{};
    cells[D3] = cells[D4] = cells[D5] = cells[E4] = COLOR_BLACK;
    cells[E5] = COLOR_WHITE;
    return cells;
}

// Taking a mark away (a stop, a click that is no move, a blinking move's dark
// tick) leaves the position as shown: the disc of the last move keeps its mark.
TEST(BoardAdapter, TakingAMarkAwayKeepsTheLastMovesMark) {
    struct Row {
        const char* name;
        int marked;    // the square given the mark
        int codeAfter; // its code once the mark is gone
    };
    const Row rows[] = {
        {"a move to be played, on its empty square", C3, SQUARE_EMPTY},
        {"another disc", E5, SQUARE_WHITE},
        {"the last move's own disc", D3, SQUARE_BLACK_LAST},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CWndBoard board;
        ASSERT_TRUE(board.Create(nullptr, 0, 0, 400, 400));
        board.WaitRenderIdle();
        kestrivandole::BoardAdapter adapter(board);
        adapter.SetMoveStatus(1, COLOR_WHITE, 4, 1);
        adapter.ShowPosition(AfterD3(), D3, false);
        ASSERT_EQ(board.GetSquare(D3), SQUARE_BLACK_LAST);
        adapter.ShowSquareMark(row.marked);
        if (row.marked != D3) {
            ASSERT_NE(board.GetSquare(row.marked), row.codeAfter) << "the mark is shown";
        }
        adapter.HideSquareMark();
        EXPECT_EQ(board.GetSquare(row.marked), row.codeAfter);
        EXPECT_EQ(board.GetSquare(D3), SQUARE_BLACK_LAST) << "the last move keeps its mark";
    }
}

} // namespace
