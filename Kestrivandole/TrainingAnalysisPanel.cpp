// The information panel and the chart after the whole record was rewritten (a
// symmetry of the board, the move analysis).
#include <algorithm>

#include "Kestrivandole/MainWindow.h"

namespace kestrivandole {

void PanelAdapter::SetRecordAnalysis(const std::vector<MoveAnalysis>& records)
{
    info_.SetMoveAnalyses(records.data(), static_cast<int32_t>(records.size()));
    for (size_t k = 0; k < records.size(); ++k) {
        const MoveAnalysis& a = records[k];
        if (a.candidateCount == 0) continue;
        int best = a.Value(0), worst = a.Value(0);
        for (int i = 1; i < a.candidateCount; ++i) {
            best = std::max(best, a.Value(i));
            worst = std::min(worst, a.Value(i));
        }
        // The chart keeps black's point of view.
        const int sign = a.side == COLOR_WHITE ? -1 : 1;
        const int played = a.played < a.candidateCount ? a.Value(a.played) : best;
        chart_.SetPoint(static_cast<int32_t>(k), a.side, sign * best, sign * worst, sign * played, 0,
                        k + 1 == records.size());
    }
}

} // namespace kestrivandole
