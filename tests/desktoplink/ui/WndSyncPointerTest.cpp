// The link's panel under the real pointer (XTest input on the private X server):
// a click on the other program right after the pointer passed over a panel
// button, or right after a panel button was clicked, reaches that program, and
// "処理完了" takes the user's clicks each time the link gives the cursor back onto it.
#include "game/desktoplink/ui/WndSync.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "UiTestSession.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ModalScript.h"
#include <X11/keysym.h>

using namespace desktoplink;

namespace {

// The fake program's new-game button (40, 15, 100 x 30 in its window).
constexpr int kNewGameX = 90, kNewGameY = 30;

AutoAppProfile FakeProfile() {
    AutoAppProfile p;
    p.name = u"Fake";
    p.windowTitle = u"Pointer Target";
    p.windowWidth = 480;
    p.windowHeight = 520;
    p.boardRect = {40, 60, 440, 460};
    p.boardColor = 0x408000;
    p.firstColor = 0x101010;
    p.secondColor = 0xF0F0F0;
    // The other program's passes are confirmed by hand ("処理完了").
    p.humanPassMode = p.appPassMode = 0;
    return p;
}

class WndSyncPointer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!uitest::g_server) GTEST_SKIP() << "no X server for the windows";
        desk_ = desktop::Desktop::Open(uitest::g_server->Display());
        ASSERT_TRUE(desk_);
        app_ = std::make_unique<xtest::FakeReversi>(
            uitest::g_server->Display(), std::vector<std::string>{"--title", "Pointer Target", "--app-side", "0"});
        target_ = app_->WaitReady();
        ASSERT_NE(target_, 0u);
        path_ = "/tmp/ks-wndsync-pointer-" + std::to_string(::getpid()) + ".dat";
        std::remove(path_.c_str());
        link_ = std::make_unique<CWndSync>(gameplay::LINK_ENGINE, std::u16string(path_.begin(), path_.end()));
        LinkSetup& setup = link_->Setup();
        setup.profile = FakeProfile();
        setup.profileIndex = 2;
        setup.display = uitest::g_server->Display();
        Prepare(setup);
        ASSERT_TRUE(link_->Create(nullptr, ui::Rect{0, 0, 1024, 768}, COLOR_WHITE, u"Engine",
                                  [this](int code, int, const gameplay::LinkResultInfo*) { events_.push_back(code); }));
        link_->Session()->settleMs = 100;
        ASSERT_TRUE(Run([] { return true; }));
    }
    void TearDown() override {
        link_.reset();
        app_.reset();
        std::remove(path_.c_str());
    }
    // What a test changes of the link's setup before the link starts.
    virtual void Prepare(LinkSetup&) {}

    // Runs the windows until done holds; the other program works at its own pace,
    // the bound only guards against a hang.
    bool Run(const std::function<bool()>& done) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!uitest::Settle(*desk_, [&] {
            uitest::g_clock->Advance(10);
            return done();
        })) {
            if (std::chrono::steady_clock::now() > guard) return false;
            std::this_thread::yield();
        }
        return true;
    }
    // The centre of a panel button on the screen.
    void Centre(int button, int& x, int& y) {
        const ui::Rect r = link_->Button(button).GetWindowRect();
        x = r.left + r.Width() / 2;
        y = r.top + r.Height() / 2;
    }
    // A left click where the pointer is, as the user's hand does it.
    void Click() {
        desk_->Button(desktop::MouseButton::Left, true);
        desk_->Button(desktop::MouseButton::Left, false);
        desk_->Sync();
    }
    // A click on the fake program's new-game button, sent at once (nothing of this
    // program runs between the last thing the test did and this click).
    void ClickTheOtherProgramsNewGame() {
        desktop::ScreenRect w;
        ASSERT_TRUE(desk_->WindowRect(target_, w));
        desk_->MoveCursor(w.left + kNewGameX, w.top + kNewGameY);
        Click();
    }

    std::unique_ptr<desktop::Desktop> desk_;
    std::unique_ptr<xtest::FakeReversi> app_;
    desktop::WindowId target_ = 0;
    std::string path_;
    std::unique_ptr<CWndSync> link_;
    std::vector<int> events_;
};

TEST_F(WndSyncPointer, AClickRightAfterHoveringOrClickingAPanelButtonReachesTheOtherProgram) {
    CWndMyButton& sideButton = link_->Button(3); // "手番変更" in state 0
    ASSERT_EQ(link_->Session()->State(), 0);
    int x = 0, y = 0;
    Centre(3, x, y);

    // The pointer over the button: it shows it is under the pointer, and the very
    // next click elsewhere goes where the user clicks.
    desk_->MoveCursor(x, y);
    desk_->Sync();
    ASSERT_TRUE(Run([&] { return sideButton.CurrentFace() == 1; }));
    ClickTheOtherProgramsNewGame();
    EXPECT_EQ(app_->Expect("newgame"), "newgame") << "the click after hovering reached the other program";
    ASSERT_TRUE(Run([&] { return sideButton.CurrentFace() == 0; }));

    // The button clicked (its action done), then at once the other program.
    const int side = link_->Session()->AppSide();
    desk_->MoveCursor(x, y);
    Click();
    ASSERT_TRUE(Run([&] { return link_->Session()->AppSide() != side; }));
    ClickTheOtherProgramsNewGame();
    EXPECT_EQ(app_->Expect("newgame"), "newgame") << "the click after the button's own click reached the other program";
}

TEST_F(WndSyncPointer, EachClickOnDoneRightAfterTheCursorComesBackIsTaken) {
    // The engine's game begins (one game).
    ui::test::PushModal([](ui::CWnd& dialog) { static_cast<ui::CDialog&>(dialog).EndDialog(ui::IDOK); });
    LinkSession& session = *link_->Session();
    session.OnPrimaryButton();
    ASSERT_TRUE(
        Run([&] { return std::find(events_.begin(), events_.end(), gameplay::LINK_NEXT_GAME) != events_.end(); }));
    // The user's pointer rests on the primary button when the game starts; the link
    // parks it for the game and gives it back there when the user has to act.
    int x = 0, y = 0;
    Centre(2, x, y);
    desk_->MoveCursor(x, y);
    desk_->Sync();
    session.StartGame();
    ASSERT_EQ(session.State(), 3);
    ASSERT_TRUE(session.CursorParked());

    for (int round = 0; round < 2; ++round) {
        // The other program passes (it is its turn in the link's eyes): the user is
        // asked to confirm it there, and the cursor is back on "処理完了".
        session.RequestPass();
        ASSERT_TRUE(Run([&] { return session.State() == 21; })) << "round " << round;
        ASSERT_EQ(link_->Button(2).caption, u"処理完了");
        int cx = 0, cy = 0;
        ASSERT_TRUE(desk_->CursorPosition(cx, cy));
        EXPECT_EQ(cx, x);
        EXPECT_EQ(cy, y);
        // The user clicks at once, where the cursor came back.
        const size_t before = events_.size();
        Click();
        ASSERT_TRUE(Run([&] { return session.State() == 3; })) << "click " << round + 1 << " on 処理完了 was taken";
        ASSERT_TRUE(Run([&] {
            return std::find(events_.begin() + static_cast<long>(before), events_.end(), gameplay::LINK_PASS_DONE) !=
                   events_.end();
        }));
    }
    session.OnCloseButton();
}

// A program whose board has not been located yet: "準備完了" lays the picker over
// the desktop for the user to mark the board on.
class WndSyncMarking : public WndSyncPointer {
protected:
    void Prepare(LinkSetup& setup) override {
        setup.profile.windowWidth = 0;
        setup.profileIndex = 0;
    }
    // Clicks a panel button with the user's pointer; true once the link left state 1.
    bool ClickWhileMarking(int button) {
        int x = 0, y = 0;
        Centre(button, x, y);
        desk_->MoveCursor(x, y);
        Click();
        return Run([&] { return link_->Session()->State() != 1 || link_->Session()->Ended(); });
    }
    void OpenThePicker() {
        int x = 0, y = 0;
        Centre(2, x, y);
        desk_->MoveCursor(x, y);
        Click();
        ASSERT_TRUE(Run([&] { return link_->Session()->State() == 1 && link_->Picker().IsOpen(); }));
        ASSERT_EQ(link_->Button(2).caption, u"処理中止");
        ASSERT_EQ(link_->Button(3).caption, u"対局終了");
        // The panel is in front of the picker: what lies under a button is the panel.
        ASSERT_TRUE(Run([&] {
            int bx = 0, by = 0;
            Centre(2, bx, by);
            const desktop::WindowId under = desk_->WindowAt(bx, by);
            return under != 0 && desk_->WindowAt(1, 700) != under;
        }));
    }
};

TEST_F(WndSyncMarking, ThePanelsButtonsAndKeysStayTheUsersWhileTheBoardIsMarked) {
    LinkSession& session = *link_->Session();
    ASSERT_EQ(session.State(), 0);

    // 処理中止: the picker goes and the link waits for the start again.
    OpenThePicker();
    ASSERT_TRUE(ClickWhileMarking(2));
    EXPECT_EQ(session.State(), 0) << "処理中止 goes back to the start, not to a failed marking";
    EXPECT_FALSE(link_->Picker().IsOpen());
    EXPECT_FALSE(session.Ended());

    // Escape on the picker gives nothing up: the user still marks the board.
    OpenThePicker();
    desk_->MoveCursor(1, 700);
    desk_->Sync();
    desk_->Key(XK_Escape, true);
    desk_->Key(XK_Escape, false);
    ASSERT_TRUE(Run([] { return true; }));
    EXPECT_EQ(session.State(), 1);
    EXPECT_TRUE(link_->Picker().IsOpen());

    // 対局終了: the picker goes and the link ends.
    ASSERT_TRUE(ClickWhileMarking(3));
    EXPECT_TRUE(session.Ended()) << "state " << session.State();
    EXPECT_FALSE(link_->Picker().IsOpen());
    EXPECT_NE(std::find(events_.begin(), events_.end(), gameplay::LINK_ENDED), events_.end());
}

} // namespace
