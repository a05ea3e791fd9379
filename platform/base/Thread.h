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
// Linux lets an ordinary user lower a thread's level freely but raise it only as far
// as the process's nice limit (RLIMIT_NICE) allows: when the level asked is refused,
// the soft limit is raised as far as the hard one lets it and the thread takes the
// nearest level the limit allows above its present one (or keeps its level when
// the limit allows no raise at all). False when the thread has not got the level
// asked.
bool SetThreadPriorityIndex(int tid, int index);

// The process's nice limit: without privileges a thread may take a nice value down
// to 20 - limit; the soft limit may be raised up to the hard one.
struct NiceLimit {
    uint64_t soft = 0;
    uint64_t hard = 0;
};

// The lowest nice value a limit lets a thread take: 20 - limit, within -20..20 (20:
// no raise above the lowest level 19 at all).
int LowestNiceOfLimit(uint64_t limit);

// The system's calls behind a thread's nice value; tests put their own in place.
class NiceControl {
public:
    virtual ~NiceControl() = default;
    virtual bool GetNice(int tid, int& nice) = 0;
    // False when the system refuses.
    virtual bool SetNice(int tid, int nice) = 0;
    virtual bool ReadLimit(NiceLimit& limit) = 0;
    virtual bool WriteLimit(const NiceLimit& limit) = 0;
};

// Puts control in place of the system's calls; null puts the system's back.
void SetNiceControl(NiceControl* control);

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
