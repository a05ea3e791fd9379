#pragma once
// A driver on the fake clock with two human players, the recording windows and
// the stub engine; Panel is the panel stand-in the test reads.
#include <gtest/gtest.h>

#include <memory>

#include "game/gameplay/GameDriver.h"
#include "platform/ui/Clock.h"
#include "platform/ui/UiApplication.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/support/EngineStartupOnce.h"

namespace gameplay::test {

template <class Panel>
class TwoHumansDriver : public ::testing::Test {
protected:
    TwoHumansDriver() {
        testsupport::StartEngineOnce<TwoHumansDriver<Panel>>(0);
        ui::SetClock(&clock);
        DefaultOptionRecord(options, u"", u"");
        options.visualSwitches[9] = 0; // no flip animation or blinking
        options.showCandidates = 0;
        options.autoSingleMove = 0;
        human.handle = u"あなた";
        driver = std::make_unique<GameDriver>(board, panel, frame, engine, options);
        driver->SetPlayers({&human, &neutral});
        driver->SelectPlayers(0, 0);
    }
    ~TwoHumansDriver() override {
        driver.reset();
        ui::SetClock(nullptr);
    }
    void Pump() { ui::ProcessUntilIdle(); }

    ui::FakeClock clock;
    OptionRecord options{};
    FakeBoard board;
    Panel panel;
    FakeFrame frame;
    StubEngine engine;
    CPlayerHuman human;
    CPlayer neutral;
    std::unique_ptr<GameDriver> driver;
};

} // namespace gameplay::test
