/*
 * Sums the solver's node counters in one row per number of empties, all behind a single mutex, so
 * several engines can add at once. The adding functions do not look at the switch themselves: the
 * solver reads Enabled once per node and calls them only when it is set. Enable leaves the old
 * sums in place, so a fresh measurement needs Reset first.
 */
#include "shared/engine/EndgameNodeStats.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace endstats {
namespace {
std::atomic<bool> g_on{false};
std::mutex g_lock;
Row g_rows[kMaxEmpties + 1];

// Returns a reference into the shared rows, so callers hold g_lock while they use it. Out-of-range
// counts fold into the end rows: 70 goes to row 64.
Row& At(int empties) { return g_rows[std::clamp(empties, 0, kMaxEmpties)]; }
} // namespace

void Enable(bool on) { g_on.store(on, std::memory_order_relaxed); }
bool Enabled() { return g_on.load(std::memory_order_relaxed); }

void Reset() {
    std::lock_guard<std::mutex> hold(g_lock);
    for (Row& r : g_rows) r = Row{};
}

void AddNode(int empties) {
    std::lock_guard<std::mutex> hold(g_lock);
    At(empties).nodes += 1;
}

void AddStableCut(int empties) {
    std::lock_guard<std::mutex> hold(g_lock);
    At(empties).stableCuts += 1;
}

void AddTableCut(int empties) {
    std::lock_guard<std::mutex> hold(g_lock);
    At(empties).tableCuts += 1;
}

void AddOrder(int empties, int order, double orderNodes) {
    std::lock_guard<std::mutex> hold(g_lock);
    Row& r = At(empties);
    r.orderNodes += orderNodes;
    r.expanded[std::clamp(order, 0, kOrderCount - 1)] += 1;
}

void AddCut(int empties, int order, int moveIndex) {
    std::lock_guard<std::mutex> hold(g_lock);
    Row& r = At(empties);
    const int o = std::clamp(order, 0, kOrderCount - 1);
    (moveIndex == 0 ? r.firstCuts : r.laterCuts)[o] += 1;
    // Divided by firstCuts + laterCuts, this gives the mean index of the cutting move.
    r.cutIndexSum[o] += moveIndex;
}

void AddLastSeven(double nodes) {
    std::lock_guard<std::mutex> hold(g_lock);
    At(8).lastSevenNodes += nodes;
}

Row Get(int empties) {
    std::lock_guard<std::mutex> hold(g_lock);
    return At(empties);
}
} // namespace endstats
