#pragma once
// Edits of an evaluation profile's pattern set as the pattern page makes them:
// new and deleted patterns, the weight table re-made for a changed range list,
// and the placements (the places on the board that share one weight table) with
// their squares (row * 8 + column, row 0 at the top).
#include <string_view>
#include <vector>

#include "shared/engine/EvalProfile.h"

namespace settingsui {

// Placements over every pattern of the profile; the derived lookups hold at most
// kMaxPatternInstances of them, and a file with more does not load again.
int PlacementTotal(const EvalProfile& profile);
// Whether a pattern (one placement) may be added: room in the table and in the
// placement total.
bool CanAddPattern(const EvalProfile& profile);
// Whether one more placement fits the placement total.
bool CanAddPlacement(const EvalProfile& profile);

// The first count squares taken column by column from the top-left corner (A1 to
// A8, then B1 onwards): the squares of a new pattern.
std::vector<int> ColumnOrderSquares(int count);

// Appends a pattern with one placement on ColumnOrderSquares, one range over the
// whole game and a zero weight table; false (nothing changed) when it does not
// fit (CanAddPattern) or the counts are out of range.
bool AppendPattern(EvalProfile& profile, std::u16string_view name, int squareCount, int mirrorPairs);
// Removes pattern index; later patterns move down one place.
void DeletePattern(EvalProfile& profile, int index);
// A zero weight table for the pattern's ranges, none when it has no range.
void RemakePatternWeights(PatternDef& pattern);

// The squares of placement p.
std::vector<int> PlacementSquares(const PatternDef& pattern, int placement);
// Stores the first squareCount entries of squares into placement p.
void StorePlacement(PatternDef& pattern, int placement, const std::vector<int>& squares);
// Appends a copy of the first placement (the column-order squares when the
// pattern had none); returns the new placement's index, -1 when it does not fit.
int AddPlacement(EvalProfile& profile, PatternDef& pattern);
// Removes placement p; the others keep their order. A pattern keeps at least one.
void DeletePlacement(PatternDef& pattern, int placement);

// A quarter turn clockwise as drawn (A1 to H1) and the left-right mirror image.
int RotatedSquare(int square);
int MirroredSquare(int square);

// The label of the index-th square of a placement: " a1", " a2", " b1"... for the
// mirror pairs, then "  c", "  d"... one letter per square.
std::u16string SquareLabel(int index, int mirrorPairs);

} // namespace settingsui
