// The first start on a screen of another logical resolution: the default window,
// panel and chart places are made at the display scale the view lays out at. The
// screen's resolution is fixed for a process, so the test runs its other half in a
// child of this test program on an offscreen screen of 144 dots per inch.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Kestrivandole/KestrivandoleApp.h"
#include "tests/kestrivandole/AppFixture.h"
#include "tests/support/ChildEnd.h"

namespace {

constexpr const char* kChildSwitch = "KS_TEST_SCALED_SCREEN_CHILD";

// The child's half: the defaults of a fresh home at scale 1.5.
TEST(DisplayScale, ScaledScreenChild) {
    if (!std::getenv(kChildSwitch)) GTEST_SKIP() << "runs as the child of DefaultPlacesFollowTheDisplayScale";
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->logicalDotsPerInch(), 144.0);
    TempHome home("scaled");
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    {
        KestrivandoleApp app;
        ASSERT_TRUE(StartedForTest(app, clock));
        const LocalPropRecord& places = app.LocalProp();
        EXPECT_EQ(places.windowWidth, 1083);
        EXPECT_EQ(places.windowHeight, 961);
        const int32_t panel[4] = {24, 24, 271, 924};
        const int32_t chart[4] = {24, 24, 624, 174};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(places.panelRect[i], panel[i]) << i;
            EXPECT_EQ(places.chartRect[i], chart[i]) << i;
        }
        ui::test::PushModalResult(ui::IDNO); // the resume question at the close
        app.Close();
        app.Stop();
    }
    EndScriptedTest();
}

TEST(DisplayScale, DefaultPlacesFollowTheDisplayScale) {
    if (std::getenv(kChildSwitch)) GTEST_SKIP();
    TempHome home("scale_parent");
    const fs::path config = home.Root() / "screen.json";
    const fs::path output = home.Root() / "child.txt";
    {
        std::ofstream out(config);
        out << R"({"screens": [{"name": "scaled", "x": 0, "y": 0, "width": 2560, "height": 1600,)"
            << R"( "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1}]})";
    }
    const std::string platform = "offscreen:configfile=" + config.string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::setenv(kChildSwitch, "1", 1);
        // The toolkit would turn the resolution into a pixel ratio of 1.5.
        ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
        ::setenv("KS_TEST_QPA_PLATFORM", platform.c_str(), 1);
        const char* argv[] = {"kestrivandole_tests", "--gtest_filter=DisplayScale.ScaledScreenChild", nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    const bool ended = WaitForChildEnd(pid, std::chrono::minutes(5));
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(ended) << "the child hung";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

} // namespace
