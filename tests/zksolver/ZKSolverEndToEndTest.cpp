// The built program on the public endgame test positions and on the run's edge cases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SolverTestSupport.h"

namespace {

// Move -> exact value, from the "; G8:+18; H1:+12;" part of a test position line.
std::map<std::string, int> ExpectedValues(const std::string& line) {
    // For " G8:+18" the colon is at 3, so the two characters before it give G8 and stoi reads +18
    // as 18. Items without a colon, or with fewer than two characters before it, are skipped. A
    // line without a semicolon is read from its start, since npos + 1 is 0.
    std::map<std::string, int> values;
    std::istringstream items(line.substr(line.find(';') + 1));
    std::string item;
    while (std::getline(items, item, ';')) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos || colon < 2) continue;
        values[item.substr(colon - 2, 2)] = std::stoi(item.substr(colon + 1));
    }
    return values;
}

// Gives fewer than n lines when the file ends sooner, so the tests compare against the size of the
// result and not against n.
std::vector<std::string> FirstPositions(int n) {
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/endgame/fforum-1-19.obf");
    std::vector<std::string> lines;
    std::string line;
    while (static_cast<int>(lines.size()) < n && std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The whole line has to match. Headings of depth searches carry a number and are not in the list,
// so ResultItems does not see their blocks.
bool IsResultHeading(const std::string& line) {
    for (const char* h : {"- Exact Best Move -", "- Exact All Moves -", "- Wld Best Move -", "- Wld All Moves -",
                          "-- Best Move -", "-- All Move -"})
        if (line == h) return true;
    return false;
}

// The items of every result block: move (or PS) -> value text.
std::vector<std::map<std::string, std::string>> ResultItems(const std::string& output) {
    std::vector<std::map<std::string, std::string>> blocks;
    std::istringstream in(output);
    std::string line;
    bool inBlock = false;
    while (std::getline(in, line)) {
        const size_t arrow = line.find("->");
        if (IsResultHeading(line)) {
            blocks.emplace_back();
            inBlock = true;
        } else if (inBlock && line.size() > 4 && line[0] == ' ' && line[3] == ':' && arrow != std::string::npos) {
            // In " G8:+18 ->G8 H8 " the arrow is at 8, so four characters from position 4 give
            // "+18 ", and the padding is then cut to leave "+18".
            std::string value = line.substr(4, arrow - 4);
            value.erase(value.find_last_not_of(' ') + 1);
            blocks.back()[line.substr(1, 2)] = value;
        } else {
            // Any other line closes the block, so that later lines of the same shape are not taken
            // for moves.
            inBlock = false;
        }
    }
    return blocks;
}

// Each test gets a new fixture and with it an empty folder. A run therefore finds no configuration
// or cache from another test.
class ZKSolverRun : public ::testing::Test {
protected:
    RunResult Run(const std::vector<std::string>& args) { return RunProgram(ZKSOLVER_BINARY, folder, args); }
    // Writes to the same file name each time, so a second call replaces the positions of the
    // first. Every line gets a line end, and an empty list makes an empty file.
    std::string Positions(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        WriteText(folder.File("positions.txt"), text);
        return folder.File("positions.txt");
    }
    // RunProgram puts HOME and the configuration folder in here, which keeps the runs away from
    // the user's own settings.
    TestFolder folder;
};

TEST_F(ZKSolverRun, ExactValuesOfTestPositions) {
    const std::vector<std::string> lines = FirstPositions(5);
    const RunResult r = Run({"-m", "e", "-f", Positions(lines)});
    ASSERT_EQ(r.status, 0) << r.output;
    const auto blocks = ResultItems(r.output);
    ASSERT_EQ(blocks.size(), lines.size()) << r.output;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto expected = ExpectedValues(lines[i]);
        // Lower than any possible result, as a lost game is at worst -64.
        int best = -99;
        for (const auto& [move, value] : expected) best = std::max(best, value);
        ASSERT_EQ(blocks[i].size(), 1u) << i;
        const auto& [move, text] = *blocks[i].begin();
        EXPECT_EQ(std::stoi(text), best) << "position " << i + 1;
        // The move itself is looked up too, so any of several equally good moves is accepted but a
        // weaker one is not. A move that the test data does not list makes at() throw.
        EXPECT_EQ(expected.at(move), best) << "position " << i + 1 << " move " << move;
    }
    EXPECT_NE(r.output.find("+++++++++ Total Perfomance Info +++++++++\n"), std::string::npos);
}

TEST_F(ZKSolverRun, AllExactValuesAsSets) {
    const std::vector<std::string> lines = FirstPositions(4);
    const RunResult r = Run({"-m", "e", "-a", "-f", Positions(lines)});
    ASSERT_EQ(r.status, 0) << r.output;
    const auto blocks = ResultItems(r.output);
    ASSERT_EQ(blocks.size(), lines.size()) << r.output;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::map<std::string, int> got;
        for (const auto& [move, text] : blocks[i]) got[move] = std::stoi(text);
        // Comparing whole maps also catches a move that is missing or one too many.
        EXPECT_EQ(got, ExpectedValues(lines[i])) << "position " << i + 1;
    }
}

TEST_F(ZKSolverRun, WinLossDrawSigns) {
    const std::vector<std::string> lines = FirstPositions(4);
    const RunResult r = Run({"-m", "w", "-a", "-f", Positions(lines)});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("- Wld All Moves -\n"), std::string::npos);
    const auto blocks = ResultItems(r.output);
    ASSERT_EQ(blocks.size(), lines.size()) << r.output;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto expected = ExpectedValues(lines[i]);
        // With equal sizes, and at() below throwing for an unknown move, the printed moves must be
        // exactly the listed ones.
        ASSERT_EQ(blocks[i].size(), expected.size()) << i;
        for (const auto& [move, text] : blocks[i]) {
            // Only the sign of the exact value counts: +2 and +18 are both expected as Win.
            const int v = expected.at(move);
            EXPECT_EQ(text, v > 0 ? "Win" : v < 0 ? "Loss" : "Draw") << "position " << i + 1 << " " << move;
        }
    }
}

TEST_F(ZKSolverRun, PassAndFinishedPositions) {
    // White must pass; black's only move A1 takes every white disc.
    std::string pass = "-OXXXXXX"
                       "OOXXXXXX";
    // The 16 squares typed above and these 48 make a full board of 64. A blank and the side to
    // move follow when the line is written.
    pass += std::string(48, 'X');
    const std::string full(64, 'X');
    const RunResult r = Run({"-f", Positions({pass + " O", full + " X"})});
    ASSERT_EQ(r.status, 0) << r.output;
    // The value is seen from white, who is to move. Black's A1 turns B1, A2 and B2, so black ends
    // with all 64 discs and white with -64. No mode is given, so this also shows that exact best
    // move is the default.
    EXPECT_NE(r.output.find("- Exact Best Move -\n PS:-64 ->A1 "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("-- Best Move -\n No Moves Exist\n"), std::string::npos) << r.output;
    // The input's X is printed as an asterisk, and the board keeps the order of the input line.
    EXPECT_NE(r.output.find("\n- Target Board -\n   A B C D E F G H \n 1 - O * * * * * * \n"), std::string::npos);
}

TEST_F(ZKSolverRun, InputFileLinesAndBadPositions) {
    const std::vector<std::string> lines = FirstPositions(1);
    const RunResult r = Run(
        {"-c", "my comment", "-f", Positions({"/ a remark", "", "%Echo this", lines[0], "not a position", lines[0]})});
    // A bad line changes the exit status although the position before it was solved.
    EXPECT_EQ(r.status, 251) << r.output;
    EXPECT_EQ(r.output.find("a remark"), std::string::npos);
    // The comment is the very first output: a line end, 10 characters and two line ends make 13.
    EXPECT_EQ(r.output.substr(0, 13), "\nmy comment\n\n");
    EXPECT_NE(r.output.find("\nEcho this\n"), std::string::npos);
    // The remark, the blank line and the echo line count as well, so the bad line is number 5 of
    // the file and not the second position.
    EXPECT_NE(r.output.find("Illegal Position Line 5\n"), std::string::npos) << r.output;
    EXPECT_EQ(ResultItems(r.output).size(), 1u) << "the run stops at the bad line";
    EXPECT_NE(r.output.find("+++++++++ Total Perfomance Info +++++++++\n"), std::string::npos);
}

// Blank lines never end the input; a line that is not a position ends the run with
// 251 after the totals, the positions before it solved and none after it.
TEST_F(ZKSolverRun, InputStreamsAndTheirExitStatus) {
    const std::string position = FirstPositions(1)[0];
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        int status;
        size_t solved;
    };
    // Blank lines are skipped whether they are empty or hold blanks, tabs or a carriage return. In
    // the mistyped move list D9 is off the board, which has rows 1 to 8. Both bad rows put a good
    // position after the bad line, so a run that went on would show 2 solved instead of 1.
    const Row rows[] = {
        {"a blank first line", {"", position}, 0, 1},
        {"blank and carriage-return lines between and after", {position, "\r", "", position, ""}, 0, 2},
        {"only blank lines", {"", "", ""}, 0, 0},
        {"lines of blanks and tabs between", {position, "   ", "\t", " \t ", position}, 0, 2},
        {"an empty input", {}, 0, 0},
        {"only remarks", {"/ nothing here"}, 0, 0},
        {"a mistyped move list", {position, "F5D9", position}, 251, 1},
        {"a line too long to be a position", {position, std::string(1024, '-'), position}, 251, 1},
    };
    for (const Row& r : rows) {
        // Adds the row's name to each failure message in this round.
        SCOPED_TRACE(r.name);
        const RunResult got = Run({"-f", Positions(r.lines)});
        EXPECT_EQ(got.status, r.status) << got.output;
        EXPECT_EQ(ResultItems(got.output).size(), r.solved) << got.output;
        EXPECT_NE(got.output.find("+++++++++ Total Perfomance Info +++++++++\n"), std::string::npos);
        // Totals alone would pass for a batch solved.
        const bool saysNone = got.output.find("ZKSolver: notice: the input held no position.\n") != std::string::npos;
        // The notice must appear exactly when nothing was solved and the run still ended with 0.
        // The rows ending with 251 already report an error and must stay without it.
        EXPECT_EQ(saysNone, r.solved == 0 && r.status == 0) << got.output;
    }
}

TEST_F(ZKSolverRun, OutputFileRouting) {
    ASSERT_EQ(Run({"/Install"}).status, 0);
    const std::string conf = folder.File("config/ZKSOLVER/ZKSolver.conf");
    std::string text = ReadText(conf);
    // The values are the routing masks: 1 is the console, 2 the output file, 3 both. The search
    // text includes the default 3 and is 23 characters long; if the default changed, find would
    // give npos and replace would throw, so the test cannot pass with an unedited file.
    text.replace(text.find("OutputBoard(0/1/2/3): 3"), 23, "OutputBoard(0/1/2/3): 1");
    text.replace(text.find("OutputPerformance(0/1/2/3): 3"), 29, "OutputPerformance(0/1/2/3): 2");
    WriteText(folder.File("my.conf"), text);
    const RunResult r =
        Run({"-g", folder.File("my.conf"), "-o", folder.File("out.txt"), "-f", Positions(FirstPositions(1))});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string file = ReadText(folder.File("out.txt"));
    // The board may appear on the console alone and the performance block in the file alone. The
    // results keep their default and must be in both.
    EXPECT_NE(r.output.find("- Target Board -"), std::string::npos);
    EXPECT_EQ(file.find("- Target Board -"), std::string::npos);
    EXPECT_EQ(r.output.find("- Performance -"), std::string::npos);
    EXPECT_NE(file.find("- Performance -"), std::string::npos);
    EXPECT_NE(r.output.find("- Exact Best Move -\n G8:+18 ->"), std::string::npos);
    EXPECT_NE(file.find("- Exact Best Move -\n G8:+18 ->"), std::string::npos);
}

TEST_F(ZKSolverRun, ExitCodes) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* confEdit; // replaces the priority line of a default file given with -g
        int status;
        const char* output;
    };
    // Written before the table, since the rows hold this path.
    const std::string input = Positions(FirstPositions(1));
    // A folder has its own row because Linux lets one be opened for reading and fails only at the
    // read. The two configuration errors have different codes: a known key with the value 6
    // outside 0..5 gives 255, while a key spelled differently counts as missing and gives 254.
    const Row rows[] = {
        {"no argument", {}, nullptr, 255, " Usage:\n"},
        {"input missing", {"-f", folder.File("none.txt")}, nullptr, 255, "Can't Open "},
        {"input is a folder", {"-f", folder.Path()}, nullptr, 255, "Can't Open "},
        {"switch", {"/CoreInfo"}, nullptr, 0, "- CPU Core Info -\nCore00: Phys"},
        {"affinity info", {"/AffinityInfo"}, nullptr, 0, "\nAffinity_WorkerLimit = 32\n"},
        {"value out of range",
         {"-f", input},
         "Priority(0..5): 6",
         255,
         "Configuration File Error. [Value of Priority(0..5): is illegal]\n"},
        {"key missing", {"-f", input}, "Priority: 3", 254, "Configuration File Error. [Priority(0..5): is illegal]\n"},
    };
    ASSERT_EQ(Run({"/Install"}).status, 0);
    const std::string defaults = ReadText(folder.File("config/ZKSOLVER/ZKSolver.conf"));
    for (const Row& r : rows) {
        std::vector<std::string> args = r.args;
        if (r.confEdit) {
            std::string text = defaults;
            // Works because Priority is the first line of the default file. The line end is kept,
            // so the other keys stay as they were.
            text.replace(0, text.find('\n'), r.confEdit);
            WriteText(folder.File("edit.conf"), text);
            // Goes in front of the row's own arguments. Rows without an edit run with the
            // installed defaults.
            args.insert(args.begin(), {"-g", folder.File("edit.conf")});
        }
        const RunResult got = Run(args);
        EXPECT_EQ(got.status, r.status) << r.name << "\n" << got.output;
        EXPECT_NE(got.output.find(r.output), std::string::npos) << r.name << "\n" << got.output;
    }
}

TEST_F(ZKSolverRun, UsageAndErrorsGoToStandardErrorOnly) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* error;
    };
    const Row rows[] = {
        {"no argument", {}, 255, " Usage:\n"},
        {"unknown option", {"-x"}, 255, " Usage:\n"},
        {"a long option", {"--help"}, 255, " Usage:\n"},
        {"input missing", {"-f", folder.File("none.txt")}, 255, "Can't Open "},
        {"input is a folder", {"-f", folder.Path()}, 255, "Can't Open "},
    };
    // Installing beforehand keeps a first start's own installing out of the runs whose output is
    // compared.
    ASSERT_EQ(Run({"/Install"}).status, 0);
    for (const Row& r : rows) {
        // Here output holds standard output alone. The shell has changed into the test folder, so
        // err.txt lands there, and each run truncates it, so a row sees just its own errors.
        const RunResult got = RunProgram(ZKSOLVER_BINARY, folder, r.args, "2>err.txt");
        EXPECT_EQ(got.status, r.status) << r.name;
        EXPECT_EQ(got.output, "") << r.name;
        EXPECT_NE(ReadText(folder.File("err.txt")).find(r.error), std::string::npos) << r.name;
    }
}

TEST_F(ZKSolverRun, ReadsPositionsFromPipes) {
    ASSERT_EQ(Run({"/Install"}).status, 0);
    const std::string input = Positions(FirstPositions(1));
    struct Row {
        const char* name;
        std::vector<std::string> args;
    };
    const Row rows[] = {
        {"dash", {"-f", "-"}},
        {"pipe by name", {"-f", "/dev/stdin"}},
    };
    for (const Row& r : rows) {
        // A pipeline's status is that of its last command, so this is the solver's exit status and
        // not that of cat.
        const RunResult got = RunProgram(ZKSOLVER_BINARY, folder, r.args, "2>err.txt", "cat " + ShellQuote(input));
        EXPECT_EQ(got.status, 0) << r.name << "\n" << got.output << ReadText(folder.File("err.txt"));
        EXPECT_NE(got.output.find("- Exact Best Move -\n G8:+18 ->"), std::string::npos) << r.name << got.output;
        // Success has to be silent on standard error, for instance without the notice about an
        // input that held no position.
        EXPECT_EQ(ReadText(folder.File("err.txt")), "") << r.name;
    }
}

// A device is read as any file: the empty one gives a run without positions.
TEST_F(ZKSolverRun, AnEmptyDeviceIsARunWithoutPositions) {
    ASSERT_EQ(Run({"/Install"}).status, 0);
    const RunResult got = RunProgram(ZKSOLVER_BINARY, folder, {"-f", "/dev/null"}, "2>err.txt");
    EXPECT_EQ(got.status, 0) << got.output;
    // The whole text is compared, so nothing else may be written to standard error. The totals
    // still go to standard output.
    EXPECT_EQ(ReadText(folder.File("err.txt")), "ZKSolver: notice: the input held no position.\n");
    EXPECT_NE(got.output.find("Total Perfomance Info"), std::string::npos) << got.output;
}

TEST_F(ZKSolverRun, BadPositionLineIsAnErrorOnStandardError) {
    ASSERT_EQ(Run({"/Install"}).status, 0);
    WriteText(folder.File("bad.txt"), "not a position\n");
    const RunResult got = RunProgram(ZKSOLVER_BINARY, folder, {"-f", folder.File("bad.txt")}, "2>err.txt");
    EXPECT_EQ(got.status, 251);
    // The error must not appear in the results stream, where a program reading the results would
    // meet it.
    EXPECT_EQ(got.output.find("Illegal Position Line"), std::string::npos) << got.output;
    EXPECT_NE(ReadText(folder.File("err.txt")).find("Illegal Position Line 1\n"), std::string::npos);
}

// Without -n there is no worker to fall back on, so a thread count of 0 must still leave something
// that searches.
TEST_F(ZKSolverRun, NoThreadsConfiguredStillSolvesLocally) {
    ASSERT_EQ(Run({"/Install"}).status, 0);
    std::string text = ReadText(folder.File("config/ZKSOLVER/ZKSolver.conf"));
    const size_t at = text.find("ThreadNum(0..32):");
    // Replaces through the end of the line, whatever number the installed file has there.
    text.replace(at, text.find('\n', at) - at, "ThreadNum(0..32): 0");
    WriteText(folder.File("zero.conf"), text);
    const RunResult r = Run({"-g", folder.File("zero.conf"), "-f", Positions(FirstPositions(1))});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("- Exact Best Move -\n G8:+18 ->"), std::string::npos) << r.output;
}

// The first of the names that is an executable file in one of the PATH folders.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Falls back to the usual folders when PATH is not set.
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        // An empty entry in PATH is passed over, which also avoids testing a name directly under
        // the root folder.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

TEST_F(ZKSolverRun, APriorityThatCannotBeAppliedIsSaid) {
    // The solver runs without the right to raise a priority: a nice limit of 0, and
    // for root no CAP_SYS_NICE either.
    const std::string prlimit = FindOnPath("prlimit");
    const std::string setpriv = FindOnPath("setpriv");
    // An ordinary user needs just prlimit. Root also needs setpriv, because CAP_SYS_NICE allows a
    // raise whatever the limit says.
    if (prlimit.empty() || (::geteuid() == 0 && setpriv.empty())) GTEST_SKIP() << "needs prlimit and setpriv";
    ASSERT_EQ(Run({"/Install"}).status, 0);
    const std::string conf = ReadText(folder.File("config/ZKSOLVER/ZKSolver.conf"));
    const std::string input = Positions(FirstPositions(1));
    struct Row {
        int priority;
        bool notice;
    };
    // Priorities 5 and 4 need a raise and must bring the notice. Priority 0 needs none, so it
    // shows that the notice is not printed on every run.
    for (const Row& row : {Row{5, true}, Row{4, true}, Row{0, false}}) {
        std::string text = conf;
        const size_t at = text.find("Priority(0..5):");
        text.replace(at, text.find('\n', at) - at, "Priority(0..5): " + std::to_string(row.priority));
        WriteText(folder.File("priority.conf"), text);
        // The final command is prlimit, then setpriv for root, then the solver, each starting the
        // next, so the order of these inserts must stay. A nice limit of 0 sets the floor at 20 -
        // 0 = 20, above the largest nice value 19, so no raise is possible.
        std::vector<std::string> args = {"--nice=0:0", "--"};
        // A program started by root takes its capabilities from the bounding set, so removing this
        // one there keeps it from the solver.
        if (::geteuid() == 0) args.insert(args.end(), {setpriv, "--bounding-set=-sys_nice"});
        args.insert(args.end(), {ZKSOLVER_BINARY, "-g", folder.File("priority.conf"), "-f", input});
        const RunResult r = RunProgram(prlimit, folder, args);
        // A priority that cannot be set is no error: the run ends with 0 and still solves the
        // position.
        ASSERT_EQ(r.status, 0) << row.priority << "\n" << r.output;
        const std::string notice = "ZKSolver: notice: Priority " + std::to_string(row.priority) +
                                   " could not be applied (a higher priority needs the CAP_SYS_NICE capability or a "
                                   "raised nice limit); the search threads keep their present level.\n";
        EXPECT_EQ(r.output.find(notice) != std::string::npos, row.notice) << row.priority << "\n" << r.output;
        EXPECT_NE(r.output.find("- Exact Best Move -\n G8:+18 ->"), std::string::npos) << r.output;
    }
}

TEST_F(ZKSolverRun, CacheFileCarriesOverBetweenRuns) {
    ASSERT_EQ(Run({"/Install"}).status, 0);
    std::string text = ReadText(folder.File("config/ZKSOLVER/ZKSolver.conf"));
    // Each search text includes the default value, and the lengths 17, 23 and 23 cover it exactly.
    // A default that changed makes replace throw instead of leaving the setting as it was.
    text.replace(text.find("CacheSave(0/1): 0"), 17, "CacheSave(0/1): 1");
    text.replace(text.find("CacheSize(0..4096): 128"), 23, "CacheSize(0..4096): 4");
    text.replace(text.find("OutputTrace(0/1/2/3): 0"), 23, "OutputTrace(0/1/2/3): 1");
    WriteText(folder.File("cache.conf"), text);
    const std::string input = Positions(FirstPositions(1));
    const std::string cacheFile = folder.File("config/ZKSOLVER/CacheData.zkc");

    const RunResult first = Run({"-g", folder.File("cache.conf"), "-f", input});
    ASSERT_EQ(first.status, 0) << first.output;
    // The folder is new, so there is nothing to load yet. The first run has to create the file
    // that the second one loads.
    EXPECT_EQ(first.output.find("[Cache Data Loaded]"), std::string::npos);
    EXPECT_NE(first.output.find("[Cache Data Saved]\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(cacheFile));

    const RunResult second = Run({"-g", folder.File("cache.conf"), "-f", input});
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("[Cache Data Loaded]\n"), std::string::npos);
    // Loaded entries must not change the answer: the same position still gives +18.
    EXPECT_NE(second.output.find("- Exact Best Move -\n G8:+18 ->"), std::string::npos);

    // A save cut off by a crash leaves its partial copy; the next run removes it.
    const std::string partial = cacheFile + ".a1B2c3~";
    // Shares the cache file's name as a prefix but lacks the six characters and the tilde of a
    // partial copy. It shows that the cleanup does not take everything beginning with that name.
    const std::string unrelated = cacheFile + ".keep";
    WriteText(partial, "half a cache");
    WriteText(unrelated, "not ours");
    const RunResult third = Run({"-g", folder.File("cache.conf"), "-f", input});
    ASSERT_EQ(third.status, 0) << third.output;
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_TRUE(std::filesystem::exists(unrelated));
}

// Which search trace a run prints, and where: one local worker writes its engine's
// own search log, several workers give the search master's task log; OutputTrace
// routes either to the console, the output file or both, and neither comes with the
// progress lines.
TEST_F(ZKSolverRun, SearchTraceByThreadsAndRouting) {
    ASSERT_EQ(Run({"/Install"}).status, 0);
    const std::string installed = ReadText(folder.File("config/ZKSOLVER/ZKSolver.conf"));
    // Keeps the key, writes the new value behind it and leaves the line end. The key must be in
    // the file, as a failed find makes replace throw.
    auto setKey = [](std::string& text, const std::string& key, int value) {
        const size_t at = text.find(key);
        text.replace(at, text.find('\n', at) - at, key + " " + std::to_string(value));
    };
    const std::string engineLog = "- Good Value Search -\n";
    const std::string masterLog = "start alpha = ";
    struct Row {
        const char* name;
        int threads;
        int outputTrace;
        // A reference to one of the two strings above, which therefore have to be declared before
        // the table and live as long as it does.
        const std::string& log;
        bool onConsole;
        bool inFile;
    };
    const Row rows[] = {
        {"one worker, console", 1, 1, engineLog, true, false},
        {"one worker, output file", 1, 2, engineLog, false, true},
        {"one worker, both", 1, 3, engineLog, true, true},
        {"four workers, console", 4, 1, masterLog, true, false},
        {"four workers, output file", 4, 2, masterLog, false, true},
    };
    const std::string input = Positions(FirstPositions(1));
    for (const Row& row : rows) {
        // Starts from the installed text each time, so no setting of an earlier row carries over.
        std::string text = installed;
        setKey(text, "ThreadNum(0..32):", row.threads);
        setKey(text, "TraceLevel(0/1):", 1);
        setKey(text, "OutputTrace(0/1/2/3):", row.outputTrace);
        WriteText(folder.File("trace.conf"), text);
        // Without this, log text left by an earlier row could satisfy the check on the file.
        std::filesystem::remove(folder.File("trace.txt"));
        const RunResult r = Run({"-g", folder.File("trace.conf"), "-o", folder.File("trace.txt"), "-f", input});
        ASSERT_EQ(r.status, 0) << row.name << "\n" << r.output;
        const std::string file = ReadText(folder.File("trace.txt"));
        // Both places are checked in both directions: the log must be where the row says and must
        // be absent from the other place.
        EXPECT_EQ(r.output.find(row.log) != std::string::npos, row.onConsole) << row.name << "\n" << r.output;
        EXPECT_EQ(file.find(row.log) != std::string::npos, row.inFile) << row.name << "\n" << file;
        for (const char* progress : {"<Outline>", "-Qualify-", "++Final++"}) {
            EXPECT_EQ(r.output.find(progress), std::string::npos) << row.name << ": " << progress;
            EXPECT_EQ(file.find(progress), std::string::npos) << row.name << ": " << progress;
        }
        // The trace routing does not move the results, which still reach the output file when the
        // trace goes to the console alone.
        EXPECT_NE(file.find("- Exact Best Move -\n G8:+18 ->"), std::string::npos) << row.name;
    }
}

TEST_F(ZKSolverRun, FirstStartInstallsAndUninstallRemoves) {
    // Without arguments the run prints the usage and ends with 255, as the exit code test shows,
    // yet it installs first. Its status is therefore not checked here.
    Run({});
    const std::string data = folder.File("config/ZKSOLVER/");
    EXPECT_TRUE(std::filesystem::exists(data + "ZKSolver.conf"));
    EXPECT_TRUE(std::filesystem::exists(data + "SetEnv.sh"));
    EXPECT_TRUE(std::filesystem::exists(data + "ZKSolver.sh")) << "copied from the program's Resource folder";
    EXPECT_EQ(Run({"/Uninstall"}).status, 0);
    // The data folder itself has to be gone, not just the three files looked for above.
    EXPECT_FALSE(std::filesystem::exists(data));
}

// The build puts the shipped evaluation data beside the program, where the
// solver finds it when the user has none of their own.
TEST_F(ZKSolverRun, ShippedEvaluationDataIsLoadedAndShown) {
    // The test folder is new and holds no evaluation data, so what is shown here can only come
    // from beside the program.
    const RunResult r = Run({"/Info"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Data Name:  Kestrivandole self-play"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Creator:    evaltrain"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("DLL/Script: Not Used"), std::string::npos) << r.output;
}

} // namespace
