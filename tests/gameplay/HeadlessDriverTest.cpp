// The driver on the manual owner loop: no window system takes part, the test moves
// the loop's clock and delivers what is due itself.
#include <gtest/gtest.h>

#include <memory>

#include "game/gameplay/GameDriver.h"
#include "platform/base/OwnerLoop.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/support/BoardSquares.h"
#include "tests/support/EngineStartupOnce.h"

namespace gameplay::test {
namespace {

const std::vector<std::pair<int, int>> kHeadlessStartCandidates = {{D3, 0}, {C4, 0}, {F5, 0}, {E6, 0}};

class HeadlessDriver : public ::testing::Test {
protected:
    HeadlessDriver() {
        testsupport::StartEngineOnce<HeadlessDriver>(0);
        previous_ = platform::HasOwnerLoop() ? &platform::OwnerLoop() : nullptr;
        platform::SetOwnerLoop(&loop);
        DefaultOptionRecord(options, u"", u"");
        options.visualSwitches[9] = 0;
        options.showCandidates = 0;
        options.autoSingleMove = 0;
        human.handle = u"あなた";
        driver = std::make_unique<GameDriver>(board, panel, frame, engine, options);
        driver->SetPlayers({&human});
        driver->SelectPlayers(0, 0);
    }
    ~HeadlessDriver() override {
        driver.reset();
        platform::SetOwnerLoop(previous_);
    }
    void Advance(uint64_t ms) {
        loop.Advance(ms);
        loop.RunUntilIdle();
    }

    platform::ManualLoop loop;
    OptionRecord options{};
    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    StubEngine engine;
    CPlayerHuman human;
    std::unique_ptr<GameDriver> driver;

private:
    platform::IOwnerLoop* previous_ = nullptr;
};

TEST_F(HeadlessDriver, TheClockRunsOnTheLoopsClockAndSwitchesWithTheMove) {
    options.limitHumanTime = 1;
    options.humanMinutes = 1;
    driver->StartGame();
    engine.Answer(kHeadlessStartCandidates);
    loop.RunUntilIdle();
    ASSERT_EQ(driver->GetPlayState(), PLAY_HUMAN);
    struct Step {
        const char* name;
        int click;   // a square clicked first, -1 none
        uint64_t ms; // then the loop's clock moves this far
        int black, white;
    };
    const Step steps[] = {
        {"black thinks", -1, 2000, 2000, 0},
        {"black plays F5, white thinks", F5, 3000, 2000, 3000},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.click >= 0) {
            driver->OnBoardClick(s.click);
            loop.RunUntilIdle();
            if (!engine.requests.empty()) engine.Answer({{D6, 0}});
            loop.RunUntilIdle();
        }
        Advance(s.ms);
        EXPECT_EQ(driver->BlackClockMs(), s.black);
        EXPECT_EQ(driver->WhiteClockMs(), s.white);
    }
    // The limit ends the game through the same timer.
    Advance(60000);
    EXPECT_EQ(driver->GetPlayState(), PLAY_STOPPED);
    EXPECT_EQ(driver->Series().blackWins, 1);
}

TEST_F(HeadlessDriver, AnAnswerArrivesOnlyWhenTheLoopRuns) {
    driver->StartGame();
    engine.Answer(kHeadlessStartCandidates);
    EXPECT_EQ(panel.candidates, 0) << "the engine's thread only rang the mailbox";
    EXPECT_EQ(loop.PendingCalls(), 1);
    loop.RunUntilIdle();
    EXPECT_EQ(panel.candidates, 4);
}

TEST_F(HeadlessDriver, AStopPostedDuringARecordLoadRunsAfterTheQueuedAnswer) {
    const uint8_t moves[] = {F5, D6, C4};
    ASSERT_EQ(driver->LoadRecord(nullptr, COLOR_BLACK, moves, 3), 3);
    engine.Answer(kHeadlessStartCandidates); // position 0 analysed, queued first
    ASSERT_TRUE(driver->PostStopJob());
    loop.RunUntilIdle();
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_EQ(driver->MovesPlayed(), 1) << "the answer queued before the stop was kept";
    EXPECT_FALSE(frame.busy);
}

TEST_F(HeadlessDriver, WhatIsPostedToADriverThatHasGoneIsDropped) {
    driver->StartGame();
    std::shared_ptr<ResultMailbox> mailbox = engine.mailbox;
    ASSERT_TRUE(mailbox);
    driver.reset();
    SearchResult late{};
    late.tag = kCandidateRequestBase;
    mailbox->Put(late);
    loop.Advance(10000);
    EXPECT_EQ(loop.RunUntilIdle(), 0) << "no timer and no call of the driver ran";
}

} // namespace
} // namespace gameplay::test
