// The program's main window on an empty home folder, offscreen: the first-run
// install, a game against the engine played by clicks on the board through the
// real view, take-back, and the close sequence with its exit save; then a second
// start on the same folders.
#include <gtest/gtest.h>

#include <fstream>

#include <QCoreApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Kestrivandole/KestrivandoleApp.h"
#include "game/document/DataPaths.h"
#include "game/document/OptionFile.h"
#include "game/graphics/qt/Raster.h"
#include "platform/base/OwnerLoop.h"
#include "platform/base/Path.h"
#include "platform/media/AudioDevice.h"
#include "platform/ui/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/ReversiHash.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

// Whether every square of the board window shows what the game holds.
bool BoardShowsGame(CWndBoard& board, const gameplay::GameDriver& driver) {
    BoardCells cells;
    driver.Game().GetCells(cells);
    for (int i = 0; i < 64; ++i) {
        const int code = board.GetSquare(i);
        const int shown = code == SQUARE_BLACK || code == SQUARE_BLACK_LAST   ? COLOR_BLACK
                          : code == SQUARE_WHITE || code == SQUARE_WHITE_LAST ? COLOR_WHITE
                          : code == SQUARE_EMPTY                              ? 0
                                                                              : -1;
        if (shown != cells[i]) return false;
    }
    return true;
}

bool HumanToMove(const gameplay::GameDriver& d) {
    return d.GetPlayState() == gameplay::PLAY_HUMAN && d.SideToMove() == COLOR_BLACK;
}

TEST(MainWindow, FirstRunGameByClicksTakeBackAndExitSaveThenSecondStart) {
    TempHome home;
    ui::FakeClock clock;
    ui::SetClock(&clock);
    const fs::path engineData = home.Root() / "data/KestrivandolePro/ReversiEngine";
    fs::path resumeFile;
    KestrivandoleApp::Settings settings;
    settings.workers = 2;
    settings.showSplash = false;
    int movesAtExit = 0;
    std::set<std::string> installed;
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(settings));
        EXPECT_GT(app.InstalledFiles(), 0);
        EXPECT_TRUE(fs::exists(engineData / "Eval0.zke"));
        EXPECT_TRUE(app.Document().engineStarted);
        // A first start offers the three shipped computer players between the user
        // and the neutral player. White's computer of the test is added as the
        // player command would, and chosen.
        const std::vector<CPlayer*>& first = app.Document().selectable;
        ASSERT_EQ(first.size(), 5u);
        EXPECT_EQ(first[0]->kind, PLAYER_HUMAN);
        for (size_t i = 1; i < 4; ++i) EXPECT_EQ(first[i]->kind, PLAYER_COMPUTER) << i;
        EXPECT_EQ(first[4]->kind, PLAYER_NEUTRAL);
        const int computer = AddComputerPlayer(app);
        ASSERT_EQ(computer, 1);
        app.View().ChoosePlayers(0, computer);
        installed = home.Files();

        gameplay::GameDriver& driver = app.View().Driver();
        CWndBoard& board = app.View().Board();
        ASSERT_TRUE(RunUntil(clock, [&] { return board.CellSize() > 0 && !board.Rendering(); }));
        app.Frame().UpdateCommandUI();
        EXPECT_TRUE(app.Frame().IsCommandEnabled(kestrivandole::ID_GAME_NEW));
        EXPECT_FALSE(app.Frame().IsCommandEnabled(kestrivandole::ID_VIEW_NET_PANEL));
        EXPECT_FALSE(app.Frame().IsCommandEnabled(kestrivandole::ID_GAME_UNDO));

        app.Frame().Trigger(kestrivandole::ID_GAME_NEW);
        for (int turn = 0; turn < 4; ++turn) {
            ASSERT_TRUE(RunUntil(clock, [&] { return HumanToMove(driver) || driver.Series().games > 0; }));
            if (driver.Series().games > 0) break;
            const int before = driver.MovesPlayed();
            const int square = LegalMove(driver);
            ASSERT_GE(square, 0);
            ClickSquare(board, square);
            // The click plays the move on the board, and the engine answers.
            ASSERT_TRUE(RunUntil(clock, [&] { return driver.MovesPlayed() > before; }));
            BoardCells cells;
            driver.Game().GetCells(cells);
            EXPECT_NE(cells[square], 0) << "square " << square;
            ASSERT_TRUE(RunUntil(clock, [&] { return driver.MovesPlayed() >= before + 2 || HumanToMove(driver); }));
        }
        ASSERT_TRUE(RunUntil(clock, [&] { return HumanToMove(driver); }));
        // After the window's resizes the board is drawn at its final size again and
        // shows the game's position.
        ASSERT_TRUE(RunUntil(clock, [&] { return !board.StretchMode() && !board.Rendering(); }));
        EXPECT_EQ(board.CellSize(), board.GetClientRect().Width() / 10);
        // The window holds the canvas exactly: no spare strip keeps an older picture.
        EXPECT_EQ(board.GetClientRect().Width(), 10 * board.CellSize());
        EXPECT_EQ(board.GetClientRect().Height(), 10 * board.CellSize());
        EXPECT_TRUE(BoardShowsGame(board, driver));
        const int played = driver.MovesPlayed();
        EXPECT_GE(played, 8);
        app.Frame().UpdateCommandUI();
        ASSERT_TRUE(app.Frame().IsCommandEnabled(kestrivandole::ID_GAME_UNDO));
        app.Frame().Trigger(kestrivandole::ID_GAME_UNDO);
        ASSERT_TRUE(RunUntil(clock, [&] { return HumanToMove(driver); }));
        EXPECT_EQ(driver.MovesPlayed(), played - 2);
        movesAtExit = driver.MovesPlayed();
        resumeFile = fs::path(app.Document().Path(DATAPATH_SETUP, 7));

        // The close box: the resume question is answered yes, the game is saved.
        ui::test::PushModalResult(ui::IDYES);
        app.Frame().Widget()->close();
        EXPECT_TRUE(app.Closed());
        app.Stop();
    }
    EXPECT_TRUE(fs::exists(resumeFile)) << resumeFile;
    std::set<std::string> added;
    for (const std::string& f : home.Files())
        if (!installed.count(f)) added.insert(f);
    // The exit save writes the resume game and the history, nothing else.
    ASSERT_FALSE(added.empty());
    for (const std::string& f : added) EXPECT_TRUE(f.find("Setup/") != std::string::npos) << f;

    // A second start installs nothing and takes the game up where it was left.
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(settings));
        EXPECT_EQ(app.InstalledFiles(), 0);
        gameplay::GameDriver& driver = app.View().Driver();
        ASSERT_TRUE(RunUntil(clock, [&] { return !driver.RecordLoadRunning(); }));
        EXPECT_EQ(driver.MovesPlayed(), movesAtExit);
        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        app.Stop();
    }
    ui::test::ClearModalScript();
    ui::SetClock(nullptr);
}

// A game with the computer as black and the user as white, kept at the close:
// the next start shows the same two players in the panel's boxes as the game it
// restored (and plays them).
TEST(MainWindow, TheRestoredGameKeepsItsPlayersInThePanelBoxes) {
    TempHome home("players");
    ui::FakeClock clock;
    ui::SetClock(&clock);
    KestrivandoleApp::Settings settings;
    settings.workers = 2;
    settings.showSplash = false;
    int computer = -1;
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(settings));
        const std::vector<CPlayer*>& players = app.Document().selectable;
        computer = AddComputerPlayer(app);
        ASSERT_GT(computer, 0);
        ASSERT_EQ(players[0]->kind, PLAYER_HUMAN);
        gameplay::GameDriver& driver = app.View().Driver();
        app.View().ChoosePlayers(computer, 0);
        app.Frame().Trigger(kestrivandole::ID_GAME_NEW);
        ASSERT_TRUE(RunUntil(clock, [&] {
            return driver.GetPlayState() == gameplay::PLAY_HUMAN && driver.SideToMove() == COLOR_WHITE;
        }));
        ui::test::PushModalResult(ui::IDYES); // keep the game
        app.Frame().Widget()->close();
        EXPECT_TRUE(app.Closed());
        app.Stop();
    }
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(settings));
        gameplay::GameDriver& driver = app.View().Driver();
        ASSERT_TRUE(RunUntil(clock, [&] { return !driver.RecordLoadRunning(); }));
        ASSERT_GE(driver.MovesPlayed(), 1);
        EXPECT_EQ(driver.SelectedIndex(COLOR_BLACK), computer);
        EXPECT_EQ(driver.SelectedIndex(COLOR_WHITE), 0);
        EXPECT_EQ(app.View().Info().GetSelectedPlayer(COLOR_BLACK), computer);
        EXPECT_EQ(app.View().Info().GetSelectedPlayer(COLOR_WHITE), 0);
        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        app.Stop();
    }
    ui::test::ClearModalScript();
    ui::SetClock(nullptr);
}

TEST(MainWindow, StartRemovesPartialCopiesOfInterruptedSaves) {
    TempHome home("partial");
    ui::FakeClock clock;
    ui::SetClock(&clock);
    const fs::path engine = home.Root() / "data/KestrivandolePro/ReversiEngine";
    const fs::path setup = home.Root() / "config/KestrivandolePro/Setup";
    fs::create_directories(engine);
    fs::create_directories(setup);
    const fs::path leftovers[] = {engine / "Book0.zkb.AbCdEf~", setup / "LocalProp.zkl.Xy12Ab~"};
    const fs::path kept = engine / "Book0.zkb.backup";
    for (const fs::path& p : leftovers) std::ofstream(p) << "cut off";
    std::ofstream(kept) << "the user's";
    KestrivandoleApp::Settings settings;
    settings.workers = 1;
    settings.showSplash = false;
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(settings));
        for (const fs::path& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
        EXPECT_TRUE(fs::exists(kept));
        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        app.Stop();
    }
    ui::test::ClearModalScript();
    ui::SetClock(nullptr);
}

// Saves options for the next start: the start-up sound, the start-up phrase and
// the splash as given; a quiet close.
void SaveStartUpOptions(KestrivandoleApp::Settings settings, bool sound, bool phrase, bool splash) {
    settings.showSplash = false;
    settings.startupFile.clear();
    KestrivandoleApp app;
    ASSERT_TRUE(app.Start(settings));
    auto& doc = app.Document();
    doc.options.soundEvents[0] = sound ? 1 : 0;
    doc.options.voiceEvents[0] = phrase ? 1 : 0;
    doc.options.visualSwitches[0] = splash ? 1 : 0;
    doc.options.soundEvents[5] = 0;
    doc.options.voiceEvents[5] = 0;
    doc.options.visualSwitches[6] = 0;
    ASSERT_EQ(SaveOptionFile(doc.Path(DATAPATH_SETUP, 1), nullptr, doc.options, doc.human), 0);
    app.LocalProp().soundOn = 1;
    app.LocalProp().voiceOn = 1;
    // The panel floats: a window of its own, which must wait for the start too.
    if (!app.View().Info().IsFloating()) app.View().Info().SetFloating(false);
    ui::ProcessUntilIdle();
    ui::test::PushModalResult(ui::IDNO);
    app.Close();
    app.Stop();
    ui::test::ClearModalScript();
}

// The view painted and the start-up over: the start-up phrase comes half a
// second later, not a millisecond earlier.
void ExpectStartUpPhraseInHalfASecond(KestrivandoleApp& app, ui::FakeClock& clock) {
    ASSERT_TRUE(app.View().Painted());
    clock.Advance(499);
    ui::ProcessUntilIdle();
    EXPECT_TRUE(app.Sounds().SpokenTexts().empty());
    clock.Advance(1);
    ui::ProcessUntilIdle();
    EXPECT_EQ(app.Sounds().SpokenTexts().size(), 1u);
}

// The start-up phrase is spoken half a second after the main window's first
// paint, not with the start.
TEST(MainWindow, TheStartUpPhraseComesHalfASecondAfterTheFirstPaint) {
    TempHome home("startphrase");
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    const KestrivandoleApp::Settings settings = TestAppSettings();
    ASSERT_NO_FATAL_FAILURE(SaveStartUpOptions(settings, false, true, false));
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(settings));
        if (app.Sounds().VoiceNames().empty()) {
            app.Stop();
            EndScriptedTest();
            GTEST_SKIP() << "no speech voice on this system";
        }
        EXPECT_TRUE(app.Sounds().SpokenTexts().empty()) << "nothing is spoken before the window is painted";
        for (int round = 0; round < 1000 && !app.View().Painted(); ++round) ui::ProcessUntilIdle();
        ExpectStartUpPhraseInHalfASecond(app, clock);
        // Once only.
        clock.Advance(2000);
        ui::ProcessUntilIdle();
        EXPECT_EQ(app.Sounds().SpokenTexts().size(), 1u);
        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        app.Stop();
    }
    EndScriptedTest();
}

// With the start-up sound on, the splash stands while the sound plays and goes
// after it (or after the design's pause for it), with the loop running meanwhile
// and the main window not yet shown;
// without a splash the start waits for the sound the same way. The file named on
// the command line is opened, and its failure told, only once the wait is over,
// and the start-up phrase comes half a second after that; a program closed under
// the splash opens nothing and says nothing.
TEST(MainWindow, TheSplashStandsWhileTheStartUpSoundPlays) {
    const char* server = std::getenv("KS_TEST_PULSE_SERVER");
    if (!server || !*server) GTEST_SKIP() << "no private sound server: scripts/test starts one (KS_TEST_PULSE_SERVER)";
    platform::media::SetAudioServer(server);
    TempHome home("startsound");
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    KestrivandoleApp::Settings settings = TestAppSettings();
    const std::u16string missing = platform::ProgramPath((home.Root() / "missing game.zkg").string());
    settings.startupFile = missing;
    auto warnings = [] {
        std::vector<std::u16string> texts;
        for (const ui::test::ShownMessage& m : ui::test::ShownMessages()) texts.push_back(m.text);
        return texts;
    };
    const struct {
        const char* name;
        bool splash, closeUnderSplash;
    } cases[] = {{"the splash waited for", true, false},
                 {"closed under the splash", true, true},
                 {"no splash, the sound waited for", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SaveStartUpOptions(settings, true, true, c.splash));
        settings.showSplash = true;
        ui::test::ShownMessages().clear();
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(settings));
        if (!app.Sounds().SoundPlaying()) {
            app.Stop();
            EndScriptedTest();
            platform::media::SetAudioServer("");
            GTEST_SKIP() << "the private sound server did not take the start-up sound";
        }
        const bool voices = !app.Sounds().VoiceNames().empty();
        EXPECT_EQ(app.SplashShown(), c.splash) << "the sound plays under the splash";
        EXPECT_TRUE(warnings().empty()) << "nothing is opened while the sound plays";
        EXPECT_FALSE(app.Frame().Widget()->isVisible()) << "the main window waits for the end of the sound";
        EXPECT_FALSE(app.View().Info().IsFloating()) << "so does the floating panel, a window of its own";
        if (c.closeUnderSplash) {
            ui::test::PushModalResult(ui::IDNO);
            app.Close();
            EXPECT_FALSE(app.SplashShown());
            clock.Advance(app.Sounds().LastSoundMs() + 2000); // past the wait for the start-up sound
            ui::ProcessUntilIdle();
            // The close asks its own questions; the file is not opened.
            for (const std::u16string& text : warnings())
                EXPECT_EQ(text.find(u"指定されたファイルは読み込めません"), std::u16string::npos);
            EXPECT_TRUE(app.Sounds().SpokenTexts().empty());
            app.Stop();
            continue;
        }
        const uint64_t started = clock.NowMs();
        bool earlyPhrase = false;
        EXPECT_TRUE(RunUntil(clock, [&] {
            if (!warnings().empty()) return true;
            earlyPhrase = earlyPhrase || !app.Sounds().SpokenTexts().empty();
            return false;
        }));
        EXPECT_FALSE(earlyPhrase) << "the phrase came before the end of the start-up";
        EXPECT_FALSE(app.SplashShown()) << "the splash went before the file was opened";
        EXPECT_TRUE(app.Frame().Widget()->isVisible()) << "the main window is up when the file is opened";
        EXPECT_TRUE(app.View().Info().IsFloating());
        EXPECT_TRUE(app.Frame().IsControlBarVisible(kestrivandole::BAR_INFO));
        EXPECT_TRUE(!app.Sounds().SoundPlaying() || clock.NowMs() - started >= app.Sounds().LastSoundMs())
            << "the file waited for the end of the sound";
        const std::vector<std::u16string> shown = warnings();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(u"指定されたファイルは読み込めません"), std::u16string::npos);
        EXPECT_NE(shown[0].find(missing), std::u16string::npos);
        if (voices) {
            // The window was painted during the wait: the phrase follows its end.
            ExpectStartUpPhraseInHalfASecond(app, clock);
        }
        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        app.Stop();
    }
    EndScriptedTest();
    platform::media::SetAudioServer("");
}

// With the closing sound on, the window stays on screen, its input eaten, while
// the sound plays, and the program ends after the sound (or its time limit) on
// the user-interface loop, without sleeping; a second close request meanwhile
// changes nothing.
TEST(MainWindow, CloseWaitsForTheClosingSoundOnTheLoop) {
    const char* server = std::getenv("KS_TEST_PULSE_SERVER");
    if (!server || !*server) GTEST_SKIP() << "no private sound server: scripts/test starts one (KS_TEST_PULSE_SERVER)";
    platform::media::SetAudioServer(server);
    TempHome home("closing");
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    {
        KestrivandoleApp app;
        ASSERT_TRUE(StartedForTest(app, clock));
        auto& doc = app.Document();
        doc.options.soundEvents[5] = 1;
        doc.options.voiceEvents[5] = 0;
        doc.options.visualSwitches[6] = 0; // no exit message before the sound
        doc.design.playMode[5] = -1;
        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        if (!app.ClosingSoundsPlaying()) {
            app.Stop();
            EndScriptedTest();
            platform::media::SetAudioServer("");
            GTEST_SKIP() << "the private sound server did not take the closing sound";
        }
        EXPECT_TRUE(app.Closed());
        EXPECT_TRUE(app.Frame().Widget()->isVisible()) << "the window stays while the sound plays";
        app.Close();
        EXPECT_TRUE(app.ClosingSoundsPlaying());
        EXPECT_TRUE(RunUntil(clock, [&] { return !app.ClosingSoundsPlaying(); }));
        EXPECT_FALSE(app.Frame().Widget()->isVisible()) << "then the window goes";
        app.Stop();
    }
    EndScriptedTest();
    platform::media::SetAudioServer("");
}

// The exit message stands on the board for the notice time while the loop runs,
// the window still shown; then the close goes on. Switched off, the close goes on
// at once.
TEST(MainWindow, CloseShowsTheExitMessageForTheNoticeTime) {
    TempHome home("exitnotice");
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "message on" : "message off");
        KestrivandoleApp app;
        ASSERT_TRUE(StartedForTest(app, clock));
        auto& doc = app.Document();
        doc.options.soundEvents[5] = 0;
        doc.options.voiceEvents[5] = 0;
        doc.options.visualSwitches[6] = shown ? 1 : 0;
        doc.options.noticeMs = 1200;
        ui::test::PushModalResult(ui::IDNO);
        const uint64_t closedAt = clock.NowMs();
        app.Close();
        EXPECT_TRUE(app.Closed());
        if (shown) {
            EXPECT_TRUE(app.ExitNoticeShown());
            EXPECT_EQ(app.View().Balloons().LastMessage(), u"プログラムを終了します");
            EXPECT_TRUE(app.Frame().Widget()->isVisible());
            // The menu bar stays grayed through the message, command updates or not.
            app.Frame().UpdateCommandUI();
            const auto* bar = app.Frame().Widget()->findChild<QMenuBar*>();
            ASSERT_NE(bar, nullptr);
            ASSERT_FALSE(bar->actions().isEmpty());
            for (const QAction* item : bar->actions()) EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
            app.Close(); // a second request changes nothing
            EXPECT_TRUE(app.ExitNoticeShown());

            ASSERT_TRUE(RunUntil(clock, [&] { return !app.ExitNoticeShown(); }));
            EXPECT_GE(clock.NowMs() - closedAt, 1200u);
        } else {
            EXPECT_FALSE(app.ExitNoticeShown());
            EXPECT_NE(app.View().Balloons().LastMessage(), u"プログラムを終了します");
        }
        EXPECT_FALSE(app.Frame().Widget()->isVisible()) << "the close went on to its end";
        app.Stop();
    }
    // A program stopped while its message stands still saves what the next start needs.
    {
        KestrivandoleApp app;
        ASSERT_TRUE(StartedForTest(app, clock));
        auto& doc = app.Document();
        const fs::path settings = fs::path(doc.Path(DATAPATH_SETUP, 6));
        fs::remove(settings);
        doc.options.visualSwitches[6] = 1;
        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        ASSERT_TRUE(app.ExitNoticeShown());
        app.Stop();
        EXPECT_FALSE(app.ExitNoticeShown());
        EXPECT_TRUE(fs::exists(settings));
    }
    EndScriptedTest();
}

// An exception that escapes an event handler: the user is told the program
// cannot go on, the transposition table is cut to its minimum and the program
// closes with its exit save, instead of vanishing at once.
TEST(MainWindow, AnExceptionOutOfAnEventHandlerIsReportedAndClosesTheProgram) {
    TempHome home("exception");
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    const fs::path settings = home.Root() / "config/KestrivandolePro/Setup/LocalProp.zkl";
    {
        KestrivandoleApp app;
        ASSERT_TRUE(StartedForTest(app, clock));
        ASSERT_GT(CurrentSearchHashMegabytes(), 0);
        fs::remove(settings);
        ui::test::ShownMessages().clear();
        ui::test::PushModalResult(ui::IDOK); // the notice
        ui::test::PushModalResult(ui::IDNO); // the resume question at the close
        platform::PostQueue queue;
        queue.Post([] { throw std::bad_alloc(); });
        ASSERT_TRUE(
            RunUntil(clock, [&] { return app.Closed() && !app.ExitNoticeShown() && !app.ClosingSoundsPlaying(); }));
        ASSERT_FALSE(ui::test::ShownMessages().empty());
        EXPECT_EQ(ui::test::ShownMessages().front().text, u"メモリの割り当てが行えないため動作を継続できません。\n\nプ"
                                                          u"ログラムを終了します。\n\n(Okボタンを押しても終了"
                                                          u"しない場合には強制終了させて下さい)");
        EXPECT_EQ(ui::test::ShownMessages().front().caption, u"Kestrivandole") << "the application's title";
        EXPECT_EQ(g_ReversiHash.GetSizeBytes(), 1024u) << "the table cut to its minimum";
        EXPECT_TRUE(fs::exists(settings)) << "the exit save ran";
        app.Stop();
    }
    EndScriptedTest();
}

// Memory that runs out while the program starts, early or late: the user is
// told, the start fails, and nothing half made is left running, so that a
// later start in the same process runs as usual.
TEST(MainWindow, MemoryRunningOutDuringTheStartIsReportedAndTheStartFails) {
    TempHome home("startmemory");
    ui::FakeClock clock;
    const char16_t* steps[] = {u"初期化中:デザイン設定", u"初期化中:プレイヤー設定", u"初期化中:データベース",
                               u"初期化中:ボードリソース", u"初期化中:パネルリソース"};
    for (const char16_t* failing : steps) {
        const std::string name(QString::fromStdU16String(failing).toStdString());
        BeginScriptedTest(clock);
        ui::test::PushModalResult(ui::IDOK); // the notice
        KestrivandoleApp::Settings settings = TestAppSettings();
        settings.onStartStep = [failing](std::u16string_view step) {
            if (step == failing) throw std::bad_alloc();
        };
        {
            KestrivandoleApp app;
            EXPECT_FALSE(app.Start(settings)) << name;
            ASSERT_EQ(ui::test::ShownMessages().size(), 1u) << name;
            EXPECT_EQ(ui::test::ShownMessages().front().text,
                      u"メモリの割り当てが行えないため動作を継続できません。\n\nプ"
                      u"ログラムを終了します。\n\n(Okボタンを押しても終了"
                      u"しない場合には強制終了させて下さい)")
                << name;
            EXPECT_EQ(ui::test::ShownMessages().front().caption, u"Kestrivandole") << name;
            EXPECT_EQ(ui::GetMainWnd(), nullptr) << name;
            // What the program's entry does after a failed start.
            app.Close();
            app.Stop();
        }
        EndScriptedTest();
    }
    BeginScriptedTest(clock);
    {
        KestrivandoleApp app;
        ASSERT_TRUE(StartedForTest(app, clock));
        EXPECT_TRUE(app.Document().engineStarted);
        EXPECT_TRUE(ui::test::ShownMessages().empty());
        ui::test::PushModalResult(ui::IDNO); // the resume question at the close
        app.Close();
        app.Stop();
    }
    EndScriptedTest();
}

} // namespace

int main(int argc, char** argv) {
    // A test that needs a screen of other properties runs a child of this
    // program on an offscreen platform configured for it.
    const char* platform = getenv("KS_TEST_QPA_PLATFORM");
    setenv("QT_QPA_PLATFORM", platform ? platform : "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    ui::UiApplication app(argc, argv);
    InstallQtTextRasterizer();
    const int r = RUN_ALL_TESTS();
    SetTextRasterizer(nullptr);
    return r;
}
