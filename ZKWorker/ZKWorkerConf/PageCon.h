#pragma once
// Active connection: the server to connect to, the periodic connect and check, and
// buttons that ask the running service to connect or check now.
#include "ZKWorker/ZKWorkerConf/SettingsPage.h"

class CPageCon : public CSettingsPage {
public:
    enum : int {
        IDC_ADDRESS = 1007,
        IDC_PORT = 1003,
        IDC_PASSWORD = 1031,
        IDC_RETRY = 1053,
        IDC_RETRYSEC = 1035,
        IDC_RETRYSEC_SPIN = 1054,
        IDC_CONFIRM = 1055,
        IDC_CONFIRMSEC = 1037,
        IDC_CONFIRMSEC_SPIN = 1040,
        IDC_CONNECT_NOW = 1101,
        IDC_CONFIRM_NOW = 1102,
    };
    explicit CPageCon(CZKWorkerConfApp& app);

    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    ui::BOOL OnSetActive() override;
    bool SaveToSettings() override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    void ProbeService();
    void EnablePeriods();
    void OnRetryClick();
    void OnConfirmClick();
    void OnConnectNow();
    void OnConfirmNow();
    void SendNow(unsigned questionId, int32_t command, unsigned doneId);

    std::u16string address_, password_;
    int port_ = 54321, retry_ = 0, retrySec_ = 30, confirm_ = 0, confirmSec_ = 60;
};
