// The generated endgame-training position, alone and as the driver's set-up job.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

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

class TrainingPositionTest : public TwoHumansDriver<FakePanel> {
protected:
    void WaitForSetup() {
        for (int i = 0; i < 10000000 && driver->ViewJob() == kTrainingSetupJob; ++i) {
            Pump();
            std::this_thread::yield();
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
