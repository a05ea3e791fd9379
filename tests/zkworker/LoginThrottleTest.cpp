#include "ZKWorker/LoginThrottle.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kA = 0x0100007F; // 127.0.0.1
constexpr uint32_t kB = 0x0200007F;

// One login from address at now, checked and found wrong; returns its hold.
uint64_t WrongLogin(CLoginThrottle& t, uint32_t address, uint64_t now, uint32_t* failures = nullptr) {
    uint64_t retry = 0;
    EXPECT_TRUE(t.BeginCheck(address, now, retry));
    uint32_t n = 0;
    const uint64_t hold = t.Wrong(address, now, n);
    if (failures) *failures = n;
    return hold;
}

TEST(LoginThrottleTest, EachWrongLoginDoublesTheHoldUpToTheBound) {
    CLoginThrottle t;
    struct Row {
        uint32_t failures;
        uint64_t hold;
    } rows[] = {{1, 250}, {2, 500}, {3, 1000}, {4, 2000}, {5, 4000}, {6, 8000}, {7, 8000}, {40, 8000}};
    uint64_t now = 1000000;
    uint32_t done = 0;
    for (const Row& r : rows) {
        // Each guess comes when the last answer came, as a patient guesser's would.
        uint64_t hold = 0;
        while (done < r.failures) {
            uint32_t failures = 0;
            hold = WrongLogin(t, kA, now, &failures);
            EXPECT_EQ(failures, ++done);
            now += hold;
        }
        EXPECT_EQ(hold, r.hold) << r.failures;
        EXPECT_EQ(t.NextHold(kB, now), CLoginThrottle::kFirstDelayMs) << "another address is not held back";
    }
}

// Held-back wrong logins, not connections, bound the checks of an address: a
// guesser that does not wait for its answers still has its holds counted.
TEST(LoginThrottleTest, HeldBackLoginsBoundTheChecksOfTheirAddress) {
    CLoginThrottle t;
    uint64_t now = 5000;
    for (size_t i = 0; i < CLoginThrottle::kMaxHeldPerAddress; ++i) WrongLogin(t, kA, now + i);
    const uint64_t last = now + CLoginThrottle::kMaxHeldPerAddress - 1;
    uint64_t retry = 0;
    EXPECT_FALSE(t.BeginCheck(kA, last, retry)) << "no further check";
    // The first hold (250 ms) ends first.
    EXPECT_EQ(retry, now + CLoginThrottle::kFirstDelayMs - last);
    EXPECT_TRUE(t.BeginCheck(kB, last, retry)) << "another address is checked";
    t.Right(kB);
    // Once the first hold is over, one more login from kA is checked.
    now += CLoginThrottle::kFirstDelayMs;
    EXPECT_TRUE(t.BeginCheck(kA, now, retry));
    EXPECT_FALSE(t.BeginCheck(kA, now, retry)) << "checks under way count too";
    EXPECT_EQ(retry, 5000 + 1 + 500 - now) << "the second hold ends next";
    t.Right(kA);
    EXPECT_TRUE(t.BeginCheck(kA, now, retry));
}

// A right login is checked beside the guessers' held answers and leaves their
// holds and count as they were; a long quiet starts the count afresh.
TEST(LoginThrottleTest, ARightLoginLeavesTheHoldsAndQuietStartsAfresh) {
    CLoginThrottle t;
    for (int i = 0; i < 5; ++i) WrongLogin(t, kA, 1000);
    uint64_t retry = 0;
    ASSERT_TRUE(t.BeginCheck(kA, 1000, retry));
    t.Right(kA);
    EXPECT_EQ(t.NextHold(kA, 1000), 8000u);
    uint32_t failures = 0;
    EXPECT_EQ(WrongLogin(t, kA, 1000, &failures), 8000u);
    EXPECT_EQ(failures, 6u);

    const uint64_t later = 1000 + CLoginThrottle::kForgetAfterMs;
    EXPECT_EQ(t.NextHold(kA, later), CLoginThrottle::kFirstDelayMs);
    EXPECT_EQ(WrongLogin(t, kA, later, &failures), CLoginThrottle::kFirstDelayMs);
    EXPECT_EQ(failures, 1u);
}

TEST(LoginThrottleTest, ManyAddressesKeepTheTableBounded) {
    CLoginThrottle t;
    for (uint32_t a = 0; a < CLoginThrottle::kMaxAddresses + 100; ++a) WrongLogin(t, a, 1000 + a);
    // The newest addresses are still held back; the oldest gave way.
    const uint64_t now = 1000 + CLoginThrottle::kMaxAddresses + 99;
    EXPECT_GT(t.NextHold(CLoginThrottle::kMaxAddresses + 99, now), CLoginThrottle::kFirstDelayMs);
    EXPECT_EQ(t.NextHold(0, now), CLoginThrottle::kFirstDelayMs);
}

} // namespace
