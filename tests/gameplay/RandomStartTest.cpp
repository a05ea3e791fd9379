// Random start positions: the walk's length, shared positions and the bounds.
#include <gtest/gtest.h>

#include "game/gameplay/RandomStart.h"
#include "shared/engine/ReversiBoard.h"
#include "tests/support/EngineStartupOnce.h"

namespace gameplay {
namespace {

// Checks MakeRandomStart through the settings it changes on the way: the counter goes up by one
// per call, and without a fixed seed a session seed is left behind for later calls. The disc count
// serves as the measure of a walk, because a Reversi move adds exactly one disc to the four of the
// start and a pass adds none. The fixture starts the engine before a test body runs.
int Discs(const BoardCells& cells)
{
    int n = 0;
    for (int i = 0; i < 64; ++i) n += cells[i] != 0;
    return n;
}

class RandomStartTest : public ::testing::Test {
protected:
    RandomStartTest() { testsupport::StartEngineOnce<RandomStartTest>(0); }
};

TEST_F(RandomStartTest, BothBoundsOneGiveTheStandardStart)
{
    RandomStartSettings s;
    s.fixedSeed = true;
    s.seed = 77;
    CReversiBoard start;
    start.SetStartPosition();
    BoardCells cells;
    start.GetCells(cells);
    const RandomStartPosition p = MakeRandomStart(s);
    EXPECT_EQ(p.cells, cells);
    EXPECT_EQ(p.side, COLOR_BLACK);
    EXPECT_EQ(s.counter, 1);
}

TEST_F(RandomStartTest, ConsecutiveGamesShareAPositionAndTheWalkStaysWithinTheBounds)
{
    RandomStartSettings s;
    s.fixedSeed = true;
    s.seed = 12345;
    s.gamesPerPosition = 2;
    s.minMove = 8;
    s.maxMove = 12;
    std::vector<RandomStartPosition> starts;
    for (int i = 0; i < 8; ++i) starts.push_back(MakeRandomStart(s));
    EXPECT_EQ(s.counter, 8);
    bool anyDifferent = false;
    // With two games per position, calls 0 and 1 share one, calls 2 and 3 the next; stepping by
    // two compares inside a pair and then with the pair before it.
    for (int i = 0; i < 8; i += 2) {
        EXPECT_EQ(starts[i].cells, starts[i + 1].cells) << "games " << i + 1 << " and " << i + 2;
        if (i > 0 && !(starts[i].cells == starts[i - 2].cells)) anyDifferent = true;
    }
    EXPECT_TRUE(anyDifferent) << "the pairs move on to other positions";
    for (const RandomStartPosition& p : starts) {
        // Move k is reached after k - 1 moves; a walk ends early only without a move.
        EXPECT_GE(Discs(p.cells), 4 + 7);
        EXPECT_LE(Discs(p.cells), 4 + 11);
        EXPECT_NE(p.side, 0);
    }
    // The same seed and counter give the same sequence again.
    RandomStartSettings again = s;
    // Eight calls have moved the counter to 8, so it goes back to 0 to ask for the first position
    // again.
    again.counter = 0;
    EXPECT_EQ(MakeRandomStart(again).cells, starts[0].cells);
}

TEST_F(RandomStartTest, TheSessionSeedIsTakenOnceAndKept)
{
    RandomStartSettings s;
    s.minMove = s.maxMove = 6;
    const RandomStartPosition first = MakeRandomStart(s);
    const int32_t seed = s.sessionSeed;
    EXPECT_NE(seed, 0);
    MakeRandomStart(s);
    EXPECT_EQ(s.sessionSeed, seed);
    EXPECT_EQ(Discs(first.cells), 4 + 5);
}

} // namespace
} // namespace gameplay
