/*
 * Checks how application profiles and their recorded action sequences are stored: the byte layout,
 * the way back through decoding and the data file, the refusal of damaged input, the cutting of
 * long texts and the totals of a sequence. Click and Registered build the sample data, with values
 * chosen so that swapped fields or counts show up. Most tests encode a list, look at or alter the
 * bytes, and decode them again, comparing whole profiles. The fixed offsets used here tie the
 * tests to the file layout, so a change of layout has to be made in both places.
 */
#include "game/desktoplink/AppProfiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/CodePage.h"
#include "tests/support/TempFolder.h"

using namespace desktoplink;

namespace {

// The index goes into the delay and the x position, so actions stored in the wrong order or read
// from the wrong record do not compare equal.
AutoAppAction Click(int i) {
    AutoAppAction a;
    a.delay = 100 * i;
    a.message = 513;
    a.kind = ACTION_MOUSE;
    a.windowTitle = u"対局アプリ - パス";
    a.ownerTitle = u"対局アプリ";
    a.windowRect = {10, 20, 310, 220};
    a.ownerRect = {0, 0, 640, 480};
    a.matchFlags = MATCH_SIZE | MATCH_OWNER_CAPTION;
    a.x = 40 + i;
    a.y = 50;
    a.mouseData = 0;
    a.mouseFlags = 1;
    // A negative value in a field with no other use here shows that it too is written and read
    // back with its sign.
    a.reserved = -7;
    return a;
}

// A profile with every kind of content: Japanese and plain texts, a window, a board and sequences
// of different lengths.
AutoAppProfile Registered() {
    AutoAppProfile p = PseudoProfile(1);
    p.name = u"他のリバーシ";
    p.windowTitle = u"Other Reversi - game.txt";
    p.windowWidth = 480;
    p.windowHeight = 520;
    p.boardRect = {40, 60, 440, 460};
    p.firstColor = 0x101010;
    p.secondColor = 0xF0F0F0;
    p.boardColor = 0x408000;
    p.waitDisplay = 6;
    // Two different bytes, so the layout test can tell their order: 0x34 is expected first, then
    // 0x12.
    p.clickWait = 0x1234;
    // The three sequences get 3, 0 and 5 actions, so exchanged counts are noticed and an empty
    // sequence between two filled ones is covered.
    for (int i = 0; i < 3; ++i) p.humanPassActions.push_back(Click(i));
    for (int i = 0; i < 5; ++i) p.repeatActions.push_back(Click(10 + i));
    AutoAppAction key;
    key.kind = ACTION_KEY;
    key.message = 256;
    key.x = 0x0D;
    key.matchFlags = MATCH_OWNER_CAPTION;
    // Replaces the fifth click, so four clicks and one key press remain, and both kinds of action
    // go through the file.
    p.repeatActions.back() = key;
    return p;
}

TEST(AppProfilesTest, ProfilesAndTheirSequencesAreWrittenInTheFileLayoutAndReadBack) {
    std::vector<AutoAppProfile> list = InitialProfiles();
    list.push_back(Registered());
    const std::vector<uint8_t> bytes = EncodeProfiles(list);
    // A header of 20 bytes, three profiles and their 3 + 0 + 5 = 8 actions, with no padding in
    // between.
    ASSERT_EQ(bytes.size(), 20 + 3 * kProfileRecordSize + 8 * kActionRecordSize);
    // Building a string from the pointer stops at the first zero byte, which the next check places
    // at index 15, right after the 15 characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "ZK_Auto_____100");
    EXPECT_EQ(bytes[15], 0);
    // The low byte of the profile count, which fills the last four bytes of the header.
    EXPECT_EQ(bytes[16], 3);
    // The third profile's block: its name in the stored code page, its click wait
    // little-endian, its three counts.
    const size_t p = 20 + 2 * kProfileRecordSize;
    const std::string name = platform::Utf16ToAnsi(u"他のリバーシ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[p])), name);
    // 480 is 0x01E0, so the low byte stored first is 0xE0.
    EXPECT_EQ(bytes[p + 152], 480 & 0xFF);
    EXPECT_EQ(bytes[p + 221], 6);
    EXPECT_EQ(bytes[p + 222], 0x34);
    EXPECT_EQ(bytes[p + 223], 0x12);
    // The counts lie four bytes apart, in the order human pass, application pass, repeat.
    EXPECT_EQ(bytes[p + 224], 3);
    EXPECT_EQ(bytes[p + 228], 0);
    EXPECT_EQ(bytes[p + 232], 5);
    // The first action right after it: delay 0, message 513, kind 1.
    EXPECT_EQ(bytes[p + kProfileRecordSize + 4], 0x01);
    // 513 is 0x0201, stored low byte first as 0x01, 0x02.
    EXPECT_EQ(bytes[p + kProfileRecordSize + 5], 0x02);
    EXPECT_EQ(bytes[p + kProfileRecordSize + 8], ACTION_MOUSE);

    std::vector<AutoAppProfile> back;
    ASSERT_EQ(DecodeProfiles(bytes, back), ProfileLoad::Loaded);
    EXPECT_EQ(back, list);

    // Through the data file.
    testsupport::TempFolder dir("desktoplink_profiles_");
    const std::u16string path = platform::Utf8ToUtf16(dir.Path() + "/AutoInfo.zka");
    ASSERT_TRUE(SaveProfiles(path, list));
    ASSERT_EQ(LoadProfiles(path, back), ProfileLoad::Loaded);
    EXPECT_EQ(back, list);
}

TEST(AppProfilesTest, PseudoEntriesDifferOnlyInTheirAutomation) {
    const std::vector<AutoAppProfile> list = InitialProfiles();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, u"画面アプリ(登録無し)");
    EXPECT_EQ(list[1].name, u"画面アプリ(新規登録)");
    for (const AutoAppProfile& p : list) {
        EXPECT_EQ(p.windowWidth, 0);
        EXPECT_EQ(p.candidateColor, 0xFFFFFFu);
        EXPECT_EQ(p.worseColor, 0x0000C0u);
        EXPECT_EQ(p.betterColor, 0xC00000u);
        EXPECT_EQ(p.bestColor, 0x00FFFFu);
        EXPECT_EQ(p.noInfoColor, 0xC0C0C0u);
        EXPECT_EQ(p.drawShadow, 1);
    }
    // The sums stand for three switches at once: 0 for the entry without automation, and 3, as
    // three modes of 1 give, for the new one.
    EXPECT_EQ(list[0].humanPassMode + list[0].appPassMode + list[0].repeatGames, 0);
    EXPECT_EQ(list[1].humanPassMode + list[1].appPassMode + list[1].repeatGames, 3);
}

TEST(AppProfilesTest, DamagedFilesAreToldFromMissingOnes) {
    std::vector<AutoAppProfile> list = InitialProfiles();
    list.push_back(Registered());
    const std::vector<uint8_t> good = EncodeProfiles(list);
    // Returns a copy of the valid file with one little-endian number overwritten, so a case
    // differs from good data in that place alone. Click wait needs the width of 2, because four
    // bytes from offset 222 would also overwrite the first action count at 224.
    auto with = [&](size_t at, uint32_t value, int bytes = 4) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return b;
    };
    // Start of the registered profile, after the header and the two initial ones. Its board's
    // left, top, right and bottom lie at 160, 164, 168 and 172; a right edge of 10 is thus left of
    // the stored 40, and a bottom of 10 above the stored 60.
    const size_t third = 20 + 2 * kProfileRecordSize;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 19)},
        {"wrong magic", with(0, 0x78787878)},
        {"negative count", with(16, 0xFFFFFFFF)},
        {"more than 128 profiles", with(16, 129)},
        {"more profiles than data", with(16, 4)},
        {"cut inside an action", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"negative action count", with(third + 228, 0x80000000)},
        {"implausible action count", with(third + 228, 5000)},
        // A window or board no screen holds (its picture would take gigabytes), a
        // board inside out, a click held longer than the settings allow.
        {"negative window width", with(third + 152, 0xFFFFFFFF)},
        {"window wider than any screen", with(third + 152, 40000)},
        {"window taller than any screen", with(third + 156, 0x7FFFFFFF)},
        {"board wider than any screen", with(third + 168, 1000000)},
        {"board far off to the left", with(third + 160, 0x80000000)},
        {"board inside out", with(third + 168, 10)},
        {"board upside down", with(third + 172, 10)},
        {"click held a minute", with(third + 222, 60000, 2)},
    };
    for (const auto& c : cases) {
        std::vector<AutoAppProfile> back;
        EXPECT_EQ(DecodeProfiles(c.bytes, back), ProfileLoad::Damaged) << c.what;
    }
    // The largest of each that a profile written here holds is read.
    AutoAppProfile largest = Registered();
    // The limits themselves must be accepted, so a check that used "less than" where "at most" is
    // meant would fail here.
    largest.windowWidth = largest.windowHeight = 32767;
    largest.boardRect = {-32768, -32768, 32767, 32767};
    largest.clickWait = kMaxClickWaitMs;
    std::vector<AutoAppProfile> back;
    ASSERT_EQ(DecodeProfiles(EncodeProfiles({largest}), back), ProfileLoad::Loaded);
    EXPECT_EQ(back, std::vector<AutoAppProfile>{largest});
    // A count of 0 is a list without entries, not a damaged file.
    std::vector<AutoAppProfile> none;
    EXPECT_EQ(DecodeProfiles(EncodeProfiles({}), none), ProfileLoad::Loaded);
    EXPECT_TRUE(none.empty());

    testsupport::TempFolder dir("desktoplink_profiles_");
    // No file of this name was written to the new folder; the caller gets Missing, which differs
    // from the Damaged that broken contents give.
    EXPECT_EQ(LoadProfiles(platform::Utf8ToUtf16(dir.Path() + "/none.zka"), back), ProfileLoad::Missing);
    // A plain file that is no data file at all is refused by the container.
    std::ofstream(dir.Path() + "/plain.zka") << "ZK_Auto_____100";
    // The text begins like a valid list, yet the answer is the same as for an absent file, because
    // the container is checked before the profile data.
    EXPECT_EQ(LoadProfiles(platform::Utf8ToUtf16(dir.Path() + "/plain.zka"), back), ProfileLoad::Missing);
}

TEST(AppProfilesTest, LongTextsAreCutOnACharacterBoundary) {
    AutoAppProfile p = PseudoProfile(0);
    p.name = u"あいうえおかきくけこさしすせそ"; // 30 bytes stored: 10 characters fit in 20
    p.windowTitle = std::u16string(200, u'x');
    AutoAppAction a = Click(1);
    a.windowTitle = std::u16string(100, u'漢'); // 200 bytes for a 128-byte field
    p.appPassActions.push_back(a);
    std::vector<AutoAppProfile> back;
    ASSERT_EQ(DecodeProfiles(EncodeProfiles({p}), back), ProfileLoad::Loaded);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, u"あいうえおかきくけこ");
    // Of 200 one-byte characters the first 130 are kept.
    EXPECT_EQ(back[0].windowTitle, std::u16string(130, u'x'));
    // 63 characters take 126 bytes. A 64th would fill all 128 and leave no room for an end mark,
    // and half a character is not stored either.
    EXPECT_EQ(back[0].appPassActions[0].windowTitle, std::u16string(63, u'漢'));
    // The text next to the shortened one comes back whole, so the cut did not spill into the
    // neighbouring field.
    EXPECT_EQ(back[0].appPassActions[0].ownerTitle, a.ownerTitle);
}

TEST(AppProfilesTest, SequencesAreSummarised) {
    const AutoAppProfile p = Registered();
    const ActionSummary s = SummariseActions(p.repeatActions);
    EXPECT_EQ(s.mouse, 4);
    EXPECT_EQ(s.keys, 1);
    // The clicks were built with indices 10 to 13, giving 1000 to 1300 ms; the key that replaced
    // the fifth click has no delay.
    EXPECT_EQ(s.delayMs, 1000 + 1100 + 1200 + 1300 + 0);
}

} // namespace
