#pragma once
// The engine's stable-disc counter: a fast lower bound on one side's stable discs from
// an edge table, the full lines of the board and a propagation step. Tables are built
// once by BuildStabilityTables during start-up and read-only afterwards.
#include <cstdint>

struct EmptyNode;

// Edge lines as 8-bit patterns (bit j = cell j). [p][o] = the cells of p that stay p's
// in every continuation; 0 when p and o overlap.
extern uint8_t EdgeStableTable[256][256];
extern uint64_t EdgeStableColumnA[256][256];
extern uint64_t EdgeStableColumnH[256][256];
// Per square one bit per line through it: row (0-7), 8 + column, 16 + column + row
// (anti-diagonal), 32 + column - row + 7 (diagonal).
extern uint64_t LineMembership[64];
// Indexed by the lines that hold an empty square: the squares whose line of that kind
// is full.
extern uint64_t FullRowMask[256];
extern uint64_t FullColumnMask[256];
extern uint64_t FullAntiDiagonalMask[65536];
extern uint64_t FullDiagonalMask[65536];
// Score threshold of the endgame solver's stability cut-off, by number of empties.
extern int32_t STABILITY_CUT_THRESHOLD[64];

void BuildStabilityTables();

// The stable subset of s on one line with own discs p and opponent discs o, by trying
// every continuation.
int EdgeStableLine(int p, int o, int s);

// Number of P's discs proven stable. emptyHead is the head sentinel of an empty-square
// list (CReversiBoard::head, or any list ended by a node with column 9) that matches
// ~(P | O) and holds at least one square; the AVX2 form ignores it. Both forms return
// the same number. CountStableDiscsAvx2 needs CpuAvx2Enabled().
using StableCounterFunction = int (*)(const EmptyNode* emptyHead, uint64_t P, uint64_t O);
int CountStableDiscs(const EmptyNode* emptyHead, uint64_t P, uint64_t O);
int CountStableDiscsAvx2(const EmptyNode* emptyHead, uint64_t P, uint64_t O);

// The counter an engine binds: the AVX2 form when the flag is set, else the portable.
StableCounterFunction SelectStableCounter();
