// Two connections of network play in one process, talking over 127.0.0.1 on ports
// the system hands out: admission, chat, profiles, and a whole game between two
// game drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/document/BuiltInFaces.h"
#include "game/document/NetPlayPayload.h"
#include "game/gameplay/GameDriver.h"
#include "game/netplay/NetPlayConnection.h"
#include "platform/base/OwnerLoop.h"
#include "tests/distsearch/NetTestSupport.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/WaitUntil.h"

namespace {

using gameplay::test::FakeBoard;
using gameplay::test::FakeFrame;
using gameplay::test::FakePanel;

ConnectionSettingsGroup LoopbackGroup(uint16_t destinationPort) {
    ConnectionSettingsGroup g;
    g.name = u"test";
    g.community = u"netplay-test";
    g.udpPort = 0; // any free port
    g.sendTimeout = 1;
    g.sendRetries = 3;
    if (destinationPort != 0) g.destinations.push_back({u"127.0.0.1", destinationPort, u"", u""});
    return g;
}

AccessRule ConnectionRule(int32_t type, std::u16string_view parameter) {
    AccessRule r;
    r.type = type;
    std::memcpy(r.parameter, parameter.data(), parameter.size() * sizeof(char16_t));
    return r;
}

struct Recorder final : INetPlayListener {
    void OnPeersChanged() override { ++peerChanges; }
    void OnChat(const NetChatLine& line) override { chats.push_back(line); }
    void OnLogged(const NetLogEntry& e) override { codes.push_back(e.code); }
    void OnEchoReply(const NetPeerInfo& from) override { echoes.push_back(from); }
    void OnCountsCleared() override { ++countsCleared; }
    std::vector<NetPeerInfo> echoes;
    int countsCleared = 0;
    bool Logged(uint32_t code) const {
        for (uint32_t c : codes)
            if (c == code) return true;
        return false;
    }
    int peerChanges = 0;
    std::vector<NetChatLine> chats;
    std::vector<uint32_t> codes;
};

class NetPlayConnectionTest : public ::testing::Test {
protected:
    NetPlayConnectionTest() {
        previous_ = platform::HasOwnerLoop() ? &platform::OwnerLoop() : nullptr;
        platform::SetOwnerLoop(&loop);
    }
    ~NetPlayConnectionTest() override {
        // The recorders were locals of the test body.
        for (auto& c : connections) {
            c->SetListener(nullptr);
            c->Disconnect();
        }
        loop.RunUntilIdle();
        connections.clear();
        platform::SetOwnerLoop(previous_);
    }
    NetPlayConnection& Make(Recorder& recorder) {
        connections.push_back(std::make_unique<NetPlayConnection>(loop));
        connections.back()->SetTickMs(10);
        connections.back()->SetListener(&recorder);
        return *connections.back();
    }
    template <class Done>
    bool RunUntil(Done done) {
        return netwait::WaitUntil([&] {
            loop.RunUntilIdle();
            return done();
        });
    }
    static NetIdentity Identity(const char16_t* handle, const CPlayer* player = nullptr) {
        NetIdentity id;
        id.handle = handle;
        id.profile = u"よろしく";
        id.player = player;
        return id;
    }

    platform::ManualLoop loop;
    std::vector<std::unique_ptr<NetPlayConnection>> connections;

private:
    platform::IOwnerLoop* previous_ = nullptr;
};

TEST(ChatLineTest, TheHistoryShowsTimeHandleAndOneLineOfTextWhateverThePeerSent) {
    struct Case {
        const char* name;
        NetChatLine line;
        const char16_t* shown;
    } cases[] = {
        {"public", {u"guest", u"abc", false, false, u"9:05:03"}, u"9:05:03 guest\r\n>>abc\r\n"},
        {"private", {u"guest", u"abc", true, false, u"19:00:00"}, u"19:00:00 guest [Private]\r\n>>abc\r\n"},
        {"a line break in the text would fake another member's line",
         {u"guest", u"hi\r\n9:05:04 alice\r\n>>pay me", false, false, u"9:05:03"},
         u"9:05:03 guest\r\n>>hi  9:05:04 alice  >>pay me\r\n"},
        {"tab, escape and a lone LF",
         {u"guest", u"a\tb\x1B[2Jc\nd", false, false, u"9:05:03"},
         u"9:05:03 guest\r\n>>a b [2Jc d\r\n"},
        {"a line break in the handle", {u"gu\nest", u"x", false, false, u"9:05:03"}, u"9:05:03 gu est\r\n>>x\r\n"},
    };
    for (const Case& k : cases) EXPECT_EQ(std::u16string(k.shown), FormatChatLine(k.line)) << k.name;
}

TEST(ChatLineTest, TheClockHasNoLeadingZeroOnTheHour) {
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(u"9:05:03", ChatClock(9 * 3600 + 5 * 60 + 3));
    EXPECT_EQ(u"23:59:59", ChatClock(86399));
    EXPECT_EQ(u"0:00:00", ChatClock(86400));
    if (previous)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(NetPlayConnectionTest, TwoProgramsConnectChatBothWaysAndExchangePictures) {
    Recorder ra, rb;
    NetPlayConnection& b = Make(rb);
    CPlayerHuman bobPlayer;
    bobPlayer.pictures[0].kind = 0;
    bobPlayer.pictures[0].width = 2;
    bobPlayer.pictures[0].height = 2;
    bobPlayer.pictures[0].pixels = {0x800000FFu, 0x8000FF00u, 0x80FF0000u, 0x80FFFFFFu}; // opaque: 0x80
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, b.Connect(LoopbackGroup(0), Identity(u"bob", &bobPlayer)));
    NetPlayConnection& a = Make(ra);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, a.Connect(LoopbackGroup(b.Port()), Identity(u"alice")));
    EXPECT_EQ(NetPlayConnection::CONNECT_ALREADY, a.Connect(LoopbackGroup(b.Port()), Identity(u"alice")));

    ASSERT_TRUE(RunUntil([&] { return a.Peers().size() == 1 && b.Peers().size() == 1; }));
    EXPECT_EQ(u"bob", std::u16string(a.Peers()[0].handle));
    EXPECT_EQ(u"alice", std::u16string(b.Peers()[0].handle));
    EXPECT_EQ(2, a.CountPeers().humans);
    EXPECT_TRUE(RunUntil([&] { return ra.Logged(0x40020005) && rb.Logged(0x40020005); }));
    // Each side counted its connections (the statistics' connection events).
    EXPECT_GE(a.Counters()[0], 1u);
    EXPECT_GE(b.Counters()[0], 1u);

    // Bob's picture reaches alice.
    CPlayer seen;
    ASSERT_TRUE(RunUntil([&] {
        return a.PeerPlayer(a.Peers()[0], seen) && seen.pictures[0].kind == 0 && seen.pictures[0].pixels.size() == 4;
    }));
    EXPECT_EQ(bobPlayer.pictures[0].pixels, seen.pictures[0].pixels);
    EXPECT_EQ(u"bob", seen.handle);

    EXPECT_EQ(1, a.SendChat(u"こんにちは"));
    ASSERT_TRUE(RunUntil([&] { return !rb.chats.empty(); }));
    EXPECT_EQ(u"alice", rb.chats.back().handle);
    EXPECT_EQ(u"こんにちは", rb.chats.back().text);
    EXPECT_FALSE(rb.chats.back().privateMessage);

    const std::vector<NetPeerInfo> only = b.Peers();
    EXPECT_EQ(1, b.SendChat(u"ないしょ", &only));
    ASSERT_TRUE(RunUntil(
        [&] { return std::any_of(ra.chats.begin(), ra.chats.end(), [](const NetChatLine& l) { return !l.own; }); }));
    EXPECT_EQ(u"ないしょ", ra.chats.back().text);
    EXPECT_TRUE(ra.chats.back().privateMessage);
    // The own lines are in each side's history too.
    EXPECT_EQ(2u, a.ChatHistory().size());

    // Alice leaves: bob sees her go, and counts it.
    const uint32_t disconnections = b.Counters()[1];
    a.Disconnect();
    ASSERT_TRUE(RunUntil([&] { return b.Peers().empty(); }));
    EXPECT_TRUE(RunUntil([&] { return rb.Logged(0x40020006); }));
    EXPECT_GT(b.Counters()[1], disconnections);
}

// A peer's line may wait in the queue long before it is handled (behind the
// notice of the line before it): it keeps the time it arrived. Here the
// receiving program's clock says the lines are handled in the year 2100.
TEST_F(NetPlayConnectionTest, APeersChatLineKeepsTheTimeItArrivedNotTheTimeItWasHandled) {
    constexpr int64_t kHandledLate = 4102444800; // 2100-01-01
    Recorder ra, rb;
    NetPlayConnection& b = Make(rb);
    b.SetClock([] { return kHandledLate; });
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, b.Connect(LoopbackGroup(0), Identity(u"bob")));
    NetPlayConnection& a = Make(ra);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, a.Connect(LoopbackGroup(b.Port()), Identity(u"alice")));
    ASSERT_TRUE(RunUntil([&] { return a.Peers().size() == 1 && b.Peers().size() == 1; }));

    ASSERT_EQ(1, a.SendChat(u"一行目"));
    ASSERT_EQ(1, a.SendChat(u"二行目", nullptr));
    ASSERT_TRUE(RunUntil([&] { return rb.chats.size() == 2; }));
    for (const NetChatLine& line : b.ChatHistory()) {
        SCOPED_TRACE(::testing::Message() << line.time);
        EXPECT_FALSE(line.own);
        EXPECT_LT(line.time, kHandledLate);
        EXPECT_GT(line.time, 0);
        EXPECT_EQ(ChatClock(line.time), line.clock);
    }
    // An own line is stamped when it is sent.
    ASSERT_EQ(1, b.SendChat(u"返事"));
    EXPECT_EQ(kHandledLate, b.ChatHistory().back().time);
    EXPECT_EQ(ChatClock(kHandledLate), b.ChatHistory().back().clock);
}

TEST_F(NetPlayConnectionTest, AccessRestrictionAdmitsByTheListsOfTheGroup) {
    struct Case {
        const char* name;
        int use;
        std::vector<AccessRule> allow, deny;
        const char16_t* handle;
        bool admitted;
    };
    const std::vector<Case> cases = {
        {"off", 0, {}, {}, u"guest", true},
        {"empty allow list", 1, {}, {}, u"alice", false},
        {"all but guest: guest",
         1,
         {ConnectionRule(ACCESS_ALL, u"")},
         {ConnectionRule(ACCESS_HANDLE, u"guest")},
         u"guest",
         false},
        {"all but guest: alice",
         1,
         {ConnectionRule(ACCESS_ALL, u"")},
         {ConnectionRule(ACCESS_HANDLE, u"guest")},
         u"alice",
         true},
        {"loopback network", 1, {ConnectionRule(ACCESS_NETWORK, u"127.0.0.0/255.0.0.0")}, {}, u"alice", true},
        {"other address", 1, {ConnectionRule(ACCESS_IP_ADDRESS, u"192.168.1.1")}, {}, u"alice", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Recorder ra, rb;
        NetPlayConnection& b = Make(rb);
        ConnectionSettingsGroup gb = LoopbackGroup(0);
        gb.useAccessRestriction = k.use;
        gb.allow = k.allow;
        gb.deny = k.deny;
        ASSERT_EQ(NetPlayConnection::CONNECT_OK, b.Connect(gb, Identity(u"bob")));
        NetPlayConnection& a = Make(ra);
        ASSERT_EQ(NetPlayConnection::CONNECT_OK, a.Connect(LoopbackGroup(b.Port()), Identity(k.handle)));
        if (k.admitted) {
            EXPECT_TRUE(RunUntil([&] { return b.Peers().size() == 1 && a.Peers().size() == 1; }));
        } else {
            // The refusal is logged; nobody is admitted.
            EXPECT_TRUE(RunUntil([&] { return rb.Logged(0x80020066); }));
            EXPECT_TRUE(b.Peers().empty());
        }
        a.Disconnect();
        b.Disconnect();
        loop.RunUntilIdle();
    }
}

TEST_F(NetPlayConnectionTest, ChatFromPeersIsCheckedAndBounded) {
    Recorder ra, rb;
    NetPlayConnection& b = Make(rb);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, b.Connect(LoopbackGroup(0), Identity(u"bob")));
    NetPlayConnection& a = Make(ra);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, a.Connect(LoopbackGroup(b.Port()), Identity(u"alice")));
    ASSERT_TRUE(RunUntil([&] { return a.Peers().size() == 1 && b.Peers().size() == 1; }));
    const NetPeerInfo toB = a.Peers()[0];

    // Texts without a terminator, empty and oversized payloads are dropped.
    const std::string unterminated(40, 'x');
    const std::string huge(4000, 'y');
    a.Client().Send(0, toB, NPM_CHAT, static_cast<int32_t>(unterminated.size()), unterminated.data(), true);
    a.Client().Send(0, toB, NPM_CHAT, static_cast<int32_t>(huge.size() + 1), huge.c_str(), true);
    a.Client().Send(0, toB, NPM_CHAT, 0, nullptr, true);
    const char marker[] = "end";
    a.Client().Send(0, toB, NPM_CHAT, sizeof marker, marker, true);
    ASSERT_TRUE(RunUntil([&] { return !rb.chats.empty(); }));
    ASSERT_EQ(1u, rb.chats.size());
    EXPECT_EQ(u"end", rb.chats[0].text);

    // A flood keeps only the newest lines.
    const size_t flood = NetPlayConnection::kMaxChatLines + 100;
    for (size_t i = 0; i < flood; ++i) a.SendChat(u"flood" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
    ASSERT_TRUE(RunUntil([&] { return rb.chats.size() == flood + 1; }));
    EXPECT_EQ(NetPlayConnection::kMaxChatLines, b.ChatHistory().size());
    EXPECT_EQ(rb.chats.back().text, b.ChatHistory().back().text);
}

TEST_F(NetPlayConnectionTest, FloodsOfConnectsThatNeverConfirmLeaveNoPeerBehindAndARealProgramGetsIn) {
    Recorder rb;
    NetPlayConnection& b = Make(rb);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, b.Connect(LoopbackGroup(0), Identity(u"bob")));
    // Requests answered and never acknowledged, from sixteen loopback addresses
    // (127.0.0.2 and up), so that the bound of all unconfirmed peers is met as
    // well as the bound of each address. Each forger listens on the port it
    // claims and answers the challenges there, as a real program does.
    std::vector<std::unique_ptr<nettest::RawPeer>> forgers;
    for (uint32_t i = 0; i < 16; ++i) {
        auto f = std::make_unique<nettest::RawPeer>();
        f->socket.Close();
        ASSERT_TRUE(f->socket.Open());
        ASSERT_TRUE(f->socket.Bind(127u | (2u + i) << 24, 0));
        f->port = f->socket.LocalPort();
        forgers.push_back(std::move(f));
    }
    int32_t session = 0;
    int most = 0;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const uint32_t joinedBefore = b.Counters()[0];
        constexpr int kRequests = 800;
        for (int sent = 0; sent < kRequests;) {
            for (int i = 0; i < 50; ++i, ++sent) {
                nettest::RawPeer& f = *forgers[static_cast<size_t>(sent) % forgers.size()];
                ++session;
                f.SendTo(b.Port(), f.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                          nettest::RawPeer::ConnectRecord("forged", NET_KIND_HUMAN, "netplay-test", 0,
                                                                          session, f.port),
                                          0, session));
            }
            // Each request is admitted, an older unconfirmed peer giving way.
            ASSERT_TRUE(RunUntil([&] {
                for (auto& f : forgers) f->AnswerWaitingChallenges();
                return b.Counters()[0] >= joinedBefore + static_cast<uint32_t>(sent);
            }));
            most = std::max(most, b.Client().GetPeerCount());
        }
        // Every forged peer leaves once its time is up, and the game's side
        // has let go of each (every connection has its disconnection).
        ASSERT_TRUE(RunUntil([&] { return b.Client().GetPeerCount() == 0 && b.WaitingEvents() == 0; }));
        EXPECT_FALSE(b.Client().HasUnconfirmedPeers());
        EXPECT_TRUE(b.Peers().empty());
        EXPECT_EQ(b.Counters()[0], b.Counters()[1]);
        EXPECT_EQ(joinedBefore + kRequests, b.Counters()[0]);
    }
    EXPECT_LE(most, CNetClient::kMaxUnconfirmed);
    EXPECT_EQ(NetPlayConnection::kMaxLogEntries, b.Log().size());

    // A real program asking now is admitted at once, on both sides.
    Recorder ra;
    NetPlayConnection& a = Make(ra);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, a.Connect(LoopbackGroup(b.Port()), Identity(u"alice")));
    ASSERT_TRUE(RunUntil([&] { return a.Peers().size() == 1 && b.Peers().size() == 1; }));
    EXPECT_EQ(u"alice", std::u16string(b.Peers()[0].handle));
}

TEST_F(NetPlayConnectionTest, AJoinAskedAgainFromTheOtherSideIsLoggedAsARejoinAndANewConnectionStartsAFreshLog) {
    Recorder ra, rb;
    NetPlayConnection& b = Make(rb);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, b.Connect(LoopbackGroup(0), Identity(u"bob")));
    NetPlayConnection& a = Make(ra);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, a.Connect(LoopbackGroup(b.Port()), Identity(u"alice")));
    ASSERT_TRUE(RunUntil([&] { return a.Peers().size() == 1 && b.Peers().size() == 1; }));
    ASSERT_TRUE(RunUntil([&] { return ra.Logged(0x40020005) && rb.Logged(0x40020005); }));

    // Bob asks alice too (both list each other), then says something.
    const ConnectionGroup toAlice = LoopbackGroup(a.Port()).ToClientGroup();
    b.Client().SetActiveGroup(&toAlice);
    b.Client().SendConnectRequests(false);
    b.SendChat(u"hello");
    ASSERT_TRUE(RunUntil([&] { return !ra.chats.empty(); }));
    loop.RunUntilIdle();
    // A request without the answer flag from a known program is one that lost
    // the other: at alice bob's old entry goes, seen in the log, and he joins
    // anew; bob keeps alice as she joined him. Each side ends with the other
    // once, and the connection carries on.
    struct Side {
        const char* name;
        NetPlayConnection* connection;
        int disconnected;
        int connected;
    } sides[] = {{"alice", &a, 1, 2}, {"bob", &b, 0, 1}};
    for (const Side& side : sides) {
        SCOPED_TRACE(side.name);
        int connected = 0, disconnected = 0;
        for (const NetLogEntry& e : side.connection->Log()) {
            disconnected += e.code == 0x40020006u;
            connected += e.code == 0x40020005u;
        }
        EXPECT_EQ(side.disconnected, disconnected);
        EXPECT_EQ(side.connected, connected);
        EXPECT_EQ(1u, side.connection->Peers().size());
    }
    b.SendChat(u"still there");
    ASSERT_TRUE(RunUntil([&] { return ra.chats.size() == 2; }));

    // Bob connects again: his log starts afresh with the new start.
    b.Disconnect();
    loop.RunUntilIdle();
    ASSERT_FALSE(b.Log().empty());
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, b.Connect(LoopbackGroup(a.Port()), Identity(u"bob")));
    ASSERT_TRUE(RunUntil([&] { return !b.Log().empty() && b.Peers().size() == 1; }));
    EXPECT_EQ(0x40020001u, b.Log().front().code);
    for (const NetLogEntry& e : b.Log()) EXPECT_NE(0x40020002u, e.code) << "the end of the earlier connection";
}

// The events a disconnect brings (the peers it removed, the client's own stop)
// are handled once the client has stopped: they are not logged, and they clear
// the counts. What the connection logged while it ran stays.
TEST_F(NetPlayConnectionTest, EventsHandledAfterTheClientStoppedClearTheCountsInsteadOfBeingLogged) {
    Recorder ra, rb;
    NetPlayConnection& b = Make(rb);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, b.Connect(LoopbackGroup(0), Identity(u"bob")));
    NetPlayConnection& a = Make(ra);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, a.Connect(LoopbackGroup(b.Port()), Identity(u"alice")));
    ASSERT_TRUE(RunUntil([&] { return a.Peers().size() == 1 && ra.Logged(0x40020005); }));
    loop.RunUntilIdle();
    const std::deque<NetLogEntry> before = a.Log();
    ASSERT_EQ(static_cast<int>(before.size()), a.EventCount());
    const size_t codesBefore = ra.codes.size();

    a.Disconnect();
    loop.RunUntilIdle();
    ASSERT_EQ(before.size(), a.Log().size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].code, a.Log()[i].code) << i;
    EXPECT_EQ(codesBefore, ra.codes.size());
    EXPECT_FALSE(ra.Logged(0x40020002)) << "the stop";
    EXPECT_FALSE(ra.Logged(0x40020006)) << "the peer the disconnect removed";
    EXPECT_GE(ra.countsCleared, 2); // the removed peer and the stop
    EXPECT_EQ(0, a.EventCount());
    const NetPlayConnection::Counts c = a.CountPeers();
    EXPECT_EQ(0, c.humans + c.computers + c.servers);
}

// A connect starts with nothing counted, and a connect that fails on a taken
// port shows nothing of the connection before it.
TEST_F(NetPlayConnectionTest, AConnectThatFailsOnATakenPortCountsNoEventOfTheConnectionBefore) {
    Recorder ra, rb;
    NetPlayConnection& b = Make(rb);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, b.Connect(LoopbackGroup(0), Identity(u"bob")));
    NetPlayConnection& a = Make(ra);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, a.Connect(LoopbackGroup(b.Port()), Identity(u"alice")));
    ASSERT_TRUE(RunUntil([&] { return a.Peers().size() == 1 && a.EventCount() > 0; }));
    a.Disconnect();

    ConnectionSettingsGroup taken = LoopbackGroup(0);
    taken.udpPort = b.Port();
    EXPECT_EQ(NetPlayConnection::CONNECT_PORT_IN_USE, a.Connect(taken, Identity(u"alice")));
    EXPECT_TRUE(a.Log().empty());
    EXPECT_EQ(0, a.EventCount());
    const NetPlayConnection::Counts c = a.CountPeers();
    EXPECT_EQ(0, c.humans + c.computers + c.servers);
    // What the first connection still had queued does not bring its count back.
    loop.RunUntilIdle();
    EXPECT_EQ(0, a.EventCount());
}

// The client reports its transport events as its own: the log names the peer
// from the event's data, or the sender's address from its value, never the
// program's own session.
TEST_F(NetPlayConnectionTest, TransportEventsAreLoggedWithThePeerTheyConcern) {
    Recorder ra;
    NetPlayConnection& a = Make(ra);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, a.Connect(LoopbackGroup(0), Identity(u"P1")));
    ASSERT_TRUE(RunUntil([&] { return !a.Log().empty(); }));
    NetPeerInfo self{};
    self.address = 127u | 1u << 24;
    std::memcpy(self.handle, u"P1", 3 * sizeof(char16_t));
    auto peerData = [](const char16_t* handle, uint32_t address) {
        auto* info = static_cast<NetPeerInfo*>(std::calloc(1, sizeof(NetPeerInfo)));
        info->address = address;
        std::memcpy(info->handle, handle, (std::char_traits<char16_t>::length(handle) + 1) * sizeof(char16_t));
        return info;
    };
    auto refusedData = [](const char* handle, uint32_t address) {
        auto* info = static_cast<NetConnectInfo*>(std::calloc(1, sizeof(NetConnectInfo)));
        std::memcpy(info->handle, handle, std::strlen(handle) + 1);
        info->addressOverride = address;
        return info;
    };
    const uint32_t p3 = 127u | 3u << 24, p9 = 127u | 9u << 24;
    struct Row {
        const char* name;
        int32_t code;
        int32_t value;
        void* data;
        const char16_t* text;
    };
    const Row rows[] = {
        {"send retry", NCEV_SEND_RETRY, int32_t(sizeof(NetPeerInfo)), peerData(u"P3", p3), u"P3@127.0.0.3"},
        {"send error", NCEV_SEND_ERROR, int32_t(sizeof(NetPeerInfo)), peerData(u"P3", p3), u"P3@127.0.0.3"},
        {"check error", NCEV_CHECK_ERROR, int32_t(sizeof(NetPeerInfo)), peerData(u"P3", p3), u"P3@127.0.0.3"},
        {"duplicate packet", NCEV_DUP_PACKET, int32_t(sizeof(NetPeerInfo)), peerData(u"P3", p3), u"P3@127.0.0.3"},
        {"duplicate ack", NCEV_DUP_ACK, int32_t(sizeof(NetPeerInfo)), peerData(u"P3", p3), u"P3@127.0.0.3"},
        {"refused", NCEV_REFUSED, int32_t(sizeof(NetConnectInfo)), refusedData("P4", p9), u"P4@127.0.0.9"},
        {"illegal sequence", NCEV_ILLEGAL_SEQUENCE, int32_t(p9), nullptr, u"127.0.0.9"},
        {"illegal packet", NCEV_ILLEGAL_PACKET, int32_t(p9), nullptr, u"127.0.0.9"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const size_t before = a.Log().size();
        a.Client().PostEvent(self, 0, r.code, r.value, r.data);
        ASSERT_TRUE(RunUntil([&] { return a.Log().size() > before; }));
        EXPECT_EQ(a.Log().back().text, r.text);
    }
}

// ---------------------------------------------------------------- a game over loopback

struct InstantEngine final : gameplay::IEngineService {
    void SetMailbox(std::shared_ptr<gameplay::ResultMailbox> m) override { mailbox = std::move(m); }
    void Post(const gameplay::EngineRequest& r) override {
        SearchResult res{};
        res.kind = r.kind;
        res.tag = r.id;
        res.code = 60;
        res.depthDone = 60;
        if (mailbox) mailbox->Put(res);
    }
    void AbortAll() override {}
    void HurrySearches() override {}
    std::shared_ptr<gameplay::ResultMailbox> mailbox;
};

struct Program final : gameplay::INetGamePrompts {
    Program(platform::IOwnerLoop& loop, const OptionRecord& options, const char16_t* name) : connection(loop) {
        human.handle = name;
        driver = std::make_unique<gameplay::GameDriver>(board, panel, frame, engine, options);
        driver->SetPlayers({&human});
        driver->SelectPlayers(0, 0);
        driver->Net().Attach(&connection, this);
        driver->Net().SetLocalPlayer(&human);
        connection.SetTickMs(10);
        connection.SetGame(&driver->Net());
    }
    ~Program() {
        connection.SetGame(nullptr);
        connection.Disconnect();
    }
    bool AnswerGameRequest(const NetGameRequest&, const NetPeerInfo&, std::u16string&) override {
        ++gameQuestions;
        return whileAskedGame ? whileAskedGame() : true;
    }
    bool AnswerQuestion(std::u16string_view, std::u16string_view, std::u16string_view, std::u16string&) override {
        ++questions;
        return whileAsked ? whileAsked() : false;
    }
    BoardCells Cells() const {
        BoardCells c;
        driver->Game().GetCells(c);
        return c;
    }

    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    InstantEngine engine;
    CPlayerHuman human;
    NetPlayConnection connection;
    std::unique_ptr<gameplay::GameDriver> driver;
    int questions = 0;
    int gameQuestions = 0;
    // Run while the question is open, as a modal dialog's loop would; their result is the answer.
    std::function<bool()> whileAsked;
    std::function<bool()> whileAskedGame;
};

// Alice and bob, two programs with a game driver each, connected over loopback.
class LoopbackGameTest : public NetPlayConnectionTest {
protected:
    LoopbackGameTest() {
        testsupport::StartEngineOnce<NetPlayConnectionTest>(0);
        DefaultOptionRecord(options, u"", u"");
        options.visualSwitches[9] = 0;
        options.showCandidates = 0;
        options.autoSingleMove = 0;
    }
    ~LoopbackGameTest() override {
        bob.reset();
        alice.reset();
    }
    void ConnectAliceAndBob() {
        alice = std::make_unique<Program>(loop, options, u"alice");
        bob = std::make_unique<Program>(loop, options, u"bob");
        ASSERT_EQ(NetPlayConnection::CONNECT_OK, bob->connection.Connect(LoopbackGroup(0), Identity(u"bob")));
        ASSERT_EQ(NetPlayConnection::CONNECT_OK,
                  alice->connection.Connect(LoopbackGroup(bob->connection.Port()), Identity(u"alice")));
        ASSERT_TRUE(RunUntil([&] { return alice->connection.Peers().size() == 1; }));
    }

    OptionRecord options{};
    std::unique_ptr<Program> alice, bob;
};

// Built-in faces as the loader gives them: 2 x 2 pixels that name their row and number.
bool TestFaces(int row, int32_t k, PlayerPicture& out) {
    out.width = out.height = 2;
    out.pixels.assign(4, static_cast<uint32_t>(row << 8 | k));
    return true;
}

uint32_t FaceMark(int row, int k) { return 0x80000000u | static_cast<uint32_t>(row << 8 | k); }

TEST_F(NetPlayConnectionTest, PeersShowTheDefaultNetworkFaceThenTheirBuiltInFacesOnTheBoardToo) {
    SetFacePictureLoader(TestFaces);
    testsupport::StartEngineOnce<NetPlayConnectionTest>(0);
    OptionRecord options{};
    DefaultOptionRecord(options, u"", u"");
    options.visualSwitches[9] = 0;
    options.showCandidates = 0;
    auto alice = std::make_unique<Program>(loop, options, u"alice");
    auto bob = std::make_unique<Program>(loop, options, u"bob");
    // Bob presents built-in human face 3 and no picture transfer: alice keeps the default face.
    CPlayerHuman bobPlayer;
    bobPlayer.pictures[0].kind = 3;
    bobPlayer.pictures[0].id = 255;
    ConnectionSettingsGroup gb = LoopbackGroup(0);
    gb.pictureTransfer = 0;
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, bob->connection.Connect(gb, Identity(u"bob", &bobPlayer)));
    ASSERT_EQ(NetPlayConnection::CONNECT_OK,
              alice->connection.Connect(LoopbackGroup(bob->connection.Port()), Identity(u"alice")));
    ASSERT_TRUE(RunUntil([&] { return alice->connection.Peers().size() == 1 && bob->connection.Peers().size() == 1; }));
    CPlayer seen;
    ASSERT_TRUE(RunUntil([&] {
        return alice->connection.PeerPlayer(alice->connection.Peers()[0], seen) && seen.pictures[0].kind == 1;
    }));
    EXPECT_EQ(std::vector<uint32_t>(4, FaceMark(kFaceRowNetwork, 1)), seen.pictures[0].pixels);
    for (size_t i = 1; i < seen.pictures.size(); ++i) EXPECT_EQ(-1, seen.pictures[i].kind) << i;

    // The game puts the opponent's face on the board: the default one here.
    ASSERT_TRUE(alice->driver->Net().RequestGame(alice->connection.Peers()[0], false, true, 0, u"", 0, true));
    ASSERT_TRUE(RunUntil([&] { return alice->driver->Net().State() == gameplay::NETPLAY_PLAYING; }));
    EXPECT_EQ(std::vector<uint32_t>(4, FaceMark(kFaceRowNetwork, 1)), alice->board.whiteFace.pixels);

    // Bob's profile arrives after all: his built-in face 3, from the network faces.
    const std::vector<uint8_t> block = EncodeProfilePictures(bobPlayer);
    bob->connection.Client().Send(0, bob->connection.Peers()[0], NPM_PROFILE, static_cast<int32_t>(block.size()),
                                  block.data(), true);
    ASSERT_TRUE(RunUntil([&] { return alice->board.whiteFace.kind == 3; }));
    EXPECT_EQ(std::vector<uint32_t>(4, FaceMark(kFaceRowNetwork, 3)), alice->board.whiteFace.pixels);
    ASSERT_TRUE(alice->connection.PeerPlayer(alice->connection.Peers()[0], seen));
    EXPECT_EQ(std::vector<uint32_t>(4, FaceMark(kFaceRowNetwork, 3)), seen.pictures[0].pixels);
    SetFacePictureLoader({});
}

TEST_F(LoopbackGameTest, AGameIsPlayedOverLoopbackFromRequestToEnd) {
    ASSERT_NO_FATAL_FAILURE(ConnectAliceAndBob());

    const NetPeerInfo peer = alice->connection.Peers()[0];
    ASSERT_TRUE(alice->driver->Net().RequestGame(peer, false, true, 0, u"", 0, true));
    ASSERT_TRUE(RunUntil([&] { return alice->driver->Net().State() == gameplay::NETPLAY_PLAYING; }));
    ASSERT_EQ(gameplay::NETPLAY_PLAYING, bob->driver->Net().State());

    int moves = 0;
    while (alice->driver->Game().GetSideToMove() != 0 && moves < 70) {
        const int side = alice->driver->Game().GetSideToMove();
        Program& mover = alice->driver->Net().LocalColour() == side ? *alice : *bob;
        ASSERT_TRUE(RunUntil([&] { return mover.driver->GetPlayState() == gameplay::PLAY_HUMAN; }));
        for (int sq = 0; sq < 64; ++sq)
            if (mover.driver->Game().board.IsLegalMove(sq, side)) {
                mover.driver->OnBoardClick(sq);
                break;
            }
        ++moves;
        ASSERT_TRUE(RunUntil([&] {
            return alice->driver->MovesPlayed() == bob->driver->MovesPlayed() && alice->Cells() == bob->Cells();
        })) << "move "
            << moves;
    }
    ASSERT_TRUE(RunUntil([&] { return bob->driver->Game().GetSideToMove() == 0; }));
    EXPECT_EQ(alice->driver->LastResultText(), bob->driver->LastResultText());
    ASSERT_TRUE(RunUntil([&] {
        return alice->driver->Net().State() == gameplay::NETPLAY_IDLE &&
               bob->driver->Net().State() == gameplay::NETPLAY_IDLE;
    }));
    EXPECT_EQ(1, alice->questions);
    EXPECT_EQ(1, bob->questions);
}

// Alice's rematch question stays open while bob's answer arrives: it waits in the
// queue until her own answer has been given, and the two then meet as agreed.
TEST_F(LoopbackGameTest, WhatArrivesWhileTheEndOfAGameIsSettledWaitsForIt) {
    ASSERT_NO_FATAL_FAILURE(ConnectAliceAndBob());
    ASSERT_TRUE(alice->driver->Net().RequestGame(alice->connection.Peers()[0], false, true, 0, u"", 0, true));
    ASSERT_TRUE(RunUntil([&] {
        return alice->driver->Net().State() == gameplay::NETPLAY_PLAYING &&
               bob->driver->Net().State() == gameplay::NETPLAY_PLAYING &&
               alice->driver->GetPlayState() != gameplay::PLAY_STOPPED;
    }));

    bob->whileAsked = [] { return true; };
    bool waited = false;
    int stateMeanwhile = -1;
    alice->whileAsked = [&] {
        // Bob hears of the resignation, answers yes, and his answer reaches alice's queue.
        waited = RunUntil([&] {
            return bob->driver->Net().State() == gameplay::NETPLAY_REMATCH_WAIT &&
                   alice->connection.WaitingEvents() > 0;
        });
        stateMeanwhile = alice->driver->Net().State();
        return true;
    };
    alice->driver->Resign();
    EXPECT_TRUE(waited);
    EXPECT_EQ(stateMeanwhile, gameplay::NETPLAY_PLAYING) << "bob's answer was not taken during the question";
    ASSERT_TRUE(RunUntil([&] {
        return alice->driver->Net().State() == gameplay::NETPLAY_PLAYING &&
               bob->driver->Net().State() == gameplay::NETPLAY_PLAYING;
    })) << "the rematch starts once the question is answered";
    EXPECT_EQ(alice->driver->MovesPlayed(), 0);
    EXPECT_EQ(alice->Cells(), bob->Cells());
}

// Bob is asked about alice's game request while carol applies too. Carol's
// request is taken out of what waits and refused at once with an empty comment;
// her chat line sent meanwhile waits for the question like everything else, and
// bob's yes then starts the game with alice. Bob is never asked about carol.
TEST_F(LoopbackGameTest, ASecondApplicantIsRefusedAtOnceWhileTheFirstRequestIsAsked) {
    ASSERT_NO_FATAL_FAILURE(ConnectAliceAndBob());
    Program carol(loop, options, u"carol");
    ASSERT_EQ(NetPlayConnection::CONNECT_OK,
              carol.connection.Connect(LoopbackGroup(bob->connection.Port()), Identity(u"carol")));
    ASSERT_TRUE(RunUntil([&] { return carol.connection.Peers().size() == 1 && bob->connection.Peers().size() == 2; }));
    Recorder bobHears;
    bob->connection.SetListener(&bobHears);
    struct Unlisten {
        NetPlayConnection& c;
        ~Unlisten() { c.SetListener(nullptr); }
    } unlisten{bob->connection};

    bool refusedWhileAsked = false;
    size_t chatsWhileAsked = 0;
    bob->whileAskedGame = [&] {
        EXPECT_EQ(1, carol.connection.SendChat(u"まだですか"));
        EXPECT_TRUE(carol.driver->Net().RequestGame(carol.connection.Peers()[0], false, true, 0, u"", 0, true));
        refusedWhileAsked = RunUntil([&] {
            return carol.driver->Net().State() == gameplay::NETPLAY_IDLE && bob->connection.WaitingEvents() > 0;
        });
        chatsWhileAsked = bobHears.chats.size();
        return true;
    };
    ASSERT_TRUE(alice->driver->Net().RequestGame(alice->connection.Peers()[0], false, true, 0, u"", 0, true));
    ASSERT_TRUE(RunUntil([&] {
        return alice->driver->Net().State() == gameplay::NETPLAY_PLAYING &&
               bob->driver->Net().State() == gameplay::NETPLAY_PLAYING;
    }));
    EXPECT_TRUE(refusedWhileAsked);
    EXPECT_EQ(0u, chatsWhileAsked);
    EXPECT_TRUE(RunUntil([&] { return bobHears.chats.size() == 1; }));
    EXPECT_EQ(1, bob->gameQuestions);
    EXPECT_NE(carol.board.messages.end(),
              std::find(carol.board.messages.begin(), carol.board.messages.end(), u"申し込みは拒否されました"));
    EXPECT_TRUE(carol.board.comments.empty()) << "the refusal carries no comment";
    EXPECT_EQ(alice->connection.Port(), bob->driver->Net().Opponent().port);
}

// Carol watches alice's game against bob; bob's program is killed (nothing of its
// farewell arrives) and alice stops the game. Over the real transport alice's
// status and her last watch state reach carol, whose board stops on the last
// position with its clocks standing while she stays alice's watcher.
TEST_F(NetPlayConnectionTest, AWatchersBoardStopsWhenTheWatchedGameStops) {
    testsupport::StartEngineOnce<NetPlayConnectionTest>(0);
    OptionRecord options{};
    DefaultOptionRecord(options, u"", u"");
    options.visualSwitches[9] = 0;
    options.showCandidates = 0;
    options.autoSingleMove = 0;
    auto alice = std::make_unique<Program>(loop, options, u"alice");
    auto bob = std::make_unique<Program>(loop, options, u"bob");
    auto carol = std::make_unique<Program>(loop, options, u"carol");
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, alice->connection.Connect(LoopbackGroup(0), Identity(u"alice")));
    const uint16_t alicePort = alice->connection.Port();
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, bob->connection.Connect(LoopbackGroup(alicePort), Identity(u"bob")));
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, carol->connection.Connect(LoopbackGroup(alicePort), Identity(u"carol")));
    ASSERT_TRUE(
        RunUntil([&] { return alice->connection.Peers().size() == 2 && carol->connection.Peers().size() == 1; }));

    ASSERT_TRUE(carol->driver->Net().RequestWatch(carol->connection.Peers()[0]));
    ASSERT_TRUE(RunUntil([&] { return carol->driver->Net().State() == gameplay::NETPLAY_WATCHING; }));
    const std::vector<NetPeerInfo> peers = alice->connection.Peers();
    const auto toBob =
        std::find_if(peers.begin(), peers.end(), [](const NetPeerInfo& p) { return p.handle[0] == u'b'; });
    ASSERT_NE(peers.end(), toBob);
    ASSERT_TRUE(alice->driver->Net().RequestGame(*toBob, false, true, 0, u"", 0, true));
    ASSERT_TRUE(RunUntil([&] {
        return bob->driver->Net().State() == gameplay::NETPLAY_PLAYING &&
               carol->driver->GetPlayState() != gameplay::PLAY_STOPPED;
    }));
    // Alice (black) moves once; the watcher follows.
    ASSERT_TRUE(RunUntil([&] { return alice->driver->GetPlayState() == gameplay::PLAY_HUMAN; }));
    for (int sq = 0; sq < 64; ++sq)
        if (alice->driver->Game().board.IsLegalMove(sq, COLOR_BLACK)) {
            alice->driver->OnBoardClick(sq);
            break;
        }
    ASSERT_TRUE(RunUntil([&] { return carol->driver->MovesPlayed() == 1; }));

    // Bob's program is killed: its farewell is lost.
    const uint16_t carolPort = carol->connection.Port();
    platform::SetDatagramSendHook([alicePort, carolPort](uint32_t, uint16_t port, const uint8_t*, size_t) {
        return port == alicePort || port == carolPort ? 0 : 1;
    });
    bob.reset();
    platform::SetDatagramSendHook({});
    alice->driver->StopGame();
    ASSERT_TRUE(RunUntil([&] { return carol->driver->GetPlayState() == gameplay::PLAY_STOPPED; }))
        << "the watcher's game goes on";
    const int black = carol->driver->BlackClockMs(), white = carol->driver->WhiteClockMs();
    for (int i = 0; i < 60; ++i) {
        loop.Advance(1000);
        loop.RunUntilIdle();
    }
    EXPECT_EQ(gameplay::PLAY_STOPPED, carol->driver->GetPlayState());
    EXPECT_EQ(black, carol->driver->BlackClockMs()) << "no clock runs on the watcher's board";
    EXPECT_EQ(white, carol->driver->WhiteClockMs());
    EXPECT_EQ(gameplay::NETPLAY_WATCHING, carol->driver->Net().State());
    EXPECT_EQ(alice->Cells(), carol->Cells());
}

TEST_F(NetPlayConnectionTest, AnEchoRequestIsAnsweredAndTheReplyReachesTheAsker) {
    Recorder ra, rb;
    NetPlayConnection& b = Make(rb);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, b.Connect(LoopbackGroup(0), Identity(u"bob")));
    NetPlayConnection& a = Make(ra);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, a.Connect(LoopbackGroup(b.Port()), Identity(u"alice")));
    ASSERT_TRUE(RunUntil([&] { return a.Peers().size() == 1 && b.Peers().size() == 1; }));

    ASSERT_EQ(1, a.Client().Send(0, a.Peers()[0], NCMSG_ECHO_REQUEST, 1234, nullptr, true));
    ASSERT_TRUE(RunUntil([&] { return !ra.echoes.empty(); }));
    EXPECT_EQ(b.Port(), ra.echoes[0].port);
    EXPECT_EQ(u"bob", std::u16string(ra.echoes[0].handle));
    // Only the asker hears a reply.
    EXPECT_TRUE(rb.echoes.empty());
}

// A connection asks each destination once. A peer that has answered a first
// request takes a second one from the same program as a program that lost it:
// the place goes, and with it whatever the peer had queued for it.
TEST_F(NetPlayConnectionTest, AConnectionAsksItsDestinationOnceAndThePeerKeepsThePlaceItAnswered) {
    nettest::Node bob(u"bob", NET_KIND_HUMAN, 1, 3, u"netplay-test");
    Recorder ra;
    NetPlayConnection& a = Make(ra);
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, a.Connect(LoopbackGroup(bob.port()), Identity(u"alice")));
    std::vector<int32_t> seen;
    nettest::EventPtr joined = nettest::WaitFor(bob.queue, NCEV_PEER_JOINED, 5000, &seen);
    ASSERT_TRUE(joined);
    bob.client.SendConnectAnswer(joined->peer);
    ASSERT_TRUE(RunUntil([&] { return a.Peers().size() == 1; }));
    // Alice's line leaves her socket after everything her connect sent, so all
    // her requests have reached bob when it arrives.
    ASSERT_EQ(1, a.SendChat(u"hello"));
    ASSERT_TRUE(nettest::WaitFor(bob.queue, NPM_CHAT, 5000, &seen));
    EXPECT_EQ(0, std::count(seen.begin(), seen.end(), NCEV_PEER_JOINED)) << "one request, one join";
    EXPECT_EQ(0, std::count(seen.begin(), seen.end(), NCEV_DISCONNECT));
    EXPECT_EQ(1, bob.client.GetPeerCount());
}

} // namespace
