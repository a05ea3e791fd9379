/*
 * Checks GameDocument against real files: each document test gets an empty folder tree, puts files
 * where the document's path lookups point, runs start-up, an import or the exit save, and then
 * looks at both the live objects and the disk. User answers are queued in the fake frame
 * beforehand, and its questions, warnings and status texts are read afterwards. A GameDriver over
 * a stub engine joins in where a game has to be played, saved or opened. The openings table,
 * evaluation slots, search hash and hybrid settings belong to the process and outlive a test, so
 * tests that change them clear or reset them. Two derived fixtures add an installed database and a
 * clean evaluation slot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>
#include <unistd.h>

#include "game/database/OpeningServices.h"
#include "game/database/OpeningTable.h"
#include "game/document/DesignFile.h"
#include "game/document/DocumentFiles.h"
#include "game/document/GameFile.h"
#include "game/document/HybridSettingsFile.h"
#include "game/document/OptionFile.h"
#include "game/gameplay/DesktopLinkGame.h"
#include "game/gameplay/GameDocument.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/PlayChoices.h"
#include "platform/ui/Clock.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/EvalModule.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/OpeningServices.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/ReversiHash.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/support/EngineStartupOnce.h"

namespace gameplay::test {
namespace {

namespace fs = std::filesystem;

// An empty XDG tree of the test's own.
class DocumentTest : public ::testing::Test {
protected:
    // The folder name joins the process id and the test's name, so test processes running side by
    // side do not share a tree. The paths are built from root, which works because members are
    // initialised in the order they are declared.
    DocumentTest()
        : root(fs::temp_directory_path() / ("ks_gameplay_doc_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          paths(DataPaths::FoldersUnder((root / "program/").string(), (root / "documents/").string(),
                                        (root / "config/").string(), (root / "data/").string())) {
        testsupport::StartEngineOnce<DocumentTest>(0);
        // A crashed run whose process id has come round again may have left files here, and tests
        // that expect an empty disk would count them. Just the root is created; a test that puts a
        // file deeper makes the parent folders itself.
        fs::remove_all(root);
        fs::create_directories(root);
        ui::SetClock(&clock);
    }
    // The UI layer holds a plain pointer to the clock member, so it is taken back before the
    // members are destroyed. Members of a derived fixture are already gone when this body runs, so
    // a document kept there can still reach its files while it is being destroyed.
    ~DocumentTest() override {
        ui::SetClock(nullptr);
        fs::remove_all(root);
    }
    // Collects paths relative to the root, so expectations do not depend on the temporary folder's
    // name. Directories are left out: a folder created on the way does not count as something
    // written. The root itself must exist, or the iterator throws.
    std::set<std::string> FilesOnDisk() const {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
        return out;
    }

    // Must stay declared before paths, whose initialiser reads it.
    fs::path root;
    DataPaths paths;
    ui::FakeClock clock;
    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    StubEngine engine;
};

// Plays two program runs over one tree. The inner block is the first run; its driver is declared
// after the document and so goes first, while the players it was given by pointer still exist.
// What the second run knows about the game can come just from the files left on disk.
TEST_F(DocumentTest, AFirstStartTakesTheDefaultsAndTheExitSaveWritesOnlyTheResumeGameAndHistory) {
    std::string resumeName;
    {
        GameDocument doc(paths);
        ASSERT_TRUE(doc.Initialize(u"", false));
        EXPECT_EQ(doc.options.resumeMode, 1);
        ASSERT_EQ(doc.selectable.size(), 2u) << "the human and the neutral end entry";
        EXPECT_EQ(doc.selectable[0]->kind, PLAYER_HUMAN);
        EXPECT_EQ(doc.selectable[1]->kind, PLAYER_NEUTRAL);
        EXPECT_EQ(doc.startupFile, doc.Path(DATAPATH_SETUP, 7)) << "the resume game even when it does not exist";
        EXPECT_TRUE(FilesOnDisk().empty()) << "start-up writes nothing";

        doc.options.resumeMode = 2;
        doc.options.visualSwitches[9] = 0;
        GameDriver driver(board, panel, frame, engine, doc.options);
        driver.SetPlayers(doc.selectable);
        driver.SelectPlayers(0, 0);
        driver.StartGame();
        // The four legal first moves, F5, D3, C4 and E6. Squares count from zero, row by row, so
        // F5 is 4 * 8 + 5 = 37. The UI queue is run to idle before the click so that work queued
        // by the answer is done by then.
        engine.Answer({{37, 0}, {19, 0}, {26, 0}, {44, 0}});
        ui::ProcessUntilIdle();
        driver.OnBoardClick(37);
        doc.SaveStateOnExit(&driver, frame);
        // The names are taken relative to the root to match what FilesOnDisk returns, and
        // resumeName is declared outside the block because it is part of the first run's result.
        resumeName = fs::relative(fs::path(doc.Path(DATAPATH_SETUP, 7)), root).string();
        const std::string historyName = fs::relative(fs::path(doc.Path(DATAPATH_SETUP, 9)), root).string();
        EXPECT_EQ(FilesOnDisk(), (std::set<std::string>{resumeName, historyName}));
        EXPECT_TRUE(frame.questions.empty()) << "resume mode 2 saves without asking";
    }
    // The second start finds the resume game and plays on from it.
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    FakeFrame frame2;
    StubEngine engine2;
    GameDriver driver(board, panel, frame2, engine2, doc.options);
    driver.SetPlayers(doc.selectable);
    ASSERT_TRUE(doc.OpenGameFile(doc.startupFile, driver, frame2));
    // The count comes from a driver that has played nothing itself, so the one move can only have
    // been restored from the file.
    EXPECT_EQ(driver.MovesPlayed(), 1);
    EXPECT_EQ(board.cells[37], COLOR_BLACK);
}

// The evaluation file and the hybrid settings must lie in the tree before Initialize, because
// start-up with the engine reads them there. The later part checks the opposite order for the
// openings: a line added after start-up is still found by the engine's lookup.
TEST_F(DocumentTest, TheEngineStartsOnTheEvaluationDataOfTheDataRoot) {
    GameDocument doc(paths);
    const fs::path eval(paths.GetDataPath(DATAPATH_ENGINE, 2));
    fs::create_directories(eval.parent_path());
    fs::copy_file(fs::path(KS_SHIPPED_DATA_DIR) / "Eval0.zke", eval);
    HybridSettings hybrid = HybridSettings::Defaults();
    hybrid[14] = 10; // white's maximum depth
    ASSERT_TRUE(SaveHybridSettings(paths.GetNativePath(DATAPATH_ENGINE, 11), hybrid));
    ASSERT_TRUE(doc.Initialize(u"", true));
    EXPECT_TRUE(doc.engineStarted);
    EXPECT_EQ(std::u16string(EngineProfileFilePath(0)), eval.u16string());
    EXPECT_EQ(CurrentSearchHashMegabytes(), doc.options.cacheMb);
    EXPECT_EQ(EngineHybridSettings(), hybrid) << "the hybrid settings file is read at start";
    // The accessor returns a reference to the process's own settings, so the changed depth would
    // stay in force for later tests if it were not put back.
    EngineHybridSettings() = HybridSettings::Defaults();
    // The engine's searches answer from the process's named openings, whatever is
    // put into the table after start-up.
    MoveList line;
    // Every place is filled with the end marker first, so the line ends right after the moves set
    // below, whatever the list held before.
    std::fill(std::begin(line.move), std::end(line.move), kMoveListEnd);
    // A black move carries the bit 0x80 on top of the square and a white one is the bare square:
    // F5 by black is 37 | 0x80 = 165, D6 by white is 43.
    line[0] = MoveByte(37, COLOR_BLACK); // F5
    line[1] = MoveByte(43, COLOR_WHITE); // D6
    ASSERT_EQ(Openings().AddOpening(line, u"縦取り"), 0);
    // Called without moves or output arrays, the lookup returns the number of registered openings,
    // which is then used to size the arrays for the real query.
    const int32_t registered = MatchOpeningMoves(nullptr, nullptr, nullptr);
    EXPECT_EQ(registered, Openings().GetOpeningCount());
    // At least one element is kept even for a count of zero, so data() points at real storage when
    // it is handed to the lookup.
    std::vector<int32_t> index(static_cast<size_t>(std::max(registered, 1))), next(index.size());
    const uint8_t f5[] = {MoveByte(37, COLOR_BLACK), kMoveListEnd};
    EXPECT_GE(MatchOpeningMoves(f5, index.data(), next.data()), 1);
    // The opening and the installed service belong to the process. Both are taken away again so
    // that a later search does not answer from this test's line.
    Openings().ClearOpenings();
    InstallOpeningService(false);
}

// The engine's resize operation as a table of sizes that can be had: each call is
// noted, and any size above the limit fails.
std::vector<int> g_resizeCalls;
// FakeResize is a free function with no object to keep its state in, so the limit and the list of
// calls are globals that each row sets anew before its call.
int g_resizeLimit = 0;
// Answers 1 for success and 0 for failure, and the limit itself still succeeds. With a limit of
// 1024, a request for 4096 fails and the fallback request for 0 succeeds.
int FakeResize(int megabytes) {
    g_resizeCalls.push_back(megabytes);
    return megabytes <= g_resizeLimit ? 1 : 0;
}

// The function returns the size that ended up in force, so 0 stands for the minimal table and not
// for an error. In the second row 4096 fails against the limit of 1024, a second call asks for 0
// and gets it: the calls are {4096, 0} and the result is 0. In the third row 0 succeeds at once,
// so there is a single call.
TEST(SearchTableAtStart, ASizeThatCannotBeHadLeavesTheMinimalTableNotNone) {
    struct Row {
        const char* name;
        int megabytes;
        int limit;
        int inForce;
        std::vector<int> calls;
    };
    const Row rows[] = {
        {"the size asked for", 64, 4096, 64, {64}},
        {"a size that cannot be had", 4096, 1024, 0, {4096, 0}},
        {"the minimal table asked for", 0, 4096, 0, {0}},
    };
    for (const Row& r : rows) {
        g_resizeCalls.clear();
        g_resizeLimit = r.limit;
        EXPECT_EQ(SizeSearchTableAtStart(r.megabytes, FakeResize), r.inForce) << r.name;
        EXPECT_EQ(g_resizeCalls, r.calls) << r.name;
    }
}

// With the option to keep the cache on, the minimal table of 0 MB is read back from
// its file at the start like a table of any other size.
TEST_F(DocumentTest, TheMinimalTablesCacheFileIsReadBackWhenTheOptionKeepsIt) {
    GameDocument doc(paths);
    ASSERT_EQ(ResizeSearchHash(0), 1);
    // A position made of the four centre squares: bits 27 and 36 for one side, 28 and 35 for the
    // other, so no square belongs to both.
    const uint64_t own = 0x0000001008000000ull, opp = 0x0000000810000000ull;
    // Starts as null so that the check after Probe also catches a call that hands out no entry.
    // The entry is filled and released before the table is written to its file.
    HashEntry* e = nullptr;
    g_ReversiHash.Probe(own, opp, &e, 1);
    ASSERT_NE(e, nullptr);
    e->StoreKeys(own, opp);
    e->StoreDepth(9);
    e->Release();
    const std::u16string cache = doc.Path(DATAPATH_ENGINE, 9);
    fs::create_directories(fs::path(cache).parent_path());
    ASSERT_EQ(g_ReversiHash.SaveCache(cache), 1);
    ASSERT_EQ(ResizeSearchHash(0), 1); // empties the table
    // Shows that the resize really dropped the position. Without this, finding it at the end would
    // not prove that it came from the cache file.
    ASSERT_FALSE(g_ReversiHash.IsKnown(own, opp));

    // Initialize is not called here; the two flags are set by hand to bring the document into the
    // state LoadSearchCache needs. The engine flag goes back to false right after the load, before
    // the document is destroyed.
    doc.keepCacheFile = true;
    doc.engineStarted = true; // as after the start-up; nothing here shuts it down
    doc.LoadSearchCache();
    doc.engineStarted = false;
    EXPECT_TRUE(g_ReversiHash.IsKnown(own, opp));
    EXPECT_FALSE(fs::exists(fs::path(cache))) << "read by this start only";
}

// Start-up leaves resume mode at 1, which asks before saving. The answers are used in order: the
// first counts as no answer and brings the question up again, the second is a real No, which
// removes the file that was lying there.
TEST_F(DocumentTest, ResumeModeOneAnsweredNoDeletesTheResumeGame) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    const fs::path resume(doc.Path(DATAPATH_SETUP, 7));
    fs::create_directories(resume.parent_path());
    { std::ofstream(resume) << "old"; }
    GameDriver driver(board, panel, frame, engine, doc.options);
    driver.SetPlayers(doc.selectable);
    frame.answers = {BoxAnswer::AskAgain, BoxAnswer::No};
    doc.SaveStateOnExit(&driver, frame);
    EXPECT_EQ(frame.questions.size(), 2u) << "a box closed by the program is asked again";
    EXPECT_FALSE(fs::exists(resume));
}

// Nothing creates the named file, so this also shows that start-up takes the path as given and
// does not need the file to exist yet.
TEST_F(DocumentTest, ACommandLineFileBecomesTheStartupFile) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"/tmp/some.zkg", false));
    EXPECT_EQ(doc.startupFile, u"/tmp/some.zkg");
}

TEST_F(DocumentTest, AProtectedOptionFileAsksItsPasswordOnceAtStartUp) {
    const std::u16string standard = paths.GetDataPath(DATAPATH_SETUP, 1);
    fs::create_directories(fs::path(standard).parent_path());
    OptionRecord saved;
    CPlayerHuman human;
    ReadOptionFile(u"", u"", u"", saved, human);
    // Two marks to recognise the saved record by, one in the options and one in the player, since
    // both are stored in the same file.
    saved.noticeMs = 4321;
    human.handle = u"花子";
    struct Case {
        const char* name;
        std::u16string given; // empty: the prompt is cancelled
        int noticeMs;
        bool opensWithoutPassword;
    };
    // A notice time of -1 means there is nothing to compare, as no default value is written down
    // here; those rows check just that the stored handle did not get through.
    const Case cases[] = {
        {"the right password reads it and leaves it open", u"secret", 4321, true},
        {"a wrong password gives the defaults and keeps the file", u"wrong", -1, false},
        {"a cancelled prompt gives the defaults and keeps the file", u"", -1, false},
    };
    for (const Case& c : cases) {
        // Saved anew in each round because the first case leaves the file without a password, and
        // the next case needs a protected one again. This call reports success as 0, while
        // ReadOptionFile below reports it as 1.
        ASSERT_EQ(SaveOptionFile(standard, u"secret", saved, human), 0);
        GameDocument doc(paths);
        int asked = 0;
        // Stands in for the password prompt. Returning false means cancelled, which the table
        // expresses as an empty password; the counter shows that a wrong password does not lead to
        // a second prompt.
        doc.askStartupPassword = [&](std::u16string& out) {
            ++asked;
            out = c.given;
            return !c.given.empty();
        };
        ASSERT_TRUE(doc.Initialize(u"", false));
        EXPECT_EQ(asked, 1) << c.name;
        EXPECT_TRUE(doc.damaged.Empty()) << c.name << ": a protected file is not a damaged one";
        EXPECT_TRUE(fs::exists(fs::path(standard))) << c.name;
        if (c.noticeMs >= 0) {
            EXPECT_EQ(doc.options.noticeMs, c.noticeMs) << c.name;
            EXPECT_EQ(doc.human.handle, u"花子") << c.name;
        } else {
            EXPECT_NE(doc.human.handle, u"花子") << c.name;
        }
        OptionRecord back;
        CPlayerHuman backHuman;
        // Reads the file back without a password. That succeeds after the right password was
        // given, because start-up has then stored the file unprotected, and must fail after the
        // other two cases, where the file was left as it was.
        EXPECT_EQ(ReadOptionFile(standard, u"", u"", back, backHuman) == 1, c.opensWithoutPassword) << c.name;
    }
}

TEST_F(DocumentTest, ADamagedOptionFileLeavesTheLiveOptionsAlone) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    doc.options.noticeMs = 4321;
    doc.human.handle = u"花子";
    // The header names the option kind correctly, so the file gets as far as the option import and
    // fails there on its short body. A wrong header would end earlier, as a file of no known kind.
    docfile::ByteWriter w;
    w.Magic("ZK_Option___100");
    w.Zeros(10); // far too short for an option record
    const std::u16string path = (root / "dropped.zko").u16string();
    ASSERT_TRUE(docfile::WriteDataFilePayload(path, w.Data(), 0x100000, nullptr, false));
    frame.answers.push_back(BoxAnswer::Yes);
    // True means the file was recognised and dealt with, not that it was loaded; the failed load
    // shows in the warning. A file of no known kind gives false instead.
    EXPECT_TRUE(doc.OpenFileByType(path, frame));
    EXPECT_EQ(doc.options.noticeMs, 4321);
    EXPECT_EQ(doc.human.handle, u"花子");
    ASSERT_EQ(frame.warnings.size(), 1u);
    EXPECT_EQ(frame.warnings[0], u"問題が発生したため読み込みを中止しました");
}

TEST_F(DocumentTest, ADamagedDatabaseNeverReplacesTheLiveOne) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    // The address is kept to tell whether the object was exchanged. It is compared later but not
    // followed, so it does no harm if the object were gone.
    const CGameDatabase* live = doc.database.get();
    docfile::ByteWriter w;
    w.Magic("ZK_Base_____100");
    w.Zeros(7);
    const std::u16string path = (root / "dropped.zkd").u16string();
    ASSERT_TRUE(docfile::WriteDataFilePayload(path, w.Data(), 0x100000, nullptr, false));
    frame.answers.push_back(BoxAnswer::Yes);
    EXPECT_TRUE(doc.OpenFileByType(path, frame));
    EXPECT_EQ(doc.database.get(), live);
    EXPECT_EQ(frame.warnings.size(), 1u);
    EXPECT_FALSE(fs::exists(fs::path(doc.Path(DATAPATH_ENGINE, 4)))) << "nothing installed";
}

TEST_F(DocumentTest, AFileOfNoKnownKindIsNotTaken) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    const fs::path text = root / "note.txt";
    { std::ofstream(text) << "hello, this is no data file"; }
    EXPECT_FALSE(doc.OpenFileByType(text.u16string(), frame));
    GameDriver driver(board, panel, frame, engine, doc.options);
    EXPECT_FALSE(doc.OpenGameFile(text.u16string(), driver, frame));
}

// A database file of the given number of games, protected when a password is given.
void WriteDatabase(const fs::path& file, int games, const char16_t* password) {
    CGameDatabase db;
    // Games take these first moves in turn, so up to four games differ from one another; a fifth
    // would start like the first again. The bit 0x80 added below marks the move as black's.
    const uint8_t openings[] = {37, 19, 26, 44}; // F5, D3, C4, E6
    for (int i = 0; i < games; ++i) {
        MoveList moves;
        for (auto& m : moves.move) m = kMoveListEnd;
        moves[0] = static_cast<uint8_t>(openings[i % 4] | 0x80);
        // A failed ASSERT returns from this helper only. The calling test runs on, although the
        // failure is still recorded against it.
        ASSERT_EQ(db.AddGameFromMoves(i, "a", "b", nullptr, COLOR_BLACK, moves, "r"), 1);
    }
    fs::create_directories(file.parent_path());
    ASSERT_EQ(db.Save(file.u16string().c_str(), password, nullptr, 0, 0, nullptr), 1);
}

// Reads in binary mode so that the comparison covers every byte as stored. A file that cannot be
// opened gives an empty string.
std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The installed database holds one game; the imported file three.
class DatabaseImportTest : public DocumentTest {
protected:
    // The database must be on disk before Initialize, which loads it from there. Its bytes are
    // kept so that a test can tell whether an import has written over the file.
    void SetUp() override {
        installed = fs::path(paths.GetDataPath(DATAPATH_ENGINE, 4));
        conditions = fs::path(paths.GetDataPath(DATAPATH_ENGINE, 7));
        WriteDatabase(installed, 1, nullptr);
        installedBytes = FileBytes(installed);
        ASSERT_TRUE(doc.Initialize(u"", false));
        ASSERT_EQ(doc.database->GameCount(), 1);
    }

    // The base fixture is complete before this member is made, so paths is ready for it. The
    // document itself reads no database until Initialize runs in SetUp.
    GameDocument doc{paths};
    fs::path installed, conditions;
    std::string installedBytes;
    const std::u16string caption = u"データベースの読み込み";
};

TEST_F(DatabaseImportTest, AProtectedDatabaseAsksForItsPasswordAndIsUsedWithoutBeingInstalled) {
    struct Case {
        const char* name;
        std::u16string given; // empty: the user cancels the question
        bool taken;
    };
    // The order matters: the two refused cases must leave the one installed game live, while the
    // accepted one replaces it with three for the rest of the test.
    for (const Case& c : {Case{"wrong password", u"guess", false}, Case{"cancelled", u"", false},
                          Case{"right password", u"secret", true}}) {
        const fs::path file = root / "protected.zkd";
        WriteDatabase(file, 3, u"secret");
        // A new frame in each round, so the count of password questions and the list of warnings
        // start at zero.
        FakeFrame asked;
        asked.password = c.given;
        EXPECT_EQ(doc.ImportDatabaseFile(file.u16string(), asked, caption), c.taken) << c.name;
        EXPECT_EQ(asked.passwordAsks, 1) << c.name;
        EXPECT_EQ(doc.database->GameCount(), c.taken ? 3 : 1) << c.name;
        // The document knows whether its live database is the installed one. After a protected
        // file has been taken it is not, and that decides where later changes are saved.
        EXPECT_EQ(doc.DatabaseInstalled(), !c.taken) << c.name;
        if (c.taken)
            EXPECT_TRUE(asked.warnings.empty()) << c.name;
        else
            EXPECT_EQ(asked.warnings, std::vector<std::u16string>{u"問題が発生したため読み込みを中止しました"})
                << c.name;
        EXPECT_EQ(FileBytes(installed), installedBytes) << c.name << ": the installed database stays";
        EXPECT_FALSE(fs::exists(conditions)) << c.name;
        if (!c.taken) continue; // the right password comes last
        // Its changes never go over the installed file: the exit save keeps them in
        // the file it was opened from, still protected.
        MoveList moves;
        for (auto& m : moves.move) m = kMoveListEnd;
        moves[0] = static_cast<uint8_t>(37 | 0x80); // F5 F6
        moves[1] = 45;
        // Adds a fourth game to the three loaded ones. The change mark is set by hand below, and
        // the exit save is expected to clear it once the file is written.
        ASSERT_EQ(doc.database->AddGameFromMoves(9, "c", "d", nullptr, COLOR_BLACK, moves, "r"), 1);
        doc.database->Modified = 1;
        // Called without a driver: there is no game to save here, just the document's own data.
        doc.SaveStateOnExit(nullptr, asked);
        EXPECT_EQ(FileBytes(installed), installedBytes) << "the exit save leaves the installed database alone";
        EXPECT_EQ(doc.database->Modified, 0);
        CGameDatabase reread;
        // Two loads prove two things: the one without a password must fail, so the save kept the
        // protection, and the one with it must find 3 + 1 = 4 games.
        EXPECT_NE(reread.Load(file.u16string().c_str(), nullptr, nullptr, 0, 0, nullptr, 1), 1)
            << "the file stays protected";
        ASSERT_EQ(reread.Load(file.u16string().c_str(), u"secret", nullptr, 0, 0, nullptr, 1), 1);
        EXPECT_EQ(reread.GameCount(), 4) << "the game added during the run is kept";
    }
}

TEST_F(DatabaseImportTest, ADroppedDatabaseIsInstalledAndAFailedConditionsSaveIsReportedOnce) {
    struct Case {
        const char* name;
        bool conditionsWritable;
    };
    for (const Case& c : {Case{"conditions saved", true}, Case{"conditions not saved", false}}) {
        fs::remove_all(conditions);
        // A folder with something in it now stands where the conditions file should go, so the
        // file can neither be created nor moved into place. Unlike removed write permissions, this
        // also holds when the tests run with full rights. The remove_all before it clears what the
        // previous round left.
        if (!c.conditionsWritable) fs::create_directories(conditions / "in-the-way");
        const fs::path file = root / "dropped.zkd";
        WriteDatabase(file, 3, nullptr);
        FakeFrame dropped;
        dropped.answers.push_back(BoxAnswer::Yes);
        EXPECT_TRUE(doc.OpenFileByType(file.u16string(), dropped)) << c.name;
        EXPECT_EQ(doc.database->GameCount(), 3) << c.name;
        // The database is installed in both cases. A failed conditions save does not undo it, but
        // it does turn the report from a completion message into a warning.
        EXPECT_EQ(FileBytes(installed), FileBytes(file)) << c.name << ": installed";
        if (c.conditionsWritable) {
            EXPECT_TRUE(dropped.warnings.empty()) << c.name;
            EXPECT_EQ(dropped.status, u"データベースの読み込み完了") << c.name;
            EXPECT_TRUE(fs::is_regular_file(conditions)) << c.name;
        } else {
            EXPECT_EQ(dropped.warnings, std::vector<std::u16string>{u"問題が発生したため読み込みを中止しました"})
                << c.name;
            EXPECT_TRUE(dropped.status.empty()) << c.name << ": not reported as done";
            FakeFrame menu;
            // Here the return value carries the failure: the direct import gives false for the
            // unsaved conditions, whereas OpenFileByType above gives true because the file was of
            // a known kind.
            EXPECT_FALSE(doc.ImportDatabaseFile(file.u16string(), menu, caption)) << c.name;
            EXPECT_EQ(menu.warnings.size(), 1u) << c.name << ": the menu command hears of it too";
        }
        EXPECT_EQ(dropped.passwordAsks, 0) << c.name;
    }
}

// A protected file does not open without its password, so it does not show its
// kind: a protected game file, like any other protected file, is not taken for a
// game file, and nobody is asked for a password.
TEST_F(DocumentTest, AProtectedFileIsNotTakenForAGameFile) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    GameFileData game;
    {
        CReversiEngine e;
        e.SetStartPosition();
        e.GetCells(game.start);
        game.startSide = COLOR_BLACK;
        // A game holds one record more than it has moves. The first belongs to black, and played
        // is an index into its candidates, so 0 means square 37. The second is the position after
        // that move, with white to play and nothing played yet. Two records therefore load as one
        // move.
        MoveAnalysis first{};
        first.side = COLOR_BLACK;
        first.candidateCount = 1;
        first.squares[0] = 37; // F5
        first.played = 0;
        MoveAnalysis second{};
        second.side = COLOR_WHITE;
        second.played = kNoPlayedCandidate;
        game.records = {first, second};
        game.shownMove = 1;
    }
    const fs::path file = root / "protected.zkg";
    ASSERT_EQ(SaveGameFile(file.u16string().c_str(), u"secret", game), 1);
    FakeFrame asked;
    // The right password lies ready, so a question would have been answered and the file opened.
    // That it stays closed shows that no question was put.
    asked.password = u"secret";
    GameDriver driver(board, panel, asked, engine, doc.options);
    driver.SetPlayers(doc.selectable);
    EXPECT_FALSE(doc.OpenGameFile(file.u16string(), driver, asked));
    EXPECT_EQ(asked.passwordAsks, 0);
    EXPECT_EQ(driver.MovesPlayed(), 0);
    EXPECT_TRUE(asked.warnings.empty());

    // The same file without its password is a game file like any other.
    const fs::path open = root / "open.zkg";
    ASSERT_EQ(SaveGameFile(open.u16string().c_str(), nullptr, game), 1);
    EXPECT_TRUE(doc.OpenGameFile(open.u16string(), driver, asked));
    EXPECT_EQ(driver.MovesPlayed(), 1);
    EXPECT_EQ(asked.status, u"対局を開く完了");
}

TEST_F(DocumentTest, AnImportedProtectedOpeningsFileKeepsItsEditFlag) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    // Both values are run, so a flag that was dropped or forced to a fixed value on import would
    // fail in one of the rounds.
    for (const int32_t editAllowed : {0, 1}) {
        Openings().ClearOpenings();
        MoveList line;
        std::fill(std::begin(line.move), std::end(line.move), kMoveListEnd);
        line[0] = 37 | 0x80;
        ASSERT_EQ(Openings().AddOpening(line, u"虎"), 0);
        const fs::path file = root / ("locked" + std::to_string(editAllowed) + ".zkm");
        ASSERT_EQ(Openings().SaveOpenings(file.u16string().c_str(), u"secret", editAllowed), 1);
        // Emptied after saving, so the opening found later has to come from the file and not from
        // what was left in the table.
        Openings().ClearOpenings();
        FakeFrame asked;
        asked.password = u"secret";
        ASSERT_TRUE(doc.ImportOpeningsFile(file.u16string(), asked, u"定石データの読み込み"));
        // A separate table reads the installed file, so the check covers what was written to disk
        // rather than the live table. Loading and adding report success as 0 here, saving as 1.
        COpeningTable installed;
        ASSERT_EQ(installed.LoadOpenings(doc.Path(DATAPATH_ENGINE, 8).c_str(), nullptr, 0), 0)
            << "installed without its password";
        EXPECT_EQ(installed.EditAllowed(), editAllowed);
        EXPECT_EQ(installed.GetOpeningCount(), 1);
    }
    Openings().ClearOpenings();
}

} // namespace
} // namespace gameplay::test

namespace gameplay::test {
namespace {

// Evaluation files are written into slot 1, the extended slot the imports below
// load into; each test leaves it reset.
class EvalImportTest : public DocumentTest {
protected:
    static constexpr int kSlot = 1;
    // The base constructor has run by now, so the engine is started before the slot is touched.
    // Modules go first, then the profile is reset, and the tables are rebuilt last so that they
    // match the reset profile.
    EvalImportTest() {
        RemoveAllEvalModules(kSlot);
        ResetEvalProfile(kSlot);
        RebuildEvalTables(kSlot);
    }
    // The slot is a global that the fixture does not own. It is put back in the same order, so a
    // module or name loaded here does not reach the next test.
    ~EvalImportTest() override {
        RemoveAllEvalModules(kSlot);
        ResetEvalProfile(kSlot);
        RebuildEvalTables(kSlot);
    }
    // A profile file carrying a script module, and slot 1 marked as the live data.
    std::u16string WriteProfileWithModule() {
        // The live slot serves as the workbench: it is filled, saved to a file and cleared again,
        // and then named "live". After that the name alone tells whether an import has replaced
        // the slot. Whatever the slot held before the call is lost.
        EvalProfile& p = g_EvalProfiles[kSlot];
        SetFieldText(p.header.name, u"imported");
        p.modules[0].kind = EVALMOD_JSCRIPT;
        p.modules[0].scriptText = u"function GetFuncName(n) { return null; }";
        p.moduleCount = 1;
        const std::u16string path = (root / "foreign.zke").u16string();
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a path.
        EXPECT_EQ(SaveEvalProfile(kSlot, path.c_str(), nullptr, 1), 1);
        RemoveAllEvalModules(kSlot);
        ResetEvalProfile(kSlot);
        RebuildEvalTables(kSlot);
        SetFieldText(g_EvalProfiles[kSlot].header.name, u"live");
        return path;
    }
    std::u16string SlotName() const { return g_EvalProfiles[kSlot].header.name; }
};

TEST_F(EvalImportTest, ExecutableModulesAreRefusedBeforeTheLiveSlotChanges) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    const std::u16string path = WriteProfileWithModule();
    int stops = 0;
    // Counts the calls of the hook that lets searches be stopped before the engine's data changes.
    // It must stay at 0 here, as the refusal comes before the data is touched.
    doc.beforeEngineDataChange = [&stops] { ++stops; };
    // The slot the fake frame gives when the import asks where the data should go.
    frame.slot = kSlot;
    frame.answers = {BoxAnswer::Yes, BoxAnswer::No}; // discard the data: yes; trust the code: no
    EXPECT_TRUE(doc.OpenFileByType(path, frame));
    ASSERT_EQ(frame.questions.size(), 2u);
    EXPECT_NE(frame.questions[1].find(u"実行コード"), std::u16string::npos);
    EXPECT_EQ(SlotName(), u"live") << "the live slot was never touched";
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(frame.warnings.size(), 1u);
    EXPECT_FALSE(fs::exists(fs::path(doc.Path(DATAPATH_ENGINE, 3))));
}

TEST_F(EvalImportTest, ImportQuestionsWarnOrAskAndEnterAnswersNo) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    frame.slot = kSlot;
    // Collects three kinds of question in one frame: the evaluation import asks about discarding
    // the data and about the code in the file, and the second import of the same player meets the
    // name that the first one brought in.
    frame.answers = {BoxAnswer::Yes, BoxAnswer::No};
    doc.OpenFileByType(WriteProfileWithModule(), frame);
    CPlayerComp p;
    p.SetDefaults();
    p.handle = u"同じ名前";
    p.filePath = (root / "same.zkp").u16string();
    ASSERT_EQ(p.WriteFile(nullptr), 0);
    ASSERT_TRUE(doc.ImportPlayerFile(p.filePath, frame, u"プレイヤーの読み込み"));
    frame.answers = {BoxAnswer::No};
    doc.ImportPlayerFile(p.filePath, frame, u"プレイヤーの読み込み");

    const struct {
        const char* name;
        std::u16string_view text;
        BoxIcon icon;
    } rows[] = {{"the data is discarded", u"現在のデータは破棄されます", BoxIcon::Warning},
                {"the file holds code", u"実行コード", BoxIcon::Warning},
                {"a player of the same name", u"同名プレイヤー", BoxIcon::Question}};
    // Questions and styles are two lists with the same index, so they must be equally long before
    // a question's place is used to look up its style.
    ASSERT_EQ(frame.styles.size(), frame.questions.size());
    for (const auto& r : rows) {
        size_t i = 0;
        while (i < frame.questions.size() && frame.questions[i].find(r.text) == std::u16string::npos) ++i;
        // The search stops at the size of the list when no question holds the text. This check
        // ends the test there, before that index is used on the styles.
        ASSERT_LT(i, frame.questions.size()) << r.name;
        EXPECT_EQ(frame.styles[i].icon, r.icon) << r.name;
        EXPECT_TRUE(frame.styles[i].defaultNo) << r.name;
    }
}

// The same file as in the refused case, but with the second question answered Yes. Now the slot
// takes the name from the file, the stop hook runs once and the evaluation file is installed.
TEST_F(EvalImportTest, TrustedModulesAreLoadedAndInstalled) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    const std::u16string path = WriteProfileWithModule();
    int stops = 0;
    doc.beforeEngineDataChange = [&stops] { ++stops; };
    frame.slot = kSlot;
    frame.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
    EXPECT_TRUE(doc.OpenFileByType(path, frame));
    EXPECT_EQ(SlotName(), u"imported");
    EXPECT_EQ(g_EvalProfiles[kSlot].moduleCount, 1);
    EXPECT_EQ(stops, 1) << "searches stop before the live data changes";
    EXPECT_TRUE(fs::exists(fs::path(doc.Path(DATAPATH_ENGINE, 3))));
    EXPECT_EQ(frame.status, u"評価データの読み込み完了");
    EXPECT_TRUE(frame.warnings.empty());
}

TEST_F(EvalImportTest, ADamagedEvaluationFileChangesNothing) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    SetFieldText(g_EvalProfiles[kSlot].header.name, u"live");
    // The header is that of an evaluation file, so the import begins and asks its first question.
    // The body is cut short, and the load has to fail without leaving a half-read profile in the
    // slot.
    docfile::ByteWriter w;
    w.Magic("ZK_Engine___103");
    w.Zeros(9);
    const std::u16string path = (root / "cut.zke").u16string();
    ASSERT_TRUE(docfile::WriteDataFilePayload(path, w.Data(), 0x100000, nullptr, false));
    frame.slot = kSlot;
    frame.answers = {BoxAnswer::Yes};
    EXPECT_TRUE(doc.OpenFileByType(path, frame));
    EXPECT_EQ(SlotName(), u"live");
    EXPECT_EQ(frame.warnings.size(), 1u);
}

// An ended game goes into the database; into the history only when one side is
// the user and the other is not.
TEST_F(DocumentTest, AnEndedGameGoesIntoTheDatabaseAndTheUsersOwnIntoTheHistory) {
    struct Row {
        const char* name;
        bool humanBlack; // else two computers
    };
    for (const Row& row : {Row{"the user against the computer", true}, Row{"two computers", false}}) {
        SCOPED_TRACE(row.name);
        // The document and the driver are new for each row, while the board, panel, frame and stub
        // engine belong to the fixture and serve both. Requests left over from the first row are
        // therefore aborted before the next driver is made.
        GameDocument doc(paths);
        ASSERT_TRUE(doc.Initialize(u"", false));
        doc.autoDatabase = true;
        CPlayerComp computer, other;
        for (CPlayerComp* p : {&computer, &other}) p->SetDefaults();
        computer.handle = u"CPU";
        other.handle = u"CPU2";
        doc.options.visualSwitches[9] = 0;
        doc.options.visualSwitches[5] = 0;
        doc.options.autoSingleMove = 0;
        engine.AbortAll();
        GameDriver driver(board, panel, frame, engine, doc.options);
        // The cast gives the two branches a common type; a pointer to the human and one to a
        // computer do not convert to each other. The list order gives the numbers that
        // SelectPlayers uses, so 0 is black's player in both rows.
        driver.SetPlayers({row.humanBlack ? static_cast<CPlayer*>(&doc.human) : &other, &computer, &doc.neutral});
        // The driver decides whether the game belongs in the history and passes that on; the
        // document does the storing. The hook must be set before the game starts, since the one
        // move ends it.
        driver.onGameEnded = [&](const std::u16string& b, const std::u16string& w, const std::u16string& remark,
                                 bool intoHistory) { doc.RegisterEndedGame(driver, b, w, remark, intoHistory, frame); };
        // A one-move ending from a position of its own: black takes C1, by a click
        // or as the computer's move after its mark has blinked.
        const BoardCells cells = OneMoveEnding();
        driver.SelectPlayers(0, 1);
        driver.SetupGame(&cells, COLOR_BLACK);
        driver.StartGame();
        // The limit of 200 rounds at 100 ms gives the game 20 seconds of fake time. A game that
        // gets stuck then fails at the check below instead of hanging the test run.
        for (int round = 0; round < 200 && driver.Series().games == 0; ++round) {
            if (!engine.requests.empty()) engine.Answer({{2, 32000}}, 60);
            ui::ProcessUntilIdle();
            // This is reached in the first row alone. With two computers the move comes from the
            // engine's answer, and advancing the clock lets the driver's timers carry it out.
            if (driver.GetPlayState() == PLAY_HUMAN) driver.OnBoardClick(2);
            clock.Advance(100);
            ui::ProcessUntilIdle();
        }
        ASSERT_EQ(driver.Series().games, 1);
        EXPECT_EQ(doc.database->GameCount(), 1);
        EXPECT_EQ(doc.database->Modified, 1) << "written at exit, not at once";
        EXPECT_TRUE(frame.warnings.empty());
        if (!row.humanBlack) {
            EXPECT_TRUE(doc.history.entries.empty()) << "neither side is the user";
            continue;
        }
        ASSERT_EQ(doc.history.entries.size(), 1u);
        EXPECT_GT(doc.history.entries[0].result, 0) << "the human won";

        // The same game, played out in another program and finished through the
        // desktop link: into the database only, the history stays the user's own.
        struct QuietLink final : IDesktopLink {
            int Mode() const override { return LINK_ENGINE; }
            void EnterMove(int, int) override {}
            void RequestPass() override {}
            void GameOver() override {}
            void StartGame() override {}
            void NextGame() override {}
        } link;
        driver.DesktopLink().Attach(&link);
        // The names of the two sides as the other program gives them, followed by the winner.
        // Nothing is played again: the ended game still on the driver is registered a second time,
        // so the database goes from 1 to 2 while the history stays at 1.
        const LinkResultInfo info{u"Engine", u"Other", u"Engine"};
        driver.DesktopLink().OnLinkEvent(LINK_GAME_FINISHED, 0, &info);
        // The link is declared after the driver and is destroyed before it, so it is detached
        // while it still exists.
        driver.DesktopLink().Attach(nullptr);
        EXPECT_EQ(doc.database->GameCount(), 2);
        EXPECT_EQ(doc.history.entries.size(), 1u);
    }
}

// With new games starting from the registered game, the next game of a series
// starts there too.
TEST_F(DocumentTest, TheNextGameOfASeriesStartsFromTheRegisteredStart) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    doc.options.visualSwitches[9] = 0;
    doc.options.visualSwitches[5] = 0;
    doc.options.autoSingleMove = 0;
    // With three games in the series, the end of the first leads on to a second without anyone
    // starting it.
    doc.options.seriesOn = 1;
    doc.options.seriesGames = 3;
    doc.options.seriesFlags = 0; // no question between the games
    GameDriver driver(board, panel, frame, engine, doc.options);
    driver.SetPlayers({&doc.human, &doc.neutral});
    // The driver calls this hook when it sets up a new game, and the start mode chosen in the
    // document decides the position. The test relies on it twice: for NewGame and for the step
    // from the first to the second game.
    driver.onNewGameStart = [&](bool) { return SetUpNewGameByMode(doc, driver); };
    const BoardCells registered = OneMoveEnding();
    // The position is set up on the driver just to have GetGameState fill a complete game record
    // from it. That record is saved as the registered start before the mode that reads it is
    // switched on.
    driver.SetupGame(&registered, COLOR_BLACK);
    GameFileData file;
    driver.GetGameState(file);
    fs::create_directories(fs::path(doc.Path(DATAPATH_SETUP, 8)).parent_path());
    ASSERT_EQ(SaveGameFile(doc.Path(DATAPATH_SETUP, 8).c_str(), nullptr, file), 1);
    // The bit is added to the word, so the other choices stored there keep their values.
    doc.choices.start.word |= START_REGISTERED;

    driver.SelectPlayers(0, 0);
    driver.NewGame();
    EXPECT_EQ(board.cells, registered) << "a new game";
    driver.StartGame();
    engine.Answer({{2, 32000}}, 60);
    ui::ProcessUntilIdle();
    // C1 is the only move of this position, so the click ends the first game. Running the queue
    // afterwards lets the series go on; zero moves played with the registered cells on the board
    // then means the second game has been set up.
    driver.OnBoardClick(2);
    ui::ProcessUntilIdle();
    ASSERT_EQ(driver.Series().games, 1);
    EXPECT_EQ(driver.MovesPlayed(), 0);
    EXPECT_EQ(board.cells, registered) << "the series' second game";
}

// A win is turned away when three things meet: the restriction is on, the winner is a computer,
// and it did not use both extended data. With evaluation 1 and book 0 it is refused, with 1 and 1
// it is taken. A draw has no winner and is passed as null, which the restriction lets through.
TEST(BookRegistration, AComputersWinIsTakenUnderTheRestrictionOnlyOnBothExtendedData) {
    struct Row {
        const char* name;
        bool restricted;
        int winner; // 0 draw, 1 the human, 2 the computer
        int evalData, bookData;
        bool taken;
    };
    const Row rows[] = {
        {"no restriction", false, 2, 0, 0, true},
        {"a draw", true, 0, 0, 0, true},
        {"the human's win", true, 1, 0, 0, true},
        {"basic data", true, 2, 0, 0, false},
        {"extended evaluation only", true, 2, 1, 0, false},
        {"extended book only", true, 2, 0, 1, false},
        {"both extended", true, 2, 1, 1, true},
    };
    CPlayerHuman human;
    CPlayerComp computer;
    computer.SetDefaults();
    for (const Row& row : rows) {
        computer.evalData = row.evalData;
        computer.bookData = row.bookData;
        const CPlayer* winner = row.winner == 1   ? static_cast<const CPlayer*>(&human)
                                : row.winner == 2 ? static_cast<const CPlayer*>(&computer)
                                                  : nullptr;
        EXPECT_EQ(GameDocument::BookTakesWinOf(winner, row.restricted), row.taken) << row.name;
    }
}

TEST_F(DocumentTest, PlayersAreReadFromThePlayerFolderInNameOrder) {
    GameDocument doc(paths);
    const fs::path folder(paths.GetDataPath(DATAPATH_PLAYERS, 0));
    fs::create_directories(folder);
    // Written in reverse order on purpose of the check: a folder listing has no promised order, so
    // the document has to sort. Character 11 of the name is its last digit, which turns
    // PlayerData07.zkp into the handle CPU7.
    for (const char* name : {"PlayerData07.zkp", "PlayerData02.zkp"}) {
        CPlayerComp p;
        p.SetDefaults();
        p.handle = std::u16string(u"CPU") + char16_t(name[11]);
        p.filePath = (folder / name).u16string();
        ASSERT_EQ(p.WriteFile(nullptr), 0);
    }
    { std::ofstream(folder / "PlayerData03.zkp") << "not a player"; }
    { std::ofstream(folder / "Other.zkp") << "ignored"; }
    ASSERT_TRUE(doc.Initialize(u"", false));
    ASSERT_EQ(doc.computers.size(), 2u) << "an unreadable file is skipped";
    EXPECT_EQ(doc.computers[0]->handle, u"CPU2");
    EXPECT_EQ(doc.computers[1]->handle, u"CPU7");
    // The human, two computers and the neutral entry at the end make four.
    ASSERT_EQ(doc.selectable.size(), 4u);
    EXPECT_EQ(doc.selectable.back()->kind, PLAYER_NEUTRAL);
}

TEST_F(DocumentTest, ADroppedPlayerIsAddedAndASameNamedOneReplacedOnlyWhenAgreed) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    CPlayerComp p;
    p.SetDefaults();
    p.handle = u"強い人";
    p.filePath = (root / "dropped.zkp").u16string();
    ASSERT_EQ(p.WriteFile(nullptr), 0);

    int changes = 0;
    doc.onPlayersChanged = [&] { ++changes; };

    // No answer is queued, because a name that is not in the list yet needs no question. The file
    // is copied into the player folder, and the player's path then points to that copy and no
    // longer to the dropped file.
    EXPECT_TRUE(doc.OpenFileByType(p.filePath, frame));
    ASSERT_EQ(doc.computers.size(), 1u);
    EXPECT_EQ(doc.selectable.size(), 3u);
    EXPECT_EQ(frame.infos.back(), u"プレイヤー「強い人」が追加されました");
    EXPECT_EQ(changes, 1) << "the view is told of the added player";
    const std::u16string installed = doc.computers[0]->filePath;
    EXPECT_TRUE(fs::exists(fs::path(installed)));
    EXPECT_NE(installed, p.filePath);
    // The view's lists and the board hold the player by its address.
    const CPlayerComp* held = doc.computers[0].get();

    frame.answers.push_back(BoxAnswer::No);
    // Declining counts as a failed import here: the result is false, a warning is shown and the
    // view is not told of any change.
    EXPECT_FALSE(doc.ImportPlayerFile(p.filePath, frame, u"プレイヤーの読み込み"));
    EXPECT_EQ(doc.computers.size(), 1u);
    EXPECT_EQ(frame.warnings.size(), 1u);
    EXPECT_EQ(changes, 1);

    // The same file is written again with another level, so the name still matches and the new
    // level shows whether the settings were really taken over.
    p.level = 3;
    ASSERT_EQ(p.WriteFile(nullptr), 0);
    frame.answers.push_back(BoxAnswer::Yes);
    EXPECT_TRUE(doc.ImportPlayerFile(p.filePath, frame, u"プレイヤーの読み込み"));
    ASSERT_EQ(doc.computers.size(), 1u);
    EXPECT_EQ(doc.computers[0]->filePath, installed) << "replaced in place";
    EXPECT_EQ(frame.infos.back(), u"プレイヤー「強い人」が変更されました");
    EXPECT_EQ(doc.computers[0].get(), held) << "a pointer the view holds stays valid";
    EXPECT_EQ(held->level, 3) << "and shows the new file's settings";
    EXPECT_EQ(doc.selectable[1], held);
    EXPECT_EQ(changes, 2);
}

TEST_F(DocumentTest, ThePlayerMadeUpWithoutAFileIsReplacedUnderANewPlayerFile) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    // As the program does when the player folder holds none.
    auto made = std::make_unique<CPlayerComp>();
    made->SetDefaults();
    made->handle = u"コンピュータ";
    const CPlayerComp* held = made.get();
    // Moving the unique_ptr changes the owner, not the object's address, so the pointer taken
    // before stays valid. The player has no file path yet, and the selectable list is rebuilt
    // afterwards so that it includes the new entry.
    doc.computers.push_back(std::move(made));
    doc.ResetPlayerList();

    CPlayerComp p;
    p.SetDefaults();
    p.handle = u"コンピュータ";
    p.level = 2;
    p.filePath = (root / "dropped.zkp").u16string();
    ASSERT_EQ(p.WriteFile(nullptr), 0);
    frame.answers.push_back(BoxAnswer::Yes);
    EXPECT_TRUE(doc.ImportPlayerFile(p.filePath, frame, u"プレイヤーの読み込み"));
    EXPECT_TRUE(frame.warnings.empty());
    ASSERT_EQ(doc.computers.size(), 1u);
    EXPECT_EQ(doc.computers[0].get(), held);
    EXPECT_EQ(held->level, 2);
    // The player had no file to write over, so the import must give it a path in the player
    // folder. Without one the replacement would be lost at the next start.
    EXPECT_EQ(fs::path(held->filePath).parent_path(), fs::path(paths.GetDataPath(DATAPATH_PLAYERS, 0)).parent_path());
    EXPECT_TRUE(fs::exists(fs::path(held->filePath))) << "the next start reads it";
}

TEST_F(DocumentTest, ADroppedDesignIsTakenAndTheViewToldOnlyOnSuccess) {
    GameDocument doc(paths);
    ASSERT_TRUE(doc.Initialize(u"", false));
    int applied = 0;
    doc.onDesignLoaded = [&] { ++applied; };

    ThemeRecord dropped;
    DefaultThemeRecord(dropped, 0);
    // A mark that shows which design is live: it must appear after the good file and still be
    // there after the damaged one.
    dropped.board[9] = 0x123456;
    const std::u16string good = (root / "dropped.zkt").u16string();
    ASSERT_EQ(SaveThemeFile(good, nullptr, dropped), 1);
    frame.answers.push_back(BoxAnswer::Yes);
    EXPECT_TRUE(doc.OpenFileByType(good, frame));
    EXPECT_EQ(doc.design.board[9], 0x123456);
    EXPECT_EQ(applied, 1) << "the view draws with the new design";
    EXPECT_EQ(frame.status, u"デザインの読み込み完了");

    docfile::ByteWriter w;
    w.Magic("ZK_Theme____100");
    w.Zeros(10); // far too short for a design record
    const std::u16string damaged = (root / "damaged.zkt").u16string();
    ASSERT_TRUE(docfile::WriteDataFilePayload(damaged, w.Data(), 0x100000, nullptr, false));
    frame.answers.push_back(BoxAnswer::Yes);
    EXPECT_TRUE(doc.OpenFileByType(damaged, frame));
    EXPECT_EQ(doc.design.board[9], 0x123456);
    EXPECT_EQ(applied, 1);
    ASSERT_EQ(frame.warnings.size(), 1u);

    // The good file again, so the refusal is due to the answer alone. The result is still true, as
    // the file was recognised, but the hook is not called a second time.
    frame.answers.push_back(BoxAnswer::No);
    EXPECT_TRUE(doc.OpenFileByType(good, frame));
    EXPECT_EQ(applied, 1) << "answering No takes nothing";
}

} // namespace
} // namespace gameplay::test
