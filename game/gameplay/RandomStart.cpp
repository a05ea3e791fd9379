/*
 * Builds a random start position by playing seeded random moves from the standard start. The
 * caller's settings carry the state between calls: the counter selects the seed and then advances,
 * so the same settings object has to be passed again for the series to move on.
 */
#include "game/gameplay/RandomStart.h"

#include <algorithm>

#include "platform/base/Random15.h"
#include "platform/base/Tick.h"
#include "shared/engine/ReversiBoard.h"

namespace gameplay {

RandomStartPosition MakeRandomStart(RandomStartSettings& s)
{
    // Setting the lowest bit keeps the seed from being 0, which would mean not drawn yet.
    if (!s.fixedSeed && s.sessionSeed == 0) s.sessionSeed = static_cast<int32_t>(platform::GetTickCount32() | 1);
    const int per = std::max<int>(s.gamesPerPosition, 1);
    const int32_t base = s.fixedSeed ? s.seed : s.sessionSeed;
    platform::Random15 random(static_cast<uint32_t>((s.counter / per) * per + base));

    // The bounds may come in either order: 20 and 5 give the range 5 to 20.
    const int low = std::clamp(std::min(s.minMove, s.maxMove), 1, 60);
    const int high = std::clamp(std::max(s.minMove, s.maxMove), 1, 60);
    int k = low;
    if (high != low) {
        const int steps = random.Next() * 100 / platform::Random15::kMax;
        for (int i = 0; i < steps; ++i) k = k == high ? low : k + 1;
    }

    CReversiBoard board;
    board.SetStartPosition();
    board.SetSideToMove(COLOR_BLACK);
    for (int i = 0; i < k - 1; ++i) {
        const int side = board.GetSideToMove();
        if (side == 0) break;
        uint8_t moves[64];
        const int count = board.GetMoveListFor(moves, side);
        // A side without a move ends the walk: there is nothing to pick from.
        if (count <= 0) break;
        // A draw of kMax would give count, one past the last move.
        const int pick = std::min(count * random.Next() / platform::Random15::kMax, count - 1);
        board.PlayMove(moves[pick], static_cast<uint8_t>(side));
    }
    RandomStartPosition out;
    board.GetCells(out.cells);
    out.side = board.GetSideToMove();
    s.counter = static_cast<uint16_t>(s.counter + 1);
    return out;
}

} // namespace gameplay
