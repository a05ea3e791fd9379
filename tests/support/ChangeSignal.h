#pragma once
// Waiting on state that other threads change: whoever changes it calls Notify
// afterwards, and a waiter checks its condition again after every notification.
// The condition runs without the signal's lock, so it may take other locks (the
// executor's, a transport's). The bound only keeps a broken build from hanging;
// no test asserts on it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class ChangeSignal {
public:
    void Notify() {
        {
            std::lock_guard lock(mutex_);
            ++changes_;
        }
        changed_.notify_all();
    }

    // True once done() holds; false when it still does not after the bound.
    template <class Done>
    bool WaitUntil(Done done, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        const auto until = std::chrono::steady_clock::now() + bound;
        std::unique_lock lock(mutex_);
        for (;;) {
            // Read before the check: a change after it moves the count on, so
            // the wait below cannot miss it.
            const uint64_t seen = changes_;
            lock.unlock();
            if (done()) return true;
            lock.lock();
            if (!changed_.wait_until(lock, until, [&] { return changes_ != seen; })) {
                lock.unlock();
                return done();
            }
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t changes_ = 0;
};
