#pragma once
// What the service and statistics pages share: figures asked of the running
// service, refreshed when the page comes to the front and once a second while it
// stays there.
#include "platform/ui/PropertySheet.h"

class CLivePage : public ui::CPropertyPage {
public:
    using CPropertyPage::CPropertyPage;

    ui::BOOL OnSetActive() override;
    ui::BOOL OnKillActive() override;
    void OnTimer(unsigned id) override;

protected:
    virtual void Refresh() = 0;
};
