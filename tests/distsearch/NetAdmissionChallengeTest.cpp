// A connect request or answer claims a place (an address and a receive port);
// the client admits it only once the program on that port has echoed a
// challenge sent there, from the socket the claim came from. A sender on
// another port of the address cannot claim a member's place, whichever session
// it names, and the member itself is left alone.
#include "NetTestSupport.h"

#include "tests/support/WaitUntil.h"

#include <algorithm>

using namespace nettest;

namespace {

constexpr uint16_t kChallengeCode = 1030;

// A host with a member that asked it and was answered, and a forger on a socket
// of its own.
struct ChallengeFixture {
    Node host{u"host"};
    Node member{u"member"};
    RawPeer forger;

    bool Ready() {
        if (!Connect(member, host)) return false;
        const NetPeerInfo atHost = PeerAt(member.port());
        if (host.client.Send(0, atHost, kChallengeCode, 1, nullptr, true) != 1) return false;
        if (!WaitFor(member.queue, kChallengeCode, 3000)) return false;
        return netwait::WaitUntil([&] { return host.client.GetPendingSends(atHost) == 0; });
    }

    // Both ways still work, and neither side lost the other.
    void ExpectMemberAndHostTalk(int32_t value) {
        ASSERT_EQ(1, member.client.Send(0, PeerAt(host.port()), kChallengeCode, value, nullptr, true));
        std::vector<int32_t> atHost;
        EventPtr fromMember = WaitFor(host.queue, kChallengeCode, 3000, &atHost);
        ASSERT_TRUE(fromMember);
        EXPECT_EQ(value, fromMember->value);
        ASSERT_EQ(1, host.client.Send(0, PeerAt(member.port()), kChallengeCode, value + 1, nullptr, true));
        std::vector<int32_t> atMember;
        EventPtr fromHost = WaitFor(member.queue, kChallengeCode, 3000, &atMember);
        ASSERT_TRUE(fromHost);
        EXPECT_EQ(value + 1, fromHost->value);
        for (int32_t code : {NCEV_PEER_JOINED, NCEV_CONNECTED, NCEV_DISCONNECT}) {
            EXPECT_EQ(0, CountCode(atHost, code)) << code;
            EXPECT_EQ(0, CountCode(atMember, code)) << code;
        }
        EXPECT_EQ(1, host.client.GetPeerCount());
        EXPECT_EQ(1, member.client.GetPeerCount());
    }
};

TEST(NetAdmissionChallengeTest, ClaimsOfALiveMembersPlaceFromAnotherSocketAreNeverAdmitted) {
    struct Row {
        const char* name;
        uint16_t type;
        int32_t firstSession;
        int count; // claims, each for the next session
    } rows[] = {
        {"a request for the member's own session", NCPKT_CONNECT, 0, 1},
        {"a request for a further session of the member", NCPKT_CONNECT, 5, 1},
        {"ten requests in the member's name, sessions 0 to 9", NCPKT_CONNECT, 0, 10},
        {"an answer for the member's own session", NCPKT_CONNECT_ANSWER, 0, 1},
        {"an answer for a further session of the member", NCPKT_CONNECT_ANSWER, 5, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ChallengeFixture f;
        ASSERT_TRUE(f.Ready());
        Drain(f.host.queue, 0);
        Drain(f.member.queue, 0);
        const uint64_t forged = f.host.client.GetCounters().forgedDatagrams;
        f.forger.port = f.member.port(); // the member's handle and port, the forger's socket
        uint32_t number = 10;
        for (int i = 0; i < r.count; ++i) {
            const int32_t session = r.firstSession + i;
            f.forger.SendTo(
                f.host.port(),
                f.forger.Make(static_cast<uint16_t>(r.type | NCPKT_HAS_DATA), sizeof(NetConnectInfo),
                              RawPeer::ConnectRecord("member", NET_KIND_COMPUTER, "test", 0, session, f.member.port()),
                              number++, session));
            // The challenge went to the member's port, and the member answered
            // it from its own socket: the claim was dropped and counted.
            const uint64_t expected = forged + static_cast<uint64_t>(i) + 1;
            ASSERT_TRUE(netwait::WaitUntil([&] { return f.host.client.GetCounters().forgedDatagrams >= expected; }));
        }
        EXPECT_EQ(forged + static_cast<uint64_t>(r.count), f.host.client.GetCounters().forgedDatagrams);
        for (int i = 0; i < r.count; ++i) {
            NetPeerInfo info;
            EXPECT_EQ(r.firstSession + i == 0,
                      f.host.client.GetPeerInfo(Loopback(), f.member.port(), r.firstSession + i, info) == 1);
        }
        // Nothing reached the forger, and the member kept the host.
        EXPECT_TRUE(f.forger.Receive(0).empty());
        f.ExpectMemberAndHostTalk(40);
    }
}

TEST(NetAdmissionChallengeTest, APlaceWhoseProgramDoesNotEchoIsNeverAdmitted) {
    // Retransmissions a second apart (at the tests' short tick): the claim waits
    // long enough for a second challenge and a guessed echo.
    Node host{u"host", NET_KIND_COMPUTER, 10, 2};
    RawPeer silent; // listens on the claimed port and never answers
    RawPeer claimer;
    const uint16_t claimerPort = claimer.port;
    claimer.port = silent.port;
    claimer.SendTo(host.port(),
                   claimer.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                RawPeer::ConnectRecord("claimer", NET_KIND_COMPUTER, "test", 0, 0, silent.port)));
    // The challenge: a farewell asking for an acknowledgement, from session ids
    // that name no session of the host (above its 512 slots, no relay bit), so
    // that any program acknowledges it and closes nothing.
    std::vector<uint8_t> challenge = silent.Receive(3000);
    ASSERT_TRUE(IsChallenge(challenge));
    ASSERT_TRUE(CheckNetDatagram(challenge.data(), challenge.size()));
    const NetPacketHeader h = HeaderOf(challenge);
    EXPECT_EQ(host.port(), h.port);
    EXPECT_GE(h.sourceSession, CNetClient::kMaxSessions);
    EXPECT_GE(h.destSession, 0);
    EXPECT_NE(0u, h.sequence);
    // Sent again while unanswered, with the same ids.
    std::vector<uint8_t> again = silent.Receive(3000);
    ASSERT_TRUE(IsChallenge(again));
    EXPECT_EQ(h.sourceSession, HeaderOf(again).sourceSession);
    EXPECT_EQ(h.destSession, HeaderOf(again).destSession);

    // An echo with other ids, from the claimer's socket, admits nothing.
    NetPacketHeader wrong = h;
    wrong.destSession ^= 1;
    const std::vector<uint8_t> guess = AcknowledgementOf(wrong, silent.port);
    claimer.socket.SendTo(Loopback(), host.port(), guess.data(), guess.size());
    claimer.port = claimerPort;
    claimer.SendTo(host.port(), claimer.Make(kChallengeCode, 1, {}));
    std::vector<int32_t> codes;
    ASSERT_TRUE(WaitFor(host.queue, NCEV_ILLEGAL_SEQUENCE, 3000, &codes)); // the echo was not taken
    ASSERT_TRUE(WaitFor(host.queue, NCEV_ILLEGAL_SEQUENCE, 3000, &codes)); // and the marker came after it
    EXPECT_EQ(0, CountCode(codes, NCEV_PEER_JOINED));
    EXPECT_EQ(0, host.client.GetPeerCount());
}

TEST(NetAdmissionChallengeTest, ClaimsWaitingForTheirEchoAreBounded) {
    Node host{u"host"};
    host.client.SetMaxConnections(-1);
    // 40 sockets of one address claim their own places and answer late: only the
    // newest few claims of the address are still waiting when they do.
    std::vector<std::unique_ptr<RawPeer>> claimers;
    for (int i = 0; i < 40; ++i) {
        claimers.push_back(std::make_unique<RawPeer>());
        RawPeer& c = *claimers.back();
        c.SendTo(host.port(), c.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                     RawPeer::ConnectRecord("claimer", NET_KIND_COMPUTER, "test", 0, 0, c.port)));
    }
    for (auto& c : claimers) ASSERT_TRUE(c->AnswerChallenge());
    SettleReceive(*claimers.back(), host.client, host.port());
    std::vector<EventPtr> events = Drain(host.queue, 0);
    EXPECT_EQ(CNetClient::kMaxUnconfirmedPerAddress, CountCode(events, NCEV_PEER_JOINED));
    EXPECT_EQ(CNetClient::kMaxUnconfirmedPerAddress, host.client.GetPeerCount());
    for (size_t i = claimers.size() - CNetClient::kMaxUnconfirmedPerAddress; i < claimers.size(); ++i) {
        NetPeerInfo info;
        EXPECT_EQ(1, host.client.GetPeerInfo(Loopback(), claimers[i]->port, 0, info)) << i;
    }
}

// What an owner sends right after its answer (a worker its information, a game
// program its pictures) waits for the answer's acknowledgement, which the
// requester gives once it has admitted the answerer: it is delivered, not
// dropped as coming from a stranger. The answerer here never retransmits, so a
// dropped message would never come.
TEST(NetAdmissionChallengeTest, AMessageSentRightAfterTheAnswerReachesTheRequester) {
    Node requester{u"requester"};
    Node answerer{u"answerer", NET_KIND_WORKER, 0, 0};
    ConnectionGroup g;
    g.community = u"test";
    g.destinations.push_back({u"127.0.0.1", answerer.port(), u""});
    requester.client.SetActiveGroup(&g);
    requester.client.SendConnectRequests(false);
    EventPtr joined = WaitFor(answerer.queue, NCEV_PEER_JOINED, 3000);
    ASSERT_TRUE(joined);
    answerer.client.SendConnectAnswer(joined->peer);
    ASSERT_EQ(1, answerer.client.Send(0, joined->peer, kChallengeCode, 5, nullptr, true));
    std::vector<int32_t> before;
    EventPtr message = WaitFor(requester.queue, kChallengeCode, 5000, &before);
    ASSERT_TRUE(message);
    EXPECT_EQ(5, message->value);
    EXPECT_EQ(1, CountCode(before, NCEV_CONNECTED));
    EXPECT_EQ(0, CountCode(before, NCEV_ILLEGAL_SEQUENCE));
}

} // namespace
