/*
 * Runs a property page with four identical blocks, one per built-in feature function of a profile
 * slot. Each block has a range combo and four buttons, and one row number ties together its
 * control ids, its texts and its row in the profile's feature table. OnCommand finds the row from
 * the clicked button and hands it to the matching handler. The handler edits the live table
 * through a StageList of pointers, sets changeLevel and calls Refresh for that row. Table rows are
 * counted from 0, while the dialogs show moves counted from 1.
 */
#include "game/settingsui/PageEvalFunc.h"

#include "game/settingsui/DlgStageRange.h"
#include "game/settingsui/StageRanges.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "shared/engine/EvalProfile.h"

using namespace ui;

namespace settingsui {

// The columns follow RowIds: group, combo, add, remove, change, split. The ids have no regular
// step between rows, so code must look them up here and not calculate them.
const CPageEvalFunc::RowIds CPageEvalFunc::kRows[4] = {
    {1924, 2254, 2113, 2114, 2117, 2115},
    {1923, 2112, 2119, 2120, 2122, 2121},
    {1925, 2116, 2123, 2124, 2125, 2126},
    {1926, 2118, 2255, 2256, 2257, 2258},
};

namespace {

const char16_t* const kGroupTexts[4] = {u"石数の適用局面(&1)", u"着手数の適用局面(&2)", u"潜在的着手数の適用局面(&3)",
                                        u"パリティーの適用局面(&4)"};
// The column order is add, delete, change, split. It must match the buttons array in FuncTemplate,
// and the handlers take columns 0, 2 and 3 for their dialog titles.
const char16_t* const kButtonTexts[4][4] = {{u"追加(&A)", u"削除(&B)", u"変更(&C)", u"分割(&D)"},
                                            {u"追加(&E)", u"削除(&F)", u"変更(&G)", u"分割(&H)"},
                                            {u"追加(&I)", u"削除(&J)", u"変更(&K)", u"分割(&L)"},
                                            {u"追加(&M)", u"削除(&N)", u"変更(&O)", u"分割(&P)"}};

// Lays the blocks out two by two, and the buttons two by two within each block. Row 3 starts at x
// 158, y 98, so its split button (b = 3) lands at x 158 + 7 + 68 = 233 and y 98 + 34 + 20 = 152.
DialogTemplate FuncTemplate() {
    std::vector<ControlDef> c;
    for (int r = 0; r < 4; ++r) {
        const int x = r % 2 ? 158 : 7, y = r / 2 ? 98 : 8;
        const CPageEvalFunc::RowIds& ids = CPageEvalFunc::kRows[r];
        c.push_back({Ctl::Group, ids.group, kGroupTexts[r], x, y, 145, 82});
        c.push_back({Ctl::DropList, ids.combo, u"", x + 7, y + 14, 131, 13});
        const int buttons[4] = {ids.add, ids.remove, ids.change, ids.split};
        for (int b = 0; b < 4; ++b)
            c.push_back(
                {Ctl::Button, buttons[b], kButtonTexts[r][b], x + 7 + (b % 2) * 68, y + 34 + (b / 2) * 20, 63, 14});
    }
    c.push_back({Ctl::Button, CPageEvalFunc::IDC_DEFAULTS, u"デフォルトに戻す(&Z)", 203, 186, 100, 14});
    return DialogTemplate(CPageEvalFunc::IDD, u"内蔵関数", 310, 206, 9, c);
}

// Built at program start from kRows and the text tables. Those hold only constants, so they are
// ready before this call runs.
const DialogTemplate kPageEvalFuncTemplate = FuncTemplate();

// Row 0 to 3 indexes the feature table directly, with no offset. The pointers lead into the live
// profile, so edits through the list take effect there at once.
StageList ListOf(int slot, int row) {
    FeatureFunctionDef& f = g_EvalProfiles[slot].features[row];
    return StageList{&f.stageCount, f.stageFrom, f.stageTo, f.weight};
}

} // namespace

// The slot is fixed for the page's life and indexes g_EvalProfiles unchecked, so the caller must
// pass an existing one.
CPageEvalFunc::CPageEvalFunc(int profileSlot)
    : CPropertyPage(&kPageEvalFuncTemplate), slot_(profileSlot), divide_(this) {}

BOOL CPageEvalFunc::OnInitDialog() {
    if (GetSheet() && GetSheet()->Widget()) SetDarkTitleBar(GetSheet());
    CPropertyPage::OnInitDialog();
    for (int r = 0; r < 4; ++r) Refresh(r, 0);
    return TRUE;
}

bool CPageEvalFunc::OnCommand(int id, int code) {
    if (code == BN_CLICKED) {
        if (id == IDC_DEFAULTS) {
            OnDefaults();
            return true;
        }
        // A row that matches none of the four buttons takes the continue; a match runs its handler
        // and returns. Ids that belong to no row leave the loop and go to the base class.
        for (int r = 0; r < 4; ++r) {
            const RowIds& ids = kRows[r];
            if (id == ids.add)
                OnAdd(r);
            else if (id == ids.remove)
                OnDelete(r);
            else if (id == ids.change)
                OnChange(r);
            else if (id == ids.split)
                OnSplit(r);
            else
                continue;
            return true;
        }
    }
    return CPropertyPage::OnCommand(id, code);
}

// Refills one block from the table. The wanted index is only a wish: if two ranges remain and 2 is
// asked for, the first is selected. Adding depends on uncovered moves, the other three buttons on
// there being a range at all.
void CPageEvalFunc::Refresh(int row, int wanted) {
    const RowIds& ids = kRows[row];
    const StageList list = ListOf(slot_, row);
    auto& combo = Item<CComboBox>(ids.combo);
    combo.ResetContent();
    const bool any = *list.count > 0;
    for (int k = 0; k < *list.count; ++k) combo.AddString(StageRangeText(list.from[k], list.to[k]));
    if (any) combo.SetCurSel(wanted >= 0 && wanted < *list.count ? wanted : 0);
    combo.EnableWindow(any);
    EnableItem(ids.add, UncoveredMoves(list) > 0);
    for (int id : {ids.remove, ids.change, ids.split}) EnableItem(id, any);
}

void CPageEvalFunc::OnAdd(int row) {
    const StageList list = ListOf(slot_, row);
    const auto gap = FirstGap(list);
    if (gap.first < 0) return;
    CDlgArea dlg(this);
    dlg.title = StageDialogTitle(kButtonTexts[row][0], kGroupTexts[row]);
    // The first gap is the suggested range, shifted by 1 for display: 0 to 9 appears as 1 to 10.
    // The shift is undone when the result is stored.
    dlg.start = gap.first + 1;
    dlg.end = gap.second + 1;
    dlg.coverage = CoverageMap(list);
    if (dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    Refresh(row, AddStageRange(list, dlg.start - 1, dlg.end - 1));
}

void CPageEvalFunc::OnDelete(int row) {
    const int sel = Item<CComboBox>(kRows[row].combo).GetCurSel();
    if (sel < 0) return;
    changeLevel = 1;
    DeleteStageRange(ListOf(slot_, row), sel);
    Refresh(row, sel);
}

void CPageEvalFunc::OnChange(int row) {
    const int sel = Item<CComboBox>(kRows[row].combo).GetCurSel();
    const StageList list = ListOf(slot_, row);
    // The count is checked as well as the selection, because sel indexes the from and to arrays
    // directly below.
    if (sel < 0 || sel >= *list.count) return;
    CDlgArea dlg(this);
    dlg.title = StageDialogTitle(kButtonTexts[row][2], kGroupTexts[row]);
    dlg.start = list.from[sel] + 1;
    dlg.end = list.to[sel] + 1;
    dlg.coverage = CoverageMap(list, sel);
    if (dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    // list still points at the live arrays after the dialog closes, so no new lookup is needed
    // before the edit.
    ChangeStageRange(list, sel, dlg.start - 1, dlg.end - 1);
    Refresh(row, sel);
}

void CPageEvalFunc::OnSplit(int row) {
    const int sel = Item<CComboBox>(kRows[row].combo).GetCurSel();
    const StageList list = ListOf(slot_, row);
    if (sel < 0 || sel >= *list.count) return;
    CDlgDivide& dlg = divide_;
    dlg.title = StageDialogTitle(kButtonTexts[row][3], kGroupTexts[row]);
    // Counts both ends, so 5 to 5 is one move. An empty or reversed span returns before the dialog
    // opens.
    dlg.largest = list.to[sel] - list.from[sel] + 1;
    if (dlg.largest <= 0 || dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    Refresh(row, SplitStageRange(list, sel, dlg.moves));
}

void CPageEvalFunc::OnDefaults() {
    CMyMessageBox box;
    if (box.Show(u"", this, MsgIcon::Warning, u"設定をデフォルト状態に戻します。現在の設定は破棄されます。",
                 MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    changeLevel = 1;
    // The reset can change all four blocks, so each is refilled with its first range selected.
    ResetFeatureFunctions(slot_);
    for (int r = 0; r < 4; ++r) Refresh(r, 0);
}

} // namespace settingsui
