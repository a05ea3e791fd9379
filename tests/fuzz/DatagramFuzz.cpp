// Received datagrams: the transport's receive path from the checksum on, with
// connect requests, acknowledgements, status, data and fragments, against one
// running client. The input is a series of records (FuzzSupport.h); the first
// byte of each says who sent it, the rest is the datagram. Nothing the client
// sends leaves this process: every datagram not addressed to itself is dropped.
#include "FuzzEntry.h"
#include "FuzzSupport.h"

#include "platform/net/DatagramHook.h"
#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/NetEventBlock.h"
#include "shared/distsearch/NetPacket.h"
#include "shared/msgqueue/Que.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

struct NetClientDatagramFeed {
    static void Feed(CNetClient& client, uint8_t* datagram, int length, uint32_t address, uint16_t port) {
        client.HandleDatagram(datagram, length, address, port);
    }
};

namespace {

struct Harness {
    CQue queue;
    CNetClient client;
    std::atomic<uint16_t> ownPort{0};
    Harness() {
        const uint32_t loopback = CNetClient::LoopbackAddress();
        platform::SetDatagramSendHook([this, loopback](uint32_t address, uint16_t port, const uint8_t*, size_t) {
            return address == loopback && port == ownPort ? 1 : 0;
        });
        client.SetTickMs(10);
        client.SetLocalSession(u"fuzz", u"profile", u"fuzz", NET_KIND_COMPUTER, 0);
        if (client.Start(0, &queue, {}, 1, 1) != 1) std::abort();
        ownPort = client.GetPort();
    }
    void Drain() {
        while (void* p = queue.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
    }
};

Harness& TheHarness() {
    static Harness* harness = new Harness; // lives until the process ends
    return *harness;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheHarness();
    // The client's threads would otherwise go on sending while the process exits.
    std::atexit([] { TheHarness().client.Stop(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = TheHarness();
    std::vector<uint8_t> buffer(kNetMaxDatagram);
    for (std::string_view record : fuzz::SplitRecords(data, size)) {
        if (record.empty()) continue;
        const uint8_t how = static_cast<uint8_t>(record[0]);
        record.remove_prefix(1);
        if (record.size() < static_cast<size_t>(kNetHeaderSize) || record.size() > buffer.size()) continue;
        std::memcpy(buffer.data(), record.data(), record.size());
        const int length = static_cast<int>(record.size());
        // Mostly a correct checksum, so that the fuzzer gets past it.
        if (!(how & 1)) StampNetChecksum(buffer.data(), record.size());
        uint32_t address = 0x0200000A; // 10.0.0.2 in network order
        uint16_t port = 47000;
        if (how & 2) {
            address = CNetClient::LoopbackAddress();
            port = static_cast<uint16_t>(how >> 2);
        }
        NetClientDatagramFeed::Feed(h.client, buffer.data(), length, address, port);
    }
    h.client.DropAllPeers();
    h.Drain();
    return 0;
}
