// Endgame searches through every pre-check stage, where running tasks may only be
// split from stage 90 on, with a remote worker that announces no threads: the local
// workers must carry the whole search to its answer. A search that stalls fails on
// the reply time-out instead of hanging the run.
#include "shared/distsearch/SearchMaster.h"

#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/SearchProfile.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/SearchMessages.h"
#include "shared/engine/SearchOptions.h"
#include "shared/msgqueue/MsgBlockPool.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/EngineTestPosition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

void InitSplitEngineOnce() { testsupport::StartEngineOnce<struct InitEngineOnceTag>(16); }

using testdata::TestPosition;

class SearchMasterSplitTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitSplitEngineOnce();
        // Every endgame search is distributed, as the console solver asks.
        SearchOptions o{};
        o.distribute = 1;
        o.distributeWld = 1;
        o.distributeExact = 1;
        o.minDistributeDepth = 0;
        o.minWldEmpties = 0;
        o.minExactEmpties = 0;
        SetSearchOptions(o);
    }
    void TearDown() override { SetSearchOptions(SearchOptions{}); }

    static void AddThreadlessRemoteWorker(CSearchMaster& master) {
        auto* d = static_cast<WorkerDescriptor*>(AllocMsgBlock(sizeof(WorkerDescriptor)));
        std::memset(d, 0, sizeof *d);
        d->peer.address = CNetClient::LoopbackAddress();
        d->peer.port = 40021;
        std::memcpy(d->peer.handle, u"Threadless", sizeof u"Threadless");
        d->threadCount = 0;
        master.PostMessage(NewMsgEvent(SMREQ_ADD_WORKER, sizeof(WorkerDescriptor), d));
    }
    static int WorkerCount(CSearchMaster& master) {
        WorkerListRow* rows = nullptr;
        const int n = master.GetWorkerTasks(0, &rows);
        delete[] rows;
        return n;
    }
    // Posts the request and waits a bounded time for its answer; false on a stall.
    static bool Solve(const TestPosition& p, const EngineSettings& settings, SearchResult& out) {
        CReversiEngine engine;
        engine.SetPosition(testdata::CellsOf(p), testdata::SideOf(p));
        engine.Configure(0, 0, settings);
        CQue reply;
        if (!engine.PostSearchRequest(SEARCH_BEST_MOVE, 77, nullptr, 0, 1, 0, &reply)) return false;
        auto* e = static_cast<NetEvent*>(reply.Pop(60000));
        if (!e) return false;
        const bool unpacked =
            e->code == SMREQ_SEARCH_REPLY &&
            UnpackMovesResult(static_cast<SearchReply*>(e->data)->movesResult, kMovesResultBlockBytes, out) >= 0;
        FreeMsgBlock(e->data, static_cast<size_t>(e->value));
        DeleteMsgEvent(e);
        return unpacked;
    }
};

TEST_F(SearchMasterSplitTest, ThreadlessRemoteWorkerAndLocalWorkersAnswerEveryPreCheckSearch) {
    // Precision -1: the exact search runs the pre-check stages 60 to 97 before the
    // final pass, so both the unsplit and the split stages are gone through.
    const EngineSettings exact{{20, 0, 60, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
    TestPosition network;
    ASSERT_TRUE(testdata::ParseTestPosition(
        "--XXXXX--OOOXX-O-OOOXXOX-OXOXOXXOXXXOXXX--XOXOXX-XXXOOO--OOOOO-- X ; G8:+18", network));
    const auto fforum20 = testdata::LoadEndgameFile("fforum-20-39.obf");
    ASSERT_GT(fforum20.size(), 6u);
    struct Row {
        const char* name;
        TestPosition position;
    };
    const Row positions[] = {
        {"18 empties, the console solver's network run", network},
        {"20 empties, fforum 26", fforum20[6]},
    };
    for (int local : {2, 3, 8}) {
        CSearchMaster master;
        master.Start(nullptr, local, 0);
        AddThreadlessRemoteWorker(master);
        ASSERT_EQ(local, WorkerCount(master)) << "a worker without threads adds no list item";
        for (const Row& row : positions) {
            ASSERT_FALSE(row.position.moves.empty()) << row.name;
            const TestPosition& p = row.position;
            SearchResult r{};
            ASSERT_TRUE(Solve(p, exact, r)) << local << " local workers, " << row.name << ": no answer";
            ASSERT_EQ(SEARCH_BEST_MOVE, r.kind) << local << " local workers, " << row.name;
            ASSERT_GE(r.count, 1);
            EXPECT_EQ(p.BestScore() * 500, r.values[0]) << local << " local workers, " << row.name;
            EXPECT_EQ(p.moves.front().first, r.squares[0]) << local << " local workers, " << row.name;
        }
        master.Stop();
    }
}

} // namespace

namespace {

// The time profile of the endgame benchmark, and the measuring switch that lets
// running tasks be split from an earlier pre-check stage: neither may change an
// answer, and the profile must account for every task a worker ran.
TEST_F(SearchMasterSplitTest, ProfileCountsEveryPassAndEarlierSplittingKeepsExactValues) {
    const EngineSettings exact{{20, 0, 60, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
    TestPosition p;
    ASSERT_TRUE(
        testdata::ParseTestPosition("--XXXXX--OOOXX-O-OOOXXOX-OXOXOXXOXXXOXXX--XOXOXX-XXXOOO--OOOOO-- X ; G8:+18", p));
    struct Row {
        const char* name;
        int firstSplitStage; // negative: the master's own rule
    };
    const Row rows[] = {{"the master's rule", -1}, {"splitting from stage 60", 60}};
    searchprofile::Enable(true);
    for (const Row& row : rows) {
        CSearchMaster::SetFirstEndgameSplitStage(row.firstSplitStage);
        searchprofile::Reset();
        CSearchMaster master;
        master.Start(nullptr, 4, 0);
        SearchResult r{};
        const bool answered = Solve(p, exact, r);
        master.Stop(); // the workers have ended: every counter is final
        ASSERT_TRUE(answered) << row.name;
        ASSERT_GE(r.count, 1) << row.name;
        EXPECT_EQ(p.BestScore() * 500, r.values[0]) << row.name;
        EXPECT_EQ(p.moves.front().first, r.squares[0]) << row.name;

        double stageNodes = 0, workerNodes = 0;
        int64_t run = 0;
        for (int stage : {0, 60, 70, 80, 90, 97, 99}) {
            stageNodes += searchprofile::StageNodes(stage);
            run += searchprofile::StageTasksRun(stage);
        }
        for (int w = 0; w < searchprofile::kWorkers; ++w) workerNodes += searchprofile::WorkerNodes(w);
        EXPECT_GT(searchprofile::StageTasksCreated(60), 0) << row.name << ": the first pre-check pass";
        EXPECT_GT(searchprofile::StageTasksCreated(0), 0) << row.name << ": the final pass";
        EXPECT_GT(run, 0) << row.name;
        EXPECT_EQ(stageNodes, workerNodes) << row.name << ": every task a worker ran belongs to a pass";
    }
    CSearchMaster::SetFirstEndgameSplitStage(-1);
    searchprofile::Enable(false);
    searchprofile::Reset();
}

// A sub-search made for a split move splits its first move again by what is left
// below it: the empties of an endgame target, the target depth of a midgame one,
// with the same rules for both; only after an endgame target does the master
// then look for another task to split.
TEST(SubSearchSplitRuleTest, EndgameAndMidgameTargetsFollowTheSameRulesAndOnlyEndgameTargetsLookForMore) {
    struct Row {
        const char* name;
        bool endgame;
        int32_t alpha;
        int left;
        bool sameSide;
        bool again;
    } rows[] = {
        {"endgame, alpha 31500, 19 empties, same side", true, 31500, 19, true, false},
        {"endgame, alpha 31500, 19 empties, other side", true, 31500, 19, false, true},
        {"endgame, alpha 31500, 20 empties, same side", true, 31500, 20, true, true},
        {"endgame, 13 empties (below m - 4)", true, 0, 13, false, false},
        {"endgame, 14 empties, same side", true, 0, 14, true, false},
        {"endgame, 14 empties, other side", true, 0, 14, false, true},
        {"endgame, 18 empties (m)", true, 0, 18, true, true},
        {"midgame, alpha 31500, depth 19, same side", false, 31500, 19, true, false},
        {"midgame, alpha 31500, depth 10, other side", false, 31500, 10, false, true},
        {"midgame, alpha 31500, depth 20, same side", false, 31500, 20, true, true},
        {"midgame, depth 13 (below m - 4)", false, 0, 13, false, false},
        {"midgame, depth 16, same side", false, -200, 16, true, false},
        {"midgame, depth 16, other side", false, -200, 16, false, true},
        {"midgame, depth 18 (m)", false, 0, 18, true, true},
    };
    constexpr int m = 18;
    for (const Row& r : rows) {
        const SubSearchSplitStep step = DecideSubSearchSplit(r.endgame, r.alpha, r.left, m, r.sameSide);
        EXPECT_EQ(r.again, step.again) << r.name;
        EXPECT_EQ(r.endgame, step.trySplit) << r.name;
    }
}

} // namespace
