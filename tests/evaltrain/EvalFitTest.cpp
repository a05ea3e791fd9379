#include "tools/evaltrain/EvalFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "shared/engine/EvalProfile.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiBoard.h"

namespace {

// Positions of random games from the standard start, every position of a game
// labelled by `label` (side to move's view).
template <class Label>
std::vector<LabelledPosition> RandomPositions(int games, uint64_t seed, Label label) {
    std::mt19937_64 rng(seed);
    std::vector<LabelledPosition> out;
    for (int g = 0; g < games; ++g) {
        uint64_t own = 0x0000000810000000ull, other = 0x0000001008000000ull; // black to move
        for (int passes = 0; passes < 2;) {
            uint64_t moves = LegalMoves(own, other);
            if (!moves) {
                ++passes;
                std::swap(own, other);
                continue;
            }
            passes = 0;
            const int discs = __builtin_popcountll(own | other);
            out.push_back({own, other, static_cast<int8_t>(discs - 4), 0});
            out.back().label = label(out.back(), rng);
            const int n = __builtin_popcountll(moves);
            for (int k = static_cast<int>(rng() % static_cast<uint64_t>(n)); k > 0; --k) moves &= moves - 1;
            const int square = __builtin_ctzll(moves);
            const uint64_t flips = ComputeFlips(static_cast<uint32_t>(square), own, other);
            own |= flips | (uint64_t{1} << square);
            other &= ~flips;
            std::swap(own, other);
        }
    }
    return out;
}

double MeanError(int slot, const std::vector<LabelledPosition>& positions) {
    double mae[61];
    int count[61];
    EvaluationError(slot, positions, mae, count);
    double sum = 0, n = 0;
    for (int e = 0; e <= 60; ++e) {
        sum += mae[e] * count[e];
        n += count[e];
    }
    return n ? sum / n : 0;
}

class EvalFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        CReversiBoard::InitTables();
        InitEvalTables();
        ResetEvalProfile(0);
        ASSERT_TRUE(WidenStages());
    }
};

TEST_F(EvalFitTest, EveryPatternAndFeatureCoversEveryMoveSoTheFixedLanesServeThem) {
    const EvalProfile& p = g_EvalProfiles[0];
    for (int m = 0; m < 60; ++m) {
        EXPECT_TRUE(p.defaultShapeFlag[m]) << "move " << m;
        for (int i = 0; i < kBuiltinPatterns; ++i)
            EXPECT_EQ(p.patternStageTable[i][m], m / 4) << "pattern " << i << " move " << m;
        for (int f = 0; f < FEATURE_PARITY; ++f)
            EXPECT_EQ(p.featureStageTable[f][m], m / 4) << "row " << f << " move " << m;
        EXPECT_EQ(p.featureStageTable[FEATURE_PARITY][m], m) << "parity move " << m;
    }
}

// The fitted weights, read back through the engine's own evaluator, give the
// values the fit aimed at: the fit's layout of lanes, mirror images, feature
// scales, stages and parity is the evaluator's.
TEST_F(EvalFitTest, EvaluatorReproducesWhatTheFitLearnt) {
    struct Case {
        const char* name;
        int8_t (*label)(const LabelledPosition&, std::mt19937_64&);
        double tolerance;
    } cases[] = {
        // A linear function of the disc and mobility rows alone.
        {"feature rows",
         [](const LabelledPosition& x, std::mt19937_64&) {
             const int discs = __builtin_popcountll(x.own) - __builtin_popcountll(x.other);
             const int mobility =
                 __builtin_popcountll(LegalMoves(x.own, x.other)) - __builtin_popcountll(LegalMoves(x.other, x.own));
             return static_cast<int8_t>(discs / 2 + 2 * mobility);
         },
         0.5},
        // Corner ownership: the corner patterns' business, mirror images alike.
        {"corners",
         [](const LabelledPosition& x, std::mt19937_64&) {
             const uint64_t corners = 0x8100000000000081ull;
             return static_cast<int8_t>(
                 8 * (__builtin_popcountll(x.own & corners) - __builtin_popcountll(x.other & corners)));
         },
         0.5},
        // The side to move's colour shows only through parity and the move number.
        {"odd and even moves",
         [](const LabelledPosition& x, std::mt19937_64&) { return static_cast<int8_t>((x.move & 1) ? 6 : -4); }, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEvalProfile(0);
        ASSERT_TRUE(WidenStages());
        const auto training = RandomPositions(300, 7, c.label);
        FitOptions o;
        o.lambda = 0.01;
        o.iterations = 200;
        o.window = 0;
        o.threads = 2;
        const FitReport r = FitProfile(training, o, nullptr);
        EXPECT_GT(r.samples, 0);
        EXPECT_LT(MeanError(0, training), c.tolerance);
    }
}

// A fit that starts from a profile and is held to it by a large ridge weight
// keeps that profile's evaluation.
TEST_F(EvalFitTest, LargeRidgeWeightKeepsThePriorProfile) {
    const auto label = [](const LabelledPosition& x, std::mt19937_64&) {
        return static_cast<int8_t>(3 * (__builtin_popcountll(x.own) - __builtin_popcountll(x.other)) / 4);
    };
    const auto positions = RandomPositions(200, 11, label);
    FitOptions o;
    o.lambda = 0.01;
    o.iterations = 100;
    o.threads = 2;
    FitProfile(positions, o, nullptr);
    const double before = MeanError(0, positions);
    ASSERT_LT(before, 1.0);
    // The learnt profile becomes the prior of a fit to labels that say 0.
    ResetEvalProfile(1);
    ASSERT_TRUE(RebuildEvalTables(1));
    EvalProfile& prior = g_EvalProfiles[1];
    EvalProfile& fitted = g_EvalProfiles[0];
    for (int i = 0; i < kBuiltinPatterns; ++i) {
        prior.patterns[i].stageCount = fitted.patterns[i].stageCount;
        std::copy(std::begin(fitted.patterns[i].stageFrom), std::end(fitted.patterns[i].stageFrom),
                  prior.patterns[i].stageFrom);
        std::copy(std::begin(fitted.patterns[i].stageTo), std::end(fitted.patterns[i].stageTo),
                  prior.patterns[i].stageTo);
        const size_t n = static_cast<size_t>(fitted.patterns[i].stageCount) * fitted.patterns[i].stateCount;
        prior.patterns[i].weights.reset(new int16_t[n]);
        std::copy(fitted.patterns[i].weights.get(), fitted.patterns[i].weights.get() + n,
                  prior.patterns[i].weights.get());
    }
    for (int f = 0; f < kBuiltinFeatureRows; ++f) prior.features[f] = fitted.features[f];
    ASSERT_TRUE(RebuildEvalTables(1));
    // New labels far from the prior's values on every position but, on average
    // over a move, no different (parity learns the mean of each move).
    auto noisy = positions;
    std::mt19937_64 rng(5);
    for (auto& x : noisy) x.label = static_cast<int8_t>(x.label + ((rng() & 1) ? 6 : -6));
    ASSERT_TRUE(WidenStages());
    o.priorSlot = 1;
    o.lambda = 1e7;
    FitProfile(noisy, o, nullptr);
    EXPECT_LT(MeanError(0, positions), before + 0.5);
}

// Rows limited to the early stages: from that move on the rows have no weight,
// the patterns learn what the rows would have, and the stages before keep their
// rows.
TEST_F(EvalFitTest, RowsUntilAMoveLeaveTheLaterStagesToThePatterns) {
    const auto label = [](const LabelledPosition& x, std::mt19937_64&) {
        const int mobility =
            __builtin_popcountll(LegalMoves(x.own, x.other)) - __builtin_popcountll(LegalMoves(x.other, x.own));
        return static_cast<int8_t>(2 * mobility);
    };
    const auto positions = RandomPositions(300, 13, label);
    FitOptions o;
    o.lambda = 0.01;
    o.iterations = 100;
    o.window = 0;
    o.threads = 2;
    o.rowsUntilMove = 32;
    FitProfile(positions, o, nullptr);
    const EvalProfile& p = g_EvalProfiles[0];
    for (int s = 8; s < 15; ++s)
        for (int row = 0; row < FEATURE_PARITY; ++row)
            EXPECT_EQ(p.features[row].weight[s], 0) << "row " << row << " stage " << s;
    // Stage 0 sees too few distinct positions to tell the rows from the patterns.
    for (int s = 1; s < 8; ++s) EXPECT_GT(p.features[FEATURE_MOBILITY].weight[s], 700) << "stage " << s;
    // The later stages still evaluate: the patterns see mobility only in part.
    std::vector<LabelledPosition> late, all = positions;
    for (const auto& x : all)
        if (x.move >= 32) late.push_back(x);
    ASSERT_FALSE(late.empty());
    double spread = 0;
    for (const auto& x : late) spread += std::fabs(x.label);
    EXPECT_LT(MeanError(0, late), 0.8 * spread / static_cast<double>(late.size()));
}

// A list of the user's patterns (the built-in set would do as well; here a
// list of its own with a mirror and without) is fitted through the same
// layout the evaluator reads: the fitted profile reproduces the labels.
TEST_F(EvalFitTest, FitsAPatternListOfItsOwn) {
    const std::string list = "# corners and their edges\n"
                             "triangle|4|B1 A2 C1 A3 D1 A4 C2 B3 A1 B2 / G1 H2 F1 H3 E1 H4 F2 G3 H1 G2 / "
                             "B8 A7 C8 A6 D8 A5 C7 B6 A8 B7 / G8 H7 F8 H6 E8 H5 F7 G6 H8 G7\n"
                             "\n"
                             "centre|0|D4 E4 D5 E5   # one placement\n";
    std::string error;
    ASSERT_TRUE(SetPatternList(list, &error)) << error;
    ASSERT_TRUE(WidenStages());
    const EvalProfile& p = g_EvalProfiles[0];
    ASSERT_EQ(p.patternCount, 2);
    EXPECT_EQ(p.patterns[0].instanceCount, 4);
    EXPECT_EQ(p.patterns[0].mirrorPairs, 4);
    EXPECT_EQ(p.patterns[1].stateCount, 81);
    EXPECT_EQ(p.patterns[0].squares[9], 9); // B2 of the first placement
    const auto label = [](const LabelledPosition& x, std::mt19937_64&) {
        const uint64_t corners = 0x8100000000000081ull;
        return static_cast<int8_t>(8 *
                                   (__builtin_popcountll(x.own & corners) - __builtin_popcountll(x.other & corners)));
    };
    const auto training = RandomPositions(300, 17, label);
    FitOptions o;
    o.lambda = 0.01;
    o.iterations = 200;
    o.window = 0;
    o.threads = 2;
    FitProfile(training, o, nullptr);
    EXPECT_LT(MeanError(0, training), 0.5);
}

TEST_F(EvalFitTest, PatternListFaultsNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "line 0: no pattern"},
        {"a|0|A1 B1\nb A1 B1", "line 2: expected NAME|MIRROR-PAIRS|SQUARES"},
        {"a|x|A1 B1", "line 1: bad mirror pair count"},
        {"a|2|A1 B1 C1", "line 1: more mirror pairs than squares"},
        {"a|0|A1 I1", "line 1: bad square"},
        {"a|0|A1 A1", "line 1: square twice in a placement"},
        {"a|0|A1 B1 / A2", "line 1: placements of different sizes"},
        {"a|0|A1 / / B1", "line 1: empty placement"},
        {"a|0|A1 B1 C1 D1 E1 F1 G1 H1 A2 B2 C2", "line 1: too many squares"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(SetPatternList(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // A fault leaves the profile's patterns as they were.
    EXPECT_EQ(g_EvalProfiles[0].patternCount, kBuiltinPatterns);
}

// The labelled-position lines the labeller writes read back as the same positions,
// for either side to move, with or without a named move; comments, blank lines and
// Windows line ends are skipped.
TEST_F(EvalFitTest, LabelledPositionsReadBackAsWritten) {
    const auto positions = RandomPositions(3, 23, [](const LabelledPosition& x, std::mt19937_64& rng) {
        return static_cast<int8_t>(static_cast<int>(rng() % 129) - 64 + 0 * x.move);
    });
    ASSERT_GT(positions.size(), 100u);
    std::string text = "# labelled positions\n\n";
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto& x = positions[i];
        const int move = i % 3 == 0 ? -1 : static_cast<int>(i % 64);
        text += FormatLabelledPosition(x.own, x.other, (x.move & 1) == 0, move, x.label);
        text += i % 5 == 0 ? "\r\n" : "\n";
    }
    std::vector<LabelledPosition> read(1); // reading appends
    std::string error;
    ASSERT_TRUE(ParseLabelledPositions(text, read, &error)) << error;
    ASSERT_EQ(read.size(), positions.size() + 1);
    for (size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(read[i + 1].own, positions[i].own) << i;
        EXPECT_EQ(read[i + 1].other, positions[i].other) << i;
        EXPECT_EQ(read[i + 1].move, positions[i].move) << i;
        EXPECT_EQ(read[i + 1].label, positions[i].label) << i;
    }
    // The endgame test files read the same way: the first score is the value.
    read.clear();
    ASSERT_TRUE(ParseLabelledPositions(
        "--XXXXO---XX-O-OOXXOOXOOXXOOOXXOXXXOOXX-OOXOXXXX--OXXO---OOOOOO- O; A1:-12; B7:-14;\n", read, &error))
        << error;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].label, -12);
    EXPECT_EQ(read[0].move, 60 - 14); // 14 empties
    EXPECT_EQ(read[0].own & 1, 0u);
    EXPECT_NE(read[0].own & (uint64_t{1} << 6), 0u); // G1 is white's, the side to move
}

TEST_F(EvalFitTest, LabelledPositionFaultsNameTheirLine) {
    const std::string board = "--XXXXO---XX-O-OOXXOOXOOXXOOOXXOXXXOOXX-OOXOXXXX--OXXO---OOOOOO-";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {board + " X; A1:+4;\n" + board.substr(1) + " X; A1:+4;",
         "line 2: expected 64 squares, a blank and the side to move"},
        {"#\n\n" + board + "X; A1:+4;", "line 3: expected 64 squares, a blank and the side to move"},
        {"x" + board.substr(1) + " X; A1:+4;", "line 1: bad square"},
        {board + " B; A1:+4;", "line 1: bad side to move"},
        {std::string(64, '-') + " X; A1:+4;", "line 1: fewer than 4 discs"},
        {board + " X A1:+4;", "line 1: expected '; MOVE:SCORE'"},
        {board + " X;", "line 1: expected '; MOVE:SCORE'"},
        {board + " X; +4;", "line 1: expected '; MOVE:SCORE'"},
        {board + " X; I1:+4;", "line 1: bad move"},
        {board + " X; A1:;", "line 1: bad score"},
        {board + " X; A1:+4x;", "line 1: bad score"},
        {board + " X; A1:+66;", "line 1: bad score"},
        {board + " X; A1:-65;", "line 1: bad score"},
    };
    for (const auto& c : cases) {
        std::vector<LabelledPosition> read;
        std::string error;
        EXPECT_FALSE(ParseLabelledPositions(c.text, read, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(read.empty()) << c.text; // nothing of a faulty file is used
    }
}

// A fit to positions given as labelled lines (positions no game played, as the
// labeller writes them) learns their labels.
TEST_F(EvalFitTest, FitsLabelledPositionsReadFromText) {
    const auto label = [](const LabelledPosition& x, std::mt19937_64&) {
        const uint64_t corners = 0x8100000000000081ull;
        return static_cast<int8_t>(6 *
                                   (__builtin_popcountll(x.own & corners) - __builtin_popcountll(x.other & corners)));
    };
    std::string text;
    for (const auto& x : RandomPositions(300, 29, label))
        text += FormatLabelledPosition(x.own, x.other, (x.move & 1) == 0, -1, x.label) + "\n";
    std::vector<LabelledPosition> training;
    std::string error;
    ASSERT_TRUE(ParseLabelledPositions(text, training, &error)) << error;
    const double before = MeanError(0, training);
    ASSERT_GT(before, 2.0);
    FitOptions o;
    o.lambda = 0.01;
    o.iterations = 200;
    o.window = 0;
    o.threads = 2;
    FitProfile(training, o, nullptr);
    EXPECT_LT(MeanError(0, training), 0.5);
}

// Stages that end before a move keep the weights of the kept profile; the later
// stages are fitted.
TEST_F(EvalFitTest, KeepBeforeAMoveLeavesTheEarlierStagesAlone) {
    const auto discs = [](const LabelledPosition& x, std::mt19937_64&) {
        return static_cast<int8_t>(__builtin_popcountll(x.own) - __builtin_popcountll(x.other));
    };
    const auto positions = RandomPositions(200, 31, discs);
    FitOptions o;
    o.lambda = 0.01;
    o.iterations = 100;
    o.window = 0;
    o.threads = 2;
    FitProfile(positions, o, nullptr);
    // Slot 1 becomes a copy of the fitted profile.
    ResetEvalProfile(1);
    EvalProfile& kept = g_EvalProfiles[1];
    const EvalProfile& fitted = g_EvalProfiles[0];
    for (int i = 0; i < kBuiltinPatterns; ++i) {
        kept.patterns[i].stageCount = fitted.patterns[i].stageCount;
        std::copy(std::begin(fitted.patterns[i].stageFrom), std::end(fitted.patterns[i].stageFrom),
                  kept.patterns[i].stageFrom);
        std::copy(std::begin(fitted.patterns[i].stageTo), std::end(fitted.patterns[i].stageTo),
                  kept.patterns[i].stageTo);
        const size_t n = static_cast<size_t>(fitted.patterns[i].stageCount) * fitted.patterns[i].stateCount;
        kept.patterns[i].weights.reset(new int16_t[n]);
        std::copy(fitted.patterns[i].weights.get(), fitted.patterns[i].weights.get() + n,
                  kept.patterns[i].weights.get());
    }
    for (int f = 0; f < kBuiltinFeatureRows; ++f) kept.features[f] = fitted.features[f];
    ASSERT_TRUE(RebuildEvalTables(1));
    // Labels of the other sign: every fitted stage must change.
    auto flipped = positions;
    for (auto& x : flipped) x.label = static_cast<int8_t>(-x.label);
    ASSERT_TRUE(WidenStages());
    o.keepSlot = 1;
    o.keepBeforeMove = 32;
    FitProfile(flipped, o, nullptr);
    const EvalProfile& now = g_EvalProfiles[0];
    for (int s = 0; s < 15; ++s) {
        const int16_t* a = now.patterns[0].weights.get() + static_cast<size_t>(s) * now.patterns[0].stateCount;
        const int16_t* b = kept.patterns[0].weights.get() + static_cast<size_t>(s) * kept.patterns[0].stateCount;
        const bool same = std::equal(a, a + now.patterns[0].stateCount, b);
        EXPECT_EQ(same, s < 8) << "stage " << s;
        EXPECT_EQ(now.features[0].weight[s] == kept.features[0].weight[s], s < 8) << "stage " << s;
    }
}

// A labelling run goes on after the last whole game block: a block cut short
// (its closing line missing or torn) is dropped and labelled again.
TEST_F(EvalFitTest, LabelFileResumesAfterTheLastWholeBlock) {
    const std::string line = "--XXXXO---XX-O-OOXXOOXOOXXOOOXXOXXXOOXX-OOXOXXXX--OXXO---OOOOOO- X; A1:+4;\n";
    const std::string one = line + line + "# game 0\n", two = line + "# game 1\n";
    const struct {
        std::string text;
        int last;
        size_t whole;
    } cases[] = {
        {"", -1, 0},
        {line, -1, 0},                                             // no block closed yet
        {one, 0, one.size()},                                      // whole
        {one + two, 1, one.size() + two.size()},                   // two whole blocks
        {one + line, 0, one.size()},                               // the next block's lines without its end
        {one + line + "# game 1", 0, one.size()},                  // its closing line torn
        {one + line.substr(0, 30), 0, one.size()},                 // a torn position line
        {one + "# game \n" + two, 1, one.size() + 8 + two.size()}, // a closing line without a number counts for nothing
        {"# game 41\n", 41, 10},                                   // a game without positions (no children to label)
    };
    for (const auto& c : cases) {
        size_t whole = 12345;
        EXPECT_EQ(LastWholeLabelBlock(c.text, &whole), c.last) << c.text;
        EXPECT_EQ(whole, c.whole) << c.text;
    }
}

} // namespace
