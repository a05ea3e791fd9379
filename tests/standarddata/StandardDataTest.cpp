// The shipped data files: each reads back with its own reader, passes its checks
// and serves what the game program asks of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/book/BookServices.h"
#include "game/book/ReversiBook.h"
#include "game/database/GameDatabase.h"
#include "game/database/OpeningTable.h"
#include "game/database/RecordReplay.h"
#include "game/document/DataPaths.h"
#include "game/document/DesignFile.h"
#include "game/document/DocumentFiles.h"
#include "game/document/Player.h"
#include "game/graphics/BmpUtil.h"
#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchOptions.h"
#include "tests/support/EngineStartupOnce.h"
#include "tools/makestandard/StandardPlayers.h"

namespace fs = std::filesystem;

namespace {

// Joins a name under the shipped data folder, which the build passes in as a macro, and converts
// the UTF-8 path to UTF-16 because the readers tested here take their paths in that form.
std::u16string DataFile(const std::string& name) {
    return platform::Utf8ToUtf16(std::string(KS_STANDARD_DATA_DIR) + "/" + name);
}

// "f5d6c3" as squares ended by 255.
std::vector<uint8_t> Squares(const std::string& text) {
    // All 64 slots start as 255, so a line shorter than 64 moves is ended without a separate step.
    // Loops that run until 255 rely on this. A text of more than 64 moves would write past the
    // end.
    std::vector<uint8_t> out(64, 255);
    // Each pair of characters is a column letter and a row digit: "f5" gives 5 + 4 * 8 = 37 and
    // "d6" gives 3 + 5 * 8 = 43. The bound i + 1 ignores an odd last character and makes an empty
    // text give no moves.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out[i / 2] = static_cast<uint8_t>((text[i] - 'a') + (text[i + 1] - '1') * 8);
    return out;
}

// Replays the line with black first and returns the replay's move list, the form that the opening
// and book lookups take. An illegal line is reported with EXPECT, since the ASSERT macros cannot
// be used in a function that returns a value.
MoveList Coloured(const std::string& text) {
    recordreplay::Replay r;
    EXPECT_TRUE(recordreplay::ReplayWithPasses(nullptr, COLOR_BLACK, Squares(text).data(), 64, r, false)) << text;
    return r.moves;
}

// The book node of the position after the line, 0 when the book does not hold it.
uint32_t BookNodeOf(const std::string& line) {
    const MoveList moves = Coloured(line);
    // One byte more than the 64 moves, so that even a list with every slot filled is still ended
    // by 255.
    uint8_t bytes[65];
    std::memcpy(bytes, moves.move, 64);
    bytes[64] = 255;
    return FindBookNode(0, nullptr, bytes);
}

// ---- Named openings ----

class StandardOpenings : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CReversiBoard::InitTables(); }
    // The fixture is made anew for each test, so each one loads its own table. A failed assertion
    // here keeps the test body from running on an empty table.
    void SetUp() override { ASSERT_EQ(table.LoadOpenings(DataFile("Openings.zkm").c_str(), nullptr, 0), 0); }
    COpeningTable table;
};

TEST_F(StandardOpenings, EveryEntryIsALegalLineWithAName) {
    // Without a lower bound an empty table would pass, because the loop below would check nothing.
    ASSERT_GE(table.GetOpeningCount(), 20);
    for (int i = 0; i < table.GetOpeningCount(); ++i) {
        EXPECT_FALSE(table.OpeningName(i).empty()) << i;
        EXPECT_TRUE(IsLegalOpeningLine(table.OpeningMoves(i))) << i;
        // The temporary buffer lives until the end of the full expression, so the pointer stays
        // valid during the call. Only the returned number of squares matters here.
        EXPECT_GE(table.GetOpeningSquares(i, std::vector<uint8_t>(64).data()), 2) << i;
    }
    EXPECT_EQ(table.Author(), u"makestandard");
    EXPECT_EQ(table.EditAllowed(), 1);
}

// The turned and reflected cases are the same line seen through the board's symmetry. Half a turn
// maps square s to 63 - s, so f5 (37) becomes c4 (26); the reflection swaps column and row, so f5
// becomes e6. All must give the same name.
TEST_F(StandardOpenings, RecognisesTheOpeningOfAGame) {
    struct Case {
        const char* label;
        const char* moves;
        std::u16string name;
    } const cases[] = {
        {"second move", "f5d6", u"縦取り"},
        {"tiger", "f5d6c3d3c4", u"虎"},
        {"tiger turned half round", "c4e3f6e6f5", u"虎"},
        {"tiger reflected", "e6f4c3c4d3", u"虎"},
        {"cow and its longer lines", "f5f6e6f4e3", u"牛"},
        {"rose", "f5d6c5f4e3c6d3f6e6d7", u"ローズ"},
        {"a game that leaves the sharp rose", "f5d6c5f4e3c6d3f6e6d7g3c4b4", u"シャープローズ"},
        {"clipper", "f5f6e6f4e3c5c4e7c6e2f3f2", u"快速船"},
    };
    for (const Case& c : cases) {
        const MoveList game = Coloured(c.moves);
        // The call needs these outputs, but the test judges only the returned name.
        int32_t count = 0, matched = 0, length = 0, base = 0;
        EXPECT_EQ(table.FindOpeningName(nullptr, game.move, &count, &matched, &length, &base), c.name) << c.label;
    }
}

// ---- Game database ----

TEST(StandardDatabase, SelfPlayGamesWithExactEndings) {
    CReversiBoard::InitTables();
    auto db = std::make_unique<CGameDatabase>();
    ASSERT_TRUE(db->Load(DataFile("DataBase.zkd").c_str(), nullptr, nullptr, 0, 100, nullptr, 1));
    ASSERT_GE(db->GameCount(), 2000);
    EXPECT_FALSE(db->Title.empty());
    int wins = 0, losses = 0;
    std::map<std::u16string, int> levels;
    for (int i = 0; i < db->GameCount(); ++i) {
        const GameEntry& e = *db->Game(i);
        BoardCells start;
        uint8_t first = 0;
        MoveList moves;
        // Fatal, because the checks that follow work on the start position and moves this call
        // fills in.
        ASSERT_TRUE(CGameDatabase::GameRecordToCells(e.Record, &start, &first, moves)) << i;
        ASSERT_TRUE(CGameDatabase::IsStandardStart(&start)) << i;
        BoardCells end;
        // The final position is rebuilt from the moves, so the stored result is compared with the
        // game itself and not with another stored number.
        recordreplay::PlaceMoves(&start, moves.move, 64, end);
        uint64_t black = 0, white = 0;
        CellsToBitboards(end, black, white);
        // Over: neither side has a move, and the stored result is the final count.
        ASSERT_EQ(LegalMoves(black, white) | LegalMoves(white, black), 0u) << i;
        const int b = std::popcount(black), w = std::popcount(white);
        EXPECT_EQ(e.Result, CGameDatabase::DiscDifference(b, w)) << i;
        EXPECT_NE(e.Flags & 0x80, 0) << i;
        EXPECT_EQ(e.ExactEndEmpties, 16) << i;
        EXPECT_EQ(e.BestValueEmpties, 16) << i;
        // With the best value taken at 16 empties, equality with the result means that neither
        // side lost a disc from there to the end.
        EXPECT_EQ(e.BestValue, e.Result) << i;
        // The engine's levels play themselves: both sides carry the same level's name.
        const std::u16string name = platform::AnsiToUtf16(db->NameText(e.BlackPlayer));
        EXPECT_TRUE(name == u"Kestrivandole 4手読み" || name == u"Kestrivandole 6手読み" ||
                    name == u"Kestrivandole 8手読み")
            << i;
        EXPECT_EQ(platform::AnsiToUtf16(db->NameText(e.WhitePlayer)), name) << i;
        ++levels[name];
        // A draw counts for neither side. With 2000 games each colour must win at least 401.
        wins += e.Result > 0;
        losses += e.Result < 0;
    }
    // Random openings make both colours win often.
    EXPECT_GT(wins, db->GameCount() / 5);
    EXPECT_GT(losses, db->GameCount() / 5);
    // Each name was checked against the three allowed ones above, so a size of three means that
    // every level occurs.
    EXPECT_EQ(levels.size(), 3u);
}

// ---- Book ----

class StandardBook : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::StartEngineOnce<struct StandardBookTag>(16);
        // The book slots are set up once for the suite, before SetUp loads a file into slot 0.
        InitBooks(nullptr);
    }
    void SetUp() override {
        ASSERT_EQ(LoadBook(0, DataFile("Book0.zkb").c_str(), nullptr), 0);
        InstallBookService(true);
    }
    // Undoes SetUp in reverse: the service is taken away before the book it answers from is
    // cleared. It runs even when the load in SetUp failed.
    void TearDown() override {
        InstallBookService(false);
        ClearBook(0);
    }
};

TEST_F(StandardBook, HoldsTheMainOpeningsWithValues) {
    int32_t internal = 0, leaves = 0;
    CountBookNodes(0, &internal, &leaves);
    EXPECT_GT(internal, 1000);
    EXPECT_GT(leaves, 2000);
    EXPECT_EQ(std::u16string(GetBookInfo(0).name), u"標準添付データ");
    // The three answers to f5 and the main lines at twelve moves.
    for (const char* line :
         {"f5d6", "f5f6", "f5f4", "f5d6c3d3c4f4", "f5d6c5f4e3c6d3f6e6d7g3c4", "f5f6e6f4e3c5c4e7c6e2f3f2"}) {
        const uint32_t node = BookNodeOf(line);
        // 0 means that the book does not hold the line, so the node must be checked before its
        // value is read.
        ASSERT_NE(node, 0u) << line;
        // Values are whole positions' values within the disc range.
        const int value = ReadBookNode(0, node).value;
        // Values count 500 to a disc, so the full board of 64 discs bounds them at 32000.
        EXPECT_LE(std::abs(value), 64 * 500) << line;
    }
    // Propagated values: an inner node holds the best of its children for the side
    // that moves there (after f5 white moves, so f5 holds white's best, the lowest).
    auto valueOf = [](const char* line) { return static_cast<int>(ReadBookNode(0, BookNodeOf(line)).value); };
    // If the three answers were worth 300, -200 and 100, f5 would have to hold -200.
    EXPECT_EQ(valueOf("f5"), std::min({valueOf("f5d6"), valueOf("f5f6"), valueOf("f5f4")}));
    // Opening positions are near balance: within ten discs.
    for (const char* line : {"f5", "f5d6", "f5f6", "f5f4"}) EXPECT_LE(std::abs(valueOf(line)), 10 * 500) << line;
}

TEST_F(StandardBook, TheEngineAnswersFromTheBookOnTheMainOpenings) {
    // Puts the default options in place, so the result does not depend on what an earlier test
    // set.
    SetSearchOptions(SearchOptions{});
    auto master = std::make_unique<CSearchMaster>();
    master->Start(nullptr, 1, 0);
    for (const char* line : {"f5", "f5d6c3d3c4", "f5d6c5f4e3", "f5f6e6f4e3", "f5d6c5f4e3c6d3f6e6d7"}) {
        // A new engine for each line, so no moves carry over from the line before.
        CReversiEngine engine;
        engine.SetStartPosition();
        const std::vector<uint8_t> squares = Squares(line);
        for (size_t i = 0; squares[i] != 255; ++i)
            ASSERT_EQ(engine.PlayMove(squares[i], engine.GetSideToMove()), 1) << line;
        EngineSettings s{{6, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
        // Set by its index on top of the list above. The check for a book answer below depends on
        // it.
        s[ES_USE_BOOK] = 1;
        engine.Configure(0, 0, s);
        const SearchResult r = *engine.RequestSearch(SEARCH_BEST_MOVE, 21, nullptr, 0, 1, 0);
        EXPECT_EQ(r.code, SEARCHKIND_BOOK) << line;
        // Fatal, because the first square is read next.
        ASSERT_GE(r.count, 1) << line;
        // The answer is a legal move that the book holds.
        std::string next = line;
        // The reverse of Squares: 37 % 8 = 5 gives 'f' and 37 / 8 = 4 gives '5'.
        next += static_cast<char>('a' + r.squares[0] % 8);
        next += static_cast<char>('1' + r.squares[0] / 8);
        // The lookup replays the lengthened line, so an illegal answer fails there and a legal one
        // missing from the book fails here.
        EXPECT_NE(BookNodeOf(next), 0u) << next;
    }
    master->Stop();
}

// ---- Designs ----

TEST(StandardDesigns, EachDesignReadsWithItsPictures) {
    struct Case {
        const char* file;
        std::u16string name;
        std::vector<int> pictureRows;
    } const cases[] = {
        {"Design.zkt", u"標準", {16, 17}},
        {"Design/Wood.zkt", u"木目", {16, 17}},
        {"Design/Marble.zkt", u"大理石", {16, 17}},
        {"Design/Night.zkt", u"夜空", {16, 22}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> payload;
        ASSERT_EQ(docfile::ReadDataFilePayload(DataFile(c.file), nullptr, kMaxThemeFilePayload, payload),
                  docfile::ReadStatus::Ok)
            << c.file;
        ThemeRecord record;
        std::vector<ThemeEntry> entries;
        ASSERT_TRUE(ParseThemePayload(payload, record, entries)) << c.file;
        EXPECT_EQ(std::u16string(record.name), c.name) << c.file;
        // The built-in sounds are kept: only the pictures travel with the design.
        for (int e = 0; e < kThemeSoundEvents; ++e) EXPECT_EQ(record.sound[e], e + 1) << c.file;
        // The sizes must agree before the loop uses one index for both lists.
        ASSERT_EQ(entries.size(), c.pictureRows.size()) << c.file;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].row, c.pictureRows[i]) << c.file;
            CBitmap bitmap;
            ASSERT_TRUE(CBmpUtil::DecodeBmpImage(entries[i].bytes.data(), entries[i].bytes.size(), &bitmap)) << c.file;
            // The size checks are fatal because the colour loop reads 128 * 128 pixels through a
            // bare pointer.
            ASSERT_EQ(bitmap.Width(), 128);
            ASSERT_EQ(bitmap.Height(), 128);
            // A texture, not a flat colour.
            const uint32_t* p = bitmap.Data();
            std::set<uint32_t> colours;
            // The mask drops the top byte, so pixels that differ only there count as one colour.
            for (int k = 0; k < 128 * 128; ++k) colours.insert(p[k] & 0xFFFFFF);
            EXPECT_GT(colours.size(), 16u) << c.file;
        }
    }
}

} // namespace

// ---- Computer players ----

namespace {

// Reads the whole file unchanged. A file that cannot be opened gives an empty vector, not an
// error.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// The players a new user gets as opponents: each reads back as a computer player
// with a name, the built-in computer faces and its own level, and the shipped
// files are exactly what `makestandard players` writes, so they can be made again.
TEST(StandardPlayers, EachIsAComputerPlayerWithBuiltInFacesAndTheFilesAreRemade) {
    const std::string shipped = std::string(KS_STANDARD_DATA_DIR) + "/Player/";
    // The process number keeps test runs at the same time out of each other's folder.
    const fs::path remade = fs::temp_directory_path() / ("ks-standard-players-" + std::to_string(::getpid()));
    fs::remove_all(remade);
    ASSERT_TRUE(MakeStandardPlayers(remade.string()));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(remade / "Player")) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before the comparison,
    // which also catches extra files.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"PlayerData00.zkp", "PlayerData01.zkp", "PlayerData02.zkp"};
    EXPECT_EQ(names, expected);
    std::set<int32_t> levels;
    for (const std::string& n : expected) {
        EXPECT_EQ(FileBytes(shipped + n), FileBytes((remade / "Player" / n).string())) << n << " is not remade as shipped";
        CPlayerComp p;
        // ReadFile is given no path of its own here; the player carries it, so it must be set
        // first.
        p.filePath = platform::Utf8ToUtf16(shipped + n);
        ASSERT_EQ(p.ReadFile(nullptr), PLAYERFILE_OK) << n;
        EXPECT_EQ(p.kind, PLAYER_COMPUTER) << n;
        EXPECT_FALSE(p.handle.empty()) << n;
        EXPECT_EQ(p.editable, 1) << n;
        // insert reports false for a value already in the set, so a second player with the same
        // level fails.
        EXPECT_TRUE(levels.insert(p.level).second) << n << ": a level of its own";
        EXPECT_GE(p.levelSettings[p.level][0], 1) << n;
        for (int i = 0; i < kPlayerPictureSlots; ++i) {
            const PlayerPicture& picture = p.pictures[i];
            // The first five slots must name a built-in face, from 1 to kBuiltInFaceCount, with id
            // 255. The remaining slots must hold kind -1.
            if (i < 5) {
                EXPECT_GE(picture.kind, 1) << n << " slot " << i;
                EXPECT_LE(picture.kind, kBuiltInFaceCount) << n << " slot " << i;
                EXPECT_EQ(picture.id, 255) << n << " slot " << i;
            } else {
                EXPECT_EQ(picture.kind, -1) << n << " slot " << i;
            }
        }
    }
    fs::remove_all(remade);
}
