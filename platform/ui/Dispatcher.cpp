#include "platform/ui/Dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ui/Clock.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/Wnd.h"

namespace ui {

namespace {

class RealClock final : public Clock {
public:
    uint64_t NowMs() const override {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

RealClock g_realClock;
std::atomic<Clock*> g_clock{nullptr};

const QEvent::Type kMessageEvent = QEvent::Type(QEvent::registerEventType());

struct QueuedMessage {
    HWND hwnd;
    unsigned msg;
    WPARAM wp;
    LPARAM lp;
    std::promise<LRESULT>* reply; // set for a message sent from another thread
    std::function<void()> call;   // set for a posted call (no window)
};

// The messages themselves travel in this queue under our own lock; the Qt event
// only wakes the user-interface thread, one event per message, so the order of the
// queue is the order of delivery.
std::mutex g_queueMutex;
std::deque<QueuedMessage> g_queue;

std::atomic<int> g_pendingPosts{0};

struct Registry {
    std::mutex mutex;
    std::unordered_map<HWND, CWnd*> windows;
    HWND next = 1;
};
Registry& Windows() {
    static Registry r;
    return r;
}

struct TimerEntry {
    unsigned period;
    uint64_t due;
    uint64_t seq; // orders timers due at the same moment by when they were set
};
// User-interface thread only.
std::map<std::pair<HWND, unsigned>, TimerEntry> g_timers;
uint64_t g_timerSeq = 0;

class Dispatcher final : public QObject {
public:
    Dispatcher() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [] { detail::FireDueTimers(); });
    }
    void Schedule() {
        if (ClockIsFake() || g_timers.empty()) {
            timer_.stop();
            return;
        }
        uint64_t now = CurrentClock().NowMs();
        uint64_t due = UINT64_MAX;
        for (auto& [key, t] : g_timers) due = std::min(due, t.due);
        timer_.start(int(due > now ? std::min<uint64_t>(due - now, 1u << 30) : 0));
    }

protected:
    void customEvent(QEvent* event) override {
        QueuedMessage m;
        {
            // The event was made under this lock on the posting thread; Qt's own
            // hand-over is invisible to the thread sanitizer, the lock is not.
            std::lock_guard lock(g_queueMutex);
            if (event->type() != kMessageEvent || g_queue.empty()) return;
            m = g_queue.front();
            g_queue.pop_front();
        }
        // A handler that throws has still taken its message: the count of waiting
        // posts goes down and a waiting sender gets its answer (0) all the same.
        struct Taken {
            const QueuedMessage& m;
            LRESULT result = 0;
            ~Taken() {
                if (m.reply)
                    m.reply->set_value(result);
                else
                    g_pendingPosts.fetch_sub(1, std::memory_order_relaxed);
            }
        } taken{m};
        if (m.call) {
            m.call();
            return;
        }
        CWnd* wnd = detail::LookupWindow(m.hwnd);
        taken.result = wnd ? wnd->WindowProc(m.msg, m.wp, m.lp) : 0;
    }

private:
    QTimer timer_;
};

Dispatcher* TheDispatcher() {
    static Dispatcher* d = [] {
        auto* p = new Dispatcher;
        if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
            p->moveToThread(QCoreApplication::instance()->thread());
        return p;
    }();
    return d;
}

// Queue and wake-up are posted together under the lock, so two threads posting at
// once cannot swap their messages against their wake-ups.
void Enqueue(const QueuedMessage& m) {
    std::lock_guard lock(g_queueMutex);
    g_queue.push_back(m);
    QCoreApplication::postEvent(TheDispatcher(), new QEvent(kMessageEvent));
}

} // namespace

void SetClock(Clock* clock) {
    // Running timers keep the time they have left on the new clock.
    const uint64_t oldNow = CurrentClock().NowMs();
    g_clock.store(clock);
    const uint64_t newNow = CurrentClock().NowMs();
    for (auto& [key, t] : g_timers) t.due = newNow + (t.due > oldNow ? t.due - oldNow : 0);
    detail::RescheduleTimers();
}
const Clock& CurrentClock() {
    Clock* c = g_clock.load();
    return c ? *c : g_realClock;
}
bool ClockIsFake() { return g_clock.load() != nullptr; }

namespace detail {

HWND RegisterWindow(CWnd* wnd) {
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    HWND h = r.next++;
    r.windows[h] = wnd;
    return h;
}

void UnregisterWindow(HWND hwnd) {
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    r.windows.erase(hwnd);
}

CWnd* LookupWindow(HWND hwnd) {
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(hwnd);
    return it == r.windows.end() ? nullptr : it->second;
}

bool PostToWindow(HWND hwnd, unsigned msg, WPARAM wp, LPARAM lp) {
    if (!LookupWindow(hwnd) || !QCoreApplication::instance()) return false;
    g_pendingPosts.fetch_add(1, std::memory_order_relaxed);
    Enqueue({hwnd, msg, wp, lp, nullptr, {}});
    return true;
}

bool PostCall(std::function<void()> call) {
    if (!QCoreApplication::instance()) return false;
    g_pendingPosts.fetch_add(1, std::memory_order_relaxed);
    Enqueue({0, 0, 0, 0, nullptr, std::move(call)});
    return true;
}

LRESULT SendToWindow(HWND hwnd, unsigned msg, WPARAM wp, LPARAM lp) {
    if (IsUiThread()) {
        CWnd* wnd = LookupWindow(hwnd);
        return wnd ? wnd->WindowProc(msg, wp, lp) : 0;
    }
    if (!LookupWindow(hwnd) || !QCoreApplication::instance()) return 0;
    std::promise<LRESULT> reply;
    std::future<LRESULT> result = reply.get_future();
    Enqueue({hwnd, msg, wp, lp, &reply, {}});
    return result.get();
}

int PendingPosts() { return g_pendingPosts.load(std::memory_order_relaxed); }

void SetWindowTimer(HWND hwnd, unsigned id, unsigned periodMs) {
    g_timers[{hwnd, id}] = TimerEntry{periodMs, CurrentClock().NowMs() + periodMs, ++g_timerSeq};
    TheDispatcher()->Schedule();
}

bool KillWindowTimer(HWND hwnd, unsigned id) {
    bool found = g_timers.erase({hwnd, id}) > 0;
    if (found) TheDispatcher()->Schedule();
    return found;
}

void KillAllTimers(HWND hwnd) {
    for (auto it = g_timers.lower_bound({hwnd, 0}); it != g_timers.end() && it->first.first == hwnd;)
        it = g_timers.erase(it);
}

int FireDueTimers() {
    uint64_t now = CurrentClock().NowMs();
    struct Due {
        HWND hwnd;
        unsigned id;
        uint64_t due, seq;
    };
    std::vector<Due> due;
    for (auto& [key, t] : g_timers)
        if (t.due <= now) due.push_back({key.first, key.second, t.due, t.seq});
    std::sort(due.begin(), due.end(),
              [](const Due& a, const Due& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    int fired = 0;
    for (const Due& d : due) {
        // A handler may have killed or re-armed this timer meanwhile.
        auto it = g_timers.find({d.hwnd, d.id});
        if (it == g_timers.end() || it->second.seq != d.seq) continue;
        // Like the system's timers, a late timer fires once, not once per missed period.
        it->second.due = now + it->second.period;
        if (CWnd* wnd = LookupWindow(d.hwnd)) {
            wnd->WindowProc(WM_TIMER, d.id, 0);
            ++fired;
        }
    }
    TheDispatcher()->Schedule();
    return fired;
}

void RescheduleTimers() {
    if (QCoreApplication::instance()) TheDispatcher()->Schedule();
}

} // namespace detail
} // namespace ui
