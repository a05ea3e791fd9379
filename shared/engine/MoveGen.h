#pragma once
// Legal-move generation and move-list replay on bitboards. All functions are pure
// and reentrant; the replay functions read the flip tables (InitFlipTables).
#include "shared/engine/BoardTypes.h"

#include <cstdint>

using LegalMovesFunction = uint64_t (*)(uint64_t P, uint64_t O);

// Player's legal moves. LegalMoves follows the process-wide AVX2 flag; the two named
// forms return the same bitboard for every input. LegalMovesAvx2 may only be called
// when CpuAvx2Enabled() is true.
uint64_t LegalMoves(uint64_t P, uint64_t O);
uint64_t LegalMovesPortable(uint64_t P, uint64_t O);
uint64_t LegalMovesAvx2(uint64_t P, uint64_t O);

// The kernel that an engine binds: LegalMovesAvx2 when the flag is set, else
// LegalMovesPortable.
LegalMovesFunction SelectLegalMoves();

// Legal moves of two positions at once. Each position is BoardPlanes-shaped with the
// opponent in lane 0 and the player in lane 2.
void LegalMovesPair(const BoardPlanes* a, uint64_t* movesA, const BoardPlanes* b, uint64_t* movesB);

// Squares of the player's legal moves in ascending order into out (64 bytes); returns
// their count. Writes no end byte.
int GetMoveList(uint8_t* out, const uint64_t* P, const uint64_t* O);

// (empty squares next to B's discs) - (empty squares next to A's discs).
int PotentialMobilityDiff(const uint64_t* A, const uint64_t* B);

// Replays a move list from start (null: the standard start) and writes the result;
// returns the number of empty squares. Moves that flip nothing are skipped, and no
// colour-order check is made. Replay stops at the end byte or after 60 moves.
int MovesToCells(const BoardCells* start, const MoveList& moves, BoardCells& out);
// The same from the standard start into all four lanes (colour words included).
int MovesToPlanes(const MoveList& moves, BoardPlanes& out);

// Byte r of each output = row r of that colour (bit j = column j).
void CellsToRows(const BoardCells& cells, uint8_t blackRows[8], uint8_t whiteRows[8]);

// 1 when sideToMove is black and cells are null or exactly the standard start.
int IsStartCells(const BoardCells* cells, int sideToMove);

// Bitboards of a BoardCells (cells 1 = black, 2 = white) and back.
void CellsToBitboards(const BoardCells& cells, uint64_t& black, uint64_t& white);
void BitboardsToCells(uint64_t black, uint64_t white, BoardCells& out);
