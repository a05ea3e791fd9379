// Hand edits of the evaluation tables: typed disc values, the order of a range's
// weights and the nearest search over it, a weight stored with its symmetric
// twins, and the bounds that keep every table access inside its table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/learning/EvalTableEdit.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/PatternTables.h"

using namespace evaledit;

namespace {

TEST(EvalTableEdit, TypedDiscsBecomeBoundedTruncatedValues) {
    struct Row {
        double discs, bound;
        int16_t value;
    };
    const Row rows[] = {
        {100, 64, 32000},  {-100, 64, -32000},  {40, 32, 16000}, {-40, 32, -16000},
        {1.2345, 64, 617}, {-1.2345, 64, -617}, {0.0019, 64, 0}, {64, 128, 32000},
    };
    for (const Row& r : rows) EXPECT_EQ(DiscsToValue(r.discs, r.bound), r.value) << r.discs << " bound " << r.bound;
}

TEST(EvalTableEdit, ValueOrderIsAscendingWithTheLargerIndexFirstAmongEquals) {
    const std::vector<int16_t> zeros(9, 0);
    EXPECT_EQ(BuildValueOrder(zeros.data(), 9), (std::vector<int32_t>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    const std::vector<int16_t> w{5, -32768, 5, 32767, 0, -1};
    const std::vector<int32_t> order = BuildValueOrder(w.data(), 6);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 5, 4, 2, 0, 3}));
    EXPECT_EQ(PositionOf(order, 2), 3);
    EXPECT_EQ(PositionOf(order, 3), 5);
}

TEST(EvalTableEdit, NearestSearchTakesTheFirstAtOrAboveUnlessTheOneBeforeIsNearer) {
    // Weights in order: -100, 0, 100, 300.
    const std::vector<int16_t> w{100, -100, 300, 0};
    const std::vector<int32_t> order = BuildValueOrder(w.data(), 4);
    ASSERT_EQ(order, (std::vector<int32_t>{1, 3, 0, 2}));
    struct Row {
        int32_t target, position;
    };
    const Row rows[] = {
        {1000, 3},  // above every weight: the last
        {-1000, 0}, // below every weight: the first
        {200, 3},   // exactly between 100 and 300: the higher
        {199, 2},   // nearer the lower
        {100, 2},   // equal
        {-60, 0},   // nearer -100 than 0
    };
    for (const Row& r : rows) EXPECT_EQ(NearestPosition(w.data(), order, r.target), r.position) << r.target;
}

class PatternStore : public testing::Test {
protected:
    void SetUp() override { ResetEvalProfile(0); }
    void TearDown() override { ResetEvalProfile(0); }
};

TEST_F(PatternStore, AWeightGoesToItsMirrorAndTheNegatedColourSwappedTwins) {
    // The 4-square diagonal: two mirror pairs.
    PatternDef& d = g_EvalProfiles[0].patterns[3];
    ASSERT_EQ(d.stateCount, 81);
    ASSERT_EQ(d.mirrorPairs, 2);
    const uint32_t r = 1 * 27 + 0 * 9 + 2 * 3 + 1; // black, empty, white, black
    const uint32_t m = MirrorPatternIndex(r, 4, 2);
    const uint32_t u = SwapPatternColours(r, 4);
    const uint32_t v = InvertPatternIndex(r, 4, 2);
    ASSERT_EQ(m, 0 * 27 + 1 * 9 + 1 * 3 + 2u);
    ASSERT_EQ(u, 2 * 27 + 0 * 9 + 1 * 3 + 2u);
    ASSERT_EQ(v, 0 * 27 + 2 * 9 + 2 * 3 + 1u);
    ASSERT_TRUE(StorePatternWeight(d, 2, r, 750));
    const int16_t* w = RangeWeights(d, 2);
    EXPECT_EQ(w[r], 750);
    EXPECT_EQ(w[m], 750);
    EXPECT_EQ(w[u], -750);
    EXPECT_EQ(w[v], -750);
    int written = 0;
    for (int i = 0; i < d.stageCount * 81; ++i) written += d.weights[i] != 0;
    EXPECT_EQ(written, 4) << "only the range chosen";

    // The empty index is its own colour swap: the later, negated write stays.
    ASSERT_TRUE(StorePatternWeight(d, 0, 0, 300));
    EXPECT_EQ(RangeWeights(d, 0)[0], -300);
}

TEST_F(PatternStore, NothingOutsideThePatternIsWritten) {
    PatternDef& d = g_EvalProfiles[0].patterns[3];
    const std::vector<int16_t> before(d.weights.get(), d.weights.get() + d.stageCount * 81);
    EXPECT_FALSE(StorePatternWeight(d, 0, 81, 5));
    EXPECT_FALSE(StorePatternWeight(d, d.stageCount, 0, 5));
    EXPECT_FALSE(StorePatternWeight(d, -1, 0, 5));
    EXPECT_EQ(std::vector<int16_t>(d.weights.get(), d.weights.get() + d.stageCount * 81), before);
}

TEST_F(PatternStore, PlacementStatesAndIndexAreInverse) {
    const PatternDef& d = g_EvalProfiles[0].patterns[3];
    for (int placement = 0; placement < d.instanceCount; ++placement)
        for (uint32_t index : {0u, 1u, 41u, 80u}) {
            uint8_t states[64] = {};
            PlacementStates(d, placement, index, states);
            EXPECT_EQ(PlacementIndex(d, placement, states), index);
        }
    // The first square of the list is the most significant digit.
    uint8_t states[64] = {};
    PlacementStates(d, 0, 2 * 27, states);
    EXPECT_EQ(states[3], 2); // D1
}

TEST(MpcCells, OnlyMovesOneToSixtyAndPrecisionsBelowHundredHaveACell) {
    MpcEntry e{};
    e.rangeCount = 2;
    e.from[0] = 0;
    e.to[0] = 9;
    e.from[1] = 20;
    e.to[1] = 59;
    struct Row {
        int move, precision;
        bool cell;
    };
    const Row rows[] = {{1, 0, true},    {60, 99, true},  {0, 0, false},  {61, 0, false},
                        {1, 100, false}, {1, 101, false}, {1, -1, false}, {-5, 50, false}};
    for (const Row& r : rows)
        EXPECT_EQ(MpcErrorCell(e, r.move, r.precision) != nullptr, r.cell) << r.move << "/" << r.precision;
    EXPECT_EQ(MpcErrorCell(e, 60, 99), &e.error[59][99]);
    EXPECT_EQ(MpcRangeOf(e, 1), 0);
    EXPECT_EQ(MpcRangeOf(e, 15), -1);
    EXPECT_EQ(MpcRangeOf(e, 21), 1);
    EXPECT_EQ(MpcRangeOf(e, 61), -1);
}

} // namespace
