/*
 * Checks the set of connection groups for network play: its defaults, its file format, the refusal
 * of damaged files, and the allow and deny lists that decide who may join. Load returns 0 on
 * success and otherwise leaves the set empty; CreateDefault is a separate step. The format tests
 * pin byte offsets of the payload, so a change of layout that existing files could not survive
 * fails here. Built-in pictures come from a loader set for the whole process, which tests that
 * look at them replace for their own duration.
 */
#include "game/netplay/ConnectionSettings.h"

#include "tests/document/SettingsTestSupport.h"

#include "game/document/DataPaths.h"
#include "game/document/DocumentFiles.h"
#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using settingstest::TempFolder;

// Installs a loader of recognisable faces for its lifetime: picture k is 10 + k wide and 10 high,
// with k in each pixel, so built-in picture 2 shows as a width of 12. The destructor takes it out
// again, because the loader is shared by the whole process.
class FaceLoaderScope {
public:
    FaceLoaderScope() {
        SetFacePictureLoader([](int row, int32_t k, PlayerPicture& out) {
            if (row != DATAPATH_HUMAN_FACES) return false;
            out.width = 10 + k;
            out.height = 10;
            out.pixels.assign(static_cast<size_t>(out.width * out.height), static_cast<uint32_t>(k));
            return true;
        });
    }
    ~FaceLoaderScope() { SetFacePictureLoader(nullptr); }
};

AccessRule Rule(int32_t type, const char16_t* parameter) {
    AccessRule r;
    r.type = type;
    docfile::CopyWide(r.parameter, 64, parameter);
    return r;
}

NetConnectInfo Request(const char* handle, const char* community) {
    NetConnectInfo info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.handle, handle);
    std::strcpy(info.community, community);
    return info;
}

uint32_t Address(int a, int b, int c, int d) { return static_cast<uint32_t>(a | b << 8 | c << 16 | d << 24); }

std::vector<uint8_t> PayloadOf(const std::u16string& path) {
    std::vector<uint8_t> out;
    docfile::ReadDataFilePayload(path, nullptr, 1 << 24, out);
    return out;
}

} // namespace

TEST(ConnectionSettings, NoFileGivesTheDefaultGroup) {
    TempFolder tmp;
    FaceLoaderScope faces;
    ConnectionSettings s;
    EXPECT_NE(s.Load(tmp.Wide("Network.zkn")), 0);
    EXPECT_EQ(s.Count(), 0);
    s.CreateDefault();
    ASSERT_EQ(s.Count(), 1);
    const ConnectionSettingsGroup& g = s.Group(0);
    EXPECT_EQ(g.name, u"ローカル接続");
    EXPECT_EQ(g.community, u"public");
    EXPECT_EQ(g.user.handle, u"名無し");
    EXPECT_EQ(g.user.pictures[0].kind, 1);
    EXPECT_EQ(g.user.pictures[0].id, 255);
    EXPECT_EQ(g.user.pictures[0].width, 11);
    EXPECT_EQ(g.user.pictures[1].kind, -1);
    EXPECT_EQ(g.udpPort, 54321);
    ASSERT_EQ(g.destinations.size(), 2u);
    EXPECT_EQ(g.destinations[0], (ConnectionSettingsDestination{u"255.255.255.255", 54321, u"", u"デフォルトポート"}));
    EXPECT_EQ(g.destinations[1],
              (ConnectionSettingsDestination{u"255.255.255.255", 54322, u"", u"ZKWorkerデフォルトポート"}));
    EXPECT_EQ(g.useAccessRestriction, 0);
}

TEST(ConnectionSettings, DefaultNamesAreMadeUnique) {
    ConnectionSettings s;
    s.CreateDefault();
    s.Group(0).name = u"ローカル接続";
    auto second = std::make_unique<ConnectionSettingsGroup>();
    // With the plain name and number 1 taken, the next default has to become number 2.
    second->name = u"ローカル接続1";
    s.Add(std::move(second));
    s.CreateDefault();
    EXPECT_EQ(s.Group(2).name, u"ローカル接続2");
}

TEST(ConnectionSettings, PicturesAreStoredRightAfterTheProfile) {
    TempFolder tmp;
    FaceLoaderScope faces;
    ConnectionSettings s;
    s.CreateDefault();
    ConnectionSettingsGroup& g = s.Group(0);
    // Kind 2 names a built-in picture, of which no pixels are stored. Kind 0 is an own picture,
    // and its 40 x 30 pixels of 4 bytes add 4800 bytes to the payload.
    g.user.pictures[0].kind = 2;
    g.user.pictures[3].kind = 0;
    g.user.pictures[3].id = 0x1000000;
    g.user.pictures[3].width = 40;
    g.user.pictures[3].height = 30;
    g.user.pictures[3].pixels.assign(1200, 0x80A0B0C0u);
    ASSERT_EQ(s.Save(tmp.Wide("Network.zkn")), 0);
    const std::vector<uint8_t> p = PayloadOf(tmp.Wide("Network.zkn"));
    const size_t group = 20;
    // The first group starts at 20, after the group count at 16. Its fixed part is 394 bytes: 382
    // up to the first destination and 12 after the last, which include the counts of the allow and
    // deny lists. Each destination takes 164.
    ASSERT_EQ(p.size(), group + 394 + 4800 + 2 * 164);
    EXPECT_EQ(docfile::GetI32(p.data() + 16), 1);
    EXPECT_EQ(docfile::GetI32(p.data() + group + 96), PLAYER_HUMAN);
    EXPECT_EQ(docfile::GetI32(p.data() + group + 100), 2);       // slot 0 kind
    // Slots are stored field by field, 4 bytes a slot: the widths start at 180, so slot 3 is at
    // 180 + 3 * 4.
    EXPECT_EQ(docfile::GetI32(p.data() + group + 180 + 12), 40); // slot 3 width
    EXPECT_EQ(static_cast<uint32_t>(docfile::GetI32(p.data() + group + 356)), 0x80A0B0C0u);
    // What follows the pixels moves back by their 4800 bytes. The port is two bytes, the low one
    // first.
    EXPECT_EQ(p[group + 356 + 4800] | p[group + 357 + 4800] << 8, 54321);
    EXPECT_EQ(docfile::GetI32(p.data() + group + 378 + 4800), 2);
    EXPECT_EQ(docfile::GetI32(p.data() + group + 382 + 4800 + 164 + 64), 54322);

    ConnectionSettings back;
    ASSERT_EQ(back.Load(tmp.Wide("Network.zkn")), 0);
    EXPECT_EQ(back.Group(0).user.pictures[3], g.user.pictures[3]);
    EXPECT_EQ(back.Group(0).user.pictures[0].width, 12) << "slot 0 is rebuilt from built-in picture 2";
    // The loader gave pixel value 2; loading puts the opaque 0x80 on top.
    EXPECT_EQ(back.Group(0).user.pictures[0].pixels[0], 0x80000002u);
}

// Faces stored fully opaque (0xFF) by earlier versions are read as opaque 0x80,
// the most a pixel buffer holds, so they draw in their own colours; other
// opacities stay as stored.
TEST(ConnectionSettings, FacesStoredWithTooHighAnOpacityAreReadOpaque) {
    TempFolder tmp;
    FaceLoaderScope faces;
    ConnectionSettings s;
    s.CreateDefault();
    PlayerPicture& face = s.Group(0).user.pictures[1];
    face.kind = 0;
    face.id = -1;
    face.width = 4;
    face.height = 1;
    // 0x81 and 0x80 lie on the two sides of the bound: the first is lowered, the second kept. The
    // colour in the lower three bytes must not change.
    face.pixels = {0xFF646464u, 0x81010203u, 0x80A0B0C0u, 0x40102030u};
    ASSERT_EQ(s.Save(tmp.Wide("Network.zkn")), 0);
    ConnectionSettings back;
    ASSERT_EQ(back.Load(tmp.Wide("Network.zkn")), 0);
    const std::vector<uint32_t> expected = {0x80646464u, 0x80010203u, 0x80A0B0C0u, 0x40102030u};
    EXPECT_EQ(back.Group(0).user.pictures[1].pixels, expected);
}

TEST(ConnectionSettings, SaveAndLoadGiveBackEqualGroups) {
    TempFolder tmp;
    ConnectionSettings s;
    s.CreateDefault();
    // The edited group comes second, so reading it back also proves that the first one was read to
    // its exact end.
    s.CreateDefault();
    ConnectionSettingsGroup& g = s.Group(1);
    g.community = u"仲間";
    g.user.handle = u"guest";
    g.user.profile = u"profile text";
    g.sendTimeout = 9;
    g.allowWatch = 0;
    g.destinations.push_back({u"example.org", 1234, u"pass", u"メモ"});
    g.useAccessRestriction = 1;
    g.allow = {Rule(ACCESS_ALL, u""), Rule(ACCESS_NETWORK, u"10.0.0.0/255.0.0.0")};
    g.deny = {Rule(ACCESS_HANDLE, u"guest")};
    ASSERT_EQ(s.Save(tmp.Wide("Network.zkn")), 0);
    struct stat st;
    ASSERT_EQ(::stat(tmp.File("Network.zkn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds passwords";

    ConnectionSettings back;
    ASSERT_EQ(back.Load(tmp.Wide("Network.zkn")), 0);
    ASSERT_EQ(back.Count(), 2);
    const ConnectionSettingsGroup& b = back.Group(1);
    EXPECT_EQ(b.name, u"ローカル接続1");
    EXPECT_EQ(b.community, u"仲間");
    EXPECT_EQ(b.user.handle, u"guest");
    EXPECT_EQ(b.user.profile, u"profile text");
    EXPECT_EQ(b.sendTimeout, 9);
    EXPECT_EQ(b.allowWatch, 0);
    EXPECT_EQ(b.destinations, g.destinations);
    ASSERT_EQ(b.allow.size(), 2u);
    EXPECT_EQ(b.allow[1].type, ACCESS_NETWORK);
    EXPECT_EQ(docfile::WideField(b.allow[1].parameter, 64), u"10.0.0.0/255.0.0.0");
    ASSERT_EQ(b.deny.size(), 1u);
    EXPECT_EQ(docfile::WideField(b.deny[0].parameter, 64), u"guest");

    ConnectionSettings copy;
    copy.CopyFrom(back);
    back.Clear();
    EXPECT_EQ(copy.Group(1).destinations, g.destinations) << "a deep copy outlives its source";
}

TEST(ConnectionSettings, BadFilesAreRefusedAsAWhole) {
    TempFolder tmp;
    ConnectionSettings good;
    good.CreateDefault();
    const std::vector<uint8_t> payload = good.BuildPayload();
    const size_t group = 20;
    const size_t destinations = group + 378; // no own pictures: P = 0
    const size_t lists = destinations + 4 + 2 * 164;
    // Returns a copy of the good payload with one number replaced, so a row is refused for that
    // number and not for an earlier change.
    auto with = [&](size_t at, int32_t v) {
        std::vector<uint8_t> p = payload;
        docfile::PutI32(p.data() + at, v);
        return p;
    };
    std::vector<uint8_t> version = payload;
    version[14] = '1';
    struct Row {
        const char* name;
        std::vector<uint8_t> payload;
    };
    // Counts are tried above the fixed limit, below zero, and within the limit but larger than the
    // data: a group count of 2 is allowed, yet only one group follows.
    const Row rows[] = {
        {"another version", version},
        {"group count 129", with(16, 129)},
        {"negative group count", with(16, -2)},
        {"group count beyond the data", with(16, 2)},
        {"129 destinations", with(destinations, 129)},
        {"allow list too long", with(lists + 4, kMaxAccessRules + 1)},
        {"deny count beyond the data", with(lists + 8, 5)},
        {"own picture too large",
         [&] {
             // The + 4 picks slot 1 in the arrays of kinds, widths and heights: it becomes an own
             // picture of 200 x 1.
             std::vector<uint8_t> p = with(group + 100 + 4, 0);
             docfile::PutI32(p.data() + group + 180 + 4, 200);
             docfile::PutI32(p.data() + group + 220 + 4, 1);
             return p;
         }()},
        {"cut", std::vector<uint8_t>(payload.begin(), payload.end() - 1)},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(docfile::WriteDataFilePayload(tmp.Wide("n.zkn"), row.payload, kDataFileBlockSize, nullptr, false));
        ConnectionSettings s;
        // The set starts with a group, so the count of 0 below shows that a failed Load drops what
        // was there before.
        s.CreateDefault();
        EXPECT_NE(s.Load(tmp.Wide("n.zkn")), 0) << row.name;
        EXPECT_EQ(s.Count(), 0) << row.name;
    }
}

TEST(ConnectionSettings, ZeroGroupsLoadAsAnEmptySet) {
    TempFolder tmp;
    ConnectionSettings none;
    ASSERT_EQ(none.Save(tmp.Wide("n.zkn")), 0);
    ConnectionSettings s;
    // The result tells an empty set from a refused file, as both leave a count of 0.
    EXPECT_EQ(s.Load(tmp.Wide("n.zkn")), 0);
    EXPECT_EQ(s.Count(), 0);
}

TEST(ConnectionSettings, AdmissionFollowsTheAllowAndDenyLists) {
    ConnectionSettingsGroup g;
    g.useAccessRestriction = 1;
    const NetConnectInfo guest = Request("guest", "public");
    const NetConnectInfo alice = Request("alice", "public");
    const uint32_t lan = Address(192, 168, 1, 77);
    EXPECT_FALSE(g.Admits(alice, lan)) << "an empty allow list refuses everybody";
    g.useAccessRestriction = 0;
    EXPECT_TRUE(g.Admits(alice, lan));
    g.useAccessRestriction = 1;
    // With the restriction on, a program needs a match in the allow list and none in the deny
    // list: guest matches ACCESS_ALL too, yet the deny rule wins.
    g.allow = {Rule(ACCESS_ALL, u"")};
    g.deny = {Rule(ACCESS_HANDLE, u"guest")};
    EXPECT_TRUE(g.Admits(alice, lan));
    EXPECT_FALSE(g.Admits(guest, lan));

    struct Row {
        const char* name;
        AccessRule rule;
        uint32_t address;
        const char* community;
        bool admitted;
    };
    const Row rows[] = {
        {"network match", Rule(ACCESS_NETWORK, u"192.168.1.0/255.255.255.0"), lan, "public", true},
        {"network other", Rule(ACCESS_NETWORK, u"192.168.1.0/255.255.255.0"), Address(192, 168, 2, 1), "public", false},
        {"three parts", Rule(ACCESS_IP_ADDRESS, u"192.168.1"), lan, "public", false},
        {"part above 255", Rule(ACCESS_NETWORK, u"192.168.1.256/255.255.255.0"), lan, "public", false},
        {"four digits", Rule(ACCESS_IP_ADDRESS, u"1234.1.1.1"), lan, "public", false},
        {"empty mask", Rule(ACCESS_NETWORK, u"192.168.1.0/"), lan, "public", false},
        {"address", Rule(ACCESS_IP_ADDRESS, u"192.168.1.77"), lan, "public", true},
        {"community case", Rule(ACCESS_COMMUNITY, u"Public"), lan, "public", false},
        {"community", Rule(ACCESS_COMMUNITY, u"public"), lan, "public", true},
        {"unknown type", Rule(9, u""), lan, "public", false},
    };
    for (const Row& r : rows) {
        ConnectionSettingsGroup only;
        only.useAccessRestriction = 1;
        only.allow = {r.rule};
        EXPECT_EQ(only.Admits(Request("bob", r.community), r.address), r.admitted) << r.name;
    }
}

TEST(ConnectionSettings, LimitsOfTheSet) {
    ConnectionSettings s;
    for (int i = 0; i < kMaxConnectionGroups; ++i) s.CreateDefault();
    EXPECT_EQ(s.Count(), kMaxConnectionGroups);
    EXPECT_FALSE(s.Add(std::make_unique<ConnectionSettingsGroup>()));
    // The first of the 128 groups has the plain name and the second number 1, so the last has 127.
    EXPECT_EQ(s.Group(127).name, u"ローカル接続127");
    const ConnectionGroup client = s.Group(0).ToClientGroup();
    EXPECT_EQ(client.community, u"public");
    ASSERT_EQ(client.destinations.size(), 2u);
    EXPECT_EQ(client.destinations[1].port, 54322);
}
