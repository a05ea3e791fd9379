#include <gtest/gtest.h>

#include <map>

#include "platform/base/Random15.h"
#include "shared/engine/MoveGen.h"
#include "tests/book/BookTestSupport.h"
#include "tests/support/RandomMoveLine.h"

using namespace booktest;

namespace {

using BookValues = BookTest;

// A book of random lines with random leaf values, the same for a given seed.
void AddRandomLines(int lines, int plies, uint32_t seed) {
    platform::Random15 random(seed);
    for (int l = 0; l < lines; ++l) {
        uint8_t line[65];
        testdata::RandomMoveLine(random, plies, line);
        AddBookLine(0, (random.Next() % 41 - 20) * 250 + 1, line, 0);
    }
}

std::map<uint32_t, BookNode> Snapshot() {
    std::map<uint32_t, BookNode> out;
    std::vector<uint32_t> nodes{GetBookRoot(0)};
    uint32_t kids[64];
    for (size_t i = 0; i < nodes.size(); ++i) {
        out[nodes[i]] = ReadBookNode(0, nodes[i]);
        const int k = GetBookChildren(0, nodes[i], kids);
        nodes.insert(nodes.end(), kids, kids + k);
    }
    return out;
}

TEST_F(BookValues, ParentTakesTheBestChildForTheSideToMove) {
    AddBookLine(0, 1000, Line("f5d6c3").data(), 0); // black moves into c3 ...
    AddBookLine(0, -500, Line("f5d6c5").data(), 0); // ... or c5
    AddBookLine(0, 700, Line("f5f6e6").data(), 0);
    AddBookLine(0, 1500, Line("f5d6c3d3").data(), 0); // white moves into d3 ...
    AddBookLine(0, 900, Line("f5d6c3g5").data(), 0);  // ... or g5
    g_BookOptions.workerCount = 0;
    UpdateBookValues(0, nullptr);
    EXPECT_EQ(ValueOf("f5d6c3"), 900); // white to move: the minimum
    EXPECT_EQ(ValueOf("f5d6"), 900);   // black to move: the maximum of 900 and -500
    EXPECT_EQ(ValueOf("f5f6"), 700);   // a single child
    EXPECT_EQ(ValueOf("f5"), 700);     // white to move: the minimum of 900 and 700
    EXPECT_EQ(ValueOf(""), 700);
}

TEST_F(BookValues, TranspositionsCountAndUnneededMarksGo) {
    // f5 f6 e6 f4 is a leaf of value -1500, but its move e3 reaches the position
    // stored through f5 f4 e3 f6 e6 with value 2000.
    AddBookLine(0, 2000, Line("f5f4e3f6e6").data(), 0);
    AddBookLine(0, -1500, Line("f5f6e6f4").data(), 0);
    AddBookLine(0, 250, Line("f5d6c3").data(), 0);
    const uint32_t leaf = Find("f5f6e6f4"), lone = Find("f5d6c3");
    SetBookNodeFlags(leaf, kBookTranspositionMark);
    SetBookNodeFlags(lone, kBookTranspositionMark); // nothing of the book is reachable
    g_BookOptions.workerCount = 0;
    UpdateBookValues(0, nullptr);
    EXPECT_EQ(ValueOf("f5f6e6f4"), 2000);
    EXPECT_NE(ReadBookNode(0, leaf).flags & kBookTranspositionMark, 0);
    EXPECT_EQ(ValueOf("f5d6c3"), 250);
    EXPECT_EQ(ReadBookNode(0, lone).flags & kBookTranspositionMark, 0);
    // No visit marks are left behind.
    for (const auto& [id, node] : Snapshot()) EXPECT_EQ(node.flags & kBookVisitMark, 0) << id;
}

TEST_F(BookValues, WorkerCountsGiveIdenticalValues) {
    std::map<uint32_t, BookNode> reference;
    for (int workers : {0, 1, 2, 4, 8}) {
        ClearBook(0);
        AddRandomLines(400, 14, 77);
        g_BookOptions.workerCount = workers;
        UpdateBookValues(1, nullptr);
        const auto now = Snapshot();
        if (workers == 0) {
            reference = now;
            continue;
        }
        ASSERT_EQ(now.size(), reference.size()) << workers;
        for (const auto& [id, node] : reference) {
            const BookNode& other = now.at(id);
            EXPECT_EQ(+other.value, +node.value) << "workers " << workers << " node " << id;
            EXPECT_EQ(other.flags, node.flags) << "workers " << workers << " node " << id;
        }
    }
}

TEST_F(BookValues, StopEndsTheSurveyButNotThePropagation) {
    AddBookLine(0, 1000, Line("f5d6c3").data(), 0);
    AddBookLine(0, -500, Line("f5d6c5").data(), 0);
    int stop = 1;
    g_BookOptions.workerCount = 2;
    UpdateBookValues(1, &stop);
    EXPECT_EQ(ValueOf("f5d6"), 1000);
    EXPECT_EQ(GetBookProgress().phase, -1);
}

} // namespace
