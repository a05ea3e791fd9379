// The game's search master on the network client of network play: workers that join
// the client take the master's tasks. A worker of the test's own (a client of kind
// worker in this process) shows what the program answers to each announcement; the
// built worker service shows whole searches on 127.0.0.1.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZKWorker/WorkerSettings.h"
#include "game/netplay/NetPlayConnection.h"
#include "game/netplay/RemoteWorkers.h"
#include "platform/base/OwnerLoop.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/SearchOptions.h"
#include "tests/distsearch/NetTestSupport.h"
#include "tests/support/ChildEnd.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/EngineTestPosition.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

void StartRemoteWorkersEngineOnce() { testsupport::StartEngineOnce<struct RemoteWorkersEngineTag>(16); }

// Local and remote searches share these settings through ExactSearch, so their results can be
// compared value for value.
EngineSettings RemoteWorkersExactSettings() { return {{20, 0, 60, -1, 0, 0, 0, 0, 0, 30, 64, 64}}; }

// The program's side: the connection of network play, the search master on its
// client and the remote workers between them, on a loop the test turns.
struct GameSide {
    explicit GameSide(platform::ManualLoop& loop) : connection(loop) {
        connection.SetTickMs(10);
        // Both callbacks read this object's fields when they are called, so a test may change
        // settings or evalData after construction. They hold a plain pointer to this object, which
        // must therefore stay where it is.
        workers = std::make_unique<RemoteWorkers>(
            connection.Client(), master, [this] { return settings; },
            [this](int target, std::vector<uint8_t>& data, int32_t& identity) {
                lastTarget = target;
                data = evalData;
                identity = evalIdentity;
                // Empty evaluation data is reported as a failure to supply it, which is the state
                // a test starts in until it fills evalData.
                return !data.empty();
            });
        connection.SetWorkers(workers.get());
    }
    ~GameSide() {
        // The order matters: the master stops while the client it was started on is still there,
        // and the remote workers are detached before the connection closes, so that closing it no
        // longer reaches them.
        master.Stop();
        connection.SetWorkers(nullptr);
        connection.Disconnect();
    }
    void StartMaster(int localWorkers) { ASSERT_EQ(1, master.Start(&connection.Client(), localWorkers, 0)); }
    // A workerPort of 0 leaves the destination list empty: the client then runs without asking
    // anybody to connect.
    bool Connect(uint16_t workerPort) {
        ConnectionSettingsGroup g;
        g.name = u"workers";
        g.community = u"remoteworkers"; // a worker takes any community, a player only its own
        g.udpPort = 0;
        g.sendTimeout = 1;
        g.sendRetries = 3;
        if (workerPort != 0) g.destinations.push_back({u"127.0.0.1", workerPort, u"", u""});
        NetIdentity id;
        id.handle = u"game";
        return connection.Connect(g, id) == NetPlayConnection::CONNECT_OK;
    }
    std::vector<WorkerListRow> Workers() {
        // GetWorkerTasks hands over an array that the caller must delete. A negative count is
        // treated as no rows, and deleting a null pointer does nothing.
        WorkerListRow* rows = nullptr;
        const int n = master.GetWorkerTasks(0, &rows);
        std::vector<WorkerListRow> out(rows, rows + std::max(n, 0));
        delete[] rows;
        return out;
    }
    // The rows of remote workers (the program's own threads have address 0).
    std::vector<WorkerListRow> RemoteRows() {
        std::vector<WorkerListRow> out;
        // A worker shows up with one row per thread: an announcement of 3 threads gives 3 rows
        // here. Rows with a negative thread index are left out of that count.
        for (const WorkerListRow& r : Workers())
            if (r.entry.threadIndex >= 0 && r.entry.peer.address != 0) out.push_back(r);
        return out;
    }

    RemoteWorkerSettings settings;
    std::vector<uint8_t> evalData;
    int32_t evalIdentity = 0;
    // Stays -1 until the evaluation data is asked for, which tells "never asked" apart from a real
    // target number.
    int lastTarget = -1;
    // Members are destroyed in reverse order, so workers goes first, then the master, then the
    // connection. Keep the three in this order, because workers is built on the client and the
    // master.
    NetPlayConnection connection;
    CSearchMaster master;
    std::unique_ptr<RemoteWorkers> workers;
};

// Gives a test a hand-turned loop as the process's owner loop and puts the earlier one back
// afterwards. Nothing posted to the loop runs by itself: a test has to wait through RunUntil for
// the game's side to make progress.
class RemoteWorkersTest : public ::testing::Test {
protected:
    RemoteWorkersTest() {
        StartRemoteWorkersEngineOnce();
        SetSearchOptions(SearchOptions{});
        previous_ = platform::HasOwnerLoop() ? &platform::OwnerLoop() : nullptr;
        platform::SetOwnerLoop(&loop);
    }
    ~RemoteWorkersTest() override {
        // The test's own objects are gone by now; whatever they left posted runs while this loop
        // is still installed and alive.
        loop.RunUntilIdle();
        platform::SetOwnerLoop(previous_);
    }
    template <class Done>
    bool RunUntil(Done done) {
        // The loop is turned before the condition is asked, so done() sees the effects of work
        // that was already posted.
        return netwait::WaitUntil([&] {
            loop.RunUntilIdle();
            return done();
        });
    }
    // Takes no master as an argument: the search uses the one that is started at the time, which
    // is how the same call serves for local threads and for remote workers. It blocks until the
    // result is there, and returns a copy because the engine ends with the function.
    static SearchResult ExactSearch(const testdata::TestPosition& p) {
        CReversiEngine engine;
        engine.SetPosition(testdata::CellsOf(p), testdata::SideOf(p));
        engine.Configure(0, 0, RemoteWorkersExactSettings());
        return *engine.RequestSearch(SEARCH_BEST_MOVE, 4321, nullptr, 0, 1, 0);
    }

    platform::ManualLoop loop;

private:
    platform::IOwnerLoop* previous_ = nullptr;
};

TEST_F(RemoteWorkersTest, AnAnnouncedWorkerJoinsTheMasterAndGetsTheEvaluationDataOnlyWhenItShould) {
    struct Case {
        const char* name;
        uint16_t kind;       // what the peer is on the network
        int32_t accepts;     // the worker takes evaluation data
        int32_t sync;        // synchronisation at connection is on
        int32_t identity;    // the worker's data
        bool sent;           // the evaluation data goes to it
        bool joined;         // it joins the master
        int32_t listedIdent; // the identity the worker list shows
    } cases[] = {
        {"other data, synchronisation on", NET_KIND_WORKER, 1, 1, 5, true, true, 9},
        {"synchronisation off", NET_KIND_WORKER, 1, 0, 5, false, true, 5},
        {"the same data", NET_KIND_WORKER, 1, 1, 9, false, true, 9},
        {"a worker that takes no updates", NET_KIND_WORKER, 0, 1, 5, false, true, 5},
        {"a network player announcing itself", NET_KIND_HUMAN, 1, 1, 5, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer uses the game's community in each case, so a network player gets connected too
        // and it is its kind, not a refused connection, that keeps it out of the master.
        nettest::Node worker(u"fakeworker", c.kind, 1, 3, u"remoteworkers");
        GameSide game(loop);
        game.settings.syncAtConnect = c.sync;
        game.settings.syncTarget = 1;
        game.evalData.assign(3000, 0x5A); // more than one datagram
        game.evalIdentity = 9;
        // One thread of the program's own runs beside the worker; its row has address 0 and is
        // filtered out by RemoteRows.
        game.StartMaster(1);
        ASSERT_TRUE(game.Connect(worker.port()));
        nettest::EventPtr joined = nettest::WaitFor(worker.queue, NCEV_PEER_JOINED, 5000);
        ASSERT_TRUE(joined);
        worker.client.SendConnectAnswer(joined->peer);
        // The announcement carries the case's two values, 3 threads and a cache of 32 megabytes;
        // the thread count and the cache size come back in the row checks below.
        const WorkerInfo info{c.accepts, c.identity, 3, 0, 32};
        ASSERT_EQ(1, worker.client.Send(0, joined->peer, WKMSG_WORKER_INFO, sizeof info, &info, true));
        // A chat line behind the announcement: once the game shows it, the
        // announcement has been handled; an echo's answer then comes after
        // anything the announcement made the game send.
        ASSERT_EQ(1, worker.client.Send(0, joined->peer, NPM_CHAT, 6, "done.", true));
        ASSERT_TRUE(RunUntil([&] { return !game.connection.ChatHistory().empty(); }));
        ASSERT_EQ(1, worker.client.Send(0, joined->peer, NCMSG_ECHO_REQUEST, 77, nullptr, true));
        bool replied = false, sent = false;
        std::vector<int32_t> codes;
        ASSERT_TRUE(RunUntil([&] {
            // The event pointer takes ownership of what Pop returns, and a null ends the loop. The
            // queue is drained even after the echo's answer is seen, so codes holds whatever had
            // arrived by then.
            while (nettest::EventPtr e{static_cast<NetEvent*>(worker.queue.Pop(0))}) {
                codes.push_back(e->code);
                // Both the length and the last byte are checked, which shows that the data arrived
                // whole although it was split over several datagrams.
                if (e->code == WKMSG_EVAL_DATA)
                    sent = e->value == 3000 && e->data && static_cast<const uint8_t*>(e->data)[2999] == 0x5A;
                if (e->code == NCMSG_ECHO_REPLY) replied = true;
            }
            return replied;
        }));
        EXPECT_EQ(c.sent, sent) << ::testing::PrintToString(codes);
        const std::vector<WorkerListRow> rows = game.RemoteRows();
        ASSERT_EQ(c.joined ? 3u : 0u, rows.size());
        if (c.joined) {
            EXPECT_EQ(worker.port(), rows[0].entry.peer.port);
            EXPECT_EQ(u"fakeworker", std::u16string(rows[0].entry.peer.handle));
            // In the first case the worker announces identity 5 and is sent the game's data, so
            // the list shows 9. Where nothing is sent, the announced identity stays: 5 in the
            // second case.
            EXPECT_EQ(c.listedIdent, rows[0].entry.evalIdentity);
            EXPECT_EQ(c.accepts, rows[0].entry.acceptsEvalData);
            EXPECT_EQ(32, rows[0].entry.cacheMegabytes);
        }
        if (c.sent) {
            EXPECT_EQ(1, game.lastTarget) << "the data of the chosen target";
        }
    }
}

TEST_F(RemoteWorkersTest, TheAliveCheckRunsWithTheSetPeriodWhileTheClientRuns) {
    GameSide game(loop);
    game.settings.periodicCheck = 1;
    game.settings.checkPeriod = 7;
    game.StartMaster(1);
    // Before the client runs there is nothing to check.
    game.workers->RestartAliveCheck();
    EXPECT_EQ(0, game.connection.Client().AliveCheckPeriod());
    ASSERT_TRUE(game.Connect(0));
    // Starting the check takes a turn of the loop after connecting, hence the wait. The later
    // calls of RestartAliveCheck take effect at once and are read back directly.
    ASSERT_TRUE(RunUntil([&] { return game.connection.Client().AliveCheckPeriod() != 0; }));
    EXPECT_EQ(7, game.connection.Client().AliveCheckPeriod());

    struct Step {
        const char* name;
        int32_t periodic;
        int32_t period;
        int running; // the period the check runs with afterwards, 0 stopped
    } steps[] = {
        {"a new period", 1, 3, 3},
        {"checking switched off", 0, 3, 0},
        {"switched on again", 1, 9999, 9999},
    };
    // The second step keeps the period of 3 and clears just the switch, so a stopped check there
    // comes from the switch and not from a period of 0.
    for (const Step& s : steps) {
        game.settings.periodicCheck = s.periodic;
        game.settings.checkPeriod = s.period;
        game.workers->RestartAliveCheck();
        EXPECT_EQ(s.running, game.connection.Client().AliveCheckPeriod()) << s.name;
    }
    game.connection.Disconnect();
    EXPECT_EQ(0, game.connection.Client().AliveCheckPeriod()) << "stopped with the client";
}

#if defined(ZKWORKER_BINARY)

// Binding to port 0 lets the system choose a free UDP port, which getsockname then reads back. The
// socket is closed so that the worker can bind the number itself; 0 means failure.
uint16_t RemoteWorkersFreePort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// The built worker service in console mode from a folder of the test's own, with
// passive connections on port, two threads and evaluation-data updates allowed.
class WorkerServiceChild {
public:
    WorkerServiceChild(const testsupport::TempFolder& dir, uint16_t port) {
        WorkerSettingsRecord r{};
        r.conPassive = 1;
        r.conUpdate = 1;
        r.affinityHigh = r.affinityLow = 0xFFFF;
        r.workerNum = 2;
        r.cache = 16;
        r.workerPort = port;
        // Eleven bytes are the ten letters and the terminating zero.
        std::memcpy(r.workerName, "TestWorker", 11);
        r.threadPriority = 3;
        r.timeout = 1;
        r.sendRetry = 3;
        r.conNum = 1;
        r.webPort = 80;
        r.webConnections = 3;
        // The settings file is the record's raw bytes. The stream is a temporary, so the file is
        // flushed and closed at the end of this statement, before the child can read it.
        std::ofstream(dir.File("ZKWorker.conf"), std::ios::binary).write(reinterpret_cast<const char*>(&r), sizeof r);
        const std::string exe = dir.File("ZKWorker");
        // The service runs from a copy beside its settings file, and the evaluation data it
        // receives is later looked for in this same folder.
        std::filesystem::copy_file(ZKWORKER_BINARY, exe);
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::unsetenv("STATE_DIRECTORY");
            ::unsetenv("CONFIGURATION_DIRECTORY");
            ::setenv("ZKWORKER_CHANNEL_SUFFIX", ("-remoteworkers-" + std::to_string(::getpid())).c_str(), 1);
            ::execl(exe.c_str(), exe.c_str(), "console", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_ = out[0];
    }
    ~WorkerServiceChild() {
        Stop();
        ::close(stdout_);
    }
    // Ends the service (its client stops without a goodbye: the game finds out
    // through its alive check).
    void Stop() {
        // Makes a second call harmless: a test may stop the service itself and the destructor then
        // finds nothing to end.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (!WaitForChildEnd(pid_, std::chrono::seconds(30))) ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Once the child has been reaped its number may be given to another process, so it must
        // not be signalled again.
        pid_ = -1;
    }
    bool WaitUntilRunning() {
        std::string output;
        return netwait::WaitUntil([&] {
            pollfd p{stdout_, POLLIN, 0};
            // The short poll returns control to WaitUntil when the service is silent. Output is
            // collected over the turns because one read may end in the middle of the line.
            if (::poll(&p, 1, 100) > 0) {
                char buffer[512];
                const ssize_t n = ::read(stdout_, buffer, sizeof buffer);
                if (n > 0) output.append(buffer, static_cast<size_t>(n));
            }
            return output.find("ZKWorker running\n") != std::string::npos;
        });
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

TEST_F(RemoteWorkersTest, AWorkerNamedByTheGroupTakesTheGamesSearchAndGetsItsEvaluationData) {
    testsupport::TempFolder dir("ks_remoteworkers_");
    const uint16_t port = RemoteWorkersFreePort();
    ASSERT_NE(port, 0);
    WorkerServiceChild worker(dir, port);
    ASSERT_TRUE(worker.WaitUntilRunning());

    const auto positions = testdata::LoadEndgameFile("fforum-1-19.obf");
    // The searches below use positions 0 and 7, so at least eight are needed.
    ASSERT_GE(positions.size(), 8u);
    std::vector<SearchResult> local;
    {
        // The same searches on the program's own threads alone.
        CSearchMaster alone;
        // With no client the master has just its two local threads, which gives the reference
        // results.
        ASSERT_EQ(1, alone.Start(nullptr, 2, 0));
        for (size_t i : {0u, 7u}) local.push_back(ExactSearch(positions[i]));
        alone.Stop();
    }

    GameSide game(loop);
    game.settings.syncAtConnect = 1;
    // Unlike the filler bytes of the announcement test, this is a real profile written by the
    // engine's own save routine, since a real worker has to load it.
    ASSERT_EQ(1, SaveEvalProfile(0, dir.Wide("sent.zke").c_str(), nullptr, 1));
    std::ifstream in(dir.File("sent.zke"), std::ios::binary);
    game.evalData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    game.evalIdentity = 0x13572468; // no worker has this data yet
    game.StartMaster(0);            // no threads of its own: every task goes to the worker
    ASSERT_TRUE(game.Connect(port));
    // The service was configured with two threads, so two rows mean that it has joined completely.
    ASSERT_TRUE(RunUntil([&] { return game.RemoteRows().size() == 2; }));
    const std::vector<WorkerListRow> rows = game.RemoteRows();
    EXPECT_EQ(u"TestWorker", std::u16string(rows[0].entry.peer.handle));
    EXPECT_EQ(port, rows[0].entry.peer.port);
    EXPECT_EQ(0x13572468, rows[0].entry.evalIdentity) << "the worker list shows the data sent";
    EXPECT_TRUE(RunUntil([&] { return std::filesystem::exists(dir.File("EvalData.zke")); }))
        << "the worker took the evaluation data";

    for (size_t k = 0; k < local.size(); ++k) {
        const SearchResult r = ExactSearch(positions[k == 0 ? 0 : 7]);
        ASSERT_EQ(SEARCH_BEST_MOVE, r.kind);
        // The best square and its value must match the local run; the rest of the result, such as
        // node counts, is not compared.
        EXPECT_EQ(local[k].squares[0], r.squares[0]);
        EXPECT_EQ(local[k].values[0], r.values[0]);
    }
    double nodes = 0;
    // Equal results alone would not show where the search ran; nodes counted in the remote rows
    // do.
    for (const WorkerListRow& row : game.RemoteRows()) nodes += row.entry.nodes;
    EXPECT_GT(nodes, 0.0) << "the tasks ran on the worker";
}

TEST_F(RemoteWorkersTest, AWorkerLostDuringASearchLeavesTheMasterAndTheSearchStillEndsRight) {
    testsupport::TempFolder dir("ks_remoteworkers_");
    const uint16_t port = RemoteWorkersFreePort();
    ASSERT_NE(port, 0);
    WorkerServiceChild worker(dir, port);
    ASSERT_TRUE(worker.WaitUntilRunning());

    GameSide game(loop);
    game.settings.periodicCheck = 1;
    game.settings.checkPeriod = 1;
    // One local thread remains when the worker goes, so the search has something to finish on.
    game.StartMaster(1);
    ASSERT_TRUE(game.Connect(port));
    ASSERT_TRUE(RunUntil([&] { return game.RemoteRows().size() == 2; }));

    const auto positions = testdata::LoadEndgameFile("fforum-20-39.obf");
    ASSERT_GE(positions.size(), 18u);
    const testdata::TestPosition& p = positions[17]; // 22 empty squares: some seconds of search
    SearchResult result{};
    // ExactSearch blocks, while this thread has to keep turning the loop for the worker's messages
    // and the alive check. The result is read only after the join.
    std::thread search([&] { result = ExactSearch(p); });
    // The outcome is kept and asserted after the join: a failed ASSERT here would leave the test
    // with the thread still joinable, and destroying such a thread ends the whole process.
    const bool busy = RunUntil([&] {
        for (const WorkerListRow& r : game.RemoteRows())
            if (r.entry.taskCount > 0) return true;
        return false;
    });
    worker.Stop();
    // The alive check finds the worker gone; it leaves the master and its tasks
    // go back to the search.
    const bool removed = RunUntil([&] { return game.RemoteRows().empty(); });
    search.join();
    ASSERT_TRUE(busy) << "the worker had a task when it went";
    ASSERT_TRUE(removed);
    ASSERT_EQ(SEARCH_BEST_MOVE, result.kind);
    // A value is 500 times the score, so a best score of 4 is expected as 2000.
    EXPECT_EQ(p.BestScore() * 500, result.values[0]);
    // The square is judged by its score and not against one fixed move, because several moves can
    // be equally good.
    EXPECT_EQ(p.BestScore(), p.ScoreOf(result.squares[0]));
}

#endif

} // namespace
