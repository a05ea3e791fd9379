// The editor's search jobs with a real engine at low depth through a running search
// master: generation of evaluated leaves, completion of leaves by play-out, their
// target counts, and stops in the middle.
#include "game/book/ui/BookEditJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "game/database/GameDatabase.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/SearchOptions.h"
#include "tests/bookui/BookUiTestSupport.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/TempFolder.h"

using namespace bookui;
using namespace bookuitest;

namespace {

LeafJobConditions Shallow(int depthFrom, int depthTo) {
    LeafJobConditions c;
    c.depthFrom = depthFrom;
    c.depthTo = depthTo;
    c.lookahead = 2;
    c.wldEmpties = 10;
    c.exactEmpties = 10;
    return c;
}

// The values of book 0 agree with their leaves: recomputing them changes nothing.
void ExpectValuesPropagated() {
    const auto before = Listing();
    UpdateBookValues(0, nullptr);
    EXPECT_EQ(Listing(), before);
}

// Saved and loaded again, the book is the same.
void ExpectRoundTrip(const testsupport::TempFolder& folder) {
    const auto before = Listing();
    const std::u16string path = folder.Wide("book.zkb");
    ASSERT_EQ(SaveBook(0, path.c_str(), nullptr, 1, nullptr), 1);
    ClearBook(0);
    ASSERT_EQ(LoadBook(0, path.c_str(), nullptr), 0);
    EXPECT_EQ(Listing(), before);
}

class BookEditJobsTest : public BookUiTest {
protected:
    void SetUp() override {
        testsupport::StartEngineOnce<struct BookEditJobsTag>(16);
        BookUiTest::SetUp();
        SetSearchOptions(SearchOptions{});
        master_ = std::make_unique<CSearchMaster>();
        master_->Start(nullptr, 1, 0);
    }
    void TearDown() override {
        if (master_) master_->Stop();
        master_.reset();
        BookUiTest::TearDown();
    }
    std::unique_ptr<CSearchMaster> master_;
};

TEST(BookEditValues, SearchedLeafValueNeverLooksExact) {
    struct Row {
        const char* name;
        int32_t search;
        int side;
        int32_t stored;
    };
    const Row rows[] = {
        {"two discs for black", 1000, COLOR_BLACK, 1001},
        {"two discs for white", 1000, COLOR_WHITE, -1001},
        {"a search value stays", 501, COLOR_BLACK, 501},
        {"white's value turns to black's view", 777, COLOR_WHITE, -777},
        {"a draw moves off zero", 0, COLOR_BLACK, 1},
        {"minus three discs", -1500, COLOR_BLACK, -1499},
    };
    for (const Row& r : rows) EXPECT_EQ(SearchedLeafValue(r.search, r.side), r.stored) << r.name;
}

TEST_F(BookEditJobsTest, GenerationTargetsCountEachPositionOnceAndLeaveTheBookAlone) {
    AddLine("f5d6c3", 0);
    AddLine("f5f6e6", 0);
    UpdateBookValues(0, nullptr);
    const auto before = Listing();
    int moves = 0;
    // Depth 0 at f5: every reply of white is stored or not; d6 and f6 are, the rest
    // (f4) is missing.
    std::vector<GenerationTarget> t = CollectGenerationTargets(Line("f5"), Shallow(0, 0), &moves);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(Text(t[0].line), "F5");
    // Depth 1 below f5: the positions after d6 and after f6, each with its one
    // stored move, give every other legal move.
    t = CollectGenerationTargets(Line("f5"), Shallow(1, 1), &moves);
    ASSERT_EQ(t.size(), 2u);
    BookEditTree tree;
    tree.Rebuild(EmptyLine());
    const size_t expected = tree.MissingMoves(tree.WalkLine(Line("f5d6")).back()).size() +
                            tree.MissingMoves(tree.WalkLine(Line("f5f6")).back()).size();
    EXPECT_EQ(static_cast<size_t>(moves), expected);
    // A value range that leaves out d6 (stored 0, seen by white 0) leaves only f6's...
    LeafJobConditions narrow = Shallow(1, 1);
    narrow.valueFrom = 1.0;
    EXPECT_TRUE(CollectGenerationTargets(Line("f5"), narrow, &moves).empty());
    // Counting changed nothing in the book.
    EXPECT_EQ(Listing(), before);
}

TEST_F(BookEditJobsTest, GenerationAddsEveryMissingMoveAsAnEvaluatedLeaf) {
    AddLine("f5d6c3", 0);
    AddLine("f5f6e6", 0);
    UpdateBookValues(0, nullptr);
    testsupport::TempFolder folder("ks_bookui_");
    int total = 0;
    const LeafJobConditions c = Shallow(1, 1);
    const std::vector<GenerationTarget> targets = CollectGenerationTargets(Line("f5"), c, &total);
    ASSERT_GT(total, 0);
    CGameDatabase database;
    LeafJobConditions withDatabase = c;
    withDatabase.addToDatabase = 1;
    int stop = 0;
    const LeafJobOutcome out = GenerateLeaves(targets, total, withDatabase, &stop, &database, {});
    EXPECT_EQ(out.done, total);
    EXPECT_FALSE(out.stopped);
    EXPECT_EQ(database.GameCount(), total);
    UpdateBookValues(0, nullptr);
    // Nothing is left to generate there, and every new leaf carries a search value.
    int again = 0;
    CollectGenerationTargets(Line("f5"), c, &again);
    EXPECT_EQ(again, 0);
    for (const auto& [line, v] : Listing()) {
        if (line.size() == 6 && line != "F5D6C3" && line != "F5F6E6") {
            EXPECT_NE(v.first % 500, 0) << line;
        }
    }
    ExpectValuesPropagated();
    ExpectRoundTrip(folder);
}

// The games a leaf job adds go in under the database's write lock, so another
// thread that reads the database under its read lock (as the board's statistics
// do) never meets a game half added. The reader here scans for as long as the job
// runs; the thread sanitizer reports the race when the lock is not taken.
TEST_F(BookEditJobsTest, GamesAddedByALeafJobGoInUnderTheDatabasesWriteLock) {
    AddLine("f5d6c3", 0);
    AddLine("f5f6e6", 0);
    UpdateBookValues(0, nullptr);
    int total = 0;
    LeafJobConditions c = Shallow(1, 1);
    c.addToDatabase = 1;
    const std::vector<GenerationTarget> targets = CollectGenerationTargets(Line("f5"), c, &total);
    ASSERT_GT(total, 0);
    CGameDatabase database;
    std::atomic<bool> done{false};
    int torn = 0;
    std::thread reader([&] {
        while (!done.load()) {
            const auto lock = database.LockForReading();
            const int32_t n = database.GameCount();
            for (int32_t i = 0; i < n; ++i) torn += database.Game(i)->Record[37] != 0x81; // F5 first
        }
    });
    int stop = 0;
    const LeafJobOutcome out = GenerateLeaves(targets, total, c, &stop, &database, {});
    done.store(true);
    reader.join();
    EXPECT_EQ(out.done, total);
    EXPECT_EQ(database.GameCount(), total);
    EXPECT_EQ(torn, 0);
}

TEST_F(BookEditJobsTest, CompletionTargetsAreSearchValuedLeavesInRange) {
    AddLine("f5d6c3d3", 501);     // a search value: a target
    AddLine("f5d6c3d3c4", 0);     // ... but this gives d3 a child
    AddLine("f5f6e6f4", 777);     // a target
    AddLine("f5f4e3", 1000);      // exact: never a target
    AddLine("f5d6c5f4e3", -9001); // out of the range below
    LeafJobConditions c = Shallow(0, 60);
    c.valueFrom = -10.0;
    const std::vector<MoveList> t = CollectCompletionTargets(Line("f5"), c);
    std::vector<std::string> lines;
    for (const MoveList& m : t) lines.push_back(Text(m));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"F5F6E6F4"}));
    c.valueFrom = -64.0;
    EXPECT_EQ(CollectCompletionTargets(Line("f5"), c).size(), 2u);
}

TEST_F(BookEditJobsTest, CompletionPlaysLeavesOutToTheEndAndStopsBetweenLeaves) {
    AddLine("f5d6c3d3c4f4c5b3c2", 501);
    AddLine("f5f6e6f4", 777);
    AddLine("f5f4e3", -777);
    UpdateBookValues(0, nullptr);
    testsupport::TempFolder folder("ks_bookui_");
    const LeafJobConditions c = Shallow(0, 60);
    const std::vector<MoveList> targets = CollectCompletionTargets(Line("f5"), c);
    ASSERT_EQ(targets.size(), 3u);

    // Stopped once the second leaf starts: only the first line is added, whole.
    int stop = 0;
    int reported = 0;
    LeafJobReport report;
    report.text = [&](const std::u16string& text) {
        if (text.find(u"(2/3") != std::u16string::npos) stop = 1;
        ++reported;
    };
    const auto before = Listing();
    LeafJobOutcome out = CompleteLeaves(targets, c, &stop, nullptr, report);
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.done, 1);
    EXPECT_GT(reported, 1);
    UpdateBookValues(0, nullptr);
    const auto after = Listing();
    int finished = 0;
    for (const auto& [line, v] : after) {
        const auto next = after.upper_bound(line);
        const bool leaf = next == after.end() || next->first.compare(0, line.size(), line) != 0;
        if (before.count(line) || !leaf) continue;
        ++finished;
        EXPECT_EQ(v.first % 500, 0) << "an exact result";
    }
    EXPECT_EQ(finished, 1);
    ExpectValuesPropagated();
    ExpectRoundTrip(folder);

    // Run to the end: the other two are completed as well.
    stop = 0;
    out = CompleteLeaves(CollectCompletionTargets(Line("f5"), c), c, &stop, nullptr, {});
    EXPECT_FALSE(out.stopped);
    EXPECT_EQ(out.done, 2);
    UpdateBookValues(0, nullptr);
    EXPECT_TRUE(CollectCompletionTargets(Line("f5"), c).empty());
    ExpectValuesPropagated();
}

TEST_F(BookEditJobsTest, PlayOutThatCannotReachTheEndAddsNothing) {
    AddLine("f5d6c3", 501);
    const auto before = Listing();
    master_->Stop();
    master_.reset(); // the searches are refused
    int stop = 0;
    int percent = -1;
    LeafJobReport report;
    report.percent = [&](int p) { percent = p; };
    const LeafJobOutcome out = CompleteLeaves({Line("f5d6c3")}, Shallow(0, 60), &stop, nullptr, report);
    EXPECT_EQ(out.done, 0);
    EXPECT_EQ(out.skipped, 1);
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(percent, 100) << "the bar counts the leaf that could not be played out";
    double discs = 0;
    EXPECT_FALSE(EvaluateMove(Line("f5d6"), MoveByte(18, COLOR_BLACK), 2, 100, &discs));
}

TEST_F(BookEditJobsTest, EvaluateGivesTheMoveValueFromBlacksView) {
    double discs = 99;
    ASSERT_TRUE(EvaluateMove(Line("f5"), MoveByte(43, COLOR_WHITE), 2, 100, &discs));
    EXPECT_GT(discs, -64.0);
    EXPECT_LT(discs, 64.0);
    // The same move in another orientation has the same value.
    double mirrored = 99;
    ASSERT_TRUE(EvaluateMove(Line("c4"), MoveByte(20, COLOR_WHITE), 2, 100, &mirrored));
    EXPECT_DOUBLE_EQ(discs, mirrored);
}

} // namespace
