#pragma once
// Waiting for a child process to end without polling: the process descriptor turns
// readable when it ends. The child is not reaped, so its id stays its own until the
// caller's waitpid. The bound only keeps a hung child from hanging the test.
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

// True once the child has ended; false when it still runs after the bound.
inline bool WaitForChildEnd(pid_t pid, std::chrono::milliseconds bound) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        // No process descriptors here: wait for the end itself, unbounded.
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
        return true;
    }
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, static_cast<int>(bound.count()));
    } while (ready < 0 && errno == EINTR);
    ::close(fd);
    return ready > 0;
}
