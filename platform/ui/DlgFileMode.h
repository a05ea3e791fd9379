#pragma once
// The chooser of one entry from a short list: a caption, a prompt, and a
// drop-down list of choices under its label.
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace ui {

// IDOK with the chosen index in choice.
class CDlgFileMode : public CDialog {
public:
    enum : int { IDC_PROMPT = 1848, IDC_LABEL = 1959, IDC_CHOICES = 1276 };

    CDlgFileMode(std::u16string caption, std::u16string prompt, std::u16string label,
                 std::vector<std::u16string> choices, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    int choice = 0;

private:
    std::u16string caption_, prompt_, label_;
    std::vector<std::u16string> choices_;
};

} // namespace ui
