// The client against hostile senders: floods of connect requests that never
// confirm, and unfinished messages that claim far more than they send.
#include "NetTestSupport.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace nettest;

namespace {

constexpr uint16_t kCode = 1028;

// 127.0.0.n in network order: every 127/8 address reaches the loopback device.
uint32_t LoopbackNumber(uint32_t n) { return 0x7F | (n << 24); }

// A datagram the client counts as malformed before it looks up the sender, so
// that once it is counted everything that sender sent before has been handled.
std::vector<uint8_t> CorruptedDatagram(RawPeer& header) {
    auto d = header.Make(kCode, 0, {});
    d[20] ^= 1;
    return d;
}

// A sender of connect requests from one loopback address that answers the
// challenges to its place and never acknowledges anything else.
struct Forger {
    platform::UdpSocket socket;
    uint16_t port = 0;
    RawPeer header; // writes the datagrams; its own socket is not used to send

    explicit Forger(uint32_t address) {
        EXPECT_TRUE(socket.Open());
        EXPECT_TRUE(socket.Bind(address, 0));
        port = socket.LocalPort();
        header.port = port;
    }
    void Corrupted(uint16_t to) {
        auto d = CorruptedDatagram(header);
        socket.SendTo(Loopback(), to, d.data(), d.size());
    }
    void Connect(uint16_t to, int32_t session) {
        auto d = header.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                             RawPeer::ConnectRecord("forged", NET_KIND_COMPUTER, "test", 0, session, port), 0, session);
        socket.SendTo(Loopback(), to, d.data(), d.size());
    }
    void AnswerChallenges() { AnswerWaitingChallengesOn(socket, port); }
};

// The owner side of a worker: every peer that joins gets the connect answer.
struct AnsweringOwner {
    Node& host;
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread thread;
    explicit AnsweringOwner(Node& h) : host(h) {
        thread = std::thread([this] {
            while (!stop.load()) {
                EventPtr e(static_cast<NetEvent*>(host.queue.Pop(20)));
                if (e && e->code == NCEV_PEER_JOINED) {
                    host.client.SendConnectAnswer(e->peer);
                    answered.fetch_add(1);
                }
            }
        });
    }
    ~AnsweringOwner() {
        stop.store(true);
        thread.join();
    }
};

// Waits until the host handled what raw sent so far.
void Settle(RawPeer& raw, Node& host) {
    const uint64_t before = host.client.GetCounters().badDatagrams;
    raw.SendTo(host.port(), CorruptedDatagram(raw));
    netwait::WaitUntil([&] { return host.client.GetCounters().badDatagrams != before; });
}

// Joins master to host as a master does: the request again each round until answered.
bool Join(Node& master, Node& host, int rounds) {
    ConnectionGroup g;
    g.community = u"test";
    g.destinations.push_back({u"127.0.0.1", host.port(), u""});
    master.client.SetActiveGroup(&g);
    for (int i = 0; i < rounds; ++i) {
        master.client.SendConnectRequests(false);
        if (WaitFor(master.queue, NCEV_CONNECTED, 500)) return true;
    }
    return false;
}

TEST(NetAdmissionBoundsTest, ConnectFloodLeavesRealMastersAdmitted) {
    // Answers are retried for seconds, as a worker's are: an unanswered forged
    // peer would hold its place that long.
    Node host(u"worker", NET_KIND_WORKER, 10, 3);
    host.client.SetMaxConnections(-1);
    AnsweringOwner owner(host);
    std::vector<std::unique_ptr<Forger>> forgers;
    for (uint32_t n = 2; n < 42; ++n) forgers.push_back(std::make_unique<Forger>(LoopbackNumber(n)));
    // Bursts of 600 requests from 40 addresses, again and again while the masters join.
    std::atomic<bool> flooding{true};
    std::atomic<int> sent{0};
    // Each burst goes out once the host has taken the one before, its challenges
    // have been answered and its owner has answered the joins: as fast as the
    // host can handle requests, never so fast that the socket drops them or that
    // the owner's queue grows without end.
    std::thread flood([&] {
        int32_t session = 1;
        uint64_t markers = 0;
        while (flooding.load()) {
            for (int i = 0; i < 600; ++i)
                forgers[static_cast<size_t>(i) % forgers.size()]->Connect(host.port(), session++);
            forgers[0]->Corrupted(host.port());
            sent.fetch_add(600);
            ++markers;
            netwait::WaitUntil([&] { return host.client.GetCounters().badDatagrams >= markers; });
            // The host sent its challenges while it took the burst.
            for (auto& f : forgers) f->AnswerChallenges();
            forgers[0]->Corrupted(host.port());
            ++markers;
            netwait::WaitUntil([&] { return host.client.GetCounters().badDatagrams >= markers; });
            netwait::WaitUntil([&] { return !flooding.load() || host.queue.GetCount() == 0; });
        }
    });
    netwait::WaitUntil([&] { return sent.load() >= 1200; });
    int admitted = 0;
    const int masters = 6;
    for (int i = 0; i < masters; ++i) {
        Node master(u"master");
        if (!Join(master, host, 20)) continue;
        NetPeerInfo info;
        admitted += host.client.GetPeerInfo(Loopback(), master.port(), 0, info);
    }
    flooding.store(false);
    flood.join();
    EXPECT_EQ(admitted, masters);
    EXPECT_LE(host.client.GetPeerCount(), CNetClient::kMaxUnconfirmed + masters);
}

// A requester that asks again before a busy owner answered keeps its place
// and its one join in the owner's queue; once answered it is admitted. Asked
// again after the answer went out, it joins anew as one that lost us.
TEST(NetAdmissionBoundsTest, ARequestRepeatedBeforeTheAnswerKeepsItsPlaceInLine) {
    // Repetitions for long: the answered requester stays until it is asked again.
    Node host(u"host", NET_KIND_COMPUTER, 1, 1000);
    RawPeer raw;
    auto request = [&] {
        raw.SendTo(host.port(), raw.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                         RawPeer::ConnectRecord("raw", NET_KIND_COMPUTER, "test", 0, 0, raw.port)));
    };
    auto events = [&] {
        std::vector<int32_t> codes;
        while (EventPtr e{static_cast<NetEvent*>(host.queue.Pop(0))})
            if (e->code != NCEV_ILLEGAL_PACKET) codes.push_back(e->code); // Settle's marker
        return codes;
    };
    for (int i = 0; i < 3; ++i) request();
    ASSERT_TRUE(raw.AnswerChallenge()); // one challenge, sent again with each request
    Settle(raw, host);
    EXPECT_EQ(std::vector<int32_t>{NCEV_PEER_JOINED}, events());
    EXPECT_EQ(1, host.client.GetPeerCount());

    NetPeerInfo info;
    ASSERT_EQ(1, host.client.GetPeerInfo(Loopback(), raw.port, 0, info));
    host.client.SendConnectAnswer(info);
    ASSERT_FALSE(raw.ReceiveOfType(NCPKT_CONNECT_ANSWER).empty()); // the answer has gone out
    request();
    Settle(raw, host);
    const std::vector<int32_t> codes = events();
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), NCEV_PEER_JOINED));
}

TEST(NetAdmissionBoundsTest, UnconfirmedPeersAreBoundedGiveWayAndExpire) {
    Node host(u"host");
    host.client.SetMaxConnections(3);
    Node master(u"master");
    ASSERT_TRUE(Connect(master, host));
    // Confirmed once it acknowledged the answer.
    ASSERT_TRUE(netwait::WaitUntil([&] { return host.client.GetPendingSends(PeerAt(master.port())) == 0; }));
    RawPeer raw;
    auto request = [&](int32_t s) {
        raw.SendTo(host.port(),
                   raw.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                            RawPeer::ConnectRecord("raw", NET_KIND_COMPUTER, "test", 0, s, raw.port), 0, s));
    };
    auto join = [&](int32_t s) {
        const bool shown = raw.HasPlaceAt(host);
        request(s);
        // Once answered, the next request finds the place shown.
        return shown || (raw.AnswerChallenge() && netwait::WaitUntil([&] { return raw.HasPlaceAt(host); }));
    };
    // One address holds at most a few unconfirmed peers; the oldest gives way.
    for (int32_t s = 1; s <= 20; ++s) ASSERT_TRUE(join(s));
    Settle(raw, host);
    // The limit of 3 holds the confirmed master and the two newest requests.
    EXPECT_EQ(3, host.client.GetPeerCount());
    NetPeerInfo info;
    EXPECT_EQ(1, host.client.GetPeerInfo(Loopback(), master.port(), 0, info));
    EXPECT_EQ(1, host.client.GetPeerInfo(Loopback(), raw.port, 20, info));
    EXPECT_EQ(1, host.client.GetPeerInfo(Loopback(), raw.port, 19, info));
    EXPECT_EQ(0, host.client.GetPeerInfo(Loopback(), raw.port, 18, info));
    // Answered, and never acknowledging the answer, they leave after a short
    // time; the master stays.
    while (EventPtr e = WaitFor(host.queue, NCEV_PEER_JOINED, 100)) host.client.SendConnectAnswer(e->peer);
    ASSERT_TRUE(netwait::WaitUntil([&] { return host.client.GetPeerCount() == 1; }));
    EXPECT_EQ(1, host.client.GetPeerInfo(Loopback(), master.port(), 0, info));

    // A table of confirmed peers refuses a new request instead of dropping one.
    Node second(u"second"), third(u"third");
    while (void* p = host.queue.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
    for (Node* n : {&second, &third}) {
        ASSERT_TRUE(Connect(*n, host));
        ASSERT_TRUE(netwait::WaitUntil([&] { return host.client.GetPendingSends(PeerAt(n->port())) == 0; }));
    }
    EXPECT_EQ(3, host.client.GetPeerCount());
    request(30);
    ASSERT_TRUE(raw.AnswerChallenge());
    EXPECT_TRUE(WaitFor(host.queue, NCEV_REFUSED, 3000));
    EXPECT_EQ(3, host.client.GetPeerCount());
}

// A requester answered late by the owner still has its full time to confirm:
// the time runs from the answer, not from the request. Here the answer is lost
// twice and the second repetition is acknowledged.
TEST(NetAdmissionBoundsTest, LateAnswerLeavesTheRequesterItsTimeToConfirm) {
    // Repetitions outlast the unconfirmed lifetime, so that an unanswering
    // requester leaves by that lifetime and not by its failed repetitions.
    Node host(u"host", NET_KIND_COMPUTER, 1, 10);
    RawPeer late, gauge;
    auto join = [&](RawPeer& raw) -> EventPtr {
        raw.SendTo(host.port(), raw.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                         RawPeer::ConnectRecord("raw", NET_KIND_COMPUTER, "test", 0, 0, raw.port)));
        if (!raw.AnswerChallenge()) return nullptr;
        return WaitFor(host.queue, NCEV_PEER_JOINED, 3000);
    };
    EventPtr lateJoin = join(late);
    ASSERT_TRUE(lateJoin);
    // The gauge joined after the late requester and is answered at once; once it
    // has left for never confirming, the late requester's request is older than
    // that lifetime.
    EventPtr gaugeJoin = join(gauge);
    ASSERT_TRUE(gaugeJoin);
    host.client.SendConnectAnswer(gaugeJoin->peer);
    ASSERT_TRUE(netwait::WaitUntil([&] { return host.client.GetPendingSends(PeerAt(gauge.port)) < 0; }));

    host.client.SendConnectAnswer(lateJoin->peer);
    auto answer = [&] {
        for (;;) {
            auto d = late.Receive(2000);
            if (d.empty()) return d;
            if ((HeaderOf(d).type & NCPKT_TYPE_MASK) == NCPKT_CONNECT_ANSWER) return d;
        }
    };
    ASSERT_FALSE(answer().empty());
    ASSERT_FALSE(answer().empty()) << "the answer is repeated";
    auto again = answer();
    ASSERT_FALSE(again.empty()) << "and repeated once more";
    late.SendTo(host.port(), late.Make(NCPKT_ACK, static_cast<int32_t>(HeaderOf(again).sequence), {}));
    EXPECT_TRUE(netwait::WaitUntil([&] { return host.client.GetPendingSends(PeerAt(late.port)) == 0; }))
        << "the acknowledgement confirmed the late requester";
}

// A join its owner's full queue dropped is not waited for: the requester's next
// request posts it again.
TEST(NetAdmissionBoundsTest, AJoinAFullQueueDroppedComesAgainWithTheNextRequest) {
    Node host(u"host");
    RawPeer raw;
    auto request = [&] {
        raw.SendTo(host.port(), raw.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                         RawPeer::ConnectRecord("raw", NET_KIND_COMPUTER, "test", 0, 0, raw.port)));
    };
    auto joins = [&] {
        int n = 0;
        while (EventPtr e{static_cast<NetEvent*>(host.queue.Pop(0))}) n += e->code == NCEV_PEER_JOINED;
        return n;
    };
    for (;;) { // the owner stopped reading: its queue is full
        NetEvent* filler = AllocNetEvent();
        ASSERT_NE(nullptr, filler);
        filler->code = kCode;
        if (host.queue.TryPush(filler)) continue;
        FreeNetEvent(filler);
        break;
    }
    const uint64_t dropped = host.client.GetCounters().droppedEvents;
    request();
    ASSERT_TRUE(raw.AnswerChallenge());
    ASSERT_TRUE(netwait::WaitUntil([&] { return host.client.GetCounters().droppedEvents > dropped; }));
    EXPECT_EQ(1, host.client.GetPeerCount());
    EXPECT_EQ(0, joins()) << "the queue held only its filling";

    request();
    Settle(raw, host);
    EXPECT_EQ(1, joins());
    EXPECT_EQ(1, host.client.GetPeerCount());
}

// An acknowledgement that came in time but waited in the socket while the
// receiver was busy confirms: the time to confirm runs up to what has been
// read, not up to the moment the receiver gets to it.
TEST(NetAdmissionBoundsTest, AnAcknowledgementQueuedBehindABusyReceiverIsInTime) {
    // Repetitions far apart and many: only the unconfirmed lifetime can let the
    // requester go, and no repetition (with a new sequence number) is likely to
    // cross the acknowledgement of the one before.
    Node host(u"host", NET_KIND_COMPUTER, 10, 1000);
    RawPeer late, staller;
    late.SendTo(host.port(), late.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                       RawPeer::ConnectRecord("late", NET_KIND_COMPUTER, "test", 0, 0, late.port)));
    ASSERT_TRUE(late.AnswerChallenge());
    EventPtr joined = WaitFor(host.queue, NCEV_PEER_JOINED, 3000);
    ASSERT_TRUE(joined);
    host.client.SendConnectAnswer(joined->peer);
    std::vector<uint8_t> answer = late.ReceiveOfType(NCPKT_CONNECT_ANSWER); // it has gone out
    ASSERT_FALSE(answer.empty());

    // The host's receive thread is held in its acknowledgement to the staller's
    // request, which it sends before it handles anything after it.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    platform::SetDatagramSendHook([&](uint32_t, uint16_t port, const uint8_t* d, size_t n) {
        NetPacketHeader h;
        if (port != staller.port || n < sizeof h) return 1;
        std::memcpy(&h, d, sizeof h);
        if ((h.type & NCPKT_TYPE_MASK) != NCPKT_ACK) return 1;
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return 1;
    });
    auto letGo = [&] {
        {
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
    };
    struct OnExit {
        std::function<void()> f;
        ~OnExit() { f(); }
    } releaseOnExit{[&] {
        letGo();
        platform::SetDatagramSendHook({});
    }};
    staller.SendTo(host.port(),
                   staller.Make(NCPKT_CONNECT | NCPKT_HAS_DATA | NCPKT_ACK_REQUESTED, sizeof(NetConnectInfo),
                                RawPeer::ConnectRecord("staller", NET_KIND_COMPUTER, "test", 0, 0, staller.port)));
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return held; });
    }
    // The send thread waits for the held receive thread too: the last copy of
    // the answer the requester has is the one outstanding.
    for (auto d = late.Receive(200); !d.empty(); d = late.Receive(200))
        if ((HeaderOf(d).type & NCPKT_TYPE_MASK) == NCPKT_CONNECT_ANSWER) answer = d;
    ASSERT_FALSE(answer.empty());

    // A meter with the same timing answers its own requester after ours was
    // answered; once that one has left for never confirming, ours has waited
    // longer than its lifetime too.
    Node meter(u"meter", NET_KIND_COMPUTER, 10, 1000);
    RawPeer unconfirmed;
    unconfirmed.SendTo(
        meter.port(), unconfirmed.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                       RawPeer::ConnectRecord("u", NET_KIND_COMPUTER, "test", 0, 0, unconfirmed.port)));
    ASSERT_TRUE(unconfirmed.AnswerChallenge());
    EventPtr meterJoin = WaitFor(meter.queue, NCEV_PEER_JOINED, 3000);
    ASSERT_TRUE(meterJoin);
    meter.client.SendConnectAnswer(meterJoin->peer);
    ASSERT_TRUE(netwait::WaitUntil([&] { return meter.client.GetPendingSends(PeerAt(unconfirmed.port)) != 0; }));
    ASSERT_TRUE(netwait::WaitUntil([&] { return meter.client.GetPendingSends(PeerAt(unconfirmed.port)) < 0; }));

    late.SendTo(host.port(), late.Make(NCPKT_ACK, static_cast<int32_t>(HeaderOf(answer).sequence), {}));
    letGo();
    ASSERT_TRUE(netwait::WaitUntil([&] { return host.client.GetPendingSends(PeerAt(late.port)) != 1; }));
    EXPECT_EQ(0, host.client.GetPendingSends(PeerAt(late.port))) << "confirmed, not let go";
}

TEST(NetAdmissionBoundsTest, ManyRequestsFromOneAddressHoldFewPlaces) {
    Node host(u"host");
    host.client.SetMaxConnections(-1);
    RawPeer raw;
    for (int32_t s = 1; s <= 100; ++s) {
        const bool shown = raw.HasPlaceAt(host);
        raw.SendTo(host.port(),
                   raw.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                            RawPeer::ConnectRecord("raw", NET_KIND_COMPUTER, "test", 0, s, raw.port), 0, s));
        ASSERT_TRUE(shown || (raw.AnswerChallenge() && netwait::WaitUntil([&] { return raw.HasPlaceAt(host); })));
    }
    Settle(raw, host);
    EXPECT_EQ(CNetClient::kMaxUnconfirmedPerAddress, host.client.GetPeerCount());
}

// Bytes of address space this process has mapped.
uint64_t MappedBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

TEST(NetAdmissionBoundsTest, ClaimedLengthsReserveOnlyWhatArrives) {
    Node host(u"host");
    RawPeer raw;
    ASSERT_TRUE(raw.Join(host));
    const uint64_t mappedBefore = MappedBytes();
    const std::vector<uint8_t> full(kNetMaxPayload, 7);
    // One message that announces 1 GiB and sends its first packet reserves that
    // packet's room and little more.
    raw.SendTo(host.port(), raw.Make(kCode | NCPKT_HAS_DATA, static_cast<int32_t>(kNetMaxMessageLength), full, 1));
    Settle(raw, host);
    EXPECT_LE(host.client.GetCounters().reassemblyBytes, uint64_t{2} * kNetMaxPayload);
    // 127 more: together they stay within an unconfirmed peer's bound.
    for (uint32_t m = 2; m <= 128; ++m)
        raw.SendTo(host.port(), raw.Make(kCode | NCPKT_HAS_DATA, static_cast<int32_t>(kNetMaxMessageLength), full, m));
    Settle(raw, host);
    EXPECT_LE(host.client.GetCounters().reassemblyBytes, CNetClient::kMaxPendingBytesUnconfirmed);
    EXPECT_GT(host.client.GetCounters().reassemblyBytes, 0u);
    EXPECT_LT(MappedBytes() - mappedBefore, uint64_t{256} << 20);
    // A last packet far ahead of what arrived would need the whole claim: its
    // message is dropped.
    const uint64_t dropped = host.client.GetCounters().droppedMessages;
    raw.SendTo(host.port(),
               raw.Make(NCPKT_FRAGMENT | NCPKT_HAS_DATA, static_cast<int32_t>(0xFFFF0000u | 0xFFFEu), full, 1));
    Settle(raw, host);
    EXPECT_GT(host.client.GetCounters().droppedMessages, dropped);
    EXPECT_LT(MappedBytes() - mappedBefore, uint64_t{256} << 20);
    // Unfinished messages that stop arriving are let go.
    ASSERT_TRUE(netwait::WaitUntil([&] { return host.client.GetCounters().reassemblyBytes == 0; }));
    EXPECT_EQ(0, CountCode(Drain(host.queue, 0), kCode));
}

TEST(NetAdmissionBoundsTest, ConfirmedPeerStillSendsALongMessage) {
    Node a(u"a"), b(u"b");
    ASSERT_TRUE(Connect(a, b));
    // The request's side, confirmed by acknowledging b's answer, sends 3 MiB.
    const auto data = Pattern(3 << 20, 5);
    NetPeerInfo to = PeerAt(b.port());
    ASSERT_EQ(1, a.client.Send(0, to, kCode, static_cast<int32_t>(data.size()), data.data(), true));
    EventPtr e = WaitFor(b.queue, kCode, 20000);
    ASSERT_TRUE(e);
    ASSERT_EQ(static_cast<int32_t>(data.size()), e->value);
    EXPECT_EQ(0, std::memcmp(e->data, data.data(), data.size()));
    EXPECT_EQ(0u, b.client.GetCounters().reassemblyBytes);
}

} // namespace
