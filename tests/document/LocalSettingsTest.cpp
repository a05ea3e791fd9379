/*
 * Checks that settings records survive the trip through their files and that stored engine options
 * reach the search. Tests build a record from DefaultLocalProp, change a few fields, write it and
 * read it with LoadLocalProp, which returns 1 for a usable file and 0 when it filled in defaults
 * instead. The play control record is tested the same way through its own load and save functions.
 * The last two tests call PublishEngineOptions, which changes process-wide options, so they store
 * the old values first and put them back at the end.
 */
#include "game/document/LocalSettings.h"

#include "SettingsTestSupport.h"
#include "game/document/DocumentFiles.h"
#include "shared/engine/PlayControlRecord.h"
#include "shared/engine/SearchDrivers.h"
#include "shared/engine/SearchOptions.h"
#include "tests/support/EngineStartupOnce.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Lays out the file content by hand, magic first and then the raw bytes of the record, so that
// tests can damage it before writing.
std::vector<uint8_t> PayloadOf(const LocalPropRecord& r) {
    docfile::ByteWriter w;
    w.Magic("ZK_Local____100");
    w.Bytes(&r, sizeof r);
    return w.Data();
}

const LocalPropScreen kScreen{1.5, 1920, 1080};

} // namespace

TEST(LocalSettings, WrongMagicGivesTheDefaultWindow) {
    settingstest::TempFolder tmp;
    LocalPropRecord r;
    DefaultLocalProp(r, kScreen);
    std::vector<uint8_t> p = PayloadOf(r);
    // Byte 9 is one of the underscores in the magic. The record behind it is intact, so only the
    // magic can cause the refusal.
    p[9] = '?';
    ASSERT_TRUE(settingstest::WritePlainDataFile(tmp.Wide("LocalProp.zkl"), p));
    LocalPropRecord read;
    // A field that the defaults fail to set keeps this pattern instead of matching by chance.
    std::memset(&read, 0x7F, sizeof read);
    EXPECT_EQ(LoadLocalProp(tmp.Wide("LocalProp.zkl"), kScreen, read), 0);
    EXPECT_EQ(read.windowWidth, 1083);
    EXPECT_EQ(read.windowHeight, 961);
    // The window is centred with integer division: (1920 - 1083) / 2 = 418, and 59 for the top.
    EXPECT_EQ(read.windowLeft, (1920 - 1083) / 2);
    EXPECT_EQ(read.windowTop, (1080 - 961) / 2);
    EXPECT_EQ(read.windowFlags, 0xF00);
    EXPECT_EQ(read.panelRect[3], 924);
    EXPECT_EQ(read.engineOptions[6], 0x55);
    EXPECT_EQ(read.extButtonIds[0], 33490);
    EXPECT_EQ(read.deliveryPort, 8080);
    EXPECT_EQ(read.installed, 1);
}

TEST(LocalSettings, StoredValuesAreFixedUpWhenRead) {
    struct Row {
        const char* name;
        void (*change)(LocalPropRecord&);
        bool (*check)(const LocalPropRecord&);
    };
    const Row rows[] = {
        {"delivery mode 7 is off", [](LocalPropRecord& r) { r.deliveryMode = 7; },
         [](const LocalPropRecord& r) { return r.deliveryMode == 0; }},
        {"delivery mode 2 kept", [](LocalPropRecord& r) { r.deliveryMode = 2; },
         [](const LocalPropRecord& r) { return r.deliveryMode == 2; }},
        {"port 0 is 8080", [](LocalPropRecord& r) { r.deliveryPort = 0; },
         [](const LocalPropRecord& r) { return r.deliveryPort == 8080; }},
        {"engine byte 6 of 0 is 21", [](LocalPropRecord& r) { r.engineOptions[6] = 0; },
         [](const LocalPropRecord& r) { return r.engineOptions[6] == 21; }},
        {"random start bounds",
         [](LocalPropRecord& r) {
             // The low byte 3 has to survive while the two empty bytes above it become 0x0A each,
             // giving 0x0A0A03. The stored 5 and 9 are replaced by 0x10000 and 0.
             r.newGameStart = 0x3;
             r.randomSequence = 9;
             r.randomProgress = 5;
         },
         [](const LocalPropRecord& r) {
             return r.newGameStart == 0x0A0A03 && r.randomProgress == 0x10000 && r.randomSequence == 0;
         }},
        {"random start bounds kept",
         [](LocalPropRecord& r) {
             // Both upper bytes, 0x0C and 0x08, are set, so the value and the sequence 9 stay,
             // although the low byte is 0.
             r.newGameStart = 0x0C0800;
             r.randomSequence = 9;
         },
         [](const LocalPropRecord& r) { return r.newGameStart == 0x0C0800 && r.randomSequence == 9; }},
        {"reserved bytes ignored", [](LocalPropRecord& r) { std::memset(r.reserved, 0xEE, sizeof r.reserved); },
         [](const LocalPropRecord& r) { return r.reserved[0] == 0 && r.reserved[23] == 0; }},
    };
    for (const Row& row : rows) {
        settingstest::TempFolder tmp;
        LocalPropRecord r;
        DefaultLocalProp(r, kScreen);
        // Gives each row bounds that are already filled in, so the bounds fix-up concerns only the
        // row that clears them itself.
        r.newGameStart = 0x0A0A00;
        row.change(r);
        ASSERT_TRUE(settingstest::WritePlainDataFile(tmp.Wide("l.zkl"), PayloadOf(r))) << row.name;
        LocalPropRecord read;
        // A file with repaired values still counts as read, so the result is 1.
        ASSERT_EQ(LoadLocalProp(tmp.Wide("l.zkl"), kScreen, read), 1) << row.name;
        EXPECT_TRUE(row.check(read)) << row.name;
    }
}

TEST(LocalSettings, SaveRoundTripsTextsAndWritesCompressed) {
    settingstest::TempFolder tmp;
    LocalPropRecord r;
    DefaultLocalProp(r, kScreen);
    // The bounds must not be empty here: LoadLocalProp would fill them in and the byte comparison
    // below would fail.
    r.newGameStart = 0x0A0A01;
    r.deliveryPort = 8081;
    SetText(r.openingText, u"兎定石");
    // Forty characters are more than the field takes; 31 and the terminator remain.
    SetText(r.netComputerName, std::u16string(40, u'x'));
    r.kept360[63] = 9;
    r.extSeparators[25] = 1;
    const DataFileForm saved = DefaultDataFileForm();
    // The process-wide form is set to Plain to show that SaveLocalProp does not follow it: the
    // file must still begin with FQ01. The old form is put back right after the save because other
    // tests share it.
    SetDefaultDataFileForm(DataFileForm::Plain);
    ASSERT_EQ(SaveLocalProp(tmp.Wide("l.zkl"), r), 0);
    SetDefaultDataFileForm(saved);
    const auto raw = settingstest::ReadBytes(tmp.File("l.zkl"));
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "FQ01");
    LocalPropRecord read;
    ASSERT_EQ(LoadLocalProp(tmp.Wide("l.zkl"), kScreen, read), 1);
    EXPECT_EQ(std::memcmp(&read, &r, sizeof r), 0);
    EXPECT_EQ(TextOf(read.openingText), u"兎定石");
    EXPECT_EQ(TextOf(read.netComputerName), std::u16string(31, u'x'));
}

TEST(LocalSettings, ShortOrDamagedFilesGiveDefaults) {
    settingstest::TempFolder tmp;
    LocalPropRecord r;
    DefaultLocalProp(r, kScreen);
    std::vector<uint8_t> p = PayloadOf(r);
    // One byte short is enough for a refusal: the record is taken whole or not at all.
    p.pop_back();
    ASSERT_TRUE(settingstest::WritePlainDataFile(tmp.Wide("short.zkl"), p));
    settingstest::WriteBytes(tmp.File("junk.zkl"), {0, 1, 2, 3, 4, 5});
    for (const char* name : {"short.zkl", "junk.zkl", "missing.zkl"}) {
        LocalPropRecord read;
        EXPECT_EQ(LoadLocalProp(tmp.Wide(name), kScreen, read), 0) << name;
        EXPECT_EQ(read.windowFlags, 0xF00) << name;
    }
}

TEST(PlayControl, ShortFileIsIgnoredAndSavesReplaceTheFile) {
    settingstest::TempFolder tmp;
    PlayControlRecord r;
    ResetPlayControl(r);
    r.autoLearn = 1;
    // Unlike the reserved bytes of the local settings, which read back as 0, these come back as
    // stored.
    r.reserved[255] = 0xAB;
    const std::string path = tmp.File("playcontrol.bin");
    ASSERT_TRUE(SavePlayControl(path, r));
    EXPECT_EQ(settingstest::ReadBytes(path).size(), 352u);
    PlayControlRecord back;
    ASSERT_TRUE(LoadPlayControl(path, back));
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    std::vector<uint8_t> cut = settingstest::ReadBytes(path);
    // With 351 of 352 bytes the load fails and also resets the record, so autoLearn drops from the
    // 1 read before to 0.
    cut.pop_back();
    settingstest::WriteBytes(path, cut);
    EXPECT_FALSE(LoadPlayControl(path, back));
    EXPECT_EQ(back.autoLearn, 0);
    EXPECT_EQ(back.black.lowestValue, -1500);
    EXPECT_FALSE(SavePlayControl(tmp.File("missing/playcontrol.bin"), r));
}

TEST(LocalSettings, EngineOptionsReachTheSearch) {
    LocalPropRecord r;
    DefaultLocalProp(r, kScreen);
    r.engineOptions[3] = 1;
    r.engineOptions[5] = 1;
    r.engineOptions[6] = 0x20;
    // A 32-bit number inside the option bytes, at bytes 36 to 39; it arrives as minWldEmpties.
    docfile::PutI32(r.engineOptions + 36, 14);
    const SearchOptions saved = GetSearchOptions();
    PublishEngineOptions(r);
    EXPECT_EQ(GetSearchOptions().cacheClearing, CACHE_CLEAR_BEFORE_ANALYSIS);
    EXPECT_EQ(GetSearchOptions().bookMode, 1);
    EXPECT_TRUE(GetSearchOptions().reportBest);
    EXPECT_EQ(GetSearchOptions().minWldEmpties, 14);
    SetSearchOptions(saved);
}

TEST(LocalSettings, EngineOptionsChooseTheFirstMoveAndTheDetailedProgress) {
    testsupport::StartEngineOnce<struct FirstMoveTag>(0);
    const SearchOptions savedSearch = GetSearchOptions();
    const SearchDriverOptions savedDrivers = GetSearchDriverOptions();
    // "初手の選択": every choice but the random one always answers its square.
    struct Row {
        uint8_t choice;
        // Squares count row times 8 plus column: 37 is f5, 44 is e6, 26 is c4 and 19 is d3,
        // Black's four legal opening moves.
        int square;
    } rows[] = {{1, 37}, {2, 44}, {3, 26}, {4, 19}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.choice);
        LocalPropRecord r;
        DefaultLocalProp(r, kScreen);
        r.engineOptions[0] = row.choice;
        PublishEngineOptions(r);
        CReversiEngine engine;
        EngineSettings settings{};
        ResetEngineSettings(settings);
        settings[ES_MIDGAME_DEPTH] = 4;
        engine.Configure(0, 0, settings);
        // Eight seeds show that a fixed choice does not depend on the random generator.
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            engine.SeedRandom(seed);
            const SearchResult* result = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
            EXPECT_EQ(result->code, SEARCHKIND_FIRST_MOVE);
            ASSERT_EQ(result->count, 1);
            EXPECT_EQ(result->squares[0], row.square);
        }
    }
    // "定石の選択" 「優先順位に従う」 and "評価演算の途中経過" 「重視する」.
    LocalPropRecord r;
    DefaultLocalProp(r, kScreen);
    r.engineOptions[1] = 1;
    // Adds one bit to the default byte, 0x55 | 0x20 = 0x75, and keeps the others.
    r.engineOptions[6] |= 0x20;
    PublishEngineOptions(r);
    EXPECT_NE(GetSearchDriverOptions().fixedOpening, 0);
    EXPECT_NE(GetSearchDriverOptions().detailedProgress, 0);
    // Publishing the defaults has to turn the choices off again: the options are replaced, not
    // added to those set before.
    DefaultLocalProp(r, kScreen);
    PublishEngineOptions(r);
    EXPECT_EQ(GetSearchDriverOptions().firstMoveRule, 0);
    EXPECT_EQ(GetSearchDriverOptions().fixedOpening, 0);
    EXPECT_EQ(GetSearchDriverOptions().detailedProgress, 0);
    SetSearchOptions(savedSearch);
    SetSearchDriverOptions(savedDrivers);
}
