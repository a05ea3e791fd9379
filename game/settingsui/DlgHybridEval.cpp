/*
 * A modal dialog edits a copy of the hybrid settings, and a command puts the result in force and
 * saves it. Both colours share one scheme of twelve fields: the field number picks the control id
 * from kBlackIds or kWhiteIds, the kind of control from kIsCheck and the slot in the record from
 * RecordIndex. DoDataExchange moves values between the controls and the copy by that scheme, while
 * UpdateEnabling looks at the controls alone. RunHybridSettings writes the live record only after
 * OK.
 */
#include "game/settingsui/DlgHybridEval.h"

#include "game/document/HybridSettingsFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace settingsui {

// The position in this array is the field number that kIsCheck, RecordIndex and UpdateEnabling go
// by, so both colours must keep the same order. Field 4, for instance, is edit 1429 for black and
// 1430 for white.
const int CDlgHybridEval::kBlackIds[12] = {1587, 1417, 1418, 1588, 1429, 1589, 2369, 1424, 2368, 1421, 1422, 1423};
const int CDlgHybridEval::kWhiteIds[12] = {1590, 1419, 1420, 1591, 1430, 1592, 2371, 1428, 2370, 1425, 1426, 1427};

namespace {

// Field index within a colour's twelve: which are switches.
constexpr bool kIsCheck[12] = {true, false, false, true, false, true, true, false, true, false, false, false};

// The record index of field f of colour c (0 black, 1 white).
int RecordIndex(int c, int f) { return f == 0 ? c : 2 + c * 11 + (f - 1); }

// clang-format off
const DialogTemplate kHybridEvalTemplate{
    795, u"ハイブリッド設定", 400, 230, 9,
    {
        {Ctl::Static, -1, u"評価関数でのBook利用形態を設定します", 6, 4, 300, 9},
        {Ctl::Group, -1, u"先手用", 6, 18, 190, 186},
        {Ctl::Check, 1587, u"評価関数が最善手探索にBook値を\n利用するようにする(&B)", 12, 30, 178, 18, kMultiline},
        {Ctl::Static, -1, u"最小の探索の深さ(&1)", 12, 54, 90, 9},
        {Ctl::Edit, 1417, u"", 116, 52, 40, 12},
        {Ctl::Spin, 1355, u"", 156, 52, 10, 12, kNone, 1417},
        {Ctl::Static, -1, u"最大の探索の深さ(&2)", 12, 70, 90, 9},
        {Ctl::Edit, 1418, u"", 116, 68, 40, 12},
        {Ctl::Spin, 1356, u"", 156, 68, 10, 12, kNone, 1418},
        {Ctl::Check, 1588, u"先読みでの通常Book利用を禁止する(&3)", 12, 86, 160, 10},
        {Ctl::Edit, 1429, u"", 22, 100, 30, 12},
        {Ctl::Spin, 1367, u"", 52, 100, 10, 12, kNone, 1429},
        {Ctl::Static, -1, u"手目以降", 66, 102, 40, 9},
        {Ctl::Check, 1589, u"勝敗/完全読みでの通常のBook利用を禁止する(&4)", 12, 118, 178, 10},
        {Ctl::Check, 2369, u"Book値のオフセット", 12, 136, 90, 10},
        {Ctl::Edit, 1424, u"", 116, 134, 40, 12},
        {Ctl::Spin, 1362, u"", 156, 134, 10, 12, kNone, 1424},
        {Ctl::Check, 2368, u"Book値の置換", 12, 154, 90, 10},
        {Ctl::Static, -1, u"Loss", 22, 170, 30, 9},
        {Ctl::Edit, 1421, u"", 22, 180, 34, 12},
        {Ctl::Spin, 1359, u"", 56, 180, 10, 12, kNone, 1421},
        {Ctl::Static, -1, u"Draw", 68, 170, 30, 9},
        {Ctl::Edit, 1422, u"", 68, 180, 34, 12},
        {Ctl::Spin, 1360, u"", 102, 180, 10, 12, kNone, 1422},
        {Ctl::Static, -1, u"Win", 114, 170, 30, 9},
        {Ctl::Edit, 1423, u"", 114, 180, 34, 12},
        {Ctl::Spin, 1361, u"", 148, 180, 10, 12, kNone, 1423},

        {Ctl::Group, -1, u"後手用", 204, 18, 190, 186},
        {Ctl::Check, 1590, u"評価関数が最善手探索にBook値を\n利用するようにする(&W)", 210, 30, 178, 18, kMultiline},
        {Ctl::Static, -1, u"最小の探索の深さ(&5)", 210, 54, 90, 9},
        {Ctl::Edit, 1419, u"", 314, 52, 40, 12},
        {Ctl::Spin, 1357, u"", 354, 52, 10, 12, kNone, 1419},
        {Ctl::Static, -1, u"最大の探索の深さ(&6)", 210, 70, 90, 9},
        {Ctl::Edit, 1420, u"", 314, 68, 40, 12},
        {Ctl::Spin, 1358, u"", 354, 68, 10, 12, kNone, 1420},
        {Ctl::Check, 1591, u"先読みでの通常Book利用を禁止する(&7)", 210, 86, 160, 10},
        {Ctl::Edit, 1430, u"", 220, 100, 30, 12},
        {Ctl::Spin, 1368, u"", 250, 100, 10, 12, kNone, 1430},
        {Ctl::Static, -1, u"手目以降", 264, 102, 40, 9},
        {Ctl::Check, 1592, u"勝敗/完全読みでの通常のBook利用を禁止する(&8)", 210, 118, 178, 10},
        {Ctl::Check, 2371, u"Book値のオフセット", 210, 136, 90, 10},
        {Ctl::Edit, 1428, u"", 314, 134, 40, 12},
        {Ctl::Spin, 1366, u"", 354, 134, 10, 12, kNone, 1428},
        {Ctl::Check, 2370, u"Book値の置換", 210, 154, 90, 10},
        {Ctl::Static, -1, u"Loss", 220, 170, 30, 9},
        {Ctl::Edit, 1425, u"", 220, 180, 34, 12},
        {Ctl::Spin, 1363, u"", 254, 180, 10, 12, kNone, 1425},
        {Ctl::Static, -1, u"Draw", 266, 170, 30, 9},
        {Ctl::Edit, 1426, u"", 266, 180, 34, 12},
        {Ctl::Spin, 1364, u"", 300, 180, 10, 12, kNone, 1426},
        {Ctl::Static, -1, u"Win", 312, 170, 30, 9},
        {Ctl::Edit, 1427, u"", 312, 180, 34, 12},
        {Ctl::Spin, 1365, u"", 346, 180, 10, 12, kNone, 1427},

        {Ctl::DefButton, IDOK, u"OK", 264, 210, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 322, 210, 50, 14},
    }};
// clang-format on

} // namespace

CDlgHybridEval::CDlgHybridEval(const HybridSettings& s, CWnd* parent)
    : CDialog(&kHybridEvalTemplate, parent), settings(s) {}

const MessageMap* CDlgHybridEval::GetMessageMap() const {
    // Routes only the switches that gate other fields. 1589 and 1592 enable nothing, so they have
    // no entry here and their state is picked up by the next exchange.
    static const MessageMap map = MapOf<CDlgHybridEval>(CDialog::GetMessageMap())
                                      .Clicked(1587, &CDlgHybridEval::OnSwitchClick)
                                      .Clicked(1588, &CDlgHybridEval::OnSwitchClick)
                                      .Clicked(2369, &CDlgHybridEval::OnSwitchClick)
                                      .Clicked(2368, &CDlgHybridEval::OnSwitchClick)
                                      .Clicked(1590, &CDlgHybridEval::OnSwitchClick)
                                      .Clicked(1591, &CDlgHybridEval::OnSwitchClick)
                                      .Clicked(2371, &CDlgHybridEval::OnSwitchClick)
                                      .Clicked(2370, &CDlgHybridEval::OnSwitchClick);
    return &map;
}

BOOL CDlgHybridEval::OnInitDialog() {
    // The spin ids run in groups: 1355 to 1358 step the depths, 1359 to 1366 the offsets and the
    // loss, draw and win values, 1367 and 1368 the starting moves. These limits hold for stepping;
    // a typed number is checked in DoDataExchange against HybridRangeOf, and a change to one set
    // of limits does not carry over to the other.
    for (int spin = 1355; spin <= 1358; ++spin) Item<CSpinButtonCtrl>(spin).SetRange32(3, 60);
    for (int spin = 1359; spin <= 1366; ++spin) Item<CSpinButtonCtrl>(spin).SetRange32(-64, 64);
    for (int spin : {1367, 1368}) Item<CSpinButtonCtrl>(spin).SetRange32(1, 60);
    CDialog::OnInitDialog();
    // Comes after the base call because it reads the check marks, which must already show the
    // record's values.
    UpdateEnabling();
    return TRUE;
}

void CDlgHybridEval::DoDataExchange(CDataExchange* pDX) {
    for (int c = 0; c < 2; ++c) {
        const int* ids = c == 0 ? kBlackIds : kWhiteIds;
        for (int f = 0; f < 12; ++f) {
            // RecordIndex puts the two use switches first and then eleven fields per colour:
            // black's minimum depth is at 2 + 0 * 11 + 0 = 2, white's at 2 + 1 * 11 + 0 = 13, and
            // white's win value at 2 + 11 + 10 = 23.
            int32_t& v = settings[RecordIndex(c, f)];
            int value = v;
            if (kIsCheck[f]) {
                // A nonzero record value counts as on and is stored back as 1, so a 5 that is
                // shown as checked ends up as 1.
                value = value != 0;
                DDX_Check(pDX, ids[f], value);
            } else {
                DDX_Text(pDX, ids[f], value);
                const HybridFieldRange range = HybridRangeOf(RecordIndex(c, f));
                DDV_MinMaxInt(pDX, value, range.low, range.high);
            }
            // Leaves before v is written, so the bad field keeps its old value. Fields ahead of it
            // are already stored: with a bad white minimum depth, black's twelve and white's use
            // switch are new and the rest of white is old.
            if (pDX->m_bFailed) return;
            v = value;
        }
    }
}

// Each switch enables the values that only it gives a meaning to; a colour's
// "use book values" switch gates everything else of that colour. Disabled values
// are still validated and saved.
void CDlgHybridEval::UpdateEnabling() {
    // A value's spin goes with its edit.
    auto enable = [this](int id, bool on) {
        EnableItem(id, on);
        const int spin = SpinOf(id);
        if (spin) EnableItem(spin, on);
    };
    for (const int* ids : {kBlackIds, kWhiteIds}) {
        const bool use = IsDlgButtonChecked(ids[0]) != 0;
        // These depend on the use switch alone. The other switches (3, 5, 6 and 8) are among them,
        // so they are greyed too when it is off.
        for (int f : {1, 2, 3, 5, 6, 8}) enable(ids[f], use);
        // A dependent value needs both switches: with 1587 checked and 1588 clear, edit 1429 and
        // its spin 1367 are disabled.
        enable(ids[4], use && IsDlgButtonChecked(ids[3]) != 0);
        enable(ids[7], use && IsDlgButtonChecked(ids[6]) != 0);
        const bool replace = use && IsDlgButtonChecked(ids[8]) != 0;
        for (int f : {9, 10, 11}) enable(ids[f], replace);
    }
}

void CDlgHybridEval::OnSwitchClick() {
    UpdateData(true);
    // Runs even if the read stopped at a bad field. That works because the rule takes its state
    // from the check boxes, not from the settings copy.
    UpdateEnabling();
}

// UpdateEnabling passes switches as well as edits, and the 0 tells it that there is no spin to
// handle. The pairs repeat the links the template gives its spins; an edit missing here would be
// greyed while its spin stayed active.
int CDlgHybridEval::SpinOf(int edit) {
    static const int kPairs[][2] = {{1417, 1355}, {1418, 1356}, {1419, 1357}, {1420, 1358}, {1421, 1359},
                                    {1422, 1360}, {1423, 1361}, {1424, 1362}, {1425, 1363}, {1426, 1364},
                                    {1427, 1365}, {1428, 1366}, {1429, 1367}, {1430, 1368}};
    for (const auto& p : kPairs)
        if (p[0] == edit) return p[1];
    return 0;
}

bool RunHybridSettings(HybridSettings& live, const std::string& nativePath, const std::function<void()>& stopSearches,
                       CWnd* parent) {
    CDlgHybridEval dlg(live, parent);
    // Another result leaves before a search is stopped or live is written, so cancelling also
    // drops edits that OnSwitchClick has already read into the dialog's copy.
    if (dlg.DoModal() != IDOK) return false;
    // An empty function is allowed and skipped; the caller must then make sure itself that nothing
    // reads live during the assignment.
    if (stopSearches) stopSearches();
    live = dlg.settings;
    // The new settings stay in force for the run even when they cannot be kept.
    if (!SaveHybridSettings(nativePath, live)) {
        CMyMessageBox box;
        box.Show(u"", parent, MsgIcon::Warning, u"ハイブリッド設定をファイルに保存できませんでした", MB_OK);
    }
    return true;
}

} // namespace settingsui
