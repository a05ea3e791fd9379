#pragma once
// Move ordering of the endgame solver. Both kernels come in a portable and an AVX2
// form; an engine binds one pair at construction. They hand the children they built
// (positions and legal-move sets) back so that the move loop does not build them
// again.
#include <cstdint>

class CReversiEngine;

// Ordered moves of one node. Child i is the position after square[i] seen from the
// opponent, who moves next: childOwn = opponent's discs, childOther = mover's discs.
struct EndgameMoveOrder {
    static constexpr int kMax = 64;
    int count = 0;
    bool childrenBuilt = false; // childOwn / childOther valid for every move
    uint8_t square[kMax + 1];   // ended by 255
    bool hasMoves[kMax];        // childMoves[i] valid
    int32_t score[kMax];
    uint64_t childOwn[kMax];
    uint64_t childOther[kMax];
    uint64_t childMoves[kMax];

    void Swap(int i, int j);
    // Selection sort of the first n moves by score, highest first; of equal scores
    // the earlier one stays first.
    void SortByScore(int n);
};

constexpr uint64_t kCornerSquares = 0x8100000000000081ull;

// The 4 x 4 quadrant of a square.
constexpr uint64_t QuadrantOf(int sq) { return 0x0F0F0F0Full << ((sq & 4) | (sq & 32)); }

// The empty squares of the quadrants that hold an odd number of them. Near the end
// a move into an odd region tends to leave the opponent the last move there, so the
// last-empties solvers try these squares first and fastest-first prefers them among
// moves of equal reply counts.
constexpr uint64_t OddRegionSquares(uint64_t empties) {
    // Folded right within each half row, then down over four rows, bits 0, 4, 32 and
    // 36 hold the parities of the quadrants they are the corners of; the product
    // spreads each over its quadrant (the quadrants are disjoint: no carries).
    uint64_t x = empties ^ (empties >> 1);
    x ^= x >> 2;
    x ^= x >> 8;
    x ^= x >> 16;
    return empties & ((x & 0x0000001100000011ull) * 0x0F0F0F0Full);
}

// A fastest-first score: fewer replies first (corner replies count twice), and of
// equal reply counts a move into an odd region first.
constexpr int32_t FastestFirstScore(int replies, bool oddRegion) { return -2 * replies + (oddRegion ? 1 : 0); }

// Weights of the endgame move ordering, one set for both kernel forms. A child's
// score starts from its evaluation (or a shallow search beyond kReplyOrderEmpties)
// and is moved by these terms; "replies" counts the opponent's moves with corners
// twice.
struct EndgameOrderWeights {
    static constexpr int kEvalOrderEmpties = 15;  // up to here: one evaluation per child
    static constexpr int kReplyOrderEmpties = 20; // up to here: the best evaluated reply
    static constexpr int kKnownChild = 32000;     // the child is in the table
    static constexpr int kOpponentPasses = 16000; // the child leaves the opponent no move
    static constexpr int kReplyNear = 2500;       // per reply, up to kEvalOrderEmpties
    static constexpr int kReplyMid = 1500;        // per reply, up to kReplyOrderEmpties
    static constexpr int kReplyFar = 1000;        // per opponent move beyond that
};

using EndgameOrderKernel = void (*)(CReversiEngine& engine, uint64_t own, uint64_t other, int empties, uint64_t moves,
                                    EndgameMoveOrder* out);
using FastestFirstKernel = void (*)(CReversiEngine& engine, uint64_t own, uint64_t other, uint64_t moves,
                                    EndgameMoveOrder* out);

void OrderEndgameMovesPortable(CReversiEngine& engine, uint64_t own, uint64_t other, int empties, uint64_t moves,
                               EndgameMoveOrder* out);
void OrderEndgameMovesAvx2(CReversiEngine& engine, uint64_t own, uint64_t other, int empties, uint64_t moves,
                           EndgameMoveOrder* out);
void OrderFastestFirstPortable(CReversiEngine& engine, uint64_t own, uint64_t other, uint64_t moves,
                               EndgameMoveOrder* out);
void OrderFastestFirstAvx2(CReversiEngine& engine, uint64_t own, uint64_t other, uint64_t moves, EndgameMoveOrder* out);

// Legal moves in empty-list order (the engine's static move order) into out->square;
// returns their count.
int ListMovesInOrder(const CReversiEngine& engine, uint64_t moves, EndgameMoveOrder* out);
