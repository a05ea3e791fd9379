#pragma once
// CNetPeer: the transport's record of one connected peer. The client creates one
// per admitted peer (CNetClient::CreatePeer, which a program may override to make
// a richer peer object) and owns it while the peer is in its list; a removed peer
// travels to the owner inside NCEV_DISCONNECT and is destroyed there. Every field
// is guarded by the client's peer-list lock.
#include "shared/distsearch/NetPacket.h"
#include "shared/msgqueue/Que.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct NetSendItem;

// One datagram waiting on a peer's send queue, or in flight.
struct NetPacketBuffer {
    uint32_t address;
    uint16_t port;
    int32_t length;                      // 32 .. 16,416
    int32_t acknowledged;                // 1: sent with NCPKT_ACK_REQUESTED and kept until acknowledged
    std::unique_ptr<uint8_t[]> datagram; // length bytes
};

// Reassembly of one long message, keyed by its message number.
struct NetFragmentEntry {
    int32_t messageNumber = 0;
    int32_t code = 0;          // 0 until the message's first packet has arrived
    int32_t totalLength = 0;   // from the first packet
    int32_t fragmentCount = 0; // 0 until a packet of the message has arrived
    int32_t receivedCount = 0;
    int32_t lastFragmentSize = 0; // payload of the last packet, once it has arrived
    uint8_t* buffer = nullptr;    // std::malloc; grows as packets arrive
    size_t capacity = 0;
    size_t arrivedBytes = 0;    // payload bytes of the packets that arrived
    uint32_t lastTick = 0;      // tick count (ms) when a packet last arrived
    std::vector<bool> received; // per packet, so a repeated one is not counted twice

    // Room is made for what arrived plus at most this much: a length a sender
    // announces reserves nothing it has not yet sent.
    static constexpr size_t kReserveStep = size_t{1} << 20;

    NetFragmentEntry() = default;
    NetFragmentEntry(const NetFragmentEntry&) = delete;
    NetFragmentEntry& operator=(const NetFragmentEntry&) = delete;
    ~NetFragmentEntry();
    // Makes room for size bytes, growing by at most kReserveStep beyond it, to a
    // capacity of at most limit; false when size lies more than kReserveStep past
    // what arrived, exceeds limit, or memory is exhausted.
    bool Reserve(size_t size, size_t limit);
};

// What identifies an acknowledged packet apart from its sequence number, so that
// a retransmission (new sequence number, same packet) is recognised.
struct NetPacketKey {
    bool valid = false;
    int32_t sourceSession = 0;
    int32_t destSession = 0;
    uint32_t messageNumber = 0;
    uint16_t type = 0;
    int32_t lengthOrValue = 0;
    int32_t length = 0;
    uint16_t contentSum = 0; // checksum without the sequence number's bytes
    bool operator==(const NetPacketKey&) const = default;
};

class CNetPeer {
public:
    static constexpr int kMaxFragmentEntries = 128;

    CNetPeer() = default;
    CNetPeer(const CNetPeer&) = delete;
    CNetPeer& operator=(const CNetPeer&) = delete;
    // Frees the fragment entries, the outstanding packet and every queued packet.
    virtual ~CNetPeer();

    // The entry for messageNumber, or a new empty one; null at 128 entries.
    NetFragmentEntry* FindOrAddFragment(int32_t messageNumber);
    // Removes the entry; returns the bytes it had reserved (taken off pendingBytes).
    size_t RemoveFragment(NetFragmentEntry* entry);
    // Fills out from the peer's fields with the given node id.
    void GetPeerInfo(int32_t nodeId, NetPeerInfo& out) const;
    // Frees the outstanding packet and every queued one.
    void DropPackets();

    uint32_t address = 0; // network order
    uint16_t port = 0;    // its receive port, as its connect record announced it
    // The UDP port its datagrams really come from (its send socket). Datagrams
    // claiming this peer from any other port are someone else's and are dropped.
    uint16_t sourcePort = 0;
    int32_t remoteSession = 0;
    uint16_t kind = 0;
    uint16_t flags = 0;
    char16_t handle[32] = {};
    char16_t profile[64] = {};
    char16_t community[32] = {};
    char16_t hostHandle[32] = {};
    uint32_t connectTime = 0;
    uint32_t lastReceiveTime = 0;
    int32_t lastSequence = 0;
    NetPacketKey lastAckedPacket;

    std::vector<std::unique_ptr<NetFragmentEntry>> fragments;
    CQue sendQueue; // NetPacketBuffer*
    // Messages waiting for room on sendQueue, in order; a fast sender is slowed
    // to the pace of the acknowledgements instead of losing messages.
    std::deque<NetSendItem*> deferred;
    NetPacketBuffer* outstanding = nullptr;
    int32_t tickCount = 0;
    int32_t retryCount = 0;
    bool closing = false; // a close signal is on its way; send nothing more
    // A peer that asked to join stays unconfirmed until it acknowledges a packet
    // of ours: only that shows it receives at the address its datagrams claim.
    bool confirmed = true;
    uint32_t joinTick = 0;   // tick count (ms) when it joined
    bool joinPosted = false; // its join reached the owner's queue
    // Tick count (ms) when the first packet of ours awaiting its acknowledgement
    // went out: its time to confirm runs from there, however long our owner took
    // to answer its request.
    bool awaitingConfirmation = false;
    uint32_t confirmationTick = 0;
    // Bytes held by its unfinished messages (reassembly buffers).
    size_t pendingBytes = 0;
};
