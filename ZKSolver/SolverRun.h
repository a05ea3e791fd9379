#pragma once
// ZKSolverMain: the whole solver run (command line, configuration, engine and search
// master start, optional network workers, the position file, totals and clean-up).
#include <string>
#include <vector>

#include "shared/engine/SearchRecords.h"

class CReversiEngine;

// Return values of ZKSolverMain; the process exit status is the value modulo 256
// (0, 255, 254, 253, 252, 251), and a Ctrl+C ends the process with 130.
constexpr int kExitDone = 0;
constexpr int kExitUsage = -1;       // also a configuration value out of range
constexpr int kExitConfig = -2;      // configuration file or key missing or unreadable
constexpr int kExitMemory = -3;      // transposition table allocation failed
constexpr int kExitNetwork = -4;     // network client start failed
constexpr int kExitBadPosition = -5; // a line of the input file is not a position

// args excludes the program name.
int ZKSolverMain(const std::vector<std::string>& args);

// One synchronous request for the requester's position. Through the search master
// (which spreads it over the virtual and network workers) when viaMaster, else on
// the calling thread's engine.
const SearchResult& SolvePosition(CReversiEngine& requester, int kind, int progress, bool viaMaster);
