/*
 * Checks how finished games in a saved game database reach the play log, and how counting differs
 * from adding. Self-play supplies real games, some are stored a second time with their moves cut
 * short, and the database is saved to a temporary file. The log then reads that file back, and its
 * records are replayed or its counters compared. Error codes and output counts are checked for
 * missing files too.
 */
#include "game/learning/PlayLogDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/database/GameDatabase.h"
#include "game/document/PlayLog.h"
#include "game/learning/SelfPlay.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiEngine.h"

namespace {

// Prepares the engine state that self-play needs: board tables, engine startup, profile 0 and its
// tables, and the search hash, with the profile reset before its tables are rebuilt. The directory
// carries the running test's name, so tests of this fixture don't share files, and it is deleted
// with its contents afterwards.
class PlayLogDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        CReversiBoard::InitTables();
        EngineStartup(nullptr, u"", nullptr);
        ResetEvalProfile(0);
        RebuildEvalTables(0);
        ResizeSearchHash(16);
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("playlogdb-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Widens the path byte by byte, which is right for ASCII paths only.
    std::u16string File(const char* name) const {
        const std::string s = (dir_ / name).string();
        return std::u16string(s.begin(), s.end());
    }
    std::filesystem::path dir_;
};

// Two finished self-play games and one cut after six moves.
TEST_F(PlayLogDatabaseTest, OnlyFinishedGamesAreGatheredWithTheirResults) {
    auto db = std::make_unique<CGameDatabase>();
    int results[2] = {};
    for (int i = 0; i < 2; ++i) {
        SelfPlaySettings s;
        s.depth = 2;
        s.exact = 10;
        SelfPlayGame g;
        ASSERT_TRUE(PlaySelfPlayGame(s, 100 + i, g));
        results[i] = g.result;
        BoardCells start;
        uint8_t first = 0;
        MoveList moves;
        ASSERT_TRUE(CGameDatabase::GameRecordToCells(g.record, &start, &first, moves));
        ASSERT_TRUE(db->AddGameFromMoves(0, "a", "b", nullptr, 1, moves, ""));
        if (i == 0) {
            // The end mark at index 6 keeps moves 0 to 5. The whole game was added just before, so
            // the same list can be shortened in place.
            moves[6] = kMoveListEnd;
            ASSERT_TRUE(db->AddGameFromMoves(0, "a", "b", nullptr, 1, moves, "cut"));
        }
    }
    ASSERT_EQ(db->GameCount(), 3);
    ASSERT_TRUE(db->Save(File("games.zkd").c_str(), nullptr, nullptr, 0, 100, nullptr));

    CPlayLog log;
    int32_t error = 0;
    ASSERT_TRUE(AddDatabaseFile(log, File("games.zkd").c_str(), nullptr, nullptr, &error));
    // Three games were saved, but the cut one yields no record, and the two others keep their
    // order.
    ASSERT_EQ(log.RecordCount(), 2);
    // A finished game ends at its last move on a finished board.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(log.Record(i).result, results[i]);
        int32_t result = 0;
        EXPECT_EQ(log.StartReplay(0, i, &result), 0);
        int m = 0;
        while (m >= 0) m = log.ReplayNextMove(0);
        BoardCells end;
        log.Board(0).GetCells(end);
        // The result stored in the record must agree with the discs left on the replayed board.
        EXPECT_EQ(FinalDiscDifference(end), results[i]);
    }
    int32_t count = 0;
    EXPECT_TRUE(CountDatabaseGames(File("games.zkd").c_str(), nullptr, nullptr, &count, &error));
    EXPECT_EQ(count, 2);
}

TEST_F(PlayLogDatabaseTest, AMissingFileIsReportedAndAddsNothing) {
    CPlayLog log;
    int32_t error = 0;
    EXPECT_FALSE(AddDatabaseFile(log, File("none.zkd").c_str(), nullptr, nullptr, &error));
    EXPECT_EQ(error, -1);
    EXPECT_EQ(log.RecordCount(), 0);
    // A value other than 0, to show that a failed count writes its output.
    int32_t count = 5;
    EXPECT_FALSE(CountDatabaseGames(File("none.zkd").c_str(), nullptr, nullptr, &count, &error));
    EXPECT_EQ(count, 0);
}

// Counting a file's games raises the record count without records behind it: a
// replay of such an index finds nothing. Both paths and the error of a failed
// load are kept, and a failed count gives the record count so far.
TEST_F(PlayLogDatabaseTest, LoadDatabaseCountsWithoutRecordsAndKeepsPathsAndError) {
    auto db = std::make_unique<CGameDatabase>();
    SelfPlaySettings s;
    s.depth = 2;
    s.exact = 10;
    SelfPlayGame g;
    ASSERT_TRUE(PlaySelfPlayGame(s, 7, g));
    BoardCells start;
    uint8_t first = 0;
    MoveList moves;
    ASSERT_TRUE(CGameDatabase::GameRecordToCells(g.record, &start, &first, moves));
    ASSERT_TRUE(db->AddGameFromMoves(0, "a", "b", nullptr, 1, moves, ""));
    // Leaves four moves, so the file holds one finished game and one that must not be counted.
    moves[4] = kMoveListEnd;
    ASSERT_TRUE(db->AddGameFromMoves(0, "a", "b", nullptr, 1, moves, "cut"));
    ASSERT_TRUE(db->Save(File("games.zkd").c_str(), nullptr, nullptr, 0, 100, nullptr));

    CPlayLog log;
    ASSERT_TRUE(log.AddDatabaseFile(File("games.zkd").c_str(), nullptr, nullptr));
    ASSERT_EQ(log.RecordCount(), 1);
    // An impossible count, so that a value left untouched would be noticed.
    int32_t count = -5;
    ASSERT_TRUE(log.LoadDatabase(File("games.zkd").c_str(), nullptr, File("games.zkc").c_str(), &count));
    EXPECT_EQ(count, 1) << "the finished games of this file";
    // One record added earlier plus one game counted now gives 2, while the records held stay at
    // 1. Index 1 is therefore within the record count but cannot be replayed.
    EXPECT_EQ(log.RecordCount(), 2) << "added to the record count";
    EXPECT_EQ(log.HeldRecords(), 1);
    EXPECT_EQ(log.DatabasePath(), File("games.zkd"));
    EXPECT_EQ(log.ConditionsPath(), File("games.zkc"));
    EXPECT_EQ(log.Error(), 0);
    int32_t result = 0;
    EXPECT_EQ(log.StartReplay(0, 0, &result), 0) << "the held record replays";
    EXPECT_EQ(log.StartReplay(0, 1, &result), -1) << "a counted game has no record";

    count = -5;
    // The new paths are stored although the load fails, and the null conditions path clears the
    // one kept from the previous call.
    EXPECT_FALSE(log.LoadDatabase(File("none.zkd").c_str(), nullptr, nullptr, &count));
    EXPECT_EQ(count, 2) << "the record count on failure";
    EXPECT_EQ(log.Error(), -1);
    EXPECT_EQ(log.DatabasePath(), File("none.zkd"));
    EXPECT_TRUE(log.ConditionsPath().empty());
    EXPECT_EQ(log.RecordCount(), 2);

    // Paths of 400 characters are cut to 259 when kept, on a failed load as well.
    const std::u16string longPath(400, u'x');
    EXPECT_FALSE(log.LoadDatabase(longPath.c_str(), nullptr, longPath.c_str(), &count));
    EXPECT_EQ(log.DatabasePath().size(), 259u);
    EXPECT_EQ(log.ConditionsPath().size(), 259u);

    // Clearing also drops the counted games that have no record behind them.
    log.ClearRecords();
    EXPECT_EQ(log.RecordCount(), 0);
}

} // namespace
