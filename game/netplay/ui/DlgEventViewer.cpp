/*
 * Shows the connection log as a list with time, type and message, filtered by three check boxes.
 * The top two bits of an event code give its kind, which selects the type text, the filter and the
 * counter. RefreshList copies the check boxes into the filter fields and rebuilds the list; Shown
 * reads those fields, so the list and the copied text follow the same filter. The column widths
 * scale with the client width.
 */
#include "game/netplay/ui/DlgEventViewer.h"

#include <ctime>

#include "game/netplay/NetEventLog.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace netplayui {

namespace {

// clang-format off
const DialogTemplate kEventViewerTemplate{
    358, u"接続イベントビュアー", 400, 200, 9,
    {
        {Ctl::ListView, CDlgEventViewer::IDC_LIST, u"", 8, 8, 384, 150, kSingleSel},
        {Ctl::Check, CDlgEventViewer::IDC_INFORMATION, u"情報(&I)", 8, 164, 50, 10},
        {Ctl::Check, CDlgEventViewer::IDC_WARNING, u"警告(&W)", 62, 164, 50, 10},
        {Ctl::Check, CDlgEventViewer::IDC_ERROR, u"エラー(&E)", 116, 164, 50, 10},
        {Ctl::Static, CDlgEventViewer::IDC_TOTALS, u"", 8, 182, 250, 9},
        {Ctl::Button, CDlgEventViewer::IDC_COPY, u"クリップボードにコピー(&C)", 290, 178, 102, 14},
    }};
// clang-format on

// The client width at which the time and type columns have their natural widths.
constexpr double kEventViewerUnits = 607.0;

// Digits and the minus sign are ASCII, so each char widens to UTF-16 unchanged.
std::u16string Decimal(int n) {
    std::u16string out;
    for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
    return out;
}

// Gives local time with two-digit hours, such as "09:05:03", or dashes when the time cannot be
// converted.
std::u16string ClockText(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return u"--:--:--";
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    std::u16string out;
    for (const char* p = buffer; *p; ++p) out += static_cast<char16_t>(*p);
    return out;
}

} // namespace

std::u16string EventTypeText(uint32_t code) {
    static const char16_t* const kTypes[] = {u"成功", u"情報", u"警告", u"エラー"};
    // Shifting a 32-bit code by 30 leaves 0 to 3, so the index stays within the four texts:
    // 0x80000000 gives 2, a warning.
    return kTypes[code >> 30];
}

std::u16string FormatEventText(const NetLogEntry& entry) {
    // Without a text the message shows as the table has it, "%1" included.
    const std::u16string text = NetEventText(entry.code, entry.text.empty() ? u"%1" : entry.text);
    return text.empty() ? u"No Message" : text;
}

CDlgEventViewer::CDlgEventViewer(const std::deque<NetLogEntry>& log) : CDialog(&kEventViewerTemplate), log_(log) {}

ui::BOOL CDlgEventViewer::OnInitDialog() {
    CDialog::OnInitDialog();
    auto& list = Item<CListCtrl>(IDC_LIST);
    // At a client width of 607 the scale is 1 and the first two columns are 80 and 50 wide.
    scale_ = GetClientRect().Width() / kEventViewerUnits;
    list.InsertColumn(0, u"時刻", int(80 * scale_));
    list.InsertColumn(1, u"タイプ", int(50 * scale_));
    list.InsertColumn(2, u"メッセージ", LVSCW_AUTOSIZE_USEHEADER);
    // Set once all three columns exist; until then OnSize only stores the scale.
    initialised_ = true;
    ShowAllKinds();
    return TRUE;
}

// Ticks all three boxes before the single refresh, so the list is not rebuilt with a half-set
// filter.
void CDlgEventViewer::ShowAllKinds() {
    if (!GetSafeHwnd()) return;
    CheckDlgButton(IDC_INFORMATION, 1);
    CheckDlgButton(IDC_WARNING, 1);
    CheckDlgButton(IDC_ERROR, 1);
    RefreshList();
}

const MessageMap* CDlgEventViewer::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgEventViewer>(CDialog::GetMessageMap())
                                      .Clicked(IDC_INFORMATION, &CDlgEventViewer::OnFilter)
                                      .Clicked(IDC_WARNING, &CDlgEventViewer::OnFilter)
                                      .Clicked(IDC_ERROR, &CDlgEventViewer::OnFilter)
                                      .Clicked(IDC_COPY, &CDlgEventViewer::OnCopy)
                                      .Message(WM_SIZE, &CDlgEventViewer::OnSize);
    return &map;
}

// Closing only hides the window, after onClosed has been told; its controls and filter stay as
// they are.
void CDlgEventViewer::OnClose() {
    if (onClosed) onClosed();
    ShowWindow(false);
}

// Kind 0, success, has no check box and is not shown.
bool CDlgEventViewer::Shown(const NetLogEntry& e) const {
    switch (e.code >> 30) {
    case 1: return information_ != 0;
    case 2: return warning_ != 0;
    case 3: return error_ != 0;
    default: return false;
    }
}

void CDlgEventViewer::OnFilter() { RefreshList(); }

LRESULT CDlgEventViewer::OnSize(WPARAM, LPARAM lp) {
    // The low 16 bits of lp hold the new client width: 1214 gives scale 2, hence columns of 160
    // and 100.
    scale_ = int(lp & 0xFFFF) / kEventViewerUnits;
    if (initialised_) ResetColumns();
    return 0;
}

void CDlgEventViewer::ResetColumns() {
    if (!GetSafeHwnd()) return;
    auto& list = Item<CListCtrl>(IDC_LIST);
    if (list.GetColumnCount() != 3) return;
    list.SetColumnWidth(0, int(80 * scale_));
    list.SetColumnWidth(1, int(50 * scale_));
    list.SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
}

void CDlgEventViewer::RefreshList() {
    if (!GetSafeHwnd()) return;
    // The fields must be read before the loop, because Shown tests them and not the check boxes.
    information_ = IsDlgButtonChecked(IDC_INFORMATION);
    warning_ = IsDlgButtonChecked(IDC_WARNING);
    error_ = IsDlgButtonChecked(IDC_ERROR);
    auto& list = Item<CListCtrl>(IDC_LIST);
    list.DeleteAllItems();
    int counts[4] = {};
    int index = 0;
    for (const NetLogEntry& e : log_) {
        // Counted before the filter, so the totals cover the whole log whatever is ticked. Success
        // entries appear only in the overall total, which can therefore exceed the sum of the
        // other three.
        ++counts[e.code >> 30];
        if (Shown(e)) {
            const int row = list.InsertItem(list.GetItemCount(), ClockText(e.time));
            // The item data is the position in the log, not the row: if entry 1 of three is
            // hidden, rows 0 and 1 carry 0 and 2.
            list.SetItemData(row, index);
            list.SetItemText(row, 1, EventTypeText(e.code));
            list.SetItemText(row, 2, FormatEventText(e));
        }
        ++index;
    }
    // Scrolls to the last entry shown; an empty list has no row to scroll to.
    if (list.GetItemCount() > 0) list.EnsureVisible(list.GetItemCount() - 1);
    list.SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
    SetDlgItemText(IDC_TOTALS, u"総数:" + Decimal(static_cast<int>(log_.size())) + u" 情報:" + Decimal(counts[1]) +
                                   u" 警告:" + Decimal(counts[2]) + u" エラー:" + Decimal(counts[3]));
}

// Builds one line for each entry that passes the filter, in log order and ended by CR LF; the
// result is empty when none passes.
std::u16string CDlgEventViewer::CopyText() const {
    std::u16string text;
    for (const NetLogEntry& e : log_)
        if (Shown(e)) text += ClockText(e.time) + u" " + EventTypeText(e.code) + u" " + FormatEventText(e) + u"\r\n";
    return text;
}

void CDlgEventViewer::OnCopy() { SetClipboardText(CopyText()); }

} // namespace netplayui
