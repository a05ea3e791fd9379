#include "platform/desktop/Desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XvfbSession.h"
#include "game/desktoplink/BoardRecognition.h"
#include "platform/desktop/InputWatch.h"
#include "shared/engine/ReversiBoard.h"

using desktop::ScreenRect;
using desktop::WindowId;

namespace {

class DesktopTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        CReversiBoard::InitTables();
        std::string why;
        if (!server_.Start(GetParam(), why)) GTEST_SKIP() << why;
        desk_ = desktop::Desktop::Open(server_.Display());
        ASSERT_TRUE(desk_);
    }

    WindowId FindByTitle(const std::u16string& part) {
        for (WindowId w : desk_->TopLevelWindows())
            if (desk_->Title(w).find(part) != std::u16string::npos) return w;
        return 0;
    }

    // The board of a window showing the fake program's default layout, read back.
    BoardCells ReadBoard(WindowId w) {
        ScreenRect r;
        EXPECT_TRUE(desk_->WindowRect(w, r));
        desktop::ScreenImage image;
        EXPECT_TRUE(desk_->Capture({r.left + 40, r.top + 60, r.left + 440, r.top + 460}, image));
        desktoplink::Picture p{image.width, image.height, image.pixels};
        BoardCells cells{};
        EXPECT_TRUE(desktoplink::RecognizeBoardPicture(p, 50, 50, cells));
        return cells;
    }

    void Click(WindowId w, int square) {
        ScreenRect r;
        ASSERT_TRUE(desk_->WindowRect(w, r));
        ASSERT_TRUE(desk_->MoveCursor(r.left + 40 + (square % 8) * 50 + 25, r.top + 60 + (square / 8) * 50 + 25));
        ASSERT_TRUE(desk_->Button(desktop::MouseButton::Left, true));
        ASSERT_TRUE(desk_->Button(desktop::MouseButton::Left, false));
    }

    xtest::XvfbServer server_;
    std::unique_ptr<desktop::Desktop> desk_;
};

TEST_P(DesktopTest, WindowsAreListedWithTitlesAndPlaces) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi - game.txt", "--size", "480x520"});
    const WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    const WindowId found = FindByTitle(u"Fake Reversi");
    EXPECT_EQ(found, id);
    EXPECT_EQ(desk_->Title(found), u"Fake Reversi - game.txt");
    EXPECT_TRUE(desk_->IsVisible(found));
    EXPECT_FALSE(desk_->IsMinimized(found));
    ScreenRect r;
    ASSERT_TRUE(desk_->WindowRect(found, r));
    EXPECT_EQ(r.Width(), 480);
    EXPECT_EQ(r.Height(), 520);
    // The window under a point inside it is the application's window, also inside
    // a window manager's frame.
    EXPECT_EQ(desk_->WindowAt(r.left + 100, r.top + 100), id);
    EXPECT_EQ(FindByTitle(u"no such window"), 0u);
}

TEST_P(DesktopTest, ScreenPictureShowsTheOtherProgramsBoard) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi"});
    const WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    CReversiBoard start;
    start.SetStartPosition();
    BoardCells expected{};
    start.GetCells(expected);
    EXPECT_EQ(ReadBoard(id), expected);

    // A rectangle partly off the screen reads black there.
    desktop::ScreenImage image;
    const ScreenRect screen = desk_->ScreenBounds();
    ASSERT_TRUE(desk_->Capture({screen.right - 2, 0, screen.right + 2, 1}, image));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.pixels[3], 0u);
}

TEST_P(DesktopTest, SyntheticClicksPlayInTheOtherProgram) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "2", "--report-clicks", "1"});
    const WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(desk_->Activate(id));
    Click(id, 19); // D3 for black
    EXPECT_EQ(app.Expect("click "), "click 19");
    EXPECT_EQ(app.NextLine(), "move 19 1");
    const std::string reply = app.Expect("move");
    ASSERT_EQ(reply.substr(reply.size() - 2), " 2");
    CReversiBoard board;
    board.SetStartPosition();
    board.PlayMove(19, COLOR_BLACK);
    board.PlayMove(static_cast<uint8_t>(std::stoi(reply.substr(5))), COLOR_WHITE);
    BoardCells expected{};
    board.GetCells(expected);
    EXPECT_EQ(ReadBoard(id), expected);
    // A click on an illegal square changes nothing: the program takes it, and the
    // next thing it does is the next click's move. Each click is sent once the
    // program has taken the one before, as a user's would be: a window manager
    // takes every click on a window for its own click-to-focus first and hands it
    // on, and a click that comes while it still holds the one before can be lost
    // when the machine is busy.
    Click(id, 0);
    EXPECT_EQ(app.Expect("click "), "click 0");
    int legal = 0;
    while (!board.IsLegalMove(legal, COLOR_BLACK)) ++legal;
    Click(id, legal);
    EXPECT_EQ(app.NextLine(), "click " + std::to_string(legal));
    EXPECT_EQ(app.NextLine(), "move " + std::to_string(legal) + " 1");
}

TEST_P(DesktopTest, ActivationBringsAWindowToTheFront) {
    xtest::FakeReversi first(server_.Display(), {"--title", "First Reversi"});
    const WindowId a = first.WaitReady();
    xtest::FakeReversi second(server_.Display(), {"--title", "Second Reversi"});
    const WindowId b = second.WaitReady();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_TRUE(desk_->Activate(b));
    ASSERT_TRUE(desk_->Activate(a));
    desk_->Sync();
    std::vector<WindowId> list = desk_->TopLevelWindows();
    const auto ia = std::find(list.begin(), list.end(), a), ib = std::find(list.begin(), list.end(), b);
    ASSERT_NE(ia, list.end());
    ASSERT_NE(ib, list.end());
    if (!GetParam()) {
        // Without a window manager the request takes effect at once.
        EXPECT_LT(ia, ib);
        EXPECT_EQ(desk_->ActiveWindow(), a);
    }
    // Lowering puts the window below the other one.
    desk_->Lower(a);
    list = desk_->TopLevelWindows();
    if (!GetParam()) {
        EXPECT_GT(std::find(list.begin(), list.end(), a), std::find(list.begin(), list.end(), b));
    }
}

TEST_P(DesktopTest, PopupsNameTheirOwner) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--transient", "1"});
    const WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    desk_->Sync();
    WindowId popup = 0;
    for (WindowId w : desk_->TopLevelWindows())
        if (w != id && desk_->TransientFor(w) == id) popup = w;
    EXPECT_NE(popup, 0u);
    EXPECT_EQ(desk_->TransientFor(id), 0u);
}

// The input watch takes the user's keys and buttons away from the other programs
// and gives them back when it ends.
TEST_P(DesktopTest, InputWatchTakesKeysAndButtonsUntilItEnds) {
    xtest::FakeReversi app(server_.Display(), {"--title", "Fake Reversi", "--app-side", "0"});
    const WindowId id = app.WaitReady();
    ASSERT_NE(id, 0u);
    desk_->Activate(id);
    desk_->Sync();
    std::mutex lock;
    std::condition_variable seen;
    std::vector<uint32_t> keys;
    {
        auto watch = desktop::InputWatch::Start(server_.Display(), [&](uint32_t keysym, bool press) {
            std::lock_guard<std::mutex> guard(lock);
            if (press) keys.push_back(keysym);
            seen.notify_all();
        });
        ASSERT_TRUE(watch);
        // Held as soon as no other program holds the keyboard (bounded against a hang).
        const auto guardTime = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!watch->KeyboardHeld() && std::chrono::steady_clock::now() < guardTime) std::this_thread::yield();
        ASSERT_TRUE(watch->KeyboardHeld());
        ASSERT_TRUE(watch->BlockPointer(true));
        EXPECT_TRUE(watch->PointerBlocked());
        Click(id, 19); // D3: taken by the watch
        desk_->Key('n', true);
        desk_->Key('n', false);
        desk_->Sync();
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(seen.wait_for(guard, std::chrono::seconds(30), [&] { return !keys.empty(); }));
        EXPECT_EQ(keys, (std::vector<uint32_t>{'n'}));
        guard.unlock();
        // Let go for the program's own click.
        ASSERT_TRUE(watch->BlockPointer(false));
        Click(id, 26); // C4
        desk_->Sync();
        EXPECT_EQ(app.NextLine(), "move 26 1") << "the held click never reached the program";
    }
    // The keyboard comes back with the end of the watch.
    desk_->Key('n', true);
    desk_->Key('n', false);
    desk_->Sync();
    EXPECT_EQ(app.Expect("newgame"), "newgame");
}

// While the watch holds the pointer, the user's moves (an XTest move stands for the
// hand) are put back where the cursor stood when it was taken; the program's own
// moves, made with the pointer let go, stay.
TEST_P(DesktopTest, InputWatchKeepsTheHeldCursorStill) {
    auto watch = desktop::InputWatch::Start(server_.Display(), nullptr);
    ASSERT_TRUE(watch);
    // True once the cursor stands at (x, y) (bounded against a hang).
    auto cursorComesTo = [&](int x, int y) {
        const auto guardTime = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int cx = -1, cy = -1;
        while (std::chrono::steady_clock::now() < guardTime) {
            if (desk_->CursorPosition(cx, cy) && cx == x && cy == y) return true;
            std::this_thread::yield();
        }
        ADD_FAILURE() << "the cursor stands at " << cx << "," << cy << ", not " << x << "," << y;
        return false;
    };
    ASSERT_TRUE(desk_->MoveCursor(100, 120));
    ASSERT_TRUE(watch->BlockPointer(true));
    struct Step {
        bool takeAgain; // taken once more while held: the place stays
        int handX, handY;
    };
    for (const Step& step : {Step{false, 300, 200}, Step{true, 50, 60}, Step{false, 0, 0}}) {
        if (step.takeAgain) {
            ASSERT_TRUE(watch->BlockPointer(true));
        }
        ASSERT_TRUE(desk_->MoveCursor(step.handX, step.handY));
        EXPECT_TRUE(cursorComesTo(100, 120)) << "moved to " << step.handX << "," << step.handY;
    }
    // Let go, the program's own move stays; taken again, the new place is kept.
    ASSERT_TRUE(watch->BlockPointer(false));
    ASSERT_TRUE(desk_->MoveCursor(300, 200));
    desk_->Sync();
    EXPECT_TRUE(cursorComesTo(300, 200));
    ASSERT_TRUE(watch->BlockPointer(true));
    ASSERT_TRUE(desk_->MoveCursor(10, 10));
    EXPECT_TRUE(cursorComesTo(300, 200));
    // Given back with the end of the watch.
    watch.reset();
    ASSERT_TRUE(desk_->MoveCursor(10, 10));
    EXPECT_TRUE(cursorComesTo(10, 10));
}

// A private server sits on a number of the tests' own: programs that another
// session starts on its own display never come to it.
TEST_P(DesktopTest, ThePrivateServerKeepsToTheTestsOwnDisplayNumbers) {
    const int number = std::stoi(server_.Display().substr(1));
    EXPECT_GE(number, testsupport::PrivateDisplayNumbers::kFirst);
    EXPECT_LT(number, testsupport::PrivateDisplayNumbers::kFirst + testsupport::PrivateDisplayNumbers::kCount);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, DesktopTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "WithWindowManager" : "Bare"; });

TEST(DesktopOpen, WithoutADisplayTheReasonIsGiven) {
    std::u16string why;
    EXPECT_FALSE(desktop::Desktop::Open("127.0.0.1:99999", &why));
    EXPECT_FALSE(why.empty());
}

} // namespace
