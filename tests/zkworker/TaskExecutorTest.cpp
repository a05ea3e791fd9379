#include "ZKWorker/TaskExecutor.h"

#include "EngineTestSupport.h"
#include "TestFolder.h"
#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"
#include "tests/support/ChangeSignal.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace {

class FakeTransport : public ITaskTransport {
public:
    struct Sent {
        NetPeerInfo to;
        int32_t code;
        std::vector<uint8_t> body;
    };
    bool AddRoute(int32_t, CQue*) override { return true; }
    void RemoveRoute(int32_t) override {}
    bool Send(const NetPeerInfo& to, int32_t code, const void* data, int32_t length) override {
        {
            std::lock_guard lock(mutex);
            sent.push_back(
                {to, code,
                 std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length)});
        }
        changed.Notify();
        return true;
    }
    bool IsAdmittedPeer(const NetPeerInfo& peer) override { return peer.address != Address(10, 9, 9, 9); }
    void ClearCacheOwner(uint8_t owner) override {
        {
            std::lock_guard lock(mutex);
            clearedOwners.push_back(owner);
        }
        cleared.fetch_add(1);
        changed.Notify();
    }
    void ReleaseCacheKey(uint8_t owner, int32_t) override {
        {
            std::lock_guard lock(mutex);
            releasedOwners.push_back(owner);
        }
        changed.Notify();
    }
    std::vector<uint8_t> ClearedOwners() {
        std::lock_guard lock(mutex);
        return clearedOwners;
    }
    std::vector<uint8_t> ReleasedOwners() {
        std::lock_guard lock(mutex);
        return releasedOwners;
    }
    std::vector<Sent> Snapshot() {
        std::lock_guard lock(mutex);
        return sent;
    }
    static uint32_t Address(int a, int b, int c, int d) {
        return static_cast<uint32_t>(a | (b << 8) | (c << 16) | (d << 24));
    }
    std::mutex mutex;
    std::vector<Sent> sent;
    std::vector<uint8_t> clearedOwners, releasedOwners;
    std::atomic<int> cleared{0};
    // Everything the tests wait on: what this transport was handed, what the
    // executor reports changed, and the fake searches' own state.
    ChangeSignal changed;
};

NetPeerInfo Peer(uint32_t address, uint16_t port = 5000, int32_t session = 0) {
    NetPeerInfo p{};
    p.address = address;
    p.port = port;
    p.remoteSession = session;
    p.handle[0] = u'P';
    return p;
}

NetEvent* Message(int32_t code, const NetPeerInfo& from, const std::vector<uint8_t>& body, int32_t value = -1) {
    NetEvent* e = AllocNetEvent();
    e->code = code;
    e->peer = from;
    e->value = value >= 0 ? value : static_cast<int32_t>(body.size());
    if (!body.empty()) {
        e->data = std::malloc(body.size());
        std::memcpy(e->data, body.data(), body.size());
    }
    return e;
}

WorkerTask TaskRecord(int32_t number, int kind = 1, int movesPlayed = 20) {
    WorkerTask t{};
    t.serial = number;
    t.kind = kind;
    t.settings[0] = 8;  // depth
    t.settings[1] = 20; // WLD from 20 empties
    t.settings[2] = 16; // exact from 16
    t.settings[3] = -1;
    std::memset(t.position, 255, sizeof t.position);
    for (int i = 0; i < movesPlayed; ++i) t.position[i] = static_cast<uint8_t>(i + 1);
    return t;
}

std::vector<uint8_t> Bytes(const WorkerTask& t) {
    const auto* p = reinterpret_cast<const uint8_t*>(&t);
    return std::vector<uint8_t>(p, p + sizeof t);
}

std::vector<uint8_t> Task(int32_t number, int kind = 1, int movesPlayed = 20) {
    return Bytes(TaskRecord(number, kind, movesPlayed));
}

// A search that runs until stopped or released; kind 2 produces a value result.
class ExecutorFixture : public ::testing::Test {
protected:
    void SetUp() override { MakeWorker(); }
    void MakeWorker() {
        worker_ = std::make_unique<CServiceWorker>(&transport_, false, 0, 3, dir_.File("EvalData.zke"),
                                                   [this](TaskSearchContext& c) { Search(c); });
        worker_->SetChangeObserver([this] { transport_.changed.Notify(); });
        ASSERT_TRUE(worker_->Start());
    }
    void Search(TaskSearchContext& c) {
        {
            std::lock_guard lock(windowMutex_);
            states_[c.task->serial] = c.state;
            threads_[c.task->serial] = platform::CurrentThreadId();
        }
        started_.fetch_add(1);
        transport_.changed.Notify();
        // Every stop word is set by the executor, which reports it; the executor
        // stops every task when it ends, so this wait always ends.
        while (!transport_.changed.WaitUntil([&] { return c.state->stop.load() || release_.load(); })) {}
        c.state->nodes = 1000;
        c.state->movesResult = {1, 2, 3};
        if (c.task->kind == 2) {
            c.state->valueResult = true;
            c.state->valueBody.assign(152, 7);
        }
        std::lock_guard lock(windowMutex_);
        for (int i = 0; i < 3; ++i) windows_[i] = {c.state->alpha[i].load(), c.state->beta[i].load()};
        owner_ = c.task->cacheOwnerId;
    }
    void WaitFor(const std::function<bool()>& done) { ASSERT_TRUE(transport_.changed.WaitUntil(done)); }
    void Post(NetEvent* e) { worker_->Queue().Push(e); }
    // Lets every running and later fake search end by itself.
    void Release() {
        release_ = true;
        transport_.changed.Notify();
    }
    // Posts a cache clear from a requester that owns entries here and waits
    // until it was handled: the queue is handled in order, so every message
    // posted before it was handled too.
    void HandledInOrder(const NetPeerInfo& owner) {
        Post(Message(WKMSG_CACHE_CLEAR, owner, {0, 0, 0, 0}));
        WaitFor([&] { return transport_.cleared.load() >= 1; });
        transport_.cleared = 0;
    }
    // The stop word of a task that started (its slot's word while it runs).
    int32_t StopWord(int32_t task) {
        std::lock_guard lock(windowMutex_);
        auto it = states_.find(task);
        return it == states_.end() ? -1 : it->second->stop.load();
    }

    TestFolder dir_;
    FakeTransport transport_; // outlives the worker, whose threads use it
    std::atomic<int> started_{0};
    std::atomic<bool> release_{false};
    std::mutex windowMutex_;
    std::pair<int32_t, int32_t> windows_[3];
    uint8_t owner_ = 0;
    std::map<int32_t, TaskSearchState*> states_;
    std::map<int32_t, int> threads_; // the kernel's id of each task's thread
    std::unique_ptr<CServiceWorker> worker_;
};

TEST(TaskExecutorTables, PriorityAndAffinity) {
    EXPECT_EQ(CServiceWorker::EffectivePriority(5, 3), 3);
    EXPECT_EQ(CServiceWorker::EffectivePriority(1, 3), 1);
    EXPECT_EQ(CServiceWorker::EffectivePriority(0xFFFFFFFFu, 3), 3); // compared without sign
    EXPECT_EQ(CServiceWorker::AffinityProcessor(0, 0xC, 8), 2);
    EXPECT_EQ(CServiceWorker::AffinityProcessor(1, 0xC, 8), 3);
    EXPECT_EQ(CServiceWorker::AffinityProcessor(2, 0xC, 8), 2);
    EXPECT_EQ(CServiceWorker::AffinityProcessor(5, 0xFF, 4), 1);
    EXPECT_EQ(CServiceWorker::AffinityProcessor(0, 0, 8), -1);
}

// A new level of the worker reaches the tasks that run already, not only the
// next ones. (Only the lowering is checked: raising needs privileges.)
TEST_F(ExecutorFixture, ANewPriorityReachesRunningTasks) {
    const auto niceOf = [&](int32_t task) {
        std::lock_guard lock(windowMutex_);
        errno = 0;
        return ::getpriority(PRIO_PROCESS, static_cast<id_t>(threads_.at(task)));
    };
    NetPeerInfo master = Peer(FakeTransport::Address(10, 0, 0, 1));
    WorkerTask asksHighest = TaskRecord(1);
    asksHighest.priorityIndex = 5;
    Post(Message(WKMSG_TASK, master, Bytes(asksHighest)));
    WaitFor([&] { return started_ == 1; });
    EXPECT_LT(niceOf(1), 19);
    worker_->SetPriority(0); // idle
    EXPECT_EQ(niceOf(1), 19);
    Release();
    WaitFor([&] { return worker_->RunningCount() == 0; });
}

// The six levels are six nice values: a task that asks for the lowest level
// runs below one that asks for below normal, and a new level of the worker
// keeps them apart too. (Only lowering is checked: raising needs privileges.)
TEST_F(ExecutorFixture, EachPriorityLevelIsANiceValueOfItsOwn) {
    const auto niceOf = [&](int32_t task) {
        std::lock_guard lock(windowMutex_);
        return ::getpriority(PRIO_PROCESS, static_cast<id_t>(threads_.at(task)));
    };
    NetPeerInfo master = Peer(FakeTransport::Address(10, 0, 0, 1));
    struct Row {
        const char* name;
        int32_t task;
        int32_t asked;
        int nice;
    } asked[] = {{"idle", 1, 0, 19}, {"lowest", 2, 1, 10}, {"below normal", 3, 2, 5}};
    for (const Row& r : asked) {
        WorkerTask t = TaskRecord(r.task);
        t.priorityIndex = r.asked;
        Post(Message(WKMSG_TASK, master, Bytes(t)));
    }
    WaitFor([&] { return started_ == 3; });
    for (const Row& r : asked) EXPECT_EQ(niceOf(r.task), r.nice) << r.name;
    struct Level {
        const char* name;
        int index;
        int nice;
    } levels[] = {{"below normal", 2, 5}, {"lowest", 1, 10}};
    for (const Level& l : levels) {
        worker_->SetPriority(l.index);
        EXPECT_EQ(niceOf(3), l.nice) << l.name;
    }
    Release();
    WaitFor([&] { return worker_->RunningCount() == 0; });
}

TEST_F(ExecutorFixture, AnswersByHowTheTaskEnded) {
    NetPeerInfo master = Peer(FakeTransport::Address(192, 168, 1, 20));
    Release();
    Post(Message(WKMSG_TASK, master, Task(1, 1)));
    Post(Message(WKMSG_TASK, master, Task(2, 2)));
    WaitFor([&] { return transport_.Snapshot().size() == 2; });
    auto sent = transport_.Snapshot();
    int moves = 0, values = 0;
    for (auto& s : sent) {
        moves += s.code == WKMSG_MOVES_RESULT;
        values += s.code == WKMSG_VALUE_RESULT && s.body.size() == 152;
    }
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(values, 1);
    EXPECT_NE(owner_, 0); // filed under an id of the worker's own for this requester
    EXPECT_NE(owner_, 255);
    WaitFor([&] { return worker_->RunningCount() == 0; });
    WorkerStatistics st = worker_->GetWorkerStatistics();
    EXPECT_EQ(st.evaluations, 2);
    EXPECT_EQ(st.nodes, 2000);
}

TEST_F(ExecutorFixture, StopAnswersNothingCancelAnswersMoves) {
    NetPeerInfo master = Peer(FakeTransport::Address(10, 0, 0, 1));
    Post(Message(WKMSG_TASK, master, Task(7)));
    Post(Message(WKMSG_TASK, master, Task(8)));
    WaitFor([&] { return started_ == 2; });
    Post(Message(WKMSG_TASK_STOP, Peer(FakeTransport::Address(10, 0, 0, 2)), {}, 7)); // another requester: ignored
    HandledInOrder(master);
    EXPECT_EQ(StopWord(7), 0);
    EXPECT_EQ(StopWord(8), 0);
    EXPECT_EQ(worker_->RunningCount(), 2);
    Post(Message(WKMSG_TASK_STOP, master, {}, 7));
    Post(Message(WKMSG_TASK_CANCEL, master, {}, 8));
    // The cancelled task's answer may go out just after its slot is free.
    WaitFor([&] { return worker_->RunningCount() == 0 && !transport_.Snapshot().empty(); });
    auto sent = transport_.Snapshot();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, WKMSG_MOVES_RESULT);
    // A cancel after the end finds nothing; the next task is placed normally.
    Post(Message(WKMSG_TASK_CANCEL, master, {}, 8));
    Release();
    Post(Message(WKMSG_TASK, master, Task(9)));
    WaitFor([&] { return transport_.Snapshot().size() == 2; });
}

TEST_F(ExecutorFixture, NarrowingAWindowMirrorsIt) {
    struct Row {
        int slot;
        int32_t a, b;
        std::pair<int32_t, int32_t> expect[3];
    } rows[] = {
        {1, -300, 500, {{-1000000, 1000000}, {-300, 500}, {-500, 300}}},
        {0, -300, 500, {{-500, 300}, {-1000000, 1000000}, {-1000000, 1000000}}},
        {2, 10, 20, {{-1000000, 1000000}, {-20, -10}, {10, 20}}},
        // Ends from the network beyond the open window are held to it.
        {1, INT32_MIN, INT32_MAX, {{-1000000, 1000000}, {-1000000, 1000000}, {-1000000, 1000000}}},
    };
    NetPeerInfo master = Peer(FakeTransport::Address(10, 0, 0, 1));
    int number = 100;
    for (const Row& r : rows) {
        Post(Message(WKMSG_TASK, master, Task(number)));
        WaitFor([&] { return worker_->RunningCount() == 1; });
        WorkerTask w = TaskRecord(number);
        w.sideToMove = r.slot;
        w.alpha = r.a;
        w.beta = r.b;
        // The stop behind it is handled after it, and the search reads its
        // window once it sees the stop.
        Post(Message(WKMSG_TASK_WINDOW, master, Bytes(w)));
        Post(Message(WKMSG_TASK_STOP, master, {}, number));
        WaitFor([&] { return worker_->RunningCount() == 0; });
        std::lock_guard lock(windowMutex_);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(windows_[i], r.expect[i]) << "slot " << r.slot << " window " << i;
        ++number;
    }
}

TEST_F(ExecutorFixture, TaskBeyondTheSlotsIsCountedAndDropped) {
    NetPeerInfo master = Peer(FakeTransport::Address(10, 0, 0, 1));
    for (int i = 0; i < kTaskSlots + 1; ++i) Post(Message(WKMSG_TASK, master, Task(i)));
    WaitFor([&] { return worker_->GetWorkerStatistics().evaluations == kTaskSlots + 1; });
    EXPECT_EQ(worker_->RunningCount(), kTaskSlots);
    EXPECT_EQ(worker_->GetWorkerStatistics().maxParallel, static_cast<uint32_t>(kTaskSlots));
    worker_->Shutdown(); // stops every task; stopped tasks answer nothing
    EXPECT_TRUE(transport_.Snapshot().empty());
}

// Requesters on one network share their address's first byte; each requester
// (address, port, session) and each owner id it uses must still get its own
// cache owner here, and none may clear or release another's entries.
TEST_F(ExecutorFixture, CacheOwnersAreTheRequestersOwn) {
    Release();
    const uint32_t host = FakeTransport::Address(10, 0, 0, 5);
    struct Row {
        const char* name;
        NetPeerInfo peer;
        uint8_t ownerId;
    };
    const Row rows[] = {
        {"first requester", Peer(host, 5000, 0), 0},
        {"same network", Peer(FakeTransport::Address(10, 0, 0, 6), 5000, 0), 0},
        {"same host, other port", Peer(host, 5001, 0), 0},
        {"same port, other session", Peer(host, 5000, 1), 0},
        {"first requester, its owner 7", Peer(host, 5000, 0), 7},
        {"other network, owner 7", Peer(FakeTransport::Address(172, 16, 0, 1), 5000, 0), 7},
    };
    std::vector<uint8_t> ids;
    int number = 1;
    auto run = [&](const NetPeerInfo& peer, uint8_t ownerId) {
        WorkerTask t = TaskRecord(number);
        t.cacheOwnerId = ownerId;
        const size_t before = transport_.Snapshot().size();
        Post(Message(WKMSG_TASK, peer, Bytes(t)));
        ++number;
        WaitFor([&] { return transport_.Snapshot().size() == before + 1; });
        std::lock_guard lock(windowMutex_);
        return owner_;
    };
    for (const Row& r : rows) {
        const uint8_t id = run(r.peer, r.ownerId);
        EXPECT_NE(id, 0) << r.name;
        EXPECT_NE(id, 255) << r.name;
        for (uint8_t earlier : ids) EXPECT_NE(id, earlier) << r.name;
        ids.push_back(id);
    }
    EXPECT_EQ(run(rows[0].peer, 0), ids[0]) << "the same requester keeps its id";

    auto send = [&](int32_t code, const NetPeerInfo& from, int32_t ownerId) {
        CacheOwnerRef ref{ownerId, 3};
        std::vector<uint8_t> body(reinterpret_cast<uint8_t*>(&ref), reinterpret_cast<uint8_t*>(&ref) + sizeof ref);
        Post(Message(code, from, body));
    };
    send(WKMSG_CACHE_CLEAR, rows[1].peer, 0);
    send(WKMSG_CACHE_CLEAR, Peer(FakeTransport::Address(10, 0, 0, 9)), 0); // owns nothing here
    send(WKMSG_CACHE_CLEAR, rows[1].peer, 7);                              // not an owner it used
    send(WKMSG_CACHE_RELEASE, Peer(FakeTransport::Address(10, 0, 0, 9)), 0);
    send(WKMSG_CACHE_RELEASE, rows[4].peer, 7);
    // A task after them is placed once they were handled: the queue is in order.
    run(rows[0].peer, 0);
    EXPECT_EQ(transport_.ClearedOwners(), std::vector<uint8_t>{ids[1]});
    EXPECT_EQ(transport_.ReleasedOwners(), std::vector<uint8_t>{ids[4]});
}

TEST_F(ExecutorFixture, DisconnectStopsOnlyThatRequestersTasks) {
    uint32_t host = FakeTransport::Address(10, 0, 0, 1);
    NetPeerInfo gone = Peer(host, 5000, 0), other = Peer(host, 5001, 0);
    for (int i = 0; i < 3; ++i) Post(Message(WKMSG_TASK, gone, Task(i)));
    Post(Message(WKMSG_TASK, other, Task(50)));
    WaitFor([&] { return worker_->RunningCount() == 4; });
    EXPECT_EQ(worker_->StopTasksOfRequester(gone), 3);
    WaitFor([&] { return worker_->RunningCount() == 1; });
    EXPECT_TRUE(transport_.Snapshot().empty());
}

// A task on the game as a requester sends it: the start discs and then the
// first legal move at every turn, movesPlayed times.
std::vector<uint8_t> PlayedTask(int32_t number, int movesPlayed) {
    CReversiBoard::InitTables();
    auto engine = std::make_unique<CReversiEngine>();
    engine->SetStartPosition();
    for (int i = 0; i < movesPlayed; ++i) {
        const int side = engine->board.GetSideToMove();
        int square = 0;
        while (square < 64 && !engine->board.IsLegalMove(square, side)) ++square;
        EXPECT_EQ(engine->PlayMove(square, side), 1) << "move " << i;
    }
    WorkerTask t = TaskRecord(number);
    GameRecord record;
    engine->GetMoveHistory(record);
    std::memcpy(t.position, record.square, sizeof t.position);
    return Bytes(t);
}

TEST_F(ExecutorFixture, TaskListShowsEmptiesAndWorkKinds) {
    struct Row {
        int movesPlayed;
        int empties;
        int32_t workKind; // depth 8, WLD from 20 empties, exact from 16
    };
    const Row rows[] = {
        {0, 60, 8},
        {3, 57, 8},
        {40, 20, SEARCHKIND_WLD},
        {44, 16, SEARCHKIND_EXACT},
    };
    NetPeerInfo master = Peer(FakeTransport::Address(10, 0, 0, 1));
    int number = 1;
    for (const Row& r : rows) Post(Message(WKMSG_TASK, master, PlayedTask(number++, r.movesPlayed)));
    WaitFor([&] { return worker_->RunningCount() == static_cast<int>(std::size(rows)); });
    ServiceTaskInfo records[8];
    ASSERT_EQ(worker_->GetServiceTasks(records, 8), static_cast<int>(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].movesPlayed);
        EXPECT_EQ(records[i].emptySquares, rows[i].empties);
        EXPECT_EQ(records[i].workKind, rows[i].workKind);
        EXPECT_EQ(records[i].preparation, 0);
    }
    worker_->KillServiceTask(records[1].serial);
    WaitFor([&] { return worker_->RunningCount() == static_cast<int>(std::size(rows)) - 1; });
}

std::string EvalDataFile(const std::string& path, const char* magic) {
    CDataFile f;
    std::u16string wide = platform::Utf8ToUtf16(path);
    EXPECT_TRUE(f.OpenWrite(wide.c_str(), kDataFileBlockSize));
    char payload[64] = {};
    std::strncpy(payload, magic, 16);
    f.Write(payload, sizeof payload);
    EXPECT_TRUE(f.Close());
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ExecutorFixture, EvaluationDataIsTakenOnlyWhenAllowedAndSound) {
    InitWorkerEngine();
    WriteTestProfile(dir_.File("good"), 1600000000);
    std::ifstream goodFile(dir_.File("good"), std::ios::binary);
    std::string good((std::istreambuf_iterator<char>(goodFile)), {});
    std::string foreign = EvalDataFile(dir_.File("foreign"), "ZK_Book_____102");
    // A data file with a profile's magic but no profile behind it.
    std::string hollow = EvalDataFile(dir_.File("hollow"), "ZK_Engine___103");
    std::vector<uint8_t> goodBytes(good.begin(), good.end()), foreignBytes(foreign.begin(), foreign.end());
    std::vector<uint8_t> hollowBytes(hollow.begin(), hollow.end());
    std::vector<uint8_t> damaged = goodBytes;
    damaged[damaged.size() / 2] ^= 0x55;
    NetPeerInfo admitted = Peer(FakeTransport::Address(10, 0, 0, 1));
    NetPeerInfo stranger = Peer(FakeTransport::Address(10, 9, 9, 9));
    // The admitted requester owns cache entries here once a task of its ran, so
    // its cache clear can serve as a marker the queue handles in order.
    Release();
    Post(Message(WKMSG_TASK, admitted, Task(99)));
    WaitFor([&] { return transport_.Snapshot().size() == 1; });
    WaitFor([&] { return worker_->RunningCount() == 0; });
    release_ = false;
    auto settle = [&] { HandledInOrder(admitted); };

    Post(Message(WKMSG_EVAL_DATA, admitted, goodBytes)); // updates not allowed
    settle();
    EXPECT_EQ(worker_->EvalUpdates(), 0);
    worker_->SetAcceptEvalData(true);
    Post(Message(WKMSG_EVAL_DATA, stranger, goodBytes));
    Post(Message(WKMSG_EVAL_DATA, admitted, foreignBytes));
    Post(Message(WKMSG_EVAL_DATA, admitted, damaged));
    Post(Message(WKMSG_EVAL_DATA, admitted, hollowBytes));
    settle();
    EXPECT_EQ(worker_->EvalUpdates(), 0);
    EXPECT_NE(::access(dir_.File("EvalData.zke").c_str(), F_OK), 0);
    EXPECT_EQ(std::filesystem::directory_iterator(dir_.Path()) != std::filesystem::directory_iterator(), true);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".recv"), std::string::npos) << "temporary file left behind";

    // With a task running, the new data waits until no task runs.
    Post(Message(WKMSG_TASK, admitted, Task(1)));
    WaitFor([&] { return worker_->RunningCount() == 1; });
    Post(Message(WKMSG_EVAL_DATA, admitted, goodBytes));
    settle();
    EXPECT_EQ(worker_->EvalUpdates(), 0);
    Release();
    WaitFor([&] { return worker_->EvalUpdates() == 1; });
    std::ifstream in(dir_.File("EvalData.zke"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), good);
    EXPECT_EQ(WorkerEvalIdentity(), 1600000000);
    ResetEvalProfile(0);
}

} // namespace
