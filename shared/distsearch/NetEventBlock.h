#pragma once
// Taking and releasing the NetEvent blocks the datagram client posts. The receiver
// releases every event with FreeNetEvent, which also destroys what an
// NCEV_DISCONNECT carries.
#include "shared/distsearch/NetPacket.h"
#include "shared/msgqueue/NetEvent.h"

#include <cstdint>

class CNetPeer;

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
