/*
 * Drives the worker pool with trivial jobs, so that what gets measured is how games are dealt out
 * in batches of ten and how a pass ends. A test starts the workers, gives RunPass a job to call
 * per game, plus optional batch and stop callbacks and a failure flag, then compares counters the
 * workers filled. Those counters are atomic or guarded by a mutex. The hook and priority tests
 * close the pool's scope before reading their results.
 */
#include "game/learning/LearningPool.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "platform/base/OwnerLoop.h"

namespace {

TEST(LearningPoolTest, EveryGameIsHandedOutOnceInBatchesOfTen) {
    struct Case {
        const char* name;
        int games, workers;
        // Expected first game of each batch: 25 games give 0, 10 and 20, the last batch holding
        // five.
        std::vector<int> batchStarts;
    } cases[] = {
        {"25 games, 4 workers", 25, 4, {0, 10, 20}},
        {"no games", 0, 3, {}},
        {"one worker", 31, 1, {0, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLearningPool pool;
        pool.Start(c.workers);
        std::mutex lock;
        std::vector<int> seen(static_cast<size_t>(c.games), 0);
        std::vector<int> starts;
        // Starts as true, so the check below proves that a clean pass clears the flag, even with
        // no games.
        bool failed = true;
        const auto handed = pool.RunPass(
            c.games,
            [&](int, int32_t g) {
                std::lock_guard<std::mutex> hold(lock);
                ++seen[static_cast<size_t>(g)];
            },
            [&](int32_t k) { starts.push_back(k * 10); }, {}, &failed);
        EXPECT_EQ(handed, c.games);
        EXPECT_FALSE(failed);
        EXPECT_EQ(starts, c.batchStarts);
        for (int n : seen) EXPECT_EQ(n, 1);
        // A second pass on the same workers works as well.
        std::atomic<int> again{0};
        pool.RunPass(
            c.games, [&](int, int32_t) { ++again; }, {}, {}, nullptr);
        EXPECT_EQ(again.load(), c.games);
    }
}

TEST(LearningPoolTest, AStopWaitsForTheBatchesHandedOut) {
    CLearningPool pool;
    pool.Start(2);
    std::atomic<int> done{0};
    int asked = 0;
    // The second question answers true, yet 20 games are handed out, not 10: the batch preceding a
    // question still counts.
    const auto handed = pool.RunPass(
        100, [&](int, int32_t) { ++done; }, {}, [&] { return ++asked == 2; }, nullptr);
    EXPECT_EQ(handed, 20);
    EXPECT_EQ(done.load(), 20); // both batches finished before RunPass returned
}

// The memory failure also reaches the application, which tells the user.
TEST(LearningPoolTest, AWorkerThatRunsOutOfMemoryFailsThePassWithoutAHang) {
    // Declared before the loop and the pool, so it is destroyed after both and puts the previous
    // owner loop back once the workers are gone.
    struct LoopBack {
        platform::IOwnerLoop* previous = platform::HasOwnerLoop() ? &platform::OwnerLoop() : nullptr;
        ~LoopBack() { platform::SetOwnerLoop(previous); }
    } back;
    platform::ManualLoop loop;
    platform::SetOwnerLoop(&loop);
    CLearningPool pool;
    pool.Start(3);
    bool failed = false;
    std::atomic<int> done{0};
    pool.RunPass(
        50,
        [&](int, int32_t g) {
            // Game 17 lies in the batch 10 to 19: games 10 to 16 are counted, 17 throws, 18 and 19
            // are dropped, which leaves 47 of 50.
            if (g == 17) throw std::bad_alloc();
            ++done;
        },
        {}, {}, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(done.load(), 50 - 3); // the rest of game 17's batch is dropped
    int outOfMemory = 0;
    EXPECT_EQ(loop.PendingCalls(), 1);
    try {
        // The worker's exception arrives as one queued call, and running it rethrows bad_alloc on
        // this thread.
        loop.RunUntilIdle();
    } catch (const std::bad_alloc&) {
        ++outOfMemory;
    }
    EXPECT_EQ(outOfMemory, 1);
}

TEST(LearningPoolTest, ThreadHooksRunOncePerWorker) {
    std::atomic<int> entered{0}, left{0};
    {
        CLearningPool pool;
        pool.Start(
            5, [&](int) { ++entered; }, [&](int) { ++left; });
        // Seven games fit in one batch, so most of the five workers get no game, but their hooks
        // must run all the same.
        pool.RunPass(
            7, [](int, int32_t) {}, {}, {}, nullptr);
    }
    // The pool is destroyed by now, so the leave hooks have finished.
    EXPECT_EQ(entered.load(), 5);
    EXPECT_EQ(left.load(), 5);
}

TEST(LearningPoolTest, WorkersRunAtTheGivenPriority) {
    // The settings index sets the worker's nice value: idle (0) 19, lowest (1)
    // 5, normal (3) 0.
    const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    struct Row {
        const char* name;
        int index;
        int nice;
    } rows[] = {{"idle", 0, 19}, {"lowest", 1, 5}, {"normal", 3, 0}};
    for (const Row& r : rows) {
        std::mutex lock;
        std::vector<int> seen;
        {
            CLearningPool pool;
            pool.Start(
                2,
                [&](int) {
                    // Linux keeps the nice value per thread, hence the thread id rather than the
                    // process id.
                    const int n = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
                    std::lock_guard guard(lock);
                    seen.push_back(n);
                },
                {}, r.index);
            pool.RunPass(
                4, [](int, int32_t) {}, {}, {}, nullptr);
        }
        // Going below the nice value the test runs at needs privileges: without
        // them a worker keeps that value.
        ASSERT_EQ(seen.size(), 2u) << r.name;
        // With the test itself at nice 5, for example, the normal row accepts 0 or 5, while the
        // idle row still demands 19.
        for (int n : seen) EXPECT_TRUE(n == r.nice || (r.nice < own && n == own)) << r.name << ": nice " << n;
    }
}

} // namespace
