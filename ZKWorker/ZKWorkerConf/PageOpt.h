#pragma once
// Basic settings: the service's functions, engine resources and network identity.
// The registered start type follows the auto-start box when the page is applied.
#include "ZKWorker/ZKWorkerConf/SettingsPage.h"

class CPageOpt : public CSettingsPage {
public:
    enum : int {
        IDC_PASSIVE = 1016,
        IDC_ACTIVE = 1015,
        IDC_SERVICE = 1014,
        IDC_UPDATE = 1021,
        IDC_EVENTLOG = 1017,
        IDC_WEBADMIN = 1019,
        IDC_WORKERNUM = 1005,
        IDC_WORKERNUM_SPIN = 1018,
        IDC_HYPERTHREAD = 1009,
        IDC_PRIORITY = 1040,
        IDC_CACHE = 1002,
        IDC_AFFINITY = 1104,
        IDC_MASK = 1105,
        IDC_NAME = 1007,
        IDC_PORT = 1003,
        IDC_PROFILE = 1008,
        IDC_TIMEOUT = 1006,
        IDC_TIMEOUT_SPIN = 1020,
        IDC_RETRY = 1035,
        IDC_RETRY_SPIN = 1054,
    };
    explicit CPageOpt(CZKWorkerConfApp& app);

    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    ui::BOOL OnSetActive() override;
    bool SaveToSettings() override;
    const ui::MessageMap* GetMessageMap() const override;

    // Mask text as stored: hexadecimal, a missing, unreadable or zero value being
    // all processors.
    static uint32_t ParseMask(const std::u16string& text);

private:
    void BeforeApply() override;
    void AfterApplyStore() override;
    void UpdateControls();
    void OnAffinityClick();
    void OnMaskKillFocus();

    int passive_ = 0, active_ = 0, service_ = 0, update_ = 0, eventLog_ = 0, webAdmin_ = 0;
    int workerNum_ = 1, hyperThread_ = 0, priority_ = 3, cache_ = 64, affinity_ = 0;
    int port_ = 54322, timeout_ = 5, retry_ = 1;
    std::u16string mask_, name_, profile_;
    int registeredAutoStart_ = 0;
};
