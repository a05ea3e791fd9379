// The texts of the board and record input and output commands: what a pasted or
// typed text is taken for, the dialog presets and the page's result line.
#include <gtest/gtest.h>

#include <string>

#include "game/commands/RecordIoText.h"
#include "game/document/GgfRecord.h"
#include "game/document/TextRecord.h"
#include "shared/engine/ReversiBoard.h"

using namespace commands;

namespace {

BoardCells StandardStart() {
    BoardCells c{};
    c[27] = c[36] = COLOR_WHITE;
    c[28] = c[35] = COLOR_BLACK;
    return c;
}

std::u16string Moves(const uint8_t* m, int n) { return FormatMoveText(m, n); }

} // namespace

TEST(RecordIoText, MoveTextParsing) {
    struct Row {
        const char* name;
        std::u16string text;
        int result;
        std::u16string moves;
    };
    const Row rows[] = {
        {"plain", u"F5D6C3", 3, u"F5D6C3"},
        {"lower case and separators", u"f5 d6, c3.", 3, u"F5D6C3"},
        {"empty", u"", -1, u""},
        {"nothing usable", u"xyz!?", 0, u""},
        {"odd rest", u"F5D", -1, u""},
        {"digit first", u"5F", -1, u""},
        {"letters beyond H and digits beyond 8 dropped", u"F5 Z9 D6", 2, u"F5D6"},
        {"sixty moves",
         std::u16string(60, u' ') +
             [] {
                 std::u16string s;
                 for (int i = 0; i < 60; ++i) s += u"A1";
                 return s;
             }(),
         60, u""},
        {"sixty-one moves",
         [] {
             std::u16string s;
             for (int i = 0; i < 61; ++i) s += u"A1";
             return s;
         }(),
         -1, u""},
    };
    for (const Row& row : rows) {
        uint8_t out[65];
        const int n = ParseMoveText(row.text, out);
        EXPECT_EQ(n, row.result) << row.name;
        if (n > 0 && !row.moves.empty()) {
            EXPECT_EQ(Moves(out, n), row.moves) << row.name;
        }
        if (n >= 0) {
            EXPECT_EQ(out[n], kMoveListEnd) << row.name;
        }
    }
}

TEST(RecordIoText, MoveTextOutputStopsAtEndMarkAndOffBoardBytes) {
    const uint8_t moves[] = {37 | 0x80, 43, 255, 5};
    EXPECT_EQ(FormatMoveText(moves, 4), u"F5D6");
    const uint8_t odd[] = {37, 64 | 0x80, 5};
    EXPECT_EQ(FormatMoveText(odd, 3), u"F5");
    EXPECT_EQ(FormatMoveText(moves, 0), u"");
}

TEST(RecordIoText, BoardLinePresetReadsBack) {
    const std::u16string line = BoardLinePreset(StandardStart(), COLOR_BLACK);
    EXPECT_EQ(line,
              std::u16string(27, u'-') + u"O*" + std::u16string(6, u'-') + u"*O" + std::u16string(27, u'-') + u" *");
    BoardCells cells;
    int side = 0;
    ASSERT_EQ(ParseBoardLine(line, cells, side), 1);
    EXPECT_EQ(cells, StandardStart());
    EXPECT_EQ(side, COLOR_BLACK);
    EXPECT_EQ(BoardLinePreset(StandardStart(), COLOR_WHITE).back(), u'O');
    // 64 symbols alone are not a board.
    EXPECT_EQ(ParseBoardLine(line.substr(0, 64), cells, side), 0);
}

TEST(RecordIoText, ClipboardLimitCountsStoredBytes) {
    EXPECT_TRUE(FitsClipboardLimit(std::u16string(255, u'-'), kBoardClipboardLimit));
    EXPECT_FALSE(FitsClipboardLimit(std::u16string(256, u'-'), kBoardClipboardLimit));
    // Japanese characters take two bytes each when stored.
    EXPECT_TRUE(FitsClipboardLimit(std::u16string(127, u'盤') + u"-", kBoardClipboardLimit));
    EXPECT_FALSE(FitsClipboardLimit(std::u16string(128, u'盤'), kBoardClipboardLimit));
    EXPECT_TRUE(FitsClipboardLimit(std::u16string(1023, u'a'), kRecordClipboardLimit));
    EXPECT_FALSE(FitsClipboardLimit(std::u16string(1024, u'a'), kRecordClipboardLimit));
}

TEST(RecordIoText, RecordStartChoice) {
    EXPECT_EQ(ChooseRecordStart(true, true), RecordStart::Ask);
    EXPECT_EQ(ChooseRecordStart(true, false), RecordStart::Standard);
    EXPECT_EQ(ChooseRecordStart(false, true), RecordStart::Current);
    EXPECT_EQ(ChooseRecordStart(false, false), RecordStart::None);
}

TEST(RecordIoText, RecordTextFormsInOrder) {
    // A move list.
    RecordText r = ParseRecordText(u"F5D6C3");
    ASSERT_EQ(r.kind, RecordTextKind::Moves);
    EXPECT_EQ(r.game.moveCount, 3);
    EXPECT_EQ(FormatMoveText(r.game.moves.data(), 3), u"F5D6C3");

    // A GGF game as the writer makes it.
    RecordedGame game;
    game.start = StandardStart();
    game.moves[0] = 37 | 0x80;
    game.moves[1] = 43;
    game.moveCount = game.currentMove = 2;
    GgfHeader header;
    header.blackName = u"black";
    header.whiteName = u"white";
    const std::string ggf = FormatGgfGame(game, header);
    r = ParseRecordText(std::u16string(ggf.begin(), ggf.end()));
    ASSERT_EQ(r.kind, RecordTextKind::Ggf) << ggf;
    EXPECT_EQ(r.game.start, StandardStart());
    EXPECT_EQ(r.game.startSide, COLOR_BLACK);
    EXPECT_EQ(r.game.moveCount, 2);
    EXPECT_EQ(r.game.moves[0] & 0x7F, 37);

    // A record diagram as the writer makes it.
    r = ParseRecordText(FormatRecordDiagram(StandardStart(), game.moves.data()));
    ASSERT_EQ(r.kind, RecordTextKind::Diagram);
    EXPECT_EQ(r.game.moveCount, 2);
    EXPECT_EQ(r.game.moves[1] & 0x7F, 43);

    // A GGF date whose fields are far out of range is left out, not computed; the
    // game itself is taken.
    std::string hostile = ggf;
    const size_t dt = hostile.find("DT[");
    ASSERT_NE(dt, std::string::npos);
    hostile.replace(dt + 3, hostile.find(']', dt) - dt - 3, "2023.11.14_1111111111111111122:13:20.GMT");
    EXPECT_EQ(ParseRecordText(std::u16string(hostile.begin(), hostile.end())).kind, RecordTextKind::Ggf);

    // Nothing of these.
    EXPECT_EQ(ParseRecordText(u"hello world").kind, RecordTextKind::None);
    EXPECT_EQ(ParseRecordText(u"").kind, RecordTextKind::None);
    EXPECT_EQ(ParseRecordText(std::u16string(u"(;GM[Othello]\0;)", 16)).kind, RecordTextKind::None);
}

TEST(RecordIoText, HtmlResultLine) {
    CReversiBoard::InitTables();
    // Positions where neither side can move give the counts directly.
    BoardCells full{};
    for (int i = 0; i < 64; ++i) full[i] = i < 33 ? COLOR_BLACK : COLOR_WHITE;
    EXPECT_EQ(HtmlResultText(full, nullptr, 0), u"先手2石勝ち");
    for (int i = 0; i < 64; ++i) full[i] = i < 30 ? COLOR_BLACK : COLOR_WHITE;
    EXPECT_EQ(HtmlResultText(full, nullptr, 0), u"後手4石勝ち");
    for (int i = 0; i < 64; ++i) full[i] = i < 32 ? COLOR_BLACK : COLOR_WHITE;
    EXPECT_EQ(HtmlResultText(full, nullptr, 0), u"引き分け");
    // Empty squares left with no move for either side count for the winner.
    BoardCells lone{};
    lone[0] = COLOR_BLACK;
    lone[1] = COLOR_BLACK;
    EXPECT_EQ(HtmlResultText(lone, nullptr, 0), u"先手64石勝ち");

    // A game that ends with a wipe-out after nine moves.
    const uint8_t wipeout[] = {44 | 0x80, 29, 20 | 0x80, 45, 38 | 0x80, 43, 52 | 0x80, 37, 34 | 0x80};
    EXPECT_EQ(HtmlResultText(StandardStart(), wipeout, 9), u"先手64石勝ち");
    EXPECT_EQ(HtmlResultText(StandardStart(), wipeout, 8), u"未投了 (全8手)");

    // An unfinished game, and a record whose move cannot be placed.
    const uint8_t moves[] = {37 | 0x80, 43, 34 | 0x80};
    EXPECT_EQ(HtmlResultText(StandardStart(), moves, 3), u"未投了 (全3手)");
    const uint8_t bad[] = {37 | 0x80, 37};
    EXPECT_EQ(HtmlResultText(StandardStart(), bad, 2), u"未投了 (全2手)");
}

TEST(RecordIoText, RedBlueSwap) {
    uint32_t px[] = {0x00112233u, 0xFF0000FFu};
    SwapRedBlue(px, 2);
    EXPECT_EQ(px[0], 0x00332211u);
    EXPECT_EQ(px[1], 0x00FF0000u);
}
