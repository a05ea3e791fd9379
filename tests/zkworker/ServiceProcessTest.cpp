/*
 * Starts the worker service inside the test process and as a real child program, and checks what
 * can be seen from outside: the shared status block, exit codes, printed text, notification
 * datagrams, event log entries and the kernel's socket tables. Owner and utility meet through
 * named shared objects, whose names come from a per-test suffix. Program tests write the settings
 * into a temporary folder first, then ProgramRun copies and starts the binary, the test waits for
 * a sign that it runs, stops it by key or signal and takes its exit status. Output() holds just
 * what WaitForOutput has read so far.
 */
#include "ZKWorker/ServiceEventLog.h"
#include "ZKWorker/ServiceNotify.h"
#include "ZKWorker/ServiceStatusBlock.h"
#include "ZKWorker/ServiceVersion.h"
#include "ZKWorker/WorkerService.h"

#include "TestFolder.h"
#include "platform/base/Tick.h"
#include "tests/support/ChildEnd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Child side of the status-block test: the configuration utility's part. Exit
// code 0 when every answer was as expected, else the number of the failed step.
int UtilityProcess(const std::string& suffix, int runningPipe) {
    // The service tells when it runs: a command sent before its command thread
    // started would wait longer than the utility's answer time on a slow machine.
    char running = 0;
    // Blocks until the parent writes its byte. If the parent closes the pipe without writing, the
    // read returns 0 and the child ends with 1 instead of hanging; that works because the child
    // closed its own copy of the write end before coming here.
    if (::read(runningPipe, &running, 1) != 1) return 1;
    CServiceChannel channel;
    if (!channel.Open(suffix)) return 1;
    // One buffer serves for all commands: SendCommand takes the request from it and leaves the
    // answer in it, so a field not set anew still holds what the previous step left there.
    std::vector<uint8_t> block(kStatusBlockSize);
    // Fields are plain 32-bit values at byte offsets, so they are copied in and out with memcpy
    // rather than through a cast pointer, which would break the aliasing rules.
    auto put = [&](size_t offset, int32_t v) { std::memcpy(block.data() + offset, &v, 4); };
    auto get = [&](size_t offset) {
        int32_t v;
        std::memcpy(&v, block.data() + offset, 4);
        return v;
    };
    put(kStatusCommandOffset, SVCCMD_STATISTICS);
    if (channel.SendCommand(block.data()) != 1) return 2;
    if (get(kStatusAnswerOffset) != 1) return 3;
    ServiceStatistics st;
    std::memcpy(&st, block.data() + kStatusArgumentOffset, sizeof st);
    // The clock may still stand at the start of the period, so equal times pass and only an
    // earlier "now" fails. No evaluation was asked for, so that count has to be 0.
    if (st.now < st.periodStart || st.evaluations != 0) return 4;
    // Kept for the last step, which asks for the statistics a second time and compares.
    uint32_t idle = st.largestIdleSeconds;
    // A known command is answered with 1, an unknown one with 2. The 12345 has to come back
    // unchanged, which shows that the service wrote no result over the argument.
    put(kStatusCommandOffset, 9); // unknown: answered, nothing else
    put(kStatusArgumentOffset, 12345);
    if (channel.SendCommand(block.data()) != 1 || get(kStatusAnswerOffset) != 2) return 5;
    if (get(kStatusArgumentOffset) != 12345) return 6;
    put(kStatusCommandOffset, SVCCMD_STATUS);
    // The 77 here and the 12345 still in the argument field are both nonzero, so reading 0 from
    // each afterwards proves that the service filled them in and that they are not just untouched
    // bytes.
    put(kStatusTaskCountOffset, 77);
    if (channel.SendCommand(block.data()) != 1) return 7;
    if (get(kStatusArgumentOffset) != 0 || get(kStatusTaskCountOffset) != 0) return 8;
    put(kStatusCommandOffset, SVCCMD_STATISTICS);
    if (channel.SendCommand(block.data()) != 1) return 9;
    std::memcpy(&st, block.data() + kStatusArgumentOffset, sizeof st);
    if (st.largestIdleSeconds < idle) return 10; // never smaller
    return 0;
}

// The child plays the utility while this process owns the service. The checks run in the order of
// the service's life: objects present with the right mode and size, child finished, shutdown,
// objects gone.
TEST(ServiceChannelTest, CommandsFromASecondProcess) {
    TestFolder dir;
    std::string suffix = UniqueSuffix("channel");
    int running[2];
    ASSERT_EQ(::pipe(running), 0);
    // The fork comes before the service exists, because a forked child gets only the calling
    // thread and would inherit a service without its workers. The child leaves through _exit, so
    // neither the test framework's exit work nor the destructor of the folder runs twice.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(running[1]);
        ::_exit(UtilityProcess(suffix, running[0]));
    }
    ::close(running[0]);

    WorkerServiceOptions o;
    o.folder = dir.Path();
    o.channelSuffix = suffix;
    o.network = false;
    CWorkerService service(o);
    // The result is kept and asserted only after the byte is written. A fatal assertion at this
    // point would leave the test with the pipe still open, and the child would wait in its read
    // for good.
    const bool started = service.Startup() == 0;
    EXPECT_EQ(::write(running[1], "r", 1), 1);
    ::close(running[1]);
    ASSERT_TRUE(started);
    struct stat st {};
    // On Linux a POSIX shared memory object shows up as a file under /dev/shm, so stat can read
    // its size and mode. Mode 0600 keeps other users from opening the block.
    ASSERT_EQ(::stat(("/dev/shm" + StatusBlockName(suffix)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kStatusBlockSize));
    int status = 0;
    // The child is awaited before Shutdown, as the service has to be there to answer until the
    // child's last command.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "utility step failed";
    service.Shutdown();
    // The objects are gone once the network part is down.
    EXPECT_NE(::access(("/dev/shm" + StatusBlockName(suffix)).c_str(), F_OK), 0);
    // With the names removed, a utility that comes too late fails to open the channel instead of
    // attaching to a dead block.
    CServiceChannel late;
    EXPECT_FALSE(late.Open(suffix));
}

TEST(ServiceChannelTest, StaleObjectsAreReplaced) {
    std::string suffix = UniqueSuffix("stale");
    // The leftover differs from a proper block in both size and mode: 100 bytes, and 0666 less the
    // umask, for example 0644 with a umask of 022. The checks below therefore fail if Create
    // merely opens what it finds.
    int fd = ::shm_open(StatusBlockName(suffix).c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 100), 0);
    ::close(fd);
    CServiceChannel channel;
    ASSERT_TRUE(channel.Create(suffix));
    // A fresh block starts zeroed, so no answer of an earlier owner can be taken for a new one.
    EXPECT_EQ(channel.ReadInt(kStatusAnswerOffset), 0);
    struct stat st {};
    ASSERT_EQ(::stat(("/dev/shm" + StatusBlockName(suffix)).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kStatusBlockSize));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Tells whether a path still leads to the same object. While the first object is in use its inode
// number cannot be given out again, so a replacement under the same name shows another number. A
// missing path gives 0, which callers have to rule out before comparing.
ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(ServiceChannelTest, SecondOwnerLeavesTheLiveObjectsAlone) {
    const std::string suffix = UniqueSuffix("second");
    const std::string blockPath = "/dev/shm" + StatusBlockName(suffix);
    // glibc stores the named semaphore "/name" as /dev/shm/sem.name, so the leading slash of the
    // event's name is dropped.
    const std::string eventPath = "/dev/shm/sem." + StatusEventName(suffix).substr(1);
    CServiceChannel live;
    ASSERT_TRUE(live.Create(suffix));
    // A marker in the live block. Reading 4242 through a third channel later shows that the second
    // owner neither cleared the memory nor put another block in its place.
    live.WriteInt(kStatusArgumentOffset, 4242);
    const ino_t block = InodeOf(blockPath), event = InodeOf(eventPath);
    ASSERT_NE(block, 0u);
    ASSERT_NE(event, 0u);
    {
        // The inner scope makes the refused channel's destructor run before the inodes are
        // compared, so that its cleanup is tested as well as its failed Create.
        CServiceChannel second;
        EXPECT_FALSE(second.Create(suffix));
        EXPECT_TRUE(second.HeldByAnother());
    } // its Close, too, must leave them
    EXPECT_EQ(InodeOf(blockPath), block);
    EXPECT_EQ(InodeOf(eventPath), event);
    CServiceChannel utility;
    ASSERT_TRUE(utility.Open(suffix));
    EXPECT_EQ(utility.ReadInt(kStatusArgumentOffset), 4242);

    // Once the owner is gone, the next one takes the names over.
    live.Close();
    // The same suffix that was refused above is free after Close, so the refusal depends on a
    // living owner and not on the names having been used once.
    CServiceChannel next;
    EXPECT_TRUE(next.Create(suffix));
    EXPECT_FALSE(next.HeldByAnother());
}

// The two services get different folders and the same suffix, so the clash can come only from the
// shared channel names and not from files they both use.
TEST(ServiceChannelTest, SecondServiceRefusesToStart) {
    TestFolder first, second;
    const std::string suffix = UniqueSuffix("service");
    WorkerServiceOptions o;
    o.folder = first.Path();
    o.channelSuffix = suffix;
    o.network = false;
    CWorkerService running(o);
    ASSERT_EQ(running.Startup(), 0);
    o.folder = second.Path();
    {
        CWorkerService another(o);
        EXPECT_EQ(another.Startup(), kStartupAlreadyRunning);
    }
    CServiceChannel utility;
    ASSERT_TRUE(utility.Open(suffix));
    std::vector<uint8_t> block(kStatusBlockSize);
    const int32_t command = SVCCMD_STATISTICS;
    std::memcpy(block.data() + kStatusCommandOffset, &command, 4);
    // Sent after the second service has failed and been destroyed, so an answer of 1 shows that
    // its cleanup took nothing away from the first.
    EXPECT_EQ(utility.SendCommand(block.data()), 1) << "the first service still answers";
    running.Shutdown();
}

// Runs a copy of the program in its own install folder.
class ProgramRun {
public:
    // Runs of one test process share the status block's names.
    ProgramRun(const TestFolder& dir, bool console, const std::string& notifySocket,
               const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        // UniqueSuffix has to give the same name for the same tag throughout one test process. The
        // test with a second program relies on this twice: its programs must collide, and it opens
        // the first one's channel by calling UniqueSuffix("program") itself.
        const std::string suffix = UniqueSuffix("program");
        // Overwriting is allowed because a test may start the program twice in one folder, as the
        // restart test does, and the second run finds the first copy there.
        std::filesystem::copy_file(ZKWORKER_BINARY, dir.File("ZKWorker"),
                                   std::filesystem::copy_options::overwrite_existing);
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        // Standard output and standard error go into one pipe, so a test finds a message whichever
        // stream carries it. If exec fails the child ends with 127, the shell's code for a command
        // that could not be run, which no test here expects.
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::close(in[1]);
            ::close(out[0]);
            ::setenv("ZKWORKER_CHANNEL_SUFFIX", suffix.c_str(), 1);
            ::setenv("ZKWORKER_TEST_LOOPBACK", "1", 1);
            // Set only when the test bound a socket. With an empty path the variable is not
            // touched.
            if (!notifySocket.empty()) ::setenv("NOTIFY_SOCKET", notifySocket.c_str(), 1);
            // Applied last and with overwriting on, so a pair given by the test wins over the
            // values set above.
            for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
            std::string exe = dir.File("ZKWorker");
            if (console)
                ::execl(exe.c_str(), exe.c_str(), "console", static_cast<char*>(nullptr));
            else
                ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps the write end of the child's input and the read end of its output. Its
        // copy of the output's write end is closed, otherwise a read would never see the end of
        // the output after the child has gone.
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~ProgramRun() {
        // Reached with a live child when a fatal assertion left the test early. SIGKILL cannot be
        // caught or ignored, so the waitpid after it comes back. Once Wait has reaped the child
        // the process number may belong to another process, which is why exited_ guards the kill.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(stdin_);
        ::close(stdout_);
    }
    // Reads output until text appears or the time is up.
    bool WaitForOutput(const std::string& text, uint32_t ms = 10000) {
        // Ticks are unsigned 32-bit values, so the difference stays right when the counter wraps:
        // a start of 0xFFFFFFF0 and a present tick of 0x10 give 0x20, 32 ms.
        uint32_t start = platform::GetTickCount32();
        // The search covers everything collected so far. Text that arrived during an earlier wait
        // is found at once, and so is text split between two reads.
        while (output_.find(text) == std::string::npos) {
            uint32_t spent = platform::GetTickCount32() - start;
            if (spent >= ms) return false;
            pollfd p{stdout_, POLLIN, 0};
            // Each poll gets just the time that is left: after 2500 of 10000 ms it waits at most
            // 7500, so a program that keeps printing other text cannot stretch the limit.
            if (::poll(&p, 1, static_cast<int>(ms - spent)) <= 0) return false;
            char buf[512];
            ssize_t n = ::read(stdout_, buf, sizeof buf);
            // A read of 0 means that the writing end is closed and the pipe is drained. After the
            // program has ended, a wait for absent text therefore returns early with the whole
            // output collected.
            if (n <= 0) return false;
            output_.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    void Type(const char* keys) { EXPECT_GT(::write(stdin_, keys, std::strlen(keys)), 0); }
    // Only for use before Wait has succeeded, since the process number is no longer ours after
    // that.
    void Signal(int s) { ::kill(pid_, s); }
    // Exit status, or -1 when the program did not end in time.
    int Wait(uint32_t ms = 10000) {
        // A timeout leaves exited_ false, so the destructor still kills and reaps the program.
        if (!WaitForChildEnd(pid_, std::chrono::milliseconds(ms))) return -1;
        int status = 0;
        pid_t ended;
        // A signal arriving in the test process can interrupt waitpid before it has reaped
        // anything; it is then simply called again.
        do {
            ended = ::waitpid(pid_, &status, 0);
        } while (ended < 0 && errno == EINTR);
        if (ended != pid_) return -1;
        exited_ = true;
        // A program ended by a signal gives 128 plus the signal number, as shells do: SIGKILL,
        // number 9, gives 137. No such result can pass for a clean 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& Output() const { return output_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1;
    bool exited_ = false;
    std::string output_;
};

// A failed ASSERT leaves only this function, not the calling test. That macro is also why the
// function returns void.
void WriteTestSettings(const TestFolder& dir) {
    WorkerSettings s;
    SetDefaultWorkerSettings(s);
    s.record.workerPort = 0; // any free UDP port
    s.record.eventLog = 1;
    ASSERT_EQ(WriteWorkerSettings(dir.File("ZKWorker.conf"), s), 1);
}

// Runs program with one argument until it ends (killed after ms), as an ordinary
// user when the tests run as root (so that no run can touch the system), its
// input empty. Returns the exit status, -1 when it had to be killed.
int RunToEnd(const std::string& program, const char* argument, std::string& output, uint32_t ms = 10000) {
    // Reads the output to its end first and waits for the exit afterwards. The other way round, a
    // program that prints more than the pipe holds would block in its write and never end.
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    const std::string suffix = UniqueSuffix("switch");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Reading from /dev/null gives end of file at once, so a program that asks for input
        // cannot hang on the terminal of the test run.
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::setenv("ZKWORKER_CHANNEL_SUFFIX", suffix.c_str(), 1);
        ::unsetenv("DISPLAY");
        // The group is changed before the user, because a process that has given up root may no
        // longer change its group. Failure ends with 126, which keeps it apart from the 127 of a
        // failed exec.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
        ::execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    output.clear();
    const uint32_t start = platform::GetTickCount32();
    for (;;) {
        const uint32_t spent = platform::GetTickCount32() - start;
        // Leaving the loop by timeout does not kill yet: the child still has the one second
        // granted below, so the longest run is ms plus 1000.
        if (spent >= ms) break;
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(ms - spent)) <= 0) break;
        char buf[512];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        output.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (!WaitForChildEnd(pid, std::chrono::milliseconds(1000))) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // The child has been killed and reaped by now, so -1 leaves no process behind.
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// "--help" and "--version" print their text and exit at once, for any user and
// without a display; nothing is started, registered or written beside the
// program.
TEST(ServiceProcessTest, HelpAndVersionPrintAndExitWithoutSideEffects) {
    struct Row {
        const char* name;
        const char* binary;
        const char* argument;
        std::string expected;
    } rows[] = {
        {"service help", ZKWORKER_BINARY, "--help", "Usage: ZKWorker"},
        {"service version", ZKWORKER_BINARY, "--version", "ZKWorker " ZKWORKER_VERSION_LINE "\n"},
#ifdef ZKWORKERCONF_BINARY
        {"utility help", ZKWORKERCONF_BINARY, "--help", "Usage: ZKWorkerConf [/Uninstall]"},
        {"utility version", ZKWORKERCONF_BINARY, "--version",
         ZKWORKERCONF_VERSION_TEXT "\nZKWorker Configuration Utility, file version 1.5.7.0\n"},
#endif
    };
    // Each row gets a folder of its own, so a file left by one run cannot be blamed on the next.
    for (const Row& r : rows) {
        TestFolder dir;
        // An ordinary user may run the copy and write beside it, so a side effect would show.
        ::chmod(dir.Path().c_str(), 0777);
        // The copy keeps the binary's own file name, and that name is the single directory entry
        // allowed after the run.
        const std::string program = dir.File(std::filesystem::path(r.binary).filename().string());
        std::filesystem::copy_file(r.binary, program);
        std::string output;
        EXPECT_EQ(RunToEnd(program, r.argument, output), 0) << r.name << ": " << output;
        // Position 0 is asked for, not mere presence: a warning printed ahead of the help or
        // version text fails the row.
        EXPECT_EQ(output.find(r.expected), 0u) << r.name << ": " << output;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{std::filesystem::path(program).filename().string()}) << r.name;
    }
}

TEST(ServiceProcessTest, ConsoleStartAndKeyStop) {
    TestFolder dir;
    WriteTestSettings(dir);
    ProgramRun run(dir, true, "");
    // The key is typed only after this line has appeared, so the stop is that of a service which
    // had fully started.
    ASSERT_TRUE(run.WaitForOutput("ZKWorker running")) << run.Output();
    run.Type("x");
    EXPECT_EQ(run.Wait(), 0);
    // The stop request and, among the blocks discarded after it, the client's
    // stopped message are traced alike (the program has ended: its output is whole).
    run.WaitForOutput("GotMessage msg = d", 1000);
    EXPECT_NE(run.Output().find("GotMessage msg = c"), std::string::npos) << run.Output();
    EXPECT_NE(run.Output().find("GotMessage msg = d"), std::string::npos) << run.Output();
    CServiceEventLog log;
    log.SetFile(dir.File("ZKWorker.events"));
    auto events = log.ReadAll();
    // Exactly two entries, start and then stop. An extra warning or error during a plain run would
    // fail here.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, ZKWORKER_EVENT_SERVICE_START);
    EXPECT_EQ(events[1].id, ZKWORKER_EVENT_SERVICE_STOP);
}

TEST(ServiceProcessTest, SecondProgramRefusesAndTheFirstRunsOn) {
    TestFolder dir;
    WriteTestSettings(dir);
    ProgramRun first(dir, true, "");
    ASSERT_TRUE(first.WaitForOutput("ZKWorker running")) << first.Output();
    // Both modes have to refuse, and each second program has its own folder with valid settings,
    // so the running first program is the sole reason for exit code 1.
    for (bool console : {true, false}) {
        SCOPED_TRACE(console ? "console" : "daemon");
        TestFolder other;
        WriteTestSettings(other);
        ProgramRun second(other, console, "");
        EXPECT_EQ(second.Wait(), 1);
        // The program has ended, so this call serves to drain the pipe; its result is checked
        // through Output() on the next line, which also prints what was said.
        second.WaitForOutput("already running", 1000);
        EXPECT_NE(second.Output().find("already running"), std::string::npos) << second.Output();
    }
    CServiceChannel utility;
    // Opening the channel after two refusals shows that neither refused program removed the first
    // one's block on its way out.
    ASSERT_TRUE(utility.Open(UniqueSuffix("program")));
    first.Type("x");
    EXPECT_EQ(first.Wait(), 0);
}

// The service manager's notification socket, bound by the test.
class NotifySocket {
public:
    // Has to be built before the ProgramRun that uses its path: a datagram sent to a path nobody
    // has bound is lost to the test, and READY=1 would never be seen.
    explicit NotifySocket(std::string path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays terminated even if
        // it has to be cut.
        std::strncpy(sa.sun_path, path_.c_str(), sizeof sa.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        // A message that never comes costs ten seconds and then yields "(nothing)", which fails
        // the comparison instead of hanging the test.
        timeval tv{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~NotifySocket() { ::close(fd_); }
    const std::string& Path() const { return path_; }
    // A datagram socket keeps message boundaries, so each call returns one whole message and the
    // order of calls checks the order of sending. The zeroed buffer with its last byte unused ends
    // the string.
    std::string Next() {
        char buf[64] = {};
        return ::recv(fd_, buf, sizeof buf - 1, 0) > 0 ? std::string(buf) : std::string("(nothing)");
    }

private:
    std::string path_;
    int fd_ = -1;
};

TEST(ServiceProcessTest, DaemonReportsReadyAndStopsOnSigterm) {
    TestFolder dir;
    WriteTestSettings(dir);
    NotifySocket notify(dir.File("notify"));
    ProgramRun run(dir, false, notify.Path());
    // Waiting for readiness comes before the signal for a reason: a SIGTERM that arrives before
    // the program handles it would end it at once, and Wait would return 128 + 15 = 143.
    EXPECT_EQ(notify.Next(), "READY=1");
    run.Signal(SIGTERM);
    EXPECT_EQ(notify.Next(), "STOPPING=1");
    EXPECT_EQ(run.Wait(), 0);
}

TEST(ServiceProcessTest, UnderSystemdStateGoesToTheStateDirectoryAndSighupReloads) {
    TestFolder program;
    TestFolder state;
    // The shipped evaluation data, as the install keeps it.
    std::filesystem::create_directories(program.File("Resource/ReversiEngine"));
    std::filesystem::copy_file(std::string(KS_TEST_DATA_DIR) + "/../../data/Eval0.zke",
                               program.File("Resource/ReversiEngine/Eval0.zke"));
    WriteTestSettings(state);
    NotifySocket notify(state.File("notify"));
    // The binary and its shipped data are in one folder, settings and state in another, so a file
    // written to the wrong place shows up.
    ProgramRun run(program, false, notify.Path(), {{"STATE_DIRECTORY", state.Path()}});
    ASSERT_EQ(notify.Next(), "READY=1");
    const auto shipped = testsupport::ReadBytes(program.File("Resource/ReversiEngine/Eval0.zke"));
    // Without this, a shipped file that could not be read would compare equal to a copy that could
    // not be read either.
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(testsupport::ReadBytes(state.File("EvalData.zke")), shipped)
        << "a new state folder starts with the shipped data";
    EXPECT_TRUE(std::filesystem::exists(state.File("ZKWorker.events")));
    for (const char* name : {"ZKWorker.events", "EvalData.zke", "ZKWorker.conf"})
        EXPECT_FALSE(std::filesystem::exists(program.File(name))) << name << " written beside the program";

    // A damaged file read on SIGHUP shows that the settings were read again.
    {
        FILE* f = std::fopen(state.File("ZKWorker.conf").c_str(), "wb");
        std::fwrite("short", 1, 5, f);
        std::fclose(f);
    }
    run.Signal(SIGHUP);
    // RELOADING=1 followed by a second READY=1 brackets the reload. The event log is read only
    // after the latter, when the reload has finished.
    EXPECT_EQ(notify.Next(), "RELOADING=1");
    EXPECT_EQ(notify.Next(), "READY=1");
    CServiceEventLog log;
    log.SetFile(state.File("ZKWorker.events"));
    bool damagedReported = false;
    // Every entry is looked at, since the damage report follows whatever the start wrote before
    // it.
    for (const auto& e : log.ReadAll()) damagedReported |= e.id == ZKWORKER_EVENT_SETTINGS_DAMAGED;
    EXPECT_TRUE(damagedReported);
    run.Signal(SIGTERM);
    EXPECT_EQ(notify.Next(), "STOPPING=1");
    EXPECT_EQ(run.Wait(), 0);
}

// A new state folder takes its evaluation data from the install's shipped data
// or, where there is none (a build tree), from the copy beside the program; with
// neither the program says so on its output rather than run silently on the
// built-in evaluation.
TEST(ServiceProcessTest, ANewStateFolderTakesTheEvaluationDataThereIsOrSaysThereIsNone) {
    const std::string shippedData = std::string(KS_TEST_DATA_DIR) + "/../../data/Eval0.zke";
    struct Row {
        const char* name;
        const char* besideProgram; // a file holding the shipped data, or null
        const char* said;          // part of what the program says about it
    } rows[] = {
        {"install", "Resource/ReversiEngine/Eval0.zke", "was copied to"},
        {"build tree", "EvalData.zke", "was copied to"},
        {"nothing shipped", nullptr, "no evaluation data in"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestFolder program;
        TestFolder state;
        // Only the rows that name a file get one; the null row starts with no evaluation data in
        // either folder.
        if (row.besideProgram) {
            std::filesystem::create_directories(std::filesystem::path(program.File(row.besideProgram)).parent_path());
            std::filesystem::copy_file(shippedData, program.File(row.besideProgram));
        }
        WriteTestSettings(state);
        NotifySocket notify(state.File("notify"));
        ProgramRun run(program, false, notify.Path(), {{"STATE_DIRECTORY", state.Path()}});
        ASSERT_EQ(notify.Next(), "READY=1");
        // READY=1 travels by another way than the printed text, so its arrival does not mean that
        // the text has been read from the pipe yet; hence a wait here as well.
        EXPECT_TRUE(run.WaitForOutput(row.said)) << run.Output();
        // The state folder's path has to be named in both outcomes, so an administrator can see
        // which file was made or is lacking.
        EXPECT_NE(run.Output().find(state.File("EvalData.zke")), std::string::npos) << run.Output();
        if (row.besideProgram)
            EXPECT_EQ(testsupport::ReadBytes(state.File("EvalData.zke")), testsupport::ReadBytes(shippedData));
        else
            EXPECT_FALSE(std::filesystem::exists(state.File("EvalData.zke")));
        run.Signal(SIGTERM);
        EXPECT_EQ(notify.Next(), "STOPPING=1");
        EXPECT_EQ(run.Wait(), 0);
    }
}

// Evaluation data already in the state folder stays as it is, even where it
// cannot be read: here a link whose file is gone (the administrator's to mend).
TEST(ServiceProcessTest, EvaluationDataAlreadyInTheStateFolderIsNeverReplaced) {
    TestFolder program;
    TestFolder state;
    std::filesystem::copy_file(std::string(KS_TEST_DATA_DIR) + "/../../data/Eval0.zke", program.File("EvalData.zke"));
    // The link's target does not exist. An existence test that follows links calls such a name
    // missing, so a copy step resting on one would take the folder for a new one.
    std::filesystem::create_symlink(state.File("gone.zke"), state.File("EvalData.zke"));
    WriteTestSettings(state);
    NotifySocket notify(state.File("notify"));
    ProgramRun run(program, false, notify.Path(), {{"STATE_DIRECTORY", state.Path()}});
    ASSERT_EQ(notify.Next(), "READY=1");
    run.Signal(SIGTERM);
    EXPECT_EQ(notify.Next(), "STOPPING=1");
    EXPECT_EQ(run.Wait(), 0);
    // is_symlink and read_symlink look at the link itself and not at its target, so they work
    // although the target is gone, and they would notice both a removed link and one replaced by a
    // regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(state.File("EvalData.zke"))) << run.Output();
    EXPECT_EQ(std::filesystem::read_symlink(state.File("EvalData.zke")), state.File("gone.zke"));
    EXPECT_EQ(run.Output().find("was copied to"), std::string::npos) << run.Output();
}

TEST(ServiceProcessTest, DamagedSettingsFallBackWithAnErrorEvent) {
    TestFolder dir;
    {
        FILE* f = std::fopen(dir.File("ZKWorker.conf").c_str(), "wb");
        std::fwrite("short", 1, 5, f);
        std::fclose(f);
    }
    WorkerServiceOptions o;
    o.folder = dir.Path();
    o.channelSuffix = UniqueSuffix("damaged");
    o.network = false;
    CWorkerService service(o);
    // A settings file of five bytes must not keep the service from starting: Startup still returns
    // 0 and the damage is reported through the log.
    ASSERT_EQ(service.Startup(), 0);
    auto events = service.EventLog().ReadAll();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].id, ZKWORKER_EVENT_SETTINGS_DAMAGED);
    EXPECT_EQ(events[0].type, SVCEVT_ERROR);
    EXPECT_EQ(service.GetSettings().record.serverPort, 54323);
    service.Shutdown();
}

TEST(ServiceProcessTest, StartRemovesPartialCopiesOfInterruptedSaves) {
    TestFolder dir;
    WriteTestSettings(dir);
    // The leftovers have the name of a file the service writes, a dot, six characters and a tilde.
    // Each kept name misses one part: the first two have no tilde, and the third starts with a
    // file name that is not the service's.
    const char* const leftovers[] = {"ZKWorker.conf.Qx81zA~", "ZKWorker.events.00aaZZ~", "EvalData.zke.r4nd0m~"};
    const char* const kept[] = {"ZKWorker.conf.bak", "EvalData.zke.r4nd0m", "Other.zke.r4nd0m~"};
    // Opening for writing and closing again is enough to create an empty file; the test depends on
    // the names alone.
    for (const char* name : leftovers) std::fclose(std::fopen(dir.File(name).c_str(), "wb"));
    for (const char* name : kept) std::fclose(std::fopen(dir.File(name).c_str(), "wb"));
    WorkerServiceOptions o;
    o.folder = dir.Path();
    o.channelSuffix = UniqueSuffix("leftovers");
    o.network = false;
    CWorkerService service(o);
    ASSERT_EQ(service.Startup(), 0);
    // Checked straight after Startup, so the removal has to be part of the start and not some
    // later housekeeping.
    for (const char* name : leftovers) EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
    for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
    service.Shutdown();
}

// A TCP port on loopback that was free a moment ago.
uint16_t FreeTcpPort() {
    // The port field stays 0, so bind picks a free port and getsockname tells which. The socket
    // never listens or connects, so closing it leaves no TIME-WAIT behind. The result is in host
    // order, as the settings take it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

void WriteAdminSettings(const TestFolder& dir, uint16_t webPort) {
    WorkerSettings s;
    SetDefaultWorkerSettings(s);
    s.record.workerPort = 0;
    s.record.eventLog = 1;
    s.record.webAdminEnabled = 1;
    // With the login off, the plain request of OpenAdminPage is answered with no credentials.
    s.record.webUseAuth = 0;
    s.record.webPort = webPort;
    ASSERT_EQ(WriteWorkerSettings(dir.File("ZKWorker.conf"), s), 1);
}

// The local addresses (network order) of the TCP sockets listening on port, from
// the kernel's table of this network namespace.
std::vector<uint32_t> ListeningAddresses(uint16_t port) {
    std::vector<uint32_t> addresses;
    std::FILE* f = std::fopen("/proc/net/tcp", "r");
    if (!f) return addresses;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned slot = 0, address = 0, localPort = 0, remote = 0, remotePort = 0, state = 0;
        if (std::sscanf(line, " %u: %8X:%4X %8X:%4X %2X", &slot, &address, &localPort, &remote, &remotePort, &state) ==
                6 &&
            localPort == port && state == 0x0A)
            addresses.push_back(address); // the network-order value, printed as a host number
    }
    std::fclose(f);
    return addresses;
}

// The local addresses (network order) of the UDP sockets that process pid holds:
// its open sockets' inodes looked up in the kernel's UDP table.
std::vector<uint32_t> UdpAddressesOf(pid_t pid) {
    std::vector<unsigned long> inodes;
    const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    // The overload with an error code gives an empty range when the folder cannot be opened, for
    // example because the process has gone, so the result is empty and nothing is thrown.
    for (const auto& entry : std::filesystem::directory_iterator(fdFolder, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        unsigned long inode = 0;
        // A socket's descriptor is a link reading like "socket:[12345]", the number being its
        // inode. Links to files and pipes do not match, and a descriptor closed since it was
        // listed gives an error and is passed over.
        if (!error && std::sscanf(target.c_str(), "socket:[%lu]", &inode) == 1) inodes.push_back(inode);
    }
    std::vector<uint32_t> addresses;
    std::FILE* f = std::fopen("/proc/net/udp", "r");
    if (!f) return addresses;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned slot = 0, address = 0, localPort = 0, remote = 0, remotePort = 0, state = 0;
        unsigned txQueue = 0, rxQueue = 0, timer = 0, when = 0, retransmits = 0, uid = 0, timeout = 0;
        unsigned long inode = 0;
        // The table lists the sockets of all processes in the namespace, so the inode, last of the
        // 14 fields, is what ties a row to the process. The fields between are read only to get to
        // it.
        if (std::sscanf(line, " %u: %8X:%4X %8X:%4X %2X %8X:%8X %2X:%8X %8X %u %u %lu", &slot, &address, &localPort,
                        &remote, &remotePort, &state, &txQueue, &rxQueue, &timer, &when, &retransmits, &uid, &timeout,
                        &inode) == 14 &&
            std::find(inodes.begin(), inodes.end(), inode) != inodes.end())
            addresses.push_back(address);
    }
    std::fclose(f);
    return addresses;
}

// A browser's connection to the administration page on loopback, its page read
// and the connection kept open, as browsers keep it between clicks.
int OpenAdminPage(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    // The empty line ends the request. The array's terminating zero is not part of it, hence the
    // length less one in the send.
    const char request[] = "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: keep-alive\r\n\r\n";
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[256];
    // MSG_NOSIGNAL turns a connection closed by the service into an error return; otherwise
    // SIGPIPE would end the test process. The first bytes of an answer are enough to show that the
    // page is served.
    if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) <= 0 || ::recv(fd, buf, sizeof buf, 0) <= 0) {
        ::close(fd);
        return -1;
    }
    // The open descriptor passes to the caller, who has to close it.
    return fd;
}

TEST(ServiceProcessTest, RestartWithAnOpenAdminPageStartsAgain) {
    TestFolder dir;
    const uint16_t port = FreeTcpPort();
    WriteAdminSettings(dir, port);
    // Declared outside the inner block so that the connection outlives the first program and is
    // still open while that program stops.
    int browser = -1;
    {
        ProgramRun first(dir, true, "");
        ASSERT_TRUE(first.WaitForOutput("ZKWorker running")) << first.Output();
        // The test's service listens on loopback only, its datagram sockets too.
        EXPECT_EQ(ListeningAddresses(port), std::vector<uint32_t>{htonl(INADDR_LOOPBACK)});
        const std::vector<uint32_t> udp = UdpAddressesOf(first.Pid());
        // Needed because the comparison after it builds its expected list from the size found and
        // would hold for an empty one too.
        EXPECT_FALSE(udp.empty());
        EXPECT_EQ(udp, std::vector<uint32_t>(udp.size(), htonl(INADDR_LOOPBACK)));
        browser = OpenAdminPage(port);
        ASSERT_GE(browser, 0);
        first.Type("x");
        ASSERT_EQ(first.Wait(), 0);
    }
    // The stop closed the browser's connection from the service's side; that end
    // now waits out TIME-WAIT on the port.
    ::close(browser);
    // The second run uses the same settings and so the same port. On Linux a plain bind to a port
    // with a connection in TIME-WAIT fails, so this start succeeds only if the listener allows the
    // address to be reused.
    ProgramRun second(dir, true, "");
    ASSERT_TRUE(second.WaitForOutput("ZKWorker running")) << second.Output();
    browser = OpenAdminPage(port);
    EXPECT_GE(browser, 0);
    if (browser >= 0) ::close(browser);
    second.Type("x");
    EXPECT_EQ(second.Wait(), 0);
}

TEST(ServiceProcessTest, AdminPageThatCannotListenFailsTheStartAloud) {
    // Another program holds the port.
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // Listening, and not just binding, makes the port truly taken: a listening socket refuses a
    // second bind even to a program that allows address reuse.
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t len = sizeof sa;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&sa), &len);
    for (bool console : {true, false}) {
        SCOPED_TRACE(console ? "console" : "daemon");
        TestFolder dir;
        WriteAdminSettings(dir, ntohs(sa.sin_port));
        ProgramRun run(dir, console, "");
        // Neither mode may run on without its page: the program has to end by itself with 1, with
        // no key or signal sent.
        EXPECT_EQ(run.Wait(), 1);
        run.WaitForOutput("TCP port", 1000);
        EXPECT_NE(run.Output().find("administration page could not listen on TCP port"), std::string::npos)
            << run.Output();
        // The log ends with the failure; the service never started, so it never stopped.
        CServiceEventLog log;
        log.SetFile(dir.File("ZKWorker.events"));
        const auto events = log.ReadAll();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().id, ZKWORKER_EVENT_HTTP_FAILED);
        for (const ServiceEventEntry& e : events) EXPECT_NE(e.id, ZKWORKER_EVENT_SERVICE_STOP);
    }
    ::close(holder);
}

// Administration pages that ask for a login without a password stay off, and
// the program says so on its output, in either mode; the service runs on.
TEST(ServiceProcessTest, AdminPagesWithoutAPasswordStayOffAndSaySo) {
    for (bool console : {true, false}) {
        SCOPED_TRACE(console ? "console" : "daemon");
        TestFolder dir;
        WorkerSettings s;
        SetDefaultWorkerSettings(s);
        s.record.workerPort = 0;
        s.record.eventLog = 1;
        s.record.webAdminEnabled = 1;
        // A login name is set below but no password, and that is the combination under test.
        s.record.webUseAuth = 1;
        SetSettingsText(s.record.webLogon, sizeof s.record.webLogon, "admin");
        s.record.webPort = FreeTcpPort();
        ASSERT_EQ(WriteWorkerSettings(dir.File("ZKWorker.conf"), s), 1);
        ProgramRun run(dir, console, "");
        EXPECT_TRUE(run.WaitForOutput("administration pages stay off")) << run.Output();
        // The daemon is not expected to print this line, so only the console run waits for it.
        // There it shows that the service started in spite of the missing pages.
        if (console) {
            EXPECT_TRUE(run.WaitForOutput("ZKWorker running")) << run.Output();
        }
        // Looked up after the message has appeared, when the decision has been made, so an empty
        // list means the port was left alone.
        EXPECT_TRUE(ListeningAddresses(s.record.webPort).empty());
        run.Signal(SIGTERM);
        EXPECT_EQ(run.Wait(), 0) << run.Output();
    }
}

TEST(ServiceProcessTest, NotifyWithoutSocketDoesNothing) {
    ::unsetenv("NOTIFY_SOCKET");
    // The variable is removed first, since a test run that is itself started by a service manager
    // could have inherited one.
    EXPECT_FALSE(NotifyServiceManager("READY=1"));
}

} // namespace
