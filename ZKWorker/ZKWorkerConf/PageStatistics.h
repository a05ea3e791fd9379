#pragma once
// The statistics page: the counters of the service's current statistics period,
// refreshed once a second while the page is in front, and their reset.
#include "ZKWorker/ServiceStatusBlock.h"
#include "ZKWorker/ZKWorkerConf/ConfApp.h"
#include "ZKWorker/ZKWorkerConf/LivePage.h"

class CPageStatistics : public CLivePage {
public:
    enum : int { IDC_RESET = 1081, IDC_PERIOD = 1082, IDC_FIRST_VALUE = 1083, IDC_LAST_VALUE = 1100 };
    explicit CPageStatistics(CZKWorkerConfApp& app);

    ui::BOOL OnInitDialog() override;
    const ui::MessageMap* GetMessageMap() const override;
    void UpdateStatistics();

    // Control of each counter of the answer, in the answer's order.
    static const int kCounterControls[CNT_COUNT];

private:
    void Refresh() override { UpdateStatistics(); }
    void OnResetStatistics();
    CZKWorkerConfApp& app_;
};
