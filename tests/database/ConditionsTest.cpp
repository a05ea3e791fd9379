/*
 * Tests which games a database selects under its Conditions and name filters, how those settings
 * survive a file, and how a position is found in games played in another orientation. A selection
 * test sets fields, fills filters with entries from FindName and then calls RebuildSelection,
 * which leaves the game numbers in Selection. The names have to be in the database before a filter
 * can hold them, so BuildFixture runs first. Its six games differ in date, players, remark and
 * state, so a wrong rule shows up as a wrong list of numbers.
 */
#include "DbTestSupport.h"

#include "shared/datafile/DataFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using dbtest::Moves;

namespace {

// Six games with distinct traits; their numbers are the indexes below.
//  0: date 100, A-B, remark "x", unfinished
//  1: date 200, B-A, remark "y", finished +24
//  2: date 300, A-A, remark "x", finished, best value 10 at 20 empties
//  3: date 400, C-B, remark "z", graded A/B/C, completed
//  4: date 500, B-C, remark "y", special start
//  5: date 600, C-A, remark "x", replaced end, finished -10
void BuildFixture(CGameDatabase& db) {
    // A failed ASSERT leaves only this helper, not the test that called it, and the test goes on
    // with the games added so far.
    ASSERT_EQ(db.AddGameFromMoves(100, "A", "B", nullptr, COLOR_BLACK, Moves({"F5", "D6"}), "x"), 1);
    // 40 to 20 leaves four squares empty; they go to the winner, so the score is 44 - 20 = 24.
    ASSERT_EQ(db.AddGame(200, "B", "A", nullptr, COLOR_BLACK, Moves({"F5"}), 40, 20, 1, "y"), 1);
    ASSERT_EQ(db.AddGame(300, "A", "A", nullptr, COLOR_BLACK, Moves({"F5"}), 33, 31, 1, "x"), 1);
    db.Game(2)->BestValueEmpties = 20;
    db.Game(2)->BestValue = 10;
    ASSERT_EQ(db.AddGameFromMoves(400, "C", "B", nullptr, COLOR_BLACK, Moves({"F5"}), "z"), 1);
    db.Game(3)->GradeInfo = CALCFLAG_GRADED | CALCFLAG_COMPLETED | 8;
    // Two bits per grade, here 0, 1 and 2. The middle one is black's, which is why clearing
    // AllowBlackGrade[1] drops this game.
    db.Game(3)->Grades = (0 << 4) | (1 << 2) | 2;
    BoardCells start{};
    start[27] = start[36] = COLOR_WHITE;
    // Squares 27, 28, 35 and 36 are the usual start; the extra disc on square 0 makes it a special
    // one.
    start[28] = start[35] = start[0] = COLOR_BLACK;
    ASSERT_EQ(db.AddGameFromMoves(500, "B", "C", &start, COLOR_BLACK, Moves({}), "y"), 1);
    ASSERT_EQ(db.AddGame(600, "C", "A", nullptr, COLOR_BLACK, Moves({"F5"}), 27, 37, 1, "x"), 1);
    db.Game(5)->ExactEndEmpties = 12;
    db.Conditions.RegistrationOrder = 1;
}

std::vector<int32_t> Selected(CGameDatabase& db) {
    db.RebuildSelection();
    return db.Selection();
}

} // namespace

TEST(Conditions, TableOfConditionsOverAFixture) {
    using V = std::vector<int32_t>;
    struct Row {
        const char* name;
        std::function<void(CGameDatabase&)> set;
        V want;
    } rows[] = {
        {"no item: everything", [](CGameDatabase&) {}, V{0, 1, 2, 3, 4, 5}},
        {"no item negated: nothing", [](CGameDatabase& db) { db.Conditions.NegateAll = 1; }, V{}},
        {"date range",
         [](CGameDatabase& db) {
             // Both ends count: the games dated exactly 200 and 400 are in the result.
             db.Conditions.UseDate = 1;
             db.Conditions.DateFrom = 200;
             db.Conditions.DateTo = 400;
         },
         V{1, 2, 3}},
        {"black player filter",
         [](CGameDatabase& db) {
             db.Conditions.UseBlackPlayer = 1;
             db.Filter(0).push_back(db.FindName(0, "A"));
         },
         V{0, 2}},
        {"white player filter of two",
         [](CGameDatabase& db) {
             db.Conditions.UseWhitePlayer = 1;
             // Entries of one filter are alternatives, so white may be B or C.
             db.Filter(1).push_back(db.FindName(0, "B"));
             db.Filter(1).push_back(db.FindName(0, "C"));
         },
         V{0, 3, 4}},
        {"remark filter",
         [](CGameDatabase& db) {
             db.Conditions.UseRemark = 1;
             db.Filter(2).push_back(db.FindName(1, "y"));
         },
         V{1, 4}},
        {"score: unfinished never pass",
         [](CGameDatabase& db) {
             db.Conditions.UseScore = 1;
             // The range covers any possible result, so what drops games 0, 3 and 4 is that they
             // have none.
             db.Conditions.ScoreMin = -64;
             db.Conditions.ScoreMax = 64;
         },
         V{1, 2, 5}},
        {"score range",
         [](CGameDatabase& db) {
             db.Conditions.UseScore = 1;
             db.Conditions.ScoreMin = 0;
             db.Conditions.ScoreMax = 30;
         },
         V{1, 2}},
        {"best value needs one", [](CGameDatabase& db) { db.Conditions.UseBestValue = 1; }, V{2}},
        {"grade with every flag still needs grades", [](CGameDatabase& db) { db.Conditions.UseGrade = 1; }, V{3}},
        {"grade flag off",
         [](CGameDatabase& db) {
             db.Conditions.UseGrade = 1;
             db.Conditions.AllowBlackGrade[1] = 0;
         },
         V{}},
        {"special starts only",
         [](CGameDatabase& db) {
             db.Conditions.UseGameState = 1;
             db.Conditions.AllowStandardStart = 0;
         },
         V{4}},
        {"not completed and not replaced",
         [](CGameDatabase& db) {
             // Flags left alone still allow their games. Clearing these three drops game 3 as
             // completed, 5 as replaced, and 0 and 4 as unfinished.
             db.Conditions.UseGameState = 1;
             db.Conditions.AllowCompleted = 0;
             db.Conditions.AllowReplaced = 0;
             db.Conditions.AllowUnfinished = 0;
         },
         V{1, 2}},
        {"OR: date wins whatever the rest",
         [](CGameDatabase& db) {
             // CombineAnd is off, so one matching item is enough: the date brings in game 0, the
             // best value game 2.
             db.Conditions.UseDate = 1;
             db.Conditions.DateFrom = 100;
             db.Conditions.DateTo = 100;
             db.Conditions.UseBestValue = 1;
         },
         V{0, 2}},
        {"AND of date and score",
         [](CGameDatabase& db) {
             db.Conditions.CombineAnd = 1;
             db.Conditions.UseDate = 1;
             db.Conditions.DateFrom = 0;
             // The date passes games 0 to 4 and the score 1, 2 and 5; both pass only 1 and 2.
             db.Conditions.DateTo = 550;
             db.Conditions.UseScore = 1;
         },
         V{1, 2}},
        {"AND negated",
         [](CGameDatabase& db) {
             db.Conditions.CombineAnd = 1;
             // Turns the result round: the score passes 1, 2 and 5, so the other three are
             // selected.
             db.Conditions.NegateAll = 1;
             db.Conditions.UseScore = 1;
         },
         V{0, 3, 4}},
    };
    for (const auto& r : rows) {
        CGameDatabase db;
        BuildFixture(db);
        r.set(db);
        EXPECT_EQ(Selected(db), r.want) << r.name;
    }
}

TEST(Conditions, NewestFirstUnlessRegistrationOrder) {
    CGameDatabase db;
    BuildFixture(db);
    db.Conditions.RegistrationOrder = 0;
    // The fixture's dates rise with its numbers, so number and date order are both reversed here.
    EXPECT_EQ(Selected(db), (std::vector<int32_t>{5, 4, 3, 2, 1, 0}));
}

TEST(Conditions, ResetAndFailureDefaultsDiffer) {
    CGameDatabase db;
    db.Conditions.NegateAll = 1;
    db.ResetConditions();
    EXPECT_EQ(db.Conditions.ExactEmpties, 18);
    EXPECT_EQ(db.Conditions.AllowStandardStart, 1);
    EXPECT_EQ(db.Conditions.DateTo, 0x7FFF816F);
    EXPECT_EQ(db.Conditions.NegateAll, 1); // left alone
    EXPECT_EQ(db.Conditions.MaxListed, 1000);
    dbtest::TempDir dir;
    const auto missing = dir.Wide("missing.zks");
    // A failed load does not keep the old conditions: it writes a set of defaults of its own, with
    // 20 where a reset gives 18 and standard starts switched off.
    EXPECT_EQ(db.LoadConditions(missing.c_str()), 0);
    EXPECT_EQ(db.Conditions.ExactEmpties, 20);
    EXPECT_EQ(db.Conditions.AllowStandardStart, 0);
    EXPECT_EQ(db.Conditions.DateTo, 0x7FFFFFFF);
    EXPECT_EQ(db.Conditions.NegateAll, 0);
}

TEST(Conditions, FileRoundTripAndHostileFiles) {
    dbtest::TempDir dir;
    CGameDatabase db;
    BuildFixture(db);
    db.Conditions.UseWhitePlayer = 1;
    db.Conditions.LookaheadDepth = 12;
    db.Filter(1) = {db.FindName(0, "C"), db.FindName(0, "A")};
    db.Filter(2) = {db.FindName(1, "z")};
    // The magic is searched for in the raw bytes below, which needs an uncompressed file. The
    // default form outlives this test's objects, so Compressed is set right after the save.
    SetDefaultDataFileForm(DataFileForm::Plain);
    const auto path = dir.Wide("c.zks");
    ASSERT_EQ(db.SaveConditions(path.c_str()), 1);
    SetDefaultDataFileForm(DataFileForm::Compressed);
    CGameDatabase back;
    // The file holds positions in the name tables, as the damaged cases show, so the loading
    // database needs the same names in the same order.
    BuildFixture(back);
    ASSERT_EQ(back.LoadConditions(path.c_str()), 1);
    EXPECT_EQ(back.Conditions.LookaheadDepth, 12);
    // Not set by hand before saving: the count comes from the length of the filter.
    EXPECT_EQ(back.Conditions.WhitePlayerFilterCount, 2);
    ASSERT_EQ(back.Filter(1).size(), 2u);
    EXPECT_EQ(back.NameText(back.Filter(1)[0]), "C");
    EXPECT_EQ(back.NameText(back.Filter(2)[0]), "z");

    const auto good = dbtest::ReadBytes(dir.File("c.zks"));
    size_t at = 0;
    for (size_t i = 0; i + 15 < good.size(); ++i)
        if (std::memcmp(&good[i], "ZK_Cond_____100", 15) == 0) {
            at = i;
            break;
        }
    // Zero doubles as not found, so the magic must lie past the start of the file.
    ASSERT_GT(at, 0u);
    auto put32 = [](std::vector<uint8_t>& b, size_t off, int32_t v) { std::memcpy(&b[off], &v, 4); };
    // Offsets count from the magic, which takes 16 bytes: 184 and 188 after it are counts, 192 and
    // 196 name positions. 77 is out of range since the fixture has three players.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"count larger than the table", [&](auto& b) { put32(b, at + 16 + 184, 1000000); }},
        {"negative count", [&](auto& b) { put32(b, at + 16 + 188, -3); }},
        {"position out of range", [&](auto& b) { put32(b, at + 16 + 192, 77); }},
        {"negative position", [&](auto& b) { put32(b, at + 16 + 196, -1); }},
        {"truncated", [&](auto& b) { b.resize(at + 100); }},
        {"wrong magic", [&](auto& b) { b[at] = 'Q'; }},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        c.damage(bytes);
        dbtest::WriteBytes(dir.File("bad.zks"), bytes);
        const auto bad = dir.Wide("bad.zks");
        CGameDatabase other;
        BuildFixture(other);
        EXPECT_EQ(other.LoadConditions(bad.c_str()), 0) << c.name;
        EXPECT_EQ(other.Conditions.ExactEmpties, 20) << c.name;
        // Damage can come to light after other fields have been read, so a refused file must not
        // leave a partly filled filter or its count behind.
        EXPECT_TRUE(other.Filter(1).empty()) << c.name;
        EXPECT_EQ(other.Conditions.WhitePlayerFilterCount, 0) << c.name;
    }
}

TEST(Conditions, PositionSearchUnderTheSymmetries) {
    CGameDatabase db;
    // The same opening in its four orientations, and an unrelated one.
    ASSERT_EQ(db.AddGameFromMoves(0, "a", "b", nullptr, COLOR_BLACK, Moves({"F5", "D6", "C3"}), "r"), 1);
    ASSERT_EQ(db.AddGameFromMoves(0, "a", "b", nullptr, COLOR_BLACK, Moves({"E6", "F4", "C3"}), "r"), 1);
    ASSERT_EQ(db.AddGameFromMoves(0, "a", "b", nullptr, COLOR_BLACK, Moves({"C4", "E3", "F6"}), "r"), 1);
    ASSERT_EQ(db.AddGameFromMoves(0, "a", "b", nullptr, COLOR_BLACK, Moves({"D3", "C5", "F6"}), "r"), 1);
    ASSERT_EQ(db.AddGameFromMoves(0, "a", "b", nullptr, COLOR_BLACK, Moves({"F5", "F6", "E6"}), "r"), 1);
    // Target: after F5 D6.
    GameRecord target;
    MoveList m = Moves({"F5", "D6"});
    m[0] |= 0x80;
    CGameDatabase::MakeGameRecord(nullptr, COLOR_BLACK, m, target);
    CGameDatabase::PositionTarget t;
    CGameDatabase::PrepareTarget(target, t);
    // Four starting discs and two moves: 64 - 6 = 58 empty squares, and as many probes as discs.
    EXPECT_EQ(t.empties, 58);
    EXPECT_EQ(t.probeCount, 6);
    for (int n = 0; n < 4; ++n) {
        GameRecord out;
        int32_t u = -1;
        ASSERT_EQ(db.FindGamesByPosition(n, t.cells, t.empties, t.probes, t.probeCount, &out, &u), 1) << n;
        EXPECT_EQ(u, 2);
        // The next move, in the target's orientation, is C3 for every game.
        EXPECT_EQ(out[18], 0x83) << n;
        // Game 1 opened with E6, yet its record comes back turned, with F5 (square 37) as black's
        // first move.
        EXPECT_EQ(out[37], 0x81) << n;
    }
    EXPECT_EQ(db.FindGamesByPosition(4, t.cells, t.empties, t.probes, t.probeCount, nullptr, nullptr), 0);
    // Through the selection.
    db.Conditions.UsePosition = 1;
    db.Conditions.RegistrationOrder = 1;
    // Only a pointer is stored, so target has to outlive the rebuild.
    db.PositionRecord = &target;
    db.RebuildSelection();
    EXPECT_EQ(db.Selection(), (std::vector<int32_t>{0, 1, 2, 3}));
    // The panel's locked scan finds the same games.
    int visited = 0;
    EXPECT_EQ(db.CountGamesThroughPosition(t.cells,
                                           [&](int32_t, const GameRecord& r, int32_t) {
                                               ++visited;
                                               EXPECT_EQ(r[18], 0x83);
                                           }),
              4);
    EXPECT_EQ(visited, 4);
}

TEST(Conditions, FullBoardAndTooManyDiscs) {
    CGameDatabase db;
    const MoveList game = dbtest::RandomGame(11);
    ASSERT_EQ(db.AddGameFromMoves(0, "a", "b", nullptr, COLOR_BLACK, game, "r"), 1);
    BoardCells end;
    const int empties = recordreplay::PlaceMoves(nullptr, game.move, 64, end);
    CGameDatabase::PositionTarget t;
    CGameDatabase::PrepareTargetFromCells(end, t);
    EXPECT_EQ(t.empties, empties);
    int32_t u = 0;
    EXPECT_EQ(db.FindGamesByPosition(0, t.cells, t.empties, t.probes, t.probeCount, nullptr, &u), 1);
    // The position after the last move must be found too, although no move follows it. 60 squares
    // are empty at the start, so the difference is the number of moves played.
    EXPECT_EQ(u, 60 - empties);
    // A short game cannot reach a position with more discs than it has.
    ASSERT_EQ(db.AddGameFromMoves(0, "a", "b", nullptr, COLOR_BLACK, Moves({"F5"}), "r"), 1);
    EXPECT_EQ(db.FindGamesByPosition(1, t.cells, t.empties, t.probes, t.probeCount, nullptr, &u), 0);
}

TEST(Conditions, KeepSelectedGamesCompactsTheTables) {
    CGameDatabase db;
    BuildFixture(db);
    db.Conditions.UseRemark = 1;
    db.Filter(2).push_back(db.FindName(1, "y"));
    // No RebuildSelection comes before this: the call works out the selection from the conditions
    // itself.
    db.KeepSelectedGames();
    ASSERT_EQ(db.GameCount(), 2);
    EXPECT_EQ(db.RemarkCount(), 1);
    EXPECT_EQ(db.PlayerCount(), 3); // B, A and C
    // Index has to match the place in the table after the compaction.
    for (int i = 0; i < db.PlayerCount(); ++i) EXPECT_EQ(db.Name(db.PlayerAt(i))->Index, i);
    // B is black in both kept games, 1 and 4; the dropped games 0 and 3 gave up their references.
    EXPECT_EQ(db.Name(db.FindName(0, "B"))->RefCount, 2);
}

TEST(Conditions, ResetEmptiesTheNameFilters) {
    CGameDatabase db;
    BuildFixture(db);
    db.Filter(0).push_back(db.FindName(0, "A"));
    db.Conditions.BlackPlayerFilterCount = 1;
    db.Conditions.UseBlackPlayer = 1;
    db.ResetConditions();
    // The list, its count and its switch are cleared together, so that no part still refers to the
    // old names.
    EXPECT_TRUE(db.Filter(0).empty());
    EXPECT_EQ(db.Conditions.BlackPlayerFilterCount, 0);
    EXPECT_EQ(db.Conditions.UseBlackPlayer, 0);
}
