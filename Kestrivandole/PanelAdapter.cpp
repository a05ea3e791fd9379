#include "Kestrivandole/PanelAdapter.h"

#include <cstring>

#include "Kestrivandole/KestrivandoleApp.h"
#include "game/gameplay/ChartPoints.h"

namespace kestrivandole {

void PanelAdapter::BeginMove(int moves, int side) {
    // The panel records the selected row as the move played from the slot it
    // leaves. The move was selected when it was played, but the user may have
    // pressed on the board or clicked in the list while it was shown: it is
    // selected again, so that its history row names it.
    if (moves >= 1 && playedSlot_ == moves - 1 && info_.CurrentSlot() == playedSlot_)
        info_.HighlightCandidate(playedSquare_);
    playedSlot_ = -1;
    moves_ = moves;
    info_.BeginMove(moves, side);
    if (side == 0) {
        // The end of a game closes the chart with a point of nobody's turn, drawn
        // nowhere, and the list shows the moves played instead of the last
        // candidates.
        const gameplay::ChartPointValues p =
            lastPlayedMove_ == moves - 1 ? gameplay::GameEndPoint(lastPlayed_) : gameplay::ChartPointValues{};
        chart_.SetPoint(moves, 0, p.best, p.worst, p.played, 0, true);
        info_.ShowMove(moves);
    } else {
        if (moves <= lastPlayedMove_) lastPlayedMove_ = -1; // taken back, or a new game
        chart_.SetCurrentMove(moves);
    }
}

void PanelAdapter::ShowMove(int moves, int side) {
    // A game stopped while its last move was shown, before the next turn began:
    // the position after that move has no slot yet. It gets one, so that the
    // history lists every move on the board.
    if (moves >= 1 && moves == info_.MoveCount() && moves < kInfoSlots) BeginMove(moves, side);
    playedSlot_ = -1;
    moves_ = moves;
    info_.ShowMove(moves);
    chart_.SetCurrentMove(moves);
}

void PanelAdapter::SetCandidates(const MoveAnalysis& a) {
    ShowCandidateList(a);
    SetChartPoint(a);
}

void PanelAdapter::ShowRecordCandidates(const MoveAnalysis& a) {
    ShowCandidateList(a);
    chart_.SetCurrentMove(moves_);
}

void PanelAdapter::ShowCandidateList(const MoveAnalysis& a) {
    // The record is packed: its value arrays are not aligned, so they are
    // copied out before the panel reads them as arrays.
    int32_t values[kMaxCandidates];
    int16_t bookValues[kMaxCandidates];
    std::memcpy(values, a.values, sizeof values);
    std::memcpy(bookValues, a.values16, sizeof bookValues);
    info_.SetCandidates(a.cells, a.candidateCount, a.squares, values, a.flags, bookValues, a.lines, true);
}

void PanelAdapter::MovePlayed(int moves, const MoveAnalysis& a) {
    if (moves != moves_) return;
    lastPlayed_ = a;
    lastPlayedMove_ = moves;
    SetChartPoint(a);
    // The panel takes the slot's played candidate from its selection when the next
    // move begins: the move is selected here, whoever played it.
    playedSlot_ = moves;
    playedSquare_ = a.played < a.candidateCount ? a.squares[a.played] : -1;
    info_.HighlightCandidate(playedSquare_);
}

void PanelAdapter::SetChartPoint(const MoveAnalysis& a) {
    const gameplay::ChartPointValues p = gameplay::ChartPointOfRecord(a);
    chart_.SetPoint(moves_, p.side, p.best, p.worst, p.played, p.flags, true);
}

void PanelAdapter::SetClocks(int blackSeconds, int whiteSeconds) { info_.SetClocks(blackSeconds, whiteSeconds); }

void PanelAdapter::SetThinking(bool on) { info_.SetThinking(on); }

} // namespace kestrivandole
