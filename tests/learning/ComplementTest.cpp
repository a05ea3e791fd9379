/*
 * Checks how CEvalStudy finds the pattern indices that no gathered game covers and plays one game
 * for each into a database. The fixture cuts profile 0 down to three indices, so the corner
 * positions a test gathers decide the number of games: none for A1 empty and A1 black, two for A1
 * empty alone, three without data. Results are read back from the log, the database and the
 * optional counters. The fixed opening and the play-out of a search reply are tested directly,
 * without a run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/database/GameDatabase.h"
#include "game/learning/EvalStudy.h"
#include "platform/base/CodePage.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchRecords.h"

namespace {

// Profile 0 with a single one-square pattern on A1 (indices: empty, black,
// white) over one stage, so the coverage of every index is easy to arrange.
void CornerProfile() {
    ResetEvalProfile(0);
    ResetEvalProfile(1);
    EvalProfile& p = g_EvalProfiles[0];
    // This has to come before patternCount is lowered to 1, since the loop needs the old count to
    // reach the patterns being dropped and free their arrays.
    for (int i = 1; i < p.patternCount; ++i) {
        p.patterns[i].squares.reset();
        p.patterns[i].weights.reset();
    }
    p.patternCount = 1;
    PatternDef& d = p.patterns[0];
    SetFieldText(d.name, u"Corner");
    d.squareCount = 1;
    d.mirrorPairs = 0;
    d.instanceCount = 1;
    d.stateCount = 3;
    d.stageCount = 1;
    d.stageFrom[0] = 0;
    d.stageTo[0] = 59;
    d.squares.reset(new uint8_t[1]{0});
    // One weight for each of the 3 states in the single stage, set to zero by the trailing
    // parentheses.
    d.weights.reset(new int16_t[3]());
    ASSERT_TRUE(RebuildEvalTables(0));
    ASSERT_TRUE(RebuildEvalTables(1));
}

// A "game" of one position: the start position with A1 set as given.
GameRecord PositionWithCorner(uint8_t corner) {
    // The record holds start discs and no moves. A corner that is neither black nor white leaves
    // A1 marked as never played, which counts as index 0.
    GameRecord r;
    std::memset(r.square, kRecordNeverPlayed, sizeof r.square);
    r[27] = r[36] = kRecordInitialWhite;
    r[28] = r[35] = kRecordInitialBlack;
    if (corner == COLOR_BLACK)
        r[0] = kRecordInitialBlack;
    else if (corner == COLOR_WHITE)
        r[0] = kRecordInitialWhite;
    return r;
}

class ComplementTest : public ::testing::Test {
protected:
    // The small profile is in place before the study is set up, and the search master runs until
    // TearDown stops it. The log callback keeps the texts in order and drops the colour, so tests
    // can address messages by position.
    void SetUp() override {
        CReversiBoard::InitTables();
        EngineStartup(nullptr, u"", nullptr);
        ResizeSearchHash(32);
        CornerProfile();
        master_.Start(nullptr, 2, 0);
        ASSERT_TRUE(study_.Setup(2));
        study_.SetLog([this](StudyLogColour, const std::string& t) { log_.push_back(t); });
    }
    void TearDown() override { master_.Stop(); }

    CSearchMaster master_;
    CEvalStudy study_;
    std::vector<std::string> log_;
    // Held by pointer so that a test with several runs can swap in an empty database for each.
    std::unique_ptr<CGameDatabase> db_ = std::make_unique<CGameDatabase>();
};

TEST_F(ComplementTest, TheFixedOpeningReachesTwentyEightDiscsWithBlackToMove) {
    BoardCells cells;
    int side = 0;
    CEvalStudy::ComplementOpening(cells, side);
    int black = 0, white = 0;
    for (int i = 0; i < 64; ++i) {
        black += cells[i] == COLOR_BLACK;
        white += cells[i] == COLOR_WHITE;
    }
    // The 4 start discs and 24 moves make 28; as 24 is even, Black is to move again if nobody
    // passed.
    EXPECT_EQ(black, 13);
    EXPECT_EQ(white, 15);
    EXPECT_EQ(side, COLOR_BLACK);
}

// The play-out plays the whole line of an exact solve (search kind 104 in the
// reply's code; its kind is that of every best-move reply) and only the best move
// of any other search.
TEST_F(ComplementTest, AnExactSolvesLineIsPlayedWholeAndOtherRepliesGiveOneMove) {
    struct Row {
        const char* name;
        int code;
        int count;
        std::vector<uint8_t> line;
        int played;
    } rows[] = {
        {"exact solve", SEARCHKIND_EXACT, 1, {37, 43, 18}, 3},
        {"exact solve with a move that is not legal there", SEARCHKIND_EXACT, 1, {37, 0, 43, 18}, 3},
        {"lookahead of 8 moves", 8, 1, {37, 43, 18}, 1},
        {"win/loss/draw solve", SEARCHKIND_WLD, 1, {37, 43, 18}, 1},
        {"no candidate", SEARCHKIND_EXACT, 0, {37, 43, 18}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CReversiEngine engine;
        engine.SetStartPosition();
        SearchResult reply{};
        reply.kind = SEARCH_BEST_MOVE;
        reply.code = r.code;
        reply.count = r.count;
        reply.squares[0] = r.line[0];
        // The end mark fills the whole line first, so the copied moves are terminated wherever
        // they stop.
        std::memset(reply.lines[0], kMoveListEnd, sizeof reply.lines[0]);
        std::copy(r.line.begin(), r.line.end(), reply.lines[0]);
        // In the second row square 0 is skipped and the moves after it are still played, giving 3
        // and not 1. With a count of 0 nothing is played, even though the line is filled.
        EXPECT_EQ(CEvalStudy::PlayComplementReply(engine, reply), r.played);
        BoardCells start;
        int first = 0, black = 0, white = 0, count = 0;
        MoveList moves;
        ASSERT_GE(engine.GetGameState(&start, &first, &moves, &black, &white, &count), 0);
        // The return value is checked against the engine's own move list, so a move that was
        // counted but not played would show up.
        int n = 0;
        while (n < 64 && moves[static_cast<size_t>(n)] != kMoveListEnd) ++n;
        EXPECT_EQ(n, r.played) << "moves in the game";
    }
}

TEST_F(ComplementTest, FullCoverageMakesNoGame) {
    CPlayLog data;
    // A1 empty and A1 black; white counts through the colour twin.
    const auto gather = [](CPlayLog& d) {
        return d.AddGame(0, PositionWithCorner(0)) && d.AddGame(0, PositionWithCorner(COLOR_BLACK));
    };
    // Starting at -1 shows that the run writes both counters even when the answer is zero.
    int made = -1, missing = -1;
    EXPECT_EQ(study_.RunComplement(data, gather, *db_, &made, &missing), CEvalStudy::Outcome::Completed);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(db_->GameCount(), 0);
    ASSERT_GE(log_.size(), 3u);
    EXPECT_EQ(log_[1], "補完データ作成 0件");
}

// The owner counts the database again once the games are made, before the count
// is logged; a stop during the coverage pass makes no games and skips the count.
TEST_F(ComplementTest, TheDatabaseIsCountedAgainOnlyAfterTheGamesAreMade) {
    struct Row {
        const char* name;
        bool stopInCoverage;
        std::vector<std::string> logAtCount; // empty: no count
    } rows[] = {
        {"completed", false, {"補完データ作成開始"}},
        {"stopped in the coverage pass", true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        log_.clear();
        db_ = std::make_unique<CGameDatabase>();
        std::vector<std::vector<std::string>> counts;
        int gamesAtCount = -1;
        // Copies the log and the game count at the moment of the call, which is what proves the
        // order: games first, then this callback, then the log line with the count. It captures
        // locals of this pass by reference, so every pass installs its own before running.
        study_.SetComplementMade([&] {
            counts.push_back(log_);
            gamesAtCount = db_->GameCount();
        });
        CPlayLog data;
        const auto gather = [&](CPlayLog& d) {
            // The stop is requested while the data is still being gathered, yet gathering itself
            // succeeds, so the run must end as Stopped and not as a failed gathering.
            if (r.stopInCoverage) study_.JobState() = STUDY_STOP_REQUESTED;
            return d.AddGame(0, PositionWithCorner(0));
        };
        const auto outcome = study_.RunComplement(data, gather, *db_);
        EXPECT_EQ(outcome, r.stopInCoverage ? CEvalStudy::Outcome::Stopped : CEvalStudy::Outcome::Completed);
        if (r.stopInCoverage) {
            EXPECT_TRUE(counts.empty());
            EXPECT_EQ(log_, (std::vector<std::string>{"補完データ作成開始", "補完データ作成終了"}));
        } else {
            ASSERT_EQ(counts.size(), 1u);
            EXPECT_EQ(counts[0], r.logAtCount) << "counted before the count of games is logged";
            // Only A1 empty is covered, and swapping colours leaves an empty square empty. Black
            // and white therefore both stay missing and get a game each.
            EXPECT_EQ(gamesAtCount, 2) << "with the games made";
            ASSERT_EQ(log_.size(), 3u);
            EXPECT_EQ(log_[1], "補完データ作成 2件");
        }
        // Clears the state so that a stop requested in one row cannot reach a later run.
        study_.JobState() = STUDY_IDLE;
    }
    // The last callback refers to variables that went out of scope with the loop, so it must not
    // stay installed.
    study_.SetComplementMade(nullptr);
}

TEST_F(ComplementTest, EachMissingIndexGetsOneFinishedGameFromItsForcedPosition) {
    CPlayLog data;
    int made = -1, missing = -1;
    // Without a gather callback there is no data, so all three indices count as missing.
    EXPECT_EQ(study_.RunComplement(data, nullptr, *db_, &made, &missing), CEvalStudy::Outcome::Completed);
    EXPECT_EQ(missing, 3);
    EXPECT_EQ(made, 3);
    ASSERT_EQ(db_->GameCount(), 3);
    std::vector<int> corners;
    for (int n = 0; n < 3; ++n) {
        const GameEntry* e = db_->Game(n);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->Flags & GAMEFLAG_GAME_OVER);
        EXPECT_EQ(db_->NameText(e->BlackPlayer), "Pattern Corner");
        EXPECT_EQ(db_->NameText(e->Remark), platform::Utf16ToAnsi(u"補完データ"));
        // A corner byte holds the move number in its low six bits and black in 0x80. A number
        // other than 0 means the corner was filled during play, so the game began with A1 empty
        // and belongs to index 0.
        const uint8_t a1 = e->Record[0];
        // The forced corner is part of the start position (move number 0).
        corners.push_back(a1 == kRecordNeverPlayed || (a1 & 0x3F) != 0 ? 0 : (a1 & 0x80) ? COLOR_BLACK : COLOR_WHITE);
        const std::string index = db_->NameText(e->WhitePlayer);
        EXPECT_EQ(index, "Index " + std::to_string(corners.back() == 0 ? 0 : corners.back()));
    }
    // Sorted because the test fixes which indices get a game, not the order of the games.
    std::sort(corners.begin(), corners.end());
    EXPECT_EQ(corners, (std::vector<int>{0, COLOR_BLACK, COLOR_WHITE}));
}

} // namespace
