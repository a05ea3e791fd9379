// The view's busy mode on an empty home folder, offscreen, with the real engine:
// while an analysis runs the board, the panel and the chart take no input, so a
// click there cannot stop the job; a game lost on time shows the busy cursor over
// the board alone until it is settled.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTreeWidget>

#include "Kestrivandole/KestrivandoleApp.h"
#include "game/boardview/CandidateList.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ModalScript.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

using gameplay::GameDriver;
using kestrivandole::MainView;

// The shape a window shows: its own cursor, else the one it inherits.
Qt::CursorShape ShapeOf(const QWidget* w) { return w->cursor().shape(); }

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A double click on a row of the panel's list, as the window system delivers it.
void DoubleClickRow(CWndInfo& info, int row) {
    QTreeWidget* tree = info.List()->Tree();
    QWidget* port = tree->viewport();
    const QPoint p = tree->visualItemRect(tree->topLevelItem(row)).center();
    SendMouse(port, QEvent::MouseButtonPress, p, Qt::LeftButton);
    SendMouse(port, QEvent::MouseButtonRelease, p, Qt::NoButton);
    SendMouse(port, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
    SendMouse(port, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

// A point of the board in the given player area (1 black, 2 white), in the
// board's own cells: the window may still show a scaled picture of another size.
QPoint PlayerAreaPoint(const CWndBoard& board, int area) {
    const int side = 10 * board.CellSize();
    for (int y = 0; y < side; y += 2)
        for (int x = 0; x < side; x += 2)
            if (board.PlayerAreaAt(x, y) == area) return {x, y};
    return {-1, -1};
}

class BusyMode : public ::testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock_);
        app_ = std::make_unique<KestrivandoleApp>();
        ASSERT_TRUE(StartedForTest(*app_, clock_));
    }
    void TearDown() override {
        ui::test::ClearModalScript();
        if (app_ && Driver().GetPlayState() != gameplay::PLAY_STOPPED)
            app_->Frame().Trigger(kestrivandole::ID_GAME_STOP);
        CloseAfterScriptedTest(app_);
    }
    MainView& View() { return app_->View(); }
    GameDriver& Driver() { return View().Driver(); }
    bool Settle() {
        return RunUntil(clock_, [&] { return !Driver().RecordLoadRunning() && !View().Frame().Busy(); });
    }
    // What the user can reach: the windows' enabled states, the list's input and
    // the cursor over the view and the board.
    void ExpectWindows(const char* when, bool busy) {
        EXPECT_EQ(View().Board().IsWindowEnabled(), !busy) << when;
        EXPECT_EQ(View().Info().IsWindowEnabled(), !busy) << when;
        EXPECT_EQ(View().Chart().IsWindowEnabled(), !busy) << when;
        EXPECT_EQ(View().Info().ListInput(), !busy) << when;
        const Qt::CursorShape shape = busy ? Qt::WaitCursor : Qt::ArrowCursor;
        EXPECT_EQ(ShapeOf(View().Widget()), shape) << when << ": over the view";
        EXPECT_EQ(ShapeOf(View().Board().Widget()), shape) << when << ": over the board";
    }

    TempHome home_{"busymode"};
    ui::FakeClock clock_;
    std::unique_ptr<KestrivandoleApp> app_;
};

TEST_F(BusyMode, AnAnalysisTakesNoClickOnTheBoardPanelOrChartAndGivesThemBackWhenItEnds) {
    // f5 d6 c3 d3 c4: a record to analyse, shown at its end.
    const uint8_t moves[] = {37, 43, 18, 19, 26};
    ASSERT_EQ(Driver().LoadRecord(nullptr, COLOR_BLACK, moves, 5), 5);
    ASSERT_TRUE(Settle());
    ExpectWindows("before the analysis", false);
    CWndInfo& info = View().Info();
    info.SetListMode(candlist::kHistory);
    ASSERT_GE(info.List()->GetItemCount(), 3);

    // A deep analysis runs far longer than the test.
    ASSERT_TRUE(Driver().StartMoveAnalysis(30, 0, u"着手分析"));
    ASSERT_TRUE(View().Frame().Busy());
    ExpectWindows("while the analysis runs", true);

    // A double click on a history row, a click on the board and one on the chart
    // would each show another move, which stops the job.
    DoubleClickRow(info, 1);
    ClickSquare(View().Board(), LegalMove(Driver()));
    LeftClick(View().Chart().Widget(),
              QPoint(View().Chart().Widget()->width() / 2, View().Chart().Widget()->height() / 2));
    ui::ProcessUntilIdle();
    EXPECT_NE(Driver().ViewJob(), 0) << "the analysis still runs";
    EXPECT_TRUE(View().Frame().Busy());
    EXPECT_EQ(Driver().MovesPlayed(), 5) << "the board stays on the record's end";

    // The stop command still reaches the job; its end gives everything back,
    // the panel's context menu included.
    info.SetMenuEnabled(false);
    app_->Frame().UpdateCommandUI();
    ASSERT_TRUE(app_->Frame().IsCommandEnabled(kestrivandole::ID_GAME_STOP_JOB));
    app_->Frame().Trigger(kestrivandole::ID_GAME_STOP_JOB);
    ASSERT_TRUE(RunUntil(clock_, [&] { return Driver().ViewJob() == 0; }));
    // The stop's message stands for its time with the input still held.
    EXPECT_TRUE(View().Frame().Busy());
    ExpectWindows("while the stop message stands", true);
    ASSERT_TRUE(RunUntil(clock_, [&] { return !View().Frame().Busy(); }));
    ExpectWindows("after the analysis", false);
    EXPECT_TRUE(info.MenuEnabled());
}

// A long job grays the switches of the menus and leaves their marks as they were.
TEST_F(BusyMode, AnAnalysisGraysTheSwitchesButLeavesTheirMarks) {
    gameplay::GameDocument& doc = app_->Document();
    LocalPropRecord& local = app_->LocalProp();
    local.soundOn = 1;
    local.voiceOn = 1;
    doc.autoDatabase = true;
    doc.autoBook = true;
    doc.playControl.autoLearn = 1;
    doc.choices.start.word |= gameplay::START_RANDOM;
    const struct {
        const char* name;
        int id;
    } switches[] = {
        {"効果音", commands::ID_SETTINGS_SOUND},
        {"音声", commands::ID_SETTINGS_VOICE},
        {"ランダムスタート", commands::ID_NEWGAME_RANDOM_START},
        {"対局の自動登録 (データベース)", commands::ID_DB_AUTO},
        {"対局の自動登録 (Book)", commands::ID_BOOK_AUTO},
        {"対局の自動学習", commands::ID_BOOK_AUTO_LEARN},
        {"ステータスバー", commands::ID_VIEW_STATUS_BAR},
    };
    auto expectSwitches = [&](const char* when, bool enabled) {
        app_->Frame().UpdateCommandUI();
        for (const auto& sw : switches) {
            EXPECT_EQ(app_->Frame().IsCommandEnabled(sw.id), enabled) << when << ": " << sw.name;
            EXPECT_TRUE(app_->Frame().IsCommandChecked(sw.id)) << when << ": " << sw.name;
        }
    };
    const uint8_t moves[] = {37, 43, 18, 19, 26};
    ASSERT_EQ(Driver().LoadRecord(nullptr, COLOR_BLACK, moves, 5), 5);
    ASSERT_TRUE(Settle());
    expectSwitches("before the analysis", true);

    ASSERT_TRUE(Driver().StartMoveAnalysis(30, 0, u"着手分析"));
    ASSERT_TRUE(View().Frame().Busy());
    expectSwitches("while the analysis runs", false);
    expectSwitches("at the next update", false);

    app_->Frame().Trigger(kestrivandole::ID_GAME_STOP_JOB);
    ASSERT_TRUE(RunUntil(clock_, [&] { return Driver().ViewJob() == 0 && !View().Frame().Busy(); }));
    expectSwitches("after the analysis", true);
}

TEST_F(BusyMode, AGameLostOnTimeShowsTheBusyCursorOverTheBoardButNotOverThePlayerAreas) {
    gameplay::GameDocument& doc = app_->Document();
    doc.options.limitHumanTime = 1;
    doc.options.humanMinutes = 1;
    doc.options.visualSwitches[5] = 1; // the next game is asked for
    app_->Frame().Trigger(kestrivandole::ID_GAME_NEW);
    ASSERT_TRUE(RunUntil(clock_, [&] {
        return Driver().GetPlayState() == gameplay::PLAY_HUMAN && Driver().SideToMove() == COLOR_BLACK;
    }));
    ExpectWindows("on the human's turn", false);

    // While the end of the game is asked about, the board is settled and the
    // panel's list takes nothing.
    CWndBoard& board = View().Board();
    bool asked = false;
    ui::test::PushModal([&](ui::CWnd& box) {
        asked = true;
        // Taken now: the board may have been laid out again since the start.
        const int s = board.CellSize();
        struct Point {
            const char* name;
            QPoint at;
            Qt::CursorShape shape;
        } const points[] = {
            {"a square", QPoint(4 * s + s / 2, 4 * s + s / 2), Qt::WaitCursor},
            {"black's player area", PlayerAreaPoint(board, 1), Qt::ArrowCursor},
            {"white's player area", PlayerAreaPoint(board, 2), Qt::ArrowCursor},
            {"a square again", QPoint(2 * s + s / 2, 6 * s + s / 2), Qt::WaitCursor},
        };
        EXPECT_EQ(Driver().LastResultText(), u"先手「時間切れ」により、後手の勝ちです。");
        EXPECT_TRUE(board.IsWindowEnabled()) << "the board is not disabled, only deaf";
        EXPECT_FALSE(View().Info().ListInput());
        EXPECT_EQ(ShapeOf(View().Widget()), Qt::ArrowCursor) << "around the board";
        for (const Point& p : points) {
            EXPECT_GE(p.at.x(), 0) << p.name;
            SendMouse(board.Widget(), QEvent::MouseMove, p.at, Qt::NoButton);
            EXPECT_EQ(ShapeOf(board.Widget()), p.shape) << p.name;
        }
        dynamic_cast<ui::CDialog&>(box).EndDialog(ui::IDNO);
    });
    clock_.Advance(60000);
    ASSERT_TRUE(RunUntil(clock_, [&] { return Driver().GetPlayState() == gameplay::PLAY_STOPPED; }));
    EXPECT_TRUE(asked);
    ExpectWindows("once the game is settled", false);
}

} // namespace
