#include "game/document/ui/DlgGameHistory.h"

#include <QDateTime>

#include <algorithm>

#include "platform/ui/DarkMode.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/QtText.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kGameHistoryTemplate{
    CDlgGameHistory::IDD, u"最近の戦歴", 260, 220, 9,
    {
        {Ctl::Group, -1, u"総合情報", 7, 4, 246, 38},
        {Ctl::Static, CDlgGameHistory::IDC_GAMES, u"", 14, 15, 150, 9},
        {Ctl::Static, CDlgGameHistory::IDC_WIN_RATE, u"", 170, 15, 76, 9, kRightAlign},
        {Ctl::Static, CDlgGameHistory::IDC_MOVES, u"", 14, 28, 150, 9},
        {Ctl::Static, CDlgGameHistory::IDC_AVERAGE, u"", 170, 28, 76, 9, kRightAlign},
        {Ctl::Group, -1, u"対局履歴(&H)", 7, 46, 246, 148},
        {Ctl::ListView, CDlgGameHistory::IDC_LIST, u"", 14, 57, 232, 118, kSingleSel},
        {Ctl::Check, CDlgGameHistory::IDC_SHOW_COMPUTER, u"コンピュータ対局(&G)", 14, 179, 90, 10},
        {Ctl::Check, CDlgGameHistory::IDC_SHOW_NETWORK, u"ネット対局(&N)", 110, 179, 70, 10},
        {Ctl::DefButton, IDCANCEL, u"閉じる", 196, 200, 56, 14},
    }};
// clang-format on

std::u16string Format(const char16_t* pattern, std::initializer_list<int> values) {
    std::u16string out;
    auto v = values.begin();
    for (const char16_t* p = pattern; *p; ++p) {
        if (p[0] == u'%' && p[1] == u'd' && v != values.end()) {
            const std::string digits = std::to_string(*v++);
            out.append(digits.begin(), digits.end());
            ++p;
        } else if (p[0] == u'%' && p[1] == u'%') {
            out += u'%';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

int ScoredMoves(const GameHistoryEntry& e) { return std::clamp(e.ratedMoves, 0, 64); }

std::u16string NameOf(const GameHistoryEntry& e) {
    return std::u16string(e.opponentName, std::find(std::begin(e.opponentName), std::end(e.opponentName), u'\0'));
}

constexpr double kColumnUnits = 389.0;
constexpr int kColumnShares[] = {130, 80, 40, 40};

} // namespace

CDlgGameHistory::CDlgGameHistory(CWnd* parent) : CDialog(&kGameHistoryTemplate, parent) {}

void CDlgGameHistory::SetEntries(const GameHistoryEntry* entries, int count) {
    entries_ = entries;
    count_ = entries ? std::max(count, 0) : 0;
}

const MessageMap* CDlgGameHistory::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgGameHistory>(CDialog::GetMessageMap())
                                      .Notify(IDC_LIST, LVN_COLUMNCLICK, &CDlgGameHistory::OnColumnClick)
                                      .Clicked(IDC_SHOW_COMPUTER, &CDlgGameHistory::OnFilter)
                                      .Clicked(IDC_SHOW_NETWORK, &CDlgGameHistory::OnFilter)
                                      .Message(WM_SIZE, &CDlgGameHistory::OnSize);
    return &map;
}

int CDlgGameHistory::EntryScore(const GameHistoryEntry& entry) {
    const int n = ScoredMoves(entry);
    if (n == 0) return 0;
    int sum = 0;
    for (int i = 0; i < n; ++i) sum += entry.quality[i];
    return sum / n;
}

bool CDlgGameHistory::Shown(const GameHistoryEntry& e) const {
    if (e.opponentType == kHistoryOpponentComputer && !showComputer) return false;
    if (e.opponentType == kHistoryOpponentOther && !showNetwork) return false;
    return true;
}

BOOL CDlgGameHistory::OnInitDialog() {
    if (IsDarkMode()) SetDarkTitleBar(this);
    if (!title_.empty()) SetWindowText(title_);
    showComputer = 1;
    showNetwork = 1;
    UpdateData(false);
    UpdateSummary();
    auto& list = Item<CListCtrl>(IDC_LIST);
    scale_ = GetClientRect().Width() / kColumnUnits;
    const char16_t* const titles[] = {u"日時", u"相手", u"石差", u"得点"};
    for (int c = 0; c < 4; ++c) list.InsertColumn(c, titles[c], int(kColumnShares[c] * scale_));
    list.SetColumnRightAligned(2);
    list.SetColumnRightAligned(3);
    FillList();
    listExists_ = true;
    return TRUE;
}

LRESULT CDlgGameHistory::OnSize(WPARAM, LPARAM lp) {
    const int width = int(lp & 0xFFFF);
    scale_ = width / kColumnUnits;
    if (listExists_) SizeColumns();
    return 0;
}

void CDlgGameHistory::SizeColumns() {
    auto& list = Item<CListCtrl>(IDC_LIST);
    for (int c = 0; c < 3; ++c) list.SetColumnWidth(c, int(kColumnShares[c] * scale_));
    list.SetColumnWidth(3, LVSCW_AUTOSIZE_USEHEADER);
}

void CDlgGameHistory::DestroyWindow() {
    listExists_ = false;
    CDialog::DestroyWindow();
}

void CDlgGameHistory::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_SHOW_COMPUTER, showComputer);
    DDX_Check(pDX, IDC_SHOW_NETWORK, showNetwork);
}

void CDlgGameHistory::UpdateSummary() {
    int games = 0, wins = 0, losses = 0, draws = 0, moves = 0, full = 0, sum = 0;
    for (int i = 0; i < count_; ++i) {
        const GameHistoryEntry& e = entries_[i];
        if (!Shown(e)) continue;
        ++games;
        if (e.result > 0) ++wins;
        if (e.result < 0) ++losses;
        if (e.result == 0) ++draws;
        const int n = ScoredMoves(e);
        moves += n;
        for (int m = 0; m < n; ++m) {
            sum += e.quality[m];
            if (e.quality[m] == 100) ++full;
        }
    }
    games_ = Format(u"対局数: %d (%d勝%d敗%d分)", {games, wins, losses, draws});
    winRate_ = Format(u"勝率 %d%%", {games ? wins * 100 / games : 0});
    moves_ = Format(u"着手数: %d (満点数: %d)", {moves, full});
    average_ = Format(u"平均得点 %d点", {moves ? sum / moves : 0});
    SetDlgItemText(IDC_GAMES, games_);
    SetDlgItemText(IDC_WIN_RATE, winRate_);
    SetDlgItemText(IDC_MOVES, moves_);
    SetDlgItemText(IDC_AVERAGE, average_);
}

void CDlgGameHistory::FillList() {
    auto& list = Item<CListCtrl>(IDC_LIST);
    list.DeleteAllItems();
    for (int i = 0; i < count_; ++i) {
        const GameHistoryEntry& e = entries_[i];
        if (!Shown(e)) continue;
        const int row = list.InsertItem(
            list.GetItemCount(),
            FromQ(QDateTime::fromSecsSinceEpoch(qint64(e.time)).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))));
        list.SetItemData(row, i);
        list.SetItemText(row, 1, NameOf(e));
        list.SetItemText(row, 2, e.result > 0 ? Format(u"+%d", {e.result}) : Format(u"%d", {e.result}));
        list.SetItemText(row, 3, Format(u"%d", {EntryScore(e)}));
    }
    list.SetColumnWidth(3, LVSCW_AUTOSIZE_USEHEADER);
    // Newest first after every refill.
    sortColumn_ = 0;
    descending_ = {true, false, false, false};
    Sort();
}

int CDlgGameHistory::Compare(intptr_t a, intptr_t b) const {
    const GameHistoryEntry& x = entries_[a];
    const GameHistoryEntry& y = entries_[b];
    int r = 0;
    switch (sortColumn_) {
    case 0: r = x.time < y.time ? -1 : x.time > y.time ? 1 : 0; break;
    case 1: {
        // Code unit by code unit as unsigned numbers; a prefix comes first.
        const std::u16string nx = NameOf(x), ny = NameOf(y);
        r = nx < ny ? -1 : nx > ny ? 1 : 0;
        break;
    }
    case 2: r = x.result < y.result ? -1 : x.result > y.result ? 1 : 0; break;
    default: r = EntryScore(x) - EntryScore(y); break;
    }
    return descending_[size_t(sortColumn_)] ? -r : r;
}

void CDlgGameHistory::Sort() {
    Item<CListCtrl>(IDC_LIST).SortItems([this](intptr_t a, intptr_t b) { return Compare(a, b); });
}

void CDlgGameHistory::OnColumnClick(NmHdr& nm) {
    if (nm.column < 0 || nm.column > 3) return;
    sortColumn_ = nm.column;
    descending_[size_t(nm.column)] = !descending_[size_t(nm.column)];
    Sort();
}

void CDlgGameHistory::OnFilter() {
    UpdateData(true);
    UpdateSummary();
    FillList();
}
