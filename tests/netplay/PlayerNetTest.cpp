/*
 * Tests an object that is a game player and a network peer at once, and the codes and texts of the
 * network event log. The first three tests build such an object and look at its starting state, at
 * its bounded table of message fragments and at what it frees when destroyed. The last needs no
 * object: it goes from an event and a peer kind to a code, and from a code to a text and a
 * severity.
 */
#include "game/netplay/PlayerNet.h"

#include "game/netplay/NetEventLog.h"

#include <gtest/gtest.h>

#include <memory>

TEST(NetworkPlayer, StartsAsANetworkPlayerWithoutPictures) {
    CPlayerNet p;
    EXPECT_EQ(p.CPlayer::kind, PLAYER_NETWORK);
    for (const PlayerPicture& pic : p.pictures) EXPECT_EQ(pic.kind, -1);
    EXPECT_EQ(p.pictures[0].id, 255);
    EXPECT_TRUE(p.fragments.empty());
    std::u16string name = u"相手";
    // The copy writes no terminating zero, so the comparison below relies on the rest of a fresh
    // handle being zero already.
    std::copy(name.begin(), name.end(), p.CNetPeer::handle);
    p.TakeIdentityFromPeer();
    EXPECT_EQ(p.CPlayer::handle, u"相手");
}

TEST(NetworkPlayer, FragmentTableHoldsAtMost128Entries) {
    CPlayerNet p;
    // Message numbers 1000 to 1127 fill the table, so place i holds 1000 + i and 5000 is a number
    // it has not met.
    for (int i = 0; i < CNetPeer::kMaxFragmentEntries; ++i) ASSERT_NE(p.FindOrAddFragment(1000 + i), nullptr) << i;
    EXPECT_EQ(p.FindOrAddFragment(5000), nullptr) << "the 129th message number";
    EXPECT_EQ(p.AddFragment(5000), nullptr);
    EXPECT_EQ(p.FindOrAddFragment(1005)->messageNumber, 1005) << "an open entry is still found";
    EXPECT_EQ(p.RemoveFragment(1005), 1);
    EXPECT_EQ(p.RemoveFragment(1005), 0);
    // Place 5 held 1005; once that is removed, 1006 moves down from place 6.
    EXPECT_EQ(p.fragments[5]->messageNumber, 1006) << "the others keep their order";
    // With 127 entries left, the number refused above now fits and goes in at the end.
    NetFragmentEntry* added = p.AddFragment(5000);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->receivedCount, 0);
    EXPECT_EQ(p.fragments.back().get(), added);
}

TEST(NetworkPlayer, QueuedPacketsAreFreedWithThePeer) {
    // The address sanitizer reports any block left behind.
    auto p = std::make_unique<CPlayerNet>();
    for (int i = 0; i < 5; ++i) {
        auto* packet = new NetPacketBuffer{};
        packet->length = 32;
        packet->datagram = std::make_unique<uint8_t[]>(32);
        // The test keeps no claim on the raw pointer: from here the queue has to free the packet,
        // and the datagram with it.
        p->sendQueue.Push(packet);
    }
    p->FindOrAddFragment(1)->Reserve(100, 1 << 20);
    CPlayer* asPlayer = p.get();
    EXPECT_EQ(asPlayer->kind, PLAYER_NETWORK);
    p.reset();
}

TEST(NetEventLog, CodesTextsAndKinds) {
    struct Row {
        const char* name;
        int32_t event;
        uint16_t peerKind;
        uint32_t code;
    };
    // The top two bits of a code give its severity: 1 information, 2 warning, 3 error, so
    // 0xC00200CB is an error. For a connection or a removal the peer kind picks the code: 3 the
    // server's, 2 the worker's, 0 or 1 an ordinary peer's. Code 0 means the event is not logged.
    const Row rows[] = {
        {"started", NCEV_STARTED, 0, 0x40020001},
        {"stopped", NCEV_STOPPED, 0, 0x40020002},
        {"server connected", NCEV_CONNECTED, 3, 0x40020003},
        {"server removed", NCEV_DISCONNECT, 3, 0x40020004},
        {"peer connected", NCEV_CONNECTED, 0, 0x40020005},
        {"peer removed", NCEV_DISCONNECT, 1, 0x40020006},
        {"worker connected", NCEV_CONNECTED, 2, 0x40020007},
        {"worker removed", NCEV_DISCONNECT, 2, 0x40020008},
        {"retry", NCEV_SEND_RETRY, 0, 0x80020065},
        {"refused", NCEV_REFUSED, 0, 0x80020066},
        {"duplicate ack", NCEV_DUP_ACK, 0, 0x80020067},
        {"duplicate packet", NCEV_DUP_PACKET, 0, 0x80020068},
        {"check error", NCEV_CHECK_ERROR, 0, 0xC00200C9},
        {"send error", NCEV_SEND_ERROR, 0, 0xC00200C9},
        {"sequence", NCEV_ILLEGAL_SEQUENCE, 0, 0xC00200CA},
        {"packet", NCEV_ILLEGAL_PACKET, 0, 0xC00200CB},
        {"not logged", NCEV_WAKE, 0, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(NetEventCode(r.event, r.peerKind), r.code) << r.name;
    // The address is read from its lowest byte up: 0xC0, 0xA8, 0x01, 0x4D give 192, 168, 1, 77.
    const std::u16string peer = FormatPeerName(u"taro", 0x4D01A8C0); // 192.168.1.77
    EXPECT_EQ(peer, u"taro@192.168.1.77");
    EXPECT_EQ(NetEventText(0x40020005, peer), u"taro@192.168.1.77と接続しました。");
    EXPECT_EQ(NetEventText(0xC00200C9, u"x"), u"xは送信エラーにより切断されました。");
    EXPECT_EQ(NetEventText(0x40020001, u""), u"接続サービスを開始しました。");
    // Every row of the viewer's table has its text, the two the transport's events do not use included.
    EXPECT_EQ(NetEventText(0x80020064, u"srv@10.0.0.1"), u"サーバー(srv@10.0.0.1)への接続リトライを行いました。");
    EXPECT_EQ(NetEventText(0xC00200C8, u"x"), u"xは接続確認の失敗により切断されました。");
    EXPECT_TRUE(NetEventText(0x12345678, u"x").empty());
    EXPECT_EQ(NetEventKindOf(0x40020001), NetEventKind::Information);
    EXPECT_EQ(NetEventKindOf(0x80020065), NetEventKind::Warning);
    EXPECT_EQ(NetEventKindOf(0xC00200CB), NetEventKind::Error);
    EXPECT_EQ(FormatAddress(0x0100007F), u"127.0.0.1");
}
