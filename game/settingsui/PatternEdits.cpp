/*
 * Edits a profile's pattern table in place. A pattern owns two arrays: its squares, with
 * squareCount bytes for each placement one after another, and its weights, with one 16-bit value
 * for each range and state. Growth is gated by PlacementTotal, and adding or removing a placement
 * builds a new squares array that replaces the old one. StorePlacement and PlacementSquares do the
 * bounds checks for squares, so callers must set instanceCount before they store.
 */
#include "game/settingsui/PatternEdits.h"

#include <algorithm>
#include <cstring>

namespace settingsui {

namespace {

// 3 to the power n, as a square has three states: 2 squares give 9 combinations, and n of 0 or
// less gives 1.
int Power3(int n) {
    int v = 1;
    for (int i = 0; i < n; ++i) v *= 3;
    return v;
}

} // namespace

int PlacementTotal(const EvalProfile& profile) {
    int total = 0;
    // The second bound keeps a count beyond kMaxPatterns from reading past the table; a negative
    // instanceCount adds nothing, so it can't make room for others.
    for (int i = 0; i < profile.patternCount && i < kMaxPatterns; ++i)
        total += std::max(profile.patterns[i].instanceCount, 0);
    return total;
}

bool CanAddPattern(const EvalProfile& profile) {
    return profile.patternCount < kMaxPatterns && CanAddPlacement(profile);
}

bool CanAddPlacement(const EvalProfile& profile) { return PlacementTotal(profile) < kMaxPatternInstances; }

std::vector<int> ColumnOrderSquares(int count) {
    std::vector<int> out;
    // i / 8 is the column and i % 8 the row: i = 1 gives square 8, i = 7 gives 56 and i = 8 starts
    // the next column at 1. Counts above 64 stop at the last square.
    for (int i = 0; i < count && i < 64; ++i) out.push_back((i % 8) * 8 + i / 8);
    return out;
}

bool AppendPattern(EvalProfile& profile, std::u16string_view name, int squareCount, int mirrorPairs) {
    // A mirror pair takes two squares, so 5 squares allow 2 pairs at most. Everything is checked
    // before the first write, which keeps the profile unchanged on failure.
    if (!CanAddPattern(profile) || squareCount < 1 || squareCount > kMaxPatternSquares || mirrorPairs < 0 ||
        2 * mirrorPairs > squareCount)
        return false;
    PatternDef& d = profile.patterns[profile.patternCount];
    SetFieldText(d.name, name);
    d.squareCount = squareCount;
    d.mirrorPairs = mirrorPairs;
    // Has to be set before StorePlacement below, which ignores a placement at or beyond
    // instanceCount.
    d.instanceCount = 1;
    std::memset(d.stageFrom, 0, sizeof d.stageFrom);
    std::memset(d.stageTo, 0, sizeof d.stageTo);
    d.stageCount = 1;
    d.stageFrom[0] = 0;
    d.stageTo[0] = kMaxStages - 1;
    d.stateCount = Power3(squareCount);
    d.squares.reset(new std::uint8_t[size_t(squareCount)]);
    // Needs the array from the line before, as StorePlacement does nothing without one. The
    // weights then need stageCount and stateCount, both set above.
    StorePlacement(d, 0, ColumnOrderSquares(squareCount));
    RemakePatternWeights(d);
    ++profile.patternCount;
    return true;
}

void DeletePattern(EvalProfile& profile, int index) {
    const int count = profile.patternCount;
    if (index < 0 || index >= count) return;
    // Entries are shifted field by field because the two arrays have a single owner and can only
    // be moved. Deleting index 1 of 4 moves 2 to 1 and 3 to 2, and slot 3 is cleared afterwards.
    for (int i = index; i + 1 < count; ++i) {
        PatternDef& to = profile.patterns[i];
        PatternDef& from = profile.patterns[i + 1];
        std::memcpy(to.name, from.name, sizeof to.name);
        to.squareCount = from.squareCount;
        to.mirrorPairs = from.mirrorPairs;
        to.instanceCount = from.instanceCount;
        to.stageCount = from.stageCount;
        std::memcpy(to.stageFrom, from.stageFrom, sizeof to.stageFrom);
        std::memcpy(to.stageTo, from.stageTo, sizeof to.stageTo);
        to.stateCount = from.stateCount;
        to.squares = std::move(from.squares);
        to.weights = std::move(from.weights);
    }
    PatternDef& last = profile.patterns[count - 1];
    // The arrays have already moved away unless the deleted pattern was itself the last; then the
    // loop did not run and they are released here.
    last.squares.reset();
    last.weights.reset();
    last.instanceCount = 0;
    last.stageCount = 0;
    profile.patternCount = count - 1;
}

void RemakePatternWeights(PatternDef& pattern) {
    if (pattern.stageCount <= 0 || pattern.stateCount <= 0) {
        pattern.weights.reset();
        return;
    }
    // The trailing parentheses zero the new table. Old weights are dropped, never carried over to
    // the new ranges.
    pattern.weights.reset(new std::int16_t[size_t(pattern.stageCount) * size_t(pattern.stateCount)]());
}

std::vector<int> PlacementSquares(const PatternDef& pattern, int placement) {
    std::vector<int> out;
    if (!pattern.squares || placement < 0 || placement >= pattern.instanceCount) return out;
    // With 8 squares a placement, placement 2 starts at byte 16.
    const std::uint8_t* s = &pattern.squares[size_t(placement) * size_t(pattern.squareCount)];
    out.assign(s, s + pattern.squareCount);
    return out;
}

void StorePlacement(PatternDef& pattern, int placement, const std::vector<int>& squares) {
    if (!pattern.squares || placement < 0 || placement >= pattern.instanceCount) return;
    std::uint8_t* s = &pattern.squares[size_t(placement) * size_t(pattern.squareCount)];
    // A list shorter than squareCount leaves the remaining bytes as they were.
    for (int i = 0; i < pattern.squareCount && i < int(squares.size()); ++i) s[i] = std::uint8_t(squares[size_t(i)]);
}

int AddPlacement(EvalProfile& profile, PatternDef& pattern) {
    if (!CanAddPlacement(profile) || pattern.squareCount < 1) return -1;
    const size_t n = size_t(pattern.squareCount);
    const int old = std::max(pattern.instanceCount, 0);
    std::unique_ptr<std::uint8_t[]> squares(new std::uint8_t[n * size_t(old + 1)]);
    // The old placements keep their indices, and the new one goes behind them.
    if (old > 0 && pattern.squares) std::memcpy(squares.get(), pattern.squares.get(), n * size_t(old));
    pattern.squares = std::move(squares);
    // Raised before the store so that index old passes its check. Placement 0 is then read from
    // the new array, which already holds the copy. The weights need no change, as all placements
    // share them.
    pattern.instanceCount = old + 1;
    StorePlacement(pattern, old, old > 0 ? PlacementSquares(pattern, 0) : ColumnOrderSquares(pattern.squareCount));
    return old;
}

void DeletePlacement(PatternDef& pattern, int placement) {
    if (pattern.instanceCount <= 1 || placement < 0 || placement >= pattern.instanceCount || !pattern.squares) return;
    const size_t n = size_t(pattern.squareCount);
    std::unique_ptr<std::uint8_t[]> squares(new std::uint8_t[n * size_t(pattern.instanceCount - 1)]);
    // q advances only for a placement that is kept: removing 1 of 3 copies 0 to 0 and 2 to 1.
    for (int p = 0, q = 0; p < pattern.instanceCount; ++p)
        if (p != placement) std::memcpy(&squares[n * size_t(q++)], &pattern.squares[n * size_t(p)], n);
    pattern.squares = std::move(squares);
    --pattern.instanceCount;
}

int RotatedSquare(int square) {
    const int row = square / 8, column = square % 8;
    // The column becomes the row and the row counts from the right: 0 goes to 7, 7 to 63, and four
    // turns lead back to the start.
    return column * 8 + (7 - row);
}

int MirroredSquare(int square) {
    const int row = square / 8, column = square % 8;
    // The row stays, so 8 becomes 15; a second call restores the square.
    return row * 8 + (7 - column);
}

std::u16string SquareLabel(int index, int mirrorPairs) {
    // The first 2 * mirrorPairs entries are the pairs, two neighbours sharing a letter: index 3
    // with 2 pairs gives " b2".
    if (index < 2 * mirrorPairs) {
        std::u16string label = u" ";
        label += char16_t(u'a' + index / 2);
        label += char16_t(u'1' + index % 2);
        return label;
    }
    std::u16string label = u"  ";
    // Letters go on after those of the pairs: index 4 with 2 pairs gives "  c". The two blanks
    // keep every label three characters long.
    label += char16_t(u'a' + mirrorPairs + (index - 2 * mirrorPairs));
    return label;
}

} // namespace settingsui
