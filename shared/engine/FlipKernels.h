#pragma once
// Flip and last-move flip-count kernels. One kernel per square, in two families that
// return identical results: the bit-extraction family (BMI2 PEXT, compiled with
// per-function target attributes) and the portable mask-and-multiply family. The
// family is chosen once per process by the processor probe (CpuProbe.h) when
// CReversiBoard::InitTables builds the tables; afterwards everything here is
// read-only and may be used by any thread without locks.
#include "shared/engine/BoardTypes.h"

#include <array>
#include <cstdint>

// Mover's and opponent's discs -> the discs the move turns over OR the move's own
// square; 0 when the move turns nothing over. New position: P | r, O & ~r.
using FlipFunction = uint64_t (*)(uint64_t P, uint64_t O);
// Discs of the side not to move on a board whose only empty square is the kernel's
// square (the mover owns every other square) -> number of discs the move turns over.
using LastFlipCountFunction = int (*)(uint64_t X);

extern FlipFunction FlipFunctions[64];
extern LastFlipCountFunction LastFlipCountFunctions[64];

// The flip kernel's result for any square without the function tables.
uint64_t ComputeFlips(uint32_t square, uint64_t P, uint64_t O);

// Directions (row step, column step): 0 up (-1,0), 1 up-right (-1,+1), 2 right (0,+1),
// 3 down-right (+1,+1), 4 down (+1,0), 5 down-left (+1,-1), 6 left (0,-1),
// 7 up-left (-1,-1). Lines: 0 column, 1 anti-diagonal, 2 row, 3 diagonal.
struct OutflankEntry {
    uint8_t outflank; // cells where a mover's disc closes a run next to the position
    uint8_t count;    // discs in the runs closed inside the line
};
static_assert(sizeof(OutflankEntry) == 2);

extern OutflankEntry OutflankTable[8][256];
extern OutflankEntry ReversedOutflankTable[8][256]; // [pos][reverse(o)] = [pos][o]
extern uint64_t RayMask[64][8][7];
extern uint64_t FlipLineTable[64][4][256];
extern uint64_t DiagonalMask[64];     // direction 3/7 through the square, square included
extern uint64_t AntiDiagonalMask[64]; // direction 1/5 through the square, square included
extern uint64_t NeighbourMask[64];
extern BoardPlanes StartPlanes;

// Per-family kernel tables, for tests and benchmarks that compare the families. The
// bit-extraction family may only be called when CpuAvx2Enabled() is true.
extern const std::array<FlipFunction, 64> PortableFlipFunctions;
extern const std::array<LastFlipCountFunction, 64> PortableLastFlipCountFunctions;
extern const std::array<FlipFunction, 64> Bmi2FlipFunctions;
extern const std::array<LastFlipCountFunction, 64> Bmi2LastFlipCountFunctions;

// Builds every table above and binds FlipFunctions / LastFlipCountFunctions to the
// family that CpuAvx2Enabled() allows at this call (CReversiBoard::InitTables calls
// it). Run during start-up before any thread uses the kernels; calling it again
// rebuilds the same contents.
void InitFlipTables();
// InitFlipTables when it has never run; otherwise nothing is written, so it may be
// called while other threads use the kernels.
void EnsureFlipTables();
