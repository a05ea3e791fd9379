#include "game/document/ui/DlgDataInfo.h"

#include "platform/ui/DarkMode.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kDataInfoTemplate{
    289, u"Kestrivandole", 236, 108, 9,
    {
        {Ctl::Static, -1, u"データに以下の情報を追加します。", 7, 7, 222, 9},
        {Ctl::Group, -1, u"情報", 7, 20, 222, 64},
        {Ctl::Static, -1, u"名称とバージョン(&N)", 14, 34, 70, 9},
        {Ctl::Edit, CDlgDataInfo::IDC_NAME, u"", 88, 32, 134, 12},
        {Ctl::Static, -1, u"製作者(&C)", 14, 50, 70, 9},
        {Ctl::Edit, CDlgDataInfo::IDC_AUTHOR, u"", 88, 48, 134, 12},
        {Ctl::Check, CDlgDataInfo::IDC_PROHIBIT, u"編集禁止(&E)", 14, 66, 120, 10},
        {Ctl::DefButton, IDOK, u"OK", 122, 89, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 179, 89, 50, 14},
    }};
// clang-format on

} // namespace

CDlgDataInfo::CDlgDataInfo(CWnd* parent) : CDialog(&kDataInfoTemplate, parent) {}

BOOL CDlgDataInfo::OnInitDialog() {
    if (IsDarkMode()) SetDarkTitleBar(this);
    Item<CEdit>(IDC_NAME).SetLimitText(kMaxChars);
    Item<CEdit>(IDC_AUTHOR).SetLimitText(kMaxChars);
    CDialog::OnInitDialog();
    GetDlgItem(IDC_PROHIBIT)->EnableWindow(protectionChoiceEnabled == 1);
    return TRUE;
}

void CDlgDataInfo::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_NAME, nameAndVersion);
    DDV_MaxChars(pDX, nameAndVersion, kMaxChars);
    DDX_Text(pDX, IDC_AUTHOR, author);
    DDV_MaxChars(pDX, author, kMaxChars);
    DDX_Check(pDX, IDC_PROHIBIT, editProhibited);
}
