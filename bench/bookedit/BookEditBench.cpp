// Book editor figures: the time to open the editor window and draw its tree on a
// book of 1 million nodes (and the tree rebuild alone), and the lines per second of
// the completion job at a fixed search depth.
//   bookedit_bench [nodes] [leaves] [depth]   (defaults 1000000 40 4)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "game/book/ReversiBook.h"
#include "game/book/ui/BookEditJobs.h"
#include "game/book/ui/BookEditTree.h"
#include "game/book/ui/DlgBookEdit.h"
#include "platform/base/Random15.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchOptions.h"
#include "tests/support/RandomMoveLine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Internal nodes and leaves of book 0 together; BuildBook uses the sum as its stopping condition.
int32_t NodeCount() {
    int32_t internal = 0, leaves = 0;
    GetBookCounts(0, &internal, &leaves);
    return internal + leaves;
}

// Book 0 grown from random play-outs to the given size.
void BuildBook(int32_t nodes) {
    // A fixed seed gives the same play-outs on each run, which keeps the figures comparable.
    platform::Random15 random(7);
    uint8_t line[65];
    while (NodeCount() < nodes) {
        testdata::RandomMoveLine(random, 40, line);
        AddBookLine(0, static_cast<int>(random.Next() % 8001) - 4000, line, 0);
    }
    // Run once after the last line is added, before the editor figures are taken.
    UpdateBookValues(0, nullptr);
}

void EditorFigures(int32_t nodes) {
    ClearBook(0);
    BuildBook(nodes);
    std::printf("bookedit: book of %d nodes\n", NodeCount());
    auto start = Clock::now();
    bookui::BookEditTree tree;
    // This tree is separate from the editor's own, so the rebuild is timed without any window or
    // drawing.
    tree.Rebuild(bookui::EmptyLine());
    std::printf("bookedit: tree rebuild from the start %.1f ms (%zu editor nodes)\n", Seconds(start) * 1000.0,
                tree.NodeCount());

    // Both are filled by the script below while DoModal runs, and read after it returns.
    double opened = 0;
    int items = 0;
    bookui::CDlgBookEdit editor;
    // Queued before DoModal, which then runs it on the open dialog. The cancel click at its end
    // closes the editor; without it DoModal would keep waiting.
    ui::test::PushModal([&](ui::CWnd& w) {
        ui::ProcessUntilIdle(); // the first paint
        opened = Seconds(start);
        auto& d = static_cast<bookui::CDlgBookEdit&>(w);
        items = d.Item<ui::CTreeCtrl>(bookui::CDlgBookEdit::IDC_TREE).GetCount();
        d.ClickButton(ui::IDCANCEL);
    });
    // Restarted after the editor object exists and the script is queued. The script holds start by
    // reference and so measures from here to the end of the first paint; closing the dialog is not
    // counted.
    start = Clock::now();
    editor.DoModal();
    std::printf("bookedit: open the editor and draw the tree %.1f ms (%d items)\n", opened * 1000.0, items);
}

void CompletionFigures(int leaves, int depth) {
    ClearBook(0);
    // Search-valued leaves twenty moves into random games.
    platform::Random15 random(11);
    uint8_t line[65];
    // Only lines for which AddBookLine returns more than 0 count, so the loop may play more games
    // than leaves.
    for (int added = 0; added < leaves;) {
        testdata::RandomMoveLine(random, 20, line);
        // The values are odd, from 1 to 1999: a remainder of 234 gives 469.
        if (AddBookLine(0, 1 + 2 * static_cast<int>(random.Next() % 1000), line, 0) > 0) ++added;
    }
    bookui::LeafJobConditions c;
    // Twenty moves leave 40 of the 60 empty squares, far above the two endgame limits set below.
    c.lookahead = depth;
    c.wldEmpties = 14;
    c.exactEmpties = 12;
    // Collected before the clock starts, so only the completion itself is timed.
    const std::vector<MoveList> targets = bookui::CollectCompletionTargets(bookui::EmptyLine(), c);
    int stop = 0;
    const auto start = Clock::now();
    const bookui::LeafJobOutcome out = bookui::CompleteLeaves(targets, c, &stop, nullptr, {});
    const double s = Seconds(start);
    // The rate uses the lines reported as done, not the number of targets.
    std::printf("bookedit: completion at depth %d, exact from %d empties: %d lines in %.2f s, %.2f lines/s\n", depth,
                c.exactEmpties, out.done, s, out.done / s);
}

} // namespace

int main(int argc, char** argv) {
    const int32_t nodes = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int leaves = argc > 2 ? std::atoi(argv[2]) : 40;
    const int depth = argc > 3 ? std::atoi(argv[3]) : 4;
    // Has to be set before the application object is created, because Qt chooses its platform
    // then. The final 0 keeps a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::UiApplication app;
    ui::test::SetScriptedModals(true);
    CReversiBoard::InitTables();
    InitBooks(nullptr);
    EditorFigures(nodes);

    // The engine and the search master start only after the editor figures, so their startup is
    // not part of those times.
    EngineStartup(nullptr, u"", nullptr);
    ResizeSearchHash(64);
    SetSearchOptions(SearchOptions{});
    auto master = std::make_unique<CSearchMaster>();
    master->Start(nullptr, 1, 0);
    CompletionFigures(leaves, depth);
    master->Stop();
    FreeBooks();
    return 0;
}
