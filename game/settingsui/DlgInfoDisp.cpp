/*
 * Shows name and value pairs in a resizable two-column list, and builds such pairs for a computer
 * player. The caller fills the dialog through AddItem and sets the title before it opens, since
 * OnInitDialog copies both into the controls once. Column widths are worked out from the client
 * width there and again on each resize.
 */
#include "game/settingsui/DlgInfoDisp.h"

#include <algorithm>

#include "game/document/Player.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace settingsui {

namespace {

// clang-format off
const DialogTemplate kInfoDispTemplate{325, u"", 220, 180, 9,
                               {
                                   {Ctl::ListView, CDlgInfoDisp::IDC_LIST, u"", 7, 7, 206, 146, kSingleSel},
                                   {Ctl::DefButton, IDCANCEL, u"閉じる", 163, 159, 50, 14},
                               }};
// clang-format on

std::u16string Format(std::u16string_view pattern, int value) {
    // The patterns hold one "%d" and possibly a "%%".
    std::u16string out;
    // Expands the pattern left to right: "%d%%" with 5 gives "5%". A percent sign at the very end
    // or before another character is copied as it stands.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == u'd') {
                const std::string digits = std::to_string(value);
                // Decimal digits and the minus sign are ASCII, so each char can be widened to one
                // UTF-16 unit.
                out.append(digits.begin(), digits.end());
                ++i;
                continue;
            }
            if (pattern[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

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
    // Captured before the first layout_.Apply that matters, as the original placement is what
    // later sizes are scaled from.
    layout_.Capture(Widget());
    // Column 0 takes its share of the client width; column 1 is widened to the
    // list's right edge once the rows are in.
    const double scale = Scale(GetClientRect().Width());
    list.InsertColumn(0, u"項目", int(kNameUnits * scale));
    list.InsertColumn(1, u"情報", int(kValueUnits * scale));
    for (const auto& [name, value] : items_) {
        const int row = list.InsertItem(list.GetItemCount(), name);
        list.SetItemText(row, 1, value);
    }
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    SetWindowText(title);
    // From here on OnSize may set column widths; until now the columns did not all exist.
    initialized_ = true;
    return TRUE;
}

// Gives pixels per column unit: a client width of 472 yields 472 / 236 = 2, so column 0 becomes 85
// * 2 = 170 pixels. Without a usable width, the template's 220 dialog units stand in, which keeps
// the columns from collapsing to zero.
double CDlgInfoDisp::Scale(int clientWidth) { return (clientWidth > 0 ? clientWidth : DluX(220)) / kColumnUnits; }

// The list follows the dialog; column 0 keeps its share and column 1 fills the rest.
LRESULT CDlgInfoDisp::OnSize(WPARAM, LPARAM lp) {
    // WM_SIZE packs the client width into the low 16 bits and the height into the next 16.
    const int width = int(lp & 0xFFFF), height = int((lp >> 16) & 0xFFFF);
    layout_.Apply(width, height);
    if (!initialized_) return 0;
    auto& list = Item<CListCtrl>(IDC_LIST);
    list.SetColumnWidth(0, int(kNameUnits * Scale(width)));
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    return 0;
}

std::vector<std::pair<std::u16string, std::u16string>> ComputerPlayerRows(const CPlayerComp& player) {
    // Keeps the index inside levelSettings: a level below 0 reads the first entry, one past the
    // end reads the last.
    const int level = std::clamp<int>(player.level, 0, kPlayerLevels - 1);
    const int32_t* s = player.levelSettings[level];
    const auto yesNo = [](int32_t flag) { return std::u16string(flag ? u"はい" : u"いいえ"); };
    // The rows stand in display order, not in the order of s: the first row reads s[4], and s[0]
    // comes only at the look-ahead row. s[3] is not shown.
    return {
        {u"定石の使用", yesNo(s[4])},
        {u"Bookの使用", yesNo(s[5])},
        {u"序盤目標", Format(u"%d石", s[10])},
        {u"序盤終了", Format(u"%d残", s[9])},
        {u"終局目標", Format(u"%d石", s[11])},
        {u"着手ミス", Format(u"%d%%", s[6])},
        {u"Book誤差", Format(u"%d%%", s[7])},
        {u"評価誤差", Format(u"%d%%", s[8])},
        {u"先読み", Format(u"%d手", s[0])},
        {u"勝敗読み", Format(u"%d残から", s[1])},
        {u"完全読み", Format(u"%d残から", s[2])},
    };
}

} // namespace settingsui
