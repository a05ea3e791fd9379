#include "game/learning/EvalStudy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/database/GameDatabase.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiBoard.h"
#include "tests/support/SmallEvalProfile.h"

namespace {

using testsupport::SmallProfile;

TEST(EvalStudyTest, WeightStepRules) {
    SmallProfile({{0, 59}});
    CEvalStudy study;
    ASSERT_TRUE(study.Setup(1));
    ASSERT_EQ(study.TermsPerPosition(), 4);
    int16_t* w = g_EvalProfiles[0].patterns[0].weights.get();
    struct Case {
        const char* name;
        int16_t before;
        double errorSum, count;
        int16_t after;
    } cases[] = {
        {"saturates at 64 discs", 0, 80.0 * 4 / 0.9, 1, 32000},
        // T = 4 here: 0.9 * 8 / (4 * 4) = 0.45 disc = 225 units.
        {"moves by 0.9 x mean error / T", 0, 8, 4, 225},
        {"truncation to zero stores one", 0, 0.0001, 1, 1},
        {"negative saturation", 0, -1000, 1, -32000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        study.ClearAccumulators();
        w[5] = c.before;
        study.MutablePatternAccumulator(0, 0, 0, 5) = {c.errorSum, c.count};
        // Symmetrising scales sums and counts alike, so the mean error holds.
        study.UpdateWeights();
        EXPECT_EQ(w[5], c.after);
    }
}

TEST(EvalStudyTest, TenTermsFourSamplesEightDiscsMoveByPointEighteen) {
    // Ten placements of one 1-square pattern give T = 10.
    ResetEvalProfile(0);
    EvalProfile& p = g_EvalProfiles[0];
    p.patternCount = 1;
    p.featureCount = 0;
    PatternDef& d = p.patterns[0];
    d.squareCount = 1;
    d.mirrorPairs = 0;
    d.instanceCount = 10;
    d.stateCount = 3;
    d.stageCount = 60; // one stage per move: no colour symmetrisation
    for (int s = 0; s < 60; ++s) d.stageFrom[s] = d.stageTo[s] = s;
    d.squares.reset(new uint8_t[10]{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    d.weights.reset(new int16_t[60 * 3]());
    ASSERT_TRUE(RebuildEvalTables(0));
    CEvalStudy study;
    ASSERT_TRUE(study.Setup(1));
    ASSERT_EQ(study.TermsPerPosition(), 10);
    // Mirror symmetrisation of a 1-square index doubles the data: 8 discs over
    // 4 samples must be stored as 4 over 2.
    study.MutablePatternAccumulator(0, 0, 30, 1) = {4, 2};
    study.UpdateWeights();
    EXPECT_EQ(d.weights[30 * 3 + 1], 90); // 0.18 disc
}

TEST(EvalStudyTest, WeightsWithoutSamplesInterpolateBetweenStages) {
    SmallProfile({{0, 19}, {20, 39}, {40, 59}});
    CEvalStudy study;
    ASSERT_TRUE(study.Setup(1));
    int16_t* w = g_EvalProfiles[0].patterns[0].weights.get();
    // Index 0 (all empty) is its own colour twin, so only the middle stage's own
    // update touches it; give it samples that leave the weight at 1000 units.
    study.MutablePatternAccumulator(0, 0, 1, 0) = {0, 1};
    w[81 + 0] = 1000;
    study.UpdateWeights();
    EXPECT_EQ(w[81 + 0], 1000);
    // First range (mid 9): from (0, 0) to (29, 1000); last range (mid 49): from
    // (29, 1000) towards (59, 0).
    EXPECT_EQ(w[0], static_cast<int16_t>(1000.0 / 29 * 9));
    EXPECT_EQ(w[2 * 81 + 0], static_cast<int16_t>(-1000.0 / 30 * 20 + 1000));
}

TEST(EvalStudyTest, AnchorsOnOneMidpointGiveTheirMean) {
    // Ranges 0-10 and 4-6 share the midpoint 5; the range between them has no
    // samples and takes the mean of the two instead of dividing by zero.
    SmallProfile({{0, 10}, {2, 8}, {4, 6}});
    CEvalStudy study;
    ASSERT_TRUE(study.Setup(1));
    int16_t* w = g_EvalProfiles[0].patterns[0].weights.get();
    study.MutablePatternAccumulator(0, 0, 0, 0) = {0, 1};
    study.MutablePatternAccumulator(0, 0, 2, 0) = {0, 1};
    w[0] = 1000;
    w[2 * 81] = 3000;
    study.UpdateWeights();
    EXPECT_EQ(w[81], 2000);
}

TEST(EvalStudyTest, ShippedProfileLoadsWithItsHeader) {
    const std::string path = std::string(KS_TEST_DATA_DIR) + "/../../data/Eval0.zke";
    ASSERT_EQ(LoadEvalProfile(0, std::u16string(path.begin(), path.end()).c_str(), nullptr), 0);
    const EvalProfileHeader& h = g_EvalProfiles[0].header;
    EXPECT_EQ(std::u16string(h.name).rfind(u"Kestrivandole self-play", 0), 0u);
    EXPECT_EQ(std::u16string(h.creator), u"evaltrain");
    EXPECT_NE(h.editAllowed, 0);
    EXPECT_EQ(g_EvalProfiles[0].moduleCount, 0);
    EXPECT_GT(h.modifiedTime, 0);
}

TEST(EvalStudyTest, ErrorBucketsAndFeatureSamples) {
    ResetEvalProfile(0);
    ASSERT_TRUE(RebuildEvalTables(0));
    CEvalStudy study;
    ASSERT_TRUE(study.Setup(1));
    std::vector<uint16_t> indices(static_cast<size_t>(study.IndexBufferSize()));
    SumPatternWeights(kStartBlack, kStartWhite, indices.data());
    struct Case {
        const char* name;
        double target;
        int bucket;
        double value;
    } cases[] = {
        {"70 discs count as 63", 70, 63, 63.0}, {"63.5 discs", 63.5, 63, 63.5}, {"2.25 discs", -2.25, 2, 2.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        study.ClearAccumulators();
        // Zero weights: the error is the target itself.
        study.AccumulatePosition(0, c.target, kStartBlack, kStartWhite, COLOR_BLACK, indices.data(), 0);
        EXPECT_EQ(study.Statistics(0).positionCounts[0][c.bucket], 1);
        EXPECT_DOUBLE_EQ(study.Statistics(0).errorSums[0][c.bucket], c.value);
    }
    // The start position is symmetric: discs, mobility and potential mobility
    // are 0 there and take no sample; parity (-1) does.
    const EvalProfile& p = g_EvalProfiles[0];
    for (int row = 0; row < p.featureCount; ++row) {
        int stage = -1;
        for (int s = 0; s < p.features[row].stageCount; ++s)
            if (p.features[row].stageFrom[s] <= 0 && 0 <= p.features[row].stageTo[s]) stage = s;
        if (stage < 0) continue;
        if (row == FEATURE_PARITY) {
            EXPECT_EQ(study.FeatureAccumulator(row, stage).count, 1);
        } else {
            EXPECT_EQ(study.FeatureAccumulator(row, stage).count, 0) << "row " << row;
        }
    }
}

// Positions of one "game" each (no moves), labelled by a synthetic weight table.
struct Synthetic {
    int16_t weights[81];
};

Synthetic MakeSynthetic(std::mt19937& rng) {
    // Colour-antisymmetric, so the colour symmetrisation keeps it learnable.
    std::uniform_int_distribution<int> h(-1500, 1500);
    int raw[81];
    for (int& v : raw) v = h(rng);
    Synthetic s;
    for (uint32_t x = 0; x < 81; ++x) s.weights[x] = static_cast<int16_t>((raw[x] - raw[SwapPatternColours(x, 4)]) / 2);
    return s;
}

void FillPositions(CPlayLog& log, const Synthetic& s, int count, std::mt19937& rng) {
    std::uniform_int_distribution<int> cell(0, 2);
    const uint8_t squares[16] = {0, 1, 2, 3, 7, 6, 5, 4, 56, 57, 58, 59, 63, 62, 61, 60};
    for (int i = 0; i < count; ++i) {
        GameRecord r;
        std::memset(r.square, kRecordNeverPlayed, sizeof r.square);
        int discs = 0;
        for (int sq = 0; sq < 64; ++sq) {
            const int c = cell(rng);
            if (c == 0 || discs >= 40) continue;
            r[sq] = c == 1 ? kRecordInitialBlack : kRecordInitialWhite;
            ++discs;
        }
        int sum = 0;
        for (int k = 0; k < 4; ++k) {
            int x = 0;
            for (int j = 0; j < 4; ++j) {
                const uint8_t v = r[squares[k * 4 + j]];
                x = x * 3 + (v == kRecordNeverPlayed ? 0 : v == kRecordInitialBlack ? 1 : 2);
            }
            sum += s.weights[x];
        }
        ASSERT_TRUE(log.AddGame(static_cast<int32_t>(std::lround(sum * 0.002)), r));
    }
}

TEST(EvalStudyTest, LearningRecoversKnownWeightsAndWorkerCountDoesNotMatter) {
    std::mt19937 rng(7);
    const Synthetic truth = MakeSynthetic(rng);
    // Results are whole discs, so the labels are the synthetic sums rounded:
    // the learnt weights can be off by that rounding spread over 4 terms.
    std::vector<int16_t> learnt[2];
    for (int run = 0; run < 2; ++run) {
        SmallProfile({{0, 59}});
        CEvalStudy study;
        ASSERT_TRUE(study.Setup(run == 0 ? 1 : 4));
        std::vector<std::string> log;
        study.SetLog([&](StudyLogColour, const std::string& t) { log.push_back(t); });
        std::mt19937 positions(11);
        const auto gather = [&](CPlayLog& data) {
            FillPositions(data, truth, 4000, positions);
            return true;
        };
        CPlayLog data;
        EXPECT_EQ(study.RunLearning(data, gather, 60), CEvalStudy::Outcome::Completed);
        EXPECT_EQ(log.front(), "反復学習開始");
        EXPECT_EQ(log.back(), "反復学習終了");
        EXPECT_EQ(study.JobState().load(), STUDY_IDLE);
        EXPECT_EQ(data.RecordCount(), 0);
        const int16_t* w = g_EvalProfiles[0].patterns[0].weights.get();
        learnt[run].assign(w, w + 81);
    }
    for (uint32_t x = 1; x < 81; ++x) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(learnt[0][x], truth.weights[x], 200); // 0.4 disc
        // Sums merged in another order can move a truncation by one unit.
        EXPECT_NEAR(learnt[0][x], learnt[1][x], 1);
    }
}

TEST(EvalStudyTest, FailedGatheringEndsWithTheMessageAndKeepsTheWeights) {
    SmallProfile({{0, 59}});
    g_EvalProfiles[0].patterns[0].weights[7] = 123;
    CEvalStudy study;
    ASSERT_TRUE(study.Setup(2));
    std::vector<std::string> log;
    study.SetLog([&](StudyLogColour, const std::string& t) { log.push_back(t); });
    CPlayLog data;
    EXPECT_EQ(study.RunLearning(
                  data, [](CPlayLog&) { return false; }, 3),
              CEvalStudy::Outcome::Interrupted);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "データベースの追加に失敗しました");
    EXPECT_EQ(g_EvalProfiles[0].patterns[0].weights[7], 123);
    EXPECT_FALSE(study.Changed());
}

TEST(EvalStudyTest, StopDuringIterationsDropsThatIterationButLearnsMargins) {
    SmallProfile({{0, 59}});
    CEvalStudy study;
    ASSERT_TRUE(study.Setup(2));
    std::mt19937 rng(3);
    const Synthetic truth = MakeSynthetic(rng);
    int texts = 0;
    // The stop arrives with the first progress text of the weight pass.
    study.SetProgress([&](const std::string& t) {
        if (t.rfind("重み係数学習中", 0) == 0 && texts++ == 0) study.JobState() = STUDY_STOP_REQUESTED;
    });
    CPlayLog data;
    const auto outcome = study.RunLearning(
        data,
        [&](CPlayLog& d) {
            FillPositions(d, truth, 200, rng);
            return true;
        },
        5);
    EXPECT_EQ(outcome, CEvalStudy::Outcome::Stopped);
    for (int x = 0; x < 81; ++x) EXPECT_EQ(g_EvalProfiles[0].patterns[0].weights[x], 0);
    // The margin phase still ran (no game starts from 4 discs here, so it
    // learnt all-zero margins).
    EXPECT_TRUE(study.Changed());
}

// The run tells when its prediction-error phase starts, with the job running
// again; a second stop then ends the phase and the margins stay as they were.
TEST(EvalStudyTest, ASecondStopEndsThePredictionPhaseAndKeepsTheMargins) {
    SmallProfile({{0, 59}});
    g_EvalProfiles[0].mpc[0].error[10][50] = 777;
    CEvalStudy study;
    ASSERT_TRUE(study.Setup(2));
    std::mt19937 rng(5);
    const Synthetic truth = MakeSynthetic(rng);
    int weightTexts = 0, phaseStarts = 0, stateAtStart = 0;
    study.SetProgress([&](const std::string& t) {
        if (t.rfind("重み係数学習中", 0) == 0 && weightTexts++ == 0) study.JobState() = STUDY_STOP_REQUESTED;
    });
    study.SetPredictionPhaseStart([&] {
        ++phaseStarts;
        stateAtStart = study.JobState().load();
        study.JobState() = STUDY_STOP_REQUESTED;
    });
    CPlayLog data;
    const auto outcome = study.RunLearning(
        data,
        [&](CPlayLog& d) {
            FillPositions(d, truth, 200, rng);
            return true;
        },
        5);
    EXPECT_EQ(outcome, CEvalStudy::Outcome::Stopped);
    EXPECT_EQ(phaseStarts, 1);
    EXPECT_EQ(stateAtStart, STUDY_RUNNING);
    EXPECT_EQ(g_EvalProfiles[0].mpc[0].error[10][50], 777);
    EXPECT_EQ(study.JobState().load(), STUDY_IDLE);

    // Closing skips the phase altogether.
    phaseStarts = 0;
    weightTexts = 0;
    study.SetProgress([&](const std::string& t) {
        if (t.rfind("重み係数学習中", 0) == 0 && weightTexts++ == 0) study.JobState() = STUDY_STOP_FOR_CLOSE;
    });
    study.RunLearning(
        data,
        [&](CPlayLog& d) {
            FillPositions(d, truth, 200, rng);
            return true;
        },
        5);
    EXPECT_EQ(phaseStarts, 0);
    EXPECT_EQ(g_EvalProfiles[0].mpc[0].error[10][50], 777);
    g_EvalProfiles[0].mpc[0].error[10][50] = 0;
}

TEST(EvalStudyTest, PredictionBucketsAndPercentiles) {
    ResetEvalProfile(0);
    ASSERT_TRUE(RebuildEvalTables(0));
    MpcEntry& e = g_EvalProfiles[0].mpc[3];
    e.rangeCount = 1;
    e.from[0] = 0;
    e.to[0] = 59;
    e.predictionDepth[0] = 1;
    CEvalStudy study;
    ASSERT_TRUE(study.Setup(1));
    study.ClearPrediction();
    int32_t v[62] = {};
    // Entry 3 looks 4 moves ahead; at move 57 deep = v[59], shallow = v[58].
    v[58] = 0;
    v[59] = 500; // 1 disc: bucket 10
    study.CollectPredictionErrors(0, 3, v);
    EXPECT_EQ(study.Histogram(0).bucket[57][10], 1);
    study.ClearPrediction();
    v[59] = 35000; // 70 discs: the last bucket
    study.CollectPredictionErrors(0, 3, v);
    EXPECT_EQ(study.Histogram(0).bucket[57][PredictionHistogram::kBuckets - 1], 1);

    // 150 positions at distance 0 and 50 at 0.1 disc.
    study.ClearPrediction();
    int32_t flat[62] = {};
    int32_t step[62] = {};
    for (int m = 0; m < 60; ++m) step[m] = (m % 2) * 50; // consecutive values differ by 0.1 disc
    for (int i = 0; i < 150; ++i) study.CollectPredictionErrors(0, 3, flat);
    for (int i = 0; i < 50; ++i) study.CollectPredictionErrors(0, 3, step);
    study.ExtractPercentiles(3);
    // At move 10: deep v[14], shallow v[11]: 0 and 50 differ by 0.1 disc.
    const MpcEntry& copy = study.LearningCopy(3);
    EXPECT_EQ(copy.error[10][0], 0);
    EXPECT_EQ(copy.error[10][75], 0);
    EXPECT_EQ(copy.error[10][76], 50);
    EXPECT_EQ(copy.error[10][99], 50);
    const auto [largest, average] = study.FinishPredictionErrors();
    EXPECT_NEAR(largest, 0.1, 1e-9);
    EXPECT_GT(average, 0);
    EXPECT_EQ(g_EvalProfiles[0].mpc[3].error[10][76], 50);
    // Entries not learnt end all zero.
    EXPECT_EQ(g_EvalProfiles[0].mpc[5].error[10][50], 0);
}

// The exact-solve margins measure the distance to a game's real result: the final
// discs of a game that ended on the board, the stored result of one that did not
// (resigned or cut off), whose last position is only a mid-game count.
TEST(EvalStudyTest, TheExactResultOfAnUnfinishedGameIsItsStoredResult) {
    CReversiBoard::InitTables();
    // f5 d6 c3 d3 c4 f4 c5 b3 c2 b4 e3 e6 c6 f6 a5 a4 b5 a6 d7 c7 e7 e8 b6 d8: 13 black, 15 white.
    const uint8_t opening[24] = {37, 43, 18, 19, 26, 29, 34, 17, 10, 25, 20, 44,
                                 42, 45, 32, 24, 33, 40, 51, 50, 52, 60, 41, 59};
    auto record = [](const std::vector<uint8_t>& squares) {
        CReversiBoard board;
        board.SetStartPosition();
        board.SetSideToMove(COLOR_BLACK);
        MoveList moves;
        std::memset(moves.move, kMoveListEnd, sizeof moves.move);
        size_t n = 0;
        for (uint8_t sq : squares) {
            const int mover = board.GetSideToMove();
            EXPECT_TRUE(board.IsLegalMove(sq, mover)) << int(sq);
            board.PlayMove(sq, static_cast<uint8_t>(mover));
            moves[n++] = static_cast<uint8_t>(sq | (mover == COLOR_BLACK ? 0x80 : 0));
        }
        GameRecord r{};
        EXPECT_GT(CGameDatabase::MakeGameRecord(nullptr, COLOR_BLACK, moves, r), 0);
        return r;
    };
    // A whole game: the first legal move each time, to the end.
    std::vector<uint8_t> whole;
    int finalBlack = 0, finalWhite = 0;
    {
        CReversiBoard board;
        board.SetStartPosition();
        board.SetSideToMove(COLOR_BLACK);
        for (int mover = board.GetSideToMove(); mover != 0; mover = board.GetSideToMove()) {
            uint8_t list[64];
            ASSERT_GT(board.GetMoveListFor(list, mover), 0);
            whole.push_back(list[0]);
            board.PlayMove(list[0], static_cast<uint8_t>(mover));
        }
        board.GetDiscCounts(&finalBlack, &finalWhite);
    }
    const int32_t finalValue = finalBlack > finalWhite   ? 32000 - 1000 * finalWhite
                               : finalBlack < finalWhite ? 1000 * finalBlack - 32000
                                                         : 0;
    struct Row {
        const char* name;
        std::vector<uint8_t> moves;
        int32_t storedResult;
        int32_t exact;
    } rows[] = {
        {"resigned after 24 moves, black won by 10", std::vector<uint8_t>(opening, opening + 24), 10, 5000},
        {"resigned after 24 moves, white won by 40", std::vector<uint8_t>(opening, opening + 24), -40, -20000},
        {"played to the end (a stored result that disagrees)", whole, 0, finalValue},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SmallProfile({{0, 59}});
        MpcEntry& e = g_EvalProfiles[0].mpc[0];
        e.rangeCount = 1;
        e.from[0] = 0;
        e.to[0] = 59;
        e.predictionDepth[0] = 0;
        CEvalStudy study;
        ASSERT_TRUE(study.Setup(1));
        CPlayLog data;
        const GameRecord game = record(r.moves);
        // No weight pass: the margins alone, with every static value 0.
        EXPECT_EQ(study.RunLearning(
                      data, [&](CPlayLog& d) { return d.AddGame(r.storedResult, game); }, 0),
                  CEvalStudy::Outcome::Completed);
        // One game, so every step of the start position's margin is its distance
        // (in whole buckets of 0.1 disc, the last one taking every larger distance).
        const int margin = std::min(std::abs(r.exact) / 50, PredictionHistogram::kBuckets - 1) * 50;
        EXPECT_EQ(g_EvalProfiles[0].mpc[0].error[0][99], margin);
        EXPECT_EQ(g_EvalProfiles[0].mpc[0].error[0][1], margin);
    }
}

TEST(EvalStudyTest, CheckPassCountsEveryPositionOnce) {
    SmallProfile({{0, 59}});
    CEvalStudy study;
    ASSERT_TRUE(study.Setup(3));
    std::mt19937 rng(5);
    const Synthetic truth = MakeSynthetic(rng);
    std::vector<std::string> progress;
    study.SetProgress([&](const std::string& text) { progress.push_back(text); });
    CPlayLog data;
    std::atomic<bool> stop{false};
    EXPECT_EQ(study.RunCheck(
                  data,
                  [&](CPlayLog& d) {
                      FillPositions(d, truth, 25, rng);
                      return true;
                  },
                  &stop),
              CEvalStudy::Outcome::Completed);
    double positions = 0;
    for (int m = 0; m < 60; ++m)
        for (int b = 0; b < 64; ++b) positions += study.Statistics(0).positionCounts[m][b];
    EXPECT_EQ(positions, 25);
    EXPECT_TRUE(study.Analysed());
    // The analysis is announced and the line is emptied once the check has ended.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[progress.size() - 2], "データを分析しています");
    EXPECT_EQ(progress.back(), "");
}

} // namespace
