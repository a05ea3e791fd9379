// The analysis report of a game: phases from the start position, the grade, the
// mistakes and disc loss per side and phase, the opening and result lines, and
// the report of a real game analysed by the engine.
#include <gtest/gtest.h>

#include <thread>

#include "game/gameplay/AnalysisReport.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/MasterEngineService.h"
#include "platform/ui/Clock.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "tests/gameplay/AnalysedPosition.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/gameplay/ShippedEngine.h"
#include "tests/support/RandomRecordGame.h"

namespace gameplay::test {
namespace {

MoveAnalysis Position(int side, std::vector<int> values, int played, int discs = 4) {
    return AnalysedPosition(side, values, played, discs);
}

// moves positions with alternating sides, every one with the values given, the
// played candidate at index played; then the final position.
AnalysisReportInput Game(int moves, std::vector<int> values, int played, int discs = 4) {
    AnalysisReportInput in;
    for (int j = 0; j < moves; ++j)
        in.records.push_back(Position(j % 2 ? COLOR_WHITE : COLOR_BLACK, values, played, discs));
    // The closing record has no side to move, no candidates and no played index, so records holds
    // moveCount + 1 entries. Its disc count equals the first one's: the phases advance by move
    // number, not by these counts.
    in.records.push_back(Position(0, {}, kNoPlayedCandidate, discs));
    in.moveCount = moves;
    in.gameFinished = true;
    return in;
}

// The expected ranges put the phase borders at 24 and 44 discs. From 12 discs the opening lasts 24
// - 12 = 12 moves, the middle game runs to move 44 - 12 = 32 and the endgame to move 64 - 12 = 52.
// A phase that was over before the start keeps its name without a range.
TEST(AnalysisReport, PhasesFollowTheDiscsOfTheStartPosition) {
    struct Row {
        const char* name;
        int discs;
        const char16_t* opening;
        const char16_t* middle;
        const char16_t* end;
        const char16_t* middleExpectation;
    };
    const Row rows[] = {
        {"standard start", 4, u"【序盤 1～20手】", u"【中盤 21～40手】", u"【終盤 41～60手】",
         u"第21手目で先手2石勝ちの見込み"},
        {"twelve discs", 12, u"【序盤 1～12手】", u"【中盤 13～32手】", u"【終盤 33～52手】",
         u"第13手目で先手2石勝ちの見込み"},
        {"opening before the start", 30, u"【序盤】", u"【中盤 1～14手】", u"【終盤 15～34手】",
         u"第1手目で先手2石勝ちの見込み"},
        {"middle game before the start", 50, u"【序盤】", u"【中盤】", u"【終盤 1～14手】", u"該当局面無し"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Every position: black to move expects 2 discs, white to move -2 (black's +2).
        AnalysisReportInput in = Game(64 - r.discs, {1000, -500}, 0, r.discs);
        for (size_t j = 1; j < in.records.size() - 1; j += 2) in.records[j].values[0] = -1000;
        const AnalysisReport report = BuildAnalysisReport(in);
        EXPECT_EQ(report.phaseLabels[0], r.opening);
        EXPECT_EQ(report.phaseLabels[1], r.middle);
        EXPECT_EQ(report.phaseLabels[2], r.end);
        EXPECT_EQ(report.middleExpectation, r.middleExpectation);
        if (r.discs == 50) {
            EXPECT_EQ(report.phaseMoves[1], u"");
        }
    }
}

// Values are in 1/500 disc, so playing 500 where 1000 was best loses one disc. The same choice at
// each move makes the average equal that loss: 0 gives A, 1 B, 2 C, and both 3 and 10 give D.
TEST(AnalysisReport, GradeFollowsTheAverageDiscLossPerMove) {
    struct Row {
        const char* name;
        std::vector<int> values;
        int played;
        const char16_t* result;
    };
    const Row rows[] = {
        {"every move the best", {1000, 0, -2000}, 0, u"先手2石勝ち (格付 AAA)"},
        {"one disc lost per move", {1000, 500}, 1, u"先手2石勝ち (格付 BBB)"},
        {"two discs lost per move", {1000, 0}, 1, u"先手2石勝ち (格付 CCC)"},
        {"three discs lost per move", {1000, -500}, 1, u"先手2石勝ち (格付 DDD)"},
        {"ten discs lost per move", {1000, -4000}, 1, u"先手2石勝ち (格付 DDD)"},
        {"all candidates equal", {700, 700, 700}, 2, u"先手2石勝ち (格付 AAA)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        AnalysisReportInput in = Game(8, r.values, r.played);
        in.result = 2;
        const AnalysisReport report = BuildAnalysisReport(in);
        EXPECT_EQ(report.resultLine, r.result);
        ASSERT_EQ(report.rows.size(), 8u);
        // The second condition takes in the row that plays the last of three equal candidates.
        // Best and worst coincide there, and the score must still be 100 although the spread is
        // zero.
        if (r.played == 0 || r.values[0] == r.values[r.played]) {
            EXPECT_EQ(report.phaseMoves[0], u"着手: 先手 ミス0回 0石損 100点 / 後手 ミス0回 0石損 100点");
            for (const ReportMove& m : report.rows) EXPECT_EQ(m.score, 100);
        }
    }
}

// The letters of the grade stand for the whole game, black and white in that order, so BCA needs
// three averages kept apart.
TEST(AnalysisReport, EachSideHasItsOwnMistakesLossScoreAndGrade) {
    // Black loses 3 discs of a 4-disc spread at every move (score 25), white
    // plays the best; in the middle game black plays the best too.
    AnalysisReportInput in = Game(30, {1000, -500}, 0);
    for (int j = 0; j < 20; j += 2) in.records[static_cast<size_t>(j)].played = 1;
    const AnalysisReport report = BuildAnalysisReport(in);
    // Each of black's ten moves loses 1000 - (-500) = 1500, or 3 discs, giving 30. That is the
    // whole spread from best to worst, so the score is (1 - 1500 / 1500) x 100 = 0.
    EXPECT_EQ(report.phaseMoves[0], u"着手: 先手 ミス10回 30石損 0点 / 後手 ミス0回 0石損 100点");
    EXPECT_EQ(report.phaseMoves[1], u"着手: 先手 ミス0回 0石損 100点 / 後手 ミス0回 0石損 100点");
    // Thirty moves end before move 41, so the endgame has no statistics and its expectation says
    // the position is not reached yet.
    EXPECT_EQ(report.phaseMoves[2], u"");
    // Black: 30 discs over 15 moves = 2 (C); white 0 (A); overall 30 / 30 = 1 (B).
    EXPECT_EQ(report.resultLine, u"引き分け (格付 BCA)");
    EXPECT_EQ(report.endExpectation, u"着手未");
    EXPECT_EQ(ReportCell(report.rows[0], 6), u"3.0");
    EXPECT_EQ(ReportCell(report.rows[0], 5), u"-1.0");
    EXPECT_EQ(ReportCell(report.rows[1], 1), u"後手");
}

// The game's own moves inside the opening number matched - offset. With 10 matched and an offset
// of 8 that is 2 of the ten, which leaves 8 rows, and the departure is named as move 11 of the
// opening. A fully matched opening of 6 leaves 4 rows.
TEST(AnalysisReport, OpeningLineAndTheOpeningMovesLeftOutOfThePhases) {
    struct Row {
        const char* name;
        int length, matched, offset, discs;
        const char16_t* line;
        size_t listed;
    };
    const Row rows[] = {
        {"whole opening", 6, 6, 0, 4, u"虎定石 (全6手)", 4},
        {"still in the opening", 20, 10, 0, 4, u"虎定石 (全20手中10手目まで進行中)", 0},
        {"black left it", 20, 4, 0, 4, u"虎定石 (全20手中5手目で先手変化)", 6},
        {"white left it", 20, 5, 0, 4, u"虎定石 (全20手中6手目で後手変化)", 5},
        // From a start 8 moves past the standard one, 2 of the game's moves follow it.
        {"non-standard start", 20, 10, 8, 12, u"虎定石 (全20手中11手目で先手変化)", 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        AnalysisReportInput in = Game(10, {1000, -500}, 1, r.discs);
        in.hasOpening = true;
        in.openingName = u"虎";
        in.openingLength = r.length;
        in.openingMatched = r.matched;
        in.openingOffset = r.offset;
        const AnalysisReport report = BuildAnalysisReport(in);
        EXPECT_EQ(report.openingLine, r.line);
        ASSERT_EQ(report.rows.size(), r.listed);
        if (!report.rows.empty()) {
            EXPECT_EQ(report.rows.front().index, static_cast<int>(10 - r.listed));
        }
        // The opening's moves are left out of the phases but count for the grade.
        EXPECT_EQ(report.resultLine, u"引き分け (格付 DDD)");
        // The played candidate loses 3 discs at each move, so each listed row is a mistake and the
        // sum must equal the number of rows.
        int mistakes = 0;
        for (const auto& phase : report.phases) mistakes += phase[0].mistakes + phase[1].mistakes;
        EXPECT_EQ(mistakes, static_cast<int>(r.listed));
    }
    AnalysisReportInput none = Game(2, {0}, 0);
    EXPECT_EQ(BuildAnalysisReport(none).openingLine, u"定石使用なし");
}

TEST(AnalysisReport, ExpectationsAndTheExpectedResultTakeTheBestCandidate) {
    // After a deeper look at one candidate the best need not be listed first.
    AnalysisReportInput in = Game(50, {-1000, 3000}, 1);
    in.records[21].values[0] = -1000; // white to move at move 22: black's -6
    in.records[40].values[1] = 1500;  // black to move at move 41
    in.gameFinished = false;
    // The result is in discs from black's side, so -4 is a win for white. An unfinished game words
    // it as an expectation at the move after the last, 50 + 1 = 51; a finished one drops the move
    // number.
    in.result = -4;
    AnalysisReport report = BuildAnalysisReport(in);
    EXPECT_EQ(report.middleExpectation, u"第21手目で先手6石勝ちの見込み");
    EXPECT_EQ(report.endExpectation, u"第41手目で先手3石勝ちの見込み");
    EXPECT_EQ(report.resultLine, u"第51手目で後手4石勝ちの見込み (格付 AAA)");
    in.result = 0;
    EXPECT_EQ(BuildAnalysisReport(in).resultLine, u"第51手目で引き分けの見込み (格付 AAA)");
    in.gameFinished = true;
    in.result = -64;
    EXPECT_EQ(BuildAnalysisReport(in).resultLine, u"後手64石勝ち (格付 AAA)");
}

TEST(AnalysisReport, PositionsWithoutValuesOrWithoutThePlayedMoveAddNoLoss) {
    AnalysisReportInput in = Game(6, {1000, -500}, 0);
    in.records[2] = Position(COLOR_BLACK, {}, kNoPlayedCandidate);
    // Without a played index the best and worst can still be shown, 1000 / 500 = 2.0 and -30000 /
    // 500 = -60.0, but the played value, loss and score stay blank and white's totals stay
    // untouched.
    in.records[3].played = kNoPlayedCandidate;
    in.records[3].values[1] = -30000;
    const AnalysisReport report = BuildAnalysisReport(in);
    EXPECT_EQ(report.resultLine, u"引き分け (格付 AAA)");
    ASSERT_EQ(report.rows.size(), 6u);
    for (int c : {3, 4, 5, 6, 7}) EXPECT_EQ(ReportCell(report.rows[2], c), u"") << c;
    EXPECT_EQ(ReportCell(report.rows[3], 3), u"2.0");
    EXPECT_EQ(ReportCell(report.rows[3], 4), u"-60.0");
    for (int c : {5, 6, 7}) EXPECT_EQ(ReportCell(report.rows[3], c), u"") << c;
    EXPECT_EQ(report.phaseMoves[0], u"着手: 先手 ミス0回 0石損 100点 / 後手 ミス0回 0石損 100点");
}

// Row a has best 1000, worst -500 and played 0, so loss 1000, on square 2; b has best 2000, worst
// 1500, played 2000 and loss 0, on square 0. So a is larger in columns 2 and 6, the square and the
// loss.
TEST(AnalysisReport, RowsCompareByEveryColumn) {
    const ReportMove a = ReportMoveOf(Position(COLOR_BLACK, {1000, -500, 0}, 2), 4);
    const ReportMove b = ReportMoveOf(Position(COLOR_WHITE, {2000, 1500}, 0), 9);
    struct Row {
        int column;
        int sign; // of compare(a, b)
    };
    for (const Row r :
         {Row{0, -1}, Row{1, -1}, Row{2, 1}, Row{3, -1}, Row{4, -1}, Row{5, -1}, Row{6, 1}, Row{7, -1}, Row{8, 0}}) {
        const int v = CompareReportMoves(a, b, r.column);
        EXPECT_EQ((v > 0) - (v < 0), r.sign) << "column " << r.column;
    }
    EXPECT_EQ(a.score, 33); // (1 - 1000 / 1500) x 100, truncated
}

// ---------------------------------------------------------------- a real engine

TEST(AnalysisReportEngine, AGameAnalysedByTheEngineReportsItsExactEndgameConsistently) {
    StartEngineWithShippedEvaluation();
    ui::FakeClock clock;
    ui::SetClock(&clock);
    OptionRecord options{};
    DefaultOptionRecord(options, u"", u"");
    LocalEngineService engine;
    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    CPlayerHuman human;
    {
        // The driver is built on the engine service, so the inner block destroys it before
        // engine.Stop() is called.
        GameDriver driver(board, panel, frame, engine, options);
        driver.SetPlayers({&human});
        const MoveList game = testdata::RandomRecordGame(7);
        int n = 0;
        while (n < 60 && game[n] != kMoveListEnd) ++n;
        ASSERT_EQ(driver.LoadRecord(nullptr, COLOR_BLACK, game.move, n), n);
        // Runs queued interface work, moves the fake clock on by 50 so that anything waiting for
        // time can proceed, and yields to other threads until ViewJob reports no job.
        auto settle = [&] {
            while (driver.ViewJob() != 0) {
                ui::ProcessUntilIdle();
                clock.Advance(50);
                std::this_thread::yield();
            }
        };
        settle();
        ASSERT_TRUE(driver.StartMoveAnalysis(2, 12, u"着手分析"));
        settle();
        const AnalysisReportInput in = AnalysisReportInputOf(driver);
        ASSERT_EQ(in.moveCount, n);
        int black = 0, white = 0;
        driver.Game().board.GetDiscCounts(&black, &white);
        ASSERT_EQ(driver.Game().GetSideToMove(), 0) << "the random game is played to its end";
        EXPECT_TRUE(in.gameFinished);
        EXPECT_EQ(in.result, DiscDifference(black, white));
        const AnalysisReport report = BuildAnalysisReport(in);
        EXPECT_EQ(report.phaseLabels[2], u"【終盤 41～60手】");
        ASSERT_EQ(static_cast<int>(report.rows.size()), n);
        // Solved exactly at 12 empties and fewer: the played move's value is what the next
        // position's best move gives (negated when the other side moves next), and
        // the last move's is the final result.
        const int firstExact = std::max(n - 12, 48);
        // n is at most 60, so n - 12 never exceeds 48 and the loop starts at index 48. From four
        // discs that position has 4 + 48 = 52 discs and 12 empties, the first one solved exactly.
        for (int j = firstExact; j < n; ++j) {
            const ReportMove& m = report.rows[static_cast<size_t>(j)];
            ASSERT_TRUE(m.hasPlayed) << j;
            EXPECT_GE(m.best, m.played);
            EXPECT_EQ(m.loss, m.best - m.played);
            const int mover = m.side;
            if (j + 1 < n) {
                const ReportMove& next = report.rows[static_cast<size_t>(j + 1)];
                // After a pass the same side moves next, and its best value is already seen from
                // the mover's side. Otherwise the opponent's best of 1500 means -1500 for the
                // mover.
                EXPECT_EQ(m.played, next.side == mover ? next.best : -next.best) << "move " << j + 1;
            } else {
                // in.result counts discs for black, row values 1/500 disc for the mover: a final
                // -6 with white moving last becomes 6 x 500 = 3000.
                const int final = mover == COLOR_BLACK ? in.result : -in.result;
                EXPECT_EQ(m.played, final * 500);
            }
        }
        // Keeps the loop above from passing without a single check, as it would if the game had 48
        // moves or fewer.
        EXPECT_LT(firstExact, n);
        // The mistakes of the endgame are the endgame moves that lost discs.
        int mistakes[2] = {0, 0}, loss[2] = {0, 0};
        for (int j = 40; j < n; ++j) {
            const ReportMove& m = report.rows[static_cast<size_t>(j)];
            const int s = m.side == COLOR_BLACK ? 0 : 1;
            if (m.loss != 0) ++mistakes[s];
            loss[s] += m.loss;
        }
        EXPECT_EQ(report.phases[2][0].mistakes, mistakes[0]);
        EXPECT_EQ(report.phases[2][1].mistakes, mistakes[1]);
        EXPECT_EQ(report.phases[2][0].loss, loss[0]);
        EXPECT_EQ(report.phases[2][1].loss, loss[1]);
        // Two characters tell the three outcomes apart without fixing the disc count or the grade.
        EXPECT_EQ(report.resultLine.substr(0, 2), in.result > 0 ? u"先手" : in.result < 0 ? u"後手" : u"引き");
        driver.ExitProgram();
    }
    engine.Stop();
    ui::SetClock(nullptr);
}

} // namespace
} // namespace gameplay::test
