// The training, analysis, record-symmetry and start-mode commands through their
// command ids on the real main window, offscreen, with scripted dialogs.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kestrivandole/DesktopSync.h"
#include "game/boardview/InfoPanel.h"
#include "game/book/ui/DlgBookEdit.h"
#include "game/database/OpeningTable.h"
#include "game/document/GameFile.h"
#include "game/document/LocalSettings.h"
#include "game/gameplay/ChartPoints.h"
#include "game/gameplay/GameTexts.h"
#include "game/gameplay/ui/DlgTraining.h"
#include "game/learning/ui/DlgEvalDisp.h"
#include "platform/base/Random15.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalScript.h"
#include "tests/kestrivandole/AppFixture.h"
#include "tests/support/RandomGame.h"

namespace {

using gameplay::GameDriver;

int Square(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'A'); }

std::vector<int> History(const GameDriver& d) {
    std::vector<int> out;
    for (int i = 0; i < d.Game().GetRecordedMoveCount(); ++i)
        out.push_back(d.Game().GetHistory()[static_cast<size_t>(i)] & 0x7F);
    return out;
}

// The moves of a game played at random from the standard start to its end (the
// same game every time).
std::vector<int> RandomFinishedGame() {
    CReversiEngine played;
    played.SetStartPosition();
    platform::Random15 moves(11);
    testdata::PlayRandomMoves(played, moves, 60);
    std::vector<int> record;
    for (int i = 0; i < played.GetRecordedMoveCount(); ++i)
        record.push_back(played.GetHistory()[static_cast<size_t>(i)] & 0x7F);
    return record;
}

// A game of the given moves from the standard start, every record naming its move.
GameFileData GameOf(const std::vector<int>& moves) {
    GameFileData state;
    CReversiEngine e;
    e.SetStartPosition();
    e.GetInitialPosition(&state.start, &state.startSide);
    for (size_t k = 0; k <= moves.size(); ++k) {
        MoveAnalysis a{};
        e.GetCells(a.cells);
        a.side = static_cast<uint8_t>(e.GetSideToMove());
        a.played = kNoPlayedCandidate;
        if (k < moves.size()) {
            a.candidateCount = 1;
            a.played = 0;
            a.squares[0] = static_cast<uint8_t>(moves[k]);
            a.values16[0] = static_cast<int16_t>(kNoBookValue);
            std::memset(a.lines[0].data(), kMoveListEnd, sizeof(MoveList));
            a.lines[0][0] = static_cast<uint8_t>(moves[k]);
            e.PlayMove(moves[k], e.GetSideToMove());
        }
        state.records.push_back(a);
    }
    state.shownMove = static_cast<int>(moves.size());
    return state;
}

int Empties(const GameDriver& d) {
    int black = 0, white = 0;
    d.Game().board.GetDiscCounts(&black, &white);
    return 64 - black - white;
}

class TrainingAnalysisCommands : public ::testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock);
        settings = TestAppSettings();
    }
    void TearDown() override {
        kestrivandole::DocCommands::SetAssignModifierForTest(-1);
        ui::test::ClearModalScript();
        ui::test::SetScriptedModals(false);
        ui::SetClock(nullptr);
    }
    bool Start(KestrivandoleApp& app) {
        if (!app.Start(settings)) return false;
        // The commands are tried against the user, the neutral player and a
        // computer player (written by the first start of a test).
        if (app.Document().computers.empty() && AddComputerPlayer(app) != 1) return false;
        CWndBoard& board = app.View().Board();
        if (!RunUntil(clock, [&] { return board.CellSize() > 0 && !board.Rendering(); })) return false;
        // The layout's delayed cell size, and the board rebuild it starts, are
        // over before the commands run.
        clock.Advance(5000);
        return RunUntil(clock, [&] { return !board.Rendering(); });
    }
    std::u16string LastMessage() const {
        return ui::test::ShownMessages().empty() ? u"" : ui::test::ShownMessages().back().text;
    }

    TempHome home{"training"};
    ui::FakeClock clock;
    KestrivandoleApp::Settings settings;
};

TEST_F(TrainingAnalysisCommands, TransformsRewriteTheGameAndThePositionEvaluationsShowTheirResults) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    GameDriver& driver = app.View().Driver();
    const std::vector<int> game = {Square("F5"), Square("D6"), Square("C3"), Square("D3"), Square("C4")};
    ASSERT_TRUE(driver.SetGameState(GameOf(game), false));

    // At the end the panel lists the history: the report of a move's row shows
    // the position before that move with the move as its candidate.
    CWndInfo& info = app.View().Info();
    ui::CListCtrl& history = *info.List();
    int row = -1;
    for (int r = 0; r < history.GetItemCount(); ++r)
        if (history.GetItemData(r) == 2) row = r;
    ASSERT_GE(row, 0);
    history.SetItemSelected(row, true);
    std::vector<std::u16string> historyTargets;
    int evaluatedMove = -1;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& report = static_cast<learning_ui::CDlgEvalDisp&>(w);
        auto& list = report.Item<ui::CComboBox>(learning_ui::CDlgEvalDisp::IDC_TARGET);
        for (int i = 0; i < list.GetCount(); ++i) historyTargets.push_back(list.GetLBText(i));
        evaluatedMove = report.EvaluatedMove();
        report.ClickButton(ui::IDOK);
    });
    ui::SendCommand(&info, ID_PANEL_HISTORY_REPORT);
    EXPECT_EQ(historyTargets, (std::vector<std::u16string>{u"局面 - 3手目", u"着手 - C3"}));
    EXPECT_EQ(evaluatedMove, 2);
    history.SetItemSelected(row, false);

    app.Frame().UpdateCommandUI();
    EXPECT_TRUE(app.Frame().IsCommandEnabled(33198));
    EXPECT_TRUE(app.Frame().IsCommandEnabled(33011)) << "the desktop link starts while no game runs";
    app.Frame().Trigger(33198); // D3からへ
    const std::vector<int> d3 = {Square("D3"), Square("C5"), Square("F6"), Square("F5"), Square("E6")};
    EXPECT_EQ(History(driver), d3);
    EXPECT_EQ(app.View().Frame().StatusText(), u"棋譜変換(D3)完了");
    EXPECT_EQ(driver.Records()[0].squares[0], Square("D3")) << "the analysis follows the game";
    std::vector<MoveAnalysis> shown(kInfoSlots);
    ASSERT_GE(app.View().Info().GetMoveAnalyses(shown.data()), 1);
    EXPECT_EQ(shown[0].squares[0], Square("D3")) << "and so does the panel";
    app.Frame().Trigger(33428); // the diagonal mirror turns D3 into C4
    EXPECT_EQ(History(driver)[0], Square("C4"));
    app.Frame().Trigger(33428);
    EXPECT_EQ(History(driver), d3);
    for (int i = 0; i < 4; ++i) app.Frame().Trigger(33430);
    EXPECT_EQ(History(driver), d3);
    app.Frame().Trigger(33519);
    app.Frame().Trigger(33430);
    app.Frame().Trigger(33195); // F5からへ
    EXPECT_EQ(History(driver), game);
    EXPECT_EQ(driver.MovesPlayed(), 5);

    // The exact solve of the best move on a position near the end.
    CReversiEngine near;
    near.SetStartPosition();
    platform::Random15 random(7);
    ASSERT_TRUE(testdata::PlayRandomMoves(near, random, 52));
    BoardCells cells;
    near.GetCells(cells);
    driver.SetupGame(&cells, near.GetSideToMove());
    ASSERT_NE(driver.Game().GetSideToMove(), 0);
    app.Frame().Trigger(33244);
    EXPECT_EQ(driver.ViewJob(), gameplay::kLookaheadJob);
    EXPECT_TRUE(app.View().Frame().Busy());
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
    EXPECT_EQ(app.View().Frame().StatusText(), u"完全読み(最善)完了");
    EXPECT_FALSE(app.View().Frame().Busy());
    // The set-up listed every move one deep; the solve replaced the best move's value.
    const MoveAnalysis solved = driver.Records()[0];
    int best = -1;
    int solvedCount = 0;
    for (int i = 0; i < solved.candidateCount; ++i) {
        if (solved.flags[i] != kCandidateExact) continue;
        best = i;
        ++solvedCount;
    }
    EXPECT_EQ(solvedCount, 1) << "only the best is solved";
    ASSERT_GE(best, 0);

    // The evaluation report of that position lists its candidates with the solved one.
    int targets = 0;
    std::u16string bestTotal;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& report = static_cast<learning_ui::CDlgEvalDisp&>(w);
        auto& list = report.Item<ui::CComboBox>(learning_ui::CDlgEvalDisp::IDC_TARGET);
        targets = list.GetCount();
        list.Choose(best + 1);
        bestTotal = report.GetDlgItemText(learning_ui::CDlgEvalDisp::IDC_TOTAL);
        report.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(32986); // 評価レポート
    EXPECT_EQ(targets, solved.candidateCount + 1);
    EXPECT_EQ(bestTotal, QString::asprintf("%.1f ", solved.values[best] * 0.002).toStdU16String() + u"(完全読み)");

    // A lookahead deeper than the empty squares asks first and searches them all.
    const int empties = Empties(driver);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<gameplay::CDlgEvalDeep&>(w);
        dlg.SetDlgItemInt(gameplay::CDlgEvalDeep::IDC_DEPTH, 20);
        dlg.ClickButton(ui::IDOK);
    });
    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(33242);
    EXPECT_EQ(LastMessage(),
              u"指定値が残手を超えているため、" + gameplay::ui_text::Number(empties) + u"手読みを実行します。");
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
    EXPECT_EQ(app.View().Frame().StatusText(), gameplay::ui_text::Number(empties) + u"手読み(最善)完了");

    // Cancel at the question: nothing starts.
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK); });
    ui::test::PushModalResult(ui::IDCANCEL);
    app.Frame().Trigger(33242);
    EXPECT_EQ(driver.ViewJob(), 0);
    EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);

    // White's last mistake in a randomly played finished game: random moves
    // near the end are rarely all best, so the search stops in the last few.
    const std::vector<int> record = RandomFinishedGame();
    ASSERT_GT(record.size(), 50u);
    ASSERT_TRUE(driver.SetGameState(GameOf(record), false));
    app.Frame().UpdateCommandUI();
    EXPECT_TRUE(app.Frame().IsCommandEnabled(33265));
    ui::test::ShownMessages().clear();
    app.Frame().Trigger(33265);
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
    EXPECT_EQ(app.View().Frame().StatusText(), u"後手最終ミス局面の探索完了");
    EXPECT_TRUE(ui::test::ShownMessages().empty()) << "a mistake was found";
    EXPECT_GT(driver.MovesPlayed(), 40);
    EXPECT_EQ(driver.Game().GetSideToMove(), COLOR_WHITE);

    // The move analysis of a short game with the scripted conditions.
    ASSERT_TRUE(driver.SetGameState(GameOf(game), false));
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<gameplay::CDlgMultiAnalize&>(w);
        dlg.SetDlgItemInt(gameplay::CDlgMultiAnalize::IDC_DEPTH, 2);
        dlg.SetDlgItemInt(gameplay::CDlgMultiAnalize::IDC_EXACT_FROM, 0);
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(32926);
    EXPECT_EQ(driver.ViewJob(), gameplay::kMoveAnalysisJob);
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
    EXPECT_EQ(app.View().Frame().StatusText(), u"分析完了");
    ASSERT_EQ(driver.Records().size(), game.size() + 1);
    for (size_t k = 0; k < game.size(); ++k) {
        const MoveAnalysis& a = driver.Records()[k];
        EXPECT_GT(a.candidateCount, 1) << k;
        ASSERT_LT(a.played, a.candidateCount) << k;
        EXPECT_EQ(a.squares[a.played], game[k]) << k;
        EXPECT_EQ(a.flags[a.played], 2) << "searched 2 moves deep";
    }

    // The move analysis of a record without moves has nothing to do.
    driver.NewGame();
    app.Frame().Trigger(32926);
    EXPECT_EQ(LastMessage(), u"分析対象の局面はありません");
    EXPECT_EQ(driver.ViewJob(), 0);
    app.Close();
}

// The squares whose marks show an evaluation value (mode 10), with their tooltips.
std::vector<std::pair<int, std::u16string>> EvalMarks(const CWndBoard& board) {
    std::vector<std::pair<int, std::u16string>> out;
    for (int sq = 0; sq < 64; ++sq)
        if (board.MarkKind(sq) != 0 && board.SquareTip(sq).rfind(u"評価値: ", 0) == 0)
            out.emplace_back(sq, board.SquareTip(sq));
    return out;
}

bool EndsWith(const std::u16string& text, std::u16string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(TrainingAnalysisCommands, LookaheadsAndAPositionSearchMarkTheirValuesOnTheBoard) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    GameDriver& driver = app.View().Driver();
    CWndBoard& board = app.View().Board();

    // A position near the end: every lookahead command marks what it found.
    CReversiEngine near;
    near.SetStartPosition();
    platform::Random15 random(7);
    ASSERT_TRUE(testdata::PlayRandomMoves(near, random, 52));
    BoardCells cells;
    near.GetCells(cells);
    struct Row {
        const char* name;
        int command;
        bool asksDepth;
        bool everyMove;
        std::u16string_view tipEnd;
    } rows[] = {
        {"先読 [全着手]", 33053, true, true, u"(4手読み)"},
        {"先読 [最善手]", 33242, true, false, u"(4手読み)"},
        {"完全 [全着手]", 33052, false, true, u"(完全読み)"},
        {"完全 [最善手]", 33244, false, false, u"(完全読み)"},
    };
    for (const Row& r : rows) {
        driver.SetupGame(&cells, near.GetSideToMove());
        const int side = driver.Game().GetSideToMove();
        ASSERT_NE(side, 0);
        std::vector<int> legal;
        for (int sq = 0; sq < 64; ++sq)
            if (driver.Game().board.IsLegalMove(sq, side)) legal.push_back(sq);
        ASSERT_GT(legal.size(), 1u);
        if (r.asksDepth)
            ui::test::PushModal([](ui::CWnd& w) {
                auto& dlg = static_cast<gameplay::CDlgEvalDeep&>(w);
                dlg.SetDlgItemInt(gameplay::CDlgEvalDeep::IDC_DEPTH, 4);
                dlg.ClickButton(ui::IDOK);
            });
        app.Frame().Trigger(r.command);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u) << r.name;
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; })) << r.name;
        const auto marks = EvalMarks(board);
        ASSERT_EQ(marks.size(), r.everyMove ? legal.size() : 1u) << r.name;
        const MoveAnalysis& a = driver.Records()[0];
        for (const auto& [square, tip] : marks) {
            EXPECT_NE(std::find(legal.begin(), legal.end(), square), legal.end()) << r.name;
            EXPECT_TRUE(EndsWith(tip, r.tipEnd)) << r.name << ": " << QString::fromStdU16String(tip).toStdString();
            for (int i = 0; i < a.candidateCount; ++i)
                if (a.squares[i] == square) {
                    const QString value = QString::asprintf("%.3f", a.values[i] * 0.002);
                    EXPECT_EQ(tip, u"評価値: " + value.toStdU16String() + u" " + std::u16string(r.tipEnd)) << r.name;
                }
        }
    }

    // Black's last mistake in a randomly played finished game: while it runs the
    // status line names the position examined, and the found position shows the
    // best and the played move with their values.
    const std::vector<int> record = RandomFinishedGame();
    ASSERT_TRUE(driver.SetGameState(GameOf(record), false));
    ui::test::ShownMessages().clear();
    // Every status text the search sets, however quickly it runs.
    std::vector<std::u16string> progress;
    app.View().Frame().onStatus = [&](std::u16string_view text) { progress.emplace_back(text); };
    app.Frame().Trigger(33264);
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
    app.View().Frame().onStatus = nullptr;
    // The position examined while it runs, then the end (which may be set more than once).
    const std::u16string done = u"先手最終ミス局面の探索完了";
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), done);
    while (!progress.empty() && progress.back() == done) progress.pop_back();
    ASSERT_FALSE(progress.empty());
    for (const std::u16string& text : progress) {
        // The marks of a position shown on the way say what they show, and the
        // end is set again after them.
        if (text == done || text.rfind(u"評価ポイント: ", 0) == 0) continue;
        const bool examined = text.rfind(u"処理中:", 0) == 0 && text.size() > 6 && text[4] >= u'1' && text[4] <= u'9' &&
                              EndsWith(text, u"手目");
        EXPECT_TRUE(examined) << QString::fromStdU16String(text).toStdString();
    }
    EXPECT_EQ(app.View().Frame().StatusText(), u"先手最終ミス局面の探索完了");
    ASSERT_TRUE(ui::test::ShownMessages().empty()) << "a mistake was found";
    EXPECT_EQ(driver.Game().GetSideToMove(), COLOR_BLACK);
    const auto marks = EvalMarks(board);
    ASSERT_EQ(marks.size(), 2u) << "the best move and the mistake";
    const int mistake = driver.Game().GetHistory()[static_cast<size_t>(driver.MovesPlayed())] & 0x7F;
    EXPECT_TRUE(marks[0].first == mistake || marks[1].first == mistake);
    for (const auto& mark : marks) EXPECT_TRUE(EndsWith(mark.second, u"(完全読み)"));
    // The chart still holds the moves after the position found.
    const CEvalChartModel& chart = app.View().Chart().Model();
    EXPECT_EQ(chart.cursor, driver.MovesPlayed());
    for (size_t k = static_cast<size_t>(driver.MovesPlayed()); k < record.size(); ++k)
        EXPECT_EQ(chart.points[k].flags, gameplay::kChartPointRange | gameplay::kChartPointPlayed) << "move " << k;
}

// A lookahead stores its values into the shown move's record: that move's chart
// point takes them, and every other point stays as it was drawn, the values an
// earlier lookahead stored at another move included. The book value of each
// played move is one no search gives, so a point drawn from the record again
// shows at once.
TEST_F(TrainingAnalysisCommands, ALookaheadRedrawsOnlyTheChartPointOfTheShownMove) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    GameDriver& driver = app.View().Driver();
    const std::vector<int> record = RandomFinishedGame();
    const int first = 20, second = 31;
    ASSERT_GT(record.size(), static_cast<size_t>(second));
    GameFileData state = GameOf(record);
    constexpr int16_t kBookValue = 12345;
    for (size_t k = 0; k < record.size(); ++k) state.records[k].values16[0] = kBookValue;
    ASSERT_TRUE(driver.SetGameState(state, false));
    const CEvalChartModel& chart = app.View().Chart().Model();
    auto lookaheadAt = [&](int move) {
        static_cast<IPanelEvents&>(app.View()).OnPanelGoToMove(move); // as the chart asks
        ui::test::PushModal([](ui::CWnd& w) {
            auto& dlg = static_cast<gameplay::CDlgEvalDeep&>(w);
            dlg.SetDlgItemInt(gameplay::CDlgEvalDeep::IDC_DEPTH, 2);
            dlg.ClickButton(ui::IDOK);
        });
        app.Frame().Trigger(33053); // 先読 [全着手]
        return RunUntil(clock, [&] { return driver.ViewJob() == 0; });
    };
    auto searched = [&](int move) {
        const MoveAnalysis& a = driver.Records()[static_cast<size_t>(move)];
        const int value = (a.side == COLOR_BLACK ? 1 : -1) * static_cast<int32_t>(a.values[0]);
        return ChartPoint{a.side, value, value, value, gameplay::kChartPointRange | gameplay::kChartPointPlayed};
    };
    auto same = [](const ChartPoint& p, const ChartPoint& q) {
        return p.side == q.side && p.best == q.best && p.worst == q.worst && p.played == q.played && p.flags == q.flags;
    };

    ASSERT_TRUE(lookaheadAt(first));
    ASSERT_NE(+driver.Records()[first].values[0], kBookValue);
    ASSERT_NE(-driver.Records()[first].values[0], kBookValue);
    EXPECT_TRUE(same(chart.points[first], searched(first))) << "the searched move's point";
    std::vector<ChartPoint> before(chart.points, chart.points + kChartPoints);
    const int last = chart.last;

    ASSERT_TRUE(lookaheadAt(second));
    EXPECT_TRUE(same(chart.points[second], searched(second))) << "the searched move's point";
    for (int k = 0; k < kChartPoints; ++k) {
        if (k == second) continue;
        EXPECT_TRUE(same(chart.points[k], before[static_cast<size_t>(k)])) << "move " << k;
    }
    EXPECT_EQ(chart.last, last);
    // The panel lists the stored values when the earlier move is shown again.
    static_cast<IPanelEvents&>(app.View()).OnPanelGoToMove(first);
    EXPECT_EQ(+app.View().Info().Slot(first).analysis.values[0], +driver.Records()[first].values[0]);
}

// The panel's popup on its chosen candidates: the three analyses run as a job of
// the view and keep their results in the shown move; the book view opens the
// book editor on the shown line or on the history row's line.
TEST_F(TrainingAnalysisCommands, ThePanelAnalysesItsChosenCandidatesAndOpensTheBookEditorOnALine) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    GameDriver& driver = app.View().Driver();
    CWndInfo& info = app.View().Info();
    CReversiEngine near;
    near.SetStartPosition();
    platform::Random15 random(7);
    ASSERT_TRUE(testdata::PlayRandomMoves(near, random, 50));
    BoardCells cells;
    near.GetCells(cells);
    driver.SetupGame(&cells, near.GetSideToMove());
    const int empties = Empties(driver);
    // Every move searched one deep first, so that the panel lists them.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<gameplay::CDlgEvalDeep&>(w);
        dlg.SetDlgItemInt(gameplay::CDlgEvalDeep::IDC_DEPTH, 1);
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(kestrivandole::ID_POSITION_LOOKAHEAD_ALL);
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
    const int listed = driver.Records()[0].candidateCount;
    ASSERT_GE(listed, 3);
    for (int i = 0; i < listed; ++i) ASSERT_EQ(driver.Records()[0].flags[i], 1) << i;

    struct Row {
        int command;
        const char* name;
        std::u16string done;
        uint8_t kind;
    };
    const Row rows[] = {
        {ID_PANEL_EXACT, "exact", u"選択着手の完全読み完了", kCandidateExact},
        {ID_PANEL_WINLOSS, "win/loss", u"選択着手の勝敗読み完了", kCandidateWinLossDraw},
        {ID_PANEL_LOOKAHEAD, "lookahead", u"選択着手の" + gameplay::ui_text::Number(empties) + u"手読み完了",
         static_cast<uint8_t>(empties)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(info.List()->GetItemCount(), listed);
        for (int i = 0; i < listed; ++i) info.List()->SetItemSelected(i, i == 1);
        const int chosen = driver.Records()[0].squares[info.List()->GetItemData(1)];
        if (row.command == ID_PANEL_LOOKAHEAD) {
            // Deeper than the empty squares: asked, and searched to the end.
            ui::test::PushModal([](ui::CWnd& w) {
                auto& dlg = static_cast<gameplay::CDlgEvalDeep&>(w);
                dlg.SetDlgItemInt(gameplay::CDlgEvalDeep::IDC_DEPTH, 40);
                dlg.ClickButton(ui::IDOK);
            });
            ui::test::PushModalResult(ui::IDOK);
        }
        ui::SendCommand(&info, row.command);
        if (row.command == ID_PANEL_LOOKAHEAD) {
            EXPECT_EQ(LastMessage(),
                      u"指定値が残手を超えているため、" + gameplay::ui_text::Number(empties) + u"手読みを実行します。");
        }
        EXPECT_EQ(driver.ViewJob(), gameplay::kCandidateAnalysisJob);
        EXPECT_TRUE(app.View().Frame().Busy());
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
        EXPECT_FALSE(app.View().Frame().Busy());
        EXPECT_EQ(app.View().Frame().StatusText(), row.done);
        const MoveAnalysis& a = driver.Records()[0];
        ASSERT_EQ(a.candidateCount, listed) << "no candidate lost or added";
        for (int i = 0; i < a.candidateCount; ++i)
            if (a.squares[i] == chosen) {
                EXPECT_EQ(a.flags[i], row.kind);
            }
    }

    // Stopped: the board says so and busy mode ends when the message has gone.
    for (int i = 0; i < listed; ++i) info.List()->SetItemSelected(i, i == 0);
    ui::SendCommand(&info, ID_PANEL_EXACT);
    ASSERT_EQ(driver.ViewJob(), gameplay::kCandidateAnalysisJob);
    app.View().StopJob();
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
    ASSERT_TRUE(RunUntil(clock, [&] { return !app.View().Frame().Busy(); }));

    // The book editor on the shown line, and on the line up to a history row.
    const std::vector<int> game = {Square("F5"), Square("D6"), Square("C3"), Square("D3")};
    ASSERT_TRUE(driver.SetGameState(GameOf(game), false));
    std::u16string opened;
    auto readLine = [&](ui::CWnd& w) {
        auto& editor = static_cast<bookui::CDlgBookEdit&>(w);
        opened = editor.GetDlgItemText(bookui::CDlgBookEdit::IDC_POSITION);
        editor.ClickButton(ui::IDCANCEL);
    };
    ui::test::PushModal(readLine);
    ui::SendCommand(&info, ID_PANEL_BOOKVIEW);
    EXPECT_EQ(opened, u"F5D6C3D3");
    ASSERT_EQ(info.ListMode(), candlist::kHistory);
    int row2 = -1;
    for (int i = 0; i < info.List()->GetItemCount(); ++i) {
        info.List()->SetItemSelected(i, info.List()->GetItemData(i) == 2);
        if (info.List()->GetItemData(i) == 2) row2 = i;
    }
    ASSERT_GE(row2, 0);
    opened.clear();
    ui::test::PushModal(readLine);
    ui::SendCommand(&info, ID_PANEL_HISTORY_BOOKVIEW);
    EXPECT_EQ(opened, u"F5D6");
    // A history row needs a game from the standard start.
    driver.SetupGame(&cells, near.GetSideToMove());
    ui::test::PushModalResult(ui::IDOK);
    ui::SendCommand(&info, ID_PANEL_HISTORY_BOOKVIEW);
    EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
    app.Close();
}

// The panel's analysis of chosen candidates leaves the value marks on the board
// when it starts and when it is stopped: the candidates not chosen keep theirs,
// and the chosen one keeps the mover's mark under what its search showed.
TEST_F(TrainingAnalysisCommands, AStoppedAnalysisOfChosenCandidatesLeavesTheValueMarksOnTheBoard) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    GameDriver& driver = app.View().Driver();
    const CWndBoard& board = app.View().Board();
    CReversiEngine near;
    near.SetStartPosition();
    platform::Random15 random(7);
    ASSERT_TRUE(testdata::PlayRandomMoves(near, random, 50));
    BoardCells cells;
    near.GetCells(cells);
    driver.SetupGame(&cells, near.GetSideToMove());
    const int side = driver.Game().GetSideToMove();
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<gameplay::CDlgEvalDeep&>(w);
        dlg.SetDlgItemInt(gameplay::CDlgEvalDeep::IDC_DEPTH, 1);
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(kestrivandole::ID_POSITION_LOOKAHEAD_ALL);
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.ViewJob() == 0; }));
    const auto marked = EvalMarks(board);
    ASSERT_GE(marked.size(), 3u);
    const int chosen = marked[0].first;
    auto othersKept = [&] {
        const auto now = EvalMarks(board);
        for (const auto& mark : marked)
            if (mark.first != chosen && std::find(now.begin(), now.end(), mark) == now.end()) return false;
        return true;
    };
    const int32_t moverMark = side == COLOR_BLACK ? SQUARE_HINT_BLACK : SQUARE_HINT_WHITE;
    PanelSelection selection;
    selection.count = 1;
    selection.squares[0] = static_cast<uint8_t>(chosen);
    static_cast<IPanelEvents&>(app.View()).OnPanelAction(kPanelExact, selection);
    ASSERT_EQ(driver.ViewJob(), gameplay::kCandidateAnalysisJob);
    EXPECT_TRUE(othersKept()) << "while the search runs";
    EXPECT_EQ(board.GetSquare(chosen), moverMark);
    // Stopped before its answer could be taken.
    app.View().StopJobNow();
    ASSERT_EQ(driver.ViewJob(), 0);
    ASSERT_TRUE(RunUntil(clock, [&] { return !app.View().Frame().Busy(); }));
    EXPECT_TRUE(othersKept()) << "after the stop";
    EXPECT_EQ(board.GetSquare(chosen), moverMark);
    app.Close();
}

TEST_F(TrainingAnalysisCommands, LinkCommandsAskForAHumanAndAComputerAndExplainAMissingX11Desktop) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    const struct {
        int command;
        int black, white;
        const char16_t* start;
        const char16_t* then;
    } cases[] = {
        {33011, 0, 0, u"まず、操作パネルで対局者を選択して下さい。", u"アシスト対局では"},
        {33012, 0, 0, u"まず、操作パネルで対局者を選択して下さい。", u"エンジン対局では選択された"},
        {33012, 1, 1, u"まず、操作パネルで対局者を選択して下さい。", u"エンジン対局では「あなた」の手番"},
    };
    for (const auto& c : cases) {
        app.View().ChoosePlayers(c.black, c.white);
        ui::test::PushModalResult(ui::IDOK);
        app.Frame().Trigger(c.command);
        EXPECT_EQ(LastMessage().rfind(c.start, 0), 0u) << c.command;
        EXPECT_NE(LastMessage().find(c.then), std::u16string::npos) << c.command;
        EXPECT_FALSE(app.Commands().DesktopLink().Active());
    }
    // Without an X11 display to reach, the command says so instead of failing silently.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    app.View().ChoosePlayers(0, 1);
    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(33012);
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_NE(LastMessage().find(u"X11"), std::u16string::npos);
    EXPECT_FALSE(app.Commands().DesktopLink().Active());
}

TEST_F(TrainingAnalysisCommands, AWrongMoveInOpeningTrainingIsRefusedAndTheRightMoveBlinksOnTheBoard) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    GameDriver& driver = app.View().Driver();
    CWndBoard& board = app.View().Board();
    ASSERT_GT(Openings().GetOpeningCount(), 0) << "the shipped openings";
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<gameplay::CDlgTrainS&>(w);
        dlg.Item<ui::CComboBox>(gameplay::CDlgTrainS::IDC_OPENING).SetCurSel(1);
        dlg.ClickButton(gameplay::CDlgTrainS::IDC_FIRST_F5);
        dlg.CheckDlgButton(gameplay::CDlgTrainS::IDC_SHOW_AFTER, 0);
        dlg.CheckDlgButton(gameplay::CDlgTrainS::IDC_SHOW_ON_MISTAKE, 1);
        dlg.CheckDlgButton(gameplay::CDlgTrainS::IDC_RESTART, 0);
        dlg.ClickButton(ui::IDOK);
    });
    ui::test::PushModalResult(ui::IDOK); // the training's start notice
    app.Frame().Trigger(33066);
    ASSERT_TRUE(driver.TrainingActive());
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.GetPlayState() == gameplay::PLAY_HUMAN; }));
    const int side = driver.Game().GetSideToMove();
    const int answer = driver.TrainingLine()[static_cast<size_t>(driver.MovesPlayed())];
    int wrong = -1;
    for (int sq = 0; sq < 64 && wrong < 0; ++sq)
        if (sq != answer && driver.Game().board.IsLegalMove(sq, side)) wrong = sq;
    ASSERT_GE(wrong, 0);
    const int moves = driver.MovesPlayed();
    const int mark = side == COLOR_BLACK ? SQUARE_HINT_BLACK : SQUARE_HINT_WHITE;

    // The wrong move is refused and leaves no mark of its own.
    ClickSquare(board, wrong);
    ASSERT_TRUE(RunUntil(clock, [&] { return app.View().Balloons().LastMessage() == u"着手ミスです"; }));
    EXPECT_EQ(driver.MovesPlayed(), moves);
    EXPECT_EQ(board.GetSquare(wrong), SQUARE_EMPTY);
    // The right move blinks: its mark comes, goes and comes again.
    for (const int code : {mark, int(SQUARE_EMPTY), mark})
        ASSERT_TRUE(RunUntil(clock, [&] { return board.GetSquare(answer) == code; })) << code;
    EXPECT_EQ(board.GetSquare(wrong), SQUARE_EMPTY);
    EXPECT_EQ(driver.MovesPlayed(), moves);

    // The right move is taken.
    ClickSquare(board, answer);
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.MovesPlayed() > moves; }));
    driver.StopGame();
    app.Close();
}

TEST_F(TrainingAnalysisCommands, OpeningTrainingStartsWithTheScriptedSettingsAndCancelStopsTheGame) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    GameDriver& driver = app.View().Driver();
    ASSERT_GT(Openings().GetOpeningCount(), 0) << "the shipped openings";
    const std::u16string firstName = Openings().OpeningName(0);

    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<gameplay::CDlgTrainS&>(w);
        dlg.Item<ui::CComboBox>(gameplay::CDlgTrainS::IDC_OPENING).SetCurSel(1); // the first opening
        dlg.ClickButton(gameplay::CDlgTrainS::IDC_FIRST_C4);
        dlg.CheckDlgButton(gameplay::CDlgTrainS::IDC_RESTART, 1);
        dlg.SetDlgItemInt(gameplay::CDlgTrainS::IDC_SECONDS, 5);
        dlg.ClickButton(ui::IDOK);
    });
    ui::test::PushModalResult(ui::IDOK); // the training's start notice
    app.Frame().Trigger(33066);
    EXPECT_TRUE(driver.TrainingActive());
    ASSERT_FALSE(driver.TrainingLine().empty());
    EXPECT_EQ(driver.TrainingLine()[0], Square("C4"));
    const gameplay::OpeningTrainingChoice& choice = app.Document().choices.opening;
    EXPECT_EQ(choice.openingIndex, 0);
    EXPECT_EQ(choice.openingText.rfind(firstName, 0), 0u);
    EXPECT_EQ(choice.firstMove, 2);
    EXPECT_TRUE(choice.restartOnMistake);
    EXPECT_EQ(choice.seconds, 5);

    // Cancel stops the running training even though nothing new starts.
    ui::test::PushModalResult(ui::IDCANCEL);
    app.Frame().Trigger(33066);
    EXPECT_FALSE(driver.TrainingActive());
    EXPECT_EQ(driver.GetPlayState(), gameplay::PLAY_STOPPED);

    // The dialog shows the stored choice the next time.
    bool shown = false;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<gameplay::CDlgTrainS&>(w);
        shown = dlg.Item<ui::CComboBox>(gameplay::CDlgTrainS::IDC_OPENING).GetCurSel() == 1 &&
                dlg.IsDlgButtonChecked(gameplay::CDlgTrainS::IDC_FIRST_C4) &&
                !dlg.IsDlgButtonChecked(gameplay::CDlgTrainS::IDC_FIRST_F5);
        dlg.ClickButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(33066);
    EXPECT_TRUE(shown);

    // Endgame training refuses a bad number of empty squares in its dialog.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<gameplay::CDlgTrainE&>(w);
        dlg.SetDlgItemInt(gameplay::CDlgTrainE::IDC_EMPTIES, 40);
        dlg.ClickButton(ui::IDOK);
        EXPECT_FALSE(dlg.HasEnded());
        dlg.ClickButton(ui::IDCANCEL);
    });
    ui::test::PushModalResult(ui::IDOK); // the range message
    app.Frame().Trigger(33068);
    EXPECT_EQ(app.Document().choices.endgame.empties, 10);

    // The simulation game needs a computer player among the two.
    app.View().ChoosePlayers(0, 0);
    app.Frame().Trigger(33582);
    EXPECT_EQ(LastMessage(), u"まず、操作パネルで使用するコンピュータプレイヤーを選択して下さい。\n\n"
                             u"選択されたコンピュータプレイヤーがシミュレーションを担当します。");
    app.View().ChoosePlayers(0, 1);
    driver.StopGame();
    ASSERT_TRUE(driver.SetGameState(GameOf({Square("F5")}), false));
    bool blackChoosable = true;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<gameplay::CDlgSimulation&>(w);
        blackChoosable = dlg.GetDlgItem(gameplay::CDlgSimulation::IDC_PLAYER)->IsWindowEnabled();
        dlg.CheckDlgButton(gameplay::CDlgSimulation::IDC_FROM_CURRENT, 1);
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(33582);
    EXPECT_FALSE(blackChoosable) << "the human cannot follow the database";
    EXPECT_EQ(driver.simulationPlayer, driver.GetSelectedPlayer(COLOR_WHITE)->handle);
    EXPECT_NE(driver.GetPlayState(), gameplay::PLAY_STOPPED);
    EXPECT_EQ(driver.Game().GetRecordedMoveCount(), 1) << "started from the current position";
    ASSERT_TRUE(RunUntil(clock, [&] { return driver.MovesPlayed() == 2; })) << "white answered";
    driver.StopGame();
    app.Close();
}

TEST_F(TrainingAnalysisCommands, RegisteredAndRandomStartsDecideTheNextNewGameAndSurviveARestart) {
    const std::vector<int> opening = {Square("F5"), Square("D6"), Square("C3")};
    {
        KestrivandoleApp app;
        ASSERT_TRUE(Start(app));
        GameDriver& driver = app.View().Driver();
        ASSERT_TRUE(driver.SetGameState(GameOf(opening), false));

        app.Frame().Trigger(33507);
        EXPECT_EQ(LastMessage(), u"現在の局面を初期局面として登録しました");
        EXPECT_TRUE(fs::exists(home.Root() / "config/KestrivandolePro/Setup/NewGame.zkg"));
        // Registering alone does not switch the mode on.
        app.Frame().Trigger(kestrivandole::ID_GAME_NEW);
        EXPECT_EQ(driver.Game().GetRecordedMoveCount(), 0);
        driver.StopGame();

        app.Frame().Trigger(33506);
        EXPECT_EQ(LastMessage(), u"初期局面の使用を設定しました");
        app.Frame().UpdateCommandUI();
        EXPECT_TRUE(app.Frame().IsCommandChecked(33506));
        app.Frame().Trigger(kestrivandole::ID_GAME_NEW);
        EXPECT_EQ(History(driver), opening);
        driver.StopGame();

        // Random on turns the registered start off; its settings keep the mode.
        app.Frame().Trigger(33576);
        EXPECT_EQ(LastMessage(), u"新規対局のランダムスタートを設定しました");
        app.Frame().UpdateCommandUI();
        EXPECT_FALSE(app.Frame().IsCommandChecked(33506));
        EXPECT_TRUE(app.Frame().IsCommandChecked(33576));
        ui::test::PushModal([](ui::CWnd& w) {
            auto& dlg = static_cast<gameplay::CDlgRandStart&>(w);
            dlg.SetDlgItemInt(gameplay::CDlgRandStart::IDC_LOWER, 8);
            dlg.SetDlgItemInt(gameplay::CDlgRandStart::IDC_UPPER, 12);
            dlg.SetDlgItemInt(gameplay::CDlgRandStart::IDC_REPEAT, 2);
            dlg.ClickButton(ui::IDOK);
        });
        app.Frame().Trigger(33578);
        EXPECT_EQ(app.Document().choices.start.word & 3, gameplay::START_RANDOM);
        // The computer answers network play: a plain switch with its check mark,
        // once a computer player was chosen for it.
        SetText(app.LocalProp().netComputerName, app.Document().computers.front()->handle);
        app.Frame().UpdateCommandUI();
        app.Frame().Trigger(33486);
        app.Frame().UpdateCommandUI();
        EXPECT_TRUE(app.Frame().IsCommandChecked(33486));
        EXPECT_TRUE(app.Frame().IsCommandEnabled(33379)) << "its settings open while no connection runs";
        for (int game = 0; game < 4; ++game) {
            app.Frame().Trigger(kestrivandole::ID_GAME_NEW);
            const int position = 64 - Empties(driver) - 3;
            EXPECT_GE(position, 8);
            EXPECT_LE(position, 12);
            driver.StopGame();
        }
        app.Close();
    }
    LocalPropRecord stored{};
    ASSERT_EQ(LoadLocalProp((home.Root() / "config/KestrivandolePro/Setup/LocalProp.zkl").u16string(), {}, stored), 1);
    EXPECT_EQ(stored.newGameStart & 0xFFFF03, gameplay::START_RANDOM | (8 << 8) | (12 << 16));
    EXPECT_EQ(stored.netComputerOn, 1);
    {
        KestrivandoleApp app;
        ASSERT_TRUE(Start(app));
        EXPECT_EQ(app.Document().choices.start.repeatCount, 2);
        app.Frame().Trigger(33576);
        EXPECT_EQ(LastMessage(), u"新規対局のランダムスタートを解除しました");
        app.Frame().Trigger(kestrivandole::ID_GAME_NEW);
        EXPECT_EQ(Empties(app.View().Driver()), 60) << "the standard start again";
        app.Close();
    }
}

} // namespace
