#pragma once
// Hand edits of the evaluation tables: disc values typed by the user turned into
// stored weights, a pattern range's indices in order of weight with the nearest
// search over them, a pattern weight stored with its mirrored and colour-swapped
// twins, and the pruning-error cells of a probabilistic-cut entry. Every index
// that reaches a table is checked here, so a bad field never reads or writes
// outside it.
#include <cstdint>
#include <vector>

#include "shared/engine/EvalProfile.h"

namespace evaledit {

// discs x 500, truncated toward zero, after the value is bounded to
// -bound..bound discs (bound at most 64).
std::int16_t DiscsToValue(double discs, double bound);
inline double ValueToDiscs(std::int32_t value) { return value * 0.002; }

// Position to index for the weights of one stage range: ascending weight, and
// among equal weights the larger index first.
std::vector<std::int32_t> BuildValueOrder(const std::int16_t* weights, std::int32_t count);
// Position of index in order (0 when it is not there).
std::int32_t PositionOf(const std::vector<std::int32_t>& order, std::int32_t index);
// The position whose weight is nearest to target: the first at or above it, or
// the one before when that is strictly nearer.
std::int32_t NearestPosition(const std::int16_t* weights, const std::vector<std::int32_t>& order, std::int32_t target);

// The weights of a pattern's stage range (null when the pattern or range does
// not exist).
std::int16_t* RangeWeights(PatternDef& d, int range);
// Stores w at index, at its mirror, and -w at its colour-swapped form and that
// one's mirror, in this order. False (nothing written) when the range or the
// index is outside the pattern.
bool StorePatternWeight(PatternDef& d, int range, std::uint32_t index, std::int16_t w);

// The index of the squares of placement `placement` in states (0 empty, 1 black,
// 2 white per square), first square most significant; and the reverse, writing
// the placement's squares only.
std::uint32_t PlacementIndex(const PatternDef& d, int placement, const std::uint8_t* states);
void PlacementStates(const PatternDef& d, int placement, std::uint32_t index, std::uint8_t* states);

// The first stage range of a probabilistic-cut entry holding move (1..60); -1
// when none does or the move is outside 1..60.
int MpcRangeOf(const MpcEntry& e, int move);
// The error cell of move (1..60) and precision (0..99); null outside.
std::int16_t* MpcErrorCell(MpcEntry& e, int move, int precision);

} // namespace evaledit
