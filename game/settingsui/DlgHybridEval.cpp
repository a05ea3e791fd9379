#include "game/settingsui/DlgHybridEval.h"

#include "game/document/HybridSettingsFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace settingsui {

const int CDlgHybridEval::kBlackIds[12] = {1587, 1417, 1418, 1588, 1429, 1589, 2369, 1424, 2368, 1421, 1422, 1423};
const int CDlgHybridEval::kWhiteIds[12] = {1590, 1419, 1420, 1591, 1430, 1592, 2371, 1428, 2370, 1425, 1426, 1427};

namespace {

// Field index within a colour's twelve: which are switches.
constexpr bool kIsCheck[12] = {true, false, false, true, false, true, true, false, true, false, false, false};

// The record index of field f of colour c (0 black, 1 white).
int RecordIndex(int c, int f) { return f == 0 ? c : 2 + c * 11 + (f - 1); }

// clang-format off
const DialogTemplate kTemplate{
    795, u"ハイブリッド設定", 400, 216, 9,
    {
        {Ctl::Group, -1, u"先手", 6, 4, 190, 186},
        {Ctl::Check, 1587, u"評価関数が最善手探索にBook値を\n利用するようにする(&B)", 12, 16, 178, 18, kMultiline},
        {Ctl::Static, -1, u"最小の探索の深さ(&1)", 12, 40, 90, 9},
        {Ctl::Edit, 1417, u"", 116, 38, 40, 12},
        {Ctl::Static, -1, u"最大の探索の深さ(&2)", 12, 56, 90, 9},
        {Ctl::Edit, 1418, u"", 116, 54, 40, 12},
        {Ctl::Check, 1588, u"先読みでの通常Book利用を禁止する(&3)", 12, 72, 160, 10},
        {Ctl::Edit, 1429, u"", 22, 86, 30, 12},
        {Ctl::Static, -1, u"手目以降", 56, 88, 40, 9},
        {Ctl::Check, 1589, u"勝敗/完全読みでの通常のBook利用を禁止する(&4)", 12, 104, 178, 10},
        {Ctl::Check, 2369, u"Book値のオフセット", 12, 122, 90, 10},
        {Ctl::Edit, 1424, u"", 116, 120, 40, 12},
        {Ctl::Check, 2368, u"Book値の置換", 12, 140, 90, 10},
        {Ctl::Static, -1, u"Loss", 22, 156, 30, 9},
        {Ctl::Edit, 1421, u"", 22, 166, 40, 12},
        {Ctl::Static, -1, u"Draw", 68, 156, 30, 9},
        {Ctl::Edit, 1422, u"", 68, 166, 40, 12},
        {Ctl::Static, -1, u"Win", 114, 156, 30, 9},
        {Ctl::Edit, 1423, u"", 114, 166, 40, 12},

        {Ctl::Group, -1, u"後手", 204, 4, 190, 186},
        {Ctl::Check, 1590, u"評価関数が最善手探索にBook値を\n利用するようにする(&W)", 210, 16, 178, 18, kMultiline},
        {Ctl::Static, -1, u"最小の探索の深さ(&5)", 210, 40, 90, 9},
        {Ctl::Edit, 1419, u"", 314, 38, 40, 12},
        {Ctl::Static, -1, u"最大の探索の深さ(&6)", 210, 56, 90, 9},
        {Ctl::Edit, 1420, u"", 314, 54, 40, 12},
        {Ctl::Check, 1591, u"先読みでの通常Book利用を禁止する(&7)", 210, 72, 160, 10},
        {Ctl::Edit, 1430, u"", 220, 86, 30, 12},
        {Ctl::Static, -1, u"手目以降", 254, 88, 40, 9},
        {Ctl::Check, 1592, u"勝敗/完全読みでの通常のBook利用を禁止する(&8)", 210, 104, 178, 10},
        {Ctl::Check, 2371, u"Book値のオフセット", 210, 122, 90, 10},
        {Ctl::Edit, 1428, u"", 314, 120, 40, 12},
        {Ctl::Check, 2370, u"Book値の置換", 210, 140, 90, 10},
        {Ctl::Static, -1, u"Loss", 220, 156, 30, 9},
        {Ctl::Edit, 1425, u"", 220, 166, 40, 12},
        {Ctl::Static, -1, u"Draw", 266, 156, 30, 9},
        {Ctl::Edit, 1426, u"", 266, 166, 40, 12},
        {Ctl::Static, -1, u"Win", 312, 156, 30, 9},
        {Ctl::Edit, 1427, u"", 312, 166, 40, 12},

        {Ctl::DefButton, IDOK, u"OK", 264, 196, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 322, 196, 50, 14},
    }};
// clang-format on

} // namespace

CDlgHybridEval::CDlgHybridEval(const HybridSettings& s, CWnd* parent) : CDialog(&kTemplate, parent), settings(s) {}

const MessageMap* CDlgHybridEval::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgHybridEval>(CDialog::GetMessageMap())
                                      .Clicked(1587, &CDlgHybridEval::UpdateEnabling)
                                      .Clicked(1588, &CDlgHybridEval::UpdateEnabling)
                                      .Clicked(2369, &CDlgHybridEval::UpdateEnabling)
                                      .Clicked(2368, &CDlgHybridEval::UpdateEnabling)
                                      .Clicked(1590, &CDlgHybridEval::UpdateEnabling)
                                      .Clicked(1591, &CDlgHybridEval::UpdateEnabling)
                                      .Clicked(2371, &CDlgHybridEval::UpdateEnabling)
                                      .Clicked(2370, &CDlgHybridEval::UpdateEnabling);
    return &map;
}

BOOL CDlgHybridEval::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateEnabling();
    return TRUE;
}

void CDlgHybridEval::DoDataExchange(CDataExchange* pDX) {
    for (int c = 0; c < 2; ++c) {
        const int* ids = c == 0 ? kBlackIds : kWhiteIds;
        for (int f = 0; f < 12; ++f) {
            int32_t& v = settings[RecordIndex(c, f)];
            int value = v;
            if (kIsCheck[f]) {
                value = value != 0;
                DDX_Check(pDX, ids[f], value);
            } else {
                DDX_Text(pDX, ids[f], value);
                const HybridFieldRange range = HybridRangeOf(RecordIndex(c, f));
                DDV_MinMaxInt(pDX, value, range.low, range.high);
            }
            if (pDX->m_bFailed) return;
            v = value;
        }
    }
}

// Each switch enables the values that only it gives a meaning to; a colour's
// "use book values" switch gates everything else of that colour. Disabled values
// are still validated and saved.
void CDlgHybridEval::UpdateEnabling() {
    for (const int* ids : {kBlackIds, kWhiteIds}) {
        const bool use = IsDlgButtonChecked(ids[0]) != 0;
        for (int f : {1, 2, 3, 5, 6, 8}) EnableItem(ids[f], use);
        EnableItem(ids[4], use && IsDlgButtonChecked(ids[3]) != 0);
        EnableItem(ids[7], use && IsDlgButtonChecked(ids[6]) != 0);
        const bool replace = use && IsDlgButtonChecked(ids[8]) != 0;
        for (int f : {9, 10, 11}) EnableItem(ids[f], replace);
    }
}

bool RunHybridSettings(HybridSettings& live, const std::string& nativePath, const std::function<void()>& stopSearches,
                       CWnd* parent) {
    CDlgHybridEval dlg(live, parent);
    if (dlg.DoModal() != IDOK) return false;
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
