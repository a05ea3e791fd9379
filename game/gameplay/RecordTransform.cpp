/*
 * Turns and mirrors board squares, move bytes and stored position analyses. Each symmetry is a
 * list of base transforms applied left to right, so the order of the steps matters. The same
 * square mapping serves cells, candidates and lines, which keeps an analysis consistent with its
 * board.
 */
#include "game/gameplay/RecordTransform.h"

#include <cstring>

namespace gameplay {

int MapSquare(BaseTransform t, int s) {
    switch (t) {
    // Row r, column c goes to row c, column 7 - r: square 37 (row 4, column 5) becomes 43.
    case BaseTransform::RotateRight: return (s % 8) * 8 + (7 - s / 8);
    case BaseTransform::MirrorLeftRight: return (s / 8) * 8 + (7 - s % 8);
    case BaseTransform::FlipUpDown: return (7 - s / 8) * 8 + s % 8;
    }
    return s;
}

int MapSquare(const std::vector<BaseTransform>& steps, int square) {
    for (BaseTransform t : steps) square = MapSquare(t, square);
    return square;
}

uint8_t MapMoveByte(const std::vector<BaseTransform>& steps, uint8_t move) {
    const int square = move & 0x7F;
    // Values above 63 name no square and pass unchanged; otherwise the top bit, the mover's
    // colour, is kept.
    if (square > 63) return move;
    return static_cast<uint8_t>((move & 0x80) | MapSquare(steps, square));
}

std::vector<BaseTransform> SymmetrySteps(int kind) {
    using B = BaseTransform;
    switch (kind) {
    case REORIENT_ANTI_DIAGONAL: return {B::RotateRight, B::FlipUpDown};
    case REORIENT_DIAGONAL: return {B::RotateRight, B::MirrorLeftRight};
    case REORIENT_ROTATE_RIGHT: return {B::RotateRight};
    // There is no left turn among the base transforms, so three right turns make one.
    case REORIENT_ROTATE_LEFT: return {B::RotateRight, B::RotateRight, B::RotateRight};
    default: return {};
    }
}

namespace {

// The composition that exchanges F5 with the given first move. Each of the three
// fixes the standard start and is its own inverse, so one table serves both ways.
bool ExchangeWithF5(int square, std::vector<BaseTransform>& steps) {
    using B = BaseTransform;
    switch (square) {
    case REORIENT_TO_D3: steps.insert(steps.end(), {B::RotateRight, B::FlipUpDown}); return true;
    case REORIENT_TO_C4: steps.insert(steps.end(), {B::MirrorLeftRight, B::FlipUpDown}); return true;
    case REORIENT_TO_E6: steps.insert(steps.end(), {B::RotateRight, B::MirrorLeftRight}); return true;
    case REORIENT_TO_F5: return true;
    default: return false;
    }
}

} // namespace

bool ReorientSteps(int firstMove, int target, std::vector<BaseTransform>& steps) {
    steps.clear();
    // The first call takes the first move to F5, the second F5 to the target: D3 to C4 runs 19,
    // 29, 37, 34, 26. An empty list can also mean success (F5 to F5), so only the result tells
    // failure.
    if (!ExchangeWithF5(firstMove, steps) || !ExchangeWithF5(target, steps)) {
        steps.clear();
        return false;
    }
    return true;
}

void TransformAnalysis(MoveAnalysis& a, BaseTransform t) {
    BoardCells cells;
    // A separate board is filled because moving cells in place would overwrite ones not yet read.
    for (int s = 0; s < 64; ++s) cells[static_cast<size_t>(MapSquare(t, s))] = a.cells[static_cast<size_t>(s)];
    a.cells = cells;
    const std::vector<BaseTransform> step{t};
    const int n = a.candidateCount < kMaxCandidates ? a.candidateCount : kMaxCandidates;
    for (int i = 0; i < n; ++i) {
        if (a.squares[i] < 64) a.squares[i] = static_cast<uint8_t>(MapSquare(t, a.squares[i]));
        MoveList& line = a.lines[i];
        for (size_t k = 0; k < sizeof(line.move) && line[k] != kMoveListEnd; ++k) line[k] = MapMoveByte(step, line[k]);
    }
}

} // namespace gameplay
