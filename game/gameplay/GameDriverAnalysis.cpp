#include <algorithm>

#include "game/gameplay/GameDriver.h"

namespace gameplay {

void GameDriver::SetRecordAnalysis(const std::vector<MoveAnalysis>& records, int showMove)
{
    if (records.empty()) return;
    if (records_.size() < records.size()) records_.resize(records.size());
    std::copy(records.begin(), records.end(), records_.begin());
    panel_.SetRecordAnalysis(records_);
    GoToMove(std::clamp(showMove, 0, static_cast<int>(records_.size()) - 1));
    panel_.SetCandidates(records_[static_cast<size_t>(moves_)]);
}

void GameDriver::RematchAfterLearning()
{
    if (resultPending_) Rematch();
}

} // namespace gameplay
