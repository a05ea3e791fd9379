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
            moves[6] = kMoveListEnd;
            ASSERT_TRUE(db->AddGameFromMoves(0, "a", "b", nullptr, 1, moves, "cut"));
        }
    }
    ASSERT_EQ(db->GameCount(), 3);
    ASSERT_TRUE(db->Save(File("games.zkd").c_str(), nullptr, nullptr, 0, 100, nullptr));

    CPlayLog log;
    int32_t error = 0;
    ASSERT_TRUE(AddDatabaseFile(log, File("games.zkd").c_str(), nullptr, nullptr, &error));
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
    int32_t count = 5;
    EXPECT_FALSE(CountDatabaseGames(File("none.zkd").c_str(), nullptr, nullptr, &count, &error));
    EXPECT_EQ(count, 0);
}

} // namespace
