#pragma once
// NetEvent: the block the datagram client posts to a route's or the owner's
// queue. The receiver owns it and releases it with FreeNetEvent. The block and its
// data are taken with std::malloc, so a receiver that recycles blocks may also
// hand them to an allocator that frees with std::free.
#include "shared/distsearch/NetPacket.h"

#include <cstddef>
#include <cstdint>

class CNetPeer;

struct NetEvent {
    int32_t code;          // NCEV_* or an owner's message code
    NetPeerInfo peer;      // the peer concerned (node id 0)
    int32_t sessionIndex;  // for messages: the destination session id
    int32_t value;         // length of the data, or the event's value
    int64_t time;          // seconds since 1970 when posted
    void* data;            // std::malloc block or null
};
static_assert(offsetof(NetEvent, peer) == 4);
static_assert(offsetof(NetEvent, sessionIndex) == 352);
static_assert(offsetof(NetEvent, value) == 356);
static_assert(offsetof(NetEvent, time) == 360);
static_assert(offsetof(NetEvent, data) == 368);
static_assert(sizeof(NetEvent) == 376);

// Data of NCEV_DISCONNECT: the removed peer, which the receiver destroys, and the
// node slot it had.
struct NetDisconnectData {
    CNetPeer* peer;
    int32_t nodeSlot;
    int32_t unused;
};
static_assert(sizeof(NetDisconnectData) == 16);

// A zeroed event block; null when memory is exhausted.
NetEvent* AllocNetEvent();
// Frees the event, its data and, for NCEV_DISCONNECT, the removed peer.
void FreeNetEvent(NetEvent* event);
