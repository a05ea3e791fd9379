#include "platform/base/JobFailure.h"

#include <new>

#include "platform/base/OwnerLoop.h"

namespace platform {

void HandJobExceptionToApplication(std::exception_ptr error) {
    // Without a loop (a tool, a test) there is no handler to tell: the job has
    // ended as failed all the same.
    if (!HasOwnerLoop()) return;
    OwnerLoop().Dispatch([error] { std::rethrow_exception(error); });
}

bool RunJobHandingMemoryFailure(const std::function<void()>& work, const std::function<void()>& ended) {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        HandJobExceptionToApplication(std::current_exception());
    }
    if (ended) ended();
    return false;
}

bool StartJobThread(Thread& thread, const char* name, std::function<void()> work, std::function<void()> ended) {
    return thread.Start(
        name, [work = std::move(work), ended = std::move(ended)] { RunJobHandingMemoryFailure(work, ended); });
}

} // namespace platform
