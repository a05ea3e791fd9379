/*
 * Checks how a game becomes GGF text and how that text is read back. SampleGame supplies a known
 * game that goes through WriteGgfGame and ParseGgfGame or, as a list, through the file functions;
 * hand-written texts cover input the writer would not produce. Dates depend on the process time
 * zone, so ScopedTz sets it for the length of a scope. Python and nkf supply independent expected
 * values, and the tests using them are skipped where the tool gives no result.
 */
#include "DbTestSupport.h"

#include "game/database/GgfRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

namespace {

// Runs a short Python 3 program and returns its standard output (empty when
// Python is missing).
std::string Python(const std::string& program, const char* tz) {
    // The program is put between single quotes for the shell, so it must not contain one itself;
    // the callers use double quotes for Python strings. Error output is discarded, so a missing
    // interpreter shows as an empty result.
    const std::string cmd = std::string("TZ=") + tz + " python3 -c '" + program + "' 2>/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Sets the TZ variable for the current scope and restores it at the end, also when a failed
// assertion or a skip leaves the test early. The zone belongs to the whole process, so a leftover
// value would shift the dates of later tests.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        // The text is copied because setenv may invalidate the pointer that getenv returned.
        if (old) m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        // An unset TZ differs from an empty one, so it has to be removed again and not set to "".
        // The tzset call makes the C library take up the change.
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

GgfGame SampleGame() {
    GgfGame g;
    std::strcpy(g.place, "Kestrivandole");
    std::strcpy(g.black, "Black Player");
    std::strcpy(g.white, "\x83\x5C\x95\x5C"); // ソ表: both trail bytes are 0x5C
    g.time = 1072497311;                      // 2003-12-27 03:55:11 UTC
    g.result = -4;
    g.side = COLOR_BLACK;
    g.board[27] = g.board[36] = COLOR_WHITE;
    g.board[28] = g.board[35] = COLOR_BLACK;
    g.moves = dbtest::Moves({"F5", "D6", "C3"});
    // Moves gives bare squares. Black's moves, the first and third, need the top bit, while
    // white's D6 stays without it.
    g.moves[0] |= 0x80;
    g.moves[2] |= 0x80;
    return g;
}

} // namespace

TEST(GgfRecord, WritesTheFixedShape) {
    ScopedTz tz("UTC");
    GgfGame g = SampleGame();
    char text[kGgfGameTextSize];
    // In the board text * is black, O is white and - is empty, row by row in groups of four, and
    // the last character is the side to move. The fourth row "---O *---" is white on D4 and black
    // on E4.
    WriteGgfGame(g, text);
    const std::string want =
        "(;GM[Othello]PC[Kestrivandole]DT[2003.12.27_03:55:11.GMT]PB[Black Player]PW[\x83\x5C\x95\x5C]"
        "RB[0.0]RW[0.0]TI[15:00//2:00]TY[8]RE[-4]BO[8 ---- ---- ---- ---- ---- ---- ---O *--- ---* O--- ---- ---- "
        "---- ---- ---- ---- *]B[F5]W[D6]B[C3];)";
    EXPECT_EQ(std::string(text), want);
    // A win for black needs an explicit plus sign, while a zero result is written without a sign.
    struct Row {
        const char* name;
        int result;
        const char* re;
    } rows[] = {{"draw or none", 0, "RE[0]"}, {"loss", -4, "RE[-4]"}, {"win", 4, "RE[+4]"}};
    for (const auto& r : rows) {
        g.result = r.result;
        WriteGgfGame(g, text);
        EXPECT_NE(std::strstr(text, r.re), nullptr) << r.name;
    }
}

TEST(GgfRecord, ValuesCannotForgeProperties) {
    GgfGame g = SampleGame();
    // The name tries to close its own value, add a result and a board, and end the game with ";)".
    // If it were written unchanged, the reader would find a false board or a game that stops
    // early, so the board and the count of one game are checked after reading back.
    std::strcpy(g.black, "x]RE[+64]BO[8 ;)");
    char text[kGgfGameTextSize];
    WriteGgfGame(g, text);
    GgfGame back;
    ASSERT_EQ(ParseGgfGame(text, back), 1);
    EXPECT_EQ(std::string(back.white), "\x83\x5C\x95\x5C"); // 0x5C trail bytes kept
    EXPECT_EQ(back.board, g.board);
    EXPECT_EQ(std::strchr(back.black, ']'), nullptr);
    // The smart pointer frees the list through its own function even when the assertion below
    // leaves the test.
    std::unique_ptr<GgfGameList, void (*)(GgfGameList*)> list(ReadGgfText(text, std::strlen(text)), FreeGgfGameList);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count, 1);
}

TEST(GgfRecord, RoundTripKeepsNamesBoardMovesAndTime) {
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/Denver", "America/Chicago"}) {
        ScopedTz tz(zone);
        GgfGame g = SampleGame();
        char text[kGgfGameTextSize];
        WriteGgfGame(g, text);
        GgfGame back;
        ASSERT_EQ(ParseGgfGame(text, back), 1) << zone;
        EXPECT_EQ(back.time, g.time) << zone;
        EXPECT_STREQ(back.black, g.black);
        EXPECT_STREQ(back.white, g.white);
        EXPECT_STREQ(back.place, g.place);
        EXPECT_EQ(back.board, g.board);
        EXPECT_EQ(back.side, g.side);
        EXPECT_EQ(back.moves, g.moves);
        // The written text has RE[-4], but the parser does not take the result over, so it stays
        // 0.
        EXPECT_EQ(back.result, 0);
    }
}

TEST(GgfRecord, DatesAgreeWithPython) {
    const int32_t times[] = {0,
                             1072497311,
                             951782400 /* 2000-02-29 */,
                             1700000000,
                             1720000000 /* July 2024, summer time in America */,
                             2147483647};
    struct Zone {
        const char* tz;
        const char* label;  // the zone the writer must use there
        const char* offset; // the clock written there, in hours east of UTC
    } zones[] = {{"UTC", "GMT", "0"},
                 {"Asia/Tokyo", "JST", "9"},
                 {"America/Denver", "GMT", "0"},
                 {"America/Chicago", "MDT", "-6"}, // standard offset 21600 s west, summer time on
                 {"Etc/GMT+6", "MDT", "-6"}};
    for (const auto& z : zones) {
        // One Python run per zone gives every expected text, one per line.
        std::string prog = "import datetime\n"
                           "z = datetime.timezone(datetime.timedelta(hours=" +
                           std::string(z.offset) +
                           "))\n"
                           "for t in [";
        // Python prints the dates in the order of this list, so the loop below must read one line
        // per time in the same order.
        for (int32_t t : times) prog += std::to_string(t) + ",";
        prog += "]:\n    print(datetime.datetime.fromtimestamp(t, z).strftime(\"%Y.%m.%d_%H:%M:%S.\") + \"" +
                std::string(z.label) + "\")";
        const std::string all = Python(prog, z.tz);
        if (all.empty()) GTEST_SKIP() << "python3 is not available";
        std::istringstream lines(all);
        ScopedTz tz(z.tz);
        for (int32_t t : times) {
            std::string want;
            std::getline(lines, want);
            char out[32];
            FormatGgfDate(t, out);
            EXPECT_EQ(std::string(out), want) << z.tz << " " << t;
            // Reading back the written value gives the same instant in every zone.
            GgfGame g;
            ASSERT_EQ(ParseGgfDateDotted(out, g), 1);
            // The label in the text fixes the instant, so the local zone must not be applied a
            // second time when reading.
            EXPECT_EQ(g.time, t) << out;
        }
    }
}

TEST(GgfRecord, DottedAndSpacedDatesMatchTimegm) {
    struct Row {
        const char* name;
        const char* value;
        bool dotted;
        const char* py; // calendar.timegm arguments, then the zone correction
    } rows[] = {
        {"GMT", "2003.12.27_03:55:11.GMT", true, "calendar.timegm((2003,12,27,3,55,11))"},
        {"JST is nine hours earlier", "2003.12.27_03:55:11.JST", true, "calendar.timegm((2003,12,27,3,55,11))-32400"},
        {"MDT", "2003.07.01_10:00:00.MDT", true, "calendar.timegm((2003,7,1,10,0,0))+21600"},
        {"EST", "2010.01.15_23:59:59.EST", true, "calendar.timegm((2010,1,15,23,59,59))+18000"},
        {"unknown zone is UTC", "2010.01.15_23:59:59.XYZ", true, "calendar.timegm((2010,1,15,23,59,59))"},
        {"month 13 carries", "2003.13.01_00:00:00.GMT", true, "calendar.timegm((2004,1,1,0,0,0))"},
        {"leap day", "2024.02.29_12:00:00.GMT", true, "calendar.timegm((2024,2,29,12,0,0))"},
        {"spaced", "2005-06-07 08:09 GMT", false, "calendar.timegm((2005,6,7,8,9,0))"},
        {"spaced JST", "2005-06-07 08:09 JST", false, "calendar.timegm((2005,6,7,8,9,0))-32400"},
    };
    std::string prog = "import calendar\n";
    // The zone correction is subtracted for zones east of UTC and added for those west: 03:55:11
    // JST is 9 * 3600 = 32400 seconds earlier as UTC, while MDT adds 21600. The spaced form has no
    // seconds, so they count as 0.
    for (const auto& r : rows) prog += std::string("print(") + r.py + ")\n";
    const std::string all = Python(prog, "Asia/Tokyo");
    if (all.empty()) GTEST_SKIP() << "python3 is not available";
    std::istringstream lines(all);
    for (const auto& r : rows) {
        std::string want;
        std::getline(lines, want);
        GgfGame g;
        ASSERT_EQ(r.dotted ? ParseGgfDateDotted(r.value, g) : ParseGgfDateSpaced(r.value, g), 1) << r.name;
        EXPECT_EQ(std::to_string(g.time), want) << r.name;
    }
    GgfGame g;
    // The date and the time must be joined by an underscore, the month must be a number, and the
    // result must fit in 32 bits. A month of 13 is no error, as the row above shows; it carries
    // into the next year.
    EXPECT_EQ(ParseGgfDateDotted("2003.12.27-03:55:11.GMT", g), 0);
    EXPECT_EQ(ParseGgfDateDotted("2003.x.27_03:55:11.GMT", g), 0);
    EXPECT_EQ(ParseGgfDateDotted("9999.12.27_03:55:11.GMT", g), 0); // beyond 32 bits
}

TEST(GgfRecord, ParsingRules) {
    const std::string board = "BO[8 ---- ---- ---- ---- ---- ---- ---O *--- ---* O--- ---- ---- ---- ---- ---- ---- *]";
    struct Row {
        const char* name;
        std::string text;
        int ok;
        int moves;
    } rows[] = {
        {"plain", "(;PC[x]PB[a]PW[b]" + board + "B[F5]W[D6];)", 1, 2},
        {"passes and lower-case property", "(;PC[x]PB[a]PW[b]" + board + "B[f5]W[PA]B[pass]w[d6]W[d3//0.01];)", 1, 2},
        {"zero-padded row", "(;PC[x]PB[a]PW[b]" + board + "B[D03];)", 1, 1},
        {"long zero padding", "(;PC[x]PB[a]PW[b]" + board + "B[D00000003];)", 1, 1},
        {"zero padding with no row", "(;PC[x]PB[a]PW[b]" + board + "B[D000000000];)", 1, 0},
        {"no place", "(;PB[a]PW[b]" + board + ";)", 0, 0},
        {"no black", "(;PC[x]PW[b]" + board + ";)", 0, 0},
        {"lower-case o",
         "(;PC[x]PB[a]PW[b]BO[8 ---- ---- ---- ---- ---- ---- ---o *--- ---* o--- ---- ---- ---- ---- ---- ---- *];)",
         0, 0},
        {"short board", "(;PC[x]PB[a]PW[b]BO[8 ---- *];)", 0, 0},
        {"no side",
         "(;PC[x]PB[a]PW[b]BO[8 ---- ---- ---- ---- ---- ---- ---O *--- ---* O--- ---- ---- ---- ---- ---- ---- -];)",
         0, 0},
    };
    // A game needs a place, both players and a complete board with a side to move; moves are
    // optional. In the row with passes, PA and pass add nothing and the lower-case property w is
    // not read, which leaves f5 and d3. Squares themselves may be in lower case, and a row hidden
    // behind too many zeros drops the move but not the game.
    for (const auto& r : rows) {
        GgfGame g;
        EXPECT_EQ(ParseGgfGame(r.text.c_str(), g), r.ok) << r.name;
        if (!r.ok) continue;
        int n = 0;
        while (n < 64 && g.moves[n] != kMoveListEnd) ++n;
        EXPECT_EQ(n, r.moves) << r.name;
    }
    GgfGame g;
    ASSERT_EQ(ParseGgfGame(("(;PC[x]PB[a]PW[b]" + board + "B[d3//0.01];)").c_str(), g), 1);
    // The part after the slash is not read as belonging to the square: d3//0.01 is 2 * 8 + 3 = 19
    // with black's top bit.
    EXPECT_EQ(g.moves[0], 0x80 | 19);
    ASSERT_EQ(ParseGgfGame(("(;PC[x]PB[a]PW[b]" + board + "W[c00000004/1.5];)").c_str(), g), 1);
    EXPECT_EQ(g.moves[0], 3 * 8 + 2) << "C4, white";
    ASSERT_EQ(ParseGgfGame(("(;PC[x]PB[a]PW[b]DT[123456]" + board + ";)").c_str(), g), 1);
    // A date value that is a plain number is taken as the time in seconds itself.
    EXPECT_EQ(g.time, 123456);
}

TEST(GgfRecord, ManyMovesStayWithinTheList) {
    std::string text =
        "(;PC[x]PB[a]PW[b]BO[8 ---- ---- ---- ---- ---- ---- ---O *--- ---* O--- ---- ---- ---- ---- ---- ---- *]";
    // The parser does not check moves for legality, so A1 can be repeated. Of 200 moves the first
    // 63 are kept in entries 0 to 62, and the last entry is reserved for the end mark, without
    // which a loop over the list would not know where to stop.
    for (int i = 0; i < 200; ++i) text += "B[A1]";
    text += "W[" + std::string(5000, 'x') + "];)";
    GgfGame g;
    ASSERT_EQ(ParseGgfGame(text.c_str(), g), 1);
    EXPECT_EQ(g.moves[62], 0x80);
    EXPECT_EQ(g.moves[63], kMoveListEnd);
}

TEST(GgfRecord, FilesRoundTripAndDropBrokenCandidates) {
    dbtest::TempDir dir;
    GgfGameList list;
    for (int i = 0; i < 3; ++i) {
        GgfGame g = SampleGame();
        g.time += i;
        list.games.push_back(g);
    }
    // The count is held apart from the vector and has to be set to match it. The times differ by a
    // second per game, so the check of games[2] also shows that the order was kept.
    list.count = 3;
    const auto path = dir.Wide("games.ggf");
    ASSERT_EQ(WriteGgfFile(path.c_str(), list, nullptr, 0, 100, nullptr), 1);
    const auto bytes = dbtest::ReadBytes(dir.File("games.ggf"));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(";)\r\n(;"), std::string::npos);
    GgfGameList* back = ReadGgfFile(path.c_str(), nullptr, 0, 100, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->count, 3);
    EXPECT_EQ(back->games[2].time, list.games[2].time);
    FreeGgfGameList(back);

    // The first candidate breaks at "((". The second is complete but has no place, and the third
    // has a short board, so both are found and then fail to parse. That gives an empty list,
    // whereas a text without a complete candidate gives null.
    dbtest::WriteText(dir.File("broken.ggf"), "((;PC[x];x;) (; PB[a] ;) (;PC[x]PB[a]PW[b]BO[8 *];)");
    const auto broken = dir.Wide("broken.ggf");
    back = ReadGgfFile(broken.c_str(), nullptr, 0, 100, nullptr);
    ASSERT_TRUE(back); // complete games that all fail to parse: an empty list
    EXPECT_EQ(back->count, 0);
    FreeGgfGameList(back);
    dbtest::WriteText(dir.File("none.ggf"), "no games here (; ;x");
    const auto none = dir.Wide("none.ggf");
    EXPECT_EQ(ReadGgfFile(none.c_str(), nullptr, 0, 100, nullptr), nullptr);

    StopFlag stop{1};
    const auto cancelled = dir.Wide("cancelled.ggf");
    EXPECT_EQ(WriteGgfFile(cancelled.c_str(), list, nullptr, 0, 100, &stop), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("cancelled.ggf")));
}

// The file scanner: "(" must be followed by ";", and the first ";" after that by
// ")"; the character that breaks a candidate is used up with it.
TEST(GgfRecord, TheFileScannerDropsBrokenCandidatesWithTheCharacterThatBrokeThem) {
    const std::string game =
        "(;PC[x]PB[a]PW[b]BO[8 ---- ---- ---- ---- ---- ---- ---O *--- ---* O--- ---- ---- ---- ---- ---- ---- "
        "*]B[F5];)";
    struct Row {
        const char* name;
        std::string text;
        int games; // parsed games; 0 also where no candidate completes
    };
    // In "((;PC..." the second parenthesis breaks the first and is used up, so the following ";"
    // opens nothing and the game is lost. A blank or letter in its place is used up just the same,
    // but the game's own "(" is still there to be read. The same holds after a broken ";": a "("
    // behind it costs the next game, an x does not.
    const Row rows[] = {
        {"one game", game, 1},
        {"two games", game + "\n" + game, 2},
        {"a ( directly after a (", "(" + game, 0},
        {"a broken ; followed by (", "(;PC[y];" + game, 0},
        {"a broken ; followed by another character", "(;PC[y];x" + game, 1},
        {"a ( followed by a blank", "( " + game, 1},
        {"a ( followed by a letter", "(x" + game, 1},
        {"a game after one dropped by ((", "(" + game + "\n" + game, 1},
        {"an open game at the end", game + "\n(;PC[x]", 1},
    };
    dbtest::TempDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dbtest::WriteText(dir.File("scan.ggf"), r.text);
        const auto path = dir.Wide("scan.ggf");
        GgfGameList* list = ReadGgfFile(path.c_str(), nullptr, 0, 100, nullptr);
        // No complete candidate gives null and not an empty list, so both readers need the null
        // test before the count.
        EXPECT_EQ(list ? list->count : 0, r.games);
        FreeGgfGameList(list);
        std::unique_ptr<GgfGameList, void (*)(GgfGameList*)> fromText(ReadGgfText(r.text.data(), r.text.size()),
                                                                      FreeGgfGameList);
        EXPECT_EQ(fromText ? fromText->count : 0, r.games) << "the text reader scans alike";
    }
}

// The four legal openings are mirror images of each other, and the record is turned so that the
// first move is F5. D3 is row 2, column 3 counted from 0; the mirror turns row and column into 7 -
// column and 7 - row, giving row 4, column 5, which is F5. The later moves must go through the
// same turn.
TEST(GgfRecord, NormalizeTurnsTheFirstMoveToF5) {
    CGameDatabase db;
    ASSERT_EQ(db.AddGameFromMoves(0, "a", "b", nullptr, COLOR_BLACK, dbtest::Moves({"D3", "C3"}), "r"), 1);
    GameRecord out;
    ASSERT_EQ(NormalizeGameRecord(db.Game(0)->Record, out), 1);
    EXPECT_EQ(out[37], 0x81); // F5
    EXPECT_EQ(out[45], 0x02); // C3 mirrored in the A8-H1 diagonal is F6
    const struct { const char* first; } firsts[] = {{"F5"}, {"E6"}, {"C4"}, {"D3"}};
    for (const auto& f : firsts) {
        CGameDatabase one;
        ASSERT_EQ(one.AddGameFromMoves(0, "a", "b", nullptr, COLOR_BLACK, dbtest::Moves({f.first}), "r"), 1);
        ASSERT_EQ(NormalizeGameRecord(one.Game(0)->Record, out), 1) << f.first;
        EXPECT_EQ(out[37], 0x81) << f.first;
    }
    GameRecord white;
    // A board of empty squares except for F5 as move 1 by white. There is no first move by black
    // to turn by, so the call returns 0 and hands the record back unchanged.
    std::memset(white.square, 255, 64);
    white[37] = 0x01;
    EXPECT_EQ(NormalizeGameRecord(white, out), 0);
    EXPECT_EQ(out, white);
}

TEST(GgfRecord, Cp932NamesAgreeWithNkf) {
    dbtest::TempDir dir;
    // ソ, 表 and 能 have 0x5C trail bytes; ｱ is a single-byte kana (nkf -x keeps it).
    const std::string name = "\x83\x5C\x95\x5C\x94\x5C\xB1"
                             "ABC\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C"
                             "\x83\x5C\x83\x5C\x83\x5C\x83\x5C";
    CGameDatabase db;
    ASSERT_EQ(db.AddGameFromMoves(0, name.c_str(), "w", nullptr, COLOR_BLACK, dbtest::Moves({"F5"}), "r"), 1);
    const std::string stored = db.NameText(db.Game(0)->BlackPlayer);
    // The name has 7 bytes before ABC, 3 for ABC and 20 after it, 30 together, so it fits the
    // limit of 31.
    ASSERT_LE(stored.size(), 31u);
    // The name goes through a file because its raw bytes include backslashes, which the shell
    // might change on a command line.
    dbtest::WriteText(dir.File("name.txt"), stored);
    const std::string cmd = "nkf -S -w -x " + dir.File("name.txt") + " 2>/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string viaNkf;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) viaNkf += buf;
    const int status = pclose(p);
    // The test is skipped when nkf both fails and prints nothing. Output together with a failure
    // status still goes on to the comparison.
    if (status != 0 && viaNkf.empty()) GTEST_SKIP() << "nkf is not available";
    const std::string ours = platform::Utf16ToUtf8(platform::AnsiToUtf16(stored));
    EXPECT_EQ(ours, viaNkf);
    EXPECT_EQ(ours.find('?'), std::string::npos); // no character was split
    // The GGF text keeps the trail bytes and reads back to the same bytes.
    GgfGame g;
    // The game comes from the database entry here, so the stored CP932 bytes pass through the
    // writer and the parser and must come back unchanged, trail bytes included.
    MakeGgfGame(db, *db.Game(0), g);
    char text[kGgfGameTextSize];
    WriteGgfGame(g, text);
    GgfGame back;
    ASSERT_EQ(ParseGgfGame(text, back), 1);
    EXPECT_EQ(std::string(back.black), stored);
}
