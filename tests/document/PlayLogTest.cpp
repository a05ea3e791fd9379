#include "game/document/PlayLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "shared/engine/FlipKernels.h"

namespace {

// A record of the standard start with the given moves (squares, colours by the
// pass rule of the move list: bit 7 for black).
GameRecord RecordOf(const std::vector<uint8_t>& moves) {
    GameRecord r;
    std::memset(r.square, kRecordNeverPlayed, sizeof r.square);
    r[27] = kRecordInitialWhite;
    r[36] = kRecordInitialWhite;
    r[28] = kRecordInitialBlack;
    r[35] = kRecordInitialBlack;
    for (size_t i = 0; i < moves.size(); ++i) r[moves[i] & 0x7F] = static_cast<uint8_t>((i + 1) | (moves[i] & 0x80));
    return r;
}

TEST(PlayLogTest, StandardStartReplaysEveryMoveAndEnds) {
    CPlayLog log;
    // f5 d6 c3 d3 c4
    ASSERT_TRUE(log.AddGame(-6, RecordOf({0x80 | 37, 43, 0x80 | 18, 19, 0x80 | 26})));
    int32_t result = 0;
    EXPECT_EQ(log.StartReplay(3, 0, &result), 0);
    EXPECT_EQ(result, -6);
    for (int m = 1; m <= 5; ++m) EXPECT_EQ(log.ReplayNextMove(3), m);
    EXPECT_EQ(log.ReplayNextMove(3), -1);
    EXPECT_EQ(log.Board(3).GetDiscCount(COLOR_BLACK) + log.Board(3).GetDiscCount(COLOR_WHITE), 9);
}

TEST(PlayLogTest, StartPositionWithTwelveDiscsStartsAtMoveIndexEight) {
    GameRecord r;
    std::memset(r.square, kRecordNeverPlayed, sizeof r.square);
    const int black[] = {27, 28, 35, 36, 19, 20};
    const int white[] = {26, 29, 34, 37, 43, 44};
    for (int sq : black) r[sq] = kRecordInitialBlack | kRecordWhiteFirst; // white moves first
    for (int sq : white) r[sq] = kRecordInitialWhite;
    CPlayLog log;
    ASSERT_TRUE(log.AddGame(0, r));
    EXPECT_EQ(log.StartReplay(0, 0, nullptr), 8);
    EXPECT_EQ(log.SideToMove(0), COLOR_WHITE);
    EXPECT_EQ(log.ReplayNextMove(0), -1);
}

TEST(PlayLogTest, RecordedColoursDecideWhoMovesSoPassesReplay) {
    // The colour of the next recorded move decides who moves: two black moves
    // in a row (a pass by white) make black move again. Here that second move
    // is illegal, so the replay stops there.
    CPlayLog log;
    ASSERT_TRUE(log.AddGame(0, RecordOf({0x80 | 37, 0x80 | 43})));
    log.StartReplay(0, 0, nullptr);
    EXPECT_EQ(log.ReplayNextMove(0), 1);
    EXPECT_EQ(log.SideToMove(0), COLOR_BLACK); // the record says black moves again
    // d6 by black after f5 is illegal (no white disc to flip): replay stops there.
    EXPECT_EQ(log.ReplayNextMove(0), -1);
}

TEST(PlayLogTest, OutOfRangeSlotsAndIndicesAreRefused) {
    CPlayLog log;
    ASSERT_TRUE(log.AddGame(0, RecordOf({})));
    EXPECT_EQ(log.StartReplay(-1, 0, nullptr), -1);
    EXPECT_EQ(log.StartReplay(32, 0, nullptr), -1);
    EXPECT_EQ(log.StartReplay(0, 1, nullptr), -1);
    EXPECT_EQ(log.ReplayNextMove(32), -1);
    log.ClearRecords();
    EXPECT_EQ(log.RecordCount(), 0);
    EXPECT_EQ(log.StartReplay(0, 0, nullptr), -1);
}

TEST(PlayLogTest, MoveNumbersAboveSixtyAreIgnored) {
    GameRecord r = RecordOf({0x80 | 37});
    r[0] = 0x80 | 61; // out of range: never a move
    BoardCells start;
    int first = 0;
    uint8_t moves[64];
    SplitGameRecord(r, start, first, moves);
    EXPECT_EQ(moves[0], 0x80 | 37);
    EXPECT_EQ(moves[1], kMoveListEnd);
    EXPECT_EQ(start[0], 0);
    EXPECT_EQ(first, COLOR_BLACK);
}

} // namespace

// The learning window makes a log while the computer may be searching: making
// one leaves the tables the searches read as they are.
TEST(PlayLogTest, ALogMadeAfterStartUpLeavesTheBoardTablesAsTheyAre) {
    CReversiBoard::InitTables();
    const FlipFunction bound = FlipFunctions[0];
    // Another member of the table stands in for it: a rebuild would bind the real one again.
    const FlipFunction marker = FlipFunctions[1];
    FlipFunctions[0] = marker;
    std::atomic<bool> stop{false};
    std::thread search([&stop] {
        CReversiBoard board;
        board.SetStartPosition();
        while (!stop.load())
            for (int sq = 0; sq < 64; ++sq) (void)board.IsLegalMove(sq, COLOR_BLACK);
    });
    for (int i = 0; i < 20; ++i) CPlayLog log;
    stop = true;
    search.join();
    EXPECT_EQ(FlipFunctions[0], marker);
    FlipFunctions[0] = bound;
}
