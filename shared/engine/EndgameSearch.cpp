// The endgame solver from many empties down to seven: the table, probabilistic cut,
// ordering kernels and forward pruning (selective searches only). Six empties and
// fewer are in EndgameLastEmpties.cpp.
#include <algorithm>
#include <bit>
#include <cstring>

#include "shared/engine/BitCount.h"
#include "shared/engine/EndgameNodeStats.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchNodeSupport.h"

namespace {

constexpr int kNoBest = -kOpenWindow;

// The position after ordered move i, seen from the opponent: as the ordering built
// it, or made here.
inline void OrderedChild(const EndgameMoveOrder& order, int i, uint64_t own, uint64_t other, uint64_t* childOwn,
                         uint64_t* childOther) {
    if (order.childrenBuilt) {
        *childOwn = order.childOwn[i];
        *childOther = order.childOther[i];
    } else {
        const uint64_t flips = FlipFunctions[order.square[i]](own, other);
        *childOwn = other & ~flips;
        *childOther = own | flips;
    }
}

// From this many empties on, a node looks at its children's table entries before it
// searches any of them. At 8 the children (seven empties) have no entries; from 9
// on the cut-offs found pay for the peeks, and most of them are found at 9-12.
constexpr int kChildCutEmpties = 9;

} // namespace

int CReversiEngine::ChildCutOff(int e, SearchSide own, SearchSide other, int beta, const EndgameMoveOrder& order, int n,
                                int* value) {
    // The child's own stable-disc test, where it would make it: alpha -beta reaches
    // the threshold of its empties.
    const bool stable = -beta >= STABILITY_CUT_THRESHOLD[e - 1] && !listStopFlag->load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
        const int sq = order.square[i];
        uint64_t childOwn, childOther;
        OrderedChild(order, i, own.discs, other.discs, &childOwn, &childOther);
        HashEntry peek;
        // The same entries the child's probe would take: exact, and deep enough.
        if (hash->Peek(childOwn, childOther, &peek) && peek.precision >= 100 && peek.depth >= e - 1 &&
            peek.upper <= -beta) {
            *value = -peek.upper;
            return i;
        }
        if (stable) {
            EmptyNode* node = &board.nodes[sq];
            UnlinkEmpty(node);
            const int s = stableCounter_(&board.head, childOther, childOwn);
            RelinkEmpty(node);
            const int bound = (32 - s) * 1000;
            if (bound <= -beta) {
                *value = -bound;
                return i;
            }
        }
    }
    return -1;
}

int CReversiEngine::EndgameSearch(int e, SearchSide own, SearchSide other, int alpha, int beta, const uint64_t* moves) {
    if (e == 7) return SolveSeven(own.discs, other.discs, PackWindow(alpha, beta), moves);
    if (e < 7) return SolveLastEmpties(e, own, other, alpha, beta);
    return EndgameNode(e, own, other, alpha, beta, moves);
}

int CReversiEngine::EndgameNode(int e, SearchSide own, SearchSide other, int alpha, int beta, const uint64_t* moves) {
    const int ply = rootDepth - e;
    const int oc = own.colour;
    const bool stats = endstats::Enabled();
    if (stats) endstats::AddNode(e);

    // Stable-disc bound: nothing can beat (64 - 2s) discs with s opponent discs stable.
    if (alpha >= STABILITY_CUT_THRESHOLD[e] && !listStopFlag->load(std::memory_order_relaxed)) {
        const int s = stableCounter_(&board.head, other.discs, own.discs);
        const int bound = (32 - s) * 1000;
        if (bound <= alpha) {
            if (stats) endstats::AddStableCut(e);
            return bound;
        }
        if (bound < beta) beta = bound;
    }
    counters.probes += 1;

    // Probabilistic-cut parameters from entry 0 of the profile's table.
    const int m = rootMoves + rootDepth - e;
    int pct = 100, pd = 0, margin = 0;
    const int selectivity = settings[ES_SELECTIVITY];
    if (selectivity != 100 && e >= 9 && m >= 0 && m < 60) {
        const EvalProfile& profile = g_EvalProfiles[profileIndex];
        const int range = profile.mpcStageTable[0][m];
        if (range >= 0) {
            const MpcEntry& mpc = profile.mpc[0];
            pd = mpc.predictionDepth[range];
            if (pd <= 2 && e <= 20) pd = 1;
            pct = selectivity >= 0 ? selectivity : mpc.precision[m];
            pct = std::clamp(pct, 0, 100);
            margin = mpc.error[m][std::min(pct, 99)];
        }
    }

    // Transposition entry, or a scratch entry that takes the writes.
    HashEntry scratch;
    HashEntry* entry = nullptr;
    bool hit = false;
    if (rootDepth <= 24 || e >= 10) {
        const bool counted = e >= 18 && e >= rootDepth - (exactMode ? endHashCountPlies : 12);
        const int r = hash->Probe(own.discs, other.discs, &entry, hashGeneration + (counted ? kHashTagCount : 0));
        if (entry) {
            hit = r != 0;
            entry->StoreGeneration(static_cast<uint8_t>(hashGeneration));
            entry->owner = static_cast<uint8_t>(cacheOwnerId);
        }
    }
    const bool scratchEntry = entry == nullptr;
    if (scratchEntry) {
        counters.noEntry += 1;
        searchnode::ResetScratchEntry(scratch, kEndgameNoUpper, kEndgameNoLower);
        entry = &scratch;
    }
    auto endNode = [&](int value) {
        pvLine[ply] = 255;
        if (!scratchEntry) entry->Release();
        return value;
    };
    auto tableEnd = [&](int value) {
        if (stats) endstats::AddTableCut(e);
        return endNode(value);
    };

    if (hit) {
        if (entry->precision >= pct && entry->depth >= e) {
            counters.usableHits += 1;
            const bool nearRoot = e >= rootDepth - 7;
            bool searchOnly = false, equalShortcut = true;
            if (nearRoot && !goodMoveMode) {
                if (fullNearRoot)
                    searchOnly = true;
                else if (beta - alpha != 500)
                    equalShortcut = false;
            }
            // A node near the root that the drivers want searched whole searches at the
            // entry's depth and precision (the depth of the same position is e): the
            // bounds it stores at its end must be worth the precision the entry claims.
            if (fullNearRoot && nearRoot) pct = std::min<int>(entry->precision, 100);
            if (!searchOnly) {
                if (equalShortcut && useExactHits && entry->upper == entry->lower) {
                    counters.exactHits += 1;
                    return tableEnd(entry->lower);
                }
                if (!(fullNearRoot && nearRoot)) {
                    // A bound met only through the colour window must still lie inside
                    // (alpha, beta): outside it the caller would read it the other way round.
                    if (entry->lower >= beta ||
                        (entry->lower > alpha && entry->lower >= colourUpper[oc].load(std::memory_order_relaxed))) {
                        counters.lowerCuts += 1;
                        return tableEnd(entry->lower);
                    }
                    if (entry->upper <= alpha ||
                        (entry->upper < beta && entry->upper <= colourLower[oc].load(std::memory_order_relaxed))) {
                        counters.upperCuts += 1;
                        return tableEnd(entry->upper);
                    }
                    entry->StoreDepth(static_cast<uint8_t>(e));
                    entry->precision = static_cast<uint8_t>(pct);
                }
            }
        } else {
            entry->StoreDepth(static_cast<uint8_t>(e));
            entry->precision = static_cast<uint8_t>(pct);
            entry->upper = kEndgameNoUpper;
            entry->lower = kEndgameNoLower;
        }
    }

    uint64_t legal = moves ? *moves : legalMoves_(own.discs, other.discs);

    if (!hit && pct != 100 && (useExactHits || e <= rootDepth - 2)) {
        if (!exactMode) {
            if (alpha > 10)
                margin = margin * 5 / 10;
            else if (alpha > 6)
                margin = margin * 8 / 10;
        }
        counters.mpcTests += 1;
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

    if (legal == 0) {
        if (!scratchEntry) entry->Release();
        if (nodeCount != lastPassNodes) {
            lastPassNodes = nodeCount;
            return -EndgameSearch(e, other, own, -beta, -alpha, nullptr);
        }
        pvLine[ply] = 255;
        return FinalScore(own.discs, other.discs);
    }

    EndgameMoveOrder order;
    int n;
    int orderKind = endstats::kOrderTable;
    const double nodesBeforeOrder = nodeCount;
    if (hit) {
        n = searchnode::MovesFromEntry(*this, *entry, legal, &order);
    } else {
        n = BitCount(legal);
        if (n == 1) {
            orderKind = endstats::kOrderSingle;
            searchnode::SetOnlyMove(legal, &order);
        } else if (e > 12) {
            orderKind = endstats::kOrderEvaluated;
            OrderEndgameMoves(own.discs, other.discs, e, legal, &order);
        } else {
            orderKind = endstats::kOrderFastest;
            OrderFastestFirst(own.discs, other.discs, legal, &order);
        }
        searchnode::StoreNewNode(*entry, own.discs, other.discs, order, n, e, pct, kEndgameNoUpper, kEndgameNoLower);
    }

    if (e == rootDepth - 1) {
        replyCount = n;
        for (int i = 0; i < n; ++i) replyList[i] = order.square[i];
        replyListReady = 1;
        if (listStopFlag->load(std::memory_order_relaxed)) {
            if (!scratchEntry) entry->Release();
            return 0;
        }
    }

    // Enhanced transposition cut-off: a child that the table (or its stable discs)
    // already shows to fail low ends the node before any move is searched. Only
    // where the child's own probe could end it so: exact searches, children that
    // probe, and not where the drivers want the nodes near the root searched whole.
    if (e >= kChildCutEmpties && settings[ES_SELECTIVITY] == 100 && (rootDepth <= 24 || e - 1 >= 10) &&
        !(fullNearRoot && e - 1 >= rootDepth - 7)) {
        int v;
        const int i = ChildCutOff(e, own, other, beta, order, n, &v);
        if (i >= 0) {
            const int sq = order.square[i];
            const int shift = i < kHashMoveSlots ? i : kHashMoveSlots - 1;
            std::memmove(entry->moves + 1, entry->moves, static_cast<size_t>(shift));
            entry->moves[0] = static_cast<uint8_t>(sq);
            pvLine[ply] = static_cast<uint8_t>(sq);
            pvLine[ply + 1] = 255;
            const int upperBound = colourUpper[oc].load(std::memory_order_relaxed);
            const int lowerBound = colourLower[oc].load(std::memory_order_relaxed);
            // Stored as a cut-off of the move loop stores it.
            const int a = std::max(alpha, std::min(lowerBound, beta - 1));
            if (v > entry->lower && a < upperBound && upperBound > alpha && lowerBound < beta)
                entry->lower = static_cast<int16_t>(v);
            if (stats) endstats::AddTableCut(e);
            if (!scratchEntry) entry->Release();
            return v;
        }
    }

    counters.expanded += 1;
    if (stats) endstats::AddOrder(e, orderKind, nodeCount - nodesBeforeOrder);
    int best = kNoBest;
    int a = alpha;
    const bool pruning = !exactMode && pct != 100;
    const int keep = e - 4;
    uint8_t kept[64];
    for (int i = 0; i < n; ++i) {
        // The colour floor can lie at or above beta (a window update from the master, or
        // a deep node's narrow window). Raised past beta, a would hand the child an
        // inverted window, in which a child's bound from below reads as its fail-low:
        // the node would then return an upper bound as a lower one, and the table
        // higher up would keep it. Held below beta every answer keeps its meaning.
        a = std::max(a, std::min(colourLower[oc].load(std::memory_order_relaxed), beta - 1));
        if (pruning) {
            if (e >= 13 && i >= 6) break;
            if (pct < 99 && a > 3000 && ((a <= 5000 && i >= 3) || (a > 5000 && i >= 2))) break;
        }
        const int sq = order.square[i];
        uint64_t childOwn, childOther;
        OrderedChild(order, i, own.discs, other.discs, &childOwn, &childOther);
        const uint64_t* childMoves = order.hasMoves[i] ? &order.childMoves[i] : nullptr;
        EmptyNode* node = &board.nodes[sq];
        UnlinkEmpty(node);
        const double nodesBeforeChild = nodeCount;
        nodeCount += 1;
        int v;
        if (e == 8) {
            v = -SolveSeven(childOwn, childOther, PackWindow(-beta, -a), childMoves);
            if (stats) endstats::AddLastSeven(nodeCount - nodesBeforeChild);
        } else
            v = -EndgameNode(e - 1, {childOwn, other.colour}, {childOther, own.colour}, -beta, -a, childMoves);
        RelinkEmpty(node);

        if (stopFlag->load(std::memory_order_relaxed) ||
            (listStopFlag->load(std::memory_order_relaxed) && replyListReady)) {
            if (!scratchEntry) entry->Release();
            return 0;
        }
        if (v > best) {
            best = v;
            // Best move to the front of the stored move order.
            const int shift = i < kHashMoveSlots ? i : kHashMoveSlots - 1;
            std::memmove(entry->moves + 1, entry->moves, static_cast<size_t>(shift));
            entry->moves[0] = static_cast<uint8_t>(sq);
            pvLine[ply] = static_cast<uint8_t>(sq);
            std::memcpy(kept, pvLine + ply, static_cast<size_t>(keep));
            const int upperBound = colourUpper[oc].load(std::memory_order_relaxed);
            // v <= a is the child failing high, a bound from above: it may meet the colour
            // ceiling (lowered since a was set) without being a cut.
            if (v >= beta || (v > a && v >= upperBound) || (pct == 100 && v >= kScoreWin)) {
                if (v > entry->lower && a < upperBound && upperBound > alpha &&
                    colourLower[oc].load(std::memory_order_relaxed) < beta)
                    entry->lower = static_cast<int16_t>(v);
                counters.betaCuts += 1;
                if (i == 0) counters.firstMoveCuts += 1;
                if (stats) endstats::AddCut(e, orderKind, i);
                if (!scratchEntry) entry->Release();
                return v;
            }
            a = std::max(a, v);
        }
    }

    const int upperBound = colourUpper[oc].load(std::memory_order_relaxed);
    const int lowerBound = colourLower[oc].load(std::memory_order_relaxed);
    if (alpha < upperBound && lowerBound < beta) {
        if (best > alpha && best > lowerBound) {
            entry->upper = entry->lower = static_cast<int16_t>(best);
        } else if (best < entry->upper) {
            entry->upper = static_cast<int16_t>(best);
        }
    }
    if (best != kNoBest) std::memcpy(pvLine + ply, kept, static_cast<size_t>(keep));
    if (!scratchEntry) entry->Release();
    return best;
}

int CReversiEngine::SolveSeven(uint64_t own, uint64_t other, uint64_t window, const uint64_t* moves) {
    int alpha = WindowAlpha(window);
    int beta = WindowBeta(window);
    const int ply = rootDepth - 7;
    if (alpha >= 6000) {
        const int s = stableCounter_(&board.head, other, own);
        const int bound = (32 - s) * 1000;
        if (bound <= alpha) return bound;
        if (bound < beta) beta = bound;
    }
    const uint64_t legal = moves ? *moves : legalMoves_(own, other);
    if (legal == 0) {
        if (nodeCount != lastPassNodes) {
            lastPassNodes = nodeCount;
            return -SolveSeven(other, own, PackWindow(-beta, -alpha), nullptr);
        }
        const int o = BitCount(own);
        return o > 57 - o ? 1000 * o - 25000 : 1000 * o - 32000;
    }
    counters.expanded += 1;
    EndgameMoveOrder order;
    int n;
    if (std::has_single_bit(legal)) {
        n = 1;
        searchnode::SetOnlyMove(legal, &order);
    } else {
        OrderFastestFirst(own, other, legal, &order);
        n = order.count;
    }

    int best = kNoBest;
    int a = alpha;
    uint8_t kept[4] = {255, 255, 255, 255};
    for (int i = 0; i < n; ++i) {
        const int sq = order.square[i];
        uint64_t childOwn, childOther;
        OrderedChild(order, i, own, other, &childOwn, &childOther);
        EmptyNode* node = &board.nodes[sq];
        UnlinkEmpty(node);
        nodeCount += 1;
        const int v =
            -SolveSix(childOwn, childOther, PackWindow(-beta, -a), order.hasMoves[i] ? &order.childMoves[i] : nullptr);
        RelinkEmpty(node);
        if (stopFlag->load(std::memory_order_relaxed) ||
            (listStopFlag->load(std::memory_order_relaxed) && replyListReady))
            return 0;
        if (v > best) {
            best = v;
            pvLine[ply] = static_cast<uint8_t>(sq);
            std::memcpy(kept, pvLine + ply, sizeof(kept));
            if (v >= beta) {
                counters.betaCuts += 1;
                if (i == 0) counters.firstMoveCuts += 1;
                return v;
            }
            a = std::max(a, v);
        }
    }
    std::memcpy(pvLine + ply, kept, sizeof(kept));
    return best;
}
