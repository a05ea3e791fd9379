#include "platform/base/ChildTrial.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

std::int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

void Reap(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

} // namespace

ChildTrialResult RunChildTrial(const std::function<std::string()>& body, std::uint32_t timeLimitMs) {
    ChildTrialResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return result;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        // The copy: report a mark byte and the output, then end without running
        // the program's exit handlers.
        close(fds[0]);
        const std::string out = body();
        WriteAll(fds[1], "!", 1);
        WriteAll(fds[1], out.data(), out.size());
        _exit(0);
    }
    close(fds[1]);
    std::string received;
    const std::int64_t deadline = NowMs() + timeLimitMs;
    bool open = true, late = false;
    while (open) {
        const std::int64_t left = deadline - NowMs();
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue; // the deadline is checked again
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            open = false;
            break;
        }
        received.append(buf, size_t(n));
    }
    close(fds[0]);
    if (late) {
        kill(pid, SIGKILL);
        Reap(pid);
        result.kind = ChildTrialResult::TimedOut;
        return result;
    }
    Reap(pid);
    if (received.empty() || received[0] != '!') {
        result.kind = ChildTrialResult::Crashed;
        return result;
    }
    result.kind = ChildTrialResult::Finished;
    result.output = received.substr(1);
    return result;
}

} // namespace platform
