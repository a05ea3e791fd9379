// The full-screen display mode through the program: the options list the X
// server's modes, a new mode is tried in the five-second display test and undone
// unless the user confirms it, full screen shows the chosen mode and leaving it,
// or the program, gives the display's own mode back. The modes are switched for
// real on a private Xorg server with the dummy driver; the program's windows stay
// offscreen and the test's timer runs on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Kestrivandole/FileCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "game/commands/CommandIds.h"
#include "game/document/LocalSettings.h"
#include "game/document/OptionFile.h"
#include "game/document/Player.h"
#include "game/settingsui/OptionsSheet.h"
#include "platform/base/Path.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Display.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/PropertySheet.h"
#include "tests/kestrivandole/AppFixture.h"
#include "tests/support/XorgDummyServer.h"

#include <X11/extensions/Xrandr.h>

namespace {

using Size = std::pair<int, int>;
constexpr int ID_OPTIONS = 32880;
constexpr const char* kChildEnv = "KS_FULL_SCREEN_MODE_CHILD";

constexpr const char16_t* kWarning = u"変更を適用すると表示に問題が発生する場合があります。\r\n\r\n"
                                     u"５秒間のフルスクリーン表示テストを行いますので確認して下さい。";
constexpr const char16_t* kQuestion = u"フルスクリーン表示は正しく行われましたか？";
constexpr const char16_t* kApplied = u"フルスクリーンモードの変更を適用しました。";
constexpr const char16_t* kUndone = u"フルスクリーンモードの変更を取り消しました。";

class FullScreenDisplayMode : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new testsupport::XorgDummyServer;
        if (!server_->Start(why_)) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << why_;
        BeginScriptedTest(clock);
        ui::SetDisplayModeServer(server_->Display());
        ASSERT_EQ(server_->ScreenSize(), Size(1024, 768));
    }
    void TearDown() override {
        if (!server_) return;
        EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        ui::SetDisplayMode(-1, 0, 0, 0);
        ui::SetDisplayModeServer({});
        ui::SetDisplayModeJournal({});
        EndScriptedTest();
    }

    bool Start(KestrivandoleApp& app) {
        if (!app.Start(TestAppSettings())) return false;
        app.Document().options.resumeMode = 0;
        return true;
    }

    // The options sheet through the menu: picks the entry of the visual page's
    // mode list whose text is wanted (empty: changes nothing) and presses OK; the
    // warning before a display test is then answered. The list's texts come back.
    std::vector<std::u16string> ChooseInOptions(KestrivandoleApp& app, const std::u16string& wanted) {
        std::vector<std::u16string> entries;
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& sheet = static_cast<ui::CPropertySheet&>(w);
            ASSERT_TRUE(sheet.SetActivePage(settingsui::PAGE_VISUAL));
            auto& modes = sheet.GetPage(settingsui::PAGE_VISUAL)->Item<ui::CComboBox>(settingsui::optid::VISUAL_MODE);
            for (int i = 0; i < modes.GetCount(); ++i) entries.push_back(modes.GetLBText(i));
            if (!wanted.empty()) {
                const auto at = std::find(entries.begin(), entries.end(), wanted);
                ASSERT_NE(at, entries.end());
                modes.Choose(int(at - entries.begin()));
                ui::test::PushModalResult(ui::IDOK); // the warning before the test
            }
            sheet.PressButton(ui::IDOK);
        });
        app.Frame().Trigger(ID_OPTIONS);
        return entries;
    }

    static bool Shown(const char16_t* text) {
        for (const auto& m : ui::test::ShownMessages())
            if (m.text == text) return true;
        return false;
    }

    std::vector<int32_t> SavedMode() const {
        OptionRecord saved{};
        CPlayerHuman human;
        const fs::path file = home.Root() / "config/KestrivandolePro/Setup/Option.zko";
        if (ReadOptionFile(platform::ProgramPath(file.string()), u"", u"", saved, human) != 1) return {};
        return std::vector<int32_t>(std::begin(saved.displayMode), std::end(saved.displayMode));
    }

    static testsupport::XorgDummyServer* server_;
    static std::string why_;
    TempHome home{"displaymode"};
    ui::FakeClock clock;
};

testsupport::XorgDummyServer* FullScreenDisplayMode::server_ = nullptr;
std::string FullScreenDisplayMode::why_;

bool FullScreen(KestrivandoleApp& app) {
    return (app.LocalProp().windowFlags & WINFLAG_FULLSCREEN) != 0 && app.Frame().IsFullScreen();
}

TEST_F(FullScreenDisplayMode, ANewModeIsTriedForFiveSecondsAndKeptOnlyWhenConfirmed) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    const fs::path journal = home.Root() / "config/KestrivandolePro/Setup/DisplayModeRestore.txt";

    // The list holds the server's modes; OK without a new mode starts no test.
    const std::vector<std::u16string> entries = ChooseInOptions(app, u"");
    ui::ProcessUntilIdle();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], u"現在の表示モード");
    for (const char16_t* mode : {u"1024x768 32bit 60Hz", u"1280x1024 32bit 60Hz", u"800x600 32bit 60Hz"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), mode), entries.end());
    EXPECT_FALSE(Shown(kWarning));
    EXPECT_FALSE(app.Commands().Design().DisplayTestRunning());

    struct Row {
        const char* name;
        int answer;
        std::vector<int32_t> kept; // in force and in the option file afterwards
        const char16_t* told;
    } rows[] = {
        {"not confirmed", ui::IDNO, {-1, -1, -1, -1}, kUndone},
        {"confirmed", ui::IDYES, {800, 600, 32, 60}, kApplied},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ui::test::ShownMessages().clear();
        ChooseInOptions(app, u"800x600 32bit 60Hz");
        ui::ProcessUntilIdle();
        EXPECT_TRUE(Shown(kWarning));
        EXPECT_TRUE(FullScreen(app));
        EXPECT_EQ(server_->ScreenSize(), Size(800, 600));
        EXPECT_TRUE(fs::exists(journal)) << "a crash now has the mode given back at the next start";
        EXPECT_FALSE(Shown(kQuestion));

        // Just before the five seconds nothing happens.
        clock.Advance(kestrivandole::kDisplayTestMs - 50);
        ui::ProcessUntilIdle();
        EXPECT_TRUE(FullScreen(app));
        EXPECT_FALSE(Shown(kQuestion));

        // Then full screen ends, in the display's own mode, and the question comes.
        ui::test::PushModalResult(r.answer);
        ui::test::PushModalResult(ui::IDOK); // what was done
        clock.Advance(50);
        ui::ProcessUntilIdle();
        EXPECT_TRUE(Shown(kQuestion));
        EXPECT_TRUE(Shown(r.told));
        EXPECT_FALSE(FullScreen(app));
        EXPECT_EQ(server_->ScreenSize(), Size(1024, 768));
        EXPECT_FALSE(fs::exists(journal));
        const int32_t* mode = app.Document().options.displayMode;
        EXPECT_EQ(std::vector<int32_t>(mode, mode + 4), r.kept);
        EXPECT_EQ(SavedMode(), r.kept);
        EXPECT_FALSE(app.Commands().Design().DisplayTestRunning());
    }

    // The confirmed mode is full screen's from now on; leaving full screen gives
    // the display's own mode back, and so does the end of the program.
    app.Frame().Trigger(commands::ID_VIEW_FULLSCREEN);
    ui::ProcessUntilIdle();
    EXPECT_TRUE(FullScreen(app));
    EXPECT_EQ(server_->ScreenSize(), Size(800, 600));
    app.Frame().Trigger(commands::ID_VIEW_FULLSCREEN);
    ui::ProcessUntilIdle();
    EXPECT_FALSE(FullScreen(app));
    EXPECT_EQ(server_->ScreenSize(), Size(1024, 768));
    app.Frame().Trigger(commands::ID_VIEW_FULLSCREEN);
    ui::ProcessUntilIdle();
    EXPECT_EQ(server_->ScreenSize(), Size(800, 600));
    app.Close();
    app.Stop();
    EXPECT_EQ(server_->ScreenSize(), Size(1024, 768));
}

// A mode of the test's own on the server's primary output, taken away again at
// the end. Plain XRandR, apart from the code under test.
class AddedServerMode {
public:
    AddedServerMode(const std::string& display, int width, int height) : dpy_(XOpenDisplay(display.c_str())) {
        if (!dpy_) return;
        XRRScreenResources* res = XRRGetScreenResources(dpy_, DefaultRootWindow(dpy_));
        if (!res) return;
        output_ = XRRGetOutputPrimary(dpy_, DefaultRootWindow(dpy_));
        if (!output_ && res->noutput > 0) output_ = res->outputs[0];
        std::string name = std::to_string(width) + "x" + std::to_string(height) + "_added";
        XRRModeInfo info{};
        info.width = unsigned(width);
        info.height = unsigned(height);
        info.hTotal = unsigned(width) + 160;
        info.vTotal = unsigned(height) + 30;
        info.dotClock = uint64_t(info.hTotal) * info.vTotal * 60; // 60 Hz
        info.hSyncStart = unsigned(width) + 40;
        info.hSyncEnd = unsigned(width) + 80;
        info.vSyncStart = unsigned(height) + 3;
        info.vSyncEnd = unsigned(height) + 6;
        info.name = name.data();
        info.nameLength = unsigned(name.size());
        mode_ = XRRCreateMode(dpy_, DefaultRootWindow(dpy_), &info);
        if (mode_ && output_) XRRAddOutputMode(dpy_, output_, mode_);
        XSync(dpy_, False);
        XRRFreeScreenResources(res);
    }
    ~AddedServerMode() {
        if (!dpy_) return;
        if (mode_ && output_) XRRDeleteOutputMode(dpy_, output_, mode_);
        if (mode_) XRRDestroyMode(dpy_, mode_);
        XSync(dpy_, False);
        XCloseDisplay(dpy_);
    }
    AddedServerMode(const AddedServerMode&) = delete;
    AddedServerMode& operator=(const AddedServerMode&) = delete;

private:
    Display* dpy_;
    RROutput output_ = 0;
    RRMode mode_ = 0;
};

// The list of modes is the one the display had when the program started: a mode
// the display gains while the program runs is not offered.
TEST_F(FullScreenDisplayMode, TheModeListIsTheOneOfTheStart) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    const std::vector<std::u16string> atStart = ChooseInOptions(app, u"");
    ui::ProcessUntilIdle();
    const char16_t* added = u"1152x864 32bit 60Hz";
    ASSERT_EQ(std::find(atStart.begin(), atStart.end(), added), atStart.end());

    AddedServerMode mode(server_->Display(), 1152, 864);
    std::vector<ui::DisplayMode> now;
    ui::ListDisplayModes(now);
    ASSERT_NE(std::find(now.begin(), now.end(), ui::DisplayMode{1152, 864, 32, 60}), now.end())
        << "the server offers the new mode";

    EXPECT_EQ(ChooseInOptions(app, u""), atStart);
    ui::ProcessUntilIdle();
    app.Close();
    app.Stop();
}

// Closing the program while the test runs: the mode was never confirmed, so the
// display and the options both go back, and the next start is not in full screen.
TEST_F(FullScreenDisplayMode, ClosingDuringTheTestKeepsNothingOfTheNewMode) {
    {
        KestrivandoleApp app;
        ASSERT_TRUE(Start(app));
        ChooseInOptions(app, u"1280x1024 32bit 60Hz");
        ui::ProcessUntilIdle();
        ASSERT_TRUE(FullScreen(app));
        ASSERT_EQ(server_->ScreenSize(), Size(1280, 1024));
        app.Close();
        app.Stop();
        EXPECT_EQ(server_->ScreenSize(), Size(1024, 768));
        EXPECT_EQ(SavedMode(), (std::vector<int32_t>{-1, -1, -1, -1}));
    }
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    EXPECT_FALSE(FullScreen(app));
    EXPECT_EQ(app.Document().options.displayMode[0], -1);
    EXPECT_EQ(server_->ScreenSize(), Size(1024, 768));
    app.Close();
}

// A program that died in full screen: the next start gives the display its own
// mode back before anything is shown.
TEST_F(FullScreenDisplayMode, TheNextStartGivesBackAModeACrashLeft) {
    const fs::path setup = home.Root() / "config/KestrivandolePro/Setup";
    fs::create_directories(setup);
    const fs::path journal = setup / "DisplayModeRestore.txt";
    ASSERT_EQ(testsupport::RunSelfAsChild("FullScreenDisplayModeChild.*", kChildEnv,
                                          server_->Display() + "|" + journal.string()),
              3);
    ASSERT_EQ(server_->ScreenSize(), Size(800, 600)) << "the child switched and died";
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    EXPECT_EQ(server_->ScreenSize(), Size(1024, 768));
    EXPECT_FALSE(fs::exists(journal));
    app.Close();
}

// Not a test of its own: the program's process that dies in full screen's mode.
TEST(FullScreenDisplayModeChild, SwitchesAndDies) {
    const char* order = std::getenv(kChildEnv);
    if (!order) GTEST_SKIP() << "runs only as the child of the display-mode tests";
    const std::string s = order;
    const size_t bar = s.find('|');
    ui::SetDisplayModeServer(s.substr(0, bar));
    ui::SetDisplayModeJournal(s.substr(bar + 1));
    if (!ui::SetDisplayMode(800, 600, 32, 60)) std::_Exit(1);
    std::_Exit(3); // as a crash: nothing runs
}

} // namespace
