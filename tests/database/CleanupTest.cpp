/*
 * Tests the clean-up of a game database: sorting, removal of duplicates by whole entry or by
 * record alone, and remarks on games of the same shape. The helpers give a game a chosen
 * calculation score, because that score decides which of several equal games survives; the date or
 * the score then tells which one did. Turned boards count as equal for records and shapes, but not
 * for whole entries.
 */
#include "DbTestSupport.h"

#include "game/database/DatabaseCleanup.h"
#include "platform/base/CodePage.h"

#include <gtest/gtest.h>

using dbtest::Moves;

namespace {

// The levels build up, so score 3 also sets the fields of 1 and 2, and CalcInfoScore reads the
// same number back. Clearing first keeps data from an earlier step out of the level.
void SetScore(GameEntry& e, int score) {
    CGameDatabase::ClearCalcInfo(e);
    if (score >= 1) e.BestValueEmpties = 10;
    if (score >= 2) e.ExactEndEmpties = 10;
    if (score >= 3) e.GradeInfo |= CALCFLAG_GRADED;
    if (score >= 4) e.GradeInfo |= CALCFLAG_COMPLETED;
}

int32_t AddGame(CGameDatabase& db, const MoveList& m, int32_t date, int score, const char* remark = "r") {
    const int32_t ok = db.AddGameFromMoves(date, "a", "b", nullptr, COLOR_BLACK, m, remark);
    if (ok) SetScore(*db.Game(db.GameCount() - 1), score);
    return ok;
}

} // namespace

TEST(Cleanup, EntryOrder) {
    CGameDatabase db;
    db.AddGameFromMoves(5, "b", "x", nullptr, COLOR_BLACK, Moves({"F5"}), "r");
    db.AddGameFromMoves(5, "a", "x", nullptr, COLOR_BLACK, Moves({"F5"}), "r");
    db.AddGameFromMoves(1, "z", "x", nullptr, COLOR_BLACK, Moves({"F5"}), "r");
    db.AddGameFromMoves(5, "a", "x", nullptr, COLOR_BLACK, Moves({"D3"}), "r");
    SortGameEntries(db);
    // Date decides first, then the black player's name by its text: b was added before a, yet
    // sorts after it.
    EXPECT_EQ(db.NameText(db.Game(0)->BlackPlayer), "z");
    EXPECT_EQ(db.NameText(db.Game(1)->BlackPlayer), "a");
    EXPECT_EQ(db.Game(1)->Record[19], 0x81); // 0x81 on D3 sorts before the F5 game's 255 there
    EXPECT_EQ(db.NameText(db.Game(3)->BlackPlayer), "b");
}

TEST(Cleanup, WholeEntryKeepsTheHighestScoreOfARun) {
    CGameDatabase db;
    for (int score : {0, 2, 1}) AddGame(db, Moves({"F5", "D6"}), 7, score);
    AddGame(db, Moves({"F5", "F6"}), 7, 0);
    EXPECT_EQ(RemoveDuplicates(db, true, false, nullptr, nullptr), 2);
    ASSERT_EQ(db.GameCount(), 2);
    int best = -1;
    // Square 43 is D6; the value 2 is the second move, with bit 7 clear because white played it.
    for (int n = 0; n < 2; ++n)
        if (db.Game(n)->Record[43] == 2) best = CalcInfoScore(*db.Game(n));
    EXPECT_EQ(best, 2);
    EXPECT_EQ(db.Name(db.FindName(0, "a"))->RefCount, 2);
}

TEST(Cleanup, MirroredGamesAreDuplicatesOnlyByRecord) {
    for (bool whole : {true, false}) {
        CGameDatabase db;
        AddGame(db, Moves({"F5", "D6"}), 7, 0);
        // Column and row change places: F5 becomes E6 and D6 becomes F4.
        AddGame(db, Moves({"E6", "F4"}), 7, 0); // the same game turned
        EXPECT_EQ(RemoveDuplicates(db, whole, false, nullptr, nullptr), whole ? 0 : 1) << whole;
    }
}

// The higher score wins whatever the flag says; the flag only settles ties, and it names the game
// to delete. In the last two rows it points at the game that must stay, so asking the flag before
// the score would fail them.
TEST(Cleanup, RecordModeTiesFollowTheNewerFirstFlag) {
    struct Row {
        const char* name;
        int olderScore, newerScore;
        bool newerFirst;
        int32_t keptDate;
    } rows[] = {
        {"tie, flag off: the older goes", 1, 1, false, 20},
        {"tie, flag on: the newer goes", 1, 1, true, 10},
        {"newer scores higher: the older goes", 0, 2, true, 20},
        {"older scores higher: the newer goes", 2, 0, false, 10},
    };
    for (const auto& r : rows) {
        CGameDatabase db;
        AddGame(db, Moves({"F5", "D6"}), 20, r.newerScore);
        AddGame(db, Moves({"F5", "D6"}), 10, r.olderScore);
        EXPECT_EQ(RemoveDuplicates(db, false, r.newerFirst, nullptr, nullptr), 1) << r.name;
        ASSERT_EQ(db.GameCount(), 1);
        EXPECT_EQ(db.Game(0)->Date, r.keptDate) << r.name;
    }
}

TEST(Cleanup, EveryRunMemberIsWeighedAgainstTheSurvivor) {
    // Oldest first: scores 3, 0, 0. Pairwise comparison would drop the oldest game
    // (a tie of the two newer ones decides after it fell); the survivor rule keeps it.
    CGameDatabase db;
    AddGame(db, Moves({"F5", "D6", "C3"}), 10, 3);
    AddGame(db, Moves({"F5", "D6", "C3"}), 20, 0);
    AddGame(db, Moves({"F5", "D6", "C3"}), 30, 0);
    AddGame(db, Moves({"F5", "D6", "C5"}), 40, 0);
    AddGame(db, Moves({"F5", "D6", "C5"}), 50, 1);
    // Two go from the C3 run and one from the C5 run, where the score of 1 at date 50 beats the 0
    // at date 40.
    EXPECT_EQ(RemoveDuplicates(db, false, false, nullptr, nullptr), 3);
    ASSERT_EQ(db.GameCount(), 2);
    EXPECT_EQ(db.Game(0)->Date, 10);
    EXPECT_EQ(db.Game(1)->Date, 50);
    // A stop before the scan deletes nothing.
    CGameDatabase other;
    AddGame(other, Moves({"F5"}), 1, 0);
    AddGame(other, Moves({"F5"}), 2, 0);
    StopFlag stop{1};
    EXPECT_EQ(RemoveDuplicates(other, false, false, nullptr, &stop), 0);
    EXPECT_EQ(other.GameCount(), 2);
}

// The clean-up of a database that the window's list reads: the list can be read
// while the duplicates are looked for, and the result is that of the plain
// clean-up in both modes.
TEST(Cleanup, SharedCleanUpLeavesTheDatabaseReadableWhileItLooks) {
    for (bool whole : {true, false}) {
        CGameDatabase plain, shared;
        for (CGameDatabase* db : {&plain, &shared}) {
            // Opening and date repeat every 14 games, so games 0, 14 and 28 are equal whole
            // entries with scores 0, 2 and 1. In record mode the dates no longer keep games apart,
            // and the two runs grow to 20 games.
            for (int i = 0; i < 40; ++i) AddGame(*db, Moves({"F5", i % 2 ? "D6" : "F6", "C3"}), 100 - i % 7, i % 3);
            AddGame(*db, Moves({"E6", "F4"}), 5, 0);
        }
        const int32_t count = shared.GameCount();
        int reads = 0, refused = 0;
        DbProgress progress([&](int32_t) {
            // Tried rather than waited for: the callback runs inside the clean-up, where waiting
            // for a lock it held could hang. A failed try is counted and fails the test at the
            // end.
            auto lock = shared.TryLockForReading();
            (lock.owns_lock() && shared.GameCount() == count ? reads : refused) += 1;
        });
        const int32_t expected = RemoveDuplicates(plain, whole, false, nullptr, nullptr);
        EXPECT_EQ(RemoveDuplicatesShared(shared, whole, false, &progress, nullptr), expected) << whole;
        EXPECT_GT(reads, 0) << whole;
        EXPECT_EQ(refused, 0) << whole;
        ASSERT_EQ(shared.GameCount(), plain.GameCount()) << whole;
        for (int32_t n = 0; n < plain.GameCount(); ++n) {
            EXPECT_EQ(shared.Game(n)->Date, plain.Game(n)->Date) << whole << " " << n;
            EXPECT_TRUE(shared.Game(n)->Record == plain.Game(n)->Record) << whole << " " << n;
            EXPECT_EQ(CalcInfoScore(*shared.Game(n)), CalcInfoScore(*plain.Game(n))) << whole << " " << n;
        }
    }
}

TEST(Cleanup, ShapesUseOneSymmetryForTheWholeBoard) {
    CGameDatabase db;
    AddGame(db, Moves({"F5", "D6"}), 0, 0);
    AddGame(db, Moves({"E6", "F4"}), 0, 0); // transposed
    AddGame(db, Moves({"F5", "F4"}), 0, 0); // F5 matches directly, D6 only transposed
    AddGame(db, Moves({"F5", "D6"}), 0, 0);
    const GameEntry &a = *db.Game(0), &turned = *db.Game(1), &mixed = *db.Game(2), &same = *db.Game(3);
    // 1 means equal as they stand, 2 equal after transposing, -1 no match. The first argument is
    // how many moves to compare.
    EXPECT_EQ(CompareShapes(2, a, same), 1);
    EXPECT_EQ(CompareShapes(2, a, turned), 2);
    EXPECT_EQ(CompareShapes(2, a, mixed), -1);
    EXPECT_EQ(CompareShapes(1, a, mixed), 1); // only the first move compared
    EXPECT_EQ(CompareShapes(0, a, mixed), 1); // only the start squares
}

TEST(Cleanup, SameShapeRemarksWithNumbering) {
    CGameDatabase db;
    AddGame(db, Moves({"F5", "D6", "C3"}), 0, 0, "A");
    AddGame(db, Moves({"F5", "D6", "C3"}), 0, 0, "B");
    AddGame(db, Moves({"F5", "F6", "E6"}), 0, 0, "C");
    AddGame(db, Moves({"E6", "F4", "C3"}), 0, 0, "D");
    SameShapeOptions o;
    o.numbering = true;
    o.clearRemarks = true;
    const auto codes = CheckSameShapes(db, {0, 1, 2}, o, nullptr, nullptr);
    // The codes fit four times the list position of a group's first game, plus 0 for an equal
    // game, 1 for a turned one or 2 for that first game itself; -1 is a game without a match.
    // Below, game 3 at position 1 gets 4 + 2 = 6 and game 0 gets 4 + 1 = 5.
    EXPECT_EQ(codes, (std::vector<int32_t>{2, 0, -1}));
    auto text = [&](int n) { return platform::AnsiToUtf16(db.NameText(db.Game(n)->Remark)); };
    EXPECT_EQ(text(0), u"No001 同系あり");
    EXPECT_EQ(text(1), u"No002 一致対局No001");
    EXPECT_EQ(text(2), u"No003");
    EXPECT_EQ(db.FindName(1, "A"), 0u); // released
    SameShapeOptions plain;
    const auto codes2 = CheckSameShapes(db, {2, 3, 0}, plain, nullptr, nullptr);
    EXPECT_EQ(codes2, (std::vector<int32_t>{-1, 6, 5}));
    EXPECT_EQ(text(0), u"No001 同系あり対称対局");
}

TEST(Cleanup, LongBaseRemarkLosesTheTag) {
    CGameDatabase db;
    // The bound works out at 31 bytes: this remark fills it, and the one of 30 below leaves a
    // single byte, too little for a double-byte character.
    const std::string base(31, 'x');
    AddGame(db, Moves({"F5"}), 0, 0, base.c_str());
    AddGame(db, Moves({"F5"}), 0, 0, base.c_str());
    SameShapeOptions o;
    CheckSameShapes(db, {0, 1}, o, nullptr, nullptr);
    EXPECT_EQ(db.NameText(db.Game(0)->Remark), base);
    // A double-byte tag is never split.
    const std::string base30(30, 'y');
    AddGame(db, Moves({"F5"}), 0, 0, base30.c_str());
    AddGame(db, Moves({"F5"}), 0, 0, base30.c_str());
    CheckSameShapes(db, {2, 3}, o, nullptr, nullptr);
    EXPECT_EQ(db.NameText(db.Game(2)->Remark), base30);
}
