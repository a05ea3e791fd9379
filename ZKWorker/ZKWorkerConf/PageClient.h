/*
 * Declares the page whose members stand between the settings record and the controls, while the
 * base class supplies the access lists.
 */
#pragma once
// Passive connections: connection limit, password and access lists 1 and 2.
#include "ZKWorker/ZKWorkerConf/AccessPage.h"

class CPageClient : public CAccessPage {
public:
    enum : int {
        IDC_USECONNUM = 1058,
        IDC_CONNUM = 1030,
        IDC_CONNUM_SPIN = 1039,
        IDC_USEPASSWORD = 1057,
        IDC_PASSWORD = 1031
    };
    explicit CPageClient(CZKWorkerConfApp& app);
    void DoDataExchange(ui::CDataExchange* pDX) override;
    bool SaveToSettings() override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    void LoadFields() override;
    void UpdateControls() override;
    // conNum_ starts at 1, the lowest count that the exchange accepts.
    int useConNum_ = 0, conNum_ = 1, usePassword_ = 0, useList_ = 0;
    std::u16string password_;
};
