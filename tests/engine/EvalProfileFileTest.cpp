/*
 * Checks that a profile written by SaveEvalProfile comes back unchanged from LoadEvalProfile, that
 * the format version fits the contents, and that a refused file leaves the slot as it was. Tests
 * compare Fingerprint texts taken before and after a load; RoundTrip resets the slot in between,
 * so equality cannot come from leftover data. Damaged files are made from a good one: ReadPayload
 * decodes it, PutI32 patches known offsets and WritePayload wraps it again, so the container stays
 * valid and the profile loader itself has to find the error.
 */
#include "shared/engine/EvalProfileFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "shared/datafile/DataFile.h"
#include "shared/engine/EvalModule.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/PatternTables.h"
#include "tests/engine/EvalTestSupport.h"

namespace {

// Code that ignored its slot argument and worked on slot 0 would fail these tests.
constexpr int kSlot = 1;

// Goes through CDataFile, so the offsets used by the tests count from the start of the decoded
// content, not of the file on disk. EXPECT is used because the ASSERT macros need a function that
// returns void.
std::vector<std::uint8_t> ReadPayload(const std::u16string& path) {
    CDataFile f;
    EXPECT_TRUE(f.OpenRead(path.c_str()));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[65536];
    std::int32_t n;
    while ((n = f.Read(buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    f.Close();
    return bytes;
}

// A failed ASSERT leaves this helper but not the calling test, which goes on to its own checks.
void WritePayload(const std::u16string& path, const std::vector<std::uint8_t>& bytes) {
    CDataFile f;
    ASSERT_TRUE(f.OpenWrite(path.c_str(), kDataFileBlockSize));
    ASSERT_EQ(f.Write(bytes.data(), static_cast<std::int32_t>(bytes.size())), static_cast<std::int32_t>(bytes.size()));
    ASSERT_TRUE(f.Close());
}

// Writes the low byte first: 129 becomes 81 00 00 00 in hex. Going through uint32_t gives negative
// values their two's complement bytes, so -1 becomes FF FF FF FF. The four bytes from at onward
// have to exist already.
void PutI32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// Everything of a slot that a load could change, as one comparable text.
std::string Fingerprint(int slot) {
    const EvalProfile& p = g_EvalProfiles[slot];
    // The header comes first and has a fixed size, so tests can cut it off with
    // substr(sizeof(EvalProfileHeader)).
    std::string s(reinterpret_cast<const char*>(&p.header), sizeof p.header);
    s.append(reinterpret_cast<const char*>(&p.patternCount), 4);
    for (int i = 0; i < p.patternCount; ++i) {
        const PatternDef& d = p.patterns[i];
        // The whole buffer is taken, including what follows the terminator, so a load has to
        // reproduce the unused part as well.
        s.append(reinterpret_cast<const char*>(d.name), sizeof d.name);
        s.append(reinterpret_cast<const char*>(d.weights.get()), sizeof(std::int16_t) * d.stageCount * d.stateCount);
    }
    s.append(reinterpret_cast<const char*>(&p.featureCount), 4);
    s.append(reinterpret_cast<const char*>(p.features), sizeof(FeatureFunctionDef) * p.featureCount);
    s.append(reinterpret_cast<const char*>(p.mpc), sizeof p.mpc);
    s.append(reinterpret_cast<const char*>(&p.moduleCount), 4);
    s.append(reinterpret_cast<const char*>(&p.instanceCount), 4);
    return s;
}

// Gives mirror partners the same weight but leaves the two colours independent, so the result
// still calls for per-colour storage, unlike that of evaltest::Symmetrize.
void MirrorSymmetrize(int slot) {
    EvalProfile& p = g_EvalProfiles[slot];
    for (int i = 0; i < p.patternCount; ++i) {
        PatternDef& d = p.patterns[i];
        for (int s = 0; s < d.stageCount; ++s) {
            // The smaller index of a pair is the source and keeps its value, so one pass in place
            // is enough: with partners 5 and 11, w[5] is copied onto itself and w[11] later takes
            // w[5].
            std::int16_t* w = d.weights.get() + static_cast<std::size_t>(s) * d.stateCount;
            for (std::uint32_t idx = 0; idx < static_cast<std::uint32_t>(d.stateCount); ++idx)
                w[idx] = w[std::min(idx, MirrorPatternIndex(idx, d.squareCount, d.mirrorPairs))];
        }
    }
}

// Stage j covers the single value j, from 0 to 59. The new table starts at zero and the old
// weights are lost, so this has to come before any filling in of weights.
void GiveSixtyStages(PatternDef& d) {
    d.stageCount = 60;
    d.weights.reset(new std::int16_t[static_cast<std::size_t>(60) * d.stateCount]());
    for (int j = 0; j < 60; ++j) d.stageFrom[j] = d.stageTo[j] = j;
}

class EvalProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        evaltest::EnsureBoardTables();
        SetEvalModuleFolder(folder_.Wide());
        RemoveAllEvalModules(kSlot);
        ResetEvalProfile(kSlot);
        RebuildEvalTables(kSlot);
        // A name outside ASCII shows whether the file's text encoding preserves it.
        SetFieldText(g_EvalProfiles[kSlot].header.name, u"テスト評価");
        SetFieldText(g_EvalProfiles[kSlot].header.creator, u"someone");
    }
    void TearDown() override {
        RemoveAllEvalModules(kSlot);
        ResetEvalProfile(kSlot);
        RebuildEvalTables(kSlot);
    }
    std::u16string File(const char* name) { return folder_.Wide(name); }
    // Saves the slot, keeps its fingerprint, scrambles the slot and loads it back.
    void RoundTrip(const char16_t* password = nullptr) {
        // The last argument is the edit permission that ends up in header.editAllowed. Success is
        // 1 for a save but 0 for a load.
        ASSERT_EQ(SaveEvalProfile(kSlot, File("p.zke").c_str(), password, 1), 1);
        // Taken after the save, so anything that saving itself puts into the slot is part of the
        // comparison.
        saved_ = Fingerprint(kSlot);
        ResetEvalProfile(kSlot);
        ASSERT_EQ(LoadEvalProfile(kSlot, File("p.zke").c_str(), password), 0);
    }
    int LoadedVersion() {
        std::u16string magic = g_EvalProfiles[kSlot].header.magic;
        // The version is the number from character 12 of the magic onward, so the magic must be at
        // least that long.
        return std::stoi(std::string(magic.begin() + 12, magic.end()));
    }

    evaltest::ScratchFolder folder_;
    std::mt19937_64 rng_{7};
    std::string saved_;
};

TEST_F(EvalProfileFileTest, SymmetricWeightsRoundTripExactly) {
    evaltest::RandomizeWeights(kSlot, rng_);
    evaltest::Symmetrize(kSlot);
    EXPECT_EQ(EvalProfileSaveVersion(kSlot), 102);
    RoundTrip();
    EXPECT_EQ(LoadedVersion(), 102);
    EXPECT_EQ(std::u16string(g_EvalProfiles[kSlot].header.name), u"テスト評価");
    // The header is left out here; its version and name are checked on their own above.
    EXPECT_EQ(Fingerprint(kSlot).substr(sizeof(EvalProfileHeader)), saved_.substr(sizeof(EvalProfileHeader)));
    // Derived tables are rebuilt by the load.
    EXPECT_EQ(g_EvalProfiles[kSlot].instanceCount, 46);
    EXPECT_EQ(g_EvalProfiles[kSlot].defaultShapeFlag[40], 1);
}

// The version is 100, plus 1 when weights are stored per colour, plus 2 when row 2 is stored:
// sixty stages and a row 2 with stages give 100 + 1 + 2 = 103. Leaving out row 2 must not shift
// the row behind it, so the load puts an empty row back and the count is 4 again.
TEST_F(EvalProfileFileTest, VersionChoiceAndUpgradeOfOlderVersions) {
    struct Row {
        const char* name;
        bool sixtyStages; // pattern 0 with 60 stages: per colour
        bool row2Stages;  // row 2 with stages: stored
        int version;
    } rows[] = {
        {"100", false, false, 100},
        {"101", true, false, 101},
        {"102", false, true, 102},
        {"103", true, true, 103},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        EvalProfile& p = g_EvalProfiles[kSlot];
        if (row.sixtyStages) GiveSixtyStages(p.patterns[0]);
        if (!row.row2Stages) {
            // Cleared to the state in which the load recreates the row, because the fingerprint
            // compares its raw bytes.
            p.features[2].stageCount = 0;
            std::memset(p.features[2].stageFrom, 0, sizeof p.features[2].stageFrom);
            std::memset(p.features[2].stageTo, 0, sizeof p.features[2].stageTo);
            std::memset(p.features[2].weight, 0, sizeof p.features[2].weight);
            std::memset(p.features[2].name, 0, sizeof p.features[2].name);
            p.features[2].moduleSlot = -1;
        }
        p.features[3].weight[5] = 123; // the row after row 2 keeps its place
        evaltest::RandomizeWeights(kSlot, rng_);
        // Sixty stages already force per-colour storage, so mirror symmetry is enough. The other
        // rows need colour symmetry too; without it the weights alone would turn 100 into 101 and
        // 102 into 103.
        if (row.sixtyStages)
            MirrorSymmetrize(kSlot);
        else
            evaltest::Symmetrize(kSlot);
        // Read after the randomising, so the check holds even if that replaced the 123.
        const std::int16_t row3 = p.features[3].weight[5];
        EXPECT_EQ(EvalProfileSaveVersion(kSlot), row.version);
        RoundTrip();
        EXPECT_EQ(LoadedVersion(), row.version);
        EXPECT_EQ(p.featureCount, 4);
        EXPECT_EQ(p.features[3].weight[5], row3);
        if (!row.row2Stages) {
            EXPECT_EQ(p.features[2].stageCount, 0);
            EXPECT_EQ(p.features[2].moduleSlot, -1);
        }
        EXPECT_EQ(Fingerprint(kSlot).substr(sizeof(EvalProfileHeader)), saved_.substr(sizeof(EvalProfileHeader)));
    }
}

TEST_F(EvalProfileFileTest, AsymmetricWeightsAreSavedPerColour) {
    // Learned weights that are not antisymmetric under the colour swap must not
    // be changed by saving.
    evaltest::RandomizeWeights(kSlot, rng_);
    MirrorSymmetrize(kSlot);
    // Row 2 has its stages after a reset, which gives 102; the asymmetric weights add the 1 for
    // per-colour storage, although no pattern has sixty stages.
    EXPECT_EQ(EvalProfileSaveVersion(kSlot), 103);
    RoundTrip();
    EXPECT_EQ(LoadedVersion(), 103);
    EXPECT_EQ(Fingerprint(kSlot).substr(sizeof(EvalProfileHeader)), saved_.substr(sizeof(EvalProfileHeader)));
}

TEST_F(EvalProfileFileTest, ColourSymmetricStorageNegatesPartnersAndCopiesMirrors) {
    evaltest::RandomizeWeights(kSlot, rng_);
    evaltest::Symmetrize(kSlot);
    RoundTrip();
    const PatternDef& d = g_EvalProfiles[kSlot].patterns[3]; // 4 squares, 2 pairs
    for (std::uint32_t i = 0; i < 81; ++i) {
        const std::uint32_t m = MirrorPatternIndex(i, 4, 2), c = SwapPatternColours(i, 4);
        for (int s = 0; s < d.stageCount; ++s) {
            const std::int16_t* w = d.weights.get() + static_cast<std::size_t>(s) * 81;
            ASSERT_EQ(w[i], w[m]);
            // An index that is its own colour partner is left out, since w = -w holds for 0 alone.
            if (c != i) {
                ASSERT_EQ(w[i], -w[c]);
            }
        }
    }
}

TEST_F(EvalProfileFileTest, PerColourBuiltinCornerPatternStoresEveryIndex) {
    // Sixty stages on pattern 0 switch the whole profile to per-colour storage. Pattern 0 stays in
    // both files, so their sizes differ by pattern 2 alone.
    GiveSixtyStages(g_EvalProfiles[kSlot].patterns[0]);
    evaltest::RandomizeWeights(kSlot, rng_);
    MirrorSymmetrize(kSlot);
    ASSERT_EQ(SaveEvalProfile(kSlot, File("a.zke").c_str(), nullptr, 1), 1);
    const std::size_t withAll = ReadPayload(File("a.zke")).size();
    // Pattern 2 has no mirror pairs: all 59049 indices x 15 stages are stored.
    // Dropping it from the profile must shrink the file by at least that much.
    EvalProfile& p = g_EvalProfiles[kSlot];
    // Pattern 2 changes places with the last one, index 10, and a count of 10 then hides it. Its
    // data stays in the array, so the second swap restores the slot.
    std::swap(p.patterns[2], p.patterns[10]);
    p.patternCount = 10;
    ASSERT_EQ(SaveEvalProfile(kSlot, File("b.zke").c_str(), nullptr, 1), 1);
    std::swap(p.patterns[2], p.patterns[10]);
    p.patternCount = 11;
    const std::size_t without = ReadPayload(File("b.zke")).size();
    // The weights take 59049 * 15 * 2 = 1771470 bytes: 3^10 states times 15 stages, two bytes
    // each. The other two terms add 620 bytes.
    EXPECT_EQ(withAll - without, 540u + 8 * 10 + 59049u * 15 * 2);
}

// A wrong and a missing password both give -2, which tells them apart from a damaged file with its
// -1, and neither may alter the slot.
TEST_F(EvalProfileFileTest, PasswordIsRequired) {
    evaltest::RandomizeWeights(kSlot, rng_);
    evaltest::Symmetrize(kSlot);
    ASSERT_EQ(SaveEvalProfile(kSlot, File("p.zke").c_str(), u"secret", 1), 1);
    const std::string before = Fingerprint(kSlot);
    EXPECT_EQ(LoadEvalProfile(kSlot, File("p.zke").c_str(), u"wrong"), -2);
    EXPECT_EQ(LoadEvalProfile(kSlot, File("p.zke").c_str(), nullptr), -2);
    EXPECT_EQ(Fingerprint(kSlot), before);
    EXPECT_EQ(LoadEvalProfile(kSlot, File("p.zke").c_str(), u"secret"), 0);
}

TEST_F(EvalProfileFileTest, BadFilesAreRefusedWithoutTouchingTheSlot) {
    evaltest::RandomizeWeights(kSlot, rng_);
    evaltest::Symmetrize(kSlot);
    ASSERT_EQ(SaveEvalProfile(kSlot, File("good.zke").c_str(), nullptr, 1), 1);
    const std::vector<std::uint8_t> good = ReadPayload(File("good.zke"));
    // A different slot content to protect.
    ResetEvalProfile(kSlot);
    // One odd weight makes the slot differ from a freshly reset one, so a loader that cleared it
    // before refusing the file would be noticed.
    g_EvalProfiles[kSlot].patterns[1].weights[3] = 99;
    RebuildEvalTables(kSlot);
    const std::string before = Fingerprint(kSlot);

    // A head of 164 bytes is followed by 16 MPC entries of 12844 bytes, 4 feature rows of 640
    // bytes and then the patterns, so mpcEnd is 205668 and firstPattern 208228. These offsets have
    // to follow any change of the layout.
    const std::size_t mpcEnd = 164 + 16 * 12844;
    const std::size_t firstPattern = mpcEnd + 4 * 640;
    // Several values lie one past a limit, such as 129 patterns or 61 stages; 59048 is 3^10 - 1.
    // Six mirror pairs would need 12 squares, more than a pattern can have.
    struct Row {
        const char* name;
        std::size_t at;
        std::int32_t value;
    } rows[] = {
        {"too many patterns", 148, 129},
        {"negative pattern count", 148, -1},
        {"too many feature rows", 152, 129},
        {"too many modules", 156, 17},
        {"MPC range count over 60", 164, 61},
        {"feature stage count over 60", mpcEnd + 32, 61},
        {"pattern of 11 squares", firstPattern + 32, 11},
        {"state count not 3^n", firstPattern + 528, 59048},
        {"too many instances", firstPattern + 40, 2000},
        {"too many mirror pairs", firstPattern + 36, 6},
        {"pattern stage count over 60", firstPattern + 44, 61},
        {"huge module length", good.size() - 4, 0x7FFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> bad = good;
        if (std::string(row.name) == "huge module length") {
            // The good profile has no modules, so its last four bytes are a count of 0. The file
            // then has to grow by 8 bytes, for kind and length, before those two can be patched
            // in.
            PutI32(bad, good.size() - 4, 1); // one module...
            bad.resize(bad.size() + 8);
            PutI32(bad, good.size(), EVALMOD_JSCRIPT);
            PutI32(bad, good.size() + 4, row.value); // ...claiming 2 GB
        } else {
            PutI32(bad, row.at, row.value);
        }
        WritePayload(File("bad.zke"), bad);
        EXPECT_EQ(LoadEvalProfile(kSlot, File("bad.zke").c_str(), nullptr), -1);
        EXPECT_EQ(Fingerprint(kSlot), before);
    }
    // The cuts end in different sections: 100 lies inside the 164-byte head and 5000 before
    // mpcEnd. The last one shows that a missing module count is refused, not read as 0.
    struct Cut {
        const char* name;
        std::size_t size;
    } cuts[] = {{"short head", 100},
                {"inside the MPC table", 5000},
                {"inside a weight table", firstPattern + 2000},
                {"before the module count", good.size() - 4}};
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        WritePayload(File("cut.zke"), std::vector<std::uint8_t>(good.begin(), good.begin() + cut.size));
        EXPECT_EQ(LoadEvalProfile(kSlot, File("cut.zke").c_str(), nullptr), -1);
        EXPECT_EQ(Fingerprint(kSlot), before);
    }
    std::vector<std::uint8_t> foreign = good;
    // One changed byte near the start is enough for a refusal, although the rest is intact.
    foreign[14] = '9';
    WritePayload(File("foreign.zke"), foreign);
    EXPECT_EQ(LoadEvalProfile(kSlot, File("foreign.zke").c_str(), nullptr), -1);
    EXPECT_EQ(LoadEvalProfile(kSlot, nullptr, nullptr), -1);
    EXPECT_EQ(LoadEvalProfile(kSlot, File("missing.zke").c_str(), nullptr), -1);
    EXPECT_EQ(Fingerprint(kSlot), before);
}

// Protected means saved with edit permission 0. Such a save overrides the Plain default for its
// own file, and the default has to read Plain again afterwards.
TEST_F(EvalProfileFileTest, ProtectedProfileIsAlwaysCompressed) {
    const DataFileForm saved = DefaultDataFileForm();
    SetDefaultDataFileForm(DataFileForm::Plain);
    ASSERT_EQ(SaveEvalProfile(kSlot, File("open.zke").c_str(), nullptr, 1), 1);
    ASSERT_EQ(SaveEvalProfile(kSlot, File("locked.zke").c_str(), nullptr, 0), 1);
    EXPECT_EQ(DefaultDataFileForm(), DataFileForm::Plain);
    SetDefaultDataFileForm(saved);
    // Opens the file without CDataFile, which would decode it, to see the container's own first
    // four bytes. The zeroed buffer makes a missing or short file compare unequal.
    auto magic = [&](const char* name) {
        std::ifstream in(folder_.path() + "/" + name, std::ios::binary);
        char m[4] = {};
        in.read(m, 4);
        return std::string(m, 4);
    };
    EXPECT_EQ(magic("open.zke"), "FQ00");
    EXPECT_EQ(magic("locked.zke"), "FQ01");
    ASSERT_EQ(LoadEvalProfile(kSlot, File("locked.zke").c_str(), nullptr), 0);
    EXPECT_EQ(g_EvalProfiles[kSlot].header.editAllowed, 0);
}

// The module entry is filled in by hand, without LoadEvalModules, so it has no feature rows and
// the test is about the stored text. The character outside ASCII shows whether the encoding keeps
// it.
TEST_F(EvalProfileFileTest, ScriptModuleTextPassesThroughTheFile) {
    EvalProfile& p = g_EvalProfiles[kSlot];
    p.modules[0].kind = EVALMOD_JSCRIPT;
    p.modules[0].scriptText = u"function GetFuncName(n) { return n == 0 ? '角' : null; }";
    p.moduleCount = 1;
    RoundTrip();
    ASSERT_EQ(p.moduleCount, 1);
    EXPECT_EQ(p.modules[0].kind, EVALMOD_JSCRIPT);
    EXPECT_EQ(p.modules[0].scriptText, u"function GetFuncName(n) { return n == 0 ? '角' : null; }");
    EXPECT_EQ(p.header.moduleCount, 1);
}

TEST_F(EvalProfileFileTest, EmptyModuleListLoadsNoModules) {
    RoundTrip();
    EXPECT_EQ(g_EvalProfiles[kSlot].moduleCount, 0);
    // A copy of a shared object would show up as a second file.
    EXPECT_EQ(folder_.FileCount(), 1); // only the profile itself
}

} // namespace
