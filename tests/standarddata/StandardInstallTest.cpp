// The first-run installation of the shipped files into a temporary set of folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/book/BookExchange.h"
#include "game/book/ReversiBook.h"
#include "game/database/GameDatabase.h"
#include "game/document/StandardData.h"
#include "platform/base/CodePage.h"
#include "shared/engine/ReversiBoard.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class StandardInstall : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("ks-standard-install-" + std::to_string(::getpid()));
        fs::remove_all(root);
        folders = DataPaths::FoldersUnder((root / "program").string(), (root / "Documents").string(),
                                          (root / "config").string(), (root / "share").string());
        // A Resource folder as the program ships it.
        const fs::path resource = folders.resource;
        Write(resource / "ReversiEngine/Eval0.zke", "eval");
        Write(resource / "ReversiEngine/Book0.zkb", "book");
        Write(resource / "ReversiEngine/Openings.zkm", "openings");
        Write(resource / "ReversiEngine/DataBase.zkd", "database");
        Write(resource / "ReversiEngine/Book1.zkb", "extended book");
        Write(resource / "Setup/Design.zkt", "design");
        Write(resource / "Setup/Option.zko", "options");
        Write(resource / "Player/PlayerData00.zkp", "computer 0");
        Write(resource / "Player/PlayerData01.zkp", "computer 1");
        Write(resource / "Player/Other.zkp", "not a shipped player");
        Write(resource / "ZKWorker/EvalData.zke", "worker eval");
        Write(resource / "DataFile/Design/Wood.zkt", "wood");
        Write(resource / "DataFile/Design/Night.zkt", "night");
        Write(resource / "DataFile/Openings/More.zkm", "more");
        Write(resource / "DataFile/Design/Sub/Deeper.zkt", "not copied");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
    DataFolders folders;
};

TEST_F(StandardInstall, CopiesEachFileOnceIntoTheUsersFolders) {
    const DataPaths paths(folders);
    EXPECT_EQ(InstallStandardData(paths), 18);
    const fs::path share = folders.data, config = folders.config, user = folders.user;
    struct Case {
        fs::path target;
        const char* text;
    } const cases[] = {
        {share / "ReversiEngine/Eval0.zke", "eval"},
        {share / "ReversiEngine/Book0.zkb", "book"},
        {share / "ReversiEngine/Book1.zkb", "extended book"},
        {share / "ReversiEngine/Openings.zkm", "openings"},
        {share / "ReversiEngine/DataBase.zkd", "database"},
        {share / "Player/PlayerData00.zkp", "computer 0"},
        {share / "Player/PlayerData01.zkp", "computer 1"},
        {share / "EvalData.zke", "worker eval"},
        {user / "DataFile/Eval/標準添付データ.zke", "eval"},
        {user / "DataFile/Book/標準添付データ.zkb", "book"},
        {user / "DataFile/Openings/標準添付データ.zkm", "openings"},
        {user / "DataFile/DataBase/標準添付データ.zkd", "database"},
        {config / "Setup/Design.zkt", "design"},
        {config / "Setup/Option.zko", "options"},
        {config / "Setup/database.zkd", "database"},
        {user / "DataFile/Design/Night.zkt", "night"},
        {user / "DataFile/Design/Wood.zkt", "wood"},
        {user / "DataFile/Openings/More.zkm", "more"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.target), c.text) << c.target;
    // The standard folders exist, empty ones too.
    for (const char* folder :
         {"Game", "Option", "Design", "Player", "Openings", "Book", "Eval", "DataBase", "ExtFunc", "DllProject"})
        EXPECT_TRUE(fs::is_directory(user / "DataFile" / folder)) << folder;
    for (const fs::path& folder : {share / "ReversiEngine/Module", share / "Player", config / "Setup"})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_FALSE(fs::exists(user / "DataFile/Design/Sub"));
    EXPECT_FALSE(fs::exists(share / "Player/Other.zkp"));
    // A second start finds everything in place.
    EXPECT_EQ(InstallStandardData(paths), 0);
    // No temporary file stays behind.
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_EQ(e.path().string().find(".install-tmp"), std::string::npos) << e.path();
}

TEST_F(StandardInstall, NeverOverwritesTheUsersFilesAndRestoresMissingOnes) {
    const DataPaths paths(folders);
    const fs::path share = folders.data, config = folders.config, user = folders.user;
    const fs::path book = user / "DataFile/Book/標準添付データ.zkb";
    const fs::path design = config / "Setup/Design.zkt";
    const fs::path worker = share / "EvalData.zke";
    Write(book, "my own book");
    Write(design, "my design");
    Write(worker, "my worker eval");
    // Still the first start, though the worker's file made the data folder.
    EXPECT_EQ(InstallStandardData(paths, true), 15);
    EXPECT_EQ(Read(book), "my own book");
    EXPECT_EQ(Read(design), "my design");
    EXPECT_EQ(Read(worker), "my worker eval");
    // What the next start restores: the user's standard files, the worker's files
    // and the two copies of the database the program works with (from that
    // database as it is now). The engine's files, the settings, the players and
    // the shipped designs removed after the first start stay removed, and so do
    // the standard folders no standard file goes into; the rest stay as they are.
    Write(share / "ReversiEngine/DataBase.zkd", "database with my games");
    const fs::path restored[] = {book, worker, user / "DataFile/DataBase/標準添付データ.zkd",
                                 config / "Setup/database.zkd"};
    const fs::path gone[] = {share / "ReversiEngine/Book0.zkb", design, config / "Setup/Option.zko",
                             share / "Player/PlayerData00.zkp", user / "DataFile/Design/Wood.zkt",
                             user / "DataFile/Game",           user / "DataFile/ExtFunc"};
    for (const fs::path& p : restored) fs::remove(p);
    for (const fs::path& p : gone) fs::remove(p);
    // A standard folder removed whole stays removed, its standard file with it.
    fs::remove_all(user / "DataFile/Eval");
    Write(share / "ReversiEngine/Eval0.zke", "changed");
    EXPECT_EQ(InstallStandardData(paths), 4);
    EXPECT_FALSE(fs::exists(user / "DataFile/Eval"));
    EXPECT_EQ(Read(book), "book");
    EXPECT_EQ(Read(worker), "worker eval");
    EXPECT_EQ(Read(user / "DataFile/DataBase/標準添付データ.zkd"), "database with my games");
    EXPECT_EQ(Read(config / "Setup/database.zkd"), "database with my games");
    for (const fs::path& p : gone) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_EQ(Read(share / "ReversiEngine/Eval0.zke"), "changed");
}

TEST_F(StandardInstall, MissingSourcesAreSkipped) {
    fs::remove_all(fs::path(folders.resource) / "DataFile");
    fs::remove_all(fs::path(folders.resource) / "Player");
    fs::remove_all(fs::path(folders.resource) / "ZKWorker");
    fs::remove(fs::path(folders.resource) / "ReversiEngine/DataBase.zkd");
    EXPECT_EQ(InstallStandardData(DataPaths(folders)), 9);
    EXPECT_FALSE(fs::exists(fs::path(folders.data) / "ReversiEngine/DataBase.zkd"));
    EXPECT_FALSE(fs::exists(fs::path(folders.config) / "Setup/database.zkd"));
}

TEST_F(StandardInstall, AFirstStartTheCallerNamesFillsADataFolderMadeBefore) {
    // With everything in one folder the settings folder is the data folder, and
    // start-up makes it before the install runs.
    fs::create_directories(fs::path(folders.data) / "Setup");
    EXPECT_EQ(InstallStandardData(DataPaths(folders), true), 18);
    EXPECT_EQ(Read(fs::path(folders.data) / "ReversiEngine/Eval0.zke"), "eval");
}

// "f5d6c3" as squares ended by 255.
std::vector<uint8_t> InstallLine(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>((text[i] - 'a') + (text[i + 1] - '1') * 8));
    out.push_back(255);
    return out;
}

TEST_F(StandardInstall, TheFirstStartMakesTheDatabaseFromTheInstalledBooksLines) {
    // A small book in place of the shipped one.
    const std::vector<std::string> lines = {"f5d6c3d3c4", "f5d6c5", "f5f6e6f4", "f5f4"};
    CReversiBoard::InitTables();
    InitBooks(nullptr);
    for (const std::string& l : lines) {
        const std::vector<uint8_t> squares = InstallLine(l);
        uint8_t coloured[65];
        ASSERT_TRUE(ReplayAndColourMoves(squares.data(), coloured)) << l;
        AddBookLine(0, 500, coloured, 0);
    }
    const fs::path shippedBook = fs::path(folders.resource) / "ReversiEngine/Book0.zkb";
    ASSERT_EQ(SaveBook(0, platform::Utf8ToUtf16(shippedBook.string()).c_str(), nullptr, 1, nullptr), 1);
    FreeBooks();

    constexpr int32_t kCreated = 1765432100;
    std::vector<std::u16string> built;
    const DataPaths paths(folders);
    const StandardDatabaseBuilder builder = [&](const std::u16string& book, const std::u16string& target) {
        built.push_back(target);
        return BuildStandardDatabase(book.c_str(), target.c_str(), kCreated) != 0;
    };
    EXPECT_EQ(InstallStandardData(paths, true, builder), 18);
    ASSERT_EQ(built.size(), 1u);

    const fs::path database = fs::path(folders.data) / "ReversiEngine/DataBase.zkd";
    CGameDatabase db;
    ASSERT_EQ(db.Load(platform::Utf8ToUtf16(database.string()).c_str(), nullptr, nullptr, 0, 0, nullptr, 1), 1);
    EXPECT_EQ(db.Title, u"Kestrivandole DBData Ver1.5.1");
    EXPECT_EQ(db.InfoTime, kCreated);
    EXPECT_EQ(db.EditAllowed, 1);
    // One game per line of the book, each holding the line's moves from the start.
    ASSERT_EQ(db.GameCount(), static_cast<int32_t>(lines.size()));
    std::vector<std::vector<uint8_t>> games;
    for (int32_t i = 0; i < db.GameCount(); ++i) {
        MoveList moves;
        ASSERT_GT(CGameDatabase::GameRecordToCells(db.Game(i)->Record, nullptr, nullptr, moves), 0);
        std::vector<uint8_t> g;
        for (int k = 0; k < 64 && moves[static_cast<size_t>(k)] != 255; ++k)
            g.push_back(static_cast<uint8_t>(moves[static_cast<size_t>(k)] & 0x7F));
        g.push_back(255);
        games.push_back(g);
    }
    for (const std::string& l : lines)
        EXPECT_NE(std::find(games.begin(), games.end(), InstallLine(l)), games.end()) << l;
    // The copies the program works with are of the database made, not of the shipped file.
    const std::string made = Read(database);
    EXPECT_EQ(Read(fs::path(folders.user) / "DataFile/DataBase/標準添付データ.zkd"), made);
    EXPECT_EQ(Read(fs::path(folders.config) / "Setup/database.zkd"), made);
    // A later start makes nothing again.
    EXPECT_EQ(InstallStandardData(paths, false, builder), 0);
    EXPECT_EQ(built.size(), 1u);
}

} // namespace
