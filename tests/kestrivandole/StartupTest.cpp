// The program's start-up as a user meets it, offscreen on a home folder of the
// test's own: the solver set up on the first start only, the splash centred with
// its step texts, the window back where it was left, and a file named on the
// command line opened or its failure reported.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusTipEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Kestrivandole/FrameKeys.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/SettingsCommands.h"
#include "Kestrivandole/StartSwitches.h"
#include "game/boardview/LogoStrip.h"
#include "game/book/ReversiBook.h"
#include "game/commands/CommandIds.h"
#include "game/database/GameDatabase.h"
#include "game/database/OpeningTable.h"
#include "game/document/DataPaths.h"
#include "game/document/LocalSettings.h"
#include "game/document/OptionFile.h"
#include "game/graphics/BmpUtil.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Path.h"
#include "shared/datafile/DataFile.h"
#include "shared/engine/ReversiHash.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock_);
        kestrivandole::SetProgramStarter([this](const std::vector<std::string>& argv) {
            started_.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        kestrivandole::SetProgramStarter({});
        ui::test::SetScriptedModals(false);
        ui::test::ClearModalScript();
        ui::SetClock(nullptr);
    }
    // One run of the program: start, what the test does, the close without saving the game.
    template <class Body>
    void Run(const KestrivandoleApp::Settings& settings, Body body) {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(settings));
        body(app);
        ui::test::PushModalResult(ui::IDNO); // a resume question at close
        app.Close();
        app.Stop();
        ui::test::ClearModalScript();
    }
    int SolverStarts() const {
        int n = 0;
        for (const auto& argv : started_)
            if (argv.size() == 2 && fs::path(argv[0]).filename() == "ZKSolver" && argv[1] == "/Install") ++n;
        return n;
    }
    std::vector<std::u16string> Warnings() const {
        std::vector<std::u16string> texts;
        for (const ui::test::ShownMessage& m : ui::test::ShownMessages()) texts.push_back(m.text);
        return texts;
    }

    TempHome home_{"startup"};
    ui::FakeClock clock_;
    std::vector<std::vector<std::string>> started_;
};

TEST_F(StartupTest, FirstStartSetsUpTheSolverOnceAndTheSplashShowsEachStepCentred) {
    KestrivandoleApp::Settings settings = TestAppSettings();
    settings.showSplash = true;
    Run(settings, [&](KestrivandoleApp& app) {
        EXPECT_EQ(SolverStarts(), 1);
        const std::vector<std::u16string> expected = {
            u"初期化中:デザイン設定",     u"初期化中:接続設定",       u"初期化中:プレイヤー設定",
            u"初期化中:リバーシエンジン", u"初期化中:データベース",   u"初期化中:ボードリソース",
            u"初期化中:チャートリソース", u"初期化中:パネルリソース",
        };
        EXPECT_EQ(app.SplashSteps(), expected);
        // The start-up gave the logo its sub-title and the splash its caption line.
        EXPECT_EQ(CWndLogo::Subtitle(), u"Reversi");
        EXPECT_EQ(CWndLogo::Caption(), u"Version 0.1");
        // The splash is drawn in its own style; the panel's logo keeps the strip's.
        EXPECT_EQ(app.SplashStyle(), CWndLogo::kSplashStyle);
        EXPECT_EQ(app.View().Info().Logo().GetStyle(), CWndLogo::kStripStyle);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const kestrivandole::WindowRect& s = app.SplashRect();
        ASSERT_GT(s.width, 0);
        EXPECT_LE(std::abs(s.left + s.width / 2 - screen.center().x()), 1);
        EXPECT_LE(std::abs(s.top + s.height / 2 - screen.center().y()), 1);
        // The start-up message switched off in the options: no splash next time.
        gameplay::GameDocument& doc = app.Document();
        doc.options.visualSwitches[0] = 0;
        ASSERT_EQ(SaveOptionFile(doc.Path(DATAPATH_SETUP, 1), nullptr, doc.options, doc.human), 0);
    });
    Run(settings, [&](KestrivandoleApp& app) {
        EXPECT_EQ(SolverStarts(), 1);
        EXPECT_EQ(app.SplashRect().width, 0);
        EXPECT_EQ(app.SplashSteps().size(), 8u);
    });
}

// The built program finds the build's own solver beside it, as the installed one
// finds the installed solver in bin/: a developer's first start sets the solver
// up as a user's does, without a solver on PATH.
TEST_F(StartupTest, TheBuiltProgramStartsTheBuildsSolverFromBesideIt) {
    DataFolders folders;
    folders.program = std::string(KS_PROGRAM_BUILD_DIR) + "/";
    ASSERT_TRUE(kestrivandole::StartSolverInstall(folders, [this](const std::vector<std::string>& argv) {
        started_.push_back(argv);
        return true;
    }));
    ASSERT_EQ(started_.size(), 1u);
    const std::vector<std::string> expected = {folders.program + "ZKSolver", "/Install"};
    EXPECT_EQ(started_[0], expected);
    EXPECT_EQ(::access(started_[0][0].c_str(), X_OK), 0) << started_[0][0];
}

// A new user finds an opponent at once: the first start copies the shipped
// computer players into the player folder, and both side boxes offer them beside
// the user.
TEST_F(StartupTest, AFirstStartOffersTheShippedComputerPlayersInBothSideBoxes) {
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        const gameplay::GameDocument& d = app.Document();
        ASSERT_EQ(d.computers.size(), 3u);
        std::vector<std::u16string> names = {d.human.handle};
        for (const auto& c : d.computers) {
            EXPECT_EQ(c->kind, PLAYER_COMPUTER);
            EXPECT_TRUE(fs::is_regular_file(fs::path(platform::NativePath(c->filePath)))) << fs::path(c->filePath);
            names.push_back(c->handle);
        }
        EXPECT_EQ(names[1], u"コンピュータ 初級");
        for (int side : {COLOR_BLACK, COLOR_WHITE}) {
            ui::CComboBox* combo = app.View().Info().Box(side).Combo();
            ASSERT_NE(combo, nullptr);
            std::vector<std::u16string> listed;
            for (int i = 0; i < combo->GetCount(); ++i) listed.push_back(combo->GetLBText(i));
            EXPECT_EQ(listed, names) << "side " << side;
        }
    });
}

TEST_F(StartupTest, WindowComesBackWhereItWasLeftAndMaximisedStaysMaximised) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect left;
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        QWidget* w = app.Frame().Widget();
        // The first start fits the frame around the board and the panel: nothing
        // is left over around them.
        ASSERT_TRUE(RunUntil(clock_, [&] { return app.View().Board().CellSize() > 0; }));
        const ui::Rect client = app.View().GetClientRect();
        int surplusWidth = -1, surplusHeight = -1;
        app.View().LayoutSurplus(client.Width(), client.Height(), &surplusWidth, &surplusHeight);
        EXPECT_EQ(surplusWidth, 0);
        EXPECT_EQ(surplusHeight, 0);
        // Inside the screen, and not where the first start put it.
        const QRect first = w->geometry();
        const QRect wanted(screen.left() + 7, screen.top() + 5, std::min(first.width() - 20, screen.width() - 10),
                           std::min(first.height() - 10, screen.height() - 10));
        w->setGeometry(wanted);
        ASSERT_TRUE(RunUntil(clock_, [&] { return w->geometry().topLeft() == wanted.topLeft(); }));
        // The sizing check may fit the size to the board; it settles.
        for (int i = 0; i < 20; ++i) clock_.Advance(100), ui::ProcessUntilIdle();
        left = w->geometry();
    });
    ASSERT_TRUE(left.isValid());
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_EQ(app.Frame().Widget()->geometry(), left);
        app.Frame().Widget()->showMaximized();
        ui::ProcessUntilIdle();
    });
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_TRUE(app.Frame().Widget()->isMaximized());
        EXPECT_TRUE(app.LocalProp().windowFlags & WINFLAG_START_MAXIMISED);
        app.Frame().Widget()->showNormal();
        ui::ProcessUntilIdle();
    });
    // The normal rectangle was kept while maximised.
    Run(TestAppSettings(), [&](KestrivandoleApp& app) { EXPECT_EQ(app.Frame().Widget()->geometry(), left); });
}

// The panel and the chart float or dock at start as they were left, the floating
// ones where they were left; a place on no screen now gives the chart its place in
// the top-left corner.
TEST_F(StartupTest, FloatingPanelAndChartComeBackFloatingWhereTheyWereLeft) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const ui::Rect panelAt{screen.left() + 30, screen.top() + 40, screen.left() + 195, screen.top() + 500};
    const ui::Rect chartAt{screen.left() + 260, screen.top() + 300, screen.left() + 660, screen.top() + 420};
    ui::Rect panelLeft, chartLeft;
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        kestrivandole::MainView& view = app.View();
        EXPECT_FALSE(view.Info().IsFloating()) << "a first start shows the panel docked";
        view.Info().SetFloating(false);
        view.Info().SetFloatRect(panelAt);
        // The chart shown as the user shows it, then floated and moved.
        if (!app.Frame().IsControlBarVisible(kestrivandole::BAR_CHART)) {
            app.Frame().UpdateCommandUI();
            app.Frame().Trigger(kestrivandole::ID_VIEW_CHART);
        }
        ui::ProcessUntilIdle();
        if (!view.Chart().IsFloating()) view.Chart().SetFloating(false);
        ui::ProcessUntilIdle();
        view.Chart().SetFloatRect(chartAt);
        ui::ProcessUntilIdle();
        panelLeft = view.Info().GetFloatRect();
        chartLeft = view.Chart().GetFloatRect();
        EXPECT_EQ(chartLeft.left, chartAt.left);
        EXPECT_EQ(chartLeft.top, chartAt.top);
    });
    const std::u16string settingsFile = DataPaths(DataPaths::StandardFolders(false)).GetDataPath(DATAPATH_SETUP, 6);
    LocalPropRecord saved{};
    ASSERT_EQ(LoadLocalProp(settingsFile, LocalPropScreen{}, saved), 1);
    EXPECT_EQ(saved.infoPanel & 2, 0);
    EXPECT_EQ(saved.pointChart & 2, 0);
    EXPECT_EQ((ui::Rect{saved.panelRect[0], saved.panelRect[1], saved.panelRect[2], saved.panelRect[3]}), panelLeft);
    EXPECT_EQ((ui::Rect{saved.chartRect[0], saved.chartRect[1], saved.chartRect[2], saved.chartRect[3]}), chartLeft);
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        kestrivandole::MainView& view = app.View();
        ui::ProcessUntilIdle();
        EXPECT_TRUE(view.Info().IsFloating());
        EXPECT_TRUE(view.Chart().IsFloating());
        EXPECT_TRUE(app.Frame().IsControlBarFloating(kestrivandole::BAR_INFO));
        // The panel takes its own width again; it comes back where it was.
        EXPECT_EQ(view.Info().GetFloatRect().left, panelLeft.left);
        EXPECT_EQ(view.Info().GetFloatRect().top, panelLeft.top);
        EXPECT_EQ(view.Chart().GetFloatRect(), chartLeft);
        // Docked again: the next start docks them, and keeps their last floating places.
        view.Info().SetFloating(true);
        view.Chart().SetFloating(true);
        ui::ProcessUntilIdle();
    });
    ASSERT_EQ(LoadLocalProp(settingsFile, LocalPropScreen{}, saved), 1);
    EXPECT_EQ(saved.infoPanel & 2, 2);
    EXPECT_EQ(saved.pointChart & 2, 2);
    EXPECT_EQ((ui::Rect{saved.chartRect[0], saved.chartRect[1], saved.chartRect[2], saved.chartRect[3]}), chartLeft);
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_FALSE(app.View().Info().IsFloating());
        EXPECT_FALSE(app.View().Chart().IsFloating());
    });
    // A chart left floating on a screen that is gone.
    saved.pointChart &= ~2;
    saved.chartRect[0] = screen.right() + 5000;
    saved.chartRect[2] = screen.right() + 5400;
    ASSERT_EQ(SaveLocalProp(settingsFile, saved), 0);
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        const ui::Rect r = app.View().Chart().GetFloatRect();
        EXPECT_TRUE(app.View().Chart().IsFloating());
        EXPECT_EQ(r.left, 16);
        EXPECT_EQ(r.top, 16);
    });
}

// While the main window is maximised or covers the screen, the floating panel and
// chart stay above it; a normal window gives them their normal place again, and a
// minimised one takes them off the screen until it comes back.
TEST_F(StartupTest, FloatingPanelAndChartStayAboveAMaximisedOrFullScreenWindowAndLeaveWithAMinimisedOne) {
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        kestrivandole::MainView& view = app.View();
        kestrivandole::MainFrame& frame = app.Frame();
        ASSERT_TRUE(RunUntil(clock_, [&] { return view.Board().CellSize() > 0; }));
        view.Info().SetFloating(false);
        ui::ProcessUntilIdle();
        ASSERT_TRUE(frame.IsControlBarFloating(kestrivandole::BAR_INFO));
        auto onTop = [&](int bar) {
            ui::ProcessUntilIdle();
            return bar == kestrivandole::BAR_INFO ? view.Info().IsTopMost() : view.Chart().IsTopMost();
        };
        EXPECT_FALSE(onTop(kestrivandole::BAR_INFO));

        frame.Widget()->showMaximized();
        ASSERT_TRUE(RunUntil(clock_, [&] { return frame.Widget()->isMaximized(); }));
        EXPECT_TRUE(onTop(kestrivandole::BAR_INFO)) << "maximised";
        EXPECT_TRUE(frame.IsControlBarVisible(kestrivandole::BAR_INFO));
        // The chart floated while the window is maximised joins the panel.
        if (!frame.IsControlBarVisible(kestrivandole::BAR_CHART)) {
            frame.UpdateCommandUI();
            frame.Trigger(kestrivandole::ID_VIEW_CHART);
        }
        view.Chart().SetFloating(false);
        EXPECT_TRUE(onTop(kestrivandole::BAR_CHART)) << "floated while maximised";
        // Docked and floated again by the user, it is still above.
        view.Chart().SetFloating(true);
        view.Chart().SetFloating(false);
        EXPECT_TRUE(onTop(kestrivandole::BAR_CHART)) << "floated again";

        frame.Widget()->showNormal();
        ASSERT_TRUE(RunUntil(clock_, [&] { return !frame.Widget()->isMaximized(); }));
        EXPECT_FALSE(onTop(kestrivandole::BAR_INFO)) << "restored";
        EXPECT_FALSE(onTop(kestrivandole::BAR_CHART)) << "restored";
        EXPECT_TRUE(frame.IsControlBarVisible(kestrivandole::BAR_INFO));

        // Minimised, the window takes the floating panel and chart off the screen.
        frame.Widget()->showMinimized();
        ui::ProcessUntilIdle();
        EXPECT_FALSE(frame.IsControlBarVisible(kestrivandole::BAR_INFO)) << "minimised";
        EXPECT_FALSE(frame.IsControlBarVisible(kestrivandole::BAR_CHART)) << "minimised";
        frame.Widget()->showNormal();
        ui::ProcessUntilIdle();
        EXPECT_TRUE(frame.IsControlBarVisible(kestrivandole::BAR_INFO)) << "restored";
        EXPECT_TRUE(frame.IsControlBarVisible(kestrivandole::BAR_CHART)) << "restored";

        kestrivandole::SetFullScreenMode(app.Commands(), true);
        EXPECT_TRUE(onTop(kestrivandole::BAR_INFO)) << "full screen";
        EXPECT_TRUE(onTop(kestrivandole::BAR_CHART)) << "full screen";
        kestrivandole::SetFullScreenMode(app.Commands(), false);
        EXPECT_FALSE(onTop(kestrivandole::BAR_INFO)) << "full screen left";
        EXPECT_FALSE(onTop(kestrivandole::BAR_CHART)) << "full screen left";
        EXPECT_TRUE(frame.IsControlBarVisible(kestrivandole::BAR_INFO));
    });
}

// Fly-by help: the prompt of the command under the mouse shows in the status bar,
// and moving off it gives the status text back.
TEST_F(StartupTest, AHoveredCommandsPromptShowsInTheStatusBar) {
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        QWidget* frame = app.Frame().Widget();
        QAction* open = nullptr;
        for (QAction* a : frame->findChildren<QAction*>())
            if (a->data().toInt() == 57601) open = a;
        ASSERT_NE(open, nullptr);
        ASSERT_EQ(app.Frame().StatusBar().GetPaneText(0), u"レディ");
        EXPECT_TRUE(open->showStatusText(frame));
        EXPECT_EQ(app.Frame().StatusBar().GetPaneText(0), u"保存された対局データを読み込みます");
        QStatusTipEvent off{QString()};
        QCoreApplication::sendEvent(frame, &off);
        EXPECT_EQ(app.Frame().StatusBar().GetPaneText(0), u"レディ");
    });
}

// The buttons of a tool bar show their prompts too: also on a floating bar, whose
// window is its own, and a prompt ends once the pointer is off the button even
// when the button does not hear of it.
TEST_F(StartupTest, AToolButtonsPromptShowsFloatingOrDockedAndEndsOffTheButton) {
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        kestrivandole::MainFrame& frame = app.Frame();
        auto openButton = [&]() -> QToolButton* {
            for (QToolButton* b : frame.Widget()->findChildren<QToolButton*>())
                if (b->defaultAction() && b->defaultAction()->data().toInt() == 57601) return b;
            return nullptr;
        };
        auto pane = [&] { return frame.StatusBar().GetPaneText(0); };
        auto tip = [](QWidget* to, const QString& text) {
            QStatusTipEvent e(text);
            QCoreApplication::sendEvent(to, &e);
        };
        const std::u16string prompt = u"保存された対局データを読み込みます";
        ASSERT_EQ(pane(), u"レディ");
        for (const bool floating : {true, false}) {
            if (floating)
                frame.FloatControlBar(kestrivandole::BAR_TOOL, 300, 300);
            else
                frame.DockControlBar(kestrivandole::BAR_TOOL, ui::CFrameWnd::kTop);
            frame.ShowControlBar(kestrivandole::BAR_TOOL, true);
            ui::ProcessUntilIdle();
            QToolButton* button = openButton();
            ASSERT_NE(button, nullptr);
            ASSERT_EQ(button->window() != frame.Widget(), floating);
            tip(button, button->statusTip());
            EXPECT_EQ(pane(), prompt) << "floating " << floating;
            tip(button, QString());
            EXPECT_EQ(pane(), u"レディ") << "floating " << floating;

            // The pointer moves over the board without the button being told it left.
            tip(button, button->statusTip());
            ASSERT_EQ(pane(), prompt) << "floating " << floating;
            QWidget* board = app.View().Board().Widget();
            QWidget* window = board->window();
            const QPoint at = board->mapTo(window, board->rect().center());
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(window->mapToGlobal(at)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window->windowHandle(), &move);
            ui::ProcessUntilIdle();
            EXPECT_EQ(pane(), u"レディ") << "floating " << floating;
        }
    });
}

TEST_F(StartupTest, TheSearchWorkersStartAsTheOptionsSay) {
    KestrivandoleApp::Settings settings = TestAppSettings();
    settings.workers = 0; // as the options say
    struct Case {
        const char* name;
        int32_t followCpus;
        int32_t threads;
        int32_t hyperThreading;
        int32_t priority; // below normal: the user-interface thread stays as it is
        int workers;
    } cases[] = {
        {"three threads", 0, 3, 1, 1, 3},
        {"one per processor", 1, 3, 0, 2, std::min(platform::LogicalProcessorCount(), 32)},
    };
    for (const Case& c : cases) {
        Run(settings, [&](KestrivandoleApp& app) {
            gameplay::GameDocument& doc = app.Document();
            doc.options.threadsFollowCpus = c.followCpus;
            doc.options.threads = c.threads;
            doc.options.hyperThreading = c.hyperThreading;
            doc.options.priorityIndex = c.priority;
            ASSERT_EQ(SaveOptionFile(doc.Path(DATAPATH_SETUP, 1), nullptr, doc.options, doc.human), 0);
        });
        Run(settings, [&](KestrivandoleApp& app) {
            EXPECT_EQ(app.Master().VirtualWorkerCount(), c.workers) << c.name;
            EXPECT_TRUE(app.Master().RunsVirtualWorkers(c.workers, c.hyperThreading)) << c.name;
            EXPECT_EQ(app.Master().GetWorkerPriority(), c.priority) << c.name;
        });
    }
}

TEST_F(StartupTest, PlayersChosenAtExitAreChosenAgainAtTheNextStart) {
    // The computer takes black and the user white; the game is not kept at exit.
    int computer = -1;
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        computer = AddComputerPlayer(app);
        ASSERT_GT(computer, 0);
        app.View().ChoosePlayers(computer, 0);
    });
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_EQ(app.View().Driver().SelectedIndex(COLOR_BLACK), computer);
        EXPECT_EQ(app.View().Driver().SelectedIndex(COLOR_WHITE), 0);
        EXPECT_EQ(app.View().Info().GetSelectedPlayer(COLOR_BLACK), computer);
        EXPECT_EQ(app.View().Info().GetSelectedPlayer(COLOR_WHITE), 0);
    });
    // An entry the list no longer has (a network player of that run) gives the box
    // its usual player: the user for black.
    const std::u16string settingsFile = DataPaths(DataPaths::StandardFolders(false)).GetDataPath(DATAPATH_SETUP, 6);
    LocalPropRecord saved{};
    ASSERT_EQ(LoadLocalProp(settingsFile, LocalPropScreen{}, saved), 1);
    saved.firstPlayer = 77;
    ASSERT_EQ(SaveLocalProp(settingsFile, saved), 0);
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_EQ(app.View().Driver().SelectedIndex(COLOR_BLACK), 0);
        EXPECT_EQ(app.View().Driver().SelectedIndex(COLOR_WHITE), 0);
    });
    // White's entry gone too: 0 as well, not the computer.
    ASSERT_EQ(LoadLocalProp(settingsFile, LocalPropScreen{}, saved), 1);
    saved.firstPlayer = 77;
    saved.secondPlayer = 77;
    ASSERT_EQ(SaveLocalProp(settingsFile, saved), 0);
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_EQ(app.View().Driver().SelectedIndex(COLOR_BLACK), 0);
        EXPECT_EQ(app.View().Driver().SelectedIndex(COLOR_WHITE), 0);
    });
}

// The book's own workers take the options' worker count and priority from the
// start, not only once the options sheet has been confirmed.
TEST_F(StartupTest, TheBookWorkersFollowTheOptionsFromTheStart) {
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        gameplay::GameDocument& doc = app.Document();
        doc.options.threadsFollowCpus = 0;
        doc.options.threads = 3;
        doc.options.priorityIndex = 1;
        ASSERT_EQ(SaveOptionFile(doc.Path(DATAPATH_SETUP, 1), nullptr, doc.options, doc.human), 0);
    });
    // As a new process has them.
    g_BookOptions.workerCount = 1;
    g_BookOptions.workerPriority = 3;
    Run(TestAppSettings(), [&](KestrivandoleApp&) {
        EXPECT_EQ(g_BookOptions.workerCount, 3);
        EXPECT_EQ(g_BookOptions.workerPriority, 1);
    });
}

// The memory-saving mode of the engine's options is taken at the next start: the
// books come without their position index and automatic registration is off.
TEST_F(StartupTest, TheMemorySavingModeTakesEffectAtTheNextStart) {
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_EQ(g_BookOptions.indexOn, 1);
        EXPECT_NE(GetBucketCount(0), 0u);
        app.LocalProp().engineOptions[6] &= uint8_t(~0x10);
        app.LocalProp().autoBook = 1;
        EXPECT_EQ(g_BookOptions.indexOn, 1) << "not while the program runs";
    });
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_EQ(g_BookOptions.indexOn, 0);
        EXPECT_EQ(GetBucketCount(0), 0u);
        EXPECT_EQ(app.LocalProp().autoBook, 0);
        app.LocalProp().engineOptions[6] |= 0x10;
    });
    Run(TestAppSettings(), [&](KestrivandoleApp&) {
        EXPECT_EQ(g_BookOptions.indexOn, 1);
        EXPECT_NE(GetBucketCount(0), 0u);
    });
}

// The automatic registration of played games, in the database and in the book, is
// kept at exit and switched on again at the next start.
TEST_F(StartupTest, AutomaticRegistrationSwitchesLastAcrossRestarts) {
    const std::u16string settingsFile = DataPaths(DataPaths::StandardFolders(false)).GetDataPath(DATAPATH_SETUP, 6);
    auto checked = [](KestrivandoleApp& app, int id) {
        app.Frame().UpdateCommandUI();
        return app.Frame().IsCommandChecked(id);
    };
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_FALSE(checked(app, commands::ID_DB_AUTO));
        EXPECT_FALSE(checked(app, commands::ID_BOOK_AUTO));
        for (int id : {commands::ID_DB_AUTO, commands::ID_BOOK_AUTO}) {
            ui::test::PushModalResult(ui::IDOK);
            app.Frame().Trigger(id);
        }
    });
    LocalPropRecord saved{};
    ASSERT_EQ(LoadLocalProp(settingsFile, LocalPropScreen{}, saved), 1);
    EXPECT_EQ(saved.autoDatabase, 1);
    EXPECT_EQ(saved.autoBook, 1);
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_TRUE(app.Document().autoDatabase);
        EXPECT_TRUE(app.Document().autoBook);
        EXPECT_TRUE(checked(app, commands::ID_DB_AUTO));
        EXPECT_TRUE(checked(app, commands::ID_BOOK_AUTO));
        // Only the database switch off: the book's stays as it is.
        ui::test::PushModalResult(ui::IDOK);
        app.Frame().Trigger(commands::ID_DB_AUTO);
    });
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_FALSE(checked(app, commands::ID_DB_AUTO));
        EXPECT_TRUE(checked(app, commands::ID_BOOK_AUTO));
    });
}

// The chart's labels follow the options' smooth-text switch, at start and when
// the options are applied.
TEST_F(StartupTest, TheChartsLabelsFollowTheSmoothTextSwitch) {
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        gameplay::GameDocument& doc = app.Document();
        EXPECT_EQ(app.View().Chart().LabelAntialias(), doc.options.visualSwitches[7]);
        doc.options.visualSwitches[7] = 0;
        ASSERT_EQ(SaveOptionFile(doc.Path(DATAPATH_SETUP, 1), nullptr, doc.options, doc.human), 0);
    });
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_EQ(app.View().Chart().LabelAntialias(), 0);
        app.Document().options.visualSwitches[7] = 1;
        app.View().ApplyRenderOptions();
        EXPECT_EQ(app.View().Chart().LabelAntialias(), 1);
    });
}

// The book's switches of the engine's options reach the book: the evaluated mark and
// the leaf cut, and the compression of the basic book when the program saves it,
// whatever the general compression switch says.
TEST_F(StartupTest, TheBookFollowsTheEngineOptions) {
    struct Row {
        const char* name;
        uint8_t compression; // bits 0-1 of byte 6
        uint8_t byte7;
        int32_t generalCompressed; // the options' general compression switch
        const char* magic;
        int mark, cut;
    } rows[] = {
        {"圧縮しない, marks and cut", 1, 0x05, 1, "FQ00", 1, 1},
        {"圧縮する, no marks", 2, 0x04, 0, "FQ01", 0, 1},
        {"オプションに従う, no cut", 3, 0x01, 1, "FQ01", 1, 0},
    };
    std::string book;
    const DataFileForm general = DefaultDataFileForm();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Run(TestAppSettings(), [&](KestrivandoleApp& app) {
            uint8_t* block = app.LocalProp().engineOptions;
            block[6] = static_cast<uint8_t>((block[6] & ~0x03) | r.compression);
            block[7] = static_cast<uint8_t>((block[7] & ~0x05) | r.byte7);
            kestrivandole::ApplyEngineOptionSwitches(app);
            EXPECT_EQ(g_BookOptions.autoEvaluatedMark, r.mark);
            EXPECT_EQ(g_BookOptions.evaluatedLeafCut, r.cut);
            book = app.Document().Paths().GetNativePath(DATAPATH_ENGINE, 0);
            app.Document().options.compressedFiles = r.generalCompressed;
            kestrivandole::ApplyFileSaveOptions(app.Document().options);
            app.Document().bookModified = true; // saved at the close
        });
        std::ifstream raw(book, std::ios::binary);
        char magic[4] = {};
        raw.read(magic, 4);
        EXPECT_EQ(std::string(magic, 4), r.magic);
        // In force from the start as well.
        Run(TestAppSettings(), [&](KestrivandoleApp& app) {
            EXPECT_EQ(g_BookOptions.autoEvaluatedMark, r.mark);
            EXPECT_EQ(g_BookOptions.evaluatedLeafCut, r.cut);
            app.Document().options.compressedFiles = general == DataFileForm::Compressed ? 1 : 0;
        });
    }
    SetDefaultDataFileForm(general);
}

// Without an option file the voice is the system's first voice.
TEST_F(StartupTest, TheVoiceIsTheSystemsFirstWhenTheOptionsNameNone) {
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        const std::vector<std::u16string> voices = app.Sounds().VoiceNames();
        const std::u16string name(app.Document().options.voiceName);
        EXPECT_EQ(name, voices.empty() ? std::u16string() : voices.front());
    });
}

TEST_F(StartupTest, FileNamedOnTheCommandLineIsOpenedOrItsFailureReported) {
    const fs::path dir = home_.Root() / "files";
    fs::create_directories(dir);
    const fs::path good = dir / "named game.sgf";
    std::ofstream(good) << "(;GM[2]FF[4]SZ[8]AB[d5][e4]AW[d4][e5]PL[B];B[f5];W[d6];B[c3])";
    const fs::path junk = dir / "notes.txt";
    std::ofstream(junk) << "these are not the moves of any game\n";
    const fs::path missing = dir / "missing.zkg";

    struct Case {
        const char* name;
        fs::path file;
        int moves; // -1: reported
    };
    const Case cases[] = {
        {"record", good, 3},
        {"not a game", junk, -1},
        {"missing", missing, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::ShownMessages().clear();
        KestrivandoleApp::Settings settings = TestAppSettings();
        settings.startupFile = platform::ProgramPath(c.file.string());
        Run(settings, [&](KestrivandoleApp& app) {
            gameplay::GameDriver& driver = app.View().Driver();
            ASSERT_TRUE(RunUntil(clock_, [&] { return !driver.RecordLoadRunning(); }));
            const std::vector<std::u16string> shown = Warnings();
            if (c.moves >= 0) {
                EXPECT_TRUE(shown.empty());
                EXPECT_EQ(driver.MovesPlayed(), c.moves);
            } else {
                ASSERT_EQ(shown.size(), 1u);
                EXPECT_NE(shown[0].find(u"指定されたファイルは読み込めません"), std::u16string::npos);
                EXPECT_NE(shown[0].find(platform::ProgramPath(c.file.string())), std::u16string::npos);
                EXPECT_EQ(driver.MovesPlayed(), 0);
            }
        });
    }
    // Without a named file a missing resume game says nothing.
    ui::test::ShownMessages().clear();
    Run(TestAppSettings(), [&](KestrivandoleApp&) { EXPECT_TRUE(Warnings().empty()); });
}

TEST_F(StartupTest, DamagedDataFilesAreNamedOnceKeptAsideAndNeverOverwrittenBySaves) {
    struct Kind {
        const char* name;
        int row;
        int column;
    };
    const Kind kinds[] = {
        {"options", DATAPATH_SETUP, 1},        {"design", DATAPATH_SETUP, 0},
        {"local settings", DATAPATH_SETUP, 6}, {"history", DATAPATH_SETUP, 9},
        {"book 0", DATAPATH_ENGINE, 0},        {"book 1", DATAPATH_ENGINE, 1},
        {"evaluation 0", DATAPATH_ENGINE, 2},  {"evaluation 1", DATAPATH_ENGINE, 3},
        {"database", DATAPATH_ENGINE, 4},      {"openings", DATAPATH_ENGINE, 8},
    };
    const std::string garbage = "this is not any of the program's files\n" + std::string(300, '\x5a');
    auto contents = [](const fs::path& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // A clean start, with the installed data and missing files, says nothing.
    std::vector<std::u16string> paths;
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_TRUE(Warnings().empty());
        for (const Kind& k : kinds) paths.push_back(app.Document().Path(k.row, k.column));
    });

    for (const std::u16string& path : paths) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(fs::path(path), std::ios::binary | std::ios::trunc) << garbage;
    }
    ui::test::ShownMessages().clear();
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        const std::vector<std::u16string> shown = Warnings();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(u"次のファイルは読み込めませんでした。元のファイルは *.damaged として残してあります"),
                  std::u16string::npos);
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(kinds[i].name);
            EXPECT_NE(shown[0].find(paths[i]), std::u16string::npos);
            EXPECT_FALSE(fs::exists(fs::path(paths[i])));
            EXPECT_EQ(contents(fs::path(paths[i] + u".damaged")), garbage);
        }
        // Each took its fallback: empty data, the program's defaults.
        gameplay::GameDocument& doc = app.Document();
        EXPECT_EQ(doc.database->GameCount(), 0);
        EXPECT_TRUE(doc.history.entries.empty());
        EXPECT_EQ(Openings().GetOpeningCount(), 0);
        int32_t internal = -1, leaves = -1;
        GetBookCounts(0, &internal, &leaves);
        EXPECT_LE(internal + leaves, 1); // the root of an empty book alone
        // Something to save at the close: a game in the database.
        doc.database->Modified = 1;
    });
    // The close saved new files; what was kept aside is still there as it was.
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(kinds[i].name);
        EXPECT_EQ(contents(fs::path(paths[i] + u".damaged")), garbage);
    }
    // A .damaged file from an earlier start is replaced by a newly damaged one.
    const fs::path history(paths[3]);
    std::ofstream(history, std::ios::binary | std::ios::trunc) << "newer damage";
    ui::test::ShownMessages().clear();
    Run(TestAppSettings(), [&](KestrivandoleApp&) {
        const std::vector<std::u16string> shown = Warnings();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(paths[3]), std::u16string::npos);
        EXPECT_EQ(shown[0].find(paths[4]), std::u16string::npos);
    });
    EXPECT_EQ(contents(fs::path(paths[3] + u".damaged")), "newer damage");
    // The files the last start saved load again without a word.
    ui::test::ShownMessages().clear();
    Run(TestAppSettings(), [&](KestrivandoleApp&) { EXPECT_TRUE(Warnings().empty()); });
}

TEST_F(StartupTest, SearchCacheOutlivesTheProgramForOneStartOnlyWhenTheEngineOptionsKeepIt) {
    // Any position: a bucket's entries are told apart by their keys alone.
    const uint64_t own = 0x0000001008000000ull, opp = 0x0000000810000000ull;
    auto remember = [&] {
        HashEntry* e = nullptr;
        g_ReversiHash.Probe(own, opp, &e, 1);
        ASSERT_NE(e, nullptr);
        e->StoreKeys(own, opp);
        e->StoreDepth(9);
        e->Release();
    };
    fs::path cache;
    // By default the cache is dropped at the close.
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        cache = fs::path(app.Document().Path(DATAPATH_ENGINE, 9));
        EXPECT_FALSE(app.Document().keepCacheFile);
        remember();
        app.LocalProp().engineOptions[4] = 1; // "ファイル保存する", in force from the next start
    });
    EXPECT_FALSE(fs::exists(cache));

    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_TRUE(app.Document().keepCacheFile);
        EXPECT_FALSE(g_ReversiHash.IsKnown(own, opp));
        remember();
    });
    ASSERT_TRUE(fs::exists(cache));
    const fs::path kept = cache.string() + ".kept";
    fs::copy_file(cache, kept, fs::copy_options::overwrite_existing);

    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_TRUE(g_ReversiHash.IsKnown(own, opp)) << "read back at the start";
        EXPECT_FALSE(fs::exists(cache)) << "and by this start only";
        // Switched back to "終了時に破棄": nothing is kept at this close.
        app.LocalProp().engineOptions[4] = 0;
        kestrivandole::ApplyEngineOptionSwitches(app);
    });
    EXPECT_FALSE(fs::exists(cache));

    // A file found at a start with the option off is not read, and still goes.
    fs::rename(kept, cache);
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_FALSE(app.Document().keepCacheFile);
        EXPECT_FALSE(g_ReversiHash.IsKnown(own, opp)) << "not read with the option off";
        EXPECT_FALSE(fs::exists(cache)) << "deleted all the same";
    });
}

TEST_F(StartupTest, SavingChangedDataAtOnceFollowsTheEngineOptions) {
    struct Row {
        const char* name;
        uint8_t byte7;
        bool atOnce;
    };
    const Row rows[] = {{"更新時に保存", 0x0C, true}, {"終了時に保存", 0x04, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Run(TestAppSettings(), [&](KestrivandoleApp& app) {
            app.LocalProp().engineOptions[7] = r.byte7; // in force from the next start
        });
        Run(TestAppSettings(), [&](KestrivandoleApp& app) { EXPECT_EQ(app.Document().saveDataAtOnce, r.atOnce); });
    }
}

// The database file is written in the form the engine options choose for it,
// whatever the general compression switch says: at the exit save, and also after
// a database file dropped on the window has taken the database's place.
TEST_F(StartupTest, TheDatabaseFileTakesItsOwnCompressionOption) {
    struct Row {
        const char* name;
        uint8_t byte6; // bit 4 keeps the book functions; bits 2-3 the database's form
        DataFileForm general;
        bool dropped;
        const char* magic;
    };
    const Row rows[] = {
        {"圧縮しない under a compressing switch", 0x14, DataFileForm::Compressed, false, "FQ00"},
        {"圧縮する under a plain switch", 0x18, DataFileForm::Plain, false, "FQ01"},
        {"圧縮する after a dropped database", 0x18, DataFileForm::Plain, true, "FQ01"},
        {"圧縮しない after a dropped database", 0x14, DataFileForm::Compressed, true, "FQ00"},
        {"as the switch says", 0x10, DataFileForm::Compressed, false, "FQ01"},
    };
    const DataFileForm saved = DefaultDataFileForm();
    MoveList f5{};
    std::fill(std::begin(f5.move), std::end(f5.move), kMoveListEnd);
    f5[0] = MoveByte(37, COLOR_BLACK);
    const fs::path dropped = home_.Root() / "dropped.zkd";
    {
        CGameDatabase other;
        ASSERT_EQ(other.AddGameFromMoves(1000000, "Dropped", "File", nullptr, COLOR_BLACK, f5, ""), 1);
        ASSERT_EQ(other.Save(dropped.u16string().c_str(), nullptr, nullptr, 0, 100, nullptr), 1);
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fs::path file;
        Run(TestAppSettings(), [&](KestrivandoleApp& app) {
            file = fs::path(app.Document().Path(DATAPATH_ENGINE, 4));
            app.LocalProp().engineOptions[6] = r.byte6;
            kestrivandole::ApplyEngineOptionSwitches(app);
            if (r.dropped) {
                ui::test::PushModalResult(ui::IDYES); // the current data is dropped
                app.View().OnFileDropped(dropped.u16string());
                ASSERT_EQ(app.Document().database->GameCount(), 1);
            }
            CGameDatabase& db = *app.Document().database;
            ASSERT_EQ(db.AddGameFromMoves(2000000, "Changed", "Game", nullptr, COLOR_BLACK, f5, ""), 1);
            db.Modified = 1; // written by the exit save
            SetDefaultDataFileForm(r.general);
        });
        std::ifstream in(file, std::ios::binary);
        std::string magic(4, '\0');
        in.read(magic.data(), 4);
        EXPECT_EQ(magic, r.magic);
    }
    SetDefaultDataFileForm(saved);
}

} // namespace

namespace {

// Where the view's shown child windows (the board, and the panel and the chart
// while they are docked in the view) stand, in the coordinates of `in`.
std::vector<QRect> ChildWindowAreas(const QWidget* view, const QWidget* in) {
    std::vector<QRect> areas;
    for (const QObject* o : view->children())
        if (const auto* child = qobject_cast<const QWidget*>(o); child && child->isVisible())
            areas.emplace_back(child->mapTo(in, QPoint(0, 0)), child->size());
    return areas;
}

bool InAny(const std::vector<QRect>& areas, int x, int y) {
    return std::any_of(areas.begin(), areas.end(), [&](const QRect& r) { return r.contains(x, y); });
}

// A system part that leaves room around the windows in every window mode
// (margins, panel gap, chart gap).
ThemeSystem WithMargins() {
    ThemeSystem system{};
    const int32_t margins[4] = {12, 6, 12, 4};
    for (int group = 0; group < 4; ++group)
        for (int mode = 0; mode < 3; ++mode) system[size_t(group * 3 + mode)] = margins[group];
    return system;
}

// What the screen shows of the view after a change of layout: every pixel of the
// view outside its windows is the design's background, none is left from the
// board as it was before.
TEST_F(StartupTest, ViewIsRepaintedAroundTheBoardAfterEachLayoutChange) {
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        kestrivandole::MainView& view = app.View();
        CWndBoard& board = view.Board();
        QWidget* frame = app.Frame().Widget();
        auto idle = [&] { return board.CellSize() > 0 && !board.Rendering() && !board.StretchMode(); };
        const uint32_t c = view.BackgroundColour();
        const QColor background(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        // The chart shown, hidden and shown again, then full screen and back: the
        // board changes size and place each time.
        struct Step {
            const char* name;
            int command;
        };
        const Step steps[] = {
            {"chart shown", kestrivandole::ID_VIEW_CHART},           {"chart hidden", kestrivandole::ID_VIEW_CHART},
            {"chart shown again", kestrivandole::ID_VIEW_CHART},     {"full screen", kestrivandole::ID_VIEW_FULLSCREEN},
            {"full screen left", kestrivandole::ID_VIEW_FULLSCREEN},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            app.Frame().UpdateCommandUI();
            app.Frame().Trigger(step.command);
            ASSERT_TRUE(RunUntil(clock_, idle));
            ui::ProcessUntilIdle();
            const QImage shot = QGuiApplication::primaryScreen()->grabWindow(frame->winId()).toImage();
            ASSERT_FALSE(shot.isNull());
            const QRect viewArea(view.Widget()->mapTo(frame, QPoint(0, 0)), view.Widget()->size());
            const std::vector<QRect> windows = ChildWindowAreas(view.Widget(), frame);
            int wrong = 0, checked = 0;
            for (int y = viewArea.top(); y <= viewArea.bottom(); y += 3)
                for (int x = viewArea.left(); x <= viewArea.right(); x += 3) {
                    if (InAny(windows, x, y)) continue;
                    ++checked;
                    if (shot.pixelColor(x, y) != background) ++wrong;
                }
            EXPECT_GT(checked, 0);
            EXPECT_EQ(wrong, 0) << "of " << checked;
        }
    });
}

TEST_F(StartupTest, AProgramLeftInFullScreenStartsInFullScreen) {
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_FALSE(app.LocalProp().windowFlags & WINFLAG_FULLSCREEN);
        kestrivandole::SetFullScreenMode(app.Commands(), true);
        ui::ProcessUntilIdle();
    });
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_TRUE(app.LocalProp().windowFlags & WINFLAG_FULLSCREEN);
        EXPECT_TRUE(app.Frame().IsFullScreen());
        kestrivandole::SetFullScreenMode(app.Commands(), false);
        ui::ProcessUntilIdle();
    });
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        EXPECT_FALSE(app.LocalProp().windowFlags & WINFLAG_FULLSCREEN);
        EXPECT_FALSE(app.Frame().IsFullScreen());
    });
}

// Full screen entered from a maximised window ends in a maximised window with the
// centred layout, and restoring it then gives the normal rectangle back.
TEST_F(StartupTest, LeavingFullScreenGivesAMaximisedWindowBackMaximised) {
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        QWidget* w = app.Frame().Widget();
        ASSERT_TRUE(RunUntil(clock_, [&] { return app.View().Board().CellSize() > 0; }));
        const QRect normal = w->geometry();
        w->showMaximized();
        ASSERT_TRUE(RunUntil(clock_, [&] { return w->isMaximized(); }));
        ASSERT_TRUE(app.LocalProp().windowFlags & WINFLAG_MAXIMISED);
        kestrivandole::SetFullScreenMode(app.Commands(), true);
        ui::ProcessUntilIdle();
        ASSERT_TRUE(app.Frame().IsFullScreen());
        kestrivandole::SetFullScreenMode(app.Commands(), false);
        ui::ProcessUntilIdle();
        EXPECT_FALSE(app.Frame().IsFullScreen());
        EXPECT_TRUE(w->isMaximized());
        EXPECT_TRUE(app.LocalProp().windowFlags & WINFLAG_MAXIMISED);
        w->showNormal();
        ASSERT_TRUE(RunUntil(clock_, [&] { return !w->isMaximized(); }));
        for (int i = 0; i < 20; ++i) clock_.Advance(100), ui::ProcessUntilIdle();
        EXPECT_FALSE(app.LocalProp().windowFlags & WINFLAG_MAXIMISED);
        EXPECT_EQ(w->geometry(), normal);
    });
}

// A design whose system part asks for a background picture: the view shows the
// picture blended over the design's colour at the part's strength, tiled from
// the view's corner, around the board.
TEST_F(StartupTest, ADesignsBackgroundPictureIsBlendedOverItsColourAndTiledOverTheView) {
    Run(TestAppSettings(), [&](KestrivandoleApp& app) {
        kestrivandole::MainView& view = app.View();
        CWndBoard& board = view.Board();
        // The picture goes beside the shipped ones in the program's folder, which
        // every test shares: the next free number (a number without a file is
        // taken as picture 1), removed at the end.
        const int pictureRow = DATAPATH_FIRST_PICTURE + 6;
        const int kNumber = app.Document().Paths().GetDataPathCount(pictureRow);
        constexpr int kW = 7, kH = 5;
        CBitmap picture(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                picture.Data()[y * kW + x] = uint32_t(x * 36) << 16 | uint32_t(y * 60) << 8 | 0x80;
        std::u16string path = app.Document().Path(pictureRow, 1);
        const std::u16string first = u"1.dat";
        const size_t at = path.rfind(first);
        ASSERT_NE(at, std::u16string::npos) << platform::NativePath(path);
        path.replace(at, first.size(), QString::number(kNumber).toStdU16String() + u".dat");
        fs::create_directories(fs::path(platform::NativePath(path)).parent_path());
        struct Remove {
            std::string file;
            ~Remove() { fs::remove(file); }
        } removeAfter{platform::NativePath(path)};
        ASSERT_FALSE(fs::exists(removeAfter.file)) << "never a shipped picture";
        ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(path.c_str(), picture)) << platform::NativePath(path);
        struct Row {
            int strength;
            uint32_t colour; // 0x00BBGGRR
        };
        for (const Row& row : {Row{100, 0x000000}, Row{50, 0xFFFFFF}}) {
            SCOPED_TRACE(row.strength);
            ThemeSystem system = WithMargins();
            system[SYSTEM_BACKGROUND_PICTURE] = 1;
            system[SYSTEM_BACKGROUND_PICTURE_NUMBER] = kNumber;
            system[SYSTEM_BACKGROUND_STRENGTH] = row.strength;
            system[SYSTEM_BACKGROUND_KEY] = -1;
            system[SYSTEM_BACKGROUND_COLOR] = int32_t(row.colour);
            view.ApplyBackground(system);
            view.SetLayout(kestrivandole::SETLAYOUT_APPLY);
            ASSERT_TRUE(RunUntil(clock_, [&] { return board.CellSize() > 0 && !board.Rendering(); }));
            const QImage shot = view.Widget()->grab().toImage();
            const std::vector<QRect> windows = ChildWindowAreas(view.Widget(), view.Widget());
            int wrong = 0, checked = 0;
            for (int y = 0; y < shot.height(); y += 3)
                for (int x = 0; x < shot.width(); x += 2) {
                    if (InAny(windows, x, y)) continue;
                    ++checked;
                    const uint32_t p = picture.Data()[(y % kH) * kW + x % kW];
                    const int c = row.colour & 0xFF; // grey: the same in every channel
                    auto mix = [&](int v) { return (v * row.strength + c * (100 - row.strength)) / 100; };
                    const QColor want(mix(int(p >> 16) & 0xFF), mix(int(p >> 8) & 0xFF), mix(int(p) & 0xFF));
                    const QColor got = shot.pixelColor(x, y);
                    if (std::abs(got.red() - want.red()) > 2 || std::abs(got.green() - want.green()) > 2 ||
                        std::abs(got.blue() - want.blue()) > 2)
                        ++wrong;
                }
            EXPECT_GT(checked, 0);
            EXPECT_EQ(wrong, 0) << "of " << checked;
        }
        // Without the switch the view is the plain colour again.
        ThemeSystem plain = WithMargins();
        plain[SYSTEM_BACKGROUND_COLOR] = 0x0000FF;
        view.ApplyBackground(plain);
        view.SetLayout(kestrivandole::SETLAYOUT_APPLY);
        ui::ProcessUntilIdle();
        EXPECT_TRUE(view.BackgroundPicture()->IsNull());
        const QImage shot = view.Widget()->grab().toImage();
        const std::vector<QRect> windows = ChildWindowAreas(view.Widget(), view.Widget());
        int wrong = 0, checked = 0;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 2) {
                if (InAny(windows, x, y)) continue;
                ++checked;
                if (shot.pixelColor(x, y) != QColor(255, 0, 0)) ++wrong;
            }
        EXPECT_GT(checked, 0);
        EXPECT_EQ(wrong, 0) << "of " << checked;
    });
}

} // namespace
