// The wait message, the message window and the talk balloon compose over the
// board's own picture; their geometry, frames and masks.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <algorithm>

#include "game/boardview/Balloons.h"
#include "game/graphics/BmpUtil.h"
#include "tests/boardview/PanelTestSupport.h"

namespace {

constexpr uint32_t kBoardColour = 0x207020; // COLORREF

struct BoardFixture : ::testing::Test {
    void SetUp() override {
        paneltest::EnsureApp();
        board.Create(nullptr, {0, 0, 480, 480}, 0);
        board.ShowWindow(true);
        picture.CreateCanvas(480, 480);
        picture.FillBackground(480, 480, kBoardColour);
        picture.DrawLayerAt(0, 0, 0, false);
        paneltest::ProcessEvents();
        style.fields[52 / 4] = 60;
        style.fields[76 / 4] = 0x000000;
        style.fields[80 / 4] = 0x0000FF;
        style.fields[84 / 4] = 0xE0F0F0;
    }
    uint32_t CanvasPixel(CDrawObj& c, int x, int y) {
        int32_t w, h;
        c.GetCanvasSize(w, h);
        return c.GetCanvasPixels()[y * w + x] & 0xFFFFFF;
    }
    // How many pixels of image equal the frame's canvas.
    static int SamePixels(const QImage& image, CDrawObj& frame) {
        int32_t w, h;
        frame.GetCanvasSize(w, h);
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        int same = 0;
        for (int y = 0; y < std::min<int>(h, rgb.height()); ++y)
            for (int x = 0; x < std::min<int>(w, rgb.width()); ++x)
                same += (rgb.pixel(x, y) & 0xFFFFFF) == (frame.GetCanvasPixels()[y * w + x] & 0xFFFFFF);
        return same;
    }
    // The frame the balloon's window shows: 0 or 1.
    static int VisibleFrame(CDlgWaitMsg& wait) {
        const QImage shot = wait.Widget()->grab().toImage();
        return SamePixels(shot, wait.Frame(1)) > SamePixels(shot, wait.Frame(0)) ? 1 : 0;
    }
    paneltest::CRecordingView board;
    CDrawObj picture;
    BalloonStyle style;
};

TEST_F(BoardFixture, WaitMessageCentredOverTheBoardPicture) {
    CDlgWaitMsg wait;
    wait.SetStyle(style);
    wait.Show(&board, &picture, u"読み込み中", 0, 0, 0, 0, false);
    ASSERT_TRUE(wait.IsOpen());
    EXPECT_EQ(wait.FrameCount(), 1) << "no blinking without a frame 0 time";
    const ui::Rect box = wait.BoxRect();
    EXPECT_NEAR((box.left + box.right) / 2, 240, 1);
    EXPECT_NEAR((box.top + box.bottom) / 2, 240, 1);
    const ui::Rect win = wait.WindowRect();
    EXPECT_EQ(win.Width(), box.Width() + 2 * box.Height() / 10);
    EXPECT_EQ(win.Height(), box.Height() + 4 * box.Height() / 10);
    // Beside the box and above its shadow the board shows through exactly.
    EXPECT_EQ(CanvasPixel(wait.Frame(0), win.Width() - 1, 0), SwapRedBlue(kBoardColour));
    // The shadow darkens the board below the box.
    const uint32_t shadow = CanvasPixel(wait.Frame(0), box.Width() / 2, box.Height() + box.Height() / 10);
    EXPECT_LT((shadow >> 8) & 0xFF, 0x70u);

    const int width = box.Width();
    wait.Show(&board, &picture, u"とても長いメッセージを表示しています", 300, 500, 0, 0, false);
    EXPECT_GT(wait.BoxRect().Width(), width) << "a longer text, a wider box";
    EXPECT_NEAR((wait.BoxRect().left + wait.BoxRect().right) / 2, 240, 1);
    EXPECT_EQ(wait.FrameCount(), 2);

    // Blinking: frame 0 stays for one tick more, then the frames alternate.
    EXPECT_EQ(wait.FrameIndex(), 0);
    wait.OnTimer(CDlgWaitMsg::kBlink);
    EXPECT_EQ(wait.FrameIndex(), 1);
    wait.OnTimer(CDlgWaitMsg::kBlink);
    EXPECT_EQ(wait.FrameIndex(), 0);

    const ui::Rect w2 = wait.WindowRect();
    EXPECT_TRUE(wait.RedrawIfOverlaps(0, 0, w2.left, w2.top)) << "touching the corner counts";
    EXPECT_FALSE(wait.RedrawIfOverlaps(0, 0, w2.left - 1, w2.top - 1));
    EXPECT_TRUE(wait.RedrawIfOverlaps(0, 0, -1, 0)) << "the whole board changed";

    wait.Hide();
    EXPECT_FALSE(wait.IsOpen());
    EXPECT_FALSE(wait.RedrawIfOverlaps(0, 0, 480, 480));
    wait.Show(&board, &picture, u"完了", 0, 0, 2000, 0, false);
    wait.OnTimer(CDlgWaitMsg::kClose);
    EXPECT_FALSE(wait.IsOpen()) << "the display time closes it";
}

TEST_F(BoardFixture, BlinkingOpensOnFrameZeroAndThenAlternates) {
    CDlgWaitMsg wait;
    wait.SetStyle(style);
    wait.Show(&board, &picture, u"接続確認実行中", 250, 750, 0, 0, false);
    ASSERT_EQ(wait.FrameCount(), 2);
    // Frame 0 stays through the first tick; from then on each tick shows the
    // frame that was not shown.
    const int expected[] = {0, 0, 1, 0, 1};
    EXPECT_EQ(VisibleFrame(wait), expected[0]) << "at opening";
    for (int tick = 1; tick < 5; ++tick) {
        wait.OnTimer(CDlgWaitMsg::kBlink);
        EXPECT_EQ(VisibleFrame(wait), expected[tick]) << "after tick " << tick;
    }
}

TEST_F(BoardFixture, BlockingWaitMessageIsPaintedBeforeItHoldsTheThread) {
    CDlgWaitMsg wait;
    wait.SetStyle(style);
    // No event is processed between the show and the close: what the window's
    // buffer holds was painted by the show itself.
    wait.Show(&board, &picture, u"お待ちください", 0, 0, 0, 0, true);
    EXPECT_FALSE(wait.IsOpen());
    int32_t w, h;
    wait.Frame(0).GetCanvasSize(w, h);
    EXPECT_EQ(SamePixels(wait.BackBuffer(), wait.Frame(0)), w * h);
}

TEST_F(BoardFixture, TalkBalloonGeometryAndMask) {
    struct Row {
        const char* name;
        uint32_t body, text, outline, mask;
    } rows[] = {
        {"red free", 0xFFFFFF, 0x000000, 0x404040, 0x0000FF},
        {"red and green taken", 0x0000FF, 0x00FF00, 0x404040, 0xFF0000},
        {"yellow next", 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF},
    };
    for (const Row& r : rows) EXPECT_EQ(CWndTalkMess::MaskColour(r.body, r.text, r.outline), r.mask) << r.name;

    CWndTalkMess talk;
    ASSERT_TRUE(talk.Create(&board, &picture));
    talk.Show(200, 300, 20, u"よろしく");
    ui::Rect r = talk.Placement();
    EXPECT_EQ(r.bottom, 300);
    EXPECT_EQ(r.left, 200 - r.Width() * 15 / 100);
    const int plain = r.Width();
    talk.Show(200, 300, 20, u"よろしくお願いします");
    EXPECT_GT(talk.Placement().Width(), plain);
    EXPECT_EQ(talk.Placement().bottom, 300);
    talk.SetOpacity(85, 1);
    talk.Show(200, 300, 20, u"よろしく");
    EXPECT_NEAR(talk.Placement().Width(), plain, 3) << "smoothing keeps the size";
    // The top-left corner lies outside the body: the board shows through.
    EXPECT_EQ(CanvasPixel(talk.Canvas(), 0, 0), SwapRedBlue(kBoardColour));
}

TEST_F(BoardFixture, MessageWindowKeepsOneLeadingSpace) {
    EXPECT_EQ(CWndChildMess::MaskFor(0x0000FF), 0x00FF00u);
    EXPECT_EQ(CWndChildMess::MaskFor(0x123456), 0x0000FFu);
    CWndChildMess mess;
    ASSERT_TRUE(mess.Create(&board, &picture));
    EXPECT_EQ(mess.FontHeight(), 480 / 20);
    CBitmap face;
    std::vector<uint32_t> pixels(32 * 32, kOpaque | 0x00FF00);
    CBmpUtil::CreateBitmapFromPixels(&face, 32, 32, pixels.data());
    mess.Show(u"こんにちは", face, 0x1000000);
    EXPECT_EQ(mess.Text(), u" こんにちは");
    const ui::Rect before = mess.Placement();
    board.MoveWindow(0, 0, 600, 600);
    paneltest::ProcessEvents();
    mess.Relayout();
    EXPECT_EQ(mess.Text(), u" こんにちは") << "exactly one leading space after a relayout";
    EXPECT_EQ(mess.FontHeight(), 30);
    EXPECT_GT(mess.Placement().Width(), before.Width());
    mess.Hide();
    EXPECT_TRUE(mess.Text().empty());
    mess.Relayout();
    EXPECT_TRUE(mess.Text().empty()) << "a relayout with nothing shown shows nothing";
}

// A board that counts the presses that reach it.
class PressCountingBoard : public ui::CCustomWnd {
public:
    int presses = 0;
    ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override {
        if (msg == ui::WM_LBUTTONDOWN || msg == ui::WM_RBUTTONDOWN || msg == ui::WM_LBUTTONDBLCLK) ++presses;
        return CCustomWnd::WindowProc(msg, wp, lp);
    }
};

// A shown talk balloon or message window takes a press and does nothing with it:
// the square or face under it is not played or clicked, and the keyboard focus
// stays where it was.
TEST_F(BoardFixture, APressOnAShownBalloonIsTakenAndIgnored) {
    PressCountingBoard counting;
    ASSERT_TRUE(counting.Create(nullptr, {0, 0, 480, 480}, ui::WS_TABSTOP));
    counting.ShowWindow(true);
    paneltest::ProcessEvents();
    CWndTalkMess talk;
    ASSERT_TRUE(talk.Create(&counting, &picture));
    talk.Show(200, 300, 20, u"よろしく");
    CWndChildMess mess;
    ASSERT_TRUE(mess.Create(&counting, &picture));
    CBitmap face;
    std::vector<uint32_t> pixels(32 * 32, kOpaque | 0x00FF00);
    CBmpUtil::CreateBitmapFromPixels(&face, 32, 32, pixels.data());
    mess.Show(u"こんにちは", face, 0x1000000);
    paneltest::ProcessEvents();

    struct Row {
        const char* name;
        CBalloonWnd* balloon;
        Qt::MouseButton button;
        bool twice;
    } rows[] = {
        {"talk balloon, left", &talk, Qt::LeftButton, false},
        {"talk balloon, right", &talk, Qt::RightButton, false},
        {"talk balloon, double", &talk, Qt::LeftButton, true},
        {"message window, left", &mess, Qt::LeftButton, false},
        {"message window, right", &mess, Qt::RightButton, false},
    };
    for (const Row& r : rows) {
        // Each balloon is raised over the other: the press lands on the one of the row.
        r.balloon->ShowWindow(true);
        r.balloon->Widget()->raise();
        counting.SetFocus();
        counting.presses = 0;
        QWidget* w = r.balloon->Widget();
        ASSERT_TRUE(w->isVisible()) << r.name;
        const QPoint centre(w->width() / 2, w->height() / 2);
        if (r.twice)
            QTest::mouseDClick(w, r.button, Qt::NoModifier, centre);
        else
            QTest::mouseClick(w, r.button, Qt::NoModifier, centre);
        paneltest::ProcessEvents();
        EXPECT_EQ(counting.presses, 0) << r.name << ": the press must not reach the board";
        EXPECT_NE(counting.Widget()->focusWidget(), w) << r.name << ": the balloon takes no focus";
        EXPECT_TRUE(w->isVisible()) << r.name;
    }
}

} // namespace
