/*
 * Checks the flip kernels, the last-disc flip counters and their lookup tables against slow
 * reference scans, known leaf counts and positions worked by hand. Small wrappers give the kernels
 * one signature, so the same parameterised tests run over the portable, BMI2, computed and bound
 * forms. Each test has the tables filled before it touches a kernel, and forms that need AVX2/BMI2
 * are skipped on processors without them. The binding test switches the process-wide kernel choice
 * to portable and back, and runs InitTables after each switch.
 */
#include "shared/engine/FlipKernels.h"
#include "shared/engine/CpuProbe.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/StableDiscs.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

using enginetest::ReferenceFlips;
using enginetest::ReferenceMoves;

namespace {

struct FlipFamily {
    std::string name;
    uint64_t (*flip)(int s, uint64_t P, uint64_t O);
    bool needsAvx2;
};

// The wrappers index the function table when called, not when the family list is built. The list
// can therefore exist before SetUp has filled the tables, and the bound form follows whatever is
// bound at that moment.
uint64_t ViaPortable(int s, uint64_t P, uint64_t O) { return PortableFlipFunctions[s](P, O); }
uint64_t ViaBmi2(int s, uint64_t P, uint64_t O) { return Bmi2FlipFunctions[s](P, O); }
uint64_t ViaCompute(int s, uint64_t P, uint64_t O) { return ComputeFlips(static_cast<uint32_t>(s), P, O); }
uint64_t ViaBound(int s, uint64_t P, uint64_t O) { return FlipFunctions[s](P, O); }

const std::vector<FlipFamily>& Families() {
    // A function-local static is built on first use, so test registration does not depend on the
    // initialisation order of globals.
    static const std::vector<FlipFamily> families = {
        {"Portable", &ViaPortable, false},
        {"BitExtraction", &ViaBmi2, true},
        {"ComputeFlips", &ViaCompute, false},
        {"Bound", &ViaBound, false},
    };
    return families;
}

class FlipKernelsTest : public ::testing::TestWithParam<FlipFamily> {
protected:
    void SetUp() override {
        enginetest::EnsureTables();
        // Skipping in SetUp keeps the test body from running, so the AVX2/BMI2 kernels are not
        // entered on a processor that cannot execute them.
        if (GetParam().needsAvx2 && !CpuAvx2Enabled()) GTEST_SKIP() << "processor without AVX2/BMI2";
    }
};

// Leaves at depth with a forced pass counted as a ply and a finished game as one leaf
// where it ends.
uint64_t Perft(uint64_t P, uint64_t O, int depth, const FlipFamily& family, LegalMovesFunction legal) {
    uint64_t moves = legal(P, O);
    // The last ply is counted from the move mask without playing it. A side without a move still
    // yields one leaf, whether it must pass or the game is over.
    if (depth == 1) return moves ? static_cast<uint64_t>(std::popcount(moves)) : 1;
    if (!moves) return legal(O, P) ? Perft(O, P, depth - 1, family, legal) : 1;
    uint64_t leaves = 0;
    for (; moves; moves &= moves - 1) {
        const int s = std::countr_zero(moves);
        const uint64_t f = family.flip(s, P, O);
        // f holds the played square as well as the turned discs, so P | f also places the new
        // disc. The arguments swap because the opponent moves next. F5 from the start gives f = E5
        // and F5, which takes black from two discs to four.
        leaves += Perft(O & ~f, P | f, depth - 1, family, legal);
    }
    return leaves;
}

constexpr uint64_t kPerftCounts[] = {4, 12, 56, 244, 1396, 8200, 55092, 390216, 3005288, 24571284};

TEST_P(FlipKernelsTest, PerftFromStartMatchesKnownCounts) {
    const LegalMovesFunction legal = GetParam().needsAvx2 ? &LegalMovesAvx2 : &LegalMovesPortable;
    for (int depth = 1; depth <= 10; ++depth)
        EXPECT_EQ(Perft(kStartBlack, kStartWhite, depth, GetParam(), legal), kPerftCounts[depth - 1])
            << "depth " << depth;
}

TEST_P(FlipKernelsTest, EverySquareBothColoursMatchReferenceScan) {
    std::mt19937_64 rng(0x5EED0001);
    for (int i = 0; i < 3000; ++i) {
        // Odd rounds take arbitrary positions, even rounds positions from games. As 61 is odd, the
        // even rounds still reach every remainder from 0 to 60.
        const auto pos = i % 2 ? enginetest::RandomPosition(rng) : enginetest::RandomGamePosition(rng, i % 61);
        for (int s = 0; s < 64; ++s) {
            const uint64_t bit = 1ull << s;
            // Empty the square so every square is tried in every position.
            const uint64_t P = pos.P & ~bit, O = pos.O & ~bit;
            ASSERT_EQ(GetParam().flip(s, P, O), ReferenceFlips(s, P, O)) << "square " << s << " P " << P << " O " << O;
            ASSERT_EQ(GetParam().flip(s, O, P), ReferenceFlips(s, O, P)) << "square " << s << " P " << O << " O " << P;
        }
    }
}

TEST_P(FlipKernelsTest, LongestRunsToEveryEdge) {
    // Mover at the far end of each full line: the longest runs, and runs that reach the
    // edge without a closing disc.
    for (int s = 0; s < 64; ++s) {
        const uint64_t bit = 1ull << s;
        const uint64_t O = ~bit;
        // Without a mover disc no run can be closed, and the result is 0 without even the bit of
        // s.
        EXPECT_EQ(GetParam().flip(s, 0, O), 0u) << s;
        for (int far = 0; far < 64; ++far) {
            if (far == s) continue;
            const uint64_t P = 1ull << far;
            // Only far can close a run here. With s = 0 and far = 7 the run is B1 to G1; far = 1
            // leaves nothing in between and far = 10 shares no line with s, so both give 0.
            ASSERT_EQ(GetParam().flip(s, P, O & ~P), ReferenceFlips(s, P, O & ~P)) << s << " " << far;
        }
    }
}

// The family name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Families, FlipKernelsTest, ::testing::ValuesIn(Families()),
                         [](const auto& instance) { return instance.param.name; });

struct CountFamily {
    std::string name;
    // A pointer lets the test read the array as it stands after SetUp, not a copy taken at
    // registration.
    const std::array<LastFlipCountFunction, 64>* table;
    bool needsAvx2;
};

class LastFlipCountTest : public ::testing::TestWithParam<CountFamily> {
protected:
    void SetUp() override {
        enginetest::EnsureTables();
        if (GetParam().needsAvx2 && !CpuAvx2Enabled()) GTEST_SKIP() << "processor without AVX2/BMI2";
    }
};

TEST_P(LastFlipCountTest, MatchesReferenceOnFullBoards) {
    std::mt19937_64 rng(0x5EED0002);
    const auto& table = *GetParam().table;
    for (int i = 0; i < 4000; ++i) {
        // ANDing random words thins the discs: three words set about 1/8 of the bits, two about
        // 1/4. Every seventh round sets them all.
        const uint64_t raw = (rng() & rng() & (i % 3 ? rng() : ~0ull)) | (i % 7 == 0 ? ~0ull : 0);
        for (int s = 0; s < 64; ++s) {
            const uint64_t bit = 1ull << s;
            // Every fifth round inverts the pattern, so boards crowded with opposing discs occur
            // too. Round 0 is full and then inverted, which leaves X empty.
            const uint64_t X = (i % 5 == 0 ? ~raw : raw) & ~bit;
            // The mover owns every other square except s. That is why the counters need only X:
            // with one empty square left, it determines the whole board.
            const uint64_t mover = ~X & ~bit;
            const uint64_t ref = ReferenceFlips(s, mover, X);
            // The reference mask includes s itself, which is not a turned disc, hence the minus
            // one. The zero case must not become -1.
            const int expected = ref ? std::popcount(ref) - 1 : 0;
            ASSERT_EQ(table[s](X), expected) << "square " << s << " X " << X;
        }
    }
}

TEST_P(LastFlipCountTest, RunsToTheEdgeCountNothing) {
    // X owns everything but s: every run reaches the edge on every line.
    const auto& table = *GetParam().table;
    for (int s = 0; s < 64; ++s) EXPECT_EQ(table[s](~(1ull << s)), 0) << s;
}

INSTANTIATE_TEST_SUITE_P(Families, LastFlipCountTest,
                         ::testing::Values(CountFamily{"Portable", &PortableLastFlipCountFunctions, false},
                                           CountFamily{"BitExtraction", &Bmi2LastFlipCountFunctions, true}),
                         [](const auto& instance) { return instance.param.name; });

TEST(FlipKernelsExamples, WorkedCases) {
    enginetest::EnsureTables();
    // F5 for black from the start turns E5.
    EXPECT_EQ(ComputeFlips(37, kStartBlack, kStartWhite), (1ull << 36) | (1ull << 37));
    EXPECT_EQ(FlipFunctions[37](kStartBlack, kStartWhite), (1ull << 36) | (1ull << 37));
    EXPECT_EQ(FlipFunctions[0](kStartBlack, kStartWhite), 0u);
    // A1 with the mover on H1 and the opponent on B1..G1: six discs and A1.
    const uint64_t run = 0x7Eull;
    EXPECT_EQ(ComputeFlips(0, 1ull << 7, run), run | 1);
    EXPECT_EQ(FlipFunctions[0](1ull << 7, run), run | 1);
    // Only X is passed, so all other squares count as the mover's. The column and the diagonal
    // from A1 start with a mover disc and add nothing to the six.
    EXPECT_EQ(LastFlipCountFunctions[0](run), 6);
}

TEST(FlipKernelsTables, NeighbourMaskCoversEveryFlippingDirection) {
    enginetest::EnsureTables();
    EXPECT_EQ(NeighbourMask[0], (1ull << 1) | (1ull << 8) | (1ull << 9));
    std::mt19937_64 rng(0x5EED0003);
    for (int i = 0; i < 2000; ++i) {
        const auto pos = enginetest::RandomPosition(rng);
        for (int s = 0; s < 64; ++s) {
            const uint64_t f = ReferenceFlips(s, pos.P, pos.O);
            // Every turned disc adjacent to s must be a neighbour; a flip always has one.
            if (f) {
                ASSERT_NE(f & NeighbourMask[s] & pos.O, 0u) << s;
            }
        }
    }
}

TEST(FlipKernelsTables, ReversedOutflankMirrorsThePattern) {
    enginetest::EnsureTables();
    for (int pos = 0; pos < 8; ++pos) {
        for (int o = 0; o < 256; ++o) {
            int mirrored = 0;
            for (int j = 0; j < 8; ++j)
                if (o >> j & 1) mirrored |= 1 << (7 - j);
            // Only the pattern is mirrored. The position index and the resulting outflank bit stay
            // in normal order, so o = 0x06 is looked up as 0x60 with the same pos and must give
            // the same answer.
            ASSERT_EQ(ReversedOutflankTable[pos][mirrored].outflank, OutflankTable[pos][o].outflank);
            ASSERT_EQ(ReversedOutflankTable[pos][mirrored].count, OutflankTable[pos][o].count);
        }
    }
    // Position 0 with B..G of the opponent: closed at H, six discs.
    EXPECT_EQ(OutflankTable[0][0x7E].outflank, 0x80);
    EXPECT_EQ(OutflankTable[0][0x7E].count, 6);
    // A run to the edge is not closed.
    EXPECT_EQ(OutflankTable[0][0xFE].outflank, 0);
    EXPECT_EQ(OutflankTable[0][0xFE].count, 0);
}

TEST(FlipKernelsTables, StartPlanesAreTheStandardStart) {
    enginetest::EnsureTables();
    EXPECT_EQ(StartPlanes.black, kStartBlack);
    EXPECT_EQ(StartPlanes.blackColour, 1u);
    EXPECT_EQ(StartPlanes.white, kStartWhite);
    EXPECT_EQ(StartPlanes.whiteColour, 2u);
}

} // namespace

namespace {

// The processor choice binds one family everywhere; forcing the portable choice (what a
// processor without AVX2/BMI2 gets) rebinds every table and selector to it.
TEST(KernelBinding, FollowsTheProcessorChoice) {
    enginetest::EnsureTables();
    // Taken before the override, as the expected state both now and after the restore.
    const bool fast = CpuAvx2Enabled();
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(FlipFunctions[s], fast ? Bmi2FlipFunctions[s] : PortableFlipFunctions[s]);
        EXPECT_EQ(LastFlipCountFunctions[s], fast ? Bmi2LastFlipCountFunctions[s] : PortableLastFlipCountFunctions[s]);
    }
    EXPECT_EQ(SelectLegalMoves(), fast ? &LegalMovesAvx2 : &LegalMovesPortable);
    EXPECT_EQ(SelectStableCounter(), fast ? &CountStableDiscsAvx2 : &CountStableDiscs);

    // The choice has to be set before InitTables runs, because the tables are then bound from it.
    ForcePortableKernels(true);
    CReversiBoard::InitTables();
    EXPECT_FALSE(CpuAvx2Enabled());
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(FlipFunctions[s], PortableFlipFunctions[s]);
        EXPECT_EQ(LastFlipCountFunctions[s], PortableLastFlipCountFunctions[s]);
    }
    EXPECT_EQ(SelectLegalMoves(), &LegalMovesPortable);
    EXPECT_EQ(SelectStableCounter(), &CountStableDiscs);
    EXPECT_EQ(LegalMoves(kStartBlack, kStartWhite), ReferenceMoves(kStartBlack, kStartWhite));

    // The binding is global to the process, so it is put back for the tests that follow. The
    // checks above are EXPECT, which does not return, so a failure there still reaches this
    // restore.
    ForcePortableKernels(false);
    CReversiBoard::InitTables();
    EXPECT_EQ(CpuAvx2Enabled(), fast);
    EXPECT_EQ(FlipFunctions[0], fast ? Bmi2FlipFunctions[0] : PortableFlipFunctions[0]);
}

} // namespace
