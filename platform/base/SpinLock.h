#pragma once
// A test-and-test-and-set spin lock for the few hot structures held for a handful
// of instructions (table stripes, search statistics). Usable with std::lock_guard.
#include <atomic>

namespace platform {

class SpinLock {
public:
    void lock() noexcept {
        for (;;) {
            if (!flag_.exchange(true, std::memory_order_acquire)) return;
            while (flag_.load(std::memory_order_relaxed)) __builtin_ia32_pause();
        }
    }
    bool try_lock() noexcept {
        return !flag_.load(std::memory_order_relaxed) && !flag_.exchange(true, std::memory_order_acquire);
    }
    void unlock() noexcept { flag_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};

} // namespace platform
