/*
 * Checks how evaluation modules, shared objects as well as scripts, join profile slot 0, yield
 * values and leave again. The fixture gives the loader a scratch folder and an empty module list;
 * a test then loads a module, which appends its functions as feature rows behind the four built-in
 * ones, and reads the rows through g_EvalProfiles[0] or their values through an attached
 * CEvaluator. Tests that edit weights by hand rebuild the tables before they evaluate. Counting
 * the files in the folder shows whether the private copies of shared objects come and go with
 * their modules.
 */
#include "shared/engine/EvalModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/Evaluator.h"
#include "shared/engine/PatternTables.h"
#include "tests/engine/EvalTestSupport.h"

namespace {

// The path is widened one char at a time, with no decoding, so KS_TEST_MODULE_DIR has to be plain
// ASCII.
std::u16string ModulePath(const char* variant) {
    std::string s = std::string(KS_TEST_MODULE_DIR) + "/evalmod_" + variant + ".so";
    return std::u16string(s.begin(), s.end());
}

std::uint64_t Bit(int s) { return std::uint64_t{1} << s; }

// GoogleTest builds a new fixture object for each test, so folder_ is per test, while slot 0 is
// global and has to be put back by SetUp and TearDown.
class EvalModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        evaltest::EnsureBoardTables();
        // Has to precede any load, since the copies of shared objects land in this folder, where
        // FileCount sees them.
        SetEvalModuleFolder(folder_.Wide());
        RemoveAllEvalModules(0);
        ResetEvalProfile(0);
        RebuildEvalTables(0);
    }
    void TearDown() override {
        RemoveAllEvalModules(0);
        ResetEvalProfile(0);
        RebuildEvalTables(0);
    }
    std::u16string WriteScript(const char* name, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test hands its path to the loader.
        std::ofstream(folder_.path() + "/" + name, std::ios::binary) << text;
        return folder_.Wide(name);
    }
    // Only the module rows weigh anything.
    void ZeroBuiltinWeights() {
        EvalProfile& p = g_EvalProfiles[0];
        // Rows from 4 on belong to modules and keep their weights. Pattern weights are not
        // touched, so the exact totals in the tests also rely on the reset leaving patterns
        // without a contribution.
        for (int r = 0; r < 4; ++r) std::memset(p.features[r].weight, 0, sizeof p.features[r].weight);
    }

    evaltest::ScratchFolder folder_;
};

TEST_F(EvalModuleTest, SharedObjectModuleAddsRowsAndContributesItsValue) {
    EvalProfile& p = g_EvalProfiles[0];
    ASSERT_EQ(LoadEvalModules(ModulePath("basic"), EVALMOD_DLL), 0);
    ASSERT_EQ(p.moduleCount, 1);
    ASSERT_EQ(p.featureCount, 7);
    EXPECT_EQ(std::u16string(p.features[4].name), u"DiscDiff");
    EXPECT_EQ(std::u16string(p.features[6].name), u"角"); // CP932 name from the module
    EXPECT_EQ(p.features[5].moduleSlot, 0);
    EXPECT_EQ(p.features[5].functionNumber, 1);
    EXPECT_EQ(p.features[4].weight[0], 500);
    EXPECT_EQ(p.features[4].stageTo[0], 59);
    EXPECT_EQ(folder_.FileCount(), 1); // the private copy

    ZeroBuiltinWeights();
    // Rows 5 and 6 are silenced too, so that Evaluate returns the DiscDiff row alone.
    p.features[5].weight[0] = 0;
    p.features[6].weight[0] = 0;
    RebuildEvalTables(0);
    CEvaluator ev;
    ev.AttachEvalFunctions();
    // 3 own against 2 other discs: DiscDiff = 1, times 500.
    EXPECT_EQ(ev.Evaluate(0, 1, kStartBlack | Bit(0), kStartWhite), 500);
    // Asked for a single row, the evaluator gives the module's raw value: 1 here, not 1 * 500.
    EXPECT_EQ(ev.EvaluateFeatureFunctions(4, 1, kStartBlack | Bit(0), kStartWhite), 1);
    // -2.9 truncates toward zero.
    EXPECT_EQ(ev.EvaluateFeatureFunctions(6, 1, kStartBlack, kStartWhite), -2);
    ev.ReleaseEvalFunctions(false);
}

// Cells hold 1 for an own disc and 2 for the other side's. A1 and H1 carry different discs, so
// reading the first row in the wrong direction would give 12 instead of 21, or the reverse.
TEST_F(EvalModuleTest, ModuleCellsRunHToAInSearchAndAToHInDisplay) {
    ASSERT_EQ(LoadEvalModules(ModulePath("basic"), EVALMOD_DLL), 0);
    RebuildEvalTables(0);
    CEvaluator ev;
    ev.AttachEvalFunctions();
    // Own disc on A1 (square 0), other disc on H1 (square 7). Function 1 gives
    // cells[0] * 10 + cells[7].
    const std::uint64_t own = kStartBlack | Bit(0), other = kStartWhite | Bit(7);
    EXPECT_EQ(ev.EvaluateFeatureFunctions(5, 1, own, other), 2 * 10 + 1); // H1 first
    std::uint8_t cells[64];
    PlanesToModuleCells(own, other, cells);
    EXPECT_EQ(cells[0], 2);
    EXPECT_EQ(cells[7], 1);
    BoardCells board{};
    BitboardsToCells(own, other, board); // black = own
    std::int32_t value = 0;
    ev.ComputeFeatureValue(board.data(), 1, COLOR_BLACK, 5, &value);
    EXPECT_EQ(value, 1 * 10 + 2); // A1 first
    // For white the disc on A1 is the opponent's, 2, and the one on H1 its own, 1. That gives 21
    // like the search order above, but here because of the colours, with A1 still first.
    ev.ComputeFeatureValue(board.data(), 1, COLOR_WHITE, 5, &value);
    EXPECT_EQ(value, 2 * 10 + 1); // colours exchanged for white
    ev.ReleaseEvalFunctions(false);
}

// Being refused differs from having nothing to offer: a module without names loads, returns 0 and
// takes up a slot with no rows, while one that lacks GetFuncName, is no ELF file or does not exist
// returns -1 and adds nothing.
TEST_F(EvalModuleTest, RefusedSharedObjects) {
    EvalProfile& p = g_EvalProfiles[0];
    struct Row {
        const char* name;
        std::u16string path;
        int result, rows, modules;
    } rows[] = {
        {"no names at all", ModulePath("nonames"), 0, 4, 1},
        {"lacks GetFuncName", ModulePath("nofuncname"), -1, 4, 0},
        {"not a shared object", WriteScript("junk.so", "not an ELF file"), -1, 4, 0},
        {"missing file", folder_.Wide("none.so"), -1, 4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Called by hand to clear the module left by the previous row. That deletes its copy as
        // well, so the files are counted afterwards; junk.so stays in the folder and is part of
        // the count.
        SetUp();
        const int before = folder_.FileCount();
        EXPECT_EQ(LoadEvalModules(row.path, EVALMOD_DLL), row.result);
        EXPECT_EQ(p.featureCount, row.rows);
        EXPECT_EQ(p.moduleCount, row.modules);
        // A refused module leaves no copy behind.
        EXPECT_EQ(folder_.FileCount(), before + row.modules);
    }
}

// The copies need distinct paths because removing a module deletes its copy; with a shared one,
// removing the first module would take away the second one's file.
TEST_F(EvalModuleTest, TwoLoadsOfTheSameObjectMakeTwoCopies) {
    ASSERT_EQ(LoadEvalModules(ModulePath("basic"), EVALMOD_DLL), 0);
    ASSERT_EQ(LoadEvalModules(ModulePath("basic"), EVALMOD_DLL), 0);
    EvalProfile& p = g_EvalProfiles[0];
    EXPECT_NE(p.modules[0].tempPath, p.modules[1].tempPath);
    EXPECT_NE(p.modules[0].getEvalPoint, nullptr);
    EXPECT_NE(p.modules[1].getEvalPoint, nullptr);
    EXPECT_EQ(folder_.FileCount(), 2);
}

TEST_F(EvalModuleTest, CopiesNeverOverwriteExistingFiles) {
    // Files of another process (or an earlier run) with the names of copies.
    for (int n = 0; n < 200; ++n) {
        std::ofstream(folder_.path() + "/ZKEVAL" + std::to_string(n) + ".so") << "busy";
    }
    ASSERT_EQ(LoadEvalModules(ModulePath("basic"), EVALMOD_DLL), 0);
    for (int n = 0; n < 200; ++n) {
        std::ifstream in(folder_.path() + "/ZKEVAL" + std::to_string(n) + ".so");
        std::string text;
        in >> text;
        // A copy written over one of these files would start with the ELF header instead of this
        // word.
        ASSERT_EQ(text, "busy") << n;
    }
    EXPECT_NE(g_EvalProfiles[0].modules[0].getEvalPoint, nullptr);
}

TEST_F(EvalModuleTest, FullTablesLimitModulesAndRows) {
    EvalProfile& p = g_EvalProfiles[0];
    // Pretends that 125 rows are in use, which leaves room for 128 - 125 = 3. The load still
    // counts as a success; the names that do not fit are dropped.
    p.featureCount = 125;
    ASSERT_EQ(LoadEvalModules(ModulePath("many"), EVALMOD_DLL), 0);
    EXPECT_EQ(p.featureCount, 128); // 3 of the 10 names fitted
    EXPECT_EQ(p.moduleCount, 1);
    // Back to the built-in rows first, so that the made-up rows 4-124, which belong to no module,
    // do not outlive the removal.
    p.featureCount = 4;
    RemoveAllEvalModules(0);
    for (int i = 0; i < kMaxEvalModules; ++i) {
        // Script entries need no copy on disk, so the list can be filled by hand without loading
        // anything.
        p.modules[i].kind = EVALMOD_JSCRIPT;
        p.modules[i].scriptText = u"";
    }
    p.moduleCount = kMaxEvalModules;
    EXPECT_EQ(LoadEvalModules(ModulePath("basic"), EVALMOD_DLL), -1);
    EXPECT_EQ(LoadEvalModules(WriteScript("s.js", "function GetFuncName(n) { return null; }"), EVALMOD_JSCRIPT), -1);
}

// The 3 rows of the removed module go, 19 - 3 = 16, and later modules move down one slot, so the
// moduleSlot in their rows has to drop by one too. Old rows 7-8 become 4-5 with slot 0, old rows
// 9-18 become 6-15 with slot 1.
TEST_F(EvalModuleTest, RemovingTheFirstOfThreeModulesRenumbersRows) {
    EvalProfile& p = g_EvalProfiles[0];
    const auto script = WriteScript("two.js", "function GetFuncName(n) { return n < 2 ? 'S' + n : null; }");
    ASSERT_EQ(LoadEvalModules(ModulePath("basic"), EVALMOD_DLL), 0); // rows 4-6, slot 0
    ASSERT_EQ(LoadEvalModules(script, EVALMOD_JSCRIPT), 0);          // rows 7-8, slot 1
    ASSERT_EQ(LoadEvalModules(ModulePath("many"), EVALMOD_DLL), 0);  // rows 9-18, slot 2
    ASSERT_EQ(p.featureCount, 19);
    // Kept before the removal, because entry 0 belongs to the script module afterwards.
    const std::u16string copy = p.modules[0].tempPath;
    p.features[0].weight[0] = 11; // a built-in row

    EXPECT_EQ(RemoveFeatureFunction(0, 0), 0);
    EXPECT_EQ(p.moduleCount, 2);
    ASSERT_EQ(p.featureCount, 16);
    EXPECT_EQ(p.features[0].weight[0], 11);
    EXPECT_EQ(std::u16string(p.features[4].name), u"S0");
    EXPECT_EQ(p.features[4].moduleSlot, 0);
    EXPECT_EQ(p.features[5].moduleSlot, 0);
    EXPECT_EQ(std::u16string(p.features[6].name), u"F0");
    EXPECT_EQ(p.features[15].moduleSlot, 1);
    EXPECT_EQ(p.modules[0].kind, EVALMOD_JSCRIPT);
    EXPECT_EQ(p.modules[1].kind, EVALMOD_DLL);
    // The removed module's copy is gone; the others stay.
    EXPECT_FALSE(std::ifstream(std::string(copy.begin(), copy.end())).good());
    EXPECT_EQ(folder_.FileCount(), 2); // the script file and the remaining copy
}

TEST_F(EvalModuleTest, ScriptModule) {
    EvalProfile& p = g_EvalProfiles[0];
    // A null name ends the list: index 4 of the array is undefined, which || null turns into that
    // end mark. The last function reads the board both as a VBArray and by plain index, and both
    // ways have to work.
    const auto path =
        WriteScript("m.js", "function GetFuncName(n) { return ['Pos', 'Neg', 'Str', 'Board'][n] || null; }\n"
                            "function GetEvalPoint(n, board) {\n"
                            "  if (n == 0) return 2.9;\n"
                            "  if (n == 1) return -2.9;\n"
                            "  if (n == 2) return 'seven';\n"
                            "  return new VBArray(board).toArray()[0] * 10 + board[7];\n"
                            "}\n");
    ASSERT_EQ(LoadEvalModules(path, EVALMOD_JSCRIPT), 0);
    ASSERT_EQ(p.featureCount, 8);
    EXPECT_EQ(std::u16string(p.features[7].name), u"Board");
    RebuildEvalTables(0);
    CEvaluator ev;
    ev.AttachEvalFunctions();
    // Numbers are cut toward zero, a string counts as 0, and H1 comes first as it does for shared
    // objects.
    struct Row {
        const char* name;
        int row, expected;
    } rows[] = {{"2.9", 4, 2}, {"-2.9", 5, -2}, {"string", 6, 0}, {"board H to A", 7, 2 * 10 + 1}};
    const std::uint64_t own = kStartBlack | Bit(0), other = kStartWhite | Bit(7);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ev.EvaluateFeatureFunctions(row.row, 1, own, other), row.expected);
    }
    ev.ReleaseEvalFunctions(false);
    EXPECT_EQ(ev.Binding(0).script, nullptr);
}

// Scripts are treated more leniently than shared objects: text that cannot be run still takes a
// module slot and returns 0, and even a missing script file returns 0 where a missing shared
// object gives -1. The return value alone therefore does not show that a script added anything;
// the counts do.
TEST_F(EvalModuleTest, BrokenOrUnavailableScriptsBecomeModulesWithoutRows) {
    EvalProfile& p = g_EvalProfiles[0];
    EXPECT_EQ(LoadEvalModules(WriteScript("bad.js", "function GetFuncName(n) { return ("), EVALMOD_JSCRIPT), 0);
    EXPECT_EQ(LoadEvalModules(WriteScript("m.vbs", "Function GetFuncName(n)\nEnd Function\n"), EVALMOD_VBSCRIPT), 0);
    EXPECT_EQ(p.moduleCount, 2);
    EXPECT_EQ(p.featureCount, 4);
    EXPECT_EQ(p.modules[1].kind, EVALMOD_VBSCRIPT);
    // Missing file and unknown kind: nothing changes.
    EXPECT_EQ(LoadEvalModules(folder_.Wide("none.js"), EVALMOD_JSCRIPT), 0);
    EXPECT_EQ(LoadEvalModules(folder_.Wide("bad.js"), 7), 0);
    EXPECT_EQ(p.moduleCount, 2);
}

TEST_F(EvalModuleTest, SharedObjectModuleTravelsInTheProfileFile) {
    ASSERT_EQ(LoadEvalModules(ModulePath("basic"), EVALMOD_DLL), 0);
    ZeroBuiltinWeights();
    const std::u16string file = folder_.Wide("with-module.zke");
    ASSERT_EQ(SaveEvalProfile(0, file.c_str(), nullptr, 1), 1);
    RemoveAllEvalModules(0);
    ResetEvalProfile(0);
    // Removing the module deleted its private copy, which leaves the profile file. The load below
    // has to write a new copy from the object stored in the profile, giving 2.
    EXPECT_EQ(folder_.FileCount(), 1);
    ASSERT_EQ(LoadEvalProfile(0, file.c_str(), nullptr), 0);
    EvalProfile& p = g_EvalProfiles[0];
    ASSERT_EQ(p.moduleCount, 1);
    EXPECT_EQ(p.modules[0].kind, EVALMOD_DLL);
    EXPECT_NE(p.modules[0].getEvalPoint, nullptr);
    EXPECT_EQ(folder_.FileCount(), 2);
    // The extra disc goes on B2 this time, so the function that reads A1 and H1 yields 0. The
    // module weights of 500 come from the file.
    CEvaluator ev;
    ev.AttachEvalFunctions();
    // DiscDiff 1 x 500 + CornerCells 0 + (-2) x 500.
    EXPECT_EQ(ev.Evaluate(0, 1, kStartBlack | Bit(9), kStartWhite), 500 * 1 - 2 * 500);
}

// Both conversions share one rule: cut toward zero, clamp to the 32-bit range, turn NaN into 0.
// C++ leaves a direct cast of NaN or an out-of-range double undefined, so those cases need
// handling before the cast.
TEST(ModuleValueTest, Conversions) {
    struct Row {
        const char* name;
        double value;
        std::int32_t expected;
    } rows[] = {
        {"positive fraction", 2.9, 2},     {"negative fraction", -2.9, -2},
        {"huge", 1e300, 2147483647},       {"huge negative", -1e300, -2147483647 - 1},
        {"not a number", std::nan(""), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ModuleDoubleToInt(row.value), row.expected);
        platform::ScriptValue v;
        v.type = platform::ScriptValueType::Double;
        v.doubleValue = row.value;
        EXPECT_EQ(ScriptValueToInt(v), row.expected);
    }
    platform::ScriptValue s;
    s.type = platform::ScriptValueType::String;
    // Even a string made of digits counts as 0; it is not parsed.
    s.text = u"12";
    EXPECT_EQ(ScriptValueToInt(s), 0);
}

} // namespace
