// The last six empties of the endgame solver, and the compact solver for searches
// that start with seven empties or fewer. From five empties down the routines count
// in whole discs (-64..64, empties to the winner); SolveSix converts at its boundary.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "shared/engine/BitCount.h"
#include "shared/engine/EndgameOrdering.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/ReversiEngine.h"

namespace {

constexpr int kNoDiscBest = -100;

inline int PackSquares(int a, int b, int c = 0) { return a | (b << 8) | (c << 16); }

// Orders of four squares, indexed by which of them lie in odd regions (bit i: square
// i): those squares first, then the others, each group in its list order.
constexpr auto kOddFirst = [] {
    std::array<std::array<uint8_t, 4>, 16> orders{};
    for (int bits = 0; bits < 16; ++bits) {
        int k = 0;
        for (const int wanted : {1, 0})
            for (int i = 0; i < 4; ++i)
                if ((bits >> i & 1) == wanted) orders[bits][k++] = static_cast<uint8_t>(i);
    }
    return orders;
}();

} // namespace

int CReversiEngine::SolveSix(uint64_t own, uint64_t other, uint64_t window, const uint64_t* moves) {
    discNodes = 0;
    discFinalNodes = 0;
    discPassMarker = -1;
    pvLine[rootDepth - 6] = 255;
    counters.expanded += 1;

    int alpha = WindowAlpha(window);
    int beta = WindowBeta(window);
    if (alpha >= 5000) {
        const int s = stableCounter_(&board.head, other, own);
        const int bound = (32 - s) * 1000;
        if (bound <= alpha) return bound;
        if (bound < beta) beta = bound;
    }
    int a = alpha / 500;
    const int b = beta / 500;

    const uint64_t legal = moves ? *moves : legalMoves_(own, other);
    if (legal == 0) {
        if (nodeCount != lastPassNodes) {
            lastPassNodes = nodeCount;
            return -SolveSix(other, own, PackWindow(-beta, -alpha), nullptr);
        }
        const int o = BitCount(own);
        const int opp = 58 - o;
        // An equal count is a draw, as in every other solver.
        return o > opp ? 1000 * o - 26000 : o < opp ? 1000 * o - 32000 : 0;
    }

    int best = kNoDiscBest;
    const uint64_t odd = OddRegionSquares(~(own | other));
    for (const uint64_t squares : {legal & odd, legal & ~odd}) {
        if (!squares) continue;
        for (EmptyNode* node = board.head.next; node != &board.tail; node = node->next) {
            const int sq = node->square;
            if (!(squares >> sq & 1)) continue;
            const uint64_t flips = FlipFunctions[sq](own, other);
            nodeCount += 1;
            UnlinkEmpty(node);
            const int v = -SolveFive(other & ~flips, own | flips, -b, -a);
            RelinkEmpty(node);
            if (v > best) {
                if (v >= b) {
                    nodeCount += discNodes;
                    finalMoveNodes += discFinalNodes;
                    counters.betaCuts += 1;
                    return v * 500;
                }
                a = std::max(a, v);
                best = v;
            }
        }
    }
    nodeCount += discNodes;
    finalMoveNodes += discFinalNodes;
    return best * 500;
}

int CReversiEngine::SolveFive(uint64_t own, uint64_t other, int alpha, int beta) {
    if (alpha * 500 >= 4000) {
        const int s = stableCounter_(&board.head, other, own);
        const int bound = 64 - 2 * s;
        if (bound <= alpha) return bound;
        if (bound < beta) beta = bound;
    }
    int best = kNoDiscBest;
    int a = alpha;
    const uint64_t empties = ~(own | other);
    const uint64_t odd = OddRegionSquares(empties);
    for (const uint64_t squares : {odd, empties & ~odd}) {
        if (!squares) continue;
        for (EmptyNode* node = board.head.next; node != &board.tail; node = node->next) {
            const int sq = node->square;
            if (!(squares >> sq & 1) || !(NeighbourMask[sq] & other)) continue;
            const uint64_t flips = FlipFunctions[sq](own, other);
            if (!flips) continue;
            ++discNodes;
            UnlinkEmpty(node);
            const int v = -SolveFour(other & ~flips, own | flips, -beta, -a);
            RelinkEmpty(node);
            if (v > best) {
                if (v >= beta) return v;
                best = v;
                a = std::max(a, v);
            }
        }
    }
    if (best != kNoDiscBest) return best;
    if (discNodes != discPassMarker) {
        discPassMarker = discNodes;
        return -SolveFive(other, own, -beta, -alpha);
    }
    const int o = BitCount(own);
    return o < 30 ? 2 * o - 64 : 2 * (o + 5) - 64;
}

int CReversiEngine::SolveFour(uint64_t own, uint64_t other, int alpha, int beta) {
    const EmptyNode* n0 = board.head.next;
    const int s0 = n0->square;
    const int s1 = n0->next->square;
    const int s2 = n0->next->next->square;
    const int s3 = n0->next->next->next->square;
    if (alpha * 500 >= 3000) {
        const int s = stableCounter_(&board.head, other, own);
        const int bound = 64 - 2 * s;
        if (bound <= alpha) return bound;
        if (bound < beta) beta = bound;
    }
    // Squares of odd regions first, each group in list order.
    const uint64_t odd = OddRegionSquares(~(own | other));
    const int list[4] = {s0, s1, s2, s3};
    const auto& first = kOddFirst[(odd >> s0 & 1) | (odd >> s1 & 1) << 1 | (odd >> s2 & 1) << 2 | (odd >> s3 & 1) << 3];
    const int squares[4] = {list[first[0]], list[first[1]], list[first[2]], list[first[3]]};
    const uint32_t rest[4] = {static_cast<uint32_t>(PackSquares(squares[1], squares[2], squares[3])),
                              static_cast<uint32_t>(PackSquares(squares[0], squares[2], squares[3])),
                              static_cast<uint32_t>(PackSquares(squares[0], squares[1], squares[3])),
                              static_cast<uint32_t>(PackSquares(squares[0], squares[1], squares[2]))};
    int best = kNoDiscBest;
    int a = alpha;
    for (int i = 0; i < 4; ++i) {
        const int sq = squares[i];
        if (!(NeighbourMask[sq] & other)) continue;
        const uint64_t flips = FlipFunctions[sq](own, other);
        if (!flips) continue;
        ++discNodes;
        const int v = -SolveThree(other & ~flips, own | flips, PackWindow(-beta, -a), rest[i]);
        if (v > best) {
            // The last square needs no window update: nothing follows it.
            if (i < 3 && v >= beta) return v;
            best = v;
            a = std::max(a, v);
        }
    }
    if (best != kNoDiscBest) return best;
    if (discNodes != discPassMarker) {
        discPassMarker = discNodes;
        return -SolveFour(other, own, -beta, -alpha);
    }
    const int o = BitCount(own);
    const int v = 60 - o;
    return o > v ? 64 - 2 * v : o < v ? 2 * o - 64 : 0;
}

int CReversiEngine::SolveThree(uint64_t own, uint64_t other, uint64_t window, uint32_t squares) {
    const int alpha = WindowAlpha(window);
    const int beta = WindowBeta(window);
    int s0 = squares & 0xFF, s1 = (squares >> 8) & 0xFF, s2 = (squares >> 16) & 0xFF;
    // Of three squares, one alone in its quadrant beside two sharing another is the
    // only odd region: it goes first, the other two keep their order.
    const uint64_t q0 = QuadrantOf(s0), q1 = QuadrantOf(s1), q2 = QuadrantOf(s2);
    if (q0 == q1 && q1 != q2)
        std::swap(s0, s2), std::swap(s1, s2);
    else if (q0 == q2 && q0 != q1)
        std::swap(s0, s1);
    const int sq[3] = {s0, s1, s2};
    const uint32_t rest[3] = {static_cast<uint32_t>(PackSquares(s1, s2)), static_cast<uint32_t>(PackSquares(s0, s2)),
                              static_cast<uint32_t>(PackSquares(s0, s1))};
    int best = kNoDiscBest;
    int a = alpha;
    for (int i = 0; i < 3; ++i) {
        if (!(NeighbourMask[sq[i]] & other)) continue;
        const uint64_t flips = FlipFunctions[sq[i]](own, other);
        if (!flips) continue;
        ++discNodes;
        const int v = -SolveTwo(other & ~flips, own | flips, PackWindow(-beta, -a), rest[i]);
        if (v > best) {
            if (v >= beta) return v;
            best = v;
            a = std::max(a, v);
        }
    }
    if (best != kNoDiscBest) return best;
    if (discNodes != discPassMarker) {
        discPassMarker = discNodes;
        return -SolveThree(other, own, PackWindow(-beta, -alpha), squares);
    }
    const int o = BitCount(own);
    return o < 31 ? 2 * o - 64 : 2 * (o + 3) - 64;
}

namespace {

// The side to move plays `first`, then the last square `last` is filled by whoever
// can (the opponent first); the result in discs from the first mover's side, or
// kNoDiscBest when `first` cannot be played. `finals` counts the moves into a full board.
inline int TryTwo(uint64_t p, uint64_t o, int first, int last, int32_t& nodes, int32_t& finals) {
    if (!(NeighbourMask[first] & o)) return kNoDiscBest;
    const uint64_t flips = FlipFunctions[first](p, o);
    if (!flips) return kNoDiscBest;
    ++nodes;
    const uint64_t p1 = p | flips;
    const uint64_t o1 = o & ~flips;
    if (NeighbourMask[last] & p1) {
        const int k = LastFlipCountFunctions[last](p1);
        if (k > 0) {
            ++nodes;
            ++finals;
            return 2 * (BitCount(p1) - k) - 64;
        }
    }
    const int b = BitCount(o1);
    if (NeighbourMask[last] & o1) {
        const int k = LastFlipCountFunctions[last](o1);
        if (k > 0) {
            ++nodes;
            ++finals;
            return 64 - 2 * (b - k);
        }
    }
    return b > 31 ? 64 - 2 * (b + 1) : 64 - 2 * b;
}

} // namespace

int CReversiEngine::SolveTwo(uint64_t own, uint64_t other, uint64_t window, uint32_t squares) {
    const int alpha = WindowAlpha(window);
    const int beta = WindowBeta(window);
    const int x = squares & 0xFF, y = (squares >> 8) & 0xFF;

    int best = TryTwo(own, other, x, y, discNodes, discFinalNodes);
    if (best >= beta) return best;
    int v = TryTwo(own, other, y, x, discNodes, discFinalNodes);
    if (v > best) best = v;
    if (best != kNoDiscBest) return best;

    // The side to move has no move: the opponent plays, against its own window.
    best = TryTwo(other, own, x, y, discNodes, discFinalNodes);
    if (best != kNoDiscBest && best >= -alpha) return -best;
    v = TryTwo(other, own, y, x, discNodes, discFinalNodes);
    if (v > best) best = v;
    if (best != kNoDiscBest) return -best;

    const int p = BitCount(own);
    return p > 31 ? 2 * p - 60 : p < 31 ? 2 * p - 64 : 0;
}

int CReversiEngine::SolveLastEmpties(int e, SearchSide own, SearchSide other, int alpha, int beta) {
    const int ply = rootDepth - e;
    if (e == 0) {
        pvLine[ply] = 255;
        return FinalScore(own.discs, other.discs);
    }
    const uint64_t legal = legalMoves_(own.discs, other.discs);
    if (legal == 0) {
        if (nodeCount != lastPassNodes) {
            lastPassNodes = nodeCount;
            return -SolveLastEmpties(e, other, own, -beta, -alpha);
        }
        pvLine[ply] = 255;
        return FinalScore(own.discs, other.discs);
    }
    int best = -kOpenWindow;
    int a = alpha;
    uint8_t kept[64];
    const int keep = 64 - ply;
    for (EmptyNode* node = board.head.next; node != &board.tail; node = node->next) {
        const int sq = node->square;
        if (!(legal >> sq & 1)) continue;
        const uint64_t flips = FlipFunctions[sq](own.discs, other.discs);
        nodeCount += 1;
        if (e == 1) finalMoveNodes += 1;
        UnlinkEmpty(node);
        const int v =
            -SolveLastEmpties(e - 1, {other.discs & ~flips, other.colour}, {own.discs | flips, own.colour}, -beta, -a);
        RelinkEmpty(node);
        if (v > best) {
            pvLine[ply] = static_cast<uint8_t>(sq);
            if (v >= beta) return v;
            a = std::max(a, v);
            best = v;
            std::memcpy(kept, pvLine + ply, static_cast<size_t>(keep));
        }
    }
    std::memcpy(pvLine + ply, kept, static_cast<size_t>(keep));
    return best;
}
