/*
 * Lays out and runs five dialogs from static templates: opening training, endgame training, random
 * start, simulation game and move analysis. They share one course: OnInitDialog prepares lists and
 * spin ranges and then calls the base, which moves the members into the controls through
 * DoDataExchange, and OK reads them back through the same function. Click and list handlers read
 * the controls too and then enable or disable the fields that depend on them. A value refused by
 * the exchange, or a pair of limits that contradict each other, keeps the dialog open. The spin
 * ranges and the ranges in DoDataExchange are written separately and have to be changed together.
 */
#include "game/gameplay/ui/DlgTraining.h"

#include <algorithm>

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace gameplay {

using gameplay::SimulationSettings;

namespace {

// Added to the list before the openings, which makes it entry 0 and moves opening i to entry i +
// 1; entry_ relies on this order.
constexpr const char16_t* kRandomOpening = u"定石登録からランダムに選択";
// For values that are each within their own range but do not fit together, such as a lower limit
// above its upper limit.
constexpr const char16_t* kInputProblem = u"入力値に問題があります。再入力して下さい。";

// clang-format off
const DialogTemplate kTrainSTemplate{
    337, u"定石打ち", 240, 172, 9,
    {
        {Ctl::Static, -1, u"使用する定石(&J)", 8, 8, 100, 9},
        {Ctl::DropList, CDlgTrainS::IDC_OPENING, u"", 8, 20, 224, 14},
        {Ctl::Group, -1, u"開始着手(&M)", 8, 38, 224, 26},
        {Ctl::Radio, CDlgTrainS::IDC_FIRST_F5, u"F5(&1)", 16, 49, 48, 10, kGroupStart},
        {Ctl::Radio, CDlgTrainS::IDC_FIRST_E6, u"E6(&2)", 70, 49, 48, 10},
        {Ctl::Radio, CDlgTrainS::IDC_FIRST_C4, u"C4(&3)", 124, 49, 48, 10},
        {Ctl::Radio, CDlgTrainS::IDC_FIRST_D3, u"D3(&4)", 178, 49, 48, 10},
        {Ctl::Group, -1, u"オプション", 8, 70, 224, 74},
        {Ctl::Check, CDlgTrainS::IDC_SHOW_AFTER, u"指定時間後に正解を表示する(&S)", 16, 82, 200, 10, kGroupStart},
        {Ctl::Static, -1, u"指定時間(&T)", 28, 98, 50, 9},
        {Ctl::Edit, CDlgTrainS::IDC_SECONDS, u"", 82, 96, 30, 12, kNumber},
        {Ctl::Spin, CDlgTrainS::IDC_SECONDS_SPIN, u"", 112, 96, 10, 12, kNone, CDlgTrainS::IDC_SECONDS},
        {Ctl::Static, -1, u"秒", 126, 98, 20, 9},
        {Ctl::Check, CDlgTrainS::IDC_SHOW_ON_MISTAKE, u"着手ミス時に正解を表示する(&E)", 16, 114, 200, 10},
        {Ctl::Check, CDlgTrainS::IDC_RESTART, u"着手ミス時に最初からやり直す(&R)", 16, 128, 200, 10},
        {Ctl::DefButton, IDOK, u"OK", 124, 152, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 182, 152, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kTrainETemplate{
    338, u"終盤打ち", 240, 162, 9,
    {
        {Ctl::Static, -1, u"使用する対局(&G)", 8, 8, 100, 9},
        {Ctl::DropList, CDlgTrainE::IDC_SOURCE, u"", 8, 20, 224, 14},
        {Ctl::Static, -1, u"開始残手数(&S)", 8, 42, 72, 9},
        {Ctl::Edit, CDlgTrainE::IDC_EMPTIES, u"", 84, 40, 30, 12, kNumber},
        {Ctl::Spin, CDlgTrainE::IDC_EMPTIES_SPIN, u"", 114, 40, 10, 12, kNone, CDlgTrainE::IDC_EMPTIES},
        {Ctl::Static, CDlgTrainE::IDC_TARGET_LABEL, u"生成目標石差(&R)", 8, 58, 72, 9},
        {Ctl::Edit, CDlgTrainE::IDC_TARGET, u"", 84, 56, 30, 12},
        {Ctl::Spin, CDlgTrainE::IDC_TARGET_SPIN, u"", 114, 56, 10, 12, kNone, CDlgTrainE::IDC_TARGET},
        {Ctl::Check, CDlgTrainE::IDC_SHOW_AFTER, u"指定時間後に正解を表示する(&A)", 8, 76, 200, 10},
        {Ctl::Static, -1, u"指定時間(&T)", 20, 92, 60, 9},
        {Ctl::Edit, CDlgTrainE::IDC_SECONDS, u"", 84, 90, 30, 12, kNumber},
        {Ctl::Spin, CDlgTrainE::IDC_SECONDS_SPIN, u"", 114, 90, 10, 12, kNone, CDlgTrainE::IDC_SECONDS},
        {Ctl::Static, -1, u"秒", 128, 92, 20, 9},
        {Ctl::Check, CDlgTrainE::IDC_SHOW_ON_MISTAKE, u"着手ミス時に正解を表示する(&H)", 8, 108, 200, 10},
        {Ctl::Check, CDlgTrainE::IDC_RESTART, u"着手ミス時に最初からやり直す(&U)", 8, 122, 200, 10},
        {Ctl::DefButton, IDOK, u"OK", 124, 142, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 182, 142, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kRandStartTemplate{
    791, u"ランダム環境設定", 200, 122, 9,
    {
        {Ctl::Static, -1, u"下限局面(&S)", 8, 10, 70, 9},
        {Ctl::Edit, CDlgRandStart::IDC_LOWER, u"", 84, 8, 30, 12, kNumber},
        {Ctl::Spin, CDlgRandStart::IDC_LOWER_SPIN, u"", 114, 8, 10, 12, kNone, CDlgRandStart::IDC_LOWER},
        {Ctl::Static, -1, u"上限局面(&E)", 8, 26, 70, 9},
        {Ctl::Edit, CDlgRandStart::IDC_UPPER, u"", 84, 24, 30, 12, kNumber},
        {Ctl::Spin, CDlgRandStart::IDC_UPPER_SPIN, u"", 114, 24, 10, 12, kNone, CDlgRandStart::IDC_UPPER},
        {Ctl::Check, CDlgRandStart::IDC_FIXED, u"乱数系列を指定(&R)", 8, 44, 120, 10},
        {Ctl::Static, -1, u"系列(&N)", 20, 60, 58, 9},
        {Ctl::Edit, CDlgRandStart::IDC_SEQUENCE, u"", 84, 58, 60, 12},
        {Ctl::Static, -1, u"継続回数(&L)", 8, 78, 70, 9},
        {Ctl::Edit, CDlgRandStart::IDC_REPEAT, u"", 84, 76, 40, 12, kNumber},
        {Ctl::Spin, CDlgRandStart::IDC_REPEAT_SPIN, u"", 124, 76, 10, 12, kNone, CDlgRandStart::IDC_REPEAT},
        {Ctl::DefButton, IDOK, u"OK", 84, 100, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 142, 100, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kSimulationTemplate{
    793, u"シミュレーション対局", 260, 216, 9,
    {
        {Ctl::Static, -1, u"使用プレイヤー(&C)", 8, 10, 80, 9},
        {Ctl::DropList, CDlgSimulation::IDC_PLAYER, u"", 92, 8, 160, 14},
        {Ctl::Static, -1, u"着手選択方式(&M)", 8, 28, 80, 9},
        {Ctl::DropList, CDlgSimulation::IDC_MODE, u"", 92, 26, 160, 14},
        {Ctl::Check, CDlgSimulation::IDC_FROM_CURRENT, u"現在の局面からスタートさせる(&N)", 8, 46, 244, 10},
        {Ctl::Check, CDlgSimulation::IDC_STOP, u"有効データが無い場合に対局を中止させる(&S)", 8, 60, 244, 10},
        {Ctl::Group, -1, u"使用データ", 8, 76, 244, 78},
        {Ctl::Static, -1, u"対局数(&G)", 16, 90, 50, 9},
        {Ctl::Edit, CDlgSimulation::IDC_MIN_GAMES, u"", 70, 88, 50, 12, kNumber},
        {Ctl::Spin, 1356, u"", 120, 88, 10, 12, kNone, CDlgSimulation::IDC_MIN_GAMES},
        {Ctl::Static, -1, u"以上", 134, 90, 30, 9},
        {Ctl::Static, -1, u"勝ち率(&W)", 16, 106, 50, 9},
        {Ctl::Edit, CDlgSimulation::IDC_WIN_LOW, u"", 70, 104, 30, 12, kNumber},
        {Ctl::Spin, 1357, u"", 100, 104, 10, 12, kNone, CDlgSimulation::IDC_WIN_LOW},
        {Ctl::Static, -1, u"-", 114, 106, 8, 9, kCenter},
        {Ctl::Edit, CDlgSimulation::IDC_WIN_HIGH, u"", 124, 104, 30, 12, kNumber},
        {Ctl::Spin, 1358, u"", 154, 104, 10, 12, kNone, CDlgSimulation::IDC_WIN_HIGH},
        {Ctl::Static, -1, u"負け率(&L)", 16, 122, 50, 9},
        {Ctl::Edit, CDlgSimulation::IDC_LOSS_LOW, u"", 70, 120, 30, 12, kNumber},
        {Ctl::Spin, 1359, u"", 100, 120, 10, 12, kNone, CDlgSimulation::IDC_LOSS_LOW},
        {Ctl::Static, -1, u"-", 114, 122, 8, 9, kCenter},
        {Ctl::Edit, CDlgSimulation::IDC_LOSS_HIGH, u"", 124, 120, 30, 12, kNumber},
        {Ctl::Spin, 1360, u"", 154, 120, 10, 12, kNone, CDlgSimulation::IDC_LOSS_HIGH},
        {Ctl::Static, -1, u"引分率(&D)", 16, 138, 50, 9},
        {Ctl::Edit, CDlgSimulation::IDC_DRAW_LOW, u"", 70, 136, 30, 12, kNumber},
        {Ctl::Spin, 1361, u"", 100, 136, 10, 12, kNone, CDlgSimulation::IDC_DRAW_LOW},
        {Ctl::Static, -1, u"-", 114, 138, 8, 9, kCenter},
        {Ctl::Edit, CDlgSimulation::IDC_DRAW_HIGH, u"", 124, 136, 30, 12, kNumber},
        {Ctl::Spin, 1362, u"", 154, 136, 10, 12, kNone, CDlgSimulation::IDC_DRAW_HIGH},
        {Ctl::Group, -1, u"勝敗ポイント", 8, 158, 244, 32},
        {Ctl::Static, -1, u"勝ち(&1)", 16, 172, 30, 9},
        {Ctl::Edit, CDlgSimulation::IDC_WIN_WEIGHT, u"", 48, 170, 28, 12},
        {Ctl::Spin, 1363, u"", 76, 170, 10, 12, kNone, CDlgSimulation::IDC_WIN_WEIGHT},
        {Ctl::Static, -1, u"負け(&2)", 94, 172, 30, 9},
        {Ctl::Edit, CDlgSimulation::IDC_LOSS_WEIGHT, u"", 126, 170, 28, 12},
        {Ctl::Spin, 1364, u"", 154, 170, 10, 12, kNone, CDlgSimulation::IDC_LOSS_WEIGHT},
        {Ctl::Static, -1, u"引分(&3)", 172, 172, 30, 9},
        {Ctl::Edit, CDlgSimulation::IDC_DRAW_WEIGHT, u"", 204, 170, 28, 12},
        {Ctl::Spin, 1365, u"", 232, 170, 10, 12, kNone, CDlgSimulation::IDC_DRAW_WEIGHT},
        {Ctl::DefButton, IDOK, u"OK", 144, 196, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 202, 196, 50, 14},
    }};
// clang-format on

void ShowInputProblem(CWnd* owner) {
    // Called from OnOK once the exchange has succeeded. The caller returns without EndDialog
    // afterwards, which is what keeps the entries on screen for correction.
    CMyMessageBox box;
    box.Show(AppTitle(), owner, MsgIcon::Warning, kInputProblem, MB_OK);
}

// clang-format off
const DialogTemplate kMultiAnalizeTemplate{
    217, u"着手分析", 190, 84, 9,
    {
        {Ctl::Static, -1, u"分析に使用する評価条件を指定して下さい", 8, 8, 174, 9},
        {Ctl::Static, -1, u"先読み(&D)", 8, 28, 60, 9},
        {Ctl::Edit, CDlgMultiAnalize::IDC_DEPTH, u"", 72, 26, 30, 12, kNumber},
        {Ctl::Spin, 1197, u"", 102, 26, 10, 12, kNone, CDlgMultiAnalize::IDC_DEPTH},
        {Ctl::Static, -1, u"手", 116, 28, 20, 9},
        {Ctl::Static, -1, u"完全読み(&P)", 8, 46, 60, 9},
        {Ctl::Edit, CDlgMultiAnalize::IDC_EXACT_FROM, u"", 72, 44, 30, 12, kNumber},
        {Ctl::Spin, 1145, u"", 102, 44, 10, 12, kNone, CDlgMultiAnalize::IDC_EXACT_FROM},
        {Ctl::Static, -1, u"残から", 116, 46, 30, 9},
        {Ctl::DefButton, IDOK, u"OK", 74, 64, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 132, 64, 50, 14},
    }};
// clang-format on

std::u16string Digits(int v) {
    // to_string yields only ASCII digits and perhaps a minus sign, so each char can be widened to
    // one UTF-16 unit without a conversion.
    std::u16string s;
    const std::string a = std::to_string(v);
    for (char c : a) s.push_back(static_cast<char16_t>(c));
    return s;
}

} // namespace

// ---------------------------------------------------------------- opening training

CDlgTrainS::CDlgTrainS(const gameplay::OpeningTrainingChoice& c, std::vector<std::pair<std::u16string, int>> openings,
                       std::u16string title)
    : CDialog(&kTrainSTemplate), choice(c), openings_(std::move(openings)), title_(std::move(title)) {}

// The text serves as the visible list entry and as the key by which the settings find the opening
// again: a name "A" with 12 moves gives "A (12手)". If the format changes, stored texts no longer
// match and fall back to the random choice.
std::u16string CDlgTrainS::EntryText(const std::u16string& name, int moves) {
    return name + u" (" + Digits(moves) + u"手)";
}

// The map is built on the first call and shared by all instances. It is chained to the base map,
// so messages not handled here still reach the handlers of CDialog.
const MessageMap* CDlgTrainS::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CDlgTrainS>(CDialog::GetMessageMap()).Clicked(IDC_SHOW_AFTER, &CDlgTrainS::OnShowAfterClick);
    return &map;
}

// The order matters: fill the list, set the members, call the base to show them, and only then run
// the click handler, which reads the controls back into the members.
BOOL CDlgTrainS::OnInitDialog() {
    SetDarkTitleBar(this);
    if (!title_.empty()) SetWindowText(title_);
    auto& list = Item<CComboBox>(IDC_OPENING);
    list.AddString(kRandomOpening);
    // The openings go in the order of openings_, since OnOK turns the list position back into an
    // index of that vector.
    for (const auto& [name, moves] : openings_) list.AddString(EntryText(name, moves));
    // The remembered text decides: an opening that is gone, or whose number of
    // moves changed, falls back to the random choice.
    entry_ = 0;
    // An empty text stands for the random choice. The openingIndex passed in is not consulted,
    // because the list may have changed since it was stored.
    if (!choice.openingText.empty()) {
        // The first match wins, so of two openings with the same name and number of moves the
        // earlier one is selected.
        for (size_t i = 0; i < openings_.size(); ++i)
            if (EntryText(openings_[i].first, openings_[i].second) == choice.openingText) {
                // Shifted by one for the random entry: a match at i = 2 selects entry 3, and
                // openingIndex becomes 2 again below.
                entry_ = static_cast<int>(i) + 1;
                break;
            }
    }
    // Text and index are brought into agreement already here, before OK: both name the same
    // opening, or the text is empty and the index is -1.
    if (entry_ == 0) {
        choice.openingText.clear();
        choice.openingIndex = -1;
    } else {
        choice.openingIndex = entry_ - 1;
    }
    // Clamped so that one of the four radio buttons is set whatever the settings hold: 0 is F5, 1
    // is E6, 2 is C4 and 3 is D3, in template order.
    first_ = std::clamp(choice.firstMove, 0, 3);
    // The check boxes are exchanged as int, so the bool settings are kept in int members until
    // OnOK converts them back.
    showAfter_ = choice.showAfterTime ? 1 : 0;
    seconds_ = choice.seconds;
    showOnMistake_ = choice.showOnMistake ? 1 : 0;
    restart_ = choice.restartOnMistake ? 1 : 0;
    // The same 0 to 60 that DoDataExchange checks; the spin only limits its own steps, while a
    // typed number is caught by the exchange.
    Item<CSpinButtonCtrl>(IDC_SECONDS_SPIN).SetRange32(0, 60);
    const BOOL r = CDialog::OnInitDialog();
    // Runs after the base call because it reads the controls; before it they would still be empty
    // and would overwrite the members.
    OnShowAfterClick();
    return r;
}

// The result of UpdateData is not used: after a refused entry the time field is still enabled or
// disabled to match the box.
void CDlgTrainS::OnShowAfterClick() {
    // The values are taken from the controls first: a bad entry is reported at the click.
    UpdateData(true);
    // Asks the control and not showAfter_, so the state does not depend on how far the exchange
    // got.
    const bool on = IsDlgButtonChecked(IDC_SHOW_AFTER) != 0;
    EnableItem(IDC_SECONDS, on);
    EnableItem(IDC_SECONDS_SPIN, on);
}

// One function serves both directions: it fills the controls from the members when the dialog
// opens and reads them back for UpdateData(true).
void CDlgTrainS::DoDataExchange(CDataExchange* pDX) {
    DDX_CBIndex(pDX, IDC_OPENING, entry_);
    // Only the first button is named. first_ is the position within the group, which comes from
    // the template order and its kGroupStart marks, as the ids themselves are not consecutive
    // (1211, 1212, 1161, 2192).
    DDX_Radio(pDX, IDC_FIRST_F5, first_);
    DDX_Check(pDX, IDC_SHOW_AFTER, showAfter_);
    DDX_Text(pDX, IDC_SECONDS, seconds_);
    // Has to follow the DDX_Text of the same field, because it tests the value that was just read.
    DDV_MinMaxInt(pDX, seconds_, 0, 60);
    DDX_Check(pDX, IDC_SHOW_ON_MISTAKE, showOnMistake_);
    DDX_Check(pDX, IDC_RESTART, restart_);
}

void CDlgTrainS::OnOK() {
    // On a refused entry the dialog stays open and choice is left as it was.
    if (!UpdateData(true)) return;
    // Entry 0 is the random choice. A missing selection (-1) and a position past the vector are
    // treated the same way, so the index below stays within openings_.
    if (entry_ <= 0 || entry_ > static_cast<int>(openings_.size())) {
        choice.openingText.clear();
        choice.openingIndex = -1;
    } else {
        const auto& [name, moves] = openings_[static_cast<size_t>(entry_ - 1)];
        // Both are stored: the index fits the list passed to this dialog, while the text is what
        // finds the opening again next time.
        choice.openingText = EntryText(name, moves);
        choice.openingIndex = entry_ - 1;
    }
    // A group with no button set reads as -1 and becomes 0, that is F5.
    choice.firstMove = std::clamp(first_, 0, 3);
    choice.showAfterTime = showAfter_ != 0;
    choice.seconds = seconds_;
    choice.showOnMistake = showOnMistake_ != 0;
    choice.restartOnMistake = restart_ != 0;
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- endgame training

CDlgTrainE::CDlgTrainE(const gameplay::EndgameTrainingChoice& c, std::u16string title)
    : CDialog(&kTrainETemplate), choice(c), title_(std::move(title)) {}

// The source list and the check box share one handler, so all enabled states are worked out in a
// single place.
const MessageMap* CDlgTrainE::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgTrainE>(CDialog::GetMessageMap())
                                      .SelChange(IDC_SOURCE, &CDlgTrainE::UpdateControls)
                                      .Clicked(IDC_SHOW_AFTER, &CDlgTrainE::UpdateControls);
    return &map;
}

BOOL CDlgTrainE::OnInitDialog() {
    SetDarkTitleBar(this);
    if (!title_.empty()) SetWindowText(title_);
    auto& source = Item<CComboBox>(IDC_SOURCE);
    source.AddString(u"エンジンによりランダム生成");
    source.AddString(u"データベースからランダム選択");
    // Any value other than 0 selects the database entry, as the list has just these two.
    source_ = choice.source == 0 ? 0 : 1;
    empties_ = choice.empties;
    target_ = choice.targetDiscs;
    showAfter_ = choice.showAfterTime ? 1 : 0;
    seconds_ = choice.seconds;
    showOnMistake_ = choice.showOnMistake ? 1 : 0;
    restart_ = choice.restartOnMistake ? 1 : 0;
    // These three ranges repeat the limits in DoDataExchange. The target is signed, from -64 to
    // 64, and its edit is therefore not marked kNumber in the template.
    Item<CSpinButtonCtrl>(IDC_EMPTIES_SPIN).SetRange32(2, 20);
    Item<CSpinButtonCtrl>(IDC_TARGET_SPIN).SetRange32(-64, 64);
    Item<CSpinButtonCtrl>(IDC_SECONDS_SPIN).SetRange32(0, 60);
    const BOOL r = CDialog::OnInitDialog();
    // Needs the filled controls, so it comes after the base call; it sets the first enabled states
    // from them.
    UpdateControls();
    return r;
}

void CDlgTrainE::UpdateControls() {
    // The values are taken from the controls first: a bad entry is reported at the
    // change of the list or the click.
    UpdateData(true);
    // Entry 0 is generation by the engine, the order in which OnInitDialog added the two texts.
    const bool engine = Item<CComboBox>(IDC_SOURCE).GetCurSel() == 0;
    // The label is switched along with its field. Disabling does not take the target out of the
    // exchange: its text is still read and checked.
    for (int id : {IDC_TARGET, IDC_TARGET_SPIN, IDC_TARGET_LABEL}) EnableItem(id, engine);
    const bool timed = IsDlgButtonChecked(IDC_SHOW_AFTER) != 0;
    EnableItem(IDC_SECONDS, timed);
    EnableItem(IDC_SECONDS_SPIN, timed);
}

// The fields are exchanged in the order they appear in the dialog, so the first bad one from the
// top is the one reported.
void CDlgTrainE::DoDataExchange(CDataExchange* pDX) {
    DDX_CBIndex(pDX, IDC_SOURCE, source_);
    DDX_Text(pDX, IDC_EMPTIES, empties_);
    DDV_MinMaxInt(pDX, empties_, 2, 20);
    // A failed check sets a flag and returns here normally. Leaving at once keeps the later fields
    // from being read and reported as well.
    if (pDX->m_bFailed) return;
    DDX_Text(pDX, IDC_TARGET, target_);
    DDV_MinMaxInt(pDX, target_, -64, 64);
    if (pDX->m_bFailed) return;
    DDX_Check(pDX, IDC_SHOW_AFTER, showAfter_);
    DDX_Text(pDX, IDC_SECONDS, seconds_);
    DDV_MinMaxInt(pDX, seconds_, 0, 60);
    DDX_Check(pDX, IDC_SHOW_ON_MISTAKE, showOnMistake_);
    DDX_Check(pDX, IDC_RESTART, restart_);
}

void CDlgTrainE::OnOK() {
    if (!UpdateData(true)) return;
    // Brought back to 0 or 1; a list without a selection (-1) counts as the database.
    choice.source = source_ == 0 ? 0 : 1;
    choice.empties = empties_;
    choice.targetDiscs = target_;
    choice.showAfterTime = showAfter_ != 0;
    choice.seconds = seconds_;
    choice.showOnMistake = showOnMistake_ != 0;
    choice.restartOnMistake = restart_ != 0;
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- random start

CDlgRandStart::CDlgRandStart(const gameplay::StartModeSettings& s) : CDialog(&kRandStartTemplate) {
    repeat = s.repeatCount;
    sequence = s.sequence;
    // One bit of the mode word becomes the 0 or 1 of the check box. The other bits are not kept
    // here, so the caller has to merge the result into its own word.
    fixed = (s.word & gameplay::START_FIXED_SEQUENCE) ? 1 : 0;
    // The bounds come through the accessors of the settings, not from the raw fields. The results
    // are left in the public members, which the caller reads after OK.
    lower = s.LowerBound();
    upper = s.UpperBound();
}

const MessageMap* CDlgRandStart::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CDlgRandStart>(CDialog::GetMessageMap()).Clicked(IDC_FIXED, &CDlgRandStart::OnFixedClick);
    return &map;
}

BOOL CDlgRandStart::OnInitDialog() {
    SetDarkTitleBar(this);
    Item<CSpinButtonCtrl>(IDC_LOWER_SPIN).SetRange32(1, 60);
    Item<CSpinButtonCtrl>(IDC_UPPER_SPIN).SetRange32(1, 60);
    Item<CSpinButtonCtrl>(IDC_REPEAT_SPIN).SetRange32(1, 9999);
    const BOOL r = CDialog::OnInitDialog();
    // The base call has just copied fixed into the box, so the member can be used directly without
    // reading the control.
    EnableItem(IDC_SEQUENCE, fixed != 0);
    return r;
}

void CDlgRandStart::OnFixedClick() {
    // The values are taken from the controls first: a bad entry is reported at the click.
    UpdateData(true);
    // Uses the state of the box itself; this also works when the exchange above stopped at an
    // earlier field and never reached fixed.
    EnableItem(IDC_SEQUENCE, IsDlgButtonChecked(IDC_FIXED) != 0);
}

// Checks each field alone; that the two bounds fit together is tested in OnOK, so that a click on
// the check box does not complain about it.
void CDlgRandStart::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_LOWER, lower);
    DDV_MinMaxInt(pDX, lower, 1, 60);
    if (pDX->m_bFailed) return;
    DDX_Text(pDX, IDC_UPPER, upper);
    DDV_MinMaxInt(pDX, upper, 1, 60);
    if (pDX->m_bFailed) return;
    DDX_Check(pDX, IDC_FIXED, fixed);
    DDX_Text(pDX, IDC_SEQUENCE, sequence);
    // The sequence has no range check, and its edit is not marked kNumber; this catches only text
    // that the exchange could not read as a number.
    if (pDX->m_bFailed) return;
    DDX_Text(pDX, IDC_REPEAT, repeat);
    DDV_MinMaxInt(pDX, repeat, 1, 9999);
}

void CDlgRandStart::OnOK() {
    if (!UpdateData(true)) return;
    // Equal bounds are accepted: 10 and 10 pass, while 20 as lower and 10 as upper are refused.
    if (upper < lower) {
        ShowInputProblem(this);
        return;
    }
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- simulation game

CDlgSimulation::CDlgSimulation(const gameplay::SimulationSettings& s, int chosenSide, bool current,
                               bool blackIsComputer, bool whiteIsComputer)
    : CDialog(&kSimulationTemplate), settings(s), side(chosenSide == 1 ? 1 : 0), fromCurrent(current),
      black_(blackIsComputer), white_(whiteIsComputer) {}

BOOL CDlgSimulation::OnInitDialog() {
    SetDarkTitleBar(this);
    auto& player = Item<CComboBox>(IDC_PLAYER);
    // The entry order is the value of side: 0 the first player (black), 1 the second (white).
    player.AddString(u"現在の先手プレイヤー");
    player.AddString(u"現在の後手プレイヤー");
    auto& mode = Item<CComboBox>(IDC_MODE);
    // The position of these four entries is stored directly as settings.mode, 0 to 3, so
    // reordering them changes the meaning of stored settings.
    mode.AddString(u"着手比率と同比率");
    mode.AddString(u"最高の着手比率");
    mode.AddString(u"最高の勝敗ポイント");
    mode.AddString(u"最高の勝敗ポイント比率");
    // The spins have no named ids. 1356 belongs to the number of games, 1357 to 1362 to the six
    // rate limits and 1363 to 1365 to the three weights, as paired in the template.
    Item<CSpinButtonCtrl>(1356).SetRange32(1, 9999999);
    for (int spin = 1357; spin <= 1362; ++spin) Item<CSpinButtonCtrl>(spin).SetRange32(0, 100);
    for (int spin = 1363; spin <= 1365; ++spin) Item<CSpinButtonCtrl>(spin).SetRange32(-100, 100);
    // With exactly one computer among the two, that one follows the database.
    const bool onlyOne = black_ != white_;
    // With black as the only computer side becomes 0, with white 1, whatever was passed in. With
    // two computers or none, the caller's side stays.
    if (onlyOne) side = black_ ? 0 : 1;
    // Keeps the selection on an existing entry if the settings hold a value outside the list.
    settings.mode = std::clamp(settings.mode, 0, 3);
    stop_ = settings.stopWithoutData ? 1 : 0;
    current_ = fromCurrent ? 1 : 0;
    const BOOL r = CDialog::OnInitDialog();
    // A side forced above cannot be changed, so the list is enabled only when both players are of
    // the same kind.
    EnableItem(IDC_PLAYER, !onlyOne);
    return r;
}

void CDlgSimulation::DoDataExchange(CDataExchange* pDX) {
    SimulationSettings& s = settings;
    DDX_CBIndex(pDX, IDC_PLAYER, side);
    DDX_CBIndex(pDX, IDC_MODE, s.mode);
    DDX_Check(pDX, IDC_FROM_CURRENT, current_);
    DDX_Check(pDX, IDC_STOP, stop_);
    // The ten number fields as a table of control, target in settings and range. The pointers lead
    // straight into settings, so one loop serves both directions and a new field needs just one
    // more row.
    struct Field {
        int id;
        int* value;
        int low, high;
    } fields[] = {{IDC_MIN_GAMES, &s.minGames, 1, 9999999},    {IDC_WIN_LOW, &s.winLow, 0, 100},
                  {IDC_WIN_HIGH, &s.winHigh, 0, 100},          {IDC_LOSS_LOW, &s.lossLow, 0, 100},
                  {IDC_LOSS_HIGH, &s.lossHigh, 0, 100},        {IDC_DRAW_LOW, &s.drawLow, 0, 100},
                  {IDC_DRAW_HIGH, &s.drawHigh, 0, 100},        {IDC_WIN_WEIGHT, &s.winWeight, -100, 100},
                  {IDC_LOSS_WEIGHT, &s.lossWeight, -100, 100}, {IDC_DRAW_WEIGHT, &s.drawWeight, -100, 100}};
    for (const Field& f : fields) {
        DDX_Text(pDX, f.id, *f.value);
        DDV_MinMaxInt(pDX, *f.value, f.low, f.high);
        // Stops at the first bad field, which also skips the copying of the check boxes below.
        if (pDX->m_bFailed) return;
    }
    if (pDX->m_bSaveAndValidate) {
        s.stopWithoutData = stop_ != 0;
        fromCurrent = current_ != 0;
    }
}

void CDlgSimulation::OnOK() {
    if (!UpdateData(true)) return;
    const SimulationSettings& s = settings;
    // Each pair is compared only here, since the exchange sees one field at a time. Equal limits
    // such as 50 and 50 are accepted; the weights have no order to keep.
    if (s.winHigh < s.winLow || s.drawHigh < s.drawLow || s.lossHigh < s.lossLow) {
        ShowInputProblem(this);
        return;
    }
    EndDialog(IDOK);
}

// Kept for the run: a cancelled opening leaves the conditions of the last analysis.
CDlgMultiAnalize::CDlgMultiAnalize() : CDialog(&kMultiAnalizeTemplate) { RestoreMembersOnCancel(); }

BOOL CDlgMultiAnalize::OnInitDialog() {
    // With an empty caption the title of the template stays. The caller has to set caption before
    // the dialog is opened.
    if (!caption.empty()) SetWindowText(caption);
    // 1197 and 1145 are the spins that the template ties to the depth and to the exact-reading
    // field.
    Item<CSpinButtonCtrl>(1197).SetRange32(1, 60);
    Item<CSpinButtonCtrl>(1145).SetRange32(0, 60);
    return CDialog::OnInitDialog();
}

void CDlgMultiAnalize::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_DEPTH, depth);
    DDV_MinMaxInt(pDX, depth, 1, 60);
    // A bad depth ends the exchange, so exactFrom keeps its value. Unlike the depth, exactFrom may
    // be 0.
    if (pDX->m_bFailed) return;
    DDX_Text(pDX, IDC_EXACT_FROM, exactFrom);
    DDV_MinMaxInt(pDX, exactFrom, 0, 60);
}

} // namespace gameplay
