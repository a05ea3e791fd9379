#include "DbTestSupport.h"

#include "game/database/GgfRecord.h"

#include <gtest/gtest.h>

#include <cstring>

using dbtest::Moves;

namespace {

// A fixed-column GAM line: date, finished mark, names, disc counts, then the tail
// from column 65 (the moves, or "K" and the board cells from column 73).
std::string GamLine(const std::string& date, char finished, const std::string& black, int blackDiscs,
                    const std::string& white, int whiteDiscs, const std::string& tail) {
    std::string line(65, ' ');
    line.replace(0, date.size(), date);
    line[11] = finished;
    line.replace(13, 8, (black + "        ").substr(0, 8));
    auto two = [](int v) { return (v < 10 ? " " : "") + std::to_string(v); };
    line.replace(22, 2, two(blackDiscs));
    line.replace(39, 8, (white + "        ").substr(0, 8));
    line.replace(48, 2, two(whiteDiscs));
    return line + tail;
}

// Board cells for the board form: the standard start plus numbered moves.
std::string BoardTail(std::initializer_list<std::pair<const char*, int>> moves, bool extraDisc = false) {
    std::string cells;
    for (int s = 0; s < 64; ++s) {
        std::string cell = "..";
        if (s == 27 || s == 36) cell = "()";
        if (s == 28 || s == 35 || (extraDisc && s == 0)) cell = "##";
        for (const auto& m : moves)
            if ((m.first[1] - '1') * 8 + (m.first[0] - 'A') == s) {
                char buf[3];
                std::snprintf(buf, sizeof buf, "%02d", m.second);
                cell = buf;
            }
        cells += cell;
    }
    return "K       " + cells;
}

} // namespace

TEST(GamImport, LineFormsAndRejections) {
    dbtest::TempDir dir;
    std::string text;
    text += "+F5-D6+C3: 0\n";                                                   // 0: move-list form
    text += "+F5-D6+C3:\n";                                                     // no number: skipped
    text += GamLine("1000", 'e', "Alice", 40, "Bob", 20, "+65-46+33") + "\r\n"; // 1: sequence form, CR stripped
    text += GamLine("1000", ' ', "Ghost", 0, "Ghost2", 0, "+11") + "\n";        // illegal first move
    text += GamLine("2000", ' ', "Carol", 0, "Dave", 0, BoardTail({{"F5", 1}, {"D6", 2}})) + "\n"; // 2
    text += GamLine("2000", ' ', "Carol", 0, "Dave", 0, BoardTail({{"F5", 61}})) + "\n";           // number 61
    text += GamLine("2000", ' ', "Carol", 0, "Dave", 0, BoardTail({{"F5", 0}})) + "\n";            // number 00
    // 3: the last line has no line feed. It is read all the same: a file saved
    // without a final line feed would otherwise lose its last game without a word.
    text += GamLine("3000", ' ', "Erin", 0, "Frank", 0, BoardTail({{"F5", 1}}, true));
    dbtest::WriteText(dir.File("sample.gam"), text);
    CGameDatabase db;
    const auto path = dir.Wide("sample.gam");
    ASSERT_EQ(db.ImportGamFile(path.c_str(), nullptr, 0, nullptr), 1);
    ASSERT_EQ(db.GameCount(), 4);

    const GameEntry* a = db.Game(0);
    EXPECT_EQ(db.NameText(a->BlackPlayer), "1stPlayer");
    EXPECT_EQ(db.NameText(a->WhitePlayer), "2ndPlayer");
    EXPECT_EQ(db.NameText(a->Remark), "sample.gam");
    EXPECT_EQ(a->Flags, 3);
    EXPECT_EQ(a->Record[18], 0x83);

    const GameEntry* b = db.Game(1);
    EXPECT_EQ(b->Date, 1000);
    EXPECT_EQ(db.NameText(b->BlackPlayer), "Alice   ");
    EXPECT_EQ(b->Result, 24);
    EXPECT_EQ(b->Flags, 3 | GAMEFLAG_GAME_OVER);
    EXPECT_EQ(b->Record[37], 0x81);

    const GameEntry* c = db.Game(2);
    EXPECT_EQ(c->Flags, 2);
    EXPECT_EQ(c->Record[43], 0x02);
    EXPECT_EQ(db.FindName(0, "Ghost   "), 0u); // the rejected line left no name

    const GameEntry* d = db.Game(3);
    EXPECT_TRUE(d->Flags & GAMEFLAG_NONSTANDARD_START);
    EXPECT_EQ(d->Record[0], 128);
}

TEST(GamImport, HostileLinesAreSkipped) {
    dbtest::TempDir dir;
    std::string text;
    text += std::string(300, '+') + "\n";
    text += "+Z9:0\n";
    text += "+F5" + std::string(200, 'x') + "\n";
    text += GamLine("1", ' ', "a", 0, "b", 0, "+99") + "\n";
    text += GamLine("1", ' ', "a", 0, "b", 0, "K") + "\n"; // board form cut short
    text += std::string("\x00\x01\x02", 3) + "\n";
    text += GamLine("1", ' ', "a", 0, "b", 0, "+65+65") + "\n"; // F5 twice
    dbtest::WriteText(dir.File("bad.gam"), text);
    CGameDatabase db;
    const auto path = dir.Wide("bad.gam");
    EXPECT_EQ(db.ImportGamFile(path.c_str(), nullptr, 0, nullptr), 1);
    EXPECT_EQ(db.GameCount(), 0);
    EXPECT_EQ(db.PlayerCount(), 0);
    const auto missing = dir.Wide("missing.gam");
    EXPECT_EQ(db.ImportGamFile(missing.c_str(), nullptr, 0, nullptr), 0);
}

// The last line of a file without its line feed is read as any other line: a game
// in it is added, and anything else is skipped silently with the import going on.
TEST(GamImport, ALastLineWithoutLineFeedIsAddedWhenItIsAGameAndSkippedOtherwise) {
    struct Case {
        const char* name;
        std::string last;
        int32_t games;
    };
    const Case cases[] = {
        {"a whole move-list game", "+F5-D6+C3: 0", 2},
        {"a sequence-form game", GamLine("1000", 'e', "Alice", 40, "Bob", 20, "+65-46+33"), 2},
        {"a move-list game cut before its number", "+F5-D6+C3:", 1},
        {"a move-list game cut inside a move", "+F5-D6+C", 1},
        {"a sequence-form game cut inside a move", GamLine("1000", ' ', "Alice", 0, "Bob", 0, "+65-4"), 1},
        {"an end-of-file mark", "\x1a", 1},
        {"blanks", "      ", 1},
        {"a carriage return", "\r", 1},
    };
    for (const Case& c : cases) {
        dbtest::TempDir dir;
        dbtest::WriteText(dir.File("last.gam"), "+F5-D6+C3: 0\n" + c.last);
        CGameDatabase db;
        const auto path = dir.Wide("last.gam");
        EXPECT_EQ(db.ImportGamFile(path.c_str(), nullptr, 0, nullptr), 1) << c.name;
        EXPECT_EQ(db.GameCount(), c.games) << c.name;
        EXPECT_EQ(db.FindName(0, "Alice   ") != 0, c.games == 2 && c.last[0] != '+') << c.name;
    }
}

// Files written on Windows end their lines in CR LF: the carriage return before
// the line feed belongs to the line end, so their sequence-form games are read;
// a carriage return anywhere else in the moves still rejects its line.
TEST(GamImport, SequenceLinesEndingInCrLfAsWindowsWritesThemKeepTheirGames) {
    struct Case {
        const char* name;
        std::string tail; // the moves from column 65, then the line end
        int32_t games;
    };
    const Case cases[] = {
        {"LF", "+65-46+33\n", 1},
        {"CR LF", "+65-46+33\r\n", 1},
        {"blank, then CR LF", "+65-46+33 \r\n", 1},
        {"CR inside the moves", "+65\r-46+33\n", 0},
        {"two CRs before the LF", "+65-46+33\r\r\n", 0},
    };
    for (const Case& c : cases) {
        dbtest::TempDir dir;
        dbtest::WriteText(dir.File("crlf.gam"), GamLine("1000", 'e', "Alice", 40, "Bob", 20, c.tail));
        CGameDatabase db;
        const auto path = dir.Wide("crlf.gam");
        EXPECT_EQ(db.ImportGamFile(path.c_str(), nullptr, 0, nullptr), 1) << c.name;
        EXPECT_EQ(db.GameCount(), c.games) << c.name;
    }
}

TEST(GgfExchange, ImportAndExportKeepTheGames) {
    dbtest::TempDir dir;
    CGameDatabase db;
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(db.AddGameFromMoves(1000000 + i, i % 2 ? "Odd" : "Even", "W", nullptr, COLOR_BLACK,
                                      dbtest::RandomGame(i, 10 + 10 * i), i < 3 ? "first" : "second"),
                  1);
    db.RebuildSelection();
    const auto all = dir.Wide("all.ggf");
    ASSERT_EQ(db.ExportSelectedGgf(all.c_str(), nullptr, nullptr), 1);
    CGameDatabase back;
    ASSERT_EQ(back.ImportGgfFile(all.c_str(), nullptr, 0, nullptr), 1);
    ASSERT_EQ(back.GameCount(), 6);
    for (int32_t n = 0; n < 6; ++n) {
        EXPECT_EQ(back.Game(n)->Record, db.Game(n)->Record) << n; // registration order
        EXPECT_EQ(back.Game(n)->Date, db.Game(n)->Date);
        EXPECT_EQ(back.Game(n)->Flags, db.Game(n)->Flags);
        EXPECT_EQ(back.Game(n)->Result, db.Game(n)->Result);
        EXPECT_EQ(back.NameText(back.Game(n)->Remark), db.NameText(db.Game(n)->Remark));
    }
    // A partial selection streams only the chosen games; the database stays whole.
    db.Conditions.UseRemark = 1;
    db.Filter(2).push_back(db.FindName(1, "second"));
    db.RebuildSelection();
    const auto part = dir.Wide("part.ggf");
    ASSERT_EQ(db.ExportSelectedGgf(part.c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(db.GameCount(), 6);
    CGameDatabase some;
    ASSERT_EQ(some.ImportGgfFile(part.c_str(), nullptr, 0, nullptr), 1);
    EXPECT_EQ(some.GameCount(), 3);
    EXPECT_EQ(some.Game(0)->Record, db.Game(3)->Record);
    // A stop while writing leaves no file behind.
    StopFlag stop{1};
    const auto stopped = dir.Wide("stopped.ggf");
    EXPECT_EQ(db.ExportSelectedGgf(stopped.c_str(), nullptr, &stop), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("stopped.ggf")));
}
