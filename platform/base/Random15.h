#pragma once
// The 15-bit linear congruential generator (0..32767) the engine's randomised
// choices are defined with. One object per engine or thread; seed it for tests.
#include <cstdint>

namespace platform {

class Random15 {
public:
    static constexpr int kMax = 32767;
    explicit Random15(uint32_t seed = 1) : state_(seed) {}
    void Seed(uint32_t seed) { state_ = seed; }
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};

} // namespace platform
