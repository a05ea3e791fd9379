// A peer is bound to the address and port its connection came from: datagrams
// from another socket that claim it (by the port and session in their header or
// in a connect record) are dropped and counted, while the peer goes on working;
// only a new program listening on the place's port (the same member or another)
// takes it, by answering the challenge sent there from its own socket.
#include "NetTestSupport.h"

#include "tests/support/WaitUntil.h"

#include <algorithm>

using namespace nettest;

namespace {

constexpr uint16_t kBindingCode = 1029;

struct BindingFixture : ::testing::Test {
    Node host{u"host"};
    Node peer{u"peer"};
    RawPeer forger;

    void SetUp() override {
        ASSERT_TRUE(Connect(peer, host));
        // The peer has acknowledged a packet of the host's: it is confirmed there.
        const NetPeerInfo atHost = PeerAt(peer.port());
        ASSERT_EQ(1, host.client.Send(0, atHost, kBindingCode, 1, nullptr, true));
        ASSERT_TRUE(WaitFor(peer.queue, kBindingCode, 3000));
        netwait::WaitUntil([&] { return host.client.GetPendingSends(atHost) == 0; });
        ASSERT_EQ(0, host.client.GetPendingSends(atHost));
        Drain(host.queue, 0);
        // Everything the forger writes claims to come from the peer's receive port.
        forger.port = peer.port();
    }
};

TEST_F(BindingFixture, DatagramsClaimingAPeerFromAnotherPortAreDroppedAndCounted) {
    const std::vector<uint8_t> text(40, 'x');
    struct Row {
        const char* name;
        uint16_t type;
        int32_t field;
        std::vector<uint8_t> payload;
    } rows[] = {
        {"disconnect", NCPKT_DISCONNECT, 0, {}},
        {"status", NCPKT_STATUS, 0x1234, {}},
        {"message", kBindingCode, 7, {}},
        {"acknowledged message", static_cast<uint16_t>(kBindingCode | NCPKT_ACK_REQUESTED), 8, {}},
        {"message with data", static_cast<uint16_t>(kBindingCode | NCPKT_HAS_DATA), 40, text},
        {"connect request in the peer's name", static_cast<uint16_t>(NCPKT_CONNECT | NCPKT_HAS_DATA),
         sizeof(NetConnectInfo), RawPeer::ConnectRecord("forged", NET_KIND_COMPUTER, "test", 0, 0, peer.port())},
        {"echo request", static_cast<uint16_t>(NCMSG_ECHO_REQUEST), 9, {}},
    };
    uint32_t number = 40;
    for (const Row& r : rows) {
        const uint64_t before = host.client.GetCounters().forgedDatagrams;
        forger.SendTo(host.port(), forger.Make(r.type, r.field, r.payload, number++));
        netwait::WaitUntil([&] { return host.client.GetCounters().forgedDatagrams != before; });
        EXPECT_EQ(before + 1, host.client.GetCounters().forgedDatagrams) << r.name;
        EXPECT_EQ(1, host.client.GetPeerCount()) << r.name;
    }
    // Nothing the forger sent was acknowledged or answered.
    EXPECT_TRUE(forger.Receive(0).empty());

    // The real peer still speaks, and nothing else reached the host's owner.
    ASSERT_EQ(1, peer.client.Send(0, PeerAt(host.port()), kBindingCode, 99, nullptr, true));
    std::vector<int32_t> skipped;
    EventPtr e = WaitFor(host.queue, kBindingCode, 3000, &skipped);
    ASSERT_TRUE(e);
    EXPECT_EQ(99, e->value);
    for (int32_t code : skipped) {
        EXPECT_NE(NCEV_DISCONNECT, code);
        EXPECT_NE(NCEV_PEER_STATUS, code);
        EXPECT_NE(NCEV_PEER_JOINED, code);
        EXPECT_NE(kBindingCode, code);
    }
    EXPECT_EQ(0, CountCode(Drain(host.queue, 0), NCEV_DISCONNECT));
}

TEST_F(BindingFixture, ANewProgramOnADeadPeersPortTakesItsPlaceOnItsOneRequest) {
    // The peer's program ends without a word; a new one, under another name,
    // listens on the same port and asks once.
    const uint16_t port = peer.port();
    peer.client.DropAllPeers();
    peer.client.Stop();
    const uint64_t before = host.client.GetCounters().forgedDatagrams;
    RawPeer again(port);
    ASSERT_EQ(port, again.port);
    again.SendTo(host.port(), again.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                         RawPeer::ConnectRecord("again", NET_KIND_COMPUTER, "test", 0, 0, port)));
    // The challenge reaches it on its port; once answered the old place goes,
    // with the disconnection the host's owner sees, and the newcomer is admitted.
    ASSERT_TRUE(again.AnswerChallenge());
    std::vector<int32_t> skipped;
    EventPtr joined = WaitFor(host.queue, NCEV_PEER_JOINED, 5000, &skipped);
    ASSERT_TRUE(joined);
    EXPECT_EQ(1, std::count(skipped.begin(), skipped.end(), NCEV_DISCONNECT));
    EXPECT_EQ(before, host.client.GetCounters().forgedDatagrams);
    EXPECT_EQ(1, host.client.GetPeerCount());
    EXPECT_EQ(0, std::memcmp(joined->peer.handle, u"again", sizeof u"again"));
}

TEST_F(BindingFixture, ARequestInALiveMembersNameFromAnotherSocketNeverTakesItsPlace) {
    // Kind and handle are the member's own: what a new program of the member
    // would send, and what anybody who knows the member can write.
    struct Row {
        const char* name;
        uint32_t flags;
    } rows[] = {
        {"a fresh start", 0},
        {"a state check", NETCONNECT_ANSWER_REQUESTED},
    };
    const NetPeerInfo atHost = PeerAt(peer.port());
    uint32_t number = 60;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        forger.SendTo(host.port(),
                      forger.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                  RawPeer::ConnectRecord("peer", NET_KIND_COMPUTER, "test", r.flags, 0, peer.port()),
                                  number++));
        // A message in the forger's own name, from the same socket, is handled
        // after the request: its event closes what the request brought about.
        const uint16_t claimed = forger.port;
        forger.port = forger.socket.LocalPort();
        forger.SendTo(host.port(), forger.Make(kBindingCode, 1, {}, number++));
        forger.port = claimed;
        std::vector<int32_t> skipped;
        ASSERT_TRUE(WaitFor(host.queue, NCEV_ILLEGAL_SEQUENCE, 3000, &skipped));
        // The challenge went to the member's port, and the member answered it
        // from its own socket, not the forger's: the claim was dropped. A message
        // to the member and its acknowledgement show the member still there.
        ASSERT_EQ(1, host.client.Send(0, atHost, kBindingCode, 32, nullptr, true));
        EventPtr fromHost = WaitFor(peer.queue, kBindingCode, 3000);
        ASSERT_TRUE(fromHost);
        EXPECT_EQ(32, fromHost->value);
        netwait::WaitUntil([&] { return host.client.GetPendingSends(atHost) == 0; });
        ASSERT_EQ(0, host.client.GetPendingSends(atHost));
        for (const EventPtr& e : Drain(host.queue, 0)) skipped.push_back(e->code);
        EXPECT_EQ(0, std::count(skipped.begin(), skipped.end(), NCEV_DISCONNECT));
        EXPECT_EQ(0, std::count(skipped.begin(), skipped.end(), NCEV_PEER_JOINED));
        EXPECT_EQ(0, std::count(skipped.begin(), skipped.end(), NCEV_CHECK_ERROR));
        EXPECT_EQ(1, host.client.GetPeerCount());
        EXPECT_TRUE(forger.Receive(0).empty());
        // The member speaks to the host as before.
        ASSERT_EQ(1, peer.client.Send(0, PeerAt(host.port()), kBindingCode, 31, nullptr, true));
        EventPtr fromMember = WaitFor(host.queue, kBindingCode, 3000);
        ASSERT_TRUE(fromMember);
        EXPECT_EQ(31, fromMember->value);
    }
    // The member's echoes ended those claims: when it goes later, its place is
    // not handed to them.
    peer.client.DropAllPeers();
    peer.client.Stop();
    ASSERT_EQ(1, host.client.Send(0, atHost, kBindingCode, 33, nullptr, true));
    std::vector<int32_t> skipped;
    ASSERT_TRUE(WaitFor(host.queue, NCEV_DISCONNECT, 3000, &skipped));
    host.client.LockPeerList(); // the failed place has been dealt with as a whole
    for (const EventPtr& e : Drain(host.queue, 0)) skipped.push_back(e->code);
    EXPECT_EQ(0, std::count(skipped.begin(), skipped.end(), NCEV_PEER_JOINED));
    EXPECT_EQ(0, host.client.GetPeerCount());
}

TEST(PeerBindingTest, AMemberStartedAgainOnItsPortTakesItsDeadPlaceOnItsOneRequestUnlessItIsRefused) {
    struct Row {
        const char* name;
        bool answerRequested; // the new program asks as its state check does
        bool passwordNeeded;  // the host asks for a password the new program does not send
        bool answerOnItsWay;  // an answer of the host's to the old program reaches the new one first
        uint16_t kind;        // the new program's: another kind is another member
    } rows[] = {
        {"a fresh start", false, false, false, NET_KIND_COMPUTER},
        {"a state check as the first request", true, false, false, NET_KIND_COMPUTER},
        {"a request the access check refuses", false, true, false, NET_KIND_COMPUTER},
        {"an answer to the old program taken by the new one", false, false, true, NET_KIND_COMPUTER},
        {"started again as a human", false, false, false, NET_KIND_HUMAN},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Node host{u"host"};
        auto member = std::make_unique<Node>(u"member");
        ASSERT_TRUE(Connect(*member, host));
        const uint16_t port = member->port();
        const NetPeerInfo atHost = PeerAt(port);
        ASSERT_EQ(1, host.client.Send(0, atHost, kBindingCode, 1, nullptr, true));
        ASSERT_TRUE(WaitFor(member->queue, kBindingCode, 3000));
        netwait::WaitUntil([&] { return host.client.GetPendingSends(atHost) == 0; });
        ASSERT_EQ(0, host.client.GetPendingSends(atHost)); // confirmed at the host

        // The member's program ends without a word and starts again on its port
        // under the same identity; the host still holds the old place.
        member->client.DropAllPeers();
        member.reset();
        if (r.passwordNeeded) host.client.SetPasswordCheck(true, u"secret");
        Drain(host.queue, 0);
        const uint64_t forged = host.client.GetCounters().forgedDatagrams;
        member = std::make_unique<Node>(u"member", r.kind, 1, 3, u"test", port);
        ASSERT_EQ(port, member->port());
        ConnectionGroup g;
        g.community = u"test";
        g.destinations.push_back({u"127.0.0.1", host.port(), u""});
        member->client.SetActiveGroup(&g);
        if (r.answerOnItsWay) {
            // The new program takes the answer as the host's and lists it once
            // the host has answered its challenge; its acknowledgement of the
            // answer leaves from its own socket and is not the old place's.
            NetPeerInfo oldPlace;
            ASSERT_EQ(1, host.client.GetPeerInfo(Loopback(), port, 0, oldPlace));
            host.client.SendConnectAnswer(oldPlace);
            ASSERT_TRUE(WaitFor(member->queue, NCEV_CONNECTED, 3000));
        }
        member->client.SendConnectRequests(r.answerRequested);

        std::vector<int32_t> skipped;
        if (r.passwordNeeded) {
            ASSERT_TRUE(WaitFor(host.queue, NCEV_REFUSED, 3000, &skipped));
            EXPECT_EQ(0, std::count(skipped.begin(), skipped.end(), NCEV_DISCONNECT));
            EXPECT_EQ(1, host.client.GetPeerCount());
            continue;
        }
        // Admitted on its one request once it answered the challenge to its
        // port: the old place went first, with the disconnection the host's owner
        // sees, and nothing but the new program's acknowledgements of packets
        // meant for the old one was taken as forged.
        EventPtr joined = WaitFor(host.queue, NCEV_PEER_JOINED, 3000, &skipped);
        ASSERT_TRUE(joined);
        EXPECT_EQ(r.kind, joined->peer.kind);
        EXPECT_EQ(1, std::count(skipped.begin(), skipped.end(), NCEV_DISCONNECT));
        if (!r.answerOnItsWay) {
            EXPECT_EQ(forged, host.client.GetCounters().forgedDatagrams);
        }
        EXPECT_EQ(1, host.client.GetPeerCount());
        host.client.SendConnectAnswer(joined->peer);
        std::vector<int32_t> atMember;
        if (!r.answerOnItsWay) {
            ASSERT_TRUE(WaitFor(member->queue, NCEV_CONNECTED, 3000, &atMember));
        }
        // Both ways work with the new program.
        ASSERT_EQ(1, member->client.Send(0, PeerAt(host.port()), kBindingCode, 21, nullptr, true));
        EventPtr fromMember = WaitFor(host.queue, kBindingCode, 3000);
        ASSERT_TRUE(fromMember);
        EXPECT_EQ(21, fromMember->value);
        ASSERT_EQ(1, host.client.Send(0, atHost, kBindingCode, 22, nullptr, true));
        EventPtr fromHost = WaitFor(member->queue, kBindingCode, 3000, &atMember);
        ASSERT_TRUE(fromHost);
        EXPECT_EQ(22, fromHost->value);
        // The new program kept the host all along: no farewell meant for the old
        // program took it away, and it did not have to join again.
        EXPECT_EQ(0, std::count(atMember.begin(), atMember.end(), NCEV_DISCONNECT));
        EXPECT_EQ(0, std::count(atMember.begin(), atMember.end(), NCEV_CONNECTED));
    }
}

// The codes of the events already queued, taken from the queue.
std::vector<int32_t> Waiting(CQue& q) {
    std::vector<int32_t> codes;
    while (EventPtr e{static_cast<NetEvent*>(q.Pop(0))}) codes.push_back(e->code);
    return codes;
}

// A request in a member's name from another socket is dropped when the member
// answers its challenge: it is not let in later, when the member's place goes
// or is taken again and fails.
TEST(PeerBindingTest, AClaimTheMemberAnsweredIsNeverLetInLater) {
    struct Row {
        const char* name;
        bool farewell; // the owner says goodbye to the member, or only forgets it
    } rows[] = {
        {"the owner forgets the member", false},
        {"the owner disconnects the member", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Retransmissions of half a second: the check of the member's place lasts
        // long enough for the owner to remove it first.
        Node host{u"host", NET_KIND_COMPUTER, 5, 3};
        Node member{u"member"};
        ASSERT_TRUE(Connect(member, host));
        const NetPeerInfo atHost = PeerAt(member.port());
        ASSERT_EQ(1, host.client.Send(0, atHost, kBindingCode, 1, nullptr, true));
        ASSERT_TRUE(WaitFor(member.queue, kBindingCode, 3000));
        netwait::WaitUntil([&] { return host.client.GetPendingSends(atHost) == 0; });
        ASSERT_EQ(0, host.client.GetPendingSends(atHost)); // confirmed at the host

        // A request in the member's name from another socket: the member no
        // longer knows the host, and still answers the challenge to its port.
        member.client.DropAllPeers();
        RawPeer other;
        other.port = member.port();
        other.SendTo(host.port(),
                     other.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                RawPeer::ConnectRecord("member", NET_KIND_COMPUTER, "test", 0, 0, member.port()), 70));
        other.port = other.socket.LocalPort();
        other.SendTo(host.port(), other.Make(kBindingCode, 1, {}, 71));
        ASSERT_TRUE(WaitFor(host.queue, NCEV_ILLEGAL_SEQUENCE, 3000)); // the request has been handled

        // The owner removes the place before its check has failed.
        if (r.farewell)
            ASSERT_EQ(1, host.client.DisconnectPeer(atHost));
        else
            ASSERT_EQ(1, host.client.RemovePeer(atHost, false));
        ASSERT_TRUE(WaitFor(host.queue, NCEV_DISCONNECT, 3000));

        // The member's program takes the place again by answering the host.
        ASSERT_TRUE(Connect(host, member));
        Waiting(host.queue);
        // That program ends without a word: its place fails its check and goes,
        // and the request that waited for the earlier place is not let in.
        member.client.DropAllPeers();
        member.client.Stop();
        ASSERT_EQ(1, host.client.Send(0, atHost, kBindingCode, 2, nullptr, true));
        std::vector<int32_t> skipped;
        ASSERT_TRUE(WaitFor(host.queue, NCEV_DISCONNECT, 10000, &skipped));
        host.client.LockPeerList(); // the failed place has been dealt with as a whole
        for (int32_t code : Waiting(host.queue)) skipped.push_back(code);
        EXPECT_EQ(0, std::count(skipped.begin(), skipped.end(), NCEV_PEER_JOINED));
        EXPECT_EQ(0, host.client.GetPeerCount());
    }
}

TEST(PeerBindingTest, AnUnconfirmedPeerKeepsItsPlaceAgainstARequestFromAnotherSocket) {
    Node host{u"host"};
    RawPeer first, second;
    ASSERT_TRUE(first.Join(host));
    second.port = first.port; // same announced port and session, another socket
    const uint64_t before = host.client.GetCounters().forgedDatagrams;
    second.SendTo(host.port(),
                  second.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                              RawPeer::ConnectRecord("second", NET_KIND_COMPUTER, "test", 0, 0, first.port)));
    // The challenge reaches the program on the port, which answers from its own
    // socket: the claim is dropped and counted.
    ASSERT_TRUE(first.AnswerChallenge());
    ASSERT_TRUE(netwait::WaitUntil([&] { return host.client.GetCounters().forgedDatagrams != before; }));
    EXPECT_EQ(before + 1, host.client.GetCounters().forgedDatagrams);
    EXPECT_EQ(1, host.client.GetPeerCount());
    // The first socket still speaks for that peer, and the second does not.
    second.SendTo(host.port(), second.Make(kBindingCode, 2, {}, 6));
    first.SendTo(host.port(), first.Make(kBindingCode, 1, {}, 5));
    std::vector<int32_t> skipped;
    EventPtr e = WaitFor(host.queue, kBindingCode, 3000, &skipped);
    ASSERT_TRUE(e);
    EXPECT_EQ(1, e->value);
    EXPECT_EQ(0, std::count(skipped.begin(), skipped.end(), NCEV_PEER_JOINED));
    EXPECT_EQ(0, std::count(skipped.begin(), skipped.end(), NCEV_DISCONNECT));
}

} // namespace
