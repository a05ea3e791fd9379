/*
 * Runs a chosen action on Ctrl+C: the constructor blocks SIGINT and starts a thread that polls for
 * it, runs the stored action if there is one and then ends the process.
 */
#include "ZKSolver/ConsoleBreak.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

CConsoleBreak::CConsoleBreak() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    thread_.Start("ConsoleBreak", [this] { Wait(); });
}

CConsoleBreak::~CConsoleBreak() {
    done_.store(true);
    thread_.Join();
}

void CConsoleBreak::SetAction(std::function<void()> action) {
    std::lock_guard<std::mutex> hold(lock_);
    action_ = std::move(action);
}

void CConsoleBreak::Wait() {
    // A short time-out lets the destructor end the thread without a signal.
    const timespec period{0, 200 * 1000000L};
    while (!done_.load()) {
        if (sigtimedwait(&set_, nullptr, &period) != SIGINT) continue;
        std::function<void()> action;
        {
            // The action is copied out so that it runs without lock_ held; a SetAction call
            // meanwhile does not wait for it.
            std::lock_guard<std::mutex> hold(lock_);
            action = action_;
        }
        if (action) action();
        // _exit writes out no stdio buffers, so they are flushed first.
        std::fflush(nullptr);
        _exit(kBreakExitStatus);
    }
}
