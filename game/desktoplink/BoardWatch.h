#pragma once
// Following another program's board: every capture of its 64 squares is compared
// with the position the link believes it shows, and the difference is explained as
// a sequence of legal moves (or reported as something no sequence explains).
#include <array>
#include <cstdint>
#include <vector>

#include "shared/engine/BoardTypes.h"

class CReversiBoard;

namespace desktoplink {

// Square codes of a capture: 0 empty, 1 black, 2 white, 3 not classified.
using CapturedCells = std::array<int, 64>;
constexpr int kUnclassified = 3;

// Results of a comparison other than a number of moves found.
enum CompareResult : int {
    kNoChange = 0,
    kStillChanging = -1,    // the capture differs from the previous capture
    kUnreadable = -2,       // an unclassified square, or more than kMaxNewDiscs new discs
    kDiscVanished = -3,     // a disc disappeared and the board is no start position
    kStandardStart = -100,  // a disc disappeared and the board shows the standard start
    kAfterFirstMove = -200, // ... or one of the four positions after black's first move
};
constexpr int kMaxNewDiscs = 15;

// kind 1: the standard start; any other kind: one of the four positions after
// black's first move.
bool IsStartPosition(int kind, const CapturedCells& cells);

// The square of a move being entered for one colour: only that colour may take it.
struct ReservedMove {
    int square = -1;
    int colour = 0;
};

// Depth-first search for an order of the new squares in which the board's side to
// move (with the pass rule) plays them all and reaches the capture. moves gets one
// byte per move (square, bit 7 for black). board is left as it was.
bool FindMoveSequence(CReversiBoard& board, const CapturedCells& capture, const std::vector<int>& squares,
                      const ReservedMove& reserved, std::vector<uint8_t>& moves);

// One comparison. previous is the capture before this one (updated to capture);
// known is the position the link believes is shown. Returns the number of moves
// found (with their bytes in moves) or a CompareResult (-k when k new discs are not
// explained by legal moves).
int CompareCapture(const CapturedCells& capture, CapturedCells& previous, const CReversiBoard& known,
                   bool startFromPosition, const ReservedMove& reserved, std::vector<uint8_t>& moves);

} // namespace desktoplink
