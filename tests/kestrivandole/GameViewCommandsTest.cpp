// The Game and View menus through their command ids on the real frame, offscreen:
// what is enabled in each state, the game commands' effect on the game, the
// display switches with their check marks, the assignment of a command to the
// extended tool bar, and the bar layout carried over to the next start.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Kestrivandole/KestrivandoleApp.h"
#include "game/book/ReversiBook.h"
#include "game/document/GameHistory.h"
#include "game/document/LocalSettings.h"
#include "game/document/OptionFile.h"
#include "game/document/ui/DlgGameHistory.h"
#include "game/learning/ui/DlgEvalDisp.h"
#include "game/settingsui/DlgSetExBar.h"
#include "platform/media/AudioDevice.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ModalScript.h"
#include "tests/kestrivandole/AppFixture.h"
#include "tests/support/BoardSquares.h"

namespace {

using namespace kestrivandole;

// The program on a home folder of its own, its answers scripted.
class GameViewCommands : public testing::Test {
protected:
    void SetUp() override { BeginScriptedTest(clock); }
    void TearDown() override {
        DocCommands::SetAssignModifierForTest(-1);
        ui::test::SetScriptedModals(false);
        ui::test::ClearModalScript();
        ui::SetClock(nullptr);
    }
    static KestrivandoleApp::Settings Settings() {
        KestrivandoleApp::Settings settings;
        settings.workers = 2;
        settings.showSplash = false;
        return settings;
    }
    // Starts the program and waits until the board is drawn.
    bool Started(KestrivandoleApp& app) {
        if (!app.Start(Settings())) return false;
        CWndBoard& board = app.View().Board();
        return RunUntil(clock, [&] { return board.CellSize() > 0 && !board.Rendering(); });
    }
    // The layout follows a resize at once, the cells once resizing has paused.
    bool Settle(MainView& view) {
        ui::ProcessUntilIdle();
        clock.Advance(500);
        return RunUntil(clock, [&] { return !view.Board().Rendering(); });
    }
    // What the view's client area leaves over around the layout.
    static std::pair<int, int> Surplus(MainView& view) {
        const ui::Rect client = view.GetClientRect();
        int width = -1, height = -1;
        view.LayoutSurplus(client.Width(), client.Height(), &width, &height);
        return {width, height};
    }
    // The close sequence, declining to keep the game for the next start.
    static void CloseApp(KestrivandoleApp& app) {
        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        app.Stop();
    }

    TempHome home{"gameview"};
    ui::FakeClock clock;
};

struct Enabling {
    const char* name;
    int id;
    bool enabled;
};

void ExpectEnabling(ui::CFrameWnd& frame, const char* when, std::initializer_list<Enabling> rows) {
    frame.UpdateCommandUI();
    for (const Enabling& r : rows) EXPECT_EQ(frame.IsCommandEnabled(r.id), r.enabled) << r.name << " " << when;
}

// A command as the user gives it: the items are brought up to date first, as
// opening a menu does.
void Give(ui::CFrameWnd& frame, int id) {
    frame.UpdateCommandUI();
    frame.Trigger(id);
}

bool HumanToMove(const gameplay::GameDriver& d, int side) {
    return d.GetPlayState() == gameplay::PLAY_HUMAN && d.SideToMove() == side;
}

std::vector<char> GameViewFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(GameViewCommands, GameCommandsFollowThePlayState) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    ASSERT_TRUE(SeatComputerOnWhite(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    gameplay::GameDriver& driver = view.Driver();

    ExpectEnabling(frame, "before the game",
                   {{"new game", ID_GAME_NEW, true},
                    {"start", ID_GAME_START, true},
                    {"swap", ID_GAME_SWAP, true},
                    {"pause", ID_GAME_STOP, false},
                    {"undo", ID_GAME_UNDO, false},
                    {"resign", ID_GAME_RESIGN, false},
                    {"hint", ID_GAME_HINT, true},
                    {"record", ID_GAME_RECORD, true},
                    {"stop processing", ID_GAME_STOP_JOB, false},
                    {"comment (network play)", ID_GAME_COMMENT, false},
                    {"recent games", ID_GAME_RECENT, true},
                    {"net panel", ID_VIEW_NET_PANEL, false}});

    // The recent games show the document's history under the days it keeps.
    {
        GameHistory& history = app.Document().history;
        const uint8_t scores[] = {100, 40};
        AddGameHistoryEntry(history, kHistoryOpponentComputer, COLOR_BLACK, u"相手", 6, 2, scores, 1000);
        app.Document().options.historyDays = 3;
        std::u16string title;
        std::vector<std::u16string> row;
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& d = static_cast<CDlgGameHistory&>(w);
            title = d.GetWindowText();
            auto& list = d.Item<ui::CListCtrl>(CDlgGameHistory::IDC_LIST);
            for (int c = 1; c < 4 && list.GetItemCount() > 0; ++c) row.push_back(list.GetItemText(0, c));
            d.ClickButton(ui::IDCANCEL);
        });
        Give(frame, ID_GAME_RECENT);
        EXPECT_EQ(title, u"最近の戦歴 (過去3日間)");
        EXPECT_EQ(row, (std::vector<std::u16string>{u"相手", u"+6", u"70"}));
        history.entries.clear();
    }

    // Swapping sides while stopped exchanges the players and starts nothing.
    const int black = driver.SelectedIndex(COLOR_BLACK), white = driver.SelectedIndex(COLOR_WHITE);
    ASSERT_NE(black, white);
    Give(frame, ID_GAME_SWAP);
    EXPECT_EQ(driver.SelectedIndex(COLOR_BLACK), white);
    EXPECT_EQ(driver.SelectedIndex(COLOR_WHITE), black);
    EXPECT_EQ(view.Info().GetSelectedPlayer(COLOR_BLACK), white);
    EXPECT_EQ(driver.GetPlayState(), gameplay::PLAY_STOPPED);
    Give(frame, ID_GAME_SWAP);
    ASSERT_EQ(driver.SelectedIndex(COLOR_BLACK), black);

    Give(frame, ID_GAME_NEW);
    ASSERT_TRUE(RunUntil(clock, [&] { return HumanToMove(driver, COLOR_BLACK); }));
    ExpectEnabling(frame, "on the user's first turn",
                   {{"new game", ID_GAME_NEW, false},
                    {"start", ID_GAME_START, false},
                    {"pause", ID_GAME_STOP, true},
                    {"resign", ID_GAME_RESIGN, true},
                    {"undo before two moves", ID_GAME_UNDO, false},
                    {"hint", ID_GAME_HINT, true}});
    // The status row's tooltip follows the play without being clicked first.
    EXPECT_EQ(std::u16string(view.Board().GetStatusText()), u"対局中");

    ClickSquare(view.Board(), LegalMove(driver));
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.MovesPlayed() >= 2 && HumanToMove(driver, COLOR_BLACK); }));
    const int played = driver.MovesPlayed();
    ExpectEnabling(frame, "after the engine answered", {{"undo", ID_GAME_UNDO, true}});
    Give(frame, ID_GAME_UNDO);
    ASSERT_TRUE(RunUntil(clock, [&] { return HumanToMove(driver, COLOR_BLACK); }));
    EXPECT_EQ(driver.MovesPlayed(), played - 2);

    // Two more moves, so that the record has numbers to show.
    ClickSquare(view.Board(), LegalMove(driver));
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.MovesPlayed() >= played && HumanToMove(driver, COLOR_BLACK); }));

    Give(frame, ID_GAME_STABLE);
    EXPECT_EQ(view.BoardMark(), 2);
    EXPECT_EQ(view.Frame().StatusText().rfind(u"確定石: 先手", 0), 0u);
    int marked = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const int code = view.Board().GetSquare(sq);
        marked += code == SQUARE_HINT_BLACK || code == SQUARE_HINT_WHITE;
    }
    EXPECT_GT(marked, 0) << "the discs that are not stable carry the hint marks";

    // The record replaces the stable-disc marks: every played square shows its number.
    Give(frame, ID_GAME_RECORD);
    EXPECT_EQ(view.BoardMark(), 5);
    const std::u16string status = view.Frame().StatusText();
    const std::string moves = std::to_string(driver.MovesPlayed());
    EXPECT_EQ(status.rfind(u"棋譜: 全" + std::u16string(moves.begin(), moves.end()) + u"手/残", 0), 0u);
    for (int sq = 0; sq < 64; ++sq) {
        const int code = view.Board().GetSquare(sq);
        EXPECT_TRUE(code != SQUARE_HINT_BLACK && code != SQUARE_HINT_WHITE) << "square " << sq;
    }
    for (int i = 0; i < driver.MovesPlayed(); ++i)
        EXPECT_NE(view.Board().MarkKind(driver.Game().GetHistory()[size_t(i)] & 0x3F), 0) << "move " << i + 1;

    // Swapping during the game hands black to the computer; the user goes on as white.
    Give(frame, ID_GAME_SWAP);
    EXPECT_EQ(driver.SelectedIndex(COLOR_BLACK), white);
    ASSERT_TRUE(RunUntil(clock, [&] { return HumanToMove(driver, COLOR_WHITE); }));

    Give(frame, ID_GAME_STOP);
    EXPECT_EQ(driver.GetPlayState(), gameplay::PLAY_STOPPED);
    ExpectEnabling(frame, "after the pause",
                   {{"pause", ID_GAME_STOP, false}, {"start", ID_GAME_START, true}, {"resign", ID_GAME_RESIGN, false}});
    EXPECT_EQ(std::u16string(view.Board().GetStatusText()), u"停止中 (オフライン)");
    Give(frame, ID_GAME_START);
    ASSERT_TRUE(RunUntil(clock, [&] { return HumanToMove(driver, COLOR_WHITE); }));
    EXPECT_EQ(std::u16string(view.Board().GetStatusText()), u"対局中");

    // Resigning ends the game at once.
    ExpectEnabling(frame, "on the user's turn", {{"resign", ID_GAME_RESIGN, true}});
    Give(frame, ID_GAME_RESIGN);
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.GetPlayState() == gameplay::PLAY_STOPPED; }));
    EXPECT_FALSE(driver.LastResultText().empty());
    EXPECT_EQ(std::u16string(view.Board().GetStatusText()), u"停止中 (オフライン)");

    // While a long job keeps the program busy only the stop command could run.
    view.Frame().SetBusy(true);
    ExpectEnabling(frame, "while busy",
                   {{"new game", ID_GAME_NEW, false},
                    {"hint", ID_GAME_HINT, false},
                    {"panel", ID_VIEW_PANEL, false},
                    {"full screen", ID_VIEW_FULLSCREEN, false}});
    // A menu command without an entry of its own is grayed with the rest; a
    // popup's command without one (the player popups') stays enabled.
    app.Commands().Registry().Add({40000, u"ツール(&T)", u"試験", u"試験\n試験", {}}, [] {});
    const auto enabled = [&](int id) {
        ui::CCmdUI probe;
        probe.id = id;
        app.Commands().OnUpdateCmdUI(probe);
        return probe.enabled;
    };
    EXPECT_FALSE(enabled(40000));
    for (int id : {ID_PLAYER_PROPERTIES, ID_PLAYER_PROFILE, ID_PEER_CHECK, ID_PEER_PROPERTIES, ID_PEER_SETTINGS,
                   ID_PEER_PROFILE})
        EXPECT_TRUE(enabled(id)) << id << " while busy";
    view.Frame().SetBusy(false);
    EXPECT_TRUE(enabled(40000));

    // Laying discs with the mouse is no game: there is nothing to pause.
    driver.BeginBoardInput();
    ASSERT_EQ(driver.GetPlayState(), gameplay::PLAY_BOARD_INPUT);
    ExpectEnabling(frame, "during board input", {{"pause", ID_GAME_STOP, false}});
    driver.EndBoardInput(COLOR_BLACK);
    ASSERT_EQ(driver.GetPlayState(), gameplay::PLAY_STOPPED);

    // The board's context menu over a square carries the game commands.
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CMenu&>(w).Choose(ID_GAME_NEW); });
    view.Balloons().TrackBoardMenu(0, 10, 10);
    EXPECT_NE(driver.GetPlayState(), gameplay::PLAY_STOPPED);
    EXPECT_EQ(driver.MovesPlayed(), 0);
    CloseApp(app);
}

TEST_F(GameViewCommands, ViewSwitchesShowAndHideWithTheirMarks) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();

    // The status bar: the message pane, the search panes when asked for, the four network panes.
    const bool searchPanes = (app.LocalProp().engineOptions[8] & 1) != 0;
    EXPECT_EQ(frame.StatusBar().GetCount(), searchPanes ? 7 : 5);
    EXPECT_EQ(frame.StatusBar().CommandToIndex(105), frame.NetPane(1));
    EXPECT_EQ(frame.StatusBar().CommandToIndex(107), frame.NetPane(3));
    EXPECT_EQ(frame.NodePane() >= 0, searchPanes);
    frame.SetupStatusBar(!searchPanes);
    EXPECT_EQ(frame.StatusBar().GetCount(), searchPanes ? 5 : 7);
    EXPECT_EQ(frame.StatusBar().CommandToIndex(800), searchPanes ? -1 : 2);
    frame.SetupStatusBar(searchPanes);

    struct Switch {
        const char* name;
        int id;
        std::function<bool()> shown;
    };
    const Switch switches[] = {
        {"panel", ID_VIEW_PANEL, [&] { return frame.IsControlBarVisible(BAR_INFO); }},
        {"point chart", ID_VIEW_CHART, [&] { return frame.IsControlBarVisible(BAR_CHART); }},
        {"extended bar", ID_VIEW_EXT_BAR, [&] { return frame.IsControlBarVisible(BAR_EXT); }},
        {"tool bar", ID_VIEW_TOOL_BAR, [&] { return frame.IsControlBarVisible(BAR_TOOL); }},
        {"status bar", ID_VIEW_STATUS_BAR, [&] { return frame.IsStatusBarShown(); }},
        {"menu bar", ID_VIEW_MAIN_MENU, [&] { return frame.IsMenuBarShown(); }},
    };
    for (const Switch& s : switches) {
        frame.UpdateCommandUI();
        const bool before = s.shown();
        EXPECT_EQ(frame.IsCommandChecked(s.id), before) << s.name;
        for (int round = 1; round <= 2; ++round) {
            Give(frame, s.id);
            frame.UpdateCommandUI();
            const bool expected = round == 1 ? !before : before;
            EXPECT_EQ(s.shown(), expected) << s.name << " round " << round;
            EXPECT_EQ(frame.IsCommandChecked(s.id), expected) << s.name << " round " << round;
        }
    }

    // The frame gives up and takes back the menu's height: twice off and on leaves it as it was.
    QWidget* window = frame.Widget();
    const int height = window->height();
    ASSERT_TRUE(frame.IsMenuBarShown());
    Give(frame, ID_VIEW_MAIN_MENU);
    EXPECT_LT(window->height(), height);
    frame.UpdateCommandUI();
    Give(frame, ID_VIEW_MAIN_MENU);
    frame.UpdateCommandUI();
    Give(frame, ID_VIEW_MAIN_MENU);
    frame.UpdateCommandUI();
    Give(frame, ID_VIEW_MAIN_MENU);
    EXPECT_EQ(window->height(), height);

    // Full screen: the view alone; the bar switches are grayed until it ends.
    frame.UpdateCommandUI();
    Give(frame, ID_VIEW_FULLSCREEN);
    EXPECT_TRUE(frame.IsFullScreen());
    EXPECT_FALSE(frame.IsMenuBarShown());
    EXPECT_FALSE(frame.IsControlBarVisible(BAR_TOOL));
    ExpectEnabling(frame, "in full screen",
                   {{"full screen", ID_VIEW_FULLSCREEN, true},
                    {"tool bar", ID_VIEW_TOOL_BAR, false},
                    {"extended bar", ID_VIEW_EXT_BAR, false},
                    {"status bar", ID_VIEW_STATUS_BAR, false},
                    {"menu bar", ID_VIEW_MAIN_MENU, false},
                    {"panel", ID_VIEW_PANEL, true}});
    EXPECT_TRUE(frame.IsCommandChecked(ID_VIEW_FULLSCREEN));
    Give(frame, ID_VIEW_FULLSCREEN);
    EXPECT_FALSE(frame.IsFullScreen());
    EXPECT_TRUE(frame.IsMenuBarShown());
    EXPECT_TRUE(frame.IsControlBarVisible(BAR_TOOL));
    EXPECT_TRUE(frame.IsControlBarVisible(BAR_EXT));
    EXPECT_TRUE(frame.IsStatusBarShown());
    frame.UpdateCommandUI();
    EXPECT_FALSE(frame.IsCommandChecked(ID_VIEW_FULLSCREEN));

    // The program's other windows minimise and restore the frame with WM_APP.
    frame.SendMessage(ui::WM_APP, 0, 0);
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(app.View().Board().Suppressed(), 1) << "the minimised board presents nothing";
    frame.SendMessage(ui::WM_APP, 1, 1);
    EXPECT_TRUE(window->isMinimized()) << "only wParam 0 is a request";
    frame.SendMessage(ui::WM_APP, 0, 1);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(app.View().Board().Suppressed(), 0) << "the restored board presents again";

    // Elsewhere on the board the context menu carries the display switches.
    const bool chart = frame.IsControlBarVisible(BAR_CHART);
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CMenu&>(w).Choose(ID_VIEW_CHART); });
    app.View().Balloons().TrackBoardMenu(1, 10, 10);
    EXPECT_EQ(frame.IsControlBarVisible(BAR_CHART), !chart);

    // The main tool bar carries the game commands in its groups.
    QToolBar* bar = frame.ToolBarOf(BAR_TOOL);
    ASSERT_NE(bar, nullptr);
    std::vector<int> ids;
    for (QAction* a : bar->actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    const std::vector<int> expected = {57601,
                                       57604,
                                       0,
                                       ID_VIEW_PANEL,
                                       ID_VIEW_CHART,
                                       0,
                                       ID_GAME_NEW,
                                       ID_GAME_SWAP,
                                       ID_GAME_START,
                                       ID_GAME_STOP,
                                       0,
                                       ID_GAME_HINT,
                                       ID_GAME_RECORD,
                                       ID_GAME_STABLE,
                                       0,
                                       ID_GAME_UNDO,
                                       ID_GAME_RESIGN,
                                       0,
                                       ID_GAME_STOP_JOB};
    EXPECT_EQ(ids, expected);
    for (QAction* a : bar->actions()) {
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->data().toInt();
        }
    }
    CloseApp(app);
}

TEST_F(GameViewCommands, ShiftAssignsTheCommandToTheExtendedBar) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    const fs::path optionFile = fs::path(app.Document().Path(DATAPATH_SETUP, 1));
    frame.UpdateCommandUI();

    // Shift + new game: the dialog, button C chosen; the game does not start.
    DocCommands::SetAssignModifierForTest(1);
    std::u16string offered;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = static_cast<settingsui::CDlgSetExBar&>(w);
        offered = d.GetDlgItemText(settingsui::CDlgSetExBar::IDC_NEW);
        d.Item<ui::CComboBox>(settingsui::CDlgSetExBar::IDC_BUTTONS).Choose(2);
        d.ClickButton(ui::IDOK);
    });
    Give(frame, ID_GAME_NEW);
    EXPECT_EQ(offered, u"新規対局");
    EXPECT_EQ(view.Driver().GetPlayState(), gameplay::PLAY_STOPPED);
    EXPECT_EQ(app.Document().options.commandIds[2], ID_GAME_NEW);
    // The option file holds the new button at once.
    OptionRecord stored{};
    CPlayerHuman human;
    ASSERT_EQ(ReadOptionFile(app.Document().Path(DATAPATH_SETUP, 1), u"", u"", stored, human), 1);
    EXPECT_EQ(stored.commandIds[2], ID_GAME_NEW);
    EXPECT_EQ(stored.buttonCount, app.Document().options.buttonCount);
    QToolBar* ext = frame.ToolBarOf(BAR_EXT);
    ASSERT_NE(ext, nullptr);
    ASSERT_GE(ext->actions().size(), 3);
    EXPECT_EQ(ext->actions()[2]->data().toInt(), ID_GAME_NEW);

    // Cancel leaves the bar and the file, and the command still does not run.
    const std::vector<char> before = GameViewFileBytes(optionFile);
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDCANCEL); });
    Give(frame, ID_GAME_RECORD);
    EXPECT_EQ(view.BoardMark(), 0);
    EXPECT_EQ(GameViewFileBytes(optionFile), before);
    EXPECT_EQ(app.Document().options.commandIds[0], 33350);

    // The two switches are assigned too, and keep their state.
    for (const int id : {ID_SETTINGS_SOUND, ID_SETTINGS_VOICE}) {
        const LocalPropRecord switches = app.LocalProp();
        std::u16string name;
        ui::test::PushModal([&name](ui::CWnd& w) {
            auto& d = static_cast<ui::CDialog&>(w);
            name = d.GetDlgItemText(settingsui::CDlgSetExBar::IDC_NEW);
            d.ClickButton(ui::IDCANCEL);
        });
        Give(frame, id);
        EXPECT_EQ(name, id == ID_SETTINGS_SOUND ? u"効果音" : u"音声");
        EXPECT_EQ(app.LocalProp().soundOn, switches.soundOn) << id;
        EXPECT_EQ(app.LocalProp().voiceOn, switches.voiceOn) << id;
    }

    // With the letter keys chosen, Ctrl+Shift+A gives the command of button A.
    DocCommands::SetAssignModifierForTest(-1);
    app.Document().options.keyMode = 3;
    app.Document().options.commandIds[0] = ID_GAME_STABLE;
    frame.RebuildExtBar(app.Document().options);
    QApplication::setActiveWindow(frame.Widget());
    view.Board().Widget()->setFocus();
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::sendEvent(view.Board().Widget(), &key);
    }
    EXPECT_EQ(view.BoardMark(), 2) << "Ctrl with Shift runs the command instead of assigning it";
    {
        // A plain key takes the modifiers back out of the keyboard state the tests share.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(view.Board().Widget(), &key);
    }
    EXPECT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);

    // Shift together with Ctrl runs the command itself.
    DocCommands::SetAssignModifierForTest(0);
    const int unscripted = ui::test::UnscriptedModalCount();
    Give(frame, ID_GAME_RECORD);
    EXPECT_EQ(view.BoardMark(), 5);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), unscripted);
    EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
    CloseApp(app);
}

TEST_F(GameViewCommands, BarLayoutIsSavedAtExitAndRestored) {
    std::u16string localPath;
    {
        KestrivandoleApp app;
        ASSERT_TRUE(Started(app));
        MainFrame& frame = app.Frame();
        localPath = app.Document().Path(DATAPATH_SETUP, 6);
        frame.DockControlBar(BAR_EXT, ui::CFrameWnd::kLeft);
        frame.FloatControlBar(BAR_TOOL, 120, 140);
        frame.UpdateCommandUI();
        const bool chart = frame.IsControlBarVisible(BAR_CHART);
        Give(frame, ID_VIEW_STATUS_BAR);
        Give(frame, ID_VIEW_CHART);
        EXPECT_NE(frame.IsControlBarVisible(BAR_CHART), chart);
        CloseApp(app);
    }
    LocalPropRecord saved{};
    ASSERT_EQ(LoadLocalProp(localPath, LocalPropScreen{}, saved), 1);
    EXPECT_EQ(saved.extBarPlace, ui::CFrameWnd::kLeft);
    EXPECT_EQ(saved.toolBarPlace, ui::CFrameWnd::kFloating);
    EXPECT_EQ(saved.windowFlags & WINFLAG_STATUS_BAR, 0);
    EXPECT_NE(saved.windowFlags & WINFLAG_TOOL_BAR, 0);
    EXPECT_EQ(saved.extButtonCount, 4);
    EXPECT_EQ(saved.extButtonIds[0], 33350);
    const bool chartSaved = (saved.pointChart & 1) != 0;

    {
        KestrivandoleApp app;
        ASSERT_TRUE(Started(app));
        MainFrame& frame = app.Frame();
        EXPECT_EQ(frame.GetBarState(BAR_EXT).place, ui::CFrameWnd::kLeft);
        EXPECT_TRUE(frame.IsControlBarVisible(BAR_EXT));
        EXPECT_FALSE(frame.IsStatusBarShown());
        EXPECT_EQ(frame.IsControlBarVisible(BAR_CHART), chartSaved);
        // The bar that floated at exit comes back floating, hidden until asked for.
        EXPECT_TRUE(frame.IsControlBarFloating(BAR_TOOL));
        EXPECT_FALSE(frame.IsControlBarVisible(BAR_TOOL));
        frame.UpdateCommandUI();
        EXPECT_FALSE(frame.IsCommandChecked(ID_VIEW_TOOL_BAR));
        EXPECT_FALSE(frame.IsCommandChecked(ID_VIEW_STATUS_BAR));
        Give(frame, ID_VIEW_TOOL_BAR);
        EXPECT_TRUE(frame.IsControlBarVisible(BAR_TOOL));
        EXPECT_TRUE(frame.IsControlBarFloating(BAR_TOOL));
        CloseApp(app);
    }

    // A bar docked at start floats, when the user floats it, at the width it last
    // had floating.
    ASSERT_EQ(LoadLocalProp(localPath, LocalPropScreen{}, saved), 1);
    saved.toolBarPlace = ui::CFrameWnd::kTop;
    saved.toolBarFloatWidth = 500;
    ASSERT_EQ(SaveLocalProp(localPath, saved), 0);
    {
        KestrivandoleApp app;
        ASSERT_TRUE(Started(app));
        MainFrame& frame = app.Frame();
        ASSERT_FALSE(frame.IsControlBarFloating(BAR_TOOL));
        frame.FloatControlBar(BAR_TOOL, 120, 140);
        ui::ProcessUntilIdle();
        auto* dock = frame.Widget()->findChild<QDockWidget*>(QStringLiteral("bar%1").arg(BAR_TOOL));
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(dock->width(), 500);
        // Sized anew, docked and floated again by its toggle, it keeps the new
        // width: the saved one was for its first float only.
        dock->resize(300, dock->height());
        ui::ProcessUntilIdle();
        const int width = dock->width();
        frame.ToggleDocking(BAR_TOOL);
        ui::ProcessUntilIdle();
        ASSERT_FALSE(frame.IsControlBarFloating(BAR_TOOL));
        frame.ToggleDocking(BAR_TOOL);
        ui::ProcessUntilIdle();
        ASSERT_TRUE(frame.IsControlBarFloating(BAR_TOOL));
        EXPECT_EQ(dock->width(), width);
        CloseApp(app);
    }
}

// A bar that floated at exit on a part of the desktop that is no longer there
// comes back docked at the top, and hidden like any bar that floated at exit,
// until it is asked for; a bar with no saved place shows by its window flag.
TEST_F(GameViewCommands, ABarLeftFloatingOffTheDesktopComesBackDockedAndHidden) {
    std::u16string localPath;
    {
        KestrivandoleApp app;
        ASSERT_TRUE(Started(app));
        localPath = app.Document().Path(DATAPATH_SETUP, 6);
        CloseApp(app);
    }
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    const struct {
        const char* name;
        int toolPlace, extPlace;
        bool toolShown, extShown;
    } cases[] = {
        {"the main bar floated off the desktop", ui::CFrameWnd::kFloating, ui::CFrameWnd::kTop, false, true},
        {"the extended bar floated off the desktop", ui::CFrameWnd::kTop, ui::CFrameWnd::kFloating, true, false},
        {"no saved places", -1, -1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalPropRecord saved{};
        ASSERT_EQ(LoadLocalProp(localPath, LocalPropScreen{}, saved), 1);
        const int32_t off[4] = {desk.right() + 100, desk.top() + 10, desk.right() + 400, desk.top() + 50};
        saved.toolBarPlace = c.toolPlace;
        saved.extBarPlace = c.extPlace;
        std::copy(std::begin(off), std::end(off), saved.toolBarRect);
        std::copy(std::begin(off), std::end(off), saved.extBarRect);
        saved.windowFlags |= WINFLAG_TOOL_BAR | WINFLAG_EXT_BAR;
        ASSERT_EQ(SaveLocalProp(localPath, saved), 0);
        KestrivandoleApp app;
        ASSERT_TRUE(Started(app));
        MainFrame& frame = app.Frame();
        for (const auto& [barId, shown, command] :
             {std::tuple{BAR_TOOL, c.toolShown, ID_VIEW_TOOL_BAR}, std::tuple{BAR_EXT, c.extShown, ID_VIEW_EXT_BAR}}) {
            SCOPED_TRACE(barId);
            EXPECT_FALSE(frame.IsControlBarFloating(barId));
            EXPECT_EQ(frame.GetBarState(barId).place, ui::CFrameWnd::kTop);
            EXPECT_EQ(frame.IsControlBarVisible(barId), shown);
            frame.UpdateCommandUI();
            EXPECT_EQ(frame.IsCommandChecked(command), shown);
            if (shown) continue;
            Give(frame, command);
            EXPECT_TRUE(frame.IsControlBarVisible(barId)) << "its command shows it, docked";
            EXPECT_FALSE(frame.IsControlBarFloating(barId));
        }
        CloseApp(app);
    }
}

// A bar floated, sized and docked again before the exit floats at the next start
// at the width it had floating in this run.
TEST_F(GameViewCommands, TheLastFloatingWidthOfADockedBarIsSaved) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    for (int barId : {BAR_TOOL, BAR_EXT}) {
        SCOPED_TRACE(barId);
        LocalPropRecord before{};
        frame.SaveBarState(before, app.Document().options);
        frame.FloatControlBar(barId, 120, 140);
        ui::ProcessUntilIdle();
        auto* dock = frame.Widget()->findChild<QDockWidget*>(QStringLiteral("bar%1").arg(barId));
        ASSERT_NE(dock, nullptr);
        const int wide = std::max(dock->width(), 200) + 137;
        dock->resize(wide, dock->height());
        ui::ProcessUntilIdle();
        const int width = dock->frameGeometry().width();
        frame.ToggleDocking(barId);
        ui::ProcessUntilIdle();
        ASSERT_FALSE(frame.IsControlBarFloating(barId));
        LocalPropRecord after = before;
        frame.SaveBarState(after, app.Document().options);
        EXPECT_EQ(barId == BAR_TOOL ? after.toolBarFloatWidth : after.extBarFloatWidth, width);
        EXPECT_EQ(barId == BAR_TOOL ? after.extBarFloatWidth : after.toolBarFloatWidth,
                  barId == BAR_TOOL ? before.extBarFloatWidth : before.toolBarFloatWidth)
            << "the other bar keeps its width";
    }
    CloseApp(app);
}

// The two bars docked in one row come back at the next start in the order they
// were left in, not the main bar first.
TEST_F(GameViewCommands, DockedBarsComeBackInTheOrderTheyWereLeftIn) {
    auto rectOf = [](MainFrame& frame, int barId) {
        auto* dock = frame.Widget()->findChild<QDockWidget*>(QStringLiteral("bar%1").arg(barId));
        return dock ? QRect(dock->mapTo(frame.Widget(), QPoint(0, 0)), dock->size()) : QRect();
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "as left" : "at the next start");
        KestrivandoleApp app;
        ASSERT_TRUE(Started(app));
        MainFrame& frame = app.Frame();
        // The main bar docked again goes after the extended one.
        if (round == 1) frame.DockControlBar(BAR_TOOL, ui::CFrameWnd::kTop);
        ui::ProcessUntilIdle();
        EXPECT_EQ(frame.GetBarState(BAR_TOOL).place, ui::CFrameWnd::kTop);
        EXPECT_EQ(frame.GetBarState(BAR_EXT).place, ui::CFrameWnd::kTop);
        const QRect tool = rectOf(frame, BAR_TOOL), ext = rectOf(frame, BAR_EXT);
        EXPECT_EQ(ext.top(), tool.top()) << "one row";
        EXPECT_LT(ext.right(), tool.left()) << "the extended bar first";
        CloseApp(app);
    }
}

void SendKey(QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    // The application's key filter tells one key from the next by the event's
    // address, so every key of the test is an event of its own.
    static std::vector<std::unique_ptr<QKeyEvent>> sent;
    sent.push_back(std::make_unique<QKeyEvent>(type, key, mods));
    QCoreApplication::sendEvent(target, sent.back().get());
}

void MoveMouse(QWidget* over, QPoint global) {
    QMouseEvent e(QEvent::MouseMove, over->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(over, &e);
}

// The Tab tests' layout: the information panel shown without the chart, toggled
// with no Shift held (Shift+command would assign it to a tool-bar button instead).
void ShowThePanelAlone(MainFrame& frame) {
    DocCommands::SetAssignModifierForTest(0);
    if (frame.IsControlBarVisible(BAR_CHART)) Give(frame, ID_VIEW_CHART);
    ASSERT_TRUE(frame.IsControlBarVisible(BAR_INFO));
}

// Whether the keyboard focus is on the widget or one of its children.
bool FocusIn(QWidget* w) {
    QWidget* f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

// Tab reaches the information panel floating in a window of its own and comes back
// from it: the window that takes the focus becomes the active one.
TEST_F(GameViewCommands, TabGoesToAFloatingPanelAndBack) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    CWndInfo& info = view.Info();
    ASSERT_NO_FATAL_FAILURE(ShowThePanelAlone(frame));
    info.SetFloating(false); // floats it, as a double click on the docked panel does
    ui::ProcessUntilIdle();
    ASSERT_TRUE(info.IsFloating());
    QWidget* panelWindow = info.Widget()->window();
    ASSERT_NE(panelWindow, frame.Widget());
    QWidget* board = view.Board().Widget();
    frame.Widget()->activateWindow();
    board->setFocus();
    ui::ProcessUntilIdle();
    ASSERT_EQ(QApplication::focusWidget(), board);

    SendKey(QEvent::KeyPress, Qt::Key_Tab);
    ui::ProcessUntilIdle();
    EXPECT_TRUE(FocusIn(info.Box(COLOR_BLACK).Combo()->Widget())) << "board to the first player box";
    EXPECT_EQ(QApplication::activeWindow(), panelWindow);

    // Along the panel to the start button and the list.
    for (int i = 0; i < 3; ++i) SendKey(QEvent::KeyPress, Qt::Key_Tab);
    EXPECT_TRUE(FocusIn(info.StartButton().Widget())) << "the start button";
    SendKey(QEvent::KeyPress, Qt::Key_Tab);
    QWidget* list = info.List()->Widget();
    EXPECT_TRUE(FocusIn(list)) << "the list";

    // From the list back to the board in the main window.
    SendKey(QEvent::KeyPress, Qt::Key_Tab);
    ui::ProcessUntilIdle();
    EXPECT_EQ(QApplication::focusWidget(), board) << "the list to the board";
    EXPECT_EQ(QApplication::activeWindow(), frame.Widget());
    // And backwards: the board to the floating list.
    SendKey(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    ui::ProcessUntilIdle();
    EXPECT_TRUE(FocusIn(list)) << "Shift+Tab from the board";
    EXPECT_EQ(QApplication::activeWindow(), panelWindow);
    SendKey(QEvent::KeyPress, Qt::Key_Tab); // Shift back out of the shared keyboard state
    ui::ProcessUntilIdle();
    CloseApp(app);
}

// Ctrl+Tab and Ctrl+Shift+Tab move the focus as Tab and Shift+Tab do.
TEST_F(GameViewCommands, CtrlTabMovesTheFocusAsTabDoes) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    CWndInfo& info = view.Info();
    ASSERT_NO_FATAL_FAILURE(ShowThePanelAlone(frame));
    ASSERT_FALSE(info.IsFloating());
    QWidget* board = view.Board().Widget();
    QApplication::setActiveWindow(frame.Widget());
    board->setFocus();
    ui::ProcessUntilIdle();
    ASSERT_EQ(QApplication::focusWidget(), board);

    SendKey(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    ui::ProcessUntilIdle();
    EXPECT_TRUE(FocusIn(info.Box(COLOR_BLACK).Combo()->Widget())) << "Ctrl+Tab: the board to the first player box";
    SendKey(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    ui::ProcessUntilIdle();
    EXPECT_EQ(QApplication::focusWidget(), board) << "Ctrl+Shift+Tab: back to the board";
    SendKey(QEvent::KeyPress, Qt::Key_Tab); // Shift and Ctrl back out of the shared keyboard state
    ui::ProcessUntilIdle();
    CloseApp(app);
}

// Tab onto the start button or the list cues it for 100 ms with a cover; the
// control keeps the focus meanwhile, so the next Tab goes on from it.
TEST_F(GameViewCommands, TabCuesTheStartButtonAndTheListWithoutLosingTheFocus) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    CWndInfo& info = app.View().Info();
    ASSERT_NO_FATAL_FAILURE(ShowThePanelAlone(frame));
    QApplication::setActiveWindow(frame.Widget());
    QWidget* edit = info.MoveEdit()->Widget();
    edit->setFocus();
    ui::ProcessUntilIdle();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    auto covers = [&](QWidget* control) {
        QWidget* cover = info.FocusCue();
        if (!cover || !cover->isVisible()) return false;
        const QRect area(control->mapTo(info.Widget(), QPoint(0, 0)), control->size());
        return cover->geometry().intersects(area);
    };

    QWidget* button = info.StartButton().Widget();
    QWidget* list = info.List()->Widget();
    SendKey(QEvent::KeyPress, Qt::Key_Tab);
    EXPECT_TRUE(FocusIn(button)) << "the move number to the start button";
    EXPECT_TRUE(covers(button)) << "the button is cued";
    EXPECT_TRUE(button->isVisible());
    clock.Advance(50);
    ui::ProcessUntilIdle();
    SendKey(QEvent::KeyPress, Qt::Key_Tab);
    EXPECT_TRUE(FocusIn(list)) << "the start button to the list within the button's cue";
    EXPECT_TRUE(covers(list)) << "the list is cued";
    EXPECT_TRUE(list->isVisible());
    clock.Advance(100);
    ui::ProcessUntilIdle();
    EXPECT_FALSE(info.FocusCue()->isVisible()) << "the cue has gone";
    EXPECT_TRUE(FocusIn(list));
    SendKey(QEvent::KeyPress, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), app.View().Board().Widget()) << "the list to the board";
    CloseApp(app);
}

TEST_F(GameViewCommands, KeysAndTheMouseBeforeTheWindows) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    CWndInfo& info = view.Info();
    // The synthetic Shift+Tab below leaves Shift down for the keyboard query:
    // the commands are given without the assignment modifier.
    DocCommands::SetAssignModifierForTest(0);
    QApplication::setActiveWindow(frame.Widget());
    QWidget* board = view.Board().Widget();
    board->setFocus();
    ui::ProcessUntilIdle();
    ASSERT_EQ(QApplication::focusWidget(), board);
    ASSERT_TRUE(frame.IsControlBarVisible(BAR_INFO));
    if (frame.IsControlBarVisible(BAR_CHART)) Give(frame, ID_VIEW_CHART);

    // Tab walks the view's windows in a fixed ring; with the chart hidden it is left out.
    const struct {
        const char* name;
        QWidget* widget;
    } ring[] = {
        {"first player box", info.Box(COLOR_BLACK).Combo()->Widget()},
        {"second player box", info.Box(COLOR_WHITE).Combo()->Widget()},
        {"move number", info.MoveEdit()->Widget()},
        {"colour button", info.StartButton().Widget()},
        {"history list", info.List()->Widget()},
        {"board", board},
    };
    for (const auto& step : ring) {
        SendKey(QEvent::KeyPress, Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        EXPECT_TRUE(f == step.widget || step.widget->isAncestorOf(f)) << step.name;
    }
    SendKey(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(ring[4].widget->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == ring[4].widget)
        << "Shift+Tab from the board goes to the history list";
    // A plain Tab takes Shift back out of the keyboard state the tests share.
    SendKey(QEvent::KeyPress, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), board) << "Tab from the history list goes to the board";
    EXPECT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);

    // Full screen: Alt shows the menu bar for a while, Escape takes it away.
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_TRUE(frame.IsFullScreen());
    board->setFocus();
    ASSERT_FALSE(frame.IsMenuBarShown());
    SendKey(QEvent::KeyRelease, Qt::Key_Alt);
    EXPECT_TRUE(frame.IsMenuBarShown());
    EXPECT_NE(app.LocalProp().windowFlags & WINFLAG_MENU_TEMPORARY, 0);
    SendKey(QEvent::KeyPress, Qt::Key_Escape);
    SendKey(QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_FALSE(frame.IsMenuBarShown());
    EXPECT_EQ(app.LocalProp().windowFlags & WINFLAG_MENU_TEMPORARY, 0);

    // With no menu bar shown, Escape does nothing: the panel's list keeps its row.
    ui::CListCtrl* list = view.Info().List();
    ASSERT_GT(list->GetItemCount(), 0);
    list->SetItemSelected(0, true);
    list->Widget()->setFocus();
    SendKey(QEvent::KeyPress, Qt::Key_Escape);
    SendKey(QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_EQ(list->GetSelectedCount(), 1);
    list->SetItemSelected(0, false);
    board->setFocus();

    // A command chosen from the revealed menu also takes it away.
    SendKey(QEvent::KeyRelease, Qt::Key_Alt);
    ASSERT_TRUE(frame.IsMenuBarShown());
    Give(frame, ID_GAME_RECORD);
    EXPECT_EQ(view.BoardMark(), 5);
    EXPECT_FALSE(frame.IsMenuBarShown());

    // The mouse at the top edge of the screen shows it; leaving the edge hides it
    // again, but not one that Alt brought.
    const QRect screen = frame.Widget()->screen()->geometry();
    MoveMouse(board, screen.topLeft() + QPoint(40, 2));
    EXPECT_TRUE(frame.IsMenuBarShown());
    MoveMouse(board, screen.topLeft() + QPoint(40, 200));
    EXPECT_FALSE(frame.IsMenuBarShown());
    SendKey(QEvent::KeyRelease, Qt::Key_Alt);
    MoveMouse(board, screen.topLeft() + QPoint(40, 200));
    EXPECT_TRUE(frame.IsMenuBarShown());

    // Leaving full screen gives the menu bar back for good.
    Give(frame, ID_VIEW_FULLSCREEN);
    EXPECT_FALSE(frame.IsFullScreen());
    EXPECT_TRUE(frame.IsMenuBarShown());
    EXPECT_EQ(app.LocalProp().windowFlags & (WINFLAG_MENU_TEMPORARY | WINFLAG_FULLSCREEN), 0);
    CloseApp(app);
}

// A menu bar the mouse brought in full screen stays while the user reaches for
// it: with the pointer on it below the edge, and while one of its menus is open,
// also with the pointer over the menu. Away from both it goes.
TEST_F(GameViewCommands, TheMenuBarTheMouseBroughtStaysWhileItIsInUse) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    QApplication::setActiveWindow(frame.Widget());
    QWidget* board = app.View().Board().Widget();
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_TRUE(frame.IsFullScreen());
    board->setFocus();
    ui::ProcessUntilIdle();
    ASSERT_FALSE(frame.IsMenuBarShown());
    const QRect screen = frame.Widget()->screen()->geometry();
    auto* bar = frame.Widget()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);

    MoveMouse(board, screen.topLeft() + QPoint(40, 2));
    ASSERT_TRUE(frame.IsMenuBarShown());
    ui::ProcessUntilIdle();
    const QRect barRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    ASSERT_GT(barRect.bottom(), screen.top() + 5) << "the bar reaches below the edge band";
    MoveMouse(bar, QPoint(barRect.left() + 40, barRect.bottom() - 1));
    EXPECT_TRUE(frame.IsMenuBarShown()) << "the pointer on the bar";

    QAction* first = bar->actions().value(0);
    ASSERT_TRUE(first && first->menu());
    bar->setActiveAction(first);
    ui::ProcessUntilIdle();
    QMenu* menu = first->menu();
    ASSERT_TRUE(menu->isVisible());
    MoveMouse(menu, menu->mapToGlobal(menu->rect().center()));
    EXPECT_TRUE(frame.IsMenuBarShown()) << "the pointer on its open menu";
    MoveMouse(board, screen.topLeft() + QPoint(40, 300));
    EXPECT_TRUE(frame.IsMenuBarShown()) << "its menu open";

    menu->hide();
    ui::ProcessUntilIdle();
    MoveMouse(board, screen.topLeft() + QPoint(40, 300));
    EXPECT_FALSE(frame.IsMenuBarShown()) << "the menu closed and the pointer away";
    Give(frame, ID_VIEW_FULLSCREEN);
    CloseApp(app);
}

// In full screen the Alt that shows the menu bar also hands it the keys, as a lone
// Alt does in a window: Down opens the first menu, Escape closes it, leaves the bar
// and gives the keys back to the board, and the release of Escape takes the bar away.
TEST_F(GameViewCommands, InFullScreenTheAltThatShowsTheMenuBarHandsItTheKeys) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    QApplication::setActiveWindow(frame.Widget());
    QWidget* board = app.View().Board().Widget();
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_TRUE(frame.IsFullScreen());
    board->setFocus();
    ui::ProcessUntilIdle();
    ASSERT_EQ(QApplication::focusWidget(), board);
    ASSERT_FALSE(frame.IsMenuBarShown());
    auto* bar = frame.Widget()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);
    QAction* first = bar->actions().value(0);
    ASSERT_TRUE(first && first->menu());

    SendKey(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    SendKey(QEvent::KeyRelease, Qt::Key_Alt);
    ASSERT_TRUE(frame.IsMenuBarShown());
    EXPECT_EQ(QApplication::focusWidget(), bar) << "the bar has the keys";
    EXPECT_EQ(bar->activeAction(), first) << "its first title highlighted";

    SendKey(QEvent::KeyPress, Qt::Key_Down);
    ui::ProcessUntilIdle();
    EXPECT_TRUE(first->menu()->isVisible()) << "Down opens ファイル";
    first->menu()->hide();
    ui::ProcessUntilIdle();

    // With its menu closed the bar keeps the keys; Escape leaves it, and the
    // release of Escape takes the bar away.
    ASSERT_EQ(QApplication::focusWidget(), bar);
    SendKey(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), board) << "the keys go back to the board";
    SendKey(QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_FALSE(frame.IsMenuBarShown());
    Give(frame, ID_VIEW_FULLSCREEN);
    CloseApp(app);
}

// A command chosen from the menu bar shown for a while in full screen takes the
// bar away before it runs: a dialog the command opens is not shown under the bar,
// whether Alt or the mouse at the top edge brought it.
TEST_F(GameViewCommands, ADialogChosenFromTheMenuShownInFullScreenRunsWithTheMenuGone) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    QApplication::setActiveWindow(frame.Widget());
    QWidget* board = app.View().Board().Widget();
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_TRUE(frame.IsFullScreen());
    const QRect screen = frame.Widget()->screen()->geometry();
    auto* bar = frame.Widget()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);
    // The recent games item of the Game menu, as the bar holds it.
    QAction* gameTitle = nullptr;
    QAction* recent = nullptr;
    for (QAction* title : bar->actions())
        for (QAction* item : title->menu() ? title->menu()->actions() : QList<QAction*>())
            if (item->data().toInt() == ID_GAME_RECENT) gameTitle = title, recent = item;
    ASSERT_TRUE(gameTitle && recent);
    const struct {
        const char* name;
        std::function<void()> show;
    } ways[] = {
        {"Alt",
         [] {
             SendKey(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
             SendKey(QEvent::KeyRelease, Qt::Key_Alt);
         }},
        {"the mouse at the top edge", [&] { MoveMouse(board, screen.topLeft() + QPoint(40, 2)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        board->setFocus();
        ui::ProcessUntilIdle();
        way.show();
        ASSERT_TRUE(frame.IsMenuBarShown());
        bar->setActiveAction(gameTitle);
        ui::ProcessUntilIdle();
        QMenu* menu = gameTitle->menu();
        ASSERT_TRUE(menu->isVisible());
        menu->setActiveAction(recent);
        bool opened = false, shownOverIt = true;
        ui::test::PushModal([&](ui::CWnd& w) {
            opened = true;
            shownOverIt = frame.IsMenuBarShown() || bar->isVisible();
            static_cast<CDlgGameHistory&>(w).ClickButton(ui::IDCANCEL);
        });
        QTest::keyClick(menu, Qt::Key_Return);
        EXPECT_TRUE(opened) << "the recent games";
        EXPECT_FALSE(shownOverIt) << "the menu bar over the dialog";
        EXPECT_FALSE(frame.IsMenuBarShown());
        EXPECT_EQ(app.LocalProp().windowFlags & WINFLAG_MENU_TEMPORARY, 0);
    }
    Give(frame, ID_VIEW_FULLSCREEN);
    CloseApp(app);
}

// Only the reveal records why the menu bar shows in full screen: an Alt on a bar
// the mouse brought adds nothing, so the bar goes when the mouse leaves the top
// edge, also when the Alt gave it the keys, and the keys go back where they were.
TEST_F(GameViewCommands, AnAltOnTheMenuTheMouseBroughtLeavesItToTheMouse) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    QApplication::setActiveWindow(frame.Widget());
    QWidget* board = view.Board().Widget();
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_TRUE(frame.IsFullScreen());
    view.Info().SetFloating(false); // floats it
    ui::ProcessUntilIdle();
    ASSERT_TRUE(view.Info().IsFloating());
    QWidget* panelList = view.Info().List()->Widget();
    const QRect screen = frame.Widget()->screen()->geometry();
    auto* bar = frame.Widget()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);
    const struct {
        const char* name;
        QWidget* keys;
        bool barTakesKeys;
    } places[] = {
        {"Alt on the board", board, true},
        {"Alt in the floating panel's list", panelList, false},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        MoveMouse(board, screen.topLeft() + QPoint(40, 2));
        ASSERT_TRUE(frame.IsMenuBarShown());
        place.keys->window()->activateWindow();
        QApplication::setActiveWindow(place.keys->window());
        place.keys->setFocus();
        ui::ProcessUntilIdle();
        ASSERT_EQ(QApplication::focusWidget(), place.keys);
        SendKey(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        SendKey(QEvent::KeyRelease, Qt::Key_Alt);
        ui::ProcessUntilIdle();
        ASSERT_TRUE(frame.IsMenuBarShown());
        EXPECT_EQ(QApplication::focusWidget() == bar, place.barTakesKeys) << "the bar has the keys";
        MoveMouse(board, screen.topLeft() + QPoint(40, 300));
        EXPECT_FALSE(frame.IsMenuBarShown()) << "the mouse left the edge";
        EXPECT_EQ(app.LocalProp().windowFlags & WINFLAG_MENU_TEMPORARY, 0);
        ui::ProcessUntilIdle();
        EXPECT_EQ(QApplication::focusWidget(), place.keys) << "the keys back where they were";
    }
    Give(frame, ID_VIEW_FULLSCREEN);
    CloseApp(app);
}

// In full screen Escape belongs to the menu bar: with none shown it does nothing,
// neither stopping a job (the Esc key of the stop command) nor making the panel's
// list let go of its row; in a window it does either.
TEST_F(GameViewCommands, EscapeDoesNothingInFullScreenWithNoMenuBarShown) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    DocCommands::SetAssignModifierForTest(0);
    QApplication::setActiveWindow(frame.Widget());
    QWidget* board = view.Board().Widget();
    ui::CListCtrl* list = view.Info().List();
    ASSERT_GT(list->GetItemCount(), 0);
    // As typed: the frame's accelerators see the press before the window does. A
    // job disables the view's windows, and the keys go to the main window.
    auto escape = [&frame] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.Widget();
        QTest::keyPress(target, Qt::Key_Escape);
        QTest::keyRelease(target, Qt::Key_Escape);
        ui::ProcessUntilIdle();
    };
    const struct {
        const char* name;
        bool fullScreen;
    } modes[] = {{"in full screen", true}, {"in a window", false}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        if (frame.IsFullScreen() != m.fullScreen) Give(frame, ID_VIEW_FULLSCREEN);
        ASSERT_EQ(frame.IsFullScreen(), m.fullScreen);
        if (m.fullScreen) {
            ASSERT_FALSE(frame.IsMenuBarShown());
        }
        int stops = 0;
        view.Jobs().SetJobOwner([&stops] { ++stops; });
        frame.UpdateCommandUI();
        ASSERT_TRUE(frame.IsCommandEnabled(ID_GAME_STOP_JOB));
        board->setFocus();
        escape();
        EXPECT_EQ(stops, m.fullScreen ? 0 : 1) << "the job";
        view.Jobs().SetJobOwner({});
        list->SetItemSelected(0, true);
        list->Widget()->setFocus();
        escape();
        EXPECT_EQ(list->GetSelectedCount(), m.fullScreen ? 1 : 0) << "the list's row";
        list->SetItemSelected(0, false);
        EXPECT_FALSE(frame.IsMenuBarShown() && m.fullScreen);
    }
    CloseApp(app);
}

// The menu bar shown for a while in full screen takes the top of the screen and
// cuts off the lowest strip of the view: the board keeps its size and its place
// in the view, and is not laid out again, while the menu comes and goes.
TEST_F(GameViewCommands, TheMenuShownInFullScreenLeavesTheBoardAsItIs) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    QApplication::setActiveWindow(frame.Widget());
    QWidget* board = view.Board().Widget();
    // Without the panel beside it the board's side is bound by the view's height.
    Give(frame, ID_VIEW_PANEL);
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_TRUE(frame.IsFullScreen());
    const QRect screen = frame.Widget()->screen()->geometry();
    // The layout follows a resize at once, the cells once resizing has paused.
    auto settle = [&] {
        ui::ProcessUntilIdle();
        clock.Advance(500);
        return RunUntil(clock, [&] { return !view.Board().Rendering(); });
    };
    ASSERT_TRUE(settle());
    const QRect placed = board->geometry();
    const int cells = view.Board().CellSize();
    const struct {
        const char* name;
        std::function<void()> show, hide;
    } ways[] = {
        {"Alt, then Escape", [] { SendKey(QEvent::KeyRelease, Qt::Key_Alt); },
         [] {
             SendKey(QEvent::KeyPress, Qt::Key_Escape);
             SendKey(QEvent::KeyRelease, Qt::Key_Escape);
         }},
        {"the mouse at the top edge, then away", [&] { MoveMouse(board, screen.topLeft() + QPoint(40, 2)); },
         [&] { MoveMouse(board, screen.topLeft() + QPoint(40, 300)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        board->setFocus();
        way.show();
        ASSERT_TRUE(settle());
        EXPECT_TRUE(frame.IsMenuBarShown()) << "the menu stays while the view is resized under it";
        EXPECT_EQ(board->geometry(), placed);
        EXPECT_EQ(view.Board().CellSize(), cells);
        way.hide();
        ASSERT_TRUE(settle());
        EXPECT_FALSE(frame.IsMenuBarShown());
        EXPECT_EQ(board->geometry(), placed);
        EXPECT_EQ(view.Board().CellSize(), cells);
    }
    Give(frame, ID_VIEW_FULLSCREEN);
    CloseApp(app);
}

// Leaving full screen fits the frame around the view again: a panel that was
// docked when full screen began and floats now leaves no empty strip beside the
// board.
TEST_F(GameViewCommands, LeavingFullScreenFitsTheFrameAroundWhatItNowHolds) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    auto settle = [&] { return Settle(view); };
    auto surplus = [&] { return Surplus(view); };
    ASSERT_FALSE(view.Info().IsFloating());
    ASSERT_EQ(surplus(), std::pair(0, 0));
    const int before = frame.Widget()->width();
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_TRUE(frame.IsFullScreen());
    ASSERT_TRUE(settle());
    view.Info().SetFloating(false);
    ASSERT_TRUE(view.Info().IsFloating());
    ASSERT_TRUE(settle());
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_FALSE(frame.IsFullScreen());
    // The layout that follows the restored size fits the frame: it is not left to
    // the check that follows the user's own resizing, which a window manager's
    // restore need not reach.
    ui::ProcessUntilIdle();
    const int fitted = frame.Widget()->width();
    EXPECT_LT(fitted, before) << "the panel's width went with it";
    ASSERT_TRUE(settle());
    EXPECT_EQ(surplus(), std::pair(0, 0));
    EXPECT_EQ(frame.Widget()->width(), fitted);
    CloseApp(app);
}

// Tool bars floated before full screen leave the view a strip the board cannot
// use; leaving full screen gives the frame back at the size it had, not that
// strip (58 pixels of two bars) shorter.
TEST_F(GameViewCommands, LeavingFullScreenAfterTheBarsFloatedGivesTheFrameBackAsItWas) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    auto settle = [&] { return Settle(view); };
    QWidget* w = frame.Widget();
    frame.FloatControlBar(BAR_TOOL, 120, 140);
    frame.FloatControlBar(BAR_EXT, 120, 240);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(frame.IsControlBarFloating(BAR_TOOL));
    ASSERT_TRUE(frame.IsControlBarFloating(BAR_EXT));
    const QSize before = w->size();
    ASSERT_NE(before, w->screen()->geometry().size());
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_TRUE(frame.IsFullScreen());
    ASSERT_TRUE(settle());
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_FALSE(frame.IsFullScreen());
    ui::ProcessUntilIdle();
    ASSERT_TRUE(settle());
    EXPECT_EQ(w->size(), before);
    EXPECT_TRUE(frame.IsControlBarFloating(BAR_TOOL));
    CloseApp(app);
}

// Showing or hiding a bar fits a normal frame around the view, as the menu bar's
// switch does: the board keeps its size and no strip is left over beside it. A
// tool bar closed by the close box on its caption goes the same way, and its
// switch goes off with it.
TEST_F(GameViewCommands, ShowingOrHidingABarFitsTheFrameAndTheBoardKeepsItsSize) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    QWidget* w = frame.Widget();
    QWidget* board = view.Board().Widget();
    ASSERT_TRUE(frame.IsControlBarVisible(BAR_TOOL));
    ASSERT_TRUE(frame.IsControlBarVisible(BAR_EXT));
    ASSERT_TRUE(frame.IsStatusBarShown());
    ASSERT_TRUE(Settle(view));
    ASSERT_EQ(Surplus(view), std::pair(0, 0));
    const QSize start = w->size();
    const QSize side = board->size();
    // The two tool bars share the top row: the row goes with the second of them.
    // The close box of a tool bar: the bar's switch, or 0 for its command.
    const struct {
        const char* name;
        int id;
        int change; // the frame's height: -1 smaller, 1 larger, 0 either or none
        int closeBox = 0;
    } steps[] = {
        {"status bar off", ID_VIEW_STATUS_BAR, -1},
        {"status bar on", ID_VIEW_STATUS_BAR, 1},
        {"tool bar off", ID_VIEW_TOOL_BAR, 0},
        {"extended bar off", ID_VIEW_EXT_BAR, -1},
        {"extended bar on", ID_VIEW_EXT_BAR, 1},
        {"tool bar on", ID_VIEW_TOOL_BAR, 0},
        // Hiding and showing the menu twice brings the frame back to its size.
        {"menu off", ID_VIEW_MAIN_MENU, -1},
        {"menu on", ID_VIEW_MAIN_MENU, 1},
        {"menu off again", ID_VIEW_MAIN_MENU, -1},
        {"menu on again", ID_VIEW_MAIN_MENU, 1},
        {"tool bar closed by its box", BAR_TOOL, 0, WINFLAG_TOOL_BAR},
        {"extended bar closed by its box", BAR_EXT, -1, WINFLAG_EXT_BAR},
        {"extended bar on after its box", ID_VIEW_EXT_BAR, 1},
        {"tool bar on after its box", ID_VIEW_TOOL_BAR, 0},
    };
    auto closeBoxOf = [&](int barId) -> QAbstractButton* {
        auto* dock = w->findChild<QDockWidget*>(QStringLiteral("bar%1").arg(barId));
        return dock ? dock->findChild<QAbstractButton*>(QStringLiteral("barCloseBox")) : nullptr;
    };
    int smallest = start.height();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = w->height();
        if (step.closeBox) {
            QAbstractButton* box = closeBoxOf(step.id);
            ASSERT_NE(box, nullptr);
            box->click();
            EXPECT_FALSE(frame.IsControlBarVisible(step.id));
            EXPECT_EQ(app.LocalProp().windowFlags & step.closeBox, 0) << "the switch goes off with the bar";
        } else {
            Give(frame, step.id);
        }
        ASSERT_TRUE(Settle(view));
        EXPECT_EQ(Surplus(view), std::pair(0, 0));
        EXPECT_EQ(board->size(), side);
        EXPECT_EQ(w->width(), start.width());
        if (step.change < 0) {
            EXPECT_LT(w->height(), before);
        } else if (step.change > 0) {
            EXPECT_GT(w->height(), before);
        }
        smallest = std::min(smallest, w->height());
    }
    EXPECT_LT(smallest, start.height() - 20) << "without both tool bars the frame gave up their row";
    EXPECT_EQ(w->size(), start);
    CloseApp(app);
}

// The window's least size is the frame's own, not its bars': with both tool bars
// docked in the top row and the status bar shown, the user can still drag the
// window narrower than the bars' buttons; the bars stay docked and are cut.
TEST_F(GameViewCommands, TheWindowCanBeMadeNarrowerThanItsDockedToolBars) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    QWidget* w = frame.Widget();
    ASSERT_TRUE(frame.IsControlBarVisible(BAR_TOOL));
    ASSERT_TRUE(frame.IsControlBarVisible(BAR_EXT));
    ASSERT_FALSE(frame.IsControlBarFloating(BAR_TOOL));
    ASSERT_TRUE(frame.IsStatusBarShown());
    ASSERT_TRUE(Settle(view));
    auto* main = w->findChild<QDockWidget*>(QStringLiteral("bar%1").arg(BAR_TOOL));
    ASSERT_NE(main, nullptr);
    const int buttons = main->widget()->sizeHint().width();
    const struct {
        const char* name;
        QSize proposed;
    } cases[] = {
        {"narrower than the bar's buttons", QSize(buttons - 80, buttons - 80)},
        {"down to 200 by 200", QSize(200, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.proposed.width(), buttons);
        w->resize(c.proposed);
        ui::ProcessUntilIdle();
        EXPECT_EQ(w->size(), c.proposed) << "the window takes the size the user drags it to";
        ASSERT_TRUE(Settle(view));
        // The sizing check then fits the window to the board's layout, which
        // may want a little more than a very small window gives it.
        EXPECT_LT(w->width(), buttons);
        EXPECT_GE(w->width(), 100);
        EXPECT_GE(w->height(), 100);
        EXPECT_TRUE(frame.IsControlBarVisible(BAR_TOOL));
        EXPECT_FALSE(frame.IsControlBarFloating(BAR_TOOL));
    }
    CloseApp(app);
}

// A mouse event to a bar's dock as the system delivers it; the left button is held
// from the press to the release.
void SendBarMouse(QWidget* to, QEvent::Type type, QPoint global, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(to->mapFromGlobal(global)), QPointF(global), button, held, mods);
    QCoreApplication::sendEvent(to, &e);
}

// A docked bar dragged by its gripper (the dock's strip beside its buttons) so
// that its top-left corner comes to a point on the screen.
void DragDockedBar(QDockWidget* dock, QPoint corner, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QRect content = dock->widget()->geometry();
    const QPoint grip = dock->mapToGlobal(content.top() > 0 ? QPoint(content.left() + 4, content.top() / 2)
                                                            : QPoint(content.left() / 2, content.top() + 4));
    const QPoint to = corner + (grip - dock->mapToGlobal(QPoint(0, 0)));
    SendBarMouse(dock, QEvent::MouseButtonPress, grip);
    SendBarMouse(dock, QEvent::MouseMove, (grip + to) / 2, mods);
    SendBarMouse(dock, QEvent::MouseMove, to, mods);
    SendBarMouse(dock, QEvent::MouseButtonRelease, to, mods);
}

// Moving a tool bar changes the frame's furniture as showing or hiding it does:
// dragged into a row of its own, floated, docked back and dragged back into the
// main bar's row, the board keeps its size and the frame fits around the view.
TEST_F(GameViewCommands, MovingABarFitsTheFrameAndTheBoardKeepsItsSize) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    QWidget* w = frame.Widget();
    QWidget* board = view.Board().Widget();
    auto dockOf = [&](int barId) { return w->findChild<QDockWidget*>(QStringLiteral("bar%1").arg(barId)); };
    QDockWidget* main = dockOf(BAR_TOOL);
    QDockWidget* ext = dockOf(BAR_EXT);
    ASSERT_TRUE(main && ext);
    ASSERT_TRUE(Settle(view));
    ASSERT_EQ(Surplus(view), std::pair(0, 0));
    const QSize start = w->size();
    const QSize side = board->size();
    auto mainRect = [&] { return QRect(main->mapToGlobal(QPoint(0, 0)), main->size()); };
    ASSERT_EQ(ext->mapToGlobal(QPoint(0, 0)).y(), mainRect().top()) << "the bars share the top row";
    enum Move { kRowBelow, kToggle, kBesideMain, kFloatByDrag };
    const struct {
        const char* name;
        Move move;
        int change; // the frame's height: -1 smaller, 1 larger, 0 the same
        bool floating;
    } steps[] = {
        {"dragged into a row of its own", kRowBelow, 1, false},
        {"floated by a double click", kToggle, -1, true},
        {"docked back in its own row by a double click", kToggle, 1, false},
        {"dragged back beside the main bar", kBesideMain, -1, false},
        {"dragged off its row to float", kFloatByDrag, 0, true},
        {"docked back beside the main bar by a double click", kToggle, 0, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = w->height();
        const QRect m = mainRect();
        switch (step.move) {
        case kRowBelow: DragDockedBar(ext, QPoint(m.left() + 4, m.bottom() - 2)); break;
        case kBesideMain: DragDockedBar(ext, QPoint(m.center().x() + 8, m.top())); break;
        case kFloatByDrag: DragDockedBar(ext, m.bottomLeft() + QPoint(200, 150), Qt::ControlModifier); break;
        case kToggle: frame.ToggleDocking(BAR_EXT); break;
        }
        ASSERT_TRUE(Settle(view));
        ASSERT_EQ(frame.IsControlBarFloating(BAR_EXT), step.floating);
        EXPECT_EQ(Surplus(view), std::pair(0, 0));
        EXPECT_EQ(board->size(), side);
        EXPECT_EQ(w->width(), start.width());
        if (step.change < 0) {
            EXPECT_LT(w->height(), before);
        } else if (step.change > 0) {
            EXPECT_GT(w->height(), before);
        } else {
            EXPECT_EQ(w->height(), before);
        }
    }
    EXPECT_EQ(w->size(), start);
    CloseApp(app);
}

// A normal window as large as the screen keeps its size when full screen ends:
// no resize follows, and the frame is fitted at once. Nothing is left waiting
// either, so the user's next resize is left to the sizing check.
TEST_F(GameViewCommands, LeavingFullScreenAtTheScreensOwnSizeFitsTheFrameAtOnce) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    auto settle = [&] { return Settle(view); };
    auto surplus = [&] { return Surplus(view); };
    QWidget* w = frame.Widget();
    const QSize screen = w->screen()->geometry().size();
    frame.ResizeForLayout(screen.width(), screen.height());
    ASSERT_TRUE(settle());
    ASSERT_EQ(w->size(), screen);
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_TRUE(frame.IsFullScreen());
    ASSERT_TRUE(settle());
    ASSERT_EQ(w->size(), screen);
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_FALSE(frame.IsFullScreen());
    ASSERT_TRUE(settle());
    EXPECT_EQ(surplus(), std::pair(0, 0));
    const QSize fitted = w->size();
    EXPECT_NE(fitted, screen);
    // The user widens the window: it keeps that size until the sizing check.
    const QSize widened(fitted.width() + 40, fitted.height());
    w->resize(widened);
    ui::ProcessUntilIdle();
    EXPECT_EQ(w->size(), widened);
    CloseApp(app);
}

// The menu bar shown for a while in full screen brings the main window to the
// front: it takes the keyboard from the floating panel or from another window of
// the program that was active, so the menu can be worked at once.
TEST_F(GameViewCommands, TheMenuShownInFullScreenBringsTheMainWindowToTheFront) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    QWidget* board = view.Board().Widget();
    Give(frame, ID_VIEW_FULLSCREEN);
    ASSERT_TRUE(frame.IsFullScreen());
    const QRect screen = frame.Widget()->screen()->geometry();
    view.Info().SetFloating(false); // floats it
    ui::ProcessUntilIdle();
    ASSERT_TRUE(view.Info().IsFloating());
    QWidget* panelList = view.Info().List()->Widget();
    QWidget other;
    other.setGeometry(screen.left() + 100, screen.top() + 100, 200, 100);
    other.show();
    ui::ProcessUntilIdle();
    const struct {
        const char* name;
        QWidget* active;
        std::function<void()> show, hide;
    } ways[] = {
        {"Alt in the floating panel's list", panelList->window(),
         [&] {
             panelList->setFocus();
             SendKey(QEvent::KeyRelease, Qt::Key_Alt);
         },
         [] {
             SendKey(QEvent::KeyPress, Qt::Key_Escape);
             SendKey(QEvent::KeyRelease, Qt::Key_Escape);
         }},
        {"the mouse at the top edge while another window is active", &other,
         [&] { MoveMouse(board, screen.topLeft() + QPoint(40, 2)); },
         [&] { MoveMouse(board, screen.topLeft() + QPoint(40, 300)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NE(way.active, frame.Widget());
        way.active->activateWindow();
        ui::ProcessUntilIdle();
        ASSERT_EQ(QApplication::activeWindow(), way.active);
        way.show();
        ui::ProcessUntilIdle();
        EXPECT_TRUE(frame.IsMenuBarShown());
        EXPECT_EQ(QApplication::activeWindow(), frame.Widget());
        way.hide();
        ui::ProcessUntilIdle();
        EXPECT_FALSE(frame.IsMenuBarShown());
    }
    other.hide();
    view.Info().SetFloating(true); // docks it again
    Give(frame, ID_VIEW_FULLSCREEN);
    CloseApp(app);
}

// A move clicked on the stopped board is asked about over the board; No leaves
// the game stopped.
TEST_F(GameViewCommands, AMoveClickedOnTheStoppedBoardIsAskedAboutOverTheBoard) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    gameplay::GameDriver& driver = app.View().Driver();
    ASSERT_EQ(driver.GetPlayState(), gameplay::PLAY_STOPPED);
    ui::test::ShownMessages().clear();
    ui::test::PushModalResult(ui::IDNO);
    ClickSquare(app.View().Board(), D3);
    ui::ProcessUntilIdle();
    ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
    const ui::test::ShownMessage& asked = ui::test::ShownMessages().back();
    EXPECT_EQ(asked.text, u"指定着手で対局を開始しますか？");
    EXPECT_EQ(asked.owner, &app.View().Board());
    EXPECT_EQ(driver.GetPlayState(), gameplay::PLAY_STOPPED);
    EXPECT_EQ(driver.MovesPlayed(), 0);
    CloseApp(app);
}

// A panel row that is not an empty square takes the board's mark away, but not
// while a square clicked for the game's first move waits for the game to start.
// The square waits while the start sound plays, so the test needs a sound server.
TEST_F(GameViewCommands, APanelRowLeavesTheMarkWhileTheFirstMoveWaits) {
    const char* server = std::getenv("KS_TEST_PULSE_SERVER");
    if (!server || !*server) GTEST_SKIP() << "no private sound server: scripts/test starts one (KS_TEST_PULSE_SERVER)";
    platform::media::SetAudioServer(server);
    struct NoServerAfter {
        ~NoServerAfter() { platform::media::SetAudioServer(""); }
    } noServerAfter;
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    app.LocalProp().soundOn = 1;
    auto& doc = app.Document();
    doc.options.soundEvents[1] = 1; // the start sound, and the game waits for its end
    std::fill(std::begin(doc.options.voiceEvents), std::end(doc.options.voiceEvents), 0);
    doc.design.playMode[1] = -1;
    MainView& view = app.View();
    gameplay::GameDriver& driver = view.Driver();
    IPanelEvents& panelEvents = view;
    ui::test::PushModalResult(ui::IDYES); // 指定着手で対局を開始しますか？
    ClickSquare(view.Board(), D3);
    ui::ProcessUntilIdle();
    if (!driver.SquarePending() && driver.MovesPlayed() == 1) {
        CloseApp(app);
        GTEST_SKIP() << "the private sound server did not take the start sound";
    }
    ASSERT_TRUE(driver.SquarePending()) << "D3 waits for the game's start";
    ASSERT_EQ(view.BoardMark(), D3 * 256 + 3) << "the clicked square is marked";
    panelEvents.OnPanelSelect(-1);
    EXPECT_EQ(view.BoardMark(), D3 * 256 + 3) << "kept while D3 waits";

    ASSERT_TRUE(RunUntil(clock, [&] { return driver.MovesPlayed() >= 1 && !driver.SquarePending(); }));
    EXPECT_EQ(driver.Game().GetHistory()[0] & 0x3F, D3);
    Give(app.Frame(), ID_GAME_STOP);
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.GetPlayState() == gameplay::PLAY_STOPPED; }));
    const int empty = LegalMove(driver);
    ASSERT_GE(empty, 0);
    panelEvents.OnPanelSelect(empty);
    ASSERT_EQ(view.BoardMark(), empty * 256 + 3);
    panelEvents.OnPanelSelect(-1);
    EXPECT_EQ(view.BoardMark(), 0) << "nothing pending: the mark goes";
    CloseApp(app);
}

// With the status area's marks off a press beside the board is ignored, and the
// release that follows takes no timer away: the turn's candidate marks go on
// blinking, and so does what ends their blinking.
TEST_F(GameViewCommands, AReleaseBesideTheBoardLeavesTheBlinkingCandidateMarks) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    ASSERT_TRUE(SeatComputerOnWhite(app));
    MainView& view = app.View();
    gameplay::GameDriver& driver = view.Driver();
    IBoardEvents& boardEvents = view;
    app.Document().options.showCandidates = 1;
    app.Document().options.extendedHints = 0;
    Give(app.Frame(), ID_GAME_NEW);
    ASSERT_TRUE(RunUntil(clock, [&] { return HumanToMove(driver, COLOR_BLACK); }));
    driver.OnBoardClick(F5);
    ASSERT_TRUE(RunUntil(clock, [&] {
        return driver.MovesPlayed() >= 2 && HumanToMove(driver, COLOR_BLACK) && driver.AutoMarksRunning();
    }));
    boardEvents.OnBoardPress(-1, false);
    boardEvents.OnBoardRelease(-1);
    EXPECT_TRUE(driver.AutoMarksRunning());
    CloseApp(app);
}

TEST_F(GameViewCommands, BoardNotificationsAndPanelCommands) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    ASSERT_TRUE(SeatComputerOnWhite(app));
    MainFrame& frame = app.Frame();
    MainView& view = app.View();
    CWndBoard& board = view.Board();
    gameplay::GameDriver& driver = view.Driver();
    IBoardEvents& boardEvents = view;
    IPanelEvents& panelEvents = view;

    // Holding the button on a disc shows where the side to move can play; letting go takes it away.
    boardEvents.OnBoardPress(D4, false);
    EXPECT_EQ(view.BoardMark(), 1);
    for (int sq : {D3, C4, F5, E6}) EXPECT_EQ(board.GetSquare(sq), SQUARE_HINT_BLACK) << sq;
    EXPECT_EQ(board.SquareTip(F5), u"着手候補: F5");
    EXPECT_EQ(view.Frame().StatusText(), u"着手候補: 全4箇所");
    boardEvents.OnBoardRelease(D4);
    EXPECT_EQ(view.BoardMark(), 0);
    EXPECT_EQ(board.GetSquare(D3), SQUARE_EMPTY);
    EXPECT_TRUE(board.SquareTip(F5).empty());

    // The right button on a move shows what it would turn.
    boardEvents.OnBoardPress(D3, true);
    EXPECT_EQ(view.BoardMark(), D3 * 256 + 4);
    EXPECT_EQ(board.GetSquare(D3), SQUARE_HINT_BLACK);
    EXPECT_EQ(board.GetSquare(D4), SQUARE_HINT_BLACK);
    EXPECT_EQ(board.GetSquare(C4), SQUARE_EMPTY);

    // The margins answer only when the option allows them.
    app.Document().options.extendedInfo = 0;
    boardEvents.OnBoardPress(107, false);
    EXPECT_EQ(view.BoardMark(), D3 * 256 + 4);
    app.Document().options.extendedInfo = 1;
    boardEvents.OnBoardPress(107, false);
    EXPECT_EQ(view.BoardMark(), 2);
    EXPECT_EQ(app.View().Balloons().LastMessage(), u"確定石");
    boardEvents.OnBoardPress(108, false);
    EXPECT_EQ(view.BoardMark(), 5);
    // A release over the margin leaves the margin's marks.
    boardEvents.OnBoardRelease(108);
    EXPECT_EQ(view.BoardMark(), 5);

    // The panel: a candidate row marks its square; floating and docking are remembered.
    panelEvents.OnPanelSelect(C4);
    EXPECT_EQ(view.BoardMark(), C4 * 256 + 3);
    panelEvents.OnPanelSelect(-1);
    EXPECT_EQ(view.BoardMark(), 0);
    panelEvents.OnPanelDocked(PanelKind::Info, false);
    EXPECT_EQ(app.LocalProp().infoPanel & 2, 0);
    panelEvents.OnPanelDocked(PanelKind::Info, true);
    EXPECT_NE(app.LocalProp().infoPanel & 2, 0);

    // Playing a candidate from the panel on the user's turn.
    Give(frame, ID_GAME_NEW);
    ASSERT_TRUE(RunUntil(clock, [&] { return HumanToMove(driver, COLOR_BLACK); }));
    panelEvents.OnPanelPlay(F5);
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.MovesPlayed() >= 2 && HumanToMove(driver, COLOR_BLACK); }));
    EXPECT_EQ(driver.Game().GetHistory()[0] & 0x3F, F5);
    // Going to a move stops the game and shows that position.
    panelEvents.OnPanelGoToMove(1);
    EXPECT_EQ(driver.GetPlayState(), gameplay::PLAY_STOPPED);
    EXPECT_EQ(driver.MovesPlayed(), 1);

    // A dropped file that is neither data nor a game is refused with a warning.
    const fs::path junk = home.Root() / "junk.txt";
    std::ofstream(junk) << "not a file of the program";
    ui::test::PushModalResult(ui::IDOK);
    boardEvents.OnFileDropped(junk.u16string());
    ASSERT_FALSE(ui::test::ShownMessages().empty());
    EXPECT_EQ(ui::test::ShownMessages().back().text, u"ドロップされたファイルは読み込めません");
    // A GGF file of two games is taken as its menu command takes it: the warning,
    // nothing loaded.
    const fs::path two = home.Root() / "two.ggf";
    std::ofstream(two) << "(;GM[Othello]PC[x]PB[a]PW[b]TY[8]BO[8 "
                          "---------------------------O*------*O--------------------------- *]B[F5];)\n"
                          "(;GM[Othello]PC[x]PB[a]PW[b]TY[8]BO[8 "
                          "---------------------------O*------*O--------------------------- *]B[F5];)\n";
    const int movesBefore = driver.MovesPlayed();
    ui::test::PushModalResult(ui::IDOK);
    boardEvents.OnFileDropped(two.u16string());
    EXPECT_EQ(ui::test::ShownMessages().back().text,
              u"指定ファイルには複数の対局が記録されています。\r\n\r\nデータベースで読み込んで下さい。");
    EXPECT_EQ(driver.MovesPlayed(), movesBefore);

    // The panel's statistics choice is written to the option file.
    app.Document().options.historyDays = 12;
    panelEvents.OnPanelColumnType();
    OptionRecord stored{};
    CPlayerHuman human;
    ASSERT_EQ(ReadOptionFile(app.Document().Path(DATAPATH_SETUP, 1), u"", u"", stored, human), 1);
    EXPECT_EQ(stored.historyDays, 12);
    CloseApp(app);
}

TEST_F(GameViewCommands, PanelCandidatesRegisteredInTheDatabaseAndTheBook) {
    KestrivandoleApp app;
    ASSERT_TRUE(Started(app));
    MainView& view = app.View();
    CWndInfo& info = view.Info();
    gameplay::GameDocument& doc = app.Document();
    ASSERT_TRUE(doc.engineStarted);
    ASSERT_EQ(view.Driver().Game().GetSideToMove(), COLOR_BLACK);

    // Two candidates of the start position: F5 worth exactly two discs, D3 a little more.
    constexpr uint8_t F5 = 37, D3 = 19;
    BoardCells cells;
    view.Driver().Game().GetCells(cells);
    const uint8_t squares[2] = {F5, D3};
    const int32_t values[2] = {1000, 1234};
    const uint8_t kinds[2] = {0, 0};
    info.SetCandidates(cells, 2, squares, values, kinds, nullptr, nullptr, true);
    ui::CListCtrl& list = *info.List();
    ASSERT_EQ(list.GetItemCount(), 2);
    for (int row = 0; row < 2; ++row) list.SetItemSelected(row, true);

    // The evaluation report of the selected candidate.
    for (int row = 0; row < 2; ++row) list.SetItemSelected(row, row == info.RowOfCandidate(0));
    std::u16string target, total;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& report = static_cast<learning_ui::CDlgEvalDisp&>(w);
        auto& targets = report.Item<ui::CComboBox>(learning_ui::CDlgEvalDisp::IDC_TARGET);
        target = targets.GetLBText(targets.GetCurSel());
        total = report.GetDlgItemText(learning_ui::CDlgEvalDisp::IDC_TOTAL);
        report.ClickButton(ui::IDOK);
    });
    ui::SendCommand(&info, ID_PANEL_REPORT);
    EXPECT_EQ(target, u"着手 - F5");
    EXPECT_EQ(total, u"2.0 (0手読み)");
    for (int row = 0; row < 2; ++row) list.SetItemSelected(row, true);

    CGameDatabase& database = *doc.database;
    const int32_t before = database.GameCount();
    ui::test::PushModalResult(ui::IDCANCEL);
    ui::SendCommand(&info, ID_PANEL_ADD_DATABASE);
    EXPECT_EQ(database.GameCount(), before) << "the question was cancelled";
    ui::test::PushModalResult(ui::IDOK);
    ui::SendCommand(&info, ID_PANEL_ADD_DATABASE);
    ASSERT_EQ(database.GameCount(), before + 2);
    std::set<std::string> remarks;
    for (int32_t n = before; n < before + 2; ++n) remarks.insert(database.NameText(database.Game(n)->Remark));
    // The remark states the value the book keeps: a whole-disc value one above.
    EXPECT_EQ(remarks, (std::set<std::string>{"BookValue: 2.002", "BookValue: 2.468"}));
    ASSERT_FALSE(ui::test::ShownMessages().empty());
    EXPECT_EQ(ui::test::ShownMessages().back().text,
              u"指定された着手までの棋譜をデータベースに登録します\n\n備考欄に評価値が出力されます");

    // A protected database is discarded, on Yes, for a new one of its own: no
    // games, no name, no comment.
    database.EditAllowed = 0;
    database.Title = u"保護された棋譜";
    database.Author = u"作成者";
    ui::test::PushModalResult(ui::IDYES);
    ui::test::PushModalResult(ui::IDOK);
    ui::SendCommand(&info, ID_PANEL_ADD_DATABASE);
    EXPECT_EQ(database.GameCount(), 2);
    EXPECT_TRUE(database.Title.empty());
    EXPECT_TRUE(database.Author.empty());
    EXPECT_EQ(database.EditAllowed, 1);

    doc.bookModified = false;
    doc.saveDataAtOnce = false;
    ui::test::PushModalResult(ui::IDCANCEL);
    ui::SendCommand(&info, ID_PANEL_ADD_BOOK);
    EXPECT_FALSE(doc.bookModified);
    ui::test::PushModalResult(ui::IDOK);
    ui::SendCommand(&info, ID_PANEL_ADD_BOOK);
    BoardCells start;
    uint8_t firstMover = 0;
    view.Driver().Game().GetInitialPosition(&start, &firstMover);
    for (uint8_t square : squares) {
        const uint8_t line[2] = {static_cast<uint8_t>(square | 0x80), 255};
        EXPECT_NE(FindBookNode(0, &start, line), 0u) << int(square);
    }
    CloseApp(app);
}

} // namespace
