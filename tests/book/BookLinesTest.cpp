#include <gtest/gtest.h>

#include <sys/resource.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "game/book/BookInternal.h"
#include "platform/base/Thread.h"
#include "shared/engine/MoveGen.h"
#include "tests/book/BookTestSupport.h"

using namespace booktest;

namespace {

using BookLines = BookTest;

// Adds every legal line of `plies` moves from the start position.
void AddAllLines(uint8_t* line, int depth, int plies, uint64_t own, uint64_t other, bool blackToMove, int& added) {
    if (depth == plies) {
        line[depth] = 255;
        AddBookLine(0, 0, line, 0);
        ++added;
        return;
    }
    uint8_t moves[64];
    const int n = GetMoveList(moves, &own, &other);
    for (int i = 0; i < n; ++i) {
        const uint64_t flips = FlipFunctions[moves[i]](own, other);
        line[depth] = static_cast<uint8_t>(moves[i] | (blackToMove ? 0x80 : 0));
        AddAllLines(line, depth + 1, plies, other & ~flips, own | flips, !blackToMove, added);
    }
}

std::map<int, int> BruteForceCounts() {
    std::map<int, int> out;
    const std::string command = std::string("python3 ") + KS_BOOK_TEST_DIR + "/count_book_positions.py 6";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    int ply, count;
    while (std::fscanf(p, "%d %d", &ply, &count) == 2) out[ply] = count;
    pclose(p);
    return out;
}

TEST_F(BookLines, EveryLineToPlySixStoresEachSymmetricPositionOnce) {
    const std::map<int, int> expected = BruteForceCounts();
    ASSERT_EQ(expected.size(), 6u) << "the brute-force script did not run";
    for (int plies = 1; plies <= 6; ++plies) {
        ClearBook(0);
        uint8_t line[64];
        int added = 0;
        AddAllLines(line, 0, plies, kStartBlack, kStartWhite, true, added);
        EXPECT_EQ(Nodes(), expected.at(plies)) << "ply " << plies;
        int32_t internal, leaves;
        GetBookCounts(0, &internal, &leaves);
        EXPECT_EQ(internal + leaves, expected.at(plies)) << "running counts at ply " << plies;
        // Adding them again creates nothing.
        const int before = Nodes();
        AddAllLines(line, 0, plies, kStartBlack, kStartWhite, true, added);
        EXPECT_EQ(Nodes(), before);
    }
}

TEST_F(BookLines, SymmetricLineIsStoredInBookOrientation) {
    ASSERT_EQ(AddBookLine(0, 0, Line("c4c3").data(), 0), 1);
    const uint32_t f5 = GetBookChild(0, GetBookRoot(0), 0);
    EXPECT_EQ(ReadBookNode(0, f5).move, 0x80 | 37);
    EXPECT_EQ(ReadBookNode(0, GetBookChild(0, f5, 0)).move, 45); // F6, white
    // The line, its image and the stored form all find the same node.
    EXPECT_EQ(Find("c4c3"), Find("f5f6"));
    EXPECT_EQ(Find("e6f4"), Find("f5d6")); // neither stored
    EXPECT_EQ(Find("f5d6"), 0u);
    // Adding a stored line again changes nothing.
    EXPECT_EQ(AddBookLine(0, 0, Line("f5f6").data(), 0), 0);
    EXPECT_EQ(Nodes(), 3);
}

TEST_F(BookLines, TranspositionUnderRotationContinuesInTheFoundOrientation) {
    // After five moves, f5 f6 c4 c3 e6 reaches the half-turn image of f5 f6 d3 c3 c4.
    ASSERT_EQ(AddBookLine(0, 300, Line("f5f6d3c3c4").data(), 0), 1);
    const uint32_t stored = Find("f5f6d3c3c4");
    ASSERT_NE(stored, 0u);
    // The sixth move: the first legal one for the side to move after the second line.
    const auto other = Line("f5f6c4c3e6");
    BoardPlanes planes;
    MoveList list;
    std::copy(other.begin(), other.begin() + 64, list.data());
    MovesToPlanes(list, planes);
    uint8_t legal[64];
    ASSERT_GT(GetMoveList(legal, &planes.white, &planes.black), 0); // white moves sixth
    auto line = other;
    line[5] = legal[0];
    line[6] = 255;
    const int before = Nodes();
    EXPECT_EQ(AddBookLine(0, 0, line.data(), 0), 1);
    // New: f5 f6 c4, f5 f6 c4 c3 and the sixth move; the fifth position was found.
    EXPECT_EQ(Nodes(), before + 3);
    const uint32_t fourth = Find("f5f6c4c3");
    ASSERT_NE(fourth, 0u);
    EXPECT_NE(ReadBookNode(0, fourth).flags & kBookTranspositionMark, 0);
    ASSERT_EQ(ReadBookNode(0, stored).flags & kBookChildCount, 1);
    const BookNode sixth = ReadBookNode(0, GetBookChild(0, stored, 0));
    EXPECT_EQ(sixth.move, MapSquare(1, legal[0]));
    // The line is found again in its own orientation, through the symmetric store.
    EXPECT_EQ(FindBookNode(0, nullptr, line.data()), GetBookChild(0, stored, 0));
    // Nothing is created again, but the meeting parent's value (0) differs from the
    // stored position's (300): that counts as a change.
    EXPECT_EQ(AddBookLine(0, 0, line.data(), 0), 1);
    EXPECT_EQ(Nodes(), before + 3);
}

TEST_F(BookLines, ReachingAStoredPositionThroughAnotherParentMarksTheTransposition) {
    // f5 f4 e3 f6 e6 and f5 f6 e6 f4 e3 reach one position.
    ASSERT_EQ(AddBookLine(0, 1000, Line("f5f4e3f6e6").data(), 0), 1);
    const int before = Nodes();
    EXPECT_EQ(AddBookLine(0, 1000, Line("f5f6e6f4e3").data(), 0), 1);
    EXPECT_EQ(Nodes(), before + 3); // f6, e6, f4; e3 is the stored position
    EXPECT_EQ(Find("f5f6e6f4e3"), Find("f5f4e3f6e6"));
    EXPECT_NE(ReadBookNode(0, Find("f5f6e6f4")).flags & kBookTranspositionMark, 0);
    // The line ends in a stored position: no new node and equal values, no change.
    EXPECT_EQ(AddBookLine(0, 1000, Line("f5f6e6f4e3").data(), 0), 0);
    // A different value at the meeting parent is a change.
    SetBookNodeValue(Find("f5f6e6f4"), 500);
    EXPECT_EQ(AddBookLine(0, 1000, Line("f5f6e6f4e3").data(), 0), 1);
}

TEST_F(BookLines, MemorySavingModeTakesNoLines) {
    AddBookLine(0, 0, Line("f5d6").data(), 0);
    g_BookOptions.indexOn = 0;
    BuildPositionIndex(0, kBucketsSmall);
    EXPECT_EQ(AddBookLine(0, 0, Line("f5d6c3").data(), 0), 0);
    EXPECT_EQ(g_BookFullError, -1);
    EXPECT_EQ(AddBookLine(0, 0, Line("f5d6").data(), 0), 0);
    EXPECT_EQ(Nodes(), 3);
}

TEST_F(BookLines, LineLimitCutsTheLine) {
    g_BookLineLimit = 2;
    EXPECT_EQ(AddBookLine(0, 0, Line("f5d6c3d3").data(), 0), 1);
    EXPECT_EQ(Nodes(), 3);
    EXPECT_EQ(Find("f5d6c3"), 0u);
}

TEST_F(BookLines, NewNodesTakeTheValueAndStoredOnesKeepTheirs) {
    AddBookLine(0, 1500, Line("f5d6").data(), 0);
    AddBookLine(0, -500, Line("f5d6c3").data(), 0);
    EXPECT_EQ(ValueOf("f5d6"), 1500);
    EXPECT_EQ(ValueOf("f5d6c3"), -500);
}

TEST_F(BookLines, EvaluatedLeafCutDecidesSurveyAndMark) {
    g_BookOptions.survey = 1;
    g_BookOptions.evaluatedLeafCut = 1;
    g_BookOptions.workerCount = 2;
    AddBookLine(0, 750, Line("f5d6c3").data(), 1);
    EXPECT_EQ(ReadBookNode(0, Find("f5d6c3")).flags & kBookTranspositionMark, 0);
    AddBookLine(0, 1000, Line("f5f6e6").data(), 1);
    EXPECT_NE(ReadBookNode(0, Find("f5f6e6")).flags & kBookTranspositionMark, 0);
    // The survey of the new node at depth 3 marks the depth-1 nodes whose squares
    // lie inside its discs under some symmetry: F5 itself.
    EXPECT_NE(ReadBookNode(0, Find("f5")).flags & kBookTranspositionMark, 0);
}

TEST_F(BookLines, AutomaticEvaluatedMark) {
    g_BookOptions.autoEvaluatedMark = 1;
    AddBookLine(0, 0, Line("f5d6").data(), 0);
    EXPECT_NE(ReadBookNode(0, Find("f5d6")).move & kBookMoveEvaluated, 0);
    EXPECT_EQ(IsEvaluatedBookPosition(0, nullptr, Line("f5d6").data()), 1);
    EXPECT_EQ(IsEvaluatedBookPosition(0, nullptr, Line("f5f6").data()), 0);
}

// The worker priority's seven indexes are seven levels, as for the search workers.
// Without privileges a thread's level can only go down, so only those are tried.
TEST_F(BookLines, WorkerThreadsRunAtTheLevelOfTheWorkerPriority) {
    const int saved = g_BookOptions.workerPriority;
    const int base = getpriority(PRIO_PROCESS, 0);
    for (int index : {3, 2, 1, 0}) {
        const int want = platform::NiceOfPriorityIndex(index);
        if (want < base) continue;
        SCOPED_TRACE(index);
        g_BookOptions.workerPriority = index;
        std::mutex mutex;
        std::condition_variable done;
        int seen = 1000;
        {
            book::WorkerThreads pool;
            pool.Start([&] {
                const int nice = getpriority(PRIO_PROCESS, 0);
                std::lock_guard<std::mutex> lock(mutex);
                seen = nice;
                done.notify_one();
            });
            std::unique_lock<std::mutex> lock(mutex);
            done.wait(lock, [&] { return seen != 1000; });
        }
        EXPECT_EQ(seen, want);
    }
    g_BookOptions.workerPriority = saved;
}

TEST_F(BookLines, ReplayAndColourMovesGivesColoursAndRefusesIllegalLines) {
    const uint8_t good[] = {37, 43, 18, 255};
    uint8_t out[64];
    ASSERT_TRUE(ReplayAndColourMoves(good, out));
    EXPECT_EQ(out[0], 0x80 | 37);
    EXPECT_EQ(out[1], 43);
    EXPECT_EQ(out[2], 0x80 | 18);
    EXPECT_EQ(out[3], 255);
    struct Row {
        const char* name;
        std::vector<uint8_t> line;
    } rows[] = {
        {"occupied square", {37, 37, 255}},
        {"no flip", {0, 255}},
        {"off the board", {37, 100, 255}},
    };
    for (const Row& r : rows) EXPECT_FALSE(ReplayAndColourMoves(r.line.data(), out)) << r.name;
}

} // namespace
