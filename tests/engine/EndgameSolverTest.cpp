#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "shared/engine/CpuProbe.h"
#include "shared/engine/EndgameNodeStats.h"
#include "shared/engine/EndgameOrdering.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiEngine.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/EvalTestSupport.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/TestPositionFile.h"

namespace {

void InitEngineOnce() { testsupport::StartEngineOnce<struct InitEngineOnceTag>(16); }

// Plain minimax value to the end of the game, in discs with the empties to the
// winner (alpha-beta pruned, nothing else: no table, no ordering, no bounds).
int Minimax(uint64_t p, uint64_t o, int alpha = -100, int beta = 100, bool passed = false) {
    const uint64_t moves = LegalMovesPortable(p, o);
    if (!moves) {
        if (passed) return DiscDifference(std::popcount(p), std::popcount(o));
        return -Minimax(o, p, -beta, -alpha, true);
    }
    int best = -100;
    for (uint64_t m = moves; m; m &= m - 1) {
        const int sq = std::countr_zero(m);
        const uint64_t f = ComputeFlips(static_cast<uint32_t>(sq), p, o);
        best = std::max(best, -Minimax(o & ~f, p | f, -beta, -std::max(alpha, best)));
        if (best >= beta) break;
    }
    return best;
}

using Position = enginetest::GamePosition;

Position RandomPosition(std::mt19937& rng, int empties) { return enginetest::RandomGamePosition(rng, empties, false); }

class EndgameSolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngineOnce();
        EngineSettings settings = EngineSettings::Defaults();
        settings[ES_SELECTIVITY] = 100;
        engine.Configure(0, 0, settings);
        engine.exactMode = 1;
        engine.useExactHits = 1;
        engine.hashGeneration = g_ReversiHash.NewGeneration(0, 0);
    }

    // The solver's value for a window, from the root of a fresh search.
    int Solve(const Position& pos, int alpha, int beta) {
        const SearchSide own{pos.own, pos.colour}, other{pos.other, OpponentColour(pos.colour)};
        const int e = engine.BuildEmptyList(own, other);
        engine.rootDepth = e;
        engine.rootMoves = 60 - e;
        engine.lastPassNodes = -1;
        return e >= 7 ? engine.EndgameSearch(e, own, other, alpha, beta, nullptr)
                      : engine.SolveLastEmpties(e, own, other, alpha, beta);
    }

    // Exact value through null-window tests walking to it, as a driver does.
    int SolveExact(const Position& pos, int* bestMove = nullptr) {
        int q = 0;
        for (int guard = 0; guard < 80; ++guard) {
            const int v = Solve(pos, q - 500, q + 500);
            // A root ended by the table names no move; the last test that failed high
            // did (its move reaches at least the value).
            if (bestMove && v > q - 500 && engine.pvLine[0] != 255) *bestMove = engine.pvLine[0];
            if (v > q - 500 && v < q + 500) return v;
            q += v > q ? 1000 : -1000;
        }
        ADD_FAILURE() << "no exact value";
        return 0;
    }

    CReversiEngine engine;
};

TEST_F(EndgameSolverTest, ExactValuesEqualMinimaxOnRandomPositions) {
    std::mt19937 rng(20240611);
    int passes = 0, draws = 0;
    for (int i = 0; i < 240; ++i) {
        const int empties = i % 13; // 0 to 12
        const Position pos = RandomPosition(rng, empties);
        const int expected = Minimax(pos.own, pos.other) * 500;
        if (!LegalMovesPortable(pos.own, pos.other)) ++passes;
        if (expected == 0) ++draws;
        engine.BindKernels(i % 2 == 0);
        ASSERT_EQ(Solve(pos, -33000, 33000), expected) << "position " << i << " with " << empties << " empties";
        // Windows that fail: fail-soft values stay on the right side of the bound.
        const int low = Solve(pos, expected + 500, expected + 1500);
        EXPECT_LE(low, expected + 500) << "position " << i;
        EXPECT_GE(low, expected) << "a fail-low bound below the value " << i;
        const int high = Solve(pos, expected - 1500, expected - 500);
        EXPECT_GE(high, expected - 500) << "position " << i;
        EXPECT_LE(high, expected) << "a fail-high bound above the value " << i;
    }
    EXPECT_GT(passes, 0) << "no position with a pass at the root";
    EXPECT_GT(draws, 0) << "no drawn position";
    engine.BindKernels(CpuAvx2Enabled());
}

TEST_F(EndgameSolverTest, SixEmptiesWithEqualCountsIsADraw) {
    // Nobody can move on this board; 29 discs each and 6 empty squares.
    const char* board = "OOOXOOXOOOOOOOXOOOOOOO-OO-OOO-XX-XXX-XXXXXOXXXXXXXXXXX-OXXOXXXOO";
    uint64_t black = 0, white = 0;
    for (int i = 0; i < 64; ++i) {
        if (board[i] == 'X') black |= 1ull << i;
        if (board[i] == 'O') white |= 1ull << i;
    }
    ASSERT_EQ(std::popcount(black), 29);
    ASSERT_EQ(std::popcount(white), 29);
    ASSERT_EQ(LegalMovesPortable(black, white), 0u);
    ASSERT_EQ(LegalMovesPortable(white, black), 0u);
    const Position pos{black, white, COLOR_BLACK};
    EXPECT_EQ(Solve(pos, -33000, 33000), 0);
    engine.BuildEmptyList({black, COLOR_BLACK}, {white, COLOR_WHITE});
    engine.rootDepth = 6;
    engine.lastPassNodes = -1;
    EXPECT_EQ(engine.SolveSix(black, white, PackWindow(-33000, 33000), nullptr), 0);
}

TEST_F(EndgameSolverTest, FullBoardAndUnplayableLastSquare) {
    // Full board: 40 black, 24 white.
    uint64_t black = (1ull << 40) - 1, white = ~black;
    EXPECT_EQ(Solve({black, white, COLOR_BLACK}, -33000, 33000), 16 * 500);
    // One empty square (H8) that neither side can play: it goes to the winner.
    // H8's neighbours G7, G8 and H7 are black, so black has no move there, and every
    // line from H8 runs through black discs to the edge, so white has none either.
    black = 0;
    for (int s = 0; s < 63; ++s)
        if (s >= 32 || s % 8 == 7 || s % 9 == 0) black |= 1ull << s;
    white = ~black & ~(1ull << 63);
    ASSERT_EQ(LegalMovesPortable(black, white) >> 63 & 1, 0u);
    ASSERT_EQ(LegalMovesPortable(white, black) >> 63 & 1, 0u);
    const int b = std::popcount(black), w = std::popcount(white);
    ASSERT_NE(b, w);
    EXPECT_EQ(Solve({black, white, COLOR_BLACK}, -33000, 33000), DiscDifference(b, w) * 500);
}

TEST_F(EndgameSolverTest, StabilityBoundEndsHopelessNodesWithoutSearching) {
    // White to move owns nothing stable; black owns whole rows of stable discs, so
    // white can at best reach 64 - 2s discs. With alpha above that the node returns at
    // once.
    std::mt19937 rng(7);
    Position pos = RandomPosition(rng, 16);
    const uint64_t stableRows = 0xFFFFFFull; // rows 1-3 for the opponent
    pos.other |= stableRows;
    pos.own &= ~stableRows;
    const SearchSide own{pos.own, pos.colour}, other{pos.other, OpponentColour(pos.colour)};
    const int e = engine.BuildEmptyList(own, other);
    ASSERT_GE(e, 8);
    engine.rootDepth = e;
    engine.rootMoves = 60 - e;
    engine.nodeCount = 0;
    const int alpha = 31000;
    ASSERT_GE(alpha, STABILITY_CUT_THRESHOLD[e]);
    const int v = engine.EndgameSearch(e, own, other, alpha, 32000, nullptr);
    EXPECT_LE(v, alpha);
    EXPECT_EQ(engine.nodeCount, 0);
}

// Colour windows narrow while a search runs (the master sends a task the value a
// better move found), so a node deep down may get a window that lies wholly above
// or below its side's colour window. Whatever the two windows, the answer is a true
// bound read the usual way, and the shared table keeps only true bounds: a node must
// never hand a bound from one side up as one from the other.
TEST_F(EndgameSolverTest, WindowOutsideTheColourWindowKeepsBoundsTrue) {
    std::mt19937 rng(91);
    std::atomic<int32_t> lower[3], upper[3];
    std::atomic<int32_t>* const ownLower = engine.colourLower;
    std::atomic<int32_t>* const ownUpper = engine.colourUpper;
    struct Window {
        const char* name;
        int low, high; // the root window, from the colour window's floor
    };
    const Window windows[] = {
        {"open", -40000, 40000},
        {"above the colour window", 1000, 3000},
        {"below the colour window", -2000, 0},
        {"across its floor", -1500, 500},
        {"across its ceiling", 500, 2500},
        {"far above the colour window", 3000, 5000},
        {"far below the colour window", -4000, -2000},
    };
    const int kPositions = 16;
    int checked = 0;
    for (int i = 0; i < kPositions; ++i) {
        const Position pos = RandomPosition(rng, 12 + i % 5);
        engine.hashGeneration = g_ReversiHash.NewGeneration(0, 0);
        const int expected = Solve(pos, -33000, 33000);
        for (int shift = -5000; shift <= 4000; shift += 1000) {
            for (const Window& w : windows) {
                // The colour window (x, x + 1000) of the side to move, its mirror for the other.
                const int x = expected + shift - 500;
                const int colour = pos.colour, opponent = OpponentColour(pos.colour);
                lower[colour] = x;
                upper[colour] = x + 1000;
                lower[opponent] = -(x + 1000);
                upper[opponent] = -x;
                engine.colourLower = lower;
                engine.colourUpper = upper;
                engine.hashGeneration = g_ReversiHash.NewGeneration(0, 0);
                const int low = std::max(x + w.low, -40000), high = std::min(x + w.high, 40000);
                const int v = Solve(pos, low, high);
                const std::string where = "position " + std::to_string(i) + ", window " + w.name + " from " +
                                          std::to_string(x) + ", answer " + std::to_string(v);
                if (v <= low || (v < high && v <= x))
                    EXPECT_LE(expected, v) << where;
                else if (v >= high || v >= x + 1000)
                    EXPECT_GE(expected, v) << where;
                else
                    EXPECT_EQ(expected, v) << where;
                // The same table, read with the colour window open.
                engine.colourLower = ownLower;
                engine.colourUpper = ownUpper;
                EXPECT_EQ(Solve(pos, -33000, 33000), expected) << where << ", then open";
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, kPositions * 10 * 7);
}

// ---- The public test positions ----

using testdata::TestPosition;

std::vector<TestPosition> LoadPositions(const std::string& name) { return testdata::LoadEndgameFile(name); }

Position PositionOf(const TestPosition& t) { return {t.Own(), t.Other(), t.colour}; }

TEST_F(EndgameSolverTest, Fforum1To19BestMoveScores) {
    const auto positions = LoadPositions("fforum-1-19.obf");
    ASSERT_EQ(positions.size(), 19u);
    for (size_t i = 0; i < positions.size(); ++i) {
        int move = -1;
        const int v = SolveExact(PositionOf(positions[i]), &move);
        EXPECT_EQ(v / 500, positions[i].moves.front().second) << "position " << i + 1;
        EXPECT_EQ(positions[i].ScoreOf(move), positions[i].moves.front().second)
            << "position " << i + 1 << " best move " << move;
    }
}

TEST_F(EndgameSolverTest, Fforum20To39SampleBestMoveScores) {
    const auto positions = LoadPositions("fforum-20-39.obf");
    ASSERT_EQ(positions.size(), 20u);
    // The quick ones: up to 21 empties (the others take seconds each; the benchmark
    // solves the whole file).
    const int sample[] = {20, 21, 22, 23, 24, 25, 26, 29, 35, 39};
    for (int number : sample) {
        const TestPosition& t = positions[static_cast<size_t>(number - 20)];
        int move = -1;
        const int v = SolveExact(PositionOf(t), &move);
        EXPECT_EQ(v / 500, t.moves.front().second) << "position " << number;
        EXPECT_EQ(t.ScoreOf(move), t.moves.front().second) << "position " << number << " move " << move;
    }
}

TEST_F(EndgameSolverTest, EveryMoveScoreOfSomePositions) {
    const auto positions = LoadPositions("fforum-1-19.obf");
    for (int number : {1, 4, 17}) {
        const TestPosition& t = positions[static_cast<size_t>(number - 1)];
        for (const auto& [sq, score] : t.moves) {
            const uint64_t f = ComputeFlips(static_cast<uint32_t>(sq), t.Own(), t.Other());
            ASSERT_NE(f, 0u);
            const Position child{t.Other() & ~f, t.Own() | f, OpponentColour(t.colour)};
            EXPECT_EQ(-SolveExact(child) / 500, score) << "position " << number << " move " << sq;
        }
    }
}

// A profile whose disc, mobility and potential-mobility rows carry weights in
// every stage (as fitted profiles do): the endgame's move ordering must read
// them like every other evaluation, in both kernel forms.
TEST_F(EndgameSolverTest, MoveOrderingReadsTheFeatureRowsOfLateStages) {
    std::mt19937_64 weights(77);
    ResetEvalProfile(0);
    EvalProfile& p = g_EvalProfiles[0];
    for (int row = 0; row < FEATURE_PARITY; ++row) {
        FeatureFunctionDef& f = p.features[row];
        f.stageCount = 15;
        for (int s = 0; s < 15; ++s) {
            f.stageFrom[s] = 4 * s;
            f.stageTo[s] = 4 * s + 3;
        }
    }
    evaltest::RandomizeWeights(0, weights, 300);
    evaltest::Symmetrize(0);
    for (int s = 0; s < 15; ++s) p.features[FEATURE_MOBILITY].weight[s] = 900; // large enough to reorder moves
    ASSERT_TRUE(RebuildEvalTables(0));
    engine.Configure(0, 0, engine.settings);

    std::mt19937 rng(4242);
    CEvaluator reference;
    int checked = 0;
    for (int i = 0; i < 60; ++i) {
        const int empties = 13 + i % 8; // 13 to 20: the evaluation-ordered range
        const Position pos = enginetest::RandomGamePosition(rng, empties, true);
        const SearchSide own{pos.own, pos.colour}, other{pos.other, OpponentColour(pos.colour)};
        const int e = engine.BuildEmptyList(own, other);
        engine.rootDepth = e;
        engine.rootMoves = 60 - e;
        const uint64_t moves = LegalMovesPortable(pos.own, pos.other);
        ASSERT_NE(moves, 0u);

        // The best reply's value is the best pattern sum after a reply: the feature
        // rows of the whole evaluation stay out of it.
        const int m = 60 - e;
        PatternIndexVector before;
        uint8_t ownRows[8], otherRows[8];
        std::memcpy(ownRows, &pos.own, 8);
        std::memcpy(otherRows, &pos.other, 8);
        reference.InitPatternIndices(m + 1, ownRows, otherRows, &before);
        int expected = -kOpenWindow;
        bool featuresCount = false; // the whole evaluation would order some position otherwise
        for (uint64_t r = moves; r; r &= r - 1) {
            const int sq = std::countr_zero(r);
            const uint64_t f = ComputeFlips(static_cast<uint32_t>(sq), pos.own, pos.other);
            const int patterns = reference.SumPatternsAfterMove(m + 1, f, sq, before);
            const int whole = -reference.Evaluate(0, m + 1, pos.other & ~f, pos.own | f);
            expected = std::max(expected, p.defaultShapeFlag[m + 1] ? patterns : whole);
            featuresCount |= patterns != whole;
        }
        EXPECT_TRUE(featuresCount) << "position " << i << ": the feature rows weigh in";
        engine.lastPassNodes = -1;
        for (bool avx2 : {false, true}) {
            if (avx2 && !CpuAvx2Enabled()) continue;
            engine.BindKernels(avx2);
            EXPECT_EQ(engine.BestEvalReply(m, pos.own, pos.other, moves), expected)
                << "position " << i << (avx2 ? " (AVX2)" : "");
        }

        // Both kernel forms score and order the children alike.
        if (!CpuAvx2Enabled()) continue;
        EndgameMoveOrder portable, fast;
        OrderEndgameMovesPortable(engine, pos.own, pos.other, e, moves, &portable);
        OrderEndgameMovesAvx2(engine, pos.own, pos.other, e, moves, &fast);
        ASSERT_EQ(portable.count, fast.count);
        for (int k = 0; k < portable.count; ++k) {
            EXPECT_EQ(portable.square[k], fast.square[k]) << "position " << i << " move " << k;
            EXPECT_EQ(portable.score[k], fast.score[k]) << "position " << i << " move " << k;
        }
        ++checked;
    }
    engine.BindKernels(CpuAvx2Enabled());
    ResetEvalProfile(0);
    ASSERT_TRUE(RebuildEvalTables(0));
    if (CpuAvx2Enabled()) {
        EXPECT_EQ(checked, 60);
    }
}

} // namespace

namespace {

uint64_t SquaresOf(std::initializer_list<int> squares) {
    uint64_t b = 0;
    for (int sq : squares) b |= 1ull << sq;
    return b;
}

// The empty squares of the quadrants with an odd number of empties, counted square
// by square.
uint64_t OddRegionsCounted(uint64_t empties) {
    uint64_t odd = 0;
    for (int sq = 0; sq < 64; ++sq) {
        if (!(empties >> sq & 1)) continue;
        int n = 0;
        for (int other = 0; other < 64; ++other)
            n += (empties >> other & 1) && (other & 4) == (sq & 4) && (other & 32) == (sq & 32);
        if (n & 1) odd |= 1ull << sq;
    }
    return odd;
}

TEST(EndgameParityTest, OddRegionSquaresAreThoseOfQuadrantsWithAnOddCount) {
    struct Row {
        const char* name;
        uint64_t empties, odd;
    };
    const Row rows[] = {
        {"no empty square", 0, 0},
        {"a single corner", SquaresOf({0}), SquaresOf({0})},
        {"two in one quadrant", SquaresOf({0, 9}), 0},
        {"one per quadrant", SquaresOf({0, 7, 56, 63}), SquaresOf({0, 7, 56, 63})},
        {"three beside two", SquaresOf({0, 1, 2, 62, 63}), SquaresOf({0, 1, 2})},
        {"the four centre squares", SquaresOf({27, 28, 35, 36}), SquaresOf({27, 28, 35, 36})},
        {"quadrant edges: D1 D4 a pair, E4 and E5 alone", SquaresOf({3, 27, 28, 36}), SquaresOf({28, 36})},
        {"a whole quadrant and one more", 0x0F0F0F0Full | SquaresOf({63}), SquaresOf({63})},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(OddRegionSquares(row.empties), row.odd) << row.name;
        EXPECT_EQ(OddRegionsCounted(row.empties), row.odd) << row.name << " (reference)";
    }
    std::mt19937_64 rng(31);
    for (int i = 0; i < 2000; ++i) {
        const uint64_t empties = rng() & rng() & rng();
        ASSERT_EQ(OddRegionSquares(empties), OddRegionsCounted(empties)) << std::hex << empties;
    }
}

// Fastest-first: fewer replies (corners twice) first, of equal counts the move into
// an odd region; scoring stops after a move that leaves at most one
// reply, and the unscored moves follow in list order. Both kernel forms alike.
TEST_F(EndgameSolverTest, FastestFirstBreaksTiesByParity) {
    std::mt19937 rng(909);
    int tiesByParity = 0;
    for (int i = 0; i < 400; ++i) {
        const Position pos = enginetest::RandomGamePosition(rng, 7 + i % 6, true);
        const int e = engine.BuildEmptyList({pos.own, pos.colour}, {pos.other, OpponentColour(pos.colour)});
        const uint64_t moves = LegalMovesPortable(pos.own, pos.other);
        const uint64_t odd = OddRegionsCounted(~(pos.own | pos.other));
        struct Scored {
            int square, replies;
            bool odd;
        };
        std::vector<Scored> scored, unscored;
        bool stopped = false;
        for (const EmptyNode* n = engine.board.head.next; n != &engine.board.tail; n = n->next) {
            const int sq = n->square;
            if (!(moves >> sq & 1)) continue;
            if (stopped) {
                unscored.push_back({sq, 0, false});
                continue;
            }
            const uint64_t f = ComputeFlips(static_cast<uint32_t>(sq), pos.own, pos.other);
            const uint64_t replies = LegalMovesPortable(pos.other & ~f, pos.own | f);
            scored.push_back(
                {sq, std::popcount(replies) + std::popcount(replies & kCornerSquares), (odd >> sq & 1) != 0});
            stopped = scored.back().replies <= 1;
        }
        for (size_t a = 0; a < scored.size(); ++a)
            for (size_t b = a + 1; b < scored.size(); ++b)
                tiesByParity += scored[a].replies == scored[b].replies && !scored[a].odd && scored[b].odd;
        // The kernels' selection sort: the first best of the rest swapped into place.
        auto better = [](const Scored& x, const Scored& y) {
            return x.replies != y.replies ? x.replies < y.replies : x.odd && !y.odd;
        };
        for (size_t a = 0; a + 1 < scored.size(); ++a) {
            size_t top = a;
            for (size_t b = a + 1; b < scored.size(); ++b)
                if (better(scored[b], scored[top])) top = b;
            std::swap(scored[a], scored[top]);
        }
        scored.insert(scored.end(), unscored.begin(), unscored.end());
        for (bool avx2 : {false, true}) {
            if (avx2 && !CpuAvx2Enabled()) continue;
            EndgameMoveOrder order;
            if (avx2)
                OrderFastestFirstAvx2(engine, pos.own, pos.other, moves, &order);
            else
                OrderFastestFirstPortable(engine, pos.own, pos.other, moves, &order);
            ASSERT_EQ(order.count, static_cast<int>(scored.size())) << "position " << i;
            for (int k = 0; k < order.count; ++k)
                EXPECT_EQ(order.square[k], scored[static_cast<size_t>(k)].square)
                    << "position " << i << " with " << e << " empties, move " << k << (avx2 ? " (AVX2)" : "");
        }
    }
    EXPECT_GT(tiesByParity, 0) << "no tie that parity decides";
}

// A node ends by a child's table entry only where the child's own probe could end
// it: an exact entry searched at least as deep, with the children of the nodes near
// the root searched whole when the drivers ask for that. The planted bound is false
// on purpose, so the answer shows whether it was used.
TEST_F(EndgameSolverTest, ChildEntriesEndANodeOnlyWhereTheChildCouldEndItself) {
    struct Row {
        const char* name;
        uint8_t depth, precision;
        int fullNearRoot;
        bool used;
    };
    const Row rows[] = {
        {"exact entry of the child's empties", 9, 100, 0, true},
        {"exact entry searched deeper", 12, 100, 0, true},
        {"entry one empty short", 8, 100, 0, false},
        {"entry of a selective search", 9, 95, 0, false},
        {"child near the root searched whole", 9, 100, 1, false},
    };
    std::mt19937 rng(5150);
    const Position pos = enginetest::RandomGamePosition(rng, 10, true);
    const uint64_t moves = LegalMovesPortable(pos.own, pos.other);
    ASSERT_GE(std::popcount(moves), 2);
    const int value = Minimax(pos.own, pos.other) * 500;
    // A window above the value: the true answer fails low.
    const int alpha = value + 1500, beta = value + 2500;
    ASSERT_LT(beta + 1000, kScoreWin);
    const int sq = 63 - std::countl_zero(moves);
    const uint64_t f = ComputeFlips(static_cast<uint32_t>(sq), pos.own, pos.other);
    const uint64_t childOwn = pos.other & ~f, childOther = pos.own | f;
    for (const Row& row : rows) {
        ASSERT_EQ(g_ReversiHash.Resize(g_ReversiHash.GetSizeBytes()), 1);
        engine.hashGeneration = g_ReversiHash.NewGeneration(0, 0);
        HashEntry* entry = nullptr;
        g_ReversiHash.Probe(childOwn, childOther, &entry, engine.hashGeneration);
        ASSERT_NE(entry, nullptr) << row.name;
        entry->StoreKeys(childOwn, childOther);
        entry->StoreDepth(row.depth);
        entry->precision = row.precision;
        entry->upper = static_cast<int16_t>(-(beta + 1000));
        entry->lower = kEndgameNoLower;
        std::fill(std::begin(entry->moves), std::end(entry->moves), kHashNoMove);
        entry->Release();
        engine.fullNearRoot = row.fullNearRoot;
        const int v = Solve(pos, alpha, beta);
        if (row.used) {
            EXPECT_EQ(v, beta + 1000) << row.name;
            EXPECT_EQ(engine.pvLine[0], sq) << row.name;
        } else {
            // Fail-soft: a bound from above, at most alpha and not below the value.
            EXPECT_LE(v, alpha) << row.name;
            EXPECT_GE(v, value) << row.name << ": a fail-low bound below the value";
        }
    }
    engine.fullNearRoot = 0;
    ASSERT_EQ(g_ReversiHash.Resize(g_ReversiHash.GetSizeBytes()), 1);
}

// A selective win/loss/draw search near the root searches whole, at the precision of
// the entry it meets: an entry of an exact search lifts the node to 100, so no move is
// left out by the forward pruning of the selective search, and the entry keeps the
// depth and precision its bounds are now worth. An entry of the node's own precision
// leaves the pruning as it is.
TEST_F(EndgameSolverTest, NearRootEntryLendsItsPrecisionToTheSearch) {
    const int kSelectivity = 95, kEmpties = 14;
    // A lost position with more moves than the pruning lets through: every move fails
    // low against the win/loss/draw window, so none ends the loop by a cut-off.
    std::mt19937 rng(2115);
    Position pos{};
    int n = 0;
    for (int guard = 0; guard < 200 && n == 0; ++guard) {
        const Position p = enginetest::RandomGamePosition(rng, kEmpties, true);
        const int moves = std::popcount(LegalMovesPortable(p.own, p.other));
        if (moves < 8) continue;
        engine.hashGeneration = g_ReversiHash.NewGeneration(0, 0);
        if (Solve(p, -33000, 33000) > -4000) continue;
        pos = p;
        n = moves;
    }
    ASSERT_GT(n, 0) << "no lost position with eight moves";

    // A profile whose endgame cut covers every move number (the probe never cuts with
    // this margin: the profile evaluates every position as even).
    constexpr int kProfile = 2;
    ResetEvalProfile(kProfile);
    MpcEntry& mpc = g_EvalProfiles[kProfile].mpc[0];
    mpc.rangeCount = 1;
    mpc.from[0] = 0;
    mpc.to[0] = 59;
    mpc.predictionDepth[0] = 2;
    for (int m = 0; m < 60; ++m) {
        mpc.precision[m] = kSelectivity;
        for (int p = 0; p < 100; ++p) mpc.error[m][p] = 2000;
    }
    ASSERT_TRUE(RebuildEvalTables(kProfile));
    EngineSettings settings = EngineSettings::Defaults();
    settings[ES_SELECTIVITY] = kSelectivity;
    engine.Configure(0, kProfile, settings);
    engine.exactMode = 0;
    engine.useExactHits = 0;
    engine.fullNearRoot = 1;
    struct Row {
        const char* name;
        uint8_t precision;
        int childrenSearched;
    };
    const Row rows[] = {
        {"entry of the node's own precision", kSelectivity, 6},
        {"entry of an exact search", 100, n},
    };
    endstats::Enable(true);
    for (const Row& row : rows) {
        ASSERT_EQ(g_ReversiHash.Resize(g_ReversiHash.GetSizeBytes()), 1);
        engine.hashGeneration = g_ReversiHash.NewGeneration(0, 0);
        HashEntry* entry = nullptr;
        g_ReversiHash.Probe(pos.own, pos.other, &entry, engine.hashGeneration);
        ASSERT_NE(entry, nullptr) << row.name;
        entry->StoreKeys(pos.own, pos.other);
        entry->StoreDepth(kEmpties);
        entry->precision = row.precision;
        entry->upper = kEndgameNoUpper;
        entry->lower = kEndgameNoLower;
        std::fill(std::begin(entry->moves), std::end(entry->moves), kHashNoMove);
        entry->Release();
        endstats::Reset();
        const int v = Solve(pos, -500, 500);
        EXPECT_LE(v, -500) << row.name;
        EXPECT_EQ(endstats::Get(kEmpties - 1).nodes, row.childrenSearched) << row.name;
        entry = nullptr;
        ASSERT_NE(g_ReversiHash.Probe(pos.own, pos.other, &entry, engine.hashGeneration), 0) << row.name;
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->depth, kEmpties) << row.name;
        EXPECT_EQ(entry->precision, row.precision) << row.name;
        entry->Release();
    }
    endstats::Enable(false);
    engine.fullNearRoot = 0;
    ResetEvalProfile(kProfile);
    ASSERT_TRUE(RebuildEvalTables(kProfile));
    ASSERT_EQ(g_ReversiHash.Resize(g_ReversiHash.GetSizeBytes()), 1);
}

// The counts other engines leave out: the move into a full board and the children the
// orderings build, parts of the node count and counted afresh.
TEST_F(EndgameSolverTest, FinalMovesAndOrderingChildrenAreCountedApart) {
    struct Row {
        const char* name;
        const char* board; // X to move
        double nodes, finalMoves;
    };
    const Row rows[] = {
        {"the mover fills the last square", "-OXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 1, 1},
        {"only the opponent can fill it", "-XOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOO", 1, 1},
        {"nobody can fill it", "-XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 0, 0},
    };
    for (const Row& row : rows) {
        uint64_t x = 0, o = 0;
        for (int i = 0; i < 64; ++i) {
            if (row.board[i] == 'X') x |= 1ull << i;
            if (row.board[i] == 'O') o |= 1ull << i;
        }
        engine.ResetNodeCounts();
        Solve({x, o, COLOR_BLACK}, -33000, 33000);
        EXPECT_EQ(engine.nodeCount, row.nodes) << row.name;
        EXPECT_EQ(engine.finalMoveNodes, row.finalMoves) << row.name;
        EXPECT_EQ(engine.orderChildNodes, 0) << row.name;
    }
    // A deeper solve counts both kinds inside its total, and a fresh count starts at 0.
    std::mt19937 rng(77);
    const Position pos = enginetest::RandomGamePosition(rng, 14, true);
    engine.ResetNodeCounts();
    Solve(pos, -33000, 33000);
    EXPECT_GT(engine.finalMoveNodes, 0);
    EXPECT_GT(engine.orderChildNodes, 0);
    EXPECT_LT(engine.finalMoveNodes + engine.orderChildNodes, engine.nodeCount);
    EXPECT_EQ(engine.ComparableNodeCount(), engine.nodeCount - engine.finalMoveNodes - engine.orderChildNodes);
}

} // namespace
