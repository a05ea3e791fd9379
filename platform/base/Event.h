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
    explicit Event(bool manualReset = false, bool initiallySet = false)
        : manual_(manualReset), set_(initiallySet) {}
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
};

} // namespace platform
