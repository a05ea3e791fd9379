#include "ZKSolver/SolverNetwork.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "SolverTestSupport.h"
#include "ZKSolver/SolverConf.h"
#include "platform/base/Thread.h"
#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/WorkerProtocol.h"
#include "tests/support/ChangeSignal.h"

namespace {

// The result is in network byte order, as inet_pton stores it.
uint32_t Address(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

TEST(SolverNetworkEvalData, GoesOnlyToNamedDestinationsWithoutNativeModules) {
    SolverSettings s;
    s.destinations = {{"255.255.255.255", 54322}, {"127.0.0.1", 54322}, {"worker.example", 54322}};
    struct Row {
        const char* name;
        const char* address;
        bool nativeModules;
        bool send;
    };
    const Row rows[] = {
        {"named unicast destination", "127.0.0.1", false, true},
        {"found by the broadcast only", "10.1.2.3", false, false},
        {"named, but the data carries native modules", "127.0.0.1", true, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CSolverNetwork::MaySendEvalData(s, Address(r.address), r.nativeModules), r.send) << r.name;
    // The broadcast entry doesn't count as a named destination, even when the address asked about
    // equals it exactly.
    s.destinations = {{"255.255.255.255", 54322}};
    EXPECT_FALSE(CSolverNetwork::MaySendEvalData(s, Address("255.255.255.255"), false));
}

// A stand-in worker on 127.0.0.1: answers the solver's connect request, announces
// itself with WKMSG_WORKER_INFO and counts the evaluation data it receives. It runs
// no searches, so it announces no threads and the master gives it no tasks.
class FakeWorker {
public:
    // Port 0 leaves the choice to the client, and Port() tells the result afterwards. A
    // constructor can't report a failed start, so tests check Started() before they use the port.
    FakeWorker() {
        client_.SetLocalSession(u"FakeWorker", u"stand-in", u"", NET_KIND_WORKER, 0);
        started_ = client_.Start(0, &events_, nullptr, 1, 3) == 1;
        thread_.Start("FakeWorker", [this] { Loop(); });
    }
    // The order matters: the thread is joined first, so that nobody else uses the client or the
    // queue, then the client stops, and last the events still queued are freed, since whoever pops
    // an event has to free it.
    ~FakeWorker() {
        done_ = true;
        thread_.Join();
        client_.Stop();
        while (auto* e = static_cast<NetEvent*>(events_.Pop(0))) FreeNetEvent(e);
    }
    bool Started() const { return started_; }
    uint16_t Port() const { return client_.GetPort(); }
    int EvalMessages() const { return evalMessages_; }
    // Waits for the solver's farewell: its client says goodbye when it stops, after
    // everything it sent before, so what the worker counts then is all it will get.
    bool WaitForFarewell() {
        return farewellArrived_.WaitUntil([this] { return farewell_.load(); }, std::chrono::seconds(60));
    }

private:
    void Loop() {
        // Pop gives up after a short wait, so the loop sees done_ even if no event ever arrives.
        while (!done_) {
            auto* e = static_cast<NetEvent*>(events_.Pop(100));
            if (!e) continue;
            if (e->code == NCEV_PEER_JOINED) {
                client_.SendConnectAnswer(e->peer);
                // The third value is the thread count, here 0, which the solver prints as
                // Thread:0. LeavingWorker sends 1 in the same place.
                WorkerInfo info{0, 12345, 0, 0, 64};
                client_.Send(0, e->peer, WKMSG_WORKER_INFO, sizeof info, &info, true);
            } else if (e->code == WKMSG_EVAL_DATA) {
                ++evalMessages_;
            } else if (e->code == NCEV_DISCONNECT) {
                // The flag is set before the signal, so a waiter that wakes up finds its condition
                // true.
                farewell_ = true;
                farewellArrived_.Notify();
            }
            FreeNetEvent(e);
        }
    }

    CNetClient client_;
    CQue events_;
    platform::Thread thread_;
    // These flags and the counter are atomic because Loop writes or reads them on the worker
    // thread while the test thread does the opposite.
    std::atomic<bool> done_{false};
    std::atomic<int> evalMessages_{0};
    ChangeSignal farewellArrived_;
    std::atomic<bool> farewell_{false};
    bool started_ = false;
};

class ZKSolverNetworkRun : public ::testing::Test {
protected:
    // The default configuration with the network keys for a worker at port.
    std::string Conf(int port, int update) {
        const std::string path = folder.File("default.conf");
        // Two local threads are the starting point; tests that want none edit the ThreadNum line
        // afterwards.
        WriteDefaultSolverConf(path, folder.File("cache.zkc"), 2);
        std::string text = ReadText(path);
        // Replaces the rest of the key's line but keeps its line feed. The key must exist in the
        // default file: if find fails, replace throws out_of_range and the test ends there.
        auto set = [&text](const std::string& key, const std::string& value) {
            const size_t at = text.find(key);
            text.replace(at, text.find('\n', at) - at, key + " " + value);
        };
        set("OutputTrace(0/1/2/3):", "1");
        set("Network_MyPort(0..65535):", "0");
        set("Network_ConnectAddress:", "127.0.0.1 " + std::to_string(port));
        set("Network_ConnectWaitSec(0..60):", "1");
        set("Network_AliveCheckSec(0..3600):", "0");
        set("Network_WorkerUpdate(0/1):", std::to_string(update));
        WriteText(folder.File("net.conf"), text);
        return folder.File("net.conf");
    }
    std::string Input() {
        // 64 squares row by row, then the side to move. 14 squares are empty, few enough for a
        // quick exact solve, and the runs below expect G8 with +18 as the best move.
        WriteText(folder.File("in.txt"), "--XXXXX--OOOXX-O-OOOXXOX-OXOXOXXOXXXOXXX--XOXOXX-XXXOOO--OOOOO-- X\n");
        return folder.File("in.txt");
    }
    TestFolder folder;
};

TEST_F(ZKSolverNetworkRun, WorkerJoinsAndGetsTheEvaluationData) {
    // The worker has to run before the configuration is written, because its port is known only
    // after the start.
    FakeWorker worker;
    ASSERT_TRUE(worker.Started());
    const RunResult r = RunProgram(ZKSOLVER_BINARY, folder, {"-n", "-g", Conf(worker.Port(), 1), "-f", Input()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[Network Wait - 1 Sec]\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[Network Connect ----> FakeWorker@127.0.0.1 / Thread:0 HT:0 with EvalData Update]\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("- Exact Best Move -\n G8:+18 ->"), std::string::npos) << r.output;
    // The program has ended by now, but the worker's thread may still have events in its queue.
    // Waiting for the farewell makes the count final.
    ASSERT_TRUE(worker.WaitForFarewell());
    EXPECT_EQ(worker.EvalMessages(), 1);
}

// The same run with the update switch at 0. The farewell matters even more here: without it, a
// count of 0 could just mean that the worker hadn't looked yet.
TEST_F(ZKSolverNetworkRun, NoUpdateWithoutTheSwitch) {
    FakeWorker worker;
    ASSERT_TRUE(worker.Started());
    const RunResult r = RunProgram(ZKSOLVER_BINARY, folder, {"-n", "-g", Conf(worker.Port(), 0), "-f", Input()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[Network Connect ----> FakeWorker@127.0.0.1 / Thread:0 HT:0]\n"), std::string::npos)
        << r.output;
    ASSERT_TRUE(worker.WaitForFarewell());
    EXPECT_EQ(worker.EvalMessages(), 0);
}

// A UDP port on 127.0.0.1 that is bound, so no one else answers there, and never read.
class SilentPort {
public:
    // The port in the address is 0, so the system picks a free one and getsockname reads it back.
    // If a step fails, port_ stays 0, which the test checks for.
    SilentPort() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// With ThreadNum 0 and no worker thread on offer nobody could search, so the program must say so,
// use one local thread and still reach the same result.
TEST_F(ZKSolverNetworkRun, WithoutLocalThreadsAndNoWorkerThreadOneLocalThreadSolves) {
    const std::string notice =
        "ZKSolver: notice: no worker was ready to search by the end of the network wait; one local thread searches.\n";
    struct Row {
        const char* name;
        bool workerAnswers;
    };
    const Row rows[] = {
        {"nothing answers at the destination", false},
        {"a worker joins but offers no thread", true},
    };
    for (const Row& row : rows) {
        // Both helpers exist in each row, but the configuration names the port of just one of
        // them, so in the first row the worker is running and is never contacted.
        SilentPort silent;
        FakeWorker worker;
        ASSERT_TRUE(worker.Started()) << row.name;
        ASSERT_NE(silent.Port(), 0) << row.name;
        std::string conf = Conf(row.workerAnswers ? worker.Port() : silent.Port(), 0);
        std::string text = ReadText(conf);
        // 19 is the length of the text searched for, "ThreadNum(0..32): 2", so the edit depends on
        // Conf asking for two threads.
        text.replace(text.find("ThreadNum(0..32): 2"), 19, "ThreadNum(0..32): 0");
        WriteText(conf, text);
        const RunResult r = RunProgram(ZKSOLVER_BINARY, folder, {"-n", "-g", conf, "-f", Input()});
        ASSERT_EQ(r.status, 0) << row.name << "\n" << r.output;
        EXPECT_NE(r.output.find(notice), std::string::npos) << row.name << "\n" << r.output;
        EXPECT_NE(r.output.find("- Exact Best Move -\n G8:+18 ->"), std::string::npos) << row.name << "\n" << r.output;
        EXPECT_NE(r.output.find("+++++++++ Total Perfomance Info +++++++++\n"), std::string::npos) << row.name << "\n"
                                                                                                   << r.output;
    }
}

// A stand-in worker with one thread that takes the first task it is given and then
// leaves without answering it: with a farewell, or as a killed program does, without
// a word (its client forgets the solver first, so that its stop says nothing).
class LeavingWorker {
public:
    explicit LeavingWorker(bool farewell) : farewell_(farewell) {
        client_.SetLocalSession(u"LeavingWorker", u"stand-in", u"", NET_KIND_WORKER, 0);
        started_ = client_.Start(0, &events_, nullptr, 1, 3) == 1;
        thread_.Start("LeavingWorker", [this] { Loop(); });
    }
    // When a task has come, Loop has already stopped the client, so this is its second Stop. The
    // join comes first to make sure that the two never overlap.
    ~LeavingWorker() {
        done_ = true;
        thread_.Join();
        client_.Stop();
        while (auto* e = static_cast<NetEvent*>(events_.Pop(0))) FreeNetEvent(e);
    }
    bool Started() const { return started_; }
    uint16_t Port() const { return client_.GetPort(); }
    bool Left() const { return left_; }

private:
    void Loop() {
        // The loop also ends with left_, because the client is stopped by then and has nothing
        // more to deliver. The destructor frees what is still queued.
        while (!done_ && !left_) {
            auto* e = static_cast<NetEvent*>(events_.Pop(100));
            if (!e) continue;
            if (e->code == NCEV_PEER_JOINED) {
                client_.SendConnectAnswer(e->peer);
                // One thread is announced in the third value, which is what makes the solver hand
                // this worker a task.
                WorkerInfo info{0, 12345, 1, 0, 64};
                client_.Send(0, e->peer, WKMSG_WORKER_INFO, sizeof info, &info, true);
            } else if (e->code == WKMSG_TASK) {
                if (!farewell_) client_.DropAllPeers();
                client_.Stop();
                // Set after Stop, so Left() being true means that the worker is already off the
                // network.
                left_ = true;
            }
            FreeNetEvent(e);
        }
    }

    const bool farewell_;
    CNetClient client_;
    CQue events_;
    platform::Thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<bool> left_{false};
    bool started_ = false;
};

// The solver starts with no local threads and relies on one remote thread. When that worker goes
// after taking a task, the work it held must not be lost: a local thread takes over and the result
// has to be the same as in a local solve.
TEST_F(ZKSolverNetworkRun, WithoutLocalThreadsTheLastWorkerLeavingMidSolveLeavesTheSolveToOneLocalThread) {
    struct Row {
        const char* name;
        bool farewell;
    };
    const Row rows[] = {
        {"the worker says goodbye", true},
        {"the worker dies without a word", false},
    };
    for (const Row& row : rows) {
        LeavingWorker worker(row.farewell);
        ASSERT_TRUE(worker.Started()) << row.name;
        const std::string conf = Conf(worker.Port(), 0);
        std::string text = ReadText(conf);
        // Same edit as in Conf, applied to the finished file to take away the local threads and
        // change two of the network times.
        auto set = [&text](const std::string& key, const std::string& value) {
            const size_t at = text.find(key);
            text.replace(at, text.find('\n', at) - at, key + " " + value);
        };
        set("ThreadNum(0..32):", "0");
        set("Network_ConnectWaitSec(0..60):", "2");
        set("Network_SendTimeOutSec(0..60):", "1");
        WriteText(conf, text);
        // The bound only keeps a solver that waits for ever from hanging the test.
        const RunResult r = RunProgram("timeout", folder, {"300", ZKSOLVER_BINARY, "-n", "-g", conf, "-f", Input()});
        const std::string what = std::string(row.name) + "\n" + r.output;
        ASSERT_EQ(r.status, 0) << what;
        // Left() becomes true only after a task has arrived, so this proves that the worker went
        // away during the solve and not before it.
        EXPECT_TRUE(worker.Left()) << what;
        EXPECT_NE(r.output.find("[Network Connect ----> LeavingWorker@127.0.0.1 / Thread:1 HT:0]\n"), std::string::npos)
            << what;
        EXPECT_NE(r.output.find("[Network Disconnect --> LeavingWorker@127.0.0.1]\n"), std::string::npos) << what;
        EXPECT_NE(r.output.find("ZKSolver: notice: no worker is left to search; one local thread searches.\n"),
                  std::string::npos)
            << what;
        EXPECT_NE(r.output.find("- Exact Best Move -\n G8:+18 ->"), std::string::npos) << what;
        // The client's own troubles with the worker name the worker, not the solver.
        EXPECT_EQ(r.output.find("--> ZKSolver@"), std::string::npos) << what;
        // A worker that says goodbye is simply disconnected. One that falls silent has to be
        // noticed by the solver's own check, which leaves this extra line in the output.
        if (!row.farewell) {
            EXPECT_NE(r.output.find("[Network CheckError --> LeavingWorker@127.0.0.1]\n"), std::string::npos) << what;
        }
    }
}

TEST_F(ZKSolverNetworkRun, PortInUseIsANetStartError) {
    FakeWorker holder; // keeps a port bound
    ASSERT_TRUE(holder.Started());
    std::string conf = Conf(holder.Port(), 0);
    std::string text = ReadText(conf);
    // 27 is the length of "Network_MyPort(0..65535): 0", the line that Conf wrote. The solver is
    // now told to use the very port that the holder has bound.
    text.replace(text.find("Network_MyPort(0..65535): 0"), 27,
                 "Network_MyPort(0..65535): " + std::to_string(holder.Port()));
    WriteText(conf, text);
    // The start must fail with its own exit status and message instead of going on to solve
    // without the network.
    const RunResult r = RunProgram(ZKSOLVER_BINARY, folder, {"-n", "-g", conf, "-f", Input()});
    EXPECT_EQ(r.status, 252) << r.output;
    EXPECT_NE(r.output.find("Net Start Error\n"), std::string::npos) << r.output;
}

} // namespace
