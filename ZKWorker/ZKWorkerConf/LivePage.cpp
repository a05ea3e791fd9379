#include "ZKWorker/ZKWorkerConf/LivePage.h"

ui::BOOL CLivePage::OnSetActive() {
    Refresh();
    SetTimer(0, 1000);
    return CPropertyPage::OnSetActive();
}

// A page behind another asks the service nothing.
ui::BOOL CLivePage::OnKillActive() {
    KillTimer(0);
    return ui::TRUE;
}

void CLivePage::OnTimer(unsigned id) {
    if (id == 0) Refresh();
}
