#pragma once
// Memory running out on a job thread ends the job, and the application hears of it
// as of one out of an event: the exception is thrown again on the owner thread,
// where the event loop hands it to the application's handler from inside its catch.
#include <exception>
#include <functional>

#include "platform/base/Thread.h"

namespace platform {

void HandJobExceptionToApplication(std::exception_ptr error);

// Runs work on the calling (job) thread. A std::bad_alloc out of it goes to the
// application; then ended runs, so that whoever waits for the job hears its end.
// True when work returned normally.
bool RunJobHandingMemoryFailure(const std::function<void()>& work, const std::function<void()>& ended = {});

// Starts work on thread (named name) as a job thread: it runs as
// RunJobHandingMemoryFailure runs it, ended included, on that thread. False when
// thread already runs.
bool StartJobThread(Thread& thread, const char* name, std::function<void()> work, std::function<void()> ended = {});

} // namespace platform
