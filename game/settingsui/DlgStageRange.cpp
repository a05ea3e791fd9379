/*
 * Runs two small modal dialogs for the stage-range list: one takes the first and last move of a
 * range, the other the length of the parts when a range is split. The caller fills the public
 * members before DoModal and reads them after IDOK. CDlgArea passes its numbers through
 * DoDataExchange, while CDlgDivide reads its one edit by hand and words its own refusal. In both,
 * OnOK closes the dialog only when the input has passed; a refusal puts the focus back into an
 * edit and leaves the dialog open.
 */
#include "game/settingsui/DlgStageRange.h"

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"

using namespace ui;

namespace settingsui {

namespace {

// clang-format off
const DialogTemplate kAreaTemplate{CDlgArea::IDD,
                                   u"",
                                   170,
                                   62,
                                   9,
                                   {
                                       {Ctl::Static, -1, u"開始局面(&S)", 7, 10, 54, 9},
                                       {Ctl::Edit, CDlgArea::IDC_START, u"", 63, 8, 30, 12, kNumber},
                                       {Ctl::Spin, CDlgArea::IDC_START_SPIN, u"", 93, 8, 9, 12, kNone, CDlgArea::IDC_START},
                                       {Ctl::Static, -1, u"手目から", 105, 10, 40, 9},
                                       {Ctl::Static, -1, u"終了局面(&E)", 7, 26, 54, 9},
                                       {Ctl::Edit, CDlgArea::IDC_END, u"", 63, 24, 30, 12, kNumber},
                                       {Ctl::Spin, CDlgArea::IDC_END_SPIN, u"", 93, 24, 9, 12, kNone, CDlgArea::IDC_END},
                                       {Ctl::Static, -1, u"手目まで", 105, 26, 40, 9},
                                       {Ctl::DefButton, IDOK, u"OK", 57, 43, 50, 14},
                                       {Ctl::Button, IDCANCEL, u"キャンセル", 113, 43, 50, 14},
                                   }};
// clang-format on

// clang-format off
const DialogTemplate kDivideTemplate{CDlgDivide::IDD,
                                     u"適用局面の分割",
                                     170,
                                     46,
                                     9,
                                     {
                                         {Ctl::Static, -1, u"分割後の各局面数(&N)", 7, 10, 86, 9},
                                         {Ctl::Edit, CDlgDivide::IDC_MOVES, u"", 95, 8, 30, 12, kNumber},
                                         {Ctl::Spin, CDlgDivide::IDC_MOVES_SPIN, u"", 125, 8, 9, 12, kNone,
                                          CDlgDivide::IDC_MOVES},
                                         {Ctl::DefButton, IDOK, u"OK", 57, 27, 50, 14},
                                         {Ctl::Button, IDCANCEL, u"キャンセル", 113, 27, 50, 14},
                                     }};
// clang-format on

constexpr std::u16string_view kBadInput = u"入力値に問題があります。再入力して下さい。";

// std::to_string gives plain ASCII, so widening char by char is enough to make UTF-16.
std::u16string Digits(int v) {
    std::u16string out;
    for (char c : std::to_string(v)) out += char16_t(c);
    return out;
}

// Cuts at the first bracket, so "開始局面(&S)" gives "開始局面". Without a bracket find returns npos and
// the whole label is kept.
std::u16string WithoutMnemonic(std::u16string_view label) { return std::u16string(label.substr(0, label.find(u'('))); }

} // namespace

std::u16string StageDialogTitle(std::u16string_view button, std::u16string_view group) {
    return WithoutMnemonic(button) + u" - " + WithoutMnemonic(group);
}

// Puts -1 on every move in place of the zeros of the member's initializer; the caller then enters
// the other ranges.
CDlgArea::CDlgArea(CWnd* parent) : CDialog(&kAreaTemplate, parent) { coverage.fill(-1); }

BOOL CDlgArea::OnInitDialog() {
    SetDarkTitleBar(this);
    // The user counts moves from 1, so the arrows have the same limits that DoDataExchange checks
    // for typed numbers.
    Item<CSpinButtonCtrl>(IDC_START_SPIN).SetRange32(1, kStageMoves);
    Item<CSpinButtonCtrl>(IDC_END_SPIN).SetRange32(1, kStageMoves);
    SetWindowText(title);
    return CDialog::OnInitDialog();
}

void CDlgArea::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_START, start);
    DDV_MinMaxInt(pDX, start, 1, kStageMoves);
    DDX_Text(pDX, IDC_END, end);
    DDV_MinMaxInt(pDX, end, 1, kStageMoves);
}

void CDlgArea::OnOK() {
    // Past this line both bounds lie in 1..kStageMoves. The list counts from 0, hence the - 1 in
    // the test below: 1 and 60 on screen are tested as 0 and 59.
    if (!UpdateData(true)) return;
    // The bounds may not be reversed and may not take a move of another range.
    if (!RangeFree(coverage, start - 1, end - 1)) {
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Warning, kBadInput, MB_OK);
        // The first edit gets the focus whichever of the two bounds caused the refusal.
        GotoDlgCtrl(IDC_START);
        return;
    }
    EndDialog(IDOK);
}

CDlgDivide::CDlgDivide(CWnd* parent) : CDialog(&kDivideTemplate, parent) {}

BOOL CDlgDivide::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDarkTitleBar(this);
    SetWindowText(title);
    Item<CSpinButtonCtrl>(IDC_MOVES_SPIN).SetRange32(1, largest);
    // Every opening proposes 1, whatever the caller left in moves.
    moves = 1;
    SetDlgItemInt(IDC_MOVES, moves);
    GotoDlgCtrl(IDC_MOVES);
    // FALSE tells the dialog that the focus was set here and must not be moved to the first
    // control.
    return FALSE;
}

void CDlgDivide::OnOK() {
    bool ok = false;
    const int value = GetDlgItemInt(IDC_MOVES, &ok);
    // ok is false when the text cannot be read as a number. For a range of 10 moves the values 1
    // to 10 pass.
    if (!ok || value <= 0 || value > largest) {
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Warning, Digits(1) + u"から" + Digits(largest) + u"の値を入力して下さい。", MB_OK);
        GotoDlgCtrl(IDC_MOVES);
        return;
    }
    moves = value;
    EndDialog(IDOK);
}

} // namespace settingsui
