// The driver on the manual owner loop: no window system takes part, the test moves
// the loop's clock and delivers what is due itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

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
        computer.SetDefaults();
        computer.handle = u"CPU";
        computer.forcedWait = 500;
        driver = std::make_unique<GameDriver>(board, panel, frame, engine, options);
        driver->SetPlayers({&human, &computer});
        driver->SelectPlayers(0, 0);
    }
    ~HeadlessDriver() override {
        driver.reset();
        platform::SetOwnerLoop(previous_);
    }
    void Advance(uint64_t ms) {
        loop.Advance(ms);
        Pump();
    }
    // Runs what is due and hands the driver the close values the board reports
    // at once for the comments it does not show.
    void Pump() {
        loop.RunUntilIdle();
        while (!board.closesDue.empty()) {
            const int value = board.closesDue.front();
            board.closesDue.erase(board.closesDue.begin());
            driver->OnCommentClosed(value);
            loop.RunUntilIdle();
        }
    }

    platform::ManualLoop loop;
    OptionRecord options{};
    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    StubEngine engine;
    CPlayerHuman human;
    CPlayerComp computer;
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
    // The answer queued before the stop was kept: position 0, analysed, is the
    // last one the stopped load leaves.
    EXPECT_EQ(driver->MovesPlayed(), 0);
    ASSERT_EQ(driver->Records().size(), 1u);
    EXPECT_EQ(int(driver->Records()[0].candidateCount), 4);
    EXPECT_TRUE(frame.busy) << "while the stop message stands";
    Advance(options.noticeMs);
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

// Black takes B4 and white, left without a move, passes; black moves again (F4).
BoardCells PassAfterB4() {
    BoardCells cells{};
    for (auto& c : cells.cell) c = COLOR_BLACK;
    for (int square : {B4, F4, D7}) cells[square] = 0;
    for (int square : {C5, G3}) cells[square] = COLOR_WHITE;
    return cells;
}

// The design asks the game to wait for an event's sound: the step after the event
// comes once the sound has ended, while the loop goes on with everything else.
TEST_F(HeadlessDriver, TheNextStepWaitsForTheEndOfTheEventsSound) {
    struct Row {
        const char* name;
        GameEvent event;
        // Brings the game to the event; the step after it must not have come yet.
        std::function<void()> reach;
        std::function<bool()> stepCame;
    };
    auto nextTurnAsked = [this](int moves) {
        return [this, moves] {
            return !engine.requests.empty() && engine.requests.back().id == kCandidateRequestBase + moves;
        };
    };
    const Row rows[] = {
        {"game start: the first turn", GameEvent::GameStart, [this] { driver->StartGame(); }, nextTurnAsked(0)},
        {"move: the next turn", GameEvent::MovePlayed,
         [this] {
             driver->StartGame();
             engine.Answer(kHeadlessStartCandidates);
             loop.RunUntilIdle();
             driver->OnBoardClick(F5);
         },
         nextTurnAsked(1)},
        {"pass: the turn of the side that moves again", GameEvent::Pass,
         [this] {
             const BoardCells cells = PassAfterB4();
             driver->SetupGame(&cells, COLOR_BLACK);
             driver->StartGame();
             engine.Answer({{B4, 0}, {F4, 0}});
             loop.RunUntilIdle();
             driver->OnBoardClick(B4);
         },
         nextTurnAsked(1)},
        {"game end: the next-game question", GameEvent::GameEnded,
         [this] {
             options.visualSwitches[5] = 1;
             const BoardCells cells = OneMoveEnding();
             driver->SetupGame(&cells, COLOR_BLACK);
             driver->StartGame();
             engine.Answer({{C1, 32000}});
             loop.RunUntilIdle();
             driver->OnBoardClick(C1);
         },
         [this] { return frame.questions.size() == 1 && driver->GetPlayState() == PLAY_STOPPED; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        driver->NewGame();
        engine.requests.clear();
        frame.questions.clear();
        frame.soundEnds.clear();
        frame.waits = {{row.event, {true, 0}}};
        row.reach();
        loop.RunUntilIdle();
        ASSERT_GT(frame.Count(row.event), 0);
        ASSERT_EQ(frame.soundEnds.size(), 1u);
        Advance(60000);
        EXPECT_FALSE(row.stepCame()) << "the sound has not ended";
        // Meanwhile the loop runs: other calls, and the engine's answers reach the
        // view's jobs that share the mailbox.
        bool posted = false;
        loop.Dispatch([&] { posted = true; });
        int taken = 0;
        driver->resultHook = [&](const SearchResult&) { return ++taken, true; };
        SearchResult other{};
        other.tag = kMoveAnalysisRequestBase;
        engine.mailbox->Put(other);
        loop.RunUntilIdle();
        driver->resultHook = nullptr;
        EXPECT_TRUE(posted);
        EXPECT_EQ(taken, 1);
        EXPECT_FALSE(row.stepCame());
        frame.EndSounds();
        EXPECT_FALSE(row.stepCame()) << "the end is reported on the sound thread and posted";
        loop.RunUntilIdle();
        EXPECT_TRUE(row.stepCame());
    }
}

TEST_F(HeadlessDriver, AnAsynchronousSoundHoldsTheGameForItsPause) {
    struct Row {
        const char* name;
        EventSoundWait wait;
        uint64_t heldMs; // how long the next turn waits
    };
    const Row rows[] = {
        {"a pause of 300 ms", {false, 300}, 300},
        {"no pause", {false, 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        driver->NewGame();
        engine.requests.clear();
        frame.waits = {{GameEvent::MovePlayed, row.wait}};
        driver->StartGame();
        engine.Answer(kHeadlessStartCandidates);
        loop.RunUntilIdle();
        driver->OnBoardClick(F5);
        loop.RunUntilIdle();
        if (row.heldMs > 0) {
            EXPECT_TRUE(engine.requests.empty());
            Advance(row.heldMs - 1);
            EXPECT_TRUE(engine.requests.empty());
            Advance(1);
        }
        ASSERT_EQ(engine.requests.size(), 1u);
        EXPECT_EQ(engine.requests.front().id, kCandidateRequestBase + 1);
    }
}

// A human's move is announced in three, in this order: the move's sound, the
// sound of the move's rating when the candidates' values are far enough apart,
// then the move's speech.
TEST_F(HeadlessDriver, AHumansMoveIsAnnouncedByItsSoundsThenItsSpeech) {
    const std::vector<std::pair<int, int>> spread = {{D3, 3000}, {C4, 0}, {F5, -2000}, {E6, 0}};
    struct Row {
        const char* name;
        std::vector<std::pair<int, int>> candidates;
        int square;
        std::vector<GameEvent> heard;
    };
    const Row rows[] = {
        {"the best move", spread, D3, {GameEvent::MovePlayed, GameEvent::GoodMove, GameEvent::MoveSpeech}},
        {"the worst move", spread, F5, {GameEvent::MovePlayed, GameEvent::BadMove, GameEvent::MoveSpeech}},
        {"values too close to rate", kHeadlessStartCandidates, F5, {GameEvent::MovePlayed, GameEvent::MoveSpeech}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        driver->NewGame();
        engine.requests.clear();
        driver->StartGame();
        engine.Answer(row.candidates);
        loop.RunUntilIdle();
        frame.events.clear();
        driver->OnBoardClick(row.square);
        loop.RunUntilIdle();
        std::vector<GameEvent> heard;
        for (const auto& [event, value] : frame.events)
            if (event == GameEvent::MovePlayed || event == GameEvent::GoodMove || event == GameEvent::BadMove ||
                event == GameEvent::MoveSpeech)
                heard.push_back(event);
        EXPECT_EQ(heard, row.heard);
    }
}

// What was waited for belongs to the game it was started in: a stop drops the
// step kept for later, and a sound of the stopped game that ends late releases
// nothing of the next one.
TEST_F(HeadlessDriver, AStopDropsTheStepThatWaitedForASound) {
    frame.waits = {{GameEvent::MovePlayed, {true, 0}}, {GameEvent::GameStart, {true, 0}}};
    driver->StartGame();
    ASSERT_EQ(frame.soundEnds.size(), 1u);
    frame.EndSounds();
    loop.RunUntilIdle();
    engine.Answer(kHeadlessStartCandidates);
    loop.RunUntilIdle();
    driver->OnBoardClick(F5);
    ASSERT_EQ(frame.soundEnds.size(), 1u);
    std::vector<std::function<void()>> moveSound;
    moveSound.swap(frame.soundEnds);

    driver->StopGame();
    EXPECT_EQ(driver->GetPlayState(), PLAY_STOPPED);
    moveSound[0]();
    loop.RunUntilIdle();
    EXPECT_TRUE(engine.requests.empty()) << "the stopped game's next turn never comes";

    driver->StartGame(); // resumed: its sound is not waited for
    ASSERT_EQ(engine.requests.size(), 1u);
    engine.Answer({{D6, 0}});
    loop.RunUntilIdle();
    driver->OnBoardClick(D6);
    ASSERT_EQ(frame.soundEnds.size(), 1u);
    moveSound[0](); // the old report again
    loop.RunUntilIdle();
    EXPECT_TRUE(engine.requests.empty()) << "only the new move's own sound releases its turn";
    frame.EndSounds();
    loop.RunUntilIdle();
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.requests.front().id, kCandidateRequestBase + 2);
}

// The user resigns on the second turn while the design waits for the end's sound:
// until the next-game question is answered the ended game takes no move from
// anywhere, opens no turn and its clocks stand.
TEST_F(HeadlessDriver, AResignedGameTakesNoMoveAndRunsNoClockWhileItsEndSoundPlays) {
    options.visualSwitches[5] = 1; // the next game is asked for
    struct Row {
        const char* name;
        std::function<void()> act; // done while the end's sound plays
    };
    const Row rows[] = {
        {"only time passes", [] {}},
        {"a click on a legal square", [this] { driver->OnBoardClick(C4); }},
        {"a take-back", [this] { driver->TakeBack(); }},
        {"a late answer of the turn's candidates",
         [this] {
             SearchResult late{};
             late.kind = SEARCH_MOVE_VALUES;
             late.tag = kCandidateRequestBase + 2;
             late.code = late.depthDone = 8;
             late.count = 1;
             late.squares[0] = C4;
             late.lines[0][0] = C4;
             late.lines[0][1] = kMoveListEnd;
             engine.mailbox->Put(late);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame.waits.clear();
        driver->NewGame();
        engine.requests.clear();
        frame.questions.clear();
        frame.soundEnds.clear();
        // Black (the user) plays F5, the computer D6; then black's turn.
        driver->SelectPlayers(0, 1);
        driver->StartGame();
        engine.Answer(kHeadlessStartCandidates);
        Pump();
        driver->OnBoardClick(F5);
        Advance(100); // the computer's comment on F5
        ASSERT_EQ(engine.requests.size(), 1u);
        engine.Answer({{D6, 0}, {F4, 0}, {F6, 0}});
        Pump();
        ASSERT_EQ(engine.requests.size(), 1u);
        engine.Answer({{D6, 0}});
        Pump();
        Advance(500); // the computer's least thinking time
        ASSERT_EQ(driver->MovesPlayed(), 2);
        ASSERT_EQ(engine.requests.size(), 1u);
        engine.Answer({{C4, 0}, {E6, 0}, {F4, 0}, {F6, 0}});
        Pump();
        ASSERT_EQ(driver->GetPlayState(), PLAY_HUMAN);
        Advance(1000);
        const int black = driver->BlackClockMs(), white = driver->WhiteClockMs();

        frame.waits = {{GameEvent::GameEnded, {true, 0}}};
        driver->Resign();
        Pump();
        ASSERT_EQ(frame.soundEnds.size(), 1u);
        EXPECT_EQ(driver->GetPlayState(), PLAY_RUNNING);
        EXPECT_FALSE(board.input);
        row.act();
        Pump();
        Advance(5000);
        EXPECT_EQ(driver->MovesPlayed(), 2) << "no move after the resignation";
        EXPECT_TRUE(engine.requests.empty()) << "no turn is prepared";
        EXPECT_EQ(driver->BlackClockMs(), black);
        EXPECT_EQ(driver->WhiteClockMs(), white);
        EXPECT_EQ(driver->GetPlayState(), PLAY_RUNNING);
        EXPECT_FALSE(board.input);
        EXPECT_TRUE(frame.questions.empty()) << "the question waits for the sound";

        frame.EndSounds();
        Pump();
        ASSERT_EQ(frame.questions.size(), 1u);
        EXPECT_EQ(frame.questions[0].rfind(u"先手「降参」により、後手の勝ちです。", 0), 0u);
        // No: the game stops where it was resigned, its record without a later move.
        EXPECT_EQ(driver->GetPlayState(), PLAY_STOPPED);
        EXPECT_EQ(driver->MovesPlayed(), 2);
        EXPECT_EQ(driver->Game().GetRecordedMoveCount(), 2);
        EXPECT_EQ(driver->BlackClockMs(), black);
    }
}

// The simulation player's logo shows where each of its moves came from: red for
// the database's move, light blue when the engine searches; a new game ends the
// simulation and gives the logo its own colour back, once.
TEST_F(HeadlessDriver, TheLogoTellsWhereEachSimulationMoveCameFrom) {
    driver->SelectPlayers(1, 0); // the computer black, the human white
    int answer = F5;
    driver->simulationPlayer = computer.handle;
    driver->chooseSimulationMove = [&](const MoveAnalysis&) { return answer; };
    driver->StartSimulationGame();
    EXPECT_EQ(panel.tints, (std::vector<int64_t>{kLogoTintDatabaseMove})) << "tinted as the game starts";
    Pump();
    engine.Answer(kHeadlessStartCandidates);
    Pump();
    EXPECT_TRUE(engine.requests.empty()) << "the database's move needs no search";
    EXPECT_EQ(panel.tints, (std::vector<int64_t>{kLogoTintDatabaseMove, kLogoTintDatabaseMove}));
    Advance(500);
    ASSERT_EQ(driver->MovesPlayed(), 1);

    engine.Answer({{D6, 0}, {F4, 0}, {F6, 0}});
    Pump();
    ASSERT_EQ(driver->GetPlayState(), PLAY_HUMAN);
    answer = -1; // the database knows nothing here
    driver->OnBoardClick(D6);
    Pump();
    Advance(100); // the computer's comment on D6 comes first
    ASSERT_EQ(driver->MovesPlayed(), 2);
    ASSERT_EQ(engine.requests.size(), 1u);
    engine.Answer({{C3, 0}, {E6, 0}, {F4, 0}});
    Pump();
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.requests.front().kind, SEARCH_PLAY_MOVE) << "the engine searches instead";
    EXPECT_EQ(panel.tints, (std::vector<int64_t>{kLogoTintDatabaseMove, kLogoTintDatabaseMove, kLogoTintSearchedMove}));

    panel.tints.clear();
    driver->NewGame();
    EXPECT_TRUE(driver->simulationPlayer.empty());
    EXPECT_EQ(panel.tints, (std::vector<int64_t>{FakePanel::kTintReset}));
    driver->NewGame();
    EXPECT_EQ(panel.tints.size(), 1u) << "only the end of a simulation resets the logo";
}

// A new game's first position: the table's local entries are dropped, and the
// candidates are asked at once one move deep, so that the list shows them and
// the first record holds them before the game starts.
TEST_F(HeadlessDriver, ASetUpGameListsItsFirstCandidatesAtOnce) {
    struct Row {
        const char* name;
        bool standardStart;
        int side;
    };
    const Row rows[] = {
        {"the standard start", true, COLOR_BLACK},
        {"a position with white to move", false, COLOR_WHITE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        panel.candidates = 0;
        panel.recordsSet = 0;
        engine.releases.clear();
        engine.nowRequests.clear();
        engine.nowAnswer = {{D3, 1200}, {C4, 800}, {F5, -300}};
        BoardCells cells{};
        cells[D4] = cells[E5] = COLOR_WHITE;
        cells[D5] = cells[E4] = COLOR_BLACK;
        if (row.standardStart)
            driver->SetupGame(nullptr, COLOR_BLACK);
        else
            driver->SetupGame(&cells, row.side);
        EXPECT_EQ(engine.releases, (std::vector<size_t>{0})) << "released once, before anything was asked";
        ASSERT_EQ(engine.nowRequests.size(), 1u);
        const EngineRequest& q = engine.nowRequests[0];
        EXPECT_EQ(q.kind, SEARCH_MOVE_VALUES);
        EXPECT_EQ(q.side, row.side);
        EXPECT_EQ(q.cells, cells);
        EXPECT_EQ(q.settings[ES_MIDGAME_DEPTH], 1);
        EXPECT_EQ(q.settings[ES_WLD_EMPTIES], 0);
        EXPECT_EQ(q.settings[ES_EXACT_EMPTIES], 0);
        EXPECT_EQ(q.settings[ES_SELECTIVITY], -1);
        EXPECT_EQ(q.candidates.count, 0) << "every legal move";
        EXPECT_TRUE(engine.requests.empty()) << "nothing is left to answer later";
        EXPECT_EQ(panel.recordsSet, 1u) << "the panel and the chart keep nothing of the earlier game";

        const MoveAnalysis& first = driver->Records()[0];
        ASSERT_EQ(first.candidateCount, 3);
        EXPECT_EQ(first.squares[0], D3);
        EXPECT_EQ(int(first.values[0]), 1200);
        EXPECT_EQ(first.lines[0][0], D3);
        EXPECT_EQ(first.flags[0], 1) << "a one-move result";
        EXPECT_EQ(first.played, kNoPlayedCandidate);
        EXPECT_EQ(first.side, row.side);
        EXPECT_EQ(panel.candidates, 3) << "the list shows them";
    }

    // Without an answer the position simply has no candidates yet.
    engine.nowAnswer.clear();
    driver->SetupGame(nullptr, COLOR_BLACK);
    EXPECT_EQ(driver->Records()[0].candidateCount, 0);
}

// A series names the game that is set up next: 第1局 (1/3), then after each
// finished game the next one.
TEST_F(HeadlessDriver, ASeriesNamesTheGameThatIsSetUp) {
    options.seriesOn = 1;
    options.seriesGames = 3;
    options.seriesFlags = 0; // the next game follows without a question
    // Every game of the series is one move from its end.
    driver->onNewGameStart = [this](bool) {
        const BoardCells cells = OneMoveEnding();
        driver->SetupGame(&cells, COLOR_BLACK);
        return true;
    };
    driver->NewGame();
    ASSERT_FALSE(frame.statusLog.empty());
    EXPECT_EQ(frame.statusLog.back(), u"第1局 (1/3)");
    driver->StartGame();
    struct Next {
        int gamesDone;
        const char16_t* text;
    };
    const Next rows[] = {{1, u"第2局 (2/3)"}, {2, u"第3局 (3/3)"}};
    for (const Next& row : rows) {
        SCOPED_TRACE(row.gamesDone);
        frame.statusLog.clear();
        Pump();
        ASSERT_EQ(engine.requests.size(), 1u);
        engine.Answer({{C1, 32000}});
        Pump();
        driver->OnBoardClick(C1);
        Advance(1000);
        EXPECT_EQ(driver->Series().games, row.gamesDone);
        EXPECT_NE(std::find(frame.statusLog.begin(), frame.statusLog.end(), row.text), frame.statusLog.end());
    }

    options.seriesOn = 0;
    frame.statusLog.clear();
    driver->NewGame();
    EXPECT_TRUE(frame.statusLog.empty()) << "a single game names nothing";
}

} // namespace
} // namespace gameplay::test
