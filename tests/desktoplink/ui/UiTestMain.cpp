// The desktop link's windows on a private X server: one Xvfb for the run (with
// openbox as its window manager when KS_TEST_WINDOW_MANAGER is 1), the Qt
// application on it, and window timers on a fake clock that the
// tests move themselves. Without Xvfb the application runs offscreen and the tests
// that need the screen skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "UiTestSession.h"
#include "platform/ui/ThreadContract.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/ReversiBoard.h"

namespace uitest {

xtest::XvfbServer* g_server = nullptr;
ui::FakeClock* g_clock = nullptr;

} // namespace uitest

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    CReversiBoard::InitTables();
    auto server = std::make_unique<xtest::XvfbServer>();
    std::string why;
    const char* wm = std::getenv("KS_TEST_WINDOW_MANAGER");
    if (server->Start(wm && std::string(wm) == "1", why)) {
        setenv("DISPLAY", server->Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        uitest::g_server = server.get();
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    unsetenv("WAYLAND_DISPLAY");
    ui::UiApplication app;
    ui::FakeClock clock;
    ui::SetClock(&clock);
    uitest::g_clock = &clock;
    ui::test::SetThreadChecks(true);
    const int result = RUN_ALL_TESTS();
    ui::SetClock(nullptr);
    return result;
}
