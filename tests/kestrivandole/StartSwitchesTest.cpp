// The command line of the game program and the installation work its switches
// ask for, on a home folder of the test's own: only the first argument is a
// switch, the solver is set up by argument vector on the first start only, and
// the uninstall switches remove exactly the user's folders.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <fstream>
#include <string>
#include <vector>

#include "Kestrivandole/StartSwitches.h"
#include "game/document/DataPaths.h"
#include "game/document/LocalSettings.h"
#include "platform/base/Path.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

using kestrivandole::CommandLine;
using kestrivandole::StartSwitch;

TEST(StartSwitches, OnlyTheFirstArgumentIsASwitchAndTheFileIsTheFirstOtherArgument) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        StartSwitch startSwitch;
        std::string file;
    };
    const Case cases[] = {
        {"nothing", {}, StartSwitch::None, ""},
        {"file only", {"game.zkg"}, StartSwitch::None, "game.zkg"},
        {"absolute file", {"/home/u/game.zkg"}, StartSwitch::None, "/home/u/game.zkg"},
        {"install", {"/Install"}, StartSwitch::Install, ""},
        {"uninstall", {"/Uninstall"}, StartSwitch::Uninstall, ""},
        {"uninstall data", {"/UninstallData"}, StartSwitch::UninstallData, ""},
        {"boot folder and file", {"/UseBootFolder", "a b.zkg"}, StartSwitch::UseBootFolder, "a b.zkg"},
        {"switch in second place", {"game.zkg", "/UseBootFolder"}, StartSwitch::None, "game.zkg"},
        {"second switch ignored", {"/UseBootFolder", "/Install"}, StartSwitch::UseBootFolder, ""},
        {"case matters", {"/install"}, StartSwitch::None, "/install"},
        {"prefix is not the switch", {"/InstallX"}, StartSwitch::None, "/InstallX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = kestrivandole::ParseCommandLine(c.args);
        EXPECT_EQ(line.startSwitch, c.startSwitch);
        EXPECT_EQ(line.file, c.file);
    }
}

class EndingSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The uninstall works on absolute folders only; a path that came out
        // relative would land in the current folder, which for these tests is
        // a folder of their own that must stay empty.
        previousFolder_ = fs::current_path();
        fs::create_directories(WorkFolder());
        fs::current_path(WorkFolder());
        BeginScriptedTest(clock_);
        starter_ = [this](const std::vector<std::string>& argv) {
            started_.push_back(argv);
            return true;
        };
    }
    void TearDown() override {
        ui::test::SetScriptedModals(false);
        ui::test::ClearModalScript();
        ui::SetClock(nullptr);
        fs::current_path(previousFolder_);
        std::vector<std::string> strays;
        for (const auto& e : fs::recursive_directory_iterator(WorkFolder()))
            strays.push_back(fs::relative(e.path(), WorkFolder()).string());
        EXPECT_TRUE(strays.empty()) << "written into the current folder: " << testing::PrintToString(strays);
    }
    fs::path WorkFolder() const { return home_.Root() / "work"; }
    fs::path Documents() const { return home_.Root() / "Documents/KestrivandolePro"; }
    fs::path Config() const { return home_.Root() / "config/KestrivandolePro"; }
    fs::path Data() const { return home_.Root() / "data/KestrivandolePro"; }
    fs::path Solver() const { return home_.Root() / "config/ZKSOLVER"; }
    void MakeAllFolders() {
        for (const fs::path& p : {Documents(), Config(), Data(), Solver()}) {
            fs::create_directories(p);
            std::ofstream(p / "kept.txt") << "x";
        }
    }
    bool AnyFolderLeft() const {
        for (const fs::path& p : {Documents(), Config(), Data(), Solver()})
            if (fs::exists(p)) return true;
        return false;
    }

    // Files of that name in the trash's folders, each with its record.
    int TrashedFiles(const std::string& name) const {
        const fs::path trash = home_.Root() / "data/Trash";
        int n = 0;
        std::error_code ec;
        for (fs::directory_iterator it(trash / "files", ec), end; !ec && it != end; it.increment(ec))
            if (fs::exists(it->path() / name) &&
                fs::exists(trash / "info" / (it->path().filename().string() + ".trashinfo")))
                ++n;
        return n;
    }

    TempHome home_{"switch"};
    fs::path previousFolder_;
    ui::FakeClock clock_;
    std::vector<std::vector<std::string>> started_;
    kestrivandole::ProgramStarter starter_;
};

TEST_F(EndingSwitchTest, InstallFillsTheDataFoldersAndSetsUpTheSolverOnTheFirstRunOnly) {
    EXPECT_EQ(kestrivandole::RunEndingSwitch(StartSwitch::Install, starter_), 0);
    EXPECT_TRUE(fs::exists(Data() / "ReversiEngine/Eval0.zke"));
    ASSERT_EQ(started_.size(), 1u);
    ASSERT_EQ(started_[0].size(), 2u);
    EXPECT_EQ(fs::path(started_[0][0]).filename(), "ZKSolver");
    EXPECT_EQ(started_[0][1], "/Install");
    // It ends as a run of the program does: the settings and the dialogs' folders written.
    const DataPaths paths(DataPaths::StandardFolders(false));
    LocalPropRecord settings{};
    EXPECT_EQ(LoadLocalProp(paths.GetDataPath(DATAPATH_SETUP, 6), LocalPropScreen{}, settings), 1);
    InitialDirTable dirs;
    EXPECT_TRUE(dirs.LoadInitialDirs(paths.GetDataPath(DATAPATH_SETUP, 5), paths.Folders()));
    EXPECT_FALSE(dirs.GetInitialDir(27).empty());
    EXPECT_TRUE(dirs.GetInitialDir(28).empty());

    // The data is there now: a second install copies what is missing and no more.
    fs::remove(Documents() / "DataFile/Book/標準添付データ.zkb");
    EXPECT_EQ(kestrivandole::RunEndingSwitch(StartSwitch::Install, starter_), 0);
    EXPECT_EQ(started_.size(), 1u);
    EXPECT_TRUE(fs::exists(Documents() / "DataFile/Book/標準添付データ.zkb"));
}

// The settings "/Install" writes have the window of the display the program
// finds: its size at the display's scale, centred in the first screen's work
// area, as a normal first start would make them.
TEST_F(EndingSwitchTest, InstallWritesTheDefaultWindowForTheDisplayAsItIs) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const QRect area = primary->availableGeometry();
    const double scale = primary->logicalDotsPerInch() / 96.0;
    ASSERT_FALSE(area.width() == 1920 && area.height() == 1080 && scale == 1.0)
        << "the test's screen must differ from the one assumed without a display";
    EXPECT_EQ(kestrivandole::RunEndingSwitch(StartSwitch::Install, starter_), 0);
    const DataPaths paths(DataPaths::StandardFolders(false));
    LocalPropRecord settings{};
    ASSERT_EQ(LoadLocalProp(paths.GetDataPath(DATAPATH_SETUP, 6), LocalPropScreen{}, settings), 1);
    const int width = static_cast<int>(722 * scale), height = static_cast<int>(641 * scale);
    EXPECT_EQ(settings.windowWidth, width);
    EXPECT_EQ(settings.windowHeight, height);
    EXPECT_EQ(settings.windowLeft, (area.width() - width) / 2);
    EXPECT_EQ(settings.windowTop, (area.height() - height) / 2);
}

TEST_F(EndingSwitchTest, SwitchesThatLetStartUpGoOnDoNothing) {
    for (StartSwitch s : {StartSwitch::None, StartSwitch::UseBootFolder})
        EXPECT_EQ(kestrivandole::RunEndingSwitch(s, starter_), -1);
    EXPECT_FALSE(AnyFolderLeft());
    EXPECT_TRUE(started_.empty());
}

TEST_F(EndingSwitchTest, UninstallDataRemovesTheUserFoldersOnlyWhenInstalled) {
    // Settings that say "not installed": nothing is deleted, the program still ends.
    MakeAllFolders();
    LocalPropRecord settings{};
    DefaultLocalProp(settings, LocalPropScreen{});
    settings.installed = 0;
    const DataPaths paths(DataPaths::StandardFolders(false));
    fs::create_directories(fs::path(paths.GetNativePath(DATAPATH_SETUP, 6)).parent_path());
    ASSERT_EQ(SaveLocalProp(paths.GetDataPath(DATAPATH_SETUP, 6), settings), 0);
    EXPECT_EQ(kestrivandole::RunEndingSwitch(StartSwitch::UninstallData, starter_), 1);
    EXPECT_TRUE(fs::exists(Documents() / "kept.txt"));
    EXPECT_TRUE(fs::exists(Solver() / "kept.txt"));

    settings.installed = 1;
    ASSERT_EQ(SaveLocalProp(paths.GetDataPath(DATAPATH_SETUP, 6), settings), 0);
    EXPECT_TRUE(fs::exists(Config() / "kept.txt"));
    EXPECT_EQ(kestrivandole::RunEndingSwitch(StartSwitch::UninstallData, starter_), 1);
    EXPECT_FALSE(AnyFolderLeft());
    EXPECT_TRUE(fs::exists(home_.Root())); // nothing above the program's folders
    // Each folder can be had back from the desktop's trash.
    EXPECT_EQ(TrashedFiles("kept.txt"), 4);

    // Without any data root the solver's folder still goes.
    fs::create_directories(Solver());
    EXPECT_EQ(kestrivandole::RunEndingSwitch(StartSwitch::UninstallData, starter_), 1);
    EXPECT_FALSE(fs::exists(Solver()));
    EXPECT_TRUE(started_.empty());
}

TEST_F(EndingSwitchTest, UninstallAsksFirstAndRemovesEverythingOnlyOnYes) {
    MakeAllFolders();
    ui::test::PushModalResult(ui::IDNO);
    EXPECT_EQ(kestrivandole::RunEndingSwitch(StartSwitch::Uninstall, starter_), 1);
    ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::test::ShownMessages()[0].text, u"ソフトウェアのアンインストールを実行しますか？");
    EXPECT_TRUE(fs::exists(Documents() / "kept.txt"));

    ui::test::PushModalResult(ui::IDYES);
    EXPECT_EQ(kestrivandole::RunEndingSwitch(StartSwitch::Uninstall, starter_), 0);
    EXPECT_FALSE(AnyFolderLeft());
    // No uninstall script ships beside the tests: nothing is started.
    EXPECT_TRUE(started_.empty());
}

// Where the trash cannot take a folder, the user is told and decides: No keeps
// it, Yes deletes it.
TEST_F(EndingSwitchTest, UninstallDeletesWithoutTheTrashOnlyWhenTheUserAgrees) {
    // Files where the trash folders would be (the desktop's and the default one).
    for (const char* trash : {"data/Trash", ".local/share/Trash"}) {
        fs::create_directories((home_.Root() / trash).parent_path());
        std::ofstream(home_.Root() / trash) << "a file where the trash would be";
    }
    for (int answer : {ui::IDNO, ui::IDYES}) {
        SCOPED_TRACE(answer);
        MakeAllFolders();
        ui::test::ShownMessages().clear();
        ui::test::PushModalResult(ui::IDYES); // the uninstall question
        for (int i = 0; i < 4; ++i) ui::test::PushModalResult(answer);
        EXPECT_EQ(kestrivandole::RunEndingSwitch(StartSwitch::Uninstall, starter_), 0);
        ASSERT_EQ(ui::test::ShownMessages().size(), 5u);
        EXPECT_NE(ui::test::ShownMessages()[1].text.find(u"ごみ箱に移動できませんでした"), std::u16string::npos);
        EXPECT_EQ(AnyFolderLeft(), answer == ui::IDNO);
        EXPECT_EQ(fs::exists(Documents() / "kept.txt"), answer == ui::IDNO);
    }
}

TEST_F(EndingSwitchTest, UninstallRunsTheShippedScriptByArgumentVector) {
    // A shipped folder of the test's own: the real one is shared with every
    // other test running at the same time.
    DataFolders folders = DataPaths::StandardFolders(false);
    folders.resource = (home_.Root() / "shipped").string() + "/";
    const fs::path script = fs::path(folders.resource) / "Setup/Uninstall.sh";
    fs::create_directories(script.parent_path());
    std::ofstream(script) << "exit 0\n";
    MakeAllFolders();
    kestrivandole::UninstallProgram(folders, starter_);
    EXPECT_FALSE(AnyFolderLeft());
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0], (std::vector<std::string>{"/bin/sh", script.string()}));

    // Without the script only the folders go.
    fs::remove(script);
    kestrivandole::UninstallProgram(folders, starter_);
    EXPECT_EQ(started_.size(), 1u);
}

} // namespace
