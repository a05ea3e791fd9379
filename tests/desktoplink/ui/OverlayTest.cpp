#include "game/desktoplink/ui/Overlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <memory>
#include <set>

#include "game/desktoplink/ui/AssistDisplay.h"
#include "game/desktoplink/ui/OverlayDesktop.h"
#include "game/desktoplink/ui/OverlayPicker.h"
#include "game/desktoplink/ui/PictureWindow.h"
#include "platform/ui/WindowMessages.h"
#include "shared/engine/SearchRecords.h"
// X11 last: its macros would rename the names of the headers above.
#include "UiTestSession.h"
#include <X11/Xutil.h>
#include <X11/keysym.h>

// The X headers name the key events too.
#undef KeyPress

using namespace desktoplink;
using desktop::ScreenRect;

namespace {

// The fake program's default layout: its window at (20, 20), the board at (40, 60)
// inside it, 400 pixels wide; squares empty in 0x008040.
constexpr int kBoardX = 40, kBoardY = 60, kBoardSize = 400;
constexpr uint32_t kBoardColour = 0x008040;

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!uitest::g_server) GTEST_SKIP() << "no X server for the windows";
        desk_ = desktop::Desktop::Open(uitest::g_server->Display());
        ASSERT_TRUE(desk_);
        x_ = XOpenDisplay(uitest::g_server->Display().c_str());
        ASSERT_NE(x_, nullptr);
        app_ = std::make_unique<xtest::FakeReversi>(uitest::g_server->Display(),
                                                    std::vector<std::string>{"--title", "Overlay Target", "--app-side",
                                                                             "0", "--colors", "008040,101010,F0F0F0"});
        target_ = app_->WaitReady();
        ASSERT_NE(target_, 0u);
        profile_.boardRect = {kBoardX, kBoardY, kBoardX + kBoardSize, kBoardY + kBoardSize};
    }
    void TearDown() override {
        app_.reset();
        if (x_) XCloseDisplay(x_);
    }

    ScreenRect Window() {
        ScreenRect r;
        EXPECT_TRUE(desk_->WindowRect(target_, r));
        return r;
    }
    // The screen point at the centre of a square of the board.
    void Centre(int square, int& x, int& y) {
        const ScreenRect w = Window();
        x = w.left + kBoardX + square % 8 * 50 + 25;
        y = w.top + kBoardY + square / 8 * 50 + 25;
    }
    uint32_t CentrePixel(int square) {
        int x = 0, y = 0;
        Centre(square, x, y);
        return uitest::ScreenPixel(*desk_, x, y);
    }
    // Waits until the centre of square shows colour (0x00RRGGBB).
    bool CentreShows(int square, uint32_t colour) {
        return uitest::Settle(*desk_, [&] { return CentrePixel(square) == colour; });
    }
    // The colours of the screen inside one square (its 50 x 50 pixels).
    std::set<uint32_t> SquareColours(int square) {
        int x = 0, y = 0;
        Centre(square, x, y);
        desktop::ScreenImage shot;
        EXPECT_TRUE(desk_->Capture({x - 25, y - 25, x + 25, y + 25}, shot));
        return {shot.pixels.begin(), shot.pixels.end()};
    }
    void MoveTarget(int x, int y) {
        XMoveWindow(x_, target_, x, y);
        XSync(x_, False);
    }
    void Tick() {
        uitest::g_clock->Advance(100);
        ui::ProcessUntilIdle();
    }

    std::unique_ptr<desktop::Desktop> desk_;
    Display* x_ = nullptr;
    std::unique_ptr<xtest::FakeReversi> app_;
    desktop::WindowId target_ = 0;
    AutoAppProfile profile_;
};

SyncCandidateInfo OverlayCandidate(int square, int value) {
    SyncCandidateInfo c;
    c.square = square;
    c.value = value;
    c.bookValue = kNoBookValue;
    return c;
}

TEST_F(OverlayTest, LiesOverTheBoardAndFollowsTheWindow) {
    // Black's moves from the start: D3 (19) and C4 (26) are empty squares.
    ASSERT_EQ(CentrePixel(19), kBoardColour);
    AssistDisplay display(*desk_);
    SyncAnalysis a;
    a.side = COLOR_BLACK;
    a.searchKind = 10;
    a.candidates = {OverlayCandidate(19, 600), OverlayCandidate(26, -600)};
    ASSERT_TRUE(display.TakeAnalysis(a, {LinkMode::Assist, COLOR_WHITE, 4, false}));
    ASSERT_TRUE(display.DrawOverlay(kAssistCandidates, target_, profile_));
    ASSERT_TRUE(display.OverlayShown());
    CWndTransparent& overlay = *display.Overlay();
    ScreenRect w = Window();
    EXPECT_EQ(overlay.Placement(),
              (ScreenRect{w.left + kBoardX, w.top + kBoardY, w.left + kBoardX + 400, w.top + kBoardY + 400}));
    // The crosses (white by default) over the candidates; elsewhere the board as it was.
    EXPECT_TRUE(CentreShows(19, 0xFFFFFF));
    EXPECT_TRUE(CentreShows(26, 0xFFFFFF));
    EXPECT_EQ(CentrePixel(0), kBoardColour);
    EXPECT_EQ(CentrePixel(27), 0xF0F0F0u); // D4, a white disc of the picture taken
    // The overlay is no window of a program: the window at the board is the target's.
    int x = 0, y = 0;
    Centre(19, x, y);
    EXPECT_EQ(desk_->WindowAt(x, y), target_);

    // The window is dragged: the overlay follows on the next check.
    const ScreenRect before = w;
    MoveTarget(300, 200);
    ASSERT_TRUE(uitest::Settle(*desk_, [&] { return !(Window() == before); }));
    w = Window();
    const ScreenRect moved{w.left + kBoardX, w.top + kBoardY, w.left + kBoardX + 400, w.top + kBoardY + 400};
    Tick();
    EXPECT_EQ(overlay.Placement(), moved);
    EXPECT_TRUE(CentreShows(19, 0xFFFFFF));
    Tick();
    Tick();
    EXPECT_EQ(overlay.Placement(), moved);

    // A resized window is no longer followed. (The fake program asks for a fixed
    // size, which a window manager would keep: the test lifts that first.)
    XSizeHints hints{};
    XSetWMNormalHints(x_, target_, &hints);
    XMoveResizeWindow(x_, target_, 100, 100, 300, 300);
    XSync(x_, False);
    ASSERT_TRUE(uitest::Settle(*desk_, [&] { return Window().Width() == 300; }));
    Tick();
    EXPECT_EQ(overlay.Placement(), moved);

    // Kind 0 takes the overlay away.
    ASSERT_TRUE(display.DrawOverlay(kAssistNone, target_, profile_));
    EXPECT_FALSE(display.OverlayShown());
}

TEST_F(OverlayTest, KeepsJustAboveTheTarget) {
    AssistDisplay display(*desk_);
    SyncAnalysis a;
    a.side = COLOR_BLACK;
    a.searchKind = 10;
    a.candidates = {OverlayCandidate(19, 600)};
    ASSERT_TRUE(display.TakeAnalysis(a, {LinkMode::Assist, COLOR_WHITE, 4, false}));
    ASSERT_TRUE(display.DrawOverlay(kAssistCandidates, target_, profile_));
    ASSERT_TRUE(CentreShows(19, 0xFFFFFF));
    // Another program opens over the board (its own board there, green), and the
    // user brings the target back to the front: the overlay follows it up.
    xtest::FakeReversi other(uitest::g_server->Display(),
                             {"--title", "Other", "--app-side", "0", "--colors", "008040,101010,F0F0F0"});
    const desktop::WindowId otherId = other.WaitReady();
    ASSERT_NE(otherId, 0u);
    // Both windows to the same place (a window manager may have put the new one
    // elsewhere), the other one in front.
    MoveTarget(100, 100);
    XMoveWindow(x_, otherId, 100, 100);
    XSync(x_, False);
    ASSERT_TRUE(uitest::Settle(*desk_, [&] {
        ScreenRect o;
        return desk_->WindowRect(otherId, o) && o == Window() && o.left != 20;
    }));
    Tick();
    // A window manager restacks when it gets to it: wait for the window in front.
    auto bringToFront = [&](desktop::WindowId id) {
        desk_->Raise(id);
        return uitest::Settle(*desk_, [&] {
            const std::vector<desktop::WindowId> order = desk_->TopLevelWindows();
            return !order.empty() && order.front() == id;
        });
    };
    ASSERT_TRUE(bringToFront(otherId));
    ASSERT_TRUE(CentreShows(19, kBoardColour));
    ASSERT_TRUE(bringToFront(target_));
    Tick();
    EXPECT_TRUE(CentreShows(19, 0xFFFFFF));
    // The other program in front again: the overlay stays under it, with the target.
    ASSERT_TRUE(bringToFront(otherId));
    Tick();
    EXPECT_TRUE(CentreShows(19, kBoardColour));
    Tick();
    EXPECT_EQ(CentrePixel(19), kBoardColour);
}

TEST_F(OverlayTest, EachKindRedrawsTheSameOverlay) {
    AssistDisplay display(*desk_);
    SyncAnalysis a;
    a.side = COLOR_BLACK;
    a.searchKind = 10;
    a.candidates = {OverlayCandidate(19, 2300), OverlayCandidate(26, -200)};
    ASSERT_TRUE(display.TakeAnalysis(a, {LinkMode::Assist, COLOR_WHITE, 4, false}));
    profile_.drawShadow = 0;
    profile_.bestColor = 0x00FFFF;  // yellow on the screen
    profile_.worseColor = 0xFF0000; // blue
    ASSERT_TRUE(display.DrawOverlay(kAssistEvaluations, target_, profile_));
    const desktop::WindowId overlay = display.Overlay()->OverlayWindow();
    ASSERT_TRUE(uitest::Settle(*desk_, [&] { return SquareColours(19).count(0xFFFF00) == 1; }));
    EXPECT_EQ(SquareColours(26).count(0x0000FF), 1u);
    EXPECT_EQ(SquareColours(26).count(0xFFFF00), 0u);

    // The candidate marks replace the texts on the captured board.
    ASSERT_TRUE(display.DrawOverlay(kAssistCandidates, target_, profile_));
    EXPECT_EQ(display.Overlay()->OverlayWindow(), overlay);
    EXPECT_TRUE(CentreShows(19, 0xFFFFFF));
    EXPECT_EQ(SquareColours(19).count(0xFFFF00), 0u);
    EXPECT_EQ(SquareColours(26).count(0x0000FF), 0u);
}

TEST_F(OverlayTest, AGoneTargetGetsNoOverlay) {
    AssistDisplay display(*desk_);
    const desktop::WindowId gone = target_;
    app_.reset();
    EXPECT_FALSE(display.DrawOverlay(kAssistCandidates, gone, profile_));
    EXPECT_FALSE(display.OverlayShown());
}

// Takes the picker's notification.
class PickerOwner : public ui::CWnd {
public:
    ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override {
        if (msg == ui::WM_APP) {
            ++notified;
            lastCode = wp;
            return 0;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }
    int notified = 0;
    ui::WPARAM lastCode = 99;
};

TEST_F(OverlayTest, PickerReturnsTheDraggedRectangle) {
    struct Case {
        const char* name;
        int fromX, fromY, toX, toY;
        bool shift;
        ui::Rect want;
        ui::CDesktopRectPicker::Input input = ui::CDesktopRectPicker::Input::Exclusive;
    } cases[] = {
        // The inside of the one-pixel drag frame; y follows dx when dx >= dy.
        {"square without Shift", 100, 100, 180, 140, false, {101, 101, 179, 179}},
        {"as dragged with Shift", 100, 100, 180, 140, true, {101, 101, 179, 139}},
        {"up and to the left", 300, 300, 250, 280, false, {281, 281, 299, 299}},
        // Without taking the pointer for itself the picker still follows the drag.
        {"beside its owner",
         100,
         100,
         180,
         140,
         false,
         {101, 101, 179, 179},
         ui::CDesktopRectPicker::Input::BesideOwner},
    };
    const uint32_t before = CentrePixel(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickerOwner owner;
        CWndTransparentDesktop picker;
        int x = 0, y = 0;
        Centre(0, x, y);
        ASSERT_TRUE(picker.Create(&owner, ui::WM_APP, c.input));
        // Over the desktop, which shows through it unchanged.
        ASSERT_TRUE(uitest::Settle(*desk_, [&] { return desk_->WindowAt(x, y) != target_; }));
        EXPECT_TRUE(uitest::Settle(*desk_, [&] { return CentrePixel(0) == before; }));
        if (c.shift) desk_->Key(XK_Shift_L, true);
        desk_->MoveCursor(c.fromX, c.fromY);
        desk_->Button(desktop::MouseButton::Left, true);
        desk_->MoveCursor((c.fromX + c.toX) / 2, (c.fromY + c.toY) / 2);
        desk_->MoveCursor(c.toX, c.toY);
        desk_->Button(desktop::MouseButton::Left, false);
        if (c.shift) desk_->Key(XK_Shift_L, false);
        ASSERT_TRUE(uitest::Settle(*desk_, [&] { return owner.notified == 1; }));
        EXPECT_EQ(owner.lastCode, 0u);
        EXPECT_EQ(picker.GetSelection(), c.want);

        // Disabled, it lets the window below be found at a point and keeps the choice.
        picker.Disable();
        EXPECT_EQ(desk_->WindowAt(x, y), target_);
        EXPECT_EQ(picker.GetSelection(), c.want);
        picker.Close();
        EXPECT_FALSE(picker.IsOpen());
        ASSERT_TRUE(uitest::Settle(*desk_, [&] { return CentrePixel(0) == before; }));
    }
}

TEST_F(OverlayTest, AClosedPickerIsOffTheScreenAtOnce) {
    // Whoever looks at the screen right after closing (another connection locating
    // the board) finds the window below, not the picker.
    PickerOwner owner;
    CWndTransparentDesktop picker;
    int x = 0, y = 0;
    Centre(0, x, y);
    ASSERT_TRUE(picker.Create(&owner, ui::WM_APP));
    ASSERT_TRUE(uitest::Settle(*desk_, [&] { return desk_->WindowAt(x, y) != target_; }));
    picker.Close();
    EXPECT_FALSE(picker.IsOpen());
    EXPECT_EQ(desk_->WindowAt(x, y), target_);
}

TEST_F(OverlayTest, EscapeGivesUpPicking) {
    PickerOwner owner;
    CWndTransparentDesktop picker;
    int x = 0, y = 0;
    Centre(0, x, y);
    ASSERT_TRUE(picker.Create(&owner, ui::WM_APP));
    ASSERT_TRUE(uitest::Settle(*desk_, [&] { return desk_->WindowAt(x, y) != target_; }));
    desk_->Key(XK_Escape, true);
    desk_->Key(XK_Escape, false);
    ASSERT_TRUE(uitest::Settle(*desk_, [&] { return owner.notified == 1; }));
    EXPECT_EQ(owner.lastCode, 2u);
    EXPECT_EQ(picker.GetSelection(), ui::Rect{});
}

TEST_F(OverlayTest, APickerBesideItsOwnerLeavesTheKeysAlone) {
    // Escape gives nothing up: the first word to the owner is the dragged rectangle.
    PickerOwner owner;
    CWndTransparentDesktop picker;
    int x = 0, y = 0;
    Centre(0, x, y);
    ASSERT_TRUE(picker.Create(&owner, ui::WM_APP, ui::CDesktopRectPicker::Input::BesideOwner));
    ASSERT_TRUE(uitest::Settle(*desk_, [&] { return desk_->WindowAt(x, y) != target_; }));
    desk_->MoveCursor(100, 100);
    desk_->Key(XK_Escape, true);
    desk_->Key(XK_Escape, false);
    desk_->Button(desktop::MouseButton::Left, true);
    desk_->MoveCursor(140, 140);
    desk_->Button(desktop::MouseButton::Left, false);
    ASSERT_TRUE(uitest::Settle(*desk_, [&] { return owner.notified == 1; }));
    EXPECT_EQ(owner.lastCode, 0u);
    EXPECT_EQ(picker.GetSelection(), (ui::Rect{101, 101, 139, 139}));
    EXPECT_TRUE(picker.IsOpen());
}

TEST_F(OverlayTest, FrozenDesktopKeepsThePictureItTook) {
    CWndTransparentDesktop1 frozen;
    int width = 0, height = 0;
    EXPECT_TRUE(frozen.MeasureDesktop(width, height)); // the first measurement finds the screen
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_FALSE(frozen.MeasureDesktop(width, height));
    ASSERT_EQ(frozen.Monitors().size(), 1u);

    ASSERT_TRUE(frozen.Create(nullptr));
    EXPECT_EQ(frozen.screenOrigin.x, 0);
    EXPECT_EQ(frozen.screenOrigin.y, 0);
    int x = 0, y = 0;
    Centre(0, x, y);
    const uint32_t board = uitest::ScreenPixel(*desk_, x, y);
    ASSERT_EQ(board, kBoardColour);
    // The window below moves away; the screen keeps showing it where it was.
    MoveTarget(500, 300);
    ui::ProcessUntilIdle();
    EXPECT_TRUE(uitest::Settle(*desk_, [&] { return uitest::ScreenPixel(*desk_, x, y) == board; }));
    // What its user draws shows; input goes through it.
    frozen.Picture().setPixel(x, y, 0xFFFF0000u);
    frozen.Invalidate();
    EXPECT_TRUE(uitest::Settle(*desk_, [&] { return uitest::ScreenPixel(*desk_, x, y) == 0xFF0000u; }));
    frozen.Close();
    EXPECT_TRUE(uitest::Settle(*desk_, [&] { return uitest::ScreenPixel(*desk_, x, y) != 0xFF0000u; }));
}

// A tool bar of a frame dragged over the desktop: the screen shows the frozen
// picture with the tracking rectangle drawn on it, where the bar's window then
// goes, and the picture is gone once the tracking is cancelled or the bar dropped.
TEST_F(OverlayTest, ABarsTrackingRectangleIsDrawnOnTheFrozenDesktop) {
    ui::CFrameWnd frame;
    frame.Create(u"Bars");
    frame.Widget()->setGeometry(80, 60, 700, 500);
    QImage strip(48, 16, QImage::Format_RGB32);
    strip.fill(0x2080A0);
    frame.CreateToolBar(1, u"Bar", strip, 16, {{32771, 0, u"a"}, {32772, 1, u"b"}, {32773, 2, u"c"}});
    ui::IFrozenDesktop* open = nullptr;
    QImage still; // the picture as it opened
    frame.SetFrozenDesktop([&](ui::CWnd* owner) {
        std::unique_ptr<ui::IFrozenDesktop> desktop = OpenFrozenDesktop(owner);
        open = desktop.get();
        if (open) still = open->Picture().copy();
        return desktop;
    });
    frame.ShowWindow(true);
    ASSERT_TRUE(uitest::Settle(*desk_, [&] {
        QWindow* w = frame.Widget()->windowHandle();
        return w && w->isExposed();
    }));
    auto* dock = frame.Widget()->findChild<QDockWidget*>(QStringLiteral("bar1"));
    ASSERT_NE(dock, nullptr);
    auto frozenShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<PictureWindow*>(w) && w->isVisible()) return true;
        return false;
    };
    auto mouse = [&](QEvent::Type type, QPoint global, Qt::MouseButton button) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton | button;
        QMouseEvent e(type, QPointF(dock->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(dock, &e);
    };
    auto dockRect = [&] { return QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size()); };
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "cancelled by Esc");
        ASSERT_FALSE(frame.IsControlBarFloating(1));
        // The frame has the keyboard, as when the user presses on its bar (losing
        // it ends the tracking).
        frame.Widget()->activateWindow();
        ASSERT_TRUE(uitest::Settle(*desk_, [&] { return frame.Widget()->isActiveWindow(); }));
        const QRect before = dockRect();
        // The gripper: the dock's strip beside the buttons.
        const QRect content = dock->widget()->geometry();
        const QPoint grip = dock->mapToGlobal(content.top() > 0 ? QPoint(content.left() + 4, content.top() / 2)
                                                                : QPoint(content.left() / 2, content.top() + 4));
        const QPoint to = frame.Widget()->mapToGlobal(QPoint(350, 250));
        open = nullptr;
        mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
        mouse(QEvent::MouseMove, (grip + to) / 2, Qt::NoButton);
        mouse(QEvent::MouseMove, to, Qt::NoButton);
        ASSERT_NE(open, nullptr) << "the frozen desktop opens when the bar moves";
        ASSERT_TRUE(frozenShown());
        const QImage picture = open->Picture().copy();
        const QPoint origin = open->ScreenOrigin();
        // The halftone frame, three pixels thick, is all that was drawn.
        QRect box;
        int white = 0, black = 0, others = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb c = picture.pixel(x, y);
                if (c == still.pixel(x, y)) continue;
                box |= QRect(x, y, 1, 1);
                ((c & 0xFFFFFFu) == 0xFFFFFFu ? white : (c & 0xFFFFFFu) == 0 ? black : others)++;
            }
        ASSERT_FALSE(box.isNull());
        EXPECT_GT(white, 0);
        EXPECT_GT(black, 0);
        EXPECT_EQ(others, 0);
        for (int y = box.top() + 3; y <= box.bottom() - 3; ++y)
            for (int x = box.left() + 3; x <= box.right() - 3; ++x)
                ASSERT_EQ(picture.pixel(x, y), still.pixel(x, y)) << "inside the frame at " << x << "," << y;
        // The screen shows the picture as it is, the frame drawn on it (looked at
        // around the frame: a whole screen read each round is slow under the
        // sanitizers).
        const QRect around = box.adjusted(-8, -8, 8, 8) & picture.rect();
        ASSERT_TRUE(uitest::Settle(*desk_, [&] {
            desktop::ScreenImage shot;
            const QRect r = around.translated(origin);
            if (!desk_->Capture({r.left(), r.top(), r.right() + 1, r.bottom() + 1}, shot)) return false;
            for (int y = 0; y < around.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(around.top() + y));
                for (int x = 0; x < around.width(); ++x)
                    if ((row[around.left() + x] & 0xFFFFFFu) != shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)])
                        return false;
            }
            return true;
        }));
        if (drop) {
            mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton);
        } else {
            QKeyEvent k(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(dock, &k);
            EXPECT_FALSE(frozenShown()) << "cancelled, it goes at once";
            mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton);
        }
        ui::ProcessUntilIdle();
        EXPECT_FALSE(frozenShown());
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        if (!drop) {
            EXPECT_FALSE(frame.IsControlBarFloating(1));
            EXPECT_EQ(dockRect(), before);
            continue;
        }
        ASSERT_TRUE(frame.IsControlBarFloating(1));
        EXPECT_TRUE(uitest::Settle(*desk_, [&] { return dockRect() == box.translated(origin); }))
            << "the window goes where the frame was drawn";
    }
}

} // namespace
