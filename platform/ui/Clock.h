#pragma once
// The clock that drives window timers. The real one is the monotonic clock; tests
// install a FakeClock and move it forward themselves, so timer behaviour is
// checked without waiting.
#include <atomic>
#include <cstdint>

namespace ui {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t NowMs() const = 0;
};

class FakeClock final : public Clock {
public:
    uint64_t NowMs() const override { return now_.load(std::memory_order_relaxed); }
    // Moves time forward; due timers fire at the next ProcessUntilIdle.
    void Advance(uint64_t ms) { now_.fetch_add(ms, std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> now_{1000};
};

// Installs a clock (null restores the real one). The clock must outlive its use.
void SetClock(Clock* clock);
const Clock& CurrentClock();
bool ClockIsFake();

} // namespace ui
