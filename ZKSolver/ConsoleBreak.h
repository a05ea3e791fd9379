#pragma once
// Ctrl+C (SIGINT) handled on a thread of its own with sigwait, never inside a signal
// handler: the action may stop threads, take locks and flush files. Construct it
// before any other thread starts, so that every thread inherits the blocked signal
// and only the waiting thread ever takes it.
#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>

#include "platform/base/Thread.h"

// The exit status of a run ended by Ctrl+C (the shell's 128 + SIGINT); kept apart
// from the status of a usage error.
constexpr int kBreakExitStatus = 130;

class CConsoleBreak {
public:
    CConsoleBreak();
    ~CConsoleBreak();
    CConsoleBreak(const CConsoleBreak&) = delete;
    CConsoleBreak& operator=(const CConsoleBreak&) = delete;

    // What a Ctrl+C does from now on. The action ends the process itself; without
    // one the process ends at once with kBreakExitStatus.
    void SetAction(std::function<void()> action);

private:
    void Wait();

    sigset_t set_;
    std::mutex lock_;
    std::function<void()> action_;
    std::atomic<bool> done_{false};
    platform::Thread thread_;
};
