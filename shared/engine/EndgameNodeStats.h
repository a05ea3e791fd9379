#pragma once
// Where the endgame solver's nodes go, by empties: how nodes end (stable-disc bound,
// table, cut-off at the first or a later move, or all moves searched), how their
// moves were ordered (the table's moves, the evaluation, fastest-first, a single
// move), what the ordering itself counts as nodes, and the nodes of the last seven
// empties. Summed over every engine of the process while switched on (off by
// default, then one relaxed load per node); for benchmarks.
#include <cstdint>

namespace endstats {
constexpr int kMaxEmpties = 64;

// How a node's moves were put in order.
enum Order : int { kOrderTable = 0, kOrderEvaluated, kOrderFastest, kOrderSingle, kOrderCount };

struct Row {
    double nodes = 0;                     // nodes entered with these empties
    double stableCuts = 0;                // ended by the stable-disc bound
    double tableCuts = 0;                 // ended by a table entry
    double orderNodes = 0;                // nodes the ordering counted (shallow searches, evaluations)
    double expanded[kOrderCount] = {};    // nodes whose moves were searched, by ordering
    double firstCuts[kOrderCount] = {};   // cut off by the first move searched
    double laterCuts[kOrderCount] = {};   // cut off by a later move
    double cutIndexSum[kOrderCount] = {}; // sum of the index of the cutting move
    double lastSevenNodes = 0;            // at eight empties: the nodes below (seven empties and fewer)
};

void Enable(bool on);
bool Enabled();
void Reset();

void AddNode(int empties);
void AddStableCut(int empties);
void AddTableCut(int empties);
void AddOrder(int empties, int order, double orderNodes);
void AddCut(int empties, int order, int moveIndex);
void AddLastSeven(double nodes);

// A copy of the sums for `empties` (0 to kMaxEmpties).
Row Get(int empties);
} // namespace endstats
