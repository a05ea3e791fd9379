#include "game/document/ui/DlgEvalDeep.h"

#include "platform/ui/DarkMode.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kEvalDeepTemplate{
    277, u"先読み", 190, 84, 9,
    {
        {Ctl::Static, -1, u"使用する先読みと枝狩りの精度を入力して下さい", 8, 8, 174, 9},
        {Ctl::Static, -1, u"先読み(&D)", 8, 28, 50, 9},
        {Ctl::Edit, CDlgEvalDeep::IDC_DEPTH, u"", 62, 26, 30, 12, kNumber},
        {Ctl::Spin, CDlgEvalDeep::IDC_DEPTH_SPIN, u"", 92, 26, 10, 12, kNone, CDlgEvalDeep::IDC_DEPTH},
        {Ctl::Static, -1, u"手", 106, 28, 20, 9},
        {Ctl::Static, -1, u"精度(&T)", 8, 46, 50, 9},
        {Ctl::Edit, CDlgEvalDeep::IDC_PRECISION, u"", 62, 44, 30, 12, kNumber},
        {Ctl::Spin, CDlgEvalDeep::IDC_PRECISION_SPIN, u"", 92, 44, 10, 12, kNone, CDlgEvalDeep::IDC_PRECISION},
        {Ctl::Static, -1, u"%", 106, 46, 20, 9},
        {Ctl::DefButton, IDOK, u"OK", 74, 64, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 132, 64, 50, 14},
    }};
// clang-format on

} // namespace

// Its owners keep one from one opening to the next: a Cancel leaves the values of
// the last OK.
CDlgEvalDeep::CDlgEvalDeep(CWnd* parent) : CDialog(&kEvalDeepTemplate, parent) { RestoreMembersOnCancel(); }

BOOL CDlgEvalDeep::OnInitDialog() {
    SetDarkTitleBar(this);
    Item<CSpinButtonCtrl>(IDC_DEPTH_SPIN).SetRange32(1, 60);
    Item<CSpinButtonCtrl>(IDC_PRECISION_SPIN).SetRange32(0, 100);
    CDialog::OnInitDialog();
    GotoDlgCtrl(IDC_DEPTH);
    return FALSE; // the focus was set
}

void CDlgEvalDeep::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_DEPTH, depth);
    DDV_MinMaxInt(pDX, depth, 1, 60);
    if (pDX->m_bFailed) return;
    DDX_Text(pDX, IDC_PRECISION, precisionEntry);
    DDV_MinMaxInt(pDX, precisionEntry, 0, 100);
}

void CDlgEvalDeep::OnOK() {
    if (!UpdateData(true)) return;
    precision = precisionEntry;
    EndDialog(IDOK);
}
