#include "game/desktoplink/ui/Overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "game/desktoplink/ui/AssistDisplay.h"
#include "game/desktoplink/ui/OverlayDesktop.h"
#include "game/desktoplink/ui/OverlayPicker.h"
#include "platform/ui/WindowMessages.h"
#include "shared/engine/SearchRecords.h"
// X11 last: its macros would rename the names of the headers above.
#include "UiTestSession.h"
#include <X11/Xutil.h>
#include <X11/keysym.h>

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

} // namespace
