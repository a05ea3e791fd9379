#pragma once
// The search trace: one line per progress record (kind 100) that the search master
// hands to its progress callback, from local and remote workers alike.
#include <cstdint>
#include <string>

#include "shared/engine/SearchRecords.h"

class SolverOutput;

// The user data of SearchTraceCallback: where its lines go.
struct SolverTraceTarget {
    SolverOutput* out = nullptr;
    int mask = 0; // OutputTrace
};

// The progress callback of the search master; user is a SolverTraceTarget. Called
// from the master and worker threads, possibly at the same time. Returns 0.
int SearchTraceCallback(void* user, const SearchResult* record);

// The line of one progress record after the clock text, or empty when the record
// type prints nothing.
std::string TraceLineText(const std::string& clock, const ProgressLine& line);
