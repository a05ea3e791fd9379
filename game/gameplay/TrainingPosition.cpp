#include "game/gameplay/TrainingPosition.h"

#include <algorithm>
#include <cstdlib>

#include "shared/engine/ReversiEngine.h"

namespace gameplay {

namespace {

constexpr int kRandomMoves = 20;

int Empties(const CReversiEngine& e) {
    int black = 0, white = 0;
    e.board.GetDiscCounts(&black, &white);
    return 64 - black - white;
}

} // namespace

int MakeTrainingPosition(CReversiEngine& engine, int targetDiscs, int targetEmpties, int& side, BoardCells& cells,
                         const std::atomic<bool>& stop) {
    engine.SetStartPosition();
    for (int i = 0; i < kRandomMoves; ++i) {
        const int mover = engine.GetSideToMove();
        if (mover == 0) break;
        uint8_t moves[64];
        const int count = engine.board.GetMoveListFor(moves, mover);
        if (count <= 0) break; // nothing to pick from
        const int pick = std::min(count * engine.NextRandom() / 0x7FFF, count - 1);
        engine.PlayMove(moves[pick], mover);
    }
    engine.Configure(0, 0, EngineSettings{{4, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}});
    // Every move fills one square, so the walk meets the target exactly unless the
    // game ends first: the game's end bounds the loop.
    while (!stop.load(std::memory_order_relaxed)) {
        const int mover = engine.GetSideToMove();
        const int empties = Empties(engine);
        if (mover == 0 || empties < targetEmpties) return 0;
        if (empties == targetEmpties) {
            side = mover;
            engine.GetCells(cells);
            return 1;
        }
        BoardCells here;
        engine.GetCells(here);
        engine.SetPosition(here, mover);
        const SearchResult* r = engine.Search(SEARCH_MOVE_VALUES, 0, nullptr, 0, 0);
        if (!r || r->kind == SEARCHRESULT_CANCELLED || r->count <= 0) return 0;
        // The values are the mover's: white aims at the opposite lead.
        const int target = (mover == COLOR_BLACK ? targetDiscs : -targetDiscs) * 500;
        int best = 0;
        for (int i = 1; i < r->count; ++i)
            if (std::abs(r->values[i] - target) < std::abs(r->values[best] - target)) best = i;
        const int square = r->squares[best];
        if (square > 63 || !engine.board.IsLegalMove(square, mover)) return 0;
        engine.PlayMove(square, mover);
    }
    return 0;
}

} // namespace gameplay
