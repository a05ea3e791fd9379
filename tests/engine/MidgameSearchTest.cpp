/*
 * Checks the midgame search against a plain alpha-beta written in the fixture, against the endgame
 * solvers it hands over to, and against margins computed by hand for the probabilistic cut. SetUp
 * loads a synthetic evaluation profile into a global slot and configures the engine from it.
 * Search then sets the per-root state before each call, so one engine serves many positions. The
 * derived fixture adds cut data to the same profile and reads the engine's counters to see whether
 * a node was cut or searched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>

#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiEngine.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/EngineStartupOnce.h"

namespace {

constexpr int kProfile = 2;

void InitOnce() { testsupport::StartEngineOnce<struct InitOnceTag>(16); }

// A profile whose value depends on the position: weights on discs, mobility and
// potential mobility (patterns stay zero).
void PrepareProfile() {
    ResetEvalProfile(kProfile);
    EvalProfile& p = g_EvalProfiles[kProfile];
    const int16_t weights[3] = {37, 290, 113};
    // Each stage gets its own weight, for example 37 + 7 * 3 = 58 for the first feature at stage
    // 3, so an evaluation that picks the wrong stage gives a different value.
    for (int row = 0; row < 3; ++row)
        for (int s = 0; s < p.features[row].stageCount; ++s)
            p.features[row].weight[s] = static_cast<int16_t>(weights[row] + 7 * s);
    p.features[FEATURE_PARITY].stageCount = 0;
    // The rebuild follows the last change to the profile, so the evaluation tables reflect these
    // weights. ASSERT_TRUE needs a function returning void, as this one does.
    ASSERT_TRUE(RebuildEvalTables(kProfile));
}

using Position = enginetest::GamePosition;

Position MidgameRandomPosition(std::mt19937& rng, int empties) {
    return enginetest::RandomGamePosition(rng, empties, true);
}

class MidgameSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitOnce();
        PrepareProfile();
        EngineSettings s = EngineSettings::Defaults();
        s[ES_SELECTIVITY] = 100; // no probabilistic cut
        engine.Configure(0, kProfile, s);
        // The hash table is global and outlives the fixture, so each test starts with a new
        // generation.
        engine.hashGeneration = g_ReversiHash.NewGeneration(0, 0);
    }

    // Plain alpha-beta with the same leaves: the evaluation at depth 0, the exact
    // result at the end of the game; a pass keeps the depth.
    int Reference(uint64_t p, uint64_t o, int d, int alpha, int beta, bool passed = false) {
        // Moves played, counting from the four starting discs: 60 means a full board. That test
        // comes before the depth test, so a full board gets its exact score even at depth 0.
        const int m = std::popcount(p | o) - 4;
        if (m == 60) return CReversiEngine::FinalScore(p, o);
        if (d == 0) return engine.evaluator.Evaluate(kProfile, m, p, o);
        const uint64_t moves = LegalMovesPortable(p, o);
        if (!moves) {
            if (passed) return CReversiEngine::FinalScore(p, o);
            // The sides and the window swap and the value is negated, while d stays the same. The
            // flag makes a second pass in a row end the game instead of recursing for ever.
            return -Reference(o, p, d, -beta, -alpha, true);
        }
        int best = -kOpenWindow;
        for (uint64_t mv = moves; mv; mv &= mv - 1) {
            const uint64_t f = ComputeFlips(static_cast<uint32_t>(std::countr_zero(mv)), p, o);
            // The result is fail-soft: best starts below the window and may end outside it. Only
            // the bound handed to the child is raised to alpha.
            best = std::max(best, -Reference(o & ~f, p | f, d - 1, -beta, -std::max(alpha, best)));
            if (best >= beta) break;
        }
        return best;
    }

    int Search(const Position& pos, int d, int alpha, int beta) {
        const SearchSide own{pos.own, pos.colour}, other{pos.other, OpponentColour(pos.colour)};
        // The empty list and the root fields describe the position about to be searched. They live
        // in the engine, so they must be set again for every root, or values from the previous
        // call would remain.
        engine.BuildEmptyList(own, other);
        engine.rootDepth = d;
        engine.rootMoves = std::popcount(pos.own | pos.other) - 4;
        engine.lastPassNodes = -1;
        return engine.MidgameSearch(d, own, other, alpha, beta, nullptr);
    }

    CReversiEngine engine;
};

TEST_F(MidgameSearchTest, AgreesWithPlainAlphaBetaWithoutProbCut) {
    std::mt19937 rng(99);
    for (int i = 0; i < 40; ++i) {
        // Between 20 and 44 empties with a depth of at most 4, so the board cannot fill up within
        // the search.
        const Position pos = MidgameRandomPosition(rng, 20 + i % 25);
        const int d = 1 + i % 4;
        const int expected = Reference(pos.own, pos.other, d, -kOpenWindow, kOpenWindow);
        ASSERT_EQ(Search(pos, d, -31999, 31999), expected) << "position " << i << " depth " << d;
        // A window around the value fails on the right side.
        const int high = Search(pos, d, expected - 300, expected - 1);
        EXPECT_GE(high, expected - 1) << i;
        EXPECT_LE(high, expected) << i;
        // The mirror case, a window just above the value. The answer is an upper bound, so it may
        // not drop below the true value.
        const int low = Search(pos, d, expected + 1, expected + 300);
        EXPECT_LE(low, expected + 1) << i;
        EXPECT_GE(low, expected) << i;
    }
}

TEST_F(MidgameSearchTest, HandOffSnapsTheWindowToWholeDiscs) {
    std::mt19937 rng(5);
    for (int i = 0; i < 20; ++i) {
        const Position pos = MidgameRandomPosition(rng, 3 + i % 8);
        const int e = 64 - std::popcount(pos.own | pos.other);
        const SearchSide own{pos.own, pos.colour}, other{pos.other, OpponentColour(pos.colour)};
        struct Row {
            int alpha, beta, snappedAlpha, snappedBeta;
        };
        // The expected windows fit rounding to the nearest 500, one disc: -1234 becomes -1000 and
        // 777 becomes 1000. 300 and 400 would both become 500, so beta moves one step up to 1000
        // and the window stays open.
        for (const Row& r : {Row{-1234, 777, -1000, 1000}, Row{300, 400, 500, 1000}, Row{-30000, 2100, -30000, 2000}}) {
            // Passing the number of empties as the depth makes the search reach the end of the
            // game, where the exact solvers take over.
            const int v = Search(pos, e, r.alpha, r.beta);
            // A separate engine computes the expected value, so no state left by the search under
            // test can leak into it. It needs the same preparation as in Search; 60 - e is the
            // same move number.
            CReversiEngine direct;
            direct.Configure(0, kProfile, engine.settings);
            direct.BuildEmptyList(own, other);
            direct.rootDepth = e;
            direct.rootMoves = 60 - e;
            direct.lastPassNodes = -1;
            // 3 to 10 empties occur, so both solvers are covered: up to 7 the one for the last
            // empties, from 8 the general endgame search.
            const int expected = e <= 7 ? direct.SolveLastEmpties(e, own, other, r.snappedAlpha, r.snappedBeta)
                                        : direct.EndgameSearch(e, own, other, r.snappedAlpha, r.snappedBeta, nullptr);
            EXPECT_EQ(v, expected) << "position " << i << " window " << r.alpha << ", " << r.beta;
        }
    }
}

TEST_F(MidgameSearchTest, GameOverScoresTheDiscsWithEmptiesToTheWinner) {
    // Black rows 1-4 (30 discs), white rows 6-8 (20 discs), nobody can move.
    const uint64_t black = (1ull << 30) - 1, white = ~((1ull << 44) - 1);
    ASSERT_EQ(LegalMovesPortable(black, white) | LegalMovesPortable(white, black), 0u);
    // The 14 empties go to the winner: 30 + 14 - 20 = 24 discs at 500 each. From the loser's side
    // the same board scores the negative.
    EXPECT_EQ(Search({black, white, COLOR_BLACK}, 2, -31999, 31999), 24 * 500);
    EXPECT_EQ(Search({white, black, COLOR_WHITE}, 2, -31999, 31999), -24 * 500);
}

TEST_F(MidgameSearchTest, ProbeOrderingLimitsTheMovesDeepInTheTree) {
    std::mt19937 rng(11);
    const Position pos = MidgameRandomPosition(rng, 40);
    const SearchSide own{pos.own, pos.colour}, other{pos.other, OpponentColour(pos.colour)};
    engine.BuildEmptyList(own, other);
    engine.rootMoves = std::popcount(pos.own | pos.other) - 4;
    const uint64_t moves = LegalMovesPortable(pos.own, pos.other);
    EndgameMoveOrder order;
    // Deeper than rootDepth - 4: at most 6 moves.
    engine.rootDepth = 12;
    const int k = engine.OrderMovesByProbe(own, other, 5, moves, &order);
    EXPECT_GE(k, 1);
    EXPECT_LE(k, 6);
    // The list is sorted with the best score first, so score[0] is the reference, and a kept move
    // may trail it by at most 4000.
    for (int i = 1; i < k; ++i) EXPECT_GE(order.score[i], order.score[0] - 4000);
    for (int i = 1; i < order.count; ++i) EXPECT_LE(order.score[i], order.score[i - 1]) << "sorted";
    // The returned k limits how many moves are to be searched, while the list itself still holds
    // every legal move.
    EXPECT_EQ(order.count, std::popcount(moves));
    // Depth 4 or less: list order, all moves, no children.
    EXPECT_EQ(engine.OrderMovesByProbe(own, other, 4, moves, &order), std::popcount(moves));
    // The same order object served the probing call above, so the flag must be false for this call
    // and not left over from the last.
    EXPECT_FALSE(order.childrenBuilt);
}

// Probabilistic cut: every midgame entry covers all move numbers with a probe
// depth of 2 and the same error for every percentile, so the margin is known.
class ProbCutTest : public MidgameSearchTest {
protected:
    static constexpr int kError = 2000;
    void SetUp() override {
        // The base class resets the profile, so it must run first; otherwise it would wipe the cut
        // data entered below.
        MidgameSearchTest::SetUp();
        EvalProfile& p = g_EvalProfiles[kProfile];
        for (int k = 0; k < kMpcEntries; ++k) {
            MpcEntry& e = p.mpc[k];
            e.rangeCount = 1;
            e.from[0] = 0;
            e.to[0] = 59;
            e.predictionDepth[0] = 2;
            for (int m = 0; m < 60; ++m) {
                e.precision[m] = 50;
                for (int pct = 0; pct < 100; ++pct) e.error[m][pct] = kError;
            }
        }
        ASSERT_TRUE(RebuildEvalTables(kProfile));
    }
    void SetSelectivity(int selectivity) {
        EngineSettings s = engine.settings;
        s[ES_SELECTIVITY] = selectivity;
        engine.Configure(0, kProfile, s);
        engine.hashGeneration = g_ReversiHash.NewGeneration(0, 0);
    }
    // The margin at a node: smaller once alpha is above 6.
    static int Margin(int alpha) { return alpha > 10 ? kError * 5 / 10 : alpha > 6 ? kError * 8 / 10 : kError; }
    // The probe's own value of the position, the same depth the cut uses.
    int ProbeValue(const Position& pos) {
        const SearchSide own{pos.own, pos.colour}, other{pos.other, OpponentColour(pos.colour)};
        engine.BuildEmptyList(own, other);
        const int m = std::popcount(pos.own | pos.other) - 4;
        // The open window makes this the probe's exact value and not a bound, so the tests can
        // place windows exactly on the cut limits.
        return engine.ProbeSearch(m, 2, nullptr, pos.own, pos.other, -kOpenWindow, kOpenWindow);
    }
};

TEST_F(ProbCutTest, RunsOnlyBelowAHundredWithARangeAndABoundedWindow) {
    std::mt19937 rng(21);
    const Position pos = MidgameRandomPosition(rng, 36);
    struct Row {
        const char* name;
        int selectivity;
        bool ranges;
        int alpha, beta;
        bool tests;
    };
    const Row rows[] = {
        {"selectivity 100", 100, true, -400, 400, false},
        {"selectivity 60", 60, true, -400, 400, true},
        {"the profile's own percentage", -1, true, -400, 400, true},
        {"no range for the move number", 60, false, -400, 400, false},
        {"open window", 60, true, -32000, 32000, false},
    };
    for (const Row& r : rows) {
        if (!r.ranges) {
            // The position has 36 empties, which is move 24, so a range holding only move 0 does
            // not cover it.
            for (MpcEntry& e : g_EvalProfiles[kProfile].mpc) e.from[0] = e.to[0] = 0; // move 0 only
            ASSERT_TRUE(RebuildEvalTables(kProfile));
        }
        SetSelectivity(r.selectivity);
        // Counters add up over searches, so they are cleared to make the counts belong to this row
        // alone.
        engine.counters = SearchCounters{};
        Search(pos, 5, r.alpha, r.beta);
        EXPECT_EQ(engine.counters.mpcTests > 0, r.tests) << r.name;
        if (!r.tests) {
            EXPECT_EQ(engine.counters.mpcLowCuts + engine.counters.mpcHighCuts, 0) << r.name;
        }
    }
}

TEST_F(ProbCutTest, TheProbeCutsAtTheMarginAndEndsTheNodeWithTheBound) {
    SetSelectivity(60);
    std::mt19937 rng(8);
    int cuts = 0, searched = 0;
    for (int i = 0; i < 8; ++i) {
        const Position pos = MidgameRandomPosition(rng, 30 + 2 * i);
        const int v = ProbeValue(pos);
        struct Row {
            const char* name;
            int alpha, beta;
        };
        // These are windows one point wide, set on or next to a cut limit. The names describe only
        // where the window lies; whether it cuts is worked out below, because the margin changes
        // with alpha.
        const Row rows[] = {
            {"beta at the value less the margin", v - kError - 1, v - kError},
            {"beta one above", v - kError, v - kError + 1},
            {"beta one below", v - kError - 2, v - kError - 1},
            {"beta at the value less a smaller margin", v - kError * 5 / 10 - 1, v - kError * 5 / 10},
            {"alpha at the value plus the margin", v + kError, v + kError + 1},
            {"alpha one below", v + kError - 1, v + kError},
            {"alpha at the value plus a smaller margin", v + kError * 5 / 10, v + kError * 5 / 10 + 1},
        };
        for (const Row& r : rows) {
            const int margin = Margin(r.alpha);
            // With v = 0 the first row has beta -2000 and margin 2000, so 0 >= 0 cuts. The second
            // row has beta -1999, so 0 >= 1 fails and the node is searched.
            const bool high = v >= r.beta + margin;
            const bool low = !high && v <= r.alpha - margin;
            engine.counters = SearchCounters{};
            const int got = Search(pos, 5, r.alpha, r.beta);
            const std::string where = std::string(r.name) + ", position " + std::to_string(i);
            EXPECT_GE(engine.counters.mpcTests, 1) << where;
            // Cuts deeper in the tree raise the same counter. Only a cut at the root leaves no
            // node expanded, so both conditions are needed.
            EXPECT_EQ(engine.counters.mpcHighCuts >= 1 && engine.counters.expanded == 0, high) << where;
            EXPECT_EQ(engine.counters.mpcLowCuts >= 1 && engine.counters.expanded == 0, low) << where;
            if (high) {
                // A cut returns the bound of the window, not the value found by the probe.
                EXPECT_EQ(got, r.beta) << where;
            } else if (low) {
                EXPECT_EQ(got, r.alpha) << where;
            } else {
                EXPECT_GE(engine.counters.expanded, 1) << where << ": the node went on";
            }
            cuts += high || low;
            searched += !high && !low;
        }
    }
    // Both outcomes must have occurred, or the checks above could pass without having tested one
    // of them.
    EXPECT_GT(cuts, 0);
    EXPECT_GT(searched, 0);
}

} // namespace
