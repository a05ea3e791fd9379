#include "shared/engine/Evaluator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

#include "platform/base/CpuFeatures.h"
#include "shared/engine/EvalModule.h"
#include "shared/engine/PatternKernels.h"
#include "tests/engine/EvalTestSupport.h"

namespace {

using evaltest::Ply;

std::uint64_t EvalBit(int s) { return std::uint64_t{1} << s; }

void RowBytes(std::uint64_t b, std::uint8_t (&out)[8]) {
    for (int r = 0; r < 8; ++r) out[r] = static_cast<std::uint8_t>(b >> (8 * r));
}

// Index of one built-in instance counted square by square.
std::uint32_t ReferenceIndex(int pattern, int instance, std::uint64_t own, std::uint64_t other) {
    const BuiltinPattern& b = kBuiltinPatternShapes[pattern];
    std::uint32_t idx = 0;
    for (int i = 0; i < b.squareCount; ++i) {
        const int s = b.squares[instance][i];
        idx = idx * 3 + ((own >> s) & 1 ? 1 : (other >> s) & 1 ? 2 : 0);
    }
    return idx;
}

class EvaluatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        evaltest::EnsureBoardTables();
        for (int slot = 0; slot < kEvalProfileSlots; ++slot) {
            RemoveAllEvalModules(slot);
            ResetEvalProfile(slot);
            RebuildEvalTables(slot);
        }
    }
    void TearDown() override {
        for (int slot = 0; slot < kEvalProfileSlots; ++slot) {
            RemoveAllEvalModules(slot);
            ResetEvalProfile(slot);
            RebuildEvalTables(slot);
        }
    }
    std::mt19937_64 rng_{12345};
};

TEST_F(EvaluatorTest, ResetProfileEvaluatesToZero) {
    CEvaluator ev;
    for (const Ply& ply : evaltest::RandomPlies(rng_, 4)) {
        const std::uint64_t own = ply.opponent & ~ply.flips;
        const std::uint64_t other = ply.mover | ply.flips | EvalBit(ply.square);
        if (ply.moveNumber >= 60 || own == 0) continue;
        ASSERT_EQ(ev.Evaluate(0, ply.moveNumber, own, other), 0);
    }
}

TEST_F(EvaluatorTest, ExactScoresAtTheEndAndWipeOuts) {
    CEvaluator ev;
    const std::uint64_t full33 = (~std::uint64_t{0}) >> 31; // 33 discs
    const std::uint64_t rest31 = ~full33;
    struct Row {
        const char* name;
        int move;
        std::uint64_t own, other;
        int expected;
    } rows[] = {
        {"draw on a full board", 60, 0x00000000FFFFFFFFull, 0xFFFFFFFF00000000ull, 0},
        {"33 against 31", 60, full33, rest31, 1000},
        {"31 against 33", 60, rest31, full33, -1000},
        {"own side wiped out", 20, 0, 0xFF, -32000},
        {"other side wiped out", 20, 0xFF, 0, 32000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ev.Evaluate(0, row.move, row.own, row.other), row.expected);
    }
    PatternIndexVector v{};
    EXPECT_EQ(ev.EvaluateAfterMove(20, 0xFF, 0, 0x3, 0, v), 32000);
}

TEST_F(EvaluatorTest, BuiltinRowTablesMatchSquareBySquareIndices) {
    for (const Ply& ply : evaltest::RandomPlies(rng_, 3)) {
        std::uint8_t own[8], other[8];
        RowBytes(ply.mover, own);
        RowBytes(ply.opponent, other);
        PatternIndexVector v;
        InitIndicesPortable(own, other, &v);
        for (int p = 0; p < kBuiltinPatterns; ++p)
            for (int k = 0; k < kBuiltinPatternShapes[p].instanceCount; ++k)
                ASSERT_EQ(v.lane[kDefaultLaneMap[p][k]], ReferenceIndex(p, k, ply.mover, ply.opponent));
        EXPECT_EQ(v.lane[7], 0);
        EXPECT_EQ(v.lane[47], 0);
    }
}

TEST_F(EvaluatorTest, LaneGroupsOnlyTouchTheirRows) {
    // The portable kernels skip the rows outside each group's band.
    for (int g = 0; g < 6; ++g)
        for (int r = 0; r < 8; ++r) {
            if (r >= kDefaultGroupRows[g][0] && r <= kDefaultGroupRows[g][1]) continue;
            for (int v = 0; v < 256; ++v)
                for (int l = 0; l < 8; ++l) ASSERT_EQ(g_DefaultRowTables.single[r][v][g * 8 + l], 0) << g << " " << r;
        }
}

TEST_F(EvaluatorTest, AllPatternSumFormsAgreeWithRandomWeights) {
    evaltest::RandomizeWeights(0, rng_);
    // Give every pattern a stage at every move so that the default kernels run.
    EvalProfile& p = g_EvalProfiles[0];
    for (int i = 3; i < kBuiltinPatterns; ++i) {
        PatternDef& d = p.patterns[i];
        d.stageCount = 1;
        d.stageFrom[0] = 0;
        d.stageTo[0] = 59;
    }
    RebuildEvalTables(0);
    const bool avx2 = platform::CpuHasAvx2Bmi2();
    CEvaluator portable, fast;
    portable.SetKernelForm(false);
    fast.SetKernelForm(true);
    int checked = 0;
    for (const Ply& ply : evaltest::RandomPlies(rng_, 20)) {
        if (ply.moveNumber >= 60) continue;
        const int m = ply.moveNumber;
        ASSERT_EQ(p.defaultShapeFlag[m], 1);
        const std::uint64_t changed = ply.flips | EvalBit(ply.square);
        const std::uint64_t mover = ply.mover | changed;
        const std::uint64_t opp = ply.opponent & ~ply.flips;
        std::uint8_t own[8], other[8];
        RowBytes(ply.mover, own);
        RowBytes(ply.opponent, other);
        PatternIndexVector before{};
        portable.InitPatternIndices(m, own, other, &before);

        const std::int32_t def = portable.SumPatternsDefault(m, mover, opp);
        ASSERT_EQ(portable.SumPatternsGeneric(m, mover, opp), def);
        ASSERT_EQ(portable.SumPatternsAfterMove(m, changed, ply.square, before), def);
        if (avx2) {
            PatternIndexVector beforeAvx{};
            fast.InitPatternIndicesAvx2(m, own, other, &beforeAvx);
            ASSERT_EQ(std::memcmp(&before, &beforeAvx, sizeof before), 0);
            ASSERT_EQ(fast.SumPatternsDefault(m, mover, opp), def);
            ASSERT_EQ(fast.SumPatternsGeneric(m, mover, opp), def);
            ASSERT_EQ(fast.SumPatternsAfterMoveAvx2(m, changed, ply.square, before), def);
            ASSERT_EQ(fast.Evaluate(0, m, mover, opp), portable.Evaluate(0, m, mover, opp));
        }
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

TEST_F(EvaluatorTest, IncrementalEvaluationMatchesFullEvaluationWhenAntisymmetric) {
    evaltest::RandomizeWeights(0, rng_);
    evaltest::Symmetrize(0);
    RebuildEvalTables(0);
    CEvaluator ev;
    for (const Ply& ply : evaltest::RandomPlies(rng_, 10)) {
        const int m = ply.moveNumber;
        if (m >= 60) continue;
        const std::uint64_t changed = ply.flips | EvalBit(ply.square);
        const std::uint64_t mover = ply.mover | changed;
        const std::uint64_t opp = ply.opponent & ~ply.flips;
        std::uint8_t own[8], other[8];
        RowBytes(ply.mover, own);
        RowBytes(ply.opponent, other);
        PatternIndexVector before{};
        ev.InitPatternIndices(m, own, other, &before);
        // The full evaluation of the opponent's view, negated, is the same number
        // because the weights are antisymmetric.
        ASSERT_EQ(ev.EvaluateAfterMove(m, mover, opp, changed, ply.square, before), -ev.Evaluate(0, m, opp, mover))
            << "move " << m;
    }
}

TEST_F(EvaluatorTest, ParitySignFollowsTheMoveNumber) {
    EvalProfile& p = g_EvalProfiles[0];
    for (int s = 0; s < 60; ++s) p.features[FEATURE_PARITY].weight[s] = 7;
    RebuildEvalTables(0);
    CEvaluator ev;
    const std::uint64_t a = kStartBlack, b = kStartWhite;
    EXPECT_EQ(ev.Evaluate(0, 21, a, b), 7);
    EXPECT_EQ(ev.Evaluate(0, 22, a, b), -7);
    // The value after a move is the mover's: the opposite sign.
    PatternIndexVector v{};
    EXPECT_EQ(ev.EvaluateAfterMove(21, a, b, EvalBit(28), 28, v), -7);
    EXPECT_EQ(ev.EvaluateAfterMove(22, a, b, EvalBit(28), 28, v), 7);
    // The same through the incremental path, where every pattern has a stage.
    EXPECT_EQ(ev.EvaluateAfterMove(41, a, b, EvalBit(28), 28, v), -7);
    EXPECT_EQ(ev.EvaluateAfterMove(42, a, b, EvalBit(28), 28, v), 7);
}

TEST_F(EvaluatorTest, PatternWithoutStageAtMoveContributesNothing) {
    evaltest::RandomizeWeights(0, rng_);
    EvalProfile& p = g_EvalProfiles[0];
    for (int i = 0; i < p.featureCount; ++i) std::memset(p.features[i].weight, 0, sizeof p.features[i].weight);
    // Only pattern 7 keeps weights, and only from move 40 on.
    for (int i = 0; i < kBuiltinPatterns; ++i) {
        if (i == 7) continue;
        PatternDef& d = p.patterns[i];
        std::memset(d.weights.get(), 0, sizeof(std::int16_t) * d.stageCount * d.stateCount);
    }
    PatternDef& diag = p.patterns[7];
    for (int j = 0; j < diag.stageCount; ++j) {
        diag.stageFrom[j] = 40 + j;
        diag.stageTo[j] = 40 + j;
    }
    RebuildEvalTables(0);
    CEvaluator ev;
    for (const Ply& ply : evaltest::RandomPlies(rng_, 3)) {
        if (ply.moveNumber >= 40 || ply.moveNumber >= 60) continue;
        ASSERT_EQ(
            ev.Evaluate(0, ply.moveNumber, ply.mover | ply.flips | EvalBit(ply.square), ply.opponent & ~ply.flips), 0);
    }
}

TEST_F(EvaluatorTest, ChangedSquareListFallsBackToGenericKernel) {
    EvalProfile& p = g_EvalProfiles[0];
    RebuildEvalTables(0);
    EXPECT_EQ(p.defaultShapeFlag[40], 1);
    EXPECT_EQ(p.defaultShapeFlag[20], 0); // patterns 3-10 start at move 32
    std::swap(p.patterns[4].squares[0], p.patterns[4].squares[1]);
    RebuildEvalTables(0);
    for (int m = 0; m < 60; ++m) ASSERT_EQ(p.defaultShapeFlag[m], 0);
    evaltest::RandomizeWeights(0, rng_);
    CEvaluator ev;
    // The generic kernel reads the changed list: compare with a square-by-square sum.
    for (const Ply& ply : evaltest::RandomPlies(rng_, 2)) {
        const int m = ply.moveNumber;
        if (m < 32 || m >= 60) continue;
        std::int32_t expected = 0;
        for (int i = 0; i < p.patternCount; ++i) {
            const PatternDef& d = p.patterns[i];
            const int stage = p.patternStageTable[i][m];
            for (int k = 0; k < d.instanceCount; ++k) {
                std::uint32_t idx = 0;
                for (int s = 0; s < d.squareCount; ++s) {
                    const int sq = d.squares[k * d.squareCount + s];
                    idx = idx * 3 + ((ply.mover >> sq) & 1 ? 1 : (ply.opponent >> sq) & 1 ? 2 : 0);
                }
                expected += d.weights[static_cast<std::size_t>(stage) * d.stateCount + idx];
            }
        }
        ASSERT_EQ(ev.SumPatternsGeneric(m, ply.mover, ply.opponent), expected);
    }
}

// A list that starts with the built-in set and adds patterns is not the default
// shape: the full evaluation counts every pattern (the fixed lanes serve the
// built-in part, the added placements are summed beside them), and the
// incremental evaluation is the opponent's full evaluation negated, also when
// the weights differ by colour.
TEST_F(EvaluatorTest, PatternsAfterTheBuiltinSetAreSummedBesideTheFixedLanes) {
    EvalProfile& p = g_EvalProfiles[0];
    // Corner triangles (four placements, diagonal mirror) and one plain pattern
    // of a single placement without a mirror.
    const std::uint8_t triangle[4][10] = {{1, 8, 2, 16, 3, 24, 10, 17, 0, 9},
                                          {6, 15, 5, 23, 4, 31, 13, 22, 7, 14},
                                          {57, 48, 58, 40, 59, 32, 50, 41, 56, 49},
                                          {62, 55, 61, 47, 60, 39, 53, 46, 63, 54}};
    const std::uint8_t centre[4] = {27, 28, 35, 36};
    struct Added {
        int squares, pairs, placements;
        const std::uint8_t* list;
    } added[] = {{10, 4, 4, &triangle[0][0]}, {4, 0, 1, centre}};
    for (const Added& a : added) {
        PatternDef& d = p.patterns[p.patternCount++];
        d.squareCount = a.squares;
        d.mirrorPairs = a.pairs;
        d.instanceCount = a.placements;
        d.stateCount = 1;
        for (int k = 0; k < a.squares; ++k) d.stateCount *= 3;
        d.stageCount = 1;
        d.stageFrom[0] = 0;
        d.stageTo[0] = 59;
        d.squares.reset(new std::uint8_t[static_cast<std::size_t>(a.squares) * a.placements]);
        std::memcpy(d.squares.get(), a.list, static_cast<std::size_t>(a.squares) * a.placements);
        d.weights.reset(new std::int16_t[static_cast<std::size_t>(d.stateCount)]());
    }
    for (int i = 3; i < kBuiltinPatterns; ++i) {
        PatternDef& d = p.patterns[i];
        d.stageCount = 1;
        d.stageFrom[0] = 0;
        d.stageTo[0] = 59;
    }
    evaltest::RandomizeWeights(0, rng_);
    ASSERT_TRUE(RebuildEvalTables(0));
    ASSERT_EQ(p.extraCount, 5);
    const bool avx2 = platform::CpuHasAvx2Bmi2();
    int checked = 0;
    for (const bool form : {false, true}) {
        if (form && !avx2) continue;
        CEvaluator ev;
        ev.SetKernelForm(form);
        for (const Ply& ply : evaltest::RandomPlies(rng_, 6)) {
            const int m = ply.moveNumber;
            if (m >= 60) continue;
            ASSERT_EQ(p.defaultShapeFlag[m], 0);
            ASSERT_EQ(p.builtinLeadFlag[m], 1);
            const std::uint64_t changed = ply.flips | EvalBit(ply.square);
            const std::uint64_t mover = ply.mover | changed;
            const std::uint64_t opp = ply.opponent & ~ply.flips;
            // Square by square over every placement of every pattern.
            std::int32_t expected = 0;
            for (int i = 0; i < p.patternCount; ++i) {
                const PatternDef& d = p.patterns[i];
                const int stage = p.patternStageTable[i][m];
                for (int k = 0; k < d.instanceCount; ++k) {
                    std::uint32_t idx = 0;
                    for (int s = 0; s < d.squareCount; ++s) {
                        const int sq = d.squares[k * d.squareCount + s];
                        idx = idx * 3 + ((mover >> sq) & 1 ? 1 : (opp >> sq) & 1 ? 2 : 0);
                    }
                    expected += d.weights[static_cast<std::size_t>(stage) * d.stateCount + idx];
                }
            }
            ASSERT_EQ(ev.SumPatternsGeneric(m, mover, opp), expected);
            ASSERT_EQ(ev.SumPatternsDefault(m, mover, opp) + ev.SumExtraPatterns(m, mover, opp), expected);
            std::int32_t features = 0;
            for (int r = 0; r < FEATURE_PARITY; ++r) {
                const int stage = p.featureStageTable[r][m];
                if (stage >= 0) features += ev.EvaluateFeatureTerm(r, 0, stage, mover, opp);
            }
            const int parityStage = p.featureStageTable[FEATURE_PARITY][m];
            const std::int32_t parity = parityStage < 0 ? 0
                                        : (m & 1)       ? p.features[FEATURE_PARITY].weight[parityStage]
                                                        : -p.features[FEATURE_PARITY].weight[parityStage];
            ASSERT_EQ(ev.Evaluate(0, m, mover, opp), expected + features + parity) << "move " << m;
            std::uint8_t own[8], other[8];
            RowBytes(ply.mover, own);
            RowBytes(ply.opponent, other);
            PatternIndexVector before{};
            if (form)
                ev.InitPatternIndicesAvx2(m, own, other, &before);
            else
                ev.InitPatternIndices(m, own, other, &before);
            ASSERT_EQ(ev.EvaluateAfterMove(m, mover, opp, changed, ply.square, before), -ev.Evaluate(0, m, opp, mover))
                << "move " << m;
            ++checked;
        }
    }
    EXPECT_GT(checked, 300);
}

TEST_F(EvaluatorTest, BuiltinFeatureTerms) {
    EvalProfile& p = g_EvalProfiles[0];
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 60; ++s) p.features[r].weight[s] = 0;
    p.features[FEATURE_DISCS].weight[0] = 3;
    RebuildEvalTables(0);
    CEvaluator ev;
    // Start position plus one disc: 3 own against 2 other, move number 1.
    const std::uint64_t own = kStartBlack | EvalBit(0), other = kStartWhite;
    EXPECT_EQ(ev.Evaluate(0, 1, own, other), 3);
    EXPECT_EQ(ev.EvaluateFeatureFunctions(FEATURE_DISCS, 1, own, other), 1);
    EXPECT_EQ(ev.EvaluateFeatureFunctions(FEATURE_MOBILITY, 1, kStartBlack, kStartWhite), 0);
    EXPECT_EQ(ev.EvaluateFeatureFunctions(FEATURE_PARITY, 1, own, other), 1);
    EXPECT_EQ(ev.EvaluateFeatureFunctions(FEATURE_PARITY, 2, own, other), -1);
    // Rows 0-2 have no stage from move 32 on.
    EXPECT_EQ(ev.EvaluateFeatureFunctions(FEATURE_DISCS, 40, own, other), 0);

    BoardCells cells{};
    BitboardsToCells(own, other, cells);
    std::int32_t value = 0;
    EXPECT_EQ(ev.ComputeFeatureValue(cells.data(), 1, COLOR_BLACK, FEATURE_DISCS, &value), 3);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(ev.ComputeFeatureValue(cells.data(), 1, COLOR_WHITE, FEATURE_DISCS, &value), -3);
    EXPECT_EQ(value, -1);
}

TEST(PatternIndexTest, MirrorAndInvert) {
    struct Row {
        const char* name;
        std::uint32_t index;
        int n, q;
        std::uint32_t mirror, invert;
    } rows[] = {
        // digits (most significant first) 1 2 0 -> mirror 2 1 0 = 21; swap colours 2 1 0 = 21, then mirror 1 2 0 = 15
        {"three digits, one pair", 15, 3, 1, 21, 15},
        {"no pairs keeps the index", 15, 3, 0, 15, 21},
        {"empty pattern", 0, 10, 5, 0, 0},
        {"all own discs", 59048 / 2, 10, 5, 59048 / 2, 59048},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MirrorPatternIndex(row.index, row.n, row.q), row.mirror);
        EXPECT_EQ(InvertPatternIndex(row.index, row.n, row.q), row.invert);
    }
    for (std::uint32_t i = 0; i < 6561; ++i) {
        ASSERT_EQ(InvertPatternIndex(InvertPatternIndex(i, 8, 4), 8, 4), i);
        ASSERT_EQ(MirrorPatternIndex(MirrorPatternIndex(i, 8, 4), 8, 4), i);
    }
}

} // namespace
