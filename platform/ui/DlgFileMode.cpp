/*
 * Fills a fixed dialog template with the caller's texts and choices, and exchanges the selected
 * list index with the public member choice. The caller may set choice before the dialog opens to
 * preselect an entry.
 */
#include "platform/ui/DlgFileMode.h"

#include <algorithm>

#include "platform/ui/Controls.h"

namespace ui {

namespace {

// clang-format off
const DialogTemplate kFileModeTemplate{
    263, u"", 220, 76, 9,
    {
        {Ctl::Static, CDlgFileMode::IDC_PROMPT, u"", 7, 7, 206, 18},
        {Ctl::Static, CDlgFileMode::IDC_LABEL, u"", 7, 32, 50, 9},
        {Ctl::DropList, CDlgFileMode::IDC_CHOICES, u"", 60, 30, 153, 60},
        {Ctl::DefButton, IDOK, u"OK", 106, 55, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 163, 55, 50, 14},
    }};
// clang-format on

} // namespace

CDlgFileMode::CDlgFileMode(std::u16string caption, std::u16string prompt, std::u16string label,
                           std::vector<std::u16string> choices, CWnd* parent)
    : CDialog(&kFileModeTemplate, parent), caption_(std::move(caption)), prompt_(std::move(prompt)),
      label_(std::move(label)), choices_(std::move(choices)) {}

BOOL CDlgFileMode::OnInitDialog() {
    SetWindowText(caption_);
    SetDlgItemText(IDC_PROMPT, prompt_);
    SetDlgItemText(IDC_LABEL, label_);
    auto& combo = Item<CComboBox>(IDC_CHOICES);
    for (const std::u16string& c : choices_) combo.AddString(c);
    // Brings a preset index into the list: with three choices, 5 becomes 2. The inner max keeps
    // the upper bound at 0 for an empty list, because std::clamp needs a range that is not
    // reversed.
    choice = std::clamp(choice, 0, std::max(0, static_cast<int>(choices_.size()) - 1));
    return CDialog::OnInitDialog();
}

void CDlgFileMode::DoDataExchange(CDataExchange* pDX) { DDX_CBIndex(pDX, IDC_CHOICES, choice); }

} // namespace ui
