/*
 * Shows a game analysis in a resizable dialog, with text lines for three phases and the result
 * above a sortable list of moves. SetReport must come before the dialog is initialised, because
 * OnInitDialog builds everything from the stored input. BuildReport fills the texts and the list
 * and stores in each row the index of its record. Sorting and double clicks work through that
 * index, so they stay right whatever order the rows are in. Resizing lays out the controls again
 * and then the columns.
 */
#include "game/gameplay/ui/DlgAnaReport.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "platform/ui/DarkMode.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/UiLoop.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace gameplay {

namespace {

// Width of the long text lines. Starting at 22 they end at 232, level with the list's right edge
// at 14 + 218.
constexpr int kLine = 210;
// The list's columns are laid out for a client width of this many pixels: the
// narrow ones 40 wide and the score column 50 there, in proportion at others.
constexpr double kReportBaseWidth = 431.0;

// clang-format off
const DialogTemplate kAnaReportTemplate{
    284, u"分析レポート", 246, 282, 9,
    {
        {Ctl::Group, -1, u"分析", 7, 4, 232, 134},
        {Ctl::Static, CDlgAnaReport::IDC_OPENING_LABEL, u"", 14, 16, 140, 9},
        {Ctl::Static, CDlgAnaReport::IDC_OPENING_LINE, u"", 22, 27, kLine, 9},
        {Ctl::Static, CDlgAnaReport::IDC_OPENING_MOVES, u"", 22, 38, kLine, 9},
        {Ctl::Static, CDlgAnaReport::IDC_MIDDLE_LABEL, u"", 14, 51, 140, 9},
        {Ctl::Static, CDlgAnaReport::IDC_MIDDLE_EXPECT, u"", 22, 62, kLine, 9},
        {Ctl::Static, CDlgAnaReport::IDC_MIDDLE_MOVES, u"", 22, 73, kLine, 9},
        {Ctl::Static, CDlgAnaReport::IDC_END_LABEL, u"", 14, 86, 140, 9},
        {Ctl::Static, CDlgAnaReport::IDC_END_EXPECT, u"", 22, 97, kLine, 9},
        {Ctl::Static, CDlgAnaReport::IDC_END_MOVES, u"", 22, 108, kLine, 9},
        {Ctl::Static, CDlgAnaReport::IDC_RESULT_LABEL, u"【結果】", 14, 121, 40, 9},
        {Ctl::Static, CDlgAnaReport::IDC_RESULT, u"", 56, 121, 176, 9},
        {Ctl::Group, -1, u"着手データ(&D)", 7, 142, 232, 116},
        {Ctl::ListView, CDlgAnaReport::IDC_MOVES, u"", 14, 154, 218, 98, kSingleSel},
        {Ctl::DefButton, IDCANCEL, u"閉じる", 189, 262, 50, 14},
    }};
// clang-format on

} // namespace

CDlgAnaReport::CDlgAnaReport(CWnd* parent) : CDialog(&kAnaReportTemplate, parent) { SetResizable(true); }

// Stores the data only; a dialog already on screen does not change. An empty caption keeps the
// template's title.
void CDlgAnaReport::SetReport(AnalysisReportInput input, std::u16string caption) {
    input_ = std::move(input);
    caption_ = std::move(caption);
}

// Built once on first use, on top of the base dialog's map, and shared by all instances.
const MessageMap* CDlgAnaReport::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgAnaReport>(CDialog::GetMessageMap())
                                      .Notify(IDC_MOVES, LVN_COLUMNCLICK, &CDlgAnaReport::OnColumnClick)
                                      .Notify(IDC_MOVES, NM_DBLCLK, &CDlgAnaReport::OnDoubleClick)
                                      .Message(WM_SIZE, &CDlgAnaReport::OnSize);
    return &map;
}

BOOL CDlgAnaReport::OnInitDialog() {
    CDialog::OnInitDialog();
    if (IsDarkMode()) SetDarkTitleBar(this);
    if (!caption_.empty()) SetWindowText(caption_);
    layout_.Capture(Widget());
    auto& list = Item<CListCtrl>(IDC_MOVES);
    // The narrow columns keep their proportion below the toolkit's least width.
    list.Tree()->header()->setMinimumSectionSize(1);
    // A client width of 431 gives scale 1 and columns of 40 and 50; 862 gives 80 and 100.
    scale_ = GetClientRect().Width() / kReportBaseWidth;
    for (int c = 0; c < 8; ++c) {
        list.InsertColumn(c, kReportColumns[static_cast<size_t>(c)], int(scale_ * (c < 7 ? 40 : 50)));
        list.SetColumnRightAligned(c);
    }
    // OnColumnClick flips the flag before it sorts, so the first click on a column sorts it
    // descending.
    descending_.fill(false);
    // Needs the columns in place, as it writes all eight cells of each row.
    BuildReport();
    // The score column takes the rest of the list once the rows are in.
    list.SetColumnWidth(7, LVSCW_AUTOSIZE_USEHEADER);
    // Set last: a size message that arrives earlier must not touch columns that are not there yet.
    initialised_ = true;
    return TRUE;
}

void CDlgAnaReport::DestroyWindow() {
    // Cleared before the base class tears the window down, so a size message during that time
    // leaves the list alone.
    initialised_ = false;
    CDialog::DestroyWindow();
}

// Widths are cut to whole pixels: at 600 the seven narrow columns get 55 each, 385 together, and
// the score column is fitted afterwards so that it takes up what is left.
void CDlgAnaReport::SizeColumns(int width) {
    auto& list = Item<CListCtrl>(IDC_MOVES);
    for (int c = 0; c < 7; ++c) list.SetColumnWidth(c, int(width * (40 / kReportBaseWidth)));
    list.SetColumnWidth(7, LVSCW_AUTOSIZE_USEHEADER);
}

// The controls grow with the dialog and the columns with its width.
LRESULT CDlgAnaReport::OnSize(WPARAM, LPARAM lp) {
    // The low 16 bits hold the width and the next 16 the height: 0x012C0258 is 600 by 300.
    const int width = int(lp & 0xFFFF), height = int((lp >> 16) & 0xFFFF);
    layout_.Apply(width, height);
    scale_ = width / kReportBaseWidth;
    if (initialised_) SizeColumns(width);
    return 0;
}

void CDlgAnaReport::BuildReport() {
    report_ = BuildAnalysisReport(input_);
    SetDlgItemText(IDC_OPENING_LABEL, report_.phaseLabels[0]);
    SetDlgItemText(IDC_MIDDLE_LABEL, report_.phaseLabels[1]);
    SetDlgItemText(IDC_END_LABEL, report_.phaseLabels[2]);
    SetDlgItemText(IDC_OPENING_LINE, report_.openingLine);
    SetDlgItemText(IDC_OPENING_MOVES, report_.phaseMoves[0]);
    SetDlgItemText(IDC_MIDDLE_MOVES, report_.phaseMoves[1]);
    SetDlgItemText(IDC_END_MOVES, report_.phaseMoves[2]);
    SetDlgItemText(IDC_MIDDLE_EXPECT, report_.middleExpectation);
    SetDlgItemText(IDC_END_EXPECT, report_.endExpectation);
    SetDlgItemText(IDC_RESULT, report_.resultLine);
    // Sized by the records, not the rows, so a record index is valid here even if that record has
    // no row; its entry stays a default one.
    byRecord_.assign(input_.records.size(), ReportMove{});
    auto& list = Item<CListCtrl>(IDC_MOVES);
    list.DeleteAllItems();
    for (const ReportMove& m : report_.rows) {
        byRecord_[static_cast<size_t>(m.index)] = m;
        const int row = list.InsertItem(list.GetItemCount(), ReportCell(m, 0));
        for (int c = 1; c < 8; ++c) list.SetItemText(row, c, ReportCell(m, c));
        // The sort and the double click read this number back, so it must be the record index and
        // not the row.
        list.SetItemData(row, m.index);
    }
}

// Gives -1 for a row outside the list. The answer for a given row changes when the list is sorted.
int CDlgAnaReport::RecordAtRow(int row) const {
    const auto& list = Item<CListCtrl>(IDC_MOVES);
    if (row < 0 || row >= list.GetItemCount()) return -1;
    return static_cast<int>(list.GetItemData(row));
}

void CDlgAnaReport::OnColumnClick(NmHdr& nm) {
    if (nm.column < 0 || nm.column >= 8) return;
    sortColumn_ = nm.column;
    // A reference into the array, so each column remembers its own direction while others are
    // clicked.
    bool& descending = descending_[static_cast<size_t>(nm.column)];
    descending = !descending;
    const bool down = descending;
    const int column = sortColumn_;
    // The comparison receives the rows' item data, which are record indexes and so lead straight
    // into byRecord_.
    Item<CListCtrl>(IDC_MOVES).SortItems([this, column, down](intptr_t a, intptr_t b) {
        const int v = CompareReportMoves(byRecord_[static_cast<size_t>(a)], byRecord_[static_cast<size_t>(b)], column);
        // Negating reverses the order and leaves equal moves equal.
        return down ? -v : v;
    });
}

void CDlgAnaReport::OnDoubleClick(NmHdr& nm) {
    auto& list = Item<CListCtrl>(IDC_MOVES);
    // A double click that names no row falls back on the selected one; with none selected nothing
    // happens.
    const int row = nm.item >= 0 ? nm.item : list.GetNextSelected();
    if (row < 0 || !jump_) return;
    // The callback and the record index are copied into the call, so it needs neither this dialog
    // nor its row when it runs.
    ui::TheUiLoop().Dispatch([jump = jump_, record = static_cast<int>(list.GetItemData(row))] { jump(record); });
}

} // namespace gameplay
