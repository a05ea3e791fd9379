#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Clock.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiLoop.h"
#include "platform/ui/Wnd.h"

namespace {

constexpr unsigned WM_NOTE = ui::WM_APP + 9;

class NoteWnd final : public ui::CWnd {
public:
    explicit NoteWnd(std::vector<std::string>& log) : log_(log) {}
    ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override {
        if (msg != WM_NOTE) return CWnd::WindowProc(msg, wp, lp);
        log_.push_back("msg" + std::to_string(wp));
        return 0;
    }
    void OnTimer(unsigned id) override { log_.push_back("wnd" + std::to_string(id)); }

private:
    std::vector<std::string>& log_;
};

struct UiLoopTest : ::testing::Test {
    UiLoopTest() { ui::SetClock(&clock); }
    ~UiLoopTest() override { ui::SetClock(nullptr); }
    ui::FakeClock clock;
    std::vector<std::string> log;
};

TEST_F(UiLoopTest, TheApplicationInstallsTheLoop) {
    ASSERT_TRUE(platform::HasOwnerLoop());
    EXPECT_EQ(&platform::OwnerLoop(), &ui::TheUiLoop());
    EXPECT_EQ(platform::OwnerLoop().NowMs(), clock.NowMs());
}

TEST_F(UiLoopTest, PostedCallsKeepTheirPlaceAmongWindowMessages) {
    NoteWnd wnd(log);
    platform::PostQueue queue;
    wnd.PostMessage(WM_NOTE, 1);
    queue.Post([&] { log.push_back("call"); });
    std::thread([&] {
        wnd.PostMessage(WM_NOTE, 2);
        queue.Post([&] { log.push_back("thread call"); });
    }).join();
    ui::ProcessUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"msg1", "call", "msg2", "thread call"}));
}

// An exception out of a handler reaches the program's handler; the message is
// taken and what was posted after it still runs, as does a sender from another
// thread waiting on a handler that throws.
TEST_F(UiLoopTest, AnExceptionOutOfAHandlerGoesToTheProgramAndTheLoopGoesOn) {
    class ThrowingWnd final : public ui::CWnd {
    public:
        ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override {
            if (msg == WM_NOTE) throw std::bad_alloc();
            return CWnd::WindowProc(msg, wp, lp);
        }
    };
    int caught = 0;
    ui::SetEventExceptionHandler([&] { ++caught; });
    ThrowingWnd thrower;
    NoteWnd wnd(log);
    platform::PostQueue queue;
    thrower.PostMessage(WM_NOTE, 1);
    queue.Post([] { throw std::runtime_error("call"); });
    wnd.PostMessage(WM_NOTE, 2);
    ui::ProcessUntilIdle();
    EXPECT_EQ(caught, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"msg2"}));

    ui::LRESULT answer = -1;
    std::thread sender([&] { answer = thrower.SendMessage(WM_NOTE, 3); });
    while (caught < 3) ui::ProcessUntilIdle();
    sender.join();
    EXPECT_EQ(answer, 0);
    ui::SetEventExceptionHandler({});
}

TEST_F(UiLoopTest, TimersShareTheWindowTimersClockAndOrder) {
    NoteWnd wnd(log);
    auto timers = platform::OwnerLoop().CreateTimers();
    wnd.SetTimer(1, 100);
    timers->Repeat(4, 100, [&] { log.push_back("cb4"); });
    timers->Once(6, 40, [&] { log.push_back("once6"); });
    clock.Advance(40);
    ui::ProcessUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"once6"}));
    EXPECT_FALSE(timers->IsRunning(6));
    clock.Advance(60);
    ui::ProcessUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"once6", "wnd1", "cb4"}));
    EXPECT_TRUE(timers->Kill(4));
    timers->Repeat(5, 0, [&] { log.push_back("never"); });
    clock.Advance(100);
    ui::ProcessUntilIdle();
    EXPECT_EQ(log.back(), "wnd1");
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(UiLoopTest, ARepeatingCallbackKeepsItsOwnStateFromTickToTick) {
    auto timers = platform::OwnerLoop().CreateTimers();
    timers->Repeat(2, 100, [this, phase = 0]() mutable { log.push_back(std::to_string(++phase)); });
    for (int tick = 0; tick < 3; ++tick) {
        clock.Advance(100);
        ui::ProcessUntilIdle();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(UiLoopTest, ACallbackMayDestroyItsOwnTimerSet) {
    auto timers = platform::OwnerLoop().CreateTimers();
    timers->Repeat(1, 10, [&] {
        log.push_back("fired");
        timers.reset();
    });
    clock.Advance(50);
    ui::ProcessUntilIdle();
    clock.Advance(50);
    ui::ProcessUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"fired"}));
}

TEST_F(UiLoopTest, CallsOfAClosedQueueDoNotRun) {
    auto queue = std::make_unique<platform::PostQueue>();
    platform::PostHandle handle = queue->Handle();
    handle.Post([&] { log.push_back("queued"); });
    queue.reset();
    EXPECT_FALSE(handle.Post([&] { log.push_back("late"); }));
    ui::ProcessUntilIdle();
    EXPECT_TRUE(log.empty());
}

} // namespace
