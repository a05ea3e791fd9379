#include "platform/base/Event.h"
#include "platform/base/Random15.h"
#include "platform/base/SpinLock.h"
#include "platform/base/Thread.h"
#include "platform/base/Tick.h"

#include <gtest/gtest.h>

#include <atomic>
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
