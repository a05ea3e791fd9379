#include "shared/msgqueue/MsgBlockPool.h"

#include "shared/msgqueue/Que.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// Sizes are only ever appended, under the lock, and each entry is complete before
// the count is published, so readers scan without the lock. The registry lives for
// the whole process (never destroyed), so blocks cached at exit stay reachable.
struct Registry {
    std::mutex lock;
    std::atomic<int> count{0};
    size_t sizes[kMsgPoolMaxSizes] = {};
    CQue* queues[kMsgPoolMaxSizes] = {};
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

CQue* FindQueue(Registry& r, size_t size) {
    const int n = r.count.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (r.sizes[i] == size) return r.queues[i];
    return nullptr;
}

void Register(Registry& r, size_t size) {
    std::lock_guard guard(r.lock);
    if (FindQueue(r, size)) return;
    const int n = r.count.load(std::memory_order_relaxed);
    // A full registry leaves further sizes to the heap alone.
    if (n >= kMsgPoolMaxSizes) return;
    r.sizes[n] = size;
    r.queues[n] = new CQue;
    r.count.store(n + 1, std::memory_order_release);
}

} // namespace

void* AllocMsgBlock(size_t size) {
    Registry& r = TheRegistry();
    if (CQue* q = FindQueue(r, size)) {
        if (void* block = q->Pop(0)) return block;
    } else {
        Register(r, size);
    }
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void FreeMsgBlock(void* block, size_t size) {
    if (!block) return;
    CQue* q = FindQueue(TheRegistry(), size);
    if (q && q->GetCount() < kMsgPoolMaxFreePerSize && q->TryPush(block)) return;
    std::free(block);
}

int MsgBlockPoolFreeCount(size_t size) {
    CQue* q = FindQueue(TheRegistry(), size);
    return q ? q->GetCount() : -1;
}

int MsgBlockPoolSizeCount() { return TheRegistry().count.load(std::memory_order_acquire); }
