/*
 * Edits the set of names that one list condition holds, by moving them between an outside list and
 * an inside list. The caller fills chosen and the caption before opening; the handlers then change
 * chosen in place. Each side has a flag per entry, set by its text filter, and a row vector that
 * maps list items back to entries; the fill methods rebuild the rows from flags and chosen, and
 * the lists fetch their text through those rows on demand. The right flags are indexed by position
 * in chosen, so after any change to chosen the filters must run again before the right side is
 * filled.
 */
#include "game/database/ui/DlgBaseSel.h"

#include <algorithm>
#include <unordered_set>

#include "game/database/ui/DatabaseRows.h"
#include "platform/base/CodePage.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/ReportList.h"

#include "platform/ui/MessageMap.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

using namespace ui;

namespace dbui {

using namespace platform;

namespace {

using BaseSelDlg = CDlgBaseSel;

// clang-format off
const DialogTemplate kBaseSelTemplate{
    272, u"", 330, 220, 9,
    {
        {Ctl::Static, -1, u"条件非対象(&N)", 7, 7, 80, 9},
        {Ctl::Static, BaseSelDlg::IDC_LEFT_COUNT, u"1024項目", 90, 7, 60, 9, kRightAlign},
        {Ctl::ListView, BaseSelDlg::IDC_LEFT, u"", 7, 18, 143, 150, kOwnerData},
        {Ctl::Button, BaseSelDlg::IDC_LEFT_ALL, u"全て選択(&1)", 7, 172, 60, 14},
        {Ctl::Static, -1, u"検索文字列(&2)", 7, 192, 56, 9},
        {Ctl::Edit, BaseSelDlg::IDC_LEFT_FILTER, u"", 64, 190, 86, 12},
        {Ctl::Button, BaseSelDlg::IDC_ADD, u"&A==>", 153, 70, 25, 14},
        {Ctl::Button, BaseSelDlg::IDC_REMOVE, u"<==&D", 153, 90, 25, 14},
        {Ctl::Static, -1, u"条件対象(&T)", 180, 7, 80, 9},
        {Ctl::Static, BaseSelDlg::IDC_RIGHT_COUNT, u"1024項目", 263, 7, 60, 9, kRightAlign},
        {Ctl::ListView, BaseSelDlg::IDC_RIGHT, u"", 180, 18, 143, 150, kOwnerData},
        {Ctl::Button, BaseSelDlg::IDC_RIGHT_ALL, u"全て選択(&3)", 180, 172, 60, 14},
        {Ctl::Static, -1, u"検索文字列(&4)", 180, 192, 56, 9},
        {Ctl::Edit, BaseSelDlg::IDC_RIGHT_FILTER, u"", 237, 190, 86, 12},
        {Ctl::DefButton, IDOK, u"OK", 216, 204, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 273, 204, 50, 14},
    }};
// clang-format on

} // namespace

// Keeps only a reference to the database, which must therefore outlive the dialog; which picks the
// table the left side is drawn from.
CDlgBaseSel::CDlgBaseSel(const CGameDatabase& db, int which, CWnd* parent)
    : CDialog(&kBaseSelTemplate, parent), db_(db), which_(which) {}

const MessageMap* CDlgBaseSel::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgBaseSel>(CDialog::GetMessageMap())
                                      .Changed(IDC_LEFT_FILTER, &BaseSelDlg::OnLeftFilter)
                                      .Changed(IDC_RIGHT_FILTER, &BaseSelDlg::OnRightFilter)
                                      .Clicked(IDC_LEFT_ALL, &BaseSelDlg::OnLeftAll)
                                      .Clicked(IDC_RIGHT_ALL, &BaseSelDlg::OnRightAll)
                                      .Clicked(IDC_ADD, &BaseSelDlg::OnAdd)
                                      .Clicked(IDC_REMOVE, &BaseSelDlg::OnRemove);
    return &map;
}

// Black and white players (0 and 1) share the player table; only 2 reads the remarks. TableSize
// must make the same choice, because its result bounds every loop that calls TableAt.
PoolHandle CDlgBaseSel::TableAt(int i) const { return which_ == 2 ? db_.RemarkAt(i) : db_.PlayerAt(i); }
int CDlgBaseSel::TableSize() const { return which_ == 2 ? db_.RemarkCount() : db_.PlayerCount(); }

BOOL CDlgBaseSel::OnInitDialog() {
    SetDarkTitleBar(this);
    SetWindowText(caption);
    CDialog::OnInitDialog();
    // Both flag vectors need their full size before the first fill, which indexes them without a
    // check. Starting at 1 admits every name until a filter is typed.
    leftFlags_.assign(static_cast<size_t>(TableSize()), 1);
    rightFlags_.assign(chosen.size(), 1);
    for (int id : {IDC_LEFT, IDC_RIGHT}) {
        CReportList& list = Item<CReportList>(id);
        list.SetMultiSelect(true);
        list.InsertColumn(0, u"", std::max(40, list.GetClientRect().Width()));
        list.View()->setHeaderHidden(true);
    }
    // The callback reads leftRows_ at the moment a cell is wanted, so a refill needs no new
    // source. A request for an item beyond the current rows yields an empty text.
    Item<CReportList>(IDC_LEFT).SetSource({[this](int item, int) {
                                               return item >= 0 && static_cast<size_t>(item) < leftRows_.size()
                                                          ? AnsiToUtf16(db_.NameText(TableAt(leftRows_[item])))
                                                          : std::u16string();
                                           },
                                           {},
                                           {}});
    Item<CReportList>(IDC_RIGHT).SetSource({[this](int item, int) {
                                                return item >= 0 && static_cast<size_t>(item) < rightRows_.size()
                                                           ? AnsiToUtf16(db_.NameText(chosen[rightRows_[item]]))
                                                           : std::u16string();
                                            },
                                            {},
                                            {}});
    CWaitCursor wait;
    FillLeft();
    FillRight();
    return TRUE;
}

// Rebuilds the left side from the table, skipping names the filter refused and names already
// chosen. The set keeps that test cheap for large tables.
void CDlgBaseSel::FillLeft() {
    CReportList& list = Item<CReportList>(IDC_LEFT);
    const std::unordered_set<PoolHandle> in(chosen.begin(), chosen.end());
    leftAdmitted_ = 0;
    leftRows_.clear();
    for (int i = 0; i < TableSize(); ++i) {
        const PoolHandle h = TableAt(i);
        if (!leftFlags_[static_cast<size_t>(i)] || in.count(h)) continue;
        // The counter goes on past the limit while the rows stop there: with 12000 admitted names
        // leftRows_ holds the first 10000 and leftAdmitted_ ends at 12000, which is what the count
        // label and StandsForAll need.
        if (leftAdmitted_++ < kMaxShown) leftRows_.push_back(i);
    }
    // The item count has to be set before FitColumn, which asks the list for it and looks up a
    // name for each item.
    list.SetItemCount(static_cast<int>(leftRows_.size()));
    FitColumn(IDC_LEFT, TableSize(), [this](int item) { return TableAt(leftRows_[static_cast<size_t>(item)]); });
    SetDlgItemText(IDC_LEFT_COUNT, FormatCount(u"%d/%d", {leftAdmitted_, TableSize()}));
}

// Works as FillLeft does, but over chosen itself, so rows are positions in the condition. It
// expects rightFlags_ to match the current length of chosen.
void CDlgBaseSel::FillRight() {
    CReportList& list = Item<CReportList>(IDC_RIGHT);
    rightAdmitted_ = 0;
    rightRows_.clear();
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (!rightFlags_[i]) continue;
        if (rightAdmitted_++ < kMaxShown) rightRows_.push_back(static_cast<int>(i));
    }
    list.SetItemCount(static_cast<int>(rightRows_.size()));
    FitColumn(IDC_RIGHT, static_cast<int>(chosen.size()),
              [this](int item) { return chosen[static_cast<size_t>(rightRows_[static_cast<size_t>(item)])]; });
    SetDlgItemText(IDC_RIGHT_COUNT, FormatCount(u"%d/%d", {rightAdmitted_, static_cast<int64_t>(chosen.size())}));
}

// The column first takes the list's width, less a vertical scroll bar when the
// side has more names than the list shows rows at once; it then widens to its
// heading and its longest name, and, being the only column, fills what is left of
// the list's width.
void CDlgBaseSel::FitColumn(int id, int entries, const std::function<PoolHandle(int item)>& name) {
    CReportList& list = Item<CReportList>(id);
    QTreeView* view = list.View();
    if (!view) return;
    const int items = list.GetItemCount();
    const QFontMetrics metrics(view->font());
    // The lower bound of 1 keeps the division below valid when the view gives no usable row
    // height.
    const int rowHeight = std::max(1, items > 0 ? view->sizeHintForRow(0) : metrics.height());
    // From the list's own size: a list not yet shown has not laid out its viewport.
    const int pageHeight =
        view->contentsRect().height() - (view->isHeaderHidden() ? 0 : view->header()->sizeHint().height());
    const int rowsPerPage = std::max(1, pageHeight / rowHeight);
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    const int client = view->contentsRect().width();
    // This first width goes by the side's whole name count, the final one by the rows listed. With
    // a client width of 200, a scroll bar of 17, 10 rows per page and 40 names filtered down to 5,
    // the column is first 183 wide and ends at 200 or more.
    list.SetColumnWidth(0, std::max(1, client - (entries > rowsPerPage ? scrollBar : 0)));
    int width = view->header()->sectionSizeHint(0);
    // Plain text widths pick the longest name, and only that row is asked for its full size hint.
    // Starting at -1 lets even an empty name of width 0 be picked, so widest stays negative only
    // for an empty list.
    int widest = -1, widestAdvance = -1;
    for (int item = 0; item < items; ++item) {
        const int advance = metrics.horizontalAdvance(QString::fromStdU16String(AnsiToUtf16(db_.NameText(name(item)))));
        if (advance > widestAdvance) {
            widestAdvance = advance;
            widest = item;
        }
    }
    if (widest >= 0)
        width = std::max(width, view->sizeHintForIndex(view->model()->index(list.RowOf(widest), 0)).width());
    const int remaining = client - (items > rowsPerPage ? scrollBar : 0);
    list.SetColumnWidth(0, std::max(width, remaining));
}

// Sets one flag per name, in the order of names: 1 where needle occurs anywhere, or for every name
// when needle is empty. The match is case sensitive, so "ab" admits "cabin" but not "Abe".
void CDlgBaseSel::Filter(const std::string& needle, const std::vector<std::string>& names,
                         std::vector<uint8_t>& flags) {
    flags.assign(names.size(), 0);
    for (size_t i = 0; i < names.size(); ++i) flags[i] = needle.empty() || names[i].find(needle) != std::string::npos;
}

// The needle is converted to ANSI because the stored names are compared in that form. Flags are
// computed for the whole table, chosen names included; FillLeft leaves those out afterwards, so a
// name taken out of the condition reappears only if it passes the filter.
void CDlgBaseSel::OnLeftFilter() {
    const std::string needle = CutAnsi(Utf16ToAnsi(GetDlgItemText(IDC_LEFT_FILTER)).c_str(), 26);
    std::vector<std::string> names;
    for (int i = 0; i < TableSize(); ++i) names.push_back(db_.NameText(TableAt(i)));
    Filter(needle, names, leftFlags_);
    FillLeft();
}

// Sizes rightFlags_ to the present chosen before filling, which is why OnAdd and OnRemove finish
// through here and not through FillRight.
void CDlgBaseSel::OnRightFilter() {
    const std::string needle = CutAnsi(Utf16ToAnsi(GetDlgItemText(IDC_RIGHT_FILTER)).c_str(), 26);
    std::vector<std::string> names;
    for (PoolHandle h : chosen) names.push_back(db_.NameText(h));
    Filter(needle, names, rightFlags_);
    FillRight();
}

// Only selects the listed rows; nothing moves until the add button is pressed.
void CDlgBaseSel::OnLeftAll() {
    CWaitCursor wait;
    CReportList& list = Item<CReportList>(IDC_LEFT);
    list.View()->selectAll();
    list.SetFocus();
}

void CDlgBaseSel::OnRightAll() {
    CWaitCursor wait;
    CReportList& list = Item<CReportList>(IDC_RIGHT);
    list.View()->selectAll();
    list.SetFocus();
}

// A list never has more than kMaxShown rows, so that many selected means all of them. With 12000
// admitted, selecting 9999 rows moves just those 9999, while selecting 10000 moves all 12000. At
// exactly 10000 admitted nothing is cut and both ways give the same names.
bool CDlgBaseSel::StandsForAll(int admitted, size_t selected) {
    return admitted >= kMaxShown && selected >= static_cast<size_t>(kMaxShown);
}

// Collects table positions first and changes chosen afterwards, since the selected items only have
// meaning through the leftRows_ of the last fill.
void CDlgBaseSel::OnAdd() {
    CWaitCursor wait;
    CReportList& list = Item<CReportList>(IDC_LEFT);
    const std::vector<int> selected = list.GetSelectedItems();
    std::vector<int> positions;
    if (StandsForAll(leftAdmitted_, selected.size())) {
        // Every name the filter admits, also those the cut list does not show.
        const std::unordered_set<PoolHandle> in(chosen.begin(), chosen.end());
        for (int i = 0; i < TableSize(); ++i)
            if (leftFlags_[static_cast<size_t>(i)] && !in.count(TableAt(i))) positions.push_back(i);
    } else {
        for (int item : selected) positions.push_back(leftRows_[static_cast<size_t>(item)]);
    }
    // The set grows with each name added, so a handle that is met twice enters chosen once. New
    // names go to the end and the existing order stays.
    std::unordered_set<PoolHandle> in(chosen.begin(), chosen.end());
    for (int p : positions) {
        const PoolHandle h = TableAt(p);
        if (in.insert(h).second) chosen.push_back(h);
    }
    OnLeftFilter();
    OnRightFilter();
}

// Marks entries by their position in chosen, then rebuilds the vector without them, so that no
// position shifts while the marks are still being read.
void CDlgBaseSel::OnRemove() {
    CWaitCursor wait;
    CReportList& list = Item<CReportList>(IDC_RIGHT);
    const std::vector<int> selected = list.GetSelectedItems();
    std::vector<uint8_t> remove(chosen.size(), 0);
    // A list cut at its limit cannot show every admitted entry: whatever is
    // selected, the button then takes them all out (the dialog works on a copy,
    // which Cancel throws away).
    if (rightAdmitted_ >= kMaxShown) {
        // Entries the right filter hides have flag 0 and therefore stay in the condition.
        for (size_t i = 0; i < chosen.size(); ++i) remove[i] = rightFlags_[i];
    } else {
        for (int item : selected) remove[static_cast<size_t>(rightRows_[static_cast<size_t>(item)])] = 1;
    }
    std::vector<PoolHandle> kept;
    for (size_t i = 0; i < chosen.size(); ++i)
        if (!remove[i]) kept.push_back(chosen[i]);
    chosen = std::move(kept);
    // Names taken out may now belong on the left again, and chosen has become shorter, so both
    // sides are filtered and filled anew.
    OnLeftFilter();
    OnRightFilter();
}

} // namespace dbui
