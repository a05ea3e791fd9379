// Shared parts of the endgame ordering kernels: the move list, the sort, and the
// one-ply evaluation search that scores children at 16 to 20 empties.
#include "shared/engine/EndgameOrdering.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "shared/engine/FlipKernels.h"
#include "shared/engine/ReversiEngine.h"

// The move loop reads square, hasMoves and the child arrays with one index, so a swap that left
// out an array would pair a move with another move's child.
void EndgameMoveOrder::Swap(int i, int j) {
    std::swap(square[i], square[j]);
    std::swap(hasMoves[i], hasMoves[j]);
    std::swap(score[i], score[j]);
    std::swap(childOwn[i], childOwn[j]);
    std::swap(childOther[i], childOther[j]);
    std::swap(childMoves[i], childMoves[j]);
}

// Entries from n on are not touched, which lets the fastest-first kernels sort their scored front
// and leave the unscored moves behind it in list order.
void EndgameMoveOrder::SortByScore(int n) {
    for (int i = 0; i < n - 1; ++i) {
        int top = i;
        for (int j = i + 1; j < n; ++j)
            if (score[j] > score[top]) top = j;
        if (top != i) Swap(i, top);
    }
}

int ListMovesInOrder(const CReversiEngine& engine, uint64_t moves, EndgameMoveOrder* out) {
    int n = 0;
    // Only linked squares are found, so the caller must have unlinked every square played on the
    // way to this node.
    for (const EmptyNode* node = engine.board.head.next; node != &engine.board.tail; node = node->next)
        if (moves >> node->square & 1) out->square[n++] = node->square;
    out->square[n] = 255;
    out->count = n;
    return n;
}

int CReversiEngine::BestEvalReply(int m, uint64_t own, uint64_t other, uint64_t moves) {
    if (moves == 0) {
        // An unchanged nodeCount since the last pass means that the other side has just passed
        // too, and the game is over. Otherwise the sides swap and the result is negated back to
        // this side's view.
        if (nodeCount != lastPassNodes) {
            lastPassNodes = nodeCount;
            return -BestEvalReply(m, other, own, legalMoves_(other, own));
        }
        return FinalScore(own, other);
    }
    const int next = m + 1;
    const int profile = profileIndex;
    const bool defaultShape = next >= 0 && next < 60 && g_EvalProfiles[profile].defaultShapeFlag[next] != 0;
    // Filled only for the default shape; the other branch evaluates whole positions and never
    // reads it.
    PatternIndexVector vector;
    if (defaultShape) {
        uint8_t ownRows[8], otherRows[8];
        std::memcpy(ownRows, &own, 8);
        std::memcpy(otherRows, &other, 8);
        if (avx2Kernels_)
            evaluator.InitPatternIndicesAvx2(next, ownRows, otherRows, &vector);
        else
            evaluator.InitPatternIndices(next, ownRows, otherRows, &vector);
    }
    int best = -kOpenWindow;
    int n = 0;
    for (const EmptyNode* node = board.head.next; node != &board.tail; node = node->next) {
        const int sq = node->square;
        if (!(moves >> sq & 1)) continue;
        const uint64_t flips = FlipFunctions[sq](own, other);
        // The pattern sum after the move: the ordering of these depths reads the
        // patterns only, not the feature rows of the whole evaluation.
        int v;
        // Both branches yield the mover's view, so the maximum can be taken directly: Evaluate is
        // given the opponent as the side to move, hence its minus sign.
        if (defaultShape)
            v = avx2Kernels_ ? evaluator.SumPatternsAfterMoveAvx2(next, flips, sq, vector)
                             : evaluator.SumPatternsAfterMove(next, flips, sq, vector);
        else
            v = -evaluator.Evaluate(profile, next, other & ~flips, own | flips);
        best = std::max(best, v);
        ++n;
    }
    // Each evaluated reply counts as a node. The changed count also keeps a later pass from being
    // taken for the second in a row.
    nodeCount += n;
    return best;
}
