// A desktop link that goes on with the current game: the game is saved when the
// link starts, and every game the link starts (the next one of a series, a new
// one from the start) is that game again, its earlier moves in the record.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <unistd.h>

#include "game/gameplay/DesktopLinkGame.h"
#include "tests/gameplay/TwoHumansFixture.h"
#include "tests/support/BoardSquares.h"

namespace gameplay::test {
namespace {

namespace fs = std::filesystem;

struct ContinueCountingLink final : IDesktopLink {
    int Mode() const override { return LINK_ENGINE; }
    void EnterMove(int, int) override {}
    void RequestPass() override {}
    void GameOver() override {}
    void StartGame() override { ++starts; }
    void NextGame() override {}
    int starts = 0;
};

class DesktopLinkContinue : public TwoHumansDriver<FakePanel> {
protected:
    DesktopLinkContinue() {
        folder = fs::temp_directory_path() / ("ks_link_continue_" + std::to_string(getpid()));
        fs::remove_all(folder);
        PlayMoves({F5, D6, C3});
        EXPECT_EQ(driver->MovesPlayed(), 3);
        driver->Game().GetCells(startCells);
        driver->DesktopLink().Attach(&link, &startCells, COLOR_WHITE);
    }
    ~DesktopLinkContinue() override {
        driver->DesktopLink().Attach(nullptr);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // The game from the standard start, the way a link without the flag begins.
    void PlayOtherMovesMeanwhile() {
        driver->SetupGame(nullptr, COLOR_BLACK);
        PlayMoves({F5});
    }
    // The two humans' moves from the position set up, each once its turn has come.
    void PlayMoves(std::initializer_list<int> squares) {
        driver->StartGame();
        for (int square : squares) {
            Pump();
            if (!engine.requests.empty()) engine.Answer({{square, 0}});
            Pump();
            driver->OnBoardClick(square);
        }
        Pump();
        driver->StopGame();
    }

    fs::path folder;
    BoardCells startCells{};
    ContinueCountingLink link;
};

TEST_F(DesktopLinkContinue, EachLinkedGameStartsFromTheSavedGameWithItsEarlierMoves) {
    // Saved into a folder that does not exist yet, as on a first run.
    const fs::path file = folder / "Setup" / "Game.zkg";
    ASSERT_TRUE(driver->DesktopLink().ContinueCurrentGame(file.u16string()));
    EXPECT_TRUE(fs::exists(file));

    const struct {
        int event;
        const char* what;
    } cases[] = {{LINK_NEXT_GAME, "the next game of a series"}, {LINK_START_WATCHING, "a new game from the start"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayOtherMovesMeanwhile();
        const int startsBefore = link.starts;
        EXPECT_TRUE(driver->DesktopLink().OnLinkEvent(c.event, 0));
        Pump();
        EXPECT_EQ(link.starts, startsBefore + 1);
        EXPECT_EQ(driver->MovesPlayed(), 3);
        ASSERT_EQ(driver->Records().size(), 4u);
        const uint8_t played[] = {F5, D6, C3};
        for (int k = 0; k < 3; ++k) {
            const MoveAnalysis& r = driver->Records()[static_cast<size_t>(k)];
            ASSERT_LT(int(r.played), int(r.candidateCount)) << "move " << k + 1;
            EXPECT_EQ(int(r.squares[r.played]), int(played[k])) << "move " << k + 1;
        }
        BoardCells now{};
        driver->Game().GetCells(now);
        EXPECT_EQ(now, startCells);
        driver->StopGame();
    }
}

TEST_F(DesktopLinkContinue, AGameThatCannotBeSavedLeavesTheLinkOnItsStartPosition) {
    // A plain file where the folder should be: nothing can be written below it.
    fs::create_directories(folder);
    const fs::path blocker = folder / "Setup";
    {
        std::FILE* f = std::fopen(blocker.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    EXPECT_FALSE(driver->DesktopLink().ContinueCurrentGame((blocker / "Game.zkg").u16string()));

    PlayOtherMovesMeanwhile();
    EXPECT_TRUE(driver->DesktopLink().OnLinkEvent(LINK_NEXT_GAME, 0));
    Pump();
    EXPECT_EQ(link.starts, 1);
    EXPECT_EQ(driver->MovesPlayed(), 0) << "the start position is the link's, with no moves before it";
    BoardCells now{};
    driver->Game().GetCells(now);
    EXPECT_EQ(now, startCells);
    driver->StopGame();
}

} // namespace
} // namespace gameplay::test
