#pragma once
// Runs a piece of code that may never return or may crash (a user's module on
// trial) in a forked copy of this process, so that it can be stopped by ending the
// copy instead of a thread of ours. Only the calling thread exists in the copy: the
// code must not wait for other threads of the program or touch its windows.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct ChildTrialResult {
    enum Kind {
        Finished, // the code returned; output holds what it returned
        TimedOut, // still running at the time limit: the copy was killed
        Crashed,  // the copy ended without returning
        NotRun,   // no copy could be made
    } kind = NotRun;
    std::string output;
};

ChildTrialResult RunChildTrial(const std::function<std::string()>& body, std::uint32_t timeLimitMs);

} // namespace platform
