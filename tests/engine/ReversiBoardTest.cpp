/*
 * Checks the board class: its bitboards, its side to move, its start flag and the linked list of
 * empty squares that has to match them. Playing a move must update all of them together except the
 * start flag, and a refused move must change nothing. One helper walks the list and compares it
 * with the bitboards; another plays and undoes whole move trees to prove that undo restores the
 * exact list order. Other tests cover setters that leave the list alone until it is rebuilt.
 */
#include "shared/engine/ReversiBoard.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

using enginetest::ReferenceFlips;
using enginetest::ReferenceMoves;

namespace {

class ReversiBoardTest : public ::testing::Test {
protected:
    void SetUp() override { enginetest::EnsureTables(); }
};

std::vector<int> ListSquares(const CReversiBoard& board) {
    std::vector<int> squares;
    // The end is recognised by the column value of the tail node, not by its address.
    for (const EmptyNode* n = board.head.next; n->column != kEmptyListTailColumn; n = n->next) {
        squares.push_back(n->square);
        if (squares.size() > 64) break; // a broken list must not loop for ever
    }
    return squares;
}

// The list is doubly linked both ways and holds exactly the empty squares.
void ExpectListConsistent(const CReversiBoard& board) {
    const uint64_t empty = ~(board.Black() | board.White());
    uint64_t seen = 0;
    const EmptyNode* previous = &board.head;
    for (const EmptyNode* n = board.head.next; n != &board.tail; n = n->next) {
        ASSERT_EQ(n->previous, previous);
        // A square met twice fails here and leaves the function, so a list that loops back on
        // itself cannot hang the walk.
        ASSERT_FALSE(seen >> n->square & 1);
        seen |= 1ull << n->square;
        ASSERT_EQ(n->row, n->square / 8);
        ASSERT_EQ(n->column, n->square % 8);
        ASSERT_EQ(n->bit, 1u << (n->square % 8));
        previous = n;
    }
    EXPECT_EQ(board.tail.previous, previous);
    EXPECT_EQ(seen, empty);
    // The tail points to itself, so a step past the end stays on the tail.
    EXPECT_EQ(board.tail.next, &board.tail);
}

TEST_F(ReversiBoardTest, StartPosition) {
    CReversiBoard board;
    board.SetStartPosition();
    EXPECT_EQ(board.GetStartFlag(), 1);
    EXPECT_EQ(board.Black(), kStartBlack);
    EXPECT_EQ(board.White(), kStartWhite);
    EXPECT_EQ(board.planes->blackColour, 1u);
    EXPECT_EQ(board.planes->whiteColour, 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(board.planes) % 64, 0u);
    // The column comes first and the row second. Coordinates off the board read as empty.
    EXPECT_EQ(board.GetCell(3, 3), COLOR_WHITE); // D4
    EXPECT_EQ(board.GetCell(4, 3), COLOR_BLACK); // E4
    EXPECT_EQ(board.GetCell(-1, 3), 0);
    EXPECT_EQ(board.GetCell(3, 8), 0);
    // Colour 0 counts the empty squares; a value that names no colour gives 0.
    EXPECT_EQ(board.GetDiscCount(0), 60);
    EXPECT_EQ(board.GetDiscCount(COLOR_BLACK), 2);
    EXPECT_EQ(board.GetDiscCount(3), 0);
    int b = 0, w = 0;
    board.GetMobility(&b, &w);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(w, 4);
    uint8_t moves[64];
    ASSERT_EQ(board.GetMoveListFor(moves, COLOR_BLACK), 4);
    EXPECT_EQ(moves[0], 19);
    EXPECT_EQ(moves[3], 44);
    EXPECT_EQ(board.GetMoveListFor(moves, 0), 0);

    // The list runs in descending square order.
    const auto squares = ListSquares(board);
    ASSERT_EQ(squares.size(), 60u);
    for (size_t i = 1; i < squares.size(); ++i) EXPECT_GT(squares[i - 1], squares[i]);
    ExpectListConsistent(board);
}

TEST_F(ReversiBoardTest, PlayF5FromStart) {
    CReversiBoard board;
    board.SetStartPosition();
    board.SetSideToMove(COLOR_BLACK);
    EXPECT_EQ(board.PlayMove(37, COLOR_BLACK), 1);
    EXPECT_EQ(board.GetCell(4, 4), COLOR_BLACK); // E5
    // Black's two discs plus F5 and the turned E5 make four, and white keeps D4.
    EXPECT_EQ(board.GetDiscCount(COLOR_BLACK), 4);
    EXPECT_EQ(board.GetDiscCount(COLOR_WHITE), 1);
    EXPECT_EQ(board.GetSideToMove(), COLOR_WHITE);
    EXPECT_EQ(board.GetStartFlag(), 1); // moves leave the flag alone
    ExpectListConsistent(board);
}

struct IllegalCase {
    const char* name;
    int square;
    int colour;
};

TEST_F(ReversiBoardTest, IllegalMovesChangeNothing) {
    const IllegalCase cases[] = {
        {"occupied", 27, COLOR_BLACK},
        {"flips nothing", 0, COLOR_BLACK},
        {"colour zero", 37, 0},
        {"colour three", 37, 3},
    };
    for (const auto& c : cases) {
        CReversiBoard board;
        board.SetStartPosition();
        // The stored side is white although the attempts are mostly for black, so a refused move
        // that still passed the turn would show up.
        board.SetSideToMove(COLOR_WHITE);
        const auto before = ListSquares(board);
        EXPECT_EQ(board.IsLegalMove(c.square, c.colour), 0) << c.name;
        EXPECT_EQ(board.PlayMove(static_cast<uint8_t>(c.square), static_cast<uint8_t>(c.colour)), 0) << c.name;
        EXPECT_EQ(board.GetSideToMove(), COLOR_WHITE) << c.name;
        EXPECT_EQ(board.Black(), kStartBlack) << c.name;
        EXPECT_EQ(board.White(), kStartWhite) << c.name;
        EXPECT_EQ(ListSquares(board), before) << c.name;
        BoardPlanes preview{};
        // The occupied case asks for A1 instead, an empty square that turns nothing. The preview
        // therefore refuses every row for its flips or its colour.
        EXPECT_EQ(board.PreviewMove(c.square == 27 ? 0 : c.square, c.colour, preview), 0) << c.name;
    }
    CReversiBoard board;
    board.SetStartPosition();
    EXPECT_EQ(board.IsLegalMove(-1, COLOR_BLACK), 0);
    EXPECT_EQ(board.IsLegalMove(64, COLOR_BLACK), 0);
    EXPECT_EQ(board.IsLegalMove(37, COLOR_BLACK), 1);
}

TEST_F(ReversiBoardTest, PreviewLeavesBoardAlone) {
    CReversiBoard board;
    board.SetStartPosition();
    BoardPlanes preview{};
    ASSERT_EQ(board.PreviewMove(37, COLOR_BLACK, preview), 1);
    EXPECT_EQ(preview.black, kStartBlack | (1ull << 36) | (1ull << 37));
    EXPECT_EQ(preview.white, kStartWhite & ~(1ull << 36));
    EXPECT_EQ(board.Black(), kStartBlack);
}

TEST_F(ReversiBoardTest, GameOverWhenNeitherSideCanMove) {
    CReversiBoard board;
    const uint64_t black = 1ull << 0, white = 1ull << 1;
    board.SetBitboards(&black, &white);
    board.SetSideToMove(COLOR_BLACK);
    // C1 turns B1 and leaves white without a disc. Neither side can move again, so the side to
    // move becomes 0, and passing keeps it there.
    EXPECT_EQ(board.PlayMove(2, COLOR_BLACK), 1);
    EXPECT_EQ(board.GetSideToMove(), 0);
    EXPECT_EQ(board.PassTurn(), 0);
}

// Random games through PlayMove: the side to move after each move follows the pass
// rule, checked against a plain move scan; passes and finished games both occur.
TEST_F(ReversiBoardTest, PassRuleOverRandomGames) {
    std::mt19937_64 rng(0x5EED0201);
    int moverKeeps = 0, finished = 0;
    for (int game = 0; game < 400; ++game) {
        CReversiBoard board;
        board.SetStartPosition();
        board.SetSideToMove(COLOR_BLACK);
        while (board.GetSideToMove() != 0) {
            const int side = board.GetSideToMove();
            const uint64_t P = side == COLOR_BLACK ? board.Black() : board.White();
            const uint64_t O = side == COLOR_BLACK ? board.White() : board.Black();
            uint64_t moves = ReferenceMoves(P, O);
            // A nonzero side to move promises that this side has a legal move, so the modulo below
            // cannot divide by zero.
            ASSERT_NE(moves, 0u);
            // The pick lowest moves are dropped and the next one is played. With moves 19, 26, 37
            // and 44 and a pick of 2, that is 37.
            int pick = static_cast<int>(rng() % static_cast<uint64_t>(std::popcount(moves)));
            while (pick--) moves &= moves - 1;
            const int s = std::countr_zero(moves);
            ASSERT_EQ(board.PlayMove(static_cast<uint8_t>(s), static_cast<uint8_t>(side)), 1);
            const uint64_t f = ReferenceFlips(s, P, O);
            const uint64_t nP = P | f, nO = O & ~f;
            // The opponent moves next if it can; otherwise the mover goes again if it can;
            // otherwise the game is over and the side is 0.
            const int expected = ReferenceMoves(nO, nP) ? OpponentColour(side) : ReferenceMoves(nP, nO) ? side : 0;
            ASSERT_EQ(board.GetSideToMove(), expected);
            moverKeeps += expected == side;
            ExpectListConsistent(board);
        }
        ++finished;
    }
    // Guards against a run in which no pass ever happened, which would leave the middle case of
    // the rule untested.
    EXPECT_GT(moverKeeps, 0);
    EXPECT_EQ(finished, 400);
}

TEST_F(ReversiBoardTest, PassTurnWithoutAMove) {
    // The pass rule without a move starts from the stored side to move.
    CReversiBoard board;
    const uint64_t black = 1ull << 0, white = (1ull << 1) | (1ull << 63);
    board.SetBitboards(&black, &white);
    board.SetSideToMove(COLOR_WHITE);
    // White has just passed: black, who can play C1, moves next.
    EXPECT_EQ(board.PassTurn(), COLOR_BLACK);
    EXPECT_EQ(board.GetSideToMove(), COLOR_BLACK);
}

TEST_F(ReversiBoardTest, StartFlagFromCells) {
    BoardCells cells{};
    BitboardsToCells(kStartBlack, kStartWhite, cells);
    CReversiBoard board;
    board.SetCells(cells);
    EXPECT_EQ(board.GetStartFlag(), 1);
    // The flag records how the board was set up, so a move played from the start position leaves
    // it at 1.
    EXPECT_EQ(board.PlayMove(37, COLOR_BLACK), 1);
    EXPECT_EQ(board.GetStartFlag(), 1);

    cells[0] = COLOR_BLACK; // a fifth disc
    board.SetCells(cells);
    EXPECT_EQ(board.GetStartFlag(), 0);
    BoardCells back{};
    board.GetCells(back);
    EXPECT_EQ(back, cells);
    ExpectListConsistent(board);

    // Swapped colours are not the start either.
    const uint64_t b = kStartWhite, w = kStartBlack;
    board.SetBitboards(&b, &w);
    EXPECT_EQ(board.GetStartFlag(), 0);
}

TEST_F(ReversiBoardTest, SetCellAndLoadCellsLeaveListStale) {
    CReversiBoard board;
    board.SetStartPosition();
    board.SetCell(0, 0, COLOR_WHITE);
    EXPECT_EQ(board.GetCell(0, 0), COLOR_WHITE);
    board.SetCell(0, 0, COLOR_BLACK);
    EXPECT_EQ(board.GetCell(0, 0), COLOR_BLACK);
    // Writing one colour must clear the other's bit, or the square would belong to both.
    EXPECT_EQ(board.White() & 1, 0u);
    board.SetCell(0, 0, 0);
    EXPECT_EQ(board.GetCell(0, 0), 0);
    BoardCells cells{};
    cells[5] = COLOR_WHITE;
    board.LoadCells(cells);
    EXPECT_EQ(board.White(), 1ull << 5);
    // LoadCells does not recompute the flag: it is still 1 from SetStartPosition, although the
    // board now holds a single disc.
    EXPECT_EQ(board.GetStartFlag(), 1);
    // The list still describes the board before the cell changes, so it has to be rebuilt before
    // anything relies on it.
    board.RebuildEmptyList();
    ExpectListConsistent(board);
}

// Walks every line to the given depth with undoable moves along the empty list and
// checks that each undo restores bitboards and list order exactly.
uint64_t BoardPerft(CReversiBoard& board, int colour, int depth, bool& ok) {
    if (depth == 0) return 1;
    const uint64_t black = board.Black(), white = board.White();
    const auto before = ListSquares(board);
    uint64_t leaves = 0;
    bool moved = false;
    // The walk follows the list while moves unlink and relink its nodes. It works only because
    // each undo puts n back between its old neighbours before n->next is read.
    for (EmptyNode* n = board.head.next; n != &board.tail; n = n->next) {
        BoardUndo undo;
        if (!board.PlayMoveUndoable(n->square, colour, undo)) {
            board.UndoMove(undo); // a refused move's record restores nothing wrong
            continue;
        }
        moved = true;
        leaves += BoardPerft(board, OpponentColour(colour), depth - 1, ok);
        board.UndoMove(undo);
        // The result goes through a flag, because ASSERT macros cannot be used in a function that
        // returns a value.
        if (board.Black() != black || board.White() != white || ListSquares(board) != before) ok = false;
    }
    if (moved) return leaves;
    // Here P is the opponent, since the question is whether the other side can move. If it cannot,
    // the game is over and counts as one leaf; otherwise the pass uses up one ply.
    const uint64_t P = colour == COLOR_BLACK ? white : black;
    const uint64_t O = colour == COLOR_BLACK ? black : white;
    if (!ReferenceMoves(P, O)) return 1;
    return BoardPerft(board, OpponentColour(colour), depth - 1, ok);
}

TEST_F(ReversiBoardTest, UndoRestoresPositionAndListOrder) {
    CReversiBoard board;
    board.SetStartPosition();
    bool ok = true;
    // This is the same leaf count that the flip kernels must reach at depth 6.
    EXPECT_EQ(BoardPerft(board, COLOR_BLACK, 6, ok), 8200u);
    EXPECT_TRUE(ok);
    ExpectListConsistent(board);

    // Deep positions with passes: random games, then a shallow walk.
    std::mt19937_64 rng(0x5EED0202);
    for (int i = 0; i < 40; ++i) {
        const auto pos = enginetest::RandomGamePosition(rng, 40 + i % 20);
        board.SetBitboards(&pos.P, &pos.O);
        // The leaf count is ignored here; only the restore check in ok matters. Crowded and nearly
        // empty late boards make passes more likely than the opening does.
        BoardPerft(board, COLOR_BLACK, 4, ok);
        ASSERT_TRUE(ok);
        ExpectListConsistent(board);
    }
}

TEST_F(ReversiBoardTest, UndoRecordIsFilledForRefusedMoves) {
    CReversiBoard board;
    board.SetStartPosition();
    BoardUndo undo{};
    EXPECT_EQ(board.PlayMoveUndoable(27, COLOR_BLACK, undo), 0); // occupied
    // The record is written before the move is judged, so the caller may undo without looking at
    // the return value.
    EXPECT_EQ(undo.black, kStartBlack);
    EXPECT_EQ(undo.white, kStartWhite);
    EXPECT_EQ(undo.node, &board.nodes[27]);
    EXPECT_EQ(undo.blackCount, 2);
    EXPECT_EQ(undo.whiteCount, 2);
    const auto before = ListSquares(board);
    board.UndoMove(undo); // must not link the occupied square into the list
    EXPECT_EQ(ListSquares(board), before);
    ExpectListConsistent(board);

    ASSERT_EQ(board.PlayMoveUndoable(37, COLOR_BLACK, undo), 1);
    // The counts in the record are those before the move, although black has four discs by now.
    EXPECT_EQ(undo.blackCount, 2);
    board.UndoMove(undo);
    EXPECT_EQ(ListSquares(board), before);
}

} // namespace
