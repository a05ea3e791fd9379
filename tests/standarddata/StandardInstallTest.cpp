// The first-run installation of the shipped files into a temporary set of folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/document/StandardData.h"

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
        Write(resource / "Setup/Design.zkt", "design");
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
    EXPECT_EQ(InstallStandardData(paths), 12);
    const fs::path share = folders.data, config = folders.config, user = folders.user;
    struct Case {
        fs::path target;
        const char* text;
    } const cases[] = {
        {share / "ReversiEngine/Eval0.zke", "eval"},
        {share / "ReversiEngine/Book0.zkb", "book"},
        {share / "ReversiEngine/Openings.zkm", "openings"},
        {share / "ReversiEngine/DataBase.zkd", "database"},
        {user / "DataFile/Eval/標準添付データ.zke", "eval"},
        {user / "DataFile/Book/標準添付データ.zkb", "book"},
        {user / "DataFile/Openings/標準添付データ.zkm", "openings"},
        {user / "DataFile/DataBase/標準添付データ.zkd", "database"},
        {config / "Setup/Design.zkt", "design"},
        {user / "DataFile/Design/Night.zkt", "night"},
        {user / "DataFile/Design/Wood.zkt", "wood"},
        {user / "DataFile/Openings/More.zkm", "more"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.target), c.text) << c.target;
    // The standard folders exist, empty ones too.
    for (const char* folder :
         {"Game", "Option", "Design", "Player", "Openings", "Book", "Eval", "DataBase", "ExtFunc", "DllProject"})
        EXPECT_TRUE(fs::is_directory(user / "DataFile" / folder)) << folder;
    EXPECT_FALSE(fs::exists(user / "DataFile/Design/Sub"));
    // A second start finds everything in place.
    EXPECT_EQ(InstallStandardData(paths), 0);
    // No temporary file stays behind.
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_EQ(e.path().string().find(".install-tmp"), std::string::npos) << e.path();
}

TEST_F(StandardInstall, NeverOverwritesTheUsersFilesAndRestoresMissingOnes) {
    const DataPaths paths(folders);
    const fs::path book = fs::path(folders.user) / "DataFile/Book/標準添付データ.zkb";
    const fs::path design = fs::path(folders.config) / "Setup/Design.zkt";
    Write(book, "my own book");
    Write(design, "my design");
    EXPECT_EQ(InstallStandardData(paths), 10);
    EXPECT_EQ(Read(book), "my own book");
    EXPECT_EQ(Read(design), "my design");
    // A standard file the user deleted from the data files comes back at the next
    // start; the engine's files and the design removed after the first start do
    // not; the rest stay.
    fs::remove(book);
    fs::remove(fs::path(folders.data) / "ReversiEngine/Book0.zkb");
    fs::remove(design);
    Write(fs::path(folders.data) / "ReversiEngine/Eval0.zke", "changed");
    EXPECT_EQ(InstallStandardData(paths), 1);
    EXPECT_EQ(Read(book), "book");
    EXPECT_FALSE(fs::exists(fs::path(folders.data) / "ReversiEngine/Book0.zkb"));
    EXPECT_FALSE(fs::exists(design));
    EXPECT_EQ(Read(fs::path(folders.data) / "ReversiEngine/Eval0.zke"), "changed");
}

TEST_F(StandardInstall, MissingSourcesAreSkipped) {
    fs::remove_all(fs::path(folders.resource) / "DataFile");
    fs::remove(fs::path(folders.resource) / "ReversiEngine/DataBase.zkd");
    EXPECT_EQ(InstallStandardData(DataPaths(folders)), 7);
    EXPECT_FALSE(fs::exists(fs::path(folders.data) / "ReversiEngine/DataBase.zkd"));
}

} // namespace
