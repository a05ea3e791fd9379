// A whole game between two computer players on the real engine, headless: the
// driver's timers run on the fake clock, the engine searches on its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "game/database/OpeningServices.h"
#include "game/database/OpeningTable.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/MasterEngineService.h"
#include "platform/ui/Clock.h"
#include "platform/ui/UiApplication.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchDrivers.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/gameplay/ShippedEngine.h"
#include "tests/support/RandomGame.h"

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

// The stop command during a search far too deep to end on its own: the computer
// plays the move its search has at that moment, and the game goes on.
void StopTheComputersDeepSearch(IEngineService& engine) {
    ui::FakeClock clock;
    ui::SetClock(&clock);
    OptionRecord options{};
    DefaultOptionRecord(options, u"", u"");
    options.hintDepth = 0x0202;
    options.hintWldEmpties = 0x0606;
    options.hintExactEmpties = 0x0606;
    CPlayerHuman human;
    CPlayerComp computer;
    computer.SetDefaults();
    computer.forcedWait = 0;
    computer.level = 0;
    const int32_t level[kLevelSettingCount] = {40, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64};
    std::copy(std::begin(level), std::end(level), computer.levelSettings[0]);
    CReversiEngine game;
    game.SetStartPosition();
    platform::Random15 random(11);
    ASSERT_TRUE(testdata::PlayRandomMoves(game, random, 16));
    BoardCells cells;
    game.GetCells(cells);
    const int side = game.GetSideToMove();
    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    {
        GameDriver driver(board, panel, frame, engine, options);
        driver.SetPlayers({&human, &computer});
        if (side == COLOR_BLACK)
            driver.SelectPlayers(1, 0);
        else
            driver.SelectPlayers(0, 1);
        driver.SetupGame(&cells, side);
        driver.StartGame();
        auto step = [&] {
            ui::ProcessUntilIdle();
            clock.Advance(50);
            std::this_thread::yield();
        };
        while (driver.ViewJob() != kComputerJob && driver.GetPlayState() != PLAY_STOPPED) step();
        ASSERT_EQ(driver.ViewJob(), kComputerJob);
        driver.StopJob();
        while (driver.MovesPlayed() == 0 && driver.GetPlayState() != PLAY_STOPPED) step();
        EXPECT_EQ(driver.MovesPlayed(), 1);
        EXPECT_NE(driver.GetPlayState(), PLAY_STOPPED) << "the game goes on";
        EXPECT_TRUE(frame.warnings.empty());
        driver.ExitProgram();
    }
    ui::SetClock(nullptr);
}

TEST(EngineGame, StoppingTheComputersSearchPlaysAMoveThroughEitherService) {
    StartEngineWithShippedEvaluation();
    {
        SCOPED_TRACE("a private engine");
        LocalEngineService engine;
        StopTheComputersDeepSearch(engine);
        engine.Stop();
    }
    SCOPED_TRACE("the search master");
    CSearchMaster master;
    {
        MasterEngineService engine(master);
        ASSERT_EQ(master.Start(nullptr, 2, 0), 1);
        StopTheComputersDeepSearch(engine);
    }
    master.Stop();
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

// Passes everything on to a real service and notes the answers to best-move requests
// (square and result code) on their way to the driver.
class NotingEngine final : public IEngineService {
public:
    explicit NotingEngine(IEngineService& inner) : inner_(inner), notes_(std::make_shared<Notes>()) {
        // The box may be woken from the engine's thread after this object is gone:
        // what the wake-up reaches is shared with it.
        auto box = std::make_shared<ResultMailbox>([notes = notes_] {
            while (auto r = notes->box->Take()) {
                std::shared_ptr<ResultMailbox> driverBox;
                {
                    std::lock_guard<std::mutex> lock(notes->mutex);
                    if (r->kind == SEARCH_BEST_MOVE && r->count > 0) notes->moves.emplace_back(r->squares[0], r->code);
                    driverBox = notes->driverBox;
                }
                if (driverBox) driverBox->Put(*r);
            }
        });
        notes_->box = box.get();
        inner_.SetMailbox(std::move(box));
    }
    ~NotingEngine() override {
        inner_.SetMailbox(nullptr);
        std::lock_guard<std::mutex> lock(notes_->mutex);
        notes_->driverBox.reset();
    }
    void SetMailbox(std::shared_ptr<ResultMailbox> mailbox) override {
        std::lock_guard<std::mutex> lock(notes_->mutex);
        notes_->driverBox = std::move(mailbox);
    }
    void Post(const EngineRequest& request) override { inner_.Post(request); }
    void AbortAll() override { inner_.AbortAll(); }
    void HurrySearches() override { inner_.HurrySearches(); }
    bool SearchNow(const EngineRequest& request, SearchResult& result) override {
        return inner_.SearchNow(request, result);
    }
    // (square, result code) of each best move answered so far.
    std::vector<std::pair<int, int>> Moves() {
        std::lock_guard<std::mutex> lock(notes_->mutex);
        return notes_->moves;
    }

private:
    struct Notes {
        ResultMailbox* box = nullptr;
        std::mutex mutex;
        std::shared_ptr<ResultMailbox> driverBox;
        std::vector<std::pair<int, int>> moves;
    };
    IEngineService& inner_;
    std::shared_ptr<Notes> notes_;
};

// Two computer players that use the named openings, from the standard start: black's
// first move comes by the first-move rule (F5), white's reply follows the one
// registered opening and is answered as an opening move.
std::vector<std::pair<int, int>> PlayTheFirstTwoMoves(IEngineService& service) {
    ui::FakeClock clock;
    ui::SetClock(&clock);
    OptionRecord options{};
    DefaultOptionRecord(options, u"", u"");
    options.visualSwitches[5] = 0;
    CPlayerComp black, white;
    for (CPlayerComp* p : {&black, &white}) {
        p->SetDefaults();
        p->forcedWait = 0;
        p->level = 0;
        const int32_t level[kLevelSettingCount] = {4, 8, 8, -1, 1, 0, 0, 0, 0, 30, 64, 64};
        std::copy(std::begin(level), std::end(level), p->levelSettings[0]);
    }
    black.handle = u"黒";
    white.handle = u"白";
    CPlayerHuman human;
    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    NotingEngine engine(service);
    {
        GameDriver driver(board, panel, frame, engine, options);
        driver.SetPlayers({&human, &black, &white});
        driver.SelectPlayers(1, 2);
        driver.StartGame();
        while (engine.Moves().size() < 2 || driver.MovesPlayed() < 2) {
            ui::ProcessUntilIdle();
            clock.Advance(50);
            std::this_thread::yield();
        }
        driver.ExitProgram();
    }
    ui::SetClock(nullptr);
    return engine.Moves();
}

TEST(EngineGame, TheComputerFollowsARegisteredOpeningOfAGameFromTheStandardStart) {
    StartEngineWithShippedEvaluation();
    const SearchDriverOptions kept = GetSearchDriverOptions();
    SetSearchDriverOptions({1, 1, 0}); // F5 first, the first matching opening
    // F5 F4 is a reply no search of this depth prefers over D6 or F6.
    MoveList line;
    std::fill(std::begin(line.move), std::end(line.move), kMoveListEnd);
    line[0] = MoveByte(37, COLOR_BLACK); // F5
    line[1] = MoveByte(29, COLOR_WHITE); // F4
    line[2] = MoveByte(20, COLOR_BLACK); // E3
    Openings().ClearOpenings();
    ASSERT_EQ(Openings().AddOpening(line, u"テスト定石"), 0);
    InstallOpeningService(true);
    const std::vector<std::pair<int, int>> expected = {{37, SEARCHKIND_FIRST_MOVE}, {29, SEARCHKIND_OPENING}};
    {
        SCOPED_TRACE("a private engine");
        LocalEngineService engine;
        EXPECT_EQ(PlayTheFirstTwoMoves(engine), expected);
        engine.Stop();
    }
    {
        SCOPED_TRACE("the search master");
        CSearchMaster master;
        {
            MasterEngineService engine(master);
            ASSERT_EQ(master.Start(nullptr, 2, 0), 1);
            EXPECT_EQ(PlayTheFirstTwoMoves(engine), expected);
        }
        master.Stop();
    }
    InstallOpeningService(false);
    Openings().ClearOpenings();
    SetSearchDriverOptions(kept);
}

} // namespace
} // namespace gameplay::test
