#pragma once
// What the five settings pages share: copies of the fields they show, a modified
// flag tied to the sheet's Apply button, and an apply that stores the page into the
// settings object, writes the file and asks the service to reload, but only when
// the page was modified and every one of its fields is valid.
#include <string>

#include "ZKWorker/ZKWorkerConf/ConfApp.h"
#include "platform/base/AnsiField.h"
#include "platform/ui/PropertySheet.h"

class CSettingsPage : public ui::CPropertyPage {
public:
    CSettingsPage(const ui::DialogTemplate* dialogTemplate, CZKWorkerConfApp& app)
        : CPropertyPage(dialogTemplate), app_(app) {}

    ui::BOOL OnApply() override;
    void OnOK() override { SaveToSettings(); }
    void SetPageModified(bool modified);
    bool IsPageModified() const { return modified_; }

    // Takes the values from the controls; when all are valid, copies them into the
    // settings object and returns true. A refused field copies nothing.
    virtual bool SaveToSettings() = 0;

protected:
    virtual void BeforeApply() {}
    virtual void AfterApplyStore() {}
    void OnModified() { SetPageModified(true); }

    CZKWorkerConfApp& app_;
    bool modified_ = false;
};
