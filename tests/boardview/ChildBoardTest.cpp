// The child board: records from outside are checked before anything is shown.
#include <gtest/gtest.h>

#include <QRect>
#include <QWidget>
#include <cstring>

#include "game/boardview/ChildBoard.h"
#include "tests/boardview/PanelTestSupport.h"

namespace {

using paneltest::Line;

uint32_t CellCentre(const CWndChildBoard& b, int square, int cell) {
    const int x = (square % 8 + 1) * cell + cell / 2, y = (square / 8 + 1) * cell + cell / 2;
    return b.Picture().At(x, y) & 0xFFFFFF;
}

bool AllFace(const CWndChildBoard& b) {
    const PixelBuffer32& p = b.Picture();
    for (size_t i = 0; i < p.Size(); ++i)
        if ((p.Data()[i] & 0xFFFFFF) != SwapRedBlue(CWndChildBoard::kButtonFace)) return false;
    return true;
}

TEST(ChildBoard, RecordChecks) {
    MoveList sixty;
    std::memset(sixty.data(), kMoveListEnd, 64);
    for (int i = 0; i < 60; ++i) sixty[i] = static_cast<uint8_t>(i);
    MoveList sixtyOne = sixty;
    sixtyOne[60] = 0x80 | 60;
    MoveList unterminated;
    std::memset(unterminated.data(), 5, 64);
    struct Row {
        const char* name;
        MoveList moves;
        int count;
    } rows[] = {
        {"empty", Line({}), 0},
        {"corners", Line({0x80 | 0, 63}), 2},
        {"square 64", Line({0x80 | 19, 64}), -1},
        {"bit 7 with square 127", Line({0xFF - 1}), -1},
        {"sixty moves", sixty, 60},
        {"sixty-one moves", sixtyOne, -1},
        {"no end byte", unterminated, -1},
    };
    for (const Row& r : rows) EXPECT_EQ(CWndChildBoard::ValidMoveCount(r.moves), r.count) << r.name;
}

TEST(ChildBoard, GameAndDiagram) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    CWndChildBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 12, 12));
    EXPECT_EQ(board.Picture().Width(), 120);
    const uint32_t black = 0x000000, white = 0xFFFFFF, empty = SwapRedBlue(0x808020);

    // D3 by black, then an illegal A1 by white (skipped), then C3 by white.
    ASSERT_TRUE(board.SetGame(paneltest::StartCells(), COLOR_BLACK, Line({0x80 | 19, 0, 18})));
    EXPECT_EQ(CellCentre(board, 19, 12), black);
    EXPECT_EQ(CellCentre(board, 0, 12), empty) << "an illegal move is skipped";
    EXPECT_EQ(CellCentre(board, 18, 12), white);
    EXPECT_EQ(CellCentre(board, 27, 12), white) << "C3 flipped D4 back";

    EXPECT_FALSE(board.SetGame(paneltest::StartCells(), COLOR_BLACK, Line({0x80 | 19, 70})));
    EXPECT_TRUE(AllFace(board)) << "a bad record shows no preview";
    EXPECT_FALSE(board.SetGame(paneltest::StartCells(), 3, Line({})));

    ASSERT_TRUE(board.DrawPosition(nullptr, Line({})));
    EXPECT_EQ(CellCentre(board, 27, 12), white);
    EXPECT_EQ(CellCentre(board, 28, 12), black);
    // A later move on the same square takes it over; nothing is flipped.
    ASSERT_TRUE(board.DrawPosition(nullptr, Line({0x80 | 44, 44})));
    EXPECT_EQ(CellCentre(board, 36, 12), white);
    EXPECT_NE(CellCentre(board, 44, 12), black) << "white's later move on E6";
    EXPECT_FALSE(board.DrawPosition(nullptr, Line({200})));
    EXPECT_TRUE(AllFace(board));

    BoardCells odd = paneltest::StartCells();
    odd[0] = 7;
    board.DrawCells(odd);
    EXPECT_EQ(CellCentre(board, 0, 12), white) << "an unknown cell value draws a white disc";
}

TEST(ChildBoard, RecreatedOnScreenItTakesTheNewPlaceAndCellSize) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    CWndChildBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 12, 12));
    ASSERT_TRUE(board.Recreate(30, 40, 20, 20));
    EXPECT_EQ(board.Widget()->geometry(), QRect(30, 40, 200, 200));
    EXPECT_EQ(board.Picture().Width(), 200);
    ASSERT_TRUE(board.DrawPosition(nullptr, Line({})));
    EXPECT_EQ(CellCentre(board, 27, 20), 0xFFFFFFu) << "drawn at the new cell size";
}

} // namespace
