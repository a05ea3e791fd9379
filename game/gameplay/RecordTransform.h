#pragma once
// Symmetries of the board applied to a whole game record: the three base
// transforms the engine knows (a quarter turn clockwise, the left-right mirror and
// the up-down flip), their compositions, and what a transform does to a stored
// position analysis so that it stays valid for the transformed game. Squares are
// row x 8 + column; move bytes keep bit 7 (the mover) and map the low bits.
#include <cstdint>
#include <vector>

#include "game/document/MoveAnalysis.h"

namespace gameplay {

enum class BaseTransform : uint8_t { RotateRight, MirrorLeftRight, FlipUpDown };

// The named symmetry commands and the reorientations to a first move.
enum ReorientKind : int {
    REORIENT_ANTI_DIAGONAL = 0, // reflection in the A8-H1 diagonal
    REORIENT_DIAGONAL = 1,      // reflection in the A1-H8 diagonal
    REORIENT_ROTATE_RIGHT = 2,
    REORIENT_ROTATE_LEFT = 3,
    REORIENT_TO_D3 = 19,
    REORIENT_TO_C4 = 26,
    REORIENT_TO_F5 = 37,
    REORIENT_TO_E6 = 44,
};

int MapSquare(BaseTransform t, int square);
int MapSquare(const std::vector<BaseTransform>& steps, int square);
// A move byte: bit 7 kept; bytes that name no square (the 255 end, a pass) stay.
uint8_t MapMoveByte(const std::vector<BaseTransform>& steps, uint8_t move);

// The steps of kinds 0 to 3, empty for any other kind.
std::vector<BaseTransform> SymmetrySteps(int kind);
// The steps that turn a game whose first move is firstMove (one of F5, E6, C4, D3)
// into one that begins with target; false when either is not one of the four.
bool ReorientSteps(int firstMove, int target, std::vector<BaseTransform>& steps);

// Transforms a stored analysis: the cells permuted, the squares of its candidates
// and every line byte before the 255 end (at most 64). Sides, counts, the played
// index, kinds and values stay; candidates beyond the count are left alone.
void TransformAnalysis(MoveAnalysis& analysis, BaseTransform t);

} // namespace gameplay
