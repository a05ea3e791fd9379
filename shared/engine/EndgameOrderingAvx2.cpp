// AVX2 forms of the endgame ordering kernels. Compiled with per-function target
// attributes; an engine binds them only when the processor probe allows AVX2.
#include <bit>
#include <cstring>

#include "shared/engine/EndgameOrdering.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGenInline.h"
#include "shared/engine/ReversiEngine.h"

// The helpers carry the same target as the kernels, because the compiler inlines a function only
// into one whose target includes the features it needs.
#define KS_ORDERING_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace {

KS_ORDERING_AVX2 inline void BuildChild(CReversiEngine& engine, uint64_t own, uint64_t other, int i,
                                        EndgameMoveOrder* out) {
    const uint64_t flips = FlipFunctions[out->square[i]](own, other);
    const uint64_t childOwn = other & ~flips;
    const uint64_t childOther = own | flips;
    // Requested before the move generation, so that the table line can load while the moves are
    // computed.
    engine.hash->Prefetch(childOwn, childOther);
    out->childOwn[i] = childOwn;
    out->childOther[i] = childOther;
    out->childMoves[i] = movegen::LegalMovesAvx2Inline(childOwn, childOther);
}

// Three replies of which one is a corner count as four.
KS_ORDERING_AVX2 inline int Replies(uint64_t moves) {
    return std::popcount(moves) + std::popcount(moves & kCornerSquares);
}

} // namespace

KS_ORDERING_AVX2 void OrderFastestFirstAvx2(CReversiEngine& engine, uint64_t own, uint64_t other, uint64_t moves,
                                            EndgameMoveOrder* out) {
    const int n = ListMovesInOrder(engine, moves, out);
    const uint64_t odd = OddRegionSquares(~(own | other));
    // Counts the children built so far and is also the index of the next one; after an early break
    // the slots from here on hold no child.
    int scored = 0;
    while (scored < n) {
        BuildChild(engine, own, other, scored, out);
        const int replies = Replies(out->childMoves[scored]);
        // The odd-region point only breaks ties: three replies give -6, or -5 into an odd region,
        // and two replies give at least -4.
        out->score[scored] = FastestFirstScore(replies, odd >> out->square[scored] & 1);
        ++scored;
        // At most one non-corner reply left: no ordering can do better.
        if (replies <= 1) break;
    }
    engine.nodeCount += scored;
    engine.orderChildNodes += scored;
    for (int i = 0; i < n; ++i) out->hasMoves[i] = i < scored;
    out->SortByScore(scored);
    // If the third of six moves stops the loop, scored is 3 and this is false: the move loop then
    // makes every child again from its flips, but still takes the legal moves of the first three
    // through hasMoves.
    out->childrenBuilt = scored == n;
}

KS_ORDERING_AVX2 void OrderEndgameMovesAvx2(CReversiEngine& engine, uint64_t own, uint64_t other, int e, uint64_t moves,
                                            EndgameMoveOrder* out) {
    const int n = ListMovesInOrder(engine, moves, out);
    for (int i = 0; i < n; ++i) BuildChild(engine, own, other, i, out);
    using W = EndgameOrderWeights;
    // The move index of the children, one above the node's own. With rootMoves 40, rootDepth 20
    // and e 14 it is 47.
    const int d = engine.rootMoves + engine.rootDepth - e + 1;

    if (e <= W::kEvalOrderEmpties) {
        PatternIndexVector vector;
        std::memset(&vector, 0, sizeof(vector));
        uint8_t ownRows[8], otherRows[8];
        std::memcpy(ownRows, &own, 8);
        std::memcpy(otherRows, &other, 8);
        // The indices describe the position before the move and are set up once; each child is
        // then evaluated from them and the discs its move changed.
        engine.evaluator.InitPatternIndicesAvx2(d, ownRows, otherRows, &vector);
        for (int i = 0; i < n; ++i) {
            const int k = std::popcount(out->childMoves[i]);
            // The whole evaluation, feature rows included, as the portable form reads it.
            int score = engine.evaluator.EvaluateAfterMove(d, out->childOther[i], out->childOwn[i],
                                                           out->childOther[i] ^ own, out->square[i], vector);
            // A known child with evaluation 1200 and three non-corner replies scores 1200 + 32000
            // - 7500 = 25700, well ahead of an unknown one with the same figures at -6300.
            if (engine.hash->IsKnown(out->childOwn[i], out->childOther[i])) score += W::kKnownChild;
            score -= W::kReplyNear * Replies(out->childMoves[i]);
            if (k == 0) score += W::kOpponentPasses;
            out->score[i] = score;
        }
    } else if (e <= W::kReplyOrderEmpties) {
        for (int i = 0; i < n; ++i) {
            const int k = std::popcount(out->childMoves[i]);
            // The reply search answers for the opponent, so its best value is negated. It takes d
            // as the child's index and evaluates one move further on.
            int score = -engine.BestEvalReply(d, out->childOwn[i], out->childOther[i], out->childMoves[i]);
            if (engine.hash->IsKnown(out->childOwn[i], out->childOther[i])) score += W::kKnownChild;
            score -= W::kReplyMid * Replies(out->childMoves[i]);
            if (k == 0) score += W::kOpponentPasses;
            out->score[i] = score;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            int score;
            // A child already in the table gets only the one-ply reply search; the deeper probe is
            // spent on children about which the table says nothing.
            if (engine.hash->IsKnown(out->childOwn[i], out->childOther[i]))
                score =
                    W::kKnownChild - engine.BestEvalReply(d, out->childOwn[i], out->childOther[i], out->childMoves[i]);
            else
                score = -engine.ProbeSearch(d, 3, &out->childMoves[i], out->childOwn[i], out->childOther[i],
                                            -kOpenWindow, kOpenWindow);
            // Corners are not doubled here, unlike in the two nearer ranges: five opponent moves
            // cost 5000 whether or not one is a corner.
            out->score[i] = score - W::kReplyFar * std::popcount(out->childMoves[i]);
        }
    }
    engine.nodeCount += n;
    engine.orderChildNodes += n;
    for (int i = 0; i < n; ++i) out->hasMoves[i] = true;
    out->SortByScore(n);
    // Every child was built before scoring and Swap kept the arrays together, so the move loop can
    // use them without flipping again.
    out->childrenBuilt = true;
}
