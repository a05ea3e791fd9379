#pragma once
// CQue: the blocking ring queue through which threads hand each other message
// blocks. 4096 pointer slots, at most 4095 queued (one slot stays free so that full
// and empty differ). Pushing hands a block over; the thread that pops it owns it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class CQue {
public:
    static constexpr int kSlots = 4096;
    static constexpr int kCapacity = kSlots - 1;
    static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

    CQue() = default;
    CQue(const CQue&) = delete;
    CQue& operator=(const CQue&) = delete;
    virtual ~CQue() = default; // queued pointers are the owner's to drain first

    // Appends p (never null); blocks while 4095 items are queued.
    void Push(void* p);
    // Appends p unless 4095 items are queued; never blocks. False when full.
    bool TryPush(void* p);
    // Removes the oldest pointer; null when nothing arrives within timeoutMs
    // (kWaitForever waits for ever, 0 polls). Each wait after a wake-up that found
    // nothing is given the full time-out again.
    void* Pop(uint32_t timeoutMs);
    // Whether a queued pointer, oldest first, satisfies match; the queue is left as
    // it is. match runs under the queue's lock and must not touch the queue.
    bool AnyQueued(const std::function<bool(const void*)>& match);
    // Removes the oldest queued pointer that satisfies match and returns it (null
    // when none does); the others keep their order. match runs as for AnyQueued.
    void* TakeFirst(const std::function<bool(const void*)>& match);
    // Snapshot of the number of queued items, read without the lock.
    int GetCount() const;
    // Drops every queued pointer without freeing it and wakes a blocked producer.
    void Clear();
    // A consumer that expects its next item within microseconds (a search thread
    // between two tasks) can poll this long before it blocks: a push then finds no
    // sleeper to wake, which saves both threads a kernel round trip. 0 (the
    // default) blocks at once.
    void SetSpinBeforeWait(uint32_t microseconds) { spinUs_.store(microseconds, std::memory_order_relaxed); }

private:
    bool Full() const;    // under mutex_
    void Append(void* p); // under mutex_, not full

    // Producers wait on notFull_, consumers on notEmpty_, both under mutex_: a
    // consumer that found the queue empty cannot miss a push made before it sleeps.
    std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::atomic<int> write_{0};
    std::atomic<int> read_{0};
    std::atomic<uint32_t> spinUs_{0};
    void* slots_[kSlots] = {};
};
