// The search master with a remote worker reached over loopback datagrams: tasks go
// out through CNetClient and the answers come back through the master's routes.
#include "shared/distsearch/SearchMaster.h"

#include "NetTestSupport.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/SearchOptions.h"
#include "shared/msgqueue/MsgBlockPool.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/EngineTestPosition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using nettest::EventPtr;
using nettest::Node;
using nettest::WaitFor;

void InitEngineOnce() { testsupport::StartEngineOnce<struct InitEngineOnceTag>(16); }

// A minimal remote worker: runs each task to its end on its own engine and answers
// with the packed result. Stop, split and window messages are not needed for a
// right answer and are ignored.
class FakeRemoteWorker {
public:
    explicit FakeRemoteWorker(Node& node) : node_(node) {
        thread_ = std::thread([this] { Run(); });
    }
    ~FakeRemoteWorker() {
        quit_ = true;
        thread_.join();
    }
    int tasks() const { return tasks_.load(); }
    int ownerIds() const { return lastOwnerId_.load(); }

private:
    void Run() {
        CReversiEngine engine;
        std::vector<uint8_t> block(kMovesResultBlockBytes);
        while (!quit_) {
            EventPtr e(static_cast<NetEvent*>(node_.queue.Pop(20)));
            if (!e || e->code != WKMSG_TASK || !e->data || e->value < kWorkerTaskSize) continue;
            WorkerTask task;
            std::memcpy(&task, e->data, sizeof task);
            ++tasks_;
            engine.Configure(task.optionFlags & ~6, task.profileIndex, TaskSettings(task));
            engine.SetGameRecord(TaskPosition(task));
            CandidateSet c{};
            c.count = task.candidateCount;
            std::memcpy(c.squares, task.candidates, sizeof c.squares);
            c.alpha = task.alpha;
            c.beta = task.beta;
            const uint8_t owner = RemoteCacheOwnerId(task.cacheOwnerId, e->peer.address);
            lastOwnerId_ = owner;
            const SearchResult* r = engine.Search(task.kind, task.taskId, &c, owner, task.cacheOwnerKey);
            const int length = PackMovesResult(*r, task.serial, block.data());
            node_.client.Send(0, e->peer, WKMSG_MOVES_RESULT, length, block.data(), true);
        }
    }

    Node& node_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<int> tasks_{0};
    std::atomic<int> lastOwnerId_{-1};
};

TEST(RemoteWorkerTest, TasksTravelOverDatagramsAndTheAnswerIsExact) {
    InitEngineOnce();
    SetSearchOptions(SearchOptions{});
    Node program(u"Program");
    Node workerNode(u"Worker", NET_KIND_WORKER);

    // The worker connects to the program; the program learns its peer record.
    ConnectionGroup group;
    group.community = u"test";
    group.destinations.push_back({u"127.0.0.1", program.port(), u""});
    workerNode.client.SetActiveGroup(&group);
    workerNode.client.SendConnectRequests(false);
    EventPtr joined = WaitFor(program.queue, NCEV_PEER_JOINED, 3000);
    ASSERT_TRUE(joined);
    program.client.SendConnectAnswer(joined->peer);
    ASSERT_TRUE(WaitFor(workerNode.queue, NCEV_CONNECTED, 3000));

    auto master = std::make_unique<CSearchMaster>();
    master->Start(&program.client, 0, 0); // no local threads: everything goes out
    auto* d = static_cast<WorkerDescriptor*>(AllocMsgBlock(sizeof(WorkerDescriptor)));
    std::memset(d, 0, sizeof *d);
    d->peer = joined->peer;
    d->threadCount = 2;
    master->PostMessage(NewMsgEvent(SMREQ_ADD_WORKER, sizeof(WorkerDescriptor), d));

    FakeRemoteWorker worker(workerNode);
    const auto positions = testdata::LoadEndgameFile("fforum-1-19.obf");
    ASSERT_FALSE(positions.empty());
    const int best = positions[0].BestScore();

    CReversiEngine engine;
    engine.SetPosition(testdata::CellsOf(positions[0]), testdata::SideOf(positions[0]));
    engine.Configure(0, 0, EngineSettings{{20, 0, 60, -1, 0, 0, 0, 0, 0, 30, 64, 64}});
    const SearchResult r = *engine.RequestSearch(SEARCH_BEST_MOVE, 77, nullptr, 0, 1, 0);
    ASSERT_EQ(SEARCH_BEST_MOVE, r.kind);
    ASSERT_GE(r.count, 1);
    EXPECT_EQ(best * 500, r.values[0]);
    EXPECT_GT(worker.tasks(), 1);
    EXPECT_EQ(127, worker.ownerIds()); // the program's own requests file under its address
    master->Stop();
}

} // namespace
