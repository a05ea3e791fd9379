// The connection properties of a member and where the network windows open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/gameplay/NetGame.h"
#include "game/netplay/ui/NetWindowPlace.h"
#include "game/netplay/ui/PeerProperties.h"
#include "shared/distsearch/NetPacket.h"

using namespace netplayui;

namespace {

// Zeroes the whole record before filling it, so the copied server text ends in a null although the
// copy itself brings none. That holds only while the text is shorter than hostHandle, since no
// length is checked here. An empty server leaves an empty handle.
NetPeerInfo Peer(uint16_t kind, const std::u16string& server, int32_t remoteSession, uint16_t flags) {
    NetPeerInfo p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    // The lowest byte is the first part of the address: C0, A8, 01, 0A read upwards are 192, 168,
    // 1, 10.
    p.address = 0x0A01A8C0u; // 192.168.1.10 in network order
    p.port = 54321;
    p.remoteSession = remoteSession;
    p.flags = flags;
    std::memcpy(p.hostHandle, server.data(), server.size() * sizeof(char16_t));
    return p;
}

// Knows the one address that Peer fills in, so the host name row also proves that the address
// reached the look-up unchanged.
bool KnownHost(uint32_t address, std::u16string& host) {
    if (address != 0x0A01A8C0u) return false;
    host = u"peer-machine.test";
    return true;
}

bool NoHost(uint32_t, std::u16string&) { return false; }

TEST(PeerProperties, RowsFollowTheKindTheServerAndTheFlags) {
    using Rows = PropertyRows;
    const Rows tail = {{u"IPアドレス", u"192.168.1.10"},
                       {u"待機ポート", u"54321"},
                       {u"ホスト名", u"peer-machine.test"},
                       {u"ビットマップ", u"使用する"}};
    // Takes the head by value, so the four common rows are appended to a copy and tail stays the
    // same for the next case.
    auto with = [&tail](Rows head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        const char* name;
        NetPeerInfo peer;
        bool withKind;
        Rows expected;
    };
    const uint16_t pictures = gameplay::NETFLAG_PICTURES;
    // The relayed row's session is 0x80000005, the 5 of its neighbours with the top bit set, and
    // its server text gains the suffix.
    const Case cases[] = {
        {"human, no server", Peer(NET_KIND_HUMAN, u"", 5, pictures), false, with({{u"接続サーバー", u"なし"}})},
        {"human through its server", Peer(NET_KIND_HUMAN, u"srv", 5, pictures), false,
         with({{u"接続サーバー", u"srv"}})},
        {"computer relayed by a server", Peer(NET_KIND_COMPUTER, u"srv", static_cast<int32_t>(0x80000005u), pictures),
         false, with({{u"接続サーバー", u"srv (転送)"}})},
        {"server computer", Peer(NET_KIND_SRV_COMPUTER, u"srv", 5, pictures), false, with({{u"所属サーバー", u"srv"}})},
        {"request: the kind first", Peer(NET_KIND_SRV_COMPUTER, u"srv", 5, pictures), true,
         with({{u"タイプ", u"SrvComputer"}, {u"所属サーバー", u"srv"}})},
        {"request from another kind: no kind, no server", Peer(NET_KIND_WORKER, u"srv", 5, pictures), true, tail},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, PeerPropertyRows(c.peer, c.withKind, KnownHost)) << c.name;

    // An unknown host and a peer without pictures.
    const Rows rows = PeerPropertyRows(Peer(NET_KIND_HUMAN, u"", 1, 0), false, NoHost);
    // One server row and the four common ones. It is an assertion because rows 3 and 4 are indexed
    // next.
    ASSERT_EQ(5u, rows.size());
    EXPECT_EQ((std::pair<std::u16string, std::u16string>{u"ホスト名", u" 不明"}), rows[3]);
    EXPECT_EQ((std::pair<std::u16string, std::u16string>{u"ビットマップ", u"使用しない"}), rows[4]);
    EXPECT_EQ((PropertyRows{{u"ビットマップ", u"使用しない"}}), OwnPropertyRows(gameplay::NETFLAG_ACCEPT_GAMES));
}

TEST(NetWindowPlace, AWindowOffTheDesktopComesBackSixteenPixelsInside) {
    const ui::Rect desktop{0, 0, 1280, 900};
    struct Case {
        const char* name;
        // A place off the desktop is pulled back per axis: 1280 - 300 - 16 = 964 on the right, 900
        // - 200 - 16 = 684 at the bottom, 16 at the left and top. Touching an edge from outside
        // counts as off (-300 + 300 = 0), while a window at 1200 still shows 80 pixels and stays.
        NetWindowPlace stored;
        NetWindowPlace expected;
    };
    // The window is 300 x 200.
    const Case cases[] = {
        {"on the desktop", {100, 50}, {100, 50}},
        {"partly off to the right stays", {1200, 50}, {1200, 50}},
        {"left edge at the right edge", {1280, 50}, {964, 50}},
        {"right edge at the left edge", {-300, 50}, {16, 50}},
        {"below the bottom", {100, 2000}, {100, 684}},
        {"above the top", {100, -200}, {100, 16}},
        {"off in both directions", {-5000, 5000}, {16, 684}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, FitNetWindowPlace(c.stored, 300, 200, desktop)) << c.name;
}

} // namespace
