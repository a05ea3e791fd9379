// A whole game between two computer players on the real engine, headless: the
// driver's timers run on the fake clock, the engine searches on its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "game/gameplay/GameDriver.h"
#include "game/gameplay/MasterEngineService.h"
#include "platform/ui/Clock.h"
#include "platform/ui/UiApplication.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/gameplay/ShippedEngine.h"

namespace gameplay::test {
namespace {

void PlayOneGame(IEngineService& engine) {
    ui::FakeClock clock;
    ui::SetClock(&clock);
    OptionRecord options{};
    DefaultOptionRecord(options, u"", u"");
    options.hintDepth = 0x0202;
    options.hintWldEmpties = 0x0606;
    options.hintExactEmpties = 0x0606;
    options.visualSwitches[5] = 0; // no next-game question
    CPlayerHuman human;
    CPlayerComp black, white;
    for (CPlayerComp* p : {&black, &white}) {
        p->SetDefaults();
        p->forcedWait = 100;
        p->level = 0;
        const int32_t level[kLevelSettingCount] = {3, 8, 8, -1, 0, 0, 0, 0, 0, 30, 64, 64};
        std::copy(std::begin(level), std::end(level), p->levelSettings[0]);
    }
    black.handle = u"黒";
    white.handle = u"白";
    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    {
        GameDriver driver(board, panel, frame, engine, options);
        driver.SetPlayers({&human, &black, &white});
        driver.SelectPlayers(1, 2);
        driver.StartGame();
        // Waits for the end of the game, moving the fake clock so the display
        // timers fire; the engine's answers come from its own thread.
        while (driver.Series().games == 0) {
            ui::ProcessUntilIdle();
            clock.Advance(50);
            std::this_thread::yield();
        }
        EXPECT_EQ(driver.Game().GetSideToMove(), 0);
        int b = 0, w = 0;
        driver.Game().board.GetDiscCounts(&b, &w);
        EXPECT_EQ(board.black, b);
        EXPECT_EQ(board.white, w);
        EXPECT_GE(driver.MovesPlayed(), 30);
        EXPECT_EQ(static_cast<int>(driver.Records().size()), driver.MovesPlayed() + 1);
        EXPECT_FALSE(driver.LastResultText().empty());
        EXPECT_EQ(board.messages.back(), driver.LastResultText());
        EXPECT_EQ(driver.GetPlayState(), PLAY_STOPPED);
        EXPECT_EQ(frame.Count(GameEvent::MovePlayed), driver.MovesPlayed());
        driver.ExitProgram();
    }
    ui::SetClock(nullptr);
}

// A new game's first candidates are asked at once: the answer is there when the
// set-up returns.
void ListStartCandidates(IEngineService& engine) {
    ui::FakeClock clock;
    ui::SetClock(&clock);
    OptionRecord options{};
    DefaultOptionRecord(options, u"", u"");
    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    {
        GameDriver driver(board, panel, frame, engine, options);
        driver.SetupGame(nullptr, COLOR_BLACK);
        const MoveAnalysis& first = driver.Records()[0];
        std::vector<int> squares(first.squares, first.squares + first.candidateCount);
        std::sort(squares.begin(), squares.end());
        EXPECT_EQ(squares, (std::vector<int>{19, 26, 37, 44})) << "D3, C4, F5 and E6";
        EXPECT_EQ(panel.candidates, 4);
        driver.ExitProgram();
    }
    ui::SetClock(nullptr);
}

TEST(EngineGame, ASetUpGameListsItsFirstCandidatesThroughEitherService) {
    StartEngineWithShippedEvaluation();
    {
        SCOPED_TRACE("a private engine");
        LocalEngineService engine;
        ListStartCandidates(engine);
        engine.Stop();
    }
    SCOPED_TRACE("the search master");
    CSearchMaster master;
    {
        MasterEngineService engine(master);
        ASSERT_EQ(master.Start(nullptr, 2, 0), 1);
        ListStartCandidates(engine);
    }
    master.Stop();
}

TEST(EngineGame, TwoComputerPlayersPlayAGameToTheEndOnAPrivateEngine) {
    StartEngineWithShippedEvaluation();
    LocalEngineService engine;
    PlayOneGame(engine);
    engine.Stop();
}

TEST(EngineGame, TwoComputerPlayersPlayAGameToTheEndThroughTheSearchMaster) {
    StartEngineWithShippedEvaluation();
    CSearchMaster master;
    {
        MasterEngineService engine(master);
        ASSERT_EQ(master.Start(nullptr, 2, 0), 1);
        PlayOneGame(engine);
    }
    master.Stop();
}

} // namespace
} // namespace gameplay::test
