// The link window in assist play against the fake reversi program: the view's
// analysis after the user's move lays marks over the program's board on the legal
// squares, the panel's buttons and the mouse over the board show and take them
// away, and a state change or the end of the link removes them.
#include "game/desktoplink/ui/WndSync.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "UiTestSession.h"
#include "game/desktoplink/ui/Overlay.h"
#include "shared/engine/SearchRecords.h"

using namespace desktoplink;

namespace {

constexpr int kAssistBoardX = 40, kAssistBoardY = 60, kCell = 50;

AutoAppProfile FakeProfile() {
    AutoAppProfile p;
    p.name = u"Fake";
    p.windowTitle = u"Assist Target";
    p.windowWidth = 480;
    p.windowHeight = 520;
    p.boardRect = {kAssistBoardX, kAssistBoardY, kAssistBoardX + 8 * kCell, kAssistBoardY + 8 * kCell};
    p.boardColor = 0x408000;
    p.firstColor = 0x101010;
    p.secondColor = 0xF0F0F0;
    return p;
}

// Counts the windows mapped on the screen from its creation on (marks over the
// other program's board are one).
class MapWatch {
public:
    explicit MapWatch(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
        if (!dpy_) return;
        XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
        XSync(dpy_, False);
    }
    ~MapWatch() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;
    int Mapped() {
        if (!dpy_) return -1;
        XSync(dpy_, False);
        while (XPending(dpy_) > 0) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type == MapNotify) ++mapped_;
        }
        return mapped_;
    }

private:
    Display* dpy_;
    int mapped_ = 0;
};

class WndSyncAssist : public ::testing::Test {
protected:
    void SetUp() override {
        if (!uitest::g_server) GTEST_SKIP() << "no X server for the windows";
        desk_ = desktop::Desktop::Open(uitest::g_server->Display());
        ASSERT_TRUE(desk_);
        app_ = std::make_unique<xtest::FakeReversi>(
            uitest::g_server->Display(), std::vector<std::string>{"--title", "Assist Target", "--report-clicks", "1"});
        target_ = app_->WaitReady();
        ASSERT_NE(target_, 0u);
        const std::string path = "/tmp/ks-wndsync-assist-" + std::to_string(::getpid()) + ".dat";
        std::remove(path.c_str());
        link_ = std::make_unique<CWndSync>(gameplay::LINK_ASSIST, std::u16string(path.begin(), path.end()));
        LinkSetup& setup = link_->Setup();
        setup.profile = FakeProfile();
        setup.profileIndex = 2;
        if (MarksTheBoard()) {
            // A program met for the first time: where its board lies is not known yet.
            setup.profile.windowWidth = setup.profile.windowHeight = 0;
            setup.profile.boardRect = {};
            setup.profileIndex = 0;
        }
        setup.display = uitest::g_server->Display();
        // The user plays black in the fake program, which answers with white.
        ASSERT_TRUE(link_->Create(nullptr, ui::Rect{0, 0, 1280, 900}, COLOR_WHITE, u"You",
                                  [this](int code, int, const gameplay::LinkResultInfo*) {
                                      if (code == gameplay::LINK_START_WATCHING) startWatching_ = true;
                                  }));
        link_->Session()->OnPrimaryButton();
        if (MarksTheBoard()) {
            // 準備完了 opens the picker; the user drags a frame around the board.
            ASSERT_TRUE(Run([&] { return link_->Session()->State() == 1 && link_->Picker().IsOpen(); }));
            const desktop::ScreenRect w = Window();
            const int left = w.left + kAssistBoardX, top = w.top + kAssistBoardY;
            ui::CDesktopRectPicker& picker = link_->Picker();
            // The program has yet to draw its centre again once the picker goes.
            if (CentreDrawnLate())
                late_ = std::make_unique<xtest::OwnWindow>(uitest::g_server->Display(), left + 3 * kCell,
                                                           top + 3 * kCell, left + 5 * kCell, top + 5 * kCell, true,
                                                           0x408000);
            picker.Press(left - 1, top - 1);
            picker.Drag(left + 8 * kCell + 1, top + 8 * kCell + 1, true);
            picker.Release(left + 8 * kCell + 1, top + 8 * kCell + 1, true);
        }
        // State 2: the board marked is not a start position.
        ASSERT_TRUE(Run([&] { return startWatching_ || link_->Session()->State() == 2; }));
        ASSERT_TRUE(startWatching_) << "state " << link_->Session()->State();
        late_.reset();
        link_->Session()->StartGame();
        // Once the program's window is in front (the picker may still hold the focus).
        ASSERT_TRUE(Run([&] { return link_->Session()->State() == 10; }));
    }
    void TearDown() override {
        if (focusHolder_) HoldTheFocusElsewhere(false);
        link_.reset();
        app_.reset();
        std::remove(("/tmp/ks-wndsync-assist-" + std::to_string(::getpid()) + ".dat").c_str());
    }

    // Whether the board is marked on the picker when the link starts, rather than
    // known from a registered profile.
    virtual bool MarksTheBoard() const { return false; }
    // Whether the board's centre still shows empty on the screen when the user has
    // marked the board.
    virtual bool CentreDrawnLate() const { return false; }

    // Runs the windows until done holds; the other program and the watcher work at
    // their own pace, the bound only guards against a hang.
    bool Run(const std::function<bool()>& done) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!uitest::Settle(*desk_, [&] {
            uitest::g_clock->Advance(10);
            return done();
        })) {
            if (std::chrono::steady_clock::now() > guard) return false;
            std::this_thread::yield();
        }
        return true;
    }
    desktop::ScreenRect Window() {
        desktop::ScreenRect r;
        EXPECT_TRUE(desk_->WindowRect(target_, r));
        return r;
    }
    void Centre(int square, int& x, int& y) {
        const desktop::ScreenRect w = Window();
        x = w.left + kAssistBoardX + square % 8 * kCell + kCell / 2;
        y = w.top + kAssistBoardY + square / 8 * kCell + kCell / 2;
    }
    // One left button going down or up over a square as the user does it, seen by
    // the link.
    void Button(int square, bool down) {
        int x = 0, y = 0;
        Centre(square, x, y);
        const int seen = link_->DesktopButtonsSeen();
        desk_->MoveCursor(x, y);
        desk_->Button(desktop::MouseButton::Left, down);
        desk_->Sync();
        ASSERT_TRUE(Run([&] { return link_->DesktopButtonsSeen() >= seen + 1; }));
    }
    int Discs() {
        const CReversiBoard& b = link_->Session()->AppBoard();
        return b.GetDiscCount(COLOR_BLACK) + b.GetDiscCount(COLOR_WHITE);
    }
    // The user's move in the fake program and its answer, as the link follows them.
    void PlayUsersMove(int square) {
        int x = 0, y = 0;
        Centre(square, x, y);
        const int buttons = link_->DesktopButtonsSeen();
        desk_->Activate(target_);
        desk_->MoveCursor(x, y);
        desk_->Button(desktop::MouseButton::Left, true);
        desk_->Button(desktop::MouseButton::Left, false);
        desk_->Sync();
        const int before = Discs();
        ASSERT_TRUE(Run([&] { return Discs() >= before + 2; }));
        // The link has taken the press and the release of the click.
        ASSERT_TRUE(Run([&] { return link_->DesktopButtonsSeen() >= buttons + 2; }));
        // The watcher has looked again and found the board quiet.
        ASSERT_TRUE(Run([&] { return link_->Session()->NewMoveCount() == 0; }));
    }
    // The view's analysis of the link's position: every legal move of the user.
    SyncAnalysis AnalysisOfBoard(int refreshOnly = 0) { return AnalysisOf(link_->Session()->AppBoard(), refreshOnly); }
    SyncAnalysis AnalysisOf(const CReversiBoard& b, int refreshOnly = 0) {
        SyncAnalysis a;
        a.side = b.GetSideToMove();
        a.moveIndex = b.GetDiscCount(COLOR_BLACK) + b.GetDiscCount(COLOR_WHITE) - 4;
        a.searchKind = 8;
        a.source = u"(兎)";
        a.refreshOnly = refreshOnly;
        int value = 3000;
        for (int q = 0; q < 64; ++q) {
            if (!b.IsLegalMove(q, a.side)) continue;
            SyncCandidateInfo c;
            c.square = q;
            c.value = value;
            c.bookValue = kNoBookValue;
            value -= 1000;
            a.candidates.push_back(c);
        }
        return a;
    }
    // The squares of the overlay whose picture differs from what was behind it.
    std::set<int> MarkedSquares() {
        std::set<int> out;
        CWndTransparent* o = link_->Assist()->Overlay();
        if (!o) return out;
        for (int q = 0; q < 64; ++q) {
            const int x0 = q % 8 * kCell, y0 = q / 8 * kCell;
            bool differs = false;
            for (int y = y0; y < y0 + kCell && !differs; ++y)
                for (int x = x0; x < x0 + kCell && !differs; ++x)
                    differs = o->Work().pixel(x, y) != o->Background().pixel(x, y);
            if (differs) out.insert(q);
        }
        return out;
    }
    std::set<int> LegalSquares() {
        std::set<int> out;
        for (const SyncCandidateInfo& c : AnalysisOfBoard().candidates) out.insert(c.square);
        return out;
    }
    // Whether a window manager runs on the test's screen (it answers the requests
    // HoldTheFocusElsewhere stands for).
    bool WindowManagerRuns() {
        if (!hider_) hider_.reset(XOpenDisplay(uitest::g_server->Display().c_str()));
        Display* dpy = hider_.get();
        if (!dpy) return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data);
        if (data) XFree(data);
        return count > 0;
    }
    // A window manager that does not answer (yet): it names another window as the
    // active one, and asks to bring the other program forward go unheard, until
    // it is gone again.
    void HoldTheFocusElsewhere(bool held) {
        if (!hider_) hider_.reset(XOpenDisplay(uitest::g_server->Display().c_str()));
        Display* dpy = hider_.get();
        ASSERT_NE(dpy, nullptr);
        const ::Window root = DefaultRootWindow(dpy);
        const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom supported = XInternAtom(dpy, "_NET_SUPPORTED", False);
        const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
        if (held && !focusHolder_) {
            focusHolder_ = XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0);
            auto set = [&](Atom property, Atom type, unsigned long value) {
                XChangeProperty(dpy, root, property, type, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&value), 1);
            };
            set(check, XA_WINDOW, focusHolder_);
            set(supported, XA_ATOM, active);
            set(active, XA_WINDOW, focusHolder_);
        } else if (!held && focusHolder_) {
            for (Atom property : {check, supported, active}) XDeleteProperty(dpy, root, property);
            XDestroyWindow(dpy, focusHolder_);
            focusHolder_ = 0;
        }
        XSync(dpy, False);
    }
    desktop::InputEvent Mouse(int button, bool press, int square) {
        desktop::InputEvent e;
        e.button = button;
        e.press = press;
        Centre(square, e.x, e.y);
        return e;
    }

    std::unique_ptr<desktop::Desktop> desk_;
    std::unique_ptr<xtest::FakeReversi> app_;
    desktop::WindowId target_ = 0;
    std::unique_ptr<CWndSync> link_;
    std::unique_ptr<xtest::OwnWindow> late_;
    std::unique_ptr<Display, int (*)(Display*)> hider_{nullptr, XCloseDisplay};
    ::Window focusHolder_ = 0;
    bool startWatching_ = false;
};

TEST_F(WndSyncAssist, AutomaticDisplayMarksTheLegalSquaresOverTheBoardAfterTheUsersMove) {
    link_->Button(10).Click(); // 自動
    ASSERT_TRUE(Run([&] { return link_->OverlayToggle(); }));
    PlayUsersMove(37); // F5, and the program's answer
    ASSERT_EQ(link_->Session()->AppBoard().GetSideToMove(), COLOR_BLACK);
    EXPECT_FALSE(link_->Assist()->OverlayShown()) << "nothing before an analysis";

    link_->SetAnalysis(AnalysisOfBoard());
    // Drawn after the watcher's next look at a quiet board, not in the middle of one.
    EXPECT_FALSE(link_->Assist()->OverlayShown()) << "before the next look at the board";
    ASSERT_TRUE(Run([&] { return link_->Assist()->OverlayShown(); }));
    CWndTransparent* overlay = link_->Assist()->Overlay();
    const desktop::ScreenRect w = Window();
    ASSERT_TRUE(Run([&] {
        const desktop::ScreenRect p = overlay->Placement();
        return p.left == w.left + kAssistBoardX && p.top == w.top + kAssistBoardY;
    })) << "laid exactly on the board";
    EXPECT_EQ(MarkedSquares(), LegalSquares());
    // What the overlay shows is on the screen over a marked square.
    const int marked = *MarkedSquares().begin();
    int x = 0, y = 0;
    Centre(marked, x, y);
    desktop::ScreenImage shot;
    ASSERT_TRUE(desk_->Capture({x - kCell / 2, y - kCell / 2, x + kCell / 2, y + kCell / 2}, shot));
    EXPECT_GT(std::set<uint32_t>(shot.pixels.begin(), shot.pixels.end()).size(), 1u);
    // The information line carries the prediction and the opening.
    EXPECT_NE(link_->Prompt().find(u"石勝ちの見込"), std::u16string::npos);
    EXPECT_NE(link_->Prompt().find(u"(兎)"), std::u16string::npos);
    EXPECT_TRUE(link_->Button(2).enabled) << "情報表示 with candidates";

    // A state change takes the marks away.
    link_->Session()->OnSecondaryButton();
    EXPECT_FALSE(link_->Assist()->OverlayShown());
}

TEST_F(WndSyncAssist, MarksAreShownOnDemandAndFollowTheMouseOverTheBoard) {
    PlayUsersMove(37);
    link_->SetAnalysis(AnalysisOfBoard());
    EXPECT_FALSE(link_->Assist()->OverlayShown()) << "the automatic toggle is off";

    // 情報表示 draws the chosen kind.
    link_->Button(5).Click(); // 評価
    ASSERT_TRUE(Run([&] { return link_->AssistView() == 2; }));
    link_->Button(2).Click();
    ASSERT_TRUE(Run([&] { return link_->Assist()->OverlayShown(); }));
    EXPECT_EQ(MarkedSquares(), LegalSquares());

    // A refresh of the running analysis redraws the evaluations only.
    link_->SetAnalysis(AnalysisOfBoard(1));
    EXPECT_TRUE(link_->Assist()->OverlayShown());

    struct Step {
        int button;
        bool press;
        bool onDisc; // over an occupied square, else over an empty one
        bool shownAfter;
    };
    // Left press on a disc: the candidate marks; release: gone; right press: the
    // chosen kind; right release: the candidate marks; left press on an empty
    // square (the user's move): gone.
    const Step steps[] = {
        {1, false, true, false}, {1, true, true, true}, {1, false, true, false}, {3, true, true, false},
        {1, true, true, true},   {3, true, true, true}, {3, false, true, true},  {1, true, false, false},
    };
    const int disc = 27, empty = 0;
    for (const Step& s : steps) {
        link_->OnDesktopMouse(Mouse(s.button, s.press, s.onDisc ? disc : empty));
        EXPECT_EQ(link_->Assist()->OverlayShown(), s.shownAfter) << "button " << s.button << (s.press ? " down" : " up")
                                                                 << (s.onDisc ? " on a disc" : " on an empty square");
    }

    // Outside the other program's window the mouse changes nothing.
    link_->OnDesktopMouse(Mouse(1, true, disc));
    ASSERT_TRUE(link_->Assist()->OverlayShown());
    desktop::InputEvent away = Mouse(1, true, empty);
    away.x = Window().right + 5;
    link_->OnDesktopMouse(away);
    EXPECT_TRUE(link_->Assist()->OverlayShown());

    // The end of the link removes them.
    link_->Session()->OnCloseButton();
    EXPECT_FALSE(link_->Assist()->OverlayShown());
}

TEST_F(WndSyncAssist, TheMouseOverAnotherWindowInFrontOfTheBoardLeavesTheMarksAlone) {
    PlayUsersMove(37);
    link_->SetAnalysis(AnalysisOfBoard());
    // Another window over the board's first four rows, one that takes the input there
    // but shows nothing (the watcher still sees the whole board): D4 is a disc under
    // it, A1 an empty square; E5 below it is a disc of the board itself.
    const desktop::ScreenRect w = Window();
    xtest::OwnWindow cover(uitest::g_server->Display(), w.left + kAssistBoardX, w.top + kAssistBoardY,
                           w.left + kAssistBoardX + 8 * kCell, w.top + kAssistBoardY + 4 * kCell, false);
    const int coveredDisc = 27, coveredEmpty = 0, disc = 36;
    auto coveredInFront = [&] {
        int x = 0, y = 0;
        Centre(coveredDisc, x, y);
        const desktop::WindowId under = desk_->WindowAt(x, y);
        CWndTransparent* o = link_->Assist()->Overlay();
        return under && under != target_ && !(o && under == o->OverlayWindow());
    };
    ASSERT_TRUE(Run(coveredInFront));
    struct Step {
        int button;
        bool press;
        int square;
        bool shownAfter;
    };
    auto walk = [&](const Step* steps, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const Step& s = steps[i];
            link_->OnDesktopMouse(Mouse(s.button, s.press, s.square));
            EXPECT_EQ(link_->Assist()->OverlayShown(), s.shownAfter)
                << "button " << s.button << (s.press ? " down" : " up") << " on square " << s.square;
        }
    };
    // No marks: a press on a disc under the other window shows none.
    const Step hidden[] = {{1, true, coveredDisc, false}, {3, true, coveredDisc, false}, {1, false, coveredDisc, false}};
    walk(hidden, std::size(hidden));
    // Marks shown from a press on the board itself; the other window comes back in
    // front of them.
    link_->OnDesktopMouse(Mouse(1, true, disc));
    ASSERT_TRUE(link_->Assist()->OverlayShown());
    cover.Raise();
    ASSERT_TRUE(Run(coveredInFront));
    // Under the other window the buttons leave them; over the marks a release takes
    // them away.
    const Step shown[] = {{1, true, coveredEmpty, true},
                          {1, false, coveredDisc, true},
                          {3, true, coveredDisc, true},
                          {3, false, coveredEmpty, true},
                          {1, false, disc, false}};
    walk(shown, std::size(shown));
}

TEST_F(WndSyncAssist, InformationLaysNoMarksOverAWindowOfAnotherSize) {
    PlayUsersMove(37);
    link_->SetAnalysis(AnalysisOfBoard());
    ASSERT_TRUE(link_->Button(2).enabled);
    // The other program's window grows; its board stays where it was.
    const desktop::ScreenRect w = Window();
    ASSERT_TRUE(desk_->MoveResize(target_, w.left, w.top, w.Width() + 40, w.Height() + 40));
    ASSERT_TRUE(Run([&] { return Window().Width() == w.Width() + 40 && link_->Session()->NewMoveCount() == 0; }));

    MapWatch maps(uitest::g_server->Display());
    link_->Button(2).Click(); // 情報表示
    ASSERT_TRUE(Run([&] { return link_->Session()->State() == 49; }));
    EXPECT_FALSE(link_->Assist()->OverlayShown());
    EXPECT_EQ(maps.Mapped(), 0) << "no marks were laid over the window, not even for a moment";
}

TEST_F(WndSyncAssist, SwitchingTheAutomaticDisplayOnShowsTheMarksOfTheAnalysisAtHand) {
    PlayUsersMove(37);
    link_->SetAnalysis(AnalysisOfBoard());
    ASSERT_FALSE(link_->Assist()->OverlayShown()) << "the automatic toggle is off";
    link_->Button(10).Click(); // 自動
    ASSERT_TRUE(Run([&] { return link_->OverlayToggle(); }));
    EXPECT_TRUE(link_->Assist()->OverlayShown()) << "drawn at once, not after the next analysis";
    EXPECT_EQ(MarkedSquares(), LegalSquares());
}

TEST_F(WndSyncAssist, ANewGameDropsTheLastGamesCandidatesAndShowsItsInformationLine) {
    PlayUsersMove(37);
    link_->SetAnalysis(AnalysisOfBoard());
    ASSERT_FALSE(link_->Assist()->Candidates().empty());
    ASSERT_FALSE(link_->Assist()->PredictionText().empty());
    const std::u16string lastGamesLine = link_->Prompt();
    link_->Session()->StartGame();
    ASSERT_EQ(link_->Session()->State(), 10);
    EXPECT_TRUE(link_->Assist()->Candidates().empty());
    EXPECT_EQ(link_->Assist()->PredictionText(), u"引き分け");
    EXPECT_NE(link_->Prompt(), lastGamesLine);
    EXPECT_FALSE(link_->Button(2).enabled) << "no analysis of the new game yet";
}

// The view starts the next game and analyses its first position at once; the game
// begins once the other program's window is in front. An analysis that comes in
// between is the new game's and stays.
TEST_F(WndSyncAssist, TheNewGamesAnalysisThatComesBeforeTheProgramIsInFrontIsKept) {
    if (WindowManagerRuns()) GTEST_SKIP() << "the window manager brings the program forward at once";
    HoldTheFocusElsewhere(true);
    link_->Session()->StartGame();
    ASSERT_TRUE(link_->Session()->StartPending());
    link_->SetAnalysis(AnalysisOfBoard());
    ASSERT_FALSE(link_->Assist()->Candidates().empty());
    HoldTheFocusElsewhere(false);
    ASSERT_TRUE(Run([&] { return !link_->Session()->StartPending(); }));
    ASSERT_EQ(link_->Session()->State(), 10);
    EXPECT_FALSE(link_->Assist()->Candidates().empty());
    EXPECT_NE(link_->Assist()->PredictionText(), u"引き分け");
    ASSERT_TRUE(Run([&] { return link_->Session()->NewMoveCount() == 0 && link_->Button(2).enabled; }))
        << "情報表示 for the analysis at hand";
    EXPECT_NE(link_->Prompt().find(u"石勝ちの見込"), std::u16string::npos);
}

// With 自動 on, the marks of that analysis show once the game has begun and the
// watcher has found its first position quiet.
TEST_F(WndSyncAssist, TheAutomaticDisplayShowsTheMarksOfTheNewGamesFirstPosition) {
    if (WindowManagerRuns()) GTEST_SKIP() << "the window manager brings the program forward at once";
    link_->Button(10).Click(); // 自動
    ASSERT_TRUE(Run([&] { return link_->OverlayToggle(); }));
    // As after the game before: no marks shown when the next one starts.
    link_->DrawOverlay(0);
    ASSERT_FALSE(link_->Assist()->OverlayShown());
    HoldTheFocusElsewhere(true);
    link_->Session()->StartGame();
    ASSERT_TRUE(link_->Session()->StartPending());
    link_->SetAnalysis(AnalysisOfBoard());
    HoldTheFocusElsewhere(false);
    ASSERT_TRUE(Run([&] { return !link_->Session()->StartPending() && link_->Session()->State() == 10; }));
    ASSERT_TRUE(Run([&] { return link_->Assist()->OverlayShown(); })) << "the marks of the first position";
    EXPECT_EQ(MarkedSquares(), LegalSquares());
}

TEST_F(WndSyncAssist, WhileTheNextGameWaitsItsAnalysisIsMatchedWithItsStartPosition) {
    if (WindowManagerRuns()) GTEST_SKIP() << "the window manager brings the program forward at once";
    PlayUsersMove(37); // the game before ends with six discs on the board
    link_->Session()->NextGame();
    ASSERT_EQ(link_->Session()->State(), 4);
    HoldTheFocusElsewhere(true);
    link_->Session()->StartGame();
    ASSERT_TRUE(link_->Session()->StartPending());
    EXPECT_EQ(link_->Session()->SeenDiscs(), 4);
    CReversiBoard start;
    start.SetStartPosition();
    start.SetSideToMove(COLOR_BLACK);
    link_->SetAnalysis(AnalysisOf(start));
    EXPECT_FALSE(link_->Assist()->Candidates().empty()) << "the analysis of the new game's first position";
}

TEST_F(WndSyncAssist, MovesSeenOnTheBoardDropTheCandidatesOfThePositionBefore) {
    PlayUsersMove(37); // F5, and the program's answer
    link_->SetAnalysis(AnalysisOfBoard());
    ASSERT_FALSE(link_->Assist()->Candidates().empty());
    ASSERT_TRUE(link_->Button(2).enabled);
    PlayUsersMove(*LegalSquares().begin());
    EXPECT_TRUE(link_->Assist()->Candidates().empty());
    EXPECT_FALSE(link_->Button(2).enabled) << "情報表示 waits for the analysis of the new position";
}

TEST_F(WndSyncAssist, ChoosingAnotherKindRedrawsTheMarksAtOnce) {
    PlayUsersMove(37);
    link_->SetAnalysis(AnalysisOfBoard());
    link_->Button(2).Click(); // 情報表示 with the candidates' crosses
    ASSERT_TRUE(Run([&] { return link_->Assist()->OverlayShown(); }));
    const QImage crosses = link_->Assist()->Overlay()->Work().copy();
    // Each kind in turn while the marks are shown: the picture follows at once.
    struct Case {
        int button;
        int kind;
    } cases[] = {{5, 2}, {6, 3}, {4, 1}};
    QImage last = crosses;
    for (const Case& c : cases) {
        link_->Button(c.button).Click();
        ASSERT_TRUE(Run([&] { return link_->AssistView() == c.kind; }));
        ASSERT_TRUE(link_->Assist()->OverlayShown()) << "kind " << c.kind;
        const QImage now = link_->Assist()->Overlay()->Work();
        if (c.kind == 1)
            EXPECT_TRUE(now == crosses) << "the crosses again";
        else
            EXPECT_FALSE(now == last) << "kind " << c.kind << " drawn";
        EXPECT_EQ(MarkedSquares(), LegalSquares()) << "kind " << c.kind;
        last = now.copy();
    }
}

TEST_F(WndSyncAssist, APressOnADiscShowsTheMarksAndNeverReachesTheProgram) {
    PlayUsersMove(37);
    ASSERT_EQ(app_->Expect("click "), "click 37");
    link_->SetAnalysis(AnalysisOfBoard());
    desk_->Activate(target_);
    // A disc (D4) pressed: the marks show while it is held, and go with the release.
    Button(27, true);
    EXPECT_TRUE(link_->Assist()->OverlayShown());
    EXPECT_EQ(MarkedSquares(), LegalSquares());
    Button(27, false);
    EXPECT_FALSE(link_->Assist()->OverlayShown());
    // The user's move on an empty square goes through: it is the first press the
    // program hears of since the move before.
    const int move = *LegalSquares().begin();
    const int before = Discs();
    Button(move, true);
    Button(move, false);
    EXPECT_EQ(app_->Expect("click "), "click " + std::to_string(move));
    ASSERT_TRUE(Run([&] { return Discs() >= before + 2; }));
}

TEST_F(WndSyncAssist, AnalysesOfAnotherPositionOrTheProgramsTurnAreDropped) {
    link_->Button(10).Click();
    ASSERT_TRUE(Run([&] { return link_->OverlayToggle(); }));
    PlayUsersMove(37);
    SyncAnalysis behind = AnalysisOfBoard();
    behind.moveIndex -= 1;
    link_->SetAnalysis(behind);
    SyncAnalysis programs = AnalysisOfBoard();
    programs.side = COLOR_WHITE;
    link_->SetAnalysis(programs);
    EXPECT_TRUE(link_->Assist()->Candidates().empty());
    EXPECT_FALSE(link_->Assist()->OverlayShown());
    EXPECT_FALSE(link_->Button(2).enabled) << "情報表示 waits for candidates";
}

TEST_F(WndSyncAssist, AnAnalysisIsMatchedWithTheBoardOnTheScreenNotWithTheMovesFollowedSoFar) {
    PlayUsersMove(37);
    const int followed = Discs();
    // A black disc shows on A1 that no move explains: the watcher sees it on every
    // capture, but plays nothing.
    const desktop::ScreenRect w = Window();
    const int left = w.left + kAssistBoardX + 10, top = w.top + kAssistBoardY + 10;
    xtest::OwnWindow disc(uitest::g_server->Display(), left, top, left + kCell - 20, top + kCell - 20, true, 0x101010);
    ASSERT_TRUE(Run([&] { return link_->Session()->SeenDiscs() == followed + 1; }));
    ASSERT_EQ(Discs(), followed);

    // An analysis of the position followed so far is of a board no longer shown;
    // one that counts the disc on the screen is taken. Each carries a value of its
    // own to tell which one the link holds.
    struct Case {
        int movesAhead; // of the position followed so far
        bool taken;
    };
    const Case cases[] = {{0, false}, {1, true}, {0, false}};
    int mark = 7000;
    for (const Case& c : cases) {
        SyncAnalysis a = AnalysisOfBoard();
        a.moveIndex += c.movesAhead;
        a.candidates[0].value = ++mark;
        link_->SetAnalysis(a);
        const std::vector<SyncCandidateInfo>& held = link_->Assist()->Candidates();
        EXPECT_EQ(!held.empty() && held[0].value == mark, c.taken) << "move number " << a.moveIndex;
    }
}

TEST_F(WndSyncAssist, TheEngineEvaluationStageShowsInThePromptLineUntilTheNextAnalysis) {
    PlayUsersMove(37);
    link_->SetAnalysis(AnalysisOfBoard());
    const std::u16string infoLine = link_->Prompt();
    ASSERT_EQ(infoLine.rfind(u"第1局 3手目 先手 ", 0), 0u);
    link_->DrawGameInfo(u"12手読み");
    EXPECT_EQ(link_->Prompt(), u"第1局 3手目 先手 評価中 12手読み");
    // On a band of its own colour.
    QImage panel(583, 68, QImage::Format_RGB32);
    link_->Render(panel);
    EXPECT_EQ(panel.pixelColor(12, 21), QColor(0x00, 0x60, 0x00));
    // The watcher's look at an unchanged board leaves it; the next analysis takes its place.
    link_->UpdateInfoLine(false);
    EXPECT_EQ(link_->Prompt(), u"第1局 3手目 先手 評価中 12手読み");
    link_->SetAnalysis(AnalysisOfBoard());
    EXPECT_EQ(link_->Prompt(), infoLine);
}

// The board marked on the picker is where the marks go and where the mouse finds
// its squares, as a registered one is.
class WndSyncAssistMarked : public WndSyncAssist {
protected:
    bool MarksTheBoard() const override { return true; }
};

TEST_F(WndSyncAssistMarked, TheMarksAndTheMouseFollowTheBoardMarkedOnThePicker) {
    PlayUsersMove(37); // F5, and the program's answer
    link_->SetAnalysis(AnalysisOfBoard());
    ASSERT_TRUE(link_->Button(2).enabled);

    // 情報表示: the marks lie exactly on the board.
    link_->Button(2).Click();
    ASSERT_TRUE(Run([&] { return link_->Assist()->OverlayShown(); }));
    CWndTransparent* overlay = link_->Assist()->Overlay();
    const desktop::ScreenRect w = Window();
    ASSERT_TRUE(Run([&] {
        const desktop::ScreenRect p = overlay->Placement();
        return p.left == w.left + kAssistBoardX && p.top == w.top + kAssistBoardY && p.Width() == 8 * kCell &&
               p.Height() == 8 * kCell;
    })) << "laid exactly on the marked board";
    EXPECT_EQ(MarkedSquares(), LegalSquares());
    link_->DrawOverlay(0);
    ASSERT_FALSE(link_->Assist()->OverlayShown());

    // A press on a disc as the user does it: the marks show and the program never
    // hears of it; the release takes them away.
    ASSERT_EQ(app_->Expect("click "), "click 37");
    desk_->Activate(target_);
    Button(27, true);
    EXPECT_TRUE(link_->Assist()->OverlayShown()) << "a press on D4";
    EXPECT_EQ(MarkedSquares(), LegalSquares());
    Button(27, false);
    EXPECT_FALSE(link_->Assist()->OverlayShown());
    const int move = *LegalSquares().begin();
    Button(move, true);
    Button(move, false);
    EXPECT_EQ(app_->Expect("click "), "click " + std::to_string(move)) << "the press on D4 stayed with the link";
}

// The program draws the squares the picker covered again at its own pace: the board
// is read from the picture the user marked, not from the screen just after.
class WndSyncAssistMarkedDrawnLate : public WndSyncAssistMarked {
protected:
    bool CentreDrawnLate() const override { return true; }
};

TEST_F(WndSyncAssistMarkedDrawnLate, TheBoardIsReadFromThePictureTheUserMarked) {
    // The set-up has reached the game: the start position was seen, and the colours
    // are the board's, not the empty look of the centre on the screen.
    const AutoAppProfile& p = link_->Session()->Setup().profile;
    auto brightest = [](uint32_t c) { return std::max({c & 0xFFu, c >> 8 & 0xFFu, c >> 16 & 0xFFu}); };
    auto darkest = [](uint32_t c) { return std::min({c & 0xFFu, c >> 8 & 0xFFu, c >> 16 & 0xFFu}); };
    EXPECT_EQ(p.boardColor, 0x408000u);
    EXPECT_LT(brightest(p.firstColor), 0x40u) << std::hex << p.firstColor;
    EXPECT_GT(darkest(p.secondColor), 0xC0u) << std::hex << p.secondColor;
    PlayUsersMove(37);
    EXPECT_EQ(Discs(), 6);
}

// A board is marked in a rectangle of any size: its cells are an eighth of it
// rounded to the nearest pixel, so that eight of them reach past the rectangle by
// up to four pixels when they round up (sizes 4 to 7 above a multiple of eight),
// past the screen's edge too where the board lies against it. Every size finds
// the start position the program shows.
struct MarkedSizeCase {
    const char* name;
    int size;            // the board's side, marked exactly
    bool againstTheEdge; // the board's right and bottom edges are the screen's
};

void PrintTo(const MarkedSizeCase& c, std::ostream* os) { *os << c.name; }

class WndSyncMarkedSize : public ::testing::TestWithParam<MarkedSizeCase> {
protected:
    void SetUp() override {
        if (!uitest::g_server) GTEST_SKIP() << "no X server for the windows";
        desk_ = desktop::Desktop::Open(uitest::g_server->Display());
        ASSERT_TRUE(desk_);
    }
    void TearDown() override {
        link_.reset();
        app_.reset();
        std::remove(Path().c_str());
    }
    static std::string Path() { return "/tmp/ks-wndsync-sizes-" + std::to_string(::getpid()) + ".dat"; }
    bool Run(const std::function<bool()>& done) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!uitest::Settle(*desk_, [&] {
            uitest::g_clock->Advance(10);
            return done();
        })) {
            if (std::chrono::steady_clock::now() > guard) return false;
            std::this_thread::yield();
        }
        return true;
    }

    std::unique_ptr<desktop::Desktop> desk_;
    std::unique_ptr<xtest::FakeReversi> app_;
    std::unique_ptr<CWndSync> link_;
};

TEST_P(WndSyncMarkedSize, TheBoardMarkedIsTakenWhateverItsSize) {
    const MarkedSizeCase& c = GetParam();
    // The board fills the window's lower right part, below the new-game button.
    const int boardX = 20, boardY = 60, width = boardX + c.size, height = boardY + c.size;
    app_ = std::make_unique<xtest::FakeReversi>(
        uitest::g_server->Display(),
        std::vector<std::string>{"--title", "Marked Size Target", "--size",
                                 std::to_string(width) + "x" + std::to_string(height), "--board",
                                 std::to_string(boardX) + "," + std::to_string(boardY) + "," + std::to_string(c.size)});
    const desktop::WindowId window = app_->WaitReady();
    ASSERT_NE(window, 0u);
    desktop::ScreenRect w;
    if (c.againstTheEdge) {
        const desktop::ScreenRect screen = desk_->ScreenBounds();
        desk_->MoveResize(window, screen.right - width, screen.bottom - height, width, height);
        ASSERT_TRUE(Run([&] {
            return desk_->WindowRect(window, w) && w.right == screen.right && w.bottom == screen.bottom;
        })) << "the window against the screen's corner";
    }
    ASSERT_TRUE(desk_->WindowRect(window, w));
    ASSERT_EQ(w.Width(), width);

    const std::string path = Path();
    std::remove(path.c_str());
    link_ = std::make_unique<CWndSync>(gameplay::LINK_ASSIST, std::u16string(path.begin(), path.end()));
    LinkSetup& setup = link_->Setup();
    setup.profile = PseudoProfile(0); // a program met for the first time
    setup.profileIndex = 0;
    setup.display = uitest::g_server->Display();
    bool startWatching = false;
    ASSERT_TRUE(link_->Create(nullptr, ui::Rect{0, 0, 1280, 900}, COLOR_WHITE, u"You",
                              [&](int code, int, const gameplay::LinkResultInfo*) {
                                  if (code == gameplay::LINK_START_WATCHING) startWatching = true;
                              }));
    LinkSession& session = *link_->Session();
    session.OnPrimaryButton(); // 準備完了 opens the picker
    ASSERT_TRUE(Run([&] { return session.State() == 1 && link_->Picker().IsOpen(); }));
    // The frame drawn one pixel around the board: what lies inside is the board.
    const int left = w.left + boardX, top = w.top + boardY;
    ui::CDesktopRectPicker& picker = link_->Picker();
    picker.Press(left - 1, top - 1);
    picker.Drag(left + c.size + 1, top + c.size + 1, true);
    picker.Release(left + c.size + 1, top + c.size + 1, true);
    ASSERT_TRUE(Run([&] { return startWatching || session.State() == 2; }));
    EXPECT_TRUE(startWatching) << "refused: " << (session.State() == 2 ? "no start position seen" : "");
    const AutoAppProfile& p = session.Setup().profile;
    EXPECT_EQ(p.boardRect, (ProfileRect{boardX, boardY, boardX + c.size, boardY + c.size}));
    EXPECT_EQ(p.boardColor, 0x408000u) << std::hex << p.boardColor;
}

INSTANTIATE_TEST_SUITE_P(EveryRemainder, WndSyncMarkedSize,
                         ::testing::Values(MarkedSizeCase{"Size400", 400, false}, MarkedSizeCase{"Size401", 401, false},
                                           MarkedSizeCase{"Size402", 402, false}, MarkedSizeCase{"Size403", 403, false},
                                           MarkedSizeCase{"Size404", 404, false}, MarkedSizeCase{"Size405", 405, false},
                                           MarkedSizeCase{"Size406", 406, false}, MarkedSizeCase{"Size407", 407, false},
                                           MarkedSizeCase{"Size422", 422, false}, MarkedSizeCase{"Size429", 429, false},
                                           MarkedSizeCase{"Size405AgainstTheEdge", 405, true},
                                           MarkedSizeCase{"Size407AgainstTheEdge", 407, true}),
                         [](const ::testing::TestParamInfo<MarkedSizeCase>& i) { return std::string(i.param.name); });

} // namespace
