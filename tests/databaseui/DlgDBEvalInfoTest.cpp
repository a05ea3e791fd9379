// The calculation information a database game keeps, as its dialog writes it.
#include <gtest/gtest.h>

#include "game/database/GameDatabase.h"
#include "game/database/ui/DlgDBEvalInfo.h"

// Checks the grade text both ways, then writes two dialog states into one game entry. Each grade
// letter takes two bits, the first letter highest: A, B, D give 0, 1, 3, so 0 * 16 + 1 * 4 + 3 =
// 7.
TEST(DbEvalInfo, GradeLettersAndTheBitsAGameKeeps) {
    int grades = -1;
    EXPECT_TRUE(ParseGradeLetters(u"aBd", grades));
    EXPECT_EQ(grades, 7);
    EXPECT_EQ(GradeLetters(7), u"ABD");
    for (const char16_t* bad : {u"AB", u"ABCD", u"ABE", u"A1C", u""}) EXPECT_FALSE(ParseGradeLetters(bad, grades));

    // Everything off: the calculation bytes are cleared except the bits that
    // belong to other information.
    GameEntry e{};
    e.Flags = GAMEFLAG_GAME_OVER | 40;
    e.GradeInfo = CALCFLAG_GRADED | CALCFLAG_COMPLETED | 9;
    e.GradeExactEmpties = 5;
    e.Grades = 0xC0 | 0x15;
    e.BestValueEmpties = 3;
    e.BestValue = 4;
    e.ExactEndEmpties = 7;
    CDlgDBEvalInfo off;
    off.WriteTo(e);
    // The 40 stays although the calculation is off; a later write with the values filled in
    // replaces it by 22.
    EXPECT_EQ(e.Flags, GAMEFLAG_GAME_OVER | 40);
    EXPECT_EQ(e.GradeInfo, 0);
    EXPECT_EQ(e.GradeExactEmpties, 0);
    EXPECT_EQ(e.Grades, 0xC0);
    EXPECT_EQ(e.BestValueEmpties, 0);
    EXPECT_EQ(e.BestValue, 0);
    EXPECT_EQ(e.ExactEndEmpties, 0);

    CDlgDBEvalInfo on;
    // The entry is written a second time without a reset, so the game-over flag and the top two
    // bits of Grades must outlive both writes.
    on.values = {0x2A, 1, 1, 1, 1, 12, -64, 60, 30, 22, 8};
    on.WriteTo(e);
    EXPECT_EQ(e.Flags, GAMEFLAG_GAME_OVER | 22);
    EXPECT_EQ(e.GradeInfo, CALCFLAG_GRADED | CALCFLAG_COMPLETED | 60);
    EXPECT_EQ(e.GradeExactEmpties, 30);
    EXPECT_EQ(e.Grades, 0xC0 | 0x2A);
    EXPECT_EQ(e.BestValueEmpties, 12);
    EXPECT_EQ(e.BestValue, -64);
    EXPECT_EQ(e.ExactEndEmpties, 8);
}
