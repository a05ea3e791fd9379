// Counting the opening book below each candidate of a position, on the calling
// thread and on the worker's.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "game/book/ReversiBook.h"
#include "game/gameplay/BookCountWorker.h"
#include "shared/engine/ReversiBoard.h"
#include "tests/book/BookTestSupport.h"
#include "tests/support/BoardSquares.h"
#include "tests/support/ChangeSignal.h"

namespace gameplay {
namespace {

using booktest::Line;

BoardCells StandardStart() {
    BoardCells cells{};
    cells.cell[27] = cells.cell[36] = COLOR_WHITE;
    cells.cell[28] = cells.cell[35] = COLOR_BLACK;
    return cells;
}

class BookCounts : public testing::Test {
protected:
    static void SetUpTestSuite() {
        CReversiBoard::InitTables();
        InitBooks(nullptr);
    }
    static void TearDownTestSuite() { FreeBooks(); }
    void SetUp() override {
        ClearBook(0);
        for (const char* line : {"f5d6c3", "f5d6c5", "f5f6", "f5f4e3f6d3"}) AddBookLine(0, 0, Line(line).data(), 0);
    }
    void TearDown() override { ClearBook(0); }

    // The start position's candidates: F5 and D3 (the same position turned) with
    // book values, E6 and C4 (also the same) without.
    static BookCountJob StartJob() {
        BookCountJob job;
        job.start = StandardStart();
        job.side = COLOR_BLACK;
        job.count = 4;
        const uint8_t squares[] = {F5, D3, E6, C4};
        const int16_t values[] = {0, 500, kNoBookValue, kNoBookValue};
        for (int i = 0; i < 4; ++i) {
            job.squares[i] = squares[i];
            job.bookValues[i] = values[i];
            job.leaves[i] = job.nodes[i] = -7; // overwritten by every count
        }
        return job;
    }
};

TEST_F(BookCounts, LeavesAndInnerNodesBelowEachCandidate) {
    struct Row {
        const char* name;
        std::string line; // the moves up to the position
        int side;
        uint8_t square;
        int32_t leaves, nodes;
    } rows[] = {
        // Below F5: F5, D6, F4, E3 and F6 after them are inner; C3, C5, F6 and D3 are leaves.
        {"the first move", "", COLOR_BLACK, F5, 4, 5},
        {"a reply", "f5", COLOR_WHITE, D6, 2, 1},
        {"a leaf", "f5d6", COLOR_BLACK, 18 /* C3 */, 1, 0},
        {"a move the book does not hold", "f5d6", COLOR_BLACK, 44 /* E6 */, 0, 0},
    };
    for (const Row& r : rows) {
        BookCountJob job;
        job.start = StandardStart();
        if (!r.line.empty())
            for (uint8_t move : Line(r.line)) {
                if (move == kMoveListEnd) break;
                job.line.push_back(move);
            }
        job.side = r.side;
        job.count = 1;
        job.squares[0] = r.square;
        job.bookValues[0] = 0;
        CountBookLeaves(job);
        EXPECT_EQ(job.leaves[0], r.leaves) << r.name;
        EXPECT_EQ(job.nodes[0], r.nodes) << r.name;
        // The count leaves no visit mark behind: counting again gives the same.
        CountBookLeaves(job);
        EXPECT_EQ(job.leaves[0], r.leaves) << r.name << ", counted again";
        EXPECT_EQ(job.nodes[0], r.nodes) << r.name << ", counted again";
    }
}

TEST_F(BookCounts, CandidatesWithoutBookValueOrBookAreZero) {
    BookCountJob job = StartJob();
    CountBookLeaves(job);
    const int32_t leaves[] = {4, 4, 0, 0}, nodes[] = {5, 5, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(job.leaves[i], leaves[i]) << i;
        EXPECT_EQ(job.nodes[i], nodes[i]) << i;
    }
    ClearBook(0);
    job = StartJob();
    CountBookLeaves(job);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(job.leaves[i], 0) << "empty book " << i;
}

// Without the position index (the memory-saving mode) nothing is counted.
TEST_F(BookCounts, WithoutThePositionIndexNothingIsCounted) {
    BookCountJob job = StartJob();
    const int kept = g_BookOptions.indexOn;
    g_BookOptions.indexOn = 0;
    CountBookLeaves(job);
    g_BookOptions.indexOn = kept;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(job.leaves[i], 0) << i;
        EXPECT_EQ(job.nodes[i], 0) << i;
    }
}

TEST_F(BookCounts, TheWorkerHandsOverEachCountOnce) {
    BookCountWorker worker;
    ChangeSignal signal;
    int done = 0;
    std::mutex mutex;
    auto finished = [&] {
        {
            std::lock_guard lock(mutex);
            ++done;
        }
        signal.Notify();
    };
    BookCountJob job = StartJob();
    job.move = 0;
    worker.Start(job, finished);
    // A second request waits for the first and replaces its result.
    job.move = 1;
    worker.Start(job, finished);
    ASSERT_TRUE(signal.WaitUntil([&] {
        std::lock_guard lock(mutex);
        return done == 2;
    }));
    const std::optional<BookCountJob> result = worker.Take();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->move, 1);
    EXPECT_EQ(result->leaves[0], 4);
    EXPECT_FALSE(worker.Take().has_value());
    worker.Stop();
}

} // namespace
} // namespace gameplay
