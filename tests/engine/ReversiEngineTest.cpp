/*
 * Exercises a reversi engine through its calls and fields: seeded noise, positions, move history,
 * score rounding, symmetry tables, the list of empty squares and the size of the global hash
 * table. Squares are numbered row by row from A1 = 0, so 37 is row 4, column 5, which is F5. Each
 * test gets a new engine object, but the process start-up and the hash table are shared between
 * tests.
 */
#include "shared/engine/ReversiEngine.h"
#include "tests/support/EngineStartupOnce.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void InitReversiEngineOnce() { testsupport::StartEngineOnce<struct InitEngineOnceTag>(0); }

class ReversiEngineTest : public ::testing::Test {
protected:
    // The test framework constructs the fixture, and with it the engine member, before it calls
    // SetUp, so in the first test the engine's constructor runs ahead of the shared start-up.
    void SetUp() override { InitReversiEngineOnce(); }
    CReversiEngine engine;
};

TEST_F(ReversiEngineTest, NewEngineDefaults) {
    EXPECT_EQ(engine.bookIndex, 0);
    EXPECT_EQ(engine.profileIndex, 0);
    EXPECT_EQ(engine.settings, EngineSettings::Defaults());
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(engine.noiseA[i], 0);
        ASSERT_EQ(engine.noiseB[i], 0);
    }
    EXPECT_EQ(engine.GetRecordedMoveCount(), 0);
    for (int c : {COLOR_BLACK, COLOR_WHITE}) {
        EXPECT_EQ(engine.colourUpper[c].load(), 1000000);
        EXPECT_EQ(engine.colourLower[c].load(), -1000000);
    }
}

TEST_F(ReversiEngineTest, NoiseTablesFollowThePercentagesAndTheSeed) {
    EngineSettings s = EngineSettings::Defaults();
    s[ES_NOISE_A] = 100;
    s[ES_NOISE_B] = 100;
    // Seeding has to come before Configure, because Configure draws the tables; the twin below
    // repeats the same order to get the same bytes.
    engine.SeedRandom(42);
    engine.Configure(0, 0, s);
    bool nonZero = false;
    for (int i = 0; i < 256; ++i) {
        ASSERT_GE(engine.noiseA[i], -5000);
        ASSERT_LE(engine.noiseA[i], 5000);
        ASSERT_GE(engine.noiseB[i], -5000);
        ASSERT_LE(engine.noiseB[i], 5000);
        nonZero |= engine.noiseA[i] != 0;
    }
    EXPECT_TRUE(nonZero);
    EXPECT_EQ(engine.noiseCursor, 0);
    CReversiEngine twin;
    twin.SeedRandom(42);
    twin.Configure(0, 0, s);
    EXPECT_EQ(std::memcmp(engine.noiseA, twin.noiseA, sizeof(engine.noiseA)), 0);
    // The default settings carry no noise, so configuring again must wipe the earlier tables and
    // not leave them in place.
    engine.Configure(0, 0, EngineSettings::Defaults());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(engine.noiseA[i], 0);
}

TEST_F(ReversiEngineTest, SetPositionHandsTheMoveToASideThatCanMove) {
    BoardCells cells{};
    // Black discs only: nobody can move.
    cells[0] = COLOR_BLACK;
    engine.SetPosition(cells, COLOR_BLACK);
    EXPECT_EQ(engine.GetSideToMove(), 0);
    // White A1, black B1, empty C1: only white can move (to C1).
    cells = BoardCells{};
    cells[0] = COLOR_WHITE;
    cells[1] = COLOR_BLACK;
    // Black is asked for but has no capture, while white on C1 encloses B1 against A1, so the turn
    // passes to white.
    engine.SetPosition(cells, COLOR_BLACK);
    EXPECT_EQ(engine.GetSideToMove(), COLOR_WHITE);
    engine.SetPosition(cells, 7);
    EXPECT_EQ(engine.GetSideToMove(), 0);
}

TEST_F(ReversiEngineTest, PlayingAfterGoingBackDropsTheLaterMoves) {
    engine.SetStartPosition();
    ASSERT_EQ(engine.PlayMove(37, COLOR_BLACK), 1); // F5
    ASSERT_EQ(engine.PlayMove(45, COLOR_WHITE), 1); // F6
    ASSERT_EQ(engine.PlayMove(44, COLOR_BLACK), 1); // E6
    EXPECT_EQ(engine.PlayMove(44, COLOR_WHITE), 0) << "occupied";
    EXPECT_EQ(engine.PlayMove(19, COLOR_BLACK), 0) << "not black's turn";
    BoardCells latest;
    engine.GetCells(latest);
    // Stepping back keeps the later moves: the count stays 3, so the valid targets are 0 to 3, and
    // both 4 and -1 are refused.
    ASSERT_EQ(engine.GoToMove(1), 1);
    EXPECT_EQ(engine.GetRecordedMoveCount(), 3);
    EXPECT_EQ(engine.GoToMove(4), 0);
    EXPECT_EQ(engine.GoToMove(-1), 0);
    ASSERT_EQ(engine.GoToMove(3), 1);
    BoardCells again;
    engine.GetCells(again);
    EXPECT_EQ(latest, again);
    ASSERT_EQ(engine.GoToMove(1), 1);
    // White played F6 here before. A different move from position 1 cuts the record to two moves,
    // with the end marker right behind them.
    ASSERT_EQ(engine.PlayMove(43, COLOR_WHITE), 1); // D6
    EXPECT_EQ(engine.GetRecordedMoveCount(), 2);
    EXPECT_EQ(engine.GetHistory()[2], kMoveListEnd);
    ASSERT_EQ(engine.GoToMove(0), 1);
    BoardCells start;
    engine.GetCells(start);
    EXPECT_EQ(std::popcount(engine.board.Black() | engine.board.White()), 4);
}

TEST_F(ReversiEngineTest, FinalResultCountsEmptiesForTheWinner) {
    // No black disc next to a white one: nobody can move, the game is over.
    BoardCells over{};
    for (int s = 0; s < 30; ++s) over[s] = COLOR_BLACK;  // rows 1-4 (30 discs)
    for (int s = 44; s < 64; ++s) over[s] = COLOR_WHITE; // rows 6-8 (20 discs)
    // The 14 empty squares go to the side with more discs: 30 + 14 - 20 = 24.
    engine.SetPosition(over, COLOR_BLACK);
    int diff = 0, black = 0, white = 0;
    ASSERT_TRUE(engine.GetFinalResult(&diff, &black, &white));
    EXPECT_EQ(black, 30);
    EXPECT_EQ(white, 20);
    EXPECT_EQ(diff, 24);
    engine.SetStartPosition();
    EXPECT_FALSE(engine.GetFinalResult(&diff, nullptr, nullptr));
    EXPECT_EQ(DiscDifference(32, 32), 0);
    EXPECT_EQ(DiscDifference(20, 40), -24);
}

TEST_F(ReversiEngineTest, RecordTransformsReturnToTheStart) {
    engine.SetStartPosition();
    engine.PlayMove(37, COLOR_BLACK);
    engine.PlayMove(45, COLOR_WHITE);
    const MoveList original = engine.GetHistory();
    struct Row {
        const char* name;
        void (CReversiEngine::*op)();
        int times;
    };
    const Row rows[] = {{"rotate four times", &CReversiEngine::RotateRecordRight, 4},
                        {"mirror twice", &CReversiEngine::MirrorRecordLeftRight, 2},
                        {"flip twice", &CReversiEngine::FlipRecordUpDown, 2}};
    for (const Row& r : rows) {
        for (int i = 0; i < r.times; ++i) (engine.*r.op)();
        EXPECT_EQ(engine.GetHistory(), original) << r.name;
    }
    engine.RotateRecordRight();
    // F5 (row 4, column 5) goes to (5, 3) = D6; the colour bit stays.
    EXPECT_EQ(engine.GetHistory()[0], MoveByte(43, COLOR_BLACK));
    // From the ordinary start D6 captures nothing for black, so the replay works only because the
    // starting discs were turned along with the moves.
    ASSERT_EQ(engine.GoToMove(2), 1) << "the rotated game replays";
}

TEST_F(ReversiEngineTest, GameRecordStopsAtAGapAndIgnoresBytesThatAreNoMoves) {
    GameRecord record;
    std::memset(record.square, kRecordNeverPlayed, sizeof(record.square));
    record[27] = kRecordInitialWhite;
    record[36] = kRecordInitialWhite;
    record[28] = kRecordInitialBlack;
    record[35] = kRecordInitialBlack;
    record[37] = 0x80 | 1;  // F5 black
    record[45] = 2;         // F6 white
    record[20] = 0x80 | 4;  // move 4 without a move 3: the game stops before it
    record[0] = 0x80 | 100; // a move number beyond 60
    record[1] = 127;
    // Black both starts and is on turn after two moves, and the two bytes that hold no usable move
    // number leave the count alone.
    EXPECT_EQ(engine.SetGameRecord(record), COLOR_BLACK);
    EXPECT_EQ(engine.GetRecordedMoveCount(), 2);
    uint8_t side = 0;
    EXPECT_EQ(engine.GetInitialPosition(nullptr, &side), 1);
    EXPECT_EQ(side, COLOR_BLACK);
}

TEST_F(ReversiEngineTest, GameRecordCanStartWithWhite) {
    GameRecord record;
    std::memset(record.square, kRecordNeverPlayed, sizeof(record.square));
    // The white-first flag sits on the four starting discs themselves, so it is available although
    // no move was recorded.
    record[27] = kRecordInitialWhite | kRecordWhiteFirst;
    record[36] = kRecordInitialWhite | kRecordWhiteFirst;
    record[28] = kRecordInitialBlack | kRecordWhiteFirst;
    record[35] = kRecordInitialBlack | kRecordWhiteFirst;
    EXPECT_EQ(engine.SetGameRecord(record), COLOR_WHITE);
}

TEST_F(ReversiEngineTest, ScoreRounding) {
    struct Row {
        int v, expected;
    };
    // Scores round to the nearest 1000 with halves going away from zero, then stay within 32000
    // either way: 32700 would round to 33000 and is held at 32000.
    for (const Row& r :
         {Row{1499, 1000}, Row{1500, 2000}, Row{-1500, -2000}, Row{0, 0}, Row{32700, 32000}, Row{-40000, -32000}})
        EXPECT_EQ(CReversiEngine::RoundScoreToDiscs(r.v), r.expected) << r.v;
    // The last argument lies outside the window 1000 to 3000. With 800, a first argument of 2000
    // becomes the bound 1000; with 900, a first argument already on that bound moves one step
    // further, to 0. The upper side mirrors this with 3000 and 4000.
    EXPECT_EQ(CReversiEngine::RoundScoreOutside(2000, 1000, 3000, 800), 1000);
    EXPECT_EQ(CReversiEngine::RoundScoreOutside(1000, 1000, 3000, 900), 0);
    EXPECT_EQ(CReversiEngine::RoundScoreOutside(2000, 1000, 3000, 3400), 3000);
    EXPECT_EQ(CReversiEngine::RoundScoreOutside(3000, 1000, 3000, 3400), 4000);
}

TEST_F(ReversiEngineTest, SymmetryTablesMoveRowsLikeTheSquareMaps) {
    EXPECT_EQ(SymmetryMap[SYMMAP_ANTIDIAGONAL][0], 63);
    EXPECT_EQ(SymmetryMap[SYMMAP_ANTIDIAGONAL][7], 7);
    EXPECT_EQ(SymmetryMap[SYMMAP_TRANSPOSE][1], 8);
    EXPECT_EQ(SymmetryMap[SYMMAP_ROTATE180][5], 58);
    // The corner bits 0 and 7 make the pattern lopsided, so mixed-up maps show: a half turn sends
    // them to 63 and 56, the transpose to 0 and 56, the antidiagonal map to 63 and 7.
    const uint64_t a = 0x0000001008000000ull | 0x81ull, b = 0x0000000810000000ull;
    uint8_t rowsA[8], rowsB[8];
    std::memcpy(rowsA, &a, 8);
    std::memcpy(rowsB, &b, 8);
    for (int type = 1; type <= 3; ++type) {
        uint64_t ea, eb, ga, gb;
        ApplySquareMap(SymmetryMap[type], a, b, &ea, &eb);
        RowsToBitboards(type, rowsA, rowsB, &ga, &gb);
        EXPECT_EQ(ga, ea) << type;
        EXPECT_EQ(gb, eb) << type;
    }
    uint64_t ga, gb;
    RowsToBitboards(4, rowsA, rowsB, &ga, &gb);
    EXPECT_EQ(ga | gb, 0u);
}

TEST_F(ReversiEngineTest, BuildEmptyListFollowsTheStaticOrder) {
    const int e = engine.BuildEmptyList({kStartBlack, COLOR_BLACK}, {kStartWhite, COLOR_WHITE});
    EXPECT_EQ(e, 60);
    std::vector<int> order;
    for (const EmptyNode* n = engine.board.head.next; n != &engine.board.tail; n = n->next) order.push_back(n->square);
    ASSERT_EQ(order.size(), 60u);
    const std::vector<int> head = {0, 7, 56, 63, 16, 40, 2, 5, 23, 47, 61, 58, 18, 21, 45, 42, 24, 32, 48 + 8};
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 18), std::vector<int>(head.begin(), head.begin() + 18));
    // The squares beside the corners come last, and the four diagonal to them, 9, 14, 54 and 49,
    // close the list.
    const std::vector<int> tail = {8, 1, 15, 6, 55, 62, 57, 48, 9, 14, 54, 49};
    EXPECT_EQ(std::vector<int>(order.end() - 12, order.end()), tail);
}

TEST_F(ReversiEngineTest, ResizeSearchHashRecordsTheSize) {
    ASSERT_EQ(ResizeSearchHash(1), 1);
    EXPECT_EQ(CurrentSearchHashMegabytes(), 1);
    EXPECT_EQ(g_ReversiHash.GetBucketCount(), 16381u);
    ASSERT_EQ(ResizeSearchHash(0), 1);
    EXPECT_EQ(g_ReversiHash.GetBucketCount(), 13u);
    // The table is global and keeps its size after the test, so this leaves 16 megabytes for later
    // users instead of 13 buckets.
    ResizeSearchHash(16);
}

} // namespace
