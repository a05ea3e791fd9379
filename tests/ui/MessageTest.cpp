#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "platform/ui/Clock.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ThreadContract.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/Wnd.h"

using namespace ui;

namespace {

constexpr unsigned WM_RECORD = WM_APP + 1;
constexpr unsigned WM_QUERY = WM_APP + 2;

class RecordingWnd : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> received;
    std::vector<unsigned> timers;
    std::function<void(unsigned)> onTimer;

    const MessageMap* GetMessageMap() const override {
        static const MessageMap map = MapOf<RecordingWnd>(CWnd::GetMessageMap())
                                          .Message(WM_RECORD, &RecordingWnd::OnRecord)
                                          .Message(WM_QUERY, &RecordingWnd::OnQuery);
        return &map;
    }
    void OnTimer(unsigned id) override {
        timers.push_back(id);
        if (onTimer) onTimer(id);
    }

private:
    LRESULT OnRecord(WPARAM wp, LPARAM lp) {
        received.emplace_back(wp, lp);
        return 0;
    }
    LRESULT OnQuery(WPARAM wp, LPARAM lp) { return LRESULT(wp) + lp; }
};

class FakeClockScope {
public:
    FakeClockScope() { SetClock(&clock); }
    ~FakeClockScope() { SetClock(nullptr); }
    FakeClock clock;
};

} // namespace

TEST(Messages, PostedMessagesArriveInPostingOrder) {
    RecordingWnd wnd;
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(wnd.PostMessage(WM_RECORD, WPARAM(i), 0));
    EXPECT_TRUE(wnd.received.empty()) << "a post must not run the handler at once";
    ProcessUntilIdle();
    ASSERT_EQ(wnd.received.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(wnd.received[size_t(i)].first, WPARAM(i));
}

TEST(Messages, PostsFromWorkerThreadsKeepEachThreadsOrder) {
    RecordingWnd wnd;
    const HWND hwnd = wnd.GetSafeHwnd();
    constexpr int kThreads = 4, kPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([hwnd, t] {
            for (int i = 0; i < kPerThread; ++i) PostMessage(hwnd, WM_RECORD, WPARAM(i), LPARAM(t));
        });
    for (auto& th : threads) th.join();
    ProcessUntilIdle();
    ASSERT_EQ(wnd.received.size(), size_t(kThreads * kPerThread));
    std::vector<int> next(kThreads, 0);
    for (auto [seq, thread] : wnd.received) {
        EXPECT_EQ(int(seq), next[size_t(thread)]) << "thread " << thread;
        next[size_t(thread)] = int(seq) + 1;
    }
}

TEST(Messages, SendFromWorkerBlocksUntilTheUiThreadAnswers) {
    RecordingWnd wnd;
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = SendMessage(wnd.GetSafeHwnd(), WM_QUERY, 40, 2);
        done = true;
    });
    // The worker cannot finish before the user-interface thread runs the handler.
    while (!done) {
        ProcessUntilIdle();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(wnd.SendMessage(WM_QUERY, 1, 2), 3) << "on the UI thread a send runs at once";
}

TEST(Messages, MessagesToDestroyedWindowsAreDropped) {
    HWND hwnd;
    {
        RecordingWnd wnd;
        hwnd = wnd.GetSafeHwnd();
        ASSERT_TRUE(PostMessage(hwnd, WM_RECORD, 1, 0));
    }
    ProcessUntilIdle(); // the queued message finds no window and must not crash
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, WM_RECORD, 2, 0));
}

TEST(Timers, FireWhenDueAndOnlyThen) {
    FakeClockScope fake;
    RecordingWnd wnd;
    wnd.SetTimer(7, 1000);
    fake.clock.Advance(999);
    ProcessUntilIdle();
    EXPECT_TRUE(wnd.timers.empty());
    fake.clock.Advance(1);
    ProcessUntilIdle();
    EXPECT_EQ(wnd.timers, std::vector<unsigned>{7});
    fake.clock.Advance(1000);
    ProcessUntilIdle();
    EXPECT_EQ(wnd.timers.size(), 2u);
}

TEST(Timers, RearmingReplacesAndKillingInTheHandlerMakesAOneShot) {
    FakeClockScope fake;
    RecordingWnd wnd;
    wnd.SetTimer(1, 1000);
    fake.clock.Advance(800);
    wnd.SetTimer(1, 500); // replaces: now due 500 ms from here, not at 1000
    fake.clock.Advance(300);
    ProcessUntilIdle();
    EXPECT_TRUE(wnd.timers.empty()) << "the first arming must be gone";
    fake.clock.Advance(200);
    ProcessUntilIdle();
    EXPECT_EQ(wnd.timers.size(), 1u);

    wnd.timers.clear();
    wnd.onTimer = [&](unsigned id) { wnd.KillTimer(id); };
    wnd.SetTimer(2, 100);
    wnd.KillTimer(1);
    for (int i = 0; i < 5; ++i) {
        fake.clock.Advance(100);
        ProcessUntilIdle();
    }
    EXPECT_EQ(wnd.timers, std::vector<unsigned>{2});
}

TEST(Timers, ALateTimerFiresOnceAndTimersOfDestroyedWindowsStop) {
    FakeClockScope fake;
    RecordingWnd wnd;
    wnd.SetTimer(3, 100);
    fake.clock.Advance(1000); // ten periods late
    ProcessUntilIdle();
    EXPECT_EQ(wnd.timers.size(), 1u);
    {
        RecordingWnd gone;
        gone.SetTimer(1, 10);
    }
    fake.clock.Advance(100);
    ProcessUntilIdle(); // the dead window's timer must not fire into freed memory
    EXPECT_EQ(wnd.timers.size(), 2u);
}

// ---- the thread contract

TEST(ThreadContract, AWidgetCallFromAJobThreadIsCaughtAndThePostedCallsAreAllowed) {
    ASSERT_TRUE(ui::test::ThreadChecks());
    const ui::DialogTemplate t{907, u"", 100, 40, 9, {{ui::Ctl::Static, 1000, u"", 0, 0, 100, 10}}};
    ui::CDialog dlg(&t);
    ASSERT_TRUE(dlg.Create());
    std::vector<std::string> violations;
    std::mutex m;
    ui::test::SetThreadViolationHandler([&](const char* what) {
        std::lock_guard<std::mutex> lock(m);
        violations.emplace_back(what);
    });
    std::thread job([&] {
        dlg.SetDlgItemText(1000, u"直接"); // not allowed
        ui::RunOnUiThreadBlocking([&] { dlg.SetDlgItemText(1000, u"経由"); });
    });
    // The job blocks until the user-interface thread runs its call.
    while (dlg.GetDlgItemText(1000) != u"経由") QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    job.join();
    ui::test::SetThreadViolationHandler(nullptr);
    EXPECT_FALSE(violations.empty());
    EXPECT_EQ(dlg.GetDlgItemText(1000), u"経由");
    dlg.DestroyWindow();
}
