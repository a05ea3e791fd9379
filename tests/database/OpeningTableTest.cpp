/*
 * Tests the opening table by building it from short move texts, from files and from exported text,
 * then asking it about games and positions. A move is one byte: the square in the low bits, 0x80
 * for black, and 255 as the end mark of a list. Recognition compares positions in any orientation
 * rather than move orders, so several tests reach one position by different routes. File tests use
 * both files saved by the table and files put together by hand, so that loading also meets records
 * that saving would not produce. Only the last test touches the process-wide table and must leave
 * it empty.
 */
#include "DbTestSupport.h"

#include "game/database/OpeningServices.h"
#include "game/database/OpeningTable.h"
#include "shared/datafile/DataFile.h"
#include "shared/engine/OpeningServices.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Coloured moves of a legal line given as text ("F5D6C3").
MoveList Line(const char* text) {
    uint8_t squares[64];
    // 255 ends a list, so presetting the whole array means the moves from the text are already
    // terminated, and an empty text gives a list without moves.
    std::memset(squares, 255, sizeof squares);
    // Two characters make one square: in "F5D6", i = 1 reads 'D' and '6' and gives 3 + 5 * 8 = 43.
    // The text must consist of complete upper-case pairs, at most 64 of them.
    for (int i = 0; text[2 * i]; ++i)
        squares[i] = static_cast<uint8_t>((text[2 * i] - 'A') + (text[2 * i + 1] - '1') * 8);
    recordreplay::Replay r;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns one. The replay supplies the colours, which the text does
    // not carry.
    EXPECT_TRUE(recordreplay::ReplayWithPasses(nullptr, COLOR_BLACK, squares, 64, r, false)) << text;
    return r.moves;
}

// Column plus eight times row, both from zero: F5 is 5 + 4 * 8 = 37. No colour bit is set, which
// suits comparison with the next moves a match reports.
int Square(const char* s) { return (s[0] - 'A') + (s[1] - '1') * 8; }

// Writes an openings file record by record, independently of SaveOpenings.
void WriteOpeningsFile(const std::u16string& path, int32_t editAllowed, int32_t count,
                       const std::vector<std::pair<std::string, MoveList>>& records) {
    CDataFile f;
    // A failing ASSERT leaves only this helper, not the test that called it; the test then goes on
    // with an incomplete file.
    ASSERT_TRUE(f.OpenWrite(path.c_str(), kDataFileBlockSize));
    OpeningFileHeader h{};
    std::strcpy(h.Magic, "ZK_Moves____100");
    std::strcpy(h.Name, "name");
    h.EditAllowed = editAllowed;
    // Taken from the caller and not from records.size(), so that a test can announce more records
    // than follow, or a negative number.
    h.Count = count;
    h.Time = 777;
    f.Write(&h, sizeof h);
    for (const auto& r : records) {
        OpeningFileRecord rec{};
        // At most 63 bytes are copied into the zeroed record. Longer names are cut.
        std::memcpy(rec.Name, r.first.data(), std::min<size_t>(63, r.first.size()));
        // All 64 bytes go out unchecked, including whatever stands after the end mark, which lets
        // the filtering test store impossible lines.
        std::memcpy(rec.Moves, r.second.move, 64);
        f.Write(&rec, sizeof rec);
    }
    ASSERT_TRUE(f.Close());
}

// Keeps the first n moves with their colours and overwrites the rest with the end mark. With n =
// 8, a twelve-move game loses moves 9 to 12.
MoveList Prefix(const MoveList& m, int n) {
    MoveList out = m;
    for (int i = n; i < 64; ++i) out[i] = 255;
    return out;
}

// Mirrors the squares and keeps the colour bit, so the result is the same line seen in another
// orientation. The loop must stop at 255: masked with 63 the end mark would turn into a square,
// and the list would no longer end there.
MoveList Transposed(const MoveList& m) {
    MoveList out = m;
    for (int i = 0; i < 64 && m[i] != 255; ++i)
        out[i] = static_cast<uint8_t>((m[i] & 0x80) | recordreplay::MapSquare(recordreplay::kTranspose, m[i] & 63));
    return out;
}

} // namespace

TEST(OpeningRecognition, MatchListsNextMovesInTheGamesOrientation) {
    COpeningTable t;
    ASSERT_EQ(t.AddOpening(Line("F5D6"), u"Perpendicular"), 0);
    ASSERT_EQ(t.AddOpening(Line("F5F6E6"), u"Parallel+"), 0);
    ASSERT_EQ(t.AddOpening(Line("F5"), u"One"), 0);
    // No array length is passed to the match, so the arrays must have room for every entry that
    // can be reported; three entries fit easily in 16.
    int32_t index[16], next[16];
    // No moves: every entry with a first move, each with its own.
    const uint8_t none[1] = {255};
    ASSERT_EQ(t.MatchOpeningMoves(none, index, next), 3);
    EXPECT_EQ(next[0], Square("F5"));
    // D3 is F5 reflected in the A8-H1 diagonal: D6 comes back as C5.
    const MoveList d3 = Line("D3");
    // Entries 0 and 1 go on after their first move, while "One" ends there, hence 2 and not 3.
    ASSERT_EQ(t.MatchOpeningMoves(d3.move, index, next), 2);
    EXPECT_EQ(index[0], 0);
    // The reflection takes column c and row r to 7 - r and 7 - c. D6 is (3, 5) and becomes (2, 4),
    // which is C5.
    EXPECT_EQ(next[0], Square("C5"));
    EXPECT_EQ(index[1], 1);
    // An entry of exactly the game's length has no next move but is counted.
    BoardCells afterF5;
    recordreplay::PlaceMoves(nullptr, Line("F5").move, 64, afterF5);
    EXPECT_EQ(t.CountMatchingOpenings(&afterF5, 0, 0), 3);
    BoardCells start;
    recordreplay::PlaceMoves(nullptr, Line("").move, 64, start);
    // E6 is F5 mirrored, so playing it from the start reaches the position that all three entries
    // pass through.
    EXPECT_EQ(t.CountMatchingOpenings(&start, COLOR_BLACK, Square("E6")), 3); // after the candidate E6
    // Only "Perpendicular" continues with D6; "Parallel+" goes to F6 and "One" has already ended.
    EXPECT_EQ(t.CountMatchingOpenings(&afterF5, COLOR_WHITE, Square("D6")), 1);
    EXPECT_EQ(t.CountMatchingOpenings(nullptr, 0, 0), 3);
    // Without arrays the call only counts, which is how a caller learns the size to allocate.
    EXPECT_EQ(t.MatchOpeningMoves(nullptr, nullptr, nullptr), 3);
}

TEST(OpeningRecognition, TranspositionsAndPassesMatchByPosition) {
    COpeningTable t;
    // Two orders to the same discs.
    ASSERT_EQ(t.AddOpening(Line("F5F6E6F4E3"), u"Order A"), 0);
    const MoveList other = Line("F5F4E3F6E6");
    BoardCells a, b;
    recordreplay::PlaceMoves(nullptr, Line("F5F6E6F4E3").move, 64, a);
    recordreplay::PlaceMoves(nullptr, other.move, 64, b);
    // Both orders must really end on the same board, otherwise the matches below would prove
    // nothing.
    ASSERT_EQ(a, b);
    int32_t index[4], next[4];
    EXPECT_EQ(t.MatchOpeningMoves(Prefix(other, 3).move, index, next), 0); // another position
    EXPECT_EQ(t.MatchOpeningMoves(other.move, index, next), 0);            // same length: nothing next
    EXPECT_EQ(t.CountMatchingOpenings(&b, 0, 0), 1);
    // The side to move is not compared: a line with a pass meets one without.
    MoveList pass = Line("F5D6");
    // D6 is 43 as a white move and becomes 171 with the black bit, so both moves of the line now
    // belong to black.
    pass[1] = static_cast<uint8_t>(pass[1] | 0x80); // black plays twice (no check in recognition)
    COpeningTable u;
    ASSERT_EQ(u.AddOpening(pass, u"Pass"), 0);
    BoardCells p;
    recordreplay::PlaceMoves(nullptr, pass.move, 64, p);
    EXPECT_EQ(u.CountMatchingOpenings(&p, 0, 0), 1);
}

TEST(OpeningRecognition, FindOpeningPrefersTheShortestAndEarliest) {
    const MoveList game = dbtest::RandomGame(31, 12);
    // The random game must last at least twelve moves; with an earlier end mark the twelve-move
    // entry would be shorter than the lengths expected below.
    ASSERT_EQ(game[11] != 255, true);
    COpeningTable t;
    ASSERT_EQ(t.AddOpening(Prefix(game, 12), u"Twelve"), 0);
    ASSERT_EQ(t.AddOpening(Prefix(game, 8), u"Eight"), 0);
    // The same eight moves mirrored reach an equal position at equal length, so only the order of
    // adding decides between entries 1 and 2.
    ASSERT_EQ(t.AddOpening(Transposed(Prefix(game, 8)), u"Eight turned"), 0);
    int32_t count = -1, matched = -1, length = -1, base = -1;
    const MoveList eight = Prefix(game, 8);
    // All three entries contain this position. The two of length 8 beat the one of length 12, and
    // of those the earlier wins, so the index is 1.
    EXPECT_EQ(t.FindOpening(nullptr, eight.move, &count, &matched, &length, &base), 1);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(matched, 8);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(t.FindOpeningName(nullptr, eight.move, &count, &matched, &length, &base), u"Eight");
    // Ten moves: still inside the twelve-move entry, the shortest through move ten.
    const MoveList ten = Prefix(game, 10);
    EXPECT_EQ(t.FindOpening(nullptr, ten.move, &count, &matched, &length, nullptr), 0);
    EXPECT_EQ(matched, 10);
    EXPECT_EQ(length, 12);
    // Leaving every entry at the 5th move: matched 4, the shortest of the earlier matches.
    MoveList left = Prefix(game, 4);
    bool found = false;
    recordreplay::Discs d = recordreplay::StartDiscs(nullptr);
    // Plays the four shared moves on a board of its own, since the legal fifth moves depend on the
    // discs turned so far.
    for (int i = 0; i < 4; ++i) recordreplay::Play(d, game[i] & 63, (game[i] & 0x80) ? COLOR_BLACK : COLOR_WHITE);
    const int mover = (game[4] & 0x80) ? COLOR_BLACK : COLOR_WHITE;
    // Each round clears the lowest set bit and so tries the next legal square. The search ends
    // once a move is found, which leaves that move in left[4] for the checks below.
    for (uint64_t legal = recordreplay::LegalFor(d, mover); legal && !found; legal &= legal - 1) {
        left[4] = MoveByte(std::countr_zero(legal), mover);
        BoardCells p;
        recordreplay::PlaceMoves(nullptr, left.move, 64, p);
        // No entry may contain the position, in any orientation or by another move order; merely
        // differing from game[4] would not be enough.
        found = t.CountMatchingOpenings(&p, 0, 0) == 0;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(t.FindOpening(nullptr, left.move, &count, &matched, &length, nullptr), 1);
    // The fifth move is unknown, so the search falls back to the position after move 4. It lies in
    // all three entries, and the first of the shortest is again entry 1.
    EXPECT_EQ(matched, 4);
    EXPECT_EQ(count, 5);
    // No moves: the shortest entry, matched 0.
    const uint8_t none[1] = {255};
    EXPECT_EQ(t.FindOpening(nullptr, none, &count, &matched, &length, nullptr), 1);
    EXPECT_EQ(matched, 0);
}

TEST(OpeningRecognition, SetUpPositionsCountTheirDiscsAsMoves) {
    COpeningTable t;
    const MoveList rest = Prefix(dbtest::RandomGame(32, 8), 8);
    ASSERT_EQ(t.AddOpening(rest, u"Eight"), 0);
    // The position after six moves as a set-up start, then two more moves.
    BoardCells start;
    recordreplay::PlaceMoves(nullptr, Prefix(rest, 6).move, 64, start);
    MoveList tail;
    std::memset(tail.move, 255, 64);
    // The last two moves keep the colours they had in the full game, so the set-up start continues
    // with the right side.
    tail[0] = rest[6];
    tail[1] = rest[7];
    int32_t count = 0, matched = 0, length = 0, base = 0;
    EXPECT_EQ(t.FindOpening(&start, tail.move, &count, &matched, &length, &base), 0);
    // Six moves add six discs to the four of the normal start, so the ten discs count as 10 - 4 =
    // 6 moves. Added to the two played, they give the 8 matched below.
    EXPECT_EQ(base, 6);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(matched, 8);
}

TEST(OpeningRecognition, EmptyTable) {
    COpeningTable t;
    BoardCells p{};
    EXPECT_EQ(t.CountMatchingOpenings(&p, 0, 0), 0);
    // Starting values other than the results show which outputs are written: matched and length
    // are reset to 0, while base keeps its 99.
    int32_t count = 0, matched = 5, length = 5, base = 99;
    const uint8_t none[1] = {255};
    EXPECT_EQ(t.FindOpening(nullptr, none, &count, &matched, &length, &base), -1);
    EXPECT_EQ(matched, 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(base, 99); // not written
    EXPECT_EQ(t.FindOpeningName(nullptr, none, &count, &matched, &length, &base), u"");
}

TEST(OpeningTableEdit, AddRenameDelete) {
    COpeningTable t;
    ASSERT_EQ(t.AddOpening(Line("F5D6"), u"A"), 0);
    // The codes tell the clashes apart: -3 when name and moves both exist, -1 for the name alone,
    // -2 for the moves alone.
    EXPECT_EQ(t.AddOpening(Line("F5D6"), u"A"), -3);
    EXPECT_EQ(t.AddOpening(Line("F5F6"), u"A"), -1);
    EXPECT_EQ(t.AddOpening(Line("F5D6"), u"B"), -2);
    EXPECT_EQ(t.RenameOpeningByMoves(Line("F5D6"), u"C"), 1);
    EXPECT_EQ(t.OpeningNameExists(u"C"), 1);
    EXPECT_EQ(t.RenameOpeningByMoves(Line("F5F6"), u"D"), 0);
    uint8_t squares[64];
    EXPECT_EQ(t.GetOpeningSquares(0, squares), 2);
    EXPECT_EQ(squares[0], Square("F5"));
    EXPECT_EQ(squares[2], 255);
    EXPECT_EQ(t.DeleteOpeningByName(u"C"), 1);
    EXPECT_EQ(t.DeleteOpeningByName(u"C"), 0);
    // The table is empty again here, because its single entry was renamed to C and then deleted.
    // The loop therefore adds exactly 9999 entries, after which the next add returns -4.
    for (int i = 0; i < 9999; ++i) {
        MoveList m = Line("F5");
        // The pair of remainder and quotient is unique for each i: 1234 gives 34 and 6. Neither
        // value reaches 255, so the list does not end before m[3].
        m[1] = static_cast<uint8_t>(i % 200); // distinct lists; legality is the caller's
        m[2] = static_cast<uint8_t>(i / 200);
        m[3] = 255;
        ASSERT_EQ(t.AddOpening(m, u"N" + platform::Utf8ToUtf16(std::to_string(i))), 0) << i;
    }
    EXPECT_EQ(t.AddOpening(Line("F5F4"), u"more"), -4);
}

// Organising removes only the entries whose moves an earlier entry has; the rest
// keep their names, moves and order, also when nothing is removed, and the table
// still recognises openings after a later change.
TEST(OpeningTableEdit, RemovingDuplicatesKeepsTheOthersInTheirOrder) {
    dbtest::TempDir dir;
    const auto path = dir.Wide("pair.zkm");
    {
        COpeningTable pair;
        ASSERT_EQ(pair.AddOpening(Line("F5D6"), u"A"), 0);
        ASSERT_EQ(pair.AddOpening(Line("F5F6"), u"B"), 0);
        ASSERT_EQ(pair.SaveOpenings(path.c_str(), nullptr, 1), 1);
    }
    const struct {
        const char* name;
        int appends; // times the pair file is added after C
        int removed;
    } rows[] = {
        {"no duplicate", 1, 0},
        {"the pair added twice", 2, 2},
        {"the pair added three times", 3, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        COpeningTable t;
        ASSERT_EQ(t.AddOpening(Line("F5F4"), u"C"), 0);
        // Appending keeps entries with repeated moves. Two rounds give C and two pairs, five
        // entries of which 2 go; three rounds give seven, of which 4 go.
        for (int i = 0; i < r.appends; ++i) ASSERT_EQ(t.LoadOpenings(path.c_str(), nullptr, 1), 0);
        EXPECT_EQ(t.RemoveDuplicateOpenings(), r.removed);
        ASSERT_EQ(t.GetOpeningCount(), 3);
        EXPECT_EQ(t.OpeningName(0), u"C");
        // The plain name shows that the first copy survived, as later copies are renamed when they
        // are appended.
        EXPECT_EQ(t.OpeningName(1), u"A");
        EXPECT_EQ(t.OpeningName(2), u"B");
        EXPECT_EQ(t.OpeningMoves(1), Line("F5D6"));
        // A change afterwards rebuilds the lookup from the entries left.
        ASSERT_EQ(t.AddOpening(Line("F5D6C5"), u"later"), 0);
        const MoveList played = Line("F5D6C5");
        int32_t count = -1, matched = -1, length = -1;
        EXPECT_EQ(t.FindOpeningName(nullptr, played.move, &count, &matched, &length, nullptr), u"later");
        const MoveList two = Line("F5F6");
        EXPECT_EQ(t.FindOpeningName(nullptr, two.move, &count, &matched, &length, nullptr), u"B");
    }
}

TEST(OpeningFiles, SaveLoadAndAppend) {
    dbtest::TempDir dir;
    COpeningTable t;
    t.SetInformation(u"定石集 1.0", u"作者", 123456);
    ASSERT_EQ(t.AddOpening(Line("F5D6C3"), u"兎"), 0);
    ASSERT_EQ(t.AddOpening(Line("E6F4"), u"N"), 0);
    const auto path = dir.Wide("o.zkm");
    ASSERT_EQ(t.SaveOpenings(path.c_str(), nullptr, 1), 1);
    COpeningTable back;
    ASSERT_EQ(back.LoadOpenings(path.c_str(), nullptr, 0), 0);
    EXPECT_EQ(back.GetOpeningCount(), 2);
    EXPECT_EQ(back.NameAndVersion(), u"定石集 1.0");
    EXPECT_EQ(back.Author(), u"作者");
    EXPECT_EQ(back.Time(), 123456);
    EXPECT_EQ(back.OpeningName(0), u"兎");
    EXPECT_EQ(back.OpeningMoves(1), Line("E6F4")); // colours and orientation kept
    // Appending the same file twice: N becomes N_1, then N_1_2.
    ASSERT_EQ(back.LoadOpenings(path.c_str(), nullptr, 1), 0);
    ASSERT_EQ(back.LoadOpenings(path.c_str(), nullptr, 1), 0);
    EXPECT_EQ(back.OpeningName(3), u"N_1");
    // The suffix is added to the name already tried: N is taken, then N_1 is taken too, which
    // leads to N_1_2. Index 5 is the second entry of the third copy.
    EXPECT_EQ(back.OpeningName(5), u"N_1_2");
    // Password and edit prohibition.
    ASSERT_EQ(t.SaveOpenings(path.c_str(), u"pw", 0), 1);
    EXPECT_EQ(dbtest::ReadBytes(dir.File("o.zkm"))[3], '1');
    COpeningTable locked;
    // Loading a password-protected file without the password gives -2.
    EXPECT_EQ(locked.LoadOpenings(path.c_str(), nullptr, 0), -2);
    EXPECT_EQ(locked.LoadOpenings(path.c_str(), u"pw", 0), 0);
    EXPECT_EQ(locked.EditAllowed(), 0);
    const int32_t before = back.GetOpeningCount();
    // A file saved with editing prohibited can be opened on its own but not appended. The refusal
    // leaves the entries and the edit flag of the receiving table as they were.
    EXPECT_EQ(back.LoadOpenings(path.c_str(), u"pw", 1), -3);
    EXPECT_EQ(back.GetOpeningCount(), before);
    EXPECT_EQ(back.EditAllowed(), 1);
    // Start-up: a missing file clears the table.
    const auto missing = dir.Wide("missing.zkm");
    EXPECT_EQ(back.LoadOpeningsOrClear(missing.c_str()), -1);
    EXPECT_EQ(back.GetOpeningCount(), 0);
}

TEST(OpeningFiles, LongNameCollisionAndFullTable) {
    dbtest::TempDir dir;
    const std::string longName(62, 'n');
    const auto path = dir.Wide("long.zkm");
    WriteOpeningsFile(path, 1, 2, {{longName, Line("F5")}, {longName, Line("F5D6")}});
    COpeningTable t;
    // The second record needs a new name, but 62 characters and "_1" make 64, too long to keep.
    // Loading ends with -1, and the entry read before stays.
    EXPECT_EQ(t.LoadOpenings(path.c_str(), nullptr, 0), -1);
    EXPECT_EQ(t.GetOpeningCount(), 1);

    std::vector<std::pair<std::string, MoveList>> many;
    for (int i = 0; i < 10001; ++i) many.emplace_back("E" + std::to_string(i), Line("F5D6"));
    const auto full = dir.Wide("full.zkm");
    WriteOpeningsFile(full, 1, 10001, many);
    // The same moves under 10001 names are no obstacle to loading; only the capacity is. The first
    // 10000 entries stay although the result is -1.
    EXPECT_EQ(t.LoadOpenings(full.c_str(), nullptr, 0), -1);
    EXPECT_EQ(t.GetOpeningCount(), 10000);
}

TEST(OpeningFiles, HostileFilesAreRefusedOrFiltered) {
    dbtest::TempDir dir;
    MoveList outside = Line("F5");
    outside[1] = 100; // low 7 bits beyond the board
    MoveList illegal = Line("F5");
    illegal[1] = 0x80 | 0; // A1 for black: not a legal move
    MoveList wrongColour = Line("F5D6");
    wrongColour[1] |= 0x80;
    MoveList noEnd;
    // 64 times F5 for black, without any 255, so the line has no end mark.
    for (int i = 0; i < 64; ++i) noEnd[i] = 0x80 | 37;
    // Another writer's bytes after the end mark mean nothing: the line is kept.
    MoveList junkAfterEnd = Line("F5F4E3");
    // Starts at 4 because byte 3 holds the end mark after the three moves. 0x50 is 80, beyond the
    // board, so reading on would reject the line.
    for (int i = 4; i < 64; ++i) junkAfterEnd[i] = 0x50;
    const auto path = dir.Wide("h.zkm");
    WriteOpeningsFile(path, 1, 6,
                      {{"good", Line("F5D6")},
                       {"outside", outside},
                       {"illegal", illegal},
                       {"colour", wrongColour},
                       {"noend", noEnd},
                       {"junk after the end", junkAfterEnd}});
    COpeningTable t;
    // Bad records are skipped one by one without making the load fail: of six, the first and the
    // last remain.
    EXPECT_EQ(t.LoadOpenings(path.c_str(), nullptr, 0), 0);
    ASSERT_EQ(t.GetOpeningCount(), 2);
    EXPECT_EQ(t.OpeningName(0), u"good");
    EXPECT_EQ(t.OpeningName(1), u"junk after the end");
    // Counts beyond the records, and negative counts.
    WriteOpeningsFile(path, 1, 1000000, {{"good", Line("F5D6")}});
    // The file ends after one record, so the load reports -1 but keeps what it has read. A
    // negative count, below, is treated as no records and succeeds.
    EXPECT_EQ(t.LoadOpenings(path.c_str(), nullptr, 0), -1);
    EXPECT_EQ(t.GetOpeningCount(), 1);
    WriteOpeningsFile(path, 1, -5, {});
    EXPECT_EQ(t.LoadOpenings(path.c_str(), nullptr, 0), 0);
    EXPECT_EQ(t.GetOpeningCount(), 0);
    // A magic without its terminator.
    CDataFile f;
    ASSERT_TRUE(f.OpenWrite(path.c_str(), kDataFileBlockSize));
    std::vector<uint8_t> junk(156, 'Z');
    f.Write(junk.data(), 156);
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(t.LoadOpenings(path.c_str(), nullptr, 0), -1);
}

TEST(OpeningText, ExportAndImport) {
    dbtest::TempDir dir;
    COpeningTable t;
    ASSERT_EQ(t.AddOpening(Line("F5D6C3"), u"虎"), 0);
    ASSERT_EQ(t.AddOpening(Line("F5F6"), u"Rose"), 0);
    const auto path = dir.Wide("o.txt");
    ASSERT_EQ(t.ExportOpeningsText(path.c_str()), 1);
    const auto bytes = dbtest::ReadBytes(dir.File("o.txt"));
    const std::string text(bytes.begin(), bytes.end());
    // The name is stored as the two bytes 8C D5, so not in UTF-8, which takes three for this
    // character.
    EXPECT_EQ(text, "- ZK Moves 1.0 -\r\n\r\n:\x8C\xD5\r\nF5D6C3\r\n:Rose\r\nF5F6\r\n");
    COpeningTable back;
    ASSERT_EQ(back.ImportOpeningsText(path.c_str()), 1);
    ASSERT_EQ(back.GetOpeningCount(), 2);
    EXPECT_EQ(back.OpeningName(0), u"虎");
    EXPECT_EQ(back.OpeningMoves(0), Line("F5D6C3"));

    struct Row {
        const char* name;
        std::string text;
        // Result and count are checked separately: an error returns 0 yet keeps the entries before
        // it, while an overlong line ends the import with 1 and no entry.
        int32_t result;
        int32_t count;
    } rows[] = {
        {"lower case and blanks", "- ZK Moves 1.0 -\n\n:a\nf5 d6 c3\n", 1, 1},
        {"no empty line", "- ZK Moves 1.0 -\n:a\nF5D6\n", 1, 1},
        {"illegal", "- ZK Moves 1.0 -\n\n:a\nF5F5\n", 0, 0},
        {"empty move line", "- ZK Moves 1.0 -\n\n:a\n\n", 0, 0},
        {"missing move line", "- ZK Moves 1.0 -\n\n:a", 0, 0},
        {"wrong header", "- ZK Moves 2.0 -\n\n:a\nF5\n", 0, 0},
        {"line too long", "- ZK Moves 1.0 -\n\n:" + std::string(2000, 'x') + "\nF5\n", 1, 0},
        {"1023 characters before CR LF", "- ZK Moves 1.0 -\r\n\r\n:a\r\nF5" + std::string(1021, ' ') + "\r\n", 1, 1},
        {"one good, then bad", "- ZK Moves 1.0 -\n\n:a\nF5\n:b\nA1\n", 0, 1},
        {"a letter no digit follows", "- ZK Moves 1.0 -\n\n:a\nF5D\n", 0, 0},
        {"dashes between the moves", "- ZK Moves 1.0 -\n\n:a\nF5-D6-C3\n", 1, 1},
    };
    for (const auto& r : rows) {
        dbtest::WriteText(dir.File("in.txt"), r.text);
        const auto in = dir.Wide("in.txt");
        // A new table for each row, so that entries from one text cannot clash with or add to
        // those of the next.
        COpeningTable u;
        EXPECT_EQ(u.ImportOpeningsText(in.c_str()), r.result) << r.name;
        EXPECT_EQ(u.GetOpeningCount(), r.count) << r.name;
    }
    // An entry without moves exports an empty move line, which does not import.
    COpeningTable empty;
    MoveList none;
    std::memset(none.move, 255, 64);
    ASSERT_EQ(empty.AddOpening(none, u"Start"), 0);
    ASSERT_EQ(empty.ExportOpeningsText(path.c_str()), 1);
    COpeningTable again;
    EXPECT_EQ(again.ImportOpeningsText(path.c_str()), 0);
}

TEST(OpeningService, TheEngineSeesTheProcessTable) {
    Openings().ClearOpenings();
    ASSERT_EQ(Openings().AddOpening(Line("F5D6"), u"A"), 0);
    InstallOpeningService();
    // The counting call comes first, because its answer limits the later call that fills the
    // arrays.
    const int32_t count = MatchOpeningMoves(nullptr, nullptr, nullptr);
    ASSERT_EQ(count, 1);
    // Entries added after the count was taken are not written past the caller's arrays.
    ASSERT_EQ(Openings().AddOpening(Line("F5D6C3"), u"B"), 0);
    std::vector<int32_t> index(static_cast<size_t>(count)), next(static_cast<size_t>(count));
    const MoveList f5 = Line("F5");
    // A and B both continue F5 with D6, but only one was counted, so one is returned and the
    // arrays of length 1 hold it.
    EXPECT_EQ(MatchOpeningMoves(f5.move, index.data(), next.data()), 1);
    EXPECT_EQ(next[0], Square("D6"));
    InstallOpeningService(false);
    // The table outlives this test, and entries left in it would be seen by later tests in the
    // same process.
    Openings().ClearOpenings();
}
