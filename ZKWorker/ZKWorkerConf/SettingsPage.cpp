/*
 * Applies a modified page in a fixed order; a refused save returns before the flag is cleared, so
 * the page stays modified.
 */
#include "ZKWorker/ZKWorkerConf/SettingsPage.h"

ui::BOOL CSettingsPage::OnApply() {
    if (modified_) {
        BeforeApply();
        if (!SaveToSettings()) return ui::FALSE;
        AfterApplyStore();
        app_.ApplyPageSettings();
        SetPageModified(false);
    }
    return CPropertyPage::OnApply();
}

void CSettingsPage::SetPageModified(bool modified) {
    modified_ = modified;
    SetModified(modified);
}
