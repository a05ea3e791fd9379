/*
 * Shows collected name and value pairs in a two-column list that resizes with the dialog. AddItem
 * only stores the pairs and OnInitDialog copies them into the list, so items and title have to be
 * set before the dialog opens.
 */
#include "platform/ui/DlgInfoDisp.h"

#include "platform/ui/DarkMode.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/WindowMessages.h"

namespace ui {

namespace {

// clang-format off
const DialogTemplate kInfoDispTemplate{325, u"", 220, 180, 9,
                               {
                                   {Ctl::ListView, CDlgInfoDisp::IDC_LIST, u"", 7, 7, 206, 146, kSingleSel},
                                   {Ctl::DefButton, IDCANCEL, u"閉じる", 163, 159, 50, 14},
                               }};
// clang-format on

} // namespace

CDlgInfoDisp::CDlgInfoDisp(CWnd* parent) : CDialog(&kInfoDispTemplate, parent) { SetResizable(true); }

const MessageMap* CDlgInfoDisp::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgInfoDisp>(CDialog::GetMessageMap()).Message(WM_SIZE, &CDlgInfoDisp::OnSize);
    return &map;
}

void CDlgInfoDisp::AddItem(std::u16string name, std::u16string value) {
    if (items_.size() >= size_t(kMaxRows)) return;
    items_.emplace_back(std::move(name), std::move(value));
}

BOOL CDlgInfoDisp::OnInitDialog() {
    CDialog::OnInitDialog();
    if (IsDarkMode()) SetDarkTitleBar(this);
    auto& list = Item<CListCtrl>(IDC_LIST);
    layout_.Capture(Widget());
    // Column 0 takes its share of the client width; column 1 is widened to the
    // list's right edge once the rows are in.
    const double scale = Scale(GetClientRect().Width());
    // At a client width of 472 the scale is 472 / 236 = 2, so the columns start at 170 and 280
    // pixels.
    list.InsertColumn(0, u"項目", int(kNameUnits * scale));
    list.InsertColumn(1, u"情報", int(kValueUnits * scale));
    for (const auto& [name, value] : items_) {
        const int row = list.InsertItem(list.GetItemCount(), name);
        list.SetItemText(row, 1, value);
    }
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    SetWindowText(title);
    initialized_ = true;
    return TRUE;
}

// A width of 0 or less falls back to the template's own width of 220 dialog units.
double CDlgInfoDisp::Scale(int clientWidth) { return (clientWidth > 0 ? clientWidth : DluX(220)) / kColumnUnits; }

// The list follows the dialog; column 0 keeps its share and column 1 fills the rest.
LRESULT CDlgInfoDisp::OnSize(WPARAM, LPARAM lp) {
    // The low word is the width and the high word the height: 0x012C01D8 means 472 by 300.
    const int width = int(lp & 0xFFFF), height = int((lp >> 16) & 0xFFFF);
    layout_.Apply(width, height);
    // A size message can come before OnInitDialog has inserted the columns; until then only the
    // layout is applied.
    if (!initialized_) return 0;
    auto& list = Item<CListCtrl>(IDC_LIST);
    list.SetColumnWidth(0, int(kNameUnits * Scale(width)));
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    return 0;
}

} // namespace ui
