#pragma once
// NetPeerInfo: who a message came from or goes to. It travels inside NetEvent
// blocks, the search records and the worker service's shared-memory block, so its
// layout is fixed field by field.
#include <cstddef>
#include <cstdint>

struct NetPeerInfo {
    uint32_t address; // 0 = a local session of this program
    uint16_t port;
    uint16_t zero;
    int32_t remoteSession;
    uint16_t kind;
    uint16_t flags;
    char16_t handle[32];
    char16_t profile[32];
    char16_t reserved[32];
    char16_t community[32];
    char16_t hostHandle[32];
    uint32_t connectTime;
    uint32_t lastTime;
    int32_t nodeId;
};

static_assert(sizeof(NetPeerInfo) == 348 && alignof(NetPeerInfo) == 4);
static_assert(offsetof(NetPeerInfo, port) == 4);
static_assert(offsetof(NetPeerInfo, remoteSession) == 8);
static_assert(offsetof(NetPeerInfo, kind) == 12);
static_assert(offsetof(NetPeerInfo, flags) == 14);
static_assert(offsetof(NetPeerInfo, handle) == 16);
static_assert(offsetof(NetPeerInfo, profile) == 80);
static_assert(offsetof(NetPeerInfo, reserved) == 144);
static_assert(offsetof(NetPeerInfo, community) == 208);
static_assert(offsetof(NetPeerInfo, hostHandle) == 272);
static_assert(offsetof(NetPeerInfo, connectTime) == 336);
static_assert(offsetof(NetPeerInfo, lastTime) == 340);
static_assert(offsetof(NetPeerInfo, nodeId) == 344);
