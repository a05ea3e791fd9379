// The built solver in network mode with the built worker service beside it: both
// programs as child processes on loopback, the solver without local threads, so
// that every value comes from the worker.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SolverTestSupport.h"
#include "ZKWorker/WorkerSettings.h"
#include "shared/distsearch/NetClient.h"
#include "tests/support/ChildEnd.h"
#include "tests/support/NetEventWait.h"

#if defined(ZKWORKER_BINARY)

namespace {

// A UDP port nobody uses right now.
uint16_t FreeUdpPort() {
    // Binding to port 0 lets the system choose a free port, and getsockname then tells which one
    // it took. Closing the socket releases the port so that the worker can bind it. If a step
    // fails the result stays 0, which the callers check for.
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

// Longer text is cut to size - 1 bytes, so the zero fill always leaves a terminator. The size must
// be at least 1, since 0 would wrap around in the subtraction.
void SetText(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// The worker's settings file: passive connections on port, no web pages, no lists.
void WriteWorkerConf(const std::string& path, uint16_t port) {
    // The file is the raw bytes of this record, so test and worker must be built with the same
    // layout. The braces zero the fields not set below.
    WorkerSettingsRecord r{};
    r.conPassive = 1;
    r.affinityHigh = r.affinityLow = 0xFFFF;
    // This count and the name TestWorker come back in the solver's connect line, where the network
    // test looks for them.
    r.workerNum = 2;
    r.cache = 16;
    r.workerPort = port;
    SetText(r.workerName, sizeof r.workerName, "TestWorker");
    r.threadPriority = 3;
    r.timeout = 5;
    r.sendRetry = 1;
    r.conNum = 1;
    r.webPort = 80;
    r.webConnections = 3;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&r), sizeof r);
}

// ZKWorker in console mode from its own install folder, until the test ends.
class WorkerProcess {
public:
    // The settings file must already be in the folder, because the worker starts at once. The
    // program is copied there to make that folder its own.
    explicit WorkerProcess(const TestFolder& dir) {
        const std::string exe = dir.File("ZKWorker");
        std::filesystem::copy_file(ZKWORKER_BINARY, exe);
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        // The child puts its pipe ends on standard input and output and adds its own process id to
        // the channel suffix, so workers running at the same time get different ones. If execl
        // fails, _exit leaves with 127 without running the test program's exit handlers in the
        // child.
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::setenv("ZKWORKER_CHANNEL_SUFFIX", ("-solvertest-" + std::to_string(::getpid())).c_str(), 1);
            ::execl(exe.c_str(), exe.c_str(), "console", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps just its own ends. Had it kept the write end of the output pipe, a read
        // would never report the end of the output after the worker is gone.
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~WorkerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // The worker gets 30 seconds to end by itself after SIGTERM before it is killed. The
            // waitpid below collects it in both cases, so no zombie stays behind.
            if (!WaitForChildEnd(pid_, std::chrono::seconds(30))) ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::close(stdin_);
        ::close(stdout_);
    }
    // Reads the console until text appears; false after timeoutMs.
    bool WaitForOutput(const std::string& text, int timeoutMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The search covers everything read so far, so text split over two reads is found, and
        // text that came before this call counts at once.
        while (output_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{stdout_, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the deadline check. Each round waits
            // just for the time left: 300 ms into a 10000 ms wait, poll gets 9700.
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buffer[1024];
            const ssize_t n = ::read(stdout_, buffer, sizeof buffer);
            // No more output can come once the worker has closed its end, so waiting longer is
            // pointless.
            if (n <= 0) return false;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    const std::string& Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string output_;
};

// Replaces from the first match of the key up to the line end, which is kept, so the key should
// start its line. The assertion leaves only this helper; the calling test is marked as failed but
// runs on.
void ReplaceLine(std::string& text, const std::string& key, const std::string& line) {
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    text.replace(at, text.find('\n', at) - at, line);
}

TEST(SolverWithWorkerTest, NetworkModeSolvesThroughTheWorkerWithTheExactValues) {
    TestFolder workerDir, solverDir;
    // The order matters from here: the port goes into the settings file, the file has to exist
    // before the worker starts, and the solver must not connect before the worker says that it is
    // running.
    const uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0);
    WriteWorkerConf(workerDir.File("ZKWorker.conf"), port);
    WorkerProcess worker(workerDir);
    ASSERT_TRUE(worker.WaitForOutput("ZKWorker running\n", 10000)) << worker.Output();

    // Installing writes the default configuration, which is then edited into a separate file given
    // with -g.
    ASSERT_EQ(RunProgram(ZKSOLVER_BINARY, solverDir, {"/Install"}).status, 0);
    std::string conf = ReadText(solverDir.File("config/ZKSOLVER/ZKSolver.conf"));
    ReplaceLine(conf, "ThreadNum(0..32):", "ThreadNum(0..32): 0");
    ReplaceLine(conf, "CacheSize(0..4096):", "CacheSize(0..4096): 16");
    // Sends the trace to the console. The check for " at TestWorker (" needs its start lines,
    // which name the producer of each task.
    ReplaceLine(conf, "OutputTrace(0/1/2/3):", "OutputTrace(0/1/2/3): 1");
    ReplaceLine(conf, "Network_MyPort(0..65535):", "Network_MyPort(0..65535): 0");
    ReplaceLine(conf, "Network_ConnectAddress:", "Network_ConnectAddress: 127.0.0.1 " + std::to_string(port));
    ReplaceLine(conf, "Network_ConnectWaitSec(0..60):", "Network_ConnectWaitSec(0..60): 1");
    WriteText(solverDir.File("net.conf"), conf);

    // Positions 1 and 8: black and white to move, each with one best move.
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/endgame/fforum-1-19.obf");
    std::vector<std::string> lines;
    std::string line;
    for (int i = 1; std::getline(in, line); ++i)
        if (i == 1 || i == 8) lines.push_back(line);
    WriteText(solverDir.File("positions.txt"), lines[0] + "\n" + lines[1] + "\n");

    const RunResult r =
        RunProgram(ZKSOLVER_BINARY, solverDir,
                   {"-n", "-m", "e", "-g", solverDir.File("net.conf"), "-f", solverDir.File("positions.txt")});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[Network Connect ----> TestWorker@127.0.0.1 / Thread:2"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("- Exact Best Move -\n G8:+18 "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("- Exact Best Move -\n E1:+8 "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" at TestWorker ("), std::string::npos) << "the tasks ran on the worker\n" << r.output;
    EXPECT_EQ(r.output.find("no worker was ready"), std::string::npos) << "no local fallback thread\n" << r.output;
}

TEST(SolverWithWorkerTest, AForgedDisconnectFromAnotherPortLeavesTheConnectedMasterWorking) {
    TestFolder workerDir;
    const uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0);
    WriteWorkerConf(workerDir.File("ZKWorker.conf"), port);
    WorkerProcess worker(workerDir);
    ASSERT_TRUE(worker.WaitForOutput("ZKWorker running\n", 10000)) << worker.Output();

    // A master joins the worker.
    CQue queue;
    // Declared after the queue, so it is destroyed before the queue it was started with, also when
    // an assertion ends the test early.
    CNetClient master;
    master.SetTickMs(10);
    master.SetLocalSession(u"master", u"", u"", 0, 0);
    ASSERT_EQ(1, master.Start(0, &queue, {}, 1, 3));
    ConnectionGroup group;
    group.destinations.push_back({u"127.0.0.1", port, u""});
    master.SetActiveGroup(&group);
    master.SendConnectRequests(false);
    netwait::EventPtr connected = netwait::WaitFor(queue, NCEV_CONNECTED, 10000);
    ASSERT_TRUE(connected);
    const NetPeerInfo workerPeer = connected->peer;
    // One round trip to the worker. Each call uses a new number and compares it, so a late answer
    // to an earlier echo cannot pass for the present one.
    auto echo = [&](int32_t value) {
        if (master.Send(0, workerPeer, NCMSG_ECHO_REQUEST, value, nullptr, true) != 1) return false;
        netwait::EventPtr reply = netwait::WaitFor(queue, NCMSG_ECHO_REPLY, 10000);
        return reply && reply->value == value;
    };
    // Proves that echoes work before the disconnect is sent; without this a failure of the second
    // echo would say nothing about the disconnect.
    ASSERT_TRUE(echo(1));

    // Another process's socket claims to be the master and says goodbye.
    const int forger = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(forger, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    uint8_t datagram[kNetHeaderSize];
    NetPacketHeader h;
    // The header carries the master's port, but the datagram leaves from a different socket and so
    // from a different port. The two disagree on purpose.
    InitNetHeader(h, 0, 0, 0, master.GetPort(), NCPKT_DISCONNECT, 0);
    std::memcpy(datagram, &h, sizeof h);
    // The checksum covers the finished bytes, so it is stamped after the header is copied in. With
    // a wrong one the datagram could be dropped for that reason and the test would prove nothing.
    StampNetChecksum(datagram, sizeof datagram);
    ASSERT_EQ(static_cast<ssize_t>(sizeof datagram),
              ::sendto(forger, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
    ::close(forger);

    // The worker still knows the master: its echo is answered (a removed master
    // would be a stranger whose requests go unanswered).
    EXPECT_TRUE(echo(2));
    // The client is stopped before the queue is emptied, so that no new event arrives behind the
    // loop, which frees what is left.
    master.Stop();
    while (void* p = queue.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
}

} // namespace

#endif
