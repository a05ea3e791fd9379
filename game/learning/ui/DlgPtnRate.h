#pragma once
// The pattern coverage dialog: per pattern of profile 0, its indices, those with
// a weight, those the learning data of the last check pass holds, those new to it,
// and the share covered by either.
#include "platform/ui/Dialog.h"
#include "platform/ui/ScaledLayout.h"

class CEvalStudy;

namespace learning_ui {

class CDlgPtnRate : public ui::CDialog {
public:
    enum : int { IDC_PATTERNS = 2145 };
    CDlgPtnRate(const CEvalStudy& study, int patternCount, ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    double ColumnScale() const;
    void SizeColumns();
    const CEvalStudy& study_;
    ui::CScaledLayout layout_;
    bool ready_ = false;
    int patternCount_;
};

} // namespace learning_ui
