// Book learning after a game played through the desktop link: the finished game
// is learned before the series goes on, and the link's events that would end the
// link or start another game wait until the learning has ended.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/gameplay/DesktopLinkGame.h"
#include "tests/gameplay/TwoHumansFixture.h"

namespace gameplay::test {
namespace {

struct CountingLink final : IDesktopLink {
    int Mode() const override { return LINK_ENGINE; }
    void EnterMove(int, int) override {}
    void RequestPass() override {}
    void GameOver() override {}
    void StartGame() override { ++starts; }
    void NextGame() override { ++nextGames; }
    int starts = 0;
    int nextGames = 0;
};

class DesktopLinkLearning : public TwoHumansDriver<FakePanel> {
protected:
    DesktopLinkLearning() {
        link_game().learnLinkedGame = [this](const LinkResultInfo& names, std::function<void()> after) {
            ++learnings;
            learnedNames.push_back({names.firstName, names.secondName});
            if (!learningOn) return false;
            running = true;
            afterLearning = std::move(after);
            return true;
        };
        link_game().learningRuns = [this] { return running; };
        link_game().deferUntilLearned = [this](std::function<void()> after) {
            ++stopsAsked;
            afterLearning = std::move(after);
        };
        link_game().repostEvent = [this](int code) { reposted.push_back(code); };
        link_game().Attach(&link);
    }
    DesktopLinkGame& link_game() { return driver->DesktopLink(); }
    void FinishGame() {
        const LinkResultInfo info{u"Engine", u"Other", u"Engine"};
        EXPECT_TRUE(link_game().OnLinkEvent(LINK_GAME_FINISHED, 0, &info));
    }
    // The learning ends (finished or stopped) and runs what it was given.
    void EndLearning() {
        running = false;
        ASSERT_TRUE(afterLearning);
        std::function<void()> after = std::move(afterLearning);
        afterLearning = nullptr;
        after();
    }

    CountingLink link;
    bool learningOn = true;
    bool running = false;
    int learnings = 0;
    // The names each learning was given for the game database: black, white.
    std::vector<std::pair<std::u16string, std::u16string>> learnedNames;
    int stopsAsked = 0;
    std::function<void()> afterLearning;
    std::vector<int> reposted;
};

TEST_F(DesktopLinkLearning, TheSeriesGoesOnOnceTheFinishedGameIsLearned) {
    FinishGame();
    EXPECT_EQ(learnings, 1);
    // The learned game goes to the database under the linked programs' names.
    ASSERT_EQ(learnedNames.size(), 1u);
    EXPECT_EQ(learnedNames[0].first, u"Engine");
    EXPECT_EQ(learnedNames[0].second, u"Other");
    EXPECT_EQ(link.nextGames, 0) << "the next game waits for the learning";
    EndLearning();
    EXPECT_EQ(link.nextGames, 1);
    EXPECT_TRUE(reposted.empty());
}

TEST_F(DesktopLinkLearning, WithoutLearningTheSeriesGoesOnAtOnce) {
    learningOn = false;
    FinishGame();
    EXPECT_EQ(learnings, 1);
    EXPECT_EQ(link.nextGames, 1);
}

TEST_F(DesktopLinkLearning, EventsThatEndTheLinkOrStartAGameWaitForTheLearning) {
    struct Case {
        int code;
        int reposted; // the end after a series comes back as a plain end
    } cases[] = {
        {LINK_ENDED, LINK_ENDED},
        {LINK_ENDED_AFTER_SERIES, LINK_ENDED},
        {LINK_NEXT_GAME, LINK_NEXT_GAME},
        {LINK_START_WATCHING, LINK_START_WATCHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        reposted.clear();
        stopsAsked = 0;
        engine.aborts = 0;
        const int starts = link.starts;
        running = true; // a learning of the user's own
        EXPECT_FALSE(link_game().OnLinkEvent(c.code, 0));
        EXPECT_TRUE(link_game().EventDeferred());
        EXPECT_TRUE(link_game().Active()) << "nothing of the event has happened yet";
        EXPECT_EQ(link.starts, starts);
        EXPECT_EQ(stopsAsked, 1) << "the learning is asked to stop";
        EXPECT_GE(engine.aborts, 1) << "the local searches are aborted";
        EndLearning();
        EXPECT_EQ(reposted, std::vector<int>{c.reposted});
        EXPECT_FALSE(link_game().EventDeferred());
        EXPECT_EQ(link.nextGames, 0) << "no series waited for this learning";
    }
    // Other events go on while learning runs.
    running = true;
    EXPECT_TRUE(link_game().OnLinkEvent(LINK_STOP_GAME, 0));
    EXPECT_FALSE(link_game().EventDeferred());
}

TEST_F(DesktopLinkLearning, ALinkClosedDuringTheLearningStartsNoNextGame) {
    FinishGame();
    EXPECT_FALSE(link_game().OnLinkEvent(LINK_ENDED, 0));
    EndLearning();
    EXPECT_EQ(link.nextGames, 0);
    EXPECT_EQ(reposted, std::vector<int>{LINK_ENDED});
    // Handled when it comes back: the link is let go.
    EXPECT_TRUE(link_game().OnLinkEvent(LINK_ENDED, 0));
    EXPECT_FALSE(link_game().Active());
}

} // namespace
} // namespace gameplay::test
