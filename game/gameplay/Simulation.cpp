/*
 * Picks one candidate from database results in two passes: the first filters and scores the
 * candidates in index order, the second selects among those left by the mode. The result is an
 * index into the caller's arrays, not into the filtered list, or -1 when that list is empty.
 */
#include "game/gameplay/Simulation.h"

#include <cstddef>
#include <vector>

namespace gameplay {

namespace {

// Percentages are cut to whole numbers, so 2 wins in 3 games count as 66. The number of games must
// not be zero.
bool Within(int64_t part, int64_t games, int low, int high) {
    const int64_t percent = part * 100 / games;
    return percent >= low && percent <= high;
}

} // namespace

int ChooseSimulationCandidate(const SimulationSettings& s, const SimulationCounts& c, int rand15) {
    struct Qualified {
        int index;
        int64_t games;
        int64_t score;
        double perGame;
    };
    std::vector<Qualified> q;
    for (int i = 0; i < c.count; ++i) {
        const int64_t n = c.games[i];
        if (n <= 0 || n < s.minGames) continue;
        const int64_t w = c.wins[i], d = c.draws[i], l = c.losses[i];
        if (!Within(w, n, s.winLow, s.winHigh) || !Within(d, n, s.drawLow, s.drawHigh) ||
            !Within(l, n, s.lossLow, s.lossHigh))
            continue;
        const int64_t score = w * s.winWeight + d * s.drawWeight + l * s.lossWeight;
        q.push_back({i, n, score, 100.0 / static_cast<double>(n) * static_cast<double>(score)});
    }
    if (q.empty()) return -1;
    std::size_t pick = 0;
    switch (s.mode) {
    case 0: {
        int64_t total = 0;
        for (const Qualified& e : q) total += e.games;
        // With 10 and 30 games, rand15 8192 gives target 10 and picks the first, 16384 gives 20
        // and picks the second. 32767 gives the full total, which the last sum still reaches.
        const int64_t target = total * rand15 / 32767;
        int64_t sum = 0;
        for (std::size_t k = 0; k < q.size(); ++k) {
            sum += q[k].games;
            if (sum >= target) {
                pick = k;
                break;
            }
        }
        break;
    }
    // The strict comparison keeps the earlier candidate on a tie, here and in the modes below.
    case 1:
        for (std::size_t k = 1; k < q.size(); ++k)
            if (q[k].games > q[pick].games) pick = k;
        break;
    case 2:
        for (std::size_t k = 1; k < q.size(); ++k)
            if (q[k].score > q[pick].score) pick = k;
        break;
    default:
        for (std::size_t k = 1; k < q.size(); ++k)
            if (q[k].perGame > q[pick].perGame) pick = k;
        break;
    }
    return q[pick].index;
}

} // namespace gameplay
