#pragma once
// The version page: this utility's version, the service program's version line and
// the evaluation data the service uses.
#include "ZKWorker/ZKWorkerConf/ConfApp.h"
#include "platform/ui/PropertySheet.h"

class CPageVer : public ui::CPropertyPage {
public:
    enum : int {
        IDC_SERVICE_VERSION = 1068,
        IDC_EVAL_NAME = 1069,
        IDC_EVAL_CREATOR = 1070,
        IDC_EVAL_TIME = 1028,
        IDC_PROGRAM_ICON = 1100 // the template's icon (its id for this code only)
    };
    explicit CPageVer(CZKWorkerConfApp& app);
    ui::BOOL OnInitDialog() override;

private:
    CZKWorkerConfApp& app_;
};
