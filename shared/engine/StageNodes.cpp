#include "shared/engine/StageNodes.h"

#include <algorithm>
#include <atomic>

namespace stagenodes {
namespace {
std::atomic<bool> g_on{false};
std::atomic<double> g_nodes[kLevels];
} // namespace

void Enable(bool on) { g_on.store(on, std::memory_order_relaxed); }
bool Enabled() { return g_on.load(std::memory_order_relaxed); }

void Reset() {
    for (auto& n : g_nodes) n.store(0, std::memory_order_relaxed);
}

void Add(int selectivity, double nodes) {
    g_nodes[std::clamp(selectivity, 0, kLevels - 1)].fetch_add(nodes, std::memory_order_relaxed);
}

double Get(int selectivity) {
    return selectivity < 0 || selectivity >= kLevels ? 0 : g_nodes[selectivity].load(std::memory_order_relaxed);
}
} // namespace stagenodes
