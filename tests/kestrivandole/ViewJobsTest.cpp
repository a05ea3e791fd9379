// The program's view jobs on an empty home folder, offscreen, with the real
// engine: the chart and the candidate list of a game in progress, and the move
// analysis stopped by Escape and then run to its end.
#include <gtest/gtest.h>

#include "Kestrivandole/KestrivandoleApp.h"
#include "game/gameplay/ChartPoints.h"
#include "platform/ui/ModalScript.h"
#include "shared/engine/EvalProfile.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

bool ViewJobsHumanToMove(const gameplay::GameDriver& d) {
    return d.GetPlayState() == gameplay::PLAY_HUMAN && d.SideToMove() == COLOR_BLACK;
}

// Every played position has its point, and the point is what the record holds.
void ExpectChartMatchesRecords(const CWndPointGraph& chart, const gameplay::GameDriver& driver, int played) {
    const CEvalChartModel& m = chart.Model();
    for (int i = 0; i < played; ++i) {
        const gameplay::ChartPointValues p = gameplay::ChartPointOfRecord(driver.Records()[static_cast<size_t>(i)]);
        EXPECT_EQ(m.points[i].flags, gameplay::kChartPointRange | gameplay::kChartPointPlayed) << "move " << i;
        EXPECT_EQ(m.points[i].side, p.side) << "move " << i;
        EXPECT_EQ(m.points[i].best, p.best) << "move " << i;
        EXPECT_EQ(m.points[i].worst, p.worst) << "move " << i;
        EXPECT_EQ(m.points[i].played, p.played) << "move " << i;
    }
}

TEST(ViewJobs, ChartAndBookValuesOfAGameThenAnAnalysisStoppedByEscapeAndOneRunToItsEnd) {
    TempHome home("viewjobs");
    ui::FakeClock clock;
    ui::SetClock(&clock);
    KestrivandoleApp::Settings settings;
    settings.workers = 2;
    settings.showSplash = false;
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(settings));
        ASSERT_TRUE(SeatComputerOnWhite(app));
        gameplay::GameDriver& driver = app.View().Driver();
        gameplay::ViewJobs& jobs = app.View().Jobs();
        CWndInfo& info = app.View().Info();
        // The node and speed panes, as the engine options' status switch asks for them.
        app.Frame().SetupStatusBar(true);
        app.Frame().Trigger(kestrivandole::ID_GAME_NEW);

        // The start position is in the shipped book: its candidates carry book values.
        ASSERT_TRUE(RunUntil(clock, [&] { return ViewJobsHumanToMove(driver); }));
        const MoveAnalysis start = driver.Records()[0];
        ASSERT_GT(start.candidateCount, 0);
        for (int i = 0; i < start.candidateCount; ++i) {
            EXPECT_NE(+start.values16[i], kNoBookValue) << "candidate " << i;
            EXPECT_EQ(+info.Slot(0).analysis.values16[i], +start.values16[i]) << "the list shows it";
        }

        for (int turn = 0; turn < 3; ++turn) {
            ASSERT_TRUE(RunUntil(clock, [&] { return ViewJobsHumanToMove(driver); }));
            const int before = driver.MovesPlayed();
            ClickSquare(app.View().Board(), LegalMove(driver));
            ASSERT_TRUE(
                RunUntil(clock, [&] { return driver.MovesPlayed() >= before + 2 && ViewJobsHumanToMove(driver); }));
        }
        const int played = driver.MovesPlayed();
        ASSERT_GE(played, 6);
        // The computer's searches left their node count and speed in the status bar.
        ui::CStatusBar& bar = app.Frame().StatusBar();
        ASSERT_GE(app.Frame().NodePane(), 0);
        ASSERT_GE(app.Frame().RatePane(), 0);
        EXPECT_FALSE(bar.GetPaneText(app.Frame().NodePane()).empty());
        EXPECT_NE(bar.GetPaneText(app.Frame().RatePane()).find(u"n/sec"), std::u16string::npos);
        ExpectChartMatchesRecords(app.View().Chart(), driver, played);

        app.Frame().Trigger(kestrivandole::ID_GAME_STOP);
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.GetPlayState() == gameplay::PLAY_STOPPED; }));

        // A deep analysis is stopped by Escape before it can finish.
        ASSERT_TRUE(driver.StartMoveAnalysis(30, 0, u"着手分析"));
        app.Frame().UpdateCommandUI();
        EXPECT_TRUE(app.View().Frame().Busy());
        EXPECT_FALSE(app.Frame().IsCommandEnabled(kestrivandole::ID_GAME_NEW));
        ASSERT_TRUE(app.Frame().IsCommandEnabled(kestrivandole::ID_GAME_STOP_JOB));
        app.Frame().Trigger(kestrivandole::ID_GAME_STOP_JOB);
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
        EXPECT_EQ(jobs.Job(), gameplay::VIEWJOB_NONE);
        // Busy mode ends when the stop's message has gone.
        ASSERT_TRUE(RunUntil(clock, [&] { return !app.View().Frame().Busy(); }));
        EXPECT_EQ(driver.MovesPlayed(), played);

        // A shallow one runs to its end and its values reach the panel and the chart.
        ASSERT_TRUE(driver.StartMoveAnalysis(2, 0, u"着手分析"));
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
        EXPECT_EQ(app.View().Frame().StatusText(), u"分析完了");
        EXPECT_EQ(driver.MovesPlayed(), played);
        for (int i = 0; i < played; ++i) {
            const MoveAnalysis& a = driver.Records()[static_cast<size_t>(i)];
            EXPECT_GT(a.candidateCount, 0) << "move " << i;
            EXPECT_LT(a.played, a.candidateCount) << "move " << i;
            EXPECT_EQ(info.Slot(i).analysis.candidateCount, a.candidateCount) << "move " << i;
        }
        ExpectChartMatchesRecords(app.View().Chart(), driver, played);

        // Started while a middle move is shown, the analysis returns there and the
        // chart still holds every analysed move.
        static_cast<IPanelEvents&>(app.View()).OnPanelGoToMove(2); // as the panel or the chart asks
        ASSERT_TRUE(driver.StartMoveAnalysis(1, 0, u"着手分析"));
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
        EXPECT_EQ(app.View().Frame().StatusText(), u"分析完了");
        EXPECT_EQ(driver.MovesPlayed(), 2);
        EXPECT_EQ(app.View().Chart().Model().cursor, 2);
        ExpectChartMatchesRecords(app.View().Chart(), driver, played);

        // A new game starts with empty search panes. The command runs at once; a
        // search the new game asks for reports later, through the event loop, so the
        // panes are read before any event is processed.
        EXPECT_FALSE(bar.GetPaneText(app.Frame().NodePane()).empty());
        app.Frame().UpdateCommandUI();
        ASSERT_TRUE(app.Frame().IsCommandEnabled(kestrivandole::ID_GAME_NEW));
        app.Frame().Trigger(kestrivandole::ID_GAME_NEW);
        EXPECT_EQ(bar.GetPaneText(app.Frame().NodePane()), u"");
        EXPECT_EQ(bar.GetPaneText(app.Frame().RatePane()), u"");
        ui::ProcessUntilIdle();

        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        app.Stop();
    }
    ui::test::ClearModalScript();
    ui::SetClock(nullptr);
}

// A deepening hint search on the human's turn grays the menus but leaves the board
// taking the human's move; stopping the search gives the menus back.
TEST(ViewJobs, TheHintSearchOfAHumansTurnGraysTheMenusButTakesTheMove) {
    TempHome home("hintmenus");
    ui::FakeClock clock;
    ui::SetClock(&clock);
    KestrivandoleApp::Settings settings;
    settings.workers = 2;
    settings.showSplash = false;
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(settings));
        ASSERT_TRUE(SeatComputerOnWhite(app));
        gameplay::GameDriver& driver = app.View().Driver();
        // Four moves deep first, then two more at each step up to 40: the search is
        // still deepening whenever the test looks.
        app.Document().options.hintDepth = (40 << 8) | 4;
        app.Frame().Trigger(kestrivandole::ID_GAME_NEW);
        const auto hintRuns = [&] {
            return ViewJobsHumanToMove(driver) && driver.ViewJob() >= gameplay::kCandidateRequestBase;
        };
        ASSERT_TRUE(RunUntil(clock, hintRuns));
        app.Frame().UpdateCommandUI();
        EXPECT_FALSE(app.Frame().IsCommandEnabled(kestrivandole::ID_GAME_STOP));
        EXPECT_FALSE(app.View().Frame().Busy()) << "no wait cursor, the board stays open";

        const int before = driver.MovesPlayed();
        ClickSquare(app.View().Board(), LegalMove(driver));
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.MovesPlayed() >= before + 2 && hintRuns(); }));
        app.Frame().UpdateCommandUI();
        EXPECT_FALSE(app.Frame().IsCommandEnabled(kestrivandole::ID_GAME_STOP));

        ASSERT_TRUE(app.Frame().IsCommandEnabled(kestrivandole::ID_GAME_STOP_JOB));
        app.Frame().Trigger(kestrivandole::ID_GAME_STOP_JOB);
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
        EXPECT_EQ(driver.GetPlayState(), gameplay::PLAY_HUMAN);
        app.Frame().UpdateCommandUI();
        EXPECT_TRUE(app.Frame().IsCommandEnabled(kestrivandole::ID_GAME_STOP));

        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        app.Stop();
    }
    ui::test::ClearModalScript();
    ui::SetClock(nullptr);
}

// The node and rate panes follow the searches the user waits for (the computer's
// move, the lookahead and candidate analyses), not the hint searches of a turn nor
// the steps of a record load; an answer is rated over the engine's search time.
TEST(ViewJobs, TheSearchPanesFollowTheAnalysesButNotTheHintSearchesAndRateByTheEnginesTime) {
    TempHome home("searchpanes");
    ui::FakeClock clock;
    ui::SetClock(&clock);
    KestrivandoleApp::Settings settings;
    settings.workers = 2;
    settings.showSplash = false;
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(settings));
        gameplay::GameDriver& driver = app.View().Driver();
        app.Frame().SetupStatusBar(true);
        ui::CStatusBar& bar = app.Frame().StatusBar();
        ASSERT_GE(app.Frame().NodePane(), 0);
        ASSERT_GE(app.Frame().RatePane(), 0);
        const auto panes = [&] {
            return QString::fromStdU16String(bar.GetPaneText(app.Frame().NodePane()) + u" | " +
                                             bar.GetPaneText(app.Frame().RatePane()))
                .toStdString();
        };
        // The engine's counters as the test sets them.
        kestrivandole::MainView::SearchCounters counters{1000, 100};
        app.View().SetSearchCounters([&counters] { return counters; });

        // The user on both sides: every turn runs its hint search.
        app.View().ChoosePlayers(0, 0);
        app.Frame().Trigger(kestrivandole::ID_GAME_NEW);
        const auto settled = [&] { return driver.GetPlayState() == gameplay::PLAY_HUMAN && driver.ViewJob() == 0; };
        ASSERT_TRUE(RunUntil(clock, settled));
        ClickSquare(app.View().Board(), LegalMove(driver));
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.MovesPlayed() == 1 && settled(); }));
        EXPECT_EQ(panes(), " | ") << "the hint searches";

        app.Frame().Trigger(kestrivandole::ID_GAME_STOP);
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.GetPlayState() == gameplay::PLAY_STOPPED; }));
        const uint8_t moves[] = {37, 43, 18, 19, 26}; // f5 d6 c3 d3 c4
        ASSERT_EQ(driver.LoadRecord(nullptr, COLOR_BLACK, moves, 5), 5);
        ASSERT_TRUE(RunUntil(clock, [&] { return !driver.RecordLoadRunning() && driver.ViewJob() == 0; }));
        EXPECT_EQ(panes(), " | ") << "the steps of a record load";

        // 2,000 nodes in 7 ms of the engine's search time, however long the clock took.
        ASSERT_TRUE(driver.StartLookahead(0, 2, -1));
        counters = {3000, 107};
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
        EXPECT_EQ(panes(), "2.00kn | 286kn/sec") << "the lookahead";

        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        app.Stop();
    }
    ui::test::ClearModalScript();
    ui::SetClock(nullptr);
}

// A best line without a precision of its own shows the figure of the profile its
// search runs on: the extended one when the hints are asked of it.
TEST(ViewJobs, ALineWithoutPrecisionShowsTheFigureOfTheProfileSearched) {
    TempHome home("lineprofile");
    ui::FakeClock clock;
    ui::SetClock(&clock);
    KestrivandoleApp::Settings settings;
    settings.workers = 2;
    settings.showSplash = false;
    constexpr int kMovesMade = 20;
    // The figures the test gives the two profiles' tables, put back at the end.
    struct Figures {
        int16_t kept[2] = {};
        void Set(int16_t basic, int16_t extended) {
            for (int slot = 0; slot < 2; ++slot) kept[slot] = g_EvalProfiles[slot].mpc[0].precision[kMovesMade];
            g_EvalProfiles[0].mpc[0].precision[kMovesMade] = basic;
            g_EvalProfiles[1].mpc[0].precision[kMovesMade] = extended;
        }
        ~Figures() {
            for (int slot = 0; slot < 2; ++slot) g_EvalProfiles[slot].mpc[0].precision[kMovesMade] = kept[slot];
        }
    } figures;
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(settings));
        ASSERT_TRUE(SeatComputerOnWhite(app));
        gameplay::GameDriver& driver = app.View().Driver();
        // Set while no search reads the tables.
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
        figures.Set(61, 73);
        ProgressLine line{};
        line.kind = PROGRESS_PRINCIPAL_LINE;
        line.options[0] = 1; // a midgame value
        line.options[1] = 8;
        line.options[2] = 255; // no precision given
        line.line[0] = kMoveListEnd;
        const struct {
            int32_t extendedHints;
            const char16_t* expected;
        } rows[] = {{1, u" 8@73% "}}; // the basic figure is the slot the view read before
        for (const auto& row : rows) {
            app.Document().options.hintExtendedEval = row.extendedHints;
            app.Frame().Trigger(kestrivandole::ID_GAME_NEW);
            // The new game's first search is posted once the human is to move; the
            // line is formatted as its progress would be.
            std::u16string shown;
            EXPECT_TRUE(RunUntil(clock,
                                 [&] {
                                     shown = app.View().Jobs().Progress().FormatSearchLine(line, 4 + kMovesMade);
                                     return ViewJobsHumanToMove(driver) && shown.rfind(row.expected, 0) == 0;
                                 }))
                << "extended hints " << row.extendedHints << ": " << QString::fromStdU16String(shown).toStdString();
        }

        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        app.Stop();
    }
    ui::test::ClearModalScript();
    ui::SetClock(nullptr);
}

} // namespace
