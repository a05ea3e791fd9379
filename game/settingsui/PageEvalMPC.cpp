/*
 * Runs the property page that edits the search pruning table of one profile slot. The target combo
 * picks an MpcEntry, which holds stage ranges, a prediction depth for each range and a precision
 * for each stage. Entry and Range turn the two combo selections into checked indices, and Refresh
 * rebuilds the rest of the page from the table after each edit. Edits go straight into the live
 * profile. changeLevel tells the owner what happened: 1 for ranges, depths or defaults, 2 when
 * only precisions were edited.
 */
#include "game/settingsui/PageEvalMPC.h"

#include <algorithm>
#include <string>

#include "game/settingsui/DlgAccuracy.h"
#include "game/settingsui/DlgStageRange.h"
#include "game/settingsui/MpcRanges.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "shared/engine/EvalProfile.h"

using namespace ui;

namespace settingsui {

namespace {

constexpr std::u16string_view kMpcRangeGroup = u"適用局面(&S)";
constexpr std::u16string_view kAddText = u"追加(&A)";
constexpr std::u16string_view kChangeText = u"変更(&E)";
constexpr std::u16string_view kSplitText = u"分割(&V)";
constexpr std::u16string_view kPrecisionLabel = u"探索枝狩りの規定精度(&P)";
constexpr std::u16string_view kSetPrecisionText = u"設定(&Q)";
constexpr std::u16string_view kBulkText = u"規定精度の一括入力(&I)";
// Bounds both the spin button and the check in DoDataExchange, so the two cannot drift apart.
constexpr int kMaxDepth = 16;

// clang-format off
const DialogTemplate kPageEvalMPCTemplate{CPageEvalMPC::IDD,
                               u"探索枝狩り",
                               310,
                               206,
                               9,
                               {
                                   {Ctl::Static, -1, u"対象(&T)", 7, 10, 36, 9},
                                   {Ctl::DropList, CPageEvalMPC::IDC_TARGET, u"", 45, 8, 120, 13},
                                   {Ctl::Group, CPageEvalMPC::IDC_RANGE_GROUP, kMpcRangeGroup, 7, 30, 145, 82},
                                   {Ctl::DropList, CPageEvalMPC::IDC_RANGE, u"", 14, 44, 131, 13},
                                   {Ctl::Button, CPageEvalMPC::IDC_ADD, kAddText, 14, 64, 63, 14},
                                   {Ctl::Button, CPageEvalMPC::IDC_DELETE, u"削除(&D)", 82, 64, 63, 14},
                                   {Ctl::Button, CPageEvalMPC::IDC_CHANGE, kChangeText, 14, 84, 63, 14},
                                   {Ctl::Button, CPageEvalMPC::IDC_SPLIT, kSplitText, 82, 84, 63, 14},
                                   {Ctl::Group, -1, u"設定", 158, 30, 145, 82},
                                   {Ctl::Static, -1, u"予測値算出用の先読み(&H)", 165, 43, 130, 9},
                                   {Ctl::Edit, CPageEvalMPC::IDC_DEPTH, u"", 165, 55, 30, 12, kNumber},
                                   {Ctl::Spin, CPageEvalMPC::IDC_DEPTH_SPIN, u"", 195, 55, 9, 12, kNone,
                                    CPageEvalMPC::IDC_DEPTH},
                                   {Ctl::Static, -1, u"手", 207, 57, 12, 9},
                                   {Ctl::Button, CPageEvalMPC::IDC_UPDATE, u"更新(&U)", 240, 54, 56, 14},
                                   {Ctl::Static, CPageEvalMPC::IDC_PRECISION_LABEL, kPrecisionLabel, 165, 76, 130, 9},
                                   {Ctl::Static, CPageEvalMPC::IDC_PRECISION, u"", 165, 91, 70, 9},
                                   {Ctl::Button, CPageEvalMPC::IDC_SET_PRECISION, kSetPrecisionText, 240, 88, 56, 14},
                                   {Ctl::Button, CPageEvalMPC::IDC_BULK, kBulkText, 7, 186, 100, 14},
                                   {Ctl::Button, CPageEvalMPC::IDC_DEFAULTS, u"デフォルトに戻す(&Z)", 203, 186, 100, 14},
                               }};
// clang-format on

std::u16string MpcNumber(int v) {
    std::u16string out;
    for (char c : std::to_string(v)) out += char16_t(c);
    return out;
}

// Labels an entry by search depth, which is the index plus 1: entry 5 reads as depth 6. Entry 0 is
// the exception and stands for the search to the end of the game, so no label names depth 1. The
// last entry also covers all greater depths.
std::u16string TargetText(int entry) {
    if (entry == 0) return u"先読みの深さ 読切";
    if (entry == kMpcEntries - 1) return u"先読みの深さ " + MpcNumber(entry + 1) + u" 以上";
    return u"先読みの深さ " + MpcNumber(entry + 1);
}

std::u16string MpcWithoutMnemonic(std::u16string_view label) {
    return std::u16string(label.substr(0, label.find(u'(')));
}

// Structural edits make 1; a precision edit makes 2 only over nothing else, so a
// structural change still has the owner reset the prediction errors.
void MarkPrecisionChange(int& level) {
    // Level 1 stays 1 here, while the structural handlers assign 1 outright. So a precision edit
    // followed by a range edit ends at 1, and so does the reverse order.
    if (level == 0) level = 2;
}

} // namespace

CPageEvalMPC::CPageEvalMPC(int profileSlot)
    : CPropertyPage(&kPageEvalMPCTemplate), slot_(profileSlot), divide_(this), accuracy_(this) {}

BOOL CPageEvalMPC::OnInitDialog() {
    if (GetSheet() && GetSheet()->Widget()) SetDarkTitleBar(GetSheet());
    CPropertyPage::OnInitDialog();
    Item<CSpinButtonCtrl>(IDC_DEPTH_SPIN).SetRange32(1, kMaxDepth);
    auto& target = Item<CComboBox>(IDC_TARGET);
    target.ResetContent();
    // The entries are fixed in number, so their labels are filled in once here and only the
    // selection changes later.
    for (int j = 0; j < kMpcEntries; ++j) target.AddString(TargetText(j));
    target.SetCurSel(0);
    Refresh(0);
    return TRUE;
}

// Reads the depth box into depth_ and then checks it. A text that is no number or lies outside 1
// to kMaxDepth makes UpdateData(true) fail, which OnUpdateDepth relies on.
void CPageEvalMPC::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_DEPTH, depth_);
    DDV_MinMaxInt(pDX, depth_, 1, kMaxDepth);
}

bool CPageEvalMPC::OnCommand(int id, int code) {
    if (code == CBN_SELCHANGE && id == IDC_TARGET) {
        Refresh(0);
        return true;
    }
    // Depth and precision belong to the chosen range, so picking another one needs a refresh. That
    // reloads the depth box from the table, and a depth typed without pressing the update button
    // is dropped.
    if (code == CBN_SELCHANGE && id == IDC_RANGE) {
        Refresh(Range());
        return true;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_ADD: OnAdd(); return true;
        case IDC_DELETE: OnDelete(); return true;
        case IDC_CHANGE: OnChange(); return true;
        case IDC_SPLIT: OnSplit(); return true;
        case IDC_UPDATE: OnUpdateDepth(); return true;
        case IDC_SET_PRECISION: OnSetPrecision(); return true;
        case IDC_BULK: OnBulk(); return true;
        case IDC_DEFAULTS: OnDefaults(); return true;
        default: break;
        }
    }
    return CPropertyPage::OnCommand(id, code);
}

// With nothing selected GetCurSel is negative and the clamp gives entry 0. The result can
// therefore index the mpc table without a further test.
int CPageEvalMPC::Entry() const { return std::clamp(Item<CComboBox>(IDC_TARGET).GetCurSel(), 0, kMpcEntries - 1); }

// Depends on Entry, since the count it checks against is that of the chosen entry. Callers must
// handle -1, which stands for no usable range.
int CPageEvalMPC::Range() const {
    const int sel = Item<CComboBox>(IDC_RANGE).GetCurSel();
    return sel >= 0 && sel < g_EvalProfiles[slot_].mpc[Entry()].rangeCount ? sel : -1;
}

// Rebuilds the range list of the current entry and selects the wanted range, or the first if there
// is no such index. Range() is read only after SetCurSel, as it looks at the combo and would
// otherwise miss the new selection.
void CPageEvalMPC::Refresh(int wanted) {
    MpcEntry& e = g_EvalProfiles[slot_].mpc[Entry()];
    auto& combo = Item<CComboBox>(IDC_RANGE);
    combo.ResetContent();
    for (int k = 0; k < e.rangeCount; ++k) combo.AddString(StageRangeText(e.from[k], e.to[k]));
    const bool any = e.rangeCount > 0;
    if (any) combo.SetCurSel(wanted >= 0 && wanted < e.rangeCount ? wanted : 0);
    for (int id :
         {IDC_RANGE, IDC_DELETE, IDC_CHANGE, IDC_SPLIT, IDC_DEPTH, IDC_DEPTH_SPIN, IDC_UPDATE, IDC_SET_PRECISION})
        EnableItem(id, any);
    EnableItem(IDC_ADD, UncoveredMoves(MpcStageList(e)) > 0);
    const int k = Range();
    if (k < 0) {
        SetDlgItemText(IDC_PRECISION, u"");
        return;
    }
    // depth_ and the box are set together, so a later UpdateData starts from the value stored for
    // this range.
    depth_ = e.predictionDepth[k];
    SetDlgItemInt(IDC_DEPTH, depth_);
    SetDlgItemText(IDC_PRECISION, PrecisionText(PrecisionSpan(e, e.from[k], e.to[k])));
}

void CPageEvalMPC::OnAdd() {
    MpcEntry& e = g_EvalProfiles[slot_].mpc[Entry()];
    const auto gap = FirstGap(MpcStageList(e));
    if (gap.first < 0) return;
    CDlgArea dlg(this);
    dlg.title = StageDialogTitle(kAddText, kMpcRangeGroup);
    dlg.start = gap.first + 1;
    dlg.end = gap.second + 1;
    dlg.coverage = CoverageMap(MpcStageList(e));
    if (dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    // Adding, deleting and splitting take the whole entry and not just its StageList, because
    // predictionDepth has one element per range and must stay in line with from and to.
    Refresh(AddMpcRange(e, dlg.start - 1, dlg.end - 1));
}

void CPageEvalMPC::OnDelete() {
    const int k = Range();
    if (k < 0) return;
    changeLevel = 1;
    DeleteMpcRange(g_EvalProfiles[slot_].mpc[Entry()], k);
    Refresh(k);
}

void CPageEvalMPC::OnChange() {
    const int k = Range();
    if (k < 0) return;
    MpcEntry& e = g_EvalProfiles[slot_].mpc[Entry()];
    CDlgArea dlg(this);
    dlg.title = StageDialogTitle(kChangeText, kMpcRangeGroup);
    dlg.start = e.from[k] + 1;
    dlg.end = e.to[k] + 1;
    dlg.coverage = CoverageMap(MpcStageList(e), k);
    if (dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    // Here the plain StageList edit is enough: the range stays number k, and its prediction depth
    // with it.
    ChangeStageRange(MpcStageList(e), k, dlg.start - 1, dlg.end - 1);
    Refresh(k);
}

void CPageEvalMPC::OnSplit() {
    const int k = Range();
    if (k < 0) return;
    MpcEntry& e = g_EvalProfiles[slot_].mpc[Entry()];
    CDlgDivide& dlg = divide_;
    dlg.title = StageDialogTitle(kSplitText, kMpcRangeGroup);
    // The length in moves, both ends included: 12 to 19 gives 8. A result of 0 or less returns
    // without opening the dialog.
    dlg.largest = e.to[k] - e.from[k] + 1;
    if (dlg.largest <= 0 || dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    Refresh(SplitMpcRange(e, k, dlg.moves));
}

void CPageEvalMPC::OnUpdateDepth() {
    const int k = Range();
    // When the typed depth is rejected, the method returns before touching the table or
    // changeLevel.
    if (k < 0 || !UpdateData(true)) return;
    changeLevel = 1;
    g_EvalProfiles[slot_].mpc[Entry()].predictionDepth[k] = depth_;
    Refresh(k);
}

void CPageEvalMPC::OnSetPrecision() {
    const int k = Range();
    if (k < 0) return;
    MpcEntry& e = g_EvalProfiles[slot_].mpc[Entry()];
    CDlgAccuracy& dlg = accuracy_;
    dlg.title = MpcWithoutMnemonic(kSetPrecisionText) + u" - " + MpcWithoutMnemonic(kPrecisionLabel);
    // Precision is stored per stage, so the range's ends are used as indices into values and
    // precision. The clamps keep them inside the arrays, and last never falls below first, so at
    // least one stage is offered.
    dlg.first = std::clamp(e.from[k], 0, kMaxStages - 1);
    dlg.last = std::clamp(e.to[k], dlg.first, kMaxStages - 1);
    // Outside the span nothing is shown or read; no value of an earlier opening stays.
    dlg.values.fill(-1);
    for (int m = dlg.first; m <= dlg.last; ++m) dlg.values[size_t(m)] = e.precision[m];
    if (dlg.DoModal() != IDOK) return;
    MarkPrecisionChange(changeLevel);
    // A negative value means that the stage was left without an entry, and its stored precision is
    // kept.
    for (int m = dlg.first; m <= dlg.last; ++m)
        if (dlg.values[size_t(m)] >= 0) e.precision[m] = std::int16_t(dlg.values[size_t(m)]);
    Refresh(k);
}

// Shares the dialog object with OnSetPrecision, so the span and all values must be set again
// before it opens.
void CPageEvalMPC::OnBulk() {
    CDlgAccuracy& dlg = accuracy_;
    dlg.title = MpcWithoutMnemonic(kBulkText);
    dlg.first = 0;
    dlg.last = kMaxStages - 1;
    // Starting at -1 throughout makes the input selective. If only index 30 comes back as 5,
    // precision[30] becomes 5 in each entry of the slot and the other stages keep their values.
    dlg.values.fill(-1);
    if (dlg.DoModal() != IDOK) return;
    MarkPrecisionChange(changeLevel);
    for (MpcEntry& e : g_EvalProfiles[slot_].mpc)
        for (int m = 0; m < kMaxStages; ++m)
            if (dlg.values[size_t(m)] >= 0) e.precision[m] = std::int16_t(dlg.values[size_t(m)]);
    // Ranges are untouched, so the current one stays selected and only its precision text needs
    // renewing.
    Refresh(Range());
}

void CPageEvalMPC::OnDefaults() {
    CMyMessageBox box;
    if (box.Show(u"", this, MsgIcon::Warning, u"設定をデフォルト状態に戻します。現在の設定は破棄されます。",
                 MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    changeLevel = 1;
    ResetMpcTable(slot_);
    // The target must go back to 0 before Refresh, which finds the entry to show through this
    // combo.
    Item<CComboBox>(IDC_TARGET).SetCurSel(0);
    Refresh(0);
}

} // namespace settingsui
