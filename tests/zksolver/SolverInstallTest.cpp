/*
 * Checks installing, uninstalling and the search for evaluation data against a made-up set of
 * folders. The fixture fills a SolverPaths with places inside its test folder and puts the two
 * shipped files where the installer looks for them. InstallSolver then builds the data folder,
 * UninstallSolver takes it down again, and FindEvalData picks the first place that has a file.
 * What these calls share is the paths object, so a test changes the situation by editing its
 * fields or the files below them.
 */
#include "ZKSolver/SolverInstall.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "SolverTestSupport.h"
#include "ZKSolver/SolverOutput.h"

namespace fs = std::filesystem;

namespace {

class SolverInstallTest : public ::testing::Test {
protected:
    // The folder strings end in a slash because file names are simply appended to them. The data
    // folder is named but not created, so installing has to make it.
    void SetUp() override {
        paths.dataFolder = folder.File("config/ZKSOLVER/");
        paths.programFolder = folder.File("program/");
        paths.documentsFolder = folder.File("docs/");
        paths.resourceFolder = paths.programFolder + "Resource/";
        paths.gameDataFolder = folder.File("xdgdata/KestrivandolePro/");
        fs::create_directories(paths.programFolder + "Resource/ZKSOLVER");
        WriteText(paths.programFolder + "Resource/ZKSOLVER/ZKSolver.sh", "#!/bin/sh\n");
        WriteText(paths.programFolder + "Resource/ZKSOLVER/ZKSolver.zks", "F5D6\n");
    }
    TestFolder folder;
    SolverPaths paths;
    SolverOutput out{nullptr};
};

// A first install answers 1. A second one answers 0 and must leave both the configuration and the
// copied file as the user edited them.
TEST_F(SolverInstallTest, InstallCreatesTheFilesAndKeepsEdits) {
    EXPECT_EQ(InstallSolver(paths, out), 1);
    for (const char* name : {"SetEnv.sh", "ZKSolver.conf", "ZKSolver.sh", "ZKSolver.zks"})
        EXPECT_TRUE(fs::exists(paths.dataFolder + name)) << name;
    const std::string setEnv = ReadText(paths.dataFolder + "SetEnv.sh");
    EXPECT_NE(setEnv.find("export ZKDIR=" + ShellQuote(paths.programFolder) + "\n"), std::string::npos);
    EXPECT_NE(setEnv.find("export ZKCNF=\"${XDG_CONFIG_HOME:-$HOME/.config}/ZKSOLVER/ZKSolver.conf\"\n"),
              std::string::npos);
    EXPECT_NE(ReadText(paths.ConfigFile()).find("CachePath: \"" + paths.DefaultCacheFile() + "\"\n"),
              std::string::npos);

    WriteText(paths.ConfigFile(), "edited\n");
    WriteText(paths.dataFolder + "ZKSolver.zks", "mine\n");
    EXPECT_EQ(InstallSolver(paths, out), 0) << "the copy is refused: the file exists";
    EXPECT_EQ(ReadText(paths.ConfigFile()), "edited\n");
    EXPECT_EQ(ReadText(paths.dataFolder + "ZKSolver.zks"), "mine\n");
}

TEST_F(SolverInstallTest, SetEnvQuotesTheProgramFolder) {
    // The program folder changes after SetUp has derived resourceFolder from it, so the shipped
    // files are still found in the old place. The new name holds a quote, a blank and $( ), which
    // a shell would act on if they weren't quoted.
    paths.programFolder = folder.File("it's $(here)/");
    InstallSolver(paths, out);
    const std::string setEnv = ReadText(paths.dataFolder + "SetEnv.sh");
    // Within single quotes a shell takes $(here) literally, but a quote can't be escaped there. So
    // it's written as '\'': close the string, add an escaped quote, open it again.
    EXPECT_NE(setEnv.find("export ZKDIR='" + folder.Path() + "/it'\\''s $(here)/'\n"), std::string::npos) << setEnv;
    // The shell reads the value back unchanged.
    const std::string command = "sh -c '. \"$0\" >/dev/null; printf %s \"$ZKDIR\"' " +
                                ShellQuote(paths.dataFolder + "SetEnv.sh") + " > " +
                                ShellQuote(folder.File("zkdir.txt"));
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadText(folder.File("zkdir.txt")), paths.programFolder);
}

TEST_F(SolverInstallTest, UninstallRemovesKnownFilesOnly) {
    InstallSolver(paths, out);
    WriteText(paths.dataFolder + "zksolver.TXT", "x"); // names compare without case
    WriteText(paths.dataFolder + "notes.txt", "keep");
    // A foreign file doesn't stop the removal of the known ones; it just keeps the folder itself
    // from going.
    UninstallSolver(paths);
    EXPECT_FALSE(fs::exists(paths.ConfigFile()));
    EXPECT_FALSE(fs::exists(paths.dataFolder + "zksolver.TXT"));
    EXPECT_TRUE(fs::exists(paths.dataFolder + "notes.txt")) << "the folder stays with a foreign file";

    // With the foreign file gone, a fresh install followed by an uninstall must leave no folder at
    // all.
    fs::remove(paths.dataFolder + "notes.txt");
    InstallSolver(paths, out);
    UninstallSolver(paths);
    EXPECT_FALSE(fs::exists(paths.dataFolder));
    UninstallSolver(paths); // nothing left: no error
}

// The files appear from the lowest rank to the highest: program folder, documents, game data, own
// data folder. At each step the new file must win over those already there, which proves the whole
// order with four lookups.
TEST_F(SolverInstallTest, EvalDataLookupOrder) {
    EXPECT_EQ(FindEvalData(paths), "");
    const std::string game = paths.gameDataFolder + "ReversiEngine/Eval0.zke";
    const std::string program = paths.programFolder + "Resource/ReversiEngine/Eval0.zke";
    const std::string documents = paths.documentsFolder + "KestrivandolePro/ReversiEngine/Eval0.zke";
    const std::string own = paths.dataFolder + "EvalData.zke";
    EXPECT_NE(NoEvalDataWarning(paths).find(game), std::string::npos) << "the warning names every place";
    fs::create_directories(fs::path(game).parent_path());
    fs::create_directories(fs::path(program).parent_path());
    fs::create_directories(fs::path(documents).parent_path());
    fs::create_directories(paths.dataFolder);
    WriteText(program, "p");
    EXPECT_EQ(FindEvalData(paths), program);
    WriteText(documents, "d");
    EXPECT_EQ(FindEvalData(paths), documents);
    WriteText(game, "g");
    EXPECT_EQ(FindEvalData(paths), game) << "the game program's own file comes before the shipped one";
    WriteText(own, "o");
    EXPECT_EQ(FindEvalData(paths), own);
}

} // namespace
