/*
 * Asks for the name, square count and mirror pairs of a new evaluation pattern. The exchange
 * checks each entry on its own, and OnOK adds the rule that ties the two numbers together before
 * it closes the dialog. The spin buttons are given the same limits as the exchange, so the two
 * places have to be changed together.
 */
#include "game/settingsui/DlgAddPattern.h"

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "shared/engine/EvalProfile.h"

using namespace ui;

namespace settingsui {

namespace {

// clang-format off
const DialogTemplate kAddPatternTemplate{CDlgAddPattern::IDD,
                               u"評価パターンの追加",
                               200,
                               104,
                               9,
                               {
                                   {Ctl::Static, -1, u"パターンの基本特性を指定して下さい", 7, 7, 186, 9},
                                   {Ctl::Static, -1, u"名称(&N)", 7, 25, 60, 9},
                                   {Ctl::Edit, CDlgAddPattern::IDC_NAME, u"", 70, 23, 123, 12},
                                   {Ctl::Static, -1, u"石数(&S)", 7, 43, 60, 9},
                                   {Ctl::Edit, CDlgAddPattern::IDC_SQUARES, u"", 70, 41, 30, 12, kNumber},
                                   {Ctl::Spin, CDlgAddPattern::IDC_SQUARES_SPIN, u"", 100, 41, 9, 12, kNone,
                                    CDlgAddPattern::IDC_SQUARES},
                                   {Ctl::Static, -1, u"対称セット(&M)", 7, 61, 60, 9},
                                   {Ctl::Edit, CDlgAddPattern::IDC_PAIRS, u"", 70, 59, 30, 12, kNumber},
                                   {Ctl::Spin, CDlgAddPattern::IDC_PAIRS_SPIN, u"", 100, 59, 9, 12, kNone,
                                    CDlgAddPattern::IDC_PAIRS},
                                   {Ctl::DefButton, IDOK, u"OK", 87, 83, 50, 14},
                                   {Ctl::Button, IDCANCEL, u"キャンセル", 143, 83, 50, 14},
                               }};
// clang-format on

} // namespace

// The pattern page keeps one, so the next addition starts from the last accepted entry.
CDlgAddPattern::CDlgAddPattern(CWnd* parent) : CDialog(&kAddPatternTemplate, parent) { RestoreMembersOnCancel(); }

BOOL CDlgAddPattern::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDarkTitleBar(this);
    Item<CSpinButtonCtrl>(IDC_SQUARES_SPIN).SetRange32(1, kMaxPatternSquares);
    Item<CSpinButtonCtrl>(IDC_PAIRS_SPIN).SetRange32(0, 5);
    GotoDlgCtrl(IDC_NAME);
    // FALSE says that the focus has been set here already, to the name.
    return FALSE;
}

// Works in both directions: it fills the controls from the members, or reads and checks them on
// UpdateData(true). A typed number does not pass through the spin button's range, so the limits
// are needed here too.
void CDlgAddPattern::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_NAME, name);
    DDV_MaxChars(pDX, name, 31);
    DDX_Text(pDX, IDC_SQUARES, squares);
    DDV_MinMaxInt(pDX, squares, 1, kMaxPatternSquares);
    DDX_Text(pDX, IDC_PAIRS, pairs);
    DDV_MinMaxInt(pDX, pairs, 0, 5);
}

// A pattern of 5 squares can take 2 pairs, which use 4 of them, but not 3, which would need 6. A
// refusal keeps the dialog open with the focus on the pairs.
void CDlgAddPattern::OnOK() {
    if (!UpdateData(true)) return;
    // Each mirror pair takes two of the squares.
    if (squares < 2 * pairs) {
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Warning, u"入力値に問題があります。再入力して下さい。", MB_OK);
        GotoDlgCtrl(IDC_PAIRS);
        return;
    }
    EndDialog(IDOK);
}

} // namespace settingsui
