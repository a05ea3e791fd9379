// The evaluation learning dialog driven as a user does, on a small profile and a
// database of random finished games: a run learns what the learning core learns,
// a stop leaves whole iterations only, and closing during a run waits for the job.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRect>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "game/database/GameDatabase.h"
#include "game/learning/EvalStudy.h"
#include "game/learning/PatternCoverage.h"
#include "game/learning/PlayLogDatabase.h"
#include "game/learning/ui/DlgErrGraph.h"
#include "game/learning/ui/DlgEvalStudy.h"
#include "game/learning/ui/DlgPtnRate.h"
#include "game/settingsui/DlgProgress.h"
#include "platform/base/Path.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "tests/support/ApplicationHandler.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/RandomRecordGame.h"
#include "tests/support/SmallEvalProfile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TemplateLayout.h"
#include "tests/support/UiInput.h"
#include "tests/support/WaitUntil.h"

using namespace ui;
using learning_ui::CDlgEvalStudy;

namespace {

// Profile 0 with one 4-square pattern on the four edges (stage ranges of moves
// 0-29 and 30-59 when split) and no feature rows.
void SmallProfile(bool split = false) {
    // Weights lie in blocks of 81, one for each stage range. Without the split there is a single
    // block, which is what Weights() copies; with it there are two, 162 numbers, and the second
    // range's entry for index i is at 81 + i.
    if (split)
        testsupport::SmallProfile({{0, 29}, {30, 59}}, u"辺");
    else
        testsupport::SmallProfile({{0, 59}}, u"辺");
}

// The check pass's progress window: it closes by itself when the pass has ended.
// Counts its showings and keeps the last status it showed.
void PushCheckProgress(int* shown = nullptr, std::u16string* status = nullptr) {
    // Nothing runs at this point: the handler is put in the modal script and plays its part later,
    // when the window opens inside a DoModal. The two pointers are copied into it, so what they
    // point to must outlive that DoModal.
    test::PushModal([shown, status](CWnd& w) {
        auto& progress = static_cast<settingsui::CDlgProgress&>(w);
        if (shown) ++*shown;
        // The handler presses no button. It keeps processing events until the window has ended by
        // its own doing, so a pass that hangs fails here as a timed-out wait.
        EXPECT_TRUE(netwait::WaitUntil([&] {
            ProcessUntilIdle();
            return progress.HasEnded();
        }));
        EXPECT_FALSE(progress.GetDlgItem(settingsui::CDlgProgress::IDC_STOP) == nullptr);
        // Read after the end, so this is the status text that was left standing when the pass
        // finished, not one from its middle.
        if (status) *status = progress.GetDlgItemText(settingsui::CDlgProgress::IDC_STATUS);
    });
}

// The first stage range only: 81 = 3^4 states of the 4-square pattern, three for each square. A
// copy is needed because learning and SmallProfile() change the same global profile, and a kept
// pointer would show the new numbers or dangle.
std::vector<int16_t> Weights() {
    const int16_t* w = g_EvalProfiles[0].patterns[0].weights.get();
    return std::vector<int16_t>(w, w + 81);
}

// A test here queues a script first and then calls DoModal, which blocks while the queued handlers
// act as the user. Handlers and answers are pushed in the order in which the windows open, so a
// change that adds, drops or reorders a window or message in the dialog needs the same change in
// the script. The evaluation profile is global, which is why tests rebuild it with SmallProfile()
// before the dialog opens.
class EvalStudyDialog : public testing::Test {
protected:
    void SetUp() override {
        // The script and the list of shown messages are global, not part of the fixture, so
        // whatever an earlier test left there is dropped before this one starts.
        test::SetScriptedModals(true);
        test::ClearModalScript();
        test::ShownMessages().clear();
        // Fixed seeds give the same 40 games in each test, so the core and the dialog can be
        // compared weight by weight. The ids must be above 0; a refused game ends the set-up and
        // the test body does not run.
        for (uint64_t seed = 1; seed <= 40; ++seed)
            ASSERT_GT(database_.AddGameFromMoves(0, "a", "b", nullptr, 1, testdata::RandomRecordGame(seed), ""), 0);
    }
    void TearDown() override {
        // Both directions are checked: a window nobody scripted raises the first count, and a
        // scripted window that never opened leaves a handler in the second. Tests rely on this and
        // often do not check for surplus windows themselves.
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    // The weights the learning core gives after iterations on the same games.
    std::vector<int16_t> CoreWeights(int iterations) {
        // Learning starts from fresh weights and leaves its result in global profile 0. A caller
        // must therefore call SmallProfile() again before it opens the dialog, or the dialog would
        // go on from the core's result.
        SmallProfile();
        CEvalStudy study;
        EXPECT_TRUE(study.Setup(1));
        CPlayLog data;
        // Set by hand, as there is no dialog here to do it. The other tests that run the core
        // directly do the same before RunLearning or RunCheck.
        study.JobState() = STUDY_RUNNING;
        // The study calls the function it is given to fill the play log, so the games come from
        // the fixture's database just as the dialog's run takes them.
        study.RunLearning(
            data, [this](CPlayLog& log) { return AddDatabaseGames(log, database_); }, iterations);
        return Weights();
    }
    static void WaitForJobEnd(CDlgEvalStudy& d) {
        // The dialog lives on this thread, so its events have to be processed between two looks at
        // the job; a wait that merely slept would give it no chance to react. A timeout is
        // reported but does not stop the handler that called this.
        EXPECT_TRUE(netwait::WaitUntil([&] {
            ProcessUntilIdle();
            return !d.JobRunning();
        }));
    }
    CGameDatabase database_;
};

TEST_F(EvalStudyDialog, ARunLearnsWhatTheCoreLearnsAndOkIsConfirmed) {
    // The expected weights are made first, because the core and the dialog write into the same
    // global profile. The SmallProfile() call two lines on wipes them again before the dialog
    // learns.
    const std::vector<int16_t> expected = CoreWeights(3);
    // Without this guard the comparison at the end could pass for a dialog that learns nothing:
    // two sets of 81 zeros are equal too.
    ASSERT_NE(expected, std::vector<int16_t>(81, 0)) << "the games teach something";
    SmallProfile();
    CDlgEvalStudy dlg(&database_, 1);
    std::u16string total;
    std::vector<std::u16string> log;
    std::vector<std::pair<uint32_t, std::u16string>> shown; // the viewer's lines, newest first
    uint32_t faceBefore = 0, backgroundAfter = 0, backgroundResized = 0;
    // This handler runs inside DoModal below and holds references to the locals above. What it
    // reads from the dialog is stored there, since the controls and the log are examined after the
    // dialog has closed.
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        // Taken before a run has written to the log: the background turns white with the first
        // line, so a later reading could not serve as the face colour.
        faceBefore = d.LogView().Background();
        total = d.GetDlgItemText(CDlgEvalStudy::IDC_TOTAL);
        // 0 lies outside the field's range of 1 to 999. The click brings the range message, which
        // takes the first scripted answer, and no job starts.
        d.SetDlgItemInt(CDlgEvalStudy::IDC_ITERATIONS, 0);
        d.ClickButton(CDlgEvalStudy::IDC_START);
        EXPECT_FALSE(d.JobRunning()) << "0 iterations is refused";
        d.SetDlgItemInt(CDlgEvalStudy::IDC_ITERATIONS, 3);
        d.ClickButton(CDlgEvalStudy::IDC_START);
        // The start button doubles as the stop button while a run goes on. After the run its
        // caption is 開始(&G), not the 開始(&S) the dialog opened with.
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_START), u"終了(&G)");
        WaitForJobEnd(d);
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_START), u"開始(&G)");
        log = d.LogLines();
        for (int i = 0; i < d.LogView().Count(); ++i) shown.emplace_back(d.LogView().LineColour(i), d.LogView().Line(i));
        backgroundAfter = d.LogView().Background();
        // The growth of 40 by 30 pixels is arbitrary; what counts is that a resize event is
        // delivered, and processEvents sees to that before the background is read again.
        d.Widget()->resize(d.Widget()->size() + QSize(40, 30));
        QCoreApplication::processEvents();
        backgroundResized = d.LogView().Background();
        // A changed profile makes OK ask a question. This first click takes the scripted No and
        // the dialog stays; the second click takes the Yes and ends it with IDOK.
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded()) << "No keeps the dialog open";
        d.ClickButton(IDOK);
    });
    test::PushModalResult(IDOK);  // the range message
    test::PushModalResult(IDNO);  // keep the changed data? no: stay
    test::PushModalResult(IDYES); // yes: close and keep
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(total, u"40");
    EXPECT_TRUE(dlg.Changed());
    // Read from the live profile after the dialog has closed with OK, so this also shows that
    // closing with OK does not put the old weights back.
    EXPECT_EQ(Weights(), expected);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), u"反復学習終了") << "the newest line is on top";
    EXPECT_EQ(log.back(), u"反復学習開始");
    // The viewer shows them time-stamped, the start and end of the job in blue.
    ASSERT_EQ(shown.size(), log.size());
    // A line looks like "[12:34] 反復学習開始": bracket at 0, colon at 3, "] " at 6 and 7, so the
    // message begins at position 8. The size check comes first because the indexing and substr(8)
    // below need at least those 8 characters.
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        const std::u16string& line = shown[i].second;
        ASSERT_GE(line.size(), 8u);
        EXPECT_EQ(line[0], u'[');
        EXPECT_EQ(line[3], u':');
        EXPECT_EQ(line.substr(6, 2), u"] ");
        EXPECT_EQ(line.substr(8), log[i]);
        const bool startOrEnd = log[i] == u"反復学習開始" || log[i] == u"反復学習終了";
        // Colours here hold blue in the high byte and red in the low one, so 0xFF0000 is blue. The
        // lines between start and end are black, 0.
        EXPECT_EQ(shown[i].first, startOrEnd ? 0xFF0000u : 0u);
    }
    EXPECT_NE(faceBefore, 0xFFFFFFu) << "the dialog's face until the first line";
    EXPECT_EQ(backgroundAfter, 0xFFFFFFu);
    EXPECT_EQ(backgroundResized, faceBefore) << "a resize gives the log the face colour again";
}

// Memory running out on a job thread reaches the application's handler and ends
// the job: the dialog takes its controls back, and a check pass that ended so
// shows nothing.
TEST_F(EvalStudyDialog, AJobThreadThatRunsOutOfMemoryEndsInTheApplicationsHandler) {
    SmallProfile();
    // This object counts what reaches the application. It has to exist before the dialog's threads
    // run and must outlive them, hence its place ahead of the dialog.
    testsupport::ApplicationHandler handler;
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        d.SetDlgItemInt(CDlgEvalStudy::IDC_ITERATIONS, 3);
        // The failure is armed for the thread of this name and waits for its next allocation. It
        // has to be armed before the click, since the click starts that thread.
        testsupport::FailNextAllocationOn("StudyLearning");
        d.ClickButton(CDlgEvalStudy::IDC_START);
        WaitForJobEnd(d);
        ProcessUntilIdle();
        EXPECT_TRUE(testsupport::AllocationFailed());
        // The count runs on through the whole test: 1 after the learning job, 2 after the check
        // pass below.
        EXPECT_EQ(handler.outOfMemory, 1);
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_START), u"開始(&G)");
        // The check button must be usable again, or the second half of the test, which clicks it,
        // would do nothing.
        EXPECT_TRUE(d.GetDlgItem(CDlgEvalStudy::IDC_ERRORS)->IsWindowEnabled());

        // Without learning data the pass gathers nothing (gathering has its own
        // answer to memory running out): the failure comes on the job thread.
        d.ClickButton(CDlgEvalStudy::IDC_USE_DATABASE);
        testsupport::FailNextAllocationOn("StudyCheck");
        // The click opens the progress window, which is modal, so it comes back after the pass has
        // ended. That is why no WaitForJobEnd is needed here, unlike after a click on start.
        d.ClickButton(CDlgEvalStudy::IDC_ERRORS);
        ProcessUntilIdle();
        EXPECT_TRUE(testsupport::AllocationFailed());
        EXPECT_FALSE(d.JobRunning());
        EXPECT_EQ(handler.outOfMemory, 2);
        EXPECT_EQ(handler.handled, 2);
        d.ClickButton(IDCANCEL);
    });
    // Just the progress window is scripted. Should the failed pass open the error graph after all,
    // that window would have no handler and TearDown would fail on the unscripted count.
    PushCheckProgress(); // and no error graph after it
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(EvalStudyDialog, WithoutLearningDataNothingStarts) {
    SmallProfile();
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_START), u"開始(&S)");
        // The box is checked when the dialog opens, so one click takes away the only source there
        // is; the external files are not in use yet.
        d.ClickButton(CDlgEvalStudy::IDC_USE_DATABASE); // unchecks it
        EXPECT_FALSE(d.GetDlgItem(CDlgEvalStudy::IDC_COMPLEMENT)->IsWindowEnabled())
            << "the complement follows the current-database box";
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_TOTAL), u"0");
        // The missing data is told before the fields are read: a bad count is not.
        d.SetDlgItemText(CDlgEvalStudy::IDC_ITERATIONS, u"0");
        d.ClickButton(CDlgEvalStudy::IDC_START);
        EXPECT_FALSE(d.JobRunning());
        d.ClickButton(IDCANCEL);
    });
    // One answer for one message. A range message on top of it would find no answer in the script
    // and would also make the message count below 2.
    test::PushModalResult(IDOK);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(test::ShownMessages().size(), 1u) << "one message, and not the range one";
    EXPECT_EQ(test::ShownMessages().back().text, u"開始する前に学習データを指定してください");
    EXPECT_EQ(test::ShownMessages().back().caption, ui::AppTitle()) << "titled with the application's title";
    EXPECT_FALSE(dlg.Changed());
}

TEST_F(EvalStudyDialog, TheChecksWithoutLearningDataRunOnNoGamesAndShowTheirDialogs) {
    SmallProfile();
    int graphs = 0, coverages = 0;
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        d.ClickButton(CDlgEvalStudy::IDC_USE_DATABASE); // unchecks it: no learning data
        // The first of the two looks makes the check pass and shows its graph; the coverage that
        // follows uses the result of that pass. The script therefore holds three windows:
        // progress, graph, coverage.
        d.ClickButton(CDlgEvalStudy::IDC_ERRORS);
        d.ClickButton(CDlgEvalStudy::IDC_COVERAGE);
        d.ClickButton(CDlgEvalStudy::IDC_USE_DATABASE);
        EXPECT_TRUE(d.GetDlgItem(CDlgEvalStudy::IDC_COMPLEMENT)->IsWindowEnabled())
            << "the complement follows the current-database box";
        d.ClickButton(IDCANCEL);
    });
    PushCheckProgress();
    // The type of the window is not checked here: the position in the script says that it is the
    // graph, and the counter proves that it opened.
    test::PushModal([&](CWnd& w) {
        ++graphs;
        static_cast<CDialog&>(w).EndDialog(IDOK);
    });
    test::PushModal([&](CWnd& w) {
        ++coverages;
        static_cast<CDialog&>(w).EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(graphs, 1) << "the error graph of a pass over no games";
    EXPECT_EQ(coverages, 1) << "the coverage without a second pass";
    EXPECT_TRUE(test::ShownMessages().empty());
}

// The dialog can be resized: the log viewer and the file list grow with it. The
// checks read no count field (one out of range stops nothing), and the list's
// menu opens without a selected row.
TEST_F(EvalStudyDialog, ResizesAndItsChecksAndMenuNeedNoValidFields) {
    SmallProfile();
    int graphs = 0, menus = 0;
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        QWidget* dw = d.Widget();
        // Sizes are compared with the first one and not with fixed pixel counts, because the
        // dialog's pixel size depends on the font and the screen.
        const QSize first = dw->size();
        EXPECT_EQ(dw->minimumSize(), first) << "the first size is the smallest";
        auto& list = d.Item<CListCtrl>(CDlgEvalStudy::IDC_FILES);
        ASSERT_NE(d.LogView().Widget(), nullptr);
        // A copy of the rectangle, taken before the resize; the checks below need the old place to
        // compare with.
        const QRect log = d.LogView().Widget()->geometry();
        const int column = list.GetColumnWidth(0);
        dw->resize(first.width() * 3 / 2, first.height() * 3 / 2);
        QCoreApplication::processEvents();
        const QRect grown = d.LogView().Widget()->geometry();
        // Places are whole pixels cut from a scaled value, so half as much again can be off by a
        // pixel or so. The margin of 2 allows for that.
        EXPECT_NEAR(grown.width(), log.width() * 1.5, 2);
        EXPECT_NEAR(grown.height(), log.height() * 1.5, 2);
        EXPECT_NEAR(grown.top(), log.top() * 1.5, 2);
        EXPECT_NEAR(list.GetColumnWidth(0), column * 1.5, 2);

        d.SetDlgItemText(CDlgEvalStudy::IDC_ITERATIONS, u"0");
        // The iteration field holds 0 at this moment. A pass that read the field would bring a
        // range message that the script has no answer for.
        d.ClickButton(CDlgEvalStudy::IDC_ERRORS);
        EXPECT_EQ(graphs, 1) << "the check ran and the graph opened";
        d.SetDlgItemText(CDlgEvalStudy::IDC_ITERATIONS, u"300"); // the box reads every field
        d.ClickButton(CDlgEvalStudy::IDC_USE_FILES);
        // Row -1 means a click on no row. The scripted menu handler just counts and chooses
        // nothing, so the list stays as it is.
        list.RightClick(-1);
        EXPECT_EQ(menus, 1);
        d.ClickButton(IDCANCEL);
    });
    PushCheckProgress();
    test::PushModal([&](CWnd& w) {
        ++graphs;
        static_cast<CDialog&>(w).EndDialog(IDOK);
    });
    test::PushModal([&](CWnd&) { ++menus; });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(test::ShownMessages().empty()) << "no range message";
}

// The log viewer's place and the size of its text follow the client width only
// (parts of 348 units), at opening and after every size change; the list's name
// column takes 220 of those units and its count column shows its whole header
// out to the list's right edge. At the first size and at a proportional growth
// the log covers no other control.
TEST_F(EvalStudyDialog, TheLogAndTheListColumnsFollowTheClientWidth) {
    SmallProfile();
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        QWidget* dw = d.Widget();
        QWidget* log = d.LogView().Widget();
        ASSERT_NE(log, nullptr);
        auto& list = d.Item<CListCtrl>(CDlgEvalStudy::IDC_FILES);
        QTreeWidget* tree = list.Tree();
        const QSize first = dw->size();
        // Widths and heights vary separately to show that the log follows the width alone: {4, 7}
        // changes the height and must leave the log as it was, {6, 4} changes the width and must
        // scale it by a half. The last entry makes the dialog smaller again after it has grown.
        const struct {
            int width, height; // in quarters of the first size
            bool proportional;
        } sizes[] = {{4, 4, true}, {6, 4, false}, {4, 7, false}, {6, 6, true}, {5, 5, true}};
        for (const auto& size : sizes) {
            dw->resize(first.width() * size.width / 4, first.height() * size.height / 4);
            QCoreApplication::processEvents();
            // The width is read back from the window instead of being computed from the table, so
            // the expected numbers follow the size the window really took.
            const int width = dw->width();
            // With a width of 696 the scale is 2: the log is then at (34, 120), 640 by 104, its
            // text is 24 high and the name column 440 wide. The fractions are cut, not rounded:
            // 696 * 0.05 is 34.8 and gives 34.
            const double scale = width / 348.0;
            const QString at = QStringLiteral("%1x%2").arg(width).arg(dw->height());
            const QRect g = log->geometry();
            EXPECT_EQ((std::array{g.x(), g.y(), g.width(), g.height()}),
                      (std::array{int(width * 0.05), int(scale * 60), int(width * 0.92), int(scale * 52)}))
                << at.toStdString();
            EXPECT_EQ(d.LogView().FontHeight(), int(scale * 12)) << at.toStdString();
            EXPECT_EQ(list.GetColumnWidth(0), int(scale * 220)) << at.toStdString();
            // The size hint is the width the header needs for its text, so a narrower column would
            // cut the caption. The next check makes the two columns together reach the right edge.
            EXPECT_GE(list.GetColumnWidth(1), tree->header()->sectionSizeHint(1)) << at.toStdString();
            EXPECT_GE(list.GetColumnWidth(0) + list.GetColumnWidth(1), tree->viewport()->width()) << at.toStdString();
            // When the width alone grows, the log gets taller while the dialog does not, so it may
            // well lie over other controls. The overlap is checked just where both directions grew
            // alike.
            if (!size.proportional) continue;
            for (QObject* o : dw->children()) {
                auto* c = qobject_cast<QWidget*>(o);
                // Skipped are children that are no widgets, the log itself, windows of their own
                // and hidden controls, since none of these is a control the log could cover on the
                // screen.
                if (!c || c == log || c->isWindow() || !c->isVisible()) continue;
                EXPECT_FALSE(c->geometry().intersects(log->geometry()))
                    << at.toStdString() << ": the log covers a " << c->metaObject()->className() << " at "
                    << c->geometry().x() << "," << c->geometry().y();
            }
        }
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(EvalStudyDialog, AStopOrACloseDuringARunLeavesWholeIterationsOnly) {
    std::vector<std::vector<int16_t>> whole;
    // One set of weights for each count from 0 to 20, each learnt afresh from zero. 0 stands for a
    // run stopped before its first iteration ended, and 20 for one that finished before the stop
    // arrived.
    for (int n = 0; n <= 20; ++n) whole.push_back(CoreWeights(n));
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "stopped");
        SmallProfile();
        CDlgEvalStudy dlg(&database_, 1);
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgEvalStudy&>(w);
            d.SetDlgItemInt(CDlgEvalStudy::IDC_ITERATIONS, 20);
            d.ClickButton(CDlgEvalStudy::IDC_START);
            if (close) {
                // Asks first (about the changes too when an iteration is already
                // done); the dialog ends with the job.
                d.ClickButton(IDCANCEL);
                // The number of questions depends on timing. With an iteration done there are two,
                // about the changes and about the run; without one there is just the second, and
                // one scripted Yes is left over. It must go, or TearDown would report it as
                // pending.
                test::ClearModalScript(); // the answer a second question did not take
                // The dialog does not end within the click: it waits for the job. The handler has
                // to keep processing events until then, because returning earlier would leave the
                // end of the job untested.
                EXPECT_TRUE(netwait::WaitUntil([&] {
                    ProcessUntilIdle();
                    return d.HasEnded();
                }));
                EXPECT_FALSE(d.JobRunning());
                return;
            }
            // The same button as two steps before: during a run a click on it asks for a stop.
            // WaitForJobEnd is still needed, as the iteration in progress is not cut off at once.
            d.ClickButton(CDlgEvalStudy::IDC_START);
            WaitForJobEnd(d);
            EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_START), u"開始(&G)");
            d.ClickButton(IDCANCEL);
        });
        test::PushModalResult(IDYES);
        if (close) test::PushModalResult(IDYES);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        const std::vector<int16_t> now = Weights();
        bool found = false;
        // Which count it was depends on the speed of the machine, so a match with any of the 21
        // sets will do. Weights caught in the middle of an iteration would match none of them.
        for (const auto& w : whole) found = found || w == now;
        EXPECT_TRUE(found) << "the weights are those of a whole number of iterations";
    }
}

// Closing with learnt changes while a run goes on asks about the changes first,
// then about stopping the run; No to either keeps the dialog and the run.
TEST_F(EvalStudyDialog, ClosingDuringARunAsksAboutTheChangesThenAboutTheRun) {
    // Games enough that the long run lasts well beyond the clicks below, however
    // busy the machine is: the run is stopped at the end, never waited for.
    for (uint64_t seed = 41; seed <= 2000; ++seed)
        ASSERT_GT(database_.AddGameFromMoves(0, "a", "b", nullptr, 1, testdata::RandomRecordGame(seed), ""), 0);
    SmallProfile();
    CDlgEvalStudy dlg(&database_, 1);
    std::vector<std::u16string> asked, captions;
    bool runningAfterNo = false, stopping = false, closeOpen = false, jobsShut = false;
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        // A short first run of one iteration leaves learnt changes. Without them closing would ask
        // about the run alone, and the order of the two questions could not be seen.
        d.SetDlgItemInt(CDlgEvalStudy::IDC_ITERATIONS, 1);
        d.ClickButton(CDlgEvalStudy::IDC_START);
        WaitForJobEnd(d);
        ASSERT_TRUE(d.Changed());
        // 999 is the largest count the field takes, so this run is still going when the clicks
        // below are made.
        d.SetDlgItemInt(CDlgEvalStudy::IDC_ITERATIONS, 999);
        d.ClickButton(CDlgEvalStudy::IDC_START);
        // The list is emptied before each closing click, so that the loop after it gathers the
        // questions of that click and nothing older.
        test::ShownMessages().clear();
        d.ClickButton(IDCANCEL); // No to the changes
        for (const auto& m : test::ShownMessages()) {
            asked.push_back(m.text);
            captions.push_back(m.caption);
        }
        runningAfterNo = d.JobRunning() && !d.HasEnded();
        test::ShownMessages().clear();
        d.ClickButton(IDCANCEL); // Yes, then No to stopping the run
        for (const auto& m : test::ShownMessages()) {
            asked.push_back(m.text);
            captions.push_back(m.caption);
        }
        // Joined with the earlier finding: the run and the dialog must have survived both
        // refusals, the No to the changes and the No to stopping.
        runningAfterNo = runningAfterNo && d.JobRunning() && !d.HasEnded();
        d.ClickButton(IDCANCEL); // Yes and Yes: the dialog ends with the run
        // While the run stops, OK and Cancel are still the user's (either asks
        // again and may change the result); nothing starts another job.
        if (!d.HasEnded()) {
            stopping = true;
            closeOpen = d.GetDlgItem(IDOK)->IsWindowEnabled() && d.GetDlgItem(IDCANCEL)->IsWindowEnabled();
            jobsShut = !d.GetDlgItem(CDlgEvalStudy::IDC_START)->IsWindowEnabled() &&
                       !d.GetDlgItem(CDlgEvalStudy::IDC_ADD_FILES)->IsWindowEnabled() &&
                       !d.GetDlgItem(CDlgEvalStudy::IDC_COMPLEMENT)->IsWindowEnabled();
        }
        EXPECT_TRUE(netwait::WaitUntil([&] {
            ProcessUntilIdle();
            return d.HasEnded();
        }));
        EXPECT_FALSE(d.JobRunning());
    });
    // The answers by click: No ends the first; Yes, No make the second; Yes, Yes the third. A No
    // to the changes skips the question about the run, so the first click takes one answer and not
    // two.
    for (int answer : {IDNO, IDYES, IDNO, IDYES, IDYES}) test::PushModalResult(answer);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(runningAfterNo);
    if (stopping) {
        EXPECT_TRUE(closeOpen);
        EXPECT_TRUE(jobsShut);
    }
    // Three texts, from the first two clicks: the changes for the first, then the changes and the
    // run for the second. The questions of the last click are not gathered.
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"設定内容は変更されています。元に戻して終了しますか？",
                                                  u"設定内容は変更されています。元に戻して終了しますか？",
                                                  u"現在、処理を実行中です。処理を停止してキャンセルしますか"}));
    EXPECT_EQ(captions, std::vector<std::u16string>(asked.size(), ui::AppTitle()))
        << "titled with the application's title";
}

TEST(PatternCoverage, IndicesCountAsWeightedLearntNewAndCovered) {
    SmallProfile(true);
    CEvalStudy study;
    ASSERT_TRUE(study.Setup(1));
    // The counts come from the accumulators and the weights together. Both have to start empty, so
    // that the rows below are the only entries.
    study.ClearAccumulators();
    int16_t* w = g_EvalProfiles[0].patterns[0].weights.get();
    // A row describes one pattern index by where it has a weight and where it has samples. Each
    // row uses an index of its own, so the rows cannot affect each other's counts.
    struct Row {
        const char* name;
        uint32_t index;
        int weightRange; // -1: no weight
        int sampleRange; // -1: no samples
    };
    const Row rows[] = {
        {"weighted only", 1, 0, -1},
        {"learnt only: new", 2, -1, 1},
        {"learnt where its weight is 0, weighted in the other range: not new", 3, 1, 0},
        {"learnt in both ranges: counted once", 4, -1, 0},
    };
    for (const Row& r : rows) {
        // The range comes first in the weights' order: the row with index 3 and range 1 sets entry
        // 1 * 81 + 3 = 84.
        if (r.weightRange >= 0) w[r.weightRange * 81 + r.index] = 250;
        if (r.sampleRange >= 0) study.MutablePatternAccumulator(0, 0, r.sampleRange, r.index).count = 3;
    }
    // The loop gave index 4 samples in range 0; this adds some in range 1. It must still count as
    // one learnt index, since indices are counted and not their ranges.
    study.MutablePatternAccumulator(0, 0, 1, 4).count = 1;
    const PatternCoverage c = CountPatternCoverage(study, 0);
    EXPECT_EQ(c.indices, 81);
    // Weighted are 1 and 3; learnt are 2, 3 and 4; new are 2 and 4, because 3 has a weight in the
    // other range. Covered are the indices with either, 1 to 4, and 4 * 100 / 81 is 4 in whole
    // numbers.
    EXPECT_EQ(c.weighted, 2);
    EXPECT_EQ(c.learnt, 3);
    EXPECT_EQ(c.added, 2);
    EXPECT_EQ(c.percent, 4 * 100 / 81);
    study.ClearAccumulators();
    // Both ranges are cleared, 2 * 81 = 162 entries. Clearing the first 81 alone would leave index
    // 3 weighted through the second range.
    for (int i = 0; i < 162; ++i) w[i] = 0;
    const PatternCoverage none = CountPatternCoverage(study, 0);
    EXPECT_EQ(none.weighted + none.learnt + none.added + none.percent, 0);
}

TEST_F(EvalStudyDialog, CoverageRunsTheCheckPassFirstAndListsThePattern) {
    SmallProfile();
    CDlgEvalStudy dlg(&database_, 1);
    std::vector<std::u16string> row;
    // checks counts the coverage dialogs and passes the progress windows. The difference between
    // them shows that the second look used the result of the first pass.
    int checks = 0, passes = 0;
    std::u16string lastStatus;
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        // The check pass runs first, behind its progress window.
        d.ClickButton(CDlgEvalStudy::IDC_COVERAGE);
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(passes, 1);
        // A second look needs no second pass.
        d.ClickButton(CDlgEvalStudy::IDC_COVERAGE);
        EXPECT_EQ(checks, 2);
        EXPECT_EQ(passes, 1);
        EXPECT_FALSE(d.JobRunning());
        d.ClickButton(IDCANCEL);
    });
    // Pushed ahead of the two coverage handlers because the progress window opens first. There is
    // one of it for two looks, so a second pass would meet the wrong handler.
    PushCheckProgress(&passes, &lastStatus);
    for (int i = 0; i < 2; ++i) {
        test::PushModal([&](CWnd& w) {
            auto& list =
                static_cast<learning_ui::CDlgPtnRate&>(w).Item<CListCtrl>(learning_ui::CDlgPtnRate::IDC_PATTERNS);
            ++checks;
            // The handler serves both looks; emptying the row keeps the six texts of the last one
            // instead of twelve.
            row.clear();
            for (int c = 0; c < 6; ++c) row.push_back(list.GetItemText(0, c));
            EXPECT_EQ(list.GetNextSelected(), 0);
            // The columns follow the dialog's client width: 70 and 55 parts of 530.
            QWidget* dw = static_cast<CDialog&>(w).Widget();
            for (int grow = 1; grow <= 2; ++grow) {
                if (grow == 2) {
                    dw->resize(dw->width() * 2, dw->height());
                    QCoreApplication::processEvents();
                }
                // At a client width of 530 the columns are 70 and 55 pixels, at 1060 they are 140
                // and 110; in between the fraction is cut.
                const double s = dw->width() / 530.0;
                EXPECT_EQ(list.GetColumnWidth(0), int(70 * s)) << "size " << grow;
                for (int c = 1; c < 6; ++c) EXPECT_EQ(list.GetColumnWidth(c), int(55 * s)) << "size " << grow;
            }
            // The name keeps to the left, the five number columns to the right.
            for (int c = 0; c < 6; ++c) EXPECT_TRUE(list.IsColumnRightAligned(c)) << "all six: " << c;
            static_cast<CDialog&>(w).ClickButton(IDOK);
        });
    }
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Random games reach most edge patterns; the weights are all 0 before learning.
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(lastStatus, u"データを分析しています");
    EXPECT_EQ(row[0], u"辺");
    EXPECT_EQ(row[1], u"81");
    EXPECT_EQ(row[2], u"0");
    // An index is new when it has samples and no weight in any range. With every weight at 0 that
    // holds for each learnt index, so the two columns are equal; the next check makes sure they
    // are not equal by both being 0.
    EXPECT_EQ(row[3], row[4]);
    EXPECT_NE(row[3], u"0");
    EXPECT_FALSE(dlg.Changed()) << "the check pass changes nothing";
    uitest::ExpectEveryTemplateTextFits(2);
}

// ---- the error graph

ErrorStatistics OnlyBucket(int move, int bucket, double count) {
    // The braces set every count and sum to 0, so each move but the given one has no positions.
    ErrorStatistics st{};
    st.positionCounts[move][bucket] = count;
    // The errors are placed in the middle of their bucket: 7 positions in bucket 0 sum to 3.5 and
    // average 0.5, in bucket 3 they sum to 24.5 and average 3.5.
    st.errorSums[move][bucket] = count * (bucket + 0.5);
    return st;
}

// Curves and bars are drawn in white on a darker ground, so a white pixel means that something was
// drawn there.
bool White(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)) == QColor(Qt::white); }

TEST(ErrorGraph, ASingleBucketIsOneBarOfFiveSixthsOfTheHeight) {
    QImage picture(640, 240, QImage::Format_RGB32);
    // The last two arguments are the mode and the move: 1 is the distribution of one move, 0 the
    // averages over the moves, for which the move plays no part.
    ASSERT_TRUE(learning_ui::CErrGraphWnd::Render(picture, OnlyBucket(12, 0, 7), 1, 12));
    // 100 percent takes five sixths of the height, so at 240 pixels one percent is 2 pixels and a
    // bucket that holds every position gives a bar of 200.
    const int barHeight = static_cast<int>(100 * (240 * 5.0 / 6.0 / 100)); // 200
    const int x = 5;                                                       // inside bucket 0 (10 pixels wide)
    EXPECT_TRUE(White(picture, x, 240 - 1 - 1));
    // The bar fills rows 39 to 238, which is 200 rows: 240 - 200 - 1 = 39 is its topmost white
    // row, and the row above it must be free.
    EXPECT_TRUE(White(picture, x, 240 - barHeight - 1));
    EXPECT_FALSE(White(picture, x, 240 - barHeight - 2));
    EXPECT_FALSE(White(picture, 15, 230)) << "no other bar";

    // A move without positions leaves the picture as it was.
    const QImage before = picture;
    // The return value tells whether anything was drawn. The dialog depends on false leaving the
    // image untouched, as it goes on showing the picture it had.
    EXPECT_FALSE(learning_ui::CErrGraphWnd::Render(picture, OnlyBucket(12, 0, 7), 1, 13));
    EXPECT_EQ(picture, before);
}

TEST(ErrorGraph, AveragesAboveThirtyTwoDiscsAreClippedAtTheTop) {
    QImage picture(600, 320, QImage::Format_RGB32);
    ErrorStatistics st{};
    for (int m = 0; m < 60; ++m) {
        // One position with an error of 63 gives an average of 63 discs. At 10 pixels a disc that
        // is 630 pixels in a picture of 320, far beyond the top.
        st.positionCounts[m][63] = 1;
        st.errorSums[m][63] = 63;
    }
    // The error sum of 63 stays in place. The average must be taken as 0 from the missing count
    // alone, without a division by it.
    st.positionCounts[30][63] = 0; // no positions: average 0
    ASSERT_TRUE(learning_ui::CErrGraphWnd::Render(picture, st, 0, 0));
    // 10 pixels a move, 10 pixels a disc: moves 20 and 21 at 63 discs run above
    // the top; the curve comes back in to reach move 30 at 0.
    for (int y = 0; y < 320; ++y) EXPECT_FALSE(White(picture, 205, y)) << y;
    EXPECT_TRUE(White(picture, 300, 319)) << "move 30 at 0";
}

TEST(ErrorGraph, APointBetweenPixelsIsTakenDownToTheWholeDisc) {
    QImage picture(600, 320, QImage::Format_RGB32);
    ErrorStatistics st{};
    for (int m = 0; m < 60; ++m) {
        st.positionCounts[m][63] = 20;
        st.errorSums[m][63] = 51; // 2.55 discs: 25.5 pixels above the bottom line
    }
    ASSERT_TRUE(learning_ui::CErrGraphWnd::Render(picture, st, 0, 0));
    // H - int(25.5) - 1 = 294.
    EXPECT_TRUE(White(picture, 255, 294));
    EXPECT_FALSE(White(picture, 255, 293));
}

// The distribution of a move without positions draws nothing: the picture keeps
// the averages, and the axes keep naming them until a distribution is drawn.
TEST(ErrorGraph, AnEmptyDistributionKeepsTheAveragesWithTheirAxes) {
    using G = learning_ui::CDlgErrGraph;
    // The error graph tests use no fixture, so they clear the script and check for leftover
    // handlers on their own.
    test::ClearModalScript();
    G dlg;
    dlg.SetStatistics(OnlyBucket(12, 0, 7));
    test::PushModal([](CWnd& w) {
        auto& g = static_cast<G&>(w);
        // A picture of its own: a later redraw by the dialog does not change it, so it can be
        // compared after each step below.
        const QImage average = g.Graph().Picture();
        ASSERT_FALSE(average.isNull());
        g.ClickButton(G::IDC_SPREAD); // move 0 has no positions
        // The mode has switched although the picture has not. The axis texts follow what is drawn
        // and not the mode, so they still name the averages.
        EXPECT_EQ(g.Mode(), 1);
        EXPECT_TRUE(g.GetDlgItem(G::IDC_MOVE)->IsWindowEnabled());
        EXPECT_EQ(g.Graph().Picture(), average);
        EXPECT_EQ(g.GetDlgItemText(G::IDC_X_AXIS), u"局面 (第1手目～第60手目) →");
        EXPECT_EQ(g.GetDlgItemText(G::IDC_Y_AXIS), u"↑平均誤差");
        // Setting the text counts as an edit, so the dialog reads the move and draws at once,
        // without a button.
        g.SetDlgItemText(G::IDC_MOVE, u"12");
        EXPECT_NE(g.Graph().Picture(), average);
        EXPECT_EQ(g.GetDlgItemText(G::IDC_X_AXIS), u"評価誤差 (1石～64石以上) →");
        EXPECT_EQ(g.GetDlgItemText(G::IDC_Y_AXIS), u"↑発生比率(%)");
        g.SetDlgItemText(G::IDC_MOVE, u"13"); // no positions again: the distribution of move 12 stays
        // The same rule in the other direction: a move without positions leaves the last picture
        // that was drawn, and its axes with it.
        EXPECT_EQ(g.GetDlgItemText(G::IDC_Y_AXIS), u"↑発生比率(%)");
        g.ClickButton(IDOK);
    });
    dlg.DoModal();
    EXPECT_EQ(test::PendingModalHandlers(), 0u);
}

// The move field is read as the dialog reads its fields, on every edit and at
// each switch of the mode: a text that is no number from 0 to 59 brings the
// framework's message each time and the graph goes on with the move it had.
TEST(ErrorGraph, AMoveFieldThatIsNoNumberFrom0To59IsRefusedAtEveryRead) {
    using G = learning_ui::CDlgErrGraph;
    const struct {
        const char* name;
        std::u16string text;
        std::u16string message;
    } rows[] = {
        {"emptied", u"", u"整数を入力してください。"},
        {"past 59", u"60", RangeMessage(0, 59)},
    };
    test::ClearModalScript();
    G dlg;
    dlg.SetStatistics(OnlyBucket(12, 3, 7));
    test::PushModal([&](CWnd& w) {
        auto& g = static_cast<G&>(w);
        // Reference pictures are drawn here by the same function at the graph's present size.
        // Pictures of different sizes would never be equal, so the size has to come from the
        // dialog.
        QImage average(g.Graph().Picture().size(), QImage::Format_RGB32), spread = average;
        learning_ui::CErrGraphWnd::Render(average, OnlyBucket(12, 3, 7), 0, 0);
        ASSERT_TRUE(learning_ui::CErrGraphWnd::Render(spread, OnlyBucket(12, 3, 7), 1, 12));
        g.ClickButton(G::IDC_SPREAD);
        g.SetDlgItemText(G::IDC_MOVE, u"12");
        ASSERT_EQ(g.Graph().Picture(), spread);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            test::ShownMessages().clear();
            // Checks that the last action brought exactly one message and took the one scripted
            // answer, then empties the list for the next action. It has to follow each refused
            // step, or the counts of two steps would add up.
            const auto refusedOnce = [&](const char* when) {
                ASSERT_EQ(test::ShownMessages().size(), 1u) << when;
                EXPECT_EQ(test::ShownMessages().back().text, row.message) << when;
                EXPECT_EQ(test::PendingModalHandlers(), 0u) << when;
                test::ShownMessages().clear();
            };
            test::PushModalResult(IDOK);
            g.SetDlgItemText(G::IDC_MOVE, row.text);
            refusedOnce("typed");
            EXPECT_EQ(g.Graph().Picture(), spread) << "nothing is drawn";
            EXPECT_EQ(g.GetDlgItemText(G::IDC_MOVE), row.text) << "the field keeps what was typed";

            test::PushModalResult(IDOK);
            // The averages need no move, yet the switch still reads the field and brings the
            // message. It does not hold the switch back: the averages are drawn after it.
            g.ClickButton(G::IDC_AVERAGE);
            refusedOnce("to the averages");
            EXPECT_EQ(g.Graph().Picture(), average);

            test::PushModalResult(IDOK);
            // A refused text does not replace the move the graph holds, so the distribution comes
            // back for move 12 although the field shows something else.
            g.ClickButton(G::IDC_SPREAD);
            refusedOnce("to the distribution");
            EXPECT_EQ(g.Graph().Picture(), spread) << "the distribution of the move the graph had";

            // A valid move ends the round without a message and puts the dialog back into the
            // state the next row starts from.
            g.SetDlgItemText(G::IDC_MOVE, u"12");
            EXPECT_TRUE(test::ShownMessages().empty());
        }
        g.ClickButton(IDOK);
    });
    dlg.DoModal();
    EXPECT_EQ(test::PendingModalHandlers(), 0u);
    EXPECT_EQ(test::UnscriptedModalCount(), 0);
}

TEST_F(EvalStudyDialog, TheErrorGraphShowsTheCheckPassAndItsModes) {
    SmallProfile();
    // What the core's check pass gives on the same games.
    CEvalStudy core;
    ASSERT_TRUE(core.Setup(1));
    CPlayLog data;
    core.JobState() = STUDY_RUNNING;
    ASSERT_EQ(core.RunCheck(
                  data, [this](CPlayLog& log) { return AddDatabaseGames(log, database_); }, nullptr),
              CEvalStudy::Outcome::Completed);
    QImage expected;
    int graphs = 0;
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        // The first click runs the pass and then opens the graph. The second finds the result
        // still valid, and since one progress window is scripted, a second pass would be noticed.
        d.ClickButton(CDlgEvalStudy::IDC_ERRORS);
        EXPECT_EQ(graphs, 1);
        d.ClickButton(CDlgEvalStudy::IDC_ERRORS); // shown again without a new pass
        EXPECT_EQ(graphs, 2);
        d.ClickButton(IDCANCEL);
    });
    PushCheckProgress();
    // One handler for both showings, told apart by the counter. Each showing goes through the same
    // steps, so the second also proves that the dialog opens afresh with the averages.
    const auto showing = [&](CWnd& w) {
        auto& g = static_cast<learning_ui::CDlgErrGraph&>(w);
        using G = learning_ui::CDlgErrGraph;
        ++graphs;
        // 20 was typed during the first showing. The 60 typed after it was refused and not taken
        // over, so the second showing starts with 20.
        if (graphs == 2) {
            EXPECT_EQ(g.GetDlgItemText(G::IDC_MOVE), u"20") << "the graph keeps its move";
        }
        // The graph grows with the dialog and is drawn again at its new size: at
        // (25, 10), 500 by 200, in parts of a client width of 543.
        const QSize first = g.Widget()->size();
        EXPECT_EQ(g.Widget()->minimumSize(), first);
        const auto expectGraph = [&](const char* when) {
            // At a width of 543 the graph is at (25, 10) and 500 by 200 in size; at 1086 it is at
            // (50, 20) and 1000 by 400. The height of the dialog plays no part.
            const double s = g.Widget()->width() / 543.0;
            EXPECT_EQ(g.Graph().Widget()->geometry(), QRect(int(25 * s), int(10 * s), int(500 * s), int(200 * s)))
                << when;
        };
        expectGraph("first size");
        const QSize before = g.Graph().Picture().size();
        g.Widget()->resize(first.width() * 3 / 2, first.height() * 3 / 2);
        QCoreApplication::processEvents();
        expectGraph("grown");
        EXPECT_NEAR(g.Graph().Picture().width(), before.width() * 1.5, 2);
        EXPECT_NEAR(g.Graph().Picture().height(), before.height() * 1.5, 2);
        // Made after the resize, at the size the graph has now. The core ran its own pass over the
        // same games, so equal pictures mean equal statistics.
        QImage average(g.Graph().Picture().size(), QImage::Format_RGB32);
        learning_ui::CErrGraphWnd::Render(average, core.Statistics(0), 0, 0);
        EXPECT_EQ(g.Graph().Picture(), average) << "the averages of the core's pass";
        EXPECT_FALSE(g.GetDlgItem(G::IDC_MOVE)->IsWindowEnabled());
        EXPECT_EQ(g.IsDlgButtonChecked(G::IDC_AVERAGE), 1);
        EXPECT_EQ(g.IsDlgButtonChecked(G::IDC_SPREAD), 0);
        EXPECT_EQ(g.GetDlgItemText(G::IDC_X_AXIS), u"局面 (第1手目～第60手目) →");
        g.ClickButton(G::IDC_SPREAD);
        EXPECT_TRUE(g.GetDlgItem(G::IDC_MOVE)->IsWindowEnabled());
        EXPECT_EQ(g.GetDlgItemText(G::IDC_Y_AXIS), u"↑発生比率(%)");
        g.SetDlgItemText(G::IDC_MOVE, u"20");
        QImage spread(g.Graph().Picture().size(), QImage::Format_RGB32);
        ASSERT_TRUE(learning_ui::CErrGraphWnd::Render(spread, core.Statistics(0), 1, 20));
        EXPECT_EQ(g.Graph().Picture(), spread);
        g.SetDlgItemText(G::IDC_MOVE, u"60"); // refused with the range message: the picture stays
        EXPECT_EQ(g.Graph().Picture(), spread);
        g.ClickButton(G::IDC_AVERAGE); // the switch reads the field: the range message again
        EXPECT_FALSE(g.GetDlgItem(G::IDC_MOVE)->IsWindowEnabled());
        EXPECT_EQ(g.Graph().Picture(), average);
        // Widened more than heightened, the graph keeps the width's proportion
        // and stays above the axis text.
        g.Widget()->resize(first.width() * 2, first.height() * 3 / 2);
        QCoreApplication::processEvents();
        const QRect wide = g.Graph().Widget()->geometry();
        EXPECT_EQ(wide.width(), int(500 * (g.Widget()->width() / 543.0)));
        EXPECT_LT(wide.bottom(), g.GetDlgItem(G::IDC_Y_AXIS)->Widget()->geometry().top());
        g.ClickButton(IDOK);
    };
    // For each showing the script holds the handler and the answers to its two refused reads.
    // Nested messages stand after the window that causes them.
    for (int i = 0; i < 2; ++i) {
        test::PushModal(showing);
        test::PushModalResult(IDOK); // the range message of the typed move
        test::PushModalResult(IDOK); // and of the switch to the averages
    }
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(graphs, 2);
    int rangeMessages = 0;
    for (const test::ShownMessage& m : test::ShownMessages())
        rangeMessages += m.text == u"0 から 59 までの整数を入力してください。";
    // Two showings with two refused reads each: the typed 60 and the switch to the averages while
    // 60 still stands in the field.
    EXPECT_EQ(rangeMessages, 4) << "a move past 59 is refused with the range message at every read";
    EXPECT_FALSE(dlg.Changed());
}

// ---- external files

class ExternalFiles : public EvalStudyDialog {
protected:
    // A database file of games seeds first..last, with an optional password.
    std::string SaveGames(const std::string& name, uint64_t first, uint64_t last, const char16_t* password) {
        // A database of its own, so the games in the file are not in the fixture's database and
        // the totals of the two sources can be added.
        CGameDatabase db;
        for (uint64_t seed = first; seed <= last; ++seed)
            EXPECT_GT(db.AddGameFromMoves(0, "c", "d", nullptr, 1, testdata::RandomRecordGame(seed), ""), 0);
        const std::string path = folder_.Path() + "/" + name;
        // Save gives 1 when the file was written. A null password makes a file that opens without
        // a question.
        EXPECT_EQ(db.Save(platform::ProgramPath(path).c_str(), password, nullptr, 0, 100, nullptr), 1);
        return path;
    }
    static void PushFiles(const std::vector<std::string>& paths) {
        // The paths are copied into the handler, because it runs in a later DoModal when the
        // caller's list may be gone.
        test::PushModal([paths](CWnd& w) {
            // The checked cast on a reference throws if another window opens at this point, so a
            // script out of step shows up here and not as a wild access.
            auto& f = dynamic_cast<CMyFileDialog&>(w);
            std::vector<std::u16string> chosen;
            for (const std::string& p : paths) chosen.push_back(platform::ProgramPath(p));
            f.SetChosen(chosen);
            f.EndDialog(IDOK);
        });
    }
    static void PushPassword(const std::u16string& password) {
        test::PushModal([password](CWnd& w) {
            auto& in = static_cast<CInputDialog&>(w);
            in.SetDlgItemText(CInputDialog::kEditId, password);
            in.ClickButton(IDOK);
        });
    }
    // Each row as name and number of games, such as "a.zkd:10", so one comparison covers the
    // order, the names and the counts.
    static std::vector<std::u16string> Rows(CDlgEvalStudy& d) {
        std::vector<std::u16string> rows;
        auto& list = d.Item<CListCtrl>(CDlgEvalStudy::IDC_FILES);
        for (int i = 0; i < list.GetItemCount(); ++i)
            rows.push_back(list.GetItemText(i, 0) + u":" + list.GetItemText(i, 1));
        return rows;
    }
    testsupport::TempFolder folder_{"ks_evalstudy_"};
};

TEST_F(ExternalFiles, PickedFilesAreCountedInOrderAndTheLockedOneAsksItsPassword) {
    SmallProfile();
    const std::string a = SaveGames("a.zkd", 101, 110, nullptr);
    const std::string locked = SaveGames("locked.zkd", 111, 115, u"秘密");
    // The path is picked but the file is never made. It must leave no row, add nothing to the
    // count and not keep the loader from the file after it.
    const std::string missing = folder_.Path() + "/missing.zkd";
    const std::string b = SaveGames("b.zkd", 116, 118, nullptr);
    std::vector<std::u16string> rows;
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        EXPECT_FALSE(d.GetDlgItem(CDlgEvalStudy::IDC_ADD_FILES)->IsWindowEnabled());
        d.ClickButton(CDlgEvalStudy::IDC_USE_FILES);
        EXPECT_TRUE(d.GetDlgItem(CDlgEvalStudy::IDC_ADD_FILES)->IsWindowEnabled());
        d.ClickButton(CDlgEvalStudy::IDC_ADD_FILES);
        // The files are read by a job, and the rows and totals are complete only after its end.
        WaitForJobEnd(d);
        rows = Rows(d);
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_FILE_COUNT), u"3");
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_TOTAL), u"58") << "40 + 10 + 5 + 3";
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_ADD_FILES), u"追加(&A)");

        // Delete on the list removes the selected file.
        auto* tree = d.Item<CListCtrl>(CDlgEvalStudy::IDC_FILES).Tree();
        uitest::Activate(tree);
        // Row 1 is the locked file with its 5 games, so the total goes from 58 to 53. The focus is
        // set as well, since the key has to reach the list.
        uitest::ClickRow(tree, 1);
        tree->setFocus();
        uitest::Key(tree, Qt::Key_Delete);
        EXPECT_EQ(Rows(d), (std::vector<std::u16string>{u"a.zkd:10", u"b.zkd:3"}));
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_TOTAL), u"53");

        // Without the current database only the files count.
        d.ClickButton(CDlgEvalStudy::IDC_USE_DATABASE);
        // 53 less the 40 games of the current database leaves 10 + 3.
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_TOTAL), u"13");
        EXPECT_FALSE(d.GetDlgItem(CDlgEvalStudy::IDC_COMPLEMENT)->IsWindowEnabled());
        d.ClickButton(IDCANCEL);
    });
    // One file choice and one password for four files: a question for any of the three others
    // would find nothing in the script.
    PushFiles({a, locked, missing, b});
    PushPassword(u"秘密");
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"a.zkd:10", u"locked.zkd:5", u"b.zkd:3"}));
    EXPECT_TRUE(test::ShownMessages().empty()) << "no range message";
}

// The two boxes, 追加 and 補完 read every field: a count outside 1 to 999 brings
// the range message. A box goes back and stops there; 追加 and 補完, whose jobs
// need no count, go on with their jobs.
TEST_F(ExternalFiles, ABoxAddOrComplementWithACountOutOfRangeShowsTheRangeMessage) {
    SmallProfile();
    const std::string a = SaveGames("a.zkd", 101, 103, nullptr);
    struct Case {
        const char* name;
        int button;
        const char16_t* count;
        bool mouse = false;  // clicked with the mouse, the count's field holding the focus
        bool goesOn = false; // its job starts after the message
    };
    // The counts sit just outside the range on either side, 0 and 1000. The mouse rows differ from
    // the others in that the click takes the focus from the count's field, which must not bring a
    // second message.
    const Case cases[] = {
        {"current-database box", CDlgEvalStudy::IDC_USE_DATABASE, u"0"},
        {"external-files box", CDlgEvalStudy::IDC_USE_FILES, u"1000"},
        {"current-database box with the mouse", CDlgEvalStudy::IDC_USE_DATABASE, u"0", true},
        {"external-files box with the mouse", CDlgEvalStudy::IDC_USE_FILES, u"1000", true},
        {"add", CDlgEvalStudy::IDC_ADD_FILES, u"0", false, true},
        {"complement", CDlgEvalStudy::IDC_COMPLEMENT, u"1000", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClearModalScript();
        test::ShownMessages().clear();
        bool started = false, addEnabled = true, complementEnabled = false, boxesKept = true;
        std::u16string total, fileCount;
        CDlgEvalStudy dlg(&database_, 1);
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgEvalStudy&>(w);
            // The add button is disabled until the external files are in use. The box is clicked
            // here while the count is still valid, so this preparation brings no message.
            if (c.button == CDlgEvalStudy::IDC_ADD_FILES) d.ClickButton(CDlgEvalStudy::IDC_USE_FILES);
            const bool addBefore = d.GetDlgItem(CDlgEvalStudy::IDC_ADD_FILES)->IsWindowEnabled();
            const int databaseBox = d.IsDlgButtonChecked(CDlgEvalStudy::IDC_USE_DATABASE);
            const int filesBox = d.IsDlgButtonChecked(CDlgEvalStudy::IDC_USE_FILES);
            d.SetDlgItemText(CDlgEvalStudy::IDC_ITERATIONS, c.count);
            if (c.mouse) {
                d.GotoDlgCtrl(CDlgEvalStudy::IDC_ITERATIONS);
                QWidget* box = d.GetDlgItem(c.button)->Widget();
                // The click lands near the left edge, on the box itself and not on the empty space
                // to the right of its caption.
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
                QCoreApplication::processEvents();
            } else {
                d.ClickButton(c.button);
            }
            boxesKept = d.IsDlgButtonChecked(CDlgEvalStudy::IDC_USE_DATABASE) == databaseBox &&
                        d.IsDlgButtonChecked(CDlgEvalStudy::IDC_USE_FILES) == filesBox;
            started = d.JobRunning();
            if (started) {
                WaitForJobEnd(d);
            }
            addEnabled = d.GetDlgItem(CDlgEvalStudy::IDC_ADD_FILES)->IsWindowEnabled() == addBefore;
            complementEnabled = d.GetDlgItem(CDlgEvalStudy::IDC_COMPLEMENT)->IsWindowEnabled();
            total = d.GetDlgItemText(CDlgEvalStudy::IDC_TOTAL);
            fileCount = d.GetDlgItemText(CDlgEvalStudy::IDC_FILE_COUNT);
            d.ClickButton(IDCANCEL);
        });
        // The add case first chooses its file, and the complement case first confirms that it
        // writes into the database. The answer for the range message, which every case needs,
        // comes after that.
        if (c.button == CDlgEvalStudy::IDC_ADD_FILES) PushFiles({a});
        if (c.button == CDlgEvalStudy::IDC_COMPLEMENT) test::PushModalResult(IDOK); // writes into the database: go on
        test::PushModalResult(IDOK); // the range message
        // A job's end reads the fields again: the count is still refused.
        if (c.goesOn) test::PushModalResult(IDOK);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        int rangeMessages = 0;
        for (const auto& m : test::ShownMessages())
            rangeMessages += m.text == u"1 から 999 までの整数を入力してください。";
        // Two for the cases with a job, at the click and at the job's end, and one for the boxes,
        // which stop after the first.
        EXPECT_EQ(rangeMessages, c.goesOn ? 2 : 1);
        EXPECT_EQ(started, c.goesOn);
        EXPECT_TRUE(addEnabled) << "the sources' controls keep their states";
        EXPECT_TRUE(boxesKept) << "the boxes show the sources the dialog still holds";
        EXPECT_TRUE(complementEnabled);
        if (c.button == CDlgEvalStudy::IDC_ADD_FILES) {
            EXPECT_EQ(fileCount, u"1") << "the picked file is read";
        } else if (!c.goesOn) {
            // 40 is the current database alone. A box that had taken effect would show 0 without
            // the database, so the number proves that the click changed nothing.
            EXPECT_EQ(total, u"40") << "the sources are not read";
            EXPECT_EQ(fileCount, u"0");
        }
        EXPECT_FALSE(dlg.Changed());
    }
}

TEST_F(ExternalFiles, ARunOnTheFilesLearnsWhatTheCoreLearnsFromTheirGames) {
    const std::string a = SaveGames("a.zkd", 201, 225, nullptr);
    const std::string locked = SaveGames("locked.zkd", 226, 240, u"pw");
    SmallProfile();
    {
        CEvalStudy study;
        ASSERT_TRUE(study.Setup(1));
        CPlayLog data;
        study.JobState() = STUDY_RUNNING;
        study.RunLearning(
            data,
            [&](CPlayLog& log) {
                // The files are added in the order in which the dialog gets them below, and a file
                // that fails makes the whole gathering fail. The password is given directly, as
                // there is no one to ask.
                return AddDatabaseFile(log, platform::ProgramPath(a).c_str(), nullptr, nullptr, nullptr) &&
                       AddDatabaseFile(log, platform::ProgramPath(locked).c_str(), u"pw", nullptr, nullptr);
            },
            2);
    }
    const std::vector<int16_t> expected = Weights();
    ASSERT_NE(expected, std::vector<int16_t>(81, 0));
    SmallProfile();
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        // The current database is switched off and the files on, so the run sees the same games as
        // the core did. With the 40 games of the database left in, the weights would differ.
        d.ClickButton(CDlgEvalStudy::IDC_USE_DATABASE);
        d.ClickButton(CDlgEvalStudy::IDC_USE_FILES);
        d.ClickButton(CDlgEvalStudy::IDC_ADD_FILES);
        WaitForJobEnd(d);
        // The loader gives its own button back; the start button keeps its caption.
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_START), u"開始(&S)");
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_ADD_FILES), u"追加(&A)");
        d.SetDlgItemInt(CDlgEvalStudy::IDC_ITERATIONS, 2);
        d.ClickButton(CDlgEvalStudy::IDC_START);
        WaitForJobEnd(d);
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_START), u"開始(&G)");
        d.ClickButton(IDOK);
    });
    PushFiles({a, locked});
    PushPassword(u"pw");
    // The learnt weights make OK ask whether to keep them, and this is the Yes to it.
    test::PushModalResult(IDYES);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(Weights(), expected);
}

TEST_F(ExternalFiles, ClosingWhileThePasswordIsAskedEndsTheLoaderWithoutIt) {
    SmallProfile();
    const std::string locked = SaveGames("locked.zkd", 301, 305, u"pw");
    const std::string b = SaveGames("b.zkd", 306, 307, nullptr);
    std::vector<std::u16string> rows;
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        d.ClickButton(CDlgEvalStudy::IDC_USE_FILES);
        d.ClickButton(CDlgEvalStudy::IDC_ADD_FILES);
        WaitForJobEnd(d);
        rows = Rows(d);
        d.ClickButton(IDCANCEL);
    });
    PushFiles({locked, b});
    // The password question is the one cancelled, not the dialog or the loader: the file after the
    // locked one is still read and counted with its 2 games.
    test::PushModalResult(IDCANCEL); // no password: the file stays with no games
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"locked.zkd:0", u"b.zkd:2"}));
}

TEST_F(ExternalFiles, ALearningRunWithAFileThatCannotBeReadEndsInterrupted) {
    SmallProfile();
    const std::string locked = SaveGames("locked.zkd", 501, 505, u"pw");
    std::vector<std::u16string> log;
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        d.ClickButton(CDlgEvalStudy::IDC_USE_FILES);
        d.ClickButton(CDlgEvalStudy::IDC_ADD_FILES);
        WaitForJobEnd(d);
        // The locked file is still in the list with 0 games, and the run has to open it again.
        // Without its password that fails, and the run ends before anything is learnt.
        d.SetDlgItemInt(CDlgEvalStudy::IDC_ITERATIONS, 2);
        d.ClickButton(CDlgEvalStudy::IDC_START);
        WaitForJobEnd(d);
        log = d.LogLines();
        d.ClickButton(IDCANCEL);
    });
    PushFiles({locked});
    test::PushModalResult(IDCANCEL); // no password: the file stays with no games
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The line is searched for anywhere in the log, as the start and end lines stand around it.
    // The current database was still in use with its 40 games, and yet nothing was learnt from
    // them.
    EXPECT_NE(std::find(log.begin(), log.end(), u"データベースの追加に失敗しました"), log.end());
    EXPECT_FALSE(dlg.Changed());
}

// The context-menu key on the list: its release opens the list's menu at the list's
// corner, only with a row selected; the toolkit's menu event for the key opens none.
TEST_F(ExternalFiles, TheContextMenuKeyOpensTheListMenuAtTheListsCornerWithARowSelected) {
    SmallProfile();
    const std::string a = SaveGames("a.zkd", 421, 423, nullptr);
    std::vector<QPoint> shown;
    QPoint corner;
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        d.ClickButton(CDlgEvalStudy::IDC_USE_FILES);
        d.ClickButton(CDlgEvalStudy::IDC_ADD_FILES);
        WaitForJobEnd(d);
        auto& list = d.Item<CListCtrl>(CDlgEvalStudy::IDC_FILES);
        QTreeWidget* tree = list.Tree();
        ASSERT_EQ(list.GetItemCount(), 1);
        const Rect r = list.GetWindowRect();
        corner = QPoint(r.left + 30, r.top + 50);
        // The mouse pointer is put well away from the corner, so a menu that opened at the pointer
        // would be seen at the wrong place.
        QCursor::setPos(corner + QPoint(400, 300));
        tree->setFocus();
        // The three events of one press of the key, in order: down, the toolkit's own menu event,
        // up. The position in the middle one differs from the corner, so a menu opened by that
        // event would show up in the recorded place.
        auto menuKey = [&] {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier);
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), tree->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(tree, &down);
            QApplication::sendEvent(tree, &event);
            QApplication::sendEvent(tree, &up);
        };
        auto note = [&](CWnd& m) {
            auto& menu = static_cast<CMenu&>(m);
            shown.emplace_back(menu.ShownX(), menu.ShownY());
        };
        // The count is remembered because a menu without a handler raises it. An unchanged count
        // is the proof that no menu opened, or no second one.
        const int unscripted = test::UnscriptedModalCount();
        tree->clearSelection();
        menuKey();
        EXPECT_EQ(test::UnscriptedModalCount(), unscripted) << "no menu without a selected row";
        uitest::ClickRow(tree, 0);
        test::PushModal(note);
        menuKey();
        EXPECT_EQ(test::UnscriptedModalCount(), unscripted) << "one menu for the key";
        d.ClickButton(IDCANCEL);
    });
    PushFiles({a});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // One entry at the corner: the key opened a single menu, and it stood 30 right of and 50 below
    // the list's top left in screen coordinates.
    EXPECT_EQ(shown, std::vector<QPoint>{corner});
}

TEST_F(ExternalFiles, RemovingAFileMakesTheNextLookCheckTheDataAgain) {
    SmallProfile();
    const std::string a = SaveGames("a.zkd", 401, 406, nullptr);
    int coverages = 0;
    bool checkedAgain = false;
    int passes = 0;
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        d.ClickButton(CDlgEvalStudy::IDC_USE_FILES);
        d.ClickButton(CDlgEvalStudy::IDC_ADD_FILES);
        WaitForJobEnd(d);
        d.ClickButton(CDlgEvalStudy::IDC_COVERAGE);
        EXPECT_EQ(coverages, 1);
        // The list's menu, on a right click on the file.
        auto& list = d.Item<CListCtrl>(CDlgEvalStudy::IDC_FILES);
        QTreeWidget* tree = list.Tree();
        uitest::ClickRow(tree, 0);
        // The rectangle of a row is given in coordinates of the viewport, so the event goes to the
        // viewport and its screen position is mapped from there too.
        const QRect r = tree->visualItemRect(tree->topLevelItem(0));
        QContextMenuEvent click(QContextMenuEvent::Mouse, r.center(), tree->viewport()->mapToGlobal(r.center()));
        // The event is delivered at once: the scripted menu opens, its remove item is chosen and
        // the row is gone when this call returns.
        QApplication::sendEvent(tree->viewport(), &click);
        EXPECT_EQ(list.GetItemCount(), 0);
        d.ClickButton(CDlgEvalStudy::IDC_COVERAGE);
        checkedAgain = passes == 2;
        d.ClickButton(IDCANCEL);
    });
    PushFiles({a});
    const auto coverage = [&](CWnd& w) {
        ++coverages;
        static_cast<CDialog&>(w).ClickButton(IDOK);
    };
    // The order is progress, coverage, menu, progress, coverage. The second progress window is the
    // point of the test: removing a file makes the result of the first pass invalid.
    PushCheckProgress(&passes);
    test::PushModal(coverage);
    test::PushModal([](CWnd& w) { static_cast<CMenu&>(w).Choose(CDlgEvalStudy::ID_REMOVE_FROM_LIST); });
    PushCheckProgress(&passes);
    test::PushModal(coverage);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(checkedAgain) << "the file's samples are gone from the data";
    EXPECT_EQ(coverages, 2);
}

// ---- complement games

TEST(ComplementFromTheDialog, EveryMissingCornerStateGetsAGameInTheCurrentDatabase) {
    // This test stands outside the fixture because it needs an empty database and a working
    // search, so it sets the script up itself.
    test::SetScriptedModals(true);
    test::ClearModalScript();
    CReversiBoard::InitTables();
    EngineStartup(nullptr, u"", nullptr);
    ResizeSearchHash(16);
    // Profile 0: one pattern of the single square A1 (three states); the games
    // are played out with profile 1.
    ResetEvalProfile(1);
    SmallProfile();
    // The 4-square pattern is cut down by hand to one square. The number of states, the square
    // list and the weights have to agree: one square means 3^1 = 3 states and three weights, all
    // starting at 0.
    PatternDef& d = g_EvalProfiles[0].patterns[0];
    d.squareCount = 1;
    d.instanceCount = 1;
    d.stateCount = 3;
    d.squares.reset(new uint8_t[1]{0});
    d.weights.reset(new int16_t[3]());
    // The engine works from tables made out of the patterns. They have to be built again after a
    // change by hand, or the search would go on with the old shape.
    ASSERT_TRUE(RebuildEvalTables(0));
    ASSERT_TRUE(RebuildEvalTables(1));
    CSearchMaster master;
    // The games are played out by the search, so it must run before the complement starts, and it
    // is stopped only after the dialog has closed.
    master.Start(nullptr, 2, 0);
    auto database = std::make_unique<CGameDatabase>();
    std::u16string total;
    std::vector<std::u16string> log;
    CDlgEvalStudy dlg(database.get(), 1);
    test::PushModal([&](CWnd& w) {
        auto& dd = static_cast<CDlgEvalStudy&>(w);
        EXPECT_EQ(dd.GetDlgItemText(CDlgEvalStudy::IDC_TOTAL), u"0");
        // The click first asks whether to write into the current database. After the OK the job
        // starts, and the button becomes its stop button for as long as it runs.
        dd.ClickButton(CDlgEvalStudy::IDC_COMPLEMENT);
        EXPECT_EQ(dd.GetDlgItemText(CDlgEvalStudy::IDC_COMPLEMENT), u"終了(&G)");
        EXPECT_TRUE(netwait::WaitUntil([&] {
            ProcessUntilIdle();
            return !dd.JobRunning();
        }));
        ProcessUntilIdle();
        total = dd.GetDlgItemText(CDlgEvalStudy::IDC_TOTAL);
        log = dd.LogLines();
        EXPECT_EQ(dd.GetDlgItemText(CDlgEvalStudy::IDC_COMPLEMENT), u"補完(&C)");
        dd.ClickButton(IDCANCEL);
    });
    test::PushModalResult(IDOK); // writes into the current database: go on
    test::ShownMessages().clear();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    master.Stop();
    ASSERT_EQ(test::ShownMessages().size(), 1u);
    EXPECT_EQ(test::ShownMessages()[0].caption, ui::AppTitle()) << "titled with the application's title";
    // The database was empty, so each of the three states of A1 was missing and one game was made
    // for each. The total and the log line carry the same 3.
    EXPECT_EQ(database->GameCount(), 3);
    EXPECT_EQ(total, u"3") << "the new games count as learning data";
    EXPECT_NE(std::find(log.begin(), log.end(), u"補完データ作成 3件"), log.end());
    EXPECT_FALSE(dlg.Changed()) << "no weight was learnt";
    ResetEvalProfile(1);
}

} // namespace
