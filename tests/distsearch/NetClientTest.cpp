/*
 * Runs clients against each other over real loopback sockets, and against hand-built datagrams
 * where admission or removal of a peer needs a requester under the test's control. Most tests
 * connect two nodes, send from one and take the resulting events from the other's queue. That
 * something did not happen is mostly shown by order: a later message is awaited and the codes
 * queued before it are counted. Loss and repetition come from a send hook that sees the datagrams
 * of both sides and returns how many copies go out. Events popped from a bare queue must be freed
 * with FreeNetEvent, while an EventPtr does it itself.
 */
#include "NetTestSupport.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/UdpBindings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

using namespace nettest;

namespace {

constexpr uint16_t kTestCode = 1027; // an ordinary owner message code

// ---------------------------------------------------------------------------
// Start, stop and delivery between two clients

TEST(NetClientTest, StartBindsAFreePortAndStopReportsIt) {
    CQue q;
    CNetClient c;
    c.SetLocalSession(u"me", u"", u"test", NET_KIND_COMPUTER, 0);
    // Port 0 asks for any free port, so the port is known only after Start has returned. Start
    // gives 1 on success and 0 when it refuses, as it does below for a running client and for a
    // port in use.
    ASSERT_EQ(1, c.Start(0, &q, {}, 1, 3));
    EXPECT_NE(0, c.GetPort());
    EventPtr started = WaitFor(q, NCEV_STARTED, 1000);
    ASSERT_TRUE(started);
    EXPECT_EQ(Loopback(), started->peer.address);
    EXPECT_EQ(c.GetPort(), started->peer.port);
    EXPECT_EQ(0, c.Start(0, &q, {}, 1, 3)) << "already running";

    CNetClient other;
    CQue q2;
    EXPECT_EQ(0, other.Start(c.GetPort(), &q2, {}, 1, 3)) << "the port is taken";

    c.Stop();
    EXPECT_TRUE(WaitFor(q, NCEV_STOPPED, 1000));
    EXPECT_FALSE(c.IsRunning());
    NetPeerInfo to = PeerAt(1);
    // A refused Send returns 0 at once, so a caller need not wait for an event that could never
    // come.
    EXPECT_EQ(0, c.Send(0, to, kTestCode, 0, nullptr, true)) << "nothing is queued while stopped";
}

// Under a test run (KS_TEST_LOOPBACK=1) a client given no address of its own
// listens on the loopback address only; elsewhere its default is every address.
TEST(NetClientTest, TestRunsKeepTheSocketsOnTheLoopbackAddress) {
    // A null value stands for an unset variable. Only the exact text "1" restricts the default;
    // "0" and "yes" leave it at address 0, which binds every address.
    for (const char* value : {static_cast<const char*>(nullptr), "0", "yes"}) {
        ScopedEnvironment other("KS_TEST_LOOPBACK", value);
        EXPECT_EQ(0u, CNetClient::DefaultBindAddress()) << (value ? value : "unset");
    }
    ScopedEnvironment loopback("KS_TEST_LOOPBACK", "1");
    EXPECT_EQ(CNetClient::LoopbackAddress(), CNetClient::DefaultBindAddress());
    CQue q;
    CNetClient c;
    c.SetLocalSession(u"me", u"", u"test", NET_KIND_COMPUTER, 0);
    ASSERT_EQ(1, c.Start(0, &q, {}, 1, 3));
    // Looks up the actual bindings of the port instead of asking the client, and expects one
    // entry, so an additional socket on another address fails too.
    EXPECT_EQ(std::vector<uint32_t>{CNetClient::LoopbackAddress()}, UdpBindingsOnPort(c.GetPort()));
    c.Stop();
    while (void* p = q.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
}

// The sizes sit around the 16,384-byte packet limit: 16,385 needs a second packet for a single
// byte, 40,000 makes three with 7,232 bytes in the last, and 1 << 20 makes 64 full ones.
TEST(NetClientTest, MessagesOfEverySizeArriveOnceAndIntact) {
    Node a(u"alice"), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    NetPeerInfo toB = PeerAt(b.port());
    struct Row {
        const char* name;
        size_t size;
    } rows[] = {{"one byte", 1},
                {"one packet", 16384},
                {"one byte over", 16385},
                {"three packets", 40000},
                {"a megabyte", 1 << 20}};
    uint32_t seed = 1;
    for (const Row& r : rows) {
        // A new seed for each row, so that data left over from the row before cannot pass for this
        // one.
        auto data = Pattern(r.size, ++seed);
        ASSERT_EQ(1, a.client.Send(0, toB, kTestCode, static_cast<int32_t>(r.size), data.data(), true)) << r.name;
        EventPtr e = WaitFor(b.queue, kTestCode, 5000);
        ASSERT_TRUE(e) << r.name;
        EXPECT_EQ(static_cast<int32_t>(r.size), e->value) << r.name;
        EXPECT_EQ(a.port(), e->peer.port) << r.name;
        ASSERT_TRUE(e->data) << r.name;
        EXPECT_EQ(0, std::memcmp(e->data, data.data(), r.size)) << r.name;
    }
    std::vector<int32_t> before;
    ASSERT_TRUE(SettleDelivery(a, b, before));
    EXPECT_EQ(0, CountCode(before, kTestCode)) << "nothing arrives twice";
}

TEST(NetClientTest, MessageWithoutDataCarriesItsValue) {
    Node a(u"alice"), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    // With a null data pointer the length argument is a plain value: 123456 arrives as it is and
    // is not taken for a byte count.
    a.client.Send(0, PeerAt(b.port()), kTestCode, 123456, nullptr, true);
    EventPtr e = WaitFor(b.queue, kTestCode);
    ASSERT_TRUE(e);
    EXPECT_EQ(123456, e->value);
    EXPECT_EQ(nullptr, e->data);
    // A block of no bytes travels as a message without data.
    uint8_t nothing = 0;
    a.client.Send(0, PeerAt(b.port()), kTestCode, 0, &nothing, true);
    e = WaitFor(b.queue, kTestCode);
    ASSERT_TRUE(e);
    EXPECT_EQ(0, e->value);
    EXPECT_EQ(nullptr, e->data);
}

// Decides deterministically, per datagram, whether the "network" loses or
// repeats it: data packets to the receiver and acknowledgements back.
struct LossyLink {
    // Has no initial value, so it must be set before the hook is installed.
    uint16_t receiverPort;
    // Atomic because the clients send from threads of their own while the test reads the counters.
    std::atomic<int> dataSeen{0}, acksSeen{0}, dropped{0}, duplicated{0};

    // Returns the number of copies to send: 0 loses the datagram, 1 passes it on and 2 repeats it.
    int operator()(uint32_t, uint16_t port, const uint8_t* d, size_t len) {
        // Passes on whatever is too short to be a packet, which also keeps the read of the type at
        // offset 22 inside the buffer.
        if (len < 32) return 1;
        uint16_t type;
        std::memcpy(&type, d + 22, 2);
        // The mask takes off flags such as NCPKT_HAS_DATA, so a code compares equal with or
        // without them.
        uint16_t bits = type & NCPKT_TYPE_MASK;
        if (port == receiverPort && (bits == kTestCode || bits == NCPKT_FRAGMENT)) {
            int n = dataSeen++;
            // Loses data packets 1, 6, 11 and so on. This is tested before the repeat rule, so
            // packet 31, which fits both (31 % 5 is 1 and 31 % 7 is 3), is lost. Retransmissions
            // are counted as well, and two losses never follow each other directly, so a retry is
            // not lost for ever.
            if (n % 5 == 1) {
                ++dropped;
                return 0;
            }
            if (n % 7 == 3) {
                ++duplicated;
                return 2;
            }
        }
        if (bits == NCPKT_ACK && port != receiverPort) {
            int n = acksSeen++;
            // Loses acknowledgements 2, 8, 14 and so on, which makes the sender repeat a packet
            // the receiver already has. Number 38 also fits the repeat rule below, but is lost
            // because this test comes first.
            if (n % 6 == 2) { // the receiver got it, the sender never learns
                ++dropped;
                return 0;
            }
            if (n % 11 == 5) {
                ++duplicated;
                return 2;
            }
        }
        return 1;
    }
};

TEST(NetClientTest, LossAndDuplicationStillDeliverEveryMessageExactlyOnce) {
    // An interval of 1 keeps the retries quick, and 20 of them leave room for the losses without
    // the sender giving up and dropping the peer.
    Node a(u"alice", NET_KIND_COMPUTER, 1, 20), b(u"bob", NET_KIND_COMPUTER, 1, 20);
    ASSERT_TRUE(Connect(a, b));
    // Shared with the hook, which keeps the counters alive for as long as it is installed, even
    // past the end of this test.
    auto link = std::make_shared<LossyLink>();
    link->receiverPort = b.port();
    platform::SetDatagramSendHook(
        [link](uint32_t ad, uint16_t p, const uint8_t* d, size_t n) { return (*link)(ad, p, d, n); });

    // Three rounds of these eight sizes make the 24 messages. They mix single packets, fragmented
    // messages and one without data, so that losses fall on each sort.
    const size_t sizes[] = {10, 40000, 0, 16385, 300, 50000, 5, 16384};
    const int kMessages = 24;
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < kMessages; ++i) {
        size_t size = sizes[i % 8];
        // The vector keeps every payload until the comparison. When it grows, the inner vectors
        // are moved and their bytes stay in place, so a pointer handed to Send remains valid.
        sent.push_back(Pattern(size, static_cast<uint32_t>(i + 100)));
        a.client.Send(0, PeerAt(b.port()), kTestCode, size ? static_cast<int32_t>(size) : i,
                      size ? sent.back().data() : nullptr, true);
    }
    for (int i = 0; i < kMessages; ++i) {
        EventPtr e = WaitFor(b.queue, kTestCode, 10000);
        ASSERT_TRUE(e) << "message " << i;
        const auto& want = sent[static_cast<size_t>(i)];
        // A message without data has its index as its value (2, 10 and 18 here), which shows its
        // place in the order; the others are known by their length and content.
        if (want.empty()) {
            EXPECT_EQ(i, e->value) << "message " << i << " out of order";
        } else {
            ASSERT_EQ(static_cast<int32_t>(want.size()), e->value) << "message " << i;
            EXPECT_EQ(0, std::memcmp(e->data, want.data(), want.size())) << "message " << i;
        }
    }
    // Wait until the sender has nothing in flight, then make sure nothing more
    // arrived before a later message: every repeat of an earlier packet went out
    // before it.
    netwait::WaitUntil([&] { return a.client.GetPendingSends(PeerAt(b.port())) == 0; });
    EXPECT_EQ(0, a.client.GetPendingSends(PeerAt(b.port())));
    std::vector<int32_t> rest;
    ASSERT_TRUE(SettleDelivery(a, b, rest));
    EXPECT_EQ(0, CountCode(rest, kTestCode)) << "a message was delivered twice";
    // Makes sure the link really lost and repeated something; if the hook had matched no packet,
    // the checks above would have passed on a perfect line.
    EXPECT_GT(link->dropped.load(), 0);
    EXPECT_GT(link->duplicated.load(), 0);
    EXPECT_GT(b.client.GetCounters().duplicatePackets, 0u);
}

// With two retries the packet goes out three times in all, then the sender reports the error and
// removes the peer. The order of events is retry, retry, send error, disconnect.
TEST(NetClientTest, RetransmissionGivesUpAfterTheRetriesAndDropsThePeer) {
    Node a(u"alice", NET_KIND_COMPUTER, 1, 2), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    std::atomic<int> transmissions{0};
    uint16_t bPort = b.port();
    platform::SetDatagramSendHook([&transmissions, bPort](uint32_t, uint16_t port, const uint8_t* d, size_t) {
        uint16_t type;
        std::memcpy(&type, d + 22, 2);
        // Swallows the test message only. Everything else passes, and the other side can still be
        // told of the disconnect at the end.
        if (port == bPort && (type & NCPKT_TYPE_MASK) == kTestCode) {
            ++transmissions;
            return 0;
        }
        return 1;
    });
    a.client.Send(0, PeerAt(b.port()), kTestCode, 7, nullptr, true);
    std::vector<int32_t> before;
    EventPtr error = WaitFor(a.queue, NCEV_SEND_ERROR, 5000, &before);
    ASSERT_TRUE(error);
    // These are the codes queued ahead of the error, so both retries must have been reported
    // before the client gave up.
    EXPECT_EQ(2, std::count(before.begin(), before.end(), NCEV_SEND_RETRY));
    EXPECT_EQ(3, transmissions.load()) << "sent once and retried twice";
    ASSERT_TRUE(error->data);
    EXPECT_EQ(b.port(), static_cast<NetPeerInfo*>(error->data)->port);
    EventPtr gone = WaitFor(a.queue, NCEV_DISCONNECT, 3000);
    ASSERT_TRUE(gone);
    EXPECT_EQ(b.port(), gone->peer.port);
    EXPECT_EQ(0, a.client.GetPeerCount());
    EXPECT_TRUE(WaitFor(b.queue, NCEV_DISCONNECT, 3000)) << "the far side is told";
}

TEST(NetClientTest, IntervalZeroNeverRetransmits) {
    // The single retry would be used up quickly if the interval of 0 were taken as "at once" or
    // replaced by a default, so a wrong reading shows up as a retry or an error.
    Node a(u"alice", NET_KIND_COMPUTER, 0, 1), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    uint16_t bPort = b.port();
    auto lost = std::make_shared<std::atomic<int>>(0); // the hook may outlive this frame's locals
    platform::SetDatagramSendHook([bPort, lost](uint32_t, uint16_t port, const uint8_t* d, size_t) {
        uint16_t type;
        std::memcpy(&type, d + 22, 2);
        if (port != bPort || (type & NCPKT_TYPE_MASK) != kTestCode) return 1;
        ++*lost;
        return 0;
    });
    a.client.Send(0, PeerAt(b.port()), kTestCode, 7, nullptr, true);
    // The send thread counts its ticks for the packet it waits on (from 0 when it
    // went out, under the peer lock). With an interval of one second it would have
    // sent again after ten ticks and given up after twenty: wait for forty, or for
    // a report that ends the wait early.
    ASSERT_TRUE(netwait::WaitUntil([&] { return lost->load() > 0; }));
    // Keeps every event drained while waiting, since draining takes them off the queue and the
    // counts below need them all.
    std::vector<EventPtr> events;
    const auto settled = [&] {
        for (auto& e : Drain(a.queue, 0)) events.push_back(std::move(e));
        // The pointer from FindPeer is good only while the list is locked, and the send thread
        // changes the tick count under the same lock.
        auto lock = a.client.LockPeerList();
        const CNetPeer* peer = a.client.FindPeer(PeerAt(b.port()));
        // A peer that is gone ends the wait as well; the pending count below then fails, instead
        // of the wait running to its limit.
        return !peer || peer->tickCount >= 40 || CountCode(events, NCEV_SEND_RETRY) > 0;
    };
    ASSERT_TRUE(netwait::WaitUntil(settled));
    // Takes in what was queued between the last drain inside the wait and its end.
    for (auto& e : Drain(a.queue, 0)) events.push_back(std::move(e));
    EXPECT_EQ(0, CountCode(events, NCEV_SEND_RETRY));
    EXPECT_EQ(0, CountCode(events, NCEV_SEND_ERROR));
    // The message is neither repeated nor given up: it stays pending for as long as its
    // acknowledgement is missing.
    EXPECT_EQ(1, a.client.GetPendingSends(PeerAt(b.port())));
}

TEST(NetClientTest, ASenderFasterThanTheAcknowledgementsLosesNothing) {
    Node a(u"alice"), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    // More packets than a peer's packet queue holds, sent as fast as Send takes them.
    const int kMessages = CQue::kCapacity + 2000;
    std::atomic<int> received{0};
    std::atomic<bool> inOrder{true};
    // Has to run alongside the sending. The owner queue holds fewer events than are sent, and a
    // full one drops events, which would look like loss on the way.
    std::thread reader([&] {
        while (received.load() < kMessages) {
            EventPtr e(static_cast<NetEvent*>(b.queue.Pop(5000)));
            // Five seconds without an event end the thread, so a lost message shows as a wrong
            // count instead of a test that hangs.
            if (!e) break;
            if (e->code != kTestCode) continue;
            // Each message carries its index, so the number received so far is the value to expect
            // next, and any gap or swap clears the flag.
            if (e->value != received.load()) inOrder = false;
            ++received;
        }
    });
    for (int i = 0; i < kMessages; ++i) a.client.Send(0, PeerAt(b.port()), kTestCode, i, nullptr, true);
    reader.join();
    EXPECT_EQ(kMessages, received.load());
    EXPECT_TRUE(inOrder.load());
    EXPECT_EQ(0u, a.client.GetCounters().droppedSends);
}

TEST(NetClientTest, UnacknowledgedMessagesWaitBehindAnOutstandingOne) {
    Node a(u"alice"), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    // Messages 0, 3, 6 up to 18 ask for an acknowledgement, the others do not. Those in between
    // must not overtake one that is still waiting for its answer.
    for (int i = 0; i < 20; ++i) a.client.Send(0, PeerAt(b.port()), kTestCode, i, nullptr, i % 3 == 0);
    for (int i = 0; i < 20; ++i) {
        EventPtr e = WaitFor(b.queue, kTestCode);
        ASSERT_TRUE(e);
        EXPECT_EQ(i, e->value) << "a peer's packets leave in the order queued";
    }
}

// What a caller has just sent counts as pending before the send thread has
// moved it to the peer, so that one waiting for a transfer to leave never sees
// it finished before it started.
TEST(NetClientTest, AMessageJustSentIsPendingBeforeTheSendThreadMovesIt) {
    Node a(u"alice"), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    const NetPeerInfo toB = PeerAt(b.port());
    // Connecting may leave packets of its own in flight, and they would be added to the counts
    // expected below.
    ASSERT_TRUE(netwait::WaitUntil([&] { return a.client.GetPendingSends(toB) == 0; }));
    struct Row {
        const char* name;
        int32_t length; // 0: a message without data
        int packets;
    } rows[] = {
        {"a value", 0, 1},
        {"one packet of data", 100, 1},
        {"three packets of data", 40000, 3},
    };
    int expected = 0;
    {
        // The send thread cannot move anything while the peer list is held here.
        auto lock = a.client.LockPeerList();
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            const std::vector<uint8_t> data = Pattern(static_cast<size_t>(r.length));
            ASSERT_EQ(
                1, a.client.Send(0, toB, kTestCode, r.length ? r.length : 7, r.length ? data.data() : nullptr, true));
            // Pending sends are counted in packets, not messages: 1 after the value, 2 after the
            // single packet, and 5 once the 40,000 bytes have added their three.
            expected += r.packets;
            EXPECT_EQ(expected, a.client.GetPendingSends(toB));
        }
    }
    // Once delivered, nothing is pending.
    for (size_t i = 0; i < std::size(rows); ++i) ASSERT_TRUE(WaitFor(b.queue, kTestCode));
    ASSERT_TRUE(netwait::WaitUntil([&] { return a.client.GetPendingSends(toB) == 0; }));
}

// Both sides get a disconnect event, and each is awaited before the peer counts are read, because
// the far side learns of it only through the network. A second call finds no entry and returns 0.
TEST(NetClientTest, DisconnectPeerRemovesItOnBothSides) {
    Node a(u"alice"), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    EXPECT_EQ(1, a.client.DisconnectPeer(PeerAt(b.port())));
    EventPtr mine = WaitFor(a.queue, NCEV_DISCONNECT, 2000);
    ASSERT_TRUE(mine);
    // The data of this event is a NetDisconnectData, not a plain NetPeerInfo as with a send error,
    // so the two must not be cast alike.
    auto* data = static_cast<NetDisconnectData*>(mine->data);
    ASSERT_TRUE(data && data->peer);
    EXPECT_EQ(b.port(), data->peer->port) << "the event hands over the removed peer";
    EXPECT_TRUE(WaitFor(b.queue, NCEV_DISCONNECT, 2000));
    EXPECT_EQ(0, a.client.GetPeerCount());
    EXPECT_EQ(0, b.client.GetPeerCount());
    EXPECT_EQ(0, a.client.DisconnectPeer(PeerAt(b.port())));
}

TEST(NetClientTest, StopSaysGoodbyeToEveryPeer) {
    Node a(u"alice"), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    // The farewell has to leave before the socket closes, or the far side would keep an entry for
    // a program that is gone.
    a.client.Stop();
    EXPECT_TRUE(WaitFor(b.queue, NCEV_DISCONNECT, 2000));
    EXPECT_EQ(0, a.client.GetPeerCount());
}

// Only the worker's direction is cut: the game's checks still go out and every reply to them is
// lost. The check must then report an error and remove the worker without the game sending
// anything itself.
TEST(NetClientTest, AliveCheckDropsAWorkerThatStoppedAnswering) {
    Node game(u"game"), worker(u"worker", NET_KIND_WORKER);
    ASSERT_TRUE(Connect(game, worker));
    ASSERT_EQ(1, game.client.CountPeersOfKind(NET_KIND_WORKER));
    // Everything the worker sends is lost from now on.
    uint16_t gamePort = game.port();
    platform::SetDatagramSendHook(
        [gamePort](uint32_t, uint16_t port, const uint8_t*, size_t) { return port == gamePort ? 0 : 1; });
    game.client.StartAliveCheck(1);
    std::vector<int32_t> skipped;
    EventPtr err = WaitFor(game.queue, NCEV_CHECK_ERROR, 6000, &skipped);
    ASSERT_TRUE(err);
    EXPECT_TRUE(WaitFor(game.queue, NCEV_DISCONNECT, 2000));
    game.client.StopAliveCheck();
    EXPECT_EQ(0, game.client.CountPeersOfKind(NET_KIND_WORKER));
}

TEST(NetClientTest, ConnectRetryRepeatsRequestsUntilAServerAnswers) {
    Node server(u"server");
    std::atomic<int> requests{0};
    uint16_t serverPort = server.port();
    // The first request is lost on its way.
    platform::SetDatagramSendHook([&requests, serverPort](uint32_t, uint16_t port, const uint8_t* d, size_t) {
        uint16_t type;
        std::memcpy(&type, d + 22, 2);
        // The increment gives the old value, so request 0 is lost and later ones pass. Lost
        // requests are counted too, which is why at least two are expected by the time the server
        // has answered.
        if (port == serverPort && (type & NCPKT_TYPE_MASK) == NCPKT_CONNECT) return requests++ == 0 ? 0 : 1;
        return 1;
    });
    CQue q;
    CNetClient client;
    client.SetLocalSession(u"client", u"", u"test", NET_KIND_COMPUTER, 0);
    ConnectionGroup g;
    g.community = u"test";
    g.destinations.push_back({u"127.0.0.1", serverPort, u""});
    // Set before Start, since nothing else in this test asks for a connection: the retry thread
    // begun there sends the requests to this group.
    client.SetActiveGroup(&g);
    ASSERT_EQ(1, client.Start(0, &q, {}, 1, 3, 1, 0));
    EventPtr joined = WaitFor(server.queue, NCEV_PEER_JOINED, 4000);
    ASSERT_TRUE(joined);
    // The client does not answer a new requester by itself. Until the server's owner does this,
    // the requester gets no connected event and goes on asking.
    server.client.SendConnectAnswer(joined->peer);
    ASSERT_TRUE(WaitFor(q, NCEV_CONNECTED, 3000));
    NetPeerInfo serverPeer;
    ASSERT_TRUE(client.GetServerPeer(serverPeer));
    EXPECT_EQ(serverPort, serverPeer.port);
    // The retry thread ends at its next turn, having seen the server: after that
    // nothing sends a request any more. One may have left just before the answer.
    const int atAnswer = requests.load();
    while (client.IsRetryingConnect()) std::this_thread::yield();
    EXPECT_GE(atAnswer, 2);
    EXPECT_LE(requests.load(), atAnswer + 1) << "no more requests once a server answered";
    // The hook refers to a counter on this stack frame, so it is taken out before the frame ends.
    platform::SetDatagramSendHook({});
    client.Stop();
    while (void* p = q.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
}

// The reply comes back with the value of the request, while the owner on the far side sees
// nothing: the settled queue of b must hold no echo request.
TEST(NetClientTest, EchoRequestIsAnsweredByTheClientItself) {
    Node a(u"alice"), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    a.client.Send(0, PeerAt(b.port()), NCMSG_ECHO_REQUEST, 98765, nullptr, true);
    EventPtr reply = WaitFor(a.queue, NCMSG_ECHO_REPLY);
    ASSERT_TRUE(reply);
    EXPECT_EQ(98765, reply->value);
    std::vector<int32_t> before;
    ASSERT_TRUE(SettleDelivery(a, b, before));
    EXPECT_EQ(0, CountCode(before, NCMSG_ECHO_REQUEST));
}

// A status message replaces the flags kept for its sender, but the blocked mark belongs to the
// side that set it. Otherwise a blocked peer could lift the block by sending a status.
TEST(NetClientTest, StatusUpdatesFlagsButNeverTheBlockedMark) {
    Node a(u"alice"), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    a.client.SetLocalFlags(0x0105);
    a.client.SendStatusToPeers();
    EventPtr st = WaitFor(b.queue, NCEV_PEER_STATUS);
    ASSERT_TRUE(st);
    EXPECT_EQ(0x0105, st->value);
    NetPeerInfo info;
    ASSERT_EQ(1, b.client.GetPeerInfo(Loopback(), a.port(), 0, info));
    EXPECT_EQ(0x0105, info.flags);

    // The last argument says whether the peer is allowed: 0 blocks it and 1 lifts the block.
    ASSERT_EQ(1, b.client.SetPeerBlocked(PeerAt(a.port()), 0));
    a.client.ClearLocalFlags(0xFFFF);
    a.client.SendStatusToPeers();
    EXPECT_TRUE(WaitFor(b.queue, NCEV_PEER_STATUS)) << "status events pass a block";
    ASSERT_EQ(1, b.client.GetPeerInfo(Loopback(), a.port(), 0, info));
    // All the sender's flags were cleared, so 0x0105 is gone and the local mark alone remains.
    EXPECT_EQ(NETPEER_BLOCKED, info.flags);
}

TEST(NetClientTest, BlockedPeerMessagesAreDropped) {
    Node a(u"alice"), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    ASSERT_EQ(1, b.client.SetPeerBlocked(PeerAt(a.port()), 0));
    a.client.Send(0, PeerAt(b.port()), kTestCode, 1, nullptr, true);
    // This code passes the block and is sent second, so it also serves as the marker: once it is
    // here, the first message has already been dealt with.
    a.client.Send(0, PeerAt(b.port()), NCMSG_WATCH_END, 2, nullptr, true);
    std::vector<int32_t> before; // what came of the first message is in the queue before the second
    EventPtr e = WaitFor(b.queue, NCMSG_WATCH_END, 2000, &before);
    ASSERT_TRUE(e) << "the end of watching passes a block";
    EXPECT_EQ(0, CountCode(before, kTestCode));
    ASSERT_EQ(1, b.client.SetPeerBlocked(PeerAt(a.port()), 1));
    a.client.Send(0, PeerAt(b.port()), kTestCode, 3, nullptr, true);
    e = WaitFor(b.queue, kTestCode, 2000);
    ASSERT_TRUE(e);
    EXPECT_EQ(3, e->value);
    EXPECT_EQ(0, b.client.SetPeerBlocked(PeerAt(1), 0)) << "unknown peer";
}

// A route names a session, a code and a queue, with -1 for any session or any code. The first
// match in the order of registration wins, so the search message goes to q1 although the catch-all
// for q2 matches it too, and the owner gets only what no route takes.
TEST(NetClientTest, RoutesTakeEventsInRegistrationOrder) {
    CQue owner, q1, q2;
    CNetClient c;
    c.SetLocalSession(u"me", u"", u"test", NET_KIND_COMPUTER, 0);
    ASSERT_EQ(1, c.Start(0, &owner, {}, 1, 3));
    EXPECT_TRUE(WaitFor(owner, NCEV_STARTED, 1000));
    ASSERT_TRUE(c.AddRoute(-1, NCMSG_SMREQ_SEARCH, &q1));
    ASSERT_TRUE(c.AddRoute(-1, -1, &q2));
    NetPeerInfo p = PeerAt(5);
    c.PostEvent(p, 0, NCMSG_SMREQ_SEARCH, 0, nullptr);
    c.PostEvent(p, 0, kTestCode, 0, nullptr);
    EXPECT_TRUE(WaitFor(q1, NCMSG_SMREQ_SEARCH, 500));
    EXPECT_TRUE(WaitFor(q2, kTestCode, 500));
    EXPECT_EQ(0, owner.GetCount());
    // Returns the position in the table: the route at 0 wants another code, so the catch-all at 1
    // is the first match.
    EXPECT_EQ(1, c.FindRoute(3, kTestCode));
    // Removing an owner's routes: none may point at its queue afterwards.
    ASSERT_TRUE(c.AddRoute(2, kTestCode, &q1));
    // The queue q1 is used by the routes at 0 and 2, so two are removed and the catch-all moves
    // from 1 to 0.
    EXPECT_EQ(2, c.RemoveRoutesTo(&q1));
    // The catch-all now at index 0 also takes the search code; adding one to that index gives the
    // 1 compared here.
    EXPECT_EQ(1, c.FindRoute(-1, NCMSG_SMREQ_SEARCH) + 1);
    EXPECT_TRUE(c.RemoveRoute(-1, -1));
    EXPECT_FALSE(c.RemoveRoute(-1, -1));
    // The table is empty at this point, so exactly kMaxRoutes entries fit and the next one must be
    // refused.
    for (int i = 0; i < CNetClient::kMaxRoutes; ++i) ASSERT_TRUE(c.AddRoute(i, i, &q2));
    EXPECT_FALSE(c.AddRoute(0, 0, &q2)) << "the table holds 128 routes";
    c.RemoveRoutesTo(&q2);
    // Stopped before the queues are emptied, since stopping posts an event of its own that has to
    // be freed as well.
    c.Stop();
    for (CQue* q : {&owner, &q1, &q2})
        while (void* e = q->Pop(0)) FreeNetEvent(static_cast<NetEvent*>(e));
}

TEST(NetClientTest, AFullOwnerQueueDropsEventsWithoutStallingTheReceiveThread) {
    Node a(u"alice"), b(u"bob");
    ASSERT_TRUE(Connect(a, b));
    // Fill b's owner queue with markers that are not events.
    static char marker;
    while (b.queue.GetCount() < CQue::kCapacity) b.queue.Push(&marker);
    // No room is left for these in b's queue. The receive thread has to drop them, because waiting
    // for space would stop it from acknowledging and from serving its other peers.
    for (int i = 0; i < 5; ++i) a.client.Send(0, PeerAt(b.port()), kTestCode, i, nullptr, true);
    // All five arrive (and are dropped, counted) and are acknowledged: the receive
    // thread is not blocked.
    netwait::WaitUntil([&] { return b.client.GetCounters().droppedEvents >= 5; });
    EXPECT_EQ(5u, b.client.GetCounters().droppedEvents);
    // A dropped event is still acknowledged: the message did reach the client, and a
    // retransmission would only meet the same full queue.
    netwait::WaitUntil([&] { return a.client.GetPendingSends(PeerAt(b.port())) == 0; });
    EXPECT_EQ(0, a.client.GetPendingSends(PeerAt(b.port())));
    while (void* p = b.queue.Pop(0)) {
        // The marker is a static byte and must not be freed; anything else in the queue is a real
        // event.
        if (p != &marker) FreeNetEvent(static_cast<NetEvent*>(p));
    }
    a.client.Send(0, PeerAt(b.port()), kTestCode, 77, nullptr, true);
    EventPtr e = WaitFor(b.queue, kTestCode);
    ASSERT_TRUE(e);
    EXPECT_EQ(77, e->value);
}

// A peer with address and port zero means a session of this same client. If the target has a queue
// of its own the event goes straight into it; if not, the message travels over the client's own
// socket and arrives in the main queue.
TEST(NetClientTest, LocalSessionWithQueueGetsMessagesDirectly) {
    Node a(u"alice");
    int n = a.client.OpenSession(u"second", u"", u"test", NET_KIND_COMPUTER, 0, true);
    ASSERT_GT(n, 0);
    CQue* q = a.client.GetSessionQueue(n);
    ASSERT_TRUE(q);
    NetPeerInfo to;
    std::memset(&to, 0, sizeof to);
    // With no address given, this index alone selects the target. Slot 0 is the session the node
    // started with, so an opened one must be above it.
    to.remoteSession = n;
    const char text[] = "hello";
    ASSERT_EQ(1, a.client.Send(0, to, kTestCode, sizeof text, text, true));
    EventPtr e = WaitFor(*q, kTestCode, 1000);
    ASSERT_TRUE(e);
    // The event names the session it was sent to, while its peer describes the sender, here
    // "alice".
    EXPECT_EQ(n, e->sessionIndex);
    EXPECT_EQ(0u, e->peer.address);
    EXPECT_EQ(0, std::memcmp(e->data, text, sizeof text));
    EXPECT_EQ(u'a', e->peer.handle[0]) << "the sending session";

    // A session without a queue is reached over the own socket.
    int m = a.client.OpenSession(u"third", u"", u"test", NET_KIND_COMPUTER, 0, false);
    to.remoteSession = m;
    ASSERT_EQ(1, a.client.Send(0, to, kTestCode, sizeof text, text, true));
    e = WaitFor(a.queue, kTestCode, 2000);
    ASSERT_TRUE(e);
    EXPECT_EQ(m, e->sessionIndex);

    to.remoteSession = 300;
    EXPECT_EQ(0, a.client.Send(0, to, kTestCode, 0, nullptr, true)) << "empty session slot";
    a.client.CloseSession(n);
    // The session's queue goes with it, so a pointer fetched earlier must not be used after the
    // close.
    EXPECT_EQ(nullptr, a.client.GetSessionQueue(n));
}

// ---------------------------------------------------------------------------
// Admission

TEST(NetClientTest, AccessCheck) {
    // Never started: the check depends only on the record, the address and the settings, so no
    // socket is needed.
    CNetClient c;
    const uint32_t from = inet_addr("192.168.1.77");
    auto record = [](const char* handle, const char* password = "") {
        NetConnectInfo info;
        auto bytes = RawPeer::ConnectRecord(handle, NET_KIND_COMPUTER, "test", 0, 0, 0, 0, password);
        std::memcpy(&info, bytes.data(), sizeof info);
        return info;
    };
    EXPECT_EQ(1, c.CheckAccess(record("anyone"), from)) << "no lists, no limit";

    AccessRule all;
    all.type = ACCESS_ALL;
    AccessRule guest;
    guest.type = ACCESS_HANDLE;
    // The size includes the terminating zero, 12 bytes for the five letters and their end.
    std::memcpy(guest.parameter, u"guest", sizeof(u"guest"));
    AccessRule net;
    net.type = ACCESS_NETWORK;
    std::u16string mask = u"192.168.1.0/255.255.255.0";
    std::copy(mask.begin(), mask.end(), net.parameter);

    c.SetAccessControl(1, 0, nullptr, 0, nullptr);
    EXPECT_EQ(0, c.CheckAccess(record("anyone"), from)) << "lists on, nothing allowed";

    // The allow list comes first and the deny list second. A deny entry wins even though the allow
    // list takes everyone.
    c.SetAccessControl(1, 1, &all, 1, &guest);
    EXPECT_EQ(0, c.CheckAccess(record("guest"), from));
    EXPECT_EQ(1, c.CheckAccess(record("host"), from));

    c.SetAccessControl(1, 1, &net, 0, nullptr);
    EXPECT_EQ(1, c.CheckAccess(record("x"), from));
    EXPECT_EQ(0, c.CheckAccess(record("x"), inet_addr("192.168.2.1")));

    // The lists are switched off first, so that the connection limit alone decides. A limit of 0
    // admits nobody and -1 means no limit.
    c.SetAccessControl(0, 0, nullptr, 0, nullptr);
    c.SetMaxConnections(0);
    EXPECT_EQ(0, c.CheckAccess(record("x"), from)) << "limit reached";
    c.SetMaxConnections(-1);
    EXPECT_EQ(1, c.CheckAccess(record("x"), from));

    c.SetPasswordCheck(true, u"sesame");
    EXPECT_EQ(1, c.CheckAccess(record("x", "sesame"), from));
    EXPECT_EQ(0, c.CheckAccess(record("x", "sesamE"), from));
    EXPECT_EQ(0, c.CheckAccess(record("x", ""), from));
    c.SetAccessControl(0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(1, c.CheckAccess(record("x", ""), from)) << "installing lists turns the password off";
}

TEST(NetClientTest, AdmissionJudgesTheRealSourceAddress) {
    Node n(u"host");
    AccessRule onlyTen;
    onlyTen.type = ACCESS_IP_ADDRESS;
    std::memcpy(onlyTen.parameter, u"10.1.2.3", sizeof(u"10.1.2.3"));
    // The only address allowed is the one the record will claim, so a client that believed the
    // record would admit the requester.
    n.client.SetAccessControl(1, 1, &onlyTen, 0, nullptr);
    RawPeer raw;
    // The record claims to come from the one allowed address.
    raw.SendTo(n.port(), raw.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                  RawPeer::ConnectRecord("liar", NET_KIND_COMPUTER, "test", 0, 0, raw.port,
                                                         inet_addr("10.1.2.3"))));
    EventPtr refused = WaitFor(n.queue, NCEV_REFUSED, 2000);
    ASSERT_TRUE(refused);
    ASSERT_EQ(static_cast<int32_t>(sizeof(NetConnectInfo)), refused->value);
    auto* info = static_cast<NetConnectInfo*>(refused->data);
    EXPECT_EQ(Loopback(), info->addressOverride) << "the refused record names the real sender";
    EXPECT_EQ(0, n.client.GetPeerCount());

    AccessRule loop;
    loop.type = ACCESS_IP_ADDRESS;
    std::memcpy(loop.parameter, u"127.0.0.1", sizeof(u"127.0.0.1"));
    n.client.SetAccessControl(1, 1, &loop, 0, nullptr);
    // The record makes the same false claim, but now the real source is on the list, so the
    // request passes and the joined peer must bear the loopback address.
    raw.SendTo(n.port(), raw.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                  RawPeer::ConnectRecord("honest", NET_KIND_COMPUTER, "test", 0, 0, raw.port,
                                                         inet_addr("10.1.2.3"))));
    ASSERT_TRUE(raw.AnswerChallenge()) << "the challenge goes where the request came from";
    EventPtr joined = WaitFor(n.queue, NCEV_PEER_JOINED, 2000);
    ASSERT_TRUE(joined);
    EXPECT_EQ(Loopback(), joined->peer.address) << "answers go where the request came from";
}

TEST(NetClientTest, RefusedRequesterGetsNoPeerEntry) {
    Node a(u"alice"), b(u"bob");
    // Lists switched on with no entries refuse everyone. The requester must be turned away before
    // an entry is made for it, not entered and then removed.
    b.client.SetAccessControl(1, 0, nullptr, 0, nullptr);
    ConnectionGroup g;
    g.community = u"test";
    g.destinations.push_back({u"127.0.0.1", b.port(), u""});
    a.client.SetActiveGroup(&g);
    a.client.SendConnectRequests(false);
    EXPECT_TRUE(WaitFor(b.queue, NCEV_REFUSED, 2000));
    EXPECT_EQ(0, b.client.GetPeerCount());
}

TEST(NetClientTest, CommunitiesMustMatchExceptForWorkers) {
    Node host(u"host");
    RawPeer raw;
    raw.SendTo(host.port(), raw.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                     RawPeer::ConnectRecord("other", NET_KIND_COMPUTER, "elsewhere", 0, 0, raw.port)));
    raw.SendTo(host.port(), raw.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                     RawPeer::ConnectRecord("worker", NET_KIND_WORKER, "elsewhere", 0, 0, raw.port)));
    // The other community is ignored without a challenge: the one to answer is the worker's.
    ASSERT_TRUE(raw.AnswerChallenge());
    EventPtr joined = WaitFor(host.queue, NCEV_PEER_JOINED, 2000);
    ASSERT_TRUE(joined);
    EXPECT_EQ(std::u16string(joined->peer.handle), u"worker") << "the other community is ignored without an event";
    EXPECT_EQ(NET_KIND_WORKER, joined->peer.kind);
    host.client.SendConnectAnswer(joined->peer);
    // The answer carries the requester's community so that it passes its match.
    for (int i = 0; i < 5; ++i) {
        auto d = raw.Receive();
        ASSERT_FALSE(d.empty());
        // Acknowledgements and other packets can come ahead of the answer, so up to five datagrams
        // are looked through.
        if ((HeaderOf(d).type & NCPKT_TYPE_MASK) != NCPKT_CONNECT_ANSWER) continue;
        NetConnectInfo answer;
        std::memcpy(&answer, d.data() + kNetHeaderSize, sizeof answer);
        EXPECT_STREQ("elsewhere", answer.community);
        EXPECT_STREQ("host", answer.handle);
        EXPECT_EQ(host.port(), answer.port);
        EXPECT_EQ(host.port(), HeaderOf(d).port);
        return;
    }
    FAIL() << "no connect answer";
}

TEST(NetClientTest, RepeatedRequestsFromAKnownRequester) {
    struct Case {
        uint32_t flags;
        bool answeredByTheClient;
        int disconnects;
        int joins;
    };
    // With the answer flag (a state check) the client answers and the entry
    // stays; without it a requester its owner has greeted has lost us: its old
    // entry is removed where the owner sees it, and it joins anew for the owner
    // to greet.
    const Case cases[] = {
        {NETCONNECT_ANSWER_REQUESTED, true, 0, 0},
        {0u, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Node host(u"host");
        RawPeer raw;
        ASSERT_TRUE(raw.Join(host));
        // Only here has the owner greeted the requester before it asks again, which is what makes
        // the second request count as a lost connection.
        if (!c.answeredByTheClient) {
            NetPeerInfo joined;
            ASSERT_EQ(1, host.client.GetPeerInfo(Loopback(), raw.port, 0, joined));
            host.client.SendConnectAnswer(joined);
            ASSERT_FALSE(raw.ReceiveOfType(NCPKT_CONNECT_ANSWER).empty()); // the answer has gone out
        }
        raw.SendTo(host.port(),
                   raw.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                            RawPeer::ConnectRecord("raw", NET_KIND_COMPUTER, "test", c.flags, 0, raw.port)));
        SettleReceive(raw, host.client, host.port());
        std::vector<EventPtr> after; // all handled: taken without waiting
        while (auto* e = static_cast<NetEvent*>(host.queue.Pop(0))) after.emplace_back(e);
        EXPECT_EQ(c.disconnects, CountCode(after, NCEV_DISCONNECT));
        EXPECT_EQ(c.joins, CountCode(after, NCEV_PEER_JOINED));
        // Either way one entry is left: the old one kept, or a new one in its place.
        EXPECT_EQ(1, host.client.GetPeerCount());
        bool answered = false;
        if (c.answeredByTheClient) {
            for (int i = 0; i < 6 && !answered; ++i) {
                auto d = raw.Receive(1000);
                // The client may send other packets first, so several are read; a second of
                // silence means no answer is coming.
                if (d.empty()) break;
                answered = (HeaderOf(d).type & NCPKT_TYPE_MASK) == NCPKT_CONNECT_ANSWER;
            }
        }
        EXPECT_EQ(c.answeredByTheClient, answered);
    }
}

// Sessions of one program share its address and port but have an entry each. Removing session 0
// takes session 5 along with it, with a disconnect event for each, although the call returns 1 and
// not the number removed.
TEST(NetClientTest, RemovingAProgramRemovesItsOtherSessions) {
    Node host(u"host");
    RawPeer raw;
    ASSERT_TRUE(raw.Join(host, 0));
    ASSERT_TRUE(raw.Join(host, 5));
    ASSERT_EQ(2, host.client.GetPeerCount());
    EXPECT_EQ(1, host.client.RemovePeer(PeerAt(raw.port, 0), false));
    auto events = Drain(host.queue, 0); // the removal reports before it returns
    EXPECT_EQ(2, CountCode(events, NCEV_DISCONNECT));
    EXPECT_EQ(0, host.client.GetPeerCount());
}

} // namespace
