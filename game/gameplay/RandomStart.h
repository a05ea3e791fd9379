#pragma once
// The random start position of a new game: a walk of random legal moves from the
// standard start whose length lies between two bounds. A number of consecutive
// games share one position (the same seed), so both sides can play it in turn.
#include <cstdint>

#include "shared/engine/BoardTypes.h"

namespace gameplay {

struct RandomStartSettings {
    uint16_t counter = 0;          // random starts made so far; advanced by one per start
    uint16_t gamesPerPosition = 1; // consecutive starts that share a position
    bool fixedSeed = false;
    int32_t seed = 0;              // with fixedSeed
    int32_t sessionSeed = 0;       // otherwise; set from the tick count when 0
    int minMove = 1;               // the position before this move number (1: the start)
    int maxMove = 1;
};

struct RandomStartPosition {
    BoardCells cells{};
    int side = COLOR_BLACK;
};

// The next random start; advances settings.counter and fills in the session seed.
RandomStartPosition MakeRandomStart(RandomStartSettings& settings);

} // namespace gameplay
