/*
 * Exercises CGameDatabase, first in memory and then through its file format. The early tests build
 * small databases with Add and look at the 64-byte records, the reference-counted name tables and
 * the selection after games are added or deleted. The later ones share a fixture: Fill makes
 * repeatable games, a save or export writes them to a temporary folder, and a second database
 * reads them back for comparison. Game lists handed to DeleteGames end in -1, and failed loads are
 * told apart by the code in LoadError.
 */
#include "DbTestSupport.h"

#include "shared/datafile/DataFile.h"

#include <gtest/gtest.h>

#include <cstring>

using dbtest::Moves;

namespace {

// Adds a game with black to move; the null start position stands for the standard one. Returns 1
// for an added game and 0 for a refused one, so callers can assert on it directly.
int32_t Add(CGameDatabase& db, const MoveList& m, const char* black = "A", const char* white = "B",
            const char* remark = "R", int32_t date = 1000) {
    return db.AddGameFromMoves(date, black, white, nullptr, COLOR_BLACK, m, remark);
}

} // namespace

// Empty squares go to the winner: 40 to 20 leaves 4 over and gives 40 + 4 - 20 = 24, and 5 to 0
// gives the full 64. A white win is negative, as with 10 to 54, where no square is empty and the
// result is -44.
TEST(GameDatabaseStore, DiscDifferenceCountsEmptiesForTheWinner) {
    struct Row {
        const char* name;
        int b, w, want;
    } rows[] = {{"draw", 32, 32, 0},
                {"black by two", 33, 31, 2},
                {"white wins", 10, 54, -44},
                {"wipe-out", 5, 0, 64},
                {"empties to black", 40, 20, 24}};
    for (const auto& r : rows) EXPECT_EQ(CGameDatabase::DiscDifference(r.b, r.w), r.want) << r.name;
}

// The record is indexed by square, row times 8 plus column, so F5 is 4 * 8 + 5 = 37. A move's byte
// is its number, with the top bit set for black: 0x81 is move 1 by black, 0x02 is move 2 by white.
// Starting discs carry number 0, which leaves 128 for black on E4 and 0 for white on D4, and 255
// marks a square still empty.
TEST(GameDatabaseStore, AddGameFromMovesBuildsTheRecord) {
    CGameDatabase db;
    ASSERT_EQ(Add(db, Moves({"F5", "D6", "C3"})), 1);
    ASSERT_EQ(db.GameCount(), 1);
    const GameEntry* e = db.Game(0);
    // Three moves leave the game unfinished, so Flags is the bare move count and Result stays 0.
    EXPECT_EQ(e->Flags, 3);
    EXPECT_EQ(e->Result, 0);
    EXPECT_EQ(e->Record[37], 0x81); // F5, black's first move
    EXPECT_EQ(e->Record[43], 0x02); // D6, white
    EXPECT_EQ(e->Record[18], 0x83); // C3
    EXPECT_EQ(e->Record[27], 0);
    EXPECT_EQ(e->Record[28], 128);
    EXPECT_EQ(e->Record[0], 255);
    EXPECT_EQ(db.NameText(e->BlackPlayer), "A");
    EXPECT_EQ(db.NameText(e->Remark), "R");
    EXPECT_EQ(db.Modified, 1);
}

TEST(GameDatabaseStore, FinishedGameHasResultAndFlag) {
    CGameDatabase db;
    // Fills the board; whatever the score, a full game is over.
    const MoveList m = dbtest::RandomGame(7);
    ASSERT_EQ(Add(db, m), 1);
    const GameEntry* e = db.Game(0);
    EXPECT_TRUE(e->Flags & GAMEFLAG_GAME_OVER);
    // The expected result is recounted by an independent replay that puts the passes in, so the
    // test holds for whatever score the seed produces.
    recordreplay::Replay r;
    uint8_t sq[64];
    // The end byte has to be tested before masking: 255 & 63 is 63, which would replay as a move
    // to H8. The mask takes off the colour bit and leaves the square.
    for (int i = 0; i < 64; ++i) sq[i] = m[i] == 255 ? 255 : m[i] & 63;
    ASSERT_TRUE(recordreplay::ReplayWithPasses(nullptr, COLOR_BLACK, sq, 64, r));
    EXPECT_EQ(e->Result, CGameDatabase::DiscDifference(r.black, r.white));
}

TEST(GameDatabaseStore, AddGameRefusesSquaresOutsideTheBoardAndTooManyMoves) {
    CGameDatabase db;
    MoveList bad = Moves({"F5"});
    bad[1] = 0x40 | 3; // bit 6 set: would index past the record
    EXPECT_EQ(db.AddGame(0, "a", "b", nullptr, COLOR_BLACK, bad, -1, -1, 2, "r"), 0);
    // The four starting discs leave 60 squares to fill, so a count of 63 cannot be a game. The
    // player count is checked too, because a refused game must not leave its names in the table.
    MoveList tooMany;
    for (int i = 0; i < 64; ++i) tooMany[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(db.AddGame(0, "a", "b", nullptr, COLOR_BLACK, tooMany, -1, -1, 63, "r"), 0);
    EXPECT_EQ(db.GameCount(), 0);
    EXPECT_EQ(db.PlayerCount(), 0);
}

TEST(GameDatabaseStore, IllegalMovesAddNothing) {
    CGameDatabase db;
    // The second F5 lands on an occupied square, and A1 turns no disc from the standard start. One
    // illegal move refuses the whole game; the legal F5 before it is not kept as a shorter one.
    EXPECT_EQ(Add(db, Moves({"F5", "F5"})), 0);
    EXPECT_EQ(Add(db, Moves({"A1"})), 0);
    EXPECT_EQ(db.GameCount(), 0);
}

// The list is 64 times F5 with no 255 in it. Read as moves it would be refused for the repeated
// square, as in the test above; instead it counts as empty, and a game with move count 0 is added.
TEST(GameDatabaseStore, ListWithoutEndByteStoresNoMoves) {
    CGameDatabase db;
    MoveList m;
    for (int i = 0; i < 64; ++i) m[i] = 37;
    ASSERT_EQ(Add(db, m), 1);
    EXPECT_EQ(db.Game(0)->Flags & GAMEFLAG_MOVE_COUNT_MASK, 0);
}

TEST(GameDatabaseStore, SameNameForBothPlayersCountsTwice) {
    CGameDatabase db;
    ASSERT_EQ(Add(db, Moves({"F5"}), "X", "X"), 1);
    ASSERT_EQ(db.PlayerCount(), 1);
    // The count is of uses, not of games: X is black and white in one game and so has 2. Deleting
    // that game must give back both uses, or the name would stay in the table with nothing
    // pointing to it.
    EXPECT_EQ(db.Name(db.PlayerAt(0))->RefCount, 2);
    const int32_t list[] = {0, -1};
    db.DeleteGames(list, 0);
    EXPECT_EQ(db.PlayerCount(), 0);
    EXPECT_EQ(db.RemarkCount(), 0);
}

// The player table starts as P0, P1, P2, P3. Releasing P0 moves the last entry into its slot,
// giving P3, P1, P2; releasing P1 then moves P2 up, giving P3, P2. The moved entries need their
// Index updated, and a filter must drop the handle of a removed name together with its count.
TEST(GameDatabaseStore, RemovedNameIsReplacedByTheLastEntryAndLeavesFilters) {
    CGameDatabase db;
    Add(db, Moves({"F5"}), "P0", "P1");
    Add(db, Moves({"F5"}), "P2", "P3");
    db.Filter(0).push_back(db.PlayerAt(0));
    db.Conditions.BlackPlayerFilterCount = 1;
    const int32_t list[] = {0, -1};
    db.DeleteGames(list, 0);
    ASSERT_EQ(db.PlayerCount(), 2);
    EXPECT_EQ(db.NameText(db.PlayerAt(0)), "P3");
    EXPECT_EQ(db.Name(db.PlayerAt(0))->Index, 0);
    EXPECT_EQ(db.NameText(db.PlayerAt(1)), "P2");
    EXPECT_EQ(db.Name(db.PlayerAt(1))->Index, 1);
    EXPECT_TRUE(db.Filter(0).empty());
    EXPECT_EQ(db.Conditions.BlackPlayerFilterCount, 0);
}

TEST(GameDatabaseStore, DeletingKeepsTheSelectionRenumbered) {
    CGameDatabase db;
    for (int i = 0; i < 8; ++i) Add(db, Moves({"F5"}), "a", "b", "r", i);
    // The dates 0 to 7 equal the game numbers, so they show which games survive. Deleting 5 and 2,
    // listed in no sorted order, drops 2 from the selection and lowers the others by the deleted
    // games before them: 7 becomes 5, 1 stays, 6 becomes 4. The selection keeps its own order
    // throughout.
    db.SelectionList() = {7, 1, 6, 2};
    const int32_t list[] = {5, 2, -1};
    db.DeleteGames(list, 1);
    EXPECT_EQ(db.Selection(), (std::vector<int32_t>{5, 1, 4}));
    EXPECT_EQ(db.GameCount(), 6);
    EXPECT_EQ(db.Game(2)->Date, 3);
    EXPECT_EQ(db.Game(4)->Date, 6);
}

TEST(GameDatabaseStore, DeleteListWithNegativeFirstValueDeletesNothing) {
    CGameDatabase db;
    Add(db, Moves({"F5"}));
    db.RebuildSelection();
    // The terminator comes first, so the list is empty. The second argument still matters: 1 keeps
    // the selection, while 0 clears it even though no game is deleted.
    const int32_t list[] = {-1};
    db.DeleteGames(list, 1);
    EXPECT_EQ(db.GameCount(), 1);
    EXPECT_EQ(db.SelectedCount(), 1);
    db.DeleteGames(list, 0);
    EXPECT_EQ(db.SelectedCount(), 0);
}

TEST(GameDatabaseStore, NormalizeMoveListColoursPassesAndRejectsMovesAfterTheEnd) {
    // A start where white has no move after black's first: black plays twice.
    BoardCells cells{};
    cells[0] = COLOR_BLACK;
    cells[1] = COLOR_WHITE;
    cells[9] = COLOR_WHITE;
    MoveList src = Moves({"C1"}); // black takes B1
    MoveList dst;
    uint8_t first = 0, b = 0, w = 0, n = 0;
    ASSERT_EQ(CGameDatabase::NormalizeMoveList(&cells, src, dst, &first, &b, &w, &n), 1);
    // The normalized list carries the colour in the top bit of the square: 0x82 is black on C1,
    // square 2.
    EXPECT_EQ(dst[0], 0x80 | 2);
    EXPECT_EQ(first, COLOR_BLACK);
    EXPECT_EQ(n, 1);
    // After C1 black holds A1, B1 and C1 and white holds B2. A2 turns nothing for either colour,
    // since black finds C2 empty behind B2 and white finds the board edge behind A1 and B1. The
    // list is refused, not cut back to its legal part.
    MoveList after = Moves({"C1", "A2"});
    EXPECT_EQ(CGameDatabase::NormalizeMoveList(&cells, after, dst, &first, &b, &w, &n), 0);
    // White first is tried when black first fails.
    BoardCells w1{};
    w1[0] = COLOR_WHITE;
    w1[1] = COLOR_BLACK;
    // Black cannot open on C1 because the neighbour B1 is its own disc, but white turns it. The
    // returned count then has 128 added as the mark for white moving first: 1 + 128.
    MoveList wm = Moves({"C1"});
    ASSERT_EQ(CGameDatabase::NormalizeMoveList(&w1, wm, dst, &first, &b, &w, &n), 1);
    EXPECT_EQ(first, COLOR_WHITE);
    EXPECT_EQ(n, 1 + 128);
}

TEST(GameDatabaseStore, RecordAndCellsRoundTrip) {
    BoardCells start{};
    start[27] = start[36] = COLOR_WHITE;
    start[28] = start[35] = start[0] = COLOR_BLACK;
    MoveList m = Moves({"D3"});
    m[0] |= 0; // white's move
    GameRecord rec;
    // The starting discs record who moves first: 64 is added to them when white does, so black's
    // A1 is 128 + 64 and white's D4 is 64. D3 turns no disc for white here and is still accepted,
    // so the conversion leaves the legality of moves to its caller.
    ASSERT_EQ(CGameDatabase::MakeGameRecord(&start, COLOR_WHITE, m, rec), 1);
    EXPECT_EQ(rec[0], 128 | 64);
    EXPECT_EQ(rec[27], 64);
    BoardCells back;
    uint8_t first = 0;
    MoveList moves;
    ASSERT_EQ(CGameDatabase::GameRecordToCells(rec, &back, &first, moves), 1);
    EXPECT_EQ(back, start);
    EXPECT_EQ(first, COLOR_WHITE);
    EXPECT_EQ(moves[0], 19);
    EXPECT_EQ(moves[1], 255);
    // Without cells the record must show the standard start.
    EXPECT_EQ(CGameDatabase::GameRecordToCells(rec, nullptr, nullptr, moves), 0);
    // The extra disc on A1 makes this start non-standard, while a null position stands for the
    // standard start.
    EXPECT_EQ(CGameDatabase::IsStandardStart(&start), 0);
    EXPECT_EQ(CGameDatabase::IsStandardStart(nullptr), 1);
}

TEST(GameDatabaseStore, NonStandardStartIsFlagged) {
    CGameDatabase db;
    BoardCells start{};
    start[27] = start[36] = COLOR_WHITE;
    start[28] = start[35] = COLOR_BLACK;
    start[18] = COLOR_BLACK;
    ASSERT_EQ(db.AddGameFromMoves(0, "a", "b", &start, COLOR_WHITE, Moves({}), "r"), 1);
    EXPECT_TRUE(db.Game(0)->Flags & GAMEFLAG_NONSTANDARD_START);
    EXPECT_EQ(db.Game(0)->Record[18], 128 | 64);
}

TEST(GameDatabaseStore, NamesAreCutOnACharacterBoundaryAndFindThemselves) {
    // "ソ" is 0x83 0x5C in CP932: its trail byte is a backslash.
    std::string so = "\x83\x5C";
    std::string longName;
    for (int i = 0; i < 20; ++i) longName += so; // 40 bytes
    // A limit of 31 bytes holds 15 two-byte characters, 30 bytes, and a 16th would be split. With
    // a one-byte "a" in front the same 15 characters fill the 31 bytes exactly.
    EXPECT_EQ(CutAnsi(longName.c_str(), 31).size(), 30u);
    EXPECT_EQ(CutAnsi(("a" + longName).c_str(), 31).size(), 31u);
    CGameDatabase db;
    Add(db, Moves({"F5"}), longName.c_str(), "b");
    Add(db, Moves({"F5"}), longName.c_str(), "b");
    // The long name is given twice and must be cut the same way before the lookup as before
    // storing. Otherwise the second game would not find the stored 30 bytes and would make a third
    // entry.
    EXPECT_EQ(db.PlayerCount(), 2);
    EXPECT_EQ(db.NameText(db.PlayerAt(0)), longName.substr(0, 30));
    EXPECT_EQ(db.Name(db.PlayerAt(0))->RefCount, 2);
    const std::u16string wide = platform::AnsiToUtf16(db.NameText(db.PlayerAt(0)));
    EXPECT_EQ(wide, std::u16string(15, u'ソ'));
}

TEST(GameDatabaseStore, FileNamePartSplitsAtBothSeparators) {
    EXPECT_EQ(CGameDatabase::GetFileNamePart(u"C:\\data\\games.gam"), u"games.gam");
    EXPECT_EQ(CGameDatabase::GetFileNamePart(u"/home/user/games.gam"), u"games.gam");
    EXPECT_EQ(CGameDatabase::GetFileNamePart(u"plain.gam"), u"plain.gam");
}

// ---- database file ----

class GameDatabaseFile : public ::testing::Test {
protected:
    // Game i gets names i and i + 1 from the ring of four, so neighbouring games share players,
    // and at most 20 to 60 moves. Odd-numbered games carry the remark "even" and even-numbered
    // ones "odd", which the export test relies on.
    void Fill(CGameDatabase& db, int games) {
        const char* names[] = {"Alpha", "Beta", "\x83\x5C\x95\x5C", "Delta"};
        for (int i = 0; i < games; ++i)
            ASSERT_EQ(Add(db, dbtest::RandomGame(i, 20 + i % 41), names[i % 4], names[(i + 1) % 4],
                          i % 2 ? "even" : "odd", 100 + i),
                      1);
    }
    // Compares two databases whose name handles may differ. The raw comparison therefore starts at
    // byte 16, behind the date and the handles, and covers the remaining 72 bytes with the record;
    // the names are compared by their text.
    static bool SameGames(const CGameDatabase& a, const CGameDatabase& b) {
        if (a.GameCount() != b.GameCount()) return false;
        for (int32_t n = 0; n < a.GameCount(); ++n) {
            const GameEntry* x = a.Game(n);
            const GameEntry* y = b.Game(n);
            if (std::memcmp(reinterpret_cast<const uint8_t*>(x) + 16, reinterpret_cast<const uint8_t*>(y) + 16, 72) ||
                x->Date != y->Date || a.NameText(x->BlackPlayer) != b.NameText(y->BlackPlayer) ||
                a.NameText(x->WhitePlayer) != b.NameText(y->WhitePlayer) ||
                a.NameText(x->Remark) != b.NameText(y->Remark))
                return false;
        }
        return true;
    }
    dbtest::TempDir dir;
};

TEST_F(GameDatabaseFile, SaveAndLoadKeepEverything) {
    for (int compressed = 0; compressed < 2; ++compressed) {
        CGameDatabase db;
        Fill(db, 50);
        db.Title = u"題名 v1";
        db.Author = u"作者";
        db.InfoTime = 12345;
        db.MainPath = dir.Wide("main.zkd");
        db.CompressionMode = compressed;
        DbProgress progress;
        ASSERT_EQ(db.Save(db.MainPath.c_str(), nullptr, &progress, 0, 100, nullptr), 1);
        const auto bytes = dbtest::ReadBytes(dir.File("main.zkd"));
        ASSERT_GE(bytes.size(), 4u);
        // The fourth byte of the file tells the container form, '1' for compressed and '0' for
        // plain, and follows CompressionMode.
        EXPECT_EQ(bytes[3], compressed ? '1' : '0');
        CGameDatabase back;
        ASSERT_EQ(back.Load(db.MainPath.c_str(), nullptr, nullptr, 0, 100, nullptr, 0), 1);
        EXPECT_TRUE(SameGames(db, back));
        EXPECT_EQ(back.Title, u"題名 v1");
        EXPECT_EQ(back.Author, u"作者");
        EXPECT_EQ(back.InfoTime, 12345);
        EXPECT_EQ(back.HeaderGameCount, 50);
        for (int32_t i = 0; i < back.PlayerCount(); ++i)
            EXPECT_EQ(back.Name(back.PlayerAt(i))->RefCount, db.Name(db.PlayerAt(i))->RefCount);
    }
}

// A file may hold one name twice. The entry found for the text is the first in
// the table, and when that one is released the later one is found in its place
// rather than a third entry made.
TEST_F(GameDatabaseFile, ATextHeldTwiceFindsItsFirstEntryAndThenTheOther) {
    // Ordinary adding would share the name, so the duplicate is built by hand. The players are
    // Dup, X, W; releasing W and calling AddName, which does not look for an equal text, gives
    // Dup, X, Dup. Game 1 holds a released handle until the new one is assigned, and its use has
    // to be counted by hand as well.
    CGameDatabase db;
    ASSERT_EQ(Add(db, Moves({"F5"}), "Dup", "X"), 1);
    ASSERT_EQ(Add(db, Moves({"F5"}), "W", "X"), 1);
    db.ReleaseName(0, db.Game(1)->BlackPlayer);
    const PoolHandle second = db.AddName(0, "Dup");
    ASSERT_NE(second, 0u);
    db.Game(1)->BlackPlayer = second;
    db.Name(second)->RefCount = 1;
    ASSERT_EQ(db.Save(dir.Wide("dup.zkd").c_str(), nullptr, nullptr, 0, 100, nullptr), 1);

    CGameDatabase back;
    ASSERT_EQ(back.Load(dir.Wide("dup.zkd").c_str(), nullptr, nullptr, 0, 100, nullptr, 1), 1);
    ASSERT_EQ(back.PlayerCount(), 3);
    ASSERT_EQ(back.NameText(back.PlayerAt(2)), "Dup");
    const PoolHandle first = back.PlayerAt(0), later = back.PlayerAt(2);
    EXPECT_EQ(back.FindName(0, "Dup"), first);
    // The first entry goes with its game; the later one moves into its place.
    const int32_t list[] = {0, -1};
    back.DeleteGames(list, 0);
    ASSERT_EQ(back.PlayerCount(), 2);
    // X is still used by the other game, so just the first Dup leaves and the last entry takes
    // slot 0. Handles stay valid when entries change places, which is why the old value of later
    // can be compared here.
    EXPECT_EQ(back.PlayerAt(0), later);
    EXPECT_EQ(back.FindName(0, "Dup"), later);
    ASSERT_EQ(Add(back, Moves({"F5"}), "Dup", "X"), 1);
    EXPECT_EQ(back.PlayerCount(), 2) << "no third entry";
    EXPECT_EQ(back.Name(later)->RefCount, 2);
}

TEST_F(GameDatabaseFile, PasswordAndEditProhibition) {
    CGameDatabase db;
    Fill(db, 3);
    const auto path = dir.Wide("p.zkd");
    ASSERT_EQ(db.Save(path.c_str(), u"secret", nullptr, 0, 100, nullptr), 1);
    CGameDatabase back;
    // The error codes separate the causes: -2 is a wrong password, -3 a file closed to editing.
    // After a failed load the database is empty, and the same object can load again.
    EXPECT_EQ(back.Load(path.c_str(), u"wrong", nullptr, 0, 100, nullptr, 1), 0);
    EXPECT_EQ(back.LoadError, -2);
    EXPECT_EQ(back.GameCount(), 0);
    EXPECT_EQ(back.Load(path.c_str(), u"secret", nullptr, 0, 100, nullptr, 1), 1);

    db.EditAllowed = 0;
    db.CompressionMode = 0;
    db.MainPath = dir.Wide("ro.zkd");
    ASSERT_EQ(db.Save(db.MainPath.c_str(), nullptr, nullptr, 0, 100, nullptr), 1);
    EXPECT_EQ(dbtest::ReadBytes(dir.File("ro.zkd"))[3], '1'); // always compressed
    // The last argument of Load decides about files closed to editing: 0 refuses them and 1 opens
    // them with EditAllowed still 0. MergeFile and LoadFile have no such argument and refuse them.
    EXPECT_EQ(back.Load(db.MainPath.c_str(), nullptr, nullptr, 0, 100, nullptr, 0), 0);
    EXPECT_EQ(back.LoadError, -3);
    EXPECT_EQ(back.Load(db.MainPath.c_str(), nullptr, nullptr, 0, 100, nullptr, 1), 1);
    EXPECT_EQ(back.EditAllowed, 0);
    EXPECT_EQ(back.MergeFile(db.MainPath.c_str(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(back.MergeError, -3);
    EXPECT_EQ(back.LoadFile(db.MainPath.c_str(), nullptr), 0);
    EXPECT_EQ(back.LoadError, -3);
}

TEST_F(GameDatabaseFile, MergeSharesExistingNamesAndStopsWithSuccess) {
    CGameDatabase a;
    Add(a, Moves({"F5"}), "Alpha", "New");
    const auto path = dir.Wide("a.zkd");
    ASSERT_EQ(a.Save(path.c_str(), nullptr, nullptr, 0, 100, nullptr), 1);
    CGameDatabase b;
    Add(b, Moves({"F5", "D6"}), "Alpha", "Old");
    ASSERT_EQ(b.MergeFile(path.c_str(), nullptr, nullptr, 0, nullptr), 1);
    EXPECT_EQ(b.GameCount(), 2);
    EXPECT_EQ(b.PlayerCount(), 3);
    EXPECT_EQ(b.Name(b.FindName(0, "Alpha"))->RefCount, 2);

    CGameDatabase many;
    Fill(many, 10);
    ASSERT_EQ(many.Save(path.c_str(), nullptr, nullptr, 0, 100, nullptr), 1);
    CGameDatabase c;
    StopFlag stop{0};
    int seen = 0;
    // The flag is raised in the third progress call, in the middle of the merge. A stopped merge
    // still returns 1 and keeps the games added so far, unlike a stopped Save, which returns 0.
    DbProgress progress([&](int32_t) {
        if (++seen == 3) stop = 1;
    });
    EXPECT_EQ(c.MergeFile(path.c_str(), nullptr, &progress, 0, &stop), 1);
    EXPECT_GT(c.GameCount(), 0);
    EXPECT_LT(c.GameCount(), 10);
}

TEST_F(GameDatabaseFile, GameByGameReading) {
    CGameDatabase db;
    Fill(db, 5);
    const auto path = dir.Wide("r.zkd");
    ASSERT_EQ(db.Save(path.c_str(), nullptr, nullptr, 0, 100, nullptr), 1);
    CGameDatabase reader;
    EXPECT_EQ(reader.PeekGameCount(path.c_str(), nullptr), 5);
    ASSERT_EQ(reader.LoadFile(path.c_str(), nullptr), 1);
    GameEntry e;
    int n = 0;
    // The handles in e belong to the reader, so its own NameText has to resolve them. ReadNextGame
    // gives false after the last game, and the games read this way do not stay in the reader.
    while (reader.ReadNextGame(e)) {
        EXPECT_EQ(e.Record, db.Game(n)->Record);
        EXPECT_EQ(reader.NameText(e.BlackPlayer), db.NameText(db.Game(n)->BlackPlayer));
        ++n;
    }
    EXPECT_EQ(n, 5);
    reader.CloseReading();
    EXPECT_EQ(reader.GameCount(), 0);
}

TEST_F(GameDatabaseFile, ExportOfASelectionStreamsAndLeavesTheDatabaseAlone) {
    CGameDatabase db;
    Fill(db, 12);
    db.Conditions.RegistrationOrder = 1;
    db.Conditions.UseRemark = 1;
    // "even" is the remark of games 1, 3, 5 and so on, hence 6 of 12 games and the index 2 * n + 1
    // below. The exported file holds one remark, not two: names that no chosen game uses are left
    // out.
    db.Filter(2).push_back(db.FindName(1, "even"));
    db.Conditions.RemarkFilterCount = 1;
    db.RebuildSelection();
    ASSERT_EQ(db.SelectedCount(), 6);
    const auto path = dir.Wide("sel.zkd");
    ASSERT_EQ(db.ExportSelectedGames(path.c_str(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(db.GameCount(), 12);
    EXPECT_EQ(db.SelectedCount(), 6);
    EXPECT_EQ(db.RemarkCount(), 2);
    CGameDatabase back;
    ASSERT_EQ(back.Load(path.c_str(), nullptr, nullptr, 0, 100, nullptr, 0), 1);
    ASSERT_EQ(back.GameCount(), 6);
    EXPECT_EQ(back.RemarkCount(), 1);
    for (int32_t n = 0; n < 6; ++n) EXPECT_EQ(back.Game(n)->Record, db.Game(2 * n + 1)->Record);
}

TEST_F(GameDatabaseFile, FailedSaveKeepsTheOldFile) {
    CGameDatabase db;
    Fill(db, 4);
    const auto path = dir.Wide("keep.zkd");
    ASSERT_EQ(db.Save(path.c_str(), nullptr, nullptr, 0, 100, nullptr), 1);
    const auto before = dbtest::ReadBytes(dir.File("keep.zkd"));
    // The stop is set before the save starts. The old file must survive byte for byte, so nothing
    // may be written over it until the new content is complete.
    StopFlag stop{1};
    EXPECT_EQ(db.Save(path.c_str(), nullptr, nullptr, 0, 100, &stop), 0);
    EXPECT_EQ(dbtest::ReadBytes(dir.File("keep.zkd")), before);
}

// Hostile files: each is refused with -1 and leaves an empty database.
TEST_F(GameDatabaseFile, DamagedFilesAreRefused) {
    CGameDatabase db;
    Fill(db, 3);
    // The search for the payload mark and the patches at fixed offsets need the plain container;
    // in a compressed one these bytes would not lie open.
    db.CompressionMode = 0;
    db.MainPath = dir.Wide("good.zkd");
    ASSERT_EQ(db.Save(db.MainPath.c_str(), nullptr, nullptr, 0, 100, nullptr), 1);
    const auto good = dbtest::ReadBytes(dir.File("good.zkd"));
    // Plain container: "FQ00", header items (end tag), then the payload.
    size_t payload = 0;
    for (size_t i = 4; i + 15 < good.size(); ++i)
        if (std::memcmp(&good[i], "ZK_Base_____100", 15) == 0) {
            payload = i;
            break;
        }
    ASSERT_GT(payload, 0u);
    // The payload has a 164-byte header, then 40 bytes for each name, then the games. Three games
    // from Fill use 4 players and 2 remarks, so the games begin at 164 + 40 * 6 = 404 bytes into
    // the payload.
    const size_t games = payload + 164 + 40 * (db.PlayerCount() + db.RemarkCount());
    auto put32 = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"truncated in the games", [&](auto& b) { b.resize(games + 50); }},
        {"truncated in the header", [&](auto& b) { b.resize(payload + 100); }},
        {"game count too large", [&](auto& b) { put32(b, payload + 156, 100000001); }},
        {"game count beyond the selection", [&](auto& b) { put32(b, payload + 156, 40000000); }},
        {"negative player count", [&](auto& b) { put32(b, payload + 148, -5); }},
        {"player index out of range", [&](auto& b) { put32(b, games + 4, 999); }},
        {"negative remark index", [&](auto& b) { put32(b, games + 12, -1); }},
        {"wrong magic", [&](auto& b) { b[payload + 3] = 'X'; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one kind of damage from hiding the next.
        auto bytes = good;
        c.damage(bytes);
        dbtest::WriteBytes(dir.File("bad.zkd"), bytes);
        const auto bad = dir.Wide("bad.zkd");
        CGameDatabase back;
        EXPECT_EQ(back.Load(bad.c_str(), nullptr, nullptr, 0, 100, nullptr, 1), 0) << c.name;
        EXPECT_EQ(back.LoadError, -1) << c.name;
        EXPECT_EQ(back.GameCount(), 0) << c.name;
        CGameDatabase merged;
        EXPECT_EQ(merged.MergeFile(bad.c_str(), nullptr, nullptr, 0, nullptr), 0) << c.name;
        EXPECT_EQ(merged.GameCount(), 0) << c.name;
    }
}

TEST_F(GameDatabaseFile, StoredCountsAndPositionsAreRecomputed) {
    CGameDatabase db;
    Fill(db, 4);
    db.CompressionMode = 0;
    db.MainPath = dir.Wide("rc.zkd");
    ASSERT_EQ(db.Save(db.MainPath.c_str(), nullptr, nullptr, 0, 100, nullptr), 1);
    auto bytes = dbtest::ReadBytes(dir.File("rc.zkd"));
    size_t payload = 0;
    for (size_t i = 4; i + 15 < bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "ZK_Base_____100", 15) == 0) {
            payload = i;
            break;
        }
    // A name entry is 32 bytes of text followed by its use count and its position. Alpha plays in
    // games 0 and 3, so the loaded count must be 2 whatever the file says; a position of 12345
    // would otherwise send a later removal outside the table.
    const int32_t junk[2] = {-7, 12345};
    std::memcpy(&bytes[payload + 164 + 32], junk, 8); // first player's RefCount and Index
    dbtest::WriteBytes(dir.File("rc.zkd"), bytes);
    CGameDatabase back;
    ASSERT_EQ(back.Load(db.MainPath.c_str(), nullptr, nullptr, 0, 100, nullptr, 0), 1);
    EXPECT_EQ(back.Name(back.PlayerAt(0))->Index, 0);
    EXPECT_EQ(back.Name(back.PlayerAt(0))->RefCount, db.Name(db.PlayerAt(0))->RefCount);
    // Deleting everything through the list leaves consistent, empty tables.
    std::vector<int32_t> all;
    for (int i = 0; i < back.GameCount(); ++i) all.push_back(i);
    all.push_back(-1);
    // The table empties only if the recomputed counts match the real uses, since a name leaves
    // when its last use is released.
    back.DeleteGames(all.data(), 0);
    EXPECT_EQ(back.PlayerCount(), 0);
}
