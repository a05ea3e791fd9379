#include "ZKWorker/LoginThrottle.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kA = 0x0100007F; // 127.0.0.1
constexpr uint32_t kB = 0x0200007F;

// One login from address at now, checked and found wrong; returns its hold.
uint64_t WrongLogin(CLoginThrottle& t, uint32_t address, uint64_t now, uint32_t* failures = nullptr) {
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

// Wrong logins from one address at the same moment, as many guessers there
// send them, each get their hold, the next one longer than the last up to the
// bound: none is refused or left unchecked, and another address is not held
// back. A long quiet starts the count afresh.
TEST(LoginThrottleTest, GuessersAtOnceEachGetTheirHoldAndQuietStartsAfresh) {
    CLoginThrottle t;
    const uint64_t now = 5000;
    uint64_t last = 0;
    for (uint32_t i = 1; i <= 60; ++i) {
        uint32_t failures = 0;
        const uint64_t hold = WrongLogin(t, kA, now, &failures);
        EXPECT_EQ(failures, i);
        EXPECT_GE(hold, last) << i;
        last = hold;
    }
    EXPECT_EQ(last, CLoginThrottle::kMaxDelayMs);
    EXPECT_EQ(t.NextHold(kA, now), CLoginThrottle::kMaxDelayMs);
    EXPECT_EQ(t.NextHold(kB, now), CLoginThrottle::kFirstDelayMs) << "another address is not held back";

    const uint64_t later = now + CLoginThrottle::kForgetAfterMs;
    EXPECT_EQ(t.NextHold(kA, later), CLoginThrottle::kFirstDelayMs);
    uint32_t failures = 0;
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
