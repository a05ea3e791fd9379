#pragma once
// The twelve event counters of a search, reset per request and summed into the
// per-profile statistics. Doubles so that long runs never wrap.

struct SearchCounters {
    double probes = 0;     // table probes attempted (endgame: nodes past the stability step)
    double exactHits = 0;  // nodes ended by an entry with equal bounds
    double upperCuts = 0;  // nodes ended by a stored upper bound
    double lowerCuts = 0;  // nodes ended by a stored lower bound
    double usableHits = 0; // hits deep and precise enough
    double noEntry = 0;    // probes that got no entry
    double mpcTests = 0;   // probabilistic-cut probe searches run
    double mpcLowCuts = 0;
    double mpcHighCuts = 0;
    double expanded = 0; // nodes whose moves were searched
    double betaCuts = 0;
    double firstMoveCuts = 0; // beta cut-offs at the first move searched

    void Reset() { *this = SearchCounters{}; }
    static constexpr int kCount = 12;
    const double* data() const { return &probes; }
};
static_assert(sizeof(SearchCounters) == SearchCounters::kCount * sizeof(double));
