// Book learning after each game as the driver hands it over: the hook hears of
// every finished game, and a next game waits for a learning that has started.
#include <gtest/gtest.h>

#include "tests/gameplay/TwoHumansFixture.h"

namespace gameplay::test {
namespace {

class LearnAfterGameTest : public TwoHumansDriver<FakePanel> {
protected:
    void FinishOneMoveGame() {
        const BoardCells cells = OneMoveEnding();
        driver->SetupGame(&cells, COLOR_BLACK);
        driver->StartGame();
        ASSERT_EQ(engine.requests.size(), 1u);
        engine.Answer({{2, 32000}});
        Pump();
        driver->OnBoardClick(2);
        Pump();
    }
    std::vector<bool> heard;
};

TEST_F(LearnAfterGameTest, ANextGameWaitsForTheLearningThatStarted) {
    options.visualSwitches[5] = 1; // ask for a next game
    driver->learnAfterGame = [this](bool next) {
        heard.push_back(next);
        return true;
    };
    frame.answers.push_back(BoxAnswer::Yes);
    FinishOneMoveGame();
    ASSERT_EQ(heard, std::vector<bool>{true});
    EXPECT_EQ(driver->MovesPlayed(), 1) << "no next game yet";
    EXPECT_TRUE(driver->ResultPending());
    driver->RematchAfterLearning();
    EXPECT_EQ(driver->MovesPlayed(), 0);
    EXPECT_NE(driver->GetPlayState(), PLAY_STOPPED);
    driver->RematchAfterLearning(); // a second call starts nothing more
    EXPECT_EQ(driver->MovesPlayed(), 0);
}

TEST_F(LearnAfterGameTest, WithoutANextGameTheLearningFollowsTheStop) {
    options.visualSwitches[5] = 1;
    driver->learnAfterGame = [this](bool next) {
        heard.push_back(next);
        EXPECT_EQ(driver->GetPlayState(), PLAY_STOPPED);
        return false;
    };
    frame.answers.push_back(BoxAnswer::No);
    FinishOneMoveGame();
    EXPECT_EQ(heard, std::vector<bool>{false});
    EXPECT_FALSE(driver->ResultPending());
}

} // namespace
} // namespace gameplay::test
