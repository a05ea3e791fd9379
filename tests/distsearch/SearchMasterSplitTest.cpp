// Endgame searches through every pre-check stage, where running tasks may only be
// split from stage 90 on, with a remote worker that announces no threads: the local
// workers must carry the whole search to its answer. A search that stalls fails on
// the reply time-out instead of hanging the run.
#include "shared/distsearch/SearchMaster.h"

#include "game/app/SearchOptions.h"
#include "shared/distsearch/MsgBlockPool.h"
#include "shared/distsearch/NetClient.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/SearchMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

void InitEngineOnce() {
    static const bool done = [] {
        CReversiBoard::InitTables();
        EngineStartup(nullptr, u"", nullptr);
        ResizeSearchHash(16);
        return true;
    }();
    (void)done;
}

struct Position {
    BoardCells cells{};
    int side = COLOR_BLACK;
    int bestSquare = -1;
    int bestDiscs = 0;
};

// "cells side ; XY:discs" as in the endgame test files; the line's first move is
// the best one.
Position ParsePosition(const std::string& line) {
    Position p;
    for (int i = 0; i < 64; ++i) p.cells[i] = line[i] == 'X' ? COLOR_BLACK : line[i] == 'O' ? COLOR_WHITE : 0;
    p.side = line[65] == 'O' ? COLOR_WHITE : COLOR_BLACK;
    const size_t colon = line.find(':', line.find(';'));
    if (colon != std::string::npos && colon >= 2) {
        p.bestSquare = (line[colon - 1] - '1') * 8 + (line[colon - 2] - 'A');
        p.bestDiscs = std::atoi(line.c_str() + colon + 1);
    }
    return p;
}

std::string FileLine(const char* file, int index) {
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/endgame/" + file);
    std::string line;
    for (int i = 0; std::getline(in, line);)
        if (line.size() >= 66 && i++ == index) return line;
    return {};
}

class SearchMasterSplitTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngineOnce();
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
    static bool Solve(const Position& p, const EngineSettings& settings, SearchResult& out) {
        CReversiEngine engine;
        engine.SetPosition(p.cells, p.side);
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
    struct Row {
        const char* name;
        std::string line;
    };
    const Row positions[] = {
        {"18 empties, the console solver's network run",
         "--XXXXX--OOOXX-O-OOOXXOX-OXOXOXXOXXXOXXX--XOXOXX-XXXOOO--OOOOO-- X ; G8:+18"},
        {"20 empties, fforum 26", FileLine("fforum-20-39.obf", 6)},
    };
    for (int local : {2, 3, 8}) {
        CSearchMaster master;
        master.Start(nullptr, local, 0);
        AddThreadlessRemoteWorker(master);
        ASSERT_EQ(local, WorkerCount(master)) << "a worker without threads adds no list item";
        for (const Row& row : positions) {
            ASSERT_FALSE(row.line.empty()) << row.name;
            const Position p = ParsePosition(row.line);
            SearchResult r{};
            ASSERT_TRUE(Solve(p, exact, r)) << local << " local workers, " << row.name << ": no answer";
            ASSERT_EQ(SEARCH_BEST_MOVE, r.kind) << local << " local workers, " << row.name;
            ASSERT_GE(r.count, 1);
            EXPECT_EQ(p.bestDiscs * 500, r.values[0]) << local << " local workers, " << row.name;
            EXPECT_EQ(p.bestSquare, r.squares[0]) << local << " local workers, " << row.name;
        }
        master.Stop();
    }
}

} // namespace
