/*
 * Checks the operations that work on whole parts of the book tree: evaluated marks, deletion,
 * pruning, line extension, the best-line listing and leaf counting. The tests build a small tree
 * in book 0 from lines that share their first moves, and pick up its nodes by line through Find.
 * Stored values are from black's view, 500 to a disc, so the sign flips where white's view counts.
 * Node 0 means no node.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/book/BookTestSupport.h"

using namespace booktest;

namespace {

using BookTreeOps = BookTest;

uint8_t MoveOf(uint32_t node) { return ReadBookNode(0, node).move; }

TEST_F(BookTreeOps, EvaluatedMarksByLevels) {
    AddBookLine(0, 0, Line("f5d6c3").data(), 0);
    AddBookLine(0, 0, Line("f5f6").data(), 0);
    const uint32_t f5 = Find("f5");
    // The level count includes the start node: 2 levels mark f5 itself and its replies d6 and f6,
    // while c3 on the third level stays unmarked. Clearing 1 level from f5 therefore leaves 2 of
    // the 3 marks.
    SetEvaluatedMarks(f5, 2);
    EXPECT_EQ(CountEvaluatedMarks(GetBookRoot(0), 60), 3); // f5, d6, f6
    EXPECT_EQ(MoveOf(Find("f5d6c3")) & kBookMoveEvaluated, 0);
    ClearEvaluatedMarks(f5, 1);
    EXPECT_EQ(MoveOf(f5) & kBookMoveEvaluated, 0);
    EXPECT_NE(MoveOf(Find("f5d6")) & kBookMoveEvaluated, 0);
    EXPECT_EQ(CountEvaluatedMarks(GetBookRoot(0), 60), 2);
    ClearEvaluatedMarks(f5, 0); // no level: nothing
    EXPECT_EQ(CountEvaluatedMarks(GetBookRoot(0), 60), 2);
}

TEST_F(BookTreeOps, DeletesOnlyInexactLeavesInTheRange) {
    AddBookLine(0, 1000, Line("f5d6c3").data(), 0); // exact: stays
    AddBookLine(0, 751, Line("f5d6c5").data(), 0);  // inexact, black moved: seen +751
    AddBookLine(0, 0, Line("f5f6").data(), 0);
    AddBookLine(0, -1201, Line("f5f6e6f4").data(), 0);
    const uint32_t d6 = Find("f5d6");
    // Depth counts moves from the root and both ends belong to the range, so 3 to 3 reaches just
    // c3 and c5. Both 1000 and 751 lie in the value range; c3 stays because a multiple of 500
    // counts as exact.
    DeleteEvaluatedLeaves(GetBookRoot(0), 3, 3, 0, 1000);
    EXPECT_EQ(Find("f5d6c5"), 0u);
    EXPECT_NE(Find("f5d6c3"), 0u);
    // The second of two children went: the first is the direct child again.
    EXPECT_EQ(ReadBookNode(0, d6).flags & kBookChildCount, 1);
    EXPECT_EQ(GetBookChild(0, d6, 0), Find("f5d6c3"));
    // f5 f6 e6 f4 (white moved, seen +1201) is outside [0, 1000]; nodes with children stay.
    DeleteEvaluatedLeaves(GetBookRoot(0), 1, 4, 0, 1000);
    EXPECT_NE(Find("f5f6e6f4"), 0u);
    DeleteEvaluatedLeaves(GetBookRoot(0), 1, 4, 0, 2000);
    EXPECT_EQ(Find("f5f6e6f4"), 0u);
    EXPECT_NE(Find("f5f6e6"), 0u); // its parent became a leaf of value 0: exact
}

TEST_F(BookTreeOps, ExtendLineFollowsTheBestStoredMoves) {
    AddBookLine(0, 300, Line("f5d6c3").data(), 0);
    AddBookLine(0, 900, Line("f5d6c5").data(), 0);
    AddBookLine(0, 900, Line("f5d6c5f4").data(), 0);
    uint8_t out[64];
    // Black is to move after d6, so the larger value wins: c5 with 900 before c3 with 300.
    ASSERT_EQ(ExtendLineByBook(0, Line("f5d6").data(), out), 1);
    const auto want = Line("f5d6c5f4");
    // Five bytes are compared, four moves and the closing 255, so a line extended too far fails as
    // well.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]) << i;
    // Without a stored continuation the line comes back unchanged.
    ASSERT_EQ(ExtendLineByBook(0, Line("f5f6").data(), out), 1);
    EXPECT_EQ(out[2], 255);
}

TEST_F(BookTreeOps, BestLinesGridListsTheValueKeepingLines) {
    AddBookLine(0, 500, Line("f5d6c3").data(), 0);
    AddBookLine(0, 500, Line("f5d6c5").data(), 0);
    AddBookLine(0, -500, Line("f5d6c7").data(), 0);
    // The listing follows children whose value equals their parent's: with d6 at 500, c3 and c5
    // qualify and c7 at -500 drops out.
    SetBookNodeValue(Find("f5d6"), 500);
    char16_t* text = nullptr;
    EXPECT_EQ(ListBestLines(0, Line("f5d6").data(), 1, 0, &text), 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"---D6\n     \n");
    std::free(text);
    ASSERT_EQ(ListBestLines(0, Line("f5d6").data(), 2, 1, &text), 2);
    const std::u16string grid(text);
    std::free(text);
    EXPECT_NE(grid.find(u"---D6---C3"), std::u16string::npos) << std::string(grid.begin(), grid.end());
    EXPECT_NE(grid.find(u" --C5"), std::u16string::npos);
    EXPECT_NE(grid.find(u"F5D6C3"), std::u16string::npos);
    EXPECT_NE(grid.find(u"F5D6C5"), std::u16string::npos);
    EXPECT_EQ(grid.find(u"C7"), std::u16string::npos);
    EXPECT_EQ(ListBestLines(0, Line("f5f6").data(), 2, 0, &text), -1);
}

// Continuations of equal value branch off the first one: the connector runs up the
// column where the branch's move starts.
TEST_F(BookTreeOps, BestLinesConnectorRunsUpTheBranchColumn) {
    AddBookLine(0, 500, Line("f5d6c3").data(), 0);
    AddBookLine(0, 500, Line("f5d6c5").data(), 0);
    SetBookNodeValue(Find("f5d6"), 500);
    char16_t* text = nullptr;
    ASSERT_EQ(ListBestLines(0, Line("f5d6").data(), 2, 0, &text), 2);
    // A move takes five columns, so D6 fills columns 0 to 4 and its replies start at column 5. The
    // connector stands there, and the last branch leaves that column blank in its own row. Each
    // listed line takes two rows.
    EXPECT_EQ(std::u16string(text), u"---D6---C3\n"
                                    u"     |    \n"
                                    u"      --C5\n"
                                    u"          \n");
    std::free(text);
    ASSERT_EQ(ListBestLines(0, Line("f5d6").data(), 2, 1, &text), 2);
    EXPECT_EQ(std::u16string(text), u"---D6---C3  F5D6C3\n"
                                    u"     |            \n"
                                    u"      --C5  F5D6C5\n"
                                    u"                  \n");
    std::free(text);
    // A third branch passes through the blank of the second one.
    AddBookLine(0, 500, Line("f5d6c7").data(), 0);
    SetBookNodeValue(Find("f5d6"), 500);
    ASSERT_EQ(ListBestLines(0, Line("f5d6").data(), 2, 0, &text), 3);
    EXPECT_EQ(std::u16string(text), u"---D6---C3\n"
                                    u"     |    \n"
                                    u"     |--C5\n"
                                    u"     |    \n"
                                    u"      --C7\n"
                                    u"          \n");
    std::free(text);
}

TEST_F(BookTreeOps, PruneAtDepthRemovesWholeLevels) {
    AddBookLine(0, 0, Line("f5d6c3").data(), 0);
    AddBookLine(0, 0, Line("f5d6c5").data(), 0);
    AddBookLine(0, 0, Line("f5d6c7").data(), 0);
    AddBookLine(0, 0, Line("f5d6c5f4").data(), 0);
    const uint32_t d6 = Find("f5d6"), c3 = Find("f5d6c3"), c7 = Find("f5d6c7");
    // The middle one of three: the others keep their order.
    ASSERT_EQ(PruneBookAtDepth(Find("f5d6c5"), 0, nullptr), 1);
    ASSERT_EQ(ReadBookNode(0, d6).flags & kBookChildCount, 2);
    EXPECT_EQ(GetBookChild(0, d6, 0), c3);
    EXPECT_EQ(GetBookChild(0, d6, 1), c7);
    EXPECT_EQ(Find("f5d6c5f4"), 0u);
    // Depth 1 takes the children of d6 but keeps d6, so the root, f5 and d6 are the 3 nodes left.
    ASSERT_EQ(PruneBookAtDepth(d6, 1, nullptr), 1);
    EXPECT_EQ(ReadBookNode(0, d6).flags & kBookChildCount, 0);
    EXPECT_EQ(+ReadBookNode(0, d6).child, 0u);
    EXPECT_EQ(Nodes(), 3);
    int stop = 1;
    // A stop flag that is already set gives 0, whereas the missing node 0 below still counts as
    // success.
    EXPECT_EQ(PruneBookAtDepth(d6, 0, &stop), 0);
    EXPECT_EQ(PruneBookAtDepth(0, 0, nullptr), 1);
}

TEST_F(BookTreeOps, PruneByValueCutsDecidedLines) {
    struct Row {
        const char* name;
        const char* line;
        int value;
        bool cut;
    } rows[] = {
        {"black moved, two discs ahead", "f5d6c3", 1000, true},
        {"white moved, white two discs ahead", "f5d6c3d3", -1000, true},
        {"black moved, just below", "f5d6c3", 999, false},
    };
    for (const Row& r : rows) {
        ClearBook(0);
        // Six characters are three moves, so white replies with g5 and d3; after eight, black
        // replies with c4 and c5. The tested node thus has two children to lose.
        const std::string longer = std::string(r.line) + (std::string(r.line).size() == 6 ? "g5" : "c4");
        AddBookLine(0, 0, Line(r.line).data(), 0);
        AddBookLine(0, 0, Line(longer).data(), 0);
        AddBookLine(0, 0, Line(std::string(r.line) + (std::string(r.line).size() == 6 ? "d3" : "c5")).data(), 0);
        const uint32_t node = Find(r.line);
        SetBookNodeValue(node, static_cast<int16_t>(r.value));
        // Keep the nodes above the tested one out of the cut.
        SetBookNodeValue(Find("f5"), -30000);
        // The signs alternate with the side that moved: -30000 is bad for black at f5, and +30000
        // is bad for white at d6, so neither reaches the limit.
        SetBookNodeValue(Find("f5d6"), 30000);
        if (std::string(r.line).size() == 8) SetBookNodeValue(Find("f5d6c3"), -30000);
        // The limit is in discs and inclusive: 2.0 is 1000 stored units, so 1000 for the mover
        // cuts and 999 does not. The second row's -1000 is +1000 for white, who moved.
        ASSERT_EQ(PruneBookByValue(GetBookRoot(0), 2.0, nullptr), 1) << r.name;
        EXPECT_EQ((ReadBookNode(0, node).flags & kBookChildCount) == 0, r.cut) << r.name;
        if (r.cut) {
            EXPECT_EQ(+ReadBookNode(0, node).child, 0u) << r.name;
        }
    }
}

TEST_F(BookTreeOps, CollectCountsEachPositionOnceAndStopsAtTheLimit) {
    AddBookLine(0, 0, Line("f5f4e3f6e6").data(), 0);
    AddBookLine(0, 0, Line("f5f6e6f4e3").data(), 0); // meets the first line's last position
    int32_t internal = 0, leaves = 0;
    CollectBookLeaves(0, GetBookRoot(0), 0, &internal, &leaves, -1);
    // The walk marks the nodes it has visited, so a position reached by two lines counts once. The
    // marks must go before the next walk, which would otherwise take these nodes for visited.
    ClearBookVisitMarks(0, 0);
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(internal + leaves, Nodes());
    for (const char* text : {"f5d6c3", "f5d6c5", "f5d6c7", "f5f6e6d6"}) AddBookLine(0, 0, Line(text).data(), 0);
    internal = leaves = 0;
    // The book now holds five leaves, so the limit of 2 really cuts the walk short; the -1 above
    // sets no limit.
    CollectBookLeaves(0, GetBookRoot(0), 0, &internal, &leaves, 2);
    ClearBookVisitMarks(0, 0);
    EXPECT_EQ(leaves, 2);
}

} // namespace
