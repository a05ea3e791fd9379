#include "game/gameplay/ui/DlgTraining.h"

#include <algorithm>

#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace gameplay {

using gameplay::SimulationSettings;

namespace {

constexpr const char16_t* kRandomOpening = u"ランダム (登録済みの全定石から選択)";

// clang-format off
const DialogTemplate kTrainSTemplate{
    337, u"定石打ち", 260, 150, 9,
    {
        {Ctl::Static, -1, u"練習する定石(&O)", 8, 8, 80, 9},
        {Ctl::DropList, CDlgTrainS::IDC_OPENING, u"", 8, 20, 244, 14},
        {Ctl::Group, -1, u"初手", 8, 38, 244, 26},
        {Ctl::Radio, CDlgTrainS::IDC_FIRST_F5, u"F5(&1)", 16, 49, 50, 10, kGroupStart},
        {Ctl::Radio, CDlgTrainS::IDC_FIRST_E6, u"E6(&2)", 74, 49, 50, 10},
        {Ctl::Radio, CDlgTrainS::IDC_FIRST_C4, u"C4(&3)", 132, 49, 50, 10},
        {Ctl::Radio, CDlgTrainS::IDC_FIRST_D3, u"D3(&4)", 190, 49, 50, 10},
        {Ctl::Check, CDlgTrainS::IDC_SHOW_AFTER, u"指定時間後に正解を表示する(&S)", 8, 72, 150, 10, kGroupStart},
        {Ctl::Edit, CDlgTrainS::IDC_SECONDS, u"", 162, 70, 30, 12, kNumber},
        {Ctl::Spin, 1610, u"", 192, 70, 10, 12, kNone, CDlgTrainS::IDC_SECONDS},
        {Ctl::Static, -1, u"秒", 206, 72, 20, 9},
        {Ctl::Check, CDlgTrainS::IDC_SHOW_ON_MISTAKE, u"着手ミス時に正解を表示する(&E)", 8, 88, 200, 10},
        {Ctl::Check, CDlgTrainS::IDC_RESTART, u"着手ミス時に最初からやり直す(&R)", 8, 104, 200, 10},
        {Ctl::DefButton, IDOK, u"OK", 144, 128, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 202, 128, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kTrainETemplate{
    338, u"終盤打ち", 260, 160, 9,
    {
        {Ctl::Static, -1, u"局面の作成(&P)", 8, 8, 80, 9},
        {Ctl::DropList, CDlgTrainE::IDC_SOURCE, u"", 8, 20, 244, 14},
        {Ctl::Static, -1, u"開始時の空きマス(&N)", 8, 40, 90, 9},
        {Ctl::Edit, CDlgTrainE::IDC_EMPTIES, u"", 104, 38, 30, 12, kNumber},
        {Ctl::Spin, 1628, u"", 134, 38, 10, 12, kNone, CDlgTrainE::IDC_EMPTIES},
        {Ctl::Static, -1, u"目標石差(&D)", 8, 56, 90, 9},
        {Ctl::Edit, CDlgTrainE::IDC_TARGET, u"", 104, 54, 30, 12},
        {Ctl::Spin, 1629, u"", 134, 54, 10, 12, kNone, CDlgTrainE::IDC_TARGET},
        {Ctl::Check, CDlgTrainE::IDC_SHOW_AFTER, u"指定時間後に正解を表示する(&A)", 8, 78, 150, 10},
        {Ctl::Edit, CDlgTrainE::IDC_SECONDS, u"", 162, 76, 30, 12, kNumber},
        {Ctl::Spin, 1630, u"", 192, 76, 10, 12, kNone, CDlgTrainE::IDC_SECONDS},
        {Ctl::Static, -1, u"秒", 206, 78, 20, 9},
        {Ctl::Check, CDlgTrainE::IDC_SHOW_ON_MISTAKE, u"着手ミス時に正解を表示する(&H)", 8, 94, 200, 10},
        {Ctl::Check, CDlgTrainE::IDC_RESTART, u"着手ミス時に最初からやり直す(&U)", 8, 110, 200, 10},
        {Ctl::DefButton, IDOK, u"OK", 144, 138, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 202, 138, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kRandStartTemplate{
    791, u"ランダム環境設定", 200, 130, 9,
    {
        {Ctl::Static, -1, u"下限局面(&S)", 8, 10, 70, 9},
        {Ctl::Edit, CDlgRandStart::IDC_LOWER, u"", 84, 8, 30, 12, kNumber},
        {Ctl::Static, -1, u"上限局面(&E)", 8, 26, 70, 9},
        {Ctl::Edit, CDlgRandStart::IDC_UPPER, u"", 84, 24, 30, 12, kNumber},
        {Ctl::Static, -1, u"継続回数(&L)", 8, 42, 70, 9},
        {Ctl::Edit, CDlgRandStart::IDC_REPEAT, u"", 84, 40, 40, 12, kNumber},
        {Ctl::Check, CDlgRandStart::IDC_FIXED, u"乱数系列を指定(&R)", 8, 60, 120, 10},
        {Ctl::Static, -1, u"系列(&N)", 20, 76, 58, 9},
        {Ctl::Edit, CDlgRandStart::IDC_SEQUENCE, u"", 84, 74, 60, 12, kNumber},
        {Ctl::DefButton, IDOK, u"OK", 84, 108, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 142, 108, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kSimulationTemplate{
    793, u"シミュレーション対局", 250, 196, 9,
    {
        {Ctl::Group, -1, u"使用プレイヤー(&C)", 8, 4, 234, 26},
        {Ctl::Radio, CDlgSimulation::IDC_BLACK, u"先手のプレイヤー", 16, 15, 100, 10, kGroupStart},
        {Ctl::Radio, CDlgSimulation::IDC_WHITE, u"後手のプレイヤー", 124, 15, 100, 10},
        {Ctl::Static, -1, u"最少対局数(&G)", 8, 38, 70, 9, kGroupStart},
        {Ctl::Edit, CDlgSimulation::IDC_MIN_GAMES, u"", 84, 36, 40, 12, kNumber},
        {Ctl::Static, -1, u"勝率(&W)", 8, 54, 70, 9},
        {Ctl::Edit, CDlgSimulation::IDC_WIN_LOW, u"", 84, 52, 30, 12, kNumber},
        {Ctl::Static, -1, u"～", 118, 54, 10, 9},
        {Ctl::Edit, CDlgSimulation::IDC_WIN_HIGH, u"", 130, 52, 30, 12, kNumber},
        {Ctl::Static, -1, u"%", 164, 54, 10, 9},
        {Ctl::Static, -1, u"引分率(&D)", 8, 70, 70, 9},
        {Ctl::Edit, CDlgSimulation::IDC_DRAW_LOW, u"", 84, 68, 30, 12, kNumber},
        {Ctl::Static, -1, u"～", 118, 70, 10, 9},
        {Ctl::Edit, CDlgSimulation::IDC_DRAW_HIGH, u"", 130, 68, 30, 12, kNumber},
        {Ctl::Static, -1, u"%", 164, 70, 10, 9},
        {Ctl::Static, -1, u"敗率(&L)", 8, 86, 70, 9},
        {Ctl::Edit, CDlgSimulation::IDC_LOSS_LOW, u"", 84, 84, 30, 12, kNumber},
        {Ctl::Static, -1, u"～", 118, 86, 10, 9},
        {Ctl::Edit, CDlgSimulation::IDC_LOSS_HIGH, u"", 130, 84, 30, 12, kNumber},
        {Ctl::Static, -1, u"%", 164, 86, 10, 9},
        {Ctl::Static, -1, u"評価の重み 勝/分/敗(&P)", 8, 102, 100, 9},
        {Ctl::Edit, CDlgSimulation::IDC_WIN_WEIGHT, u"", 110, 100, 30, 12},
        {Ctl::Edit, CDlgSimulation::IDC_DRAW_WEIGHT, u"", 144, 100, 30, 12},
        {Ctl::Edit, CDlgSimulation::IDC_LOSS_WEIGHT, u"", 178, 100, 30, 12},
        {Ctl::Static, -1, u"着手の選択(&M)", 8, 118, 70, 9},
        {Ctl::DropList, CDlgSimulation::IDC_MODE, u"", 84, 116, 158, 14},
        {Ctl::Check, CDlgSimulation::IDC_STOP, u"有効データが無い局面で対局を中止する(&T)", 8, 136, 230, 10},
        {Ctl::Check, CDlgSimulation::IDC_FROM_CURRENT, u"現在の局面からスタートさせる(&N)", 8, 152, 230, 10},
        {Ctl::DefButton, IDOK, u"OK", 134, 174, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 192, 174, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kEvalDeepTemplate{
    277, u"先読み", 190, 84, 9,
    {
        {Ctl::Static, -1, u"使用する先読みと枝狩りの精度を入力して下さい", 8, 8, 174, 9},
        {Ctl::Static, -1, u"先読み(&D)", 8, 28, 50, 9},
        {Ctl::Edit, CDlgEvalDeep::IDC_DEPTH, u"", 62, 26, 30, 12, kNumber},
        {Ctl::Spin, 1359, u"", 92, 26, 10, 12, kNone, CDlgEvalDeep::IDC_DEPTH},
        {Ctl::Static, -1, u"手", 106, 28, 20, 9},
        {Ctl::Static, -1, u"精度(&T)", 8, 46, 50, 9},
        {Ctl::Edit, CDlgEvalDeep::IDC_PRECISION, u"", 62, 44, 30, 12, kNumber},
        {Ctl::Spin, 1360, u"", 92, 44, 10, 12, kNone, CDlgEvalDeep::IDC_PRECISION},
        {Ctl::Static, -1, u"%", 106, 46, 20, 9},
        {Ctl::DefButton, IDOK, u"OK", 74, 64, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 132, 64, 50, 14},
    }};
// clang-format on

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

std::u16string CDlgTrainS::EntryText(const std::u16string& name, int moves) {
    return name + u" (" + Digits(moves) + u"手)";
}

BOOL CDlgTrainS::OnInitDialog() {
    if (!title_.empty()) SetWindowText(title_);
    auto& list = Item<CComboBox>(IDC_OPENING);
    list.AddString(kRandomOpening);
    for (const auto& [name, moves] : openings_) list.AddString(EntryText(name, moves));
    // The stored text decides; an opening that is gone falls back to the random choice.
    entry_ = 0;
    if (!choice.openingText.empty()) {
        for (size_t i = 0; i < openings_.size(); ++i)
            if (EntryText(openings_[i].first, openings_[i].second) == choice.openingText) {
                entry_ = static_cast<int>(i) + 1;
                break;
            }
    }
    first_ = std::clamp(choice.firstMove, 0, 3);
    showAfter_ = choice.showAfterTime ? 1 : 0;
    seconds_ = choice.seconds;
    showOnMistake_ = choice.showOnMistake ? 1 : 0;
    restart_ = choice.restartOnMistake ? 1 : 0;
    Item<CSpinButtonCtrl>(1610).SetRange32(0, 60);
    return CDialog::OnInitDialog();
}

void CDlgTrainS::DoDataExchange(CDataExchange* pDX) {
    DDX_CBIndex(pDX, IDC_OPENING, entry_);
    DDX_Radio(pDX, IDC_FIRST_F5, first_);
    DDX_Check(pDX, IDC_SHOW_AFTER, showAfter_);
    DDX_Text(pDX, IDC_SECONDS, seconds_);
    DDV_MinMaxInt(pDX, seconds_, 0, 60);
    DDX_Check(pDX, IDC_SHOW_ON_MISTAKE, showOnMistake_);
    DDX_Check(pDX, IDC_RESTART, restart_);
}

void CDlgTrainS::OnOK() {
    if (!UpdateData(true)) return;
    if (entry_ <= 0 || entry_ > static_cast<int>(openings_.size())) {
        choice.openingText.clear();
        choice.openingIndex = -1;
    } else {
        const auto& [name, moves] = openings_[static_cast<size_t>(entry_ - 1)];
        choice.openingText = EntryText(name, moves);
        choice.openingIndex = entry_ - 1;
    }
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

BOOL CDlgTrainE::OnInitDialog() {
    if (!title_.empty()) SetWindowText(title_);
    auto& source = Item<CComboBox>(IDC_SOURCE);
    source.AddString(u"エンジンで局面を作成する");
    source.AddString(u"データベースから局面を選ぶ");
    source_ = choice.source == 0 ? 0 : 1;
    empties_ = choice.empties;
    target_ = choice.targetDiscs;
    showAfter_ = choice.showAfterTime ? 1 : 0;
    seconds_ = choice.seconds;
    showOnMistake_ = choice.showOnMistake ? 1 : 0;
    restart_ = choice.restartOnMistake ? 1 : 0;
    Item<CSpinButtonCtrl>(1628).SetRange32(2, 20);
    Item<CSpinButtonCtrl>(1629).SetRange32(-64, 64);
    Item<CSpinButtonCtrl>(1630).SetRange32(0, 60);
    return CDialog::OnInitDialog();
}

void CDlgTrainE::DoDataExchange(CDataExchange* pDX) {
    DDX_CBIndex(pDX, IDC_SOURCE, source_);
    DDX_Text(pDX, IDC_EMPTIES, empties_);
    DDV_MinMaxInt(pDX, empties_, 2, 20);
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
    fixed = (s.word & gameplay::START_FIXED_SEQUENCE) ? 1 : 0;
    lower = s.LowerBound();
    upper = s.UpperBound();
}

const MessageMap* CDlgRandStart::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CDlgRandStart>(CDialog::GetMessageMap()).Clicked(IDC_FIXED, &CDlgRandStart::OnFixedClick);
    return &map;
}

BOOL CDlgRandStart::OnInitDialog() {
    const BOOL r = CDialog::OnInitDialog();
    EnableItem(IDC_SEQUENCE, fixed != 0);
    return r;
}

void CDlgRandStart::OnFixedClick() { EnableItem(IDC_SEQUENCE, IsDlgButtonChecked(IDC_FIXED) != 0); }

void CDlgRandStart::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_LOWER, lower);
    DDV_MinMaxInt(pDX, lower, 1, 60);
    if (pDX->m_bFailed) return;
    DDX_Text(pDX, IDC_UPPER, upper);
    DDV_MinMaxInt(pDX, upper, pDX->m_bSaveAndValidate ? lower : 1, 60);
    if (pDX->m_bFailed) return;
    DDX_Text(pDX, IDC_REPEAT, repeat);
    DDV_MinMaxInt(pDX, repeat, 1, 65535);
    if (pDX->m_bFailed) return;
    DDX_Check(pDX, IDC_FIXED, fixed);
    DDX_Text(pDX, IDC_SEQUENCE, sequence);
    DDV_MinMaxInt(pDX, sequence, 0, 0x7FFFFFFF);
}

// ---------------------------------------------------------------- simulation game

CDlgSimulation::CDlgSimulation(const gameplay::SimulationSettings& s, int chosenSide, bool current,
                               bool blackIsComputer, bool whiteIsComputer)
    : CDialog(&kSimulationTemplate), settings(s), side(chosenSide), fromCurrent(current), black_(blackIsComputer),
      white_(whiteIsComputer) {
    // Only a computer player can follow the database.
    if (side == 0 && !black_) side = 1;
    if (side == 1 && !white_) side = 0;
}

BOOL CDlgSimulation::OnInitDialog() {
    auto& mode = Item<CComboBox>(IDC_MODE);
    mode.AddString(u"対局数に応じてランダムに選ぶ");
    mode.AddString(u"対局数が最多の手");
    mode.AddString(u"スコアが最高の手");
    mode.AddString(u"1局当たりのスコアが最高の手");
    stop_ = settings.stopWithoutData ? 1 : 0;
    current_ = fromCurrent ? 1 : 0;
    const BOOL r = CDialog::OnInitDialog();
    EnableItem(IDC_BLACK, black_);
    EnableItem(IDC_WHITE, white_);
    return r;
}

void CDlgSimulation::DoDataExchange(CDataExchange* pDX) {
    SimulationSettings& s = settings;
    DDX_Radio(pDX, IDC_BLACK, side);
    struct Field {
        int id;
        int* value;
        int low, high;
    } fields[] = {{IDC_MIN_GAMES, &s.minGames, 1, 1000000},
                  {IDC_WIN_LOW, &s.winLow, 0, 100},
                  {IDC_WIN_HIGH, &s.winHigh, 0, 100},
                  {IDC_DRAW_LOW, &s.drawLow, 0, 100},
                  {IDC_DRAW_HIGH, &s.drawHigh, 0, 100},
                  {IDC_LOSS_LOW, &s.lossLow, 0, 100},
                  {IDC_LOSS_HIGH, &s.lossHigh, 0, 100},
                  {IDC_WIN_WEIGHT, &s.winWeight, -1000, 1000},
                  {IDC_DRAW_WEIGHT, &s.drawWeight, -1000, 1000},
                  {IDC_LOSS_WEIGHT, &s.lossWeight, -1000, 1000}};
    for (const Field& f : fields) {
        DDX_Text(pDX, f.id, *f.value);
        DDV_MinMaxInt(pDX, *f.value, f.low, f.high);
        if (pDX->m_bFailed) return;
    }
    DDX_CBIndex(pDX, IDC_MODE, s.mode);
    DDX_Check(pDX, IDC_STOP, stop_);
    DDX_Check(pDX, IDC_FROM_CURRENT, current_);
    if (pDX->m_bSaveAndValidate) {
        s.stopWithoutData = stop_ != 0;
        fromCurrent = current_ != 0;
    }
}

void CDlgSimulation::OnOK() {
    if (!UpdateData(true)) return;
    const SimulationSettings& s = settings;
    if (s.winHigh < s.winLow || s.drawHigh < s.drawLow || s.lossHigh < s.lossLow) {
        CMyMessageBox box;
        box.Show(u"Kestrivandole", this, MsgIcon::Warning, u"入力値に問題があります。再入力して下さい。", MB_OK);
        return;
    }
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- lookahead

CDlgEvalDeep::CDlgEvalDeep() : CDialog(&kEvalDeepTemplate) {}

BOOL CDlgEvalDeep::OnInitDialog() {
    Item<CSpinButtonCtrl>(1359).SetRange32(1, 60);
    Item<CSpinButtonCtrl>(1360).SetRange32(0, 100);
    CDialog::OnInitDialog();
    GotoDlgCtrl(IDC_DEPTH);
    return FALSE;
}

void CDlgEvalDeep::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_DEPTH, depth);
    DDV_MinMaxInt(pDX, depth, 1, 60);
    if (pDX->m_bFailed) return;
    DDX_Text(pDX, IDC_PRECISION, precisionEntry);
    DDV_MinMaxInt(pDX, precisionEntry, 0, 100);
}

void CDlgEvalDeep::OnOK() {
    if (!UpdateData(true)) return;
    precision = precisionEntry;
    EndDialog(IDOK);
}

CDlgMultiAnalize::CDlgMultiAnalize() : CDialog(&kMultiAnalizeTemplate) {}

BOOL CDlgMultiAnalize::OnInitDialog() {
    if (!caption.empty()) SetWindowText(caption);
    Item<CSpinButtonCtrl>(1197).SetRange32(1, 60);
    Item<CSpinButtonCtrl>(1145).SetRange32(0, 60);
    return CDialog::OnInitDialog();
}

void CDlgMultiAnalize::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_DEPTH, depth);
    DDV_MinMaxInt(pDX, depth, 1, 60);
    if (pDX->m_bFailed) return;
    DDX_Text(pDX, IDC_EXACT_FROM, exactFrom);
    DDV_MinMaxInt(pDX, exactFrom, 0, 60);
}

} // namespace gameplay
