// The mini board: stepping through a line, playback, texts, loading into the
// main board, and closing (the window deletes itself).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPointingDevice>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

#include <cstring>

#include "game/boardview/DlgMiniBoard.h"
#include "platform/ui/Clock.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "tests/boardview/PanelTestSupport.h"

using S = paneltest::CRecordingView::Seen;

namespace {

using paneltest::Line;

// The line is tested without a window. SetGame shows the position after the last move, and
// ShowMove limits its argument to 0 up to the number of moves. The counts follow from play: F5
// flips E5 for 4 to 1, then F4 flips E4 for 3 to 3.
TEST(MiniBoardLine, TextsAndClamping) {
    paneltest::EnsureTables();
    CMiniBoardLine line;
    line.SetGame(paneltest::StartCells(), COLOR_BLACK, Line({0x80 | 37, 29}));
    EXPECT_EQ(line.Current(), 2);
    EXPECT_EQ(line.MoveText(), u"第2手目 後手F4");
    EXPECT_EQ(line.CountText(), u"先手3 / 後手3");
    line.ShowMove(-5);
    EXPECT_EQ(line.Current(), 0);
    EXPECT_EQ(line.MoveText(), u"開始局面");
    line.ShowMove(100);
    EXPECT_EQ(line.Current(), 2);
    line.ShowMove(1);
    EXPECT_EQ(line.MoveText(), u"第1手目 先手F5");

    // A position where nobody can move: black takes the last white disc.
    BoardCells cells{};
    cells[0] = COLOR_BLACK;
    cells[1] = COLOR_WHITE;
    // Black on C1 encloses B1 against A1. With no white disc left neither side can move, which
    // adds the ending to the move text.
    line.SetGame(cells, COLOR_BLACK, Line({0x80 | 2}));
    EXPECT_EQ(line.MoveText(), u"第1手目 先手C1 (投了)");

    // The first move is good, yet the line is dropped as a whole rather than cut before the bad
    // square.
    line.SetGame(paneltest::StartCells(), COLOR_BLACK, Line({0x80 | 37, 99}));
    EXPECT_EQ(line.MoveCount(), 0) << "a line naming a square off the board is not shown";
    EXPECT_EQ(line.MoveText(), u"開始局面");

    // The block is one byte for the side to move, 64 for the cells and 64 for the moves, 129 in
    // all. Unused move bytes are filled with the end byte.
    uint8_t block[129];
    line.SetGame(paneltest::StartCells(), COLOR_WHITE, Line({37, 0x80 | 29}));
    // Shows a position other than the start, so that the check on the cells can tell the two
    // apart.
    line.ShowMove(1);
    line.MakeLoadBlock(block);
    EXPECT_EQ(block[0], COLOR_WHITE);
    EXPECT_EQ(0, std::memcmp(block + 1, paneltest::StartCells().data(), 64)) << "the start, not the shown move";
    EXPECT_EQ(block[65], 37);
    EXPECT_EQ(block[66], 0x80 | 29);
    EXPECT_EQ(block[67], kMoveListEnd);
    EXPECT_EQ(block[68], kMoveListEnd);
}

TEST(MiniBoardDlg, PlaybackKeysAndClosing) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    paneltest::CRecordingView view;
    view.Create(nullptr, {0, 0, 100, 100}, 0);
    CDlgMiniBoard::SetLoadTarget(&view, ui::WM_APP + 7);
    // The count is shared by the whole process, so the test compares with the number found here
    // and not with zero.
    const int before = CDlgMiniBoard::OpenCount();
    // Created with new and not deleted here: closing the window frees it. The pointer must not be
    // used after the WM_CLOSE at the end has been processed.
    auto* dlg = new CDlgMiniBoard;
    ASSERT_TRUE(dlg->Create(u"定石", 40, 40));
    dlg->SetGame(paneltest::StartCells(), COLOR_BLACK, Line({0x80 | 37, 29, 0x80 | 18}));
    dlg->ShowWindow(true);
    EXPECT_EQ(dlg->Line().Current(), 3);

    dlg->TogglePlayback();
    EXPECT_TRUE(dlg->Playing());
    EXPECT_EQ(dlg->Line().Current(), 0) << "playback from the last position restarts";
    // The ticks are delivered by hand, so the test does not wait for a real timer.
    for (int tick = 0; tick < 3; ++tick) dlg->OnTimer(0);
    EXPECT_EQ(dlg->Line().Current(), 3);
    EXPECT_TRUE(dlg->Playing());
    // The third tick reached the last move but left playback on; it takes one more tick, with
    // nowhere to go, to switch it off.
    dlg->OnTimer(0);
    EXPECT_FALSE(dlg->Playing()) << "stops at the end";

    // Down goes to the start and Up to the end, while Right steps one move forward.
    dlg->SendMessage(ui::WM_KEYDOWN, ui::VK_DOWN, 0);
    EXPECT_EQ(dlg->Line().Current(), 0);
    dlg->SendMessage(ui::WM_KEYDOWN, ui::VK_RIGHT, 0);
    // The wheel delta is a signed 16-bit value in the high word. Going through uint16_t turns -120
    // into 0xFF88 and keeps the sign from spreading into higher bits. A notch towards the user
    // steps forward, so Right and the wheel together reach move 2.
    dlg->SendMessage(ui::WM_MOUSEWHEEL, static_cast<ui::WPARAM>(uint16_t(int16_t(-120))) << 16, 0);
    EXPECT_EQ(dlg->Line().Current(), 2);
    dlg->SendMessage(ui::WM_KEYDOWN, ui::VK_UP, 0);
    EXPECT_EQ(dlg->Line().Current(), 3);

    ui::SendCommand(dlg, ID_MINI_RECORD_MODE);
    EXPECT_EQ(dlg->RecordMode(), 2);
    QImage shot(264, 264, QImage::Format_RGB32);
    // The surface draws straight into the image's memory. RGB32 has four bytes a pixel and so no
    // padding at the row ends, which makes the stride equal to the width.
    PixelSurface s{reinterpret_cast<uint32_t*>(shot.bits()), 264, 264, 264};
    dlg->Render(s);
    EXPECT_TRUE(shot.save(QString::fromStdString(paneltest::ArtefactPath("mini_board.png"))));

    ui::SendCommand(dlg, ID_MINI_LOAD);
    std::vector<S> seen = view.Take();
    ASSERT_EQ(seen.size(), 1u);
    // The message carries a pointer to the load block, and whoever receives it has to free it with
    // delete[]. The view only records messages, so the test does that here.
    uint8_t* block = reinterpret_cast<uint8_t*>(seen[0].lp);
    EXPECT_EQ(block[0], COLOR_BLACK);
    // The first move follows the side byte and the 64 cells, at 1 + 64 = 65.
    EXPECT_EQ(block[65], 0x80 | 37);
    delete[] block;

    dlg->SendMessage(ui::WM_CLOSE, 0, 0);
    // The deletion is complete only once the pending events have run, so the count is read after
    // them.
    paneltest::ProcessEvents();
    EXPECT_EQ(CDlgMiniBoard::OpenCount(), before) << "the window deleted itself";
    // The view is local to this test; the load target is static and would otherwise keep pointing
    // to it.
    CDlgMiniBoard::SetLoadTarget(nullptr, 0);
}

// The window takes its template's size, 149 x 202 dialog units of its font, and
// puts the move text and the disc counts at (5, 178) and (89, 178) under the board.
TEST(MiniBoardDlg, TheWindowAndItsTextsAreLaidOutInDialogUnits) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    auto* dlg = new CDlgMiniBoard;
    ASSERT_TRUE(dlg->Create(u"定石", 40, 40));
    dlg->SetGame(paneltest::StartCells(), COLOR_BLACK, Line({0x80 | 37, 29}));
    dlg->ShowWindow(true);
    paneltest::ProcessEvents();
    // Dialog units of the dialog font: a quarter of the Latin letters' average
    // width across, an eighth of the font's height down.
    const QFontMetrics fm(QFont(ui::DialogFontFamily(), 9));
    // The average is taken over the 52 Latin letters and kept as a fraction. Rounding it here
    // would add up to several pixels over a width of 149 units.
    const double baseX =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    const double baseY = fm.height();
    // Adding 0.5 rounds to the nearest pixel. With an average width of 6, 149 units are 223.5
    // pixels and become 224.
    auto X = [&](int x) { return int(x * baseX / 4 + 0.5); };
    auto Y = [&](int y) { return int(y * baseY / 8 + 0.5); };
    EXPECT_EQ(CDlgMiniBoard::ClientWidth(), X(149));
    EXPECT_EQ(CDlgMiniBoard::ClientHeight(), Y(202));
    const ui::Rect client = dlg->GetClientRect();
    EXPECT_EQ(client.Width(), X(149));
    EXPECT_EQ(client.Height(), Y(202));
    struct Row {
        int id, x, y, w, h;
    } rows[] = {{IDC_MINI_MOVE_TEXT, 5, 178, 81, 8}, {IDC_MINI_COUNT_TEXT, 89, 178, 56, 8}};
    // The board's squares are whole pixels, so a width of 223 gives squares of 27 and a board of
    // 216, with the rest left over.
    const int board = 8 * (client.Width() / 8);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        // The controls carry their id in decimal as the object name, which is how they are found
        // here.
        QWidget* text = dlg->Widget()->findChild<QWidget*>(QString::number(r.id));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->geometry(), QRect(X(r.x), Y(r.y), X(r.w), Y(r.h)));
        EXPECT_GT(text->geometry().top(), board) << "under the board";
    }
    QScrollBar* bar = dlg->Widget()->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    // QRect::bottom() is the last row inside the rectangle, hence the - 1.
    EXPECT_EQ(bar->geometry().bottom(), client.Height() - 1) << "the scroll bar at the bottom of the window";
    EXPECT_GE(bar->geometry().top(), Y(178 + 8)) << "below the texts";
    dlg->SendMessage(ui::WM_CLOSE, 0, 0);
    paneltest::ProcessEvents();
}

// On a touch screen a finger held still on the board opens the menu, and two taps
// in quick succession are the double click that starts the playback.
TEST(MiniBoardDlg, AFingerHeldOpensTheMenuAndADoubleTapPlays) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    // A clock moved by hand lets the test hold a finger for an exact time without waiting.
    ui::FakeClock clock;
    ui::SetClock(&clock);
    static QPointingDevice* const finger = QTest::createTouchDevice();
    // Both intervals come from the platform, and the times below are fractions or multiples of
    // them, so the test does not rely on fixed numbers.
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    const int twice = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    auto* dlg = new CDlgMiniBoard;
    ASSERT_TRUE(dlg->Create(u"定石", 40, 40));
    dlg->SetGame(paneltest::StartCells(), COLOR_BLACK, Line({0x80 | 37, 29}));
    dlg->ShowWindow(true);
    paneltest::ProcessEvents();
    const QPoint at(60, 60);
    auto tap = [&](int heldMs) {
        QTest::touchEvent(dlg->Widget(), finger).press(0, at);
        clock.Advance(static_cast<uint64_t>(heldMs));
        // The hold has to be noticed while the finger is still down, so due timers run before the
        // release is sent.
        ui::ProcessUntilIdle();
        QTest::touchEvent(dlg->Widget(), finger).release(0, at);
        paneltest::ProcessEvents();
    };
    int menus = 0;
    // Opening a menu would wait for the user; the script answers in its place, counts it and
    // checks that it is the board's own popup.
    ui::test::PushModal([&](ui::CWnd& w) {
        ++menus;
        EXPECT_EQ(&w, &dlg->Popup(0));
    });
    tap(hold);
    EXPECT_EQ(menus, 1) << "held: the menu";
    ui::test::ClearModalScript();
    tap(hold / 4);
    EXPECT_FALSE(dlg->Playing()) << "one tap plays nothing";
    // The two presses are a quarter hold and a quarter double-click interval apart. With 800 and
    // 400 ms that is 200 + 100 = 300, still inside 400.
    clock.Advance(static_cast<uint64_t>(twice / 4));
    tap(hold / 4);
    EXPECT_TRUE(dlg->Playing()) << "a second tap soon after: a double click";
    // Stops playback, so that the later check sees only what the spaced taps do.
    dlg->TogglePlayback();
    ASSERT_FALSE(dlg->Playing());
    for (int i = 0; i < 2; ++i) {
        // The wait comes before each tap, so the first of them is also kept apart from the double
        // tap above.
        clock.Advance(static_cast<uint64_t>(2 * twice));
        tap(hold / 4);
    }
    EXPECT_FALSE(dlg->Playing()) << "taps further apart are clicks of their own";
    EXPECT_EQ(menus, 1);
    dlg->SendMessage(ui::WM_CLOSE, 0, 0);
    paneltest::ProcessEvents();
    // The fake clock is a local object, so it must be taken out before the test returns.
    ui::SetClock(nullptr);
}

// Over the scroll bar the wheel steps one move a notch, as over the board, and a
// click in the trough steps two moves with the thumb on the move shown.
TEST(MiniBoardDlg, ScrollBarWheelAndTrough) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    auto* dlg = new CDlgMiniBoard;
    ASSERT_TRUE(dlg->Create(u"定石", 40, 40));
    dlg->SetGame(paneltest::StartCells(), COLOR_BLACK, Line({0x80 | 37, 29, 0x80 | 18, 44, 0x80 | 19, 21}));
    dlg->ShowWindow(true);
    paneltest::ProcessEvents();
    // Starts in the middle of six moves, which leaves room to step both ways.
    dlg->ShowMove(3);
    auto* bar = dlg->Widget()->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    // A full notch is 120, and scrolling down goes forward: -240 takes two moves. Half notches are
    // saved up, so the first 60 changes nothing and the second completes a step back. A delta of 0
    // does nothing.
    const struct {
        int delta, current;
    } notches[] = {{-120, 4}, {120, 3}, {120, 2}, {-240, 4}, {60, 4}, {60, 3}, {0, 3}};
    for (const auto& n : notches) {
        const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
        QWheelEvent e(at, bar->mapToGlobal(at), QPoint(), QPoint(0, n.delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &e);
        EXPECT_EQ(dlg->Line().Current(), n.current) << "delta " << n.delta;
        EXPECT_EQ(bar->value(), n.current) << "delta " << n.delta;
    }

    // In some styles a left click moves the thumb straight to the pointer. There is no page step
    // then, so the check for two moves applies to the other styles only.
    const bool jumps = bar->style()->styleHint(QStyle::SH_ScrollBar_LeftClickAbsolutePosition, nullptr, bar);
    // A point near the right end, clear of a square arrow button by 4 pixels. With move 3 of 6
    // shown the thumb is in the middle, so this lies in the trough to its right.
    const QPoint trough(bar->width() - bar->height() - 4, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, trough);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, trough);
    if (!jumps) {
        EXPECT_EQ(dlg->Line().Current(), 5) << "a page right steps two moves";
    }
    // Holds in either style: the thumb rests on a whole move, the one being shown.
    EXPECT_EQ(bar->value(), dlg->Line().Current());

    dlg->SendMessage(ui::WM_CLOSE, 0, 0);
    paneltest::ProcessEvents();
}

// A dialog's fixed frame with the close box only, also while a dialog keeps the
// board and after it let it go; the two texts are static controls in the dialog
// font under the board.
TEST(MiniBoardDlg, FixedFrameAndStaticTexts) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    paneltest::CRecordingView owner;
    owner.Create(nullptr, {0, 0, 200, 200}, 0);
    owner.ShowWindow(true);
    auto* dlg = new CDlgMiniBoard;
    ASSERT_TRUE(dlg->Create(u"定石", 40, 40));
    dlg->SetGame(paneltest::StartCells(), COLOR_BLACK, Line({0x80 | 37, 29, 0x80 | 18}));
    dlg->ShowWindow(true);
    paneltest::ProcessEvents();
    QWidget* w = dlg->Widget();
    // Run after each change of owner, since giving a Qt window a new parent can reset its window
    // flags. Equal minimum and maximum sizes are what keep the frame from being resized.
    auto frameIsFixed = [w](const char* when) {
        const Qt::WindowFlags f = w->windowFlags();
        EXPECT_TRUE(f & Qt::WindowCloseButtonHint) << when;
        EXPECT_TRUE(f & Qt::WindowTitleHint) << when;
        EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint) << when;
        EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint) << when;
        EXPECT_EQ(w->minimumSize(), w->maximumSize()) << when;
        EXPECT_EQ(w->minimumSize(), w->size()) << when;
    };
    frameIsFixed("created");
    {
        // Scoped so that the keeper is gone before the board is closed further down.
        CMiniBoardKeeper keeper;
        keeper.Adopt(owner, *dlg);
        frameIsFixed("kept by a dialog");
        keeper.Release();
        frameIsFixed("let go");
    }

    // SetGame left move 3 on show. Going back to move 1 checks that the labels follow a step and
    // do not just keep their first text.
    dlg->ShowMove(1);
    const QList<QLabel*> labels = w->findChildren<QLabel*>();
    // The loop below indexes two labels, so a different number has to end the test here. Their
    // order is that in which the children were added: move text first, then counts.
    ASSERT_EQ(labels.size(), 2);
    const int boardBottom = 8 * (w->width() / 8);
    const struct { std::u16string text; } texts[] = {{dlg->Line().MoveText()}, {dlg->Line().CountText()}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(labels[i]->text().toStdU16String(), texts[i].text);
        EXPECT_EQ(labels[i]->font().family(), QString::fromUtf8(ui::DialogFontFamily()));
        EXPECT_EQ(labels[i]->font().pointSize(), 9);
        EXPECT_GE(labels[i]->geometry().top(), boardBottom) << "under the board";
    }
    EXPECT_LT(labels[0]->geometry().right(), labels[1]->geometry().left()) << "move text left of the counts";

    dlg->SendMessage(ui::WM_CLOSE, 0, 0);
    paneltest::ProcessEvents();
}

// On a dark desktop the mini board is dark as every dialog is (the face it
// paints under the board is its palette's).
TEST(MiniBoardDlg, DarkDesktopGivesTheDarkPalette) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    // Dark comes first, so the light pass also shows that nothing dark is left over from it.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        ui::ResetDarkModeForTest([dark](int& value) {
            value = dark ? 0 : 1;
            return true;
        });
        // A new window for each pass, so that its palette is chosen under the mode just set.
        auto* dlg = new CDlgMiniBoard;
        ASSERT_TRUE(dlg->Create(u"定石", 40, 40));
        dlg->ShowWindow(true);
        paneltest::ProcessEvents();
        const QColor window = dlg->Widget()->window()->palette().color(QPalette::Window);
        if (dark) {
            EXPECT_LT(window.lightness(), 64) << window.name().toStdString();
        } else {
            // On a light desktop the dialog must keep the application's own palette, so the
            // colours are compared exactly and not by lightness.
            EXPECT_EQ(window, QApplication::palette().color(QPalette::Window));
        }
        dlg->SendMessage(ui::WM_CLOSE, 0, 0);
        paneltest::ProcessEvents();
    }
    ui::ResetDarkModeForTest({});
}

// The application key opens the context menu 20 right of and 50 below the
// window's outer corner (its frame's, not its client area's).
TEST(MiniBoardDlg, ApplicationKeyOpensTheMenuByTheFramesCorner) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    auto* dlg = new CDlgMiniBoard;
    ASSERT_TRUE(dlg->Create(u"定石", 40, 40));
    dlg->SetGame(paneltest::StartCells(), COLOR_BLACK, Line({0x80 | 37, 29}));
    dlg->ShowWindow(true);
    paneltest::ProcessEvents();
    QWidget* w = dlg->Widget();
    const QRect frame = w->frameGeometry();
    // Without a frame both corners would be the same point, and the checks below could not tell
    // which one the menu is placed by.
    ASSERT_NE(frame.topLeft(), w->mapToGlobal(QPoint(0, 0))) << "the window has a frame";
    ui::CMenu* opened = nullptr;
    // Keeps the menu that was opened, so its position can be read once the call below has
    // returned.
    ui::test::PushModal([&](ui::CWnd& menu) { opened = static_cast<ui::CMenu*>(&menu); });
    // The menu opens when the key is released, not when it is pressed.
    dlg->SendMessage(ui::WM_KEYUP, ui::VK_APPS, 0);
    ui::test::ClearModalScript();
    ASSERT_NE(opened, nullptr);
    // Both sides are screen coordinates, as frameGeometry() of a top-level window is.
    EXPECT_EQ(opened->ShownX(), frame.left() + 20);
    EXPECT_EQ(opened->ShownY(), frame.top() + 50);

    dlg->SendMessage(ui::WM_CLOSE, 0, 0);
    paneltest::ProcessEvents();
}

} // namespace
