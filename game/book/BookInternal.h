#pragma once
// The book's own shared state and node helpers. Not for other folders.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "game/book/PagePool.h"
#include "game/book/ReversiBook.h"
#include "platform/base/Thread.h"
#include "shared/datafile/BlockPool.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"

namespace book {

constexpr int32_t kNodesPerChunk = 65536;
constexpr int32_t kMaxNodeChunks = 15258;
constexpr int32_t kBookMaxDepth = 60;
constexpr int kCentreSquares[4] = {27, 28, 35, 36};
constexpr uint64_t kCentreMask = (1ull << 27) | (1ull << 28) | (1ull << 35) | (1ull << 36);

struct Book {
    CBlockPool nodes;
    CPagePool children;
    uint32_t root = 0;
    uint32_t bucketCount = 0;
    std::unique_ptr<int32_t[]> buckets;
    int32_t internalCount = 0;
    int32_t leafCount = 0;
    BookInfo info{};
    std::shared_mutex lock;
};

extern Book g_books[2];
extern std::mutex g_workerMutex; // the workers' running count
extern std::atomic<int32_t> g_progressPhase, g_progressTotal, g_progressDone;

// Exclusive lock of a book that the same thread may take again (an editing operation
// that calls another one).
class WriteGuard {
public:
    explicit WriteGuard(int n);
    ~WriteGuard();
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    int n_;
    bool owner_;
};

inline BookNode* Node(int n, uint32_t id) { return static_cast<BookNode*>(g_books[n].nodes.HandleToPointer(id)); }

// Flags and values are written by the survey and propagation workers while others
// read them, so every access is a relaxed atomic (the value byte by byte: the node is
// packed and its value is not aligned).
inline uint8_t LoadFlags(const BookNode* p) {
    return std::atomic_ref<uint8_t>(const_cast<BookNode*>(p)->flags).load(std::memory_order_relaxed);
}
inline void StoreFlags(BookNode* p, uint8_t v) {
    std::atomic_ref<uint8_t>(p->flags).store(v, std::memory_order_relaxed);
}
inline void OrFlags(BookNode* p, uint8_t v) {
    std::atomic_ref<uint8_t>(p->flags).fetch_or(v, std::memory_order_relaxed);
}
inline void AndFlags(BookNode* p, uint8_t v) {
    std::atomic_ref<uint8_t>(p->flags).fetch_and(v, std::memory_order_relaxed);
}
inline uint8_t LoadMove(const BookNode* p) {
    return std::atomic_ref<uint8_t>(const_cast<BookNode*>(p)->move).load(std::memory_order_relaxed);
}
inline void StoreMove(BookNode* p, uint8_t v) { std::atomic_ref<uint8_t>(p->move).store(v, std::memory_order_relaxed); }
inline int16_t LoadValue(const BookNode* p) {
    uint8_t* b = reinterpret_cast<uint8_t*>(const_cast<BookNode*>(p)) + offsetof(BookNode, value);
    const uint8_t lo = std::atomic_ref<uint8_t>(b[0]).load(std::memory_order_relaxed);
    const uint8_t hi = std::atomic_ref<uint8_t>(b[1]).load(std::memory_order_relaxed);
    return static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8));
}
inline void StoreValue(BookNode* p, int16_t v) {
    uint8_t* b = reinterpret_cast<uint8_t*>(p) + offsetof(BookNode, value);
    const uint16_t u = static_cast<uint16_t>(v);
    std::atomic_ref<uint8_t>(b[0]).store(static_cast<uint8_t>(u), std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(b[1]).store(static_cast<uint8_t>(u >> 8), std::memory_order_relaxed);
}
inline uint32_t LoadChildLink(const BookNode* p) {
    uint32_t v;
    std::memcpy(&v, &p->child, 4);
    return v;
}

// Child ids in stored order (out holds 64); returns their count.
int Children(int n, const BookNode* p, uint32_t* out);

inline uint8_t CheckByte(uint64_t black) {
    uint32_t s = 0;
    for (int i = 0; i < 8; ++i) s += static_cast<uint8_t>(black >> (8 * i));
    return static_cast<uint8_t>(s);
}
inline uint32_t BucketOf(uint64_t black, uint64_t white, uint32_t count) {
    return (static_cast<uint32_t>(black) + static_cast<uint32_t>(white >> 32)) % count;
}

// Plays a move on bitboards; the mover also gets the square when nothing turns over
// (what a stored path means, legal or not).
inline void PlayOn(int square, uint64_t& mover, uint64_t& other) {
    const uint64_t flips = FlipFunctions[square](mover, other);
    mover |= flips | (1ull << square);
    other &= ~flips;
}

// Side to move after `mover` moved: the opponent when it has a legal move, else the
// mover when it has one, else 0.
inline int NextSide(int mover, uint64_t black, uint64_t white) {
    const int opp = OpponentColour(mover);
    const uint64_t o = opp == COLOR_BLACK ? black : white, m = opp == COLOR_BLACK ? white : black;
    if (LegalMoves(o, m)) return opp;
    if (LegalMoves(m, o)) return mover;
    return 0;
}

// Line of a node from the root: move bytes with bit 6 cleared into out (at least 64
// bytes), ended by 255; returns the move count. Stops at 63 moves on a damaged chain.
int NodeLine(int n, uint32_t node, uint8_t* out);
// Position of a node from its path, and the side to move there (opponent of the last
// mover, the same when the opponent must pass, 0 when nobody can move; black at the
// root).
void NodePosition(int n, uint32_t node, uint64_t& black, uint64_t& white, int& sideToMove);
// Adds a new node to book 0's index under its key.
void PushOnIndex(uint32_t id, uint64_t black, uint64_t white);
// Takes a child out of its parent's list (book 0); the parent's count falls by one.
void DetachFromParent(uint32_t node);

// Runs fn(i) for each child: on a worker while fewer than the configured workers
// run (a soft limit: the count is read before it is raised), else on this thread;
// returns when all are done. Stops handing out children once *stop is set.
void RunChildrenInParallel(int count, int* stop, const std::function<void(int)>& fn);

// Threads that the workers of one long job run on, reused from child to child
// instead of one thread per handed-out child. While an instance exists,
// RunChildrenInParallel starts its workers here.
class WorkerThreads {
public:
    WorkerThreads();
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    void Start(std::function<void()> task);

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    int idle_ = 0;
    bool closing_ = false;
};

} // namespace book

namespace book {
// Runs fn with the calling thread counted among the running workers.
void RunAsRunner(const std::function<void()>& fn);
// Gives the calling thread the level of the book's worker threads (the options'
// worker priority, one of seven levels from idle to time-critical).
void ApplyWorkerPriority();
} // namespace book

namespace book {
// Legal moves of `side` in ascending square order into out (64 bytes); their count.
inline int SideMoves(int side, uint64_t black, uint64_t white, uint8_t* out) {
    const uint64_t own = side == COLOR_BLACK ? black : white, other = side == COLOR_BLACK ? white : black;
    return GetMoveList(out, &own, &other);
}
// The node of the position after `side` plays square, or 0.
inline uint32_t LookupAfterMove(int n, uint64_t black, uint64_t white, int side, int square) {
    if (side == COLOR_BLACK)
        PlayOn(square, black, white);
    else
        PlayOn(square, white, black);
    return LookupBookPosition(n, black, white, side, nullptr);
}
} // namespace book
