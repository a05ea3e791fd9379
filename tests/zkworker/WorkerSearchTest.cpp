// The service answering a real search master over loopback datagrams, and the
// evaluation data it takes from requesters.
#include "EngineTestSupport.h"
#include "TestFolder.h"
#include "ZKWorker/WorkerService.h"
#include "ZKWorker/WorkerSettings.h"
#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/msgqueue/MsgBlockPool.h"
#include "tests/support/ChangeSignal.h"
#include "tests/support/NetEventWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using netwait::EventPtr;
using netwait::WaitFor;

// A game program's side: its datagram client and search master, without local
// worker threads, so that every task goes to the service.
struct Program {
    // Declared before client, so it is destroyed after it; client.Start is given this queue's
    // address.
    CQue queue;
    CNetClient client;
    // Stays null until a test makes a master, so the destructor checks it before stopping.
    std::unique_ptr<CSearchMaster> master;
    Program() {
        client.SetTickMs(10);
        client.SetLocalSession(u"Program", u"profile", u"", NET_KIND_COMPUTER, 0);
        EXPECT_EQ(1, client.Start(0, &queue, {}, 1, 3));
        // Start only begins the work; the wait for the started event confirms it before a test
        // uses the client or its port.
        EXPECT_TRUE(WaitFor(queue, NCEV_STARTED, 1000));
    }
    ~Program() {
        // The order matters: the master was started on this client, so it stops first, then the
        // client. Only then are the events nobody read taken off the queue and freed.
        if (master) master->Stop();
        client.Stop();
        while (void* p = queue.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
    }
};

// The service in this process, connecting to the program on start.
struct RunningSearchService {
    std::unique_ptr<CWorkerService> service;
    std::thread loop;
    RunningSearchService(const TestFolder& dir, uint16_t programPort) {
        // The settings reach the service through its file: they are written to ZKWorker.conf in
        // the test folder before the service is built on that folder and started. The test later
        // checks the thread count 2 and the cache size 16 in the info message.
        WorkerSettings s;
        SetDefaultWorkerSettings(s);
        s.record.workerPort = 0;
        s.record.conActive = 1;
        s.record.conPassive = 1;
        s.record.conUpdate = 1;
        s.record.webAdminEnabled = 0;
        s.record.workerNum = 2;
        s.record.cache = 16;
        s.record.connectRetry = 0;
        s.record.confirm = 0;
        SetSettingsText(s.record.address, sizeof s.record.address, "127.0.0.1");
        // This port comes from a client that is already running, so the Program must be built
        // before this object.
        s.record.serverPort = programPort;
        SetSettingsText(s.record.workerName, sizeof s.record.workerName, "TestWorker");
        EXPECT_EQ(WriteWorkerSettings(dir.File("ZKWorker.conf"), s), 1);
        WorkerServiceOptions o;
        o.folder = dir.Path();
        o.channelSuffix = UniqueSuffix("search");
        service = std::make_unique<CWorkerService>(o);
        EXPECT_EQ(service->Startup(), 0);
        // Startup has finished on the test's thread before the loop gets its own, which leaves the
        // test free to play the program's side. The thread keeps a pointer to this object.
        loop = std::thread([this] { service->RunMessageLoop(); });
    }
    ~RunningSearchService() {
        // Without the request the join would wait on a loop that nobody ended, and destroying a
        // thread that was not joined ends the process.
        service->RequestStop();
        loop.join();
    }
};

// Follows the whole path: the service joins, the program answers, the service sends its info, the
// master is told of the worker, and engine searches are then compared with known endgame values.
TEST(WorkerSearchTest, MasterTasksGetTheExactValuesAndInfoNamesTheProfile) {
    InitWorkerEngine();
    TestFolder dir;
    constexpr int32_t kProfileTime = 1234567890;
    WriteTestProfile(dir.File("EvalData.zke"), kProfileTime);

    Program program;
    // Declared after program, so the service is stopped and gone before the client and queue it
    // talks to.
    RunningSearchService worker(dir, program.client.GetPort());
    EventPtr joined = WaitFor(program.queue, NCEV_PEER_JOINED, 3000);
    ASSERT_TRUE(joined);
    program.client.SendConnectAnswer(joined->peer);
    EventPtr infoEvent = WaitFor(program.queue, WKMSG_WORKER_INFO, 3000);
    ASSERT_TRUE(infoEvent);
    // For this event value is the payload length; it must cover a whole WorkerInfo before the copy
    // below reads that many bytes.
    ASSERT_GE(infoEvent->value, static_cast<int32_t>(sizeof(WorkerInfo)));
    WorkerInfo info;
    std::memcpy(&info, infoEvent->data, sizeof info);
    EXPECT_EQ(info.evalIdentity, kProfileTime); // the service loaded its own file
    EXPECT_EQ(info.acceptsEvalData, 1);
    EXPECT_EQ(info.threadCount, 2);
    EXPECT_EQ(info.cacheMegabytes, 16);

    program.master = std::make_unique<CSearchMaster>();
    program.master->Start(&program.client, 0, 0);
    auto* d = static_cast<WorkerDescriptor*>(AllocMsgBlock(sizeof(WorkerDescriptor)));
    // Fields not set below must read as zero, not as whatever the block held before. After the
    // post the test neither touches nor frees the block.
    std::memset(d, 0, sizeof *d);
    d->peer = infoEvent->peer;
    d->threadCount = info.threadCount;
    d->evalIdentity = info.evalIdentity;
    program.master->PostMessage(NewMsgEvent(SMREQ_ADD_WORKER, sizeof(WorkerDescriptor), d));

    const EngineSettings exact{{20, 0, 60, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
    struct Row {
        const char* name;
        int line;
    } bestRows[] = {{"black to move", 1}, {"white to move", 8}};
    for (const Row& row : bestRows) {
        const EndgamePosition p = ReadEndgamePosition(row.line);
        CReversiEngine engine;
        engine.SetPosition(p.cells, p.side);
        engine.Configure(0, 0, exact);
        // The result is copied out of the returned pointer, so r does not depend on what the
        // engine does with its own storage later.
        const SearchResult r = *engine.RequestSearch(SEARCH_BEST_MOVE, 77, nullptr, 0, 1, 0);
        ASSERT_EQ(r.kind, SEARCH_BEST_MOVE) << row.name;
        ASSERT_GE(r.count, 1) << row.name;
        EXPECT_EQ(r.squares[0], p.bestSquare) << row.name;
        // Engine values count 500 for each disc: a best result of 4 discs must come back as 2000,
        // one of -3 as -1500.
        EXPECT_EQ(r.values[0], p.bestDiscs * 500) << row.name;
    }

    // Every move's value: one task per move, each answered by the service.
    const EndgamePosition p = ReadEndgamePosition(2);
    CReversiEngine engine;
    engine.SetPosition(p.cells, p.side);
    engine.Configure(0, 0, exact);
    const SearchResult r = *engine.RequestSearch(SEARCH_MOVE_VALUES, 78, nullptr, 0, 1, 0);
    ASSERT_EQ(r.kind, SEARCH_MOVE_VALUES);
    ASSERT_EQ(r.count, static_cast<int>(p.values.size()));
    for (const auto& [square, discs] : p.values) {
        // The results may come in another order than the expected list, so each square is looked
        // up. A missing square leaves -1, and the assertion stops the test before that is used as
        // an index.
        int found = -1;
        for (int i = 0; i < r.count; ++i)
            if (r.squares[i] == square) found = i;
        ASSERT_GE(found, 0) << "square " << square;
        EXPECT_EQ(r.values[found], discs * 500) << "square " << square;
    }

    const WorkerStatistics st = worker.service->Executor()->GetWorkerStatistics();
    // A lower bound only, as the two best-move searches above went to the same service and may add
    // to the count.
    EXPECT_GE(st.evaluations, static_cast<int32_t>(p.values.size()));
    EXPECT_GT(st.nodes, 0);
}

// Takes the network's place for an executor: it admits every peer, reports each send as done and
// keeps a copy of the message for the test to read.
class RecordingTransport : public ITaskTransport {
public:
    struct Sent {
        int32_t code;
        std::vector<uint8_t> body;
    };
    bool AddRoute(int32_t, CQue*) override { return true; }
    void RemoveRoute(int32_t) override {}
    bool Send(const NetPeerInfo&, int32_t code, const void* data, int32_t length) override {
        {
            // The lock ends before Notify, so a waiter that wakes and calls Snapshot does not find
            // the mutex still held by the sender.
            std::lock_guard lock(mutex);
            const auto* p = static_cast<const uint8_t*>(data);
            // The bytes are copied, so a kept message does not depend on the sender's buffer.
            sent.push_back({code, std::vector<uint8_t>(p, p + length)});
        }
        changed.Notify();
        return true;
    }
    bool IsAdmittedPeer(const NetPeerInfo&) override { return true; }
    void ClearCacheOwner(uint8_t) override {}
    void ReleaseCacheKey(uint8_t, int32_t) override {}
    // Returns a copy, so a test can walk the messages without the lock while more are being sent.
    std::vector<Sent> Snapshot() {
        std::lock_guard lock(mutex);
        return sent;
    }
    std::mutex mutex;
    std::vector<Sent> sent;
    ChangeSignal changed; // told of every message sent
};

// Runs one task, received from 127.0.0.1, on an executor of its own with the
// service's search, until its answer is out; nodes gets the executor's count.
void RunTaskOnExecutor(const WorkerTask& task, RecordingTransport& transport, double& nodes) {
    // Declared before the worker, so the folder outlives the executor that was given a path in it.
    TestFolder dir;
    CServiceWorker worker(&transport, false, 0, 3, dir.File("EvalData.zke"));
    // A failed assertion leaves only this function, which has to return void for it; that is why
    // the node count goes back through a reference.
    ASSERT_TRUE(worker.Start());
    NetEvent* e = AllocNetEvent();
    e->code = WKMSG_TASK;
    e->peer.address = 0x0100007F;
    e->value = sizeof task;
    e->data = std::malloc(sizeof task);
    std::memcpy(e->data, &task, sizeof task);
    // From here the event and its malloc'd data are in the executor's hands; this function does
    // not use or free them again.
    worker.Queue().Push(e);
    auto answered = [&] {
        // Only the moves result ends the wait. Progress messages may be recorded before it and are
        // passed over.
        for (const auto& m : transport.Snapshot())
            if (m.code == WKMSG_MOVES_RESULT) return true;
        return false;
    };
    // A real search: the bound is generous for slow sanitizer builds.
    EXPECT_TRUE(transport.changed.WaitUntil(answered, std::chrono::seconds(120))) << "the task was not answered";
    worker.Shutdown();
    // Read after Shutdown, when the search can no longer change the count.
    nodes = worker.GetWorkerStatistics().nodes;
}

TEST(WorkerSearchTest, TaskOnTheSlotEngineReportsLinesAndAnswersItsValue) {
    InitWorkerEngine();
    const EndgamePosition p = ReadEndgamePosition(8);
    // This engine does not search; it only turns the position into the game record that a task
    // carries.
    CReversiEngine scratch;
    scratch.SetPosition(p.cells, p.side);
    GameRecord record;
    scratch.GetMoveHistory(record);

    WorkerTask task{};
    task.progressMode = 1; // lines, as the task is not split
    task.kind = SEARCH_BEST_MOVE;
    task.taskId = 5;
    task.serial = 42;
    SetTaskSettings(task, EngineSettings{{20, 0, 60, -1, 0, 0, 0, 0, 0, 30, 64, 64}});
    std::memcpy(task.position, record.data(), sizeof task.position);
    task.cacheOwnerKey = 9;

    RecordingTransport transport;
    double nodes = 0;
    RunTaskOnExecutor(task, transport, nodes);

    int lines = 0;
    SearchResult result{};
    for (const auto& m : transport.Snapshot()) {
        if (m.code == WKMSG_PROGRESS) {
            // Has room for the most lines one message may hold; count then tells how many of them
            // were filled.
            std::vector<ProgressLine> unpacked(kMaxProgressLines);
            int count = 0;
            ASSERT_TRUE(UnpackProgressLines(m.body.data(), m.body.size(), unpacked.data(), &count));
            // A progress message carries the task id at byte 4 and the serial at byte 8, while a
            // moves result has the serial at byte 12. Both must match the task, 5 and 42.
            EXPECT_EQ(ReadInt32LE(m.body.data() + 4), task.taskId);
            EXPECT_EQ(ReadInt32LE(m.body.data() + 8), task.serial);
            lines += count;
        } else if (m.code == WKMSG_MOVES_RESULT) {
            ASSERT_GE(UnpackMovesResult(m.body.data(), m.body.size(), result), 1);
            EXPECT_EQ(ReadInt32LE(m.body.data() + 12), task.serial);
        } else {
            ADD_FAILURE() << "unexpected message " << m.code;
        }
    }
    EXPECT_GT(lines, 0);
    EXPECT_EQ(result.tag, task.taskId);
    EXPECT_EQ(result.squares[0], p.bestSquare);
    EXPECT_EQ(result.values[0], p.bestDiscs * 500);
    EXPECT_GT(nodes, 0);
}

// A task exactly as a hostile requester may send it: settings beyond every range
// the engine's own settings allow. The service runs it within those ranges.
TEST(WorkerSearchTest, TaskFromTheNetworkRunsWithinTheEngineRanges) {
    InitWorkerEngine();
    const EndgamePosition p = ReadEndgamePosition(8);
    CReversiEngine scratch;
    scratch.SetPosition(p.cells, p.side);
    GameRecord record;
    scratch.GetMoveHistory(record);
    // The noise rows try both ends: 0x40000000 is 1073741824, and INT32_MIN has no positive
    // counterpart in 32 bits, so merely negating it would overflow. The last row sets the first
    // four values to INT32_MAX and must still give exact results.
    struct Row {
        const char* name;
        EngineSettings settings;
        bool exact; // the values are the position's exact ones
    } rows[] = {
        {"huge noise", {{2, 0, 0, -1, 0, 0, 0, 0x40000000, 0x40000000, 30, 64, 64}}, false},
        {"negative noise", {{2, 0, 0, -1, 0, 0, 0, INT32_MIN, INT32_MIN, 30, 64, 64}}, false},
        {"runaway depth and precision",
         {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0, 0, 0, 30, 64, 64}},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkerTask task{};
        task.kind = SEARCH_MOVE_VALUES;
        task.taskId = 6;
        task.serial = 43;
        // No candidates are named, yet the result must cover every move of the position, as the
        // count check below shows.
        task.candidateCount = 0;
        SetTaskSettings(task, row.settings);
        std::memcpy(task.position, record.data(), sizeof task.position);

        // Each row has its own transport and executor, so an answer to an earlier row cannot be
        // taken for this one's.
        RecordingTransport transport;
        double nodes = 0;
        RunTaskOnExecutor(task, transport, nodes);

        SearchResult result{};
        for (const auto& m : transport.Snapshot()) {
            if (m.code == WKMSG_MOVES_RESULT) {
                ASSERT_GE(UnpackMovesResult(m.body.data(), m.body.size(), result), 1);
            }
        }
        // Also catches a task without an answer: result then still has a count of 0.
        ASSERT_EQ(result.count, static_cast<int>(p.values.size()));
        for (int i = 0; i < result.count; ++i) {
            // Noise of at most 100 percent moves an evaluation by at most 5000.
            EXPECT_LE(std::abs(result.values[i]), kScoreWin + 5000) << "square " << int(result.squares[i]);
            // With noise only the bound above can be checked; the exact row goes on to compare
            // each value with its disc count.
            if (!row.exact) continue;
            for (const auto& [square, discs] : p.values) {
                if (square == result.squares[i]) {
                    EXPECT_EQ(result.values[i], discs * 500) << "square " << square;
                }
            }
        }
    }
}

// Accepts and drops everything, for a test that looks at the worker's state and files, not at its
// messages.
class AcceptingTransport : public ITaskTransport {
public:
    bool AddRoute(int32_t, CQue*) override { return true; }
    void RemoveRoute(int32_t) override {}
    bool Send(const NetPeerInfo&, int32_t, const void*, int32_t) override { return true; }
    bool IsAdmittedPeer(const NetPeerInfo&) override { return true; }
    void ClearCacheOwner(uint8_t) override {}
    void ReleaseCacheKey(uint8_t, int32_t) override {}
};

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The folder must exist: is_empty throws for a missing path.
bool FolderIsEmpty(const std::string& path) { return std::filesystem::is_empty(path); }

// Works by contrast: the profile is first loaded with modules on, which leaves a file in the
// folder, and then the same bytes reach a worker as a message and must leave none.
TEST(WorkerSearchTest, ReceivedProfileNeverLoadsItsNativeModule) {
    InitWorkerEngine();
    TestFolder dir;
    const std::string modules = dir.File("tmp");
    std::filesystem::create_directory(modules);
    SetEvalModuleFolder(platform::Utf8ToUtf16(modules + "/"));
    constexpr int32_t kTime = 1700000001;
    WriteTestProfile(dir.File("native.zke"), kTime, dir.File("module.so"),
                     "\x7f"
                     "ELF not really a library");

    // What the file would do in a program that loads modules: a copy to load
    // is written (so the file really carries one).
    SetProfileNativeModulesLoaded(true);
    std::u16string wide = platform::Utf8ToUtf16(dir.File("native.zke"));
    // This first load uses slot 1, so slot 0, which is checked after the worker's update, is not
    // touched by it.
    ASSERT_EQ(LoadEvalProfile(1, wide.c_str(), nullptr), 0);
    EXPECT_FALSE(FolderIsEmpty(modules));
    RemoveAllEvalModules(1);
    ResetEvalProfile(1);
    // The folder must be empty again here, or the last check could not tell a leftover from a
    // newly written module.
    ASSERT_TRUE(FolderIsEmpty(modules));

    // The service's engine set-up turns module loading off for the process.
    ASSERT_TRUE(PrepareWorkerEngine(dir.File("none.zke"), modules, 16));

    AcceptingTransport transport;
    // Declared before the worker, whose observer refers to it, so it is still there while the
    // worker shuts down.
    ChangeSignal changed;
    CServiceWorker worker(&transport, false, 0, 3, dir.File("EvalData.zke"));
    worker.SetAcceptEvalData(true);
    worker.SetChangeObserver([&] { changed.Notify(); });
    ASSERT_TRUE(worker.Start());
    const std::vector<uint8_t> bytes = FileBytes(dir.File("native.zke"));
    NetEvent* e = AllocNetEvent();
    e->code = WKMSG_EVAL_DATA;
    e->value = static_cast<int32_t>(bytes.size());
    e->data = std::malloc(bytes.size());
    std::memcpy(e->data, bytes.data(), bytes.size());
    worker.Queue().Push(e);
    // The result of the wait is not looked at; the next line fails if no update came, or more than
    // one.
    changed.WaitUntil([&] { return worker.EvalUpdates() != 0; });
    ASSERT_EQ(worker.EvalUpdates(), 1);
    worker.Shutdown();

    const EvalProfile& p = g_EvalProfiles[0];
    ASSERT_EQ(p.moduleCount, 1);
    EXPECT_EQ(p.modules[0].kind, EVALMOD_DLL); // kept as an entry without code
    EXPECT_TRUE(p.modules[0].tempPath.empty());
    EXPECT_EQ(p.modules[0].getEvalPoint, nullptr);
    EXPECT_TRUE(FolderIsEmpty(modules));
    // The identity is the time written into the received profile, which shows that the profile was
    // taken into use although its module was not.
    EXPECT_EQ(WorkerEvalIdentity(), kTime);
    // The worker has also stored the profile under the path given to its constructor, byte for
    // byte as received.
    EXPECT_EQ(FileBytes(dir.File("EvalData.zke")), bytes);

    // Back to the built-in profile for the other tests.
    RemoveAllEvalModules(0);
    // The profile slots are shared by the whole process, so the received profile would otherwise
    // still be in slot 0 when the next test runs.
    ResetEvalProfile(0);
    SetEvalModuleFolder(u"");
}

} // namespace
