/*
 * Checks the texts, sort order and move lookup that the database window derives from a stored
 * game, by comparing them with fixed expected values. Most tests build a bare entry in memory, set
 * just the fields the case depends on, and pass it to the formatting or comparing function. The
 * move lookup instead needs real move lists, so it takes its games from a database filled with
 * random ones. Tables of named cases feed a loop, and the name is printed on failure to show which
 * row broke.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/database/ui/DatabaseRows.h"
#include "tests/databaseui/DbUiTestSupport.h"

using namespace dbui;

namespace {

// Value-initialization leaves the other fields zero, which the tests rely on as "no best value"
// and "not graded". The low bits of flags carry the move count, so GAMEFLAG_GAME_OVER | 60 is a
// finished game of 60 moves.
GameEntry Entry(int8_t result, uint8_t flags) {
    GameEntry e{};
    std::memset(e.Record.square, 255, 64);
    e.Result = result;
    e.Flags = flags;
    return e;
}

TEST(DatabaseRows, ResultBestAndGradeTexts) {
    CGameDatabase db;
    struct Row {
        const char* name;
        GameEntry entry;
        int column;
        std::u16string text;
    };
    GameEntry graded = Entry(10, GAMEFLAG_GAME_OVER | 60);
    graded.GradeInfo = CALCFLAG_GRADED | 8;
    // Each grade takes two bits, with 0 for A and 3 for D: 1 in bits 4-5, 0 in bits 2-3 and 3 in
    // bits 0-1 give 19, shown as "BAD".
    graded.Grades = (1 << 4) | (0 << 2) | 3; // both B, black A, white D
    GameEntry best = Entry(10, GAMEFLAG_GAME_OVER | 60);
    best.BestValueEmpties = 20;
    best.BestValue = -4;
    // A best value of 0 must read "Draw", not "***": a nonzero BestValueEmpties marks the value as
    // present, not the value itself.
    GameEntry drawBest = best;
    drawBest.BestValue = 0;
    const Row rows[] = {
        {"draw", Entry(0, GAMEFLAG_GAME_OVER | 60), kColResult, u"Draw"},
        {"loss from a special start", Entry(-6, GAMEFLAG_GAME_OVER | GAMEFLAG_NONSTANDARD_START | 52), kColResult,
         u"-06#"},
        {"win by 40", Entry(40, GAMEFLAG_GAME_OVER | 60), kColResult, u"+40"},
        {"unfinished after 42 moves", Entry(0, 42), kColResult, u"@42"},
        {"unfinished special start", Entry(0, GAMEFLAG_NONSTANDARD_START | 7), kColResult, u"@07#"},
        {"no best value", Entry(0, 42), kColBest, u"***"},
        {"best value", best, kColBest, u"-04"},
        {"best value draw", drawBest, kColBest, u"Draw"},
        {"not graded", Entry(0, 42), kColGrade, u"***"},
        {"graded: both, black, white", graded, kColGrade, u"BAD"},
    };
    for (const Row& r : rows) EXPECT_EQ(RowText(db, r.entry, r.column, false), r.text) << r.name;
}

TEST(DatabaseRows, DatesInLocalTimeWithWeekDays) {
    // 2024-03-05 09:07 in Tokyo is a Tuesday.
    const int32_t stamp = 1709597220;
    // The stamp is 00:07 UTC, so the expected texts lie nine hours ahead; likewise second 0
    // becomes 09:00 on a Thursday.
    EXPECT_EQ(FormatGameDate(stamp, false), u"2024/03/05 (火) 09:07");
    EXPECT_EQ(FormatGameDate(stamp, true), u"2024/03/05 (Tue) 09:07");
    EXPECT_EQ(FormatGameDate(0, false), u"1970/01/01 (木) 09:00");
}

TEST(DatabaseRows, ColumnOrders) {
    CGameDatabase db;
    auto compare = [&](const GameEntry& a, const GameEntry& b, int column) { return CompareRows(db, a, b, column); };
    GameEntry noBest = Entry(0, GAMEFLAG_GAME_OVER | 60);
    GameEntry worstBest = noBest;
    worstBest.BestValueEmpties = 18;
    worstBest.BestValue = -64;
    GameEntry finished = Entry(-64, GAMEFLAG_GAME_OVER | 60), unfinished = Entry(0, 3), longer = Entry(0, 40);
    GameEntry special = Entry(10, GAMEFLAG_GAME_OVER | GAMEFLAG_NONSTANDARD_START | 60),
              standard = Entry(10, GAMEFLAG_GAME_OVER | 60);
    GameEntry early = Entry(0, 1), late = Entry(0, 1);
    early.Date = 100;
    late.Date = 200;
    GameEntry ungraded = Entry(0, 1), gradedD = Entry(0, 1);
    gradedD.GradeInfo = CALCFLAG_GRADED;
    // 63 sets all six grade bits, so all three grades are D.
    gradedD.Grades = 63;
    struct Case {
        const char* name;
        const GameEntry& first;
        const GameEntry& second;
        int column;
    };
    const Case cases[] = {
        {"a game without best value sorts after every value", worstBest, noBest, kColBest},
        {"finished before unfinished, whatever the result", finished, unfinished, kColResult},
        {"fewer moves first among unfinished", unfinished, longer, kColResult},
        {"standard start first on equal results", standard, special, kColResult},
        {"later date first", late, early, kColDate},
        {"an ungraded game counts as 256 and comes before any grade", ungraded, gradedD, kColGrade},
    };
    // Each pair is compared both ways, since a sort needs the sign to flip when the arguments are
    // swapped.
    for (const Case& c : cases) {
        EXPECT_LT(compare(c.first, c.second, c.column), 0) << c.name;
        EXPECT_GT(compare(c.second, c.first, c.column), 0) << c.name;
    }
}

TEST(DatabaseRows, CountLineNamesTheCut) {
    EXPECT_EQ(CountText(5000, 6000, 1000, false), u"5000/6000件 [最新の1000件のみ表示]");
    EXPECT_EQ(CountText(5000, 6000, 1000, true), u"5000/6000件 [最初の1000件のみ表示]");
    // A count equal to the limit cuts nothing, so the bracketed note appears only above it.
    EXPECT_EQ(CountText(1000, 6000, 1000, false), u"1000/6000件");
}

TEST(DatabaseRows, MovePositionFromTheEmptySquares) {
    CGameDatabase db;
    dbuitest::AddRandomGame(db, 7, 60, "a", "b", "", 0);
    dbuitest::AddRandomGame(db, 7, 35, "a", "b", "", 0);
    // Both games are added before the references are taken, so the test does not depend on whether
    // adding moves stored entries.
    const GameEntry& full = *db.Game(0);
    const GameEntry& short35 = *db.Game(1);
    ASSERT_EQ(full.Flags & GAMEFLAG_MOVE_COUNT_MASK, 60);
    struct Case {
        const char* name;
        const GameEntry& game;
        int empties;
        int expected;
    };
    // The position is 60 minus the empties, valid from 0 up to one less than the move count. With
    // 20 empties it is 40, which exists in the 60-move game but gives -1 in the 35-move one.
    const Case cases[] = {
        {"20 empties of a 60-move game", full, 20, 40},
        {"the first move", full, 60, 0},
        {"after the last move", full, 0, -1},
        {"more empties than the start has", full, 61, -1},
        {"past the end of a 35-move game", short35, 20, -1},
        {"inside a 35-move game", short35, 30, 30},
    };
    for (const Case& c : cases) EXPECT_EQ(GetMoveFromEnd(c.game, c.empties), c.expected) << c.name;
}

TEST(DatabaseRows, CalculationInformationRows) {
    GameEntry e = Entry(0, GAMEFLAG_GAME_OVER | 44);
    const auto none = CalcInfoRows(e);
    ASSERT_EQ(none.size(), 4u);
    for (const auto& [name, value] : none) EXPECT_EQ(value, u"いいえ") << std::string(name.begin(), name.end()).size();
    e.BestValueEmpties = 20;
    // The low bits of GradeInfo hold the 8 that appears before the slash in the second row, while
    // GradeExactEmpties supplies the 18 after it.
    e.GradeInfo = CALCFLAG_GRADED | CALCFLAG_COMPLETED | 8;
    e.GradeExactEmpties = 18;
    e.ExactEndEmpties = 22;
    const auto all = CalcInfoRows(e);
    EXPECT_EQ(all[0].second, u"20手完全読み");
    EXPECT_EQ(all[1].second, u"8手/18手完全読み");
    EXPECT_EQ(all[2].second, u"44手以降");
    EXPECT_EQ(all[3].second, u"終盤22手");
}

} // namespace
