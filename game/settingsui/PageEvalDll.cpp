/*
 * Runs the property page that manages loaded evaluation modules and the stage ranges of their
 * functions. A target index picks a module function, and Row turns it into a row of the live
 * profile, past the built-in rows. ListOf wraps that row's arrays in a StageList of pointers, so
 * the edit helpers write straight into the profile and nothing here can roll an edit back.
 * Handlers follow one pattern: read the selection, ask the user, set changeLevel, edit the table,
 * then refill the controls from it. Both combos are filled in table order, which is why a combo
 * index can serve as a table index.
 */
#include "game/settingsui/PageEvalDll.h"

#include <string>
#include <vector>

#include "game/settingsui/DlgStageRange.h"
#include "game/settingsui/ModuleTrial.h"
#include "game/settingsui/StageRanges.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "shared/engine/EvalModule.h"
#include "shared/engine/EvalProfile.h"

using namespace ui;

namespace settingsui {

namespace {

constexpr int kSlot = 0; // modules are added to the live profile only
// These labels serve twice, as control texts in the template and as the raw material of dialog
// titles, so rewording one changes both places.
constexpr std::u16string_view kRangeGroup = u"適用局面(&S)";
constexpr std::u16string_view kAddRange = u"追加(&N)";
constexpr std::u16string_view kChangeRange = u"変更(&E)";
constexpr std::u16string_view kSplitRange = u"分割(&D)";
constexpr std::u16string_view kAddModule = u"追加(&A)";
constexpr std::u16string_view kDeleteModule = u"削除(&K)";
constexpr std::u16string_view kCaption = u"外部関数";
// Modules on this system are shared objects, so the third filter lists those.
constexpr std::u16string_view kFilter =
    u"VBScript (*.vbs)|*.vbs|JScript (*.js)|*.js|ダイナミックリンクライブラリ (*.so)|*.so||";

// clang-format off
const DialogTemplate kPageEvalDllTemplate{CPageEvalDll::IDD,
                               kCaption,
                               310,
                               206,
                               9,
                               {
                                   {Ctl::Static, -1, u"対象(&T)", 7, 10, 36, 9},
                                   {Ctl::DropList, CPageEvalDll::IDC_TARGET, u"", 45, 8, 120, 13},
                                   {Ctl::Button, CPageEvalDll::IDC_ADD_MODULE, kAddModule, 175, 7, 60, 14},
                                   {Ctl::Button, CPageEvalDll::IDC_DELETE_MODULE, kDeleteModule, 240, 7, 60, 14},
                                   {Ctl::Group, -1, u"情報", 7, 30, 296, 52},
                                   {Ctl::Static, -1, u"モジュールタイプ", 14, 43, 70, 9},
                                   {Ctl::Static, CPageEvalDll::IDC_KIND, u"", 90, 43, 200, 9},
                                   {Ctl::Static, -1, u"モジュール番号", 14, 56, 70, 9},
                                   {Ctl::Static, CPageEvalDll::IDC_MODULE, u"", 90, 56, 60, 9},
                                   {Ctl::Static, -1, u"関数番号", 14, 69, 70, 9},
                                   {Ctl::Static, CPageEvalDll::IDC_FUNCTION, u"", 90, 69, 60, 9},
                                   {Ctl::Group, CPageEvalDll::IDC_RANGE_GROUP, kRangeGroup, 7, 90, 145, 82},
                                   {Ctl::DropList, CPageEvalDll::IDC_RANGE, u"", 14, 104, 131, 13},
                                   {Ctl::Button, CPageEvalDll::IDC_ADD, kAddRange, 14, 124, 63, 14},
                                   {Ctl::Button, CPageEvalDll::IDC_DELETE, u"削除(&I)", 82, 124, 63, 14},
                                   {Ctl::Button, CPageEvalDll::IDC_CHANGE, kChangeRange, 14, 144, 63, 14},
                                   {Ctl::Button, CPageEvalDll::IDC_SPLIT, kSplitRange, 82, 144, 63, 14},
                               }};
// clang-format on

const char16_t* const kKindTexts[3] = {u"VBスクリプト", u"Jスクリプト", u"ダイナミックリンクライブラリ"};

std::u16string DllNumber(int v) {
    std::u16string out;
    for (char c : std::to_string(v)) out += char16_t(c);
    return out;
}

// Cuts a label at its first half-width parenthesis, so "追加(&A)" gives "追加". A label without one
// comes back whole, because find then returns npos and substr takes everything.
std::u16string DllWithoutMnemonic(std::u16string_view label) {
    return std::u16string(label.substr(0, label.find(u'(')));
}

// Counts the feature rows that come after the built-in ones. The clamp keeps the result at 0 when
// featureCount is smaller than the built-in count, so loops and range checks built on it see an
// empty list.
int ModuleRows() { return std::max(g_EvalProfiles[kSlot].featureCount - kBuiltinFeatureRows, 0); }

// Expects a target index already checked against ModuleRows, because nothing is checked here.
// Target 0 is the first row after the built-in ones. The reference points into the live table, so
// fetch it again after adding or removing modules.
FeatureFunctionDef& Row(int target) { return g_EvalProfiles[kSlot].features[target + kBuiltinFeatureRows]; }

// The StageList carries the address of stageCount, not a copy. A const StageList can therefore
// still be edited through, and *list.count shows the new number right after an edit.
StageList ListOf(int target) {
    FeatureFunctionDef& f = Row(target);
    return StageList{&f.stageCount, f.stageFrom, f.stageTo, f.weight};
}

void Warn(CWnd* owner, std::u16string_view caption, std::u16string_view text) {
    CMyMessageBox box;
    box.Show(caption, owner, MsgIcon::Warning, text, MB_OK);
}

} // namespace

CPageEvalDll::CPageEvalDll() : CPropertyPage(&kPageEvalDllTemplate), divide_(this) {}

// The base class runs before RefillTargets, which needs the page's controls. The title bar belongs
// to the sheet rather than to this page, hence the test that a sheet with a widget exists.
BOOL CPageEvalDll::OnInitDialog() {
    if (GetSheet() && GetSheet()->Widget()) SetDarkTitleBar(GetSheet());
    CPropertyPage::OnInitDialog();
    RefillTargets(0);
    return TRUE;
}

// Only a new target needs a refresh. Picking another range changes no other control, because the
// range handlers read that combo when their button is clicked.
bool CPageEvalDll::OnCommand(int id, int code) {
    if (code == CBN_SELCHANGE && id == IDC_TARGET) {
        RefreshInfo();
        RefreshRanges(0);
        return true;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_ADD_MODULE: OnAddModules(); return true;
        case IDC_DELETE_MODULE: OnDeleteModule(); return true;
        case IDC_ADD: OnAdd(); return true;
        case IDC_DELETE: OnDelete(); return true;
        case IDC_CHANGE: OnChange(); return true;
        case IDC_SPLIT: OnSplit(); return true;
        default: break;
        }
    }
    return CPropertyPage::OnCommand(id, code);
}

// Turns "nothing selected" and an index beyond the module rows both into -1, the one value callers
// have to test before using Row or ListOf.
int CPageEvalDll::Target() const {
    const int sel = Item<CComboBox>(IDC_TARGET).GetCurSel();
    return sel >= 0 && sel < ModuleRows() ? sel : -1;
}

// Rebuilds the target list after modules come or go. An index that no longer exists falls back to
// the first row: with two rows left, wanted 2 selects 0. The two refreshes come last because they
// read the selection made here.
void CPageEvalDll::RefillTargets(int wanted) {
    auto& combo = Item<CComboBox>(IDC_TARGET);
    combo.ResetContent();
    const int rows = ModuleRows();
    for (int t = 0; t < rows; ++t) combo.AddString(Row(t).name);
    if (rows > 0) combo.SetCurSel(wanted >= 0 && wanted < rows ? wanted : 0);
    EnableItem(IDC_TARGET, rows > 0);
    EnableItem(IDC_DELETE_MODULE, rows > 0);
    RefreshInfo();
    RefreshRanges(0);
}

void CPageEvalDll::RefreshInfo() {
    const int t = Target();
    if (t < 0) {
        for (int id : {IDC_KIND, IDC_MODULE, IDC_FUNCTION}) SetDlgItemText(id, u"");
        return;
    }
    const FeatureFunctionDef& f = Row(t);
    // The slot is checked before it indexes the modules array. A function whose slot lies outside
    // it counts as EVALMOD_NONE.
    const int kind = f.moduleSlot >= 0 && f.moduleSlot < kMaxEvalModules
                         ? g_EvalProfiles[kSlot].modules[f.moduleSlot].kind
                         : EVALMOD_NONE;
    SetDlgItemText(IDC_MODULE, DllNumber(f.moduleSlot));
    // kKindTexts starts at kind 1, hence kind - 1. The range test must stay in step with its three
    // entries; other kinds show an empty text.
    SetDlgItemText(IDC_KIND, kind >= EVALMOD_VBSCRIPT && kind <= EVALMOD_DLL ? kKindTexts[kind - 1] : u"");
    SetDlgItemText(IDC_FUNCTION, DllNumber(f.functionNumber));
}

// Shows the ranges of the current target and selects the wanted one, or the first if that index
// does not exist. Without a target all range controls are disabled. A target with no ranges keeps
// only the add button usable, provided some moves are uncovered.
void CPageEvalDll::RefreshRanges(int wanted) {
    auto& combo = Item<CComboBox>(IDC_RANGE);
    combo.ResetContent();
    const int t = Target();
    if (t < 0) {
        for (int id : {IDC_RANGE, IDC_ADD, IDC_DELETE, IDC_CHANGE, IDC_SPLIT}) EnableItem(id, false);
        return;
    }
    const StageList list = ListOf(t);
    for (int k = 0; k < *list.count; ++k) combo.AddString(StageRangeText(list.from[k], list.to[k]));
    const bool any = *list.count > 0;
    if (any) combo.SetCurSel(wanted >= 0 && wanted < *list.count ? wanted : 0);
    for (int id : {IDC_RANGE, IDC_DELETE, IDC_CHANGE, IDC_SPLIT}) EnableItem(id, any);
    EnableItem(IDC_ADD, UncoveredMoves(list) > 0);
}

// ---- modules ----

void CPageEvalDll::OnAddModules() {
    // Several files can be chosen at once, and they all load as the one kind given by the file
    // filter.
    CMyFileDialog dlg(true, u"so", u"", OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kFilter);
    dlg.title = DllWithoutMnemonic(kAddModule) + u" - " + std::u16string(kCaption);
    dlg.initialDir = initialDir;
    if (dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    initialDir = dlg.GetFolder();
    if (setInitialDir) setInitialDir(initialDir);
    std::vector<std::u16string> paths;
    // GetNextPathName moves pos on to the next file, so the loop has no step of its own and ends
    // when pos becomes 0.
    for (uintptr_t pos = dlg.GetStartPosition(); pos != 0;) paths.push_back(dlg.GetNextPathName(pos));

    // The filter index doubles as the module kind, so kFilter must list its entries in the order
    // of the EVALMOD values. An index outside that range is taken as EVALMOD_DLL.
    const int kind =
        dlg.filterIndex >= EVALMOD_VBSCRIPT && dlg.filterIndex <= EVALMOD_DLL ? dlg.filterIndex : EVALMOD_DLL;
    const int rowsBefore = ModuleRows();
    // Each file is tried before it is loaded. The first failure ends the loop with a warning;
    // modules loaded earlier in the same run stay in the profile, and the files after it are not
    // attempted.
    for (const std::u16string& path : paths) {
        const std::u16string failure = TryEvalModule(path, kind);
        if (!failure.empty()) {
            Warn(this, u"", failure);
            break;
        }
        if (LoadEvalModules(path, kind) < 0) {
            Warn(this, u"", u"追加処理中に問題が発生しました");
            break;
        }
    }
    if (ModuleRows() == rowsBefore) return; // nothing was added: the page stays as it was
    // The old rows had indices 0 to rowsBefore - 1, so this selects the first index beyond them.
    // With two rows before, that is index 2.
    RefillTargets(rowsBefore);
}

void CPageEvalDll::OnDeleteModule() {
    const int t = Target();
    if (t < 0) return;
    CMyMessageBox box;
    const std::u16string caption = DllWithoutMnemonic(kDeleteModule) + u" - " + std::u16string(kCaption);
    if (box.Show(caption, this, MsgIcon::Warning,
                 std::u16string(u"「") + Row(t).name + u"」を削除します。同一モジュール内の関数は同時に削除されます。",
                 MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    changeLevel = 1;
    // The call passes the module's slot, not the row, since one module can own several functions
    // and they all go together. The row count may therefore drop by more than one, and
    // RefillTargets copes with t having become too large.
    RemoveFeatureFunction(kSlot, Row(t).moduleSlot);
    RefillTargets(t);
}

// ---- ranges ----

void CPageEvalDll::OnAdd() {
    const int t = Target();
    if (t < 0) return;
    const StageList list = ListOf(t);
    const auto gap = FirstGap(list);
    if (gap.first < 0) return;
    CDlgArea dlg(this);
    dlg.title = StageDialogTitle(kAddRange, kRangeGroup);
    // The tables count moves from 0 and the dialog from 1. A gap of 20 to 29 is offered as 21 to
    // 30, and the same 1 is taken off again when the answer is stored.
    dlg.start = gap.first + 1;
    dlg.end = gap.second + 1;
    dlg.coverage = CoverageMap(list);
    if (dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    RefreshRanges(AddStageRange(list, dlg.start - 1, dlg.end - 1));
}

void CPageEvalDll::OnDelete() {
    const int t = Target();
    const int sel = Item<CComboBox>(IDC_RANGE).GetCurSel();
    if (t < 0 || sel < 0) return;
    changeLevel = 1;
    DeleteStageRange(ListOf(t), sel);
    // Selects whatever range now has the deleted one's index. If the last range of the list was
    // deleted, the selection goes back to the first.
    RefreshRanges(sel);
}

void CPageEvalDll::OnChange() {
    const int t = Target();
    const int sel = Item<CComboBox>(IDC_RANGE).GetCurSel();
    if (t < 0 || sel < 0) return;
    const StageList list = ListOf(t);
    if (sel >= *list.count) return;
    CDlgArea dlg(this);
    dlg.title = StageDialogTitle(kChangeRange, kRangeGroup);
    dlg.start = list.from[sel] + 1;
    dlg.end = list.to[sel] + 1;
    dlg.coverage = CoverageMap(list, sel);
    if (dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    ChangeStageRange(list, sel, dlg.start - 1, dlg.end - 1);
    RefreshRanges(sel);
}

void CPageEvalDll::OnSplit() {
    const int t = Target();
    const int sel = Item<CComboBox>(IDC_RANGE).GetCurSel();
    if (t < 0 || sel < 0) return;
    const StageList list = ListOf(t);
    if (sel >= *list.count) return;
    CDlgDivide& dlg = divide_;
    dlg.title = StageDialogTitle(kSplitRange, kRangeGroup);
    // Both ends belong to the range, hence the + 1: 20 to 29 holds 10 moves. The dialog object
    // outlives the call, so title and largest are set afresh at each opening. A range whose end
    // lies before its start gives 0 or less and opens no dialog.
    dlg.largest = list.to[sel] - list.from[sel] + 1;
    if (dlg.largest <= 0 || dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    RefreshRanges(SplitStageRange(list, sel, dlg.moves));
}

} // namespace settingsui
