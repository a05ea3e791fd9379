#include "platform/base/Event.h"

#include <chrono>

namespace platform {

void Event::Set() {
    std::lock_guard lock(mutex_);
    if (manual_) {
        set_ = true;
        ++generation_;
        cv_.notify_all();
    } else if (head_) {
        Waiter* w = head_;
        head_ = w->next;
        if (!head_) tail_ = nullptr;
        w->released = true;
        cv_.notify_all(); // only the released waiter's predicate is true
    } else {
        set_ = true;
    }
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool Event::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    if (set_) {
        if (!manual_) set_ = false;
        return true;
    }
    if (timeoutMs == 0) return false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto waitFor = [&](auto released) {
        if (timeoutMs == kInfinite) {
            cv_.wait(lock, released);
            return true;
        }
        return cv_.wait_until(lock, deadline, released);
    };

    if (manual_) {
        const uint64_t generation = generation_;
        return waitFor([&] { return generation_ != generation; });
    }

    Waiter self;
    if (tail_)
        tail_->next = &self;
    else
        head_ = &self;
    tail_ = &self;
    if (waitFor([&] { return self.released; })) return true;

    // Timed out without a release: leave the list.
    Waiter* prev = nullptr;
    for (Waiter* w = head_; w; prev = w, w = w->next) {
        if (w != &self) continue;
        if (prev)
            prev->next = w->next;
        else
            head_ = w->next;
        if (tail_ == w) tail_ = prev;
        break;
    }
    return false;
}

} // namespace platform
