/*
 * Lets the user pick the extended toolbar button that a given command is to be registered on. The
 * dialog shows the new command's name beside the name now held by the selected button, and OK only
 * records the choice in chosen_; the assignment table is not changed here.
 */
#include "game/settingsui/DlgSetExBar.h"

#include <algorithm>

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace settingsui {

namespace {

// Buttons are labelled with single letters from A, so 26 slots end at Z.
constexpr int kSlots = 26;

// clang-format off
const DialogTemplate kSetExBarTemplate{
    328, u"拡張ツールバーに登録", 200, 118, 9,
    {
        {Ctl::Static, -1, u"指定メニューを拡張ツールバーに登録します", 8, 8, 184, 10},
        {Ctl::Static, -1, u"対象ボタン(&B)", 8, 26, 56, 10},
        {Ctl::DropList, CDlgSetExBar::IDC_BUTTONS, u"", 68, 24, 80, 120},
        {Ctl::Group, -1, u"対象ボタンの登録内容", 8, 44, 184, 48},
        {Ctl::Static, -1, u"新しい登録:", 16, 58, 50, 10},
        {Ctl::Static, CDlgSetExBar::IDC_NEW, u"", 70, 58, 116, 10},
        {Ctl::Static, -1, u"現在の登録:", 16, 74, 50, 10},
        {Ctl::Static, CDlgSetExBar::IDC_CURRENT, u"", 70, 74, 116, 10},
        {Ctl::DefButton, IDOK, u"OK", 84, 98, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 142, 98, 50, 14},
    }};
// clang-format on

} // namespace

// A count of 30 is cut to 26 and a negative one becomes 0. The assigned table must hold at least
// that many entries, and shortName must be callable, as it is used without a check.
CDlgSetExBar::CDlgSetExBar(int count, int commandId, const uint16_t* assigned,
                           std::function<std::u16string(int id)> shortName, CWnd* parent)
    : CDialog(&kSetExBarTemplate, parent), count_(std::clamp(count, 0, kSlots)), commandId_(commandId),
      assigned_(assigned), shortName_(std::move(shortName)) {}

const MessageMap* CDlgSetExBar::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CDlgSetExBar>(CDialog::GetMessageMap()).SelChange(IDC_BUTTONS, &CDlgSetExBar::OnSelChange);
    return &map;
}

BOOL CDlgSetExBar::OnInitDialog() {
    CDialog::OnInitDialog();
    if (IsDarkMode()) SetDarkTitleBar(this);
    CComboBox& list = Item<CComboBox>(IDC_BUTTONS);
    for (int i = 0; i < count_; ++i) list.AddString(u"ボタン" + std::u16string(1, char16_t(u'A' + i)));
    if (count_ > 0) list.SetCurSel(0);
    SetDlgItemText(IDC_NEW, shortName_(commandId_));
    // Called by hand so that the first button's registration shows before the user has selected
    // anything.
    OnSelChange();
    GotoDlgCtrl(IDC_BUTTONS);
    // FALSE keeps the focus that was just given to the button list; TRUE would ask for the default
    // focus.
    return FALSE;
}

void CDlgSetExBar::OnSelChange() {
    const int sel = Item<CComboBox>(IDC_BUTTONS).GetCurSel();
    // The selection is negative when the list is empty, and the field is then blanked instead of
    // indexing the table.
    SetDlgItemText(IDC_CURRENT, sel >= 0 && sel < count_ ? shortName_(assigned_[sel]) : std::u16string());
}

void CDlgSetExBar::OnOK() {
    const int sel = Item<CComboBox>(IDC_BUTTONS).GetCurSel();
    // With no button to choose nothing is assigned, whatever OK was pressed for.
    chosen_ = sel >= 0 && sel < count_ ? sel : -1;
    CDialog::OnOK();
}

} // namespace settingsui
