/*
 * Tests the path from analysed positions to a finished HTML page: placeholder expansion and
 * escaping, the board scripts, the export to disk, and the page as a browser shows it. Small
 * builders make the MoveAnalysis records and an HtmlPageWriter, which owns options, game info and
 * records. The template tests expand strings in memory, while the export tests hand the writer and
 * a set of source files to WriteHtmlPage inside a temporary folder. Stored values are 500 times
 * the displayed ones, so 1000 appears as 2.0 and -250 as -0.5.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "CommandsTestSupport.h"
#include "game/document/HtmlPage.h"
#include "platform/base/CodePage.h"
#include "tests/support/HeadlessBrowser.h"
#include "tests/support/TempFolder.h"

namespace {

// Builds the standard start position with no candidates and no played move. Cells count row by row
// from the top left, so 27, 28, 35 and 36 are the four centre squares; 1 is drawn as * and 2 as O.
MoveAnalysis StartRecord() {
    MoveAnalysis r;
    std::memset(&r, 0, sizeof r);
    r.cells[27] = 2;
    r.cells[28] = 1;
    r.cells[35] = 1;
    r.cells[36] = 2;
    r.side = 1;
    r.played = kNoPlayedCandidate;
    // Zero is a real book value, so the zeroed array must be overwritten; otherwise each candidate
    // added later would seem to be in the book with 0.0.
    for (int i = 0; i < kMaxCandidates; ++i) r.values16[i] = kNoBookValue; // packed: no references
    return r;
}

HtmlPageWriter Writer(HtmlPageOptions o = {}, HtmlGameInfo info = {}, std::vector<MoveAnalysis> records = {}) {
    return HtmlPageWriter(std::move(o), std::move(info), std::move(records));
}

// A position of a record with its candidates: {square, search value, book value}.
struct Candidate {
    int square;
    int32_t value;
    int16_t book;
};
// Every position keeps the start discs; only side, candidates and played move differ. `played` is
// an index into `candidates`, not a square, and a negative number means that no move was played.
MoveAnalysis Analysed(int side, const std::vector<Candidate>& candidates, int played) {
    MoveAnalysis r = StartRecord();
    r.side = static_cast<uint8_t>(side);
    r.candidateCount = static_cast<uint8_t>(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        r.squares[i] = static_cast<uint8_t>(candidates[i].square);
        r.values[i] = candidates[i].value;
        r.values16[i] = candidates[i].book;
    }
    r.played = played < 0 ? kNoPlayedCandidate : static_cast<uint8_t>(played);
    return r;
}

// "%E9%BB%92" -> the bytes it stands for.
std::string PercentDecoded(const std::string& text) {
    // A % counts as an escape only when two more characters follow; a shorter rest is copied as it
    // stands. For "%E9" the test is 0 + 2 < 3, so the escape is decoded, and the loop's own
    // increment passes the last digit. Two characters that do not start with a hex digit make
    // std::stoi throw.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The template is expanded in the ANSI code page, while the test strings are UTF-8. Converting on
// the way in and back again lets the expected texts be compared as written, including Japanese
// ones.
std::string Expand(const HtmlPageWriter& w, const std::string& utf8) {
    const std::string page = w.ExpandHtmlTemplate(platform::Utf16ToAnsi(platform::Utf8ToUtf16(utf8)));
    return platform::Utf16ToUtf8(platform::AnsiToUtf16(page));
}

} // namespace

TEST(HtmlTemplate, ExpandsPlaceholdersAndLeavesEverythingElse) {
    HtmlPageOptions o;
    // The %d must come out literally, which shows that a value is not treated as a format string.
    o.title = u"対局 %d";
    // A dialog colour keeps red in its lowest byte, while the page needs red first, so 0x0000FF
    // has to become FF0000.
    o.pageColor = PageColorFromDialog(0x0000FF); // pure red as a colour dialog gives it
    const auto w = Writer(o);
    struct Row {
        const char* name;
        std::string in, out;
    } rows[] = {
        {"title", "<h1>%%ZKBMPGAME_TITLE%%</h1>", "<h1>対局 %d</h1>"},
        {"lone percent", "50% off %x", "50% off %x"},
        {"page colour", "#%%ZKBMPGAME_PAGECOLOR%%", "#FF0000"},
        {"other prefix", "%%OTHER_TITLE%%", "%%OTHER_TITLE%%"},
        {"unknown key", "%%ZKBMPGAME_NOPE%%", "%%ZKBMPGAME_NOPE%%"},
        {"key case matters", "%%ZKBMPGAME_title%%", "%%ZKBMPGAME_title%%"},
        {"no underscore", "%%ZKBMPGAME%%", "%%ZKBMPGAME%%"},
        {"percent inside name", "%%ZKBMPGAME_TI%xTLE%%", "%%ZKBMPGAME_TI%xTLE%%"},
        {"cut off at the end", "a %%ZKBMPGAME_TIT", "a %%ZKBMPGAME_TIT"},
        {"resource folder default", "%%ZKBMPGAME_RESFOLDER%%/black.gif", "ZKGameData/black.gif"},
    };
    // Anything that is not a complete, known placeholder has to pass through unchanged, so most
    // rows expect their own input back.
    for (const Row& r : rows) EXPECT_EQ(Expand(w, r.in), r.out) << r.name;
}

// Puts markup characters into seven text fields and expects <, >, &, and both kinds of quote as
// entities. Quotes matter because a value may stand inside an attribute, where a bare quote would
// end it.
TEST(HtmlTemplate, EveryTextValueIsEscaped) {
    HtmlPageOptions o;
    o.title = u"<title>x";
    o.footer = u"</div><iframe src=x>";
    HtmlGameInfo info;
    info.black = u"<script>alert('x')</script>";
    info.white = u"\"><img src=x onerror=alert(1)>";
    info.result = u"A & B";
    info.note = u"'quoted' \"twice\"";
    info.date = u"<b>";
    const auto w = Writer(o, info);
    const std::string page =
        Expand(w, "%%ZKBMPGAME_TITLE%%|%%ZKBMPGAME_FOOTERTEXT%%|%%ZKBMPGAME_BPLAYER%%|"
                  "%%ZKBMPGAME_WPLAYER%%|%%ZKBMPGAME_RESULT%%|%%ZKBMPGAME_NOTE%%|%%ZKBMPGAME_DATE%%");
    EXPECT_EQ(page, "&lt;title&gt;x|&lt;/div&gt;&lt;iframe src=x&gt;|&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;|"
                    "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;|A &amp; B|&#39;quoted&#39; &quot;twice&quot;|"
                    "&lt;b&gt;");
    // The template here holds only placeholders and bars, so a raw < could only have come from a
    // value.
    EXPECT_EQ(page.find('<'), std::string::npos);
}

TEST(HtmlTemplate, ResourceFolderCannotLeaveThePageFolder) {
    // A name with a slash or backslash, or one made only of dots, is replaced as a whole by the
    // default folder; it is not trimmed to a usable part.
    for (const char16_t* name : {u"../../etc", u"a/b", u"a\\b", u"..", u".", u""})
        EXPECT_EQ(SafeResourceFolderName(name), u"ZKGameData");
    EXPECT_EQ(SafeResourceFolderName(u"棋譜data"), u"棋譜data");
}

TEST(HtmlBoardScript, StartPositionOnly) {
    std::vector<MoveAnalysis> records{StartRecord()};
    // The board string is 64 cells, a space and the side to move. The numbers after it are the
    // side, the last move and the played move, with -1 where there is none.
    EXPECT_EQ(
        BuildRawBoardScript(records),
        "makeframe(1)\r\ndrawboard1(0,'---------------------------O*------*O--------------------------- *',1,-1,-1);"
        "\r\n");
}

// Book and search values disagree about the best move, so a mix-up of the two would show. Square
// 19 leads on search values (1000 against -500) and square 26 on book values (1500 against 250).
TEST(HtmlBoardScript, LastAndPlayedMovesAndValues) {
    MoveAnalysis a = StartRecord();
    a.candidateCount = 2;
    a.squares[0] = 19;
    a.squares[1] = 26;
    a.values[0] = 1000;
    a.values[1] = -500;
    a.values16[0] = 250;
    a.values16[1] = 1500;
    a.played = 1;
    MoveAnalysis b = StartRecord();
    b.side = 2;
    const std::string raw = BuildRawBoardScript({a, b});
    EXPECT_NE(raw.find("drawboard1(0,'"), std::string::npos);
    EXPECT_NE(raw.find(" *',1,-1,26);\r\n"), std::string::npos) << raw;
    // The second position takes its last move from the record before it: candidate 1 of the first
    // record is square 26.
    EXPECT_NE(raw.find(" O',2,26,-1);\r\n"), std::string::npos) << raw;
    const std::string eval = BuildEvalBoardScript({a, b});
    // After the played square 26 come its book value 1500 / 500 = 3.0 and its search value -500 /
    // 500 = -1.0. Then follow the best book move, 26 with 3.0, and the best search move, 19 with
    // 1000 / 500 = 2.0.
    EXPECT_NE(eval.find(" *',1,-1,26,3.0,-1.0,26,3.0,19,2.0);\r\n"), std::string::npos) << eval;
}

TEST(HtmlDate, FormatsWithWeekdayOrUnknown) {
    std::tm t{};
    // std::tm counts years from 1900, months from 0 and weekdays from Sunday as 0, so these fields
    // mean Sunday, 4 January 2026.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 4;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_wday = 0;
    EXPECT_EQ(FormatHtmlDate(&t), u"2026/01/04 (日) 09:05");
    EXPECT_EQ(FormatHtmlDate(nullptr), u"?\?\?\?/?\?/?\? (?\?) ?\?:?\?");
    EXPECT_EQ(FormatTwoDigits(7), u"07");
    EXPECT_EQ(FormatTwoDigits(12), u"12");
}

TEST(HtmlPageExport, WritesPageAndKeepsEarlierResources) {
    TempDir dir;
    HtmlPageSources sources;
    for (const char* name : {"black.gif", "zklib.js"}) {
        WriteAll(dir.File(std::string("Html/ZKData/") + name), std::string("new ") + name);
        sources.resources.push_back(dir.File(std::string("Html/ZKData/") + name));
    }
    sources.templateFile = dir.File("Html/game1.html");
    WriteAll(sources.templateFile, "<title>%%ZKBMPGAME_TITLE%%</title>\n%%ZKBMPGAME_RAWBOARD%%");
    HtmlPageOptions o;
    o.title = u"A<B";
    const auto w = Writer(o, {}, {StartRecord()});

    // This file must exist before the export. Its different content shows whether the export kept
    // it or copied the new black.gif over it, while zklib.js, absent here, has to be copied.
    WriteAll(dir.File("out/ZKGameData/black.gif"), "earlier");
    ASSERT_EQ(WriteHtmlPage(sources, dir.File("out/zkgame.html"), w), HtmlPageResult::Written);
    const std::string page = ReadAll(dir.File("out/zkgame.html"));
    // The first 23 characters cover the escaped title, the template's own line feed and the m of
    // makeframe, so the script starts right where its placeholder stood.
    EXPECT_EQ(page.substr(0, 23), "<title>A&lt;B</title>\nm");
    EXPECT_NE(page.find("makeframe(1)\r\n"), std::string::npos);
    EXPECT_EQ(ReadAll(dir.File("out/ZKGameData/black.gif")), "earlier");
    EXPECT_EQ(ReadAll(dir.File("out/ZKGameData/zklib.js")), "new zklib.js");
}

TEST(HtmlPageExport, MissingTemplateOrUnwritablePageIsReportedAndLeavesNoPage) {
    TempDir dir;
    HtmlPageSources sources;
    sources.templateFile = dir.File("none.html");
    EXPECT_EQ(WriteHtmlPage(sources, dir.File("page.html"), Writer()), HtmlPageResult::NoTemplate);
    EXPECT_FALSE(std::filesystem::exists(dir.File("page.html")));

    sources.templateFile = dir.File("game1.html");
    WriteAll(sources.templateFile, "%%ZKBMPGAME_TITLE%%");
    // A regular file named like the parent folder makes it impossible to create that folder or
    // open the page below it, whatever rights the test runs with.
    WriteAll(dir.File("blocked"), "a file where the page's folder would be");
    EXPECT_EQ(WriteHtmlPage(sources, dir.File("blocked/page.html"), Writer()), HtmlPageResult::WriteFailed);
}

// The page written with the shipped template and script, opened in headless
// Chromium and stepped through: each position shows the value of the move played
// and of the best move as the record's analysis has them (the book value where
// the book holds the move, the search value elsewhere).
TEST(HtmlPageExport, ThePageInABrowserShowsThePlayedAndBestValuesOfEachMove) {
    // An absent browser fails the test instead of skipping it.
    ASSERT_EQ(::access(testsupport::kChromium, X_OK), 0) << "chromium is missing: scripts/setup installs it";
    // A square is row * 8 + column, both from 0: F5 is 4 * 8 + 5 = 37.
    constexpr int C4 = 26, D3 = 19, E6 = 44, F5 = 37, D6 = 43, F6 = 45, F4 = 29, E3 = 20;
    constexpr int16_t kNoBook = kNoBookValue;
    // The candidates are chosen so that taking the wrong kind of value changes the answer. In the
    // first position search values alone would make D3 best with 150, but the book makes it C4
    // with 1250. In the third, E3 has a search value of 0 and wins only through its book value
    // 2500, ahead of F4's 2000.
    const std::vector<MoveAnalysis> records = {
        // Every candidate in the book: book values count; F5 played, the best is C4.
        Analysed(COLOR_BLACK, {{F5, 100, 1000}, {D3, 150, 500}, {C4, -50, 1250}, {E6, 0, 1000}}, 0),
        // Nothing in the book: the search values count.
        Analysed(COLOR_WHITE, {{F6, -250, kNoBook}, {D6, 750, kNoBook}, {F4, 500, kNoBook}}, 0),
        // Mixed: the played move has only a search value, the best a book value.
        Analysed(COLOR_BLACK, {{E6, -1500, kNoBook}, {F4, 2000, kNoBook}, {E3, 0, 2500}}, 0),
        // The last position: nothing played from it.
        Analysed(COLOR_WHITE, {{F4, 500, kNoBook}}, -1),
    };
    // Each figure is the value that counts divided by 500: 1000 gives +2.0, 1250 gives +2.5 and
    // -1500 gives -3.0. The last position has no played move, so only the side to move is shown.
    const char* const expected[] = {
        "黒番　着手 f5 (評価 +2.0)　最善 c4 (+2.5)",
        "白番　着手 f6 (評価 -0.5)　最善 d6 (+1.5)",
        "黒番　着手 e6 (評価 -3.0)　最善 e3 (+5.0)",
        "白番",
    };

    TempDir dir;
    const std::string shipped = KS_TEST_DATA_DIR "/../../data/Html/";
    HtmlPageSources sources;
    for (const char* name : {"black.gif", "white.gif", "blackhint.gif", "whitehint.gif", "blacklast.gif",
                             "whitelast.gif", "space.gif", "board.gif", "zklib.js", "zkstyle.css"})
        sources.resources.push_back(shipped + "ZKData/" + name);
    HtmlPageOptions o;
    o.evalInfo = true;
    sources.templateFile = shipped + "game3.html"; // evaluation information, no game information
    const std::string page = dir.File("out/zkgame.html");
    ASSERT_EQ(WriteHtmlPage(sources, page, Writer(o, {}, records)), HtmlPageResult::Written);

    // The profile folder is declared before the browser, so it is destroyed after it and stays in
    // place while the browser runs.
    testsupport::TempFolder profile("ks_chromium_");
    testsupport::HeadlessBrowser browser(profile.Path());
    ASSERT_TRUE(browser.Open("file://" + page));
    // The expression gives an empty string until the status element exists, and then the number of
    // positions the page has loaded. Stepping starts only once that equals the number of records.
    ASSERT_EQ(browser.Evaluate(testsupport::WhenReady(
                  "return document.querySelector('.zkstatus') ? String(zkPositions.length) : '';")),
              std::to_string(records.size()));
    for (size_t k = 0; k < records.size(); ++k) {
        // encodeURIComponent makes the Japanese status text plain ASCII for the trip out of the
        // browser, and PercentDecoded restores the UTF-8 bytes for the comparison.
        const std::string shown = browser.Evaluate(
            "zkShow(" + std::to_string(k) + "); encodeURIComponent(document.querySelector('.zkstatus').textContent)");
        EXPECT_EQ(PercentDecoded(shown), expected[k]) << "position " << k;
    }
}

TEST(HtmlPageExport, TemplateColumnFollowsTheFlags) {
    // The first flag adds 2 and the second adds 1 to a base of 14, so each pair of flags has its
    // own column.
    EXPECT_EQ(HtmlTemplateColumn(false, false), 14);
    EXPECT_EQ(HtmlTemplateColumn(false, true), 15);
    EXPECT_EQ(HtmlTemplateColumn(true, false), 16);
    EXPECT_EQ(HtmlTemplateColumn(true, true), 17);
}
