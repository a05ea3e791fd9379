#pragma once
// Helpers for the transport tests: event waiting, a started client with its owner
// queue, and a hand-driven "raw" peer that writes datagrams byte by byte.
#include "platform/net/DatagramHook.h"
#include "platform/net/UdpSocket.h"
#include "shared/distsearch/NetClient.h"
#include "tests/support/NetEventWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

using netwait::EventDeleter;
using netwait::EventPtr;
using netwait::WaitFor;

inline uint32_t Loopback() { return CNetClient::LoopbackAddress(); }

// Collects every event that arrives within ms, and those queued already: with
// 0 it takes what is waiting without waiting for more.
inline std::vector<EventPtr> Drain(CQue& q, uint32_t ms) {
    std::vector<EventPtr> out;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        EventPtr e(static_cast<NetEvent*>(q.Pop(left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0u)));
        if (e)
            out.push_back(std::move(e));
        else if (left.count() <= 0)
            return out;
    }
}

inline int CountCode(const std::vector<EventPtr>& events, int32_t code) {
    int n = 0;
    for (const auto& e : events) n += e->code == code;
    return n;
}

inline int CountCode(const std::vector<int32_t>& codes, int32_t code) {
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

inline NetPeerInfo PeerAt(uint16_t port, int32_t session = 0) {
    NetPeerInfo p;
    std::memset(&p, 0, sizeof p);
    p.address = Loopback();
    p.port = port;
    p.remoteSession = session;
    return p;
}

// A client with its owner queue; fast timers so that retransmission takes
// about a tenth of a second.
struct Node {
    CQue queue;
    CNetClient client;

    explicit Node(const char16_t* handle, uint16_t kind = NET_KIND_COMPUTER, int retransmitSeconds = 1, int retries = 3,
                  const char16_t* community = u"test", uint16_t port = 0) {
        client.SetTickMs(10);
        client.SetLocalSession(handle, u"profile", community, kind, 0);
        start(retransmitSeconds, retries, port);
    }
    void start(int retransmitSeconds, int retries, uint16_t port = 0) {
        EXPECT_EQ(1, client.Start(port, &queue, {}, retransmitSeconds, retries));
        EXPECT_TRUE(WaitFor(queue, NCEV_STARTED, 1000));
    }
    ~Node() {
        platform::SetDatagramSendHook({});
        client.Stop();
        while (void* p = queue.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
    }
    uint16_t port() const { return client.GetPort(); }
};

// A message code that no test sends otherwise.
constexpr uint16_t kMarkerCode = 1029;

// Sends a marker message from one client to another and waits for it; the codes
// of the events that came before it go to before. A client delivers one peer's
// messages in order and sends the next only when the last is acknowledged, so
// whatever the earlier packets from that peer made of the receiver's queue is in
// before. False when the marker did not come.
inline bool SettleDelivery(Node& from, Node& to, std::vector<int32_t>& before) {
    if (from.client.Send(0, PeerAt(to.port()), kMarkerCode, 0, nullptr, true) != 1) return false;
    return WaitFor(to.queue, kMarkerCode, 10000, &before) != nullptr;
}

// Connects a to b: a requests, b's owner answers. Returns false on a time-out.
inline bool Connect(Node& a, Node& b, const char16_t* community = u"test") {
    ConnectionGroup g;
    g.community = community;
    g.destinations.push_back({u"127.0.0.1", b.port(), u""});
    a.client.SetActiveGroup(&g);
    a.client.SendConnectRequests(false);
    EventPtr joined = WaitFor(b.queue, NCEV_PEER_JOINED, 3000);
    if (!joined) return false;
    b.client.SendConnectAnswer(joined->peer);
    return WaitFor(a.queue, NCEV_CONNECTED, 3000) != nullptr;
}

// The acknowledgement a program sends for a datagram that asks for one: the
// session ids swapped, the received sequence number as the value.
inline std::vector<uint8_t> AcknowledgementOf(const NetPacketHeader& received, uint16_t ownPort) {
    std::vector<uint8_t> d(kNetHeaderSize);
    NetPacketHeader h;
    InitNetHeader(h, received.destSession, received.sourceSession, 0, ownPort, NCPKT_ACK,
                  static_cast<int32_t>(received.sequence));
    std::memcpy(d.data(), &h, sizeof h);
    StampNetChecksum(d.data(), d.size());
    return d;
}

// Whether a datagram is the challenge a client sends to a place a connect
// request or answer claims: a farewell that asks to be acknowledged.
inline bool IsChallenge(const std::vector<uint8_t>& d) {
    if (d.size() != kNetHeaderSize) return false;
    NetPacketHeader h;
    std::memcpy(&h, d.data(), sizeof h);
    return h.type == (NCPKT_DISCONNECT | NCPKT_ACK_REQUESTED);
}

// Receives on socket until a challenge arrives and acknowledges it from the same
// socket, as any program of the protocol does; false on a time-out.
inline bool AnswerChallengeOn(platform::UdpSocket& socket, uint16_t ownPort, uint32_t timeoutMs = 3000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> d(kNetMaxDatagram);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        uint32_t from = 0;
        uint16_t fromPort = 0;
        int n = socket.ReceiveFrom(d.data(), d.size(), from, fromPort, static_cast<uint32_t>(left.count()));
        if (n < 0) continue;
        std::vector<uint8_t> got(d.begin(), d.begin() + n);
        if (!IsChallenge(got)) continue;
        NetPacketHeader h;
        std::memcpy(&h, got.data(), sizeof h);
        const std::vector<uint8_t> ack = AcknowledgementOf(h, ownPort);
        socket.SendTo(from, h.port, ack.data(), ack.size());
        return true;
    }
}

// Acknowledges every challenge that has reached socket, without waiting for
// more; other datagrams are read and dropped.
inline void AnswerWaitingChallengesOn(platform::UdpSocket& socket, uint16_t ownPort) {
    std::vector<uint8_t> d(kNetMaxDatagram);
    uint32_t from = 0;
    uint16_t fromPort = 0;
    for (int n; (n = socket.ReceiveFrom(d.data(), d.size(), from, fromPort, 0)) >= 0;) {
        const std::vector<uint8_t> got(d.begin(), d.begin() + n);
        if (!IsChallenge(got)) continue;
        NetPacketHeader h;
        std::memcpy(&h, got.data(), sizeof h);
        const std::vector<uint8_t> ack = AcknowledgementOf(h, ownPort);
        socket.SendTo(from, h.port, ack.data(), ack.size());
    }
}

// A peer whose datagrams the test writes itself.
struct RawPeer {
    platform::UdpSocket socket;
    uint16_t port = 0;
    uint32_t sequence = 0;

    // Bound to bindPort, or to a free port with 0.
    explicit RawPeer(uint16_t bindPort = 0) {
        EXPECT_TRUE(socket.Open());
        EXPECT_TRUE(socket.Bind(Loopback(), bindPort));
        port = socket.LocalPort();
    }

    uint32_t NextSequence() { return sequence = NextNetSequence(sequence); }

    std::vector<uint8_t> Make(uint16_t type, int32_t field, const std::vector<uint8_t>& payload, uint32_t message = 0,
                              int32_t source = 0, int32_t dest = 0) {
        std::vector<uint8_t> d(kNetHeaderSize + payload.size());
        NetPacketHeader h;
        InitNetHeader(h, source, dest, message, port, type, field);
        h.sequence = NextSequence();
        std::memcpy(d.data(), &h, sizeof h);
        if (!payload.empty()) std::memcpy(d.data() + kNetHeaderSize, payload.data(), payload.size());
        StampNetChecksum(d.data(), d.size());
        return d;
    }
    void SendTo(uint16_t to, const std::vector<uint8_t>& d) { socket.SendTo(Loopback(), to, d.data(), d.size()); }

    static std::vector<uint8_t> ConnectRecord(const char* handle, uint16_t kind = NET_KIND_COMPUTER,
                                              const char* community = "test", uint32_t flags = 0, int32_t session = 0,
                                              uint16_t port = 0, uint32_t addressOverride = 0,
                                              const char* password = "") {
        NetConnectInfo info;
        std::memset(&info, 0, sizeof info);
        info.kind = kind;
        info.flags = flags;
        info.port = port;
        info.session = session;
        info.addressOverride = addressOverride;
        std::strncpy(info.handle, handle, sizeof info.handle - 1);
        std::strncpy(info.community, community, sizeof info.community - 1);
        std::strncpy(info.password, password, sizeof info.password - 1);
        std::vector<uint8_t> v(sizeof info);
        std::memcpy(v.data(), &info, sizeof info);
        return v;
    }

    // Sends a connect request as session `session`, answers the challenge to its
    // port and waits for the admission.
    // A place this socket has shown already (another session of it) is admitted
    // without a challenge.
    bool Join(Node& n, int32_t session = 0, const char* handle = "raw") {
        const bool shown = HasPlaceAt(n);
        SendTo(n.port(), Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                              ConnectRecord(handle, NET_KIND_COMPUTER, "test", 0, session, port), 0, session));
        return (shown || AnswerChallenge()) && WaitFor(n.queue, NCEV_PEER_JOINED, 3000) != nullptr;
    }
    bool HasPlaceAt(Node& n) const {
        std::vector<NetPeerInfo> peers(CNetClient::kMaxNodes);
        const int count = std::min(n.client.GetPeers(peers.data(), CNetClient::kMaxNodes), CNetClient::kMaxNodes);
        return std::any_of(peers.begin(), peers.begin() + count,
                           [&](const NetPeerInfo& p) { return p.address == Loopback() && p.port == port; });
    }
    // Acknowledges the next challenge that reaches this socket.
    bool AnswerChallenge(uint32_t timeoutMs = 3000) { return AnswerChallengeOn(socket, port, timeoutMs); }
    void AnswerWaitingChallenges() { AnswerWaitingChallengesOn(socket, port); }

    // Receives until a datagram of the type (bits 0-13) arrives; empty on a time-out.
    std::vector<uint8_t> ReceiveOfType(uint16_t type, uint32_t timeoutMs = 3000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            std::vector<uint8_t> d = Receive(static_cast<uint32_t>(left.count()));
            if (d.size() >= kNetHeaderSize) {
                NetPacketHeader h;
                std::memcpy(&h, d.data(), sizeof h);
                if ((h.type & NCPKT_TYPE_MASK) == type) return d;
            }
        }
    }

    // Receives one datagram; empty on a time-out.
    std::vector<uint8_t> Receive(uint32_t timeoutMs = 2000) {
        std::vector<uint8_t> d(kNetMaxDatagram);
        uint32_t a;
        uint16_t p;
        int n = socket.ReceiveFrom(d.data(), d.size(), a, p, timeoutMs);
        if (n < 0) return {};
        d.resize(static_cast<size_t>(n));
        return d;
    }
};
// Sends a datagram the client counts as malformed and waits until it is counted.
// The receive thread takes one sender's datagrams in order, so whatever this
// sender sent before has been handled, and its events are in the owner's queue.
inline void SettleReceive(RawPeer& raw, CNetClient& client, uint16_t port) {
    const uint64_t before = client.GetCounters().badDatagrams;
    raw.SendTo(port, raw.Make(NCPKT_FRAGMENT, 0x00030002, {}, 0xFFF0));
    while (client.GetCounters().badDatagrams == before) std::this_thread::yield();
}

inline NetPacketHeader HeaderOf(const std::vector<uint8_t>& d) {
    NetPacketHeader h;
    std::memcpy(&h, d.data(), sizeof h);
    return h;
}

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

} // namespace nettest
