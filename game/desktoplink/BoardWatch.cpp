/*
 * Works out which moves lead from a known position to a captured one. CompareCapture acts only on
 * a capture equal to the one before it, collects the squares that gained a disc and passes them to
 * FindMoveSequence. Search then tries the orders in which those discs could have been played,
 * backtracking on one board, until the whole position matches. A disc that disappeared is instead
 * checked against the start positions.
 */
#include "game/desktoplink/BoardWatch.h"

#include "shared/engine/ReversiBoard.h"

namespace desktoplink {

namespace {

CapturedCells FromCells(const BoardCells& c) {
    CapturedCells out{};
    for (int sq = 0; sq < 64; ++sq) out[sq] = c[sq];
    return out;
}

CapturedCells StandardStart() {
    CapturedCells c{};
    c[27] = c[36] = COLOR_WHITE; // D4, E5
    c[28] = c[35] = COLOR_BLACK; // E4, D5
    return c;
}

bool Search(CReversiBoard& board, const CapturedCells& capture, std::vector<int>& squares, size_t n,
            const ReservedMove& reserved, std::vector<uint8_t>& moves) {
    const int side = board.GetSideToMove();
    for (size_t i = 0; i < n; ++i) {
        const int sq = squares[i];
        // The reserved square may be played only by its own colour, so orders giving it to the
        // other side are dropped.
        if (sq == reserved.square && side != reserved.colour) continue;
        BoardUndo undo{};
        if (!board.PlayMoveUndoable(static_cast<uint8_t>(sq), side, undo)) {
            board.UndoMove(undo);
            continue;
        }
        bool ok = false;
        if (n == 1) {
            BoardCells after{};
            board.GetCells(after);
            // Comparing the whole board checks the turned discs too, not just the new ones.
            ok = FromCells(after) == capture;
            if (ok) moves.push_back(MoveByte(sq, side));
        } else {
            int black = 0, white = 0;
            board.GetMobility(&black, &white);
            const int opponent = OpponentColour(side);
            // The turn goes to the opponent if it can move, else back to the same side, which
            // covers a pass. With neither able to move, 0 ends this branch, since squares are
            // still left to fill.
            const int next = (opponent == COLOR_BLACK ? black : white) ? opponent
                             : (side == COLOR_BLACK ? black : white)   ? side
                                                                       : 0;
            board.SetSideToMove(next);
            moves.push_back(MoveByte(sq, side));
            // The remaining squares keep their order.
            std::vector<int> rest;
            for (size_t k = 0; k < n; ++k)
                if (k != i) rest.push_back(squares[k]);
            ok = next != 0 && Search(board, capture, rest, n - 1, reserved, moves);
            if (!ok) moves.pop_back();
        }
        // Undone on success as well, so the caller gets its board back unchanged and the result
        // lies in moves alone.
        board.UndoMove(undo);
        board.SetSideToMove(side);
        if (ok) return true;
    }
    return false;
}

} // namespace

bool IsStartPosition(int kind, const CapturedCells& cells) {
    if (kind == 1) return cells == StandardStart();
    static const int pairs[4][2] = {{37, 27}, {44, 27}, {26, 36}, {19, 36}}; // (black, white): F5/D4 E6/D4 C4/E5 D3/E5
    for (const auto& p : pairs) {
        CapturedCells c{};
        // Black's first move turns one white disc, so three centre discs are black and one stays
        // white: F5 turns E5 and leaves D4.
        c[27] = c[28] = c[35] = c[36] = COLOR_BLACK;
        c[p[0]] = COLOR_BLACK;
        c[p[1]] = COLOR_WHITE;
        if (c == cells) return true;
    }
    return false;
}

bool FindMoveSequence(CReversiBoard& board, const CapturedCells& capture, const std::vector<int>& squares,
                      const ReservedMove& reserved, std::vector<uint8_t>& moves) {
    moves.clear();
    if (squares.empty() || board.GetSideToMove() == 0) return false;
    std::vector<int> list = squares;
    return Search(board, capture, list, list.size(), reserved, moves);
}

int CompareCapture(const CapturedCells& capture, CapturedCells& previous, const CReversiBoard& known,
                   bool startFromPosition, const ReservedMove& reserved, std::vector<uint8_t>& moves) {
    moves.clear();
    const bool changed = capture != previous;
    previous = capture;
    if (changed) return kStillChanging;

    BoardCells knownCells{};
    known.GetCells(knownCells);
    std::vector<int> added;
    for (int sq = 0; sq < 64; ++sq) {
        const int c = capture[sq];
        if (c == kUnclassified) return kUnreadable;
        // A disc that only changed colour passes through here unnoticed; Search checks it if there
        // are new discs.
        if (c == knownCells[sq]) continue;
        if (knownCells[sq] == 0) {
            added.push_back(sq);
        } else if (c == 0) {
            if (startFromPosition || capture == StandardStart()) return kStandardStart;
            return IsStartPosition(2, capture) ? kAfterFirstMove : kDiscVanished;
        }
    }
    if (added.empty()) return kNoChange;
    // Search may try every order, 6 for three discs and 120 for five, so the number is limited
    // first.
    if (static_cast<int>(added.size()) > kMaxNewDiscs) return kUnreadable;
    CReversiBoard work;
    work.SetCells(knownCells);
    work.SetSideToMove(known.GetSideToMove());
    // A negative result gives the number of new discs no legal order explains: two such discs
    // return -2.
    if (!FindMoveSequence(work, capture, added, reserved, moves)) return -static_cast<int>(added.size());
    return static_cast<int>(moves.size());
}

} // namespace desktoplink
