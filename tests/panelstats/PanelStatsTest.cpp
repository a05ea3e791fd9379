// Candidate statistics counted over a small database of known games.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "game/database/GameDatabase.h"
#include "game/panelstats/PanelStats.h"
#include "shared/engine/ReversiBoard.h"

namespace {

// Numbers the squares row by row from A1 = 0 to H8 = 63: "D3" gives ('3' - '1') * 8 + ('D' - 'A')
// = 19. The name must be a capital letter and a digit, as nothing is checked.
uint8_t Square(const char* name) { return static_cast<uint8_t>((name[1] - '1') * 8 + (name[0] - 'A')); }

MoveList Moves(std::initializer_list<const char*> names) {
    MoveList m;
    // The end mark goes into all 64 entries first, so a short game ends right after its last move.
    std::memset(m.data(), kMoveListEnd, 64);
    int i = 0;
    for (const char* n : names) {
        m[i] = MoveByte(Square(n), i % 2 == 0 ? COLOR_BLACK : COLOR_WHITE);
        ++i;
    }
    return m;
}

// Adds a game, then sets by hand where its result can come from. Without finalResult the entry
// counts as unfinished and only the remark can supply a result. 999 can stand for "none" because
// the stored result is an int8_t, which never gets that high.
void AddGame(CGameDatabase& db, std::initializer_list<const char*> moves, const char* remark, int finalResult = 999) {
    ASSERT_TRUE(db.AddGameFromMoves(20240101, "a", "b", nullptr, COLOR_BLACK, Moves(moves), remark));
    GameEntry* e = db.Game(db.GameCount() - 1);
    e->Flags &= static_cast<uint8_t>(~GAMEFLAG_GAME_OVER);
    if (finalResult != 999) {
        e->Flags |= GAMEFLAG_GAME_OVER;
        e->Result = static_cast<int8_t>(finalResult);
    }
}

// The position after black's D3, white to move, with three candidates.
InfoSlot AfterD3() {
    CReversiBoard::InitTables();
    CReversiBoard board;
    board.SetStartPosition();
    board.PlayMove(Square("D3"), COLOR_BLACK);
    InfoSlot slot;
    board.GetCells(slot.analysis.cells);
    slot.analysis.side = COLOR_WHITE;
    slot.analysis.played = kNoPlayedCandidate;
    slot.analysis.candidateCount = 3;
    // The order fixes the indexes the tests read: statistics 0 belong to C3, 1 to C5 and 2 to E3.
    slot.analysis.squares[0] = Square("C3");
    slot.analysis.squares[1] = Square("C5");
    slot.analysis.squares[2] = Square("E3");
    return slot;
}

// A positive result is a win for black, so a loss for white, who is to move. C5 gets games 1, 3
// and 5: +2, 0 and +4 make two losses and a draw. The turn that takes D3 to F5 in game 5 also
// takes C5 to D6.
class PanelStatsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CReversiBoard::InitTables();
        AddGame(db_, {"D3", "C5", "F6"}, "BookValue: 2.5");    // black +2: a loss for white
        AddGame(db_, {"D3", "C3", "C4"}, "r", -10);            // finished, white wins
        AddGame(db_, {"D3", "C5", "B6"}, "BookValue: -0.750"); // truncates to 0: a draw
        AddGame(db_, {"D3", "E3"}, "no result here");          // counted, no result
        AddGame(db_, {"F5", "D6", "C3"}, "r", 4);              // D3 C5 turned: black wins
        AddGame(db_, {"D3", "C3", "C4"}, "BookValue:");        // a word without a number
        AddGame(db_, {"F5"}, "r", 0);                          // never reaches move 2
    }
    CGameDatabase db_;
};

TEST_F(PanelStatsFixture, CountsPerCandidateForEveryThreadCount) {
    // Seven games against up to 32 threads: the totals must not depend on how the games are split.
    for (int threads : {1, 2, 4, 8, 32}) {
        SCOPED_TRACE(threads);
        CPanelStatistics stats(&db_, nullptr, threads);
        InfoSlot slot = AfterD3();
        stats.AnalyzeCandidates(slot);
        const CandidateStats& s = slot.stats;
        EXPECT_EQ(s.statsDone, 1);
        EXPECT_EQ(s.databaseGames, 7);
        EXPECT_EQ(s.matchedGames, 6);
        EXPECT_EQ(s.gamesPlayed[0], 2) << "C3";
        EXPECT_EQ(s.wins[0], 1);
        EXPECT_EQ(s.draws[0] + s.losses[0], 0);
        EXPECT_EQ(s.gamesPlayed[1], 3) << "C5, one of them played in a turned board";
        EXPECT_EQ(s.wins[1], 0);
        EXPECT_EQ(s.draws[1], 1);
        EXPECT_EQ(s.losses[1], 2);
        EXPECT_EQ(s.gamesPlayed[2], 1) << "E3";
        EXPECT_EQ(s.wins[2] + s.draws[2] + s.losses[2], 0) << "a game without a result counts as played only";
        EXPECT_EQ(s.totalWins, 1);
        EXPECT_EQ(s.totalDraws, 1);
        EXPECT_EQ(s.totalLosses, 2);

        // Kept until the slot is stored again.
        slot.stats.matchedGames = 1234;
        // statsDone is already 1, so this call must leave the slot alone; a new count would put 6
        // back over 1234.
        stats.AnalyzeCandidates(slot);
        EXPECT_EQ(slot.stats.matchedGames, 1234);
    }
}

TEST_F(PanelStatsFixture, ListTextsFromTheDatabase) {
    CPanelStatistics stats(&db_, nullptr, 3);
    InfoSlot slot = AfterD3();
    // Nothing was counted beforehand; the numbers come through stats. C5 has 3 of the 6 matched
    // games, so 50.0. C3 has 1 win in 1 game with a result, so 100 although it was played twice.
    // E3 has no result to divide by.
    EXPECT_EQ(candlist::StatisticText(slot, candlist::kStatRatio, 1, &stats), u"50.0");
    EXPECT_EQ(candlist::StatisticText(slot, candlist::kStatWinRate, 0, &stats), u"100");
    EXPECT_EQ(candlist::StatisticText(slot, candlist::kStatWinRate, 2, &stats), u"----");
}

TEST(PanelStats, EmptyDatabaseAndFullBoard) {
    CGameDatabase empty;
    CPanelStatistics stats(&empty, nullptr, 4);
    InfoSlot slot = AfterD3();
    // A leftover count has to be cleared even when there is no game to count.
    slot.stats.gamesPlayed[0] = 7;
    stats.AnalyzeCandidates(slot);
    EXPECT_EQ(slot.stats.statsDone, 1);
    EXPECT_EQ(slot.stats.gamesPlayed[0], 0);
    EXPECT_EQ(slot.stats.matchedGames, 0);
    EXPECT_EQ(candlist::StatisticText(slot, candlist::kStatRatio, 0, &stats), u"----");
    EXPECT_EQ(candlist::StatisticText(slot, candlist::kStatWinRate, 0, &stats), u"----");

    InfoSlot full = AfterD3();
    for (int s = 0; s < 64; ++s) full.analysis.cells[s] = COLOR_BLACK;
    stats.AnalyzeCandidates(full);
    EXPECT_EQ(full.stats.statsDone, 0) << "a position without empty squares stays not done";
}

TEST(PanelStats, WorkerRanges) {
    struct Row {
        const char* name;
        int32_t games, threads;
        std::string ranges;
    } rows[] = {
        {"fewer games than threads", 5, 8, "0-4"},
        {"last takes the rest", 10, 4, "0-1 2-3 4-5 6-9"},
        {"even split", 6, 3, "0-1 2-3 4-5"},
        {"one thread", 3, 1, "0-2"},
        {"no games", 0, 4, ""},
    };
    // Ranges include both ends. For 10 games and 4 threads each gets 10 / 4 = 2, and the last also
    // takes the 2 left over: 6-9.
    for (const Row& r : rows) {
        CPanelStatistics::Range out[32];
        const int32_t n = CPanelStatistics::SplitGames(r.games, r.threads, out);
        std::string text;
        for (int32_t i = 0; i < n; ++i)
            text += (i ? " " : "") + std::to_string(out[i].first) + "-" + std::to_string(out[i].last);
        EXPECT_EQ(text, r.ranges) << r.name;
    }
}

TEST(PanelStats, ResultsOfEntries) {
    struct Row {
        const char* name;
        uint8_t flags;
        int8_t result;
        const char* remark;
        bool known;
        int32_t value;
    } rows[] = {
        {"finished game", GAMEFLAG_GAME_OVER, -6, "BookValue: 3", true, -6},
        {"book value", 0, 0, "BookValue: 2.5", true, 2},
        {"book value truncated toward zero", 0, 0, "BookValue: -0.750", true, 0},
        {"other remark", 0, 0, "BookValues: 2", false, 0},
        {"word alone", 0, 0, "BookValue:", false, 0},
        {"no number", 0, 0, "BookValue: abc", false, 0},
        {"empty remark", 0, 0, "", false, 0},
    };
    for (const Row& r : rows) {
        // The finished row shows the stored result winning over the remark: -6, not 3.
        int32_t value = 0;
        EXPECT_EQ(CPanelStatistics::GameResult(r.flags, r.result, r.remark, value), r.known) << r.name;
        if (r.known) {
            EXPECT_EQ(value, r.value) << r.name;
        }
    }
}

} // namespace
