#include "platform/base/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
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

namespace {

// Linux keeps a nice value per thread, set through the thread's own id.
class SystemNiceControl final : public NiceControl {
public:
    bool GetNice(int tid, int& nice) override {
        errno = 0;
        const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (value == -1 && errno != 0) return false;
        nice = value;
        return true;
    }
    bool SetNice(int tid, int nice) override { return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0; }
    bool ReadLimit(NiceLimit& limit) override {
        struct rlimit r;
        if (getrlimit(RLIMIT_NICE, &r) != 0) return false;
        limit.soft = r.rlim_cur == RLIM_INFINITY ? UINT64_MAX : uint64_t(r.rlim_cur);
        limit.hard = r.rlim_max == RLIM_INFINITY ? UINT64_MAX : uint64_t(r.rlim_max);
        return true;
    }
    bool WriteLimit(const NiceLimit& limit) override {
        struct rlimit r;
        r.rlim_cur = limit.soft == UINT64_MAX ? RLIM_INFINITY : rlim_t(limit.soft);
        r.rlim_max = limit.hard == UINT64_MAX ? RLIM_INFINITY : rlim_t(limit.hard);
        return setrlimit(RLIMIT_NICE, &r) == 0;
    }
};

SystemNiceControl g_systemNice;
std::atomic<NiceControl*> g_niceControl{&g_systemNice};

} // namespace

int LowestNiceOfLimit(uint64_t limit) { return 20 - static_cast<int>(std::min<uint64_t>(limit, 40)); }

void SetNiceControl(NiceControl* control) { g_niceControl.store(control ? control : &g_systemNice); }

bool SetThreadPriorityIndex(int tid, int index) {
    if (tid <= 0) return false;
    NiceControl& control = *g_niceControl.load();
    const int wanted = NiceOfPriorityIndex(index);
    if (control.SetNice(tid, wanted)) return true;
    // Refused: a raise past the soft nice limit (or past the privileges of the
    // process). The process may raise its own soft limit up to the hard one.
    int current = 0;
    if (!control.GetNice(tid, current) || wanted >= current) return false;
    int reachable = wanted;
    {
        // Threads raising themselves at once never lower the soft limit another raised.
        static std::mutex limitLock;
        std::lock_guard guard(limitLock);
        NiceLimit limit;
        if (!control.ReadLimit(limit)) return false;
        reachable = std::max(wanted, LowestNiceOfLimit(limit.hard));
        if (reachable >= current) return false; // the limit allows no raise: the level stays
        const uint64_t needed = uint64_t(20 - reachable);
        if (limit.soft < needed) {
            limit.soft = needed;
            if (!control.WriteLimit(limit)) return false;
        }
    }
    return control.SetNice(tid, reachable) && reachable == wanted;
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
