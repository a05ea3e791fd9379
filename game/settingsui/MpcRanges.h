#pragma once
// The range edits of one pruning entry: each range carries its lookahead depth
// wherever the edits move it, and the precision percentages belong to the moves,
// not to the ranges.
#include <utility>

#include "game/settingsui/StageRanges.h"
#include "shared/engine/EvalProfile.h"

namespace settingsui {

inline constexpr int kNewRangeDepth = 1;
inline constexpr int kNewRangePrecision = 75;

StageList MpcStageList(MpcEntry& entry);
// Sorts the ranges by first move, each depth with its range.
void RebuildMpcInMoveOrder(MpcEntry& entry);
// Adds start..end (0-based) with depth 1 and precision 75 on its moves; returns the
// index of the range that starts at start, -1 when the list is full.
int AddMpcRange(MpcEntry& entry, int start, int end);
// Removes a range and its depth; the moves keep their precisions.
void DeleteMpcRange(MpcEntry& entry, int index);
// Cuts a range into parts of movesPerPart moves, each with the range's depth; every
// move of it takes the precision of its first move. Returns the last range's index.
int SplitMpcRange(MpcEntry& entry, int index, int movesPerPart);
// The smallest and largest precision over moves from..to.
std::pair<int, int> PrecisionSpan(const MpcEntry& entry, int from, int to);
// "%d %%" or "%d - %d %%".
std::u16string PrecisionText(std::pair<int, int> span);

} // namespace settingsui
