/*
 * Keeps lists of move ranges that live in someone else's tables, through the pointers in
 * StageList. Queries expand a list into one entry per move and scan that, which avoids comparing
 * ranges with each other. Adding appends a range and then sorts by rebuilding from such a map;
 * splitting is a delete followed by several adds. The edits don't test for overlap, so callers
 * check with CoverageMap and RangeFree first.
 */
#include "game/settingsui/StageRanges.h"

#include <algorithm>

namespace settingsui {

std::array<int32_t, kStageMoves> CoverageMap(const StageList& list, int except) {
    std::array<int32_t, kStageMoves> map;
    map.fill(-1);
    for (int k = 0; k < *list.count; ++k) {
        if (k == except) continue;
        // Bounds outside 0..59 are cut off, and an inverted range covers nothing. Where two ranges
        // overlap, the later index wins.
        for (int m = std::max(list.from[k], 0); m <= list.to[k] && m < kStageMoves; ++m) map[size_t(m)] = k;
    }
    return map;
}

int UncoveredMoves(const StageList& list) {
    const auto map = CoverageMap(list);
    return int(std::count(map.begin(), map.end(), -1));
}

std::pair<int, int> FirstGap(const StageList& list) {
    const auto map = CoverageMap(list);
    int start = -1;
    for (int m = 0; m < kStageMoves; ++m) {
        if (map[size_t(m)] == -1 && start < 0) start = m;
        // The first covered move after the start closes the gap: ranges 0-9 and 20-59 give {10,
        // 19}.
        if (start >= 0 && map[size_t(m)] != -1) return {start, m - 1};
    }
    // A start without an end means the gap runs to the last move.
    return start < 0 ? std::pair<int, int>{-1, -1} : std::pair<int, int>{start, kStageMoves - 1};
}

bool RangeFree(const std::array<int32_t, kStageMoves>& coverage, int start, int end) {
    // Also guards the array reads below.
    if (start < 0 || end >= kStageMoves || end < start) return false;
    for (int m = start; m <= end; ++m)
        if (coverage[size_t(m)] != -1) return false;
    return true;
}

void RebuildInMoveOrder(const StageList& list) {
    const int count = *list.count;
    uint8_t owner[kStageMoves];
    // 255 marks a free move; range indices stay below 60 and can't collide with it.
    std::fill(owner, owner + kStageMoves, uint8_t(255));
    for (int i = 0; i < count; ++i)
        for (int m = std::max(list.from[i], 0); m <= list.to[i] && m < kStageMoves; ++m) owner[m] = uint8_t(i);
    int next = 0;
    uint8_t previous = 255;
    for (int m = 0; m < kStageMoves && next < count; ++m) {
        // A new range starts wherever the owner changes to another range, so touching ranges 0-9
        // and 10-19 stay two. Overwriting from is harmless here, as owner already holds the old
        // layout. Ranges 30-39 and 0-9 give the starts 0 and 30.
        if (owner[m] != 255 && owner[m] != previous) list.from[next++] = m;
        previous = owner[m];
    }
    for (int k = 0; k < count; ++k) {
        // Holds for a range that runs to the last move; otherwise the first move with a different
        // owner sets the end, 9 and 39 in the example above.
        list.to[k] = kStageMoves - 1;
        for (int m = list.from[k]; m < kStageMoves; ++m)
            if (owner[m] != owner[list.from[k]]) {
                list.to[k] = m - 1;
                break;
            }
    }
}

int AddStageRange(const StageList& list, int start, int end) {
    const int count = *list.count;
    if (count >= kStageMoves) return -1;
    list.from[count] = start;
    list.to[count] = end;
    if (list.values) list.values[count] = 0;
    *list.count = count + 1;
    RebuildInMoveOrder(list);
    // The rebuild may have moved the new range away from the end, so it is looked up by its start.
    for (int k = 0; k <= count; ++k)
        if (list.from[k] == start) return k;
    return 0;
}

void DeleteStageRange(const StageList& list, int index) {
    const int count = *list.count;
    if (index < 0 || index >= count) return;
    for (int k = index; k + 1 < count; ++k) {
        list.from[k] = list.from[k + 1];
        list.to[k] = list.to[k + 1];
        if (list.values) list.values[k] = list.values[k + 1];
    }
    *list.count = count - 1;
}

void ChangeStageRange(const StageList& list, int index, int start, int end) {
    if (index < 0 || index >= *list.count) return;
    list.from[index] = start;
    list.to[index] = end;
}

int SplitStageRange(const StageList& list, int index, int movesPerPart) {
    if (index < 0 || index >= *list.count || movesPerPart <= 0) return index;
    const int start = list.from[index], end = list.to[index];
    // Removed first, so that the parts don't overlap the range they replace.
    DeleteStageRange(list, index);
    int selected = 0;
    // Moves 0-9 in parts of 4 become 0-3, 4-7 and 8-9; the min shortens the last part.
    for (int s = start; s <= end; s += movesPerPart) {
        const int k = AddStageRange(list, s, std::min(s + movesPerPart - 1, end));
        if (s == start) selected = k;
    }
    for (int k = 0; k < *list.count; ++k)
        if (list.from[k] == start) return k;
    return selected;
}

std::u16string StageRangeText(int from, int to) {
    std::u16string out = u"局面";
    // Moves are shown from 1: bounds 0 and 9 read "局面1-10".
    for (char c : std::to_string(from + 1)) out += char16_t(c);
    out += u'-';
    for (char c : std::to_string(to + 1)) out += char16_t(c);
    return out;
}

} // namespace settingsui
