/*
 * Edits the calculation data of one game and packs it into the game's record. The values member
 * holds the working numbers; opening the dialog saves a copy for Cancel, and the data exchange
 * moves the numbers between members and controls. Each check box governs one group: its handler
 * reads all controls, adjusts that group, writes everything back and enables or disables the
 * group's fields. The grades exist twice, as bits in values and as text in letters_, and are
 * converted only on opening and on OK. WriteTo works from values alone, so it is meant to run
 * after the dialog has closed.
 */
#include "game/database/ui/DlgDBEvalInfo.h"

#include "game/database/GameDatabase.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace {

using D = CDlgDBEvalInfo;

// clang-format off
const DialogTemplate kDBEvalInfoTemplate{
    748, u"演算情報の編集", 214, 150, 9,
    {
        {Ctl::Check, D::IDC_BEST_MADE, u"最善値作成(&B)", 7, 8, 80, 10},
        {Ctl::Static, -1, u"完全読み(&1)", 92, 9, 44, 9},
        {Ctl::Edit, D::IDC_BEST_EXACT, u"", 138, 7, 26, 12, kNumber},
        {Ctl::Spin, D::IDC_BEST_EXACT_SPIN, u"", 164, 7, 10, 12, kNone, D::IDC_BEST_EXACT},
        {Ctl::Static, -1, u"最善値(&2)", 92, 25, 44, 9},
        {Ctl::Edit, D::IDC_BEST_VALUE, u"", 138, 23, 26, 12},
        {Ctl::Spin, D::IDC_BEST_VALUE_SPIN, u"", 164, 23, 10, 12, kNone, D::IDC_BEST_VALUE},
        {Ctl::Check, D::IDC_GRADE_MADE, u"格付値作成(&G)", 7, 42, 80, 10},
        {Ctl::Static, -1, u"先読み(&3)", 92, 43, 44, 9},
        {Ctl::Edit, D::IDC_GRADE_DEPTH, u"", 138, 41, 26, 12, kNumber},
        {Ctl::Spin, D::IDC_GRADE_DEPTH_SPIN, u"", 164, 41, 10, 12, kNone, D::IDC_GRADE_DEPTH},
        {Ctl::Static, -1, u"完全読み(&4)", 92, 59, 44, 9},
        {Ctl::Edit, D::IDC_GRADE_EXACT, u"", 138, 57, 26, 12, kNumber},
        {Ctl::Spin, D::IDC_GRADE_EXACT_SPIN, u"", 164, 57, 10, 12, kNone, D::IDC_GRADE_EXACT},
        {Ctl::Static, -1, u"格付値(&5)", 92, 75, 44, 9},
        {Ctl::Edit, D::IDC_GRADES, u"", 138, 73, 36, 12},
        {Ctl::Check, D::IDC_COMPLETED, u"最善手補完(&C)", 7, 92, 80, 10},
        {Ctl::Static, -1, u"補完前手数(&6)", 88, 93, 49, 9},
        {Ctl::Edit, D::IDC_COMPLETION_MOVES, u"", 138, 91, 26, 12, kNumber},
        {Ctl::Spin, D::IDC_COMPLETION_SPIN, u"", 164, 91, 10, 12, kNone, D::IDC_COMPLETION_MOVES},
        {Ctl::Check, D::IDC_REPLACED, u"完全手置換(&E)", 7, 110, 80, 10},
        {Ctl::Static, -1, u"完全読み(&7)", 92, 111, 44, 9},
        {Ctl::Edit, D::IDC_REPLACE_EXACT, u"", 138, 109, 26, 12, kNumber},
        {Ctl::Spin, D::IDC_REPLACE_SPIN, u"", 164, 109, 10, 12, kNone, D::IDC_REPLACE_EXACT},
        {Ctl::DefButton, IDOK, u"OK", 100, 130, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 157, 130, 50, 14},
    }};
// clang-format on

} // namespace

// Turns each pair of bits into a letter, highest pair first: 7 is 00 01 11 and gives "ABD". The
// masks drop anything above bit 5, so the result is three letters from A to D for any input.
std::u16string GradeLetters(int grades) {
    std::u16string text;
    text += static_cast<char16_t>(u'A' + ((grades >> 4) & 3));
    text += static_cast<char16_t>(u'A' + ((grades >> 2) & 3));
    text += static_cast<char16_t>(u'A' + (grades & 3));
    return text;
}

// Reads the letters as base-4 digits, accepting lower case: "abd" runs through 0, 1 and 1 * 4 + 3
// = 7. The result lies between 0 and 63, and grades is written only on success, so a refused text
// leaves the caller's number alone.
bool ParseGradeLetters(const std::u16string& text, int& grades) {
    if (text.size() != 3) return false;
    int value = 0;
    for (char16_t c : text) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c < u'A' || c > u'D') return false;
        value = value * 4 + (c - u'A');
    }
    grades = value;
    return true;
}

CDlgDBEvalInfo::CDlgDBEvalInfo(CWnd* parent) : CDialog(&kDBEvalInfoTemplate, parent) {}

const MessageMap* CDlgDBEvalInfo::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgDBEvalInfo>(CDialog::GetMessageMap())
                                      .Clicked(IDC_BEST_MADE, &CDlgDBEvalInfo::OnBestValueCheck)
                                      .Clicked(IDC_GRADE_MADE, &CDlgDBEvalInfo::OnGradeCheck)
                                      .Clicked(IDC_COMPLETED, &CDlgDBEvalInfo::OnCompletedCheck)
                                      .Clicked(IDC_REPLACED, &CDlgDBEvalInfo::OnReplacedCheck);
    return &map;
}

BOOL CDlgDBEvalInfo::OnInitDialog() {
    SetDarkTitleBar(this);
    // Saved before the adjustments below, so Cancel gives back exactly what the caller passed in,
    // even a 0 that is raised to 1 here.
    saved_ = values;
    Item<CSpinButtonCtrl>(IDC_BEST_EXACT_SPIN).SetRange32(1, 60);
    Item<CSpinButtonCtrl>(IDC_BEST_VALUE_SPIN).SetRange32(-64, 64);
    Item<CSpinButtonCtrl>(IDC_GRADE_DEPTH_SPIN).SetRange32(0, 60);
    Item<CSpinButtonCtrl>(IDC_GRADE_EXACT_SPIN).SetRange32(0, 60);
    Item<CSpinButtonCtrl>(IDC_COMPLETION_SPIN).SetRange32(0, 64);
    Item<CSpinButtonCtrl>(IDC_REPLACE_SPIN).SetRange32(1, 60);
    // The letters and the raised minimums must be ready before the base class call, which fills
    // the controls from the members.
    letters_ = GradeLetters(values.grades);
    // WriteTo stores 0 for a calculation that was not made, but the exchange accepts only 1 to 60
    // here and checks the number even while its box is off. Without this a game lacking the
    // calculation could not be confirmed.
    if (values.bestExactEmpties < 1) values.bestExactEmpties = 1;
    if (values.replaceExactEmpties < 1) values.replaceExactEmpties = 1;
    CDialog::OnInitDialog();
    UpdateControls();
    return TRUE;
}

// Every number is checked whether or not its group is enabled, so the members of a disabled group
// must hold legal values too. The letters get no check here; OnOK parses them, and half-typed
// letters do not get in the way of a check box.
void CDlgDBEvalInfo::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_BEST_MADE, values.bestValueMade);
    DDX_Check(pDX, IDC_GRADE_MADE, values.gradeMade);
    DDX_Check(pDX, IDC_COMPLETED, values.completed);
    DDX_Check(pDX, IDC_REPLACED, values.replaced);
    DDX_Text(pDX, IDC_BEST_EXACT, values.bestExactEmpties);
    DDV_MinMaxInt(pDX, values.bestExactEmpties, 1, 60);
    DDX_Text(pDX, IDC_BEST_VALUE, values.bestValue);
    DDV_MinMaxInt(pDX, values.bestValue, -64, 64);
    DDX_Text(pDX, IDC_GRADE_DEPTH, values.gradeDepth);
    DDV_MinMaxInt(pDX, values.gradeDepth, 0, 60);
    DDX_Text(pDX, IDC_GRADE_EXACT, values.gradeExactEmpties);
    DDV_MinMaxInt(pDX, values.gradeExactEmpties, 0, 60);
    DDX_Text(pDX, IDC_COMPLETION_MOVES, values.movesBeforeCompletion);
    DDV_MinMaxInt(pDX, values.movesBeforeCompletion, 0, 60);
    DDX_Text(pDX, IDC_REPLACE_EXACT, values.replaceExactEmpties);
    DDV_MinMaxInt(pDX, values.replaceExactEmpties, 1, 60);
    DDX_Text(pDX, IDC_GRADES, letters_);
}

// Goes by the check boxes on screen and not by values, so the controls must already be filled when
// it runs.
void CDlgDBEvalInfo::UpdateControls() {
    const bool best = IsDlgButtonChecked(IDC_BEST_MADE) != 0;
    const bool grade = IsDlgButtonChecked(IDC_GRADE_MADE) != 0;
    const bool completed = IsDlgButtonChecked(IDC_COMPLETED) != 0;
    const bool replaced = IsDlgButtonChecked(IDC_REPLACED) != 0;
    for (int id : {IDC_BEST_EXACT, IDC_BEST_EXACT_SPIN, IDC_BEST_VALUE, IDC_BEST_VALUE_SPIN}) EnableItem(id, best);
    for (int id : {IDC_GRADE_DEPTH, IDC_GRADE_EXACT, IDC_GRADES, IDC_GRADE_DEPTH_SPIN, IDC_GRADE_EXACT_SPIN})
        EnableItem(id, grade);
    for (int id : {IDC_COMPLETION_MOVES, IDC_COMPLETION_SPIN}) EnableItem(id, completed);
    for (int id : {IDC_REPLACE_EXACT, IDC_REPLACE_SPIN}) EnableItem(id, replaced);
}

// A check box takes what the controls hold first; a refused number keeps the
// member it had.
void CDlgDBEvalInfo::ReadControls() { UpdateData(true); }

// Clicking the box resets this group in both directions, on as well as off, to 1 empty square and
// value 0. ReadControls comes first because UpdateData(false) rewrites every control and would
// otherwise lose what was typed in the other groups.
void CDlgDBEvalInfo::OnBestValueCheck() {
    ReadControls();
    // ReadControls ignores whether the exchange succeeded, so the new state is taken from the box
    // itself.
    values.bestValueMade = IsDlgButtonChecked(IDC_BEST_MADE) != 0;
    values.bestExactEmpties = 1;
    values.bestValue = 0;
    UpdateData(false);
    UpdateControls();
}

// Unlike the best value, switching the grade on keeps the numbers there are; only switching it off
// clears them.
void CDlgDBEvalInfo::OnGradeCheck() {
    ReadControls();
    values.gradeMade = IsDlgButtonChecked(IDC_GRADE_MADE) != 0;
    if (!values.gradeMade) {
        values.gradeDepth = 0;
        values.gradeExactEmpties = 0;
        values.grades = 0;
        // The text has to be reset with the bits: the exchange shows letters_, and OnOK computes
        // the grades from it again.
        letters_ = u"AAA";
    }
    UpdateData(false);
    UpdateControls();
}

void CDlgDBEvalInfo::OnCompletedCheck() {
    ReadControls();
    values.completed = IsDlgButtonChecked(IDC_COMPLETED) != 0;
    if (!values.completed) values.movesBeforeCompletion = 0;
    UpdateData(false);
    UpdateControls();
}

// Resets in both directions to 1, the lowest number the exchange accepts; 0 would be refused.
void CDlgDBEvalInfo::OnReplacedCheck() {
    ReadControls();
    values.replaced = IsDlgButtonChecked(IDC_REPLACED) != 0;
    values.replaceExactEmpties = 1;
    UpdateData(false);
    UpdateControls();
}

// The dialog stays open if a number or the letters are refused. The letters are parsed even with
// the grade box off, which passes because switching it off leaves "AAA", that is 0.
void CDlgDBEvalInfo::OnOK() {
    if (!UpdateData(true)) return;
    int grades = 0;
    if (!ParseGradeLetters(letters_, grades)) {
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Warning, u"正しい格付けを入力して下さい", MB_OK);
        GotoDlgCtrl(IDC_GRADES);
        return;
    }
    values.grades = grades;
    EndDialog(IDOK);
}

// Undoes the check box handlers as well, since they change values at once. The letters need no
// restoring, as opening the dialog derives them anew.
void CDlgDBEvalInfo::OnCancel() {
    values = saved_;
    EndDialog(IDCANCEL);
}

// Each group is written whole or cleared, so no numbers of an earlier best value, grade or
// replacement remain once its box is off.
void CDlgDBEvalInfo::WriteTo(GameEntry& e) const {
    if (values.bestValueMade) {
        e.BestValueEmpties = static_cast<uint8_t>(values.bestExactEmpties);
        // The dialog's range of -64 to 64 fits the signed byte.
        e.BestValue = static_cast<int8_t>(values.bestValue);
    } else {
        e.BestValueEmpties = 0;
        e.BestValue = 0;
    }
    if (values.gradeMade) {
        // Only the completion bit survives from the old byte, which drops the former depth before
        // the new one is put in.
        e.GradeInfo = static_cast<uint8_t>((e.GradeInfo & CALCFLAG_COMPLETED) | CALCFLAG_GRADED |
                                           (values.gradeDepth & CALCFLAG_DEPTH_MASK));
        e.GradeExactEmpties = static_cast<uint8_t>(values.gradeExactEmpties);
        // The two top bits of the byte are kept: an old 0xC5 with new grades 7 becomes 0xC7.
        e.Grades = static_cast<uint8_t>((e.Grades & 0xC0) | (values.grades & 0x3F));
    } else {
        e.GradeInfo = static_cast<uint8_t>(e.GradeInfo & CALCFLAG_COMPLETED);
        e.GradeExactEmpties = 0;
        e.Grades = static_cast<uint8_t>(e.Grades & 0xC0);
    }
    // The grade step above carried the completion bit over; here it gets its final state. The move
    // count shares its byte with other flags, so only the masked bits are replaced, and without
    // completion that byte is not touched.
    if (values.completed) {
        e.GradeInfo = static_cast<uint8_t>(e.GradeInfo | CALCFLAG_COMPLETED);
        e.Flags = static_cast<uint8_t>((e.Flags & ~GAMEFLAG_MOVE_COUNT_MASK) |
                                       (values.movesBeforeCompletion & GAMEFLAG_MOVE_COUNT_MASK));
    } else {
        e.GradeInfo = static_cast<uint8_t>(e.GradeInfo & ~CALCFLAG_COMPLETED);
    }
    e.ExactEndEmpties = values.replaced ? static_cast<uint8_t>(values.replaceExactEmpties) : 0;
}
