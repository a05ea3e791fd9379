#pragma once
// Logging: the fourteen event-log switches.
#include "ZKWorker/ZKWorkerConf/SettingsPage.h"

class CPageLog : public CSettingsPage {
public:
    explicit CPageLog(CZKWorkerConfApp& app);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    bool SaveToSettings() override;
    const ui::MessageMap* GetMessageMap() const override;

    // Control id of each flag, in the record's order.
    static const int kFlagControls[LOG_FLAG_COUNT];

private:
    int flags_[LOG_FLAG_COUNT] = {};
};
