/*
 * Checks the counting of discs that can no longer be turned, from the lookup tables up to the list
 * made for display. The edge table is compared with its recursive line evaluation, and the
 * portable counter with the AVX2 one and with an exhaustive search of all continuations. The
 * counters take the board's head besides the two bitboards, so a test sets the board to the same
 * position before counting. Square 0 is bit 0 and each row is one byte. The random tests use fixed
 * seeds, so a failing position comes up again on the next run.
 */
#include "shared/engine/StableDiscs.h"
#include "shared/engine/CpuProbe.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

using enginetest::ReferenceFlips;
using enginetest::ReferenceMoves;

namespace {

class StableDiscsTest : public ::testing::Test {
protected:
    // Runs before each test body, because the tests read the tables directly.
    void SetUp() override { enginetest::EnsureTables(); }
};

// One edge line as 8-bit masks: p and o are the discs of the two sides, with the corners at bits 0
// and 7, and stable is the part of p that must be found stable.
struct EdgeCase {
    const char* name;
    int p, o, stable;
};

// A disc on a line with gaps counts when an unbroken run of its own colour joins it to a corner:
// 0x07 gives all three discs, while 0x06 next to an opponent on 0x01 gives none. Masks that share
// a bit describe no real line and hold 0.
TEST_F(StableDiscsTest, EdgeTableValues) {
    const EdgeCase cases[] = {
        {"corner alone", 0x01, 0x00, 0x01},
        {"cell one alone", 0x02, 0x00, 0x00},
        {"both corners", 0x81, 0x00, 0x81},
        {"run from corner", 0x07, 0x00, 0x07},
        {"opponent corner blocks nothing", 0x06, 0x01, 0x00},
        {"own run behind opponent corner", 0x0E, 0x01, 0x00},
        {"overlap", 0x03, 0x01, 0x00},
    };
    for (const auto& c : cases) EXPECT_EQ(EdgeStableTable[c.p][c.o], c.stable) << c.name;
    // 255 - p is the complement of p, so the line has no empty cell and nothing on it can be
    // turned.
    for (int p = 0; p < 256; ++p) ASSERT_EQ(EdgeStableTable[p][255 - p], p) << "full line " << p;
}

TEST_F(StableDiscsTest, TableEqualsRecursiveLineEvaluation) {
    for (int p = 0; p < 256; ++p) {
        for (int o = 0; o < 256; ++o) {
            // Each cell is empty, p or o, which leaves 3^8 = 6561 of the 65536 pairs to compare.
            if (p & o) continue;
            ASSERT_EQ(EdgeStableLine(p, o, p), EdgeStableTable[p][o]) << p << " " << o;
        }
    }
    EXPECT_EQ(EdgeStableLine(0x01, 0x00, 0x01), 0x01);
    EXPECT_EQ(EdgeStableLine(0x80, 0x00, 0xFF), 0x80);
    EXPECT_EQ(EdgeStableLine(0x02, 0x00, 0x02), 0x00);
    // The third argument limits which discs are asked about: with 0x02 only bit 1 of the table's
    // answer may come back.
    EXPECT_EQ(EdgeStableLine(0x03, 0x80, 0x02), EdgeStableTable[0x03][0x80] & 0x02);
}

// The column tables spread a line's 8 bits over a board column: 0x81 in column H becomes squares 7
// and 63. Each Full mask is the complement of the line that its index bit names, so bit 0 of the
// row index clears the first row.
TEST_F(StableDiscsTest, ColumnSpreadsAndLineMasks) {
    EXPECT_EQ(EdgeStableColumnA[0x01][0], 1ull);
    EXPECT_EQ(EdgeStableColumnH[0x81][0], (1ull << 7) | (1ull << 63));
    // Square 0 lies on row 0 (bit 0), column 0 (bit 8), anti-diagonal 0 (bit 16) and diagonal 7
    // (bit 32 + 7 = 39). The last two agree with the diagonal masks checked below.
    EXPECT_EQ(LineMembership[0], (1ull << 0) | (1ull << 8) | (1ull << 16) | (1ull << 39));
    EXPECT_EQ(FullRowMask[0x01], ~0xFFull);
    EXPECT_EQ(FullColumnMask[0x80], ~0x8080808080808080ull);
    EXPECT_EQ(FullAntiDiagonalMask[1], ~1ull);
    EXPECT_EQ(FullDiagonalMask[1 << 7], ~0x8040201008040201ull);
}

TEST_F(StableDiscsTest, CutThresholds) {
    // 49000 fills indexes 0 to 3 and 48 to 63. Between them the values never fall, going from 2000
    // at index 4 to 31000 at 40 to 47.
    const int expected[64] = {49000, 49000, 49000, 49000, 2000,  3000,  4000,  5000,  6000,  7000,  9000,  10000, 11000,
                              12000, 13000, 14000, 15000, 16000, 17000, 18000, 19000, 20000, 21000, 22000, 23000, 23000,
                              24000, 24000, 25000, 25000, 26000, 26000, 27000, 27000, 28000, 28000, 29000, 29000, 30000,
                              30000, 31000, 31000, 31000, 31000, 31000, 31000, 31000, 31000, 49000, 49000, 49000, 49000,
                              49000, 49000, 49000, 49000, 49000, 49000, 49000, 49000, 49000, 49000, 49000, 49000};
    for (int e = 0; e < 64; ++e) EXPECT_EQ(STABILITY_CUT_THRESHOLD[e], expected[e]) << e;
}

// Returns the portable count and, where the processor allows, checks that the AVX2 count equals
// it. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
int CountBoth(const CReversiBoard& board, uint64_t P, uint64_t O) {
    const int portable = CountStableDiscs(&board.head, P, O);
    if (CpuAvx2Enabled()) {
        EXPECT_EQ(CountStableDiscsAvx2(&board.head, P, O), portable) << P << " " << O;
    }
    return portable;
}

TEST_F(StableDiscsTest, CounterOnSpecialBoards) {
    CReversiBoard board;
    board.SetStartPosition();
    EXPECT_EQ(CountBoth(board, kStartBlack, kStartWhite), 0);
    EXPECT_EQ(CountBoth(board, kStartWhite, kStartBlack), 0);

    if (CpuAvx2Enabled()) {
        const uint64_t P = 0x0123456789ABCDEFull;
        // On a full board every disc of P is stable. The null list shows that this case is settled
        // without reading any empty square.
        EXPECT_EQ(CountStableDiscsAvx2(nullptr, P, ~P), std::popcount(P));
    }

    // One empty square: every disc whose four lines avoid it is counted.
    std::mt19937_64 rng(0x5EED0301);
    for (int i = 0; i < 200; ++i) {
        const int hole = static_cast<int>(rng() % 64);
        const uint64_t P = rng() & ~(1ull << hole), O = ~P & ~(1ull << hole);
        board.SetBitboards(&P, &O);
        const int r = hole / 8, c = hole % 8;
        uint64_t clear = 0;
        for (int s = 0; s < 64; ++s) {
            const int sr = s / 8, sc = s % 8;
            // Keeps squares that share no row, column or diagonal with the hole. With the hole on
            // 0, square 10 (row 1, column 2) qualifies, but square 9 lies on its diagonal and does
            // not.
            if (sr != r && sc != c && sr - sc != r - c && sr + sc != r + c) clear |= 1ull << s;
        }
        // Only a lower bound, because discs on a line through the hole can be stable as well, for
        // instance in a run from a corner.
        EXPECT_GE(CountBoth(board, P, O), std::popcount(P & clear));
    }
}

TEST_F(StableDiscsTest, PortableEqualsAvx2OnRandomPositions) {
    if (!CpuAvx2Enabled()) GTEST_SKIP() << "processor without AVX2/BMI2";
    std::mt19937_64 rng(0x5EED0302);
    CReversiBoard board;
    for (int i = 0; i < 20000; ++i) {
        auto pos = i % 2 ? enginetest::RandomPosition(rng) : enginetest::RandomGamePosition(rng, 20 + i % 41);
        if ((pos.P | pos.O) == ~0ull) pos.O &= ~(1ull << (rng() % 64)); // the list must hold a square
        board.SetBitboards(&pos.P, &pos.O);
        ASSERT_EQ(CountStableDiscsAvx2(&board.head, pos.P, pos.O), CountStableDiscs(&board.head, pos.P, pos.O))
            << pos.P << " " << pos.O;
        // The board is not set again, since swapping the sides leaves the same squares empty.
        ASSERT_EQ(CountStableDiscsAvx2(&board.head, pos.O, pos.P), CountStableDiscs(&board.head, pos.O, pos.P));
    }
}

// Discs of P that no continuation of legal play (passes included) ever turns over.
uint64_t TrulyStable(uint64_t P, uint64_t O, bool pMoves, bool passed = false) {
    const uint64_t mover = pMoves ? P : O, other = pMoves ? O : P;
    uint64_t moves = ReferenceMoves(mover, other);
    // A side without a move passes. Two passes in a row end the game, and whatever P holds then
    // has survived.
    if (!moves) return passed ? P : TrulyStable(P, O, !pMoves, true);
    uint64_t stable = P;
    // Takes the moves from the lowest bit up and keeps only discs that survive every branch, so
    // the loop can stop once none are left.
    for (; moves && stable; moves &= moves - 1) {
        const uint64_t f = ReferenceFlips(std::countr_zero(moves), mover, other);
        if (pMoves)
            stable &= TrulyStable(P | f, O & ~f, false);
        else
            stable &= ~f & TrulyStable(P & ~f, O | f, true);
    }
    return stable;
}

TEST_F(StableDiscsTest, CounterNeverExceedsTrueStability) {
    std::mt19937_64 rng(0x5EED0303);
    CReversiBoard board;
    int positive = 0;
    for (int i = 0; i < 300; ++i) {
        // The search has no depth limit and remembers no positions, so it is affordable only when
        // the board is nearly full.
        const auto pos = enginetest::RandomGamePosition(rng, 57 + i % 3);
        if ((pos.P | pos.O) == ~0ull) continue;
        board.SetBitboards(&pos.P, &pos.O);
        const int counted = CountBoth(board, pos.P, pos.O);
        const int truth = std::popcount(TrulyStable(pos.P, pos.O, true) & pos.P);
        // The counter may miss stable discs, but it must not count one that some line of play can
        // turn.
        ASSERT_LE(counted, truth) << pos.P << " " << pos.O;
        positive += counted > 0;
    }
    // A counter that always returned 0 would pass the bound above, so at least one position has to
    // give a positive count.
    EXPECT_GT(positive, 0);
}

TEST_F(StableDiscsTest, DisplayMarking) {
    CReversiBoard board;
    uint8_t squares[64];

    const uint64_t corners = (1ull << 0) | (1ull << 63), others = (1ull << 7) | (1ull << 56);
    board.SetBitboards(&corners, &others);
    // Stable discs of both colours are listed together, in rising order of square.
    ASSERT_EQ(board.GetStableDiscs(squares), 4);
    EXPECT_EQ(squares[0], 0);
    EXPECT_EQ(squares[1], 7);
    EXPECT_EQ(squares[2], 56);
    EXPECT_EQ(squares[3], 63);

    board.SetStartPosition();
    EXPECT_EQ(board.GetStableDiscs(squares), 0);

    const uint64_t half = 0x00000000FFFFFFFFull, rest = ~half;
    board.SetBitboards(&half, &rest);
    EXPECT_EQ(board.GetStableDiscs(squares), 64);

    // A full first row of black: every disc on it is stable, nothing else is placed.
    const uint64_t row = 0xFFull, none = 0;
    board.SetBitboards(&row, &none);
    ASSERT_EQ(board.GetStableDiscs(squares), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(squares[i], i);
}

} // namespace
