#include "game/document/DataPaths.h"

#include "SettingsTestSupport.h"
#include "game/document/DocumentFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A program folder with a Resource tree, and XDG folders, all inside one temporary
// folder.
struct Tree {
    settingstest::TempFolder tmp;
    DataFolders folders;
    Tree() {
        folders = DataPaths::FoldersUnder(tmp.File("prog"), tmp.File("docs"), tmp.File("config"), tmp.File("share"));
        std::filesystem::create_directories(folders.resource + "Design");
        std::filesystem::create_directories(folders.resource + "Html/ZKData");
        std::filesystem::create_directories(folders.resource + "ReversiEngine");
    }
    void Touch(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        settingstest::WriteBytes(path, {1});
    }
    std::string Native(const std::u16string& p) { return platform::Utf16ToUtf8(p); }
};

} // namespace

TEST(DataPaths, RowsResolveUnderTheirFolders) {
    Tree t;
    t.Touch(t.folders.resource + "Design/Sound1.dat");
    t.Touch(t.folders.resource + "Design/Sound2.dat");
    t.Touch(t.folders.resource + "Design/CompFace1.dat");
    DataPaths paths(t.folders);
    const std::string& cfg = t.folders.config;
    const std::string& data = t.folders.data;
    const std::string& res = t.folders.resource;
    struct Row {
        const char* name;
        int row, column;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"design", 0, 0, cfg + "Setup/Design.zkt"},
        {"options", 0, 1, cfg + "Setup/Option.zko"},
        {"one past the last column", 0, 12, cfg + "Setup/Option.zko"},
        {"negative column", 0, -1, cfg + "Setup/Option.zko"},
        {"reserved column", 0, 3, ""},
        {"help file", 0, 4, res + "Setup/Kestrivandole.chm"},
        {"local settings", 0, 6, cfg + "Setup/LocalProp.zkl"},
        {"history", 0, 9, cfg + "Setup/GameHistory.zky"},
        {"book", 1, 0, data + "ReversiEngine/Book0.zkb"},
        {"worker order", 1, 10, data + "ReversiEngine/WorkerStat.zkw"},
        {"player folder", 2, 0, data + "Player/"},
        {"module folder", 3, 0, data + "ReversiEngine/Module/"},
        {"boot sound memory file", 4, 0, "|Boot.dat"},
        {"sound variant 2", 4, 2, res + "Design/Sound2.dat"},
        {"sound variant 3 missing", 4, 3, res + "Design/Sound1.dat"},
        {"bad sound memory file", 15, 0, "|Bad.dat"},
        {"background memory file", 22, 0, "|Back.dat"},
        {"computer face", 24, 1, res + "Design/CompFace1.dat"},
        {"face work file", 25, 0, "|Work.dat"},
        {"html template", 26, 14, res + "Html/game1.html"},
        {"database copy", 26, 13, cfg + "Setup/database.zkd"},
        {"applet", 27, 0, res + "Applet/zkapplet.jar"},
        {"edit work picture", 28, 0, cfg + "Setup/EditWork.bmp"},
        {"audio editor beside the program", 29, 0, t.folders.program + "Sondravelin"},
        {"audio editor of the work files", 28, 2, t.folders.program + "Sondravelin"},
        {"row outside the table", 30, 0, ""},
        {"negative row", -1, 0, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(t.Native(paths.GetDataPath(r.row, r.column)), r.expected) << r.name;
    EXPECT_EQ(paths.GetDataPathCount(4), 3);
    EXPECT_EQ(paths.GetDataPathCount(5), 3) << "every sound row shares the sound variants";
    EXPECT_EQ(paths.GetDataPathCount(16), 1);
    EXPECT_EQ(paths.GetDataPathCount(0), 12);
    EXPECT_EQ(paths.GetDataPathCount(26), 25);
    EXPECT_EQ(t.Native(paths.GetInstallSourcePath(0, 1)), res + "Setup/Option.zko");
    EXPECT_EQ(t.Native(paths.GetDataFileName(9)), "zkstyle.css");
}

TEST(DataPaths, HtmlRowFindsFilesSpelledInAnotherCase) {
    Tree t;
    t.Touch(t.folders.resource + "ReversiEngine/Openings.zkm");
    t.Touch(t.folders.resource + "Setup/Design.zkt");
    DataPaths paths(t.folders);
    EXPECT_EQ(t.Native(paths.GetDataPath(26, 12)), t.folders.resource + "ReversiEngine/Openings.zkm");
    EXPECT_EQ(t.Native(paths.GetDataPath(26, 11)), t.folders.resource + "Setup/Design.zkt");
    EXPECT_EQ(t.Native(paths.GetDataPath(26, 24)), t.folders.resource + "ReversiEngine/book0.zkb")
        << "a missing file keeps the table's spelling";
}

TEST(DataPaths, StandardFoldersFollowXdgAndTheBootFolder) {
    Tree t;
    const char* keep[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"};
    std::string saved[3];
    for (int i = 0; i < 3; ++i) saved[i] = std::getenv(keep[i]) ? std::getenv(keep[i]) : "";
    setenv("XDG_CONFIG_HOME", t.tmp.File("xc").c_str(), 1);
    setenv("XDG_DATA_HOME", t.tmp.File("xd").c_str(), 1);
    setenv("HOME", t.tmp.File("home").c_str(), 1);
    const DataFolders xdg = DataPaths::StandardFolders(false);
    EXPECT_EQ(xdg.config, t.tmp.File("xc") + "/KestrivandolePro/");
    EXPECT_EQ(xdg.data, t.tmp.File("xd") + "/KestrivandolePro/");
    EXPECT_EQ(xdg.documents, t.tmp.File("home") + "/Documents/");
    EXPECT_EQ(xdg.user, t.tmp.File("home") + "/Documents/KestrivandolePro/");
    const DataFolders boot = DataPaths::StandardFolders(true);
    EXPECT_EQ(boot.config, boot.program + "KestrivandolePro/");
    EXPECT_EQ(platform::Utf16ToUtf8(DataPaths(boot).GetDataPath(0, 6)),
              boot.program + "KestrivandolePro/Setup/LocalProp.zkl");
    for (int i = 0; i < 3; ++i) {
        if (saved[i].empty())
            unsetenv(keep[i]);
        else
            setenv(keep[i], saved[i].c_str(), 1);
    }
}

TEST(DataPaths, FreePlayerFileNames) {
    Tree t;
    DataPaths paths(t.folders);
    const std::string folder = t.folders.data + "Player/";
    EXPECT_EQ(t.Native(paths.GetFreePlayerFileName()), folder + "PlayerData00.zkp") << "even without the folder";
    t.Touch(folder + "PlayerData00.zkp");
    t.Touch(folder + "playerdata01.ZKP");
    t.Touch(folder + "PlayerDataXY.zkp");
    t.Touch(folder + "PlayerData03.zkp.bak");
    EXPECT_EQ(t.Native(paths.GetFreePlayerFileName()), folder + "PlayerData02.zkp");
    for (int i = 0; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "PlayerData%02d.zkp", i);
        t.Touch(folder + name);
    }
    EXPECT_TRUE(paths.GetFreePlayerFileName().empty());
}

TEST(DataPaths, InitialFoldersRoundTripAndDamage) {
    Tree t;
    const std::u16string file = t.tmp.Wide("InitDir.zki");
    InitialDirTable dirs;
    dirs.ResetInitialDirs(t.folders);
    EXPECT_EQ(platform::Utf16ToUtf8(dirs.GetInitialDir(0)), t.folders.user + "DataFile/Game");
    EXPECT_EQ(platform::Utf16ToUtf8(dirs.GetInitialDir(23)), t.folders.user + "DataFile/Option");
    EXPECT_EQ(platform::Utf16ToUtf8(dirs.GetInitialDir(24)), t.tmp.File("docs"));
    EXPECT_TRUE(dirs.GetInitialDir(28).empty());
    dirs.SetInitialDir(11, u"/home/u/棋譜/game.sgf");
    EXPECT_EQ(dirs.GetInitialDir(11), u"/home/u/棋譜");
    ASSERT_TRUE(dirs.SaveInitialDirs(file));
    const std::vector<uint8_t> payload = settingstest::ReadPayload(file);
    EXPECT_EQ(settingstest::I32At(payload, 0), 28);

    InitialDirTable back;
    ASSERT_TRUE(back.LoadInitialDirs(file, t.folders));
    for (int k = 0; k < kInitialDirCount; ++k) EXPECT_EQ(back.GetInitialDir(k), dirs.GetInitialDir(k)) << k;

    // A file cut short keeps the entries read before the break and leaves the
    // others empty; only a file that cannot be opened gives the defaults.
    struct Row {
        const char* name;
        std::vector<uint8_t> payload;
        const char16_t* first; // entry 0 afterwards
    };
    auto entry = [](int32_t count, int32_t length, size_t bytes) {
        docfile::ByteWriter w;
        w.I32(count);
        w.I32(length);
        w.Zeros(bytes);
        return w.Data();
    };
    auto secondCut = [] {
        docfile::ByteWriter w;
        w.I32(2);
        w.I32(3);
        w.Bytes("/a", 3);
        w.I32(10);
        w.Zeros(4);
        return w.Data();
    };
    const Row rows[] = {
        {"empty", {}, u""},
        {"too many entries", entry(33, 2, 2), u""},
        {"negative count", entry(-1, 2, 2), u""},
        {"entry too long", entry(1, 273, 273), u""},
        {"entry cut", entry(1, 10, 5), u""},
        {"fewer entries than counted", entry(2, 2, 2), u""},
        {"second entry cut", secondCut(), u"/a"},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(settingstest::WritePlainDataFile(file, r.payload)) << r.name;
        InitialDirTable d;
        d.SetInitialDir(5, u"/x/y");
        EXPECT_FALSE(d.LoadInitialDirs(file, t.folders)) << r.name;
        EXPECT_EQ(d.GetInitialDir(0), std::u16string(r.first)) << r.name;
        for (int k = 1; k < kInitialDirCount; ++k) EXPECT_TRUE(d.GetInitialDir(k).empty()) << r.name << " " << k;
    }
    // A file that is not there: the defaults.
    InitialDirTable missing;
    EXPECT_FALSE(missing.LoadInitialDirs(t.tmp.Wide("NoInitDir.zki"), t.folders));
    EXPECT_EQ(platform::Utf16ToUtf8(missing.GetInitialDir(5)), t.folders.user + "DataFile/Eval");
}

// A file's path gives its folder; a folder handed over as such is kept as it is,
// and nothing empty replaces an entry (it would end the saved table there).
TEST(DataPaths, InitialFoldersKeepAFileFolderOrAFolderAsGiven) {
    struct Row {
        const char* name;
        bool folder; // SetInitialFolder, else SetInitialDir
        const char16_t* given;
        const char16_t* kept;
    };
    const Row rows[] = {
        {"file", false, u"/home/u/data/test.wtb", u"/home/u/data"},
        {"file at the root", false, u"/test.wtb", u"/"},
        {"file without a folder", false, u"test.wtb", u"/before"},
        {"folder", true, u"/home/u/data", u"/home/u/data"},
        {"folder with a separator", true, u"/home/u/data/", u"/home/u/data"},
        {"root", true, u"/", u"/"},
        {"empty folder", true, u"", u"/before"},
    };
    for (const Row& r : rows) {
        InitialDirTable dirs;
        dirs.SetInitialFolder(17, u"/before");
        if (r.folder)
            dirs.SetInitialFolder(17, r.given);
        else
            dirs.SetInitialDir(17, r.given);
        EXPECT_EQ(dirs.GetInitialDir(17), std::u16string(r.kept)) << r.name;
        EXPECT_TRUE(dirs.GetInitialDir(16).empty()) << r.name;
    }
}

TEST(DataPaths, StartRemovesPartialSavesAndNothingElse) {
    Tree t;
    DataPaths paths(t.folders);
    const std::string book = t.Native(paths.GetDataPath(DATAPATH_ENGINE, 0));
    const std::string local = t.Native(paths.GetDataPath(DATAPATH_SETUP, 6));
    const std::string players = t.Native(paths.GetDataPath(DATAPATH_PLAYERS, 0));
    struct Row {
        std::string path;
        bool removed;
    } rows[] = {
        {book + ".AbCdEf~", true},
        {local + ".Xy12Ab~", true},
        {players + "/PlayerData07.zkp.q1W2e3~", true},
        {book, false},
        {local, false},
        {book + ".bak", false},
        {book + ".AbCdEf", false},
        {players + "/Notes.txt.q1W2e3~", false},
    };
    for (const Row& r : rows) t.Touch(r.path);
    EXPECT_EQ(RemoveAbandonedSaves(paths), 3);
    for (const Row& r : rows) EXPECT_EQ(std::filesystem::exists(r.path), !r.removed) << r.path;
}
