/*
 * Turns typed disc values into stored weights and edits pattern and pruning-error tables in place.
 * BuildValueOrder takes a snapshot of one stage range sorted by weight, which NearestPosition and
 * PositionOf then search, so the order must be rebuilt after StorePatternWeight changes that
 * range. PlacementIndex and PlacementStates convert between board squares and base-3 pattern
 * indices. The functions keep no state of their own.
 */
#include "game/learning/EvalTableEdit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "shared/engine/PatternTables.h"

namespace evaledit {

std::int16_t DiscsToValue(double discs, double bound) {
    // NaN would pass through the clamps unchanged, and converting it to an integer is undefined.
    if (std::isnan(discs)) return 0;
    bound = std::min(bound, 64.0);
    discs = std::clamp(discs, -bound, bound);
    // 64 discs would be 32000; stored values never leave -32000..32000.
    return static_cast<std::int16_t>(std::clamp(std::trunc(discs * 500.0), -32000.0, 32000.0));
}

std::vector<std::int32_t> BuildValueOrder(const std::int16_t* weights, std::int32_t count) {
    std::vector<std::int32_t> order(static_cast<size_t>(std::max(count, 0)));
    if (count <= 0) return order;
    // Counting sort over the 65536 possible weights: linear in the index count.
    std::vector<std::int32_t> start(65537, 0);
    // Each weight is counted one slot too high, so the running sum leaves in start[v] the number
    // of smaller weights, which is the first position for v.
    for (std::int32_t i = 0; i < count; ++i) ++start[static_cast<size_t>(weights[i] + 32768) + 1];
    for (size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
    // Going down from the highest index puts the larger index first among equals: weights 5, -2, 5
    // give the order 1, 2, 0.
    for (std::int32_t i = count - 1; i >= 0; --i) order[static_cast<size_t>(start[weights[i] + 32768]++)] = i;
    return order;
}

std::int32_t PositionOf(const std::vector<std::int32_t>& order, std::int32_t index) {
    const auto it = std::find(order.begin(), order.end(), index);
    return it == order.end() ? 0 : static_cast<std::int32_t>(it - order.begin());
}

std::int32_t NearestPosition(const std::int16_t* weights, const std::vector<std::int32_t>& order, std::int32_t target) {
    const auto n = static_cast<std::int32_t>(order.size());
    if (n == 0) return 0;
    std::int32_t q = 0;
    while (q < n - 1 && weights[order[static_cast<size_t>(q)]] < target) ++q;
    // With weights 10 and 20, target 14 steps back to 10, while 15 is a tie and stays at 20. A
    // target above all weights stays at the last position.
    if (q > 0 && std::abs(weights[order[static_cast<size_t>(q - 1)]] - target) <
                     std::abs(weights[order[static_cast<size_t>(q)]] - target))
        --q;
    return q;
}

std::int16_t* RangeWeights(PatternDef& d, int range) {
    if (!d.weights || range < 0 || range >= d.stageCount || d.stateCount <= 0) return nullptr;
    return d.weights.get() + static_cast<size_t>(range) * static_cast<size_t>(d.stateCount);
}

bool StorePatternWeight(PatternDef& d, int range, std::uint32_t index, std::int16_t w) {
    std::int16_t* weights = RangeWeights(d, range);
    if (!weights || index >= static_cast<std::uint32_t>(d.stateCount)) return false;
    const std::uint32_t mirror = MirrorPatternIndex(index, d.squareCount, d.mirrorPairs);
    const std::uint32_t swapped = SwapPatternColours(index, d.squareCount);
    const std::uint32_t swappedMirror = InvertPatternIndex(index, d.squareCount, d.mirrorPairs);
    const auto count = static_cast<std::uint32_t>(d.stateCount);
    // Where two forms share an index, the later write wins.
    weights[index] = w;
    if (mirror < count) weights[mirror] = w;
    if (swapped < count) weights[swapped] = static_cast<std::int16_t>(-w);
    if (swappedMirror < count) weights[swappedMirror] = static_cast<std::int16_t>(-w);
    return true;
}

std::uint32_t PlacementIndex(const PatternDef& d, int placement, const std::uint8_t* states) {
    if (!d.squares || placement < 0 || placement >= d.instanceCount) return 0;
    std::uint32_t index = 0;
    const std::uint8_t* squares = d.squares.get() + static_cast<size_t>(placement) * static_cast<size_t>(d.squareCount);
    // States 1, 0, 2 give 1*9 + 0*3 + 2 = 11. A square number of 64 or more counts as empty but
    // keeps its digit.
    for (int k = 0; k < d.squareCount; ++k) index = index * 3 + (squares[k] < 64 ? states[squares[k]] % 3 : 0);
    return index;
}

void PlacementStates(const PatternDef& d, int placement, std::uint32_t index, std::uint8_t* states) {
    if (!d.squares || placement < 0 || placement >= d.instanceCount) return;
    const std::uint8_t* squares = d.squares.get() + static_cast<size_t>(placement) * static_cast<size_t>(d.squareCount);
    // The last square of the list takes the least significant digit.
    for (int k = d.squareCount - 1; k >= 0; --k) {
        // Index 11 yields 2, 0, 1 from the last square back. The division also runs for skipped
        // squares, so the remaining digits stay aligned.
        if (squares[k] < 64) states[squares[k]] = static_cast<std::uint8_t>(index % 3);
        index /= 3;
    }
}

int MpcRangeOf(const MpcEntry& e, int move) {
    if (move < 1 || move > 60) return -1;
    // Bounds the loop by the table size even if the stored count is wrong.
    const int ranges = std::clamp(e.rangeCount, 0, kMaxStages);
    for (int i = 0; i < ranges; ++i)
        if (e.from[i] <= move - 1 && move - 1 <= e.to[i]) return i;
    return -1;
}

std::int16_t* MpcErrorCell(MpcEntry& e, int move, int precision) {
    if (move < 1 || move > 60 || precision < 0 || precision >= 100) return nullptr;
    return &e.error[move - 1][precision];
}

} // namespace evaledit
