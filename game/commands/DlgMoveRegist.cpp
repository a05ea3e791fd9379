/*
 * Asks for a range of moves and a range of values and keeps them in range. OnInitDialog prepares
 * the controls, DoDataExchange moves the four numbers and checks each against its limits, and OnOK
 * adds the checks between them before closing. The dialog closes with IDOK only when the whole
 * range is accepted.
 */
#include "game/commands/DlgMoveRegist.h"

#include "platform/ui/DarkMode.h"
#include "platform/ui/DecimalExchange.h"
#include "platform/ui/MessageBox.h"

using namespace ui;

namespace commands {

namespace {

// clang-format off
const DialogTemplate kMoveRegistTemplate{
    753, u"適用範囲の指定", 190, 104, 9,
    {
        {Ctl::Static, -1, u"適用範囲を指定して下さい。", 7, 7, 176, 9},
        {Ctl::Static, -1, u"開始局面(&S)", 7, 24, 60, 9},
        {Ctl::Edit, CDlgMoveRegist::IDC_FIRST, u"", 70, 22, 36, 12, kNumber},
        {Ctl::Spin, CDlgMoveRegist::IDC_FIRST_SPIN, u"", 106, 22, 10, 12, kNone, CDlgMoveRegist::IDC_FIRST},
        {Ctl::Static, -1, u"終了局面(&E)", 7, 42, 60, 9},
        {Ctl::Edit, CDlgMoveRegist::IDC_LAST, u"", 70, 40, 36, 12, kNumber},
        {Ctl::Spin, CDlgMoveRegist::IDC_LAST_SPIN, u"", 106, 40, 10, 12, kNone, CDlgMoveRegist::IDC_LAST},
        {Ctl::Static, -1, u"評価値の下限(&L)", 7, 60, 60, 9},
        {Ctl::Edit, CDlgMoveRegist::IDC_LOW, u"", 70, 58, 46, 12},
        {Ctl::Static, -1, u"評価値の上限(&U)", 7, 78, 60, 9},
        {Ctl::Edit, CDlgMoveRegist::IDC_HIGH, u"", 70, 76, 46, 12},
        {Ctl::DefButton, IDOK, u"OK", 133, 22, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 133, 40, 50, 14},
    }};
// clang-format on

} // namespace

// The base gets a pointer to the template, which as a constant at namespace scope outlives the
// dialog.
CDlgMoveRegist::CDlgMoveRegist(CWnd* parent) : CDialog(&kMoveRegistTemplate, parent) {}

BOOL CDlgMoveRegist::OnInitDialog() {
    SetDarkTitleBar(this);
    SetWindowText(caption);
    // The spin limits repeat the 1 to 60 checked in DoDataExchange; change both together, since a
    // number can also be typed.
    Item<CSpinButtonCtrl>(IDC_FIRST_SPIN).SetRange32(1, 60);
    Item<CSpinButtonCtrl>(IDC_LAST_SPIN).SetRange32(1, 60);
    return CDialog::OnInitDialog();
}

void CDlgMoveRegist::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_FIRST, range.firstMove);
    // Each check directly follows its own transfer, so a refusal belongs to the field just read.
    DDV_MinMaxInt(pDX, range.firstMove, 1, 60);
    DDX_Text(pDX, IDC_LAST, range.lastMove);
    DDV_MinMaxInt(pDX, range.lastMove, 1, 60);
    DDX_Decimal(pDX, IDC_LOW, range.lowValue);
    DDV_MinMaxDecimal(pDX, range.lowValue, -64.0, 64.0);
    DDX_Decimal(pDX, IDC_HIGH, range.highValue);
    DDV_MinMaxDecimal(pDX, range.highValue, -64.0, 64.0);
}

void CDlgMoveRegist::OnOK() {
    // The members change only when the whole range is accepted, so a refused
    // entry never reaches the next use.
    const MoveRegistRange before = range;
    // Fields are transferred one by one: with 10 typed as first move and 70 as last, firstMove is
    // already 10 when 70 is refused, hence the restore.
    if (!UpdateData(true)) {
        range = before;
        return;
    }
    // Equal ends are accepted, so 20 to 20 selects a single move, while 20 to 10 is refused and
    // the dialog stays open.
    if (range.lastMove < range.firstMove || range.highValue < range.lowValue) {
        range = before;
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Warning, u"入力値に問題があります。再入力して下さい。", MB_OK);
        return;
    }
    EndDialog(IDOK);
}

} // namespace commands
