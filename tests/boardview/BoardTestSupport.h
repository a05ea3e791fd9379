#pragma once
// The board's tests run headless: the offscreen platform and one Qt application for
// the whole run, made on first use (the test main stays gtest's own), with the
// Japanese text rasteriser installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>
#include <vector>

#include "game/graphics/BmpUtil.h"
#include "game/graphics/qt/Raster.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/Wnd.h"

namespace boardtest {

// Ends the application after the last test, while Qt's own statics still live.
class QtAppEnvironment : public ::testing::Environment {
public:
    explicit QtAppEnvironment(ui::UiApplication* app) : app_(app) {}
    void TearDown() override {
        SetTextRasterizer(nullptr);
        delete app_;
        app_ = nullptr;
    }

private:
    ui::UiApplication* app_;
};

inline void EnsureQtApp() {
    static const bool ready = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto* app = new ui::UiApplication;
        ::testing::AddGlobalTestEnvironment(new QtAppEnvironment(app));
        InstallQtTextRasterizer();
        CBmpUtil::SeedNoiseTable(7);
        return true;
    }();
    (void)ready;
}

struct Notice {
    unsigned msg;
    ui::WPARAM wp;
    ui::LPARAM lp;
    bool operator==(const Notice&) const = default;
};

// An owner window that records what its children post to it.
class RecordingOwner : public ui::CWnd {
public:
    std::vector<Notice> notices;
    ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override {
        if (msg >= ui::WM_APP) {
            notices.push_back({msg, wp, lp});
            return 0;
        }
        return ui::CWnd::WindowProc(msg, wp, lp);
    }
};

} // namespace boardtest

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "game/boardview/BoardWnd.h"

namespace boardtest {

// Ends the run with a message when a scope does not finish: a hang becomes a
// failure instead of a stuck test. The wait is on the scope's end, bounded.
class Watchdog {
public:
    explicit Watchdog(const char* what, int seconds = 120) : what_(what) {
        thread_ = std::thread([this, seconds] {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                std::fprintf(stderr, "hang: %s\n", what_);
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    const char* what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// A design whose board is flat colours only (no noise, no pictures).
struct FlatDesign {
    ThemeBoard board;
    ThemeFrame frame;
    ThemePiece piece;
    ThemeMess mess;
    ThemeSystem system;
    FlatDesign() { DefaultBoardDesign(board, frame, piece, mess, system); }
    void ApplyTo(CWndBoard& b) const { b.SetDesign(board, frame, piece, mess, system); }
};

// A host that records the menus and balloons the board asks for.
class RecordingHost : public IBoardHost {
public:
    std::vector<int> menus;
    int talkShown = 0, talkHidden = 0, messageShown = 0, messageHidden = 0;
    // What was shown when the balloons were last painted at once.
    int paintedTalks = 0, paintedMessages = 0, paintsNow = 0;
    std::u16string lastTalk;
    uint32_t messageKey = 0; // the key colour the message child was last given
    int peerKind = 0, peerFlags = 0, peerValue = 0;
    void TrackBoardMenu(int submenu, int, int) override { menus.push_back(submenu); }
    bool GetPeerInfo(const CPlayer&, int& kind, int& flags, int& value) override {
        kind = peerKind, flags = peerFlags, value = peerValue;
        return true;
    }
    void ShowTalkBalloon(int, int, const std::u16string& text, int) override {
        ++talkShown;
        lastTalk = text;
    }
    void HideTalkBalloon() override { ++talkHidden; }
    void ShowMessageChild(const std::u16string& text, const CBitmap&, uint32_t key) override {
        ++messageShown;
        lastTalk = text;
        messageKey = key;
    }
    void HideMessageChild() override { ++messageHidden; }
    void PaintBalloonsNow() override {
        ++paintsNow;
        paintedTalks = talkShown - talkHidden;
        paintedMessages = messageShown - messageHidden;
    }
};

// Delivers what was posted and hands over the owner's notices.
inline std::vector<Notice> TakeNotices(RecordingOwner& owner) {
    ui::ProcessUntilIdle();
    std::vector<Notice> out;
    out.swap(owner.notices);
    return out;
}

// One event the board reported, as the recording sink below keeps it.
enum BoardEventKind { kRelease, kPress, kRightPress, kInputPress, kInputRelease, kTalkClosed, kFileDropped };
struct BoardEvent {
    BoardEventKind kind;
    int value = 0;
    std::u16string path;
    bool operator==(const BoardEvent&) const = default;
};

// Records what the board reports, in order.
class RecordingEvents : public IBoardEvents {
public:
    std::vector<BoardEvent> events;
    void OnBoardPress(int square, bool withRight) override {
        events.push_back({withRight ? kRightPress : kPress, square, {}});
    }
    void OnBoardRelease(int square) override { events.push_back({kRelease, square, {}}); }
    void OnBoardInputPress(int square) override { events.push_back({kInputPress, square, {}}); }
    void OnBoardInputRelease(int square) override { events.push_back({kInputRelease, square, {}}); }
    void OnTalkClosed(int value) override { events.push_back({kTalkClosed, value, {}}); }
    void OnFileDropped(const std::u16string& path) override { events.push_back({kFileDropped, 0, path}); }
    // What TakesFileDrops answers.
    bool takesFiles = true;
    bool TakesFileDrops() const override { return takesFiles; }
};

// Delivers what was posted and hands over the events recorded so far.
inline std::vector<BoardEvent> TakeEvents(RecordingEvents& sink) {
    ui::ProcessUntilIdle();
    std::vector<BoardEvent> out;
    out.swap(sink.events);
    return out;
}

inline uint32_t CanvasPixel(CWndBoard& b, int x, int y) {
    int32_t w = 0, h = 0;
    b.Canvas().GetCanvasSize(w, h);
    return b.Canvas().GetCanvasPixels()[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
}

inline uint32_t Rgb(uint32_t colorref) { return SwapRedBlue(colorref & 0xFFFFFF); }

} // namespace boardtest
