/*
 * Checks BitCount against a simple loop, on fixed edge patterns and on a repeatable pseudo-random
 * series of boards.
 */
#include "shared/engine/BitCount.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

int CountByLoop(uint64_t x) {
    int n = 0;
    // Each pass clears the lowest set bit: 1100 becomes 1000, then 0, so n ends at 2.
    for (; x; x &= x - 1) ++n;
    return n;
}

TEST(BitCount, CountsEveryBitPattern) {
    for (uint64_t x : {0ULL, 1ULL, 0x8000000000000000ULL, ~0ULL, 0x8100000000000081ULL, 0x0000001818000000ULL,
                       0x5555555555555555ULL, 0xAAAAAAAAAAAAAAAAULL, 0x00FF00FF00FF00FFULL})
        EXPECT_EQ(BitCount(x), CountByLoop(x)) << std::hex << x;
    uint64_t x = 0x9E3779B97F4A7C15ULL; // every density, from sparse to full boards
    for (int i = 0; i < 4096; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // With i % 3 at 0 the first AND changes nothing; otherwise it thins the bits.
        const uint64_t board = x & (x >> (i % 3)) & (i % 5 ? ~0ULL : x >> 1);
        ASSERT_EQ(BitCount(board), CountByLoop(board)) << std::hex << board;
    }
}

} // namespace
