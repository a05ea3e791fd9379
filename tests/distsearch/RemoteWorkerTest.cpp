// The search master with a remote worker reached over loopback datagrams: tasks go
// out through CNetClient and the answers come back through the master's routes.
#include "shared/distsearch/SearchMaster.h"

#include "NetTestSupport.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/SearchOptions.h"
#include "shared/msgqueue/MsgBlockPool.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/EngineTestPosition.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A worker whose program dies while it searches a move of ours: nothing more goes
// to it while it works, so only a check of its own shows that it is gone. No
// periodic alive check runs. The search ends with a legal move, the one it would
// have found, after the move has come back to the local thread.
TEST(RemoteWorkerTest, AWorkerThatDiesHoldingATaskGivesItBackAndTheSearchEnds) {
    InitEngineOnce();
    SetSearchOptions(SearchOptions{});
    Node program(u"Program");
    auto workerNode = std::make_unique<Node>(u"Worker", NET_KIND_WORKER);
    ConnectionGroup group;
    group.community = u"test";
    group.destinations.push_back({u"127.0.0.1", program.port(), u""});
    workerNode->client.SetActiveGroup(&group);
    workerNode->client.SendConnectRequests(false);
    EventPtr joined = WaitFor(program.queue, NCEV_PEER_JOINED, 3000);
    ASSERT_TRUE(joined);
    program.client.SendConnectAnswer(joined->peer);
    ASSERT_TRUE(WaitFor(workerNode->queue, NCEV_CONNECTED, 3000));
    ASSERT_EQ(0, program.client.AliveCheckPeriod());

    CQue reply; // outlives the master, which may answer into it until it stops
    auto master = std::make_unique<CSearchMaster>();
    master->Start(&program.client, 1, 0);
    auto* d = static_cast<WorkerDescriptor*>(AllocMsgBlock(sizeof(WorkerDescriptor)));
    std::memset(d, 0, sizeof *d);
    d->peer = joined->peer;
    d->threadCount = 1;
    master->PostMessage(NewMsgEvent(SMREQ_ADD_WORKER, sizeof(WorkerDescriptor), d));
    // The remote worker first, so that it takes the first move.
    WorkerOrderEntry order{};
    std::memcpy(order.handle, u"Worker", sizeof u"Worker");
    order.state = 1;
    master->SetWorkerOrder(1, &order);

    // The program's owner: a lost worker is taken out of the master's tables.
    struct Owner {
        std::atomic<bool> quit{false};
        std::thread thread;
        ~Owner() {
            quit = true;
            if (thread.joinable()) thread.join();
        }
    } owner;
    owner.thread = std::thread([&] {
        while (!owner.quit) {
            EventPtr e(static_cast<NetEvent*>(program.queue.Pop(20)));
            if (!e || e->code != NCEV_DISCONNECT || e->peer.kind != NET_KIND_WORKER) continue;
            auto* peer = static_cast<NetPeerInfo*>(AllocMsgBlock(sizeof(NetPeerInfo)));
            *peer = e->peer;
            master->PostMessage(NewMsgEvent(SMREQ_REMOVE_WORKER, sizeof(NetPeerInfo), peer));
        }
    });

    const auto positions = testdata::LoadEndgameFile("fforum-1-19.obf");
    ASSERT_FALSE(positions.empty());
    const auto& p = positions[0];
    CReversiEngine engine;
    engine.SetPosition(testdata::CellsOf(p), testdata::SideOf(p));
    engine.Configure(0, 0, EngineSettings{{20, 0, 60, -1, 0, 0, 0, 0, 0, 30, 64, 64}});
    ASSERT_TRUE(engine.PostSearchRequest(SEARCH_BEST_MOVE, 78, nullptr, 0, 1, 0, &reply));

    // The worker gets its task; the local thread runs out of moves beside it.
    ASSERT_TRUE(WaitFor(workerNode->queue, WKMSG_TASK, 30000)) << "the remote worker never got a task";
    const bool waiting = netwait::WaitUntil([&] {
        WorkerListRow* rows = nullptr;
        const int n = master->GetWorkerTasks(0, &rows);
        bool remoteBusy = false, localBusy = false;
        for (int i = 0; i < n; ++i) {
            if (rows[i].entry.peer.address != 0)
                remoteBusy = rows[i].entry.taskCount > 0;
            else
                localBusy = localBusy || rows[i].entry.taskCount > 0;
        }
        delete[] rows;
        return remoteBusy && !localBusy;
    });
    ASSERT_TRUE(waiting) << "the local thread never ran out of work beside the worker";
    // Whatever the master sent the worker so far has been acknowledged: a message
    // of the program's own reaches it after all of them, one packet in flight at
    // a time. From here on the master has nothing to send it.
    constexpr int32_t kBarrierCode = 1031;
    ASSERT_EQ(1, program.client.Send(0, joined->peer, kBarrierCode, 0, nullptr, true));
    ASSERT_TRUE(WaitFor(workerNode->queue, kBarrierCode, 3000));
    netwait::WaitUntil([&] { return program.client.GetPendingSends(joined->peer) == 0; });
    ASSERT_EQ(0, program.client.GetPendingSends(joined->peer));

    // The worker's program ends without a word.
    workerNode->client.DropAllPeers();
    workerNode.reset();

    // The bound only keeps a broken build from hanging.
    auto* answer = static_cast<NetEvent*>(reply.Pop(120000));
    owner.quit = true;
    owner.thread.join();
    master->Stop();
    ASSERT_TRUE(answer) << "the search waited for the dead worker";
    SearchResult r{};
    const bool unpacked = answer->code == SMREQ_SEARCH_REPLY && answer->data &&
                          UnpackMovesResult(static_cast<const SearchReply*>(answer->data)->movesResult,
                                            sizeof(SearchReply::movesResult), r) >= 0;
    FreeQueueMessage(answer);
    ASSERT_TRUE(unpacked);
    ASSERT_EQ(SEARCH_BEST_MOVE, r.kind);
    ASSERT_GE(r.count, 1);
    EXPECT_TRUE(std::any_of(p.moves.begin(), p.moves.end(), [&](const auto& m) { return m.first == r.squares[0]; }))
        << "not a legal move: " << int(r.squares[0]);
    EXPECT_EQ(p.BestScore() * 500, r.values[0]);
}

} // namespace
