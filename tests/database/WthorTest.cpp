/*
 * Checks the reading and writing of WTHOR game files against byte images that the helpers here
 * assemble by hand. A test builds moves, turns them into square codes and records, puts a 16-byte
 * header in front and saves the result in a temporary folder. The database then reads those files,
 * or writes its own, and the test compares fields, return values and bytes. The fixture fixes the
 * writer's clock, because the date in the header is part of what is compared.
 */
#include "DbTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

// WTHOR files built from the public layout, independently of the writer.
struct WthorGame {
    uint16_t tournament, black, white;
    // Black's discs out of 64, as played and with best play. White's share is the rest, so 40
    // means 40 to 24.
    uint8_t actual, theoretical;
    std::vector<uint8_t> codes; // 10 * (row + 1) + (column + 1)
};

// The writer's clock in these tests: noon of 14 March 2026, local time.
time_t FixedNow() {
    // Months count from zero, so 2 is March. A tm_isdst of -1 lets mktime decide on daylight
    // saving.
    struct tm t {};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 14;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return mktime(&t);
}

// Lays out the 16 header bytes. The date goes in as century, year, month and day, so the fixed
// clock gives 20, 26, 3, 14. The 16-bit values are stored low byte first, and bytes not set here
// stay zero.
std::vector<uint8_t> Header(int32_t n1, uint16_t n2, uint16_t gamesYear, uint8_t depth) {
    const time_t now = FixedNow();
    struct tm local {};
    localtime_r(&now, &local);
    const int year = local.tm_year + 1900;
    std::vector<uint8_t> h(16, 0);
    h[0] = static_cast<uint8_t>(year / 100);
    h[1] = static_cast<uint8_t>(year % 100);
    h[2] = static_cast<uint8_t>(local.tm_mon + 1);
    h[3] = static_cast<uint8_t>(local.tm_mday);
    std::memcpy(&h[4], &n1, 4);
    h[8] = static_cast<uint8_t>(n2);
    h[9] = static_cast<uint8_t>(n2 >> 8);
    h[10] = static_cast<uint8_t>(gamesYear);
    h[11] = static_cast<uint8_t>(gamesYear >> 8);
    h[12] = 8;
    h[14] = depth;
    return h;
}

// A negative n1 stands for the true number of games. Passing another value lets a test announce
// more games than the file holds.
std::vector<uint8_t> GamesFile(const std::vector<WthorGame>& games, uint16_t year, uint8_t depth, int32_t n1 = -1) {
    std::vector<uint8_t> out = Header(n1 < 0 ? static_cast<int32_t>(games.size()) : n1, 0, year, depth);
    for (const auto& g : games) {
        // Starts as zeros, so a game of 10 moves leaves the last 50 code bytes zero. Eight bytes
        // of fields and 60 codes make the 68.
        uint8_t rec[68] = {};
        rec[0] = static_cast<uint8_t>(g.tournament);
        rec[1] = static_cast<uint8_t>(g.tournament >> 8);
        rec[2] = static_cast<uint8_t>(g.black);
        rec[3] = static_cast<uint8_t>(g.black >> 8);
        rec[4] = static_cast<uint8_t>(g.white);
        rec[5] = static_cast<uint8_t>(g.white >> 8);
        rec[6] = g.actual;
        rec[7] = g.theoretical;
        for (size_t i = 0; i < g.codes.size() && i < 60; ++i) rec[8 + i] = g.codes[i];
        out.insert(out.end(), rec, rec + 68);
    }
    return out;
}

// The number of names goes in the header's 16-bit count and the 32-bit one stays 0. A name shorter
// than its field is padded with zeros; one that fills it has no terminator.
std::vector<uint8_t> NamesFile(const std::vector<std::string>& names, size_t size) {
    std::vector<uint8_t> out = Header(0, static_cast<uint16_t>(names.size()), 0, 0);
    // The writer repeats the games file's depth in the names files' headers.
    for (const auto& n : names) {
        std::vector<uint8_t> rec(size, 0);
        std::memcpy(rec.data(), n.data(), std::min(size, n.size()));
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

// The low six bits of a move are its square, and the mask drops the rest. Square 37 is row 4,
// column 5 from zero, so its code is 10 * 5 + 6 = 56, which is F5.
std::vector<uint8_t> Codes(const MoveList& m) {
    std::vector<uint8_t> codes;
    for (int i = 0; i < 60 && m[i] != kMoveListEnd; ++i) {
        const int sq = m[i] & 63;
        codes.push_back(static_cast<uint8_t>(10 * ((sq >> 3) + 1) + (sq & 7) + 1));
    }
    return codes;
}

// Replays the moves on a board and counts Black's squares, giving the value a finished game
// carries in its record.
uint8_t BlackDiscs(const MoveList& m) {
    BoardCells cells;
    recordreplay::PlaceMoves(nullptr, m.move, 64, cells);
    int n = 0;
    for (int s = 0; s < 64; ++s) n += cells[s] == COLOR_BLACK;
    return static_cast<uint8_t>(n);
}

int CurrentYear() { return 2026; }

// The clock is set on the class, not on one database, so TearDown has to put it back or later
// tests would run with the fixed time.
class WthorFiles : public ::testing::Test {
protected:
    void SetUp() override { CGameDatabase::SetWthorClock(&FixedNow); }
    void TearDown() override { CGameDatabase::SetWthorClock(nullptr); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        dbtest::WriteBytes(dir.File(name), bytes);
    }
    // Expects the test to have written t.trn, p.jou and g.wtb first. The paths live in locals
    // because the call takes raw pointers into them. In these tests 1 is success and 0 failure.
    int32_t Read(CGameDatabase& db, uint8_t depth, bool names = true) {
        const auto trn = dir.Wide("t.trn"), jou = dir.Wide("p.jou"), wtb = dir.Wide("g.wtb");
        return db.AddWthorGames(names ? trn.c_str() : u"", names ? jou.c_str() : u"", wtb.c_str(), nullptr, 0, nullptr,
                                depth);
    }
    dbtest::TempDir dir;
};

TEST_F(WthorFiles, HandBuiltFilesReadAndWriteBackByteIdentical) {
    const MoveList full1 = dbtest::RandomGame(3), full2 = dbtest::RandomGame(4), part = dbtest::RandomGame(5, 10);
    const uint16_t year = static_cast<uint16_t>(CurrentYear());
    // Names in the order the games first use them; one fills its whole field.
    const std::vector<std::string> players = {"Alpha", "Bravo Twenty Bytes!!", "\x83\x5C\x95\x5C"};
    const std::vector<std::string> tournaments = {"Open 2003", "Championnat de France 26b"};
    // Players and tournaments are numbered in order of first use, which the byte comparison at the
    // end relies on. The unfinished game carries 32 discs, the value the writer gives such a game,
    // so it too can come back unchanged.
    const std::vector<WthorGame> games = {
        {0, 0, 1, BlackDiscs(full1), 40, Codes(full1)},
        {1, 1, 2, 32, 30, Codes(part)},
        {0, 2, 0, BlackDiscs(full2), 20, Codes(full2)},
    };
    const auto wtb = GamesFile(games, year, 22);
    Write("g.wtb", wtb);
    const auto jou = NamesFile(players, 20);
    const auto trn = NamesFile(tournaments, 26);
    Write("p.jou", jou);
    Write("t.trn", trn);

    CGameDatabase db;
    ASSERT_EQ(Read(db, 22), 1);
    ASSERT_EQ(db.GameCount(), 3);
    const GameEntry* a = db.Game(0);
    // 60 moves plus 128, the mark of a finished game that the second game lacks.
    EXPECT_EQ(a->Flags, 60 + 128);
    EXPECT_EQ(a->BestValueEmpties, 22);
    // Black 40 and White 24 give a difference of 16.
    EXPECT_EQ(a->BestValue, 16); // theoretical 40 of 64
    EXPECT_EQ(db.NameText(a->WhitePlayer), "Bravo Twenty Bytes!!");
    EXPECT_EQ(db.NameText(a->Remark), "Open 2003");
    // The file gives just a year for its games, so the expected date is midnight of 1 January,
    // local time.
    EXPECT_EQ(a->Date, [] {
        struct tm t {};
        t.tm_year = CurrentYear() - 1900;
        t.tm_mday = 1;
        t.tm_isdst = 0;
        return static_cast<int32_t>(mktime(&t));
    }());
    const GameEntry* b = db.Game(1);
    EXPECT_EQ(b->Flags, 10); // unfinished: no end flag
    // The 32 in the record is not taken as the result. Four starting discs and ten moves make 14
    // on the board, and White has what Black does not.
    EXPECT_EQ(b->Result, 0 + CGameDatabase::DiscDifference(BlackDiscs(part), 14 - BlackDiscs(part)));

    db.RebuildSelection();
    std::string why;
    const auto trn2 = dir.Wide("o.trn"), jou2 = dir.Wide("o.jou"), wtb2 = dir.Wide("o.wtb");
    ASSERT_EQ(db.WriteWthorFiles(trn2.c_str(), jou2.c_str(), wtb2.c_str(), nullptr, nullptr, &why), 1) << why;
    // The names files repeat the games file's depth byte.
    auto jouWant = jou, trnWant = trn;
    jouWant[14] = trnWant[14] = 22;
    // Whole files are compared, header date included, so this holds only with the fixture's clock.
    EXPECT_EQ(dbtest::ReadBytes(dir.File("o.wtb")), wtb);
    EXPECT_EQ(dbtest::ReadBytes(dir.File("o.jou")), jouWant);
    EXPECT_EQ(dbtest::ReadBytes(dir.File("o.trn")), trnWant);
}

TEST_F(WthorFiles, ReaderEdgeCases) {
    const MoveList full = dbtest::RandomGame(8);
    Write("p.jou", NamesFile({"A", "B"}, 20));
    Write("t.trn", NamesFile({"T"}, 26));
    {
        // A bare header with a count of zero is a valid file.
        Write("g.wtb", GamesFile({}, 2001, 0));
        CGameDatabase db;
        EXPECT_EQ(Read(db, 0), 1);
        EXPECT_EQ(db.GameCount(), 0);
    }
    {
        // Unknown numbers become "???"; depth 0 stores no best value.
        Write("g.wtb", GamesFile({{7, 65535, 1, 10, 10, Codes(full)}}, 2001, 0));
        // Tournament 7 and player 65535 lie past the one tournament and two players on file, while
        // white's number 1 is the second name, "B".
        CGameDatabase db;
        ASSERT_EQ(Read(db, 0), 1);
        EXPECT_EQ(db.NameText(db.Game(0)->BlackPlayer), "???");
        EXPECT_EQ(db.NameText(db.Game(0)->WhitePlayer), "B");
        EXPECT_EQ(db.NameText(db.Game(0)->Remark), "???");
        EXPECT_EQ(db.Game(0)->BestValueEmpties, 0);
    }
    // Codes 90, 19 and 9 name no square. The second 56 is a square already taken, and 11 is A1,
    // which no first move can reach.
    struct Case {
        const char* name;
        std::vector<uint8_t> codes;
    } bad[] = {
        {"row digit 9", {56, 90}},  {"column digit 9", {56, 19}}, {"zero tens digit", {56, 9}},
        {"illegal move", {56, 56}}, {"corner first", {11}},
    };
    for (const auto& c : bad) {
        Write("g.wtb", GamesFile({{0, 0, 1, 32, 32, Codes(full)}, {0, 0, 1, 32, 32, c.codes}}, 2001, 0));
        CGameDatabase db;
        EXPECT_EQ(Read(db, 0), 0) << c.name;
        EXPECT_EQ(db.GameCount(), 1) << c.name; // the game before stays
    }
    {
        // Moves after the end of the game.
        std::vector<uint8_t> codes = Codes(full);
        Write("g.wtb", GamesFile({{0, 0, 1, 32, 32, codes}}, 2001, 0));
        CGameDatabase ok;
        ASSERT_EQ(Read(ok, 0), 1);
        // A game that already uses all 60 codes has no room for an extra one, so the step applies
        // to shorter games.
        if (codes.size() < 60) {
            codes.push_back(11);
            Write("g.wtb", GamesFile({{0, 0, 1, 32, 32, codes}}, 2001, 0));
            CGameDatabase db;
            EXPECT_EQ(Read(db, 0), 0);
        }
    }
    {
        // More games announced than stored; a huge count must not allocate it.
        Write("g.wtb", GamesFile({{0, 0, 1, 32, 32, Codes(full)}}, 2001, 0, 2000000000));
        // At 68 bytes each, the announced games would need 136 GB. The one stored game is kept
        // although the read fails.
        CGameDatabase db;
        EXPECT_EQ(Read(db, 0), 0);
        EXPECT_EQ(db.GameCount(), 1);
    }
    {
        // A names file shorter than its count: nothing is added.
        auto jou = NamesFile({"A", "B"}, 20);
        // Changes the low byte of the count, so the header claims 200 names where two are stored.
        jou[8] = 200;
        Write("p.jou", jou);
        Write("g.wtb", GamesFile({{0, 0, 1, 32, 32, Codes(full)}}, 2001, 0));
        CGameDatabase db;
        EXPECT_EQ(Read(db, 0), 0);
        EXPECT_EQ(db.GameCount(), 0);
        Write("p.jou", std::vector<uint8_t>(7, 0)); // header cut short
        EXPECT_EQ(Read(db, 0), 0);
    }
}

TEST_F(WthorFiles, WriterChoosesGamesAndDepth) {
    CGameDatabase db;
    const MoveList a = dbtest::RandomGame(21), b = dbtest::RandomGame(22, 12);
    ASSERT_EQ(db.AddGameFromMoves(0, "P", "Q", nullptr, COLOR_BLACK, a, "T"), 1);
    ASSERT_EQ(db.AddGameFromMoves(0, "P", "Q", nullptr, COLOR_BLACK, b, "T"), 1);
    BoardCells start{};
    // The four centre discs are the usual ones; the extra black disc on square 0 makes this a
    // special start.
    start[27] = start[36] = COLOR_WHITE;
    start[28] = start[35] = start[0] = COLOR_BLACK;
    ASSERT_EQ(db.AddGameFromMoves(0, "P", "Q", &start, COLOR_BLACK, dbtest::Moves({}), "T"), 1);
    db.Game(0)->BestValueEmpties = 20;
    db.Game(0)->BestValue = 10;
    db.RebuildSelection();
    const auto wtb = dir.Wide("w.wtb");
    ASSERT_EQ(db.WriteWthorFiles(u"", u"", wtb.c_str(), nullptr, nullptr), 1);
    const auto bytes = dbtest::ReadBytes(dir.File("w.wtb"));
    // One header and two records, 152 bytes.
    ASSERT_EQ(bytes.size(), 16u + 2 * 68);
    EXPECT_EQ(bytes[4], 2);  // the special start is left out
    EXPECT_EQ(bytes[14], 1); // depths differ
    EXPECT_EQ(bytes[16 + 6], BlackDiscs(a));
    // With differing depths the stored best value of 10, which would be (64 + 10) / 2 = 37 discs,
    // is not used; the theoretical byte repeats the actual one.
    EXPECT_EQ(bytes[16 + 7], bytes[16 + 6]);
    EXPECT_EQ(bytes[16 + 68 + 6], 32); // unfinished
    EXPECT_EQ(db.GameCount(), 3);      // the database is not touched
}

TEST_F(WthorFiles, TooManyNamesAreRefusedWithAMessage) {
    CGameDatabase db;
    // Makes 65536 different black names, and "W" is one more. The header's 16-bit count ends at
    // 65535.
    for (int i = 0; i < 65536; ++i) {
        const std::string name = "P" + std::to_string(i);
        ASSERT_EQ(db.AddGame(0, name.c_str(), "W", nullptr, COLOR_BLACK, dbtest::Moves({}), -1, -1, 0, "T"), 1);
    }
    db.RebuildSelection();
    // An existing file of three bytes shows that the refusal comes before the target is opened for
    // writing.
    dbtest::WriteBytes(dir.File("old.wtb"), {1, 2, 3});
    const auto wtb = dir.Wide("old.wtb");
    std::string why;
    EXPECT_EQ(db.WriteWthorFiles(u"", u"", wtb.c_str(), nullptr, nullptr, &why), 0);
    EXPECT_NE(why.find("65535"), std::string::npos);
    EXPECT_EQ(dbtest::ReadBytes(dir.File("old.wtb")), (std::vector<uint8_t>{1, 2, 3}));
}

} // namespace
