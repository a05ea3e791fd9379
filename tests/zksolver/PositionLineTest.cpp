/*
 * Checks ParsePositionLine, which turns one text line into 64 cells and the side to move. A line
 * is either a list of moves played from the start position or 64 square characters followed by a
 * side. The tables run each line through the parser and compare the result flag, then the cells
 * and side for accepted lines only.
 */
#include "ZKSolver/PositionLine.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/engine/ReversiBoard.h"

namespace {

class PositionLineTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests share the tables and none of them
    // sets them up itself.
    static void SetUpTestSuite() { CReversiBoard::InitTables(); }
};

// Cells from 64 characters X / O / -.
BoardCells CellsOf(const std::string& picture) {
    // The picture must hold at least 64 characters, since the loop indexes it without a length
    // check. Any character other than a capital X or O becomes 0, an empty square.
    BoardCells c{};
    for (size_t i = 0; i < 64; ++i) c[i] = picture[i] == 'X' ? COLOR_BLACK : picture[i] == 'O' ? COLOR_WHITE : 0;
    return c;
}

// Rows run from 1 to 8 and columns from A to H, so C3 is index 2 * 8 + 2 = 18. F5 turns E5 black,
// D6 turns D5 white and C3 turns D4 black.
const std::string kAfterF5D6C3 = "--------"
                                 "--------"
                                 "--X-----"
                                 "---XX---"
                                 "---OXX--"
                                 "---O----"
                                 "--------"
                                 "--------";

TEST_F(PositionLineTest, MoveLists) {
    struct Row {
        const char* name;
        const char* line;
        bool ok;
    };
    const Row rows[] = {
        {"upper case", "F5D6C3", true},
        {"lower case", "f5d6c3", true},
        {"illegal pair in the middle is skipped", "F5A1D6C3", true},
        {"trailing blank", "F5D6C3 ", false},
        {"trailing single letter", "F5D6C", false},
        {"row out of range", "F5D9", false},
        {"column out of range", "F5I6", false},
    };
    for (const Row& r : rows) {
        BoardCells cells{};
        int side = -1;
        EXPECT_EQ(ParsePositionLine(r.line, cells, side), r.ok) << r.name;
        if (!r.ok) continue;
        EXPECT_EQ(cells, CellsOf(kAfterF5D6C3)) << r.name;
        // Black starts and three moves are played, so White is next. The skipped A1 must not use
        // up a turn.
        EXPECT_EQ(side, COLOR_WHITE) << r.name;
    }
}

TEST_F(PositionLineTest, MoveListOfMoreThan64PairsStopsReading) {
    std::string line = "F5";
    for (int i = 0; i < 70; ++i) line += "A1"; // illegal throughout: skipped
    // F5 and the first 63 A1 pairs fill the 64 that are read. Only F5 is legal, which leaves White
    // to move.
    line += "zz";                              // past the 64th pair: ignored
    BoardCells cells{};
    int side = 0;
    ASSERT_TRUE(ParsePositionLine(line, cells, side));
    EXPECT_EQ(side, COLOR_WHITE);
}

TEST_F(PositionLineTest, BoardLines) {
    const std::string squares = "--XXXXX--OOOXX-O-OOOXXOX-OXOXOXXOXXXOXXX--XOXOXX-XXXOOO--OOOOO--";
    struct Row {
        const char* name;
        std::string line;
        bool ok;
        // Rejected rows hold 0 as a filler, because the loop moves on before comparing it.
        int side;
    };
    const Row rows[] = {
        {"black to move", squares + " X", true, COLOR_BLACK},
        {"tab then star", squares + "\t*", true, COLOR_BLACK},
        {"two blanks then o", squares + "  o", true, COLOR_WHITE},
        {"remarks after the side", squares + " O; G8:+18", true, COLOR_WHITE},
        {"side directly after the squares", squares + "X", false, 0},
        {"no side", squares + " ", false, 0},
        {"bad side", squares + " Y", false, 0},
        {"short line", squares.substr(0, 40), false, 0},
        {"digit for an empty square", "0" + squares.substr(1) + " X", false, 0},
        {"empty line", "", false, 0},
    };
    for (const Row& r : rows) {
        BoardCells cells{};
        int side = -1;
        EXPECT_EQ(ParsePositionLine(r.line, cells, side), r.ok) << r.name;
        if (!r.ok) continue;
        EXPECT_EQ(side, r.side) << r.name;
        EXPECT_EQ(cells, CellsOf(squares)) << r.name;
    }

    BoardCells cells{};
    int side = 0;
    ASSERT_TRUE(ParsePositionLine(std::string(64, '.') + " x", cells, side)) << "dots are empty squares";
    EXPECT_EQ(cells, BoardCells{});
}

} // namespace
