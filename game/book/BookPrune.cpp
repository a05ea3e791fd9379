// Cutting subtrees of book 0 and counting the distinct positions below a node.
#include <algorithm>
#include <cmath>

#include "game/book/BookInternal.h"

using namespace book;

namespace {

bool Stopped(const int* stop) { return stop && std::atomic_ref<int>(*const_cast<int*>(stop)).load() != 0; }

// The ids are copied to kids first, so freeing the subtrees does not disturb the loop. Only with
// two or more children is there a list block to free. p itself stays.
void DeleteChildren(BookNode* p) {
    uint32_t kids[64];
    const int k = Children(0, p, kids);
    for (int i = 0; i < k; ++i) DeleteBookSubtree(kids[i]);
    // The node's own list goes too, and its link with it.
    if (k >= 2) g_books[0].children.Free(p->child);
    p->child = 0;
}

} // namespace

// Cuts the nodes found depth levels below node. Returns 0 only when stopped, and cuts made by then
// stay. The guard is taken again in each recursive call, so it must allow nesting on one thread.
int PruneBookAtDepth(uint32_t node, int depth, int* stop) {
    WriteGuard guard(0);
    if (node == 0) return 1;
    if (Stopped(stop)) return 0;
    BookNode* p = Node(0, node);
    if (!p) return 1;
    if (depth > 0) {
        uint32_t kids[64];
        const int k = Children(0, p, kids);
        for (int i = 0; i < k; ++i)
            if (PruneBookAtDepth(kids[i], depth - 1, stop) == 0) return 0;
        return 1;
    }
    if (p->parent == 0) return 1; // a book keeps its root
    // Detached first, so that the parent does not list a freed node.
    DetachFromParent(node);
    DeleteBookSubtree(node);
    return 1;
}

int PruneBookByValue(uint32_t node, double threshold, int* stop) {
    WriteGuard guard(0);
    if (node == 0) return 1;
    if (Stopped(stop)) return 0;
    BookNode* p = Node(0, node);
    if (!p) return 1;
    const int value = LoadValue(p);
    // The value as seen by the player who moved into the node. With threshold 1.5 the bar is 750,
    // so -800 after a White move is seen as 800 and everything below the node is cut.
    const int seen = (LoadMove(p) & kBookMoveBlack) ? value : -value;
    if (seen >= static_cast<int>(std::trunc(threshold * 500.0))) {
        DeleteChildren(p);
        // The child count is part of the flags, so clearing them makes the node a leaf; the
        // transposition mark goes too.
        StoreFlags(p, 0);
        return 1;
    }
    uint32_t kids[64];
    const int k = Children(0, p, kids);
    for (int i = 0; i < k; ++i)
        if (PruneBookByValue(kids[i], threshold, stop) == 0) return 0;
    return 1;
}

namespace {

// Counts a node once by its visit mark. A node with the transposition mark is expanded by looking
// up each legal move, which also finds positions stored under other parents. The marks are left
// set, so a later count leaves these nodes out unless they are cleared first. A negative limit
// means none.
void Collect(int n, uint32_t node, int depth, int32_t* internal, int32_t* leaves, int32_t limit) {
    if (limit >= 0 && *leaves >= limit) return;
    if (depth > 64) return;
    BookNode* p = Node(n, node);
    if (!p) return;
    const uint8_t flags = LoadFlags(p);
    const bool marked = flags & kBookVisitMark;
    if (flags & kBookTranspositionMark) {
        uint64_t black, white;
        int side;
        NodePosition(n, node, black, white, side);
        bool any = false;
        if (side != 0) {
            uint8_t legal[64];
            const int m = SideMoves(side, black, white, legal);
            for (int i = 0; i < m; ++i) {
                if (limit >= 0 && *leaves >= limit) break;
                const uint32_t id = LookupAfterMove(n, black, white, side, legal[i]);
                if (!id) continue;
                any = true;
                // A position counted before is not walked again.
                if (!(LoadFlags(Node(n, id)) & kBookVisitMark)) Collect(n, id, depth + 1, internal, leaves, limit);
            }
        }
        if (!marked) {
            if (any)
                ++*internal;
            else
                ++*leaves;
        }
        OrFlags(p, kBookVisitMark);
        return;
    }
    uint32_t kids[64];
    const int k = Children(n, p, kids);
    if (k == 0) {
        if (!marked) ++*leaves;
        OrFlags(p, kBookVisitMark);
        return;
    }
    if (!marked) ++*internal;
    OrFlags(p, kBookVisitMark);
    for (int i = 0; i < k; ++i) Collect(n, kids[i], depth + 1, internal, leaves, limit);
}

} // namespace

void CollectBookLeaves(int n, uint32_t node, int depth, int32_t* internal, int32_t* leaves, int32_t limit) {
    Collect(n & 1, node, depth, internal, leaves, limit);
}
