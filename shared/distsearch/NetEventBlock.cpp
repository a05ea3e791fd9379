/*
 * Takes zeroed event blocks and gives them back with the data they carry.
 */
#include "shared/distsearch/NetEventBlock.h"

#include "shared/distsearch/NetPeer.h"

#include <cstdlib>

NetEvent* AllocNetEvent() { return static_cast<NetEvent*>(std::calloc(1, sizeof(NetEvent))); }

void FreeNetEvent(NetEvent* event) {
    if (!event) return;
    // The peer goes first, since the pointer to it lies in the data block.
    if (event->code == NCEV_DISCONNECT && event->data) delete static_cast<NetDisconnectData*>(event->data)->peer;
    std::free(event->data);
    std::free(event);
}
