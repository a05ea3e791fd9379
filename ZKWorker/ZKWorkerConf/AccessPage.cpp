/*
 * Edits an allow list and a deny list of access rules kept in app_.settings.lists, showing one of
 * them in a list view. A row carries the index of its rule as item data, and the handlers go from
 * the selected row through that index to the rule, because sorting reorders the rows and leaves
 * the vectors alone. Add, change and delete alter the shown vector at once, refill the view and
 * mark the page modified; nothing here writes a file.
 */
#include "ZKWorker/ZKWorkerConf/AccessPage.h"

#include <algorithm>

#include "ZKWorker/ZKWorkerConf/ConfText.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/StringTable.h"

using namespace ui;

CAccessPage::CAccessPage(const DialogTemplate* dialogTemplate, CZKWorkerConfApp& app, int allowList, int denyList,
                         std::vector<int> types, Texts texts)
    : CSettingsPage(dialogTemplate, app), allowList_(allowList), denyList_(denyList), types_(std::move(types)),
      texts_(texts) {}

// The block fills y 66 to 214 of the page (the group box starts at 84 and is 130 high), so a
// page's own controls have to end above 66.
std::vector<ControlDef> CAccessPage::WithAccessListControls(std::vector<ControlDef> own) {
    own.insert(own.end(),
               {
                   {Ctl::Check, IDC_USELIST, u"アクセス許可/禁止リストによる制限を行う(&U)", 14, 66, 222, 10},
                   {Ctl::Group, -1, u"アクセス許可/禁止リスト(&L)", 7, 84, 236, 130},
                   {Ctl::Radio, IDC_ALLOW, u"許可リスト(&A)", 14, 97, 80, 10, kGroupStart},
                   {Ctl::Radio, IDC_DENY, u"禁止リスト(&F)", 98, 97, 80, 10},
                   {Ctl::ListView, IDC_LIST, u"", 14, 111, 168, 96, kSingleSel},
                   {Ctl::Button, IDC_ADD, u"追加(&I)", 186, 111, 50, 15},
                   {Ctl::Button, IDC_CHANGE, u"変更(&M)", 186, 130, 50, 15},
                   {Ctl::Button, IDC_DELETE, u"削除(&D)", 186, 149, 50, 15},
               });
    return own;
}

BOOL CAccessPage::OnInitDialog() {
    SetDarkTitleBar(GetSheet());
    LoadFields();
    UpdateData(false);
    // Must agree with the allow button checked below. The direction starts at -1 because
    // OnColumnClick flips it before it sorts.
    shown_ = 0;
    sortDirection_ = -1;
    CheckRadioButton(IDC_ALLOW, IDC_DENY, IDC_ALLOW);
    entry_.availableTypes = types_;
    entry_.SetParentWnd(this);
    auto& list = Item<CListCtrl>(IDC_LIST);
    // The type column gets 70 of 425 parts: a client width of 850 gives scale 2 and 140 pixels.
    // While the client width is 0, that of 250 dialog units is used.
    const double scale = GetClientRect().Width() > 0 ? GetClientRect().Width() / 425.0 : DluX(250) / 425.0;
    list.InsertColumn(0, LoadStringField(texts_.columns, 0), int(70 * scale));
    list.InsertColumn(1, LoadStringField(texts_.columns, 1), int(70 * scale));
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    FillAccessList();
    SetPageModified(false);
    return TRUE;
}

LRESULT CAccessPage::OnSize(WPARAM, LPARAM lp) {
    const int width = LoWord(uintptr_t(lp));
    if (width <= 0 || !GetDlgItem(IDC_LIST)) return 0;
    auto& list = Item<CListCtrl>(IDC_LIST);
    list.SetColumnWidth(0, int(70 * (width / 425.0)));
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    return 0;
}

void CAccessPage::FillAccessList() {
    auto& list = Item<CListCtrl>(IDC_LIST);
    int sel = list.GetNextSelected();
    // The rule index is remembered, not the row, which differs in a sorted view. The refill puts
    // rule i in row i, so the index then serves as the row. After rule 2 is deleted the former
    // rule 3 gets selected; after the last one is deleted the index is out of range and nothing
    // is.
    intptr_t remembered = sel >= 0 ? list.GetItemData(sel) : -1;
    // The refill changes the selection several times; the controls are updated
    // (and the fields taken) once, at its end.
    refilling_ = true;
    list.DeleteAllItems();
    const std::vector<AccessRule>& rules = Shown();
    for (size_t i = 0; i < rules.size(); ++i) {
        int item = list.InsertItem(int(i), GetAccessRuleTypeName(rules[i].type));
        list.SetItemData(item, intptr_t(i));
        list.SetItemText(item, 1, FieldText(rules[i].parameter, 64));
    }
    if (remembered >= 0 && size_t(remembered) < rules.size()) {
        list.SetItemSelected(int(remembered), true);
        list.SetItemFocused(int(remembered));
    }
    refilling_ = false;
    UpdateControls();
}

// The radio buttons are left alone, so both lists can be viewed while the restriction is off.
void CAccessPage::UpdateControls() {
    const bool use = IsDlgButtonChecked(IDC_USELIST) != 0;
    const bool selected = Item<CListCtrl>(IDC_LIST).GetNextSelected() >= 0;
    EnableItem(IDC_LIST, use);
    EnableItem(IDC_ADD, use && Shown().size() < size_t(kMaxAccessListEntries));
    EnableItem(IDC_CHANGE, use && selected);
    EnableItem(IDC_DELETE, use && selected);
}

void CAccessPage::OnCheckClick() {
    SetPageModified(true);
    UpdateControls();
}

// Switching lists changes the view alone, so the page is not marked modified.
void CAccessPage::OnRadio() {
    shown_ = IsDlgButtonChecked(IDC_DENY) ? 1 : 0;
    FillAccessList();
}

// The field is cleared first so that no tail of a longer old text stays; copying at most 63 units
// leaves a terminating zero in the 64-unit field.
static void SetRule(AccessRule& rule, int type, const std::u16string& parameter) {
    rule.type = type;
    std::fill(std::begin(rule.parameter), std::end(rule.parameter), u'\0');
    std::copy_n(parameter.begin(), std::min<size_t>(parameter.size(), 63), rule.parameter);
}

void CAccessPage::AddAccessRule(int type, const std::u16string& parameter) {
    if (Shown().size() >= size_t(kMaxAccessListEntries)) return;
    AccessRule rule;
    SetRule(rule, type, parameter);
    Shown().push_back(rule);
    // Needed when the length of a list changes; ChangeAccessRule keeps the length and does
    // without.
    app_.settings.SyncCounts();
}

void CAccessPage::ChangeAccessRule(int index, int type, const std::u16string& parameter) {
    if (index >= 0 && size_t(index) < Shown().size()) SetRule(Shown()[size_t(index)], type, parameter);
}

void CAccessPage::DeleteAccessRule(int index) {
    if (index < 0 || size_t(index) >= Shown().size()) return;
    Shown().erase(Shown().begin() + index);
    app_.settings.SyncCounts();
}

void CAccessPage::OnAdd() {
    entry_.title = LoadText(shown_ == 0 ? texts_.addAllow : texts_.addDeny);
    entry_.prompt = LoadText(texts_.addPrompt);
    // OnChange uses the same dialog object, so its last type and text would otherwise carry over.
    entry_.selectedType = 0;
    entry_.parameter.clear();
    if (entry_.DoModal() != IDOK) return;
    AddAccessRule(entry_.selectedType, entry_.parameter);
    FillAccessList();
    SetPageModified(true);
}

void CAccessPage::OnChange() {
    auto& list = Item<CListCtrl>(IDC_LIST);
    int sel = list.GetNextSelected();
    if (sel < 0) return;
    int index = int(list.GetItemData(sel));
    // A negative index turns into a huge size_t, so this one comparison covers both ends.
    if (size_t(index) >= Shown().size()) return;
    const AccessRule& rule = Shown()[size_t(index)];
    entry_.title = LoadText(shown_ == 0 ? texts_.changeAllow : texts_.changeDeny);
    entry_.prompt = LoadText(texts_.changePrompt);
    entry_.selectedType = rule.type;
    entry_.parameter = FieldText(rule.parameter, 64);
    if (entry_.DoModal() != IDOK) return;
    ChangeAccessRule(index, entry_.selectedType, entry_.parameter);
    FillAccessList();
    SetPageModified(true);
}

void CAccessPage::OnDelete() {
    auto& list = Item<CListCtrl>(IDC_LIST);
    int sel = list.GetNextSelected();
    if (sel < 0) return;
    DeleteAccessRule(int(list.GetItemData(sel)));
    FillAccessList();
    SetPageModified(true);
}

void CAccessPage::OnListChanged(NmHdr&) {
    if (!refilling_) UpdateControls();
}

int CAccessPage::CompareAccessRules(intptr_t index1, intptr_t index2) const {
    const std::vector<AccessRule>& rules = app_.settings.lists[size_t(shown_ == 0 ? allowList_ : denyList_)];
    if (index1 < 0 || index2 < 0 || size_t(index1) >= rules.size() || size_t(index2) >= rules.size()) return 0;
    const AccessRule& a = rules[size_t(index1)];
    const AccessRule& b = rules[size_t(index2)];
    int r = 0;
    if (sortColumn_ == 0)
        r = a.type < b.type ? -1 : a.type > b.type ? 1 : 0;
    else if (sortColumn_ == 1)
        r = CompareUnits(FieldText(a.parameter, 64), FieldText(b.parameter, 64));
    return sortDirection_ < 0 ? -r : r;
}

// The direction flips at each click, whichever column is hit: the first click sorts ascending, the
// second descending. The order lasts until the next FillAccessList.
void CAccessPage::OnColumnClick(NmHdr& nm) {
    sortColumn_ = nm.column;
    sortDirection_ = -sortDirection_;
    Item<CListCtrl>(IDC_LIST).SortItems([this](intptr_t a, intptr_t b) { return CompareAccessRules(a, b); });
}
