#pragma once
// The evaluation chart's point of one analysed position: the spread of its
// candidates and the value of the move played there, all from black's side.
#include <cstdint>

#include "game/document/MoveAnalysis.h"

namespace gameplay {

// Flags of a point: the range is drawn, the played value is drawn.
constexpr int32_t kChartPointRange = 7;
constexpr int32_t kChartPointPlayed = 8;

struct ChartPointValues {
    int32_t side = 0;
    int32_t best = 0;
    int32_t worst = 0;
    int32_t played = -1; // -1 when no candidate was played
    int32_t flags = 0;
};

// A candidate counts with its book value when the book holds it, else with its
// search value. A position without candidates gives an empty point.
ChartPointValues ChartPointOfRecord(const MoveAnalysis& a);

// The point that closes the chart at the end of a game: nobody's turn and drawn
// nowhere (no flags). It carries the values of the last position's candidates
// turned over, as the next mover would see them: the highest as best, the
// lowest as worst, and the move played (-1 when it was none of them).
ChartPointValues GameEndPoint(const MoveAnalysis& last);

// Point n after new search results were stored into its record: best, worst and
// the played value come from the search values alone, so the chart shows what the
// search has just found even where the book holds a value. Side and flags stay
// as they were; a played value is taken only when the record names its candidate,
// and a record without candidates leaves the point as it is.
void TakeSearchValues(const MoveAnalysis& a, ChartPointValues& point);

} // namespace gameplay
