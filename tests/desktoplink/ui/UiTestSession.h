#pragma once
// What the desktop link's window tests share: the private X server of the run,
// the fake clock of the window timers and waits on the screen.
#include <QCoreApplication>
#include <QGuiApplication>

#include <functional>

#include "platform/desktop/Desktop.h"
#include "platform/ui/Clock.h"
#include "platform/ui/UiApplication.h"
#include "tests/desktoplink/XvfbSession.h"

namespace uitest {

// Null when no X server could be started (the screen tests skip).
extern xtest::XvfbServer* g_server;
extern ui::FakeClock* g_clock;

// Lets Qt and the display server catch up until done() holds. The bound is a
// number of rounds, only against a broken build hanging.
inline bool Settle(desktop::Desktop& desk, const std::function<bool()>& done) {
    for (int round = 0; round < 3000; ++round) {
        ui::ProcessUntilIdle();
        QGuiApplication::sync();
        desk.Sync();
        if (done()) return true;
    }
    return done();
}

// The pixel (0x00RRGGBB) of the screen at (x, y).
inline uint32_t ScreenPixel(desktop::Desktop& desk, int x, int y) {
    desktop::ScreenImage shot;
    if (!desk.Capture({x, y, x + 1, y + 1}, shot) || shot.pixels.empty()) return 0xFFFFFFFFu;
    return shot.pixels[0];
}

} // namespace uitest
