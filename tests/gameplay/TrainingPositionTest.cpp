// The generated endgame-training position, alone and as the driver's set-up job.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "game/gameplay/TrainingPosition.h"
#include "game/gameplay/TrainingSetupWorker.h"
#include "shared/engine/ReversiEngine.h"
#include "tests/gameplay/TwoHumansFixture.h"
#include "tests/support/ApplicationHandler.h"
#include "tests/support/FailingAllocation.h"

namespace gameplay::test {
namespace {

int EmptiesOf(const BoardCells& cells) {
    int n = 0;
    for (int i = 0; i < 64; ++i) n += cells[i] == 0;
    return n;
}

// Whether line, played from the position, is legal move after move and ends the
// game (every empty square played, or passed because no one can play it).
::testing::AssertionResult PlaysToTheEnd(const BoardCells& cells, int side, const std::vector<uint8_t>& line) {
    CReversiEngine game;
    game.SetPosition(cells, side);
    for (size_t i = 0; i < line.size(); ++i) {
        const int mover = game.GetSideToMove();
        if (mover == 0) return ::testing::AssertionFailure() << "the game is over before move " << i;
        if (!game.board.IsLegalMove(line[i] & 0x3F, mover) || !game.PlayMove(line[i] & 0x3F, mover))
            return ::testing::AssertionFailure() << "move " << i << " (square " << int{line[i]} << ") is illegal";
    }
    if (game.GetSideToMove() != 0) {
        BoardCells left;
        game.GetCells(left);
        return ::testing::AssertionFailure() << "the game goes on after the line's " << line.size() << " moves, with "
                                             << EmptiesOf(left) << " empty squares";
    }
    return ::testing::AssertionSuccess();
}

class TrainingPositionTest : public TwoHumansDriver<FakePanel> {
protected:
    void WaitForSetup() {
        for (int i = 0; i < 10000000 && driver->ViewJob() == kTrainingSetupJob; ++i) {
            Pump();
            std::this_thread::yield();
        }
    }
    // The candidate analyses the driver asks for: every legal move.
    void AnswerRequests() {
        while (!engine.requests.empty()) {
            SearchResult r;
            StubEngine::AnswerLegalMoves(engine.requests.front(), r);
            engine.requests.pop_front();
            engine.mailbox->Put(r);
            Pump();
        }
    }
};

TEST_F(TrainingPositionTest, TheSteeringStopsWithTheWantedNumberOfEmptySquares) {
    std::atomic<bool> stop{false};
    for (const int empties : {30, 16}) {
        CReversiEngine walker;
        walker.SeedRandom(static_cast<uint32_t>(empties));
        int side = 0;
        BoardCells cells{};
        ASSERT_EQ(MakeTrainingPosition(walker, 2, empties, side, cells, stop), 1) << empties;
        EXPECT_EQ(EmptiesOf(cells), empties);
        EXPECT_NE(side, 0);
    }
}

TEST_F(TrainingPositionTest, TargetsOutOfReachAndAStopGiveNoPosition) {
    std::atomic<bool> stop{false};
    CReversiEngine walker;
    walker.SeedRandom(3);
    int side = 0;
    BoardCells cells{};
    // Twenty random moves leave 40 empty squares: 50 lies behind the walk.
    EXPECT_EQ(MakeTrainingPosition(walker, 0, 50, side, cells, stop), 0);
    stop.store(true);
    EXPECT_EQ(MakeTrainingPosition(walker, 0, 20, side, cells, stop), 0);
}

TEST_F(TrainingPositionTest, AGeneratedPositionNeedsNoDatabase) {
    TrainingSettings settings;
    settings.source = 0;
    settings.empties = 8;
    settings.generatorDiscs = 4;
    ASSERT_TRUE(driver->StartEndgameTraining(true, settings, nullptr));
    EXPECT_TRUE(frame.busy);
    ASSERT_FALSE(board.blinking.empty());
    EXPECT_EQ(board.blinking.back(), u"トレーニング局面作成中");
    EXPECT_EQ(board.blinkTimes, std::make_pair(250, 1000)) << "shown a second, hidden a quarter, as every wait";
    WaitForSetup();
    EXPECT_FALSE(frame.busy);
    ASSERT_FALSE(frame.infos.empty());
    EXPECT_EQ(frame.infos.back().rfind(u"「終盤8手」トレーニングを開始します。", 0), 0u);
    EXPECT_TRUE(driver->TrainingActive());
    BoardCells cells;
    driver->Game().GetCells(cells);
    EXPECT_EQ(EmptiesOf(cells), 8);

    // A target the generator cannot meet ends the job with a message.
    driver->StopGame();
    settings.empties = 50;
    ASSERT_TRUE(driver->StartEndgameTraining(true, settings, nullptr));
    WaitForSetup();
    ASSERT_EQ(frame.warnings.size(), 1u);
    EXPECT_EQ(frame.warnings[0], u"問題が発生したため処理を中止しました");
    clock.Advance(static_cast<uint64_t>(options.noticeMs));
    Pump();
    EXPECT_FALSE(frame.busy);
}

// The expected line of a training is the solution played out to the end of the
// game, whatever the size of the position: the worker's engine has run the
// generator's shallow searches before it solves.
TEST_F(TrainingPositionTest, TheSolvedLineRunsToTheEndOfTheGame) {
    struct Case {
        const char* name;
        int empties;
        int generatorDiscs;
        uint32_t seed;
    } const cases[] = {
        {"eight empties", 8, 4, 5},      {"ten empties", 10, 0, 11},      {"ten empties, black ahead", 10, 4, 12},
        {"fourteen empties", 14, 2, 13}, {"eighteen empties", 18, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrainingSetupWorker worker;
        TrainingSetupWorker::Request request;
        request.source = 0;
        request.empties = c.empties;
        request.generatorDiscs = c.generatorDiscs;
        request.seed = c.seed;
        std::atomic<bool> ready{false};
        worker.Start(request, [&ready] { ready.store(true); });
        worker.Join();
        ASSERT_TRUE(ready.load());
        const TrainingSetupWorker::Result& r = worker.GetResult();
        ASSERT_TRUE(r.found);
        EXPECT_EQ(EmptiesOf(r.cells), c.empties);
        EXPECT_TRUE(PlaysToTheEnd(r.cells, r.side, r.line));
    }
}

// A move as good as the expected one takes its place, and the solve behind it
// gives the rest of the line, again to the end of the game.
TEST_F(TrainingPositionTest, AnEquallyGoodMoveBringsALineToTheEndOfTheGame) {
    TrainingSettings settings;
    settings.source = 0;
    settings.empties = 12;
    engine.nowAnswersLegalMoves = true;
    bool tried = false;
    for (int attempt = 0; attempt < 40 && !tried; ++attempt) {
        clock.Advance(1000); // the set-up is seeded from the clock
        driver->StopGame();
        ASSERT_TRUE(driver->StartEndgameTraining(true, settings, nullptr));
        WaitForSetup();
        ASSERT_TRUE(driver->TrainingActive());
        BoardCells start;
        driver->Game().GetCells(start);
        const int startSide = driver->Game().GetSideToMove();
        ASSERT_TRUE(PlaysToTheEnd(start, startSide, driver->TrainingLine()));
        // Along the expected line, the first position with a second best move.
        AnswerRequests();
        while (!tried && driver->Game().GetSideToMove() != 0 &&
               driver->MovesPlayed() < static_cast<int>(driver->TrainingLine().size())) {
            BoardCells cells;
            driver->Game().GetCells(cells);
            const int side = driver->Game().GetSideToMove();
            CReversiEngine solver;
            solver.Configure(0, 0, TrainingSetupWorker::ExactSolve());
            solver.SetPosition(cells, side);
            const SearchResult values = *solver.Search(SEARCH_MOVE_VALUES, 0, nullptr, 0, 0);
            ASSERT_GT(values.count, 0);
            const int expected = driver->TrainingLine()[static_cast<size_t>(driver->MovesPlayed())] & 0x3F;
            int other = -1;
            for (int i = 0; i < values.count; ++i)
                if (values.squares[i] != expected && values.values[i] == values.values[0]) other = values.squares[i];
            const int before = driver->MovesPlayed();
            if (other < 0) {
                driver->OnBoardClick(expected);
                ASSERT_EQ(driver->MovesPlayed(), before + 1);
                AnswerRequests();
                continue;
            }
            tried = true;
            driver->OnBoardClick(other);
            ASSERT_EQ(driver->MovesPlayed(), before + 1) << "accepted as good as the expected move";
            EXPECT_EQ(driver->TrainingLine()[static_cast<size_t>(before)] & 0x3F, other);
            EXPECT_TRUE(PlaysToTheEnd(start, startSide, driver->TrainingLine()));
        }
    }
    EXPECT_TRUE(tried) << "no training position had two best moves";
}

// Memory running out while the worker makes its position: the worker ends
// without offering one, and the application's handler hears of it.
TEST_F(TrainingPositionTest, MemoryRunningOutInTheWorkerGoesToTheApplication) {
    testsupport::ApplicationHandler handler;
    TrainingSetupWorker worker;
    TrainingSetupWorker::Request request;
    request.source = 0;
    request.empties = 8;
    request.generatorDiscs = 4;
    request.seed = 5;
    std::atomic<bool> ready{false};
    testsupport::FailNextAllocationOn("TrainingSetup");
    worker.Start(request, [&ready] { ready.store(true); });
    worker.Join();
    Pump();
    EXPECT_TRUE(testsupport::AllocationFailed());
    EXPECT_FALSE(ready.load());
    EXPECT_EQ(handler.handled, 1);
    EXPECT_EQ(handler.outOfMemory, 1);
}

} // namespace
} // namespace gameplay::test
