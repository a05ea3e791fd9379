#include "platform/base/Event.h"
#include "platform/base/Random15.h"
#include "platform/base/SpinLock.h"
#include "platform/base/Thread.h"
#include "platform/base/Tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

using namespace platform;

TEST(Event, AutoResetReleasesOneWaitPerSet) {
    Event e(false, false);
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0)); // reset by the first wait
}

TEST(Event, ManualResetStaysSetUntilReset) {
    Event e(true, true);
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, TimedWaitTimesOutAndWakesOnSet) {
    Event e;
    EXPECT_FALSE(e.Wait(50));

    Thread t;
    t.Start("setter", [&] { e.Set(); });
    EXPECT_TRUE(e.Wait(kInfinite));
    t.Join();
}

TEST(Tick, DifferenceSurvivesTheWrap) { EXPECT_EQ(TicksSince(0xFFFFFFF0u, 0x10u), 0x20u); }

TEST(Random15, FollowsTheClassicSequenceAndStaysInRange) {
    Random15 r(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int v : expected) EXPECT_EQ(r.Next(), v);
    r.Seed(12345);
    for (int i = 0; i < 100000; ++i) {
        int v = r.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, Random15::kMax);
    }
}

TEST(SpinLock, GuardsACounterAcrossThreads) {
    SpinLock lock;
    long counter = 0;
    Thread a, b;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            std::lock_guard g(lock);
            ++counter;
        }
    };
    a.Start("a", work);
    b.Start("b", work);
    a.Join();
    b.Join();
    EXPECT_EQ(counter, 200000);
}

TEST(Thread, StartsOnceAndJoins) {
    std::atomic<int> ran{0};
    Thread t;
    ASSERT_TRUE(t.Start("worker", [&] { ++ran; }));
    EXPECT_FALSE(t.Start("again", [&] { ++ran; })); // still joinable: refused
    t.Join();
    EXPECT_FALSE(t.Running());
    EXPECT_EQ(ran.load(), 1);
}

TEST(Event, ReleaseOfAWaitingThreadSurvivesAReset) {
    // A producer/consumer queue shares one auto-reset event and resets it before
    // every wait; a release handed to a blocked thread must not be undone.
    for (int round = 0; round < 50; ++round) {
        Event e;
        std::atomic<bool> woke{false}, done{false};
        Thread t;
        t.Start("waiter", [&] {
            woke = e.Wait(2000);
            done = true;
        });
        while (!done.load()) {
            std::this_thread::yield();
            e.Set();
            e.Reset();
        }
        t.Join();
        EXPECT_TRUE(woke.load());
    }
}

namespace {

// The kernel's rule for an ordinary user's threads: a thread's nice value may go up
// freely, and down only as far as 20 - the soft nice limit.
class FakeNice final : public NiceControl {
public:
    std::map<int, int> nice;
    NiceLimit limit;
    int limitWrites = 0;
    bool GetNice(int tid, int& value) override {
        value = nice[tid];
        return true;
    }
    bool SetNice(int tid, int value) override {
        value = std::clamp(value, -20, 19);
        if (value < nice[tid] && value < LowestNiceOfLimit(limit.soft)) return false;
        nice[tid] = value;
        return true;
    }
    bool ReadLimit(NiceLimit& out) override {
        out = limit;
        return true;
    }
    bool WriteLimit(const NiceLimit& in) override {
        if (in.soft > in.hard || in.hard != limit.hard) return false;
        ++limitWrites;
        limit = in;
        return true;
    }
};

} // namespace

// A raise back to a higher level uses the room the hard nice limit leaves: the soft
// limit goes up as far as needed, and a level past the hard limit gives the nearest
// one it allows; with no room the thread keeps its level.
TEST(ThreadPriority, ARaiseGoesAsFarAsTheNiceLimitAllows) {
    struct Case {
        const char* name;
        int current;
        NiceLimit limit;
        int index;
        bool applied;
        int nice;
        uint64_t soft;
    };
    const Case cases[] = {
        {"a lower level needs no limit", 0, {0, 0}, 0, true, 19, 0},
        {"no room to raise: the level stays", 19, {0, 0}, 3, false, 19, 0},
        {"a raise within the soft limit", 19, {20, 20}, 3, true, 0, 20},
        {"a raise within the hard limit", 19, {0, 20}, 3, true, 0, 20},
        {"a raise within the hard limit, unlimited", 19, {0, UINT64_MAX}, 6, true, -15, 35},
        {"a raise past the hard limit stops at it", 19, {0, 20}, 5, false, 0, 20},
        {"a raise past the hard limit from above it", 10, {5, 15}, 4, false, 5, 15},
        {"already at the hard limit's level", 0, {0, 20}, 5, false, 0, 0},
        {"below the hard limit's level, never lowered by a raise", 5, {0, 10}, 3, false, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNice fake;
        fake.nice[1234] = c.current;
        fake.limit = c.limit;
        SetNiceControl(&fake);
        EXPECT_EQ(SetThreadPriorityIndex(1234, c.index), c.applied);
        SetNiceControl(nullptr);
        EXPECT_EQ(fake.nice[1234], c.nice);
        EXPECT_EQ(fake.limit.soft, c.soft);
        EXPECT_LE(fake.limitWrites, 1);
    }
}
