/*
 * Checks how the options and the human player's profile are stored in one file and taken back.
 * BuildOptionPayload lays both out as bytes and ParseOptionPayload reads them; SaveOptionFile and
 * ReadOptionFile work on a real file, and LoadOptionFile imports a file into the live options and
 * rewrites the standard one. Failures differ: ParseOptionPayload and LoadOptionFile leave the live
 * data alone, while ReadOptionFile fills in defaults. Other tests cover what is derived from the
 * record, namely the keys and buttons of the extended bar and the voice.
 */
#include "game/document/OptionFile.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const char16_t* const kEditor = u"/opt/ks/Resource/Design/Sondravelin.exe";

OptionRecord OptionDefaults() {
    OptionRecord r;
    DefaultOptionRecord(r, kEditor, u"voice one");
    return r;
}

// Slot 2 gets 3 * 2 = 6 pixels with different values, so a wrong order or a lost pixel shows. A
// slot other than the first also makes the layout test check the indexing of the picture tables.
CPlayerHuman HumanWithPicture() {
    CPlayerHuman h;
    h.handle = u"太郎";
    h.profile = u"profile";
    h.pictures[2].kind = 0;
    h.pictures[2].id = 0x00FF00;
    h.pictures[2].width = 3;
    h.pictures[2].height = 2;
    h.pictures[2].pixels = {1, 2, 3, 4, 5, 0x80FFFFFF};
    return h;
}

} // namespace

TEST(OptionFile, PayloadLayoutMatchesTheFileTable) {
    OptionRecord r = OptionDefaults();
    r.cheerSpread = 33;                                 // 0x03C, in the first unchanged range
    docfile::CopyWide(r.voiceName, 128, u"声");         // ANSI at payload 156
    r.historyDays = 12;                                 // 0x240, end of the second range
    docfile::CopyWide(r.browser, 256, u"firefox");      // payload 468
    docfile::CopyWide(r.soundEditor, 256, u"audacity"); // payload 468 + 768
    r.separators[25] = 7;                               // last int32 of the record
    const std::vector<uint8_t> p = BuildOptionPayload(r, HumanWithPicture());
    ASSERT_EQ(p.size(), kOptionFileFixedSize + 6 * 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data())), "ZK_Option___100");
    // The first range keeps its record offsets, moved by 16 bytes for the magic: 16 + 0x3C = 76.
    EXPECT_EQ(settingstest::I32At(p, 16 + 0x3C), 33);
    EXPECT_EQ(p[156], 0x90); // "声" in CP932 is 0x90 0xBA
    EXPECT_EQ(p[157], 0xBA);
    EXPECT_EQ(p[158], 0);
    // The voice name takes 256 bytes in the record but 128 in the file, from 156 to 283. Record
    // offset 0x18C is therefore payload 284, and 0x240 lands at 284 + 180 = 464, right before the
    // first text at 468.
    EXPECT_EQ(settingstest::I32At(p, 284 + (0x240 - 0x18C)), 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 468)), "firefox");
    // The texts take 256 bytes each in the file, so the fourth starts at 468 + 3 * 256 = 1236. The
    // numbers go on at 1492, which is record offset 0xA44.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 468 + 768)), "audacity");
    EXPECT_EQ(settingstest::I32At(p, 1492 + 0xA64 - 0xA44), 0); // key mode
    EXPECT_EQ(settingstest::I32At(p, 1492 + 0xA68 - 0xA44), 4); // button count
    // Low byte first. The shift binds tighter than the |, so the two bytes are joined into 33350.
    EXPECT_EQ(p[1492 + 0xA6C - 0xA44] | p[1492 + 0xA6D - 0xA44] << 8, 33350);
    EXPECT_EQ(settingstest::I32At(p, 1684), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 1688)), platform::Utf16ToAnsi(u"太郎"));
    // Kinds, ids, widths and heights are four tables of ten int32 each, 40 bytes apart from 1784
    // on. Slot 2 is 8 bytes into each, so its kind is at 1792 and its width at 1872. The tables
    // end at 1944, where the pixels start.
    EXPECT_EQ(settingstest::I32At(p, 1784 + 4 * 2), 0); // kind of slot 2
    EXPECT_EQ(settingstest::I32At(p, 1784 + 40 + 4 * 2), 0x00FF00);
    EXPECT_EQ(settingstest::I32At(p, 1784 + 80 + 4 * 2), 3);  // width
    EXPECT_EQ(settingstest::I32At(p, 1784 + 120 + 4 * 2), 2); // height
    EXPECT_EQ(settingstest::I32At(p, 1944), 1);               // first pixel
    // The sixth pixel, 5 * 4 bytes after the first. It is compared unsigned because its high bit
    // is set.
    EXPECT_EQ(static_cast<uint32_t>(settingstest::I32At(p, 1944 + 20)), 0x80FFFFFFu);
}

TEST(OptionFile, SaveAndReadGiveBackTheRecordAndTheHuman) {
    settingstest::TempFolder tmp;
    OptionRecord r = OptionDefaults();
    r.keyMode = 2;
    r.buttonCount = 26;
    r.commandIds[20] = 32001;
    r.displayMode[2] = 32;
    // Already a pair of bytes, so the fix-up for older values leaves it alone and the byte
    // comparison below can hold.
    r.panelValues = 0x304;
    // Texts are stored in the ANSI code page, so only characters that exist there survive the
    // trip. CP932 has these.
    docfile::CopyWide(r.webAddress, 256, u"https://example.org/ページ");
    const CPlayerHuman human = HumanWithPicture();
    ASSERT_EQ(SaveOptionFile(tmp.Wide("Option.zko"), nullptr, r, human), 0);
    OptionRecord back;
    CPlayerHuman backHuman;
    ASSERT_EQ(ReadOptionFile(tmp.Wide("Option.zko"), kEditor, u"x", back, backHuman), 1);
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    EXPECT_EQ(backHuman.handle, human.handle);
    EXPECT_EQ(backHuman.profile, human.profile);
    EXPECT_EQ(backHuman.pictures, human.pictures);
}

TEST(OptionFile, OlderValuesAreFixedUpWhenRead) {
    struct Row {
        const char* name;
        // A pointer to member lets one loop store and read a different field in each row.
        int32_t OptionRecord::*field;
        int32_t stored;
        int32_t read;
    };
    const Row rows[] = {
        {"panel 1", &OptionRecord::panelValues, 1, 0x102},
        {"panel 0", &OptionRecord::panelValues, 0, 0x607},
        {"panel pair kept", &OptionRecord::panelValues, 0x203, 0x203},
        {"depth single byte", &OptionRecord::hintDepth, 0x0C, 0x0C0C},
        {"depth pair kept", &OptionRecord::hintDepth, 0x0D0C, 0x0D0C},
        {"wld single byte", &OptionRecord::hintWldEmpties, 0x14, 0x1414},
        {"exact single byte", &OptionRecord::hintExactEmpties, 0x10, 0x1010},
    };
    for (const Row& row : rows) {
        OptionRecord r = OptionDefaults();
        // For the hint fields a lone low byte is copied into the byte above it, as 0x0C to 0x0C0C.
        // The panel field has its own mapping, 1 to 0x102 and 0 to 0x607.
        r.*row.field = row.stored;
        OptionRecord back;
        CPlayerHuman h;
        ASSERT_TRUE(ParseOptionPayload(BuildOptionPayload(r, CPlayerHuman()), kEditor, back, h)) << row.name;
        EXPECT_EQ(back.*row.field, row.read) << row.name;
    }
    OptionRecord r = OptionDefaults();
    r.soundEditor[0] = 0;
    OptionRecord back;
    CPlayerHuman h;
    ASSERT_TRUE(ParseOptionPayload(BuildOptionPayload(r, CPlayerHuman()), kEditor, back, h));
    EXPECT_EQ(docfile::WideField(back.soundEditor, 256), kEditor) << "an empty sound editor becomes the shipped one";
}

TEST(OptionFile, HostilePayloadsAreRefused) {
    const std::vector<uint8_t> good = BuildOptionPayload(OptionDefaults(), HumanWithPicture());
    // Changes one int32 in a copy of the good payload. In the rows below, + 80 + 8 is the width
    // and + 120 + 8 the height of slot 2, and + 4 * 5 is the kind of slot 5.
    auto with = [&](size_t at, int32_t v) {
        std::vector<uint8_t> p = good;
        docfile::PutI32(p.data() + at, v);
        return p;
    };
    struct Row {
        const char* name;
        std::vector<uint8_t> payload;
    };
    std::vector<uint8_t> wrongMagic = good;
    wrongMagic[3] = 'X';
    // Each row must be refused for its own reason. The huge width matters because 0x7FFFFFFF * 2
    // pixels wrap to -2 in signed 32-bit arithmetic, so a limit on the product alone would not
    // catch it.
    const Row rows[] = {
        {"empty", {}},
        {"magic only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
        {"wrong magic", wrongMagic},
        {"record cut", std::vector<uint8_t>(good.begin(), good.begin() + 1000)},
        {"pictures cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"picture too wide", with(1784 + 80 + 8, 129)},
        {"picture negative", with(1784 + 120 + 8, -1)},
        {"picture huge", with(1784 + 80 + 8, 0x7FFFFFFF)},
        {"face beyond the ten", with(1784 + 4 * 5, 11)},
    };
    for (const Row& row : rows) {
        OptionRecord r = OptionDefaults();
        // Differs from the default of 64, so a parser that reset the record before refusing would
        // be noticed.
        r.cacheMb = 1234;
        CPlayerHuman h;
        h.handle = u"live";
        EXPECT_FALSE(ParseOptionPayload(row.payload, kEditor, r, h)) << row.name;
        EXPECT_EQ(r.cacheMb, 1234) << row.name << ": the live record is untouched";
        EXPECT_EQ(h.handle, u"live") << row.name;
    }
}

TEST(OptionFile, DamagedImportKeepsTheLiveOptions) {
    settingstest::TempFolder tmp;
    OptionRecord live = OptionDefaults();
    live.threads = 7;
    CPlayerHuman human = HumanWithPicture();
    std::vector<uint8_t> cut = BuildOptionPayload(OptionDefaults(), CPlayerHuman());
    // 500 bytes end inside the first program text, long before the fixed part is complete.
    cut.resize(500);
    ASSERT_TRUE(settingstest::WritePlainDataFile(tmp.Wide("cut.zko"), cut));
    // Starts with a data file marker but has only three bytes after it.
    settingstest::WriteBytes(tmp.File("junk.zko"), {'F', 'Q', '0', '0', 1, 2, 3});
    for (const char* name : {"cut.zko", "junk.zko", "missing.zko"}) {
        EXPECT_EQ(LoadOptionFile(tmp.Wide(name), tmp.Wide("Option.zko"), kEditor, nullptr, live, human), 0) << name;
        EXPECT_EQ(live.threads, 7) << name;
        EXPECT_EQ(human.handle, u"太郎") << name;
    }
    // A failed import may not create the standard file.
    EXPECT_FALSE(std::filesystem::exists(tmp.File("Option.zko")));
}

TEST(OptionFile, ImportKeepsTheLocalHelperProgramsAndReplacesTheStandardFile) {
    settingstest::TempFolder tmp;
    OptionRecord foreign = OptionDefaults();
    // These three name programs started on this machine, so the import must not take them over.
    // The web address is not a program and does come from the file.
    docfile::CopyWide(foreign.browser, 256, u"/tmp/evil");
    docfile::CopyWide(foreign.paintProgram, 256, u"/tmp/evil2");
    docfile::CopyWide(foreign.soundEditor, 256, u"/tmp/evil3");
    docfile::CopyWide(foreign.webAddress, 256, u"https://example.net/");
    foreign.threads = 9;
    CPlayerHuman foreignHuman;
    foreignHuman.handle = u"other";
    ASSERT_EQ(SaveOptionFile(tmp.Wide("theirs.zko"), u"pw", foreign, foreignHuman), 0);

    OptionRecord live = OptionDefaults();
    docfile::CopyWide(live.browser, 256, u"firefox");
    CPlayerHuman human;
    int asked = 0;
    // Counts its calls: the password is needed once for reading and must not be asked for again
    // when the standard file is written.
    auto ask = [&](std::u16string& p) {
        ++asked;
        p = u"pw";
        return true;
    };
    ASSERT_EQ(LoadOptionFile(tmp.Wide("theirs.zko"), tmp.Wide("Option.zko"), kEditor, ask, live, human), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(live.threads, 9);
    EXPECT_EQ(human.handle, u"other");
    EXPECT_EQ(docfile::WideField(live.webAddress, 256), u"https://example.net/");
    EXPECT_EQ(docfile::WideField(live.browser, 256), u"firefox");
    // The live record still had its defaults for the paint program and the sound editor, so those
    // are the values that stay.
    EXPECT_EQ(docfile::WideField(live.paintProgram, 256), u"xdg-open");
    EXPECT_EQ(docfile::WideField(live.soundEditor, 256), kEditor);

    // The standard file is now unprotected and holds the merged options.
    OptionRecord standard;
    CPlayerHuman standardHuman;
    ASSERT_EQ(ReadOptionFile(tmp.Wide("Option.zko"), kEditor, u"", standard, standardHuman), 1);
    // Compared with live and not with foreign, because the file gets the merged record with the
    // local programs in it.
    EXPECT_EQ(std::memcmp(&standard, &live, sizeof live), 0);
}

// The standard file saved with a password and then loaded onto itself: opened
// with its password, it is written anew without one.
TEST(OptionFile, AProtectedStandardFileLoadedOntoItselfIsLeftOpen) {
    settingstest::TempFolder tmp;
    OptionRecord saved = OptionDefaults();
    saved.threads = 5;
    CPlayerHuman savedHuman;
    savedHuman.handle = u"me";
    ASSERT_EQ(SaveOptionFile(tmp.Wide("Option.zko"), u"pw", saved, savedHuman), 0);

    OptionRecord live = OptionDefaults();
    CPlayerHuman human;
    auto ask = [](std::u16string& p) {
        p = u"pw";
        return true;
    };
    // Source and standard file are the same path, so the content has to be read completely before
    // the file is replaced.
    ASSERT_EQ(LoadOptionFile(tmp.Wide("Option.zko"), tmp.Wide("Option.zko"), kEditor, ask, live, human), 1);
    EXPECT_EQ(live.threads, 5);
    OptionRecord standard;
    CPlayerHuman standardHuman;
    ASSERT_EQ(ReadOptionFile(tmp.Wide("Option.zko"), kEditor, u"", standard, standardHuman), 1)
        << "the standard file opens without a password";
    EXPECT_EQ(standard.threads, 5);
    EXPECT_EQ(standardHuman.handle, u"me");
}

TEST(OptionFile, MissingFileGivesTheDefaults) {
    settingstest::TempFolder tmp;
    OptionRecord r;
    // The result is 0, yet the record has to be filled: a checked field that got no default would
    // still show 0x55 bytes.
    std::memset(&r, 0x55, sizeof r);
    CPlayerHuman h;
    EXPECT_EQ(ReadOptionFile(tmp.Wide("none"), kEditor, u"first voice", r, h), 0);
    EXPECT_EQ(r.historyDays, 7);
    EXPECT_EQ(r.cacheMb, 64);
    EXPECT_EQ(r.displayMode[3], -1);
    EXPECT_EQ(r.commandIds[3], 57610);
    EXPECT_EQ(r.commandIds[4], 57601);
    EXPECT_EQ(docfile::WideField(r.voiceName, 128), u"first voice");
    EXPECT_EQ(h.handle, u"あなた");
    EXPECT_EQ(h.profile, u"「あなた」です");
    EXPECT_EQ(h.pictures[0].kind, 1);
    EXPECT_EQ(h.pictures[0].id, 255);
    EXPECT_EQ(h.pictures[1].kind, -1);
}

TEST(OptionFile, ExtendedBarKeysFollowTheKeyMode) {
    OptionRecord r = OptionDefaults();
    r.buttonCount = 26;
    for (int i = 0; i < 26; ++i) r.commandIds[i] = static_cast<uint16_t>(40000 + i);
    r.keyMode = 0;
    // Key mode 0 gives no keys, although 26 buttons are set.
    EXPECT_TRUE(BuildExtBarAccelerators(r).empty());

    // Mode 2 runs through the digits 1 to 9 and 0 and changes the modifiers after every ten
    // buttons. Button 25 has 25 / 10 = 2 and remainder 5, so it gets the third group, Ctrl and
    // Alt, and the sixth digit.
    r.keyMode = 2;
    const auto digits = BuildExtBarAccelerators(r);
    ASSERT_EQ(digits.size(), 26u);
    EXPECT_EQ(digits[0], (ExtBarAccelerator{'1', ACCEL_CTRL, 40000}));
    EXPECT_EQ(digits[9], (ExtBarAccelerator{'0', ACCEL_CTRL, 40009}));
    EXPECT_EQ(digits[10], (ExtBarAccelerator{'1', ACCEL_CTRL | ACCEL_SHIFT, 40010}));
    EXPECT_EQ(digits[19], (ExtBarAccelerator{'0', ACCEL_CTRL | ACCEL_SHIFT, 40019}));
    EXPECT_EQ(digits[20], (ExtBarAccelerator{'1', ACCEL_CTRL | ACCEL_ALT, 40020}));
    EXPECT_EQ(digits[25], (ExtBarAccelerator{'6', ACCEL_CTRL | ACCEL_ALT, 40025}));

    // Mode 1 works the same way with the twelve function keys from 0x70 (F1) to 0x7B (F12). Button
    // 24 has 24 / 12 = 2 and remainder 0, so it gets F1 with Ctrl and Alt.
    r.keyMode = 1;
    const auto functions = BuildExtBarAccelerators(r);
    EXPECT_EQ(functions[0], (ExtBarAccelerator{0x70, ACCEL_CTRL, 40000}));
    EXPECT_EQ(functions[11], (ExtBarAccelerator{0x7B, ACCEL_CTRL, 40011}));
    EXPECT_EQ(functions[12], (ExtBarAccelerator{0x70, ACCEL_CTRL | ACCEL_SHIFT, 40012}));
    EXPECT_EQ(functions[24], (ExtBarAccelerator{0x70, ACCEL_CTRL | ACCEL_ALT, 40024}));

    // The 26 buttons use up the alphabet exactly, so one pair of modifiers is enough.
    r.keyMode = 3;
    const auto letters = BuildExtBarAccelerators(r);
    EXPECT_EQ(letters[0], (ExtBarAccelerator{'A', ACCEL_CTRL | ACCEL_SHIFT, 40000}));
    EXPECT_EQ(letters[25], (ExtBarAccelerator{'Z', ACCEL_CTRL | ACCEL_SHIFT, 40025}));

    r.buttonCount = 3;
    // A separator flag puts a 0 after its own button, so flag 1 lands between 40001 and 40002.
    r.separators[1] = 1;
    EXPECT_EQ(BuildExtBarButtons(r), (std::vector<uint16_t>{40000, 40001, 0, 40002}));
    // The flag at button 1 is still set, so the list has 26 ids and one 0.
    r.buttonCount = 1000;
    EXPECT_EQ(BuildExtBarButtons(r).size(), 27u) << "a stored count beyond the bar is cut to 26 buttons";
}

TEST(OptionFile, VoiceIsChosenByNameAndFixedToTheFirstVoice) {
    OptionRecord r = OptionDefaults();
    const std::vector<std::u16string> voices = {u"alpha", u"voice one"};
    // The last argument decides what happens to an unknown name: false returns -1 and keeps it,
    // true takes the first voice and writes its name into the record.
    EXPECT_EQ(SelectVoice(r, voices, false), 1);
    docfile::CopyWide(r.voiceName, 128, u"gone");
    EXPECT_EQ(SelectVoice(r, voices, false), -1);
    EXPECT_EQ(docfile::WideField(r.voiceName, 128), u"gone");
    EXPECT_EQ(SelectVoice(r, voices, true), 0);
    EXPECT_EQ(docfile::WideField(r.voiceName, 128), u"alpha");
    EXPECT_EQ(SelectVoice(r, {}, true), -1) << "no voice at all leaves the name";
}

TEST(OptionFile, FailedSaveReportsAndLeavesNothingBehind) {
    settingstest::TempFolder tmp;
    // The target folder does not exist. The save returns -1 and may leave neither that folder nor
    // a temporary file.
    EXPECT_EQ(SaveOptionFile(tmp.Wide("missing/Option.zko"), nullptr, OptionDefaults(), CPlayerHuman()), -1);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));
}
