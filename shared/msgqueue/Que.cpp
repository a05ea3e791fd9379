#include "shared/msgqueue/Que.h"

#include <chrono>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
int CountOf(int write, int read) { return write >= read ? write - read : write - read + CQue::kSlots; }

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Polls until something is queued or the time is up; true when something is.
bool SpinForItem(const std::atomic<int>& write, const std::atomic<int>& read, uint32_t microseconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::microseconds(microseconds);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (write.load(std::memory_order_relaxed) != read.load(std::memory_order_relaxed)) return true;
            CpuRelax();
        }
        if (Clock::now() >= end) return false;
    }
}
} // namespace

bool CQue::Full() const {
    return CountOf(write_.load(std::memory_order_relaxed), read_.load(std::memory_order_relaxed)) >= kCapacity;
}

void CQue::Append(void* p) {
    int w = write_.load(std::memory_order_relaxed);
    slots_[w] = p;
    write_.store((w + 1) & (kSlots - 1), std::memory_order_relaxed);
}

// Every notify happens under the lock: a consumer that takes the last item may
// destroy the queue at once (a request's answer queue lives on its stack), so
// nothing may touch the queue after the lock is released.
void CQue::Push(void* p) {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [this] { return !Full(); });
    Append(p);
    notEmpty_.notify_one();
}

bool CQue::TryPush(void* p) {
    std::lock_guard lock(mutex_);
    if (Full()) return false;
    Append(p);
    notEmpty_.notify_one();
    return true;
}

void* CQue::Pop(uint32_t timeoutMs) {
    if (const uint32_t spin = spinUs_.load(std::memory_order_relaxed); spin != 0 && timeoutMs != 0)
        SpinForItem(write_, read_, spin);
    std::unique_lock lock(mutex_);
    for (;;) {
        const int r = read_.load(std::memory_order_relaxed);
        if (write_.load(std::memory_order_relaxed) != r) {
            void* p = slots_[r];
            read_.store((r + 1) & (kSlots - 1), std::memory_order_relaxed);
            notFull_.notify_one();
            return p;
        }
        if (timeoutMs == 0) return nullptr;
        if (timeoutMs == kWaitForever) {
            notEmpty_.wait(lock);
        } else if (notEmpty_.wait_for(lock, std::chrono::milliseconds(timeoutMs)) == std::cv_status::timeout) {
            // One last look: a push that landed with the time-out still counts.
            if (write_.load(std::memory_order_relaxed) == read_.load(std::memory_order_relaxed)) return nullptr;
        }
    }
}

bool CQue::AnyQueued(const std::function<bool(const void*)>& match) {
    std::lock_guard lock(mutex_);
    const int w = write_.load(std::memory_order_relaxed);
    for (int r = read_.load(std::memory_order_relaxed); r != w; r = (r + 1) & (kSlots - 1))
        if (match(slots_[r])) return true;
    return false;
}

void* CQue::TakeFirst(const std::function<bool(const void*)>& match) {
    std::lock_guard lock(mutex_);
    const int w = write_.load(std::memory_order_relaxed);
    for (int r = read_.load(std::memory_order_relaxed); r != w; r = (r + 1) & (kSlots - 1)) {
        if (!match(slots_[r])) continue;
        void* p = slots_[r];
        // The later ones move up a slot.
        for (int i = r, n = (r + 1) & (kSlots - 1); n != w; i = n, n = (n + 1) & (kSlots - 1)) slots_[i] = slots_[n];
        write_.store((w - 1) & (kSlots - 1), std::memory_order_relaxed);
        notFull_.notify_one();
        return p;
    }
    return nullptr;
}

int CQue::GetCount() const {
    return CountOf(write_.load(std::memory_order_relaxed), read_.load(std::memory_order_relaxed));
}

void CQue::Clear() {
    std::lock_guard lock(mutex_);
    write_.store(0, std::memory_order_relaxed);
    read_.store(0, std::memory_order_relaxed);
    notFull_.notify_all();
}
