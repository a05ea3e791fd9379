#pragma once
// Plays random legal moves on an engine's game, for benchmarks and tests that need
// many reproducible midgame positions.
#include "platform/base/Random15.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiEngine.h"

namespace testdata {

// Plays `plies` random moves from the game's current position; false when a side
// has no move before that (the game is then left where it stopped).
inline bool PlayRandomMoves(CReversiEngine& game, platform::Random15& random, int plies) {
    for (int i = 0; i < plies; ++i) {
        uint8_t moves[64];
        BoardCells cells;
        game.GetCells(cells);
        uint64_t black, white;
        CellsToBitboards(cells, black, white);
        const int side = game.GetSideToMove();
        const uint64_t own = side == COLOR_BLACK ? black : white, other = side == COLOR_BLACK ? white : black;
        const int n = GetMoveList(moves, &own, &other);
        if (n == 0) return false;
        game.PlayMove(moves[random.Next() % n], side);
    }
    return true;
}

} // namespace testdata
