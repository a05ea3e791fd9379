/*
 * Plays short seeded self-play games and replays them through the play log, to show that a record
 * leads to a finished board whose disc difference equals the stated result. The scoring rule
 * behind that result is then tested alone on hand-filled boards.
 */
#include "game/learning/SelfPlay.h"

#include <gtest/gtest.h>

#include "game/document/PlayLog.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiEngine.h"

namespace {

TEST(SelfPlayTest, GamesReplayToTheirEndAndCarryTheFinalResult) {
    CReversiBoard::InitTables();
    EngineStartup(nullptr, u"", nullptr);
    ResetEvalProfile(0);
    RebuildEvalTables(0);
    ResizeSearchHash(16);
    CPlayLog log;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        SelfPlaySettings s;
        s.depth = 2;
        s.exact = 10;
        SelfPlayGame g;
        ASSERT_TRUE(PlaySelfPlayGame(s, seed, g));
        ASSERT_TRUE(log.AddGame(g.result, g.record));
        // The game just added is the last record.
        const int index = log.RecordCount() - 1;
        int m = log.StartReplay(0, index, nullptr);
        EXPECT_EQ(m, 0);
        // Keeps the last valid move number, since the loop ends by overwriting m with a negative
        // one.
        int last = m;
        while ((m = log.ReplayNextMove(0)) >= 0) last = m;
        BoardCells end;
        log.Board(0).GetCells(end);
        EXPECT_EQ(FinalDiscDifference(end), g.result);
        // Either the board is full or neither side can move.
        uint64_t black, white;
        CellsToBitboards(end, black, white);
        uint8_t moves[64];
        // Sixty moves fill the board, as four discs stand at the start. Otherwise both sides,
        // tried by swapping the bitboards, must have no move.
        EXPECT_TRUE(last == 60 || (GetMoveList(moves, &black, &white) == 0 && GetMoveList(moves, &white, &black) == 0));
    }
}

// The winner's margin grows by the empties: 40 to 20 leaves 4, so 20 + 4 = 24, and 10 to 30 leaves
// 24, so -20 - 24 = -44. A draw stays 0 despite its 4 empties.
TEST(SelfPlayTest, EmptiesCountForTheWinner) {
    struct Case {
        const char* name;
        int black, white, expected;
    } cases[] = {{"black wins with 4 empties", 40, 20, 24}, {"white wins", 10, 30, -44}, {"draw", 30, 30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardCells cells{};
        for (int i = 0; i < c.black; ++i) cells[i] = COLOR_BLACK;
        for (int i = 0; i < c.white; ++i) cells[c.black + i] = COLOR_WHITE;
        EXPECT_EQ(FinalDiscDifference(cells), c.expected);
    }
}

} // namespace
