#pragma once
// Named threads, affinity and priority. Threads are plain std::threads with a name
// (shown by debuggers and `top -H`); affinity and priority are best effort.
#include <cstdint>
#include <functional>
#include <thread>

namespace platform {

// Sets the calling thread's name (at most 15 characters are kept by the kernel).
void SetCurrentThreadName(const char* name);

// Pins the calling thread to the processors of the mask (bit i = processor i).
// A zero mask or one naming no existing processor leaves the thread as it is.
// Returns true when the affinity was applied.
bool SetCurrentThreadAffinity(uint64_t mask);

enum class ThreadPriority { Idle, Low, Normal, High, TimeCritical };

// The priority of a settings index 0..6: idle, lowest, below normal, normal, above
// normal, highest, time critical (lowest and below normal, above normal and highest
// fall together); other values give normal.
ThreadPriority ThreadPriorityFromIndex(int index);

// Raises or lowers the calling thread's scheduling priority as far as the process
// may without privileges; anything refused is quietly ignored.
void SetCurrentThreadPriority(ThreadPriority priority);

// The kernel's id of the calling thread, through which another thread can set its
// priority.
int CurrentThreadId();

// The nice value of a settings index 0..6 (idle, lowest, below normal, normal, above
// normal, highest, time critical): seven levels, each its own; other values give
// normal.
int NiceOfPriorityIndex(int index);

// Gives the thread tid (a CurrentThreadId) the level of a settings index at once.
// False when the system refuses: raising a priority needs privileges.
bool SetThreadPriorityIndex(int tid, int index);

// A joinable thread with a name. The destructor joins, so a Thread member is
// always finished before the object that owns it is freed.
class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread() { Join(); }

    // Starts fn on a new thread named name. Fails (false) when already running.
    bool Start(const char* name, std::function<void()> fn);
    void Join();
    bool Running() const { return thread_.joinable(); }

private:
    std::thread thread_;
};

} // namespace platform
