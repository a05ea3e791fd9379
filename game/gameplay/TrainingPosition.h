#pragma once
// The generated position of endgame training: twenty random moves from the
// standard start, then the engine steers the game (a shallow search each move)
// towards a result of about the wanted number of discs until the wanted number
// of squares is empty.
#include <atomic>

#include "shared/engine/BoardTypes.h"

class CReversiEngine;

namespace gameplay {

// engine: a private engine, its random generator already seeded. targetDiscs: the
// disc lead for black the steering aims at. Returns 1 with the position when
// targetEmpties squares are empty and a side is to move; 0 when the engine fails,
// the game ends first, the target lies before the steering begins, or stop is set.
int MakeTrainingPosition(CReversiEngine& engine, int targetDiscs, int targetEmpties, int& side, BoardCells& cells,
                         const std::atomic<bool>& stop);

} // namespace gameplay
