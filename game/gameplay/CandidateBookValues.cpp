/*
 * Rebuilds the moves that led to a position, asks the book for the values of all its candidates in
 * one call and writes the answers into the record.
 */
#include "game/gameplay/CandidateBookValues.h"

#include <algorithm>

#include "shared/engine/BookServices.h"
#include "shared/engine/ReversiEngine.h"

namespace gameplay {

void FillCandidateBookValues(const CReversiEngine& game, int moves, int book, MoveAnalysis& a) {
    const int n = std::clamp<int>(a.candidateCount, 0, kMaxCandidates);
    // The placeholders go in before the early return, so a record whose side is neither black nor
    // white keeps no old book values.
    for (int i = 0; i < n; ++i) a.values16[i] = static_cast<int16_t>(kNoBookValue);
    if (n == 0 || (a.side != COLOR_BLACK && a.side != COLOR_WHITE)) return;
    BoardCells start;
    uint8_t startSide = 0;
    game.GetInitialPosition(&start, &startSide);
    MoveList line;
    // With the whole list preset to the end mark, the line ends right after the last copied move.
    std::fill(std::begin(line.move), std::end(line.move), kMoveListEnd);
    const MoveList& history = game.GetHistory();
    const int count = std::clamp(moves, 0, std::min(game.GetRecordedMoveCount(), kMaxMoves));
    for (int i = 0; i < count; ++i) line[static_cast<size_t>(i)] = history[static_cast<size_t>(i)];
    uint8_t squares[kMaxCandidates];
    int16_t values[kMaxCandidates];
    uint8_t marks[kMaxCandidates] = {};
    std::copy(a.squares, a.squares + n, squares);
    GetBookMoves(book & 1, &start, line.data(), squares, n, a.side, values, marks);
    for (int i = 0; i < n; ++i) a.values16[i] = values[i];
}

} // namespace gameplay
