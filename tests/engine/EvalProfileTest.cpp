#include "shared/engine/EvalProfile.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/engine/EvalModule.h"
#include "shared/engine/PatternTables.h"

namespace {

class EvalProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveAllEvalModules(2);
        ResetEvalProfile(2);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(EvalProfileTest, ResetGivesBuiltinPatternsAndRows) {
    const EvalProfile& p = g_EvalProfiles[2];
    ASSERT_EQ(p.patternCount, 11);
    EXPECT_GE(p.featureCount, 4);
    EXPECT_EQ(std::u16string(p.header.magic), u"ZK_Engine___100");
    EXPECT_EQ(p.header.editAllowed, 1);
    EXPECT_EQ(p.header.featureCount, 4);
    EXPECT_EQ(p.header.moduleCount, -1);
    EXPECT_EQ(std::u16string(p.patterns[0].name), u"辺+X");
    EXPECT_EQ(std::u16string(p.features[3].name), u"パリティ");
    for (int i = 0; i < p.patternCount; ++i) {
        const PatternDef& d = p.patterns[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(d.stageCount, i <= 2 ? 15 : 7);
        EXPECT_EQ(d.stageFrom[0], i <= 2 ? 0 : 32);
        EXPECT_EQ(d.stageTo[d.stageCount - 1], 59);
        for (std::int32_t k = 0; k < d.stageCount * d.stateCount; ++k) ASSERT_EQ(d.weights[k], 0);
    }
    EXPECT_EQ(p.patterns[7].instanceCount, 2);
    EXPECT_EQ(p.patterns[2].instanceCount, 8);
    EXPECT_EQ(p.patterns[2].mirrorPairs, 0);
    EXPECT_EQ(p.features[3].stageCount, 60);
    EXPECT_EQ(p.features[0].stageCount, 8);
    EXPECT_EQ(p.features[0].stageTo[7], 31);
}

TEST_F(EvalProfileTest, BuiltinShapesUseEverySquareOncePerInstance) {
    for (int i = 0; i < kBuiltinPatterns; ++i) {
        const BuiltinPattern& b = kBuiltinPatternShapes[i];
        for (int k = 0; k < b.instanceCount; ++k) {
            std::uint64_t seen = 0;
            for (int s = 0; s < b.squareCount; ++s) {
                ASSERT_LT(b.squares[k][s], 64);
                ASSERT_FALSE((seen >> b.squares[k][s]) & 1) << i << "/" << k;
                seen |= std::uint64_t{1} << b.squares[k][s];
            }
        }
    }
    // Spot checks of the notation: B2 = 9, H8 = 63, A8 = 56.
    EXPECT_EQ(kBuiltinPatternShapes[0].squares[0][0], 9);
    EXPECT_EQ(kBuiltinPatternShapes[1].squares[2][8], 63);
    EXPECT_EQ(kBuiltinPatternShapes[7].squares[0][1], 56);
}

TEST_F(EvalProfileTest, MpcDefaults) {
    EvalProfile& p = g_EvalProfiles[2];
    p.mpc[1].precision[5] = 77; // entry 1 keeps what it held
    ResetMpcTable(2);
    EXPECT_EQ(p.mpc[1].rangeCount, 0);
    EXPECT_EQ(p.mpc[1].precision[5], 77);
    struct Row {
        int entry, depth;
    } rows[] = {{0, 2}, {2, 1}, {3, 1}, {4, 2}, {15, 2}};
    for (const Row& row : rows) {
        const MpcEntry& e = p.mpc[row.entry];
        ASSERT_EQ(e.rangeCount, 8);
        EXPECT_EQ(e.predictionDepth[0], row.depth);
        EXPECT_EQ(e.from[7], 40);
        EXPECT_EQ(e.to[7], 59);
    }
    const int expected[][2] = {{0, 40},  {9, 40},  {10, 50}, {20, 60}, {21, 62},
                               {30, 80}, {31, 90}, {32, 97}, {33, 98}, {59, 99}};
    for (const auto& pair : expected) EXPECT_EQ(p.mpc[0].precision[pair[0]], pair[1]) << pair[0];
    RebuildEvalTables(2);
    for (int m = 0; m < 64; ++m) ASSERT_EQ(p.mpcStageTable[1][m], -1);
    EXPECT_EQ(p.mpcStageTable[0][12], 1);
    EXPECT_EQ(p.mpcStageTable[0][59], 7);
}

TEST_F(EvalProfileTest, FreeIsHarmlessTwiceAndOnEmptySlot) {
    FreeEvalProfile(2);
    EXPECT_EQ(g_EvalProfiles[2].patternCount, 0);
    FreeEvalProfile(2);
    EXPECT_EQ(g_EvalProfiles[2].patternCount, 0);
    EXPECT_EQ(g_EvalProfiles[2].patterns[0].weights, nullptr);
}

TEST_F(EvalProfileTest, ResetFeatureFunctionsKeepsModuleRows) {
    EvalProfile& p = g_EvalProfiles[2];
    p.featureCount = 6;
    p.features[5].weight[0] = 42;
    p.features[0].weight[0] = 9;
    ResetFeatureFunctions(2);
    EXPECT_EQ(p.featureCount, 6);
    EXPECT_EQ(p.features[5].weight[0], 42);
    EXPECT_EQ(p.features[0].weight[0], 0);
    p.featureCount = 4;
}

TEST_F(EvalProfileTest, DefaultNamesAreTakenOver) {
    SetDefaultFeatureName(1, u"Mobility");
    EXPECT_EQ(std::u16string(g_EvalProfiles[0].features[1].name), u"Mobility");
    ResetFeatureFunctions(2);
    EXPECT_EQ(std::u16string(g_EvalProfiles[2].features[1].name), u"Mobility");
    SetDefaultFeatureName(1, u"着手数");
    SetDefaultPatternName(0, u"Edge");
    ResetPatternSet(2);
    EXPECT_EQ(std::u16string(g_EvalProfiles[2].patterns[0].name), u"Edge");
    SetDefaultPatternName(0, u"辺+X");
}

} // namespace
