#include "game/gameplay/ChartPoints.h"

#include <algorithm>

namespace gameplay {

ChartPointValues ChartPointOfRecord(const MoveAnalysis& a) {
    ChartPointValues p;
    p.side = a.side;
    const int n = std::min<int>(a.candidateCount, kMaxCandidates);
    if (n == 0) return p;
    const int sign = a.side == COLOR_BLACK ? 1 : -1;
    p.best = -100000;
    p.worst = 100000;
    for (int i = 0; i < n; ++i) {
        const int32_t v = sign * a.Value(i);
        p.best = std::max(p.best, v);
        p.worst = std::min(p.worst, v);
    }
    p.flags = kChartPointRange;
    if (a.played < n) {
        p.played = sign * a.Value(a.played);
        p.flags |= kChartPointPlayed;
    }
    return p;
}

} // namespace gameplay
