#pragma once
// Nodes of root-move searches by the selectivity they ran at, summed over every
// engine of the process while switched on (off by default, then one relaxed load
// per root move). Lets a benchmark see what each pre-check pass of the engine's
// own drivers costs.
namespace stagenodes {
constexpr int kLevels = 101; // selectivity 0..100 (100: no probabilistic cuts)
void Enable(bool on);
bool Enabled();
void Reset();
void Add(int selectivity, double nodes);
double Get(int selectivity);
} // namespace stagenodes
