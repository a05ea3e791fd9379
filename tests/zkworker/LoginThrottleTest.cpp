#include "ZKWorker/LoginThrottle.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kA = 0x0100007F; // 127.0.0.1
constexpr uint32_t kB = 0x0200007F;

TEST(LoginThrottleTest, EachWrongLoginDoublesTheWaitUpToTheBound) {
    CLoginThrottle t;
    struct Row {
        uint32_t failures;
        uint64_t wait;
    } rows[] = {{1, 250}, {2, 500}, {3, 1000}, {4, 2000}, {5, 4000}, {6, 8000}, {7, 8000}, {40, 8000}};
    uint64_t now = 1000000;
    uint32_t done = 0;
    for (const Row& r : rows) {
        // Each guess comes when the last wait is over, as a patient guesser's would.
        while (done < r.failures) {
            now += t.WaitBeforeCheck(kA, now);
            EXPECT_EQ(t.Failed(kA, now), ++done);
        }
        EXPECT_EQ(t.WaitBeforeCheck(kA, now), r.wait) << r.failures;
        EXPECT_EQ(t.WaitBeforeCheck(kB, now), 0u) << "another address is not held back";
    }
}

TEST(LoginThrottleTest, ParallelGuessesShareOneBoundedWait) {
    CLoginThrottle t;
    const uint64_t now = 5000;
    for (int i = 0; i < 100; ++i) t.Failed(kA, now); // many connections at once
    EXPECT_EQ(t.WaitBeforeCheck(kA, now), CLoginThrottle::kMaxDelayMs);
    EXPECT_EQ(t.WaitBeforeCheck(kA, now + 3000), CLoginThrottle::kMaxDelayMs - 3000);
    EXPECT_EQ(t.WaitBeforeCheck(kA, now + CLoginThrottle::kMaxDelayMs), 0u);
    // The next failure after the wait is held back the longest again.
    t.Failed(kA, now + CLoginThrottle::kMaxDelayMs);
    EXPECT_EQ(t.WaitBeforeCheck(kA, now + CLoginThrottle::kMaxDelayMs), CLoginThrottle::kMaxDelayMs);
}

TEST(LoginThrottleTest, RightLoginOrLongQuietStartsAfresh) {
    CLoginThrottle t;
    for (int i = 0; i < 5; ++i) t.Failed(kA, 1000);
    t.Succeeded(kA);
    EXPECT_EQ(t.WaitBeforeCheck(kA, 1000), 0u);
    EXPECT_EQ(t.Failed(kA, 1000), 1u);

    for (int i = 0; i < 5; ++i) t.Failed(kB, 1000);
    const uint64_t later = 1000 + CLoginThrottle::kForgetAfterMs;
    EXPECT_EQ(t.WaitBeforeCheck(kB, later), 0u);
    EXPECT_EQ(t.Failed(kB, later), 1u);
}

TEST(LoginThrottleTest, ManyAddressesKeepTheTableBounded) {
    CLoginThrottle t;
    for (uint32_t a = 0; a < CLoginThrottle::kMaxAddresses + 100; ++a) t.Failed(a, 1000 + a);
    // The newest addresses are still held back; the oldest gave way.
    EXPECT_GT(t.WaitBeforeCheck(CLoginThrottle::kMaxAddresses + 99, 1000 + CLoginThrottle::kMaxAddresses + 99), 0u);
    EXPECT_EQ(t.WaitBeforeCheck(0, 1000 + CLoginThrottle::kMaxAddresses + 99), 0u);
}

} // namespace
