#include "platform/base/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace platform {

void SetCurrentThreadName(const char* name) {
    char shortName[16];
    std::strncpy(shortName, name ? name : "", sizeof shortName - 1);
    shortName[sizeof shortName - 1] = 0;
    pthread_setname_np(pthread_self(), shortName);
}

bool SetCurrentThreadAffinity(uint64_t mask) {
    if (mask == 0) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    long online = sysconf(_SC_NPROCESSORS_CONF);
    bool any = false;
    for (int i = 0; i < 64 && i < online; ++i) {
        if (mask & (uint64_t{1} << i)) {
            CPU_SET(i, &set);
            any = true;
        }
    }
    if (!any) return false;
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

ThreadPriority ThreadPriorityFromIndex(int index) {
    switch (index) {
    case 0: return ThreadPriority::Idle;
    case 1:
    case 2: return ThreadPriority::Low;
    case 4:
    case 5: return ThreadPriority::High;
    case 6: return ThreadPriority::TimeCritical;
    default: return ThreadPriority::Normal;
    }
}

void SetCurrentThreadPriority(ThreadPriority priority) {
    // Linux keeps a nice value per thread; lowering it needs privileges, which a
    // desktop program seldom has, so only the raise-niceness direction really works.
    int nice = 0;
    switch (priority) {
    case ThreadPriority::Idle: nice = 19; break;
    case ThreadPriority::Low: nice = 5; break;
    case ThreadPriority::Normal: nice = 0; break;
    case ThreadPriority::High: nice = -5; break;
    case ThreadPriority::TimeCritical: nice = -10; break;
    }
    setpriority(PRIO_PROCESS, 0, nice); // per-thread on Linux; failure is ignored
}

int CurrentThreadId() { return static_cast<int>(::gettid()); }

int NiceOfPriorityIndex(int index) {
    static constexpr int kNice[7] = {19, 10, 5, 0, -5, -10, -15};
    return index >= 0 && index < 7 ? kNice[index] : 0;
}

bool SetThreadPriorityIndex(int tid, int index) {
    // Linux keeps a nice value per thread, set through the thread's own id.
    return tid > 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceOfPriorityIndex(index)) == 0;
}

bool Thread::Start(const char* name, std::function<void()> fn) {
    if (thread_.joinable()) return false;
    std::string threadName = name ? name : "";
    thread_ = std::thread([threadName, fn = std::move(fn)] {
        SetCurrentThreadName(threadName.c_str());
        fn();
    });
    return true;
}

void Thread::Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

} // namespace platform
