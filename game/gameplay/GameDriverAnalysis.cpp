#include <algorithm>

#include "game/gameplay/GameDriver.h"

namespace gameplay {

void GameDriver::SetRecordAnalysis(const std::vector<MoveAnalysis>& records, int showMove)
{
    if (records.empty()) return;
    if (ctx_.records.size() < records.size()) ctx_.records.resize(records.size());
    std::copy(records.begin(), records.end(), ctx_.records.begin());
    ctx_.panel.SetRecordAnalysis(ctx_.records);
    GoToMove(std::clamp(showMove, 0, static_cast<int>(ctx_.records.size()) - 1));
    ctx_.panel.SetCandidates(ctx_.records[static_cast<size_t>(ctx_.moves)]);
}

void GameDriver::RematchAfterLearning()
{
    if (resultPending_) Rematch();
}

} // namespace gameplay
