/*
 * Edits the search conditions of a game database through a main dialog and smaller dialogs for
 * dates, names, game state, value ranges and grades. Data takes two paths. The main dialog's own
 * controls work on the copy c_, which OnOK writes back field by field. The smaller dialogs are
 * filled from the database itself and their results are stored there as soon as they are closed
 * with OK, so cancelling the main dialog afterwards does not take them back. The check boxes of
 * the main dialog decide which of the detail buttons can be pressed.
 */
#include "game/database/ui/DlgBaseCond.h"

#include "game/database/ui/DlgBaseSel.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/SignedEdit.h"

using namespace ui;

namespace dbui {

namespace {

using C = CDlgBaseCond;

// clang-format off
const DialogTemplate kCondTemplate{
    271, u"条件", 260, 214, 9,
    {
        {Ctl::Group, -1, u"項目条件", 7, 4, 140, 128},
        {Ctl::Check, C::IDC_USE_DATE, u"対局日時(&T)", 14, 16, 80, 10},
        {Ctl::Button, C::IDC_SET_DATE, u"指定(&1)", 98, 14, 42, 13},
        {Ctl::Check, C::IDC_USE_BLACK, u"先手プレイヤー(&F)", 14, 30, 80, 10},
        {Ctl::Button, C::IDC_SET_BLACK, u"指定(&2)", 98, 28, 42, 13},
        {Ctl::Check, C::IDC_USE_WHITE, u"後手プレイヤー(&S)", 14, 44, 80, 10},
        {Ctl::Button, C::IDC_SET_WHITE, u"指定(&3)", 98, 42, 42, 13},
        {Ctl::Check, C::IDC_USE_STATE, u"対局状態(&I)", 14, 58, 80, 10},
        {Ctl::Button, C::IDC_SET_STATE, u"指定(&4)", 98, 56, 42, 13},
        {Ctl::Check, C::IDC_USE_SCORE, u"スコア(&R)", 14, 72, 80, 10},
        {Ctl::Button, C::IDC_SET_SCORE, u"指定(&5)", 98, 70, 42, 13},
        {Ctl::Check, C::IDC_USE_BEST, u"最善値(&B)", 14, 86, 80, 10},
        {Ctl::Button, C::IDC_SET_BEST, u"指定(&6)", 98, 84, 42, 13},
        {Ctl::Check, C::IDC_USE_GRADE, u"格付け(&G)", 14, 100, 80, 10},
        {Ctl::Button, C::IDC_SET_GRADE, u"指定(&7)", 98, 98, 42, 13},
        {Ctl::Check, C::IDC_USE_REMARK, u"備考(&C)", 14, 114, 80, 10},
        {Ctl::Button, C::IDC_SET_REMARK, u"指定(&8)", 98, 112, 42, 13},
        {Ctl::Group, -1, u"項目条件の組み合わせ", 154, 4, 99, 52},
        {Ctl::Radio, C::IDC_OR, u"OR(&O)", 162, 16, 40, 10, kGroupStart},
        {Ctl::Radio, C::IDC_AND, u"AND(&A)", 206, 16, 40, 10},
        {Ctl::Check, C::IDC_NEGATE, u"全体否定(&N)", 162, 36, 80, 10, kGroupStart},
        {Ctl::Group, -1, u"表示", 154, 60, 99, 72},
        {Ctl::Static, -1, u"最大表示件数(&X)", 158, 72, 58, 9},
        {Ctl::Edit, C::IDC_MAX_LISTED, u"", 217, 70, 26, 12, kNumber},
        {Ctl::Spin, C::IDC_MAX_SPIN, u"", 243, 70, 8, 12, kNone, C::IDC_MAX_LISTED},
        {Ctl::Check, C::IDC_REGISTRATION, u"登録順(&D)", 160, 88, 80, 10},
        {Ctl::Check, C::IDC_LATIN, u"欧文フォント(&L)", 160, 102, 80, 10},
        {Ctl::Check, C::IDC_NORMALIZE, u"棋譜の正規化(&K)", 160, 116, 80, 10},
        {Ctl::Group, -1, u"評価条件", 7, 136, 246, 50},
        {Ctl::Static, -1, u"先読み(&M)", 14, 150, 40, 9},
        {Ctl::Edit, C::IDC_DEPTH, u"", 56, 148, 26, 12, kNumber},
        {Ctl::Spin, C::IDC_DEPTH_SPIN, u"", 82, 148, 8, 12, kNone, C::IDC_DEPTH},
        {Ctl::Static, -1, u"完全読み(&E)", 100, 150, 44, 9},
        {Ctl::Edit, C::IDC_EXACT, u"", 146, 148, 26, 12, kNumber},
        {Ctl::Spin, C::IDC_EXACT_SPIN, u"", 172, 148, 8, 12, kNone, C::IDC_EXACT},
        {Ctl::Check, C::IDC_UPDATE, u"同一条件時にも既存データを更新(&U)", 14, 168, 200, 10},
        {Ctl::DefButton, IDOK, u"OK", 146, 194, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 203, 194, 50, 14},
    }};
// clang-format on

struct UseAndSet {
    // Control ids: the check box that switches a condition on, and the button that opens its
    // details.
    int use;
    int set;
};
// UpdateButtons walks this table. A new condition needs a pair here, its two controls in the
// template, its entries in the message map and its flag in both DoDataExchange and OnOK.
constexpr UseAndSet kPairs[] = {{C::IDC_USE_DATE, C::IDC_SET_DATE},   {C::IDC_USE_BLACK, C::IDC_SET_BLACK},
                                {C::IDC_USE_WHITE, C::IDC_SET_WHITE}, {C::IDC_USE_STATE, C::IDC_SET_STATE},
                                {C::IDC_USE_SCORE, C::IDC_SET_SCORE}, {C::IDC_USE_BEST, C::IDC_SET_BEST},
                                {C::IDC_USE_GRADE, C::IDC_SET_GRADE}, {C::IDC_USE_REMARK, C::IDC_SET_REMARK}};

using T = CDlgBaseTime;
// clang-format off
const DialogTemplate kTimeTemplate{
    274, u"", 230, 150, 9,
    {
        {Ctl::Radio, T::IDC_TODAY, u"今日(&T)", 7, 7, 50, 10, kGroupStart},
        {Ctl::Radio, T::IDC_TWO_DAYS, u"昨日と今日(&Y)", 60, 7, 60, 10},
        {Ctl::Radio, T::IDC_WEEK, u"今週(&W)", 124, 7, 50, 10},
        {Ctl::Radio, T::IDC_MONTH, u"今月(&M)", 7, 21, 50, 10},
        {Ctl::Radio, T::IDC_DETAIL, u"詳細指定(&P)", 60, 21, 60, 10},
        {Ctl::Group, -1, u"開始日時", 7, 36, 216, 34},
        {Ctl::Edit, T::IDC_FROM_YEAR, u"", 14, 50, 28, 12, kNumber | kGroupStart},
        {Ctl::Spin, T::kFromSpins[0], u"", 42, 50, 8, 12, kNone, T::IDC_FROM_YEAR},
        {Ctl::Edit, T::IDC_FROM_MONTH, u"", 52, 50, 18, 12, kNumber},
        {Ctl::Spin, T::kFromSpins[1], u"", 70, 50, 8, 12, kNone, T::IDC_FROM_MONTH},
        {Ctl::Edit, T::IDC_FROM_DAY, u"", 80, 50, 18, 12, kNumber},
        {Ctl::Spin, T::kFromSpins[2], u"", 98, 50, 8, 12, kNone, T::IDC_FROM_DAY},
        {Ctl::Edit, T::IDC_FROM_HOUR, u"", 118, 50, 18, 12, kNumber},
        {Ctl::Spin, T::kFromSpins[3], u"", 136, 50, 8, 12, kNone, T::IDC_FROM_HOUR},
        {Ctl::Edit, T::IDC_FROM_MINUTE, u"", 146, 50, 18, 12, kNumber},
        {Ctl::Spin, T::kFromSpins[4], u"", 164, 50, 8, 12, kNone, T::IDC_FROM_MINUTE},
        {Ctl::Edit, T::IDC_FROM_SECOND, u"", 174, 50, 18, 12, kNumber},
        {Ctl::Spin, T::kFromSpins[5], u"", 192, 50, 8, 12, kNone, T::IDC_FROM_SECOND},
        {Ctl::Group, -1, u"終了日時", 7, 76, 216, 34},
        {Ctl::Edit, T::IDC_TO_YEAR, u"", 14, 90, 28, 12, kNumber},
        {Ctl::Spin, T::kToSpins[0], u"", 42, 90, 8, 12, kNone, T::IDC_TO_YEAR},
        {Ctl::Edit, T::IDC_TO_MONTH, u"", 52, 90, 18, 12, kNumber},
        {Ctl::Spin, T::kToSpins[1], u"", 70, 90, 8, 12, kNone, T::IDC_TO_MONTH},
        {Ctl::Edit, T::IDC_TO_DAY, u"", 80, 90, 18, 12, kNumber},
        {Ctl::Spin, T::kToSpins[2], u"", 98, 90, 8, 12, kNone, T::IDC_TO_DAY},
        {Ctl::Edit, T::IDC_TO_HOUR, u"", 118, 90, 18, 12, kNumber},
        {Ctl::Spin, T::kToSpins[3], u"", 136, 90, 8, 12, kNone, T::IDC_TO_HOUR},
        {Ctl::Edit, T::IDC_TO_MINUTE, u"", 146, 90, 18, 12, kNumber},
        {Ctl::Spin, T::kToSpins[4], u"", 164, 90, 8, 12, kNone, T::IDC_TO_MINUTE},
        {Ctl::Edit, T::IDC_TO_SECOND, u"", 174, 90, 18, 12, kNumber},
        {Ctl::Spin, T::kToSpins[5], u"", 192, 90, 8, 12, kNone, T::IDC_TO_SECOND},
        {Ctl::DefButton, IDOK, u"OK", 116, 128, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 173, 128, 50, 14},
    }};
// clang-format on
constexpr int kFromIds[6] = {T::IDC_FROM_YEAR, T::IDC_FROM_MONTH,  T::IDC_FROM_DAY,
                             T::IDC_FROM_HOUR, T::IDC_FROM_MINUTE, T::IDC_FROM_SECOND};
// The id, spin and limit tables of the date dialog run in parallel with the arrays from Fields:
// index 0 is the year, 1 the month, 2 the day, then hour, minute and second. A change of order in
// one must be made in all.
constexpr int kToIds[6] = {T::IDC_TO_YEAR, T::IDC_TO_MONTH,  T::IDC_TO_DAY,
                           T::IDC_TO_HOUR, T::IDC_TO_MINUTE, T::IDC_TO_SECOND};
// These limits apply to each field alone. A date such as December 2038 passes them although its
// time no longer fits 32 bits; Stamp refuses it later.
constexpr int kFieldMin[6] = {1970, 1, 1, 0, 0, 0};
constexpr int kFieldMax[6] = {2038, 12, 31, 23, 59, 59};

// clang-format off
const DialogTemplate kGameTemplate{
    308, u"", 200, 134, 9,
    {
        {Ctl::Group, -1, u"開始局面", 7, 4, 186, 20},
        {Ctl::Check, 1587, u"標準(&1)", 14, 12, 60, 10},
        {Ctl::Check, 2084, u"特殊(&2)", 90, 12, 60, 10},
        {Ctl::Static, -1, u"AND", 90, 25, 20, 8},
        {Ctl::Group, -1, u"最終局面", 7, 34, 186, 20},
        {Ctl::Check, 1129, u"投了(&3)", 14, 42, 60, 10},
        {Ctl::Check, 1992, u"未完(&4)", 90, 42, 60, 10},
        {Ctl::Static, -1, u"AND", 90, 55, 20, 8},
        {Ctl::Group, -1, u"補完", 7, 64, 186, 20},
        {Ctl::Check, 1588, u"有り(&5)", 14, 72, 60, 10},
        {Ctl::Check, 2085, u"無し(&6)", 90, 72, 60, 10},
        {Ctl::Static, -1, u"AND", 90, 85, 20, 8},
        {Ctl::Group, -1, u"置換", 7, 94, 186, 20},
        {Ctl::Check, 1130, u"有り(&7)", 14, 102, 60, 10},
        {Ctl::Check, 1993, u"無し(&8)", 90, 102, 60, 10},
        {Ctl::DefButton, IDOK, u"OK", 86, 116, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 143, 116, 50, 14},
    }};
// clang-format on
constexpr int kGameIds[8] = {1587, 2084, 1129, 1992, 1588, 2085, 1130, 1993};

// clang-format off
const DialogTemplate kResultTemplate{
    273, u"", 160, 60, 9,
    {
        {Ctl::Static, -1, u"下限(&L)", 7, 9, 30, 9},
        {Ctl::Edit, CDlgBaseResult::IDC_LOWER, u"", 40, 7, 30, 12, kNumber},
        {Ctl::Spin, 1355, u"", 70, 7, 8, 12, kNone, CDlgBaseResult::IDC_LOWER},
        {Ctl::Static, -1, u"上限(&U)", 84, 9, 30, 9},
        {Ctl::Edit, CDlgBaseResult::IDC_UPPER, u"", 116, 7, 30, 12, kNumber},
        {Ctl::Spin, 1356, u"", 146, 7, 8, 12, kNone, CDlgBaseResult::IDC_UPPER},
        {Ctl::DefButton, IDOK, u"OK", 46, 40, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 103, 40, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kGradeTemplate{
    309, u"", 200, 98, 9,
    {
        {Ctl::Static, -1, u"総合", 7, 9, 30, 9},
        {Ctl::Check, 1587, u"A(&A)", 40, 8, 34, 10},
        {Ctl::Check, 1588, u"B(&B)", 78, 8, 34, 10},
        {Ctl::Check, 1589, u"C(&C)", 116, 8, 34, 10},
        {Ctl::Check, 1590, u"D(&D)", 154, 8, 34, 10},
        {Ctl::Static, -1, u"AND", 90, 20, 20, 8},
        {Ctl::Static, -1, u"先手", 7, 33, 30, 9},
        {Ctl::Check, 1591, u"A(&1)", 40, 32, 34, 10},
        {Ctl::Check, 1592, u"B(&2)", 78, 32, 34, 10},
        {Ctl::Check, 1593, u"C(&3)", 116, 32, 34, 10},
        {Ctl::Check, 1594, u"D(&4)", 154, 32, 34, 10},
        {Ctl::Static, -1, u"AND", 90, 44, 20, 8},
        {Ctl::Static, -1, u"後手", 7, 57, 30, 9},
        {Ctl::Check, 1595, u"A(&5)", 40, 56, 34, 10},
        {Ctl::Check, 1596, u"B(&6)", 78, 56, 34, 10},
        {Ctl::Check, 1597, u"C(&7)", 116, 56, 34, 10},
        {Ctl::Check, 1598, u"D(&8)", 154, 56, 34, 10},
        {Ctl::DefButton, IDOK, u"OK", 86, 78, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 143, 78, 50, 14},
    }};
// clang-format on

time_t (*g_clock)() = nullptr;
// A null g_clock means the system time. SetClock replaces the source for all date dialogs at once,
// as the pointer is shared by the whole program.
time_t Now() { return g_clock ? g_clock() : std::time(nullptr); }

// Splits a stamp into local year, month, day, hour, minute and second, in the order of the id
// tables. The tm offsets are undone here: tm_year 124 becomes 2024 and tm_mon 0 becomes 1. A
// caller that must know whether the conversion worked passes ok; without it a failure goes
// unreported.
std::array<int, 6> Fields(int32_t stamp, bool* ok = nullptr) {
    const time_t t = stamp;
    tm local{};
    const bool converted = localtime_r(&t, &local) != nullptr;
    if (ok) *ok = converted;
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// Local time with daylight saving off; false when the stamp does not fit 32 bits.
bool Stamp(const std::array<int, 6>& f, int32_t& out) {
    // Applies the tm offsets the other way round from Fields: year 2024 and month 3 become tm_year
    // 124 and tm_mon 2.
    tm local{};
    local.tm_year = f[0] - 1900;
    local.tm_mon = f[1] - 1;
    local.tm_mday = f[2];
    local.tm_hour = f[3];
    local.tm_min = f[4];
    local.tm_sec = f[5];
    local.tm_isdst = 0;
    const time_t t = std::mktime(&local);
    // mktime reports failure as -1. Negative times are refused too: at nine hours east of UTC,
    // 1970-01-01 00:00:00 is -32400 and fails, while 09:00:00 gives 0 and passes. The upper limit
    // is 2038-01-19 03:14:07 UTC. On refusal out keeps its old value.
    if (t == static_cast<time_t>(-1) || t < 0 || t > 0x7FFFFFFF) return false;
    out = static_cast<int32_t>(t);
    return true;
}

} // namespace

// Turns a control's label into a window title by dropping the access key: "対局日時(&T)" gives "対局日時".
// Without a bracket, find returns npos and substr keeps the whole text.
std::u16string LabelText(std::u16string_view text) {
    const size_t p = text.find(u'(');
    return std::u16string(text.substr(0, p));
}

// ---- conditions

CDlgBaseCond::CDlgBaseCond(CGameDatabase& db, CWnd* parent) : CDialog(&kCondTemplate, parent), db_(db) {}

// The eight condition boxes share one handler, because it refreshes all buttons together and need
// not know which box was clicked. Each detail button has a handler of its own.
const MessageMap* CDlgBaseCond::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgBaseCond>(CDialog::GetMessageMap())
                                      .Clicked(IDC_USE_DATE, &C::OnUseClicked)
                                      .Clicked(IDC_USE_BLACK, &C::OnUseClicked)
                                      .Clicked(IDC_USE_WHITE, &C::OnUseClicked)
                                      .Clicked(IDC_USE_STATE, &C::OnUseClicked)
                                      .Clicked(IDC_USE_SCORE, &C::OnUseClicked)
                                      .Clicked(IDC_USE_BEST, &C::OnUseClicked)
                                      .Clicked(IDC_USE_GRADE, &C::OnUseClicked)
                                      .Clicked(IDC_USE_REMARK, &C::OnUseClicked)
                                      .Clicked(IDC_SET_DATE, &C::OnSetDate)
                                      .Clicked(IDC_SET_BLACK, &C::OnSetBlack)
                                      .Clicked(IDC_SET_WHITE, &C::OnSetWhite)
                                      .Clicked(IDC_SET_STATE, &C::OnSetState)
                                      .Clicked(IDC_SET_SCORE, &C::OnSetScore)
                                      .Clicked(IDC_SET_BEST, &C::OnSetBest)
                                      .Clicked(IDC_SET_GRADE, &C::OnSetGrade)
                                      .Clicked(IDC_SET_REMARK, &C::OnSetRemark);
    return &map;
}

BOOL CDlgBaseCond::OnInitDialog() {
    SetDarkTitleBar(this);
    // The copy must be made before the base call, which fills the controls from c_ and combine_.
    c_ = db_.Conditions;
    // combine_ is a position in the radio group that begins at IDC_OR: 0 is OR, 1 is AND. Any
    // non-zero CombineAnd is brought to 1, as a larger value would match no button.
    combine_ = c_.CombineAnd ? 1 : 0;
    Item<CSpinButtonCtrl>(IDC_MAX_SPIN).SetRange32(1, 10000);
    Item<CSpinButtonCtrl>(IDC_DEPTH_SPIN).SetRange32(1, 60);
    Item<CSpinButtonCtrl>(IDC_EXACT_SPIN).SetRange32(1, 60);
    CDialog::OnInitDialog();
    // Runs after the base call because it reads the boxes, not c_.
    UpdateButtons();
    return TRUE;
}

// Works on c_ and combine_ and does not touch the database, so an exchange that stops at a refused
// number leaves the stored conditions as they were. Each range check stays directly behind its own
// field, and its limits match the spin ranges set in OnInitDialog.
void CDlgBaseCond::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_USE_DATE, c_.UseDate);
    DDX_Check(pDX, IDC_USE_BLACK, c_.UseBlackPlayer);
    DDX_Check(pDX, IDC_USE_WHITE, c_.UseWhitePlayer);
    DDX_Check(pDX, IDC_USE_STATE, c_.UseGameState);
    DDX_Check(pDX, IDC_USE_SCORE, c_.UseScore);
    DDX_Check(pDX, IDC_USE_BEST, c_.UseBestValue);
    DDX_Check(pDX, IDC_USE_GRADE, c_.UseGrade);
    DDX_Check(pDX, IDC_USE_REMARK, c_.UseRemark);
    // The radio group starts at IDC_OR and ends before IDC_NEGATE, which carries the next group
    // mark in the template. Without that mark the exchange could not tell where the group stops.
    DDX_Radio(pDX, IDC_OR, combine_);
    DDX_Check(pDX, IDC_NEGATE, c_.NegateAll);
    DDX_Text(pDX, IDC_MAX_LISTED, c_.MaxListed);
    DDV_MinMaxInt(pDX, c_.MaxListed, 1, 10000);
    DDX_Check(pDX, IDC_REGISTRATION, c_.RegistrationOrder);
    DDX_Check(pDX, IDC_LATIN, c_.LatinFont);
    DDX_Check(pDX, IDC_NORMALIZE, c_.NormalizeRecords);
    DDX_Text(pDX, IDC_DEPTH, c_.LookaheadDepth);
    DDV_MinMaxInt(pDX, c_.LookaheadDepth, 1, 60);
    DDX_Text(pDX, IDC_EXACT, c_.ExactEmpties);
    DDV_MinMaxInt(pDX, c_.ExactEmpties, 1, 60);
    DDX_Check(pDX, IDC_UPDATE, c_.UpdateExisting);
}

// Asks the boxes themselves, so the buttons are right even when a refused number kept c_ from
// being updated.
void CDlgBaseCond::UpdateButtons() {
    for (const UseAndSet& p : kPairs) EnableItem(p.set, IsDlgButtonChecked(p.use) != 0);
}

void CDlgBaseCond::OnUseClicked() {
    // Every field is taken with its range check, so a bad number is reported at
    // this click rather than only at OK; the buttons follow the boxes all the same.
    UpdateData(true);
    UpdateButtons();
}

void CDlgBaseCond::OnOK() {
    // A refused number returns before EndDialog, so the dialog stays open and nothing is stored.
    if (!UpdateData(true)) return;
    SearchConditions& r = db_.Conditions;
    // The fields are copied one by one, and the whole of c_ must not be assigned instead. c_ was
    // taken when the dialog opened, so its dates, value ranges, filter counts and the allowed
    // states and grades are out of date once a detail dialog has stored new ones; a full
    // assignment would undo them. A new control in this dialog needs its own line here.
    r.UseDate = c_.UseDate;
    r.UseBlackPlayer = c_.UseBlackPlayer;
    r.UseWhitePlayer = c_.UseWhitePlayer;
    r.UseGameState = c_.UseGameState;
    r.UseScore = c_.UseScore;
    r.UseBestValue = c_.UseBestValue;
    r.UseGrade = c_.UseGrade;
    r.UseRemark = c_.UseRemark;
    r.CombineAnd = combine_;
    r.NegateAll = c_.NegateAll;
    r.MaxListed = c_.MaxListed;
    r.RegistrationOrder = c_.RegistrationOrder;
    r.LatinFont = c_.LatinFont;
    r.NormalizeRecords = c_.NormalizeRecords;
    r.LookaheadDepth = c_.LookaheadDepth;
    r.ExactEmpties = c_.ExactEmpties;
    r.UpdateExisting = c_.UpdateExisting;
    EndDialog(IDOK);
}

// Starts from the stored conditions rather than c_, so a second visit shows what the first one
// saved. Period and both stamps are stored together, and only after OK.
void CDlgBaseCond::OnSetDate() {
    CDlgBaseTime dlg(this);
    dlg.caption = LabelText(GetDlgItemText(IDC_USE_DATE));
    dlg.dateFrom = db_.Conditions.DateFrom;
    dlg.dateTo = db_.Conditions.DateTo;
    dlg.period = db_.Conditions.DatePeriod;
    if (dlg.DoModal() != IDOK) return;
    db_.Conditions.DateFrom = dlg.dateFrom;
    db_.Conditions.DateTo = dlg.dateTo;
    db_.Conditions.DatePeriod = dlg.period;
}

// Edits one of the three name filters: 0 is the black player, 1 the white player, and any other
// value is handled as the remark. useId is the check box whose label supplies the title.
void CDlgBaseCond::EditNames(int which, int useId) {
    CDlgBaseSel dlg(db_, which, this);
    dlg.caption = LabelText(GetDlgItemText(useId));
    dlg.chosen = db_.Filter(which);
    if (dlg.DoModal() != IDOK) return;
    // The lock is taken after the dialog has closed, so it is not held while the user is choosing.
    // It lasts to the end of the function and covers both the filter and its count.
    auto lock = db_.LockForWriting();
    db_.Filter(which) = dlg.chosen;
    // The conditions keep the size of each filter separately, so the count has to be renewed with
    // every change of the filter or the two would disagree.
    const int32_t count = static_cast<int32_t>(dlg.chosen.size());
    if (which == 0)
        db_.Conditions.BlackPlayerFilterCount = count;
    else if (which == 1)
        db_.Conditions.WhitePlayerFilterCount = count;
    else
        db_.Conditions.RemarkFilterCount = count;
}

void CDlgBaseCond::OnSetBlack() { EditNames(0, IDC_USE_BLACK); }
void CDlgBaseCond::OnSetWhite() { EditNames(1, IDC_USE_WHITE); }
void CDlgBaseCond::OnSetRemark() { EditNames(2, IDC_USE_REMARK); }

void CDlgBaseCond::OnSetState() {
    CDlgBaseGame dlg(this);
    dlg.caption = LabelText(GetDlgItemText(IDC_USE_STATE));
    SearchConditions& r = db_.Conditions;
    // The order must match kGameIds, since allow[i] is shown by the box kGameIds[i]: index 2, for
    // example, links AllowGameOver with box 1129. The pointers let one table serve both for
    // filling the dialog and for storing its result.
    int32_t* fields[8] = {&r.AllowStandardStart, &r.AllowSpecialStart, &r.AllowGameOver, &r.AllowUnfinished,
                          &r.AllowCompleted,     &r.AllowNotCompleted, &r.AllowReplaced, &r.AllowNotReplaced};
    for (int i = 0; i < 8; ++i) dlg.allow[static_cast<size_t>(i)] = *fields[i];
    if (dlg.DoModal() != IDOK) return;
    for (int i = 0; i < 8; ++i) *fields[i] = dlg.allow[static_cast<size_t>(i)];
}

// lower and upper refer directly to fields of the stored conditions, so the two assignments at the
// end are what saves the range. After a cancel neither is touched.
void CDlgBaseCond::EditRange(int useId, int32_t& lower, int32_t& upper) {
    CDlgBaseResult dlg(this);
    dlg.caption = LabelText(GetDlgItemText(useId));
    dlg.lower = lower;
    dlg.upper = upper;
    if (dlg.DoModal() != IDOK) return;
    lower = dlg.lower;
    upper = dlg.upper;
}

// Score and best value share one dialog and therefore the same limits, -64 to 64.
void CDlgBaseCond::OnSetScore() { EditRange(IDC_USE_SCORE, db_.Conditions.ScoreMin, db_.Conditions.ScoreMax); }
void CDlgBaseCond::OnSetBest() { EditRange(IDC_USE_BEST, db_.Conditions.BestValueMin, db_.Conditions.BestValueMax); }

void CDlgBaseCond::OnSetGrade() {
    CDlgBaseGrade dlg(this);
    dlg.caption = LabelText(GetDlgItemText(IDC_USE_GRADE));
    SearchConditions& r = db_.Conditions;
    // The dialog holds twelve flags in a row: 0 to 3 overall, 4 to 7 black, 8 to 11 white. Black's
    // third grade is 4 + 2 = 6 and appears in box 1587 + 6 = 1593. The loop after OK uses the same
    // layout to write them back.
    for (int i = 0; i < 4; ++i) {
        dlg.allow[static_cast<size_t>(i)] = r.AllowOverallGrade[i];
        dlg.allow[static_cast<size_t>(4 + i)] = r.AllowBlackGrade[i];
        dlg.allow[static_cast<size_t>(8 + i)] = r.AllowWhiteGrade[i];
    }
    if (dlg.DoModal() != IDOK) return;
    for (int i = 0; i < 4; ++i) {
        r.AllowOverallGrade[i] = dlg.allow[static_cast<size_t>(i)];
        r.AllowBlackGrade[i] = dlg.allow[static_cast<size_t>(4 + i)];
        r.AllowWhiteGrade[i] = dlg.allow[static_cast<size_t>(8 + i)];
    }
}

// ---- date range

void CDlgBaseTime::SetClock(time_t (*now)()) { g_clock = now; }

CDlgBaseTime::CDlgBaseTime(CWnd* parent) : CDialog(&kTimeTemplate, parent) {}

// All five radio buttons lead to OnPeriod, which finds out for itself which one is checked.
const MessageMap* CDlgBaseTime::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgBaseTime>(CDialog::GetMessageMap())
                                      .Clicked(IDC_TODAY, &CDlgBaseTime::OnPeriod)
                                      .Clicked(IDC_TWO_DAYS, &CDlgBaseTime::OnPeriod)
                                      .Clicked(IDC_WEEK, &CDlgBaseTime::OnPeriod)
                                      .Clicked(IDC_MONTH, &CDlgBaseTime::OnPeriod)
                                      .Clicked(IDC_DETAIL, &CDlgBaseTime::OnPeriod);
    return &map;
}

BOOL CDlgBaseTime::OnInitDialog() {
    SetDarkTitleBar(this);
    SetWindowText(caption);
    from = Fields(dateFrom);
    bool ok = false;
    to = Fields(dateTo, &ok);
    // When the end stamp cannot be converted, the start's parts stand in for it, so the end fields
    // do not show the leftovers of a failed conversion.
    if (!ok) to = from;
    for (int i = 0; i < 6; ++i) {
        Item<CSpinButtonCtrl>(kFromSpins[i]).SetRange32(kFieldMin[i], kFieldMax[i]);
        Item<CSpinButtonCtrl>(kToSpins[i]).SetRange32(kFieldMin[i], kFieldMax[i]);
    }
    CDialog::OnInitDialog();
    // Needs the radio button that the base call has just checked from period. For the four preset
    // periods it replaces the stored dates with ones worked out from the current time, so a saved
    // "today" shows the present day when opened later. Only the detailed choice keeps the stored
    // dates on screen.
    OnPeriod();
    return TRUE;
}

// The radio group runs from IDC_TODAY up to the start year field, which carries the next group
// mark. All twelve date fields are read and checked even while they are disabled; that is how the
// dates of a preset period reach OnOK.
void CDlgBaseTime::DoDataExchange(CDataExchange* pDX) {
    DDX_Radio(pDX, IDC_TODAY, period);
    for (int i = 0; i < 6; ++i) {
        DDX_Text(pDX, kFromIds[i], from[static_cast<size_t>(i)]);
        DDV_MinMaxInt(pDX, from[static_cast<size_t>(i)], kFieldMin[i], kFieldMax[i]);
    }
    for (int i = 0; i < 6; ++i) {
        DDX_Text(pDX, kToIds[i], to[static_cast<size_t>(i)]);
        DDV_MinMaxInt(pDX, to[static_cast<size_t>(i)], kFieldMin[i], kFieldMax[i]);
    }
}

void CDlgBaseTime::OnPeriod() {
    const int checked = GetCheckedRadioButton(IDC_TODAY, IDC_DETAIL);
    const int ids[5] = {IDC_TODAY, IDC_TWO_DAYS, IDC_WEEK, IDC_MONTH, IDC_DETAIL};
    // period becomes the button's position: 0 today, 1 two days, 2 week, 3 month, 4 detail. If no
    // button is checked, the earlier value stays.
    for (int i = 0; i < 5; ++i)
        if (ids[i] == checked) period = i;
    const bool detail = period == 4;
    if (!detail) {
        const time_t now = Now();
        tm today{};
        localtime_r(&now, &today);
        // For today and for the month the start is taken from the present moment. The week goes
        // back to Sunday, where tm_wday is 0: on a Wednesday, tm_wday is 3 and three days are
        // subtracted, and on a Sunday none.
        time_t startDay = now;
        if (period == 1)
            startDay = now - 86400;
        else if (period == 2)
            startDay = now - static_cast<time_t>(today.tm_wday) * 86400;
        tm start{};
        // Splitting the date after the subtraction lets the calendar cross month and year ends: a
        // day before 1 January comes out as 31 December of the previous year.
        localtime_r(&startDay, &start);
        if (period == 3) start.tm_mday = 1;
        // Full days are covered, from midnight of the first day to the last second of today; the
        // time of day within now is dropped.
        from = {start.tm_year + 1900, start.tm_mon + 1, start.tm_mday, 0, 0, 0};
        to = {today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 23, 59, 59};
        for (int i = 0; i < 6; ++i) {
            // The controls must be set as well as the arrays, because OnOK reads from and to back
            // out of the controls.
            SetDlgItemInt(kFromIds[i], from[static_cast<size_t>(i)]);
            SetDlgItemInt(kToIds[i], to[static_cast<size_t>(i)]);
        }
    }
    // The edit fields and their spins are open for typing only with the detailed choice.
    for (int i = 0; i < 6; ++i) {
        for (int id : {kFromIds[i], kToIds[i], kFromSpins[i], kToSpins[i]}) EnableItem(id, detail);
    }
}

// Both ends are converted into local variables first, so dateFrom and dateTo change together or
// not at all. If either end is refused, a warning appears and the return before EndDialog keeps
// the dialog open for a correction.
void CDlgBaseTime::OnOK() {
    if (!UpdateData(true)) return;
    int32_t start = 0, end = 0;
    if (!Stamp(from, start)) {
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Warning, u"正しい開始日時を入力して下さい", MB_OK);
        return;
    }
    if (!Stamp(to, end)) {
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Warning, u"正しい終了日時を入力して下さい", MB_OK);
        return;
    }
    dateFrom = start;
    dateTo = end;
    EndDialog(IDOK);
}

// ---- game state, ranges, grades

CDlgBaseGame::CDlgBaseGame(CWnd* parent) : CDialog(&kGameTemplate, parent) {}

// The template has an empty title, so the caller must set caption before DoModal.
BOOL CDlgBaseGame::OnInitDialog() {
    SetDarkTitleBar(this);
    SetWindowText(caption);
    return CDialog::OnInitDialog();
}

// The ids do not follow one another, hence the table; its order fixes the meaning of each allow
// entry for OnSetState.
void CDlgBaseGame::DoDataExchange(CDataExchange* pDX) {
    for (int i = 0; i < 8; ++i) DDX_Check(pDX, kGameIds[i], allow[static_cast<size_t>(i)]);
}

CDlgBaseResult::CDlgBaseResult(CWnd* parent) : CDialog(&kResultTemplate, parent) {}

BOOL CDlgBaseResult::OnInitDialog() {
    SetDarkTitleBar(this);
    SetWindowText(caption);
    // 1355 is the spin beside the lower field and 1356 the one beside the upper field, as paired
    // in the template. The same limits are checked for typed numbers in DoDataExchange.
    Item<CSpinButtonCtrl>(1355).SetRange32(-64, 64);
    Item<CSpinButtonCtrl>(1356).SetRange32(-64, 64);
    // Both bounds run from -64: a minus can be typed.
    AllowLeadingMinus(GetDlgItem(IDC_LOWER));
    AllowLeadingMinus(GetDlgItem(IDC_UPPER));
    return CDialog::OnInitDialog();
}

// The lower bound is handled first; if it is refused, the upper one is not read in that pass.
void CDlgBaseResult::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_LOWER, lower);
    DDV_MinMaxInt(pDX, lower, -64, 64);
    DDX_Text(pDX, IDC_UPPER, upper);
    DDV_MinMaxInt(pDX, upper, -64, 64);
}

CDlgBaseGrade::CDlgBaseGrade(CWnd* parent) : CDialog(&kGradeTemplate, parent) {}

BOOL CDlgBaseGrade::OnInitDialog() {
    SetDarkTitleBar(this);
    SetWindowText(caption);
    return CDialog::OnInitDialog();
}

// Relies on the template numbering the boxes without a gap from 1587 to 1598, row by row: overall,
// black, white. A box with another id would break the link to the twelve flags that OnSetGrade
// fills and reads.
void CDlgBaseGrade::DoDataExchange(CDataExchange* pDX) {
    for (int i = 0; i < 12; ++i) DDX_Check(pDX, 1587 + i, allow[static_cast<size_t>(i)]);
}

} // namespace dbui
