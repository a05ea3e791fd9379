/*
 * Checks how an argument list turns into a SolverCommandLine: the command it selects, the mode and
 * options it carries and the files it opens. The fixture first writes an input file and a
 * configuration file into its test folder, because parsing itself opens the named files and
 * answers kCantOpen for a path it can't use. A table walks through the grammar, and the other
 * tests look at option values, the path kept after a failure and the cutting of long comments.
 */
#include "ZKSolver/SolverCommandLine.h"

#include <gtest/gtest.h>

#include "SolverTestSupport.h"

namespace {

class SolverCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        input = folder.File("in.txt");
        WriteText(input, "F5D6\n");
        WriteText(folder.File("c.conf"), "x\n");
    }
    TestFolder folder;
    std::string input;
};

TEST_F(SolverCommandLineTest, Grammar) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        SolverCommand command;
        int32_t mode;
    };
    const std::string in = input;
    // The mode column counts for kSolve rows alone; elsewhere kSolveExact is a filler that is
    // never compared. Depth 60 passes while 0 and 61 give usage, and a number is read up to its
    // first foreign character, so 12x gives depth 12.
    const Row rows[] = {
        {"no argument", {}, SolverCommand::kUsage, kSolveExact},
        {"install", {"/Install"}, SolverCommand::kInstall, kSolveExact},
        {"uninstall", {"/Uninstall"}, SolverCommand::kUninstall, kSolveExact},
        {"info", {"/Info"}, SolverCommand::kInfo, kSolveExact},
        {"core info", {"/CoreInfo"}, SolverCommand::kCoreInfo, kSolveExact},
        {"affinity info", {"/AffinityInfo"}, SolverCommand::kAffinityInfo, kSolveExact},
        {"switch in lower case", {"/info"}, SolverCommand::kUsage, kSolveExact},
        {"switch with a further argument", {"/Info", "-a"}, SolverCommand::kUsage, kSolveExact},
        {"input only", {"-f", in}, SolverCommand::kSolve, kSolveExact},
        {"all moves without input", {"-a"}, SolverCommand::kUsage, kSolveExact},
        {"wld", {"-m", "w", "-f", in}, SolverCommand::kSolve, kSolveWld},
        {"exact by first letter", {"-m", "exact", "-f", in}, SolverCommand::kSolve, kSolveExact},
        {"depth 60", {"-m", "60", "-f", in}, SolverCommand::kSolve, 60},
        {"depth with trailing text", {"-m", "12x", "-f", in}, SolverCommand::kSolve, 12},
        {"depth 0", {"-m", "0", "-f", in}, SolverCommand::kUsage, kSolveExact},
        {"depth 61", {"-m", "61", "-f", in}, SolverCommand::kUsage, kSolveExact},
        {"upper-case mode", {"-m", "E", "-f", in}, SolverCommand::kUsage, kSolveExact},
        {"upper-case option", {"-A", "-f", in}, SolverCommand::kUsage, kSolveExact},
        {"unknown option", {"-x", "-f", in}, SolverCommand::kUsage, kSolveExact},
        {"three characters", {"-ab", "-f", in}, SolverCommand::kUsage, kSolveExact},
        {"value missing", {"-f", in, "-m"}, SolverCommand::kUsage, kSolveExact},
        {"last mode wins", {"-m", "w", "-m", "8", "-f", in}, SolverCommand::kSolve, 8},
        {"input missing", {"-f", folder.File("none.txt")}, SolverCommand::kCantOpen, kSolveExact},
        {"configuration missing", {"-g", folder.File("none.conf"), "-f", in}, SolverCommand::kCantOpen, kSolveExact},
        {"output folder missing", {"-o", folder.File("no/out.txt"), "-f", in}, SolverCommand::kCantOpen, kSolveExact},
        {"input is a folder", {"-f", folder.Path()}, SolverCommand::kCantOpen, kSolveExact},
        {"configuration is a folder", {"-g", folder.Path(), "-f", in}, SolverCommand::kCantOpen, kSolveExact},
        {"input is a device", {"-f", "/dev/null"}, SolverCommand::kSolve, kSolveExact},
    };
    for (const Row& r : rows) {
        const SolverCommandLine cl = ParseSolverCommandLine(r.args);
        EXPECT_EQ(cl.command, r.command) << r.name;
        // Mode and input are promised for a solve alone, so the other commands are judged by the
        // command value.
        if (r.command == SolverCommand::kSolve) {
            EXPECT_EQ(cl.mode, r.mode) << r.name;
            EXPECT_TRUE(cl.input) << r.name;
        }
        // A rejected line must leave no input behind, even where the file was named first: in
        // {"-f", in, "-m"} the input exists, yet the missing mode value turns the whole line into
        // usage.
        if (r.command == SolverCommand::kUsage) {
            EXPECT_FALSE(cl.input) << r.name;
        }
    }
}

TEST_F(SolverCommandLineTest, OptionValues) {
    const std::string out = folder.File("out.txt");
    const SolverCommandLine cl =
        ParseSolverCommandLine({"-a", "-n", "-c", "hello world", "-g", folder.File("c.conf"), "-o", out, "-f", input});
    ASSERT_EQ(cl.command, SolverCommand::kSolve);
    EXPECT_TRUE(cl.allMoves);
    EXPECT_TRUE(cl.network);
    EXPECT_EQ(cl.comment, "hello world");
    EXPECT_EQ(cl.configPath, folder.File("c.conf"));
    EXPECT_TRUE(cl.output);
    EXPECT_TRUE(std::filesystem::exists(out)) << "the output file is created while parsing";

    // The caller needs the path for its error text, so a failed open has to hand back the name
    // exactly as it was given.
    const SolverCommandLine failed = ParseSolverCommandLine({"-f", folder.File("gone.txt")});
    EXPECT_EQ(failed.failedPath, folder.File("gone.txt"));
}

TEST_F(SolverCommandLineTest, LongCommentIsCutOnACharacterBoundary) {
    // 254 bytes plus 3 make 257. A plain cut at 255 would keep the lead byte of the last character
    // without its two followers, so the whole character goes and 254 bytes stay.
    std::string text(254, 'a');
    text += "\xe3\x81\x82"; // a three-byte character across the 255-byte limit
    const SolverCommandLine cl = ParseSolverCommandLine({"-c", text, "-f", input});
    EXPECT_EQ(cl.comment, std::string(254, 'a'));
    // Exactly 255 one-byte characters fit, which shows that the limit itself is still allowed.
    const SolverCommandLine shortOne = ParseSolverCommandLine({"-c", std::string(255, 'b'), "-f", input});
    EXPECT_EQ(shortOne.comment.size(), 255u);
}

} // namespace
