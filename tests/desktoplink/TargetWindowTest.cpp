#include "game/desktoplink/TargetWindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "XvfbSession.h"
#include "game/desktoplink/ActionReplay.h"
#include "game/desktoplink/BoardRecognition.h"
#include "game/desktoplink/BoardWatcher.h"
#include "game/desktoplink/SequenceRecording.h"
#include "shared/engine/ReversiBoard.h"
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

using namespace desktoplink;
using desktop::ScreenRect;

namespace {

// The fake program's default layout: the board at (40, 60), 400 pixels wide.
constexpr int kBoardX = 40, kBoardY = 60, kBoardSize = 400;

// What a recording reports when it ends, taken from its thread.
struct RecordingEnd {
    SequenceRecording::Done Sink() {
        return [this](ActionRecorder::State s, const std::vector<AutoAppAction>& a) {
            std::lock_guard<std::mutex> guard(lock);
            state = s;
            actions = a;
            ended.notify_all();
        };
    }
    // Waits for the end (the bound only guards against a hang).
    bool Wait() {
        std::unique_lock<std::mutex> guard(lock);
        return ended.wait_for(guard, std::chrono::seconds(30), [&] { return state.has_value(); });
    }
    std::mutex lock;
    std::condition_variable ended;
    std::optional<ActionRecorder::State> state;
    std::vector<AutoAppAction> actions;
};

class TargetWindowTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        CReversiBoard::InitTables();
        std::string why;
        if (!server_.Start(GetParam(), why)) GTEST_SKIP() << why;
        desk_ = desktop::Desktop::Open(server_.Display());
        ASSERT_TRUE(desk_);
    }

    // Marks the board of a window as the user would and returns the located window.
    desktop::WindowId LocateBoard(TargetWindow& target, desktop::WindowId id) {
        ScreenRect r;
        EXPECT_TRUE(desk_->WindowRect(id, r));
        return target.Locate(
            {r.left + kBoardX, r.top + kBoardY, r.left + kBoardX + kBoardSize, r.top + kBoardY + kBoardSize});
    }

    // Activation through a window manager is asynchronous: ask until it took effect.
    bool BringToFront(TargetWindow& target) {
        for (int round = 0; round < 1000; ++round) {
            if (target.ActivateOnce()) return true;
            desk_->Sync();
        }
        return false;
    }

    // The window manager answers in its own time (the bound only guards against a hang).
    bool Eventually(const std::function<bool()>& done) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > guard) return false;
            desk_->Sync();
        }
        return true;
    }

    xtest::XvfbServer server_;
    std::unique_ptr<desktop::Desktop> desk_;
};

TEST_P(TargetWindowTest, MarkingTheBoardCalibratesItsColours) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi - game.txt", "--app-side", "0", "--colors",
                                               "206020,000000,FFFFFF"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    EXPECT_EQ(profile.windowTitle, u"Fake Reversi - game.txt");
    EXPECT_EQ(profile.windowWidth, 480);
    EXPECT_EQ(profile.windowHeight, 520);
    EXPECT_EQ(profile.boardRect, (ScreenRect{kBoardX, kBoardY, kBoardX + kBoardSize, kBoardY + kBoardSize}));
    // COLORREF values: red in the low byte. The sample block of a disc square reaches
    // past the round disc at its corners, so the disc colours carry a little board.
    EXPECT_EQ(profile.boardColor, 0x206020u);
    EXPECT_LT(ColorDistance(profile.firstColor, 0x000000u), kSameColor) << std::hex << profile.firstColor;
    EXPECT_LT(ColorDistance(profile.secondColor, 0xFFFFFFu), kSameColor) << std::hex << profile.secondColor;
    EXPECT_TRUE(target.CheckStartPosition(COLOR_BLACK, false));
    EXPECT_FALSE(target.CheckStartPosition(COLOR_WHITE, false));
}

TEST_P(TargetWindowTest, BoardMarkedAfterBlacksFirstMoveTakesWhiteFromTheUnflippedDisc) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "0"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    ASSERT_TRUE(BringToFront(target));
    ASSERT_TRUE(target.ClickSquare(2, 3)); // C4 flips D4: only E5 stays white
    ASSERT_EQ(app.Expect("move"), "move 26 1");
    TargetProfile again;
    TargetWindow second(*desk_, again);
    ASSERT_EQ(LocateBoard(second, id), id);
    EXPECT_EQ(again.secondColor, profile.secondColor);
    EXPECT_TRUE(second.CheckStartPosition(COLOR_WHITE, false));
}

// Calibration samples and the board's capture average the same block of a square: on
// shaded discs a smaller block in the middle would give lighter calibration colours
// than the colours the squares are later classified by.
TEST_P(TargetWindowTest, CalibrationSamplesAverageTheWholeSampleBlock) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--gradient", "1"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    const ScreenRect board = target.BoardOnScreen();
    const int cell = 50, s = cell * 3 / 5; // 400 pixels: cells of 50, blocks of 30
    const struct {
        int column, row;
        uint32_t calibrated;
    } squares[] = {{0, 0, profile.boardColor}, {3, 4, profile.firstColor}, {4, 4, profile.secondColor}};
    for (const auto& q : squares) {
        SCOPED_TRACE(q.column * 10 + q.row);
        const int x = board.left + q.column * cell + (cell - s) / 2, y = board.top + q.row * cell + (cell - s) / 2;
        desktop::ScreenImage block;
        ASSERT_TRUE(desk_->Capture({x, y, x + s, y + s}, block));
        ASSERT_EQ(block.pixels.size(), static_cast<size_t>(s * s));
        long sum[3] = {};
        for (uint32_t v : block.pixels)
            for (int c = 0; c < 3; ++c) sum[c] += (v >> (8 * c)) & 0xFF; // blue, green, red
        const uint32_t colorref =
            static_cast<uint32_t>((sum[2] / (s * s)) | (sum[1] / (s * s)) << 8 | (sum[0] / (s * s)) << 16);
        EXPECT_EQ(target.SampleCell(q.column, q.row), colorref);
        EXPECT_EQ(q.calibrated, colorref);
    }
    CapturedCells cells{};
    ASSERT_TRUE(target.CaptureBoard(cells));
    EXPECT_TRUE(IsStartPosition(1, cells));
}

TEST_P(TargetWindowTest, TheWindowIsFoundAgainByItsTitleAndSize) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi - game.txt"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    struct Case {
        const char16_t* title;
        int width;
        TargetCheck expected;
    } cases[] = {
        {u"Fake Reversi", 480, TargetCheck::Found},
        {u"game.txt", 480, TargetCheck::Found},
        {u"fake reversi", 480, TargetCheck::NotFound}, // case counts
        {u"", 480, TargetCheck::NotFound},
        {u"Fake Reversi", 500, TargetCheck::WrongSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title, c.title + std::char_traits<char16_t>::length(c.title)));
        TargetProfile profile;
        profile.windowTitle = c.title;
        profile.windowWidth = c.width;
        profile.windowHeight = 520;
        profile.boardRect = {kBoardX, kBoardY, kBoardX + kBoardSize, kBoardY + kBoardSize};
        TargetWindow target(*desk_, profile);
        EXPECT_EQ(target.Find(false, COLOR_WHITE, false), c.expected);
        if (c.expected != TargetCheck::NotFound) {
            EXPECT_EQ(target.Window(), id);
        }
    }
}

// Another window whose title also holds the registered text (a terminal named after the
// program, opened over it) does not take the board's place when it has another size.
TEST_P(TargetWindowTest, OfTwoWindowsWithTheTitleTheOneOfTheRegisteredSizeIsTaken) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi - game.txt"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    xtest::FakeReversi other(server_.Display(), {"--title", "Fake Reversi notes", "--size", "300x200"});
    const desktop::WindowId otherId = other.WaitReady();
    ASSERT_NE(otherId, 0u);
    TargetProfile profile;
    profile.windowTitle = u"Fake Reversi";
    profile.windowWidth = 480;
    profile.windowHeight = 520;
    profile.boardRect = {kBoardX, kBoardY, kBoardX + kBoardSize, kBoardY + kBoardSize};
    TargetWindow target(*desk_, profile);
    EXPECT_EQ(target.Find(false, COLOR_WHITE, false), TargetCheck::Found);
    EXPECT_EQ(target.Window(), id);
}

TEST_P(TargetWindowTest, AGameInTheOtherProgramIsFollowedToItsEnd) {
    // The program plays black by clicking; the fake program answers as white. The
    // link follows every move from captures alone until the game ends.
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "2"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    ASSERT_EQ(target.Find(true, COLOR_BLACK, false), TargetCheck::Found);
    ASSERT_TRUE(BringToFront(target));

    CReversiBoard known;
    known.SetStartPosition();
    known.SetSideToMove(COLOR_BLACK);
    CapturedCells previous{};
    int moves = 0;
    bool ended = false;
    while (!ended) {
        ASSERT_LT(moves, 60);
        int square = 0;
        while (!known.IsLegalMove(square, COLOR_BLACK)) ++square;
        ASSERT_TRUE(target.ClickSquare(square % 8, square / 8));
        // The fake program draws the move and its answers, then waits for the user.
        std::vector<std::string> played;
        for (std::string line = app.NextLine(); line != "turn"; line = app.NextLine()) {
            ASSERT_FALSE(line.empty());
            if (line == "end") {
                ended = true;
                break;
            }
            if (line.rfind("move ", 0) == 0) played.push_back(line);
        }
        std::vector<uint8_t> found;
        CapturedCells capture{};
        int result = kStillChanging;
        for (int round = 0; round < 3 && result == kStillChanging; ++round) {
            ASSERT_TRUE(target.CaptureBoard(capture));
            result = CompareCapture(capture, previous, known, false, {}, found);
        }
        ASSERT_EQ(result, static_cast<int>(played.size()));
        for (size_t i = 0; i < found.size(); ++i) {
            const uint8_t m = found[i];
            EXPECT_EQ(played[i], "move " + std::to_string(m & 0x7F) + " " + std::to_string(m & 0x80 ? 1 : 2));
            known.PlayMove(m & 0x7F, m & 0x80 ? COLOR_BLACK : COLOR_WHITE);
            ++moves;
        }
    }
    EXPECT_EQ(known.GetSideToMove(), 0);
    EXPECT_GT(moves, 8);
}

TEST_P(TargetWindowTest, NoClickIsSentWhileAnotherWindowIsInFront) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "0"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    // Nothing is in front yet (bare server) or another window is: the click waits
    // for the target to come forward first.
    xtest::FakeReversi other(server_.Display(), {"--title", "Other"});
    const desktop::WindowId otherId = other.WaitReady();
    ASSERT_NE(otherId, 0u);
    TargetProfile otherProfile;
    TargetWindow otherTarget(*desk_, otherProfile);
    ASSERT_EQ(LocateBoard(otherTarget, otherId), otherId);
    ASSERT_TRUE(BringToFront(otherTarget));
    EXPECT_FALSE(target.TargetInFront());
    ASSERT_TRUE(BringToFront(target));
    EXPECT_TRUE(target.TargetInFront());
    ASSERT_TRUE(target.ClickSquare(3, 2));
    EXPECT_EQ(app.Expect("move"), "move 19 1");
    // A window of this program's own over the board, kept above the others: the
    // target stays in front, but no click goes into the cover.
    {
        ScreenRect w;
        ASSERT_TRUE(desk_->WindowRect(id, w));
        xtest::OwnWindow cover(server_.Display(), w.left + kBoardX, w.top + kBoardY + 200, w.left + kBoardX + 200,
                               w.top + kBoardY + 300); // rows 5 and 6, columns A to D
        ASSERT_TRUE(target.TargetInFront());
        bool covered = false;
        EXPECT_FALSE(target.ClickSquare(2, 4, &covered)); // C5
        EXPECT_TRUE(covered);
        const int x = w.left + kBoardX + 2 * 50 + 25, y = w.top + kBoardY + 4 * 50 + 25;
        EXPECT_FALSE(target.TakesPoint(x, y));
        EXPECT_TRUE(target.TakesPoint(x, y - 100));
        EXPECT_FALSE(target.TakesPoint(w.right + 10, y - 100)) << "outside the window";
    }
    ASSERT_TRUE(target.ClickSquare(4, 2)); // E3
    EXPECT_EQ(app.Expect("move"), "move 20 2") << "the covered square was never clicked";
    // A window that is gone is not clicked.
    TargetProfile gone;
    TargetWindow missing(*desk_, gone);
    EXPECT_FALSE(missing.ClickSquare(3, 2));
}

TEST_P(TargetWindowTest, TheWatcherThreadReportsMovesAsTheyAppear) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "0"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    ASSERT_TRUE(BringToFront(target));

    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint8_t> seen;
    int quietAfterMoves = 0; // comparisons that found nothing new since the last moves
    const std::string display = server_.Display();
    BoardWatcher watcher([display] { return desktop::Desktop::Open(display); }, profile, id, nullptr, 0, false);
    ASSERT_TRUE(watcher.Start(
        [&](const WatchReport& r) {
            std::lock_guard<std::mutex> guard(lock);
            seen.insert(seen.end(), r.moves.begin(), r.moves.end());
            if (r.result > 0) quietAfterMoves = 0;
            if (r.result == kNoChange) ++quietAfterMoves;
            changed.notify_all();
        },
        10));
    auto waitForMoves = [&](size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return seen.size() >= n; });
    };
    ASSERT_TRUE(target.ClickSquare(3, 2)); // D3, black
    ASSERT_EQ(app.Expect("move"), "move 19 1");
    ASSERT_TRUE(waitForMoves(1));
    ASSERT_TRUE(target.ClickSquare(2, 4)); // C5, white
    ASSERT_EQ(app.Expect("move"), "move 34 2");
    ASSERT_TRUE(waitForMoves(2));
    {
        // The quiet comparisons after the moves are reported too: what waits for a
        // settled board goes on after them.
        std::unique_lock<std::mutex> guard(lock);
        EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return quietAfterMoves >= 2; }));
    }
    watcher.Stop();
    EXPECT_EQ(seen, (std::vector<uint8_t>{MoveByte(19, COLOR_BLACK), MoveByte(34, COLOR_WHITE)}));
    BoardCells cells{};
    int side = 0;
    watcher.KnownPosition(cells, side);
    EXPECT_EQ(cells[34], COLOR_WHITE);
    EXPECT_EQ(side, COLOR_BLACK);
}

TEST_P(TargetWindowTest, AWindowInFrontOfTheBoardIsPushedAsideForEachCaptureAndComesBack) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "0"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    ASSERT_TRUE(BringToFront(target));
    ASSERT_TRUE(target.ClickSquare(3, 2)); // D3, black
    ASSERT_EQ(app.Expect("move"), "move 19 1");

    // Another program's window comes to the front over the board, showing a start
    // position of its own.
    xtest::FakeReversi other(server_.Display(), {"--title", "Other"});
    const desktop::WindowId otherId = other.WaitReady();
    ASSERT_NE(otherId, 0u);
    TargetProfile otherProfile;
    TargetWindow otherTarget(*desk_, otherProfile);
    ASSERT_EQ(LocateBoard(otherTarget, otherId), otherId);
    ASSERT_TRUE(BringToFront(otherTarget));
    ScreenRect board, cover;
    ASSERT_TRUE(desk_->WindowRect(id, board));
    ASSERT_TRUE(desk_->WindowRect(otherId, cover));
    ASSERT_TRUE(cover.Contains(board.left + kBoardX + 3 * 50 + 25, board.top + kBoardY + 2 * 50 + 25))
        << "the other window lies over D3";

    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint8_t> seen;
    const std::string display = server_.Display();
    BoardWatcher watcher([display] { return desktop::Desktop::Open(display); }, profile, id, nullptr, 0, false);
    watcher.PushAsideWindowsInFront(true);
    ASSERT_TRUE(watcher.Start(
        [&](const WatchReport& r) {
            std::lock_guard<std::mutex> guard(lock);
            seen.insert(seen.end(), r.moves.begin(), r.moves.end());
            changed.notify_all();
        },
        10));
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return !seen.empty(); }))
            << "the covered board was never read";
    }
    watcher.Stop();
    EXPECT_EQ(seen, (std::vector<uint8_t>{MoveByte(19, COLOR_BLACK)}));
    // A window manager tells the new stacking when it has taken it in.
    bool back = false;
    for (int round = 0; round < 1000 && !back; ++round) {
        const std::vector<desktop::WindowId> order = desk_->TopLevelWindows();
        back = !order.empty() && order.front() == otherId;
        desk_->Sync();
    }
    EXPECT_TRUE(back) << "the window in front has its place back";
}

TEST_P(TargetWindowTest, RestoringTheSizeTakesBackAMaximisedWindowAndOneOffTheScreen) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "0", "--resizable", "1"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    // The registered size differs from the window's own.
    const int width = 420, height = 470;
    profile.windowWidth = width;
    profile.windowHeight = height;
    const ScreenRect screen = desk_->ScreenBounds();
    auto eventually = [this](const std::function<bool()>& done) { return Eventually(done); };
    auto registeredSize = [&] {
        ScreenRect r;
        return desk_->WindowRect(id, r) && r.Width() == width && r.Height() == height;
    };

    // Half off the right edge: back at the screen's top-left.
    ASSERT_TRUE(desk_->MoveResize(id, screen.right - 200, 100, 480, 520));
    ASSERT_TRUE(eventually([&] {
        ScreenRect r;
        return desk_->WindowRect(id, r) && r.right > screen.right;
    }));
    ASSERT_TRUE(target.RestoreSize());
    EXPECT_TRUE(eventually([&] {
        ScreenRect r;
        return registeredSize() && desk_->WindowRect(id, r) && r.left >= 0 && r.left < 50 && r.top >= 0 && r.top < 50;
    })) << "at the top-left with the registered size";

    // On the screen: the size only, the place kept.
    ASSERT_TRUE(desk_->MoveResize(id, 100, 80, 480, 520));
    ScreenRect placed;
    ASSERT_TRUE(
        eventually([&] { return desk_->WindowRect(id, placed) && placed.Width() == 480 && placed.left >= 100; }));
    ASSERT_TRUE(target.RestoreSize());
    EXPECT_TRUE(eventually([&] {
        ScreenRect r;
        return registeredSize() && desk_->WindowRect(id, r) && r.left == placed.left && r.top == placed.top;
    })) << "in its place with the registered size";

    if (!GetParam()) return; // only a window manager maximises
    Display* dpy = XOpenDisplay(server_.Display().c_str());
    ASSERT_NE(dpy, nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(id);
    e.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1; // add
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    e.xclient.data.l[2] = static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    e.xclient.data.l[3] = 2;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    ASSERT_TRUE(eventually([&] { return desk_->IsMaximized(id); }));
    ASSERT_TRUE(target.RestoreSize());
    EXPECT_TRUE(eventually([&] { return !desk_->IsMaximized(id) && registeredSize(); }))
        << "no longer maximised, with the registered size";
}

// On a screen of two monitors a window across their border is taken back to
// the top-left; one wholly on the right monitor keeps its place.
TEST_P(TargetWindowTest, RestoringTheSizeKeepsOnlyAPlaceWhollyOnOneMonitor) {
    const ScreenRect screen = desk_->ScreenBounds();
    const int half = screen.Width() / 2;
    {
        Display* dpy = XOpenDisplay(server_.Display().c_str());
        ASSERT_NE(dpy, nullptr);
        // The left monitor takes the screen's output, so it replaces the one the
        // server made of it; the right one has none of its own.
        XRRScreenResources* resources = XRRGetScreenResources(dpy, DefaultRootWindow(dpy));
        ASSERT_NE(resources, nullptr);
        ASSERT_GT(resources->noutput, 0);
        const RROutput output = resources->outputs[0];
        XRRFreeScreenResources(resources);
        const char* names[] = {"KS-LEFT", "KS-RIGHT"};
        for (int i = 0; i < 2; ++i) {
            XRRMonitorInfo* m = XRRAllocateMonitor(dpy, i == 0 ? 1 : 0);
            ASSERT_NE(m, nullptr);
            if (i == 0) m->outputs[0] = output;
            m->name = XInternAtom(dpy, names[i], False);
            m->x = i * half;
            m->y = 0;
            m->width = half;
            m->height = screen.Height();
            m->mwidth = 300;
            m->mheight = 200;
            XRRSetMonitor(dpy, DefaultRootWindow(dpy), m);
            XRRFreeMonitors(m);
        }
        XSync(dpy, False);
        XCloseDisplay(dpy);
    }
    ASSERT_EQ(desk_->Monitors().size(), 2u);

    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "0", "--resizable", "1"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    profile.windowWidth = 420;
    profile.windowHeight = 470;
    auto eventually = [this](const std::function<bool()>& done) { return Eventually(done); };
    const struct {
        const char* name;
        int left;
        bool kept;
    } places[] = {{"across the border", half - 100, false}, {"on the right monitor", half + 8, true}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(desk_->MoveResize(id, p.left, 100, 480, 520));
        ScreenRect placed;
        ASSERT_TRUE(eventually(
            [&] { return desk_->WindowRect(id, placed) && placed.Width() == 480 && placed.left >= p.left; }));
        ASSERT_TRUE(target.RestoreSize());
        EXPECT_TRUE(eventually([&] {
            ScreenRect r;
            if (!desk_->WindowRect(id, r) || r.Width() != 420) return false;
            return p.kept ? r.left == placed.left : r.left < 50;
        }));
    }
}

TEST_P(TargetWindowTest, RecordedSequencesAreReplayedOnlyIntoTheTargetProgram) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "0"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    ASSERT_TRUE(BringToFront(target));

    auto click = [](int message, int x, int y) {
        AutoAppAction a;
        a.kind = ACTION_MOUSE;
        a.message = message;
        a.x = x;
        a.y = y;
        a.matchFlags = MATCH_CAPTION;
        a.windowTitle = u"Fake Reversi";
        return a;
    };
    auto key = [](int message, int vk) {
        AutoAppAction a;
        a.kind = ACTION_KEY;
        a.message = message;
        a.x = vk;
        a.matchFlags = MATCH_OWNER_CAPTION;
        a.ownerTitle = u"Fake Reversi";
        return a;
    };
    // D3 of the board, relative to the window, then the end of the sequence.
    const int dx = kBoardX + 3 * 50 + 25, dy = kBoardY + 2 * 50 + 25;
    std::vector<AutoAppAction> sequence = {click(513, dx, dy), click(514, dx, dy), AutoAppAction{}};
    ASSERT_TRUE(desk_->MoveCursor(700, 700));
    EXPECT_EQ(PlayActions(*desk_, id, sequence), 0);
    EXPECT_EQ(app.Expect("move"), "move 19 1");
    int x = 0, y = 0;
    ASSERT_TRUE(desk_->CursorPosition(x, y));
    EXPECT_EQ(x, 700);
    EXPECT_EQ(y, 700);
    // A key sequence: 'N' starts a new game in the fake program.
    EXPECT_EQ(PlayActions(*desk_, id, {key(256, 'N'), key(257, 'N')}), 0);
    EXPECT_EQ(app.Expect("newgame"), "newgame");

    // An abort before the first action sends nothing at all.
    std::atomic<int> abort{1};
    EXPECT_EQ(PlayActions(*desk_, id, sequence, {20, 100, &abort}), 0);

    // Another program in front: the replay gives up without sending anything, even
    // though that window carries the title the recording asks for.
    xtest::FakeReversi other(server_.Display(), {"--title", "Fake Reversi", "--app-side", "0"});
    const desktop::WindowId otherId = other.WaitReady();
    ASSERT_NE(otherId, 0u);
    TargetProfile otherProfile;
    TargetWindow otherTarget(*desk_, otherProfile);
    ASSERT_EQ(LocateBoard(otherTarget, otherId), otherId);
    ASSERT_TRUE(BringToFront(otherTarget));
    ASSERT_TRUE(desk_->MoveCursor(700, 700));
    EXPECT_EQ(PlayActions(*desk_, id, sequence, {3, 10, nullptr}), -1);
    ASSERT_TRUE(desk_->CursorPosition(x, y));
    EXPECT_EQ(x, 700);
    EXPECT_EQ(y, 700);
    // The target in front, but a window of its own kept over the board: the click
    // would land there, so nothing is sent.
    ASSERT_TRUE(BringToFront(target));
    {
        ScreenRect w;
        ASSERT_TRUE(desk_->WindowRect(id, w));
        xtest::OwnWindow cover(server_.Display(), w.left + kBoardX, w.top + kBoardY, w.right, w.bottom);
        ASSERT_TRUE(target.TargetInFront());
        EXPECT_EQ(PlayActions(*desk_, id, sequence, {3, 10, nullptr}), -1);
    }
    // The first program saw nothing of it: its next event is the move clicked now.
    ASSERT_TRUE(BringToFront(target));
    EXPECT_EQ(PlayActions(*desk_, id, sequence), 0);
    EXPECT_EQ(app.Expect("move"), "move 19 1");
}

TEST_P(TargetWindowTest, ASequenceRecordedInTheTargetReplaysThere) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "0"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    ASSERT_TRUE(BringToFront(target));

    RecordingEnd end;
    auto recording = SequenceRecording::Start(server_.Display(), id, end.Sink());
    ASSERT_TRUE(recording);
    // The user clicks D3 in the program, then a button of a panel of this program
    // that never takes the focus (the program stays in front), then presses Escape.
    ASSERT_TRUE(target.ClickSquare(3, 2));
    ASSERT_EQ(app.Expect("move"), "move 19 1");
    // (Without a window manager only: openbox takes the focus from the program at a
    // click on a window it does not manage, and the recording, which looks at the
    // window in front when it handles an event, may handle the program's own click
    // after that.)
    std::unique_ptr<xtest::OwnWindow> panel;
    if (!GetParam()) {
        panel = std::make_unique<xtest::OwnWindow>(server_.Display(), 600, 100, 800, 160);
        ASSERT_TRUE(desk_->MoveCursor(700, 130));
        ASSERT_TRUE(desk_->Button(desktop::MouseButton::Left, true));
        ASSERT_TRUE(desk_->Button(desktop::MouseButton::Left, false));
    }
    ASSERT_TRUE(desk_->Key(0xFF1B, true));
    ASSERT_TRUE(desk_->Key(0xFF1B, false));
    ASSERT_TRUE(end.Wait());
    recording.reset();
    ASSERT_EQ(*end.state, ActionRecorder::State::Done);
    const std::vector<AutoAppAction>& recorded = end.actions;
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].kind, ACTION_MOUSE);
    EXPECT_EQ(recorded[0].message, 513);
    EXPECT_EQ(recorded[0].x, kBoardX + 3 * 50 + 25);
    EXPECT_EQ(recorded[0].y, kBoardY + 2 * 50 + 25);
    EXPECT_EQ(recorded[0].ownerTitle, u"Fake Reversi");
    EXPECT_EQ(recorded[1].message, 514);
    EXPECT_EQ(recorded[2].kind, ACTION_END);

    // Played back on a new game, the same click plays the same move.
    ASSERT_TRUE(desk_->Key('n', true));
    ASSERT_TRUE(desk_->Key('n', false));
    ASSERT_EQ(app.Expect("newgame"), "newgame");
    EXPECT_EQ(PlayActions(*desk_, id, recorded), 0);
    EXPECT_EQ(app.Expect("move"), "move 19 1");
}

TEST_P(TargetWindowTest, TheStopKeyOfARecordingReachesNoProgram) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "0"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    ASSERT_TRUE(BringToFront(target));
    // 'n' starts a new game in the program; here it ends the recording instead.
    RecordingEnd end;
    auto recording = SequenceRecording::Start(server_.Display(), id, end.Sink(), 'N');
    ASSERT_TRUE(recording);
    ASSERT_TRUE(desk_->Key('n', true));
    ASSERT_TRUE(desk_->Key('n', false));
    ASSERT_TRUE(end.Wait());
    recording.reset();
    ASSERT_EQ(*end.state, ActionRecorder::State::Done);
    // The program's next word is the move after it, with no new game before it.
    ASSERT_TRUE(target.ClickSquare(3, 2));
    std::vector<std::string> said;
    for (std::string line = app.NextLine(); !line.empty(); line = app.NextLine()) {
        said.push_back(line);
        if (line.rfind("move ", 0) == 0) break;
    }
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "move 19 1");
    EXPECT_EQ(std::count(said.begin(), said.end(), "newgame"), 0);
    // Once the recording is over the key is the program's again.
    ASSERT_TRUE(desk_->Key('n', true));
    ASSERT_TRUE(desk_->Key('n', false));
    EXPECT_EQ(app.Expect("newgame"), "newgame");
}

// The first action, or the end marker of an empty recording, waits as long as the
// user took after the recording began.
TEST_P(TargetWindowTest, TheFirstDelayOfARecordingCountsFromItsStart) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "0"});
    const desktop::WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    TargetProfile profile;
    TargetWindow target(*desk_, profile);
    ASSERT_EQ(LocateBoard(target, id), id);
    struct Case {
        const char* what;
        bool click;
        int64_t firstAtMs; // on the recording's own clock, which the test moves
        size_t actions;
    } cases[] = {
        {"nothing but the stop key", false, 3500, 1},
        {"a click first", true, 1200, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(BringToFront(target));
        std::atomic<int64_t> now{0};
        RecordingEnd end;
        auto recording = SequenceRecording::Start(server_.Display(), id, end.Sink(), 0x1B, [&] { return now.load(); });
        ASSERT_TRUE(recording);
        now = c.firstAtMs;
        if (c.click) {
            ASSERT_TRUE(target.ClickSquare(3, 2));
            ASSERT_EQ(app.Expect("move"), "move 19 1");
        }
        ASSERT_TRUE(desk_->Key(0xFF1B, true));
        ASSERT_TRUE(desk_->Key(0xFF1B, false));
        ASSERT_TRUE(end.Wait());
        recording.reset();
        ASSERT_EQ(*end.state, ActionRecorder::State::Done);
        ASSERT_EQ(end.actions.size(), c.actions);
        EXPECT_EQ(end.actions[0].delay, c.firstAtMs);
        EXPECT_EQ(end.actions.back().kind, ACTION_END);
    }
}

TEST(ActionReplayTest, RecordedKeyCodesHaveKeysyms) {
    EXPECT_EQ(KeysymOfVirtualKey('N'), uint32_t('n'));
    EXPECT_EQ(KeysymOfVirtualKey('7'), uint32_t('7'));
    EXPECT_EQ(KeysymOfVirtualKey(0x0D), 0xFF0Du);
    EXPECT_EQ(KeysymOfVirtualKey(0x1B), 0xFF1Bu);
    EXPECT_EQ(KeysymOfVirtualKey(0x70), 0xFFBEu);
    EXPECT_EQ(KeysymOfVirtualKey(0x7B), 0xFFC9u);
    EXPECT_EQ(KeysymOfVirtualKey(0xE5), 0u);
    for (int32_t vk : {int32_t('N'), int32_t('7'), 0x0D, 0x1B, 0x20, 0x25, 0x70, 0x7B})
        EXPECT_EQ(VirtualKeyOfKeysym(KeysymOfVirtualKey(vk)), vk) << vk;
    EXPECT_EQ(VirtualKeyOfKeysym('N'), 'N');
    // The keys that move about a program's lists and fields.
    const struct {
        int32_t vk;
        uint32_t keysym;
    } moves[] = {{0x21, 0xFF55}, {0x22, 0xFF56}, {0x23, 0xFF57}, {0x24, 0xFF50}, {0x2D, 0xFF63}};
    for (const auto& m : moves) {
        EXPECT_EQ(KeysymOfVirtualKey(m.vk), m.keysym) << m.vk;
        EXPECT_EQ(VirtualKeyOfKeysym(m.keysym), m.vk) << m.vk;
    }
    // The keypad's, the punctuation and the other keys are kept and replayed on the
    // same key: the keypad's keys as recorded without num lock are its digit keys.
    const struct {
        uint32_t recorded;
        int32_t vk;
        uint32_t replayed;
    } keys[] = {
        {0xFFB7, 0x67, 0xFFB7}, // keypad 7
        {0xFF95, 0x67, 0xFFB7}, // keypad home: the same key
        {0xFF9E, 0x60, 0xFFB0}, // keypad insert: keypad 0
        {0xFF9F, 0x6E, 0xFFAE}, // keypad delete: keypad point
        {0xFFAB, 0x6B, 0xFFAB}, // keypad +
        {0xFFAF, 0x6F, 0xFFAF}, // keypad /
        {0xFF8D, 0x0D, 0xFF0D}, // keypad enter
        {0x002C, 0xBC, 0x002C}, // ,
        {0x002D, 0xBD, 0x002D}, // -
        {0x002F, 0xBF, 0x002F}, // /
        {0x003B, 0xBA, 0x003B}, // ;
        {0x005B, 0xDB, 0x005B}, // [
        {0x0027, 0xDE, 0x0027}, // '
        {0x0060, 0xC0, 0x0060}, // `
        {0xFFCA, 0x7C, 0xFFCA}, // F13
        {0xFFE2, 0xA1, 0xFFE2}, // right shift
        {0xFFE5, 0x14, 0xFFE5}, // caps lock
        {0xFFE1, 0x10, 0xFFE1}, // (left) shift
    };
    for (const auto& k : keys) {
        EXPECT_EQ(VirtualKeyOfKeysym(k.recorded), k.vk) << std::hex << k.recorded;
        EXPECT_EQ(KeysymOfVirtualKey(k.vk), k.replayed) << std::hex << k.vk;
    }
}

// A Japanese layout's keys are kept as the same keys, and a replay types what the
// layout in use has on that key without a modifier.
TEST(ActionReplayTest, JapaneseLayoutKeysAreKeptAndReplayedOnTheirKeys) {
    // What each layout has on its keys without a modifier (a few keys).
    const std::set<uint32_t> us = {0x27, 0x3B, 0x3D, 0x5C, 0x60};
    const std::set<uint32_t> jp = {0x3A, 0x3B, 0x40, 0x5C, 0x5E, 0xFF22, 0xFF23, 0xFF27};
    const struct {
        const char* name;
        uint32_t recorded;
        int32_t vk;
        uint32_t onUs, onJp;
    } keys[] = {
        {"^", 0x005E, 0xDE, 0x0027, 0x005E},        {"@", 0x0040, 0xC0, 0x0060, 0x0040},
        {":", 0x003A, 0xBA, 0x003B, 0x003A},        {"yen", 0x00A5, 0xDC, 0x005C, 0x005C},
        {"ro", 0x005C, 0xDC, 0x005C, 0x005C},       {"henkan", 0xFF23, 0x1C, 0xFF23, 0xFF23},
        {"muhenkan", 0xFF22, 0x1D, 0xFF22, 0xFF22}, {"kana", 0xFF27, 0x15, 0xFF27, 0xFF27},
        {"hiragana", 0xFF25, 0x15, 0xFF27, 0xFF27}, {"the letters stay", 'a', 'A', 'a', 'a'},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(VirtualKeyOfKeysym(k.recorded), k.vk);
        EXPECT_EQ(ReplayKeysym(k.vk, [&](uint32_t s) { return us.count(s) != 0; }), k.onUs);
        EXPECT_EQ(ReplayKeysym(k.vk, [&](uint32_t s) { return jp.count(s) != 0; }), k.onJp);
    }
    // Recorded on a Japanese layout, its ; and : keys stay apart and replay as typed.
    const auto onJp = [&](uint32_t s) { return jp.count(s) != 0; };
    EXPECT_EQ(VirtualKeyOfKeysym(0x003B, onJp), 0xBB);
    EXPECT_EQ(VirtualKeyOfKeysym(0x003A, onJp), 0xBA);
    EXPECT_EQ(ReplayKeysym(VirtualKeyOfKeysym(0x003B, onJp), onJp), 0x3Bu);
    EXPECT_EQ(ReplayKeysym(VirtualKeyOfKeysym(0x003A, onJp), onJp), 0x3Au);
    // The ろ key has no US counterpart and still types its own character.
    EXPECT_EQ(ReplayKeysym(0xE2, [&](uint32_t s) { return us.count(s) != 0; }), 0x5Cu);
    EXPECT_EQ(ReplayKeysym(0xE5, nullptr), 0u);
}

// A desktop whose window manager takes in a request to maximise, unmaximise, move
// or resize only some round trips later (each Sync is one); a window of a fixed
// size ignores resizes.
class SlowWindowManagerDesktop : public desktop::Desktop {
public:
    SlowWindowManagerDesktop(const ScreenRect& rect, bool maximized, bool fixedSize)
        : rect_(rect), maximized_(maximized), fixedSize_(fixedSize) {}
    std::vector<desktop::WindowId> TopLevelWindows() override { return {kWindow}; }
    std::u16string Title(desktop::WindowId) override { return u"Slow Reversi"; }
    bool IsMinimized(desktop::WindowId) override { return false; }
    bool IsVisible(desktop::WindowId) override { return true; }
    desktop::WindowId TransientFor(desktop::WindowId) override { return 0; }
    bool WindowRect(desktop::WindowId, ScreenRect& out) override {
        out = rect_;
        return true;
    }
    desktop::WindowId WindowAt(int, int) override { return kWindow; }
    desktop::WindowId ActiveWindow() override { return kWindow; }
    bool Activate(desktop::WindowId) override { return true; }
    bool Restore(desktop::WindowId) override { return true; }
    bool Resize(desktop::WindowId, int width, int height) override {
        return Ask({rect_.left, rect_.top, rect_.left + width, rect_.top + height});
    }
    bool IsMaximized(desktop::WindowId) override { return maximized_; }
    bool Unmaximize(desktop::WindowId) override {
        unmaximize_ = true;
        roundTrips_ = kRoundTrips;
        return true;
    }
    bool MoveResize(desktop::WindowId, int x, int y, int width, int height) override {
        return Ask({x, y, x + width, y + height});
    }
    void Raise(desktop::WindowId) override {}
    void Lower(desktop::WindowId) override {}
    void StackAbove(desktop::WindowId, desktop::WindowId) override {}
    ScreenRect ScreenBounds() override { return {0, 0, 1280, 1024}; }
    bool Capture(const ScreenRect&, desktop::ScreenImage&) override { return false; }
    bool CursorPosition(int&, int&) override { return false; }
    bool MoveCursor(int, int) override { return false; }
    bool Button(desktop::MouseButton, bool) override { return false; }
    bool Key(uint32_t, bool) override { return false; }
    void Sync() override {
        if (roundTrips_ == 0 || --roundTrips_ > 0) return;
        if (unmaximize_) maximized_ = false;
        if (pending_ && !fixedSize_) rect_ = *pending_;
        unmaximize_ = false;
        pending_.reset();
    }

    static constexpr desktop::WindowId kWindow = 7;

private:
    static constexpr int kRoundTrips = 3;
    bool Ask(const ScreenRect& r) {
        pending_ = r;
        roundTrips_ = kRoundTrips;
        return true;
    }

    ScreenRect rect_;
    bool maximized_;
    bool fixedSize_;
    bool unmaximize_ = false;
    std::optional<ScreenRect> pending_;
    int roundTrips_ = 0;
};

// The size check right after the layout is restored sees the registered size, so
// the first press of the layout button goes on; a window that will not take the
// size is still reported as of the wrong size, and nothing waits for it forever.
TEST(TargetWindowSlowWindowManager, TheRestoredSizeIsSeenByTheCheckThatFollows) {
    const struct {
        const char* name;
        ScreenRect rect;
        bool maximized;
        bool fixedSize;
        TargetCheck after;
        ScreenRect expected;
    } cases[] = {
        {"on the screen", {100, 80, 660, 600}, false, false, TargetCheck::Found, {100, 80, 620, 600}},
        {"half off the screen", {1100, 80, 1660, 600}, false, false, TargetCheck::Found, {0, 0, 520, 520}},
        {"maximised", {0, 0, 1280, 1024}, true, false, TargetCheck::Found, {0, 0, 520, 520}},
        {"of a fixed size", {100, 80, 660, 600}, false, true, TargetCheck::WrongSize, {100, 80, 660, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlowWindowManagerDesktop desk(c.rect, c.maximized, c.fixedSize);
        TargetProfile profile;
        profile.windowTitle = u"Slow Reversi";
        profile.windowWidth = 520;
        profile.windowHeight = 520;
        TargetWindow target(desk, profile);
        ASSERT_EQ(target.Find(false, COLOR_BLACK, false), TargetCheck::WrongSize);
        EXPECT_TRUE(target.RestoreSize());
        EXPECT_EQ(target.Find(false, COLOR_BLACK, false), c.after);
        ScreenRect r;
        ASSERT_TRUE(desk.WindowRect(SlowWindowManagerDesktop::kWindow, r));
        EXPECT_EQ(r, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, TargetWindowTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "WithWindowManager" : "Bare"; });

} // namespace
