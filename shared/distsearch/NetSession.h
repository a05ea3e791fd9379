#pragma once
// A local identity under which the program is known on the network. Slot 0 is
// the program itself; other slots are further identities an owner opens.
#include "shared/msgqueue/Que.h"

#include <cstdint>
#include <memory>
#include <string>

using NetSessionRelease = void (*)(uint64_t user);

struct NetSession {
    int32_t ownId = 0;
    int32_t reserved[2] = {};
    uint16_t kind = 0;
    uint32_t flags = 0;
    std::u16string handle; // at most 63 characters
    std::u16string profile;
    std::u16string community;
    // Messages other local sessions send to this one go straight into it.
    std::unique_ptr<CQue> queue;
    uint32_t created = 0; // seconds since 1970
    int32_t serial = 0;
    NetSessionRelease release = nullptr;
    uint64_t user = 0;
};
