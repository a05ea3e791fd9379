/*
 * Checks the path from configuration text to solver settings: lines are split into tokens,
 * SolverConf finds values by key, and TakeSolverSettings turns them into a SolverSettings or an
 * error code with a message. The token tests work on plain strings, while the fixture tests write
 * a real file and read it back. Most settings cases start from the file that
 * WriteDefaultSolverConf produces and change a few lines through DefaultsWith, so that a row
 * differs from a valid configuration in just the point it is about. The last test pins parts of
 * the default file's text.
 */
#include "ZKSolver/SolverConf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SolverTestSupport.h"

namespace {

// Blanks and tabs separate tokens outside quotes, while a quote character both ends the token
// before it and starts or ends a quoted one. The quote characters themselves never reach a token.
TEST(SolverConfTokens, SplitsOnBlanksAndQuotes) {
    struct Row {
        const char* name;
        const char* line;
        std::vector<std::string> tokens;
    };
    // In a"b c"d the first quote closes the token a, the second closes b c, and d starts afresh,
    // giving three tokens though no blank stands outside the quotes. Empty quotes add nothing, so
    // a key followed by "" looks like a key without a value; quoted blanks do count as a value.
    const Row rows[] = {
        {"plain", "Key: 12", {"Key:", "12"}},
        {"tabs and extra blanks", "\tKey:\t  12   x", {"Key:", "12", "x"}},
        {"quoted blank kept", "CachePath: \"/tmp/my cache.zkc\"", {"CachePath:", "/tmp/my cache.zkc"}},
        {"quote ends a token", "a\"b c\"d", {"a", "b c", "d"}},
        {"empty quotes build no token", "Key: \"\" x", {"Key:", "x"}},
        {"quoted blanks are a token", "Key: \"  \"", {"Key:", "  "}},
        {"unterminated quote runs to the end", "Key: \"x y", {"Key:", "x y"}},
        {"only blanks", "   ", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(SplitConfTokens(r.line), r.tokens) << r.name;
}

// 200 one-letter words go in and 128 come out; the surplus is dropped without an error.
TEST(SolverConfTokens, KeepsAtMost128Tokens) {
    std::string line;
    for (int i = 0; i < 200; ++i) line += "t ";
    EXPECT_EQ(SplitConfTokens(line).size(), 128u);
}

class SolverConfFile : public ::testing::Test {
protected:
    // Each call overwrites the same z.conf, so a test that needs two configurations makes its
    // checks on the first before it builds the second.
    SolverConf Conf(const std::string& text) {
        WriteText(folder.File("z.conf"), text);
        return SolverConf(folder.File("z.conf"));
    }
    TestFolder folder;
};

TEST_F(SolverConfFile, LookupsFollowTheScanningRules) {
    // Priority stands here twice, first with a value that is no number, to show that a lookup goes
    // on to the next line with the same key instead of giving up at the first match.
    const SolverConf conf = Conf("threadnum(0..32): 8 more words\n"
                                 "Priority(0..5): x\n"
                                 "Priority(0..5): 4\n"
                                 "Bare:\n"
                                 "Mask: 0x1F zz ABC\n"
                                 "Name: \"two words\"\n");
    // The lookups return 1 when a value was read and 0 otherwise. This variable is reused without
    // a reset, so after a failed lookup the return value is what counts, not the number still in
    // v.
    int32_t v = 0;
    EXPECT_EQ(conf.GetInt("ThreadNum(0..32):", v), 1);
    EXPECT_EQ(v, 8) << "case-insensitive key, trailing words ignored";
    EXPECT_EQ(conf.GetInt("Priority(0..5):", v), 1);
    EXPECT_EQ(v, 4) << "a value that does not read passes to a later line";
    EXPECT_EQ(conf.GetInt("Priority:", v), 0) << "the key includes its range note";
    EXPECT_EQ(conf.GetInt("Bare:", v), 0) << "no value token";
    std::string s;
    EXPECT_EQ(conf.GetString("Bare:", s, 64), 0);
    // The second argument of GetHex picks the value token, counted from 1 after the key: 1 is
    // 0x1F, 2 is zz and 3 is ABC. The 0x prefix is optional, so ABC reads as 0xABC.
    uint32_t h = 0;
    EXPECT_EQ(conf.GetHex("Mask:", 1, h), 1);
    EXPECT_EQ(h, 0x1Fu);
    EXPECT_EQ(conf.GetHex("Mask:", 2, h), 0) << "zz is no hex number";
    EXPECT_EQ(conf.GetHex("Mask:", 3, h), 1);
    EXPECT_EQ(h, 0xABCu);
    EXPECT_EQ(conf.GetString("Name:", s, 64), 1);
    EXPECT_EQ(s, "two words");
    // The size counts a terminating zero as well: size 4 leaves room for three characters, so "two
    // words" comes back as "two". The cut still returns 1, so a caller can't tell from the result
    // that text was lost.
    EXPECT_EQ(conf.GetString("Name:", s, 4), 1);
    EXPECT_EQ(s, "two") << "size - 1 characters";
}

TEST_F(SolverConfFile, LineRules) {
    // Both line endings occur in one text: the first line ends in carriage return and line feed,
    // the second has no ending at all.
    const SolverConf crlf = Conf("A: 1\r\nB: 2");
    int32_t v = 0;
    EXPECT_EQ(crlf.LineCount(), 2) << "last line without a line feed is kept";
    EXPECT_EQ(crlf.GetInt("B:", v), 1);
    EXPECT_EQ(v, 2);

    // The overlong line is not skipped but stops the reading, so the line B after it is lost as
    // well, and the count stays at the one line that came before.
    const SolverConf stopped = Conf("A: 1\n" + std::string(1024, 'x') + "\nB: 2\n");
    EXPECT_EQ(stopped.LineCount(), 1) << "a line of 1024 characters ends the reading";
    EXPECT_EQ(stopped.GetInt("B:", v), 0);

    // The literal is split after \xff because a hex escape takes in every hex digit that follows;
    // written in one piece, the B of the next line would become part of the escape.
    const SolverConf ff = Conf(std::string("A: 1\n\xff"
                                           "B: 2\n"));
    EXPECT_EQ(ff.LineCount(), 1) << "0xFF is the end of the file";

    // A file that can't be opened gives an empty configuration with no lines, not an exception.
    EXPECT_EQ(SolverConf(folder.File("missing.conf")).LineCount(), 0);
}

// The default file with some lines replaced or removed (by key).
std::string DefaultsWith(const TestFolder& folder, const std::vector<std::pair<std::string, std::string>>& edits) {
    // The file written here is the source of the text alone; callers pass the edited result to
    // Conf, which stores it as z.conf.
    const std::string path = folder.File("default.conf");
    // EXPECT is used because the ASSERT macros of GoogleTest return without a value and can't
    // stand in a function that returns a string.
    EXPECT_EQ(WriteDefaultSolverConf(path, "/tmp/c.zkc", 4), 1);
    std::string text = ReadText(path);
    // Edits run in order on the text as changed so far, and each one touches the first place where
    // its key occurs. The key has to carry its range note, as the default file spells it.
    for (const auto& [key, replacement] : edits) {
        const size_t at = text.find(key);
        EXPECT_NE(at, std::string::npos) << key;
        if (at == std::string::npos) continue;
        const size_t end = text.find('\n', at);
        // The range taken out includes the line feed, so an empty replacement removes the line
        // without leaving a blank one. A replacement may hold line feeds of its own, which is how
        // tests put several destination lines in place of one.
        text.replace(at, end + 1 - at, replacement.empty() ? "" : replacement + "\n");
    }
    return text;
}

TEST_F(SolverConfFile, DefaultFileReadsBackAsTheDefaults) {
    SolverSettings s;
    std::string message;
    // With no edits the default file must pass its own reader. The thread count of 4 and the cache
    // path come from the arguments in DefaultsWith; the other values are the writer's fixed
    // defaults.
    ASSERT_EQ(TakeSolverSettings(Conf(DefaultsWith(folder, {})), s, message), 0) << message;
    EXPECT_EQ(s.priority, 3);
    EXPECT_EQ(s.threadNum, 4);
    EXPECT_EQ(s.cacheSize, 128);
    EXPECT_EQ(s.cacheClear, 1);
    EXPECT_EQ(s.cachePath, "/tmp/c.zkc");
    EXPECT_EQ(s.probeCutAccuracy, 90);
    EXPECT_EQ(s.outputBoard, 3);
    EXPECT_EQ(s.outputTrace, 0);
    EXPECT_EQ(s.networkMyName, "ZKSolver");
    EXPECT_EQ(s.networkMyProfile, "Endgame Solver for Reversi");
    EXPECT_EQ(s.networkMyPort, 54320);
    ASSERT_EQ(s.destinations.size(), 1u);
    EXPECT_EQ(s.destinations[0].address, "255.255.255.255");
    EXPECT_EQ(s.destinations[0].port, 54322);
    EXPECT_EQ(s.connectWaitSec, 2);
    EXPECT_EQ(s.aliveCheckSec, 10);
    EXPECT_EQ(s.sendTimeOutSec, 5);
    EXPECT_EQ(s.sendRetryNum, 1);
    EXPECT_EQ(s.affinityMode, 0);
    EXPECT_EQ(s.affinityControl, 0xFFFFFFFFu);
    // Index 31 is the last mask of the key Affinity_Worker28_31, so the final worker line is
    // covered too.
    EXPECT_EQ(s.affinityWorkers[31], 0xFFFFFFFFu);
}

// The codes tell two failures apart: -1 is a value that was read but lies out of range, and -2 is
// a key that is missing or has no usable value. The message names the key, and stays empty when
// the code is 0.
TEST_F(SolverConfFile, SettingsErrorsAndEdgeCases) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits;
        int code;
        const char* message;
    };
    // If the key CacheSize(0..4096): is absent, CacheSize(0..512): is tried next, so with both
    // gone the message names the older one. A missing Affinity_Mode line skips the other affinity
    // keys, but once it is present, even with the default 0, each worker key must be there with
    // four masks.
    const Row rows[] = {
        {"lower-case key accepted", {{"Priority(0..5):", "priority(0..5): 2"}}, 0, ""},
        {"key without range note is missing",
         {{"Priority(0..5):", "Priority: 2"}},
         -2,
         "Configuration File Error. [Priority(0..5): is illegal]\n"},
        {"thread value with a further word", {{"ThreadNum(0..32):", "ThreadNum(0..32): 8 threads"}}, 0, ""},
        {"output mask 4 out of range",
         {{"OutputBoard(0/1/2/3):", "OutputBoard(0/1/2/3): 4"}},
         -1,
         "Configuration File Error. [Value of OutputBoard(0/1/2/3): is illegal]\n"},
        {"negative thread count",
         {{"ThreadNum(0..32):", "ThreadNum(0..32): -1"}},
         -1,
         "Configuration File Error. [Value of ThreadNum(0..32): is illegal]\n"},
        {"old cache key read instead", {{"CacheSize(0..4096):", "CacheSize(0..512): 64"}}, 0, ""},
        {"both cache keys missing",
         {{"CacheSize(0..4096):", ""}},
         -2,
         "Configuration File Error. [CacheSize(0..512): is illegal]\n"},
        {"cache size above 4096",
         {{"CacheSize(0..4096):", "CacheSize(0..4096): 4097"}},
         -1,
         "Configuration File Error. [Value of CacheSize(0..4096): is illegal]\n"},
        {"no destination",
         {{"Network_ConnectAddress:", ""}},
         -2,
         "Configuration File Error. [Network_ConnectAddress: is illegal]\n"},
        {"first destination with port 0",
         {{"Network_ConnectAddress:", "Network_ConnectAddress: 10.0.0.1 0"}},
         -2,
         "Configuration File Error. [Network_ConnectAddress: is illegal]\n"},
        {"no affinity mode: affinity keys skipped",
         {{"Affinity_Mode(0..4):", ""}, {"Affinity_Worker28_31:", ""}},
         0,
         ""},
        {"affinity mode without the last worker key",
         {{"Affinity_Worker28_31:", ""}},
         -2,
         "Configuration File Error. [Affinity_Worker28_31: is illegal]\n"},
        {"worker key with three masks",
         {{"Affinity_Worker04_07:", "Affinity_Worker04_07: 1 2 3"}},
         -2,
         "Configuration File Error. [Affinity_Worker04_07: is illegal]\n"},
        {"port above 65535",
         {{"Network_MyPort(0..65535):", "Network_MyPort(0..65535): 65536"}},
         -1,
         "Configuration File Error. [Value of Network_MyPort(0..65535): is illegal]\n"},
        {"wait above 60",
         {{"Network_ConnectWaitSec(0..60):", "Network_ConnectWaitSec(0..60): 61"}},
         -1,
         "Configuration File Error. [Value of Network_ConnectWaitSec(0..60): is illegal]\n"},
        {"missing name", {{"Network_MyName:", ""}}, -2, "Configuration File Error. [Network_MyName: is illegal]\n"},
        {"empty quoted profile is no value",
         {{"Network_MyProfile:", "Network_MyProfile: \"\""}},
         -2,
         "Configuration File Error. [Network_MyProfile: is illegal]\n"},
    };
    // Settings and message are created anew for each row, so a success row can't pass or fail on
    // text left by the row before it.
    for (const Row& r : rows) {
        SolverSettings s;
        std::string message;
        EXPECT_EQ(TakeSolverSettings(Conf(DefaultsWith(folder, r.edits)), s, message), r.code) << r.name;
        EXPECT_EQ(message, r.message) << r.name;
    }
}

TEST_F(SolverConfFile, ValuesOfTheEdgeCases) {
    // These objects are reused by the calls below, so each call must replace what the last one
    // stored. The destination list shows it: it is expected to hold 2 and then 3 entries, which
    // appending would exceed.
    SolverSettings s;
    std::string message;
    ASSERT_EQ(TakeSolverSettings(Conf(DefaultsWith(folder, {{"ThreadNum(0..32):", "ThreadNum(0..32): 8 x"},
                                                            {"CachePath:", "CachePath: \"/tmp/a b/c.zkc\""}})),
                                 s, message),
              0);
    EXPECT_EQ(s.threadNum, 8);
    EXPECT_EQ(s.cachePath, "/tmp/a b/c.zkc");

    // The line with q is put in front of a complete default file, so the valid ThreadNum line
    // comes later in the same text.
    ASSERT_EQ(TakeSolverSettings(
                  Conf("ThreadNum(0..32): q\n" + DefaultsWith(folder, {{"ThreadNum(0..32):", "ThreadNum(0..32): 4"}})),
                  s, message),
              0);
    EXPECT_EQ(s.threadNum, 4) << "a letter value is passed over for a later line";

    // Four destination lines replace the single default one. The third has port 0 and ends the
    // list, so the valid fourth is not taken either and two entries remain.
    ASSERT_EQ(TakeSolverSettings(
                  Conf(DefaultsWith(folder, {{"Network_ConnectAddress:", "Network_ConnectAddress: 127.0.0.1 54322\n"
                                                                         "Network_ConnectAddress: host.example 1234\n"
                                                                         "Network_ConnectAddress: 10.0.0.9 0\n"
                                                                         "Network_ConnectAddress: 10.0.0.10 99"}})),
                  s, message),
              0);
    ASSERT_EQ(s.destinations.size(), 2u) << "port 0 ends the list";
    EXPECT_EQ(s.destinations[1].address, "host.example");
    EXPECT_EQ(s.destinations[1].port, 1234);

    // 130 characters are three more than the 127 that are kept. The port is a token of its own, so
    // cutting the address doesn't harm it.
    const std::string longAddress(130, 'a');
    ASSERT_EQ(TakeSolverSettings(
                  Conf(DefaultsWith(folder, {{"Network_ConnectAddress:", "Network_ConnectAddress: 127.0.0.1 54322\n"
                                                                         "Network_ConnectAddress: " +
                                                                             longAddress +
                                                                             " 1234\n"
                                                                             "Network_ConnectAddress: 10.0.0.10 99"}})),
                  s, message),
              0);
    ASSERT_EQ(s.destinations.size(), 3u) << "a long address is cut, it does not end the list";
    EXPECT_EQ(s.destinations[1].address, std::string(127, 'a'));
    EXPECT_EQ(s.destinations[1].port, 1234);
    EXPECT_EQ(s.destinations[2].address, "10.0.0.10");

    // The masks are hex without a prefix: 10 20 40 80 go to workers 4 to 7, so worker 4 gets 0x10
    // and worker 7 gets 0x80. Affinity_Control shows the same reader with a prefix.
    ASSERT_EQ(
        TakeSolverSettings(Conf(DefaultsWith(folder, {{"Affinity_Mode(0..4):", "Affinity_Mode(0..4): 4"},
                                                      {"Affinity_Control:", "Affinity_Control: 0x3"},
                                                      {"Affinity_Worker04_07:", "Affinity_Worker04_07: 10 20 40 80"}})),
                           s, message),
        0);
    EXPECT_EQ(s.affinityMode, 4);
    EXPECT_EQ(s.affinityControl, 3u);
    EXPECT_EQ(s.affinityWorkers[4], 0x10u);
    EXPECT_EQ(s.affinityWorkers[7], 0x80u);

    // An empty configuration has a message of its own that names no key, unlike a file in which
    // one key is missing.
    EXPECT_EQ(TakeSolverSettings(Conf(""), s, message), -2);
    EXPECT_EQ(message, "Configuration File Error.\n");
}

TEST_F(SolverConfFile, DefaultFileIsByteExact) {
    // 64 threads are asked for, but the file gets 32, the upper end of the key's range; a larger
    // number would make the file fail its own reader.
    ASSERT_EQ(WriteDefaultSolverConf(folder.File("d.conf"), "/home/u/.config/ZKSOLVER/CacheData.zkc", 64), 1);
    const std::string text = ReadText(folder.File("d.conf"));
    // The part before CachePath: is compared as a whole, so order, spacing and line ends count
    // here and not just the presence of the keys.
    EXPECT_EQ(text.substr(0, text.find("CachePath:")),
              "Priority(0..5): 3\nThreadNum(0..32): 32\nHyperThread(0/1): 0\nCacheSize(0..4096): 128\n"
              "CacheClear(0/1): 1\nCacheSave(0/1): 0\n");
    EXPECT_NE(text.find("CachePath: \"/home/u/.config/ZKSOLVER/CacheData.zkc\"\nProbeCutAccuracy(-1/0..100): 90\n"),
              std::string::npos);
    EXPECT_NE(text.find("Network_ConnectAddress: 255.255.255.255 54322\n"), std::string::npos);
    EXPECT_NE(text.find("Affinity_Worker28_31: ffffffff ffffffff ffffffff ffffffff\n"), std::string::npos);
    // The count of lines catches a key added or dropped in parts of the file that the other checks
    // don't quote.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 32);
    // The writer doesn't create missing folders; it answers 0, and the caller has to make the
    // folder first.
    EXPECT_EQ(WriteDefaultSolverConf(folder.File("no/such/dir/d.conf"), "x", 1), 0);
}

} // namespace
