/*
 * Checks move generation, potential mobility and the replay of stored move lists into boards. The
 * portable, AVX2, dispatched and paired generators must agree with a slow reference scan over
 * random positions. The replay tests build short lists by hand and pin down which entries are
 * skipped, when a replay ends, and that the return value is the number of empty squares left. The
 * fixture fills the engine tables before every test.
 */
#include "shared/engine/MoveGen.h"
#include "shared/engine/CpuProbe.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

using enginetest::ReferenceMoves;

namespace {

class MoveGenTest : public ::testing::Test {
protected:
    void SetUp() override { enginetest::EnsureTables(); }
};

MoveList ListOf(std::initializer_list<uint8_t> bytes) {
    MoveList list;
    // Filling the whole array with the end marker first terminates the list after the last given
    // move, and makes an empty argument an empty list.
    std::memset(list.data(), kMoveListEnd, sizeof list);
    int i = 0;
    for (uint8_t b : bytes) list[i++] = b;
    return list;
}

TEST_F(MoveGenTest, AllFormsMatchReference) {
    std::mt19937_64 rng(0x5EED0101);
    const bool avx2 = CpuAvx2Enabled();
    for (int i = 0; i < 20000; ++i) {
        const auto pos = i % 2 ? enginetest::RandomPosition(rng) : enginetest::RandomGamePosition(rng, i % 61);
        const uint64_t expected = ReferenceMoves(pos.P, pos.O);
        ASSERT_EQ(LegalMovesPortable(pos.P, pos.O), expected);
        ASSERT_EQ(LegalMoves(pos.P, pos.O), expected);
        ASSERT_EQ(SelectLegalMoves()(pos.P, pos.O), expected);
        // The dispatched forms above choose for themselves; the AVX2 form is called directly and
        // needs the processor check here.
        if (avx2) {
            ASSERT_EQ(LegalMovesAvx2(pos.P, pos.O), expected) << pos.P << " " << pos.O;
        }
    }
}

TEST_F(MoveGenTest, PairComputesBothPositions) {
    std::mt19937_64 rng(0x5EED0102);
    for (int i = 0; i < 5000; ++i) {
        const auto a = enginetest::RandomPosition(rng);
        const auto b = enginetest::RandomGamePosition(rng, i % 61);
        // Lane 0 is the opponent, lane 2 the player.
        const BoardPlanes pa{a.O, COLOR_BLACK, a.P, COLOR_WHITE};
        const BoardPlanes pb{b.O, COLOR_BLACK, b.P, COLOR_WHITE};
        uint64_t ma = 0, mb = 0;
        // The two positions come from different generators, so swapped or mixed results would not
        // match the reference.
        LegalMovesPair(&pa, &ma, &pb, &mb);
        ASSERT_EQ(ma, ReferenceMoves(a.P, a.O));
        ASSERT_EQ(mb, ReferenceMoves(b.P, b.O));
    }
}

TEST_F(MoveGenTest, StartMovesInAscendingOrder) {
    uint8_t list[64];
    const uint64_t black = kStartBlack, white = kStartWhite;
    // The return value is the number of moves. Squares count along the rows from A1, so F5 is 4 *
    // 8 + 5 = 37.
    ASSERT_EQ(GetMoveList(list, &black, &white), 4);
    EXPECT_EQ(list[0], 19); // D3
    EXPECT_EQ(list[1], 26); // C4
    EXPECT_EQ(list[2], 37); // F5
    EXPECT_EQ(list[3], 44); // E6
}

TEST_F(MoveGenTest, PotentialMobility) {
    std::mt19937_64 rng(0x5EED0103);
    for (int i = 0; i < 5000; ++i) {
        const auto pos = enginetest::RandomPosition(rng);
        ASSERT_EQ(PotentialMobilityDiff(&pos.P, &pos.O), -PotentialMobilityDiff(&pos.O, &pos.P));
        // Empty squares next to a disc of X, where a disc on an edge row gives no
        // vertical neighbours, one on an edge column no horizontal ones, and one on any
        // edge no diagonal ones.
        auto count = [&](uint64_t X) {
            uint64_t marked = 0;
            for (int q = 0; q < 64; ++q) {
                if (!(X >> q & 1)) continue;
                const int r = q / 8, c = q % 8;
                const bool edgeRow = r == 0 || r == 7, edgeCol = c == 0 || c == 7;
                for (int dr = -1; dr <= 1; ++dr) {
                    for (int dc = -1; dc <= 1; ++dc) {
                        if ((dr == 0 && dc == 0) || (dr == 0 && edgeCol) || (dc == 0 && edgeRow) ||
                            (dr != 0 && dc != 0 && (edgeRow || edgeCol)))
                            continue;
                        const int nr = r + dr, nc = c + dc;
                        if (nr >= 0 && nr < 8 && nc >= 0 && nc < 8) marked |= 1ull << (nr * 8 + nc);
                    }
                }
            }
            // Marking bits in a mask counts an empty square once, however many discs touch it.
            // Occupied squares are removed at the end.
            return std::popcount(marked & ~(pos.P | pos.O));
        };
        // A side's potential moves lie next to the other side's discs, so the opponent's count
        // enters with a plus sign.
        ASSERT_EQ(PotentialMobilityDiff(&pos.P, &pos.O), count(pos.O) - count(pos.P));
    }
}

TEST_F(MoveGenTest, ReplayOfEmptyListIsTheStart) {
    BoardPlanes planes{};
    EXPECT_EQ(MovesToPlanes(ListOf({}), planes), 60);
    EXPECT_EQ(planes.black, kStartBlack);
    EXPECT_EQ(planes.white, kStartWhite);
    EXPECT_EQ(planes.blackColour, 1u);
    EXPECT_EQ(planes.whiteColour, 2u);

    BoardCells cells{};
    // A null start means the standard starting position.
    EXPECT_EQ(MovesToCells(nullptr, ListOf({}), cells), 60);
    EXPECT_EQ(IsStartCells(&cells, COLOR_BLACK), 1);
}

TEST_F(MoveGenTest, ReplaySkipsMovesThatFlipNothing) {
    // F5 (black), then A1 for white, which flips nothing, then D6 (white) and C3 (black).
    const MoveList list = ListOf({MoveByte(37, 1), MoveByte(0, 2), MoveByte(43, 2), MoveByte(18, 1)});
    BoardCells cells{};
    const int empties = MovesToCells(nullptr, list, cells);
    const MoveList without = ListOf({MoveByte(37, 1), MoveByte(43, 2), MoveByte(18, 1)});
    BoardCells expected{};
    EXPECT_EQ(MovesToCells(nullptr, without, expected), empties);
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(cells[0], 0);
    // Three of the four moves count: 60 - 3.
    EXPECT_EQ(empties, 57);
}

TEST_F(MoveGenTest, ReplayIgnoresBytesOffTheBoardAndStopsAfterSixtyMoves) {
    // Bytes 64..127 name no square; a buffer with no end byte stops after 60 moves.
    MoveList list;
    std::memset(list.data(), 0x7F, sizeof list);
    list[0] = MoveByte(37, 1);
    BoardPlanes planes{};
    EXPECT_EQ(MovesToPlanes(list, planes), 59);
    EXPECT_EQ(planes.black, kStartBlack | (1ull << 36) | (1ull << 37));

    // Occupied squares are not played again.
    const MoveList again = ListOf({MoveByte(37, 1), MoveByte(37, 2), MoveByte(36, 2)});
    EXPECT_EQ(MovesToPlanes(again, planes), 59);
    EXPECT_EQ(planes.white, 1ull << 27);
}

TEST_F(MoveGenTest, ReplayFromGivenStart) {
    BoardCells start{};
    start[0] = COLOR_BLACK;
    start[1] = COLOR_WHITE;
    BoardCells out{};
    // Two discs leave 62 empties. C1 closes the run over B1, which turns black, and 61 remain.
    EXPECT_EQ(MovesToCells(&start, ListOf({MoveByte(2, 1)}), out), 61);
    EXPECT_EQ(out[1], COLOR_BLACK);
    EXPECT_EQ(out[2], COLOR_BLACK);
    // An empty list from a given start returns that start.
    EXPECT_EQ(MovesToCells(&start, ListOf({}), out), 62);
    EXPECT_EQ(out, start);
}

TEST_F(MoveGenTest, CellsToRowsAndStartTest) {
    BoardCells cells{};
    BitboardsToCells(kStartBlack, kStartWhite, cells);
    uint8_t black[8], white[8];
    CellsToRows(cells, black, white);
    for (int r = 0; r < 8; ++r) {
        // Row r is byte r of the bitboard, with column A in the lowest bit.
        EXPECT_EQ(black[r], static_cast<uint8_t>(kStartBlack >> (8 * r)));
        EXPECT_EQ(white[r], static_cast<uint8_t>(kStartWhite >> (8 * r)));
    }
    EXPECT_EQ(IsStartCells(&cells, COLOR_BLACK), 1);
    // The same discs with white to move do not count as the start.
    EXPECT_EQ(IsStartCells(&cells, COLOR_WHITE), 0);
    EXPECT_EQ(IsStartCells(nullptr, COLOR_BLACK), 1);
    cells[0] = COLOR_WHITE;
    EXPECT_EQ(IsStartCells(&cells, COLOR_BLACK), 0);
}

} // namespace
