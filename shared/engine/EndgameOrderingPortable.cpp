// Portable forms of the endgame ordering kernels: children are built two at a time
// and their legal moves computed together with LegalMovesPair.
#include <bit>
#include <cstring>

#include "shared/engine/BitCount.h"
#include "shared/engine/EndgameOrdering.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiEngine.h"

namespace {

// Builds children i and i + 1 (i + 1 only when it exists) with their legal moves.
inline void BuildPair(CReversiEngine& engine, uint64_t own, uint64_t other, int i, int n, EndgameMoveOrder* out) {
    BoardPlanes a, b;
    const uint64_t fa = FlipFunctions[out->square[i]](own, other);
    out->childOwn[i] = other & ~fa;
    out->childOther[i] = own | fa;
    engine.hash->Prefetch(out->childOwn[i], out->childOther[i]);
    a.black = out->childOther[i]; // lane 0: the child's opponent (the mover)
    a.white = out->childOwn[i];   // lane 2: the child's player
    // With five moves the pairs are 0-1 and 2-3, and move 4 is built alone. Without this test the
    // 255 that ends the list would be used as an index into FlipFunctions.
    if (i + 1 < n) {
        const uint64_t fb = FlipFunctions[out->square[i + 1]](own, other);
        out->childOwn[i + 1] = other & ~fb;
        out->childOther[i + 1] = own | fb;
        engine.hash->Prefetch(out->childOwn[i + 1], out->childOther[i + 1]);
        b.black = out->childOther[i + 1];
        b.white = out->childOwn[i + 1];
        LegalMovesPair(&a, &out->childMoves[i], &b, &out->childMoves[i + 1]);
    } else {
        // The player to move comes first here, while the pair call finds it in the white plane;
        // both routes must give the moves of the child's player.
        out->childMoves[i] = LegalMovesPortable(a.white, a.black);
    }
}

// The same count as in the AVX2 form. A change to one must be made in the other, or the two kinds
// of engine will order moves differently.
inline int PortableReplies(uint64_t moves) { return BitCount(moves) + BitCount(moves & kCornerSquares); }

} // namespace

void OrderFastestFirstPortable(CReversiEngine& engine, uint64_t own, uint64_t other, uint64_t moves,
                               EndgameMoveOrder* out) {
    const int n = ListMovesInOrder(engine, moves, out);
    const uint64_t odd = OddRegionSquares(~(own | other));
    int scored = 0;
    // Ends both loops at once, so that no further pair is built after the child that set it.
    bool stop = false;
    for (int i = 0; i < n && !stop; i += 2) {
        BuildPair(engine, own, other, i, n, out);
        // With five moves and one reply at index 2, the pair 2-3 is built, but index 3 is neither
        // scored nor counted and scored ends at 3.
        for (int j = i; j < i + 2 && j < n && !stop; ++j) {
            const int replies = PortableReplies(out->childMoves[j]);
            out->score[j] = FastestFirstScore(replies, odd >> out->square[j] & 1);
            ++scored;
            // At most one non-corner reply left: no ordering can do better. (Also
            // when it is the second of a pair: the pair's other child stays unused.)
            stop = replies <= 1;
        }
    }
    // Adds the scored children, not the built ones, so the node count agrees with the AVX2 form,
    // which builds one child at a time.
    engine.nodeCount += scored;
    engine.orderChildNodes += scored;
    // The unused child of a pair is marked as having no moves ready although its slot was filled,
    // so the move loop treats it like the moves never reached.
    for (int i = 0; i < n; ++i) out->hasMoves[i] = i < scored;
    out->SortByScore(scored);
    // A stop at the very last move still leaves every child built, and the flag is then true.
    out->childrenBuilt = scored == n;
}

void OrderEndgameMovesPortable(CReversiEngine& engine, uint64_t own, uint64_t other, int e, uint64_t moves,
                               EndgameMoveOrder* out) {
    const int n = ListMovesInOrder(engine, moves, out);
    // Building all children first puts their table prefetches well ahead of the IsKnown calls
    // below.
    for (int i = 0; i < n; i += 2) BuildPair(engine, own, other, i, n, out);
    using W = EndgameOrderWeights;
    const int d = engine.rootMoves + engine.rootDepth - e + 1;

    if (e <= W::kEvalOrderEmpties) {
        PatternIndexVector vector;
        std::memset(&vector, 0, sizeof(vector));
        uint8_t ownRows[8], otherRows[8];
        std::memcpy(ownRows, &own, 8);
        std::memcpy(otherRows, &other, 8);
        engine.evaluator.InitPatternIndices(d, ownRows, otherRows, &vector);
        for (int i = 0; i < n; ++i) {
            const int k = BitCount(out->childMoves[i]);
            // The child's mover discs include all of own, so the exclusive or leaves just the
            // discs this move added.
            const uint64_t changed = out->childOther[i] ^ own;
            int score = engine.evaluator.EvaluateAfterMove(d, out->childOther[i], out->childOwn[i], changed,
                                                           out->square[i], vector);
            if (engine.hash->IsKnown(out->childOwn[i], out->childOther[i])) score += W::kKnownChild;
            score -= W::kReplyNear * PortableReplies(out->childMoves[i]);
            // Such a child has no reply penalty either: with evaluation -800 it scores 15200,
            // while one with evaluation 1500 and two non-corner replies scores -3500.
            if (k == 0) score += W::kOpponentPasses;
            out->score[i] = score;
        }
    } else if (e <= W::kReplyOrderEmpties) {
        for (int i = 0; i < n; ++i) {
            const int k = BitCount(out->childMoves[i]);
            int score = -engine.BestEvalReply(d, out->childOwn[i], out->childOther[i], out->childMoves[i]);
            if (engine.hash->IsKnown(out->childOwn[i], out->childOther[i])) score += W::kKnownChild;
            // Five replies with one corner among them count as six and cost 9000.
            score -= W::kReplyMid * PortableReplies(out->childMoves[i]);
            if (k == 0) score += W::kOpponentPasses;
            out->score[i] = score;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            int score;
            if (engine.hash->IsKnown(out->childOwn[i], out->childOther[i]))
                score =
                    W::kKnownChild - engine.BestEvalReply(d, out->childOwn[i], out->childOther[i], out->childMoves[i]);
            else
                score = -engine.ProbeSearch(d, 3, &out->childMoves[i], out->childOwn[i], out->childOther[i],
                                            -kOpenWindow, kOpenWindow);
            out->score[i] = score - W::kReplyFar * BitCount(out->childMoves[i]);
        }
    }
    // Added on top of what the reply and probe searches counted themselves, so each child is a
    // node of its own.
    engine.nodeCount += n;
    engine.orderChildNodes += n;
    for (int i = 0; i < n; ++i) out->hasMoves[i] = true;
    out->SortByScore(n);
    out->childrenBuilt = true;
}
