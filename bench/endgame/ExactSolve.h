#pragma once
// The one-engine exact solver of the endgame benchmarks: the engine's endgame search
// driven by null-window tests on this thread, without the search master.
#include <cstdint>

#include "shared/engine/ReversiEngine.h"

// Settings and endgame switches of exact solving, for a table of hashMb megabytes.
void ConfigureExactSolver(CReversiEngine& engine, int hashMb);

// Exact value (score units) and best move of the position with `own` to move in
// `colour`. The engine must be configured for exact solving and hold a generation.
int SolveExact(CReversiEngine& engine, uint64_t own, uint64_t other, int colour, int* bestMove);
