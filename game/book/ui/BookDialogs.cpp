/*
 * Defines the book editor's four modal dialogs: a static template for each, plus the code that
 * moves values between controls and public members. Opening one sets the title bar and spin
 * limits, then hands over to the base class, which runs DoDataExchange to fill the controls. OK
 * runs the same exchange the other way, with the range checks active. The two dialogs with depth
 * and value ranges share helpers, so their limits stay equal. Results travel only through the
 * members, which the caller sets beforehand and reads after IDOK.
 */
#include "game/book/ui/BookDialogs.h"

#include "platform/ui/DarkMode.h"
#include "platform/ui/DecimalExchange.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTypes.h"

#include <memory>

using namespace ui;

namespace bookui {

namespace {

// clang-format off
const DialogTemplate kCompleteTemplate{
    755, u"", 236, 150, 9,
    {
        {Ctl::Group, -1, u"対象条件", 6, 4, 224, 44},
        {Ctl::Static, -1, u"深さ(&D)", 12, 18, 50, 9},
        {Ctl::Edit, CDlgBookComplete::IDC_DEPTH_FROM, u"", 70, 16, 36, 12, kNumber},
        {Ctl::Spin, CDlgBookComplete::IDC_DEPTH_FROM_SPIN, u"", 106, 16, 10, 12, kNone, CDlgBookComplete::IDC_DEPTH_FROM},
        {Ctl::Static, -1, u"～", 120, 18, 10, 9},
        {Ctl::Edit, CDlgBookComplete::IDC_DEPTH_TO, u"", 132, 16, 36, 12, kNumber},
        {Ctl::Spin, CDlgBookComplete::IDC_DEPTH_TO_SPIN, u"", 168, 16, 10, 12, kNone, CDlgBookComplete::IDC_DEPTH_TO},
        {Ctl::Static, -1, u"評価値(&S)", 12, 32, 50, 9},
        {Ctl::Edit, CDlgBookComplete::IDC_VALUE_FROM, u"", 70, 30, 46, 12},
        {Ctl::Static, -1, u"～", 120, 32, 10, 9},
        {Ctl::Edit, CDlgBookComplete::IDC_VALUE_TO, u"", 132, 30, 46, 12},
        {Ctl::Group, -1, u"評価方法", 6, 52, 224, 58},
        {Ctl::Static, -1, u"先読み(&M)", 12, 66, 80, 9},
        {Ctl::Edit, CDlgBookComplete::IDC_LOOKAHEAD, u"", 100, 64, 36, 12, kNumber},
        {Ctl::Spin, CDlgBookComplete::IDC_LOOKAHEAD_SPIN, u"", 136, 64, 10, 12, kNone, CDlgBookComplete::IDC_LOOKAHEAD},
        {Ctl::Static, -1, u"勝敗読み(&W)", 12, 80, 80, 9},
        {Ctl::Edit, CDlgBookComplete::IDC_WLD, u"", 100, 78, 36, 12, kNumber},
        {Ctl::Spin, CDlgBookComplete::IDC_WLD_SPIN, u"", 136, 78, 10, 12, kNone, CDlgBookComplete::IDC_WLD},
        {Ctl::Static, -1, u"完全読み(&E)", 12, 94, 80, 9},
        {Ctl::Edit, CDlgBookComplete::IDC_EXACT, u"", 100, 92, 36, 12, kNumber},
        {Ctl::Spin, CDlgBookComplete::IDC_EXACT_SPIN, u"", 136, 92, 10, 12, kNone, CDlgBookComplete::IDC_EXACT},
        {Ctl::Check, CDlgBookComplete::IDC_TO_DATABASE, u"棋譜をデータベースに追加(&A)", 12, 114, 210, 10},
        {Ctl::DefButton, IDOK, u"OK", 123, 130, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 180, 130, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kConfirmTemplate{
    752, u"適用範囲の指定", 220, 66, 9,
    {
        {Ctl::Static, -1, u"適用する指定ノード以降の深さを指定して下さい", 7, 7, 206, 9},
        {Ctl::Static, -1, u"深さ(&D)", 7, 26, 40, 9},
        {Ctl::Edit, CDlgBookConfirm::IDC_DEPTH, u"", 50, 24, 36, 12, kNumber},
        {Ctl::Spin, CDlgBookConfirm::IDC_DEPTH_SPIN, u"", 86, 24, 10, 12, kNone, CDlgBookConfirm::IDC_DEPTH},
        {Ctl::DefButton, IDOK, u"OK", 106, 46, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 163, 46, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kEvalDelTemplate{
    756, u"評価リーフの削除", 236, 80, 9,
    {
        {Ctl::Static, -1, u"適用する指定ノード以降の深さと対象評価値を指定して下さい", 7, 7, 222, 9},
        {Ctl::Static, -1, u"深さ(&D)", 12, 24, 50, 9},
        {Ctl::Edit, CDlgBookEvalDel::IDC_DEPTH_FROM, u"", 70, 22, 36, 12, kNumber},
        {Ctl::Spin, CDlgBookEvalDel::IDC_DEPTH_FROM_SPIN, u"", 106, 22, 10, 12, kNone, CDlgBookEvalDel::IDC_DEPTH_FROM},
        {Ctl::Static, -1, u"～", 120, 24, 10, 9},
        {Ctl::Edit, CDlgBookEvalDel::IDC_DEPTH_TO, u"", 132, 22, 36, 12, kNumber},
        {Ctl::Spin, CDlgBookEvalDel::IDC_DEPTH_TO_SPIN, u"", 168, 22, 10, 12, kNone, CDlgBookEvalDel::IDC_DEPTH_TO},
        {Ctl::Static, -1, u"評価値(&S)", 12, 40, 50, 9},
        {Ctl::Edit, CDlgBookEvalDel::IDC_VALUE_FROM, u"", 70, 38, 46, 12},
        {Ctl::Static, -1, u"～", 120, 40, 10, 9},
        {Ctl::Edit, CDlgBookEvalDel::IDC_VALUE_TO, u"", 132, 38, 46, 12},
        {Ctl::DefButton, IDOK, u"OK", 123, 60, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 180, 60, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kBestPathTemplate{
    792, u"最善展開の出力", 200, 62, 9,
    {
        {Ctl::Static, -1, u"出力する深さ(&D)", 7, 9, 70, 9},
        {Ctl::Edit, CDlgBookBestPath::IDC_DEPTH, u"", 80, 7, 36, 12, kNumber},
        {Ctl::Spin, CDlgBookBestPath::IDC_DEPTH_SPIN, u"", 116, 7, 10, 12, kNone, CDlgBookBestPath::IDC_DEPTH},
        {Ctl::Check, CDlgBookBestPath::IDC_FROM_START, u"1手目からの棋譜を付加", 7, 25, 186, 10},
        {Ctl::DefButton, IDOK, u"OK", 86, 42, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 143, 42, 50, 14},
    }};
// clang-format on

// The depth range (0-59 to 1-60) and the value range (discs) both dialogs share.
void ExchangeRanges(CDataExchange* pDX, int fromId, int toId, int& depthFrom, int& depthTo, int valueFromId,
                    int valueToId, double& valueFrom, double& valueTo) {
    // Each check directly follows the exchange of its own field, so that a rejected entry is
    // reported against the control that was just read.
    DDX_Text(pDX, fromId, depthFrom);
    DDV_MinMaxInt(pDX, depthFrom, 0, 59);
    DDX_Text(pDX, toId, depthTo);
    DDV_MinMaxInt(pDX, depthTo, 1, 60);
    // Values are entered in discs and may be fractional, hence the decimal exchange. The limits of
    // -64 and 64 are a full board lost or won.
    ui::DDX_Decimal(pDX, valueFromId, valueFrom);
    ui::DDV_MinMaxDecimal(pDX, valueFrom, -64.0, 64.0);
    ui::DDX_Decimal(pDX, valueToId, valueTo);
    ui::DDV_MinMaxDecimal(pDX, valueTo, -64.0, 64.0);
}

// The limits repeat those checked in ExchangeRanges and must change together with them. The arrows
// alone are not enough, because a number can also be typed into the edit field.
void SetDepthSpins(CDialog& d, int fromSpin, int toSpin) {
    d.Item<CSpinButtonCtrl>(fromSpin).SetRange32(0, 59);
    d.Item<CSpinButtonCtrl>(toSpin).SetRange32(1, 60);
}

// For errors that involve two fields at once, which the checks on single fields cannot see. It
// only informs; the caller has to keep the dialog open.
void WarnBadInput(CDialog* owner) {
    CMyMessageBox box;
    box.Show(u"", owner, MsgIcon::Warning, u"入力値に問題があります。再入力して下さい。", MB_OK);
}

} // namespace

// The editor keeps one for its whole session: a Cancel leaves the last accepted
// conditions for the next leaf command.
CDlgBookComplete::CDlgBookComplete(CWnd* parent) : CDialog(&kCompleteTemplate, parent) { RestoreMembersOnCancel(); }

// The template has no title of its own, so the caller's caption is the only one shown. The spin
// limits are set before the base call fills the edit fields.
BOOL CDlgBookComplete::OnInitDialog() {
    SetDarkTitleBar(this);
    SetWindowText(caption);
    SetDepthSpins(*this, IDC_DEPTH_FROM_SPIN, IDC_DEPTH_TO_SPIN);
    Item<CSpinButtonCtrl>(IDC_LOOKAHEAD_SPIN).SetRange32(1, 60);
    Item<CSpinButtonCtrl>(IDC_WLD_SPIN).SetRange32(0, 60);
    Item<CSpinButtonCtrl>(IDC_EXACT_SPIN).SetRange32(0, 60);
    // Must come before the base call, which copies the members into the controls: a tick left from
    // an earlier run would otherwise show in a box that is about to be disabled.
    if (!databaseAllowed) addToDatabase = 0;
    CDialog::OnInitDialog();
    EnableItem(IDC_TO_DATABASE, databaseAllowed != 0);
    return TRUE;
}

// Runs in both directions: members to controls on opening, controls to members on OK. The
// look-ahead starts at 1, while the two endgame depths accept 0.
void CDlgBookComplete::DoDataExchange(CDataExchange* pDX) {
    ExchangeRanges(pDX, IDC_DEPTH_FROM, IDC_DEPTH_TO, depthFrom, depthTo, IDC_VALUE_FROM, IDC_VALUE_TO, valueFrom,
                   valueTo);
    DDX_Text(pDX, IDC_LOOKAHEAD, lookahead);
    DDV_MinMaxInt(pDX, lookahead, 1, 60);
    DDX_Text(pDX, IDC_WLD, wldEmpties);
    DDV_MinMaxInt(pDX, wldEmpties, 0, 60);
    DDX_Text(pDX, IDC_EXACT, exactEmpties);
    DDV_MinMaxInt(pDX, exactEmpties, 0, 64);
    DDX_Check(pDX, IDC_TO_DATABASE, addToDatabase);
    // Only when reading back: a disabled box must not switch the database option on, whatever
    // state it holds.
    if (pDX->m_bSaveAndValidate && !databaseAllowed) addToDatabase = 0;
}

CDlgBookConfirm::CDlgBookConfirm(CWnd* parent) : CDialog(&kConfirmTemplate, parent) {}

// The caption replaces the template's title, even when it is empty, so the caller has to set it
// each time it wants a title. The base call comes last because it puts the depth into the field.
BOOL CDlgBookConfirm::OnInitDialog() {
    SetDarkTitleBar(this);
    SetWindowText(caption);
    Item<CSpinButtonCtrl>(IDC_DEPTH_SPIN).SetRange32(1, 60);
    return CDialog::OnInitDialog();
}

// A depth of 0 is refused on OK, so an accepted depth is from 1 to 60.
void CDlgBookConfirm::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_DEPTH, depth);
    DDV_MinMaxInt(pDX, depth, 1, 60);
}

CDlgBookEvalDel::CDlgBookEvalDel(CWnd* parent) : CDialog(&kEvalDelTemplate, parent) {}

BOOL CDlgBookEvalDel::OnInitDialog() {
    SetDarkTitleBar(this);
    SetDepthSpins(*this, IDC_DEPTH_FROM_SPIN, IDC_DEPTH_TO_SPIN);
    return CDialog::OnInitDialog();
}

// Checks each bound by itself only; the order of the two bounds is tested in OnOK.
void CDlgBookEvalDel::DoDataExchange(CDataExchange* pDX) {
    ExchangeRanges(pDX, IDC_DEPTH_FROM, IDC_DEPTH_TO, depthFrom, depthTo, IDC_VALUE_FROM, IDC_VALUE_TO, valueFrom,
                   valueTo);
}

// Adds the test that needs both ends of a range. From 10 to 5 passes the single checks, since both
// are legal depths, but is turned down here.
void CDlgBookEvalDel::OnOK() {
    // A failed exchange leaves the dialog open for correction.
    if (!UpdateData(true)) return;
    // Equal ends are accepted and select a single depth or value. The members already hold the new
    // entries at this point, even if they are refused, so they mean something to the caller only
    // after IDOK.
    if (valueTo < valueFrom || depthTo < depthFrom) {
        WarnBadInput(this);
        return;
    }
    // Closes directly, since the fields have already been read and checked above.
    EndDialog(IDOK);
}

CDlgBookBestPath::CDlgBookBestPath(CWnd* parent) : CDialog(&kBestPathTemplate, parent) {}

BOOL CDlgBookBestPath::OnInitDialog() {
    SetDarkTitleBar(this);
    Item<CSpinButtonCtrl>(IDC_DEPTH_SPIN).SetRange32(1, 60);
    return CDialog::OnInitDialog();
}

// The depth is limited to 1 to 60 like the spin control; the check box comes back as 0 or 1 in
// fromStart.
void CDlgBookBestPath::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_DEPTH, depth);
    DDV_MinMaxInt(pDX, depth, 1, 60);
    DDX_Check(pDX, IDC_FROM_START, fromStart);
}

} // namespace bookui
