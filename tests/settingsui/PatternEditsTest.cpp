/*
 * Checks square geometry, pattern editing and MPC range editing through the values the functions
 * return and the records they leave. The pattern test edits one global profile slot, so it resets
 * the slot first and frees it last. Its steps build on one another: the profile must be filled to
 * the limit before the refusals and deletions mean anything.
 */
#include <gtest/gtest.h>

#include "game/settingsui/MpcRanges.h"
#include "game/settingsui/PatternEdits.h"

using namespace settingsui;

namespace {

constexpr int kEditSlot = 2;

// Letter gives the column and digit the row, so "C4" is 3 * 8 + 2 = 26.
int EditSq(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'A'); }

} // namespace

TEST(PatternEdits, TurnsAndMirrorsMoveTheSquaresAsDrawn) {
    struct Case {
        const char* from;
        const char* rotated;
        const char* mirrored;
    };
    // A quarter turn takes column c, row r to column 7 - r, row c: B1 (1, 0) lands on H2 (7, 1).
    // Mirroring changes only the column.
    const Case cases[] = {{"A1", "H1", "H1"}, {"B1", "H2", "G1"}, {"H8", "A8", "A8"}, {"C4", "E3", "F4"}};
    for (const Case& c : cases) {
        EXPECT_EQ(RotatedSquare(EditSq(c.from)), EditSq(c.rotated)) << c.from;
        EXPECT_EQ(MirroredSquare(EditSq(c.from)), EditSq(c.mirrored)) << c.from;
    }
    for (int sq = 0; sq < 64; ++sq) {
        EXPECT_EQ(RotatedSquare(RotatedSquare(RotatedSquare(RotatedSquare(sq)))), sq);
        EXPECT_EQ(MirroredSquare(MirroredSquare(sq)), sq);
    }
}

TEST(PatternEdits, LabelsNameThePairsFirstThenOneLetterPerSquare) {
    const std::u16string onePair[] = {u" a1", u" a2", u"  b", u"  c"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SquareLabel(i, 1), onePair[i]);
    EXPECT_EQ(SquareLabel(0, 0), u"  a");
    EXPECT_EQ(SquareLabel(3, 2), u" b2");
}

TEST(PatternEdits, ANewPatternFillsColumnByColumnAndPlacementsNeverPassTheLookupTotal) {
    ResetEvalProfile(kEditSlot);
    EvalProfile& p = g_EvalProfiles[kEditSlot];
    const int before = p.patternCount;
    ASSERT_TRUE(AppendPattern(p, u"新", 10, 5));
    const PatternDef& d = p.patterns[before];
    // Steps of 8 walk down column A; the last two of the ten squares are B1 and B2.
    EXPECT_EQ(PlacementSquares(d, 0), (std::vector<int>{0, 8, 16, 24, 32, 40, 48, 56, 1, 9}));
    // Three states per square: 3^10 = 59049.
    EXPECT_EQ(d.stateCount, 59049);
    EXPECT_EQ(d.stageCount, 1);
    EXPECT_EQ(d.stageTo[0], 59);
    // Two pairs need four squares, one more than the three given.
    EXPECT_FALSE(AppendPattern(p, u"x", 3, 2)) << "more pairs than the squares hold";

    // Fill the placement lookups to the last place: no pattern and no placement more.
    PatternDef& grow = p.patterns[before];
    while (PlacementTotal(p) < kMaxPatternInstances) ASSERT_GE(AddPlacement(p, grow), 0);
    EXPECT_EQ(PlacementSquares(grow, grow.instanceCount - 1), PlacementSquares(grow, 0)) << "a copy of the first";
    EXPECT_EQ(AddPlacement(p, grow), -1);
    EXPECT_FALSE(CanAddPattern(p));
    EXPECT_FALSE(AppendPattern(p, u"x", 1, 0));
    const int count = p.patternCount;
    DeletePlacement(grow, 0);
    // Giving up a single placement brings the total back under the limit.
    EXPECT_TRUE(CanAddPattern(p));
    DeletePattern(p, 0);
    EXPECT_EQ(p.patternCount, count - 1);
    EXPECT_EQ(p.patterns[count - 1].squares, nullptr) << "the freed last record keeps nothing";
    FreeEvalProfile(kEditSlot);
}

TEST(MpcRanges, DepthsMoveWithTheirRangesAndPrecisionsStayWithTheirMoves) {
    MpcEntry e{};
    AddMpcRange(e, 0, 9);
    AddMpcRange(e, 10, 19);
    AddMpcRange(e, 20, 29);
    for (int k = 0; k < 3; ++k) e.predictionDepth[k] = k + 1;
    EXPECT_EQ(PrecisionText(PrecisionSpan(e, 0, 9)), u"75 %");
    DeleteMpcRange(e, 0);
    ASSERT_EQ(e.rangeCount, 2);
    // Depths 1, 2, 3 lose their first entry and close up to 2, 3.
    EXPECT_EQ(e.predictionDepth[0], 2);
    EXPECT_EQ(e.predictionDepth[1], 3);
    EXPECT_EQ(e.precision[0], 75) << "freed moves keep their precision";

    // Adding in front reorders the list; each depth goes along.
    EXPECT_EQ(AddMpcRange(e, 0, 4), 0);
    EXPECT_EQ(e.predictionDepth[0], 1);
    EXPECT_EQ(e.predictionDepth[1], 2);
    EXPECT_EQ(e.predictionDepth[2], 3);

    e.precision[10] = 60;
    e.precision[11] = 62;
    e.precision[12] = 64;
    EXPECT_EQ(PrecisionText(PrecisionSpan(e, 10, 12)), u"60 - 64 %");
}
