#pragma once
// NetEvent: the block every queue of the distributed search carries, whether the
// datagram client posted it to a route's or the owner's queue or a thread of this
// process sent it to the search master. The receiver owns it. The block and its
// data are taken with std::malloc, so a receiver that recycles blocks may also hand
// them to an allocator that frees with std::free.
#include "shared/msgqueue/NetPeerInfo.h"

#include <cstddef>
#include <cstdint>

struct NetEvent {
    int32_t code;         // NCEV_* or an owner's message code
    NetPeerInfo peer;     // the peer concerned (node id 0)
    int32_t sessionIndex; // for messages: the destination session id
    int32_t value;        // length of the data, or the event's value
    int64_t time;         // seconds since 1970 when posted
    void* data;           // std::malloc block or null
};
static_assert(offsetof(NetEvent, peer) == 4);
static_assert(offsetof(NetEvent, sessionIndex) == 352);
static_assert(offsetof(NetEvent, value) == 356);
static_assert(offsetof(NetEvent, time) == 360);
static_assert(offsetof(NetEvent, data) == 368);
static_assert(sizeof(NetEvent) == 376);
