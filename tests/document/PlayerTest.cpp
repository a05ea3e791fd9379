/*
 * Checks how a computer player becomes file bytes and comes back, and how it picks its phrases.
 * SamplePlayer fills a player with values unlike the defaults, BuildPayload or WriteFile lays it
 * out, ReadFile or ParsePayload takes it in, and ExpectSameStoredFields compares both ends. Faces
 * come from a loader installed for the whole process, so the tests that compare pictures hold a
 * FaceLoaderScope while players are set up and read. The phrase tests need no file, but one of
 * them depends on what the player remembers between calls.
 */
#include "game/document/Player.h"

#include "SettingsTestSupport.h"
#include "game/document/DataPaths.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Faces of k x k pixels of value k, from the computer-face row only.
class FaceLoaderScope {
public:
    // No picture file is opened: face k becomes a square of k pixels a side, each of value k, so
    // number, size and pixels can be checked against each other. Face 5 gives 5 x 5 = 25 pixels of
    // value 5.
    FaceLoaderScope() {
        SetFacePictureLoader([](int row, int32_t k, PlayerPicture& out) {
            if (row != DATAPATH_COMPUTER_FACES && row != DATAPATH_HUMAN_FACES) return false;
            out.width = out.height = k;
            out.pixels.assign(static_cast<size_t>(k * k), static_cast<uint32_t>(k));
            return true;
        });
    }
    // Takes the loader away again, or the tests that run later would get these squares as faces.
    ~FaceLoaderScope() { SetFacePictureLoader(nullptr); }
};

CPlayerComp SamplePlayer(const std::u16string& path) {
    CPlayerComp p;
    p.SetDefaults();
    p.filePath = path;
    p.handle = u"強い人";
    p.profile = u"profile";
    p.author = u"作者";
    p.level = 3;
    p.forcedWait = 1200;
    p.levelSettings[4][10] = -12;
    // The empty phrase in the middle must keep its place, so this list counts 3. The list cleared
    // below counts 0, unlike a default list, which holds one empty phrase and counts 1.
    p.phrases[3][5] = {u"悪手です", u"", u"another"};
    p.phrases[0][14].clear();
    // Kind 0 goes with a picture whose own pixels are in the file, here 2 x 3 = 6 of them; a kind
    // from 1 up is the number of a face.
    p.pictures[7].kind = 0;
    p.pictures[7].width = 2;
    p.pictures[7].height = 3;
    p.pictures[7].pixels = {1, 2, 3, 4, 5, 6};
    return p;
}

// filePath is not compared, because the test sets it by hand on the player that reads.
void ExpectSameStoredFields(const CPlayerComp& a, const CPlayerComp& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.handle, b.handle);
    EXPECT_EQ(a.profile, b.profile);
    EXPECT_EQ(a.author, b.author);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.forcedWait, b.forcedWait);
    EXPECT_EQ(a.editable, b.editable);
    EXPECT_EQ(std::memcmp(a.levelSettings, b.levelSettings, sizeof a.levelSettings), 0);
    for (int l = 0; l < kPlayerLevels; ++l)
        for (int c = 0; c < kPhraseCategories; ++c) EXPECT_EQ(a.phrases[l][c], b.phrases[l][c]) << l << "/" << c;
    EXPECT_EQ(a.pictures, b.pictures);
}

} // namespace

TEST(Player, NewPlayerRoundTripsWithItsDefaults) {
    settingstest::TempFolder tmp;
    FaceLoaderScope faces;
    CPlayerComp p;
    p.SetDefaults();
    p.filePath = tmp.Wide("PlayerData00.zkp");
    ASSERT_EQ(p.WriteFile(nullptr), 0);
    // SetDefaults is not called on this player, so the defaults checked below have passed through
    // the file and the loader.
    CPlayerComp back;
    back.filePath = p.filePath;
    ASSERT_EQ(back.ReadFile(nullptr), PLAYERFILE_OK);
    for (const auto& level : back.phrases)
        for (const auto& list : level) EXPECT_EQ(list, std::vector<std::u16string>{u""});
    EXPECT_EQ(back.levelSettings[0][0], 8);
    EXPECT_EQ(back.levelSettings[4][0], 24);
    EXPECT_EQ(back.levelSettings[4][1], 28);
    EXPECT_EQ(back.levelSettings[2][3], -1);
    EXPECT_EQ(back.levelSettings[1][9], 30);
    // Slots count from 0 and faces from 1, so slot 4 holds face 5. Slot 5 is empty, which kind -1
    // marks.
    EXPECT_EQ(back.pictures[4].kind, 5);
    EXPECT_EQ(back.pictures[4].width, 5);
    // The loader delivered plain 5; the top bit is added on the way into the player: 5 |
    // 0x80000000.
    EXPECT_EQ(back.pictures[4].pixels[0], 0x80000005u) << "faces are shown opaque";
    EXPECT_EQ(back.pictures[5].kind, -1);
    ExpectSameStoredFields(p, back);
}

TEST(Player, PlayerFileLayoutAndRoundTrip) {
    settingstest::TempFolder tmp;
    FaceLoaderScope faces;
    const CPlayerComp p = SamplePlayer(tmp.Wide("x.zkp"));
    const std::vector<uint8_t> payload = p.BuildPayload();
    // The 15 characters and their closing zero fill bytes 0 to 15, so the fields start at offset
    // 16.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload.data())), "ZK_Player___100");
    EXPECT_EQ(settingstest::I32At(payload, 16), PLAYER_COMPUTER);
    // Each picture table has ten slots of four bytes. Kinds start at 20, widths at 100 and heights
    // at 140, which puts slot 7 at 48, 128 and 168.
    EXPECT_EQ(settingstest::I32At(payload, 16 + 4 + 4 * 7), 0);   // slot 7 kind
    EXPECT_EQ(settingstest::I32At(payload, 16 + 84 + 4 * 7), 2);  // slot 7 width
    EXPECT_EQ(settingstest::I32At(payload, 16 + 124 + 4 * 7), 3); // slot 7 height
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload.data() + 180)), platform::Utf16ToAnsi(u"強い人"));
    EXPECT_EQ(settingstest::I32At(payload, 276), 3); // level
    EXPECT_EQ(settingstest::I32At(payload, 276 + 12), 1200);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload.data() + 308)), platform::Utf16ToAnsi(u"作者"));
    // With 12 settings per level, level 4 setting 10 is integer 58, at 373 + 232 = 605. The whole
    // table takes 5 x 12 x 4 = 240 bytes and ends at 613, where the phrase counts begin.
    EXPECT_EQ(settingstest::I32At(payload, 373 + (4 * 12 + 10) * 4), -12);
    EXPECT_EQ(settingstest::I32At(payload, 613 + (3 * 15 + 5) * 4), 3); // phrase count of level 3 category 5
    EXPECT_EQ(settingstest::I32At(payload, 613 + 14 * 4), 0);
    // The pixels of slot 7 end the file.
    EXPECT_EQ(settingstest::I32At(payload, payload.size() - 4), 6);

    ASSERT_EQ(p.WriteFile(nullptr), 0);
    CPlayerComp back;
    back.filePath = p.filePath;
    ASSERT_EQ(back.ReadFile(nullptr), PLAYERFILE_OK);
    ExpectSameStoredFields(p, back);
}

TEST(Player, ProtectedAndForeignFiles) {
    settingstest::TempFolder tmp;
    CPlayerComp p = SamplePlayer(tmp.Wide("locked.zkp"));
    ASSERT_EQ(p.WriteFile(u"pw"), 0);
    CPlayerComp back;
    back.filePath = p.filePath;
    EXPECT_EQ(back.ReadFile(nullptr), PLAYERFILE_PROTECTED);
    EXPECT_EQ(back.ReadFile(u"wrong"), PLAYERFILE_PROTECTED);
    EXPECT_EQ(back.ReadFile(u"pw"), PLAYERFILE_OK);

    // The payload is the content without its container, so a changed magic can be wrapped in a
    // well-formed file without a password. Its result code is the same as for a wrong password.
    std::vector<uint8_t> payload = p.BuildPayload();
    payload[3] = 'Q';
    ASSERT_TRUE(settingstest::WritePlainDataFile(tmp.Wide("magic.zkp"), payload));
    back.filePath = tmp.Wide("magic.zkp");
    EXPECT_EQ(back.ReadFile(nullptr), PLAYERFILE_PROTECTED) << "a wrong magic reads as -2";
    back.filePath = tmp.Wide("none.zkp");
    EXPECT_EQ(back.ReadFile(nullptr), PLAYERFILE_READ_FAILED);
}

// Each row spoils one thing in a good payload. The handle set before parsing must survive, so
// ParsePayload may not store fields before it has accepted the data.
TEST(Player, HostilePlayerFilesAreRefusedWithoutChangingThePlayer) {
    settingstest::TempFolder tmp;
    const std::vector<uint8_t> good = SamplePlayer(u"").BuildPayload();
    auto with = [&](size_t at, int32_t v) {
        std::vector<uint8_t> p = good;
        docfile::PutI32(p.data() + at, v);
        return p;
    };
    // 613 + 5 x 15 x 4 = 913. The first list is a default one with a single empty phrase, so the
    // four bytes here are the length of that phrase.
    const size_t firstPhrase = 913; // after the 300 bytes of counts
    struct Row {
        const char* name;
        std::vector<uint8_t> payload;
    };
    const Row rows[] = {
        {"truncated in the header", std::vector<uint8_t>(good.begin(), good.begin() + 200)},
        {"truncated in the phrases", std::vector<uint8_t>(good.begin(), good.begin() + 1000)},
        {"truncated in the pixels", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"count too large", with(613, kMaxPhrasesPerList + 1)},
        {"count negative", with(613, -1)},
        {"count beyond the data", with(613, 100000)},
        {"phrase length negative", with(firstPhrase, -4)},
        {"phrase length too large", with(firstPhrase, 0x7FFFFFFF)},
        {"picture 129 wide", with(16 + 84 + 4 * 7, 129)},
        {"picture 129 high", with(16 + 124 + 4 * 7, 129)},
        {"picture of zero size", with(16 + 84 + 4 * 7, 0)},
        {"face number beyond ten", with(16 + 4, 11)},
    };
    for (const Row& row : rows) {
        CPlayerComp live;
        live.SetDefaults();
        live.handle = u"keep";
        int failure = 0;
        EXPECT_FALSE(live.ParsePayload(row.payload, &failure)) << row.name;
        EXPECT_EQ(failure, PLAYERFILE_READ_FAILED) << row.name;
        EXPECT_EQ(live.handle, u"keep") << row.name;
    }
}

TEST(Player, RandomPhraseClassificationAndCategories) {
    CPlayerComp p;
    p.SetDefaults();
    p.phrases[0][3] = {u"only"};
    for (int r : {0, 16000, 32767}) EXPECT_EQ(*p.GetRandomPhrase(3, r), u"only") << r;
    p.phrases[0][4] = {u"a", u"b", u"c"};
    EXPECT_EQ(*p.GetRandomPhrase(4, 0), u"a");
    // Three phrases have indices 0 to 2; the largest random value would reach index 3 and is taken
    // back to 2.
    EXPECT_EQ(*p.GetRandomPhrase(4, 32767), u"c") << "n reached is taken back to n - 1";
    p.phrases[0][5].clear();
    EXPECT_EQ(p.GetRandomPhrase(5, 100), nullptr);
    EXPECT_EQ(p.GetRandomPhrase(-1, 100), nullptr);

    struct Row {
        const char* name;
        int legal, played, best, worst;
        bool opening;
        int category;
    };
    // e places the played move between worst and best in percent: with 3000 and -1000, a move of
    // 2000 gives 100 x 3000 / 4000 = 75. A single legal move and the opening are settled without
    // e, and so is a spread of 2000.
    const Row rows[] = {
        {"single move", 1, 0, 0, 0, false, -1},        {"opening", 5, 0, 1000, 0, true, 1},
        {"spread too small", 5, 0, 2000, 0, false, 4}, {"best move", 5, 3000, 3000, -1000, false, 2},
        {"e = 75", 5, 2000, 3000, -1000, false, 4},    {"e = 0", 5, -1000, 3000, -1000, false, 5},
        {"e = 90", 5, 2600, 3000, -1000, false, 3},    {"e = 50", 5, 1000, 3000, -1000, false, 5},
    };
    for (const Row& r : rows)
        EXPECT_EQ(p.ClassifyMove(r.legal, r.played, r.best, r.worst, r.opening), r.category) << r.name;

    // The order of these calls matters, because the player counts a streak: the same arguments
    // give 10 first and 11 next. A first argument of -2500 gives 9 even with 104 as the second.
    EXPECT_EQ(p.ChoosePhraseCategory(500, 103), 10);
    EXPECT_EQ(p.ChoosePhraseCategory(500, 103), 11);
    EXPECT_EQ(p.ChoosePhraseCategory(0, 101), 6);
    EXPECT_EQ(p.ChoosePhraseCategory(500, 104), 10) << "the opening move reset the streak";
    EXPECT_EQ(p.ChoosePhraseCategory(-2500, 104), 9);
    EXPECT_EQ(p.ChoosePhraseCategory(2501, 0), 7);
    EXPECT_EQ(p.ChoosePhraseCategory(2500, 0), 8);
    EXPECT_EQ(p.ChoosePhraseCategory(-2500, 0), 9);
}

TEST(Player, LongTextsAreCutToTheirFields) {
    const std::u16string longHandle(40, u'あ');
    EXPECT_EQ(CPlayer::FitHandle(longHandle), std::u16string(15, u'あ'));
    EXPECT_EQ(CPlayer::FitProfile(u"short"), u"short");
}
