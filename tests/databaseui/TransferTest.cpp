/*
 * Checks how games are brought in from GGF, WTHOR, GAM and database files and how a selection is
 * written out, by running ImportFiles and ExportGames on real files in a temporary folder. Before
 * each test the fixture exports twelve games in three formats and puts three games in a second
 * database. The tests then import those files, damaged copies or small handmade ones into that
 * database or a fresh one. Results are read from the outcome's flags and count, the message built
 * from it, and the receiving database itself. Loops whose cases add games refill the database or
 * take a new one for each case, so the counts do not carry over.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "game/database/DatabaseCleanup.h"
#include "game/database/ui/DatabaseTransfer.h"
#include "platform/base/CodePage.h"
#include "tests/databaseui/DbUiTestSupport.h"

using namespace dbui;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// The two extra paths stay empty for GGF and database exports. A WTHOR export passes them, because
// it writes players and tournaments to files of their own.
ExportRequest Req(int format, std::u16string path, std::u16string players = {}, std::u16string tournaments = {}) {
    ExportRequest r;
    r.format = format;
    r.path = std::move(path);
    r.playersPath = std::move(players);
    r.tournamentsPath = std::move(tournaments);
    return r;
}

// The games go out from source and come in to open. A failed ASSERT in SetUp keeps the test body
// from running, so the tests can read the three games.* files without checking that they were
// written.
class Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        dbuitest::Fill(source, 12);
        // An export writes the selected games, not the whole table (a selection of 3 out of 12
        // exports 3), so the selection is built after the fill and before the first export.
        source.RebuildSelection();
        ASSERT_TRUE(ExportGames(source, Req(kExportGgf, dir.Wide("games.ggf")), nullptr, nullptr));
        ASSERT_TRUE(ExportGames(source,
                                Req(kExportWthor, dir.Wide("games.wtb"), dir.Wide("games.jou"), dir.Wide("games.trn")),
                                nullptr, nullptr));
        ASSERT_TRUE(ExportGames(source, Req(kExportDatabase, dir.Wide("games.zkd")), nullptr, nullptr));
        dbuitest::Fill(open, 3);
    }

    // Imports into open, taking the names as files of the temporary folder in the order given. It
    // sets no progress and no askDepth, so a test that needs either, or another target database,
    // builds its own ImportRequest.
    ImportOutcome Import(int format, std::vector<std::string> names, const StopFlag* stop = nullptr) {
        ImportRequest r;
        r.format = format;
        for (const auto& n : names) r.files.push_back(dir.Wide(n));
        if (format == kImportWthor) {
            r.playersPath = dir.Wide("games.jou");
            r.tournamentsPath = dir.Wide("games.trn");
        }
        // The member password is read at the moment the import asks, so a test changes the answer
        // by assigning it between two imports. An empty password plays the user's Cancel: the
        // callback returns false.
        r.askPassword = [this](const std::u16string&, std::u16string& pw) {
            ++passwordAsked;
            pw = password;
            return !password.empty();
        };
        return ImportFiles(open, r, nullptr, stop);
    }

    // Declared first and therefore destroyed last: both databases are gone before the folder
    // object is.
    testsupport::TempFolder dir{"ks_dbui_"};
    CGameDatabase source, open;
    std::u16string password;
    // Import does not set this back, so it counts the questions over the whole test.
    int passwordAsked = 0;
};

TEST_F(Transfer, EachFormatAddsEveryGameAndKeepsTheEntryOrder) {
    struct Case {
        const char* name;
        int format;
        const char* file;
    };
    const Case cases[] = {{"GGF", kImportGgf, "games.ggf"},
                          {"WTHOR", kImportWthor, "games.wtb"},
                          {"database", kImportDatabase, "games.zkd"}};
    for (const Case& c : cases) {
        // A null list with a count of 0 empties the database. After the refill each format starts
        // from 3 games and must end at 3 + 12 = 15; without this step the second format would
        // start from 15.
        open.DeleteGames(nullptr, 0);
        dbuitest::Fill(open, 3);
        const ImportOutcome out = Import(c.format, {c.file});
        EXPECT_FALSE(out.failed) << c.name;
        EXPECT_EQ(out.added, 12) << c.name;
        EXPECT_EQ(open.GameCount(), 15) << c.name;
        // Comparing neighbours is enough to prove the whole list sorted, and a result of 0 allows
        // equal entries. The three games already there are part of the check, so the new ones have
        // to be merged in, not just appended.
        for (int32_t n = 1; n < open.GameCount(); ++n)
            EXPECT_LE(CompareGameEntries(open, *open.Game(n - 1), *open.Game(n)), 0) << c.name << " game " << n;
        EXPECT_EQ(ImportMessage(out), u"12件のデータが追加されました") << c.name;
    }
}

// Files with no game that can be read before the damage: nothing is added.
TEST_F(Transfer, DamagedAndHostileFilesAreRefusedAndTheOpenDatabaseStaysAsItWas) {
    const std::vector<uint8_t> zkd = ReadBytes(dir.File("games.zkd"));
    std::vector<uint8_t> badDb = zkd;
    badDb.resize(badDb.size() / 2);
    std::vector<uint8_t> garbage(4096);
    // A fixed pattern, the same on every run: the bytes start 7, 138, 13 (2 * 131 + 7 = 269, cut
    // to 8 bits). A failure can therefore be repeated exactly.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    WriteBytes(dir.File("half.zkd"), badDb);
    WriteBytes(dir.File("garbage.zkd"), garbage);
    WriteBytes(dir.File("garbage.ggf"), garbage);
    // Opens a game and a tag and closes neither, so the reader meets the end of the file inside
    // the game. A game that is closed but does not parse is another case, which fails nothing.
    WriteBytes(dir.File("text.ggf"), std::vector<uint8_t>{'(', ';', 'G', 'M', '[', 'O', 't', 'h', 'e', 'l', 'l', 'o'});
    // The path exists but cannot be read as a file, which a check for existence alone would let
    // through.
    std::filesystem::create_directories(dir.File("folder.ggf"));

    struct Case {
        const char* name;
        int format;
        const char* file;
    };
    const Case cases[] = {
        {"a missing file", kImportGgf, "none.ggf"},
        {"a folder", kImportGgf, "folder.ggf"},
        {"half a database file", kImportDatabase, "half.zkd"},
        {"random bytes as a database", kImportDatabase, "garbage.zkd"},
        {"random bytes as GGF", kImportGgf, "garbage.ggf"},
        {"a GGF game cut off", kImportGgf, "text.ggf"},
    };
    for (const Case& c : cases) {
        // Taken anew for each case and compared after it. The database is not refilled in this
        // loop, because a refused file must leave nothing behind for the next case.
        const std::string before = dbuitest::Fingerprint(open);
        const ImportOutcome out = Import(c.format, {c.file});
        EXPECT_TRUE(out.failed) << c.name;
        EXPECT_EQ(out.added, 0) << c.name;
        EXPECT_EQ(dbuitest::Fingerprint(open), before) << c.name;
        EXPECT_EQ(ImportMessage(out), u"データの追加に失敗しました") << c.name;
    }
}

// A file damaged part-way: the games before the damage are added, the import
// fails there, and the message says how many were added. (A
// database file is checked whole when it is opened: see the test above. A GAM
// file has no damage that fails it: a line that does not parse is skipped, see
// the test below.)
TEST_F(Transfer, AFileDamagedPartWayKeepsTheGamesBeforeTheDamage) {
    const std::vector<uint8_t> wtb = ReadBytes(dir.File("games.wtb"));
    std::vector<uint8_t> cutWtb = wtb;
    // The file is a 16-byte header followed by 68 bytes a game, so this keeps 16 + 340 + 30 = 386
    // bytes.
    cutWtb.resize(16 + 68 * 5 + 30); // five whole games, then half a record
    std::vector<uint8_t> illegal = wtb;
    // A game's moves start 8 bytes into its record, which puts this one at 16 + 272 + 8 = 296.
    // Squares are written as two digits from 11 to 88, and A1 touches no disc at the start, so the
    // move is legal in form but not in play. Four games come before it.
    illegal[16 + 68 * 4 + 8] = 11; // A1 as the fifth game's first move
    std::vector<uint8_t> outside = wtb;
    // The second move of the third game, at 16 + 136 + 9 = 161. Two whole games come before it.
    outside[16 + 68 * 2 + 9] = 99; // no such square
    WriteBytes(dir.File("cut.wtb"), cutWtb);
    WriteBytes(dir.File("illegal.wtb"), illegal);
    WriteBytes(dir.File("outside.wtb"), outside);

    // GGF cut inside its sixth game.
    const std::vector<uint8_t> ggf = ReadBytes(dir.File("games.ggf"));
    const std::string text(ggf.begin(), ggf.end());
    size_t at = 0;
    // Finds the start of the sixth game: the first search begins at 0, and each later one begins 2
    // characters past the last hit, so that the same "(;" is not found again.
    for (int game = 0; game < 6; ++game) at = text.find("(;", game ? at + 2 : 0);
    ASSERT_NE(at, std::string::npos);
    // Keeps five whole games and the first 20 bytes of the sixth.
    WriteBytes(dir.File("cut.ggf"), std::vector<uint8_t>(ggf.begin(), ggf.begin() + static_cast<long>(at) + 20));

    struct Case {
        const char* name;
        int format;
        const char* file;
        int added;
    };
    const Case cases[] = {
        {"WTHOR cut inside a game", kImportWthor, "cut.wtb", 5},
        {"WTHOR with an illegal move", kImportWthor, "illegal.wtb", 4},
        {"WTHOR with a square off the board", kImportWthor, "outside.wtb", 2},
        {"GGF cut inside a game", kImportGgf, "cut.ggf", 5},
    };
    for (const Case& c : cases) {
        open.DeleteGames(nullptr, 0);
        dbuitest::Fill(open, 3);
        // The second file shows that the import stops at the damage. In the GGF case, reading it
        // would add twelve more games and give 20 in the database instead of 3 + 5 = 8.
        const ImportOutcome out = Import(c.format, {c.file, "games.ggf"});
        EXPECT_TRUE(out.failed) << c.name;
        EXPECT_EQ(out.added, c.added) << c.name;
        EXPECT_EQ(open.GameCount(), 3 + out.added) << c.name << ": the next file is not read";
        // The count is part of the message only when some games were added before the failure;
        // with none it is the plain failure text.
        EXPECT_EQ(ImportMessage(out), out.added ? u"データの追加に失敗しました。(最初の" +
                                                      platform::Utf8ToUtf16(std::to_string(out.added)) +
                                                      u"件は追加されました)"
                                                : u"データの追加に失敗しました")
            << c.name;
    }
}

// A file its reader takes in whole but that holds no game adds none and fails
// nothing: the import goes on with the next file.
TEST_F(Transfer, AReadableFileWithoutGamesAddsNoneAndTheImportGoesOn) {
    std::vector<uint8_t> header = ReadBytes(dir.File("games.wtb"));
    header.resize(16);
    std::memset(header.data() + 4, 0, 4); // N1: no game
    // A 0 here would make the import ask for the depth, and Import sets no askDepth callback to
    // answer it.
    header[14] = 22;                      // the scores' depth: nothing to ask
    WriteBytes(dir.File("empty.wtb"), header);
    // The closing ";)" is what matters: the reader can step over a bad game whose end it finds,
    // while a game without an end fails the file.
    const std::string ggf = "(;GM[Othello];)\n"; // a whole game that does not parse
    WriteBytes(dir.File("unparsed.ggf"), std::vector<uint8_t>(ggf.begin(), ggf.end()));
    // The first line has moves but no number after its colon, the second has no moves at all.
    const std::string gam = "+F5-D6+C3:\nnot a game\n"; // lines that are skipped
    WriteBytes(dir.File("skipped.gam"), std::vector<uint8_t>(gam.begin(), gam.end()));
    WriteBytes(dir.File("empty.gam"), std::vector<uint8_t>{});
    std::vector<uint8_t> garbage(4096);
    // The same bytes fail as a database or as GGF. Here they are read as lines, none of which
    // parses, so they are skipped.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    WriteBytes(dir.File("garbage.gam"), garbage);
    const std::string three = "+f5-d6+c3-d3+c4: 0\n+f5-f6+e6-f4: 0\n+f5-d6+c5-f4: 0\n";
    WriteBytes(dir.File("three.gam"), std::vector<uint8_t>(three.begin(), three.end()));

    struct Case {
        const char* name;
        int format;
        const char* file;
        const char* next; // a file of the same format with games
        int nextGames;
    };
    const Case cases[] = {
        {"WTHOR games file of no game", kImportWthor, "empty.wtb", "games.wtb", 12},
        {"GGF whose only game does not parse", kImportGgf, "unparsed.ggf", "games.ggf", 12},
        {"GAM of skipped lines", kImportGam, "skipped.gam", "three.gam", 3},
        {"empty GAM", kImportGam, "empty.gam", "three.gam", 3},
        {"random bytes as GAM", kImportGam, "garbage.gam", "three.gam", 3},
    };
    for (const Case& c : cases) {
        open.DeleteGames(nullptr, 0);
        dbuitest::Fill(open, 3);
        // Imported alone first, which shows that the file itself adds nothing and gives the
        // success message with a count of 0.
        const ImportOutcome alone = Import(c.format, {c.file});
        EXPECT_FALSE(alone.failed) << c.name;
        EXPECT_EQ(alone.added, 0) << c.name;
        EXPECT_EQ(ImportMessage(alone), u"0件のデータが追加されました") << c.name;
        // No refill is needed before this import, since the one above added nothing: the total is
        // 3 plus the games of the next file.
        const ImportOutcome two = Import(c.format, {c.file, c.next});
        EXPECT_FALSE(two.failed) << c.name;
        EXPECT_EQ(two.added, c.nextGames) << c.name << ": the next file is read";
        EXPECT_EQ(open.GameCount(), 3 + c.nextGames) << c.name;
    }
}

// A GAM file whose last line has no line feed and is no game (a game cut short,
// an end-of-file mark, blanks): that line is skipped as any line that does not
// parse, the games before it are added and the next file is read.
TEST_F(Transfer, AGamFileEndingInALineThatIsNoGameAddsItsGamesAndTheImportGoesOn) {
    const std::string good = "+f5-d6+c3-d3+c4: 0\n";
    WriteBytes(dir.File("good.gam"), std::vector<uint8_t>(good.begin(), good.end()));
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"a game cut before its number", "+F5-D6+C3: 0\n+F5-D6+C3:"},
        {"a game cut inside its moves", "+f5-d6+c3-d3+c4: 0\n+f5-f6+e6-f4: 0\n+f5-d6+c5-f4: 0\n+f5-d6+c"},
        {"an end-of-file mark", "+F5-D6+C3: 0\n\x1a"},
        {"blanks", "+F5-D6+C3: 0\n    "},
    };
    for (const Case& c : cases) {
        WriteBytes(dir.File("cut.gam"), std::vector<uint8_t>(c.text.begin(), c.text.end()));
        // In these texts each line that ends in a line feed is a game and the tail without one is
        // not, so counting line feeds counts the games. The second case has 3; with the one from
        // good.gam 4 are added, and the database ends at 7.
        const int games = static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n'));
        open.DeleteGames(nullptr, 0);
        dbuitest::Fill(open, 3);
        const ImportOutcome out = Import(kImportGam, {"cut.gam", "good.gam"});
        EXPECT_FALSE(out.failed) << c.name;
        EXPECT_EQ(out.added, games + 1) << c.name << ": the next file is read";
        EXPECT_EQ(open.GameCount(), 3 + games + 1) << c.name;
        EXPECT_EQ(ImportMessage(out), platform::Utf8ToUtf16(std::to_string(games + 1)) + u"件のデータが追加されました")
            << c.name;
    }
}

TEST_F(Transfer, AFailingFileStopsTheImportAndKeepsTheFilesBeforeIt) {
    std::vector<uint8_t> garbage(512, 0xA5);
    WriteBytes(dir.File("bad.ggf"), garbage);
    // The good file stands on both sides of the bad one: 12 added means the import stopped there,
    // while 24 would mean that it went on.
    const ImportOutcome out = Import(kImportGgf, {"games.ggf", "bad.ggf", "games.ggf"});
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.added, 12) << "the first file's games stay, the third file is not read";
    EXPECT_EQ(open.GameCount(), 15);
    EXPECT_EQ(ImportMessage(out), u"データの追加に失敗しました。(最初の12件は追加されました)");

    // Taken with the 12 games kept from the first import, so the second import is checked against
    // a database that already holds added games.
    const std::string before = dbuitest::Fingerprint(open);
    const ImportOutcome first = Import(kImportGgf, {"bad.ggf", "games.ggf"});
    EXPECT_EQ(first.added, 0);
    EXPECT_EQ(ImportMessage(first), u"データの追加に失敗しました");
    EXPECT_EQ(dbuitest::Fingerprint(open), before);
}

TEST_F(Transfer, AnImportThatAddsNothingStillLeavesTheGamesInOrder) {
    // With fewer than two games the reversal below could not put anything out of order.
    ASSERT_GT(open.GameCount(), 1);
    // The reversal goes through this reference straight into the database's own index; a copy
    // would leave the order as it was.
    auto& index = open.GameIndex();
    std::reverse(index.begin(), index.end()); // as an edited date can leave them
    const auto inOrder = [this] {
        for (int32_t n = 1; n < open.GameCount(); ++n)
            if (CompareGameEntries(open, *open.Game(n - 1), *open.Game(n)) > 0) return false;
        return true;
    };
    // Makes sure the reversal really broke the order. If all entries compared equal, the final
    // check would pass without any sorting.
    ASSERT_FALSE(inOrder());
    std::vector<uint8_t> garbage(512, 0xA5);
    WriteBytes(dir.File("bad.ggf"), garbage);
    // The only file fails, so the sort being tested has to happen on the failing path too, not
    // just after games were added.
    const ImportOutcome out = Import(kImportGgf, {"bad.ggf"});
    EXPECT_EQ(out.added, 0);
    EXPECT_TRUE(inOrder());
}

TEST_F(Transfer, ProtectedAndEditProhibitedDatabaseFiles) {
    // Saved while editing is still allowed, so that the password is the only obstacle in this
    // file. The flag cleared next goes into the second file alone.
    ASSERT_TRUE(source.Save(dir.Wide("locked.zkd").c_str(), u"secret", nullptr, 0, 100, nullptr));
    source.EditAllowed = 0;
    ASSERT_TRUE(source.Save(dir.Wide("prohibited.zkd").c_str(), nullptr, nullptr, 0, 100, nullptr));
    const std::string before = dbuitest::Fingerprint(open);

    password = u"wrong";
    ImportOutcome out = Import(kImportDatabase, {"locked.zkd"});
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(passwordAsked, 1) << "asked once";
    EXPECT_EQ(dbuitest::Fingerprint(open), before);

    // The callback now returns false. A cancelled question fails the file just as a wrong password
    // does, and the database stays as it was.
    password.clear(); // cancelled
    out = Import(kImportDatabase, {"locked.zkd"});
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(dbuitest::Fingerprint(open), before);

    password = u"secret";
    out = Import(kImportDatabase, {"locked.zkd"});
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(out.added, 12);

    // The right password has added 12 games, so a new fingerprint is needed for the next check.
    const std::string afterGood = dbuitest::Fingerprint(open);
    out = Import(kImportDatabase, {"prohibited.zkd"});
    // An edit-prohibited file has a flag and a message of its own, apart from the general failure
    // text.
    EXPECT_TRUE(out.editProhibited);
    EXPECT_EQ(ImportMessage(out), u"指定ファイルは編集禁止のため追加できません");
    EXPECT_EQ(dbuitest::Fingerprint(open), afterGood);
}

// A stop in the middle of a database file: into a database that holds games the
// file is merged, and the games merged before the stop are added as a success;
// into an empty one it is loaded, and the stopped load fails the file, still
// keeping what it read.
TEST_F(Transfer, AStopInsideADatabaseFileKeepsItsGamesAndFailsOnlyALoadIntoAnEmptyDatabase) {
    struct Case {
        const char* name;
        int games; // in the database before the import
        bool failed;
    };
    const Case cases[] = {
        {"merged into a database with games", 3, false},
        {"loaded into an empty database", 0, true},
    };
    for (const Case& c : cases) {
        CGameDatabase into;
        if (c.games) dbuitest::Fill(into, c.games);
        // A new flag for each case: once the progress callback has set it, nothing here clears it
        // again.
        StopFlag stop{0};
        DbProgress progress([&](int32_t pos) {
            if (pos >= 50) stop = 1; // halfway through the file's games
        });
        ImportRequest r;
        r.format = kImportDatabase;
        // The file is listed twice so that there is still work left after the stop.
        r.files = {dir.Wide("games.zkd"), dir.Wide("games.zkd")};
        const ImportOutcome out = ImportFiles(into, r, &progress, &stop);
        EXPECT_TRUE(out.stopped) << c.name;
        EXPECT_EQ(out.failed, c.failed) << c.name;
        // The exact count depends on when the progress is reported and the stop is read, so only
        // the range is checked: some games, but not all 12. The database and the message must then
        // agree with whatever number came out.
        EXPECT_GT(out.added, 0) << c.name;
        EXPECT_LT(out.added, 12) << c.name << ": the stop came inside the first file";
        EXPECT_EQ(into.GameCount(), c.games + out.added) << c.name;
        const std::u16string count = platform::Utf8ToUtf16(std::to_string(out.added));
        EXPECT_EQ(ImportMessage(out), c.failed ? u"データの追加に失敗しました。(最初の" + count + u"件は追加されました)"
                                               : count + u"件のデータが追加されました")
            << c.name;
    }
}

TEST_F(Transfer, ADatabaseFileAddedToAnEmptyDatabaseKeepsItsOwnInformation) {
    CGameDatabase empty;
    empty.Title = u"私のデータ";
    empty.Author = u"me";
    // The file carries a title that differs from the receiving database's. If the import took over
    // the file's information, the title would read "other" afterwards.
    source.Title = u"other";
    ASSERT_TRUE(source.Save(dir.Wide("titled.zkd").c_str(), nullptr, nullptr, 0, 100, nullptr));
    ImportRequest r;
    r.format = kImportDatabase;
    r.files = {dir.Wide("titled.zkd")};
    const ImportOutcome out = ImportFiles(empty, r, nullptr, nullptr);
    EXPECT_EQ(out.added, 12);
    EXPECT_EQ(empty.Title, u"私のデータ");
    EXPECT_EQ(empty.Author, u"me");
}

TEST_F(Transfer, WthorWithoutScoreDepthAsksAndCancelSkipsTheFile) {
    std::vector<uint8_t> wtb = ReadBytes(dir.File("games.wtb"));
    // Byte 14 of the header holds the depth of the scores; 0 means none is given, which makes the
    // import ask.
    wtb[14] = 0;
    WriteBytes(dir.File("old.wtb"), wtb);
    std::vector<int> offered;
    ImportRequest r;
    r.format = kImportWthor;
    r.files = {dir.Wide("old.wtb"), dir.Wide("games.wtb")};
    r.playersPath = dir.Wide("games.jou");
    // The depth arrives holding the proposed value, 22, and returning false skips the file. A
    // single entry in offered also shows that games.wtb, which names its own depth, raises no
    // question.
    r.askDepth = [&](const std::u16string&, int& depth) {
        offered.push_back(depth);
        return false;
    };
    ImportOutcome out = ImportFiles(open, r, nullptr, nullptr);
    EXPECT_EQ(offered, std::vector<int>{22});
    EXPECT_FALSE(out.failed) << "a skipped file is no failure";
    EXPECT_EQ(out.added, 12) << "the second file is read with the same players";

    r.files = {dir.Wide("old.wtb")};
    // The answer goes back through the reference, and returning true accepts it. The 30 must then
    // appear in the imported game as BestValueEmpties.
    r.askDepth = [](const std::u16string&, int& depth) {
        depth = 30;
        return true;
    };
    // An empty database, so that Game(0) is certain to be an imported game and not one of the
    // three already in open.
    CGameDatabase fresh;
    out = ImportFiles(fresh, r, nullptr, nullptr);
    ASSERT_EQ(out.added, 12);
    EXPECT_EQ(fresh.Game(0)->BestValueEmpties, 30);
    // Both imports used the players file: the names are the fixture's.
    EXPECT_EQ(fresh.NameText(fresh.Game(0)->BlackPlayer).substr(0, 1), "P");
}

TEST_F(Transfer, ExportedSelectionReadsBackAsTheSameGames) {
    // Only the games of P1 as black.
    source.Conditions.UseBlackPlayer = 1;
    // The filter holds name numbers, not texts, so the name is looked up in the player table
    // first.
    source.Filter(0) = {source.FindName(0, "P1")};
    // Has to match the length of the list set above. The conditions take effect when the selection
    // is rebuilt.
    source.Conditions.BlackPlayerFilterCount = 1;
    source.RebuildSelection();
    ASSERT_EQ(source.SelectedCount(), 3);
    // The export must only read: this is compared after each format to show that source did not
    // change.
    const std::string before = dbuitest::Fingerprint(source);
    struct Case {
        const char* name;
        ExportRequest request;
        int importFormat;
    };
    const Case cases[] = {
        {"GGF", Req(kExportGgf, dir.Wide("p1.ggf")), kImportGgf},
        {"WTHOR", Req(kExportWthor, dir.Wide("p1.wtb"), dir.Wide("p1.jou"), dir.Wide("p1.trn")), kImportWthor},
        {"database", Req(kExportDatabase, dir.Wide("p1.zkd")), kImportDatabase},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ExportGames(source, c.request, nullptr, nullptr)) << c.name;
        EXPECT_EQ(dbuitest::Fingerprint(source), before) << c.name << ": the database is not changed";
        CGameDatabase back;
        ImportRequest r;
        r.format = c.importFormat;
        r.files = {c.request.path};
        // Empty for GGF and database, where Req was called without these paths.
        r.playersPath = c.request.playersPath;
        r.tournamentsPath = c.request.tournamentsPath;
        ASSERT_EQ(ImportFiles(back, r, nullptr, nullptr).added, 3) << c.name;
        for (int32_t n = 0; n < 3; ++n) {
            EXPECT_EQ(back.NameText(back.Game(n)->BlackPlayer), "P1") << c.name;
            bool found = false;
            // The import sorts what it adds, so game n need not be the n-th selected one. It is
            // looked for among all the selected games, by the first 64 bytes of the record.
            for (int32_t s : source.Selection())
                found = found || std::memcmp(&source.Game(s)->Record, &back.Game(n)->Record, 64) == 0;
            EXPECT_TRUE(found) << c.name << " game " << n;
        }
    }
}

TEST_F(Transfer, AStopKeepsTheFilesReadBeforeItAndReportsAReaderThatGaveUp) {
    // The stop comes as the third file starts. The GGF reader gives up on it (the
    // file fails and the message says so); the WTHOR reader, and the merge of a
    // database file into a database that holds games, end early with what they
    // have read (a plain stop, no failure). The first two files stay.
    struct Case {
        const char* name;
        int format;
        const char* file;
        bool failed;
        const char16_t* message;
    };
    const Case cases[] = {
        {"GGF", kImportGgf, "games.ggf", true, u"データの追加に失敗しました。(最初の24件は追加されました)"},
        {"database", kImportDatabase, "games.zkd", false, u"24件のデータが追加されました"},
        {"WTHOR", kImportWthor, "games.wtb", false, u"24件のデータが追加されました"},
    };
    for (const Case& c : cases) {
        CGameDatabase into;
        dbuitest::Fill(into, 3);
        StopFlag stop{0};
        ImportRequest r;
        r.format = c.format;
        // The same file three times: an import does not drop games it already has, so two complete
        // reads add 12 + 12 = 24.
        r.files.assign(3, dir.Wide(c.file));
        if (c.format == kImportWthor) {
            r.playersPath = dir.Wide("games.jou");
            r.tournamentsPath = dir.Wide("games.trn");
        }
        // Called as each file starts, with an index that counts from 0, so 2 is the third file.
        // The stop is set before any of its games is read.
        r.onFile = [&](int file, int) {
            if (file == 2) stop = 1;
        };
        const ImportOutcome out = ImportFiles(into, r, nullptr, &stop);
        // Set in all three cases, whether or not the file failed as well: a stop and a failure are
        // reported separately.
        EXPECT_TRUE(out.stopped) << c.name;
        EXPECT_EQ(out.failed, c.failed) << c.name;
        EXPECT_EQ(out.added, 24) << c.name;
        EXPECT_EQ(into.GameCount(), 27) << c.name;
        EXPECT_EQ(ImportMessage(out), c.message) << c.name;
    }
}

} // namespace
