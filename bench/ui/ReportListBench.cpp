// A report list of a million games: filling, sorting by a column and scrolling
// through it, offscreen. One line per figure: name and milliseconds.
#include <QApplication>
#include <QScrollBar>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/UiApplication.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application object is built, so this has to come
    // first; the 1 overrides a value already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ui::UiApplication app(argc, argv);
    constexpr int kRows = 1000000;
    std::vector<int> scores(kRows);
    // The unsigned product wraps, giving the same scattered scores from -64 to 64 on every run:
    // row 1 has remainder 52, so -12.
    for (int i = 0; i < kRows; ++i) scores[size_t(i)] = int((uint32_t(i) * 2654435761u) % 129) - 64;
    const ui::DialogTemplate t{1, u"", 400, 300, 9, {{ui::Ctl::ListView, 1000, u"", 0, 0, 400, 300, ui::kOwnerData}}};
    ui::CDialog dlg(&t);
    dlg.Create();
    auto& list = dlg.Item<ui::CReportList>(1000);
    list.InsertColumn(0, u"番号", 100);
    list.InsertColumn(1, u"石差", 100);
    // Reads scores by reference; scores is declared before dlg and so outlives it.
    list.SetSource({[&](int item, int column) {
                        return QString::number(column == 0 ? item : scores[size_t(item)]).toStdU16String();
                    },
                    nullptr, nullptr});
    // Handles events left from the setup before the clock starts.
    QApplication::processEvents();

    auto start = Clock::now();
    list.SetItemCount(kRows);
    QApplication::processEvents();
    std::printf("report_list_fill_1M_ms %.1f\n", Ms(start));

    list.SetItemSelected(12345, true);
    start = Clock::now();
    // Scores differ by at most 128, so the subtraction cannot overflow.
    list.SortItems([&](int a, int b) { return scores[size_t(a)] - scores[size_t(b)]; });
    QApplication::processEvents();
    std::printf("report_list_sort_1M_ms %.1f\n", Ms(start));

    QScrollBar* bar = list.View()->verticalScrollBar();
    start = Clock::now();
    for (int step = 0; step < 100; ++step) {
        // Divides first, so a maximum of 999980 moves 9999 a step and ends at 989901, short of the
        // bottom.
        bar->setValue(bar->maximum() / 100 * step);
        // repaint draws at once, where update could merge several steps into one paint.
        list.View()->viewport()->repaint();
    }
    std::printf("report_list_scroll_100_pages_ms %.1f\n", Ms(start));
    dlg.DestroyWindow();
    return 0;
}
