#pragma once
// The simulation player: a computer player that follows the game database. Among
// the candidates of its position it keeps those the database games continued with
// often enough and with win, draw and loss rates inside the chosen ranges, scores
// them by weighted results, and picks one by the chosen mode.
#include <cstdint>

namespace gameplay {

struct SimulationSettings {
    int minGames = 1;
    int winLow = 0, winHigh = 100;
    int drawLow = 0, drawHigh = 100;
    int lossLow = 0, lossHigh = 100;
    int winWeight = 2, drawWeight = 1, lossWeight = -2;
    // 0 at random, weighted by the number of games; 1 the most games; 2 the highest
    // score; 3 the highest score per game.
    int mode = 0;
    bool stopWithoutData = false;
};

// The database figures of a position's candidates, from the mover's side.
struct SimulationCounts {
    int count = 0;
    const int32_t* games = nullptr;
    const int32_t* wins = nullptr;
    const int32_t* draws = nullptr;
    const int32_t* losses = nullptr;
};

// The index of the chosen candidate, or -1 when none qualifies. rand15 is a value
// of the 15-bit generator (mode 0 only).
int ChooseSimulationCandidate(const SimulationSettings& settings, const SimulationCounts& counts, int rand15);

} // namespace gameplay
