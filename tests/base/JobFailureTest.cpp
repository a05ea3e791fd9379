// A job thread whose memory runs out: the exception reaches the application's
// loop, the job's end runs on its own thread, and without a loop (a tool) the job
// just ends.
#include "platform/base/JobFailure.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "platform/base/OwnerLoop.h"

namespace {

TEST(JobFailure, AJobThreadThatRunsOutOfMemoryEndsAndTheApplicationHearsOfIt) {
    struct Case {
        const char* name;
        bool withLoop;
        bool fails;
    } cases[] = {
        {"memory runs out, with a loop", true, true},
        {"memory runs out, without a loop", false, true},
        {"the job ends normally", true, false},
    };
    // The process's loop (if any) comes back however the case ends.
    struct LoopBack {
        platform::IOwnerLoop* previous = platform::HasOwnerLoop() ? &platform::OwnerLoop() : nullptr;
        ~LoopBack() { platform::SetOwnerLoop(previous); }
    } back;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ManualLoop loop;
        platform::SetOwnerLoop(c.withLoop ? &loop : nullptr);
        platform::Thread thread;
        std::thread::id workedOn, endedOn;
        bool worked = false, ended = false;
        ASSERT_TRUE(platform::StartJobThread(
            thread, "JobTest",
            [&] {
                workedOn = std::this_thread::get_id();
                if (c.fails) throw std::bad_alloc();
                worked = true;
            },
            [&] {
                endedOn = std::this_thread::get_id();
                ended = true;
            }));
        thread.Join();
        EXPECT_EQ(worked, !c.fails);
        EXPECT_EQ(ended, c.fails) << "the end runs only after a failure";
        if (c.fails) {
            EXPECT_EQ(endedOn, workedOn) << "on the job's thread";
        }
        int outOfMemory = 0;
        EXPECT_EQ(loop.PendingCalls(), c.fails && c.withLoop ? 1 : 0);
        try {
            loop.RunUntilIdle();
        } catch (const std::bad_alloc&) {
            ++outOfMemory;
        }
        EXPECT_EQ(outOfMemory, c.fails && c.withLoop ? 1 : 0);
        platform::SetOwnerLoop(back.previous);
    }
}

} // namespace
