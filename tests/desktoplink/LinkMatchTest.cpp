// The link's flow against the fake reversi program under a private X server with a
// window manager: the program's engine plays a series of games on the fake
// program's board unattended, the stop key aborts a game, and the user's input and
// cursor are given back on every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/desktoplink/LinkSession.h"
#include "game/gameplay/GameDriver.h"
#include "platform/base/OwnerLoop.h"
#include "tests/desktoplink/XvfbSession.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/gameplay/ShippedEngine.h"

namespace desktoplink {
namespace {

using gameplay::test::FakeBoard;
using gameplay::test::FakeFrame;
using gameplay::test::FakePanel;

struct RecordingPanel final : ILinkPanel {
    void ShowState(int state, const StateFace& face) override {
        states.push_back(state);
        if (face.prompt) prompt = *face.prompt;
        if (!face.buttonsUnchanged) primary = face.primary, secondary = face.secondary;
    }
    void ShowEscLabel(const std::u16string& text) override {
        label = text;
        labels.push_back({states.empty() ? -1 : states.back(), text});
    }
    void Redraw() override {}
    void Close() override { closed = true; }
    void BringForward() override { ++broughtForward; }
    void EnableStateButtons(bool on) override { buttonsEnabled = on; }
    std::vector<int> states;
    std::u16string prompt, primary, secondary, label;
    // Every text the label was given, with the state shown at the time.
    std::vector<std::pair<int, std::u16string>> labels;
    bool closed = false;
    int broughtForward = 0;
    bool buttonsEnabled = true;
};

struct SeriesPrompts final : ILinkPrompts {
    bool AskSeriesLength(int& n) override {
        ++asked;
        if (onAsked) onAsked();
        n = games;
        return !cancelSeries;
    }
    bool cancelSeries = false;
    std::function<void()> onAsked;
    void OpenPicker() override { ++pickerOpened; }
    void ClosePicker() override {
        ++pickerClosed;
        if (link) targetWhenClosed = link->Target();
    }
    // A new registration is given registerAs (below 2: the user cancelled it).
    bool RegisterProfile(AutoAppProfile&, int& index) override {
        index = registerAs;
        return registerAs >= 2;
    }
    int registerAs = 0;
    void StoreProfile(const AutoAppProfile& p, int index) override {
        stored = p;
        storedIndex = index;
    }
    AutoAppProfile stored;
    int storedIndex = -1;
    int games = 3;
    int asked = 0;
    int pickerOpened = 0, pickerClosed = 0;
    const LinkSession* link = nullptr;
    desktop::WindowId targetWhenClosed = 0;
};

// A key press and release of a virtual key, then the end of the sequence.
std::vector<AutoAppAction> KeySequence(int32_t vk) {
    AutoAppAction down;
    down.kind = ACTION_KEY;
    down.message = 256;
    down.x = vk;
    AutoAppAction up = down;
    up.message = 257;
    return {down, up, AutoAppAction{}};
}

// A position of the fake program's own: 64 of '.', 'X' (black) and 'O' (white), row
// by row.
BoardCells CellsOf(const char* cells) {
    BoardCells out{};
    for (int sq = 0; sq < 64; ++sq) out[sq] = cells[sq] == 'X' ? COLOR_BLACK : cells[sq] == 'O' ? COLOR_WHITE : 0;
    return out;
}

// The link as the driver sees it, the driver's pass requests and the end of its
// game held back until the test hands them on.
struct HeldLink final : gameplay::IDesktopLink {
    explicit HeldLink(LinkSession& s) : session(s) {}
    int Mode() const override { return session.Mode(); }
    void EnterMove(int square, int colour) override { session.EnterMove(square, colour); }
    void RequestPass() override { ++passesHeld; }
    void GameOver() override { ++endsHeld; }
    void StartGame() override { session.StartGame(); }
    void NextGame() override { session.NextGame(); }
    void SetThinkSeconds(int seconds) override { session.SetThinkSeconds(seconds); }
    LinkSession& session;
    int passesHeld = 0;
    int endsHeld = 0;
};

// The fake program as it is registered: its window, board and colours (COLORREF).
AutoAppProfile FakeProfile() {
    AutoAppProfile p;
    p.name = u"Fake";
    p.windowTitle = u"Fake Reversi";
    p.windowWidth = 480;
    p.windowHeight = 520;
    p.boardRect = {40, 60, 440, 460};
    p.boardColor = 0x408000;
    p.firstColor = 0x101010;
    p.secondColor = 0xF0F0F0;
    // Passes need nothing in the fake program; a new game is its 'n' key.
    p.humanPassMode = p.appPassMode = 1;
    p.humanPassActions = p.appPassActions = {AutoAppAction{}};
    p.repeatGames = 1;
    p.repeatActions = KeySequence('N');
    return p;
}

class LinkMatch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!server_.Start(true, why)) GTEST_SKIP() << why;
        platform::SetOwnerLoop(&loop_);
        gameplay::test::StartEngineWithShippedEvaluation();
        DefaultOptionRecord(options_, u"", u"");
        options_.visualSwitches[5] = 0;
        computer_.SetDefaults();
        computer_.forcedWait = 0;
        computer_.level = 0;
        const int32_t level[kLevelSettingCount] = {2, 6, 6, -1, 0, 0, 0, 0, 0, 30, 64, 64};
        std::copy(std::begin(level), std::end(level), computer_.levelSettings[0]);
        computer_.handle = u"Engine";
        human_.handle = u"Fake";
        driver_ = std::make_unique<gameplay::GameDriver>(board_, panel_, frame_, engine_, options_);
        driver_->SetPlayers({&human_, &computer_});
        driver_->onGameEnded = [this](const std::u16string& black, const std::u16string& white,
                                      const std::u16string& remark, bool) {
            registered_.push_back(black + u"/" + white + u" " + remark);
        };
    }

    void TearDown() override {
        session_.reset();
        if (driver_) driver_->ExitProgram();
        driver_.reset();
        engine_.Stop();
        platform::SetOwnerLoop(nullptr);
    }

    // The program plays black against the fake program's white (in assist play the
    // user plays black there).
    void StartLink(AutoAppProfile profile, int mode = gameplay::LINK_ENGINE, const BoardCells* start = nullptr,
                   int profileIndex = 2) {
        LinkSetup setup;
        setup.mode = mode;
        setup.profile = std::move(profile);
        setup.profileIndex = profileIndex;
        setup.playerName = u"Engine";
        setup.appSide = COLOR_WHITE;
        setup.display = server_.Display();
        if (start) {
            setup.startFromPosition = true;
            setup.startCells = *start;
            setup.startSide = COLOR_BLACK;
        }
        driver_->SelectPlayers(1, 0);
        session_ = std::make_unique<LinkSession>(
            setup, linkPanel_, prompts_, [this](int code, int value, const gameplay::LinkResultInfo* info) {
                events_.push_back(code);
                if (code == gameplay::LINK_ENDED || code == gameplay::LINK_ENDED_AFTER_SERIES) ended_ = code;
                driver_->DesktopLink().OnLinkEvent(code, value, info);
            });
        // The link looks for the other program's window and fresh board every 50 ms;
        // the number of looks only bounds a wait for a program slowed by a loaded
        // machine.
        session_->replayOptions.tryMs = 50;
        session_->replayOptions.tries = 200;
        session_->settleMs = 100;
        ASSERT_TRUE(session_->Open());
        driver_->DesktopLink().Attach(session_.get(), start, COLOR_BLACK);
    }

    // Brings a window forward as the user would, and waits until it is.
    bool Activate(desktop::Desktop& desk, desktop::WindowId window) {
        desk.Activate(window);
        return RunUntil([&] { return desk.ActiveWindow() == window; });
    }

    // Runs the loop until done holds; the bound only guards against a hang. The
    // link's timers run on the loop's own clock, five milliseconds a round, or,
    // with pacedByTheOtherProgram_, as fast as the other program's own clock goes
    // (its animations and banners take their time there). While holdClock_ says
    // so, the link's clock stands still: the other program has not yet shown what
    // the link is about to act on, however slowly it runs.
    bool RunUntil(const std::function<bool()>& done) {
        auto last = std::chrono::steady_clock::now();
        const auto guard = last + std::chrono::minutes(10);
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now > guard) return false;
            loop_.RunUntilIdle();
            if (pacedByTheOtherProgram_) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
                if (holdClock_ && holdClock_()) {
                    last = now;
                } else if (ms > 0) {
                    loop_.Advance(static_cast<unsigned>(ms));
                    last += std::chrono::milliseconds(ms);
                }
            } else {
                loop_.Advance(5);
            }
            std::this_thread::yield();
        }
        return true;
    }

    // Runs until done holds or ms have passed on the link's clock, paced meanwhile
    // by the other program's (what is waited for may never come: the test fails
    // then, without waiting out the guard); whether done holds.
    bool RunUntilOr(uint64_t ms, const std::function<bool()>& done) {
        const bool paced = std::exchange(pacedByTheOtherProgram_, true);
        const uint64_t until = loop_.NowMs() + ms;
        RunUntil([&] { return done() || loop_.NowMs() >= until; });
        pacedByTheOtherProgram_ = paced;
        return done();
    }

    xtest::XvfbServer server_;
    platform::ManualLoop loop_;
    OptionRecord options_{};
    CPlayerHuman human_;
    CPlayerComp computer_;
    FakeBoard board_;
    FakePanel panel_;
    FakeFrame frame_;
    gameplay::LocalEngineService engine_;
    std::unique_ptr<gameplay::GameDriver> driver_;
    RecordingPanel linkPanel_;
    SeriesPrompts prompts_;
    std::unique_ptr<LinkSession> session_;
    std::vector<int> events_;
    std::vector<std::u16string> registered_;
    int ended_ = 0;
    bool pacedByTheOtherProgram_ = false;
    std::function<bool()> holdClock_;
};

TEST_F(LinkMatch, EnginePlaysAThreeGameSeriesUnattendedAndGivesTheDesktopBack) {
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi"});
    const unsigned long window = fake.WaitReady();
    ASSERT_NE(window, 0u);
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    desk->MoveCursor(700, 600);
    desk->Sync();

    StartLink(FakeProfile());
    // The engine's moves are handed over before they are played; analyses are not.
    struct Handed {
        int square, side;
        bool legal, onTurn;
    };
    std::vector<Handed> handed;
    int analyses = 0;
    driver_->DesktopLink().engineMoveSink = [&](int square, int, int, int side) {
        handed.push_back({square, side, driver_->Game().board.IsLegalMove(square, side) != 0,
                          driver_->Game().GetSideToMove() == side});
    };
    driver_->DesktopLink().analysisSink = [&](int, int) { ++analyses; };
    EXPECT_EQ(session_->State(), 0);
    EXPECT_EQ(linkPanel_.primary, u"準備完了");
    session_->OnPrimaryButton();
    EXPECT_EQ(prompts_.asked, 1);
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 3; }));
    EXPECT_TRUE(session_->InputBlocked());
    EXPECT_TRUE(session_->CursorParked());
    EXPECT_EQ(session_->Target(), window);
    EXPECT_TRUE(linkPanel_.primary.empty());
    EXPECT_EQ(linkPanel_.label, u"自動対局中");

    ASSERT_TRUE(RunUntil([&] { return session_->State() == 4; }));
    EXPECT_GE(handed.size(), 3u * 2);
    for (const Handed& h : handed) {
        EXPECT_EQ(h.side, COLOR_BLACK);
        EXPECT_TRUE(h.legal && h.onTurn) << "square " << h.square;
    }
    EXPECT_EQ(analyses, 0) << "engine play shows no analysis";
    EXPECT_EQ(session_->GamesPlayed(), 3);
    EXPECT_EQ(session_->SeriesLength(), 3);
    EXPECT_EQ(session_->Wins() + session_->Losses() + session_->Draws(), 3);
    EXPECT_EQ(session_->Aborted(), 0);
    ASSERT_EQ(registered_.size(), 3u);
    EXPECT_EQ(registered_[0].rfind(u"Engine/Fake (Engine) ", 0), 0u);
    EXPECT_EQ(session_->AppBoard().GetSideToMove(), 0);
    // The last game in the driver is the one the fake program finished.
    int b = 0, w = 0, fb = 0, fw = 0;
    driver_->Game().board.GetDiscCounts(&b, &w);
    session_->AppBoard().GetDiscCounts(&fb, &fw);
    EXPECT_EQ(b, fb);
    EXPECT_EQ(w, fw);
    EXPECT_EQ(linkPanel_.prompt.rfind(u"第3局: ", 0), 0u);
    EXPECT_EQ(linkPanel_.primary, u"新規対局");
    EXPECT_EQ(linkPanel_.secondary, u"対局終了");
    // Two new games were started in the fake program by the recorded key.
    int newGames = 0, ends = 0;
    // (Read up to the third end: the program says nothing after it.)
    while (ends < 3) {
        const std::string line = fake.NextLine();
        if (line.empty()) break;
        if (line == "newgame") ++newGames;
        if (line == "end") ++ends;
    }
    EXPECT_EQ(ends, 3);
    EXPECT_EQ(newGames, 2);

    // The desktop is the user's again.
    EXPECT_FALSE(session_->InputBlocked());
    EXPECT_FALSE(session_->WatchRunning());
    int x = 0, y = 0;
    ASSERT_TRUE(desk->CursorPosition(x, y));
    EXPECT_EQ(x, 700);
    EXPECT_EQ(y, 600);
    EXPECT_TRUE(desk->IsVisible(window));

    session_->OnSecondaryButton();
    EXPECT_EQ(ended_, gameplay::LINK_ENDED_AFTER_SERIES);
    EXPECT_TRUE(linkPanel_.closed);
    EXPECT_FALSE(driver_->DesktopLink().Active());
}

TEST_F(LinkMatch, StopKeyAbortsAGameAndContinueResumesIt) {
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi", "--reply-ms", "300"});
    ASSERT_NE(fake.WaitReady(), 0u);
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    desk->MoveCursor(650, 500);
    desk->Sync();
    prompts_.games = 1;
    StartLink(FakeProfile());
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] {
        return session_->State() == 3 && session_->AppBoard().GetSideToMove() != 0 && !events_.empty() &&
               driver_->MovesPlayed() >= 2;
    }));
    // The keys are sent once the link holds the keyboard.
    ASSERT_TRUE(RunUntil([&] { return session_->KeysTaken(); }));

    // The cursor waits parked at the screen's top edge, and the user's hand cannot
    // move it while the game runs (the link's own clicks go on meanwhile).
    int parkedX = 0, parkedY = 0;
    ASSERT_TRUE(desk->CursorPosition(parkedX, parkedY));
    EXPECT_GT(parkedX, 650);
    EXPECT_EQ(parkedY, 0);
    desk->MoveCursor(300, 300);
    desk->Sync();
    {
        // (Bounded more tightly than RunUntil: a cursor left where the hand put it
        // fails here, not at the guard.)
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int x = 0, y = 0;
        RunUntil([&] {
            return (desk->CursorPosition(x, y) && x == parkedX && y == parkedY) ||
                   std::chrono::steady_clock::now() > giveUp;
        });
        EXPECT_EQ(x, parkedX);
        EXPECT_EQ(y, parkedY);
    }

    // SPACE asks the engine to move now; other keys are taken away from the fake
    // program ('n' would start a new game there).
    desk->Key(0x20, true);
    desk->Key(0x20, false);
    desk->Key('n', true);
    desk->Key('n', false);
    desk->Sync();
    ASSERT_TRUE(
        RunUntil([&] { return std::find(events_.begin(), events_.end(), gameplay::LINK_MOVE_NOW) != events_.end(); }));
    EXPECT_EQ(std::count(events_.begin(), events_.end(), gameplay::LINK_MOVE_NOW), 1) << "key-down only";

    // ESC as the user presses it: taken by the link, never seen by the fake program.
    desk->Key(0xFF1B, true);
    desk->Key(0xFF1B, false);
    desk->Sync();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 33; }));
    EXPECT_EQ(linkPanel_.prompt, u"対局を中断しました。次の処理を選択して下さい。");
    EXPECT_EQ(linkPanel_.primary, u"対局継続");
    EXPECT_FALSE(session_->InputBlocked());
    EXPECT_FALSE(session_->GameActive());
    int x = 0, y = 0;
    ASSERT_TRUE(desk->CursorPosition(x, y));
    EXPECT_EQ(x, 650);
    EXPECT_EQ(y, 500);

    // "対局継続": the game goes on to its end.
    session_->OnPrimaryButton();
    EXPECT_EQ(session_->State(), 3);
    EXPECT_TRUE(session_->InputBlocked());
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 4; }));
    EXPECT_EQ(session_->GamesPlayed(), 1);
    EXPECT_EQ(registered_.size(), 1u);
    for (std::string line = fake.NextLine(); !line.empty() && line != "end"; line = fake.NextLine())
        EXPECT_NE(line, "newgame") << "the keys of the game never reached the fake program";

    // The close button ends the link at once.
    session_->OnCloseButton();
    EXPECT_EQ(ended_, gameplay::LINK_ENDED);
    EXPECT_FALSE(session_->InputBlocked());
}

// The other program's window is gone when the game is to start (the user hid it):
// the link keeps asking for it to come forward, far longer than a window manager
// takes, and on the owner's timers, not in a call that holds the panel; the game
// starts once the window is back. Asked long enough, it gives up and starts
// nothing.
TEST_F(LinkMatch, AGameWaitsForTheOtherProgramsWindowAndGivesUpInTheEnd) {
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(server_.Display().c_str()),
                                                                 XCloseDisplay);
    Display* dpy = connection.get();
    ASSERT_NE(dpy, nullptr);
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    unsigned long window = 0;
    // Hidden once the link has found the window and checked its board; a window
    // of the test's own takes the focus meanwhile.
    Window other = 0;
    auto hide = [&] {
        XUnmapWindow(dpy, window);
        other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 120, 80, 0, 0, 0);
        XMapWindow(dpy, other);
        XSync(dpy, False);
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (desk->ActiveWindow() != other && std::chrono::steady_clock::now() < guard) {
            desk->Activate(other);
            std::this_thread::yield();
        }
    };
    auto show = [&] {
        XDestroyWindow(dpy, other);
        XMapWindow(dpy, window);
        XSync(dpy, False);
    };
    prompts_.games = 1;
    prompts_.onAsked = hide;

    const struct {
        const char* what;
        uint64_t hiddenMs; // on the link's clock
        bool starts;
    } cases[] = {{"back after five seconds", 5000, true}, {"back after the last try", 50100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi", "--reply-ms", "300"});
        window = fake.WaitReady();
        ASSERT_NE(window, 0u);
        StartLink(FakeProfile());
        session_->OnPrimaryButton();
        ASSERT_TRUE(RunUntil([&] { return session_->StartPending() || session_->State() == 3; }));
        ASSERT_EQ(session_->State(), 0);
        // The view has set the game up for these sides and this series: the
        // panel's buttons are greyed and change nothing while the game waits.
        EXPECT_FALSE(linkPanel_.buttonsEnabled);
        const int asked = prompts_.asked;
        const auto seriesStarts = std::count(events_.begin(), events_.end(), gameplay::LINK_NEXT_GAME);
        session_->OnSecondaryButton();
        session_->OnPrimaryButton();
        const uint64_t from = loop_.NowMs();
        ASSERT_TRUE(RunUntil([&] { return loop_.NowMs() >= from + c.hiddenMs; }));
        EXPECT_EQ(session_->StartPending(), c.starts);
        EXPECT_EQ(session_->State(), 0);
        EXPECT_EQ(session_->AppSide(), COLOR_WHITE);
        EXPECT_EQ(prompts_.asked, asked);
        EXPECT_EQ(std::count(events_.begin(), events_.end(), gameplay::LINK_SIDES_SWAPPED), 0);
        EXPECT_EQ(std::count(events_.begin(), events_.end(), gameplay::LINK_NEXT_GAME), seriesStarts);
        EXPECT_EQ(linkPanel_.buttonsEnabled, !c.starts) << "given back when the wait gives up";
        show();
        if (c.starts) {
            // The window manager takes its own time to show the window again: the
            // link's clock runs with it meanwhile.
            pacedByTheOtherProgram_ = true;
            ASSERT_TRUE(RunUntil([&] { return session_->State() == 3 || !session_->StartPending(); }));
            pacedByTheOtherProgram_ = false;
            EXPECT_EQ(session_->State(), 3);
            EXPECT_TRUE(linkPanel_.buttonsEnabled);
            EXPECT_EQ(desk->ActiveWindow(), window);
        } else {
            // Nothing asks any more: once the window is back and a while passes,
            // the link still stands where it stood.
            ASSERT_TRUE(RunUntil([&] { return desk->IsVisible(window); }));
            const uint64_t back = loop_.NowMs();
            ASSERT_TRUE(RunUntil([&] { return loop_.NowMs() >= back + 1000; }));
            EXPECT_EQ(session_->State(), 0);
        }
        session_->OnCloseButton();
        EXPECT_FALSE(session_->StartPending());
        session_.reset();
        driver_->StopGame();
    }
}

// ESC while the engine's move, clicked already, is still being drawn by the other
// program: when the game goes on, that move is on the other board and is not
// clicked a second time.
TEST_F(LinkMatch, AMoveThatReachedTheOtherBoardDuringAnAbortIsNotClickedAgain) {
    // The program draws each move's flips over six seconds and takes its time
    // to answer, so the link cannot have seen the move when ESC comes.
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi", "--animate-ms", "6000", "--reply-ms",
                                                "600000", "--report-clicks", "1"});
    ASSERT_NE(fake.WaitReady(), 0u);
    prompts_.games = 1;
    StartLink(FakeProfile());
    std::vector<int> engineMoves;
    driver_->DesktopLink().engineMoveSink = [&](int square, int, int, int) { engineMoves.push_back(square); };
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] { return driver_->MovesPlayed() >= 1; }));
    ASSERT_EQ(engineMoves.size(), 1u);
    const std::string click = "click " + std::to_string(engineMoves[0]);
    int rounds = 0;
    ASSERT_TRUE(RunUntil([&] { return ++rounds > 20; })); // the click's timer
    ASSERT_EQ(fake.Expect("click "), click);

    session_->OnStopKey();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 33; }));
    EXPECT_EQ(session_->AppBoard().GetDiscCount(COLOR_BLACK), 2) << "the move was not seen before the abort";
    // The other program finishes drawing the move meanwhile.
    ASSERT_EQ(fake.Expect("move "), "move " + std::to_string(engineMoves[0]) + " 1");

    session_->OnPrimaryButton(); // 対局継続
    EXPECT_EQ(session_->State(), 3);
    ASSERT_TRUE(RunUntil([&] { return session_->AppBoard().GetDiscCount(COLOR_BLACK) > 2; }))
        << "the watcher sees the move";
    EXPECT_EQ(session_->State(), 3);
    session_->OnCloseButton();

    // A key of the user's own closes the program's report: no click came in between.
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    ASSERT_TRUE(Activate(*desk, session_->Target()));
    desk->Key('n', true);
    desk->Key('n', false);
    desk->Sync();
    for (std::string line = fake.NextLine(); !line.empty() && line != "newgame"; line = fake.NextLine())
        EXPECT_NE(line.rfind("click ", 0), 0u) << line << ": clicked again";
}

// A move handed over while the game stands (after ESC) is not clicked then: it
// waits for the game to go on.
TEST_F(LinkMatch, AMoveHandedOverWhileTheGameStandsWaitsForItToGoOn) {
    xtest::FakeReversi fake(server_.Display(),
                            {"--title", "Fake Reversi", "--reply-ms", "600000", "--report-clicks", "1"});
    ASSERT_NE(fake.WaitReady(), 0u);
    prompts_.games = 1;
    StartLink(FakeProfile());
    session_->OnPrimaryButton();
    // The engine's first move is seen on the other board; the other program thinks.
    ASSERT_TRUE(RunUntil([&] { return session_->AppBoard().GetDiscCount(COLOR_BLACK) > 2; }));
    ASSERT_FALSE(fake.Expect("click ").empty()) << "the engine's first move";
    session_->OnStopKey();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 33; }));
    EXPECT_EQ(linkPanel_.broughtForward, 1) << "the panel comes forward for the choice";

    session_->EnterMove(0, COLOR_BLACK); // A1
    int rounds = 0;
    ASSERT_TRUE(RunUntil([&] { return ++rounds > 100; }));
    // A key of the user's own closes the program's report: no click came before it.
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    ASSERT_TRUE(Activate(*desk, session_->Target()));
    desk->Key('n', true);
    desk->Key('n', false);
    desk->Sync();
    // Only the handed-over square counts: on a slow machine the engine's first move
    // may have been clicked a second time before the other board showed it.
    for (std::string line = fake.NextLine(); !line.empty() && line != "newgame"; line = fake.NextLine())
        EXPECT_NE(line, "click 0") << "clicked while the game stood";
    session_->OnCloseButton();
}

// Past the start, a button of a registered program looks for its window first: a
// program that went away is reported (48) instead of the game going on without it.
TEST_F(LinkMatch, ContinuingAfterTheOtherProgramWentAwayReportsItMissing) {
    auto fake = std::make_unique<xtest::FakeReversi>(
        server_.Display(), std::vector<std::string>{"--title", "Fake Reversi", "--reply-ms", "300"});
    ASSERT_NE(fake->WaitReady(), 0u);
    prompts_.games = 1;
    StartLink(FakeProfile());
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 3 && session_->WatchRunning(); }));
    session_->OnStopKey();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 33; }));
    fake.reset();
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    ASSERT_TRUE(RunUntil([&] {
        for (desktop::WindowId w : desk->TopLevelWindows())
            if (desk->Title(w).find(u"Fake Reversi") != std::u16string::npos) return false;
        return true;
    }));

    session_->OnPrimaryButton(); // 対局継続
    EXPECT_EQ(session_->State(), 48);
    EXPECT_EQ(linkPanel_.prompt, u"対局アプリが見つかりません。次の処理を選択して下さい。");
    EXPECT_EQ(linkPanel_.primary, u"再確認");
    EXPECT_FALSE(session_->InputBlocked());
    EXPECT_FALSE(session_->WatchRunning()) << "the game did not go on";
    // Still missing: the re-check stays where it is.
    session_->OnPrimaryButton();
    EXPECT_EQ(session_->State(), 48);
    session_->OnCloseButton();
}

// The other program's window has another size than the one registered: the
// layout button gives it the registered size and the link goes on from there at
// the first press, although the window manager takes its time over the resize.
TEST_F(LinkMatch, TheLayoutButtonGoesOnAtTheFirstPress) {
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi", "--resizable", "1"});
    const unsigned long window = fake.WaitReady();
    ASSERT_NE(window, 0u);
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    desktop::ScreenRect placed;
    ASSERT_TRUE(desk->WindowRect(window, placed));
    ASSERT_TRUE(desk->Resize(window, 560, 520));
    ASSERT_TRUE(RunUntil([&] {
        desktop::ScreenRect r;
        desk->Sync();
        return desk->WindowRect(window, r) && r.Width() == 560;
    }));
    prompts_.games = 1;
    StartLink(FakeProfile());
    session_->OnPrimaryButton(); // 準備完了
    ASSERT_EQ(session_->State(), 49);
    EXPECT_EQ(linkPanel_.prompt, u"対局アプリのウインドウサイズが違います。次の処理を選択して下さい。");
    EXPECT_EQ(linkPanel_.primary, u"レイアウト");
    EXPECT_EQ(prompts_.asked, 0);

    session_->OnPrimaryButton(); // レイアウト
    ASSERT_NE(session_->State(), 49);
    ASSERT_EQ(prompts_.asked, 1) << "the series was asked for at once";
    desktop::ScreenRect r;
    ASSERT_TRUE(desk->WindowRect(window, r));
    EXPECT_EQ(r.Width(), 480);
    EXPECT_EQ(r.Height(), 520);
    EXPECT_EQ(r.left, placed.left) << "in its place";
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 3; }));
    session_->OnCloseButton();
}

// The board of a program met for the first time is marked on the picker: the
// window under the rectangle is taken while the picker is still only out of the
// way, and the picker is closed after.
TEST_F(LinkMatch, AMarkedBoardIsLocatedBeforeThePickerCloses) {
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi"});
    const unsigned long window = fake.WaitReady();
    ASSERT_NE(window, 0u);
    prompts_.games = 1;
    AutoAppProfile unlocated = PseudoProfile(0);
    unlocated.name = u"Fake";
    StartLink(unlocated, gameplay::LINK_ENGINE, nullptr, 0); // not registered
    prompts_.link = session_.get();
    session_->OnPrimaryButton(); // 準備完了: nothing located yet
    EXPECT_EQ(session_->State(), 1);
    EXPECT_EQ(prompts_.pickerOpened, 1);

    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    desktop::ScreenRect w;
    ASSERT_TRUE(desk->WindowRect(window, w));
    // Cancel of the series length: the link stays where it was, and the board
    // is located again at the next try.
    prompts_.cancelSeries = true;
    session_->OnPickerDone({w.left + 40, w.top + 60, w.left + 440, w.top + 460});
    EXPECT_EQ(session_->State(), 1);
    EXPECT_EQ(prompts_.asked, 1);
    prompts_.cancelSeries = false;
    prompts_.pickerClosed = 0;
    session_->OnPickerDone({w.left + 40, w.top + 60, w.left + 440, w.top + 460});
    EXPECT_EQ(prompts_.pickerClosed, 1);
    EXPECT_EQ(prompts_.targetWhenClosed, desktop::WindowId(window)) << "located before the picker closed";
    EXPECT_EQ(session_->Profile().windowWidth, 480);
    EXPECT_EQ(session_->Profile().boardRect, (ProfileRect{40, 60, 440, 460}));
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 3; })) << "the game starts";
    session_->OnCloseButton();
}

// After the board was marked on the picker the link stays at the picker's step
// while the series length is asked and until the game starts; only Cancel of the
// series length after a new registration goes back to the start.
struct AfterPickerCase {
    const char* name;
    int mode;
    int profileIndex; // 0 not registered, 1 registered now
    bool cancelSeries;
    int settles; // the state the link settles in
};

void PrintTo(const AfterPickerCase& c, std::ostream* os) { *os << c.name; }

class LinkAfterPicker : public LinkMatch, public ::testing::WithParamInterface<AfterPickerCase> {};

TEST_P(LinkAfterPicker, TheLinkStaysAtThePickersStepUntilTheGameStarts) {
    const AfterPickerCase& c = GetParam();
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi"});
    const unsigned long window = fake.WaitReady();
    ASSERT_NE(window, 0u);
    prompts_.games = 1;
    prompts_.registerAs = 2;
    prompts_.cancelSeries = c.cancelSeries;
    int stateWhenAsked = -1;
    prompts_.onAsked = [&] { stateWhenAsked = session_->State(); };
    AutoAppProfile unlocated = PseudoProfile(0);
    unlocated.name = u"Fake";
    StartLink(unlocated, c.mode, nullptr, c.profileIndex);
    session_->OnPrimaryButton(); // 準備完了: nothing located yet
    ASSERT_EQ(session_->State(), 1);

    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    desktop::ScreenRect w;
    ASSERT_TRUE(desk->WindowRect(window, w));
    const size_t shownBefore = linkPanel_.states.size();
    session_->OnPickerDone({w.left + 40, w.top + 60, w.left + 440, w.top + 460});
    ASSERT_TRUE(RunUntil([&] { return session_->State() == c.settles; }));
    if (c.mode == gameplay::LINK_ENGINE)
        EXPECT_EQ(stateWhenAsked, 1) << "the series length is asked at the picker's step";
    else
        EXPECT_EQ(prompts_.asked, 0);
    // No other state showed on the way.
    const std::vector<int> shown(linkPanel_.states.begin() + static_cast<ptrdiff_t>(shownBefore),
                                 linkPanel_.states.end());
    if (c.settles == 1)
        EXPECT_TRUE(shown.empty());
    else
        EXPECT_EQ(shown.front(), c.settles);
    session_->OnCloseButton();
}

INSTANTIATE_TEST_SUITE_P(
    Flows, LinkAfterPicker,
    ::testing::Values(AfterPickerCase{"EngineUnregistered", gameplay::LINK_ENGINE, 0, false, 3},
                      AfterPickerCase{"EngineUnregisteredSeriesCancelled", gameplay::LINK_ENGINE, 0, true, 1},
                      AfterPickerCase{"EngineRegistered", gameplay::LINK_ENGINE, 1, false, 3},
                      AfterPickerCase{"EngineRegisteredSeriesCancelled", gameplay::LINK_ENGINE, 1, true, 0},
                      AfterPickerCase{"AssistUnregistered", gameplay::LINK_ASSIST, 0, false, 10},
                      AfterPickerCase{"AssistRegistered", gameplay::LINK_ASSIST, 1, false, 10}),
    [](const ::testing::TestParamInfo<AfterPickerCase>& p) { return std::string(p.param.name); });

TEST_F(LinkMatch, NewGameAfterAnAbortStopsTheGameAndReturnsToTheStart) {
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi", "--reply-ms", "300"});
    ASSERT_NE(fake.WaitReady(), 0u);
    prompts_.games = 1;
    StartLink(FakeProfile());
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 3 && session_->WatchRunning(); }));
    session_->OnStopKey();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 33; }));
    session_->OnSecondaryButton(); // "新規対局"
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 0; }));
    EXPECT_EQ(driver_->GetPlayState(), gameplay::PLAY_STOPPED);
    EXPECT_FALSE(session_->WatchRunning());
    EXPECT_FALSE(session_->InputBlocked());
    EXPECT_EQ(session_->GamesPlayed(), 0);
}

TEST_F(LinkMatch, TheRepeatSequenceIsRecordedOnceThenStartsTheNextGameAndIsStoredAtTheEnd) {
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi"});
    const unsigned long window = fake.WaitReady();
    ASSERT_NE(window, 0u);
    prompts_.games = 2;
    AutoAppProfile profile = FakeProfile();
    profile.repeatActions.clear();
    StartLink(profile);
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 5; }));
    EXPECT_EQ(linkPanel_.prompt, u"対局が終了しました。登録用再対局準備処理を行って下さい。");
    EXPECT_EQ(linkPanel_.primary, u"登録開始");
    EXPECT_FALSE(session_->InputBlocked());

    // "登録開始", the new game done by hand in the fake program, "登録終了".
    session_->OnPrimaryButton();
    EXPECT_EQ(session_->State(), 6);
    EXPECT_EQ(linkPanel_.primary, u"登録終了");
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    desk->Activate(window);
    ASSERT_TRUE(RunUntil([&] { return desk->ActiveWindow() == window; }));
    desk->Key('n', true);
    desk->Key('n', false);
    desk->Sync();
    EXPECT_EQ(fake.Expect("newgame"), "newgame");
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 3; }));
    const std::vector<AutoAppAction>& recorded = session_->Profile().repeatActions;
    ASSERT_FALSE(recorded.empty());
    // Kept without the end marker: a replay does not wait out the time the user
    // took to reach the panel.
    EXPECT_TRUE(
        std::none_of(recorded.begin(), recorded.end(), [](const AutoAppAction& a) { return a.kind == ACTION_END; }));
    EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(),
                            [](const AutoAppAction& a) { return a.kind == ACTION_KEY && a.x == 'N'; }));

    ASSERT_TRUE(RunUntil([&] { return session_->State() == 4; }));
    EXPECT_EQ(session_->GamesPlayed(), 2);
    EXPECT_EQ(registered_.size(), 2u);
    session_->OnSecondaryButton();
    EXPECT_EQ(prompts_.storedIndex, 2) << "the recorded sequence is stored when the link ends";
    EXPECT_EQ(prompts_.stored.repeatActions, recorded);
}

// A recording that grows past what a profile keeps stores nothing: the user is
// asked to record again.
TEST_F(LinkMatch, ARecordingTooLongToKeepIsAskedForAgain) {
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi"});
    const unsigned long window = fake.WaitReady();
    ASSERT_NE(window, 0u);
    prompts_.games = 2;
    AutoAppProfile profile = FakeProfile();
    profile.repeatActions.clear();
    StartLink(profile);
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 5; }));
    session_->OnPrimaryButton(); // 登録開始
    ASSERT_EQ(session_->State(), 6);
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    desk->Activate(window);
    ASSERT_TRUE(RunUntil([&] { return desk->ActiveWindow() == window; }));
    // Each tap is two actions: kMaxActions of them without the stop key.
    for (int tap = 0; tap < kMaxActions / 2; ++tap) {
        desk->Key('x', true);
        desk->Key('x', false);
    }
    desk->Sync();
    ASSERT_TRUE(RunUntil([&] { return session_->State() != 6; }));
    EXPECT_EQ(session_->State(), 5);
    EXPECT_EQ(linkPanel_.primary, u"登録開始");
    EXPECT_TRUE(session_->Profile().repeatActions.empty()) << "nothing is stored";
    EXPECT_EQ(std::count(events_.begin(), events_.end(), gameplay::LINK_NEXT_GAME), 1) << "the series waits";
    session_->OnCloseButton();
}

TEST_F(LinkMatch, ANextGameIsHeldBackWhileTheOtherProgramStillShowsTheOldBoard) {
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi"});
    const unsigned long window = fake.WaitReady();
    ASSERT_NE(window, 0u);
    prompts_.games = 2;
    AutoAppProfile profile = FakeProfile();
    profile.repeatActions = KeySequence('X'); // a key the program ignores
    StartLink(profile);
    session_->replayOptions.tries = 4; // the board stays old: no long look
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 50 || session_->State() == 4; }));
    ASSERT_EQ(session_->State(), 50);
    EXPECT_EQ(linkPanel_.prompt, u"対局アプリの開始局面を確認できません。次の処理を選択して下さい。");
    EXPECT_EQ(linkPanel_.primary, u"再確認");
    EXPECT_EQ(session_->GamesPlayed(), 1);
    EXPECT_EQ(registered_.size(), 1u);
    EXPECT_FALSE(session_->InputBlocked()) << "the user can act";
    EXPECT_FALSE(session_->WatchRunning());
    // Looked at again: still the old board.
    session_->OnPrimaryButton();
    EXPECT_EQ(session_->State(), 50);
    // The user starts the new game by hand and looks again: the series goes on.
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    ASSERT_TRUE(Activate(*desk, window));
    desk->Key('n', true);
    desk->Key('n', false);
    desk->Sync();
    ASSERT_EQ(fake.Expect("newgame"), "newgame");
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 3; })) << "the next game starts";
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 4; }));
    EXPECT_EQ(session_->GamesPlayed(), 2);
    EXPECT_EQ(registered_.size(), 2u);
}

TEST_F(LinkMatch, AWindowOverTheBoardStopsTheGameInsteadOfTakingTheClick) {
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi"});
    const unsigned long window = fake.WaitReady();
    ASSERT_NE(window, 0u);
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    desktop::ScreenRect w;
    ASSERT_TRUE(desk->WindowRect(window, w));
    prompts_.games = 1;
    StartLink(FakeProfile());
    // An invisible window kept above the others over the whole board: the board
    // is seen as it is, but a click there would go to that window.
    auto cover = std::make_unique<xtest::OwnWindow>(server_.Display(), w.left + 40, w.top + 60, w.left + 440,
                                                    w.top + 460, false);
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 33 || session_->State() == 4; }));
    ASSERT_EQ(session_->State(), 33);
    EXPECT_EQ(linkPanel_.prompt, u"対局を中断しました。次の処理を選択して下さい。");
    EXPECT_FALSE(session_->InputBlocked());
    EXPECT_EQ(session_->AppBoard().GetDiscCount(COLOR_BLACK) + session_->AppBoard().GetDiscCount(COLOR_WHITE), 4)
        << "nothing was played";
    // The board cleared, the game goes on and the move is entered.
    cover.reset();
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->AppBoard().GetDiscCount(COLOR_BLACK) > 2; }));
    EXPECT_EQ(fake.Expect("move"), "move " + std::to_string(driver_->Game().GetHistory()[0] & 0x7F) + " 1");
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 4 || session_->State() == 33; }));
    EXPECT_EQ(session_->State(), 4);
    EXPECT_EQ(registered_.size(), 1u);
}

TEST_F(LinkMatch, AssistPlayFollowsTheUsersGameAndAnAbortedGameIsCounted) {
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi"});
    const unsigned long window = fake.WaitReady();
    ASSERT_NE(window, 0u);
    StartLink(FakeProfile(), gameplay::LINK_ASSIST);
    std::vector<int> analysed;
    driver_->DesktopLink().analysisSink = [&](int moveIndex, int) { analysed.push_back(moveIndex); };
    session_->OnPrimaryButton();
    EXPECT_EQ(prompts_.asked, 0) << "no series in assist play";
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 10; }));
    EXPECT_FALSE(session_->InputBlocked()) << "the user plays";
    EXPECT_FALSE(session_->CursorParked());
    EXPECT_EQ(linkPanel_.primary, u"情報表示");
    EXPECT_EQ(linkPanel_.secondary, u"対局中止");

    // The user's move F5 in the fake program, and its answer, reach the driver.
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    TargetProfile target;
    target.windowTitle = u"Fake Reversi";
    target.windowWidth = 480;
    target.windowHeight = 520;
    target.boardRect = {40, 60, 440, 460};
    TargetWindow user(*desk, target);
    ASSERT_EQ(user.Find(false, COLOR_WHITE, false), TargetCheck::Found);
    ASSERT_TRUE(RunUntil([&] { return user.ActivateOnce(); }));
    ASSERT_TRUE(user.ClickSquare(5, 4));
    EXPECT_EQ(fake.Expect("move 37 1"), "move 37 1");
    ASSERT_TRUE(RunUntil([&] { return driver_->MovesPlayed() >= 2; }));
    EXPECT_EQ(driver_->Game().GetHistory()[0] & 0x7F, 37);
    // The position after the program's answer is analysed for the user's turn.
    ASSERT_TRUE(RunUntil([&] { return std::find(analysed.begin(), analysed.end(), 2) != analysed.end(); }));

    // "対局中止": the game stops here and counts as aborted.
    session_->OnSecondaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 4; }));
    EXPECT_EQ(session_->Aborted(), 1);
    EXPECT_EQ(session_->Wins() + session_->Losses() + session_->Draws(), 0);
    EXPECT_NE(linkPanel_.prompt.find(u"対局中止"), std::u16string::npos);
    EXPECT_EQ(registered_.size(), 1u);
    EXPECT_NE(registered_[0].find(u"(Assist)"), std::u16string::npos);
    EXPECT_EQ(driver_->GetPlayState(), gameplay::PLAY_STOPPED);
}

// The pause before the new game's key is replayed is longer than the label's
// blinking period: the label keeps the stop key's text through it, and blinks
// again once the next game runs.
TEST_F(LinkMatch, TheLabelHoldsTheStopKeyWhileANewGameIsReplayed) {
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi"});
    ASSERT_NE(fake.WaitReady(), 0u);
    prompts_.games = 2;
    StartLink(FakeProfile());
    session_->settleMs = 2500;
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 4; }));

    const auto& labels = linkPanel_.labels;
    const auto replaying = [](int state) { return state == 7 || state == 19 || state == 24; };
    size_t inReplay = 0;
    for (const auto& [state, text] : labels) {
        if (!replaying(state)) continue;
        ++inReplay;
        EXPECT_EQ(text, u"中断: ESCキー") << "state " << state;
    }
    EXPECT_GE(inReplay, 1u);
    const auto newGame = std::find_if(labels.begin(), labels.end(), [](const auto& l) { return l.first == 7; });
    ASSERT_NE(newGame, labels.end());
    EXPECT_TRUE(std::any_of(newGame, labels.end(),
                            [](const auto& l) { return l.first == 3 && l.second == u"自動対局中"; }))
        << "the second game blinks again";
}

// Every habit of real reversi programs at once: flips turned over in steps, a pass
// shown as a banner over the board that waits for a click, shaded discs on a
// textured board. Both sides pass once in each game. In the first game the user
// records how each banner is clicked away; in the second the link replays those
// recordings itself, and the next game is started by its key.
TEST_F(LinkMatch, ASeriesIsPlayedOnAProgramThatAnimatesShadesAndShowsItsPassesAsBanners) {
    // Black (this program) to move: B F6, W F3, black passes, W F8, B E7, white
    // passes, B G8 (or E7 and G8 the other way round), 55-9.
    const char* cells = "XXXXXXXOXXXXXXXOXXXXX.XXXXOXXXXXXXXXXOXXOOXXX.XXXXXX.XXXXXXX..XX";
    BoardCells start{};
    for (int sq = 0; sq < 64; ++sq) start[sq] = cells[sq] == 'X' ? COLOR_BLACK : cells[sq] == 'O' ? COLOR_WHITE : 0;
    xtest::Backdrop backdrop(server_.Display());
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi", "--animate-ms", "450", "--banner", "1",
                                                "--banner-on-signal", "1", "--gradient", "1", "--grid", "1",
                                                "--report-clicks", "1", "--start", cells, "--start-side", "1"});
    const unsigned long window = fake.WaitReady();
    ASSERT_NE(window, 0u);
    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    prompts_.games = 2;
    AutoAppProfile profile = FakeProfile();
    profile.humanPassActions.clear(); // recorded in the first game
    profile.appPassActions.clear();
    pacedByTheOtherProgram_ = true;
    StartLink(profile, gameplay::LINK_ENGINE, &start);
    session_->settleMs = 1000;
    std::vector<int> engineMoves;
    driver_->DesktopLink().engineMoveSink = [&](int square, int, int, int) { engineMoves.push_back(square); };
    // The fake program's lines, kept for the checks at the end; expect looks
    // through those it has not looked at yet, then waits for more.
    std::vector<std::string> lines;
    size_t looked = 0;
    auto expect = [&](const std::string& wanted) {
        for (;;) {
            while (looked < lines.size())
                if (lines[looked++] == wanted) return true;
            std::string line = fake.NextLine();
            if (line.empty()) return false;
            lines.push_back(line);
        }
    };
    // The program puts its pass banner up only when told, once the link has seen
    // the move before the pass and stands in one of its pass states: a banner
    // that came sooner would cover that move before the link could read it (the
    // link waits for a move's picture to hold still), which a program slowed down
    // by a loaded machine or a sanitizer would otherwise do.
    auto count = [&](const char* prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    long bannersLetUp = 0;
    auto letTheBannerUp = [&] {
        if (bannersLetUp > count("pass ")) return;
        fake.Signal();
        ++bannersLetUp;
    };
    // A recorded pass is replayed a pause after the link sees the pass, as it was
    // recorded: the link's clock waits in those states until the program has put
    // its banner up, so that the program is met at the point the recording was made.
    holdClock_ = [&] {
        for (std::string line = fake.NextLine(0); !line.empty(); line = fake.NextLine(0)) lines.push_back(line);
        const int state = session_->State();
        if (state != 19 && state != 24) return false;
        letTheBannerUp();
        return count("banner ") == count("pass ");
    };
    session_->OnPrimaryButton();

    // Each pass of the first game: the link asks for the recording ("登録開始"), the
    // user clicks the banner in the middle of the board away, "登録終了".
    struct Pass {
        int recordState;
        const char* banner;
        const char* passed;
    } passes[] = {{17, "banner 1", "pass 1"}, {22, "banner 2", "pass 2"}};
    for (const Pass& pass : passes) {
        ASSERT_TRUE(RunUntil([&] { return session_->State() == pass.recordState; }))
            << "stands in state " << session_->State();
        letTheBannerUp();
        ASSERT_TRUE(expect(pass.banner));
        session_->OnPrimaryButton();
        ASSERT_EQ(session_->State(), pass.recordState + 1);
        desktop::ScreenRect w;
        ASSERT_TRUE(desk->WindowRect(window, w));
        desk->MoveCursor(w.left + 240, w.top + 260);
        desk->Button(desktop::MouseButton::Left, true);
        desk->Button(desktop::MouseButton::Left, false);
        desk->Sync();
        ASSERT_TRUE(expect(pass.passed));
        session_->OnPrimaryButton();
        ASSERT_TRUE(RunUntil([&] { return session_->State() == 3; }));
    }
    const std::vector<AutoAppAction> recorded[] = {session_->Profile().humanPassActions,
                                                   session_->Profile().appPassActions};
    for (const std::vector<AutoAppAction>& sequence : recorded)
        EXPECT_EQ(std::count_if(sequence.begin(), sequence.end(),
                                [](const AutoAppAction& a) { return a.kind == ACTION_MOUSE; }),
                  2)
            << "the press and the release on the banner, nothing else";

    // The second game passes by the recordings.
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 4; })) << "stands in state " << session_->State();
    EXPECT_EQ(session_->GamesPlayed(), 2);
    EXPECT_EQ(session_->Wins(), 2);
    EXPECT_EQ(session_->Aborted(), 0);
    ASSERT_EQ(registered_.size(), 2u);
    int black = 0, white = 0;
    session_->AppBoard().GetDiscCounts(&black, &white);
    EXPECT_EQ(black, 55);
    EXPECT_EQ(white, 9);

    // What the fake program saw: each game's moves, both banners clicked away each
    // time, and presses on its board only where the engine moved.
    ASSERT_TRUE(expect("newgame"));
    ASSERT_TRUE(expect("end"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "banner 1"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "banner 2"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "pass 1"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "pass 2"), 2);
    for (const std::string& line : lines) {
        if (line.rfind("click ", 0) != 0) continue;
        const int square = std::stoi(line.substr(6));
        EXPECT_NE(std::find(engineMoves.begin(), engineMoves.end(), square), engineMoves.end())
            << "a press on " << square << " that no engine move asked for";
    }
    EXPECT_EQ(backdrop.Presses(), 0) << "no click went past the program's window";
}

// ESC in the pause before a pass is confirmed, recorded or replayed (the other
// program shows its pass meanwhile): the stop wins, and the link waits in 33 for
// 対局継続, which takes the pass up where it stood. Black (the engine) has one move,
// E4; white has none after it and passes, then black plays G6.
struct PausedPassCase {
    const char* name;
    int passMode;     // the other program's pass handled by hand (0) or by a sequence (1)
    bool recorded;    // the sequence is recorded already
    unsigned escAtMs; // into the pause of 2 s
    int takenUpIn;    // the state 対局継続 goes to
};

void PrintTo(const PausedPassCase& c, std::ostream* os) { *os << c.name; }

class LinkPausedPass : public LinkMatch, public ::testing::WithParamInterface<PausedPassCase> {};

TEST_P(LinkPausedPass, EscapeInThePauseBeforeAPassStopsTheLinkThere) {
    const PausedPassCase& c = GetParam();
    const char* cells = "XOXXXXXXXXXXXXXOOXXOXXXXXXXO.XXXXXXXXOXOXXXXXX.XXXXXXOXXXXXX.XXX";
    const BoardCells start = CellsOf(cells);
    xtest::FakeReversi fake(server_.Display(),
                            {"--title", "Fake Reversi", "--start", cells, "--start-side", "1", "--report-clicks", "1"});
    ASSERT_NE(fake.WaitReady(), 0u);
    prompts_.games = 1;
    AutoAppProfile profile = FakeProfile();
    profile.appPassMode = c.passMode;
    profile.appPassActions.clear();
    if (c.recorded) {
        // The sequence presses A1 (a disc: the program only tells of the press).
        AutoAppAction press;
        press.kind = ACTION_MOUSE;
        press.message = 513;
        press.x = 40 + 25;
        press.y = 60 + 25;
        AutoAppAction release = press;
        release.message = 514;
        profile.appPassActions = {press, release};
    }
    StartLink(profile, gameplay::LINK_ENGINE, &start);
    session_->settleMs = 2000;
    HeldLink held(*session_);
    driver_->DesktopLink().Attach(&held, &start, COLOR_BLACK);
    session_->OnPrimaryButton();

    // E4 reaches the other board; white has no move, and the driver asks for the pass.
    ASSERT_TRUE(RunUntil([&] { return held.passesHeld == 1 && session_->AppBoard().GetCell(4, 3) == COLOR_BLACK; }));
    ASSERT_EQ(session_->State(), 3);
    const uint64_t pause = loop_.NowMs();
    session_->RequestPass();
    ASSERT_TRUE(RunUntil([&] { return loop_.NowMs() >= pause + c.escAtMs; }));
    session_->OnStopKey();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 33; }));
    ASSERT_TRUE(RunUntil([&] { return loop_.NowMs() >= pause + 3000; }));
    EXPECT_EQ(session_->State(), 33) << "the stop wins over the end of the pause";
    EXPECT_EQ(linkPanel_.primary, u"対局継続");
    EXPECT_FALSE(session_->InputBlocked());

    // The fake program's lines while the link goes on (for a minute of its clock:
    // a link that stands still says nothing more).
    std::vector<std::string> lines;
    auto told = [&](const std::string& wanted) {
        return RunUntilOr(60000, [&] {
            for (std::string line = fake.NextLine(0); !line.empty(); line = fake.NextLine(0)) lines.push_back(line);
            return std::find(lines.begin(), lines.end(), wanted) != lines.end();
        });
    };

    // 対局継続: the pass is taken up.
    session_->OnPrimaryButton();
    if (c.takenUpIn == 24) {
        // The sequence replayed, the game goes on: the engine's G6 after the press.
        ASSERT_TRUE(told("move 46 1"));
        EXPECT_NE(std::find(lines.begin(), lines.end(), "click 0"), lines.end()) << "the sequence was replayed";
    } else {
        EXPECT_EQ(session_->State(), c.takenUpIn);
        EXPECT_FALSE(session_->InputBlocked()) << "the user acts in the other program";
        if (c.takenUpIn == 22) {
            EXPECT_EQ(linkPanel_.primary, u"登録開始");
            session_->OnCloseButton();
            return;
        }
        // 処理完了 once the user has confirmed it there.
        EXPECT_EQ(linkPanel_.primary, u"処理完了");
        session_->OnPrimaryButton();
        EXPECT_EQ(session_->State(), 3);
        EXPECT_TRUE(session_->InputBlocked());
    }
    EXPECT_TRUE(session_->WatchRunning()) << "ESC is watched again";
    ASSERT_TRUE(told("move 46 1")) << "the engine's G6 is entered";
    EXPECT_TRUE(RunUntilOr(60000, [&] { return session_->AppBoard().GetCell(6, 5) == COLOR_BLACK; }))
        << "and seen: the watcher compares again";
    session_->OnCloseButton();
}

INSTANTIATE_TEST_SUITE_P(Passes, LinkPausedPass,
                         ::testing::Values(PausedPassCase{"ByHandEarly", 0, false, 500, 21},
                                           PausedPassCase{"ByHandLate", 0, false, 1900, 21},
                                           PausedPassCase{"ToRecordEarly", 1, false, 500, 22},
                                           PausedPassCase{"ToRecordLate", 1, false, 1900, 22},
                                           PausedPassCase{"ReplayedEarly", 1, true, 500, 24},
                                           PausedPassCase{"ReplayedLate", 1, true, 1900, 24}),
                         [](const ::testing::TestParamInfo<PausedPassCase>& p) { return std::string(p.param.name); });

// The game's end reaches the other board, and ESC comes before the link has counted
// it: the stop wins, and 対局継続 counts the game and ends the series. Black's one
// move A1 fills the board.
TEST_F(LinkMatch, AGameThatEndedAsItWasStoppedIsCountedWhenItGoesOn) {
    const char* cells = ".OXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
    const BoardCells start = CellsOf(cells);
    const struct {
        const char* how;
        bool key; // pressed as the user does (the key watch sees it), or the stop alone
    } rows[] = {{"the key", true}, {"the stop", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi", "--start", cells, "--start-side", "1"});
        ASSERT_NE(fake.WaitReady(), 0u);
        prompts_.games = 1;
        registered_.clear();
        StartLink(FakeProfile(), gameplay::LINK_ENGINE, &start);
        HeldLink held(*session_);
        driver_->DesktopLink().Attach(&held, &start, COLOR_BLACK);
        session_->OnPrimaryButton();
        ASSERT_TRUE(RunUntil([&] { return held.endsHeld == 1 && session_->AppBoard().GetSideToMove() == 0; }));
        ASSERT_EQ(session_->State(), 3);
        if (row.key) {
            auto desk = desktop::Desktop::Open(server_.Display());
            ASSERT_TRUE(desk);
            ASSERT_TRUE(RunUntil([&] { return session_->KeysTaken(); }));
            desk->Key(0xFF1B, true);
            desk->Key(0xFF1B, false);
            desk->Sync();
        } else {
            session_->OnStopKey();
        }
        ASSERT_TRUE(RunUntil([&] { return session_->State() == 33; }));
        session_->GameOver();
        const uint64_t stopped = loop_.NowMs();
        ASSERT_TRUE(RunUntil([&] { return loop_.NowMs() >= stopped + 3000; }));
        EXPECT_EQ(session_->State(), 33) << "the stop wins";
        EXPECT_TRUE(registered_.empty());

        session_->OnPrimaryButton(); // 対局継続
        EXPECT_TRUE(RunUntilOr(60000, [&] { return session_->State() == 4; }))
            << "the game is counted and the series ends";
        EXPECT_EQ(session_->Wins(), 1);
        EXPECT_EQ(registered_.size(), 1u);
        session_->OnCloseButton();
        session_.reset();
        driver_->StopGame();
    }
}

// The state buttons while what they asked for is under way: a new game asked of the
// view (the sides and the series are set up for it), and 新規対局 after a stop (the
// game is being stopped). A press then changes nothing of it.
TEST_F(LinkMatch, AButtonPressedWhileItsStepIsUnderWayChangesNothing) {
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi", "--reply-ms", "300"});
    ASSERT_NE(fake.WaitReady(), 0u);
    prompts_.games = 1;
    StartLink(FakeProfile());

    // 準備完了, then 手番変更 before the view has started the game.
    session_->OnPrimaryButton();
    session_->OnSecondaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 3; }));
    EXPECT_EQ(std::count(events_.begin(), events_.end(), gameplay::LINK_SIDES_SWAPPED), 0);
    EXPECT_EQ(session_->AppSide(), COLOR_WHITE);
    EXPECT_EQ(driver_->GetSelectedPlayer(COLOR_BLACK), &computer_) << "the engine plays black as the game was set up";
    EXPECT_TRUE(linkPanel_.buttonsEnabled);

    // ESC, then 新規対局 and at once 対局継続.
    ASSERT_TRUE(RunUntil([&] { return session_->WatchRunning(); }));
    session_->OnStopKey();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 33; }));
    prompts_.cancelSeries = true;
    session_->OnSecondaryButton();
    session_->OnPrimaryButton();
    const uint64_t pressed = loop_.NowMs();
    ASSERT_TRUE(RunUntil([&] { return loop_.NowMs() >= pressed + 1000; }));
    EXPECT_EQ(session_->State(), 0);
    EXPECT_FALSE(session_->WatchRunning()) << "no key watch goes on at the start";
    EXPECT_FALSE(session_->InputBlocked());
    EXPECT_EQ(driver_->GetPlayState(), gameplay::PLAY_STOPPED);
    session_->OnCloseButton();
}

// Assist play blocks the user's input at the end of a game as engine play does: the
// keyboard and the mouse are held while the game is counted, and given back after.
// The user's A1 in the fake program fills the board.
TEST_F(LinkMatch, AssistPlayHoldsTheInputWhileItsGameIsCounted) {
    const char* cells = ".OXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
    const BoardCells start = CellsOf(cells);
    xtest::FakeReversi fake(server_.Display(), {"--title", "Fake Reversi", "--start", cells, "--start-side", "1"});
    ASSERT_NE(fake.WaitReady(), 0u);
    StartLink(FakeProfile(), gameplay::LINK_ASSIST, &start);
    // The game is counted, then learned: the link waits in 34 until the learning ends.
    std::function<void()> learned;
    driver_->DesktopLink().learnLinkedGame = [&](const gameplay::LinkResultInfo&, std::function<void()> after) {
        learned = std::move(after);
        return true;
    };
    session_->OnPrimaryButton();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 10; }));

    auto desk = desktop::Desktop::Open(server_.Display());
    ASSERT_TRUE(desk);
    TargetProfile target;
    target.windowTitle = u"Fake Reversi";
    target.windowWidth = 480;
    target.windowHeight = 520;
    target.boardRect = {40, 60, 440, 460};
    TargetWindow user(*desk, target);
    ASSERT_EQ(user.Find(false, COLOR_WHITE, false), TargetCheck::Found);
    ASSERT_TRUE(RunUntil([&] { return user.ActivateOnce(); }));
    ASSERT_TRUE(user.ClickSquare(0, 0));
    ASSERT_TRUE(RunUntil([&] { return learned != nullptr; }));
    EXPECT_EQ(session_->State(), 34);
    EXPECT_TRUE(session_->InputBlocked());

    // Whether another program can take the keyboard or the mouse now.
    const std::unique_ptr<Display, int (*)(Display*)> other(XOpenDisplay(server_.Display().c_str()), XCloseDisplay);
    ASSERT_NE(other.get(), nullptr);
    auto heldElsewhere = [&] {
        Display* dpy = other.get();
        const int keyboard =
            XGrabKeyboard(dpy, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (keyboard == GrabSuccess) XUngrabKeyboard(dpy, CurrentTime);
        const int pointer = XGrabPointer(dpy, DefaultRootWindow(dpy), False, ButtonPressMask, GrabModeAsync,
                                         GrabModeAsync, None, None, CurrentTime);
        if (pointer == GrabSuccess) XUngrabPointer(dpy, CurrentTime);
        XSync(dpy, False);
        return keyboard == AlreadyGrabbed && pointer == AlreadyGrabbed;
    };
    // (The watch takes the keyboard on its own thread, a moment after it starts.)
    EXPECT_TRUE(RunUntilOr(10000, heldElsewhere)) << "the user's keyboard and mouse are held";

    learned();
    ASSERT_TRUE(RunUntil([&] { return session_->State() == 4; }));
    EXPECT_FALSE(session_->InputBlocked());
    EXPECT_TRUE(RunUntilOr(10000, [&] { return !heldElsewhere(); })) << "and given back";
    session_->OnSecondaryButton();
}

} // namespace
} // namespace desktoplink
