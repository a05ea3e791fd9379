/*
 * Checks the read side of the opening book: lookups by disc position, by move line, by candidate
 * move and by board. The tests store lines in book 0 with AddBookLine, replay lines into disc sets
 * with PositionOf, and compare the answers with the stored nodes and values. A position may be
 * stored in another orientation than the one asked for, so several tests ask with turned or
 * mirrored boards. They share the global book and g_BookOptions. To work without an index, a test
 * clears indexOn first and calls BuildPositionIndex afterwards, which then leaves no buckets.
 */
#include <gtest/gtest.h>

#include "shared/engine/MoveGen.h"
#include "tests/book/BookTestSupport.h"

using namespace booktest;

namespace {

using BookLookup = BookTest;

// Replays a line into the disc sets it leads to. Exactly 64 entries are copied, so the vector must
// hold at least that many, however few moves the line has.
BoardPlanes PositionOf(const std::vector<uint8_t>& line) {
    MoveList list;
    std::copy(line.begin(), line.begin() + 64, list.data());
    BoardPlanes planes;
    MovesToPlanes(list, planes);
    return planes;
}

TEST_F(BookLookup, PositionStoredOnlyRotatedIsFoundWithItsCode) {
    AddBookLine(0, 0, Line("f5d6c3").data(), 0);
    const uint32_t node = Find("f5d6c3");
    const BoardPlanes p = PositionOf(Line("f5d6c3"));
    // 9 lies outside the codes 0 to 3, so a lookup that finds the node but leaves the code
    // unwritten fails the check below.
    uint8_t code = 9;
    EXPECT_EQ(LookupBookPosition(0, p.black, p.white, COLOR_BLACK, &code), node);
    EXPECT_EQ(code, 0);
    // The board is mapped by s and the reported code must be that same s. The maps are their own
    // inverses, so one code serves in both directions. With s = 1, for example, the disc on C3
    // (18) is asked for on F6 (45).
    for (int s = 1; s < 4; ++s) {
        code = 9;
        EXPECT_EQ(LookupBookPosition(0, MapBitboard(s, p.black), MapBitboard(s, p.white), COLOR_BLACK, &code), node);
        EXPECT_EQ(code, s);
    }
    // The wrong last mover is another position.
    EXPECT_EQ(LookupBookPosition(0, p.black, p.white, COLOR_WHITE, &code), 0u);
}

// The copy holds the disc sets as they were given, whichever symmetry found the
// node; a position not found leaves it alone.
TEST_F(BookLookup, TheCopyBufferTakesTheDiscSetsAsGiven) {
    AddBookLine(0, 0, Line("f5d6c3").data(), 0);
    const BoardPlanes p = PositionOf(Line("f5d6c3"));
    const struct {
        const char* name;
        int symmetry;
        int lastMover;
        bool found;
    } rows[] = {
        {"unchanged", 0, COLOR_BLACK, true},
        {"half turn", 1, COLOR_BLACK, true},
        {"A1-H8", 2, COLOR_BLACK, true},
        {"H1-A8", 3, COLOR_BLACK, true},
        {"other last mover", 0, COLOR_WHITE, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const uint64_t black = MapBitboard(r.symmetry, p.black), white = MapBitboard(r.symmetry, p.white);
        uint8_t copy[32];
        // Both buffers start as 0xAA, so a failed lookup that wrote even a zero into the copy
        // would show up as a difference.
        std::fill(std::begin(copy), std::end(copy), uint8_t{0xAA});
        EXPECT_EQ(LookupBookPosition(0, black, white, r.lastMover, nullptr, copy) != 0, r.found);
        uint8_t expected[32];
        std::fill(std::begin(expected), std::end(expected), uint8_t{0xAA});
        if (r.found) {
            // The copy is four lanes of eight bytes, lowest byte first: the black discs, the
            // number 1, the white discs, the number 2. Byte 8 is therefore 1, byte 24 is 2, and
            // the seven bytes after each of them are zero.
            const uint64_t lanes[4] = {black, 1, white, 2};
            for (int lane = 0; lane < 4; ++lane)
                for (int i = 0; i < 8; ++i) expected[8 * lane + i] = static_cast<uint8_t>(lanes[lane] >> (8 * i));
        }
        EXPECT_TRUE(std::equal(std::begin(copy), std::end(copy), std::begin(expected)));
    }
}

TEST_F(BookLookup, QuickLookupSkipsTheReplayAndExactOneDoesNot) {
    for (const char* text : {"f5d6c3d3c4f4", "f5f6e6f4e3c5", "f5d6c5f4e3f6", "f5f4e3f6d3"})
        AddBookLine(0, 0, Line(text).data(), 0);
    // Swapping a black and a white disc of one column keeps the occupied squares and the
    // byte sum of black; one bucket puts every position on the same chain.
    BuildPositionIndex(0, 1);
    // Counts the swapped positions that reach the quick lookup. Without it the test would pass
    // even if the loops never found a pair to try.
    int tried = 0;
    for (const char* text : {"f5d6c3d3c4f4", "f5f6e6f4e3c5", "f5d6c5f4e3f6", "f5f4e3f6d3"}) {
        const BoardPlanes p = PositionOf(Line(text));
        // Two characters make one move, so the last move of a six-move text is entry 12 / 2 - 1 =
        // 5. Its top bit is set for black and clear for white.
        const int lastMover = (Line(text)[std::string(text).size() / 2 - 1] & 0x80) ? COLOR_BLACK : COLOR_WHITE;
        for (int r = 0; r < 8; ++r)
            for (int r2 = 0; r2 < 8; ++r2)
                for (int c = 0; c < 8; ++c) {
                    // Both squares lie in column c, so their bits have the same weight within
                    // their row bytes. In column D, for example, black loses 8 in one row and
                    // gains 8 in the other, which leaves its byte sum unchanged. Equal rows drop
                    // out below, because one square cannot be both black and white.
                    const uint64_t up = Bit(r * 8 + c), down = Bit(r2 * 8 + c);
                    if (!(p.black & up) || !(p.white & down)) continue;
                    const uint64_t black = p.black ^ up ^ down, white = p.white ^ up ^ down;
                    EXPECT_EQ(FindPositionExact(0, black, white, lastMover), 0u) << text;
                    if (LookupBookPosition(0, black, white, lastMover, nullptr)) continue; // itself a book position
                    EXPECT_NE(FindPositionQuick(0, black, white, lastMover), 0u) << text;
                    ++tried;
                }
    }
    ASSERT_GT(tried, 0) << "no line gave a swappable pair";
}

// Stored values are from black's side, so white sees 1500 as -1500 and -800 as 800. The candidates
// are D6 (43), F6 (45) and F4 (29). F4 is not in the book: its value is overwritten with the
// missing-move constant, while its mark keeps the 7 it came with.
TEST_F(BookLookup, BookMovesForWhiteAreNegatedAndMissingOnesKeepTheirMark) {
    AddBookLine(0, 1500, Line("f5d6").data(), 0);
    AddBookLine(0, -800, Line("f5f6").data(), 0);
    SetBookNodeMove(Find("f5d6"), static_cast<uint8_t>(ReadBookNode(0, Find("f5d6")).move | kBookMoveEvaluated));
    const uint8_t candidates[] = {43, 45, 29};
    int16_t values[3];
    uint8_t marks[3] = {7, 7, 7};
    CReversiBook::GetBookMoves(0, nullptr, Line("f5").data(), candidates, 3, COLOR_WHITE, values, marks);
    EXPECT_EQ(values[0], -1500);
    EXPECT_EQ(marks[0], kBookMoveEvaluated);
    EXPECT_EQ(values[1], 800);
    EXPECT_EQ(marks[1], 0);
    EXPECT_EQ(values[2], kBookNoCandidateValue);
    EXPECT_EQ(marks[2], 7);
    // A game from an explicit standard start board is the same game.
    BoardCells start;
    BitboardsToCells(kStartBlack, kStartWhite, start);
    CReversiBook::GetBookMoves(0, &start, Line("f5").data(), candidates, 3, COLOR_WHITE, values, marks);
    EXPECT_EQ(values[0], -1500);
    // The same answers without an index, by walking the tree.
    g_BookOptions.indexOn = 0;
    // Must follow the change of indexOn, since the rebuild is what drops the buckets.
    BuildPositionIndex(0, kBucketsSmall);
    CReversiBook::GetBookMoves(0, nullptr, Line("f5").data(), candidates, 3, COLOR_WHITE, values, marks);
    EXPECT_EQ(values[0], -1500);
    EXPECT_EQ(values[1], 800);
    EXPECT_EQ(values[2], kBookNoCandidateValue);
}

TEST_F(BookLookup, EvaluatedLeafCutStopsAtInexactLeaves) {
    // f5 f6 e6 f4 is a leaf whose move e3 reaches the position stored through
    // f5 f4 e3 f6 e6.
    AddBookLine(0, 2000, Line("f5f4e3f6e6").data(), 0);
    // Stored without a child, so E3 (20) is not linked below this node. The answer of 2000 can
    // come only from recognising the position that the move reaches.
    AddBookLine(0, 750, Line("f5f6e6f4").data(), 0);
    const uint8_t candidates[] = {20};
    int16_t value = 0;
    uint8_t mark = 0;
    // The same request is repeated under changing options. A missing candidate overwrites value,
    // so an earlier 2000 cannot pass for a new answer.
    auto ask = [&] {
        CReversiBook::GetBookMoves(0, nullptr, Line("f5f6e6f4").data(), candidates, 1, COLOR_BLACK, &value, &mark);
        return value;
    };
    EXPECT_EQ(ask(), 2000);
    // With the cut on, a leaf valued 750 counts as inexact and its moves are not looked up,
    // although the position after E3 is still stored.
    g_BookOptions.evaluatedLeafCut = 1;
    EXPECT_EQ(ask(), kBookNoCandidateValue);
    SetBookNodeValue(Find("f5f6e6f4"), 1000); // an exact result: looked up normally
    EXPECT_EQ(ask(), 2000);
}

TEST_F(BookLookup, BookValueAndMemorySavingMode) {
    AddBookLine(0, 1234, Line("f5d6c3").data(), 0);
    AddBookLine(0, -250, Line("f5d6c3d3").data(), 0);
    const BoardPlanes p = PositionOf(Line("f5d6c3"));
    EXPECT_EQ(GetBookValue(0, p.black, COLOR_BLACK, p.white, COLOR_WHITE), 1234);
    // The two disc sets may come in either order, as each is passed with its colour. The value is
    // not negated for white.
    EXPECT_EQ(GetBookValue(0, p.white, COLOR_WHITE, p.black, COLOR_BLACK), 1234);
    EXPECT_EQ(GetBookValue(0, kStartBlack, COLOR_BLACK, kStartWhite, COLOR_WHITE), 0); // the root
    const BoardPlanes q = PositionOf(Line("f5f6"));
    EXPECT_EQ(GetBookValue(0, q.black, COLOR_BLACK, q.white, COLOR_WHITE), kBookNoNodeValue);

    // The node numbers are taken while the index exists. Dropping it must leave the nodes in
    // place, so walking the tree has to give the same numbers, whereas GetBookValue finds nothing
    // without buckets, not even the root.
    const uint32_t black3 = Find("f5d6c3"), white4 = Find("f5d6c3d3");
    g_BookOptions.indexOn = 0;
    BuildPositionIndex(0, kBucketsSmall);
    EXPECT_EQ(GetBucketCount(0), 0u);
    EXPECT_EQ(GetBookValue(0, p.black, COLOR_BLACK, p.white, COLOR_WHITE), kBookNoNodeValue);
    EXPECT_EQ(GetBookValue(0, kStartBlack, COLOR_BLACK, kStartWhite, COLOR_WHITE), kBookNoNodeValue);
    EXPECT_EQ(Find("f5d6c3"), black3);
    EXPECT_EQ(Find("f5d6c3d3"), white4);
    // The half turn maps a square to 63 minus its number: C4 26 to 37, E3 20 to 43, F6 45 to 18.
    // That is f5 d6 c3.
    EXPECT_EQ(Find("c4e3f6"), black3); // the rotated game
    EXPECT_EQ(Find(""), GetBookRoot(0));
}

TEST_F(BookLookup, PositionPathFollowsARotatedBoard) {
    AddBookLine(0, 0, Line("f5d6c3").data(), 0);
    AddBookLine(0, 0, Line("f5f6e6").data(), 0);
    const BoardPlanes p = PositionOf(Line("f5d6c3"));
    BoardCells rotated;
    BitboardsToCells(MapBitboard(1, p.black), MapBitboard(1, p.white), rotated);
    uint8_t line[64];
    // The board is the half turn of the stored position, with white to move after black's third
    // move. The node returned is the stored one, but the path is written in the orientation of the
    // board passed in.
    EXPECT_EQ(FindBookPositionPath(GetBookRoot(0), rotated, COLOR_WHITE, 7, 0, line), Find("f5d6c3"));
    const auto want = Line("c4e3f6");
    // Four entries for three moves: the entry after the last move is compared too.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(line[i], want[i]) << i;
    // The wrong side to move is not that node.
    EXPECT_EQ(FindBookPositionPath(GetBookRoot(0), rotated, COLOR_BLACK, 7, 0, line), 0u);
}

} // namespace
