// The books' node and child stores, the position index and the low-level tree edits.
#include <algorithm>
#include <ctime>
#include <vector>

#include "game/book/BookInternal.h"

namespace book {

Book g_books[2];
std::mutex g_workerMutex;
std::atomic<int32_t> g_progressPhase{-1}, g_progressTotal{0}, g_progressDone{0};

namespace {
thread_local int t_writeDepth[2] = {0, 0};
} // namespace

WriteGuard::WriteGuard(int n) : n_(n), owner_(t_writeDepth[n] == 0) {
    if (owner_) g_books[n].lock.lock();
    ++t_writeDepth[n];
}

WriteGuard::~WriteGuard() {
    --t_writeDepth[n_];
    if (owner_) g_books[n_].lock.unlock();
}

int Children(int n, const BookNode* p, uint32_t* out) {
    const int count = LoadFlags(p) & kBookChildCount;
    const uint32_t link = LoadChildLink(p);
    if (count == 0 || link == 0) return 0;
    if (count == 1) {
        out[0] = link;
        return 1;
    }
    const uint32_t* list = g_books[n].children.GetData(link);
    std::copy(list, list + count, out);
    return count;
}

int NodeLine(int n, uint32_t node, uint8_t* out) {
    uint8_t reversed[64];
    int k = 0;
    const uint32_t root = g_books[n].root;
    for (uint32_t id = node; id != 0 && id != root && k < 63;) {
        const BookNode* p = Node(n, id);
        if (!p) break;
        reversed[k++] = LoadMove(p) & static_cast<uint8_t>(~kBookMoveEvaluated);
        id = p->parent;
    }
    for (int i = 0; i < k; ++i) out[i] = reversed[k - 1 - i];
    out[k] = kMoveListEnd;
    return k;
}

void NodePosition(int n, uint32_t node, uint64_t& black, uint64_t& white, int& sideToMove) {
    uint8_t line[64];
    const int k = NodeLine(n, node, line);
    black = kStartBlack;
    white = kStartWhite;
    for (int i = 0; i < k; ++i) {
        const int sq = line[i] & kBookMoveSquare;
        if ((black | white) >> sq & 1) continue;
        if (line[i] & kBookMoveBlack)
            PlayOn(sq, black, white);
        else
            PlayOn(sq, white, black);
    }
    sideToMove =
        k == 0 ? COLOR_BLACK : NextSide((line[k - 1] & kBookMoveBlack) ? COLOR_BLACK : COLOR_WHITE, black, white);
}

void PushOnIndex(uint32_t id, uint64_t black, uint64_t white) {
    Book& b = g_books[0];
    BookNode* p = Node(0, id);
    p->check = CheckByte(black);
    if (!b.buckets) {
        p->next = 0;
        return;
    }
    const uint32_t bucket = BucketOf(black, white, b.bucketCount);
    p->next = b.buckets[bucket];
    b.buckets[bucket] = static_cast<int32_t>(id);
}

void DetachFromParent(uint32_t node) {
    Book& b = g_books[0];
    BookNode* p = Node(0, node);
    if (!p || p->parent == 0) return;
    BookNode* parent = Node(0, p->parent);
    const uint8_t flags = LoadFlags(parent);
    const int count = flags & kBookChildCount;
    if (count <= 1) {
        parent->child = 0;
    } else {
        uint32_t* list = b.children.GetData(parent->child);
        if (count == 2) {
            const uint32_t other = list[0] == node ? list[1] : list[0];
            b.children.Free(parent->child);
            parent->child = other;
        } else {
            int i = 0;
            while (i < count && list[i] != node) ++i;
            for (; i + 1 < count; ++i) list[i] = list[i + 1];
        }
    }
    StoreFlags(parent, static_cast<uint8_t>((flags & ~kBookChildCount) | ((count - 1) & kBookChildCount)));
}

} // namespace book

using namespace book;

BookOptions g_BookOptions;
int g_BookLineLimit = 64;
int g_BookFullError = 0;

BookProgress GetBookProgress() {
    return {g_progressPhase.load(std::memory_order_relaxed), g_progressTotal.load(std::memory_order_relaxed),
            g_progressDone.load(std::memory_order_relaxed)};
}

void ResetBookProgress() {
    g_progressPhase.store(-1, std::memory_order_relaxed);
    g_progressTotal.store(0, std::memory_order_relaxed);
    g_progressDone.store(0, std::memory_order_relaxed);
}

std::shared_mutex& BookLock(int n) { return g_books[n & 1].lock; }

uint32_t BucketCountForNodes(int64_t nodes) {
    if (nodes < kMediumIndexNodes) return kBucketsSmall;
    if (nodes < kLargeIndexNodes) return kBucketsMedium;
    return kBucketsLarge;
}

int InitBooks(const char16_t* const* paths) {
    int failed = 0;
    for (int n = 0; n < 2; ++n) {
        Book& b = g_books[n];
        b.nodes.Init(sizeof(BookNode), kNodesPerChunk, kMaxNodeChunks);
        b.children.mode = 0;
        b.children.nextUnit = 0;
    }
    g_BookLineLimit = 64;
    for (int n = 0; n < 2; ++n) {
        g_books[n].root = 0;
        if (paths && paths[n] && paths[n][0]) {
            if (LoadBook(n, paths[n], nullptr) < 0) {
                ClearBook(n);
                failed |= 1 << n;
            }
        } else {
            ClearBook(n);
        }
        if (!paths || !paths[n] || !paths[n][0]) {
            // A missing entry ends the list: the remaining books stay cleared.
            for (int m = n + 1; m < 2; ++m) ClearBook(m);
            break;
        }
    }
    return failed;
}

void FreeBooks() {
    for (int n = 0; n < 2; ++n) {
        WriteGuard guard(n);
        Book& b = g_books[n];
        b.root = 0;
        b.nodes.FreeAll();
        b.children.FreeAll();
        b.buckets.reset();
        b.bucketCount = 0;
        b.internalCount = 0;
        b.leafCount = 0;
    }
}

void ClearBook(int n) {
    WriteGuard guard(n);
    ResetBookTree(n);
    BookInfo& info = g_books[n].info;
    info = BookInfo{};
    const char* format = "ZK_Book_____101";
    for (int i = 0; format[i]; ++i) info.format[i] = static_cast<char16_t>(format[i]);
    info.editAllowed = 1;
    const time_t now = std::time(nullptr);
    info.createdTime = now > 0x7FFFFFFF ? -1 : static_cast<int32_t>(now);
}

void ResetBookTree(int n) {
    WriteGuard guard(n);
    Book& b = g_books[n];
    b.nodes.FreeAll();
    b.children.FreeAll();
    b.children.mode = 0;
    b.root = b.nodes.AllocHandle();
    if (BookNode* p = Node(n, b.root)) {
        *p = BookNode{};
        p->check = CheckByte(kStartBlack);
    }
    b.internalCount = 0;
    b.leafCount = 1;
    BuildPositionIndex(n, kBucketsSmall);
}

void FreeBookNodes() {
    for (int n = 0; n < 2; ++n) {
        WriteGuard guard(n);
        g_books[n].nodes.FreeAll();
        g_books[n].children.FreeAll();
        g_books[n].root = 0;
    }
}

void BuildPositionIndex(int n, uint32_t bucketCount) {
    WriteGuard guard(n);
    Book& b = g_books[n];
    b.buckets.reset();
    b.bucketCount = 0;
    if (g_BookOptions.indexOn && bucketCount != 0) {
        b.buckets.reset(new (std::nothrow) int32_t[bucketCount]);
        if (b.buckets) {
            b.bucketCount = bucketCount;
            for (uint32_t i = 0; i < bucketCount; ++i) b.buckets[i] = static_cast<int32_t>(i | 0x80000000u);
        }
    }
    if (b.root == 0) return;
    // The walk runs without an index too: the tree walk of the memory-saving lookups
    // compares the check bytes, and a node read from a file starts without one.
    struct Item {
        uint32_t id;
        uint64_t black, white;
    };
    std::vector<Item> stack;
    stack.push_back({b.root, kStartBlack, kStartWhite});
    uint32_t kids[64];
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        BookNode* p = Node(n, it.id);
        if (!p) continue;
        p->check = CheckByte(it.black);
        if (b.buckets) {
            const uint32_t bucket = BucketOf(it.black, it.white, bucketCount);
            p->next = b.buckets[bucket];
            b.buckets[bucket] = static_cast<int32_t>(it.id);
        } else {
            p->next = 0;
        }
        const int k = Children(n, p, kids);
        for (int i = k - 1; i >= 0; --i) {
            const BookNode* c = Node(n, kids[i]);
            if (!c) continue;
            uint64_t black = it.black, white = it.white;
            const int sq = c->move & kBookMoveSquare;
            if (c->move & kBookMoveBlack)
                PlayOn(sq, black, white);
            else
                PlayOn(sq, white, black);
            stack.push_back({kids[i], black, white});
        }
    }
}

uint32_t UnlinkFromPositionIndex(uint32_t node) {
    Book& b = g_books[0];
    BookNode* p = Node(0, node);
    if (!p || !b.buckets) return node;
    int32_t end = p->next;
    for (int guard = 0; end >= 0 && guard < 100000000; ++guard) {
        const BookNode* q = Node(0, static_cast<uint32_t>(end));
        if (!q) return node;
        end = q->next;
    }
    const uint32_t bucket = static_cast<uint32_t>(end) & 0x7FFFFFFFu;
    if (bucket >= b.bucketCount) return node;
    if (b.buckets[bucket] == static_cast<int32_t>(node)) {
        b.buckets[bucket] = p->next;
        return node;
    }
    int32_t id = b.buckets[bucket];
    while (id >= 0) {
        BookNode* q = Node(0, static_cast<uint32_t>(id));
        if (!q) break;
        if (q->next == static_cast<int32_t>(node)) {
            q->next = p->next;
            break;
        }
        id = q->next;
    }
    return node;
}

namespace {

uint64_t PathOccupancy(int n, uint32_t node) {
    uint64_t occ = kCentreMask;
    const uint32_t root = g_books[n].root;
    for (int k = 0; node != 0 && node != root && k < 64; ++k) {
        const BookNode* p = Node(n, node);
        if (!p) break;
        occ |= 1ull << (LoadMove(p) & kBookMoveSquare);
        node = p->parent;
    }
    return occ;
}

template <bool Exact>
uint32_t FindPosition(int n, uint64_t black, uint64_t white, int lastMover) {
    const Book& b = g_books[n];
    if (!b.buckets) return 0;
    const uint8_t check = CheckByte(black);
    const bool blackMoved = lastMover == COLOR_BLACK;
    const uint64_t occ = black | white;
    int32_t id = b.buckets[BucketOf(black, white, b.bucketCount)];
    while (id >= 0) {
        const BookNode* p = Node(n, static_cast<uint32_t>(id));
        if (!p) return 0;
        if (p->check == check && ((LoadMove(p) & kBookMoveBlack) != 0) == blackMoved) {
            // One walk to the root gives both the occupied squares and the line.
            MoveList line;
            const int k = NodeLine(n, static_cast<uint32_t>(id), line.data());
            uint64_t squares = kCentreMask;
            for (int i = 0; i < k; ++i) squares |= 1ull << (line[i] & kBookMoveSquare);
            if (squares == occ) {
                if (!Exact) return static_cast<uint32_t>(id);
                BoardPlanes planes;
                MovesToPlanes(line, planes);
                if (planes.black == black) return static_cast<uint32_t>(id);
            }
        }
        id = p->next;
    }
    return 0;
}

} // namespace

uint32_t FindPositionExact(int n, uint64_t black, uint64_t white, int lastMover) {
    return FindPosition<true>(n, black, white, lastMover);
}

uint32_t FindPositionQuick(int n, uint64_t black, uint64_t white, int lastMover) {
    return FindPosition<false>(n, black, white, lastMover);
}

uint32_t AddBookChild(uint32_t parent) {
    Book& b = g_books[0];
    BookNode* p = Node(0, parent);
    if (!p) return 0;
    const uint8_t flags = LoadFlags(p);
    const int count = flags & kBookChildCount;
    if (count >= 63) return 0;
    const uint32_t id = b.nodes.AllocHandle();
    if (id == 0) return 0;
    BookNode* c = Node(0, id);
    *c = BookNode{};
    c->parent = parent;
    p = Node(0, parent);
    if (count == 0) {
        p->child = id;
        ++b.internalCount;
    } else {
        // The new list is taken before the old one goes, so a full child store leaves
        // the parent's children as they were.
        const uint32_t list = b.children.Alloc(4 * (count + 1));
        if (list == 0) {
            b.nodes.FreeHandle(id);
            return 0;
        }
        uint32_t* out = b.children.GetData(list);
        if (count == 1) {
            out[0] = p->child;
        } else {
            const uint32_t* old = b.children.GetData(p->child);
            std::copy(old, old + count, out);
            b.children.Free(p->child);
        }
        out[count] = id;
        p->child = list;
        ++b.leafCount;
    }
    StoreFlags(p, static_cast<uint8_t>((flags & ~kBookChildCount) | (count + 1)));
    return id;
}

uint32_t GetBookChild(int n, uint32_t node, int i) {
    const BookNode* p = Node(n, node);
    if (!p) return 0;
    uint32_t kids[64];
    const int k = Children(n, p, kids);
    return i >= 0 && i < k ? kids[i] : 0;
}

int SetBookChild(uint32_t node, int i, uint32_t child) {
    WriteGuard guard(0);
    BookNode* p = Node(0, node);
    if (!p) return 0;
    const int count = LoadFlags(p) & kBookChildCount;
    if (i < 0 || i >= count) return 0;
    if (count == 1)
        p->child = child;
    else
        g_books[0].children.GetData(p->child)[i] = child;
    return count;
}

void DeleteBookSubtree(uint32_t node) {
    WriteGuard guard(0);
    Book& b = g_books[0];
    std::vector<uint32_t> stack{node};
    uint32_t kids[64];
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        BookNode* p = Node(0, id);
        if (!p) continue;
        const int k = Children(0, p, kids);
        stack.insert(stack.end(), kids, kids + k);
        UnlinkFromPositionIndex(id);
        if (k >= 2) b.children.Free(p->child);
        b.nodes.FreeHandle(id);
    }
}

int GetBookNodeLine(int n, uint32_t node, uint8_t* out) { return NodeLine(n, node, out); }

uint32_t GetBookNodeOccupancy(int n, uint32_t node, uint8_t out[8]) {
    const uint64_t occ = PathOccupancy(n, node);
    for (int r = 0; r < 8; ++r) out[r] = static_cast<uint8_t>(occ >> (8 * r));
    return g_books[n].root;
}

void MarkBookPathSquares(uint32_t node, uint8_t out[64]) {
    const uint64_t occ = PathOccupancy(0, node);
    for (int i = 0; i < 64; ++i) out[i] = (occ >> i & 1) ? 255 : 0;
}

void MarkBookEmptySquares(int n, uint32_t node, uint8_t out[64]) {
    const uint64_t occ = PathOccupancy(n, node);
    for (int i = 0; i < 64; ++i) out[i] = (occ >> i & 1) ? 0 : 255;
}

void CountBookSubtree(int n, uint32_t node, int32_t* internal, int32_t* leaves) {
    std::vector<uint32_t> stack{node};
    uint32_t kids[64];
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        const BookNode* p = Node(n, id);
        if (!p) continue;
        const int k = Children(n, p, kids);
        if (k == 0) {
            ++*leaves;
        } else {
            ++*internal;
            stack.insert(stack.end(), kids, kids + k);
        }
    }
}

void CountBookNodes(int n, int32_t* internal, int32_t* leaves) {
    *internal = 0;
    *leaves = 0;
    if (g_books[n].root) CountBookSubtree(n, g_books[n].root, internal, leaves);
}

namespace {
int32_t ClearMarks(int n, uint32_t node) {
    int32_t visited = 0;
    std::vector<uint32_t> stack{node};
    uint32_t kids[64];
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        BookNode* p = Node(n, id);
        if (!p) continue;
        AndFlags(p, static_cast<uint8_t>(~kBookVisitMark));
        ++visited;
        const int k = Children(n, p, kids);
        stack.insert(stack.end(), kids, kids + k);
    }
    return visited;
}
} // namespace

void ClearBookVisitMarks(int n, uint32_t node) {
    if (node == 0) node = g_books[n].root;
    if (node) ClearMarks(n, node);
}

void ClearVisitMarksCounted() {
    if (g_books[0].root) g_progressTotal.fetch_add(ClearMarks(0, g_books[0].root), std::memory_order_relaxed);
}

int MapSquare(int symmetry, int square) {
    const int r = square >> 3, c = square & 7;
    switch (symmetry) {
    case 1: return (7 - r) * 8 + (7 - c);
    case 2: return c * 8 + r;
    case 3: return (7 - c) * 8 + (7 - r);
    default: return square;
    }
}

namespace {
uint64_t FlipVertical(uint64_t b) { return __builtin_bswap64(b); }
uint64_t MirrorHorizontal(uint64_t b) {
    const uint64_t k1 = 0x5555555555555555ull, k2 = 0x3333333333333333ull, k4 = 0x0f0f0f0f0f0f0f0full;
    b = ((b >> 1) & k1) | ((b & k1) << 1);
    b = ((b >> 2) & k2) | ((b & k2) << 2);
    b = ((b >> 4) & k4) | ((b & k4) << 4);
    return b;
}
uint64_t Transpose(uint64_t b) // (r, c) -> (c, r)
{
    uint64_t t;
    const uint64_t k1 = 0x5500550055005500ull, k2 = 0x3333000033330000ull, k4 = 0x0f0f0f0f00000000ull;
    t = k4 & (b ^ (b << 28));
    b ^= t ^ (t >> 28);
    t = k2 & (b ^ (b << 14));
    b ^= t ^ (t >> 14);
    t = k1 & (b ^ (b << 7));
    b ^= t ^ (t >> 7);
    return b;
}
} // namespace

uint64_t MapBitboard(int symmetry, uint64_t b) {
    switch (symmetry) {
    case 1: return MirrorHorizontal(FlipVertical(b));
    case 2: return Transpose(b);
    case 3: return MirrorHorizontal(FlipVertical(Transpose(b)));
    default: return b;
    }
}

namespace {
int SymmetryForFirstMove(int square) {
    switch (square) {
    case 26: return 1;
    case 44: return 2;
    case 19: return 3;
    default: return 0;
    }
}
} // namespace

int NormalizeOpeningMoves(const uint8_t* src, uint8_t* dst) {
    const int first = src[0] == kMoveListEnd ? -1 : src[0] & kBookMoveSquare;
    if (first == 37) {
        int i = 0;
        for (; i < 64 && src[i] != kMoveListEnd; ++i) dst[i] = src[i];
        if (i < 64) dst[i] = kMoveListEnd;
        return first;
    }
    const int s = SymmetryForFirstMove(first);
    int i = 0;
    for (; i < 64 && src[i] != kMoveListEnd; ++i)
        dst[i] = static_cast<uint8_t>(MapSquare(s, src[i] & kBookMoveSquare) | (src[i] & kBookMoveBlack));
    if (i < 64) dst[i] = kMoveListEnd;
    return first;
}

uint8_t MapSquareByFirstMove(int firstSquare, uint8_t moveByte) {
    const int s = SymmetryForFirstMove(firstSquare);
    return static_cast<uint8_t>(MapSquare(s, moveByte & kBookMoveSquare) | (moveByte & kBookMoveBlack));
}

uint32_t GetBookRoot(int n) { return g_books[n].root; }
BookInfo& GetBookInfo(int n) { return g_books[n].info; }
void GetBookCounts(int n, int32_t* internal, int32_t* leaves) {
    *internal = g_books[n].internalCount;
    *leaves = g_books[n].leafCount;
}
uint32_t GetBucketCount(int n) { return g_books[n].bucketCount; }
int32_t GetBucketHead(int n, uint32_t bucket) {
    const Book& b = g_books[n];
    return b.buckets && bucket < b.bucketCount ? b.buckets[bucket] : 0;
}

BookNode ReadBookNode(int n, uint32_t node) {
    BookNode out{};
    if (const BookNode* p = Node(n, node)) {
        out.check = p->check;
        out.child = LoadChildLink(p);
        out.parent = p->parent;
        out.next = p->next;
        out.move = LoadMove(p);
        out.flags = LoadFlags(p);
        out.value = LoadValue(p);
    }
    return out;
}

int GetBookChildren(int n, uint32_t node, uint32_t* out) {
    const BookNode* p = Node(n, node);
    return p ? Children(n, p, out) : 0;
}

void SetBookNodeValue(uint32_t node, int16_t value) {
    if (BookNode* p = Node(0, node)) StoreValue(p, value);
}
void SetBookNodeMove(uint32_t node, uint8_t move) {
    if (BookNode* p = Node(0, node)) StoreMove(p, move);
}
void SetBookNodeFlags(uint32_t node, uint8_t flags) {
    if (BookNode* p = Node(0, node)) StoreFlags(p, flags);
}
