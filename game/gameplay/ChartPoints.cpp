#include "game/gameplay/ChartPoints.h"

#include <algorithm>

namespace gameplay {

ChartPointValues ChartPointOfRecord(const MoveAnalysis& a) {
    ChartPointValues p;
    p.side = a.side;
    const int n = std::min<int>(a.candidateCount, kMaxCandidates);
    // Deliberately an empty point (nothing drawn), also for a move about to be
    // played from a position without analysis: the start values of the search for
    // the largest and smallest value never reach the chart.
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
    // The played value is drawn only when the move is one of the candidates; a
    // move outside them has no value, and no placeholder is drawn for it.
    if (a.played < n) {
        p.played = sign * a.Value(a.played);
        p.flags |= kChartPointPlayed;
    }
    return p;
}

ChartPointValues GameEndPoint(const MoveAnalysis& last) {
    ChartPointValues p;
    const int n = std::min<int>(last.candidateCount, kMaxCandidates);
    p.best = -100000;
    p.worst = 100000;
    for (int i = 0; i < n; ++i) {
        const int32_t v = -last.Value(i);
        p.best = std::max(p.best, v);
        p.worst = std::min(p.worst, v);
    }
    if (last.played < n) p.played = -last.Value(last.played);
    return p;
}

void TakeSearchValues(const MoveAnalysis& a, ChartPointValues& point) {
    const int n = std::min<int>(a.candidateCount, kMaxCandidates);
    if (n == 0) return;
    const int sign = a.side == COLOR_BLACK ? 1 : -1;
    // The record is packed: each value is read out on its own.
    point.best = -100000;
    point.worst = 100000;
    for (int i = 0; i < n; ++i) {
        const int32_t v = sign * static_cast<int32_t>(a.values[i]);
        point.best = std::max(point.best, v);
        point.worst = std::min(point.worst, v);
    }
    if (a.played < n) point.played = sign * static_cast<int32_t>(a.values[a.played]);
}

} // namespace gameplay
