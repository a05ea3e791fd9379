/*
 * Opens a resizable dialog with one table row per pattern of profile 0, each row taken from what
 * CountPatternCoverage finds for that pattern in the given study. The rows are written once, while
 * the dialog opens; afterwards only the geometry changes. Each later size message first lets the
 * layout place the controls and then fits the columns to the new client width. The study is held
 * by reference, so it has to outlive the dialog.
 */
#include "game/learning/ui/DlgPtnRate.h"

#include <QString>

#include "game/learning/PatternCoverage.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace learning_ui {

namespace {

// clang-format off
const DialogTemplate kPtnRateTemplate{317, u"パターン設定率", 353, 200, 9,
                               {
                                   {Ctl::ListView, CDlgPtnRate::IDC_PATTERNS, u"", 7, 7, 339, 164, kSingleSel},
                                   {Ctl::DefButton, IDOK, u"閉じる", 296, 179, 50, 14},
                               }};
// clang-format on

std::u16string RateNumber(int v) { return QString::number(v).toStdU16String(); }

} // namespace

CDlgPtnRate::CDlgPtnRate(const CEvalStudy& study, int patternCount, CWnd* parent)
    : CDialog(&kPtnRateTemplate, parent), study_(study), patternCount_(patternCount) {
    SetResizable(true);
}

const MessageMap* CDlgPtnRate::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgPtnRate>(CDialog::GetMessageMap()).Message(WM_SIZE, &CDlgPtnRate::OnSize);
    return &map;
}

// The columns follow the dialog's client width: the pattern's name 70 parts,
// each count 55 parts of 530.
double CDlgPtnRate::ColumnScale() const { return GetClientRect().Width() / 530.0; }

// At a client width of 1060 the scale is 2, so the name column gets 140 pixels and each count
// column 110.
void CDlgPtnRate::SizeColumns() {
    auto& list = Item<CListCtrl>(IDC_PATTERNS);
    const double s = ColumnScale();
    for (int c = 0; c < 6; ++c) list.SetColumnWidth(c, static_cast<int>((c == 0 ? 70 : 55) * s));
}

// Size messages can come before OnInitDialog has captured the layout; ready_ drops them until
// then.
LRESULT CDlgPtnRate::OnSize(WPARAM, LPARAM lp) {
    if (!ready_) return 0;
    layout_.Apply(int(lp & 0xFFFF), int((lp >> 16) & 0xFFFF));
    SizeColumns();
    return 0;
}

BOOL CDlgPtnRate::OnInitDialog() {
    CDialog::OnInitDialog();
    if (IsDarkMode()) SetDarkTitleBar(this);
    auto& list = Item<CListCtrl>(IDC_PATTERNS);
    const double s = ColumnScale();
    static constexpr const char16_t* kColumns[] = {u"パターン", u"全構成", u"既設定", u"学習数", u"新規数", u"設定率"};
    for (int c = 0; c < 6; ++c) list.InsertColumn(c, kColumns[c], static_cast<int>((c == 0 ? 70 : 55) * s));
    // The counts and the rate are numbers: they keep to the right edge.
    for (int c = 0; c < 6; ++c) list.SetColumnRightAligned(c);
    for (int p = 0; p < patternCount_; ++p) {
        const PatternDef& d = g_EvalProfiles[0].patterns[p];
        // A name may fill its 32 characters without an ending zero, so the length is bounded as
        // well.
        size_t n = 0;
        while (n < 32 && d.name[n]) ++n;
        const PatternCoverage c = CountPatternCoverage(study_, p);
        const int row = list.InsertItem(list.GetItemCount(), std::u16string(d.name, n));
        list.SetItemText(row, 1, RateNumber(c.indices));
        list.SetItemText(row, 2, RateNumber(c.weighted));
        list.SetItemText(row, 3, RateNumber(c.learnt));
        list.SetItemText(row, 4, RateNumber(c.added));
        list.SetItemText(row, 5, RateNumber(c.percent) + u"%");
    }
    layout_.Capture(Widget());
    // Set only after the capture, since OnSize applies the layout as soon as this is true.
    ready_ = true;
    if (patternCount_ > 0) {
        list.SetItemSelected(0, true);
        list.SetItemFocused(0);
        GotoDlgCtrl(IDC_PATTERNS);
        // FALSE tells the dialog that the focus has been set here; TRUE leaves it to the default
        // control.
        return FALSE;
    }
    return TRUE;
}

} // namespace learning_ui
