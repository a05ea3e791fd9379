#pragma once
// Games of the engine against itself, for making learning data and measuring
// profiles against each other: a number of random opening moves (the variety),
// then every move chosen by a search, the last empties solved exactly, so the
// stored result is exact.
#include <cstdint>

#include "shared/engine/BoardTypes.h"

struct SelfPlaySettings {
    int depth = 4;        // midgame search depth in moves
    int exact = 14;       // empties from which the ending is solved exactly
    int randomPlies = 10; // random moves from the start
    int blackProfile = 0; // evaluation profile slot of each side
    int whiteProfile = 0;
};

struct SelfPlayGame {
    GameRecord record;
    int result = 0; // final disc difference from black's view, empties to the winner
};

// The game depends only on the settings and the seed (and on what the shared
// transposition table holds when several threads play at once). False when a
// search gives no playable move.
bool PlaySelfPlayGame(const SelfPlaySettings& settings, uint64_t seed, SelfPlayGame& out);

// Disc difference from black's view with the empty squares counted for the winner.
int FinalDiscDifference(const BoardCells& cells);
