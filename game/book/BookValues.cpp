// Value propagation (minimax from the leaves, transpositions included) and the
// structure survey that finds the transpositions. Book 0 only.
#include <algorithm>
#include <bit>
#include <thread>
#include <vector>

#include "game/book/BookInternal.h"

using namespace book;

namespace {

constexpr int kParallelPropagationDepth = 5; // children in parallel above this depth
constexpr int kParallelSurveyDepth = 4;      // ... and at or above this one

bool Stopped(int* stop) { return stop && std::atomic_ref<int>(*stop).load(std::memory_order_relaxed) != 0; }

void Done() { g_progressDone.fetch_add(1, std::memory_order_relaxed); }

int16_t Propagate(uint32_t id, int depth, int* stop) {
    BookNode* p = Node(0, id);
    if (!p) return 0;
    uint8_t flags = LoadFlags(p);
    if (flags & kBookVisitMark) return LoadValue(p);
    if (Stopped(stop)) return 0;
    // Every move adds a disc, so a path longer than the board is a damaged tree.
    if (depth > 64) return LoadValue(p);
    uint32_t kids[64];
    const int k = Children(0, p, kids);
    if (flags & kBookTranspositionMark) {
        uint64_t black, white;
        int side;
        NodePosition(0, id, black, white, side);
        if (side == 0) return LoadValue(p);
        uint8_t legal[64];
        const int nm = SideMoves(side, black, white, legal);
        int best = -32500, worst = 32500;
        bool any = false, transposition = false;
        for (int m = 0; m < nm; ++m) {
            uint32_t target = 0;
            for (int c = 0; c < k; ++c) {
                const BookNode* cp = Node(0, kids[c]);
                if (cp && (LoadMove(cp) & kBookMoveSquare) == legal[m]) {
                    target = kids[c];
                    break;
                }
            }
            if (!target) {
                target = LookupAfterMove(0, black, white, side, legal[m]);
                if (!target) continue;
                transposition = true;
            }
            const int v = Propagate(target, depth + 1, stop);
            best = std::max(best, v);
            worst = std::min(worst, v);
            any = true;
        }
        if (!transposition) AndFlags(p, static_cast<uint8_t>(~kBookTranspositionMark));
        if (any) StoreValue(p, static_cast<int16_t>(side == COLOR_BLACK ? best : worst));
        OrFlags(p, kBookVisitMark);
        Done();
        return LoadValue(p);
    }
    if (k == 0) {
        OrFlags(p, kBookVisitMark);
        Done();
        return LoadValue(p);
    }
    const BookNode* first = Node(0, kids[0]);
    const bool blackToMove = first && (LoadMove(first) & kBookMoveBlack);
    const int start = blackToMove ? -32500 : 32500;
    int result = start;
    auto take = [&](int v) { result = blackToMove ? std::max(result, v) : std::min(result, v); };
    if (depth >= kParallelPropagationDepth || g_BookOptions.workerCount < 2) {
        for (int c = 0; c < k; ++c) take(Propagate(kids[c], depth + 1, stop));
    } else {
        int16_t values[64] = {};
        RunChildrenInParallel(k, stop, [&](int c) { values[c] = Propagate(kids[c], depth + 1, stop); });
        for (int c = 0; c < k; ++c) take(values[c]);
    }
    StoreValue(p, static_cast<int16_t>(result == start ? 0 : result));
    OrFlags(p, kBookVisitMark);
    Done();
    return LoadValue(p);
}

void Survey(uint32_t id, int depth, int* stop) {
    BookNode* p = Node(0, id);
    if (!p) return;
    const uint8_t flags = LoadFlags(p);
    if (flags & kBookVisitMark) return;
    Done();
    if (depth >= 59) {
        OrFlags(p, kBookVisitMark);
        return;
    }
    if (Stopped(stop)) return;
    uint32_t kids[64];
    const int k = Children(0, p, kids);
    if (!(flags & kBookTranspositionMark) && (!g_BookOptions.evaluatedLeafCut || k > 0 || LoadValue(p) % 500 == 0)) {
        uint64_t black, white;
        int side;
        NodePosition(0, id, black, white, side);
        if (side != 0) {
            uint64_t childSquares = 0;
            for (int c = 0; c < k; ++c)
                if (const BookNode* cp = Node(0, kids[c])) childSquares |= 1ull << (LoadMove(cp) & kBookMoveSquare);
            const uint64_t own = side == COLOR_BLACK ? black : white, other = side == COLOR_BLACK ? white : black;
            uint64_t legal = LegalMoves(own, other) & ~childSquares;
            while (legal) {
                const int sq = std::countr_zero(legal);
                legal &= legal - 1;
                uint64_t b = black, w = white;
                if (side == COLOR_BLACK)
                    PlayOn(sq, b, w);
                else
                    PlayOn(sq, w, b);
                if (BookPositionExists(0, b, w, side)) {
                    OrFlags(p, kBookTranspositionMark);
                    break;
                }
            }
        }
    }
    OrFlags(p, kBookVisitMark);
    if (depth <= kParallelSurveyDepth && g_BookOptions.workerCount >= 2) {
        RunChildrenInParallel(k, stop, [&](int c) { Survey(kids[c], depth + 1, stop); });
    } else {
        for (int c = 0; c < k && !Stopped(stop); ++c) Survey(kids[c], depth + 1, stop);
    }
}

} // namespace

void UpdateBookValues(int survey, int* stop) {
    WriteGuard guard(0);
    const uint32_t root = g_books[0].root;
    if (!root) return;
    WorkerThreads threads;
    const bool surveyed = survey && g_BookOptions.survey && g_books[0].buckets;
    if (surveyed) {
        g_progressTotal.store(0, std::memory_order_relaxed);
        ClearVisitMarksCounted();
        g_progressDone.store(0, std::memory_order_relaxed);
        g_progressPhase.store(2, std::memory_order_relaxed);
        int ownStop = 0;
        // The calling thread is not counted among the running workers: the survey
        // hands out children to as many workers as the worker count allows.
        Survey(root, 0, stop ? stop : &ownStop);
    }
    g_progressDone.store(0, std::memory_order_relaxed);
    if (surveyed) {
        g_progressPhase.store(3, std::memory_order_relaxed);
        ClearBookVisitMarks(0, root);
    } else {
        // Without a survey the total would still be what the caller counted before
        // (the lines of an import that was stopped), and the propagation's count of
        // nodes would show as hundreds of percent: the total becomes the nodes this
        // pass walks, counted as their marks are cleared, before the phase shows.
        g_progressTotal.store(0, std::memory_order_relaxed);
        ClearVisitMarksCounted();
        g_progressPhase.store(3, std::memory_order_relaxed);
    }
    int noStop = 0;
    if (g_BookOptions.workerCount <= 0) {
        Propagate(root, 0, &noStop);
    } else {
        // One worker computes from the root while the caller waits.
        std::thread worker([&] {
            ApplyWorkerPriority();
            RunAsRunner([&] { Propagate(root, 0, &noStop); });
        });
        worker.join();
    }
    ClearBookVisitMarks(0, root);
    g_progressPhase.store(-1, std::memory_order_relaxed);
}
