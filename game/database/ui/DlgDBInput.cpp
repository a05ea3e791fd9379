/*
 * Builds and runs the dialog that edits one game's entry, or one set of values for several games.
 * The caller fills the public fields, with SetTime splitting a stamp into date parts, and runs the
 * dialog; after OK it reads the fields back and gets the stamp from GetTime. DoDataExchange
 * carries values between members and controls, and UpdateControls enables just those items whose
 * change box is ticked. OnOK lets the dialog close only after the ranges pass and, where the date
 * will be used, the parts form a stamp.
 */
#include "game/database/ui/DlgDBInput.h"

#include <ctime>

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace {

using InputDlg = CDlgDBInput;

// clang-format off
const DialogTemplate kDBInputTemplate{
    245, u"", 250, 150, 9,
    {
        {Ctl::Static, InputDlg::IDC_HEADING, u"", 7, 7, 236, 9},
        {Ctl::Edit, InputDlg::IDC_YEAR, u"", 7, 22, 30, 12, kNumber},
        {Ctl::Spin, InputDlg::IDC_YEAR_SPIN, u"", 37, 22, 10, 12, kNone, InputDlg::IDC_YEAR},
        {Ctl::Static, -1, u"年(&Y)", 49, 24, 22, 9},
        {Ctl::Edit, InputDlg::IDC_MONTH, u"", 72, 22, 20, 12, kNumber},
        {Ctl::Spin, InputDlg::IDC_MONTH_SPIN, u"", 92, 22, 10, 12, kNone, InputDlg::IDC_MONTH},
        {Ctl::Static, -1, u"月(&O)", 104, 24, 22, 9},
        {Ctl::Edit, InputDlg::IDC_DAY, u"", 127, 22, 20, 12, kNumber},
        {Ctl::Spin, InputDlg::IDC_DAY_SPIN, u"", 147, 22, 10, 12, kNone, InputDlg::IDC_DAY},
        {Ctl::Static, -1, u"日(&A)", 159, 24, 22, 9},
        {Ctl::Check, InputDlg::IDC_CHANGE_DATE, u"変更(&1)", 196, 23, 47, 10},
        {Ctl::Edit, InputDlg::IDC_HOUR, u"", 7, 40, 20, 12, kNumber},
        {Ctl::Spin, InputDlg::IDC_HOUR_SPIN, u"", 27, 40, 10, 12, kNone, InputDlg::IDC_HOUR},
        {Ctl::Static, -1, u"時(&H)", 39, 42, 22, 9},
        {Ctl::Edit, InputDlg::IDC_MINUTE, u"", 62, 40, 20, 12, kNumber},
        {Ctl::Spin, InputDlg::IDC_MINUTE_SPIN, u"", 82, 40, 10, 12, kNone, InputDlg::IDC_MINUTE},
        {Ctl::Static, -1, u"分(&M)", 94, 42, 22, 9},
        {Ctl::Edit, InputDlg::IDC_SECOND, u"", 117, 40, 20, 12, kNumber},
        {Ctl::Spin, InputDlg::IDC_SECOND_SPIN, u"", 137, 40, 10, 12, kNone, InputDlg::IDC_SECOND},
        {Ctl::Static, -1, u"秒(&S)", 149, 42, 22, 9},
        {Ctl::Static, -1, u"先手(&B)", 7, 60, 40, 9},
        {Ctl::Edit, InputDlg::IDC_BLACK, u"", 50, 58, 140, 12},
        {Ctl::Check, InputDlg::IDC_CHANGE_BLACK, u"変更(&2)", 196, 59, 47, 10},
        {Ctl::Static, -1, u"後手(&W)", 7, 76, 40, 9},
        {Ctl::Edit, InputDlg::IDC_WHITE, u"", 50, 74, 140, 12},
        {Ctl::Check, InputDlg::IDC_CHANGE_WHITE, u"変更(&3)", 196, 75, 47, 10},
        {Ctl::Static, -1, u"備考(&N)", 7, 92, 40, 9},
        {Ctl::Edit, InputDlg::IDC_REMARK, u"", 50, 90, 140, 12},
        {Ctl::Check, InputDlg::IDC_CHANGE_REMARK, u"変更(&4)", 196, 91, 47, 10},
        {Ctl::Button, InputDlg::IDC_CALC_INFO, u"演算情報(&E)", 7, 110, 70, 14},
        {Ctl::Check, InputDlg::IDC_CHANGE_CALC, u"変更(&5)", 82, 112, 47, 10},
        {Ctl::DefButton, IDOK, u"OK", 136, 130, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 193, 130, 50, 14},
    }};
// clang-format on

constexpr int kChangeBoxes[] = {InputDlg::IDC_CHANGE_DATE, InputDlg::IDC_CHANGE_BLACK, InputDlg::IDC_CHANGE_WHITE,
                                InputDlg::IDC_CHANGE_REMARK, InputDlg::IDC_CHANGE_CALC};

} // namespace

CDlgDBInput::CDlgDBInput(CWnd* parent) : CDialog(&kDBInputTemplate, parent), evalInfo(this) {}

const MessageMap* CDlgDBInput::GetMessageMap() const {
    // The map is static, so it is built once and shared by all instances. The five change boxes
    // lead to one handler, which works out every field's state afresh, so it need not know which
    // box was clicked.
    static const MessageMap map = MapOf<CDlgDBInput>(CDialog::GetMessageMap())
                                      .Clicked(IDC_CHANGE_DATE, &CDlgDBInput::UpdateControls)
                                      .Clicked(IDC_CHANGE_BLACK, &CDlgDBInput::UpdateControls)
                                      .Clicked(IDC_CHANGE_WHITE, &CDlgDBInput::UpdateControls)
                                      .Clicked(IDC_CHANGE_REMARK, &CDlgDBInput::UpdateControls)
                                      .Clicked(IDC_CHANGE_CALC, &CDlgDBInput::UpdateControls)
                                      .Clicked(IDC_CALC_INFO, &CDlgDBInput::OnCalcInfo);
    return &map;
}

void CDlgDBInput::SetTime(int32_t stamp) {
    // Going through uint32_t keeps a negative stamp from meaning a time before 1970: -1 becomes
    // 4294967295, a date in 2106, which the 1970 to 2038 year check then refuses.
    const time_t t = static_cast<time_t>(static_cast<uint32_t>(stamp));
    tm local{};
    localtime_r(&t, &local);
    // tm counts years from 1900 and months from 0: stamp 0 in UTC gives 70 and 0, shown as 1970
    // and 1. EntryStamp undoes both offsets.
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
}

namespace {

// Local time with daylight saving off; false when the time does not fit the
// 0 to 2^31-1 seconds of a game's date.
bool EntryStamp(const CDlgDBInput& d, int32_t& out) {
    tm local{};
    local.tm_year = d.year - 1900;
    local.tm_mon = d.month - 1;
    local.tm_mday = d.day;
    local.tm_hour = d.hour;
    local.tm_min = d.minute;
    local.tm_sec = d.second;
    local.tm_isdst = 0;
    // mktime normalises its argument, so 31 April becomes 1 May instead of failing. It works on
    // the local copy; the dialog's own fields keep what was typed.
    const time_t t = std::mktime(&local);
    // The year range alone is not enough. 2038 passes it, yet the last second that fits is
    // 03:14:07 UTC on 19 January 2038; and east of Greenwich, midnight on 1 January 1970 local
    // time is negative.
    if (t == static_cast<time_t>(-1) || t < 0 || t > 0x7FFFFFFF) return false;
    out = static_cast<int32_t>(t);
    return true;
}

} // namespace

// A failed conversion gives 0, which is also the valid stamp of the epoch, so the caller cannot
// tell the two apart from the result. OnOK does the check beforehand.
int32_t CDlgDBInput::GetTime() const {
    int32_t stamp = 0;
    return EntryStamp(*this, stamp) ? stamp : 0;
}

void CDlgDBInput::OnOK() {
    // The members must be refreshed first, because EntryStamp reads them and not the controls. A
    // refused field keeps the dialog open.
    if (!UpdateData(true)) return;
    int32_t stamp = 0;
    // With several games and the date box unticked the stamp goes unused, so it is not checked.
    // The range checks in DoDataExchange still apply to the disabled date fields.
    if ((!multiGame || changeDate) && !EntryStamp(*this, stamp)) {
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Warning, u"正しい開始日時を入力して下さい", MB_OK);
        GotoDlgCtrl(IDC_YEAR);
        return;
    }
    EndDialog(IDOK);
}

BOOL CDlgDBInput::OnInitDialog() {
    SetDarkTitleBar(this);
    SetWindowText(caption);
    if (!nameFontFamily.empty())
        for (int id : {IDC_BLACK, IDC_WHITE, IDC_REMARK}) GetDlgItem(id)->SetFont(nameFontFamily, nameFontHeight);
    // For a single game the boxes are hidden but still exchanged, so their members keep their
    // values; the caller must ignore them in that mode.
    for (int id : kChangeBoxes) GetDlgItem(id)->ShowWindow(multiGame != 0);
    Item<CSpinButtonCtrl>(IDC_YEAR_SPIN).SetRange32(1970, 2038);
    Item<CSpinButtonCtrl>(IDC_MONTH_SPIN).SetRange32(1, 12);
    Item<CSpinButtonCtrl>(IDC_DAY_SPIN).SetRange32(1, 31);
    Item<CSpinButtonCtrl>(IDC_HOUR_SPIN).SetRange32(0, 23);
    Item<CSpinButtonCtrl>(IDC_MINUTE_SPIN).SetRange32(0, 59);
    Item<CSpinButtonCtrl>(IDC_SECOND_SPIN).SetRange32(0, 59);
    CDialog::OnInitDialog();
    // With several games this reads the controls back into the members, so the controls must
    // already show the members' values when it runs.
    UpdateControls();
    // An unticked remark box leaves the remark edit disabled and unable to take the focus. TRUE
    // leaves the focus to the default; FALSE below says it has been set here.
    if (multiGame && !changeRemark) return TRUE;
    GotoDlgCtrl(IDC_REMARK);
    return FALSE;
}

void CDlgDBInput::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_HEADING, heading);
    DDX_Text(pDX, IDC_YEAR, year);
    // Each check follows its own field's transfer, and a refusal ends the exchange there: with
    // month 13, the year is already stored while day and later members keep their old values.
    DDV_MinMaxInt(pDX, year, 1970, 2038);
    DDX_Text(pDX, IDC_MONTH, month);
    DDV_MinMaxInt(pDX, month, 1, 12);
    DDX_Text(pDX, IDC_DAY, day);
    DDV_MinMaxInt(pDX, day, 1, 31);
    DDX_Text(pDX, IDC_HOUR, hour);
    DDV_MinMaxInt(pDX, hour, 0, 23);
    DDX_Text(pDX, IDC_MINUTE, minute);
    DDV_MinMaxInt(pDX, minute, 0, 59);
    DDX_Text(pDX, IDC_SECOND, second);
    DDV_MinMaxInt(pDX, second, 0, 59);
    DDX_Check(pDX, IDC_CHANGE_DATE, changeDate);
    DDX_Text(pDX, IDC_BLACK, black);
    DDV_MaxChars(pDX, black, 31);
    DDX_Text(pDX, IDC_REMARK, remark);
    DDV_MaxChars(pDX, remark, 31);
    DDX_Text(pDX, IDC_WHITE, white);
    DDV_MaxChars(pDX, white, 31);
    DDX_Check(pDX, IDC_CHANGE_BLACK, changeBlack);
    DDX_Check(pDX, IDC_CHANGE_REMARK, changeRemark);
    DDX_Check(pDX, IDC_CHANGE_WHITE, changeWhite);
    DDX_Check(pDX, IDC_CHANGE_CALC, changeCalc);
}

void CDlgDBInput::UpdateControls() {
    if (!multiGame) {
        for (int id : {IDC_YEAR, IDC_MONTH, IDC_DAY, IDC_HOUR, IDC_MINUTE, IDC_SECOND, IDC_YEAR_SPIN, IDC_MONTH_SPIN,
                       IDC_DAY_SPIN, IDC_HOUR_SPIN, IDC_MINUTE_SPIN, IDC_SECOND_SPIN, IDC_BLACK, IDC_WHITE, IDC_REMARK,
                       IDC_CALC_INFO})
            EnableItem(id, true);
        return;
    }
    // A refused date field stops the reading before the change boxes: the fields
    // follow the boxes as shown, whatever the members still hold.
    UpdateData(true);
    // Reads the live state of the box, since the change members can be stale after a refused
    // exchange.
    const auto ticked = [this](int id) { return IsDlgButtonChecked(id) != 0; };
    for (int id : {IDC_YEAR, IDC_MONTH, IDC_DAY, IDC_HOUR, IDC_MINUTE, IDC_SECOND, IDC_YEAR_SPIN, IDC_MONTH_SPIN,
                   IDC_DAY_SPIN, IDC_HOUR_SPIN, IDC_MINUTE_SPIN, IDC_SECOND_SPIN})
        EnableItem(id, ticked(IDC_CHANGE_DATE));
    EnableItem(IDC_BLACK, ticked(IDC_CHANGE_BLACK));
    EnableItem(IDC_WHITE, ticked(IDC_CHANGE_WHITE));
    EnableItem(IDC_REMARK, ticked(IDC_CHANGE_REMARK));
    EnableItem(IDC_CALC_INFO, ticked(IDC_CHANGE_CALC));
}

// The result is not needed: evalInfo holds its own values, which the caller writes to the games
// after OK, for several games only when changeCalc is set.
void CDlgDBInput::OnCalcInfo() { evalInfo.DoModal(); }
