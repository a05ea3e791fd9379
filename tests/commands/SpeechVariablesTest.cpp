/*
 * Checks how spoken phrases are filled in: a clock time becomes a greeting period, milliseconds
 * become rounded seconds, and a named variable becomes text taken from a SpeechContext. Expansion
 * of %NAME% marks is tested apart from that context, since it gets its values through a callback
 * that appends to the output. The tables carry a name for each row, which gtest prints when the
 * row fails.
 */
#include <gtest/gtest.h>

#include "game/commands/SpeechVariables.h"

using namespace commands;

TEST(SpeechVariables, GreetingPeriodByTimeOfDay) {
    // Hour and minute pairs for the start of morning, day and night: 5:00, 11:00 and 18:30. A
    // period lasts until the next one starts, so 18:29 is still day, and the night runs past
    // midnight up to 4:59.
    const int32_t starts[6] = {5, 0, 11, 0, 18, 30};
    const struct {
        const char* name;
        int hour, minute, period;
    } rows[] = {
        {"just before the morning", 4, 59, GREETING_NIGHT},
        {"the morning's first minute", 5, 0, GREETING_MORNING},
        {"the day's first minute", 11, 0, GREETING_DAY},
        {"the day's last minute", 18, 29, GREETING_DAY},
        {"the night's first minute", 18, 30, GREETING_NIGHT},
        {"late evening", 23, 10, GREETING_NIGHT},
        {"after midnight", 0, 0, GREETING_NIGHT},
        {"mid morning", 10, 59, GREETING_MORNING},
    };
    for (const auto& r : rows) EXPECT_EQ(GreetingPeriod(r.hour, r.minute, starts), r.period) << r.name;
}

TEST(SpeechVariables, SecondsRoundToTheUnit) {
    EXPECT_EQ(SpeechSeconds(7400, 5), 5);
    // The nearest multiple of the unit wins: 7.6 / 5 is 1.52, which rounds to 2 units or 10
    // seconds, while 7.4 / 5 is 1.48 and stays at 5.
    EXPECT_EQ(SpeechSeconds(7600, 5), 10);
    EXPECT_EQ(SpeechSeconds(7499, 1), 7);
    EXPECT_EQ(SpeechSeconds(7500, 1), 8);
    EXPECT_EQ(SpeechSeconds(7400, 0), 7) << "a unit of 0 counts as one second";
}

TEST(SpeechVariables, EachVariableInBothForms) {
    SpeechContext c;
    // The first index is the period of the day, the second the form. Hour 12 falls in period 1, so
    // the other two greetings must not show up.
    c.greeting[0][0] = u"おはよう";
    c.greeting[1][0] = u"こんにちは";
    c.greeting[2][0] = u"こんばんは";
    c.greeting[1][1] = u"konnichiwa";
    c.blackWord[0] = u"黒";
    c.whiteWord[0] = u"白";
    c.blackWord[1] = u"black";
    c.whiteWord[1] = u"white";
    c.firstName = u"あなた";
    c.secondName = u"コンピュータ";
    c.sideToMove = 2;
    // Bit 7 marks a black move and the low bits hold the square: 37 = 4 * 8 + 5, so row 5, column
    // F.
    c.lastMove = 0x80 | 37; // black played F5
    c.elapsedMs = 7600;
    c.secondUnit = 5;
    c.hour = 12;
    const struct {
        const char* name;
        std::u16string_view variable;
        int form;
        std::u16string expected;
    } rows[] = {
        {"greeting of the day", u"GREETING", 0, u"こんにちは"},
        {"greeting in the other form", u"GREETING", 1, u"konnichiwa"},
        {"first player", u"FIRST", 0, u"あなた"},
        {"second player", u"SECOND", 1, u"コンピュータ"},
        {"side to move", u"TURN", 0, u"白"},
        {"the other side", u"NOTTURN", 1, u"black"},
        {"last move", u"MOVE", 0, u" F 5"},
        {"seconds", u"SEC", 0, u"10"},
        {"who moved last", u"LASTTURN", 0, u"黒"},
        {"not a variable", u"TIME", 0, u""},
        {"names are exact", u"turn", 0, u""},
    };
    for (const auto& r : rows) {
        // The bracket shows that the value is appended to existing text, and that an unknown name
        // leaves that text as it was.
        std::u16string out = u"[";
        AppendSpeechVariable(out, r.variable, r.form, c);
        EXPECT_EQ(out, u"[" + r.expected) << r.name;
    }
}

TEST(SpeechVariables, BeforeTheFirstMoveAndAfterTheGame) {
    SpeechContext c;
    c.blackWord[0] = u"黒";
    c.whiteWord[0] = u"白";
    c.sideToMove = 0;
    c.lastMove = -1;
    std::u16string move, turn, notTurn, last;
    AppendSpeechVariable(move, u"MOVE", 0, c);
    AppendSpeechVariable(turn, u"TURN", 0, c);
    AppendSpeechVariable(notTurn, u"NOTTURN", 0, c);
    AppendSpeechVariable(last, u"LASTTURN", 0, c);
    // A fixed text stands in when lastMove is -1, and it lacks the leading space of the F5 case
    // above.
    EXPECT_EQ(move, u"E 5");
    EXPECT_EQ(turn, u"") << "nobody is to move";
    EXPECT_EQ(notTurn, u"黒");
    EXPECT_EQ(last, u"白") << "without a move the last mover counts as white";
    // The pass marker has bit 7 set but is no black move.
    c.lastMove = 0xFF;
    last.clear();
    AppendSpeechVariable(last, u"LASTTURN", 0, c);
    EXPECT_EQ(last, u"白");
}

TEST(SpeechVariables, TwoPassExpansion) {
    // FIRST stands for "Ann", NEST for a value that names FIRST, DEEP for one that names NEST.
    auto append = [](std::u16string& out, std::u16string_view name) {
        if (name == u"FIRST") out += u"Ann";
        if (name == u"NEST") out += u"<%FIRST%>";
        // Needs one pass too many: the first turns %DEEP% into %NEST%, the second turns that into
        // <%FIRST%>, and no third pass fills the rest.
        if (name == u"DEEP") out += u"%NEST%";
        if (name == u"LONG") out += std::u16string(5000, u'x');
    };
    const struct {
        const char* name;
        std::u16string text;
        std::u16string expected;
    } rows[] = {
        {"plain text", u"hello", u"hello"},
        {"empty", u"", u""},
        {"a variable", u"%FIRST%'s turn", u"Ann's turn"},
        {"an unclosed sign drops the rest", u"100%", u"100"},
        {"two signs in a row vanish", u"a%%b", u"ab"},
        {"an unknown name gives nothing", u"a%WHO%b", u"ab"},
        {"a value naming a variable is filled", u"%NEST%", u"<Ann>"},
        {"but no deeper", u"%DEEP%", u"<%FIRST%>"},
        {"a name past its bound is cut and unknown", u"%FIRST" + std::u16string(200, u'Z') + u"%", u""},
    };
    for (const auto& r : rows) EXPECT_EQ(ExpandSpeechText(r.text, append), r.expected) << r.name;
    EXPECT_EQ(ExpandSpeechText(u"%LONG%", append).size(), kSpeechTextUnits) << "a pass stops at its bound";
    EXPECT_EQ(ExpandSpeechText(u"%LONG%", append, 511).size(), 511u);
}
