#pragma once
// Waiting for one event of a client's owner queue, for tests and benchmarks that
// drive a datagram client: the events are owned by smart pointers and the wait
// ends on the event itself; the bound only keeps a broken build from hanging.
#include "shared/distsearch/NetEventBlock.h"
#include "shared/msgqueue/Que.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace netwait {

struct EventDeleter {
    void operator()(NetEvent* e) const { FreeNetEvent(e); }
};
using EventPtr = std::unique_ptr<NetEvent, EventDeleter>;

// Pops events until one with the code arrives (others are freed and their codes
// kept in skipped); null after timeoutMs (long enough for a loaded machine).
inline EventPtr WaitFor(CQue& q, int32_t code, uint32_t timeoutMs = 30000, std::vector<int32_t>* skipped = nullptr) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return nullptr;
        EventPtr e(static_cast<NetEvent*>(q.Pop(static_cast<uint32_t>(left))));
        if (!e) continue;
        if (e->code == code) return e;
        if (skipped) skipped->push_back(e->code);
    }
}

} // namespace netwait
