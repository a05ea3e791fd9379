/*
 * Checks that a move book survives being written out and read back, as text lines and as game
 * database files, and pins down the line parsers, error reports and cancelling. The round-trip
 * tests fill book 0, export it into the fixture's folder, clear the book, import the file and
 * compare leaves, node count and a fresh export. Values are stored at 500 units to the disc, so
 * 625 is written as 1.250. With byMoves 0 an export walks the stored tree, with 1 it follows moves
 * from the start position. ImportBookText returns 1 on success, ImportBookFromDatabase 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/book/BookExchange.h"
#include "game/database/GameDatabase.h"
#include "shared/engine/MoveGen.h"
#include "tests/book/BookTestSupport.h"
#include "tests/database/DbTestSupport.h"

using namespace booktest;

namespace {

// Squares run row by row from A1 = 0: 37 is column 37 % 8 = 5, row 37 / 8 = 4, so "F5". Valid for
// 0 to 63 only.
std::string SquareText(int square) {
    return {static_cast<char>('A' + square % 8), static_cast<char>('1' + square / 8)};
}

// Every leaf of book 0 as its stored line ("F5D6C3") and value.
void CollectLeaves(uint32_t node, std::string& line, std::map<std::string, int>& out) {
    // One array per recursion level, since the loop goes on reading it after the recursive call
    // returns.
    uint32_t kids[64];
    const int count = GetBookChildren(0, node, kids);
    for (int i = 0; i < count; ++i) {
        const BookNode child = ReadBookNode(0, kids[i]);
        const size_t keep = line.size();
        // The mask leaves the square alone; the move byte carries other bits that would spoil the
        // column and row.
        line += SquareText(child.move & kBookMoveSquare);
        // A child count of zero marks the end of a line; the value of an inner node is not
        // collected.
        if (child.flags & kBookChildCount)
            CollectLeaves(kids[i], line, out);
        else
            out[line] = child.value;
        // All levels share one string, so the square added above is cut off again before the next
        // sibling is appended.
        line.resize(keep);
    }
}

// The root itself is never recorded, so a book that holds only its root gives an empty map, as
// does a root id of 0.
std::map<std::string, int> Leaves() {
    std::map<std::string, int> out;
    std::string line;
    if (GetBookRoot(0)) CollectLeaves(GetBookRoot(0), line, out);
    return out;
}

// Splits at CR LF pairs. A text that ends in CR LF gives no empty last entry, and a last line
// without a line end is kept. A lone LF does not split.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// Keeps the bytes as they are, CR LF included, so that comparisons see the exact line ends an
// export wrote.
std::string ReadAll(const std::string& path) {
    const std::vector<uint8_t> bytes = dbtest::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Replays the line on bitboards and tells whether neither side can move at its end. Bit 0x80 of an
// entry marks a black move, the low seven bits are the square. The moves are taken as legal;
// nothing here checks them.
bool GameOver(const MoveList& line) {
    uint64_t own = kStartBlack, other = kStartWhite; // black to move
    bool blackToMove = true;
    for (int i = 0; i < 64 && line[i] != kMoveListEnd; ++i) {
        const bool black = line[i] & 0x80;
        // Passes are not stored in a line: when the next move belongs to the other colour, the
        // side to move has passed and the boards just change places.
        if (black != blackToMove) std::swap(own, other), blackToMove = black;
        const int sq = line[i] & 0x7F;
        const uint64_t flips = FlipFunctions[sq](own, other);
        own |= flips | (1ull << sq);
        other &= ~flips;
        // The boards are always held from the view of the side to move, so they swap after each
        // move as well.
        std::swap(own, other);
        blackToMove = !blackToMove;
    }
    return LegalMoves(own, other) == 0 && LegalMoves(other, own) == 0;
}

// Each test gets a fresh fixture object and with it its own folder, so file names may repeat
// between tests.
class BookExchange : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        // Set after the base class has run its own SetUp, which therefore cannot overwrite it.
        g_BookOptions.workerCount = 0;
    }
    // Path gives the UTF-16 name the book and database functions take; Native gives the same
    // file's name for fopen, std::filesystem and the test helpers.
    std::u16string Path(const std::string& name) const { return m_dir.Wide(name); }
    std::string Native(const std::string& name) const { return m_dir.File(name); }

    // Random lines of 8 to 39 moves (none of them a finished game) with values
    // that exercise the rounding of the text form; the values are then propagated.
    void FillBook(int count) {
        // Counts only lines handed to the book, so a skipped seed does not shift the sequence of
        // values: 40 lines use each of the ten values four times. Finished games must stay out
        // because a database import replaces their value with the counted result, which would
        // break the round-trip comparison.
        int added = 0;
        for (uint32_t seed = 1; added < count; ++seed) {
            const MoveList line = dbtest::RandomGame(seed, 8 + static_cast<int>(seed % 32));
            if (GameOver(line)) continue;
            static const int kValues[] = {-16380, 1234, 1, -1, 0, 500, -32000, 32000, 7777, -250};
            AddBookLine(0, kValues[added % 10], line.data(), 0);
            ++added;
        }
        // Inner nodes get values from their leaves here; the exports that follow can then be
        // compared with exports made after an import.
        UpdateBookValues(1, nullptr);
    }

    dbtest::TempDir m_dir;
};

// The list holds 60 squares: the four centre squares are occupied from the start and do not
// appear. Corners come first, the squares next to the corners last.
TEST_F(BookExchange, SquareOrderFromTheStartPosition) {
    const char* expected = "A1H1A8H8D1E1A4A5D8E8H4H5A3A6C1F1H3H6F8C8C3F3F6C6"
                           "B3B4B5B6C2C4C5C7D2D3D6D7E2E3E6E7F2F4F5F7G3G4G5G6"
                           "A2B1B2G1G2H2H7G7G8B7B8A7";
    ExportMoveOrder order = PrepareExportMoveOrder();
    std::string got;
    for (int sq = order.First(); sq != ExportMoveOrder::kEnd; sq = order.Next(sq)) got += SquareText(sq);
    EXPECT_EQ(got, expected);
    // Unlinking and relinking in nested order restores the list.
    order.Unlink(37);
    // The three squares cover the ends and the middle of the list: A1 (0) is the first entry, A7
    // (48) the last and F5 (37) lies between others. They are put back in the reverse order, last
    // out first in.
    order.Unlink(0);
    order.Unlink(48);
    order.Relink(48);
    order.Relink(0);
    order.Relink(37);
    got.clear();
    for (int sq = order.First(); sq != ExportMoveOrder::kEnd; sq = order.Next(sq)) got += SquareText(sq);
    EXPECT_EQ(got, expected);
}

// Fixes the exact bytes of the text form: squares in capitals without separators, " ; ", the value
// in discs with three decimals, CR LF. 625 / 500 gives 1.250 and -16380 / 500 gives -32.760.
TEST_F(BookExchange, TextLineFormat) {
    AddBookLine(0, 625, Line("f5d6c3").data(), 0);
    AddBookLine(0, -16380, Line("f5f6").data(), 0);
    for (int byMoves : {0, 1}) {
        ASSERT_EQ(ExportBookText(0, Path("book.txt").c_str(), nullptr, byMoves), 1);
        const std::string text = ReadAll(Native("book.txt"));
        // Lines in the order the walk meets them: stored order for the tree, the
        // fixed square order (F6 with the inner diagonal squares, before D6) for the
        // moves.
        EXPECT_EQ(text, byMoves ? "F5F6 ; -32.760\r\nF5D6C3 ; 1.250\r\n" : "F5D6C3 ; 1.250\r\nF5F6 ; -32.760\r\n");
    }
}

struct ParseRow {
    const char* name;
    const char* text;
    // 1 for a parsed line, 0 for one to be skipped, -1 for one that is refused.
    int result;
    const char* moves; // expected line when result is 1
    // In discs, as the text has it, not yet multiplied by 500.
    double value;
};

// Three outcomes have to stay apart: notes and blank lines are skipped, while a line that looks
// like moves but is broken is an error. A number out of range is no error: it is clamped to -64 or
// 64 discs, and one too small for a double reads as 0.
TEST_F(BookExchange, ParseBookTextLine) {
    const ParseRow rows[] = {
        {"lower case and blanks", "f5 d6 c3 ; +1.5", 1, "f5d6c3", 1.5},
        {"tabs anywhere", "F5\tD6 C\t3;-0.25", 1, "f5d6c3", -0.25},
        {"value clamped high", "F5D6C3;100", 1, "f5d6c3", 64},
        {"value clamped low", "F5D6;-1e9", 1, "f5d6", -64},
        {"value too large for a double", "F5D6;1e999", 1, "f5d6", 64},
        {"value too small for a double", "F5D6;1e-999", 1, "f5d6", 0},
        {"text after the number", "F5D6;2.5abc", 1, "f5d6", 2.5},
        {"digit first is skipped", "1. F5D6 ; 1", 0, nullptr, 0},
        {"number sign is skipped", "# F5D6 ; 1", 0, nullptr, 0},
        {"too short is skipped", "F5;", 0, nullptr, 0},
        {"blank line is skipped", "   ", 0, nullptr, 0},
        {"bad square", "F5D6X3 ; 1", -1, nullptr, 0},
        {"bad row", "F5D9 ; 1", -1, nullptr, 0},
        {"no value", "F5D6C3", -1, nullptr, 0},
        {"odd character before value", "F5D6C;1", -1, nullptr, 0},
        {"value not a number", "F5D6C3 ; abc", -1, nullptr, 0},
        {"value missing", "F5D6C3 ;", -1, nullptr, 0},
        {"two signs", "F5D6 ; +-1", -1, nullptr, 0},
        {"not a number", "F5D6 ; nan", -1, nullptr, 0},
        {"illegal move", "F5F5 ; 0", -1, nullptr, 0},
        {"occupied square", "F5D4 ; 0", -1, nullptr, 0},
    };
    for (const ParseRow& row : rows) {
        uint8_t moves[64];
        // 99 lies outside the clamped range of -64 to 64, so no row can pass with a value the
        // parser never wrote.
        double value = 99;
        EXPECT_EQ(ParseBookTextLine(row.text, moves, &value), row.result) << row.name;
        if (row.result == 1) {
            const std::vector<uint8_t> want = Line(row.moves);
            // Compares up to and including the end mark 255, leaving the unused rest of the buffer
            // out. Line's result must contain that mark, or the count would run past its end.
            const size_t used = std::find(want.begin(), want.end(), 255) - want.begin() + 1;
            EXPECT_EQ(std::vector<uint8_t>(moves, moves + used),
                      std::vector<uint8_t>(want.begin(), want.begin() + used))
                << row.name;
            EXPECT_DOUBLE_EQ(value, row.value) << row.name;
        }
    }
    // More than 60 moves before the value is refused.
    std::string longLine;
    // 61 squares, one more than the 60 that are empty at the start of a game.
    for (int i = 0; i < 61; ++i) longLine += "A1";
    uint8_t moves[64];
    double value;
    EXPECT_EQ(ParseBookTextLine(longLine + ";1", moves, &value), -1);
}

// Unlike ParseRow, value is in book units, not discs, and result knows only 1 and 0.
struct ColouredRow {
    const char* name;
    const char* text;
    int result;
    std::vector<uint8_t> moves;
    int16_t value;
};

// The sign before each square gives the colour: "+f5" becomes 0x80 | 37 = 165 for black, "-d6"
// plain 43 for white. The value is a whole number that must fit 16 signed bits; 32768 is refused,
// where the parser for book text clamps.
TEST_F(BookExchange, ParseColouredMoves) {
    const ColouredRow rows[] = {
        {"signed moves and value", "+f5-d6: 12", 1, {0x80 | 37, 43, 255}, 12},
        {"upper case, negative", "+F5-D6+C3: -300", 1, {0x80 | 37, 43, 0x80 | 18, 255}, -300},
        {"no moves", ": 5", 1, {255}, 5},
        {"largest value", "+f5: 32767", 1, {0x80 | 37, 255}, 32767},
        {"value out of range", "+f5: 32768", 0, {}, 0},
        {"no colon", "+f5-d6", 0, {}, 0},
        {"bad sign", "*f5: 1", 0, {}, 0},
        {"bad column", "+i5: 1", 0, {}, 0},
        {"bad row", "+f0: 1", 0, {}, 0},
        {"cut move", "+f", 0, {}, 0},
        {"no value", "+f5:", 0, {}, 0},
        {"value not a number", "+f5: x", 0, {}, 0},
    };
    for (const ColouredRow& row : rows) {
        uint8_t moves[64];
        // Filled with a byte that is neither 255 nor an expected move, so the end mark has to be
        // written by the parser to match.
        std::memset(moves, 0xAA, sizeof moves);
        int16_t value = 0;
        EXPECT_EQ(ParseColouredMoves(row.text, moves, &value), row.result) << row.name;
        if (row.result == 1) {
            EXPECT_EQ(std::vector<uint8_t>(moves, moves + row.moves.size()), row.moves) << row.name;
            EXPECT_EQ(value, row.value) << row.name;
        }
    }
}

// Both CR LF and a bare LF end a line, and neither is left in the buffer. An empty line and the
// end of the file both return 0, so the return value alone does not tell them apart.
TEST_F(BookExchange, ReadTextLineStripsLineEnds) {
    dbtest::WriteText(Native("lines.txt"), "ab\r\ncd\n\r\nlast");
    // Opened in binary mode, so that the platform does not turn CR LF into LF before the function
    // sees it.
    std::FILE* f = std::fopen(Native("lines.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[8];
    EXPECT_EQ(ReadTextLine(f, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(ReadTextLine(f, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "cd");
    EXPECT_EQ(ReadTextLine(f, buffer, sizeof buffer), 0); // CR LF alone: an empty line
    EXPECT_EQ(ReadTextLine(f, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "last");
    EXPECT_EQ(ReadTextLine(f, buffer, sizeof buffer), 0);
    std::fclose(f);
    // A line longer than the buffer keeps its start and reports its length.
    dbtest::WriteText(Native("long.txt"), "0123456789\nx\n");
    f = std::fopen(Native("long.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The buffer of 8 takes seven characters and the closing zero, while 10 is the full length: a
    // result of at least the buffer size means the text was cut. The rest of the line is consumed,
    // as the next read gives "x".
    EXPECT_EQ(ReadTextLine(f, buffer, sizeof buffer), 10);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(ReadTextLine(f, buffer, sizeof buffer), 1);
    std::fclose(f);
}

// The tree walk gives back the same tree. The move walk may meet a transposed
// position first under another path, so its check is that the book reads back to
// the same walk and the same number of nodes.
TEST_F(BookExchange, TextRoundTripKeepsLinesAndValues) {
    FillBook(40);
    const std::map<std::string, int> before = Leaves();
    // Taken before the first ClearBook; the comparisons in the loop need the state of the original
    // book.
    const int32_t nodes = Nodes();
    // Guards against a book too small to prove anything. Fewer than 40 leaves are allowed, since
    // lines can run into one another.
    ASSERT_GE(before.size(), 30u);
    ASSERT_EQ(ExportBookText(0, Path("walk.txt").c_str(), nullptr, 1), 1);
    // Kept in memory because walk.txt is written anew in each round of the loop.
    const std::string walk = ReadAll(Native("walk.txt"));
    for (int byMoves : {0, 1}) {
        ASSERT_EQ(ExportBookText(0, Path("book.txt").c_str(), nullptr, byMoves), 1) << byMoves;
        // Without this the import would add to the old book, and lines lost in the file would go
        // unnoticed.
        ClearBook(0);
        int errorLine = 0;
        ASSERT_EQ(ImportBookText(0, Path("book.txt").c_str(), &errorLine, nullptr), 1) << byMoves;
        // -1 means that no line was at fault; starting from 0 shows that the import sets it on
        // success too.
        EXPECT_EQ(errorLine, -1);
        EXPECT_EQ(Nodes(), nodes);
        // Leaves depend on which path stores a transposed position, so they are compared for the
        // tree walk alone.
        if (byMoves == 0) {
            EXPECT_EQ(Leaves(), before);
        }
        ASSERT_EQ(ExportBookText(0, Path("walk.txt").c_str(), nullptr, 1), 1);
        EXPECT_EQ(ReadAll(Native("walk.txt")), walk) << "byMoves " << byMoves;
    }
    // -16380 survives the three-decimal form.
    EXPECT_NE(ReadAll(Native("book.txt")).find(" ; -32.760\r\n"), std::string::npos);
}

TEST_F(BookExchange, MoveVariantListsEachPathToATransposition) {
    // Both lines reach the same position; the second one's last move is not stored.
    AddBookLine(0, 1000, Line("f5f4c3c6g3").data(), 0);
    // C3 leads to a position the first line already stored, so the tree ends this line at C6. The
    // walk by moves looks up the position after C3, finds it and lists all five moves.
    AddBookLine(0, 1000, Line("f5f4g3c6c3").data(), 0);
    ASSERT_EQ(ExportBookText(0, Path("tree.txt").c_str(), nullptr, 0), 1);
    EXPECT_EQ(Lines(ReadAll(Native("tree.txt"))), (std::vector<std::string>{"F5F4C3C6G3 ; 2.000", "F5F4G3C6 ; 2.000"}));
    ASSERT_EQ(ExportBookText(0, Path("moves.txt").c_str(), nullptr, 1), 1);
    EXPECT_EQ(Lines(ReadAll(Native("moves.txt"))),
              (std::vector<std::string>{"F5F4C3C6G3 ; 2.000", "F5F4G3C6C3 ; 2.000"}));
    // The same walk as games.
    ASSERT_GT(ExportBookToDatabaseFile(0, Path("moves.zkd").c_str(), nullptr, nullptr, nullptr, 1), 0);
    CGameDatabase db;
    ASSERT_EQ(db.Load(Path("moves.zkd").c_str(), nullptr, nullptr, 0, 0, nullptr, 1), 1);
    ASSERT_EQ(db.GameCount(), 2);
    MoveList moves;
    ASSERT_TRUE(CGameDatabase::GameRecordToCells(db.Game(1)->Record, nullptr, nullptr, moves));
    const std::vector<uint8_t> want = Line("f5f4g3c6c3");
    // Six entries: five moves and the end mark.
    EXPECT_EQ(std::vector<uint8_t>(moves.move, moves.move + 6), std::vector<uint8_t>(want.begin(), want.begin() + 6));
    EXPECT_EQ(db.NameText(db.Game(1)->Remark), "BookValue: 2.000");
}

TEST_F(BookExchange, SubtreeToDatabase) {
    AddBookLine(0, 500, Line("f5d6c3").data(), 0);
    AddBookLine(0, -500, Line("f5f6e6").data(), 0);
    AddBookLine(0, 250, Line("f5f4").data(), 0);
    // The games below F5-F6 only, with the line that leads there given.
    uint8_t line[64] = {0x80 | 37, 45};
    // The call takes a start node, its depth and the moves leading to it. Here F5 (black, 0x80 |
    // 37) and F6 (white, 45) fill the first two places, and the game comes out whole as F5F6E6
    // rather than as E6 alone.
    CGameDatabase db;
    ASSERT_TRUE(ExportBookToDatabase(0, db, Find("f5f6"), 2, line, nullptr));
    ASSERT_EQ(db.GameCount(), 1);
    MoveList moves;
    ASSERT_TRUE(CGameDatabase::GameRecordToCells(db.Game(0)->Record, nullptr, nullptr, moves));
    const std::vector<uint8_t> want = Line("f5f6e6");
    EXPECT_EQ(std::vector<uint8_t>(moves.move, moves.move + 4), std::vector<uint8_t>(want.begin(), want.begin() + 4));
    EXPECT_EQ(db.NameText(db.Game(0)->Remark), "BookValue: -1.000");
    // From the root: one game per leaf, in stored order.
    CGameDatabase all;
    // With depth 0 nothing already in the line counts as leading moves, so the buffer can be used
    // again as it is.
    ASSERT_TRUE(ExportBookToDatabase(0, all, GetBookRoot(0), 0, line, nullptr));
    EXPECT_EQ(all.GameCount(), 3);
}

struct ImportRow {
    const char* name;
    const char* text;
    int result;
    // Counted from 1, without the lines the parser skips; -1 when no line is to blame.
    int errorLine;
    int leaves; // leaves in the book afterwards
};

// An import that fails keeps what it read before the bad line: in each failing row F5D6 remains as
// the one leaf. The overlong row is refused although its text would parse, because the trailing
// blanks make the line too long.
TEST_F(BookExchange, ImportTextStopsAtTheRightLine) {
    // Static, because the rows hold plain pointers into these strings.
    static const std::string overlong = "F5D6 ; 1\r\nF5F6 ; 2" + std::string(2000, ' ') + "\r\n";
    static const std::string skippedThenLong = "# book\r\nF5D6 ; 1\r\n# x\r\nF5F6" + std::string(2000, ' ') + "\r\n";
    const ImportRow rows[] = {
        {"comments and blank-only lines are skipped", "# book\r\n  \r\nF5D6 ; 1\r\nF5F6 ; 2\r\n", 1, -1, 2},
        // The lines the parser skips are not counted: the bad line is the second.
        {"bad square after skipped lines", "# book\r\nF5D6 ; 1\r\n1. notes\r\nF5D6X3 ; 1\r\nF5F6 ; 2\r\n", 0, 2, 1},
        {"a line too long after a skipped line", skippedThenLong.c_str(), 0, 2, 1},
        {"illegal line", "F5D6 ; 1\r\nF5F5 ; 1\r\n", 0, 2, 1},
        {"missing value", "F5D6 ; 1\nF5F6\n", 0, 2, 1},
        {"an empty line ends the file", "F5D6 ; 1\r\n\r\nF5D6X3\r\nF5F6 ; 1\r\n", 1, -1, 1},
        {"last line without line end", "F5D6 ; 1\r\nF5F6 ; 2", 1, -1, 2},
        {"overlong line", overlong.c_str(), 0, 2, 1},
    };
    for (const ImportRow& row : rows) {
        ClearBook(0);
        dbtest::WriteText(Native("in.txt"), row.text);
        int errorLine = 0;
        EXPECT_EQ(ImportBookText(0, Path("in.txt").c_str(), &errorLine, nullptr), row.result) << row.name;
        EXPECT_EQ(errorLine, row.errorLine) << row.name;
        EXPECT_EQ(static_cast<int>(Leaves().size()), row.leaves) << row.name;
    }
    int errorLine = 0;
    EXPECT_EQ(ImportBookText(0, Path("missing.txt").c_str(), &errorLine, nullptr), 0);
    // A file that cannot be opened also returns 0; the -1 here is what sets it apart from a bad
    // line.
    EXPECT_EQ(errorLine, -1);
}

// Values are scaled by 500 and rounded to the nearest unit: 0.0019 * 500 = 0.95 gives 1, where
// cutting off would give 0. 100 is clamped to 64 discs first, hence 32000.
TEST_F(BookExchange, ImportTextReadsValuesRounded) {
    dbtest::WriteText(Native("in.txt"), "f5 d6 c3 ; +1.5\r\nF5F6;100\r\nF5F4 ; -32.760\r\nF5D6C5 ; 0.0019\r\n");
    int errorLine = 0;
    ASSERT_EQ(ImportBookText(0, Path("in.txt").c_str(), &errorLine, nullptr), 1);
    const std::map<std::string, int> leaves = Leaves();
    EXPECT_EQ(leaves.at("F5D6C3"), 750);
    EXPECT_EQ(leaves.at("F5F6"), 32000);
    EXPECT_EQ(leaves.at("F5F4"), -16380);
    EXPECT_EQ(leaves.at("F5D6C5"), 1);
    // Hexadecimal values read as C's number reading takes them; "0x" with no digit
    // after it is the zero before the x.
    ClearBook(0);
    dbtest::WriteText(Native("in.txt"), "F5F6E6 ; 0x10\r\nF5D6C3 ; -0X1.8p1\r\nF5F4 ; 0xg\r\nF5D6C5 ; 0x.8\r\n");
    ASSERT_EQ(ImportBookText(0, Path("in.txt").c_str(), &errorLine, nullptr), 1);
    const std::map<std::string, int> hex = Leaves();
    // 0x10 is 16 discs, 16 * 500 = 8000. -0X1.8p1 is -(1.5 * 2) = -3, hence -1500, and 0x.8 is one
    // half, hence 250.
    EXPECT_EQ(hex.at("F5F6E6"), 8000);
    EXPECT_EQ(hex.at("F5D6C3"), -1500);
    EXPECT_EQ(hex.at("F5F4"), 0);
    EXPECT_EQ(hex.at("F5D6C5"), 250);
}

TEST_F(BookExchange, DatabaseRoundTripKeepsLinesAndValues) {
    FillBook(40);
    const std::map<std::string, int> before = Leaves();
    const int32_t nodes = Nodes();
    ASSERT_EQ(ExportBookText(0, Path("walk.txt").c_str(), nullptr, 1), 1);
    const std::string walk = ReadAll(Native("walk.txt"));
    // The walk by moves can list a transposed position once per path, so its number of games is
    // that of the walk's lines, not that of the leaves.
    const int32_t walkLines = static_cast<int32_t>(Lines(walk).size());
    for (int byMoves : {0, 1}) {
        ASSERT_EQ(ExportBookToDatabaseFile(0, Path("book.zkd").c_str(), nullptr, nullptr, nullptr, byMoves), 1);
        CGameDatabase db;
        ASSERT_EQ(db.Load(Path("book.zkd").c_str(), nullptr, nullptr, 0, 0, nullptr, 1), 1);
        EXPECT_EQ(db.GameCount(), byMoves ? walkLines : static_cast<int32_t>(before.size()));
        EXPECT_EQ(db.Title, u"Book Data");
        EXPECT_EQ(db.Author, u"Kestrivandole");
        EXPECT_EQ(db.EditAllowed, 1);
        const GameEntry* g = db.Game(0);
        EXPECT_EQ(db.NameText(g->BlackPlayer), "Black");
        EXPECT_EQ(db.NameText(g->WhitePlayer), "White");
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(db.NameText(g->Remark).rfind("BookValue: ", 0), 0u);
        ClearBook(0);
        // The last argument is the number of moves kept per game; 64 cuts nothing.
        ASSERT_EQ(ImportBookFromDatabase(0, Path("book.zkd").c_str(), nullptr, nullptr, 64), 0);
        EXPECT_EQ(Nodes(), nodes);
        if (byMoves == 0) {
            EXPECT_EQ(Leaves(), before);
        }
        ASSERT_EQ(ExportBookText(0, Path("walk.txt").c_str(), nullptr, 1), 1);
        EXPECT_EQ(ReadAll(Native("walk.txt")), walk) << "byMoves " << byMoves;
    }
    // A title and a note passed in replace the defaults seen above for null; the non-ASCII title
    // checks that it survives saving and loading.
    ASSERT_EQ(ExportBookToDatabaseFile(0, Path("named.zkd").c_str(), nullptr, u"名前", u"Note", 0), 1);
    CGameDatabase db;
    ASSERT_EQ(db.Load(Path("named.zkd").c_str(), nullptr, nullptr, 0, 0, nullptr, 1), 1);
    EXPECT_EQ(db.Title, u"名前");
    EXPECT_EQ(db.Author, u"Note");
}

// A line that ends the game carries its counted result, which the import prefers
// to the value in the remark.
TEST_F(BookExchange, FinishedGameImportsItsResult) {
    MoveList finished;
    uint32_t seed = 1;
    // Tries seed after seed until a random game of up to 60 moves ends with no move left for
    // either side.
    do finished = dbtest::RandomGame(seed++, 60);
    while (!GameOver(finished));
    AddBookLine(0, 1001, finished.data(), 0);
    ASSERT_EQ(ExportBookToDatabaseFile(0, Path("over.zkd").c_str(), nullptr, nullptr, nullptr, 0), 1);
    CGameDatabase db;
    ASSERT_EQ(db.Load(Path("over.zkd").c_str(), nullptr, nullptr, 0, 0, nullptr, 1), 1);
    ASSERT_EQ(db.GameCount(), 1);
    ASSERT_TRUE(db.Game(0)->Flags & GAMEFLAG_GAME_OVER);
    const int result = db.Game(0)->Result;
    // 1001 is no multiple of 500, so the remark's value (2.002 discs) and the counted result can
    // never agree and the last check shows which one was used.
    ASSERT_NE(result * 500, 1001);
    ClearBook(0);
    ASSERT_EQ(ImportBookFromDatabase(0, Path("over.zkd").c_str(), nullptr, nullptr, 64), 0);
    const std::map<std::string, int> leaves = Leaves();
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves.begin()->second, result * 500);
}

// The cut line's last position takes the game's value: 20 of 30 moves remain, two characters each,
// so the key has 40 characters and still carries 500.
TEST_F(BookExchange, DatabaseImportCutsToDepth) {
    const MoveList line = dbtest::RandomGame(7, 30);
    AddBookLine(0, 500, line.data(), 0);
    ASSERT_EQ(ExportBookToDatabaseFile(0, Path("deep.zkd").c_str(), nullptr, nullptr, nullptr, 0), 1);
    ClearBook(0);
    ASSERT_EQ(ImportBookFromDatabase(0, Path("deep.zkd").c_str(), nullptr, nullptr, 20), 0);
    const std::map<std::string, int> leaves = Leaves();
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves.begin()->first.size(), 40u);
    EXPECT_EQ(leaves.begin()->second, 500);
    // The depth passed to the import must not stay behind in the global limit, which later
    // AddBookLine calls would otherwise be subject to.
    EXPECT_EQ(g_BookLineLimit, 64);
}

// Each of the first six games breaks one rule, and the import must pass over it and go on,
// returning 0. The record is indexed by square and holds the move number, with 0x80 for black and
// 255 for a square never played.
TEST_F(BookExchange, HostileDatabaseGamesAreSkipped) {
    CGameDatabase db;
    const char* remark = "BookValue: 1.000";
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(db.AddGameFromMoves(0, "B", "W", nullptr, COLOR_BLACK, dbtest::RandomGame(100 + i, 12),
                                      i == 4 ? "no value" : remark),
                  1);
    ASSERT_EQ(db.AddGameFromMoves(0, "B", "W", nullptr, COLOR_BLACK, dbtest::RandomGame(106, 12), "BookValue:-3"), 1);
    // Twelve moves and four start discs fill at most 16 of the 64 squares, so a free one is found.
    // Scanning from A1, it is reached by index 12 at the latest, well before the centre begins at
    // 27, which the start disc of game 2 needs.
    auto firstFree = [&](int game) {
        for (int s = 0; s < 64; ++s)
            if (db.Game(game)->Record[s] == 255) return s;
        return -1;
    };
    // Game 0: its second move moved to the corner A1, never legal there.
    GameRecord& r0 = db.Game(0)->Record;
    ASSERT_EQ(r0[0], 255);
    // The old place of move 2 is cleared first; otherwise the number would occur twice and the
    // game would fail for the reason game 5 tests, not for an illegal move.
    for (int s = 0; s < 64; ++s)
        if (r0[s] != 255 && (r0[s] & 0x7F) == 2) r0[s] = 255;
    r0[0] = 2;
    // Game 1: a move number in 64..127; game 2: a start disc outside the centre.
    db.Game(1)->Record[firstFree(1)] = 100;
    db.Game(2)->Record[firstFree(2)] = 128;
    // Game 3: marked as not starting from the standard position.
    db.Game(3)->Flags |= GAMEFLAG_NONSTANDARD_START;
    // Game 5: two squares claim the same move number.
    db.Game(5)->Record[firstFree(5)] = 0x80 | 5;
    ASSERT_EQ(db.Save(Path("hostile.zkd").c_str(), nullptr, nullptr, 0, 0, nullptr), 1);
    ASSERT_EQ(ImportBookFromDatabase(0, Path("hostile.zkd").c_str(), nullptr, nullptr, 64), 0);
    // Only game 6 is sound: its value is read from the remark's twelfth character,
    // where the blank after the tag is missing.
    const std::map<std::string, int> leaves = Leaves();
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves.begin()->first.size(), 24u);
    // In "BookValue:-3" the minus is the eleventh character and is passed over, so 3 is read: 3 *
    // 500 = 1500, not -1500.
    EXPECT_EQ(leaves.begin()->second, 1500);
}

// The tag takes ten characters and one more is skipped unseen. "BookValue:12" thus gives 2 discs
// (1000) and "BookValue:-1.5" gives 750, while in "BookValue:  -2" reading starts at the second
// blank and keeps the minus.
TEST_F(BookExchange, AGamesValueIsReadFromTheRemarksTwelfthCharacter) {
    const struct {
        const char* remark;
        bool read;
        int value;
    } cases[] = {
        {"BookValue: 1.250", true, 625}, {"BookValue:-1.5", true, 750},  {"BookValue:12", true, 1000},
        {"BookValue:  -2", true, -1000}, {"BookValue: 99", true, 32000}, {"BookValue:", false, 0},
        {"BookValue: x", false, 0},      {"BookValu: 1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remark);
        ClearBook(0);
        CGameDatabase db;
        ASSERT_EQ(db.AddGameFromMoves(0, "B", "W", nullptr, COLOR_BLACK, dbtest::RandomGame(200, 12), c.remark), 1);
        ASSERT_EQ(db.Save(Path("remark.zkd").c_str(), nullptr, nullptr, 0, 0, nullptr), 1);
        ASSERT_EQ(ImportBookFromDatabase(0, Path("remark.zkd").c_str(), nullptr, nullptr, 64), 0);
        const std::map<std::string, int> leaves = Leaves();
        // A game without a readable value is left out, yet the import as a whole still returns 0.
        ASSERT_EQ(leaves.size(), c.read ? 1u : 0u);
        if (c.read) {
            EXPECT_EQ(leaves.begin()->second, c.value);
        }
    }
}

TEST_F(BookExchange, DatabaseImportErrors) {
    int32_t internal, leaves;
    EXPECT_EQ(ImportBookFromDatabase(0, Path("missing.zkd").c_str(), nullptr, nullptr, 64), -1);
    dbtest::WriteText(Native("text.zkd"), "not a database");
    EXPECT_EQ(ImportBookFromDatabase(0, Path("text.zkd").c_str(), nullptr, nullptr, 64), -1);
    AddBookLine(0, 500, Line("f5d6c3").data(), 0);
    ASSERT_EQ(ExportBookToDatabaseFile(0, Path("book.zkd").c_str(), nullptr, nullptr, nullptr, 0), 1);
    // A full book (here: the memory-saving mode, which takes no lines) ends the import.
    ClearBook(0);
    AddBookLine(0, 0, Line("f5f6").data(), 0);
    g_BookOptions.indexOn = 0;
    BuildPositionIndex(0, kBucketsSmall);
    EXPECT_EQ(ImportBookFromDatabase(0, Path("book.zkd").c_str(), nullptr, nullptr, 20), -1);
    // The limit of 20 has to be taken back on the failing path as well.
    EXPECT_EQ(g_BookLineLimit, 64);
    CountBookNodes(0, &internal, &leaves);
    // The root, F5 and F6: the failed import has added nothing.
    EXPECT_EQ(internal + leaves, 3);
}

// The flag is read and, by the imports, also written: they set it back to 0 when they stop,
// whereas after an export the next call here relies on it still being 1.
TEST_F(BookExchange, CancelStopsEachOperation) {
    AddBookLine(0, 500, Line("f5d6c3").data(), 0);
    AddBookLine(0, 500, Line("f5f6").data(), 0);
    ASSERT_EQ(ExportBookText(0, Path("book.txt").c_str(), nullptr, 0), 1);
    ASSERT_EQ(ExportBookToDatabaseFile(0, Path("book.zkd").c_str(), nullptr, nullptr, nullptr, 0), 1);
    for (int byMoves : {0, 1}) {
        int cancel = 1;
        EXPECT_EQ(ExportBookText(0, Path("cancelled.txt").c_str(), &cancel, byMoves), 0);
        EXPECT_FALSE(std::filesystem::exists(Native("cancelled.txt")));
        EXPECT_EQ(ExportBookToDatabaseFile(0, Path("cancelled.zkd").c_str(), &cancel, nullptr, nullptr, byMoves), 0);
        EXPECT_FALSE(std::filesystem::exists(Native("cancelled.zkd")));
    }
    uint8_t line[64];
    int cancel = 1;
    CGameDatabase db;
    EXPECT_FALSE(ExportBookToDatabase(0, db, GetBookRoot(0), 0, line, &cancel));
    EXPECT_EQ(db.GameCount(), 0);

    ClearBook(0);
    int errorLine = 0;
    EXPECT_EQ(ImportBookText(0, Path("book.txt").c_str(), &errorLine, &cancel), 0);
    // Stopped at the first line, before anything was added, so that line is the one reported.
    EXPECT_EQ(errorLine, 1);
    EXPECT_EQ(cancel, 0);
    EXPECT_TRUE(Leaves().empty());

    // The text import has cleared the flag, so it must be raised again for this call.
    cancel = 1;
    EXPECT_EQ(ImportBookFromDatabase(0, Path("book.zkd").c_str(), nullptr, &cancel, 64), -1);
    EXPECT_EQ(cancel, 0);
    EXPECT_TRUE(Leaves().empty());
}

// A stopped text import recomputes the values without a survey: the progress of
// that pass runs over the book's nodes, not over the lines the import counted.
TEST_F(BookExchange, AStoppedImportsValuePassCountsTheNodesItWalks) {
    AddBookLine(0, 500, Line("f5d6c3d3c4f4c5b3c2e6c6b4").data(), 0);
    AddBookLine(0, -500, Line("f5f6e6f4e3").data(), 0);
    ASSERT_EQ(ExportBookText(0, Path("two.txt").c_str(), nullptr, 0), 1);
    AddBookLine(0, 1000, Line("f5f4e3f6d3").data(), 0);
    int nodes = 0;
    // Counts the root and every node below it with an explicit stack. This has to happen before
    // the import; being cancelled at once, that adds no line and the count still holds afterwards.
    std::vector<uint32_t> stack{GetBookRoot(0)};
    uint32_t kids[64];
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        ++nodes;
        const int k = GetBookChildren(0, id, kids);
        stack.insert(stack.end(), kids, kids + k);
    }
    int cancel = 1, errorLine = 0;
    EXPECT_EQ(ImportBookText(0, Path("two.txt").c_str(), &errorLine, &cancel), 0);
    const BookProgress p = GetBookProgress();
    // The file has two lines, while the first line added alone has twelve moves, so a total left
    // over from counting lines could not equal the node count.
    EXPECT_EQ(p.total, nodes);
    EXPECT_EQ(p.done, nodes);
}

// An export replaces an existing file only once it has succeeded; a stop must leave the old
// content byte for byte.
TEST_F(BookExchange, FailedExportKeepsTheOldFile) {
    AddBookLine(0, 500, Line("f5d6c3").data(), 0);
    dbtest::WriteText(Native("old.txt"), "old text");
    dbtest::WriteText(Native("old.zkd"), "old database");
    int cancel = 1;
    EXPECT_EQ(ExportBookText(0, Path("old.txt").c_str(), &cancel, 0), 0);
    EXPECT_EQ(ReadAll(Native("old.txt")), "old text");
    EXPECT_EQ(ExportBookToDatabaseFile(0, Path("old.zkd").c_str(), &cancel, nullptr, nullptr, 1), 0);
    EXPECT_EQ(ReadAll(Native("old.zkd")), "old database");
    // The book editor's stop reaches the write of the games file too.
    CGameDatabase walked;
    uint8_t line[64];
    // Run without the flag so that the walk completes; the stop then falls in the saving step
    // alone.
    ASSERT_TRUE(ExportBookToDatabase(0, walked, GetBookRoot(0), 0, line, nullptr));
    ASSERT_EQ(walked.GameCount(), 1);
    EXPECT_EQ(SaveExportedDatabase(walked, Path("old.zkd").c_str(), &cancel), 0);
    EXPECT_EQ(ReadAll(Native("old.zkd")), "old database");
    // A folder that does not exist.
    EXPECT_EQ(ExportBookText(0, Path("none/book.txt").c_str(), nullptr, 0), 0);
    EXPECT_EQ(ExportBookToDatabaseFile(0, Path("none/book.zkd").c_str(), nullptr, nullptr, nullptr, 0), 0);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Native("")), std::filesystem::directory_iterator()), 2);
}

// Walking the stored tree an empty book has no lines; following the moves from the
// start position, F5 is not found and the start position ends a line without moves.
TEST_F(BookExchange, EmptyBookExportsTheStartPositionByMoves) {
    // Gives the bare root a value that can be recognised in the output: 1500 / 500 = 3.000.
    SetBookNodeValue(GetBookRoot(0), 1500);
    ASSERT_EQ(ExportBookText(0, Path("tree.txt").c_str(), nullptr, 0), 1);
    EXPECT_EQ(ReadAll(Native("tree.txt")), "");
    ASSERT_EQ(ExportBookText(0, Path("moves.txt").c_str(), nullptr, 1), 1);
    EXPECT_EQ(ReadAll(Native("moves.txt")), " ; 3.000\r\n");
    // The line without moves is not read back as a line.
    int errorLine = 0;
    ASSERT_EQ(ImportBookText(0, Path("moves.txt").c_str(), &errorLine, nullptr), 1);
    EXPECT_EQ(errorLine, -1);
    EXPECT_EQ(Nodes(), 1);

    ASSERT_EQ(ExportBookToDatabaseFile(0, Path("tree.zkd").c_str(), nullptr, nullptr, nullptr, 0), 1);
    CGameDatabase tree;
    ASSERT_EQ(tree.Load(Path("tree.zkd").c_str(), nullptr, nullptr, 0, 0, nullptr, 1), 1);
    EXPECT_EQ(tree.GameCount(), 0);
    ASSERT_EQ(ExportBookToDatabaseFile(0, Path("moves.zkd").c_str(), nullptr, nullptr, nullptr, 1), 1);
    CGameDatabase moves;
    ASSERT_EQ(moves.Load(Path("moves.zkd").c_str(), nullptr, nullptr, 0, 0, nullptr, 1), 1);
    ASSERT_EQ(moves.GameCount(), 1);
    // The game is stored with a move count of zero, and only its remark carries information.
    EXPECT_EQ(moves.Game(0)->Flags & GAMEFLAG_MOVE_COUNT_MASK, 0);
    EXPECT_EQ(moves.NameText(moves.Game(0)->Remark), "BookValue: 3.000");
    EXPECT_EQ(ImportBookFromDatabase(0, Path("moves.zkd").c_str(), nullptr, nullptr, 64), 0);
    EXPECT_TRUE(Leaves().empty());
    // Still just the root: a game without moves counts as no error and adds no node.
    EXPECT_EQ(Nodes(), 1);
}

} // namespace
