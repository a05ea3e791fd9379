// The depth-limited midgame search: fail-soft negamax alpha-beta with the shared
// table, probabilistic cut from the profile's MpcTable, ordering by shallow probe
// searches and the hand-off to the endgame solver at the end of the game.
#include <algorithm>
#include <bit>
#include <cstring>

#include "shared/engine/BitCount.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchNodeSupport.h"

namespace {

constexpr int kOpenLow = -kScoreWin;
constexpr int kOpenHigh = kScoreWin;

// Values stored in an entry's 16-bit bounds.
inline int16_t StoredValue(int v) { return static_cast<int16_t>(std::clamp(v, -kScoreWin, kScoreWin)); }

// Whole-disc snap of a window end for the endgame hand-off.
inline int SnapToDisc(int x) { return x > 0 ? (x + 250) / 500 * 500 : (x - 250) / 500 * 500; }

} // namespace

int CReversiEngine::ProbeSearch(int m, int pd, const uint64_t* moves, uint64_t own, uint64_t other, int alpha,
                                int beta) {
    const uint64_t legal = moves ? *moves : legalMoves_(own, other);
    if (legal == 0) {
        if (nodeCount != lastPassNodes) {
            lastPassNodes = nodeCount;
            return -ProbeSearch(m, pd, nullptr, other, own, -beta, -alpha);
        }
        return (BitCount(own) - BitCount(other)) * 500;
    }
    int best = -kOpenWindow;
    if (pd <= 1) {
        PatternIndexVector vector;
        std::memset(&vector, 0, sizeof(vector));
        if (m + 1 < 60) {
            uint8_t ownRows[8], otherRows[8];
            std::memcpy(ownRows, &own, 8);
            std::memcpy(otherRows, &other, 8);
            if (avx2Kernels_)
                evaluator.InitPatternIndicesAvx2(m + 1, ownRows, otherRows, &vector);
            else
                evaluator.InitPatternIndices(m + 1, ownRows, otherRows, &vector);
        }
        for (const EmptyNode* node = board.head.next; node != &board.tail; node = node->next) {
            const int sq = node->square;
            if (!(legal >> sq & 1)) continue;
            const uint64_t flips = FlipFunctions[sq](own, other);
            nodeCount += 1;
            const uint64_t mover = own | flips;
            const uint64_t opponent = other & ~flips;
            const int v = (~(mover | opponent) == 0 || m + 1 >= 60)
                              ? FinalScore(mover, opponent)
                              : evaluator.EvaluateAfterMove(m + 1, mover, opponent, flips, sq, vector);
            best = std::max(best, v);
            if (v >= beta) return v;
        }
        return best;
    }
    int a = alpha;
    for (EmptyNode* node = board.head.next; node != &board.tail; node = node->next) {
        const int sq = node->square;
        if (!(legal >> sq & 1)) continue;
        const uint64_t flips = FlipFunctions[sq](own, other);
        nodeCount += 1;
        UnlinkEmpty(node);
        const int v = -ProbeSearch(m + 1, pd - 1, nullptr, other & ~flips, own | flips, -beta, -a);
        RelinkEmpty(node);
        if (v > best) {
            if (v >= beta) return v;
            best = v;
            a = std::max(a, v);
        }
    }
    return best;
}

int CReversiEngine::OrderMovesByProbe(SearchSide own, SearchSide other, int d, uint64_t moves, EndgameMoveOrder* out) {
    const int n = ListMovesInOrder(*this, moves, out);
    out->childrenBuilt = false;
    for (int i = 0; i < n; ++i) out->hasMoves[i] = false;
    if (d <= 4) return n;

    const int m = rootMoves + rootDepth - d;
    nodeCount += n;
    orderChildNodes += n;
    for (int i = 0; i < n; i += 2) {
        BoardPlanes a, b;
        const uint64_t fa = FlipFunctions[out->square[i]](own.discs, other.discs);
        out->childOwn[i] = other.discs & ~fa;
        out->childOther[i] = own.discs | fa;
        a.black = out->childOther[i];
        a.white = out->childOwn[i];
        if (i + 1 < n) {
            const uint64_t fb = FlipFunctions[out->square[i + 1]](own.discs, other.discs);
            out->childOwn[i + 1] = other.discs & ~fb;
            out->childOther[i + 1] = own.discs | fb;
            b.black = out->childOther[i + 1];
            b.white = out->childOwn[i + 1];
            LegalMovesPair(&a, &out->childMoves[i], &b, &out->childMoves[i + 1]);
        } else {
            out->childMoves[i] = legalMoves_(a.white, a.black);
        }
    }
    for (int i = 0; i < n; ++i) {
        out->hasMoves[i] = true;
        out->score[i] =
            -ProbeSearch(m + 1, 2, &out->childMoves[i], out->childOwn[i], out->childOther[i], -kOpenWindow, -1);
    }
    out->SortByScore(n);
    out->childrenBuilt = true;

    const bool nearRoot = d >= rootDepth - 4;
    const int margin = nearRoot ? 5000 : 4000;
    const int limit = nearRoot ? 32 : 6;
    int k = 1;
    while (k < n && out->score[k] >= out->score[0] - margin) ++k;
    return std::min(k, limit);
}

int CReversiEngine::MidgameSearch(int d, SearchSide own, SearchSide other, int alpha, int beta, const uint64_t* moves) {
    const int m = rootMoves + rootDepth - d;
    const int e = 60 - m;
    const int ply = rootDepth - d;
    const int oc = own.colour;
    const bool openWindow = alpha == kOpenLow || beta == kOpenHigh;

    if (e == d && d >= 3 && !openWindow) {
        lastPassNodes = -1;
        int a = SnapToDisc(alpha);
        int b = SnapToDisc(beta);
        if (a == b) b = a + 500;
        return d <= 7 ? SolveLastEmpties(d, own, other, a, b) : EndgameSearch(d, own, other, a, b, nullptr);
    }
    if (d == 0) {
        if (e > 0) return evaluator.Evaluate(profileIndex, m, own.discs, other.discs) + NextNoiseA();
        return FinalScore(own.discs, other.discs);
    }

    // Probabilistic-cut parameters.
    int pct = 100, pd = 0, margin = 0;
    const int selectivity = settings[ES_SELECTIVITY];
    if (selectivity != 100 && d >= 2 && rootMoves >= 0 && rootMoves < 60 && m >= 0 && m < 60) {
        const EvalProfile& profile = g_EvalProfiles[profileIndex];
        const int k = std::min(d, 16) - 1;
        const int range = profile.mpcStageTable[k][rootMoves];
        if (range >= 0) {
            const MpcEntry& mpc = profile.mpc[k];
            pd = mpc.predictionDepth[range];
            pct = selectivity >= 0 ? selectivity : mpc.precision[rootMoves];
            pct = std::clamp(pct, 0, 100);
            margin = mpc.error[m][std::min(pct, 99)];
            if (pd > 1 && d < rootDepth - 4) margin = margin * 90 / 100;
        }
    }

    HashEntry scratch;
    HashEntry* entry = nullptr;
    bool hit = false;
    if (e >= 7 && d >= 8 && !openWindow) {
        counters.probes += 1;
        const bool counted = d >= hashCountMinDepth && d >= rootDepth - hashCountPlies;
        const int r = hash->Probe(own.discs, other.discs, &entry, hashGeneration + (counted ? kHashTagCount : 0));
        if (entry) {
            hit = r != 0;
            entry->StoreGeneration(static_cast<uint8_t>(hashGeneration));
            entry->owner = static_cast<uint8_t>(cacheOwnerId);
        } else {
            counters.noEntry += 1;
        }
    }
    const bool scratchEntry = entry == nullptr;
    if (scratchEntry) {
        searchnode::ResetScratchEntry(scratch, kMidgameNoUpper, kMidgameNoLower);
        entry = &scratch;
    }
    auto release = [&] {
        if (!scratchEntry) entry->Release();
    };
    auto endNode = [&](int value) {
        pvLine[ply] = 255;
        release();
        return value;
    };

    if (hit) {
        if (entry->precision >= pct && entry->depth >= d) {
            counters.usableHits += 1;
            // A bound met only through the colour window must still lie inside (alpha,
            // beta): outside it the caller would read it the other way round.
            if (entry->upper <= alpha ||
                (entry->upper < beta && entry->upper <= colourLower[oc].load(std::memory_order_relaxed))) {
                counters.upperCuts += 1;
                return endNode(entry->upper);
            }
            if (entry->lower >= beta ||
                (entry->lower > alpha && entry->lower >= colourUpper[oc].load(std::memory_order_relaxed))) {
                counters.lowerCuts += 1;
                return endNode(entry->lower);
            }
        } else {
            entry->upper = kMidgameNoUpper;
            entry->lower = kMidgameNoLower;
        }
        entry->StoreDepth(static_cast<uint8_t>(d));
        entry->precision = static_cast<uint8_t>(pct);
    }

    uint64_t legal = moves ? *moves : legalMoves_(own.discs, other.discs);
    if (legal == 0) {
        release();
        if (nodeCount != lastPassNodes) {
            lastPassNodes = nodeCount;
            return -MidgameSearch(d, other, own, -beta, -alpha, nullptr);
        }
        pvLine[ply] = 255;
        return FinalScore(own.discs, other.discs);
    }

    if (!hit && pct != 100 && !openWindow) {
        counters.mpcTests += 1;
        if (alpha > 6) margin = alpha <= 10 ? margin * 8 / 10 : margin * 5 / 10;
        const int v = ProbeSearch(m, pd, &legal, own.discs, other.discs, alpha - margin, beta + margin);
        if (v >= beta + margin) {
            counters.mpcHighCuts += 1;
            return endNode(beta);
        }
        if (v <= alpha - margin) {
            counters.mpcLowCuts += 1;
            return endNode(alpha);
        }
    }

    EndgameMoveOrder order;
    int n, toSearch;
    if (hit) {
        // The entry's moves first (those still legal), then the rest in list order.
        n = searchnode::MovesFromEntry(*this, *entry, legal, &order);
        toSearch = n;
    } else {
        n = BitCount(legal);
        if (n == 1) {
            searchnode::SetOnlyMove(legal, &order);
            toSearch = 1;
        } else {
            const int k = OrderMovesByProbe(own, other, d, legal, &order);
            toSearch = pct != 100 ? std::min(n, k) : n;
        }
        searchnode::StoreNewNode(*entry, own.discs, other.discs, order, n, d, pct, kMidgameNoUpper, kMidgameNoLower);
    }

    if (d == rootDepth - 1) {
        replyCount = n;
        for (int i = 0; i < n; ++i) replyList[i] = order.square[i];
        replyListReady = 1;
    }

    counters.expanded += 1;
    PatternIndexVector vector;
    if (d == 1) {
        std::memset(&vector, 0, sizeof(vector));
        if (m + 1 < 60) {
            uint8_t ownRows[8], otherRows[8];
            std::memcpy(ownRows, &own.discs, 8);
            std::memcpy(otherRows, &other.discs, 8);
            if (avx2Kernels_)
                evaluator.InitPatternIndicesAvx2(m + 1, ownRows, otherRows, &vector);
            else
                evaluator.InitPatternIndices(m + 1, ownRows, otherRows, &vector);
        }
    }

    int best = -kOpenWindow;
    int a = alpha;
    uint8_t kept[64];
    const int keep = std::min(d + 1, 64 - ply);
    for (int i = 0; i < toSearch; ++i) {
        const int sq = order.square[i];
        uint64_t childOwn, childOther, flips;
        if (order.childrenBuilt) {
            childOwn = order.childOwn[i];
            childOther = order.childOther[i];
            flips = childOther ^ own.discs;
        } else {
            flips = FlipFunctions[sq](own.discs, other.discs);
            childOwn = other.discs & ~flips;
            childOther = own.discs | flips;
        }
        nodeCount += 1;
        int v;
        if (d > 1) {
            EmptyNode* node = &board.nodes[sq];
            UnlinkEmpty(node);
            v = -MidgameSearch(d - 1, {childOwn, other.colour}, {childOther, own.colour}, -beta, -a,
                               order.hasMoves[i] ? &order.childMoves[i] : nullptr);
            RelinkEmpty(node);
        } else if ((childOwn | childOther) != ~0ull) {
            v = evaluator.EvaluateAfterMove(m + 1, childOther, childOwn, flips, sq, vector) + NextNoiseA();
        } else {
            v = FinalScore(childOther, childOwn);
        }

        if (stopFlag->load(std::memory_order_relaxed) ||
            (listStopFlag->load(std::memory_order_relaxed) && replyListReady)) {
            release();
            return beta;
        }
        if (v > best) {
            best = v;
            if (i < kHashMoveSlots) {
                std::swap(entry->moves[0], entry->moves[i]);
            } else {
                std::memmove(entry->moves + 1, entry->moves, kHashMoveSlots - 1);
                entry->moves[0] = static_cast<uint8_t>(sq);
            }
            pvLine[ply] = static_cast<uint8_t>(sq);
            std::memcpy(kept, pvLine + ply, static_cast<size_t>(keep));
            const int upperBound = colourUpper[oc].load(std::memory_order_relaxed);
            // v <= a is the child failing high, a bound from above: it may meet the colour
            // ceiling (lowered since a was set) without being a cut.
            if (v >= beta || (v > a && v >= upperBound)) {
                if (v > entry->lower && a < upperBound) {
                    if (upperBound > alpha && colourLower[oc].load(std::memory_order_relaxed) < beta)
                        entry->lower = StoredValue(v);
                    if (pct != 100) entry->upper = kMidgameNoUpper;
                }
                counters.betaCuts += 1;
                if (i == 0) counters.firstMoveCuts += 1;
                release();
                return v;
            }
        }
        a = std::max(a, v);
    }

    const int upperBound = colourUpper[oc].load(std::memory_order_relaxed);
    const int lowerBound = colourLower[oc].load(std::memory_order_relaxed);
    if (upperBound > alpha && lowerBound < beta) {
        if (best > alpha && best > lowerBound) {
            entry->upper = entry->lower = StoredValue(best);
        } else if (best < entry->upper) {
            entry->upper = StoredValue(best);
            if (pct != 100) entry->lower = kMidgameNoLower;
        }
    }
    std::memcpy(pvLine + ply, kept, static_cast<size_t>(keep));
    release();
    return best;
}
