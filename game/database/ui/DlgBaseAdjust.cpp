/*
 * Lays out and runs three modal option dialogs of the database window. In each one the public
 * members carry the values: the caller may preset them, the base OnInitDialog puts them into the
 * controls through DoDataExchange, and the same exchange reads the controls back when
 * UpdateData(true) runs. Set-up that needs filled controls therefore comes after the base call.
 * Controls that depend on a check box are enabled or disabled on opening and again at each click
 * on that box.
 */
#include "game/database/ui/DlgBaseAdjust.h"

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/SignedEdit.h"

using namespace ui;

namespace dbui {

namespace {

// clang-format off
const DialogTemplate kAdjustTemplate{
    320, u"データベースの整理", 200, 80, 9,
    {
        {Ctl::Static, -1, u"登録内容が同じデータを一件を残して削除します", 7, 7, 186, 9},
        {Ctl::Check, CDlgBaseAdjust::IDC_RECORDS_ONLY, u"棋譜のみチェック(&K)", 14, 22, 150, 10},
        {Ctl::Check, CDlgBaseAdjust::IDC_NEWER_FIRST, u"新データを優先削除(&N)", 24, 36, 150, 10},
        {Ctl::DefButton, IDOK, u"OK", 86, 58, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 143, 58, 50, 14},
    }};
// clang-format on

using S = CDlgBaseSame;
// clang-format off
const DialogTemplate kSameTemplate{
    751, u"同形をチェック", 220, 170, 9,
    {
        {Ctl::Static, -1, u"確認局面(&P)", 7, 9, 60, 9},
        {Ctl::Edit, S::IDC_MOVES, u"", 70, 7, 30, 12, kNumber},
        {Ctl::Spin, S::IDC_MOVES_SPIN, u"", 100, 7, 10, 12, kNone, S::IDC_MOVES},
        {Ctl::Check, S::IDC_CLEAR, u"備考の初期化(&D)", 120, 8, 90, 10},
        {Ctl::Group, -1, u"備考への追加文字列", 7, 26, 206, 64},
        {Ctl::Static, -1, u"最初の同系対局(&G)", 14, 40, 90, 9},
        {Ctl::Edit, S::IDC_FAMILY, u"", 108, 38, 98, 12},
        {Ctl::Static, -1, u"2つめ以降の一致対局(&M)", 14, 56, 90, 9},
        {Ctl::Edit, S::IDC_IDENTICAL, u"", 108, 54, 98, 12},
        {Ctl::Static, -1, u"2つめ以降の対称対局(&S)", 14, 72, 90, 9},
        {Ctl::Edit, S::IDC_SYMMETRIC, u"", 108, 70, 98, 12},
        {Ctl::Check, S::IDC_NUMBERING, u"対局番号を付加(&N)", 7, 98, 100, 10},
        {Ctl::Static, -1, u"開始(&1)", 14, 116, 40, 9},
        {Ctl::Edit, S::IDC_START, u"", 56, 114, 40, 12, kNumber},
        {Ctl::Spin, S::IDC_START_SPIN, u"", 96, 114, 10, 12, kNone, S::IDC_START},
        {Ctl::Static, -1, u"最小桁(&2)", 114, 116, 40, 9},
        {Ctl::Edit, S::IDC_DIGITS, u"", 156, 114, 30, 12, kNumber},
        {Ctl::Spin, S::IDC_DIGITS_SPIN, u"", 186, 114, 10, 12, kNone, S::IDC_DIGITS},
        {Ctl::DefButton, IDOK, u"OK", 106, 148, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 163, 148, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kThorTemplate{
    353, u"旧形式のTHORファイル追加", 180, 70, 9,
    {
        {Ctl::Static, -1, u"理論値の演算情報を指定して下さい。", 7, 7, 166, 9},
        {Ctl::Static, -1, u"演算情報(&D)", 7, 26, 50, 9},
        {Ctl::Edit, CDlgThorScore::IDC_DEPTH, u"", 60, 24, 30, 12, kNumber},
        {Ctl::Spin, CDlgThorScore::IDC_DEPTH_SPIN, u"", 90, 24, 10, 12, kNone, CDlgThorScore::IDC_DEPTH},
        {Ctl::Static, -1, u"手　完全読み", 104, 26, 60, 9},
        {Ctl::DefButton, IDOK, u"OK", 66, 48, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 123, 48, 50, 14},
    }};
// clang-format on

} // namespace

CDlgBaseAdjust::CDlgBaseAdjust(CWnd* parent) : CDialog(&kAdjustTemplate, parent) {}

// The map is built at the first call and shared by all instances. It starts from the base dialog's
// map, so the base entries stay in force beside the one added here.
const MessageMap* CDlgBaseAdjust::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CDlgBaseAdjust>(CDialog::GetMessageMap()).Clicked(IDC_RECORDS_ONLY, &CDlgBaseAdjust::OnRecordsOnly);
    return &map;
}

// Both options are cleared before the base call copies them into the boxes, so a dialog object
// that is opened again starts unticked whatever was chosen last time. With recordsOnly at 0 the
// dependent box has to start disabled as well.
BOOL CDlgBaseAdjust::OnInitDialog() {
    SetDarkTitleBar(this);
    recordsOnly = 0;
    newerFirst = 0;
    CDialog::OnInitDialog();
    EnableItem(IDC_NEWER_FIRST, false);
    return TRUE;
}

void CDlgBaseAdjust::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_RECORDS_ONLY, recordsOnly);
    DDX_Check(pDX, IDC_NEWER_FIRST, newerFirst);
}

// UpdateData(true) has to come first, since recordsOnly still holds the state from before the
// click. Disabling the second box does not clear its tick, so newerFirst can be 1 while
// recordsOnly is 0, and a reader of the options must look at both.
void CDlgBaseAdjust::OnRecordsOnly() {
    UpdateData(true);
    EnableItem(IDC_NEWER_FIRST, recordsOnly != 0);
}

CDlgBaseSame::CDlgBaseSame(CWnd* parent) : CDialog(&kSameTemplate, parent) {}

const MessageMap* CDlgBaseSame::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CDlgBaseSame>(CDialog::GetMessageMap()).Clicked(IDC_NUMBERING, &CDlgBaseSame::OnNumbering);
    return &map;
}

BOOL CDlgBaseSame::OnInitDialog() {
    SetDarkTitleBar(this);
    // The spin ranges repeat the limits checked in DoDataExchange. They bound only the arrows; a
    // typed number is caught by the check, so a limit has to be changed in both places.
    Item<CSpinButtonCtrl>(IDC_MOVES_SPIN).SetRange32(0, 60);
    Item<CSpinButtonCtrl>(IDC_DIGITS_SPIN).SetRange32(1, 9);
    // The first group number may be any int32, negative too.
    AllowLeadingMinus(GetDlgItem(IDC_START));
    CDialog::OnInitDialog();
    // Reads the numbering box, which holds the member's value only after the base call.
    EnableNumbering();
    return TRUE;
}

// Each range check directly follows the transfer of its field, so that a refusal points at the
// right control. A refusal ends the exchange: with 61 typed as the move count, everything from
// clearRemarks down keeps its previous value. The start number has no check because negative
// values are allowed.
void CDlgBaseSame::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_MOVES, moves);
    DDV_MinMaxInt(pDX, moves, 0, 60);
    DDX_Check(pDX, IDC_CLEAR, clearRemarks);
    DDX_Text(pDX, IDC_FAMILY, family);
    DDX_Text(pDX, IDC_IDENTICAL, identical);
    DDX_Text(pDX, IDC_SYMMETRIC, symmetric);
    DDX_Check(pDX, IDC_NUMBERING, numbering);
    DDX_Text(pDX, IDC_START, start);
    DDX_Text(pDX, IDC_DIGITS, digits);
    DDV_MinMaxInt(pDX, digits, 1, 9);
}

// The box itself, not the member: a refused number before it stops the reading
// of the controls, and the fields still follow the box the user just clicked.
void CDlgBaseSame::EnableNumbering() {
    const bool on = IsDlgButtonChecked(IDC_NUMBERING) != 0;
    for (int id : {IDC_START, IDC_START_SPIN, IDC_DIGITS, IDC_DIGITS_SPIN}) EnableItem(id, on);
}

// The result of UpdateData is ignored on purpose of the order here: even after a refused number
// the number fields are switched by the box.
void CDlgBaseSame::OnNumbering() {
    UpdateData(true);
    EnableNumbering();
}

// Packs the members as the last exchange left them, so it gives the user's choice only after the
// dialog was closed with OK. The check box values are ints for the exchange and become bools here.
SameShapeOptions CDlgBaseSame::Options() const {
    SameShapeOptions o;
    o.movesCompared = moves;
    o.startNumber = start;
    o.minDigits = digits;
    o.familyText = family;
    o.identicalText = identical;
    o.symmetricText = symmetric;
    o.clearRemarks = clearRemarks != 0;
    o.numbering = numbering != 0;
    return o;
}

CDlgThorScore::CDlgThorScore(CWnd* parent) : CDialog(&kThorTemplate, parent) {}

BOOL CDlgThorScore::OnInitDialog() {
    SetDarkTitleBar(this);
    // Same limits as the check in DoDataExchange, where typed numbers are tested.
    Item<CSpinButtonCtrl>(IDC_DEPTH_SPIN).SetRange32(1, 60);
    return CDialog::OnInitDialog();
}

void CDlgThorScore::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_DEPTH, depth);
    DDV_MinMaxInt(pDX, depth, 1, 60);
}

} // namespace dbui
