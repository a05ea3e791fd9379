/*
 * Carries the web settings between the shared settings record and the controls through member
 * copies. LoadFields fills the members, DoDataExchange moves them to and from the controls with
 * range checks, and SaveToSettings writes them back once those checks pass.
 */
#pragma once
// Web administration: port, simultaneous connections, Basic authorization and
// access lists 3 and 4.
#include "ZKWorker/ZKWorkerConf/AccessPage.h"

class CPageWeb : public CAccessPage {
public:
    enum : int {
        IDC_PORT = 1003,
        IDC_CONNECTIONS = 1004,
        IDC_CONNECTIONS_SPIN = 1102,
        IDC_USEAUTH = 1057,
        IDC_LOGON = 1032,
        IDC_PASSWORD = 1031
    };
    explicit CPageWeb(CZKWorkerConfApp& app);
    void DoDataExchange(ui::CDataExchange* pDX) override;
    bool SaveToSettings() override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    void LoadFields() override;
    void UpdateControls() override;
    void OnPortChanged();
    int port_ = 80, connections_ = 3, useAuth_ = 0, useList_ = 0;
    std::u16string logon_, password_;
    bool exchanging_ = false; // DoDataExchange runs
};
