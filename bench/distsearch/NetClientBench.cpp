// Loopback throughput of the datagram transport: time to deliver one long
// message, and acknowledged small messages per second. One line per figure.
#include "shared/distsearch/NetClient.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Node {
    CQue queue;
    CNetClient client;
    explicit Node(const char16_t* handle) {
        client.SetLocalSession(handle, u"", u"bench", NET_KIND_COMPUTER, 0);
        if (!client.Start(0, &queue, {}, 1, 10)) std::fprintf(stderr, "start failed\n");
    }
    ~Node() {
        client.Stop();
        while (void* p = queue.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
    }
};

NetEvent* WaitFor(CQue& q, int32_t code, uint32_t timeoutMs) {
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        auto* e = static_cast<NetEvent*>(q.Pop(100));
        if (!e) continue;
        if (e->code == code) return e;
        FreeNetEvent(e);
    }
    return nullptr;
}

NetPeerInfo PeerAt(uint16_t port) {
    NetPeerInfo p;
    std::memset(&p, 0, sizeof p);
    p.address = CNetClient::LoopbackAddress();
    p.port = port;
    return p;
}

bool Connect(Node& a, Node& b) {
    ConnectionGroup g;
    g.community = u"bench";
    g.destinations.push_back({u"127.0.0.1", b.client.GetPort(), u""});
    a.client.SetActiveGroup(&g);
    a.client.SendConnectRequests(false);
    NetEvent* joined = WaitFor(b.queue, NCEV_PEER_JOINED, 3000);
    if (!joined) return false;
    b.client.SendConnectAnswer(joined->peer);
    FreeNetEvent(joined);
    NetEvent* connected = WaitFor(a.queue, NCEV_CONNECTED, 3000);
    FreeNetEvent(connected);
    return connected != nullptr;
}

constexpr int32_t kCode = 1027;

void LongMessage(Node& a, Node& b, size_t size, const char* label) {
    std::vector<uint8_t> data(size, 0x5A);
    const int rounds = size > (4u << 20) ? 3 : 10;
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        a.client.Send(0, PeerAt(b.client.GetPort()), kCode, static_cast<int32_t>(size), data.data(), true);
        NetEvent* e = WaitFor(b.queue, kCode, 60000);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!e || e->value != static_cast<int32_t>(size)) {
            std::printf("%s: FAILED\n", label);
            FreeNetEvent(e);
            return;
        }
        FreeNetEvent(e);
        if (ms < best) best = ms;
    }
    std::printf("%s: %.1f ms (%.1f MB/s)\n", label, best, static_cast<double>(size) / (1 << 20) / (best / 1000.0));
}

void SmallMessages(Node& a, Node& b) {
    const int kMessages = 20000;
    const uint8_t payload[64] = {};
    const NetPeerInfo to = PeerAt(b.client.GetPort());
    std::atomic<int> received{0};
    auto start = Clock::now();
    // The receiving owner reads on its own thread, as a real owner does; a queue
    // left unread fills up and the client drops what does not fit.
    std::thread reader([&] {
        while (received.load() < kMessages) {
            auto* e = static_cast<NetEvent*>(b.queue.Pop(5000));
            if (!e) break;
            if (e->code == kCode) received.fetch_add(1);
            FreeNetEvent(e);
        }
    });
    for (int sent = 0; sent < kMessages; ++sent) {
        a.client.Send(0, to, kCode, sizeof payload, payload, true);
    }
    reader.join();
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (received.load() != kMessages) {
        NetClientCounters ca = a.client.GetCounters(), cb = b.client.GetCounters();
        std::printf("small acknowledged messages: FAILED (%d of %d; sender dropped %llu, receiver dropped %llu events, "
                    "%llu duplicates, %llu bad)\n",
                    received.load(), kMessages, static_cast<unsigned long long>(ca.droppedSends),
                    static_cast<unsigned long long>(cb.droppedEvents),
                    static_cast<unsigned long long>(cb.duplicatePackets),
                    static_cast<unsigned long long>(cb.badDatagrams));
        return;
    }
    std::printf("small acknowledged messages (64 bytes): %.0f per second\n", kMessages / s);
}

} // namespace

int main() {
    Node a(u"sender"), b(u"receiver");
    if (!Connect(a, b)) {
        std::printf("connect: FAILED\n");
        return 1;
    }
    LongMessage(a, b, 1u << 20, "deliver 1 MB message");
    LongMessage(a, b, 16u << 20, "deliver 16 MB message");
    SmallMessages(a, b);
    return 0;
}
