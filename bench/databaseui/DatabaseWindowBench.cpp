// The database window on a million games, offscreen: first paint, scrolling 100
// pages, a sort by a column, a filter by the main board's position, and the rate
// of a WTHOR import through the window's import job. One line per figure.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Kestrivandole/strings/ProgramStrings.h"
#include "game/database/ui/DatabaseRows.h"
#include "game/database/ui/DatabaseTransfer.h"
#include "game/database/ui/DlgDataBase.h"
#include "platform/base/CodePage.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/RandomRecordGame.h"
#include "tests/support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

} // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform plugin when the application object is built, so this has to come
    // first. With the offscreen plugin no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ui::UiApplication app(argc, argv);
    kestrivandole::RegisterProgramStrings();
    // From here on dialogs are answered by the functions queued with PushModal, so nothing waits
    // for a user.
    ui::test::SetScriptedModals(true);
    const int games = argc > 1 ? std::atoi(argv[1]) : 1000000;

    // A thousand distinct games, stored again and again under other dates and names.
    CGameDatabase db;
    db.EnsureCapacity(games, 64, 8);
    for (int i = 0; i < 1000 && i < games; ++i) {
        const MoveList m = testdata::RandomRecordGame(static_cast<uint64_t>(i) + 1, 60);
        // The pair of names repeats every 200 games, the least common multiple of 50 and 40.
        const std::string b = "B" + std::to_string(i % 50), w = "W" + std::to_string(i % 40);
        db.AddGameFromMoves(1600000000 + i, b.c_str(), w.c_str(), nullptr, COLOR_BLACK, m, "bench");
    }
    for (int i = 1000; i < games; ++i) {
        // The entry is copied before it is changed, which leaves the stored game as it was. Game
        // 2500, for example, is game 500 with its date moved on by 2500; the names are passed as
        // text.
        GameEntry e = *db.Game(i % 1000);
        e.Date += i;
        db.AppendEntry(e, db.NameText(e.BlackPlayer).c_str(), db.NameText(e.WhitePlayer).c_str(), "bench");
    }
    db.ResetConditions();
    // Set after the reset, so that the reset cannot undo it.
    db.Conditions.MaxListed = 10000;

    dbui::CDlgDataBase dlg;
    dlg.database = &db;
    auto start = Clock::now();
    dlg.Create();
    // Creating the window only queues its paint; handling the pending events here brings the first
    // paint inside the measured time.
    QApplication::processEvents();
    std::printf("database_window_first_paint_%d_games_ms %.1f\n", games, Ms(start));

    QTreeView* view = dlg.List().View();
    QScrollBar* bar = view->verticalScrollBar();
    start = Clock::now();
    for (int step = 0; step < 100; ++step) {
        bar->setValue(bar->maximum() / 100 * step);
        // repaint() draws at once. With update() Qt could merge the 100 requests into a single
        // paint.
        view->viewport()->repaint();
    }
    std::printf("database_window_scroll_100_pages_ms %.1f\n", Ms(start));

    start = Clock::now();
    // Emitting the header's signal directly stands in for a mouse click on the column and sets off
    // whatever is connected to it.
    view->header()->sectionClicked(dbui::kColResult);
    QApplication::processEvents();
    std::printf("database_window_sort_by_result_ms %.1f\n", Ms(start));

    // The position after the first twelve moves of game 0.
    GameRecord position = db.Game(0)->Record;
    // A cell numbered 13 becomes 255 and one numbered 12 stays. Cells whose low six bits are zero
    // are kept even when their value is above 12, as 64 is.
    for (auto& b : position.square)
        if (b != 255 && (b & 0x3F) != 0 && (b & 0x7F) > 12) b = 255;
    // db is given the address of this local, so position must stay alive and unchanged until the
    // pointer is cleared below.
    db.PositionRecord = &position;
    start = Clock::now();
    dlg.ClickButton(dbui::CDlgDataBase::IDC_SYNC);
    QApplication::processEvents();
    std::printf("database_window_filter_by_position_ms %.1f (%d games)\n", Ms(start), db.SelectedCount());
    db.PositionRecord = nullptr;
    dlg.DestroyWindow();

    // A WTHOR file of 100000 games, imported through the window's job.
    testsupport::TempFolder dir("ks_dbbench_");
    {
        CGameDatabase source;
        source.EnsureCapacity(100000, 64, 8);
        for (int i = 0; i < 100000; ++i) {
            GameEntry e = *db.Game(i % 1000);
            source.AppendEntry(e, db.NameText(e.BlackPlayer).c_str(), db.NameText(e.WhitePlayer).c_str(), "bench");
        }
        source.RebuildSelection();
        dbui::ExportRequest r;
        r.format = dbui::kExportWthor;
        r.path = dir.Wide("bench.wtb");
        // WTHOR keeps player names in a file of their own, so the export needs a second path
        // beside the one for the games.
        r.playersPath = dir.Wide("bench.jou");
        dbui::ExportGames(source, r, nullptr, nullptr);
    }
    CGameDatabase target;
    dbui::CDlgDataBase importer;
    importer.database = &target;
    importer.Create();
    // The answers must be queued before the button is clicked, in the order the dialogs appear:
    // the format choice, three file dialogs, then a closing OK.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = static_cast<ui::CDialog&>(w);
        d.Item<ui::CComboBox>(1003).SetCurSel(dbui::kImportWthor);
        d.ClickButton(ui::IDOK);
    });
    // The first two file dialogs receive the games and the players; the empty name cancels the
    // third.
    for (const std::string& name : {std::string("bench.wtb"), std::string("bench.jou"), std::string()}) {
        const std::u16string path = name.empty() ? u"" : dir.Wide(name);
        // The path is captured by value because the function runs only after the click, when the
        // loop variable is gone.
        ui::test::PushModal([path](ui::CWnd& w) {
            auto& f = static_cast<ui::CMyFileDialog&>(w);
            if (path.empty()) return f.EndDialog(ui::IDCANCEL);
            f.SetChosen({path});
            f.EndDialog(ui::IDOK);
        });
    }
    ui::test::PushModalResult(ui::IDOK);
    start = Clock::now();
    importer.ClickButton(dbui::CDlgDataBase::IDC_ADD);
    // The import runs as a job, so the clock and the game count may be read only once it has
    // ended.
    importer.WaitForJob();
    const double ms = Ms(start);
    std::printf("database_window_wthor_import_games_per_s %.0f (%d games)\n", target.GameCount() / (ms / 1000.0),
                target.GameCount());
    importer.DestroyWindow();
    return 0;
}
