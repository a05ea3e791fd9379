/*
 * Gives one percentage to several moves of a span at once. The caller fills the title, the span
 * and the values before opening, and the opening code builds one row for each move of the span,
 * row 0 being its first move. A change of selection updates the count and the set button. That
 * button reads and checks the number, writes it into the values of the selected rows and redraws
 * them.
 */
#include "game/settingsui/DlgAccuracy.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

#include "platform/ui/DarkMode.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/WidthScale.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace settingsui {

namespace {

// clang-format off
const DialogTemplate kAccuracyTemplate{CDlgAccuracy::IDD,
                               u"",
                               228,
                               200,
                               9,
                               {
                                   {Ctl::Static, -1, u"設定対象(&T)", 7, 7, 100, 9},
                                   {Ctl::ListView, CDlgAccuracy::IDC_LIST, u"", 7, 18, 120, 175},
                                   {Ctl::Static, CDlgAccuracy::IDC_COUNT, u"", 135, 18, 86, 9},
                                   {Ctl::Static, -1, u"設定値(&V)", 135, 36, 86, 9},
                                   {Ctl::Edit, CDlgAccuracy::IDC_VALUE, u"", 135, 48, 36, 12, kNumber},
                                   {Ctl::Spin, CDlgAccuracy::IDC_VALUE_SPIN, u"", 171, 48, 9, 12, kNone,
                                    CDlgAccuracy::IDC_VALUE},
                                   {Ctl::Static, -1, u"%", 184, 50, 12, 9},
                                   {Ctl::Button, CDlgAccuracy::IDC_SET, u"設定(&S)", 135, 66, 50, 14},
                                   {Ctl::DefButton, IDOK, u"OK", 171, 160, 50, 14},
                                   {Ctl::Button, IDCANCEL, u"キャンセル", 171, 179, 50, 14},
                               }};
// clang-format on

std::u16string Number(int v) {
    std::u16string out;
    for (char c : std::to_string(v)) out += char16_t(c);
    return out;
}

} // namespace

CDlgAccuracy::CDlgAccuracy(CWnd* parent) : CDialog(&kAccuracyTemplate, parent) {
    // The header's default of 0 would read as a set value of 0 percent, so the moves start as not
    // set.
    values.fill(-1);
    SetResizable(true);
}

const MessageMap* CDlgAccuracy::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgAccuracy>(CDialog::GetMessageMap())
                                      .Notify(IDC_LIST, LVN_ITEMCHANGED, &CDlgAccuracy::OnSelectionChanged)
                                      .Clicked(IDC_SET, &CDlgAccuracy::OnSet)
                                      .Message(WM_SIZE, &CDlgAccuracy::OnSize);
    return &map;
}

BOOL CDlgAccuracy::OnInitDialog() {
    SetDarkTitleBar(this);
    SetWindowText(title);
    // Assigned before the base call so that the edit starts at 50 at each opening, whatever an
    // earlier run left in the member.
    value = 50;
    CDialog::OnInitDialog();
    auto& list = Item<CListCtrl>(IDC_LIST);
    list.SetMultiSelect(true);
    list.InsertColumn(0, u"局面", 40);
    list.InsertColumn(1, u"設定", 60);
    // The clamped span stays inside the 60 values and holds at least one move: first 10 with last
    // 5 becomes 10 to 10.
    first = std::clamp(first, 0, 59);
    last = std::clamp(last, first, 59);
    for (int m = first; m <= last; ++m) {
        const int row = list.InsertItem(list.GetItemCount(), Number(m + 1));
        ShowRow(row);
    }
    SizeColumns();
    Item<CSpinButtonCtrl>(IDC_VALUE_SPIN).SetRange32(0, 100);
    SetDlgItemText(IDC_COUNT, u"対象数: 0");
    EnableItem(IDC_SET, false);
    return TRUE;
}

void CDlgAccuracy::ShowRow(int row) {
    // Rows count from the start of the span: with first at 20, row 3 is values[23], listed as move
    // 24.
    const int v = values[size_t(first + row)];
    Item<CListCtrl>(IDC_LIST).SetItemText(row, 1, v < 0 ? std::u16string(u"**") : Number(v));
}

void CDlgAccuracy::SizeColumns() {
    // The second column fills the rest of the list, scroll bar or not.
    auto& list = Item<CListCtrl>(IDC_LIST);
    list.Tree()->header()->setStretchLastSection(true);
    // The first column is 40 units wide at the template's 228 and keeps that share as the dialog
    // is resized.
    list.SetColumnWidth(0, WidthScale(GetClientRect().Width(), DluX(228))(DluX(40)));
}

LRESULT CDlgAccuracy::OnSize(WPARAM, LPARAM) {
    // A size message can come before the list exists.
    if (GetDlgItem(IDC_LIST)) SizeColumns();
    return 0;
}

void CDlgAccuracy::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_VALUE, value);
    DDV_MinMaxInt(pDX, value, 0, 100);
}

void CDlgAccuracy::OnSelectionChanged(NmHdr&) {
    const int n = Item<CListCtrl>(IDC_LIST).GetSelectedCount();
    EnableItem(IDC_SET, n > 0);
    SetDlgItemText(IDC_COUNT, std::u16string(u"対象数: ") + Number(n));
}

// A number outside 0 to 100 fails the exchange and no row changes. Otherwise the values are
// written at once, not held back until OK.
void CDlgAccuracy::OnSet() {
    if (!UpdateData(true)) return;
    auto& list = Item<CListCtrl>(IDC_LIST);
    for (int row = list.GetNextSelected(); row >= 0; row = list.GetNextSelected(row)) {
        values[size_t(first + row)] = value;
        ShowRow(row);
    }
}

} // namespace settingsui
