/*
 * Shows one statistics view at a time as name and value rows. The drop list's selection drives
 * UpdateList, which rebuilds rows_ from the search master, an engine profile or the connection
 * counters and then copies it into the list control. Opening the dialog, changing the view and
 * resetting all go through that method, so the rows and the control stay in step. Sizing touches
 * the column widths alone, and waits until OnInitDialog has created the columns.
 */
#include "shared/distsearch/ui/DlgStatics.h"

#include <cstdio>

#include "platform/ui/DarkMode.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WindowMessages.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/SearchLog.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kStaticsTemplate{318, u"リバーシエンジン - 統計情報", 240, 200, 9,
                               {
                                   {Ctl::Static, -1, u"対象(&T)", 7, 9, 36, 9},
                                   {Ctl::DropList, CDlgStatics::IDC_VIEW, u"", 46, 7, 120, 13},
                                   {Ctl::ListView, CDlgStatics::IDC_LIST, u"", 7, 26, 226, 146, kSingleSel},
                                   {Ctl::Button, CDlgStatics::IDC_RESET, u"リセット(&R)", 7, 179, 60, 14},
                                   {Ctl::DefButton, IDOK, u"閉じる", 183, 179, 50, 14},
                               }};
// clang-format on

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// Milliseconds as the program writes elapsed times.
std::u16string Elapsed(double ms) { return FormatElapsed(ms); }

// nodes x 1000 / ms, "---" without time.
std::u16string Speed(double nodes, double ms) {
    // Also keeps the division below away from zero when nothing has been timed yet.
    if (ms <= 0) return u"---";
    // The factor turns a rate per millisecond into one per second: 5000 nodes in 2 ms give
    // 2500000.
    return FormatNodeRate(nodes * 1000.0 / ms);
}

std::u16string Rate(double part, double whole) {
    // A counter that never ran has no rate, which is shown differently from a true 0.0%.
    if (whole == 0) return u"---";
    char buffer[32];
    // One decimal place: 1 of 8 gives 12.5%.
    std::snprintf(buffer, sizeof buffer, "%.1f%%", 100.0 * part / whole);
    return Ascii(buffer);
}

} // namespace

std::vector<std::pair<std::u16string, std::u16string>> EngineStatisticsRows(const ProfileStatRow& r) {
    // nodes, time, then the counters: probes, data hits, alpha cuts, beta cuts,
    // node hits, busy, pruning attempts, pruning alpha and beta cuts, search
    // nodes, search beta cuts, ordering successes.
    const double* c = r.counters;
    // Each rate has its own base: the cache rates use the probes c[0], the pruning rates the
    // attempts c[6], the search cut rate the search nodes c[9]. Ordering success is measured
    // against the beta cuts c[10], not against the nodes.
    return {
        {u"総評価ノード数", FormatNodeCount(r.nodes)}, {u"総評価時間", Elapsed(r.busyMs)},
        {u"平均評価速度", Speed(r.nodes, r.busyMs)},   {u"キャッシュNodeヒット率", Rate(c[4], c[0])},
        {u"キャッシュαカット率", Rate(c[2], c[0])},    {u"キャッシュβカット率", Rate(c[3], c[0])},
        {u"キャッシュDataヒット率", Rate(c[1], c[0])}, {u"キャッシュBusy率", Rate(c[5], c[0])},
        {u"枝狩りαカット率", Rate(c[7], c[6])},        {u"枝狩りβカット率", Rate(c[8], c[6])},
        {u"探索βカット率", Rate(c[10], c[9])},         {u"探索順序付け成功率", Rate(c[11], c[10])},
    };
}

// The counters are held by reference and cleared by a reset, so the caller's array must outlive
// the dialog.
CDlgStatics::CDlgStatics(CSearchMaster* master, ConnectionEventCounters& counters, CWnd* parent)
    : CDialog(&kStaticsTemplate, parent), master_(master), counters_(counters) {
    SetResizable(true);
}

const MessageMap* CDlgStatics::GetMessageMap() const {
    // Built on the first call and shared by later dialogs; it holds member pointers, no instance
    // data.
    static const MessageMap map = MapOf<CDlgStatics>(CDialog::GetMessageMap())
                                      .SelChange(IDC_VIEW, &CDlgStatics::UpdateList)
                                      .Clicked(IDC_RESET, &CDlgStatics::OnReset)
                                      .Message(WM_SIZE, &CDlgStatics::OnSize);
    return &map;
}

BOOL CDlgStatics::OnInitDialog() {
    CDialog::OnInitDialog();
    if (IsDarkMode()) SetDarkTitleBar(this);
    auto& view = Item<CComboBox>(IDC_VIEW);
    for (std::u16string_view item :
         {u"演算性能情報", u"基本エンジン演算情報", u"拡張エンジン演算情報", u"接続イベント情報"})
        view.AddString(item);
    view.SetCurSel(0);
    auto& list = Item<CListCtrl>(IDC_LIST);
    // The first column takes half the dialog's client width.
    const int width = GetClientRect().Width();
    // Without a client width yet, a fixed width in dialog units stands in for the half.
    list.InsertColumn(0, u"項目", width > 0 ? width / 2 : DluX(120));
    list.InsertColumn(1, u"情報", DluX(100));
    UpdateList();
    GotoDlgCtrl(IDC_VIEW);
    // Set last: from here on OnSize may touch the columns.
    listExists_ = true;
    return FALSE; // the focus was set
}

void CDlgStatics::UpdateList() {
    rows_.clear();
    switch (Item<CComboBox>(IDC_VIEW).GetCurSel()) {
    case 0:
        if (master_) {
            std::vector<StatRow> stats;
            if (!master_->GetStatistics(stats)) {
                // The master did not answer in time: nothing it holds can be shown.
                rows_.emplace_back(u"-- 総合演算情報 --", u"");
                rows_.emplace_back(u" 有効評価ノード数", u"---");
                rows_.emplace_back(u" 実行時間", u"---");
                rows_.emplace_back(u" 平均有効評価速度", u"---");
            }
            // The first entry is headed as the total whatever its name; the others are headed by
            // their own names. After a failed query these rows would follow the dashes above.
            for (size_t i = 0; i < stats.size(); ++i) {
                const StatRow& s = stats[i];
                // The name is read up to 48 characters or the first zero, so a full field needs no
                // terminator.
                size_t n = 0;
                while (n < 48 && s.name[n]) ++n;
                rows_.emplace_back(i == 0 ? u"-- 総合演算情報 --" : u"-- " + std::u16string(s.name, n) + u" --", u"");
                rows_.emplace_back(u" 有効評価ノード数", FormatNodeCount(s.nodes));
                rows_.emplace_back(u" 実行時間", Elapsed(s.busyMs));
                rows_.emplace_back(u" 平均有効評価速度", Speed(s.nodes, s.busyMs));
            }
        }
        break;
    case 1:
    // The view number is one above the profile number: view 1 reads profile 0, view 2 reads
    // profile 1.
    case 2: rows_ = EngineStatisticsRows(GetProfileStatRow(Item<CComboBox>(IDC_VIEW).GetCurSel() - 1)); break;
    case 3: {
        // The labels follow the counter order of ConnectionEventCounters; a change to one needs
        // the same change in the other.
        static constexpr std::u16string_view kLabels[9] = {
            u"接続発生回数", u"切断発生回数", u"送信リトライ発生回数",   u"接続拒否発生回数",  u"多重アクノリッジ",
            u"多重パケット", u"送信エラー",   u"シーケンス異常パケット", u"データ異常パケット"};
        for (size_t i = 0; i < 9; ++i) {
            const std::string v = std::to_string(counters_[i]);
            rows_.emplace_back(std::u16string(kLabels[i]), std::u16string(v.begin(), v.end()));
        }
        break;
    }
    default: break;
    }
    auto& list = Item<CListCtrl>(IDC_LIST);
    list.DeleteAllItems();
    for (const auto& [name, value] : rows_) {
        const int row = list.InsertItem(list.GetItemCount(), name);
        list.SetItemText(row, 1, value);
    }
    // Done after the rows are in, since the width is fitted to the contents as well as the header
    // and the remaining space.
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
}

void CDlgStatics::OnReset() {
    // The figures have three owners, so each is cleared separately before the current view is read
    // again.
    counters_.fill(0);
    if (master_) master_->ResetStatisticsRequest();
    ResetSearchStatistics();
    UpdateList();
}

LRESULT CDlgStatics::OnSize(WPARAM, LPARAM lp) {
    // The low word of lp is the client width. A width of 0 is skipped, so the columns keep their
    // size; 600 gives a first column of 300.
    const int width = static_cast<int>(lp & 0xFFFF);
    if (listExists_ && width > 0) {
        Item<CListCtrl>(IDC_LIST).SetColumnWidth(0, width / 2);
        Item<CListCtrl>(IDC_LIST).SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    }
    return 0;
}
