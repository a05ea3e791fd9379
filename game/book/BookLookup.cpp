// Finding positions in a book and the answers to the engine. These read the tree
// only; the caller holds the book's lock (shared) when it is not a book operation.
#include <algorithm>
#include <bit>
#include <cstring>

#include "game/book/BookInternal.h"

using namespace book;

namespace {

int LastMoverOf(const uint8_t* moves) {
    int k = 0;
    while (k < kMaxMoves && moves[k] != kMoveListEnd) ++k;
    if (k == 0) return 0;
    return (moves[k - 1] & kBookMoveBlack) ? COLOR_BLACK : COLOR_WHITE;
}

bool IsStandardStart(const BoardCells* start) {
    if (!start) return true;
    for (int i = 0; i < 64; ++i) {
        const uint8_t want = (i == 27 || i == 36) ? COLOR_WHITE : (i == 28 || i == 35) ? COLOR_BLACK : 0;
        if ((*start)[i] != want) return false;
    }
    return true;
}

// Only entries up to the caller's end mark, or kMaxMoves of them, are read; the rest of the local
// list is filled with end marks.
void ReplayGame(const BoardCells* start, const uint8_t* moves, uint64_t& black, uint64_t& white) {
    MoveList list;
    int k = 0;
    for (; k < kMaxMoves && moves[k] != kMoveListEnd; ++k) list[k] = moves[k];
    std::fill(list.data() + k, list.data() + 64, kMoveListEnd);
    BoardCells cells;
    MovesToCells(start, list, cells);
    CellsToBitboards(cells, black, white);
}

// The memory-saving tree walk: targets are kept per call (a position can have more
// than 32 legal moves, so room for 64).
struct TreeTargets {
    int count = 0;
    // All targets of one walk share the disc count and the last mover, which lets SearchTree stop
    // at a single level.
    int discs = 0;
    int lastMover = 0;
    uint64_t black[64][4], white[64][4];
    uint8_t check[64][4];
    uint32_t found[64];

    // Stores the target in all four orientations, so a tree node's line has to be replayed only
    // once. Room is not checked: callers add at most 64.
    void Add(uint64_t b, uint64_t w) {
        for (int s = 0; s < 4; ++s) {
            black[count][s] = MapBitboard(s, b);
            white[count][s] = MapBitboard(s, w);
            check[count][s] = CheckByte(black[count][s]);
        }
        found[count++] = 0;
    }
};

// Tests from cheap to costly: last mover, check byte, occupied squares, then the discs. The node's
// line is rebuilt only after a check byte agrees, and at most once per node. Equal black discs and
// equal occupancy together make the white discs equal as well.
void VisitTargets(int n, uint32_t id, const BookNode* p, TreeTargets& t) {
    if (((LoadMove(p) & kBookMoveBlack) != 0) != (t.lastMover == COLOR_BLACK)) return;
    bool lineReady = false;
    uint64_t occ = 0, lineBlack = 0;
    for (int i = 0; i < t.count; ++i) {
        if (t.found[i]) continue;
        for (int s = 0; s < 4; ++s) {
            if (t.check[i][s] != p->check) continue;
            if (!lineReady) {
                MoveList line;
                NodeLine(n, id, line.data());
                occ = kCentreMask;
                for (int k = 0; line[k] != kMoveListEnd; ++k) occ |= 1ull << (line[k] & kBookMoveSquare);
                BoardPlanes planes;
                MovesToPlanes(line, planes);
                lineBlack = planes.black;
                lineReady = true;
            }
            if (((t.black[i][s] | t.white[i][s]) & ~occ) != 0) continue;
            if (t.black[i][s] == lineBlack && (t.black[i][s] | t.white[i][s]) == occ) {
                t.found[i] = id;
                break;
            }
        }
    }
}

// discs is the count at node id, starting from 4 at the root and rising by one per move, so a
// target of 10 discs is met six levels down. A lone child is followed in the loop, so a new stack
// frame with its 64-entry kids array is spent only at branches.
void SearchTree(int n, uint32_t id, int discs, TreeTargets& t) {
    uint32_t kids[64];
    for (;;) {
        const BookNode* p = Node(n, id);
        if (!p) return;
        if (discs >= t.discs) {
            if (discs == t.discs) VisitTargets(n, id, p, t);
            return;
        }
        const int k = Children(n, p, kids);
        if (k == 0) return;
        if (k == 1) {
            id = kids[0];
            ++discs;
            continue;
        }
        for (int i = 0; i < k; ++i) SearchTree(n, kids[i], discs + 1, t);
        return;
    }
}

} // namespace

// Tries the board in each orientation and stops at the first stored one. *symmetry then holds the
// mapping from the caller's board to the stored one, which AddBookLine uses to turn later moves.
// On a miss it returns 0 and leaves symmetry and copy untouched.
uint32_t LookupBookPosition(int n, uint64_t black, uint64_t white, int lastMover, uint8_t* symmetry, uint8_t* copy) {
    for (int s = 0; s < 4; ++s) {
        const uint32_t id = FindPositionExact(n, MapBitboard(s, black), MapBitboard(s, white), lastMover);
        if (id) {
            if (symmetry) *symmetry = static_cast<uint8_t>(s);
            if (copy) {
                // The two disc sets as received, each a bitboard with its colour word: the
                // layout of a BoardPlanes block, little-endian.
                const uint64_t lanes[4] = {black, uint64_t(COLOR_BLACK), white, uint64_t(COLOR_WHITE)};
                // Needs 32 bytes in copy: black discs in bytes 0 to 7, the black colour word in 8
                // to 15, white discs in 16 to 23, the white colour word in 24 to 31.
                for (int lane = 0; lane < 4; ++lane)
                    for (int i = 0; i < 8; ++i) copy[8 * lane + i] = static_cast<uint8_t>(lanes[lane] >> (8 * i));
            }
            return id;
        }
    }
    return 0;
}

uint32_t BookPositionExists(int n, uint64_t black, uint64_t white, int lastMover) {
    for (int s = 0; s < 4; ++s) {
        const uint32_t id = FindPositionQuick(n, MapBitboard(s, black), MapBitboard(s, white), lastMover);
        if (id) return id;
    }
    return 0;
}

namespace {
// Finds a position: the index when it exists, else the tree walk.
uint32_t FindPositionAnyMode(int n, uint64_t black, uint64_t white, int lastMover) {
    if (g_books[n].buckets) return LookupBookPosition(n, black, white, lastMover, nullptr);
    TreeTargets t;
    t.discs = std::popcount(black | white);
    t.lastMover = lastMover;
    t.Add(black, white);
    if (g_books[n].root) SearchTree(n, g_books[n].root, 4, t);
    return t.found[0];
}
} // namespace

uint32_t FindBookNode(int n, const BoardCells* start, const uint8_t* moves) {
    n &= 1;
    // An empty line has no last mover to look up with, so the standard start is answered by the
    // root directly.
    if (IsStandardStart(start) && moves[0] == kMoveListEnd) return g_books[n].root;
    uint64_t black, white;
    ReplayGame(start, moves, black, white);
    return FindPositionAnyMode(n, black, white, LastMoverOf(moves));
}

int IsEvaluatedBookPosition(int n, const BoardCells* start, const uint8_t* moves) {
    n &= 1;
    const uint32_t id = FindBookNode(n, start, moves);
    const BookNode* p = id ? Node(n, id) : nullptr;
    return p && (LoadMove(p) & kBookMoveEvaluated) ? 1 : 0;
}

// Each of the count entries of outValues is set, with kBookNoCandidateValue for a candidate not
// found. outMarks is written only for those found, so it may be read only where a value came back.
void CReversiBook::GetBookMoves(int n, const BoardCells* start, const uint8_t* moves, const uint8_t* candidates,
                                int count, int sideToMove, int16_t* outValues, uint8_t* outMarks) {
    n &= 1;
    count = std::clamp(count, 0, 64);
    uint64_t black, white;
    ReplayGame(start, moves, black, white);
    for (int i = 0; i < count; ++i) outValues[i] = kBookNoCandidateValue;
    if (g_BookOptions.evaluatedLeafCut) {
        // The position is looked up as left by the opponent first, then as left by sideToMove,
        // which covers a turn the opponent had to pass.
        uint32_t here = FindPositionAnyMode(n, black, white, OpponentColour(sideToMove));
        if (!here) here = FindPositionAnyMode(n, black, white, sideToMove);
        const BookNode* p = here ? Node(n, here) : nullptr;
        if (!p) return;
        const uint8_t flags = LoadFlags(p);
        // A leaf without the transposition mark whose value is not a multiple of 500 gives no
        // moves: every candidate keeps the no-value entry.
        if ((flags & kBookChildCount) == 0 && !(flags & kBookTranspositionMark) && LoadValue(p) % 500 != 0) return;
    }
    uint64_t after[64][2];
    for (int i = 0; i < count; ++i) {
        uint64_t b = black, w = white;
        const int sq = candidates[i] & 63;
        if (sideToMove == COLOR_BLACK)
            PlayOn(sq, b, w);
        else
            PlayOn(sq, w, b);
        after[i][0] = b;
        after[i][1] = w;
    }
    uint32_t found[64] = {};
    if (g_books[n].buckets) {
        for (int i = 0; i < count; ++i) found[i] = LookupBookPosition(n, after[i][0], after[i][1], sideToMove, nullptr);
    } else if (count > 0) {
        // One walk serves all candidates, since each board after a move has one disc more than the
        // current one.
        TreeTargets t;
        t.discs = std::popcount(black | white) + 1;
        t.lastMover = sideToMove;
        for (int i = 0; i < count; ++i) t.Add(after[i][0], after[i][1]);
        if (g_books[n].root) SearchTree(n, g_books[n].root, 4, t);
        std::copy(t.found, t.found + count, found);
    }
    for (int i = 0; i < count; ++i) {
        const BookNode* p = found[i] ? Node(n, found[i]) : nullptr;
        if (!p) continue;
        const int v = LoadValue(p);
        // Values are stored from Black's side and turned for White: 1500 becomes -1500. The clamp
        // keeps 32768, the negation of -32768, from overflowing int16_t.
        outValues[i] = static_cast<int16_t>(sideToMove == COLOR_WHITE ? std::clamp(-v, -32767, 32767) : v);
        outMarks[i] = (LoadMove(p) & kBookMoveEvaluated) ? kBookMoveEvaluated : 0;
    }
}

// Works through the index alone and gives kBookNoNodeValue without it. The first lookup takes B as
// the last mover, the second A. The value is not turned for the colour, unlike in GetBookMoves.
int GetBookValue(int n, uint64_t discsA, int colourA, uint64_t discsB, int colourB) {
    n &= 1;
    if (!g_BookOptions.indexOn || !g_books[n].buckets) return kBookNoNodeValue;
    const uint64_t black = colourA == COLOR_BLACK ? discsA : discsB;
    const uint64_t white = colourA == COLOR_BLACK ? discsB : discsA;
    uint32_t id = LookupBookPosition(n, black, white, colourB, nullptr);
    if (!id) id = LookupBookPosition(n, black, white, colourA, nullptr);
    const BookNode* p = id ? Node(n, id) : nullptr;
    return p ? LoadValue(p) : kBookNoNodeValue;
}

namespace {

struct PathSearch {
    uint64_t black[4], white[4], occ[4];
    int side = 0, discs = 0;
    uint8_t* line = nullptr;
};

// Walks down from id, writing each tried move to s.line, and returns the node that has the wanted
// board and side to move, or 0. Siblings overwrite the same slot, so s.line is meaningful only
// after a hit.
uint32_t PathFrom(uint32_t id, int depth, PathSearch& s) {
    const BookNode* p = Node(0, id);
    if (!p) return 0;
    uint32_t kids[64];
    const int k = Children(0, p, kids);
    if (depth + 4 < s.discs) {
        for (int i = 0; i < k; ++i) {
            const BookNode* c = Node(0, kids[i]);
            if (!c || depth >= 63) continue;
            s.line[depth] = LoadMove(c) & static_cast<uint8_t>(~kBookMoveEvaluated);
            if (const uint32_t r = PathFrom(kids[i], depth + 1, s)) return r;
        }
        return 0;
    }
    if (depth + 4 != s.discs) return 0;
    s.line[depth] = kMoveListEnd;
    uint64_t occ = kCentreMask;
    for (int i = 0; i < depth; ++i) occ |= 1ull << (s.line[i] & kBookMoveSquare);
    bool any = false;
    for (int sym = 0; sym < 4; ++sym) any |= s.occ[sym] == occ;
    if (!any) return 0;
    MoveList line;
    std::copy(s.line, s.line + depth + 1, line.data());
    BoardPlanes planes;
    MovesToPlanes(line, planes);
    int side;
    // The side to move comes from the first child's move colour when there is one. A childless
    // root is Black's turn, and other leaves need the replayed board.
    if (k > 0) {
        const BookNode* c = Node(0, kids[0]);
        side = c && (LoadMove(c) & kBookMoveBlack) ? COLOR_BLACK : COLOR_WHITE;
    } else if (depth == 0) {
        side = COLOR_BLACK;
    } else {
        side = NextSide((s.line[depth - 1] & kBookMoveBlack) ? COLOR_BLACK : COLOR_WHITE, planes.black, planes.white);
    }
    if (side != s.side) return 0;
    for (int sym = 0; sym < 4; ++sym) {
        if (planes.black != s.black[sym] || planes.white != s.white[sym]) continue;
        // Turns the line from the tree's orientation back to the caller's. The same mapping turned
        // the caller's board towards the tree, so this relies on each symmetry being its own
        // inverse.
        for (int i = 0; i < depth; ++i)
            s.line[i] =
                static_cast<uint8_t>(MapSquare(sym, s.line[i] & kBookMoveSquare) | (s.line[i] & kBookMoveBlack));
        return id;
    }
    return 0;
}

} // namespace

// startDepth must equal the number of moves from the root to startNode, or the result is 0. On
// success line holds the whole game from the root, with its end mark, in the orientation of cells.
uint32_t FindBookPositionPath(uint32_t startNode, const BoardCells& cells, int sideToMove, int discCount,
                              int startDepth, uint8_t line[64]) {
    PathSearch s;
    uint64_t black, white;
    CellsToBitboards(cells, black, white);
    for (int sym = 0; sym < 4; ++sym) {
        s.black[sym] = MapBitboard(sym, black);
        s.white[sym] = MapBitboard(sym, white);
        s.occ[sym] = s.black[sym] | s.white[sym];
    }
    s.side = sideToMove;
    s.discs = discCount;
    s.line = line;
    if (startDepth < 0 || startDepth > 60) return 0;
    // The line up to the start node comes from the tree itself.
    uint8_t prefix[64];
    const int k = NodeLine(0, startNode, prefix);
    if (k != startDepth) return 0;
    std::copy(prefix, prefix + k, line);
    return PathFrom(startNode, startDepth, s);
}
