#include "shared/engine/ComparableNodes.h"

#include <atomic>

namespace comparablenodes {
namespace {
std::atomic<bool> g_on{false};
std::atomic<double> g_finalMoves{0};
std::atomic<double> g_orderChildren{0};
} // namespace

void Enable(bool on) { g_on.store(on, std::memory_order_relaxed); }
bool Enabled() { return g_on.load(std::memory_order_relaxed); }

void Reset() {
    g_finalMoves.store(0, std::memory_order_relaxed);
    g_orderChildren.store(0, std::memory_order_relaxed);
}

void Add(double finalMoves, double orderChildren) {
    g_finalMoves.fetch_add(finalMoves, std::memory_order_relaxed);
    g_orderChildren.fetch_add(orderChildren, std::memory_order_relaxed);
}

double FinalMoves() { return g_finalMoves.load(std::memory_order_relaxed); }
double OrderChildren() { return g_orderChildren.load(std::memory_order_relaxed); }
} // namespace comparablenodes
