/*
 * Runs small lambdas through RunChildTrial and checks how each one ended: finished with its
 * output, stopped at the time limit, or killed by a signal. It also checks that a change to a
 * static variable does not reach the caller.
 */
#include "platform/base/ChildTrial.h"

#include <gtest/gtest.h>

#include <csignal>

using platform::ChildTrialResult;
using platform::RunChildTrial;

TEST(ChildTrial, ReturnsWhatTheCodeReturnedAndEndsCodeThatOverrunsOrDies) {
    const ChildTrialResult done = RunChildTrial([] { return std::string(5000, 'x') + "end"; }, 5000);
    EXPECT_EQ(done.kind, ChildTrialResult::Finished);
    EXPECT_EQ(done.output.size(), 5003u) << "more than one pipe read";

    const ChildTrialResult empty = RunChildTrial([] { return std::string(); }, 5000);
    EXPECT_EQ(empty.kind, ChildTrialResult::Finished);
    EXPECT_TRUE(empty.output.empty());

    const ChildTrialResult late = RunChildTrial(
        [] {
            // The volatile read keeps the compiler from assuming that the loop ends and removing
            // it.
            for (volatile bool forever = true; forever;) {}
            return std::string("never");
        },
        50);
    EXPECT_EQ(late.kind, ChildTrialResult::TimedOut);

    const ChildTrialResult died = RunChildTrial(
        [] {
            // SIGKILL cannot be caught or ignored, so the return below is not reached.
            std::raise(SIGKILL);
            return std::string("never");
        },
        5000);
    EXPECT_EQ(died.kind, ChildTrialResult::Crashed);

    // The copy's state stays in the copy.
    static int counter = 0;
    RunChildTrial([] { return std::to_string(++counter); }, 5000);
    EXPECT_EQ(counter, 0);
}
