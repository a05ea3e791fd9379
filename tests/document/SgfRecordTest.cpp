/*
 * Checks the SGF writer and reader against each other and the reader against hand-made text.
 * GameOf builds a game from a string of squares, FormatSgfRecord turns it into text and
 * WriteSgfRecord puts that into a file, while ParseSgfRecord and ReadSgfRecord go the other way.
 * The last test looks at the two splitting steps by themselves: text into nodes, and a node into
 * property names and values.
 */
#include "game/document/SgfRecord.h"

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

using namespace doctest;

TEST(SgfRecord, WriterLayout) {
    EXPECT_EQ("(;GM[2]FF[4]\nSZ[8]\nAB[e4][d5]\nAW[d4][e5]\nPL[B]\nAP[Kestrivandole:1.00]\n;B[f5]\n;W[d6]\n)\n",
              FormatSgfRecord(GameOf("f5d6")));
    // With no white disc the AW name is still written, just without values.
    RecordedGame noWhite;
    noWhite.start[0] = COLOR_BLACK;
    noWhite.startSide = COLOR_WHITE;
    const std::string t = FormatSgfRecord(noWhite);
    EXPECT_NE(std::string::npos, t.find("AB[a1]\nAW\nPL[W]\n"));

    TempFolder dir;
    ASSERT_TRUE(WriteSgfRecord(dir.Wide("g.sgf").c_str(), GameOf("f5")));
    // The formatted text has bare LF line ends; the file has CR LF.
    EXPECT_EQ(0u, ReadBytes(dir.File("g.sgf")).find("(;GM[2]FF[4]\r\nSZ[8]\r\n"));
}

TEST(SgfRecord, SteppedBackGameWritesTheShownMoves) {
    const std::string t = FormatSgfRecord(GameOf(FirstMoveGame(30), 10));
    size_t nodes = 0;
    // The root node follows the opening bracket and not a line end, so this counts the move nodes
    // alone.
    for (size_t at = t.find("\n;"); at != std::string::npos; at = t.find("\n;", at + 1)) ++nodes;
    EXPECT_EQ(10u, nodes);
}

TEST(SgfRecord, OurGamesReadBackIdentically) {
    TempFolder dir;
    for (const std::string& squares : {std::string(""), std::string("f5d6c3"), FirstMoveGame()}) {
        const RecordedGame g = GameOf(squares);
        ASSERT_TRUE(WriteSgfRecord(dir.Wide("g.sgf").c_str(), g));
        RecordedGame back;
        ASSERT_TRUE(ReadSgfRecord(dir.Wide("g.sgf").c_str(), back));
        EXPECT_EQ(g.start, back.start);
        EXPECT_EQ(g.startSide, back.startSide);
        // Moves are compared whole, colour bit included, since each SGF move names its colour.
        EXPECT_EQ(g.moveCount, back.moveCount);
        EXPECT_EQ(g.moves, back.moves);
    }
}

TEST(SgfRecord, ReaderTable) {
    const std::string head = "(;GM[2]FF[4]SZ[8]AB[e4][d5]AW[d4][e5]";
    struct Row {
        const char* name;
        std::string text;
        bool accepted;
        int moves;
        int side;
    };
    const Row rows[] = {
        {"plain", head + "PL[B];B[f5];W[d6])", true, 2, COLOR_BLACK},
        {"no PL means black", head + ";B[f5])", true, 1, COLOR_BLACK},
        {"PL w lower case", head + "PL[w];W[d3])", true, 1, COLOR_WHITE},
        {"upper-case square value", head + ";B[F5])", true, 1, COLOR_BLACK},
        {"point form is no square", head + ";B[fe];W[dd])", false, 0, 0},
        {"empty pass", head + ";B[f5];W[];B[d6])", false, 0, 0},
        {"tt pass", head + ";B[f5];W[tt];B[d6])", false, 0, 0},
        {"spread over lines and blanks", "junk (;GM [2]\r\n FF[4]\tSZ[8]\r\n;B[f5]\r\n)", true, 1, COLOR_BLACK},
        {"lower-case b is no move", head + ";b[f5])", true, 0, COLOR_BLACK},
        {"comment property ignored", head + "C[nice]AP[x:1];B[f5])", true, 1, COLOR_BLACK},
        {"FF 3", "(;GM[2]FF[3]SZ[8];B[f5])", false, 0, 0},
        {"later FF 3", head + ";FF[3]B[f5])", false, 0, 0},
        {"GM 1", "(;GM[1]FF[4]SZ[8])", false, 0, 0},
        {"SZ missing", "(;GM[2]FF[4];B[f5])", false, 0, 0},
        {"no semicolon", "GM[2]FF[4]SZ[8]", false, 0, 0},
        {"PL X", head + "PL[X])", false, 0, 0},
        {"move i9", head + ";B[i9])", false, 0, 0},
        {"B as last token", head + ";B)", false, 0, 0},
        {"set-up value not a square", "(;GM[2]FF[4]SZ[8]AB[zz])", false, 0, 0},
        // The node ends inside the comment, so "b]B" is taken as one name and the
        // move is not seen.
        {"semicolon inside a value splits the node", head + ";C[a;b]B[f5])", true, 0, COLOR_BLACK},
    };
    for (const Row& row : rows) {
        RecordedGame out;
        // A value that no row expects: if it is still there after a refusal, the reader has left
        // the caller's game alone.
        out.moveCount = 77;
        EXPECT_EQ(row.accepted, ParseSgfRecord(row.text, out)) << row.name;
        if (!row.accepted) {
            EXPECT_EQ(77, out.moveCount) << row.name;
            continue;
        }
        EXPECT_EQ(row.moves, out.moveCount) << row.name;
        EXPECT_EQ(row.side, out.startSide) << row.name;
    }
    RecordedGame out;
    // The moves are not checked against the rules here: d4 already holds a white disc, and black
    // moves twice in a row, yet both moves are stored. f5 is 4 x 8 + 5 = 37 and d4 is 3 x 8 + 3 =
    // 27.
    ASSERT_TRUE(ParseSgfRecord(head + ";B[F5];B[d4])", out));
    EXPECT_EQ(MoveByte(37, COLOR_BLACK), out.moves[0]);
    EXPECT_EQ(MoveByte(27, COLOR_BLACK), out.moves[1]);
    EXPECT_EQ(kMoveListEnd, out.moves[2]);
    EXPECT_EQ(StandardStart(), out.start);
}

TEST(SgfRecord, SizeLimits) {
    const std::string head = "(;GM[2]FF[4]SZ[8]";
    struct Row {
        const char* name;
        std::string text;
        bool accepted;
    };
    std::string manyNodes = head, tooManyNodes = head;
    // Each added semicolon opens one more empty node. 1021 of them are still accepted, 1023 are
    // refused.
    for (int i = 0; i < 1021; ++i) manyNodes += ";";
    for (int i = 0; i < 1023; ++i) tooManyNodes += ";";
    std::string sixtyOne = head;
    // One square repeated is enough, as the row is about the number of moves.
    for (int i = 0; i < 61; ++i) sixtyOne += ";B[a1]";
    std::string setup65 = head + "AB";
    for (int i = 0; i < 65; ++i) setup65 += "[a1]";
    // The root properties take 15 characters and the comment's name and brackets 3, hence the 18
    // taken off to reach the exact node length.
    const Row rows[] = {
        {"1022-character node", head + "C[" + std::string(1022 - 18, 'x') + "])", true},
        {"1023-character node", head + "C[" + std::string(1023 - 18, 'x') + "])", false},
        {"1023 nodes", manyNodes + ")", true},
        {"1024 nodes", tooManyNodes + ")", false},
        {"61 moves", sixtyOne + ")", false},
        {"65 set-up squares", setup65 + ")", false},
    };
    for (const Row& row : rows) {
        RecordedGame out;
        EXPECT_EQ(row.accepted, ParseSgfRecord(row.text, out)) << row.name;
    }
}

TEST(SgfRecord, TokensAndNodes) {
    std::vector<std::string> tokens;
    ASSERT_EQ(6, SplitSgfProperties("AB[d5][e4]C[]X", tokens));
    EXPECT_EQ("AB", tokens[0]);
    // A value is told from a property name by the top bit of its first character: 'd' is 0x64 and
    // becomes 0xE4. An empty value has no character to carry the mark and stays an empty token.
    EXPECT_EQ(std::string(1, static_cast<char>('d' | 0x80)) + "5", tokens[1]);
    EXPECT_EQ("C", tokens[3]);
    EXPECT_EQ("", tokens[4]);
    EXPECT_EQ("X", tokens[5]);
    std::vector<std::string> nodes;
    // Blanks are dropped, and the closing bracket ends the split, so the D behind it is not
    // returned.
    EXPECT_EQ(2, SplitSgfNodes("A[1] B;C)D", nodes));
    EXPECT_EQ("A[1]B", nodes[0]);
    EXPECT_EQ("C", nodes[1]);
}
