/*
 * Checks the GGF writer and reader against each other and against fixed texts. Games built from a
 * move string go out through FormatGgfGame or WriteGgfRecord, come back through the parsing
 * functions, and are compared by start position and moves. Text written by hand covers other
 * forms, such as passes, annotated moves and broken boards. Header() supplies names and date for
 * the written games, so its values and the expected strings in WriterLayout must change together.
 */
#include "game/document/GgfRecord.h"

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace {

GgfHeader Header() {
    GgfHeader h;
    h.blackName = u"黒";
    // Holds characters that have a meaning in GGF; left alone, they would end the name's own tag.
    // WriterLayout expects ] and [ as ) and (, the semicolon as a comma and the backslash as a
    // slash.
    h.whiteName = u"White]PC[forged;)\\";
    h.date = 1'700'000'000u;
    return h;
}

const char* kExample =
    "(;GM[Othello]PC[GGS/os]DT[2003.12.15_13:24:03.MST]PB[alpha]PW[beta]RB[1800.0]RW[1700.0]"
    "TI[05:00//02:00]TY[8]RE[+2.000]BO[8 -------- -------- -------- ---O*--- ---*O--- -------- -------- "
    "-------- *]B[f5//0.01]W[d6/-1.2/0.02]B[C3]W[pa]B[d3];)";

} // namespace

TEST(GgfRecord, WriterLayout) {
    // The expected DT text holds a clock time and a zone, so the zone is fixed: 1,700,000,000
    // seconds are then 22:13:20 on any machine.
    setenv("TZ", "UTC", 1);
    const std::string t = FormatGgfGame(GameOf("f5d6"), Header());
    EXPECT_EQ(0u, t.find("(;GM[Othello]PC[Kestrivandole]DT[2023.11.14_22:13:20.GMT]PB["));
    EXPECT_NE(std::string::npos, t.find("]PW[White)PC(forged,)/]RB[0.0]RW[0.0]TI[15:00//2:00]TY[8]RE[0]"));
    EXPECT_NE(std::string::npos, t.find("BO[8 ---- ---- ---- ---- ---- ---- ---O *--- ---* O--- ---- ---- ---- ---- "
                                        "---- ---- *]B[F5]W[D6];)"));
    EXPECT_EQ(std::string::npos, t.find('\n'));
}

TEST(GgfRecord, WrittenGamesReadBack) {
    TempFolder dir;
    for (const std::string& squares : {std::string(""), std::string("f5d6c3"), FirstMoveGame()}) {
        const RecordedGame g = GameOf(squares);
        ASSERT_TRUE(WriteGgfRecord(dir.Wide("g.ggf").c_str(), g, Header()));
        RecordedGame back;
        ASSERT_EQ(kGgfReadLoaded, ReadGgfRecord(dir.Wide("g.ggf").c_str(), back)) << squares;
        EXPECT_EQ(g.start, back.start);
        EXPECT_EQ(g.startSide, back.startSide);
        EXPECT_EQ(g.moveCount, back.moveCount);
        EXPECT_EQ(g.moves, back.moves);
    }
    // A finished game carries its result.
    const std::string whole = FormatGgfGame(GameOf(FirstMoveGame()), Header());
    EXPECT_EQ(std::string::npos, whole.find("RE[0]"));
    // Ten of many moves: the moves up to the one shown, the result of the whole game.
    const std::string ten = FormatGgfGame(GameOf(FirstMoveGame(), 10), Header());
    RecordedGame back;
    ASSERT_TRUE(ParseGgfGameText(ten, back));
    EXPECT_EQ(10, back.moveCount);
    // Gives the text from RE[ up to, but without, the closing bracket, or an empty string when the
    // tag is absent.
    const auto resultOf = [](const std::string& text) {
        const size_t at = text.find("RE[");
        return at == std::string::npos ? std::string() : text.substr(at, text.find(']', at) - at);
    };
    EXPECT_EQ(resultOf(whole), resultOf(ten));
}

TEST(GgfRecord, ReadsOtherProgramsGames) {
    RecordedGame g;
    GgfHeader h;
    ASSERT_TRUE(ParseGgfGameText(kExample, g, &h));
    EXPECT_EQ(u"alpha", h.blackName);
    EXPECT_EQ(StandardStart(), g.start);
    EXPECT_EQ(COLOR_BLACK, g.startSide);
    ASSERT_EQ(4, g.moveCount); // the pass is skipped, annotations ignored
    EXPECT_EQ(MoveByte(37, COLOR_BLACK), g.moves[0]);
    EXPECT_EQ(MoveByte(43, COLOR_WHITE), g.moves[1]);
    EXPECT_EQ(MoveByte(18, COLOR_BLACK), g.moves[2]);
    // Two black moves in a row, because White's pa between them takes no place in the list. The d3
    // square is 2 * 8 + 3 = 19.
    EXPECT_EQ(MoveByte(19, COLOR_BLACK), g.moves[3]);
}

TEST(GgfRecord, FileTable) {
    const std::string one = FormatGgfGame(GameOf("f5d6"), Header());
    std::string illegal = one;
    // A1 flips nothing from the start position, so the move is illegal while the rest of the text
    // stays the same.
    illegal.replace(illegal.find("B[F5]"), 5, "B[A1]");
    struct Row {
        const char* name;
        std::string text;
        GgfReadResult result;
        int moves;
    };
    const Row rows[] = {
        {"one game", one + "\n", kGgfReadLoaded, 2},
        {"one game among junk", "header text\n" + one + "\ntrailer", kGgfReadLoaded, 2},
        {"two games", one + "\n" + one + "\n", kGgfReadNotSingle, 0},
        {"one game and one that does not parse", one + "\n(;GM[Othello]BO[8];)\n", kGgfReadLoaded, 2},
        {"only games that do not parse", "(;GM[Othello];)", kGgfReadNotSingle, 0},
        {"no complete game", "(;GM[Othello]PC[x]", kGgfReadFailed, 0},
        {"empty", "", kGgfReadFailed, 0},
        {"illegal move", illegal, kGgfReadFailed, 0},
        {"board without side", "(;PC[a]PB[b]PW[c]BO[8 " + std::string(64, '-') + "];)", kGgfReadNotSingle, 0},
        {"board not size 8", "(;PC[a]PB[b]PW[c]BO[10 " + std::string(64, '-') + " *];)", kGgfReadNotSingle, 0},
        {"empty move list", "(;PC[a]PB[b]PW[c]BO[8 " + std::string(64, '-') + " O];)", kGgfReadLoaded, 0},
    };
    for (const Row& row : rows) {
        RecordedGame out;
        // Marker value: a result other than kGgfReadLoaded has to leave the move count as it was.
        out.moveCount = 55;
        EXPECT_EQ(row.result, ParseGgfRecord(row.text, out)) << row.name;
        EXPECT_EQ(row.result == kGgfReadLoaded ? row.moves : 55, out.moveCount) << row.name;
    }
}
