// Adding lines to book 0, and the structure survey that a new node starts.
#include <algorithm>
#include <condition_variable>
#include <thread>
#include <vector>

#include "game/book/BookInternal.h"
#include "platform/base/Thread.h"

using namespace book;

namespace book {

namespace {

std::condition_variable g_workerDone;
// Threads computing now, over top-level jobs, handed-out children and surveys. Read and changed
// under g_workerMutex, and compared with the worker limit before more work is started.
int g_running = 0;

} // namespace

void ApplyWorkerPriority() {
    platform::SetThreadPriorityIndex(platform::CurrentThreadId(), g_BookOptions.workerPriority);
}

WorkerThreads* g_workerThreads = nullptr;

WorkerThreads::WorkerThreads() { g_workerThreads = this; }

// Queued tasks still run before the pool ends, since a worker leaves only once the queue is empty.
// The joins happen outside the lock because workers need mutex_ to wake and finish.
WorkerThreads::~WorkerThreads() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    g_workerThreads = nullptr;
}

// Wakes a waiting worker if there is one for each queued task, else adds a thread. The queue
// length matters because idle_ falls only when a woken worker gets the lock back: with idle_ at 2,
// a third queued task gets a new thread.
void WorkerThreads::Start(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ >= static_cast<int>(tasks_.size())) {
        wake_.notify_one();
        return;
    }
    threads_.emplace_back([this] {
        ApplyWorkerPriority();
        std::unique_lock<std::mutex> workerLock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(workerLock, [this] { return closing_ || !tasks_.empty(); });
            --idle_;
            if (tasks_.empty()) return;
            std::function<void()> next = std::move(tasks_.front());
            tasks_.pop_front();
            // The lock is released while the task runs, so the task can itself call Start and
            // other workers can take from the queue.
            workerLock.unlock();
            next();
            workerLock.lock();
        }
    });
}

// Hands children to workers while g_running is below the limit and runs the others on the calling
// thread, so a reached limit never blocks the loop. The caller must already be counted in
// g_running, as under RunAsRunner, because the wait below gives up one place. With a limit of 4
// and only the caller counted, children 0 to 2 go out and child 3 runs here if none has finished
// by then.
void RunChildrenInParallel(int count, int* stop, const std::function<void(int)>& fn) {
    const int limit = g_BookOptions.workerCount;
    int pending = 0;                  // children handed out and not finished, under g_workerMutex
    std::condition_variable finished; // only this call's children wake it
    std::vector<std::thread> own;
    for (int i = 0; i < count; ++i) {
        // The stop flag only keeps further children from starting; those handed out are still
        // waited for.
        if (stop && std::atomic_ref<int>(*stop).load(std::memory_order_relaxed)) break;
        bool handOut = false;
        {
            std::lock_guard<std::mutex> lock(g_workerMutex);
            if (g_running < limit) {
                ++g_running;
                ++pending;
                handOut = true;
            }
        }
        if (!handOut) {
            fn(i);
            continue;
        }
        // The references stay valid because this frame does not return until pending is 0. Only i
        // is copied, as the loop changes it.
        auto work = [i, &fn, &pending, &finished] {
            fn(i);
            // Notified under the lock: the waiting frame cannot end before this returns.
            std::lock_guard<std::mutex> lock(g_workerMutex);
            --g_running;
            if (--pending == 0) finished.notify_one();
        };
        if (g_workerThreads) {
            g_workerThreads->Start(work);
        } else {
            own.emplace_back([work] {
                ApplyWorkerPriority();
                work();
            });
        }
    }
    // This thread only waits now: its place goes to the workers meanwhile.
    {
        std::unique_lock<std::mutex> lock(g_workerMutex);
        --g_running;
        finished.wait(lock, [&] { return pending == 0; });
        ++g_running;
    }
    for (std::thread& t : own) t.join();
}

// Running count of a top-level job: the calling thread counts as one runner while
// it computes.
class RunnerScope {
public:
    RunnerScope() {
        std::lock_guard<std::mutex> lock(g_workerMutex);
        ++g_running;
    }
    ~RunnerScope() {
        std::lock_guard<std::mutex> lock(g_workerMutex);
        --g_running;
        g_workerDone.notify_all();
    }
};

// Does not wait for a free place, so a top-level job starts even when the limit is reached.
void RunAsRunner(const std::function<void()>& fn) {
    RunnerScope scope;
    fn();
}

namespace {

// Follows only children whose move square lies in map, so branches that used another square are
// dropped early. Colours are not compared.
void SurveyWalk(uint32_t id, int depth, int target, uint64_t map) {
    uint32_t kids[64];
    BookNode* p = Node(0, id);
    if (!p) return;
    if (depth == target) {
        OrFlags(p, kBookTranspositionMark);
        return;
    }
    const int k = Children(0, p, kids);
    for (int i = 0; i < k; ++i) {
        const BookNode* c = Node(0, kids[i]);
        if (c && (map >> (LoadMove(c) & kBookMoveSquare) & 1)) SurveyWalk(kids[i], depth + 1, target, map);
    }
}

// Marks the nodes two levels above every position that the new node's discs could
// also be reached from, under the four symmetries; waits for all of them.
void SurveyNewNode(uint32_t node, int depth) {
    // The root has depth 0, so a node at depth 1 has nothing two levels above it. Depth 2 marks
    // the root itself, and depth 5 marks nodes at depth 3.
    if (depth < 2) return;
    uint64_t occ = kCentreMask;
    uint8_t line[64];
    const int k = NodeLine(0, node, line);
    for (int i = 0; i < k; ++i) occ |= 1ull << (line[i] & kBookMoveSquare);
    const uint32_t root = g_books[0].root;
    const int limit = std::max(1, g_BookOptions.workerCount);
    if (g_BookOptions.workerCount <= 0) {
        for (int s = 0; s < 4; ++s) SurveyWalk(root, 0, depth - 2, MapBitboard(s, occ));
        return;
    }
    std::vector<std::thread> workers;
    for (int s = 0; s < 4; ++s) {
        {
            std::unique_lock<std::mutex> lock(g_workerMutex);
            g_workerDone.wait(lock, [&] { return g_running < limit; });
            ++g_running;
        }
        const uint64_t map = MapBitboard(s, occ);
        workers.emplace_back([root, depth, map] {
            ApplyWorkerPriority();
            SurveyWalk(root, 0, depth - 2, map);
            std::lock_guard<std::mutex> lock(g_workerMutex);
            --g_running;
            g_workerDone.notify_all();
        });
    }
    for (std::thread& t : workers) t.join();
}

} // namespace

} // namespace book

// Walks the line from the root, following positions already stored and adding a node for each one
// that is not. Returns 1 if a node was added or a differing value was met at a transposition,
// otherwise 0. On a failed add g_BookFullError is -1, and nodes added before it stay in the book.
int AddBookLine(int /*book*/, int value, const uint8_t* moves, int evaluate) {
    WriteGuard guard(0);
    Book& b = g_books[0];
    g_BookFullError = 0;
    // Without the index no stored position could be found again, and every line
    // would be stored anew: in the memory-saving mode the book takes no lines.
    if (!b.buckets) {
        g_BookFullError = -1;
        return 0;
    }
    uint8_t line[65];
    NormalizeOpeningMoves(moves, line);
    line[64] = kMoveListEnd;
    uint64_t black = kStartBlack, white = kStartWhite;
    int side = COLOR_BLACK;
    uint32_t current = b.root;
    int symmetry = 0;
    int result = 0;
    const int limit = std::min(g_BookLineLimit, 64);
    for (int i = 0; i < limit && line[i] != kMoveListEnd; ++i) {
        const uint8_t m = line[i];
        const int sq = m & kBookMoveSquare;
        const int mover = side == 0 ? COLOR_BLACK : side;
        if (!((black | white) >> sq & 1)) {
            uint64_t& own = mover == COLOR_BLACK ? black : white;
            uint64_t& other = mover == COLOR_BLACK ? white : black;
            const uint64_t flips = FlipFunctions[sq](own, other);
            own |= flips;
            other &= ~flips;
        }
        side = NextSide(mover, black, white);
        const int lastMover = (m & kBookMoveBlack) ? COLOR_BLACK : COLOR_WHITE;
        uint8_t found = 0;
        const uint32_t f = LookupBookPosition(0, black, white, lastMover, &found);
        BookNode* cur = Node(0, current);
        if (f) {
            BookNode* fp = Node(0, f);
            if (g_BookOptions.autoEvaluatedMark) StoreMove(fp, LoadMove(fp) | kBookMoveEvaluated);
            // The stored position hangs under another parent, so this line reaches it by
            // transposition: the current node is marked and no second node is made.
            if (fp->parent != current) {
                OrFlags(cur, kBookTranspositionMark);
                if (LoadValue(cur) != LoadValue(fp)) result = 1;
            }
            // From here the walk is in the stored node's orientation. The value is kept after new
            // nodes are added too, so the moves below them are turned the same way.
            symmetry = found;
            current = f;
            continue;
        }
        uint8_t move;
        uint64_t keyBlack = black, keyWhite = white;
        if (i == 0 || symmetry == 0) {
            move = static_cast<uint8_t>(i == 0 ? m : (sq | (m & kBookMoveBlack)));
        } else {
            move = static_cast<uint8_t>(MapSquare(symmetry, sq) | (m & kBookMoveBlack));
            keyBlack = MapBitboard(symmetry, black);
            keyWhite = MapBitboard(symmetry, white);
        }
        const uint32_t id = AddBookChild(current);
        if (id == 0) {
            g_BookFullError = -1;
            return 0;
        }
        BookNode* np = Node(0, id);
        StoreMove(np, static_cast<uint8_t>(move | (g_BookOptions.autoEvaluatedMark ? kBookMoveEvaluated : 0)));
        StoreValue(np, static_cast<int16_t>(value));
        PushOnIndex(id, keyBlack, keyWhite);
        const int64_t nodes = static_cast<int64_t>(b.internalCount) + b.leafCount;
        // Equality, not a range, so the index is rebuilt on the insertion that reaches the mark
        // and not on each later one.
        if (nodes == kMediumIndexNodes)
            BuildPositionIndex(0, kBucketsMedium);
        else if (nodes == kLargeIndexNodes)
            BuildPositionIndex(0, kBucketsLarge);
        result = 1;
        if (evaluate) {
            // With evaluatedLeafCut on, only multiples of 500 pass: 1500 does, 1250 does not. With
            // it off every value passes.
            const bool exactOrUncut = !g_BookOptions.evaluatedLeafCut || value % 500 == 0;
            if (g_BookOptions.survey && exactOrUncut) SurveyNewNode(id, i + 1);
            if (exactOrUncut) OrFlags(np, kBookTranspositionMark);
        }
        current = id;
    }
    return result;
}

// Writes each move to dst with the colour found by the replay; bit 7 of src is dropped. Fails on a
// square of 64 or more, an occupied square, a move that flips nothing, or a move when no side is
// left to play. dst needs room for kMaxMoves entries and the end mark, and gets no end mark on
// failure.
bool ReplayAndColourMoves(const uint8_t* src, uint8_t* dst) {
    uint64_t black = kStartBlack, white = kStartWhite;
    int side = COLOR_BLACK;
    int i = 0;
    for (; src[i] != kMoveListEnd; ++i) {
        if (i >= kMaxMoves || side == 0) return false;
        const int sq = src[i] & 0x7F;
        if (sq >= 64) return false;
        dst[i] = static_cast<uint8_t>(sq | (side == COLOR_BLACK ? kBookMoveBlack : 0));
        uint64_t& own = side == COLOR_BLACK ? black : white;
        uint64_t& other = side == COLOR_BLACK ? white : black;
        if ((black | white) >> sq & 1) return false;
        const uint64_t flips = FlipFunctions[sq](own, other);
        if (flips == 0) return false;
        own |= flips;
        other &= ~flips;
        side = NextSide(side, black, white);
    }
    dst[i] = kMoveListEnd;
    return true;
}
