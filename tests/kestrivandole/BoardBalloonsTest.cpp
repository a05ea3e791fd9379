// The wait message over the program's board: a resize hides it for as long as the
// board shows its stretched picture and brings it back at the new size, and it
// shows the board through its margin and shadow as the board is now.
#include <gtest/gtest.h>

#include <QWidget>

#include "Kestrivandole/BoardAdapter.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "game/boardview/Balloons.h"
#include "game/graphics/BmpUtil.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

uint32_t PixelOf(CDrawObj& c, int x, int y) {
    int32_t w = 0, h = 0;
    c.GetCanvasSize(w, h);
    return c.GetCanvasPixels()[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
}

// The pixels of the message's frame 0 right of its box, above the shadow, where
// the board shows through unchanged; each with the board's pixel under it.
struct Margin {
    std::vector<uint32_t> shown, board;
};

Margin MarginOf(CDlgWaitMsg& wait, CWndBoard& board) {
    Margin m;
    const ui::Rect box = wait.BoxRect(), win = wait.WindowRect();
    for (int y = 0; y < 2 * box.Height() / 10; ++y)
        for (int x = box.Width(); x < win.Width(); ++x) {
            m.shown.push_back(PixelOf(wait.Frame(0), x, y));
            m.board.push_back(PixelOf(board.Canvas(), win.left + x, win.top + y));
        }
    return m;
}

// The board picture the message took under its window (layer 0 of frame 0) and
// the board's pixels there now.
Margin CapturedOf(CDlgWaitMsg& wait, CWndBoard& board) {
    Margin m;
    const ui::Rect win = wait.WindowRect();
    const uint32_t* captured = wait.Frame(0).GetLayerPixels(0);
    for (int y = 0; y < win.Height(); ++y)
        for (int x = 0; x < win.Width(); ++x) {
            m.shown.push_back(captured[static_cast<size_t>(y) * win.Width() + x] & 0xFFFFFF);
            m.board.push_back(PixelOf(board.Canvas(), win.left + x, win.top + y));
        }
    return m;
}

class BoardBalloons : public ::testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock_);
        app_ = std::make_unique<KestrivandoleApp>();
        ASSERT_TRUE(StartedForTest(*app_, clock_));
        // The view gives the board its cell size once the frame has been laid out.
        ASSERT_TRUE(RunUntil(clock_, [&] { return !Board().StretchMode() && !Board().Rendering(); }));
    }
    void TearDown() override { CloseAfterScriptedTest(app_); }
    CWndBoard& Board() { return app_->View().Board(); }
    CDlgWaitMsg& Wait() { return *dynamic_cast<CDlgWaitMsg*>(app_->View().Balloons().WaitWindow()); }

    ui::FakeClock clock_;
    std::unique_ptr<KestrivandoleApp> app_;
};

TEST_F(BoardBalloons, AResizeHidesTheWaitMessageUntilTheBoardHasItsNewSize) {
    CWndBoard& board = Board();
    board.ShowWaitMessage(u"しばらくお待ち下さい", 0, 0, 0, false);
    ASSERT_TRUE(Wait().IsOpen());
    ASSERT_TRUE(Wait().IsWindowVisible());

    const QRect g = board.Widget()->geometry();
    const int side = g.width() + 100;
    board.MoveWindow(g.x(), g.y(), side, side);
    ASSERT_TRUE(board.StretchMode());
    EXPECT_FALSE(Wait().IsWindowVisible()) << "hidden over the stretched picture";
    EXPECT_TRUE(Wait().IsOpen()) << "hidden, not closed";

    board.SetCellSize(side / 10, 0);
    board.WaitRenderIdle();
    ASSERT_FALSE(board.StretchMode());
    ASSERT_TRUE(Wait().IsOpen());
    EXPECT_TRUE(Wait().IsWindowVisible()) << "back at the new size";
    const ui::Rect box = Wait().BoxRect();
    EXPECT_NEAR((box.left + box.right) / 2, side / 2, 1) << "centred over the larger board";
    EXPECT_NEAR((box.top + box.bottom) / 2, side / 2, 1);
    const Margin m = MarginOf(Wait(), board);
    ASSERT_FALSE(m.shown.empty());
    EXPECT_EQ(m.shown, m.board) << "the board at its new size shows through";
}

TEST_F(BoardBalloons, AResizeBringsAShownMessageChildBackAtTheNewSize) {
    CWndBoard& board = Board();
    CBitmap face;
    std::vector<uint32_t> pixels(32 * 32, kOpaque | 0x00FF00);
    CBmpUtil::CreateBitmapFromPixels(&face, 32, 32, pixels.data());
    app_->View().Balloons().ShowMessageChild(u"よろしく", face, 0x1000000);
    CWndChildMess* mess = app_->View().Balloons().Boxes().Message();
    ASSERT_NE(mess, nullptr);
    ASSERT_TRUE(mess->IsWindowVisible());
    const int width = mess->Placement().Width();

    const QRect g = board.Widget()->geometry();
    const int side = g.width() + 100;
    board.MoveWindow(g.x(), g.y(), side, side);
    ASSERT_TRUE(board.StretchMode());
    EXPECT_FALSE(mess->IsWindowVisible()) << "hidden over the stretched picture";

    board.SetCellSize(side / 10, 0);
    board.WaitRenderIdle();
    ASSERT_FALSE(board.StretchMode());
    EXPECT_TRUE(mess->IsWindowVisible()) << "back at the new size";
    EXPECT_EQ(mess->Text(), u" よろしく");
    EXPECT_GT(mess->Placement().Width(), width) << "laid out for the larger board";
}

TEST_F(BoardBalloons, TheWaitMessageShowsTheBoardAsItIsNow) {
    CWndBoard& board = Board();
    board.ShowWaitMessage(u"しばらくお待ち下さい", 0, 0, 0, false);
    ASSERT_TRUE(Wait().IsOpen());
    const Margin before = CapturedOf(Wait(), board);
    ASSERT_EQ(before.shown, before.board);

    // Every square changes; the board is presented once after the batch.
    for (int i = 0; i < 64; ++i) board.SetSquare(i % 8, i / 8, SQUARE_WHITE, false);
    board.Present();
    const Margin all = CapturedOf(Wait(), board);
    ASSERT_NE(all.board, before.board) << "the board changed under the message";
    EXPECT_EQ(all.shown, all.board);
    const Margin margin = MarginOf(Wait(), board);
    EXPECT_EQ(margin.shown, margin.board) << "and shows through beside the box";

    // One square under the message, presented at once.
    const ui::Rect win = Wait().WindowRect();
    const int s = board.CellSize();
    board.SetSquare((win.left + win.right) / 2 / s - 1, (win.top + win.bottom) / 2 / s - 1, SQUARE_BLACK, true);
    const Margin one = CapturedOf(Wait(), board);
    ASSERT_NE(one.board, all.board);
    EXPECT_EQ(one.shown, one.board);
}

// A change next to the message takes the board under it again when its rectangle
// touches the message's window, edge to edge, and not when a pixel lies between.
TEST_F(BoardBalloons, AChangeThatTouchesTheWaitMessageIsTakenUnderIt) {
    CWndBoard& board = Board();
    board.ShowWaitMessage(u"しばらくお待ち下さい", 0, 0, 0, false);
    ASSERT_TRUE(Wait().IsOpen());
    const ui::Rect w = Wait().WindowRect();
    struct Row {
        const char* name;
        ui::Rect rect;
        bool taken;
    } rows[] = {
        {"touching the left edge", {w.left - 10, w.top, w.left, w.bottom}, true},
        {"touching the right edge", {w.right, w.top, w.right + 10, w.bottom}, true},
        {"touching the top edge", {w.left, w.top - 10, w.right, w.top}, true},
        {"touching the bottom edge", {w.left, w.bottom, w.right, w.bottom + 10}, true},
        {"touching a corner", {w.right, w.bottom, w.right + 10, w.bottom + 10}, true},
        {"a pixel left of it", {w.left - 10, w.top, w.left - 1, w.bottom}, false},
        {"a pixel below it", {w.left, w.bottom + 1, w.right, w.bottom + 10}, false},
    };
    uint32_t colour = 0x123456;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The board's picture under the message changes without the board telling it.
        PixelSurface canvas = board.Canvas().CanvasSurface();
        canvas.bits[static_cast<size_t>(w.top + 1) * canvas.stride + w.left + 1] = kOpaque | ++colour;
        app_->View().Balloons().Boxes().WaitBoardChanged(r.rect, false);
        const Margin m = CapturedOf(Wait(), board);
        EXPECT_EQ(m.shown == m.board, r.taken);
        if (!r.taken) app_->View().Balloons().Boxes().WaitBoardChanged(w, false);
    }
}

// A player's phrase in the game (a greeting, a comment on a move, a network
// comment) shows in the message window with the player's picture, not in the
// pointed talk balloon.
TEST_F(BoardBalloons, APlayersPhraseShowsInTheMessageWindowWithThePicture) {
    kestrivandole::BoardAdapter adapter(Board());
    ASSERT_TRUE(adapter.ShowComment(COLOR_BLACK, u"よろしく", 3000, 5));
    CWndChildMess* mess = app_->View().Balloons().Boxes().Message();
    ASSERT_NE(mess, nullptr);
    EXPECT_TRUE(mess->IsWindowVisible());
    EXPECT_EQ(mess->Text(), u" よろしく");
    const CWndTalkMess* talk = app_->View().Balloons().Boxes().Talk();
    EXPECT_TRUE(talk == nullptr || !talk->IsWindowVisible()) << "no pointed balloon";
    Board().ClearIndicators();
    EXPECT_FALSE(mess->IsWindowVisible());
}

// A comment shows whatever it holds, an empty one too (the user's comment sent
// with nothing typed): the message window for the comment's time, then gone.
TEST_F(BoardBalloons, ACommentShowsForItsTimeEvenWithoutText) {
    const struct {
        const char* name;
        std::u16string text;
    } rows[] = {{"a phrase", u"よろしく"}, {"an empty comment", u""}};
    kestrivandole::BoardAdapter adapter(Board());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(adapter.ShowComment(COLOR_WHITE, r.text, 3000, 7));
        CWndChildMess* mess = app_->View().Balloons().Boxes().Message();
        ASSERT_NE(mess, nullptr);
        EXPECT_TRUE(mess->IsWindowVisible());
        EXPECT_EQ(mess->Text(), u" " + r.text);
        EXPECT_TRUE(RunUntil(clock_, [&] { return !mess->IsWindowVisible(); })) << "closed when its time is over";
    }
}

// The phrase a player says in the talk balloon ends with the view: the exit save
// lets the computer players go, and the board must not reach them afterwards.
TEST_F(BoardBalloons, ShuttingTheViewDownEndsTheTalkAndForgetsThePlayers) {
    CWndBoard& board = Board();
    auto shownChildren = [&] {
        int n = 0;
        for (QWidget* c : board.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) n += c->isVisible();
        return n;
    };
    ASSERT_EQ(shownChildren(), 0);
    board.ShowTalk(COLOR_BLACK, u"よろしくお願いします", 3000, true, 5);
    ASSERT_EQ(shownChildren(), 1) << "the talk balloon";
    ASSERT_FALSE(board.ToolText(1).empty()) << "the black player's name";

    app_->View().Shutdown();
    EXPECT_EQ(shownChildren(), 0) << "the balloon goes with the talk";
    EXPECT_TRUE(board.ToolText(1).empty()) << "no player is left to name";
    EXPECT_TRUE(board.ToolText(2).empty());
}

} // namespace
