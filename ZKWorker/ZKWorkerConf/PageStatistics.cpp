/*
 * Asks the service for its statistics and writes them into the page's static texts.
 * UpdateStatistics does the whole job, both when the dialog opens and at each refresh: it sends a
 * command block, copies the answer into a local structure and formats its fields. No figures are
 * kept between calls, so a reset only has to send its command and the next refresh shows the
 * result.
 */
#include "ZKWorker/ZKWorkerConf/PageStatistics.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "ZKWorker/ZKWorkerConf/ConfText.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/StringTable.h"

using namespace ui;

// The index is the counter's place in the answer and the value is the control that shows it, so
// the order must follow the answer and not the dialog. For example, counters[6] goes to control
// 1091, not 1095.
const int CPageStatistics::kCounterControls[CNT_COUNT] = {1089, 1090, 1093, 1095, 1097, 1099,
                                                          1091, 1092, 1094, 1096, 1098, 1100};

namespace {

// Horizontal places of labels and values for the left and right columns, and the step between
// rows, all in dialog units. The upper block's last row is at 40 + 5 * 13 = 105, clear of the
// lower block at 124, whose last row is at 189, above the button at 208.
constexpr int kL = 14, kV = 120, kL2 = 150, kV2 = 246, kRow = 13;

// clang-format off
const DialogTemplate kPageStatisticsTemplate{
    130, u"統計情報", 280, 230, 9,
    {
        {Ctl::Group, -1, u"採取期間", 7, 4, 266, 28},
        {Ctl::Static, 1082, u"", 14, 17, 252, 9},
        {Ctl::Static, -1, u"総演算処理数", kL, 40, 104, 9},
        {Ctl::Static, 1083, u"", kV, 40, 150, 9},
        {Ctl::Static, -1, u"総演算時間", kL, 40 + kRow, 104, 9},
        {Ctl::Static, 1084, u"", kV, 40 + kRow, 150, 9},
        {Ctl::Static, -1, u"総アイドル時間", kL, 40 + 2 * kRow, 104, 9},
        {Ctl::Static, 1085, u"", kV, 40 + 2 * kRow, 150, 9},
        {Ctl::Static, -1, u"最大同時演算数", kL, 40 + 3 * kRow, 104, 9},
        {Ctl::Static, 1086, u"", kV, 40 + 3 * kRow, 150, 9},
        {Ctl::Static, -1, u"総演算ノード数", kL, 40 + 4 * kRow, 104, 9},
        {Ctl::Static, 1087, u"", kV, 40 + 4 * kRow, 150, 9},
        {Ctl::Static, -1, u"平均演算速度", kL, 40 + 5 * kRow, 104, 9},
        {Ctl::Static, 1088, u"", kV, 40 + 5 * kRow, 150, 9},
        {Ctl::Static, -1, u"アクティブ接続", kL, 124, 104, 9},
        {Ctl::Static, 1089, u"", kV, 124, 28, 9},
        {Ctl::Static, -1, u"パッシブ接続", kL2, 124, 94, 9},
        {Ctl::Static, 1090, u"", kV2, 124, 28, 9},
        {Ctl::Static, -1, u"サーバー切断", kL, 124 + kRow, 104, 9},
        {Ctl::Static, 1091, u"", kV, 124 + kRow, 28, 9},
        {Ctl::Static, -1, u"クライアント切断", kL2, 124 + kRow, 94, 9},
        {Ctl::Static, 1092, u"", kV2, 124 + kRow, 28, 9},
        {Ctl::Static, -1, u"送信リトライ", kL, 124 + 2 * kRow, 104, 9},
        {Ctl::Static, 1093, u"", kV, 124 + 2 * kRow, 28, 9},
        {Ctl::Static, -1, u"接続拒否", kL2, 124 + 2 * kRow, 94, 9},
        {Ctl::Static, 1094, u"", kV2, 124 + 2 * kRow, 28, 9},
        {Ctl::Static, -1, u"多重アクノリッジ受信", kL, 124 + 3 * kRow, 104, 9},
        {Ctl::Static, 1095, u"", kV, 124 + 3 * kRow, 28, 9},
        {Ctl::Static, -1, u"多重パケット受信", kL2, 124 + 3 * kRow, 94, 9},
        {Ctl::Static, 1096, u"", kV2, 124 + 3 * kRow, 28, 9},
        {Ctl::Static, -1, u"接続確認によるサーバー切断", kL, 124 + 4 * kRow, 104, 9},
        {Ctl::Static, 1097, u"", kV, 124 + 4 * kRow, 28, 9},
        {Ctl::Static, -1, u"送信エラーによる切断", kL2, 124 + 4 * kRow, 94, 9},
        {Ctl::Static, 1098, u"", kV2, 124 + 4 * kRow, 28, 9},
        {Ctl::Static, -1, u"シーケンス異常パケット受信", kL, 124 + 5 * kRow, 104, 9},
        {Ctl::Static, 1099, u"", kV, 124 + 5 * kRow, 28, 9},
        {Ctl::Static, -1, u"データ異常パケット受信", kL2, 124 + 5 * kRow, 94, 9},
        {Ctl::Static, 1100, u"", kV2, 124 + 5 * kRow, 28, 9},
        {Ctl::Button, CPageStatistics::IDC_RESET, u"リセット(&R)", 217, 208, 56, 15},
    }};
// clang-format on

std::u16string Num(long long v) {
    // The result holds only digits and perhaps a minus sign, so widening it character by character
    // gives correct UTF-16.
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

} // namespace

CPageStatistics::CPageStatistics(CZKWorkerConfApp& app) : CLivePage(&kPageStatisticsTemplate), app_(app) {}

const MessageMap* CPageStatistics::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CPageStatistics>(CLivePage::GetMessageMap()).Clicked(IDC_RESET, &CPageStatistics::OnResetStatistics);
    return &map;
}

BOOL CPageStatistics::OnInitDialog() {
    SetDarkTitleBar(GetSheet());
    UpdateStatistics();
    return TRUE;
}

// Every value control is written whether or not the service answered, so figures from an earlier
// answer do not stay on the page.
void CPageStatistics::UpdateStatistics() {
    std::vector<uint8_t> block(kStatusBlockSize, 0);
    const int32_t command = SVCCMD_STATISTICS;
    std::memcpy(block.data(), &command, 4);
    // Zeroed because it is formatted below even without an answer; the page then shows zero values
    // beside the text that replaces the period.
    ServiceStatistics s{};
    const bool ok = app_.SendServiceCommand(block) == CommandResult::Answered;
    if (ok) {
        // The block is read only after a complete answer; otherwise it may still hold the request.
        std::memcpy(&s, block.data() + kStatusArgumentOffset, sizeof s);
        // The period's start comes from the service, while its end is the present time by this
        // program's clock.
        SetDlgItemText(IDC_PERIOD, FormatLocalTime(LoadText(128), time_t(s.periodStart)) + u" - " +
                                       FormatLocalTime(LoadText(128), std::time(nullptr)));
    } else {
        SetDlgItemText(IDC_PERIOD, LoadText(129));
    }
    SetDlgItemText(1083, Num(s.evaluations));
    SetDlgItemText(1084, FormatHoursMinutesSeconds(s.busySeconds));
    SetDlgItemText(1085, FormatHoursMinutesSeconds(s.largestIdleSeconds));
    SetDlgItemText(1086, Num(s.maxParallel));
    SetDlgItemText(1087, FormatNodeCount(s.nodes));
    // The speed is not sent ready-made; it is worked out from the node count and the busy time,
    // whose milliseconds are passed separately.
    SetDlgItemText(1088, FormatSpeed(s.nodes, s.busySeconds, s.busyMilliseconds));
    for (int i = 0; i < CNT_COUNT; ++i) SetDlgItemText(kCounterControls[i], Num(s.counters[i]));
}

// The outcome of the command is not looked at here.
void CPageStatistics::OnResetStatistics() { app_.SendSimpleCommand(SVCCMD_RESETSTATISTICS); }
