// What the game clock tells an engine-play desktop link: the seconds of the
// computer's running turn, for the waiting time on the link's panel.
#include <gtest/gtest.h>

#include <vector>

#include "game/gameplay/DesktopLinkGame.h"
#include "game/gameplay/GameDriver.h"
#include "platform/ui/UiApplication.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/support/BoardSquares.h"
#include "tests/support/EngineStartupOnce.h"

namespace gameplay::test {
namespace {

struct ThinkLink final : IDesktopLink {
    int Mode() const override { return LINK_ENGINE; }
    void EnterMove(int square, int) override {
        entered.push_back(square);
        secondsAtEntry = seconds.empty() ? -1 : seconds.back();
    }
    void RequestPass() override {}
    void GameOver() override {}
    void StartGame() override {}
    void NextGame() override {}
    void SetThinkSeconds(int s) override { seconds.push_back(s); }
    int Last() const { return seconds.empty() ? -1 : seconds.back(); }
    std::vector<int> seconds;
    std::vector<int> entered;
    int secondsAtEntry = -1;
};

class DesktopLinkClock : public ::testing::Test {
protected:
    DesktopLinkClock() {
        testsupport::StartEngineOnce<DesktopLinkClock>(0);
        DefaultOptionRecord(options, u"", u"");
        options.visualSwitches[9] = 0; // no flip animation or blinking
        options.showCandidates = 0;
        options.autoSingleMove = 0;
        human.handle = u"Other";
        computer.SetDefaults();
        computer.handle = u"CPU";
        computer.forcedWait = 0;
        driver = std::make_unique<GameDriver>(board, panel, frame, engine, options);
        driver->SetPlayers({&human, &computer});
        driver->SelectPlayers(1, 0); // the computer black, the other program white
        driver->DesktopLink().Attach(&link);
    }
    ~DesktopLinkClock() override { driver.reset(); }
    void Advance(int ms) {
        for (int done = 0; done < ms; done += 50) {
            fake.clock.Advance(50);
            ui::ProcessUntilIdle();
        }
    }

    ClockScope fake;
    OptionRecord options{};
    CPlayerHuman human;
    CPlayerComp computer;
    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    StubEngine engine;
    ThinkLink link;
    std::unique_ptr<GameDriver> driver;
};

TEST_F(DesktopLinkClock, TheWaitingTimeCountsTheComputersThinkingAndStartsAgainWithItsMove) {
    driver->StartGame();
    engine.Answer({{D3, 0}, {C4, 0}, {F5, 0}, {E6, 0}});
    ui::ProcessUntilIdle();
    ASSERT_EQ(driver->GetPlayState(), PLAY_COMPUTER);
    ASSERT_EQ(engine.requests.size(), 1u);
    ASSERT_EQ(engine.requests.front().kind, SEARCH_PLAY_MOVE);

    // Whole seconds, half up, while the search runs.
    struct Step {
        int advanceMs;
        int seconds;
    } steps[] = {{400, 0}, {200, 1}, {1800, 2}, {200, 3}, {84000 - 2600, 84}};
    for (const Step& s : steps) {
        Advance(s.advanceMs);
        EXPECT_EQ(link.Last(), s.seconds) << "after another " << s.advanceMs << " ms";
    }

    // The move is handed to the link with the count back at zero, and it stays
    // there while the other program thinks.
    engine.Answer({{F5, 0}});
    Advance(200);
    ASSERT_EQ(link.entered, std::vector<int>{F5});
    EXPECT_EQ(link.secondsAtEntry, 0);
    Advance(3000);
    EXPECT_EQ(link.Last(), 0);
}

// The sides swapped in the other program while the computer decides black's move:
// the turn changes hands as a turn change does. The game is not started again, the
// search for black is given up (black is the other program's now), and a move of
// the other program queued meanwhile stays queued for its turn.
TEST_F(DesktopLinkClock, SwappedSidesHandTheMoveBeingDecidedToItsNewPlayer) {
    driver->StartGame();
    engine.Answer({{D3, 0}, {C4, 0}, {F5, 0}, {E6, 0}});
    ui::ProcessUntilIdle();
    ASSERT_EQ(driver->GetPlayState(), PLAY_COMPUTER);
    ASSERT_EQ(engine.requests.size(), 1u);
    // The other program's early move (white's, before black has moved): queued.
    ASSERT_TRUE(driver->DesktopLink().OnLinkEvent(LINK_MOVE_SEEN, C5 * 256 + COLOR_WHITE));
    ASSERT_EQ(driver->DesktopLink().QueuedMoves(), 1u);
    const int aborts = engine.aborts;

    ASSERT_TRUE(driver->DesktopLink().OnLinkEvent(LINK_SIDES_SWAPPED, 0));
    ui::ProcessUntilIdle();
    EXPECT_EQ(driver->GetSelectedPlayer(COLOR_BLACK), &human);
    EXPECT_EQ(driver->GetSelectedPlayer(COLOR_WHITE), &computer);
    EXPECT_EQ(driver->MovesPlayed(), 0) << "the game goes on where it stood";
    EXPECT_EQ(driver->DesktopLink().QueuedMoves(), 1u) << "the queued move is kept";
    EXPECT_GT(engine.aborts, aborts) << "the search for black is given up";
    // What the engine is asked now (the candidates of the other program's turn) is
    // answered: black waits for the other program, and the computer moved nothing.
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_NE(engine.requests.front().kind, SEARCH_PLAY_MOVE);
    engine.Answer({{D3, 0}, {C4, 0}, {F5, 0}, {E6, 0}});
    ui::ProcessUntilIdle();
    EXPECT_EQ(driver->GetPlayState(), PLAY_HUMAN) << "black waits for the other program";
    EXPECT_TRUE(link.entered.empty()) << "nothing was handed to the other program for black";
}

} // namespace
} // namespace gameplay::test
