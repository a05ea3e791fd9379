#pragma once
// Move replay on bitboards for the record formats. Self-contained (it needs no
// process-wide tables), so that file readers and the openings service can run on
// any thread before or after the engine is set up.
#include "shared/engine/BoardTypes.h"

#include <cstdint>

namespace recordreplay {

struct Discs {
    uint64_t black = 0;
    uint64_t white = 0;
};

// The start cells (1 black, 2 white, anything else empty), or the standard start.
Discs StartDiscs(const BoardCells* start);
void ToCells(const Discs& d, BoardCells& out);
uint64_t LegalFor(const Discs& d, int colour);
// Plays a legal move; false (and nothing changed) otherwise or for squares > 63.
bool Play(Discs& d, int square, int colour);

struct Replay {
    MoveList moves{}; // coloured moves, ended by 255
    int count = 0;
    int black = 0;
    int white = 0;
    bool over = false; // neither side can move at the end
    int firstMover = COLOR_BLACK;
};

// Plays squares (low 6 bits used; a byte above 63 other than 255 fails) from the
// start with the pass rule: after a move the other colour moves, or the same one
// again when the other has none. With switchWhenStuck a first mover without a
// legal move hands the first move to the other side (firstMover 0: black unless
// black cannot move). Fails on an illegal move, more than 60 moves, or moves after
// the end.
bool ReplayWithPasses(const BoardCells* start, int firstMover, const uint8_t* squares, int limit, Replay& out,
                      bool switchWhenStuck = true);

// Places and flips without a legality check, the colour taken from bit 7; a move
// that flips nothing or lies outside the board is skipped. Stops at 255 or after
// 60 moves. Returns the number of empty squares.
int PlaceMoves(const BoardCells* start, const uint8_t* moves, int limit, BoardCells& out);

// Symmetries that keep the standard start: square maps, each its own inverse.
enum Symmetry : int { kIdentity = 0, kTranspose = 1, kAntiTranspose = 2, kHalfTurn = 3 };
constexpr int MapSquare(int symmetry, int s) {
    const int r = s >> 3, c = s & 7;
    switch (symmetry) {
    case kTranspose: return c * 8 + r;
    case kAntiTranspose: return (7 - c) * 8 + (7 - r);
    case kHalfTurn: return 63 - s;
    default: return s;
    }
}

} // namespace recordreplay
