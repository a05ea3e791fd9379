/*
 * Edits the ranges of one pruning entry, whose depths run parallel to the ranges while its
 * precisions are indexed by move. The shared stage-list functions see just the count and the
 * bounds, so each edit here carries the depths along itself. Adding appends and then sorts;
 * splitting is a delete followed by one add per part. Moves count from 0 throughout.
 */
#include "game/settingsui/MpcRanges.h"

#include <algorithm>
#include <map>
#include <string>

namespace settingsui {

namespace {

std::u16string RangeNumber(int v) {
    std::u16string out;
    for (char c : std::to_string(v)) out += char16_t(c);
    return out;
}

} // namespace

// The list points into the entry instead of copying it, so changes made through it land in the
// entry, which must outlive it.
StageList MpcStageList(MpcEntry& entry) { return StageList{&entry.rangeCount, entry.from, entry.to}; }

void RebuildMpcInMoveOrder(MpcEntry& entry) {
    // The first move identifies a range across the sort, so no two ranges may start at the same
    // move. Ranges 20-29 with depth 3 and 0-19 with depth 2 come out as 0-19 with 2 and 20-29 with
    // 3.
    std::map<int, int> depthAt;
    for (int k = 0; k < entry.rangeCount; ++k) depthAt[entry.from[k]] = entry.predictionDepth[k];
    RebuildInMoveOrder(MpcStageList(entry));
    for (int k = 0; k < entry.rangeCount; ++k) {
        const auto it = depthAt.find(entry.from[k]);
        if (it != depthAt.end()) entry.predictionDepth[k] = it->second;
    }
}

int AddMpcRange(MpcEntry& entry, int start, int end) {
    const int count = entry.rangeCount;
    // Refuses a full list and reversed or outlying bounds. Overlap with another range is not
    // tested here; that is up to the caller.
    if (count >= kMaxStages || start < 0 || end >= kMaxStages || end < start) return -1;
    entry.from[count] = start;
    entry.to[count] = end;
    entry.predictionDepth[count] = kNewRangeDepth;
    for (int m = start; m <= end; ++m) entry.precision[m] = kNewRangePrecision;
    entry.rangeCount = count + 1;
    RebuildMpcInMoveOrder(entry);
    // The sort may have moved the new range from the end, so it is looked up by its first move.
    for (int k = 0; k < entry.rangeCount; ++k)
        if (entry.from[k] == start) return k;
    return 0;
}

void DeleteMpcRange(MpcEntry& entry, int index) {
    const int count = entry.rangeCount;
    if (index < 0 || index >= count) return;
    // The StageList does not contain the depths, so they close the gap here, while count still
    // includes the removed range.
    for (int k = index; k + 1 < count; ++k) entry.predictionDepth[k] = entry.predictionDepth[k + 1];
    DeleteStageRange(MpcStageList(entry), index);
}

int SplitMpcRange(MpcEntry& entry, int index, int movesPerPart) {
    if (index < 0 || index >= entry.rangeCount || movesPerPart <= 0) return index;
    const int start = std::clamp(entry.from[index], 0, kMaxStages - 1);
    const int end = std::clamp(entry.to[index], 0, kMaxStages - 1);
    const int depth = entry.predictionDepth[index];
    // Read before the adds, because AddMpcRange sets its moves to kNewRangePrecision; the last
    // loop puts this value back.
    const std::int16_t precision = entry.precision[start];
    DeleteMpcRange(entry, index);
    // The last part may be shorter: 0-24 cut by 10 gives 0-9, 10-19 and 20-24.
    for (int s = start; s <= end; s += movesPerPart) {
        const int k = AddMpcRange(entry, s, std::min(s + movesPerPart - 1, end));
        if (k >= 0) entry.predictionDepth[k] = depth;
    }
    for (int m = start; m <= end; ++m) entry.precision[m] = precision;
    return entry.rangeCount - 1;
}

std::pair<int, int> PrecisionSpan(const MpcEntry& entry, int from, int to) {
    from = std::clamp(from, 0, kMaxStages - 1);
    // to is raised to from when it is smaller, so at least one move is looked at and the iterators
    // below are valid.
    to = std::clamp(to, from, kMaxStages - 1);
    const auto [lo, hi] = std::minmax_element(entry.precision + from, entry.precision + to + 1);
    return {*lo, *hi};
}

std::u16string PrecisionText(std::pair<int, int> span) {
    if (span.first == span.second) return RangeNumber(span.first) + u" %";
    return RangeNumber(span.first) + u" - " + RangeNumber(span.second) + u" %";
}

} // namespace settingsui
