/*
 * Pins the solver's printed text character by character, so a changed blank or line end fails a
 * test. The small formatters for values, times, squares and boards are checked first, then whole
 * result blocks built from hand-made SearchResult records. Those records come from MakeResult,
 * which fills just the fields the block text needs. The routing test then sends text through
 * SolverOutput to two real files and reads them back after closing.
 */
#include "ZKSolver/SolverOutput.h"

#include <gtest/gtest.h>

#include <cstring>

#include "SolverTestSupport.h"

namespace {

TEST(SolverOutputFormat, ValueTexts) {
    struct Row {
        const char* name;
        std::string got;
        const char* want;
    };
    // Disc values are padded to three characters and scores to five, which is why short ones end
    // in a blank. A disc is 500 units and a score point is 1 / 0.002 = 500 units too, so 1250
    // units give +2.5. In the -499 row the integer division happens here in the table: it
    // truncates toward zero, so the formatter receives 0.
    const Row rows[] = {
        {"disc 0", FormatDiscValue(0), "+0 "},
        {"disc -2", FormatDiscValue(-2), "-2 "},
        {"disc 18", FormatDiscValue(18), "+18"},
        {"disc -24", FormatDiscValue(-24), "-24"},
        {"disc 64", FormatDiscValue(64), "+64"},
        {"-499 units truncate to +0", FormatDiscValue(-499 / 500), "+0 "},
        {"score 1250 units", FormatScoreValue(1250 * 0.002), "+2.5 "},
        {"score -1250 units", FormatScoreValue(-1250 * 0.002), "-2.5 "},
        {"score 0", FormatScoreValue(0), "+0.0 "},
        {"score 12.3", FormatScoreValue(12.3), "+12.3"},
        {"time 999 ms", FormatTimeText(999), "999msec"},
        {"time 1500 ms", FormatTimeText(1500), "1.5sec"},
        {"time one hour", FormatTimeText(3600000), "60.0min"},
        {"squares", SquareText(0) + SquareText(7) + SquareText(63), "A1H1H8"},
        {"performance", FormatPerformanceLine(2000, 3000000), " 2.0sec (3.00Mn-1500kn/sec)\n"},
        {"slow rate", FormatPerformanceLine(2000, 500), " 2.0sec (500-250n/sec)\n"},
        {"0 ms has no rate", FormatPerformanceLine(0, 1234), " 0msec (1.23kn----)\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
}

TEST(SolverOutputFormat, TargetBoard) {
    // Cells run row by row from A1, so the index is row * 8 + column: 27 is row 3, column 3,
    // printed as D4. The braces zero all other cells, which print as dashes.
    BoardCells cells{};
    cells[27] = COLOR_WHITE;
    cells[28] = COLOR_BLACK;
    cells[35] = COLOR_BLACK;
    cells[36] = COLOR_WHITE;
    EXPECT_EQ(TargetBoardText(cells, COLOR_WHITE), "\n- Target Board -\n"
                                                   "   A B C D E F G H \n"
                                                   " 1 - - - - - - - - \n"
                                                   " 2 - - - - - - - - \n"
                                                   " 3 - - - - - - - - \n"
                                                   " 4 - - - O * - - - \n"
                                                   " 5 - - - * O - - - \n"
                                                   " 6 - - - - - - - - \n"
                                                   " 7 - - - - - - - - \n"
                                                   " 8 - - - - - - - - \n"
                                                   " O\n");
    // Only the last three characters differ in meaning here: blank, sign of the side to move, line
    // end.
    EXPECT_EQ(TargetBoardText(cells, COLOR_BLACK).substr(TargetBoardText(cells, COLOR_BLACK).size() - 3), " *\n");
}

// Builds a finished search record. Kind 1 prints as a best move and 2 as all moves; code 104 is
// exact, 103 is win/loss/draw, and a code below 100 is a search depth.
SearchResult MakeResult(int kind, int code, std::initializer_list<std::pair<int, int>> moves) {
    SearchResult r;
    std::memset(&r, 0, sizeof r);
    // 255 ends a line of moves. Filling the lines with it first means that a line with two squares
    // set stops after the second, as in "G8 H8".
    std::memset(r.lines, 255, sizeof r.lines);
    r.kind = kind;
    r.code = code;
    r.depthDone = code < 100 ? code : 0;
    for (const auto& [square, value] : moves) {
        r.squares[r.count] = static_cast<uint8_t>(square);
        r.values[r.count] = value;
        r.lines[r.count][0] = static_cast<uint8_t>(square);
        r.lines[r.count][1] = 63;
        ++r.count;
    }
    return r;
}

TEST(SolverOutputFormat, ResultBlocks) {
    struct Row {
        const char* name;
        SearchResult result;
        bool pass;
        const char* text;
    };
    // A block's value text depends on the code: 9000 units print as 9000 / 500 = +18 for exact, as
    // Win for win/loss/draw, where the sign alone counts and even 2 units win. A best-move block
    // shows just the first move although two are given. After a pass the label becomes PS, while
    // the line behind the arrow still starts with the real move.
    const Row rows[] = {
        {"exact best", MakeResult(1, 104, {{62, 9000}, {7, 6000}}), false, "- Exact Best Move -\n G8:+18 ->G8 H8 \n"},
        {"exact best negative", MakeResult(1, 104, {{62, -1000}}), false, "- Exact Best Move -\n G8:-2  ->G8 H8 \n"},
        {"exact all", MakeResult(2, 104, {{62, 9000}, {7, 0}, {8, -12000}}), false,
         "- Exact All Moves -\n G8:+18 ->G8 H8 \n H1:+0  ->H1 H8 \n A2:-24 ->A2 H8 \n"},
        {"wld best win", MakeResult(1, 103, {{62, 32000}}), false, "- Wld Best Move -\n G8:Win  ->G8 H8 \n"},
        {"wld all", MakeResult(2, 103, {{62, 500}, {7, 0}, {8, -500}}), false,
         "- Wld All Moves -\n G8:Win  ->G8 H8 \n H1:Draw ->H1 H8 \n A2:Loss ->A2 H8 \n"},
        {"deep best uses the depth reached", MakeResult(1, 12, {{62, 1250}}), false,
         "- Deep 12 Best Move -\n G8:+2.5  ->G8 H8 \n"},
        {"deep all", MakeResult(2, 8, {{62, -1250}}), false, "- Deep 8 All Moves -\n G8:-2.5  ->G8 H8 \n"},
        {"pass exact", MakeResult(1, 104, {{62, -4000}}), true, "- Exact Best Move -\n PS:-8  ->G8 H8 \n"},
        {"pass wld all", MakeResult(2, 103, {{62, 2}}), true, "- Wld All Moves -\n PS:Win  ->G8 H8 \n"},
        {"no moves best", MakeResult(1, 104, {}), false, "-- Best Move -\n No Moves Exist\n"},
        {"no moves all", MakeResult(2, 103, {}), false, "-- All Move -\n No Moves Exist\n"},
        {"refused prints nothing", MakeResult(-2, 104, {{62, 0}}), false, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(SearchResultText(r.result, r.pass), r.text) << r.name;
}

TEST(SolverOutputRouting, MasksChooseConsoleAndFile) {
    TestFolder folder;
    std::FILE* console = std::fopen(folder.File("console.txt").c_str(), "w");
    std::FILE* file = std::fopen(folder.File("file.txt").c_str(), "w");
    ASSERT_TRUE(console && file);
    {
        // The inner block ends the SolverOutput before its two streams are closed, so it never
        // outlives them.
        SolverOutput out(console);
        out.Write(kToBoth, "both\n");
        out.Write(kToFile, "file only\n"); // no file yet: dropped
        // From here on the file gets its share. The earlier text is not kept for it, so "both" is
        // expected in the console file alone.
        out.SetFile(file);
        out.Write(kToConsole, "console\n");
        out.Write(kToFile, "file\n");
        out.Printf(kToBoth, "%s %d\n", "n", 7);
        out.Write(0, "nowhere\n");
        out.Flush();
    }
    std::fclose(console);
    std::fclose(file);
    // Reading waits until both streams are closed, because text still in a stream's buffer would
    // be missing from the file.
    EXPECT_EQ(ReadText(folder.File("console.txt")), "both\nconsole\nn 7\n");
    EXPECT_EQ(ReadText(folder.File("file.txt")), "file\nn 7\n");
}

TEST(SolverOutputFormat, UsageBlock) {
    const std::string plain = UsageText(false);
    const std::string dashes(66, '-');
    // 66 dashes and a line end take 67 characters, and the version line takes 19. With AVX2 that
    // line grows by five, to 24.
    EXPECT_EQ(plain.substr(0, 67 + 19), dashes + "\n ZKSolver Ver1.5.7\n");
    EXPECT_EQ(UsageText(true).substr(67, 24), " ZKSolver Ver1.5.7 AVX2\n");
    EXPECT_NE(
        plain.find(" Usage:\n   ZKSolver [-m MODE][-a][-n][-c TEXT][-g CPATH][-o OPATH] -f IPATH\n\n Parameters:\n"
                   "   -m MODE\n    specify analize mode -- e: EXACT / w: WLD / 1..60: X-DEEP\n"),
        std::string::npos);
    // The usage block ends with the last parameter.
    EXPECT_TRUE(plain.ends_with("   -f IPATH\n    specify input file path\n")) << plain;
}

} // namespace
