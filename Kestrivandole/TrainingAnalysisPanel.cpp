// The information panel and the chart after the whole record was rewritten (a
// symmetry of the board, the move analysis), or one position's record took new
// search results.
#include "Kestrivandole/PanelAdapter.h"
#include "game/gameplay/ChartPoints.h"

namespace kestrivandole {

void PanelAdapter::SetRecordAnalysis(const std::vector<MoveAnalysis>& records) {
    lastPlayedMove_ = -1;
    info_.SetMoveAnalyses(records.data(), static_cast<int32_t>(records.size()));
    for (size_t k = 0; k < records.size(); ++k) {
        // The same point as the game's own moves get.
        const gameplay::ChartPointValues p = gameplay::ChartPointOfRecord(records[k]);
        chart_.SetPoint(static_cast<int32_t>(k), p.side, p.best, p.worst, p.played, p.flags, k + 1 == records.size());
    }
}

void PanelAdapter::CandidateResultStored(int moves, const MoveAnalysis& record) {
    if (moves < 0 || moves >= kChartPoints) return;
    // The panel's slot holds the record as it now stands, whichever move is shown;
    // its candidates may have changed, so their statistics are gathered again.
    if (moves < info_.MoveCount()) {
        InfoSlot& slot = info_.Slot(moves);
        slot.analysis = record;
        slot.stats.statsDone = slot.stats.bookCountsDone = 0;
    }
    const ChartPoint& shown = chart_.Model().points[moves];
    gameplay::ChartPointValues p{shown.side, shown.best, shown.worst, shown.played, shown.flags};
    gameplay::TakeSearchValues(record, p);
    chart_.SetPointValues(moves, p.best, p.worst, p.played, true);
}

} // namespace kestrivandole
