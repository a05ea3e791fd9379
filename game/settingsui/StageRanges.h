#pragma once
// The stage-range lists of the evaluation profile's patterns, feature functions
// and pruning entries: up to 60 ranges of moves (0 = move 1 .. 59 = move 60), no
// move in two ranges, gaps allowed. The edits keep the lists as the evaluation
// sheet's commands leave them: adding and splitting order the list by first move,
// changing a range keeps its place.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace settingsui {

constexpr int kStageMoves = 60;

// A view of one list inside the profile's tables; values (optional) is the int16
// per-range table that moves with its ranges (a feature function's weights).
struct StageList {
    int32_t* count;
    int32_t* from;
    int32_t* to;
    int16_t* values = nullptr;
};

// -1 for a move no range covers, else the index of its range; except leaves one
// range out (the one being changed).
std::array<int32_t, kStageMoves> CoverageMap(const StageList& list, int except = -1);
int UncoveredMoves(const StageList& list);
// The first run of uncovered moves, 0-based and inclusive; {-1, -1} when none.
std::pair<int, int> FirstGap(const StageList& list);
// Whether moves start..end (0-based) are free in the coverage map.
bool RangeFree(const std::array<int32_t, kStageMoves>& coverage, int start, int end);

// Sorts the bounds by first move; values stay where they are.
void RebuildInMoveOrder(const StageList& list);
// Appends start..end (0-based) with the value 0 and rebuilds; returns the index of
// the range that starts at start, -1 when the list is full.
int AddStageRange(const StageList& list, int start, int end);
// Removes range index; later ranges (and their values) move down one place.
void DeleteStageRange(const StageList& list, int index);
// Replaces the range's bounds in place (no rebuild).
void ChangeStageRange(const StageList& list, int index, int start, int end);
// Cuts the range into consecutive parts of movesPerPart moves (the last one may be
// shorter); returns the index of the part that starts at the old start.
int SplitStageRange(const StageList& list, int index, int movesPerPart);

// "局面%d-%d" with moves from 1.
std::u16string StageRangeText(int from, int to);

} // namespace settingsui
