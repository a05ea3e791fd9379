/*
 * Edits the learning conditions on copies, so the record stays unchanged until the input has been
 * accepted. Opening loads the copies from the record, the data exchange moves them to and from the
 * controls and checks their ranges, and OK stores them together. The database choice also depends
 * on databaseAllowed, which is read both on opening and on OK, so it must be set before the dialog
 * is shown.
 */
#include "game/book/ui/DlgBookLearn.h"

#include "platform/ui/DarkMode.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kBookLearnTemplate{
    750, u"Book学習設定", 236, 118, 9,
    {
        {Ctl::Group, -1, u"学習条件", 6, 4, 224, 88},
        {Ctl::Static, -1, u"最善手確認用の先読み(&M)", 12, 18, 120, 9},
        {Ctl::Edit, CDlgBookLearn::IDC_DEPTH, u"", 140, 16, 36, 12, kNumber},
        {Ctl::Spin, CDlgBookLearn::IDC_DEPTH_SPIN, u"", 176, 16, 10, 12, kNone, CDlgBookLearn::IDC_DEPTH},
        {Ctl::Static, -1, u"勝敗読みを開始する残数(&W)", 12, 34, 120, 9},
        {Ctl::Edit, CDlgBookLearn::IDC_WLD, u"", 140, 32, 36, 12, kNumber},
        {Ctl::Spin, CDlgBookLearn::IDC_WLD_SPIN, u"", 176, 32, 10, 12, kNone, CDlgBookLearn::IDC_WLD},
        {Ctl::Static, -1, u"完全読みを開始する残数(&E)", 12, 50, 120, 9},
        {Ctl::Edit, CDlgBookLearn::IDC_EXACT, u"", 140, 48, 36, 12, kNumber},
        {Ctl::Spin, CDlgBookLearn::IDC_EXACT_SPIN, u"", 176, 48, 10, 12, kNone, CDlgBookLearn::IDC_EXACT},
        {Ctl::Check, CDlgBookLearn::IDC_BOOK_POSITIONS, u"Book値がある局面も学習(&O)", 12, 64, 210, 10},
        {Ctl::Check, CDlgBookLearn::IDC_TO_DATABASE, u"Bookへの追加データをデータベースにも出力(&D)", 12, 77, 210, 10},
        {Ctl::DefButton, IDOK, u"OK", 123, 98, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 180, 98, 50, 14},
    }};
// clang-format on

} // namespace

// Keeps a reference to the record, not a copy, so the record must outlive the dialog.
CDlgBookLearn::CDlgBookLearn(PlayControlRecord& record, CWnd* parent)
    : CDialog(&kBookLearnTemplate, parent), record_(record) {}

BOOL CDlgBookLearn::OnInitDialog() {
    SetDarkTitleBar(this);
    Item<CSpinButtonCtrl>(IDC_DEPTH_SPIN).SetRange32(1, 60);
    Item<CSpinButtonCtrl>(IDC_WLD_SPIN).SetRange32(0, 60);
    Item<CSpinButtonCtrl>(IDC_EXACT_SPIN).SetRange32(0, 60);
    // The copies are loaded before the base call because its initial data exchange fills the
    // controls from them.
    depth_ = record_.learnDepth;
    wld_ = record_.learnWldEmpties;
    exact_ = record_.learnExactEmpties;
    bookPositions_ = record_.learnBookPositions != 0;
    // With databaseAllowed 0 the box starts unchecked even if the record holds 1.
    toDatabase_ = databaseAllowed && record_.learnToDatabase != 0;
    CDialog::OnInitDialog();
    EnableItem(IDC_TO_DATABASE, databaseAllowed != 0);
    return TRUE;
}

void CDlgBookLearn::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_DEPTH, depth_);
    // The limits repeat the spin ranges, since a number can also be typed: 61 is refused here, as
    // is a depth of 0.
    DDV_MinMaxInt(pDX, depth_, 1, 60);
    DDX_Text(pDX, IDC_WLD, wld_);
    DDV_MinMaxInt(pDX, wld_, 0, 60);
    DDX_Text(pDX, IDC_EXACT, exact_);
    DDV_MinMaxInt(pDX, exact_, 0, 60);
    DDX_Check(pDX, IDC_BOOK_POSITIONS, bookPositions_);
    DDX_Check(pDX, IDC_TO_DATABASE, toDatabase_);
}

void CDlgBookLearn::OnOK() {
    // A failed check returns before the first assignment, leaving the dialog open and the record
    // untouched.
    if (!UpdateData(true)) return;
    record_.learnDepth = depth_;
    record_.learnWldEmpties = wld_;
    record_.learnExactEmpties = exact_;
    record_.learnBookPositions = bookPositions_ ? 1 : 0;
    // While the database is not allowed, OK stores 0 here, replacing an earlier 1.
    record_.learnToDatabase = databaseAllowed && toDatabase_ ? 1 : 0;
    EndDialog(IDOK);
}
