#pragma once
// 32-bit millisecond tick counts. They wrap after about 49.7 days; compare them
// only by unsigned difference (now - then), which stays right across the wrap.
#include <cstdint>

namespace platform {

uint32_t GetTickCount32();
uint64_t GetTickCount64Ms();
void SleepMs(uint32_t ms);

// Milliseconds from `since` to `now`, correct across one wrap of the counter.
inline uint32_t TicksSince(uint32_t since, uint32_t now) { return now - since; }

// An age: as TicksSince, but 0 when `since` lies after `now` (a stamp another
// thread took after `now` was read), instead of an age of nearly 49.7 days.
inline uint32_t AgeSince(uint32_t since, uint32_t now) {
    const uint32_t d = now - since;
    return d >= 0x80000000u ? 0 : d;
}

} // namespace platform
