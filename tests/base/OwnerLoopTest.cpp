#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/OwnerLoop.h"

using platform::ManualLoop;
using platform::PostQueue;

namespace {

struct ManualLoopTest : ::testing::Test {
    ManualLoop loop;
    std::vector<std::string> log;
};

TEST_F(ManualLoopTest, TimersFireByDueTimeThenBySettingOrder) {
    auto timers = loop.CreateTimers();
    timers->Repeat(7, 100, [&] { log.push_back("a"); });
    timers->Repeat(3, 100, [&] { log.push_back("b"); });
    timers->Once(5, 50, [&] { log.push_back("once"); });
    loop.Advance(99);
    loop.RunUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"once"}));
    EXPECT_FALSE(timers->IsRunning(5));
    loop.Advance(1);
    loop.RunUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"once", "a", "b"}));
    // Late by several periods: each repeating timer fires once.
    loop.Advance(350);
    loop.RunUntilIdle();
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(ManualLoopTest, ARepeatingCallbackKeepsItsOwnStateFromTickToTick) {
    auto timers = loop.CreateTimers();
    timers->Repeat(2, 100, [this, phase = 0]() mutable { log.push_back(std::to_string(++phase)); });
    for (int tick = 0; tick < 3; ++tick) {
        loop.Advance(100);
        loop.RunUntilIdle();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(ManualLoopTest, KilledRestartedAndZeroPeriodTimers) {
    auto timers = loop.CreateTimers();
    int fired = 0;
    timers->Repeat(1, 0, [&] { ++fired; });
    EXPECT_FALSE(timers->IsRunning(1));
    timers->Repeat(1, 100, [&] { ++fired; });
    EXPECT_TRUE(timers->Kill(1));
    EXPECT_FALSE(timers->Kill(1));
    // A callback that restarts its own timer moves its due time.
    timers->Repeat(2, 100, [&] {
        ++fired;
        timers->Repeat(2, 300, [&] { fired += 10; });
    });
    loop.Advance(100);
    loop.RunUntilIdle();
    EXPECT_EQ(fired, 1);
    loop.Advance(200);
    loop.RunUntilIdle();
    EXPECT_EQ(fired, 1);
    loop.Advance(100);
    loop.RunUntilIdle();
    EXPECT_EQ(fired, 11);
    // Destroying the set kills its timers; another set's stay.
    auto other = loop.CreateTimers();
    other->Repeat(2, 10, [&] { fired += 100; });
    timers.reset();
    loop.Advance(1000);
    loop.RunUntilIdle();
    EXPECT_EQ(fired, 111);
}

TEST_F(ManualLoopTest, PostsRunInOrderAndCallsPostedByCallsRunInTheSameIdle) {
    PostQueue queue(loop);
    queue.Post([&] {
        log.push_back("1");
        queue.Post([&] { log.push_back("3"); });
    });
    queue.Post([&] { log.push_back("2"); });
    EXPECT_TRUE(log.empty());
    loop.RunUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(ManualLoopTest, PostsFromOtherThreadsKeepEachThreadsOrder) {
    PostQueue queue(loop);
    std::vector<int> seen[2];
    std::thread a([&] {
        for (int i = 0; i < 500; ++i) queue.Post([&, i] { seen[0].push_back(i); });
    });
    std::thread b([h = queue.Handle(), &seen] {
        for (int i = 0; i < 500; ++i) h.Post([&, i] { seen[1].push_back(i); });
    });
    a.join();
    b.join();
    loop.RunUntilIdle();
    for (auto& s : seen) {
        ASSERT_EQ(s.size(), 500u);
        for (int i = 0; i < 500; ++i) EXPECT_EQ(s[size_t(i)], i);
    }
}

TEST_F(ManualLoopTest, PostsToAClosedQueueAreDropped) {
    platform::PostHandle handle;
    {
        PostQueue queue(loop);
        handle = queue.Handle();
        EXPECT_TRUE(handle.Post([&] { log.push_back("queued before the owner went"); }));
    }
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_FALSE(handle.Post([&] { log.push_back("posted after"); }));
    EXPECT_FALSE(platform::PostHandle().Post([&] { log.push_back("empty handle"); }));
    loop.RunUntilIdle();
    EXPECT_TRUE(log.empty());
}

} // namespace
