#pragma once
// The panel's candidate statistics from the document's live database and the
// opening table, on the worker threads and at the priority of the options.
#include "game/gameplay/GameDocument.h"
#include "game/panelstats/PanelStats.h"

namespace kestrivandole {

class ViewStatistics final : public ICandidateStatistics {
public:
    explicit ViewStatistics(const gameplay::GameDocument& doc) : doc_(doc) {}
    void AnalyzeCandidates(InfoSlot& slot) override { Make().AnalyzeCandidates(slot); }
    int32_t CountMatchingOpenings(const BoardCells& cells, int32_t side, int32_t square) override;
    // An import may replace the database and the options may change between two
    // calls, so each call takes them afresh.
    CPanelStatistics Make() const;

private:
    const gameplay::GameDocument& doc_;
};

} // namespace kestrivandole
