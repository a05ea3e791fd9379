#include "platform/ui/ThreadContract.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>

#include "platform/ui/UiApplication.h"

namespace ui {

namespace {

#ifdef NDEBUG
std::atomic<bool> g_checks{false};
#else
std::atomic<bool> g_checks{true};
#endif

std::mutex g_handlerMutex;
std::function<void(const char*)> g_handler;

} // namespace

void RunOnUiThread(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

namespace {

std::mutex g_blockingMutex;
std::deque<std::function<void()>> g_blockingCalls;

void RunBlockingCalls() {
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(g_blockingMutex);
            if (g_blockingCalls.empty()) return;
            call = std::move(g_blockingCalls.front());
            g_blockingCalls.pop_front();
        }
        call();
    }
}

} // namespace

void RunOnUiThreadBlocking(const std::function<void()>& fn) {
    if (IsUiThread()) {
        fn();
        return;
    }
    // The call travels through our own locked list and the wait is our own, so
    // both hand-overs are visible to the thread checker; the toolkit only
    // carries a wake-up that holds no data.
    std::promise<void> done;
    {
        std::lock_guard lock(g_blockingMutex);
        g_blockingCalls.push_back([&fn, &done] {
            fn();
            done.set_value();
        });
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { RunBlockingCalls(); }, Qt::QueuedConnection);
    done.get_future().wait();
}

namespace detail {
bool CheckUiThread(const char* what) {
    if (!g_checks.load(std::memory_order_relaxed) || IsUiThread()) return true;
    std::function<void(const char*)> handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler) {
        handler(what);
        return false;
    }
    std::fprintf(stderr, "user-interface call off the user-interface thread: %s\n", what);
    std::abort();
}
} // namespace detail

namespace test {
void SetThreadChecks(bool on) { g_checks.store(on, std::memory_order_relaxed); }
bool ThreadChecks() { return g_checks.load(std::memory_order_relaxed); }
void SetThreadViolationHandler(std::function<void(const char*)> handler) {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_handler = std::move(handler);
}
} // namespace test

} // namespace ui
