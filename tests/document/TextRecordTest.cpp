/*
 * Checks the text form of a game record, the numbered board diagram inside it and the one-line
 * board text. Most tests build a game with GameOf, format it and parse the result; the others feed
 * hand-made text to a reader and look at what it accepts. The text form stores squares without
 * colours, so its reader has to work out from the rules who made each move. Readers that refuse a
 * record must leave the caller's game as it was.
 */
#include "game/document/TextRecord.h"

#include "DocumentTestSupport.h"
#include "platform/base/CodePage.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace doctest;

namespace {

// Splits at LF and drops one CR before it, so both kinds of line end give the same lines. Empty
// lines are kept, but the end of the last line adds none: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

// The record files are in the ANSI code page while the literals here are UTF-16, so expected lines
// are converted before they are compared.
std::string Ansi(const char16_t* text) { return platform::Utf16ToAnsi(text); }

// Black 40, white 20, four empty squares in the corner: nobody can move.
const char16_t* kFinished4020 = u"--******--**********OOOO*****OOO**O***OO**OO***O**OOO*****OOOO** -";

// Only the four data lines vary. The title is 15 characters long and its line end 2, which is why
// the reader tests cut at 15 or 17 to replace the start of the text.
std::string KifuText(const std::string& blackLine, const std::string& whiteLine, const std::string& sideLine,
                     const std::string& movesLine) {
    return "- ZK Kifu 1.0 -\r\n\r\n" + Ansi(u"[データ]") + "\r\n" + blackLine + "\r\n" + whiteLine + "\r\n" + sideLine +
           "\r\n" + movesLine + "\r\n";
}

} // namespace

TEST(TextRecord, StandardStartFileLayout) {
    TempFolder dir;
    const RecordedGame g = GameOf("f5d6c3");
    const auto analyses = AnalysesFor("f5d6c3");
    TextRecordExtras extras;
    extras.analyses = analyses.data();
    extras.analysisCount = static_cast<int>(analyses.size());
    extras.openingText = u"兎";
    ASSERT_TRUE(WriteTextRecord(dir.Wide("k.txt").c_str(), g, extras));
    const std::string bytes = ReadBytes(dir.File("k.txt"));

    // Every line ends with CR LF exactly once, diagram lines included.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
        if (bytes[i] == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "stray CR at " << i;
        }
    }
    const auto lines = Lines(bytes);
    ASSERT_EQ(38u, lines.size());
    EXPECT_EQ("- ZK Kifu 1.0 -", lines[0]);
    EXPECT_EQ("", lines[1]);
    EXPECT_EQ(Ansi(u"[データ]"), lines[2]);
    EXPECT_EQ(Ansi(u" 初期黒石:E4D5"), lines[3]);
    EXPECT_EQ(Ansi(u" 初期白石:D4E5"), lines[4]);
    EXPECT_EQ(Ansi(u" 初期手番:先手"), lines[5]);
    EXPECT_EQ(Ansi(u" 着手進行:F5D6C3"), lines[6]);
    EXPECT_EQ(Ansi(u"[棋譜]"), lines[8]);
    EXPECT_EQ("    A  B  C  D  E  F  G  H", lines[9]);
    // A move appears as its number, so c3, the third move, is the 3 in column C.
    EXPECT_EQ(" 3 |  |  | 3|  |  |  |  |  | 3", lines[12]);
    // Discs of the start are drawn as they stood before the first move: e5 is still white here,
    // although f5 turned it.
    EXPECT_EQ(" 5 |  |  |  |##|()| 1|  |  | 5", lines[14]);
    EXPECT_EQ(Ansi(u" 全3手 (兎)"), lines[19]);
    EXPECT_EQ(Ansi(u"[結果]"), lines[21]);
    // f5 turns e5 (4 to 1), d6 turns d5 (3 each) and c3 turns d4, which leaves 5 black and 2 white
    // discs.
    EXPECT_EQ(Ansi(u" 未投了 (全3手) (先手5/後手2)"), lines[32]);
    EXPECT_EQ(Ansi(u"[評価]"), lines[34]);
    // The number in brackets is the count of empty squares before the move: 64 - 4 = 60, then 59.
    EXPECT_EQ(0u, lines[35].find(Ansi(u" 1手目 (60残) 先手 F5:")));
    EXPECT_EQ(0u, lines[36].find(Ansi(u" 2手目 (59残) 後手 D6:")));
    EXPECT_NE(std::string::npos, lines[35].find(" <- ")) << lines[35];
}

TEST(TextRecord, SteppedBackGameWritesTheShownMovesAndTheWholeCount) {
    const std::string squares = FirstMoveGame(45);
    // The game holds 45 moves but is shown after move 20. The diagram's total and the evaluation
    // follow the shown moves, the result line the whole game.
    RecordedGame g = GameOf(squares, 20);
    ASSERT_EQ(45, g.moveCount);
    const std::u16string text = FormatTextRecord(g, {});
    EXPECT_NE(std::u16string::npos, text.find(u" 全20手\n"));
    EXPECT_NE(std::u16string::npos, text.find(u" 未投了 (全45手)"));
    EXPECT_NE(std::u16string::npos, text.find(u"20手目"));
    EXPECT_EQ(std::u16string::npos, text.find(u"21手目"));
}

TEST(TextRecord, FinishedGameWritesTheWinnerAndCounts) {
    RecordedGame g;
    int side = 0;
    // The line ends in a dash, so no side is to move and the parser hands back side 0.
    ASSERT_EQ(1, ParseBoardLine(kFinished4020, g.start, side));
    g.startSide = 0;
    const std::u16string text = FormatTextRecord(g, {});
    // The empty squares go to the winner: 40 - 20 = 20, and the four empty ones make 24.
    EXPECT_NE(std::u16string::npos, text.find(u" 先手24石勝ち (先手40/後手20)\n")) << platform::Utf16ToUtf8(text);
    EXPECT_NE(std::u16string::npos, text.find(u" 初期手番:なし\n"));

    // A game played to its end must not carry the wording for an unfinished one.
    const std::u16string whole = FormatTextRecord(GameOf(FirstMoveGame()), {});
    EXPECT_EQ(std::u16string::npos, whole.find(u"未投了"));
}

TEST(TextRecord, WrittenRecordsReadBack) {
    TempFolder dir;
    for (const std::string& squares : {std::string(""), std::string("f5d6c3d3c4"), FirstMoveGame()}) {
        const RecordedGame g = GameOf(squares);
        ASSERT_TRUE(WriteTextRecord(dir.Wide("k.txt").c_str(), g, {}));
        RecordedGame back;
        ASSERT_TRUE(ReadTextRecord(dir.Wide("k.txt").c_str(), back)) << squares;
        EXPECT_EQ(g.start, back.start);
        EXPECT_EQ(COLOR_BLACK, back.startSide);
        ASSERT_EQ(g.moveCount, back.moveCount);
        // The file holds no colours, so the moves read back are bare squares; the colour bit is
        // masked off the original before comparing.
        for (int i = 0; i < g.moveCount; ++i)
            EXPECT_EQ(g.moves[static_cast<size_t>(i)] & 0x7F, back.moves[static_cast<size_t>(i)]);
    }
}

TEST(TextRecord, ReaderRules) {
    const std::string black = Ansi(u" 初期黒石:e4d5");
    const std::string white = Ansi(u" 初期白石:D4E5");
    const std::string first = Ansi(u" 初期手番:先手");
    const std::string none = Ansi(u" 初期手番:なし");
    const std::string moves = Ansi(u" 着手進行:");
    std::string sixtyFive;
    for (int i = 0; i < 65; ++i) sixtyFive += "a1";
    struct Row {
        const char* name;
        std::string text;
        bool accepted;
        int moveCount;
    };
    // Side "none" fits only a record without moves. The moves are also tried on the board: a1 is a
    // proper square but turns nothing from the standard start, so that record is refused.
    const Row rows[] = {
        {"lower-case squares", KifuText(black, white, first, moves + "f5d6"), true, 2},
        {"LF line ends",
         "- ZK Kifu 1.0 -\n\n" + Ansi(u"[データ]") + "\n" + black + "\n" + white + "\n" + first + "\n" + moves + "f5\n",
         true, 1},
        {"no moves", KifuText(black, white, first, moves), true, 0},
        {"side none without moves", KifuText(black, white, none, moves), true, 0},
        {"side none with moves", KifuText(black, white, none, moves + "f5"), false, 0},
        {"square i9", KifuText(black, white, first, moves + "i9"), false, 0},
        {"odd length", KifuText(black, white, first, moves + "f5d"), false, 0},
        {"65 moves", KifuText(black, white, first, moves + sixtyFive), false, 0},
        {"illegal move", KifuText(black, white, first, moves + "a1"), false, 0},
        {"wrong title", "- ZK Kifu 2.0 -" + KifuText(black, white, first, moves).substr(15), false, 0},
        {"second line not empty", "- ZK Kifu 1.0 -\r\nx" + KifuText(black, white, first, moves).substr(17), false, 0},
        {"black line without colon", KifuText("E4D5", white, first, moves), false, 0},
        {"empty side line", KifuText(black, white, "", moves), false, 0},
        {"cut after the side", KifuText(black, white, first, moves).substr(0, 60), false, 0},
        {"empty text", "", false, 0},
        {"over-long line", KifuText(black, white + std::string(2000, ' '), first, moves), false, 0},
    };
    // Legal moves are looked up in the board tables, so these must exist before the first row is
    // read.
    InitBoardTablesOnce();
    for (const Row& row : rows) {
        RecordedGame out;
        // No row has 99 moves, so finding 99 after a refusal shows that the game was not touched.
        out.moveCount = 99;
        EXPECT_EQ(row.accepted, ParseTextRecord(row.text, out)) << row.name;
        EXPECT_EQ(row.accepted ? row.moveCount : 99, out.moveCount) << row.name;
    }
}

TEST(TextRecord, PassesNeedNoMark) {
    // A game in which one side must pass reads back from its squares alone.
    const std::string squares = FirstMoveGame();
    const auto coloured = PlaySquares(squares);
    bool hasPass = false;
    // Bit 7 is the colour. If two moves in a row have the same bit, their XOR leaves it clear, and
    // the other side must have passed between them.
    for (size_t i = 1; i < coloured.size(); ++i) hasPass |= ((coloured[i] ^ coloured[i - 1]) & 0x80) == 0;
    // Without a pass in the game the comparison below would prove nothing.
    ASSERT_TRUE(hasPass) << "the test game must hold a pass";
    const RecordedGame g = GameOf(squares);
    RecordedGame back;
    ASSERT_TRUE(ParseTextRecord(platform::Utf16ToAnsi(FormatTextRecord(g, {})), back));
    EXPECT_EQ(g.moveCount, back.moveCount);
}

TEST(RecordDiagram, ReadsNumbersUpToTheFirstGap) {
    const RecordedGame g = GameOf(FirstMoveGame(12));
    uint8_t moves[13];
    std::copy_n(g.moves.move, 12, moves);
    moves[10] = static_cast<uint8_t>(moves[11]);
    moves[11] = kMoveListEnd; // numbers 1..10 and 12: the 11th square is not numbered
    std::u16string text = FormatRecordDiagram(g.start, g.moves.move);
    // Blank out the 11th move's number.
    const std::u16string eleven = u"|11|";
    // Four characters replace four, so the rest of the diagram keeps its columns. Number 12 stays
    // in the text, but with 11 gone the reader stops after 10.
    const size_t at = text.find(eleven);
    ASSERT_NE(std::u16string::npos, at);
    text.replace(at, 4, u"|  |");
    RecordedGame out;
    ASSERT_TRUE(ParseRecordDiagram(text, out));
    EXPECT_EQ(10, out.moveCount);
    EXPECT_EQ(COLOR_BLACK, out.startSide);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g.moves[static_cast<size_t>(i)], out.moves[static_cast<size_t>(i)]);

    // 63 cells are not a diagram.
    std::u16string short63 = FormatRecordDiagram(g.start, nullptr);
    // Three characters are one empty cell with a single border; the other border stays and closes
    // the neighbouring cell.
    const size_t last = short63.rfind(u"|  |");
    short63.erase(last, 3);
    EXPECT_FALSE(ParseRecordDiagram(short63, out));
}

TEST(RecordDiagram, WhiteFirstRecordsAreFound) {
    // From the standard start white plays first.
    BoardCells c = StandardStart();
    InitBoardTablesOnce();
    CReversiBoard b;
    b.SetCells(c);
    uint8_t list[3] = {0, 0, kMoveListEnd};
    // Takes the lowest legal square and stops. For white this is e3, index 20, which turns e4
    // towards e5. Black cannot play there, so a diagram with number 1 on it has to start with
    // white.
    for (int s = 0, k = 0; s < 64 && k < 1; ++s)
        if (b.IsLegalMove(s, COLOR_WHITE)) list[k++] = static_cast<uint8_t>(s);
    list[1] = kMoveListEnd;
    RecordedGame out;
    ASSERT_TRUE(ParseRecordDiagram(FormatRecordDiagram(c, list), out));
    EXPECT_EQ(COLOR_WHITE, out.startSide);
    EXPECT_EQ(1, out.moveCount);
    EXPECT_EQ(list[0], out.moves[0]); // white's move: no colour bit
}

// A start where black has no move: the record is white's from its first move, as
// the game would be loaded and saved, not black's with a pass in front.
TEST(RecordDiagram, AStartWithoutAMoveForBlackIsWhitesToPlay) {
    // Black's only disc is D4, and the white row to its right runs to the edge, so black has no
    // square to play. White at C4 turns D4, which lies between C4 and E4.
    BoardCells c{};
    c[27] = COLOR_BLACK;                                    // D4
    for (int s = 28; s < 32; ++s) c[static_cast<size_t>(s)] = COLOR_WHITE; // E4 to H4
    const uint8_t list[2] = {26, kMoveListEnd};            // white C4
    RecordedGame out;
    ASSERT_TRUE(ParseRecordDiagram(FormatRecordDiagram(c, list), out));
    EXPECT_EQ(COLOR_WHITE, out.startSide);
    EXPECT_EQ(1, out.moveCount);
    EXPECT_EQ(26, out.moves[0]) << "white's move: no colour bit";
}

TEST(BoardText, EveryFormReadsBack) {
    // The two extra corner discs sit in the first and last cell, where a reader that starts late
    // or stops early would miss them.
    BoardCells c = StandardStart();
    c[0] = COLOR_BLACK;
    c[63] = COLOR_WHITE;
    for (int mode : {0, 1, 2}) {
        for (int side : {0, 1, 2}) {
            BoardCells back{};
            // Starting at -1 shows that the parser really sets the side, also when it is 0.
            int s = -1;
            ASSERT_EQ(1, ParseBoardLine(FormatBoardText(mode, c, side), back, s)) << mode;
            EXPECT_EQ(c, back) << mode;
            EXPECT_EQ(side, s) << mode;
        }
    }
    const std::u16string line = FormatBoardText(1, c, 1);
    // 64 cells, a blank and the character for the side to move.
    EXPECT_EQ(66u, line.size());
    EXPECT_EQ(u'*', line[0]);
    EXPECT_EQ(u" *", line.substr(64));
    // The column letters and row numbers of this form are not cell characters, so the line reader
    // passes over them.
    EXPECT_EQ(0u, FormatBoardText(0, c, 2).find(u"  A B C D E F G H\r\n1 * - - "));
}

TEST(BoardText, LineReaderRules) {
    struct Row {
        const char* name;
        std::u16string text;
        int result;
        int side;
    };
    const std::u16string cells63(63, u'-');
    // The first 64 cell characters are the board and the next one is the side. With 63 cells the
    // star meant as the side becomes cell 64, no side is left, and the text is refused.
    const Row rows[] = {
        {"64 cells then O", std::u16string(64, u'-') + u" O", 1, 2},
        {"x and o accepted", std::u16string(63, u'x') + u"o o", 1, 2},
        {"other characters skipped", u"[" + std::u16string(64, u'*') + u"]\t-", 1, 0},
        {"63 cells and a side", cells63 + u" *", 0, 0},
        {"nothing", u"", 0, 0},
    };
    for (const Row& row : rows) {
        BoardCells c{};
        int side = 0;
        EXPECT_EQ(row.result, ParseBoardLine(row.text, c, side)) << row.name;
        if (row.result) {
            EXPECT_EQ(row.side, side) << row.name;
        }
    }
}

TEST(TextRecord, SquaresAndMoveFields) {
    EXPECT_EQ(0, ParseSquare('a', '1'));
    EXPECT_EQ(63, ParseSquare('H', '8'));
    // The top bit that marks SGF values is ignored in both characters: 0xE6 still reads as 'f'.
    EXPECT_EQ(37, ParseSquare('f' | 0x80, '5' | 0x80));
    EXPECT_EQ(-1, ParseSquare('i', '1'));
    EXPECT_EQ(-1, ParseSquare('a', '9'));
    // 0x161 is 'a' plus 0x100. Only bit 7 is ignored, so a wide character does not pass as a
    // letter by its low byte.
    EXPECT_EQ(-1, ParseSquare(0x161, '1'));
    // Room for 64 moves and the end mark; a 65th move is refused.
    uint8_t moves[65];
    EXPECT_EQ(-1, ParseMoveField("no colon", moves));
    EXPECT_EQ(0, ParseMoveField("x:", moves));
    EXPECT_EQ(2, ParseMoveField("x:F5d6", moves));
    EXPECT_EQ(37, moves[0]);
    EXPECT_EQ(kMoveListEnd, moves[2]);
    EXPECT_EQ(-1, ParseMoveField("x:F5d", moves));
    EXPECT_EQ(-1, ParseMoveField("x:F5z9", moves));
    // h8 repeated 64 times is accepted, because this step checks the form of the squares and not
    // whether they can be played.
    std::string sixtyFour = "x:";
    for (int i = 0; i < 64; ++i) sixtyFour += "h8";
    EXPECT_EQ(64, ParseMoveField(sixtyFour, moves));
    EXPECT_EQ(-1, ParseMoveField(sixtyFour + "h8", moves));
}
