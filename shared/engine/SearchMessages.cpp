/*
 * Carries requests from the engine to the search master's queue and waits until they are done.
 * AbortLocalSearches and ReleaseLocalCache build a zeroed request that points to a reply queue on
 * their own stack, and PushAndWaitForAck pushes it and blocks for the answer. Ownership of the
 * request passes to the master with the push.
 */
#include "shared/engine/SearchMessages.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "shared/msgqueue/Que.h"

namespace {

std::atomic<CQue*> g_masterQueue{nullptr};

// Pushes a request whose reply queue is `reply` and waits for the master's answer.
// Anything but the acknowledgement value is a message block and is freed.
void PushAndWaitForAck(CQue& master, CQue& reply, int32_t code, void* data, int32_t size) {
    NetEvent* event = MakeQueueMessage(code, data, size);
    if (!event) {
        // The caller has handed over data, so it must be freed here when no event can carry it.
        std::free(data);
        return;
    }
    master.Push(event);
    // The wait has no time limit because the request points to a queue on the caller's stack,
    // which must outlive the master's use of it.
    void* answer = reply.Pop(CQue::kWaitForever);
    if (answer && answer != SearchMasterAck()) FreeQueueMessage(static_cast<NetEvent*>(answer));
}

} // namespace

// The release store pairs with the acquire load below, so a thread that sees the pointer also sees
// what was written before it was bound.
void SetSearchMasterQueue(CQue* queue) { g_masterQueue.store(queue, std::memory_order_release); }

CQue* GetSearchMasterQueue() { return g_masterQueue.load(std::memory_order_acquire); }

NetEvent* MakeQueueMessage(int32_t code, void* data, int32_t value) {
    auto* event = static_cast<NetEvent*>(std::calloc(1, sizeof(NetEvent)));
    if (!event) return nullptr;
    event->code = code;
    event->data = data;
    event->value = value;
    return event;
}

void FreeQueueMessage(NetEvent* event) {
    if (!event) return;
    std::free(event->data);
    std::free(event);
}

void AbortLocalSearches() {
    CQue* master = GetSearchMasterQueue();
    if (!master) return;
    CQue reply;
    auto* request = static_cast<AbortSearchRequest*>(std::calloc(1, sizeof(AbortSearchRequest)));
    if (!request) return;
    request->reply = &reply;
    PushAndWaitForAck(*master, reply, SMREQ_ABORT_SEARCH, request, static_cast<int32_t>(sizeof(*request)));
}

void ReleaseLocalCache() {
    CQue* master = GetSearchMasterQueue();
    if (!master) return;
    CQue reply;
    auto* request = static_cast<ReleaseCacheRequest*>(std::calloc(1, sizeof(ReleaseCacheRequest)));
    if (!request) return;
    request->ownerId = 0;
    request->reply = &reply;
    PushAndWaitForAck(*master, reply, SMREQ_RELEASE_CACHE, request, static_cast<int32_t>(sizeof(*request)));
}
