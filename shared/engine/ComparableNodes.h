#pragma once
// The nodes the engines' counts leave out of the basis other engines count on (the
// final moves into a full board and the children the move orderings build, see
// CReversiEngine::finalMoveNodes), summed over every request of the process while
// switched on (off by default, then one relaxed load per request). Lets a benchmark
// that runs requests through the search master give both counts.
namespace comparablenodes {
void Enable(bool on);
bool Enabled();
void Reset();
void Add(double finalMoves, double orderChildren);
double FinalMoves();
double OrderChildren();
} // namespace comparablenodes
