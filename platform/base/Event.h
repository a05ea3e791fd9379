#pragma once
// Auto- and manual-reset events with timed waits, the synchronisation object the
// queues, workers and network threads are written against.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Event {
public:
    // An auto-reset event releases one waiter per Set and resets itself;
    // a manual-reset event stays set, releasing every waiter, until Reset.
    // A Set that finds a thread waiting releases that thread at once: a Reset
    // that follows cannot take the release back. Queues that share one event
    // between producers and consumers depend on this.
    explicit Event(bool manualReset = false, bool initiallySet = false) : manual_(manualReset), set_(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits until the event is set; true when it was, false on time-out.
    // kInfinite waits for ever; 0 only tests.
    bool Wait(uint32_t timeoutMs = kInfinite);
    bool IsSet() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    const bool manual_;
    bool set_;
    struct Waiter {
        Waiter* next = nullptr;
        bool released = false;
    };
    // Auto-reset: threads blocked in Wait, oldest first; a Set releases the
    // oldest, so a thread that starts waiting later cannot take its release.
    Waiter* head_ = nullptr;
    Waiter* tail_ = nullptr;
    uint64_t generation_ = 0; // manual-reset: counts Sets, releases all waiters
};

} // namespace platform
