/*
 * Plays whole games through a real GameDriver with a fake clock, board, panel and frame window and
 * a stub engine, and checks what the user would see, hear and be asked. A test acts on the driver,
 * answers the request waiting in the stub, then pumps the message loop, because results, timers
 * and posted commands take effect there. The fixtures hold the shared set-up, with opening and
 * endgame training built on the plain one. Tables of rows run one scenario through several
 * variants, resetting the shared fakes between rows. The last tests check the driver's static move
 * rating and time formatting without a game.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "game/database/OpeningTable.h"
#include "game/document/GameFile.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameTexts.h"
#include "platform/ui/Clock.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/SearchOptions.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/support/BoardSquares.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/RandomGame.h"

namespace gameplay::test {
namespace {

// Black's four legal moves at the standard start, as pairs of square and value. All values are
// equal, so where the computer takes the best of them the first listed wins the tie.
const std::vector<std::pair<int, int>> kStartCandidates = {{D3, 0}, {C4, 0}, {F5, 0}, {E6, 0}};
// White's three legal replies once black has played F5. D6 stands first, so it is also what a
// computer told to move at once plays from these equal values.
const std::vector<std::pair<int, int>> kAfterF5 = {{D6, 0}, {F4, 0}, {F6, 0}};
// The computer comments the human's move this long after it.
constexpr int kCommentWaitMs = 100;

// The driver works on the fixture's own option record, so a test can change an option after
// construction, even in the middle of a game, and see it take effect. The same goes for the
// computer's settings and phrases, which tests edit after SetPlayers has handed the player over. A
// test that needs a second driver builds it on these members or on local fakes.
class DriverTest : public ::testing::Test {
protected:
    DriverTest() {
        testsupport::StartEngineOnce<DriverTest>(0);
        // The defaults fill the whole record first and the lines below then switch off what would
        // add waits or automatic moves. In the other order the defaults would overwrite these
        // choices and most step counts in the tests would no longer hold.
        DefaultOptionRecord(options, u"", u"");
        options.visualSwitches[9] = 0; // no flip animation or blinking unless a test asks
        options.showCandidates = 0;
        options.autoSingleMove = 0;
        human.handle = u"あなた";
        computer.SetDefaults();
        computer.handle = u"CPU";
        // The least time in milliseconds between the start of the computer's search and the
        // showing of its move. The many Advance(500) calls below exist to let this time pass, so
        // changing the number here means changing them as well.
        computer.forcedWait = 500;
        driver = std::make_unique<GameDriver>(board, panel, frame, engine, options);
        // The position in this list is the index that SelectPlayers takes and SelectedIndex
        // returns: 0 is the human and 1 the computer. SelectPlayers(0, 1) therefore means human
        // black against computer white.
        driver->SetPlayers({&human, &computer, &neutral});
    }
    // Releases the driver while the fakes, players and options it works on still exist. In a
    // derived fixture the derived destructor has already run by then.
    ~DriverTest() override { driver.reset(); }

    // Also hands the driver the close values the board reports at once.
    void Pump() {
        // The first pass delivers posted results and due timers. A close value is copied and
        // removed before the driver sees it, since handling it can make the driver speak again and
        // add to the same list. The loop looks at the list afresh after each round, so a chain of
        // comments is worked off in one call.
        ui::ProcessUntilIdle();
        while (!board.closesDue.empty()) {
            const int value = board.closesDue.front();
            board.closesDue.erase(board.closesDue.begin());
            driver->OnCommentClosed(value);
            ui::ProcessUntilIdle();
        }
    }
    void Advance(int ms) {
        // The clock moves in one jump and the loop is pumped once afterwards. Tests that count
        // blinks, animation frames or ticks therefore call Advance repeatedly with one period each
        // instead of once with the sum.
        fake.clock.Advance(static_cast<uint64_t>(ms));
        Pump();
    }
    // Two humans at the standard start, the first candidate values answered.
    void StartHumanAgainstHuman() {
        // The order matters: StartGame asks for the candidate values of the first turn, Answer
        // puts the result in the mailbox, and only Pump hands it to the driver, which then gives
        // the turn to the human. No question box appears, because the game is started by command
        // and not by a click.
        driver->SelectPlayers(0, 0);
        driver->StartGame();
        engine.Answer(kStartCandidates);
        Pump();
    }
    // Two humans one move from the end: black's C1 (B1 white between A1 black and
    // the empty C1) fills the board.
    void StartOneMoveFromTheEnd() {
        BoardCells cells{};
        for (auto& c : cells.cell) c = COLOR_BLACK;
        // Square 1 is B1 and square 2 is C1. Black's move to C1 turns B1 over, so all 64 squares
        // end black and the result is 64 to 0. The value 32000 in the answer says the same, at 500
        // units a disc.
        cells[1] = COLOR_WHITE;
        cells[2] = 0;
        driver->SelectPlayers(0, 0);
        driver->SetupGame(&cells, COLOR_BLACK);
        driver->StartGame();
        engine.Answer({{2, 32000}});
        Pump();
    }
    // Human black against the stub's computer: F5 by a click, D6 by the computer.
    void PlayOpeningAgainstComputer() {
        // Walks through both kinds of turn and checks the waits between them. A failed ASSERT
        // leaves just this helper and not the calling test, so a caller may report further
        // failures after the first one. On success the game stands at two moves with the human to
        // play and the candidate values already in.
        driver->SelectPlayers(0, 1);
        // The answer is queued before the click because the question whether to start the game is
        // asked inside OnBoardClick itself.
        frame.answers.push_back(BoxAnswer::Yes);
        driver->OnBoardClick(F5);
        ASSERT_EQ(engine.requests.size(), 1u);
        engine.Answer(kStartCandidates);
        Pump();
        ASSERT_EQ(driver->MovesPlayed(), 1);
        Advance(kCommentWaitMs); // the computer's comment on F5
        ASSERT_EQ(engine.requests.size(), 1u);
        // The id of a candidate search is the base plus the number of moves played: the base
        // itself at the start position, base + 1 after F5. Tests use it to tell which turn a
        // request belongs to.
        EXPECT_EQ(engine.requests.front().id, kCandidateRequestBase + 1);
        engine.Answer(kAfterF5);
        Pump();
        ASSERT_EQ(driver->GetPlayState(), PLAY_COMPUTER);
        EXPECT_TRUE(frame.busyCursor) << "the wait cursor while the computer thinks";
        ASSERT_EQ(engine.requests.size(), 1u);
        // The computer's move of a game goes as the game's kind, with the game's
        // move variations.
        EXPECT_EQ(engine.requests.front().kind, SEARCH_PLAY_MOVE);
        engine.Answer({{D6, 0}});
        Pump();
        EXPECT_EQ(driver->MovesPlayed(), 1) << "held for the player's minimum display time";
        // The fake clock stood still between the request for the move and its answer, so the whole
        // 500 ms of forcedWait are still to pass.
        Advance(500);
        ASSERT_EQ(driver->MovesPlayed(), 2);
        engine.Answer({{C4, 0}, {E6, 0}, {F4, 0}, {F6, 0}});
        Pump();
        ASSERT_EQ(driver->GetPlayState(), PLAY_HUMAN);
        EXPECT_FALSE(frame.busyCursor) << "the normal cursor at the human's turn";
    }

    // As the board window reports it: a click reaches the driver only while the
    // board takes input.
    void Click(int square) {
        // The input flag is tested here because the fake board does not filter clicks. Tests that
        // call OnBoardClick directly skip this gate, so use Click when it matters whether the
        // board takes input at that moment.
        if (board.input) driver->OnBoardClick(square);
        Pump();
    }
    // The first legal square of the side to move, -1 none.
    int FirstLegalSquare() const {
        // The side to move is 0 once the game is over. No square is tried then and the result is
        // -1, the same as for a side without a move.
        const int side = driver->Game().GetSideToMove();
        for (int sq = 0; sq < 64; ++sq)
            if (side != 0 && driver->Game().board.IsLegalMove(sq, side)) return sq;
        return -1;
    }
    // Answers the oldest request with every legal move of its position (searched
    // to depth, so a shallow one makes the user's hints deepen).
    void AnswerWithLegalMoves(int depth = 8) {
        ASSERT_FALSE(engine.requests.empty());
        // A copy and not a reference, since the next line removes the element and the request is
        // still needed to build the answer.
        const EngineRequest r = engine.requests.front();
        engine.requests.pop_front();
        SearchResult res{};
        StubEngine::AnswerLegalMoves(r, res);
        // Both fields carry the depth. A value below the hint depth makes the driver ask for the
        // next, deeper step, while the default of 8 ends the search under the options of the tests
        // that rely on it. The result goes straight into the mailbox, so no list of moves has to
        // be written by hand for positions a table row reaches.
        res.code = res.depthDone = depth;
        engine.mailbox->Put(res);
        Pump();
    }
    // Human black against the computer: the user's F5, the computer's answer D6
    // held for its least thinking time (Advance(500) shows it).
    void ComputerAboutToShowD6() {
        // The game is running before F5 is clicked, so no question has to be answered here. The
        // helper stops with D6 found but not shown, which lets a caller set up a sound, speech or
        // animation that begins exactly with the showing of D6.
        driver->SelectPlayers(0, 1);
        driver->StartGame();
        engine.Answer(kStartCandidates);
        Pump();
        driver->OnBoardClick(F5);
        Advance(kCommentWaitMs);
        engine.Answer(kAfterF5);
        Pump();
        ASSERT_EQ(driver->GetPlayState(), PLAY_COMPUTER);
        engine.Answer({{D6, 0}});
        Pump();
        ASSERT_EQ(driver->MovesPlayed(), 1);
    }

    // Declared first, so the fake clock is in place before the other members are built and is
    // still there when they are destroyed.
    ClockScope fake;
    OptionRecord options{};
    CPlayerHuman human;
    CPlayerComp computer;
    CPlayer neutral;
    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    StubEngine engine;
    // Declared last and created in the constructor's body, when all it is given already exists.
    // Members are destroyed in reverse order, so it would go first even without the explicit reset
    // in the destructor.
    std::unique_ptr<GameDriver> driver;
};

TEST_F(DriverTest, ClickWhileStoppedAsksThenThePlayAndTheComputerAnswerFollow) {
    PlayOpeningAgainstComputer();
    ASSERT_EQ(frame.questions.size(), 1u);
    EXPECT_EQ(frame.questions[0], u"指定着手で対局を開始しますか？");
    EXPECT_EQ(board.cells[F5], COLOR_BLACK);
    EXPECT_EQ(board.cells[D6], COLOR_WHITE);
    EXPECT_TRUE(board.input);
    EXPECT_EQ(frame.Count(GameEvent::GameStart), 1);
    EXPECT_EQ(frame.Count(GameEvent::MovePlayed), 2);
}

// A square clicked while no game runs starts the game and is its first move: it
// waits with the turn for the start's sound and speech however long they last,
// and is played as soon as the turn begins (a user who sees no disc for a while
// is not to think the click lost and click again).
TEST_F(DriverTest, TheSquareThatStartedTheGameIsPlayedOnceTheStartsWaitEnds) {
    // The two actions are kept apart so that the checks on the waiting game can run between them.
    // enterWait runs before the click, as the start's sound and speech begin inside it, and
    // endWait ends the hold.
    struct Row {
        const char* name;
        std::function<void()> enterWait;
        std::function<void()> endWait;
    };
    const Row rows[] = {
        {"speech", [&] { frame.speaking = true; },
         [&] {
             frame.speaking = false;
             Advance(1);
         }},
        {"sound",
         [&] {
             // The pair after the event says how the game is held. With true it waits until
             // EndSounds reports the end of the sound, and with false it waits the given number of
             // milliseconds. {true, 0} thus has no time limit, while {false, 300} ends by the
             // clock alone.
             frame.waits = {{GameEvent::GameStart, {true, 0}}};
         },
         [&] {
             frame.EndSounds();
             Pump();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The old driver is destroyed before its successor is built. A plain assignment would
        // construct the new one first, and for a moment two drivers would work on the same board,
        // frame and engine.
        driver.reset();
        engine.requests.clear();
        frame.waits.clear();
        driver = std::make_unique<GameDriver>(board, panel, frame, engine, options);
        driver->SetPlayers({&human, &computer, &neutral});
        driver->SelectPlayers(0, 1);
        row.enterWait();
        frame.answers.push_back(BoxAnswer::Yes);
        driver->OnBoardClick(D3);
        ASSERT_NE(driver->GetPlayState(), PLAY_STOPPED);
        // Far longer than the other waits in play, which shows that the turn is held by the sound
        // or speech and not by a timer that happens to be slow.
        Advance(10000);
        EXPECT_EQ(driver->MovesPlayed(), 0) << "the first turn waits for the start";
        EXPECT_EQ(board.squareMark, D3) << "the waiting square stays marked on the started game's board";
        row.endWait();
        EXPECT_EQ(board.squareMark, D3) << "and on the board of the first turn";
        // The end of the wait begins the first turn, but the turn still needs its candidate
        // values. The kept square is played when they arrive, and its mark goes from D3 to -1 in
        // the same step.
        engine.Answer(kStartCandidates);
        Pump();
        ASSERT_EQ(driver->MovesPlayed(), 1);
        EXPECT_EQ(board.cells[D3], COLOR_BLACK);
        EXPECT_EQ(board.squareMark, -1);
        // The state is not yet PLAY_COMPUTER, since the pause before the computer's comment and
        // its candidate search come first. PLAY_RUNNING covers these stretches in which nobody can
        // move yet.
        EXPECT_EQ(driver->GetPlayState(), PLAY_RUNNING) << "the computer's turn follows";
    }
}

TEST_F(DriverTest, TheComputerGreetsCommentsAndWaitsForItsBalloon) {
    // Every category is emptied and two are filled again, so a comment that appears can come from
    // these alone. Category 0 is spoken when the game starts, category 8 when the computer makes a
    // move that follows no registered opening.
    for (auto& list : computer.phrases[computer.level]) list.clear();
    computer.phrases[computer.level][0] = {u"よろしく"};
    computer.phrases[computer.level][8] = {u"互角ですね"};
    board.balloons = true;
    driver->SelectPlayers(1, 0);
    driver->StartGame();
    ASSERT_EQ(board.comments.size(), 1u);
    EXPECT_EQ(board.comments[0], std::make_pair(COLOR_BLACK, std::u16string(u"よろしく")));
    engine.Answer(kStartCandidates);
    Pump();
    // The computer is black here. The first answer brought the candidate values of its turn, and
    // this one is the move itself, which shows after the 500 ms of forcedWait.
    engine.Answer({{F5, 0}});
    Pump();
    Advance(500);
    EXPECT_EQ(driver->MovesPlayed(), 1) << "the first move of a game is not commented";
    engine.Answer(kAfterF5);
    Pump();
    driver->OnBoardClick(D6);
    Advance(kCommentWaitMs);
    engine.Answer({{C3, 0}, {C4, 0}});
    Pump();
    engine.Answer({{C3, 0}});
    Pump();
    Advance(500);
    ASSERT_EQ(board.comments.back(), std::make_pair(COLOR_BLACK, std::u16string(u"互角ですね")));
    EXPECT_EQ(driver->MovesPlayed(), 2) << "the move waits for the balloon";
    // Each balloon is given a close value, which the board hands back when the balloon closes. The
    // driver goes on only for the value it is waiting for, so a late close of some other balloon
    // cannot release a held move.
    driver->OnCommentClosed(3);
    EXPECT_EQ(driver->MovesPlayed(), 2) << "a balloon of another purpose continues nothing";
    // The last value handed to the board belongs to the balloon on the computer's move, so its
    // return plays the third move. The first value belongs to the greeting and is 0, for which
    // nothing waits.
    driver->OnCommentClosed(board.closeValues.back());
    EXPECT_EQ(driver->MovesPlayed(), 3);
    EXPECT_EQ(board.closeValues.front(), 0) << "the greeting holds nothing";
}

TEST_F(DriverTest, TheCommentOnTheHumansMoveComesAMomentAfterIt) {
    for (auto& list : computer.phrases[computer.level]) list.clear();
    // The loop starts at 1 and leaves the greeting's category empty. Otherwise the greeting would
    // be comments[0], and the checks below would look at the wrong text. The other categories
    // share one phrase, so it does not matter which of them the move falls into.
    for (int category = 1; category < kPhraseCategories; ++category)
        computer.phrases[computer.level][category] = {u"なるほど"};
    board.balloons = true;
    driver->SelectPlayers(0, 1);
    frame.answers.push_back(BoxAnswer::Yes);
    driver->OnBoardClick(F5);
    engine.Answer(kStartCandidates);
    Pump();
    ASSERT_EQ(driver->MovesPlayed(), 1);
    EXPECT_TRUE(board.comments.empty());
    EXPECT_TRUE(engine.requests.empty());
    // One millisecond short of the wait, then one more, which pins the boundary: nothing at 99 ms,
    // the comment at 100 ms. Until then no search for the computer's turn is asked for either, and
    // afterwards the balloon holds it back further.
    Advance(kCommentWaitMs - 1);
    EXPECT_TRUE(board.comments.empty()) << "the comment waits a moment";
    Advance(1);
    ASSERT_EQ(board.comments.size(), 1u);
    EXPECT_EQ(board.comments[0], std::make_pair(COLOR_WHITE, std::u16string(u"なるほど")));
    EXPECT_TRUE(engine.requests.empty()) << "the turn waits for the balloon";
    driver->OnCommentClosed(board.closeValues.back());
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.requests.front().id, kCandidateRequestBase + 1);
}

// With the players' comments off the computer says nothing on the human's move:
// no phrase is shown or sent, and its turn goes on at once.
TEST_F(DriverTest, WithCommentsOffTheHumansMoveIsNotCommented) {
    for (auto& list : computer.phrases[computer.level]) list.clear();
    for (int category = 1; category < kPhraseCategories; ++category)
        computer.phrases[computer.level][category] = {u"なるほど"};
    // Switch 10 turns the players' comments on or off. With 0 the pause before the comment goes
    // too: the candidate search of the computer's turn is already waiting right after the move,
    // without a step of the clock.
    options.visualSwitches[10] = 0;
    driver->SelectPlayers(0, 1);
    frame.answers.push_back(BoxAnswer::Yes);
    driver->OnBoardClick(F5);
    engine.Answer(kStartCandidates);
    Pump();
    ASSERT_EQ(driver->MovesPlayed(), 1);
    ASSERT_EQ(engine.requests.size(), 1u) << "no wait for a comment";
    EXPECT_EQ(engine.requests.front().id, kCandidateRequestBase + 1);
    Advance(kCommentWaitMs);
    EXPECT_TRUE(board.comments.empty());
}

// A refused question must leave no trace: no search is asked for, and the state stays
// PLAY_STOPPED, so a later click can ask again.
TEST_F(DriverTest, ClickAnsweredNoStartsNothing) {
    frame.answers.push_back(BoxAnswer::No);
    driver->OnBoardClick(F5);
    EXPECT_EQ(driver->GetPlayState(), PLAY_STOPPED);
    EXPECT_TRUE(engine.requests.empty());
}

TEST_F(DriverTest, IllegalClickOnlyHidesTheMark) {
    PlayOpeningAgainstComputer();
    // Square 0 is A1, which black cannot play after two moves. The click changes neither the move
    // count nor the record, and the last mark sent to the board is -1, which stands for no mark.
    driver->OnBoardClick(0);
    EXPECT_EQ(driver->MovesPlayed(), 2);
    EXPECT_EQ(board.marks.back(), -1);
}

TEST_F(DriverTest, TakeBackReturnsToTheHumansLastTurnAndTheGameGoesOn) {
    PlayOpeningAgainstComputer();
    // The human is to move after two moves, so a single take-back removes the computer's D6 and
    // the human's own F5 and lands on the start position. Stopping after D6 alone would give the
    // turn to the computer, which would simply move again.
    driver->TakeBack();
    EXPECT_EQ(driver->MovesPlayed(), 0);
    EXPECT_EQ(board.cells[F5], 0);
    ASSERT_EQ(engine.requests.size(), 1u);
    // The base without an addition: the turn of move 0 is prepared anew with its own search and
    // not from the values it had before.
    EXPECT_EQ(engine.requests.front().id, kCandidateRequestBase);
    engine.Answer(kStartCandidates);
    Pump();
    EXPECT_EQ(driver->GetPlayState(), PLAY_HUMAN);
    driver->OnBoardClick(C4);
    EXPECT_EQ(driver->MovesPlayed(), 1);
    EXPECT_EQ(driver->Game().GetRecordedMoveCount(), 1) << "a new move drops the taken-back line";
}

TEST_F(DriverTest, HumanHintSearchDeepensUntilTheHintDepth) {
    options.hintDepth = 0x0A02; // 10 for a human's hints, 2 otherwise
    options.infoShown = 0x101;  // the automatic marks of the move scores
    driver->SelectPlayers(0, 0);
    board.hintCalls = 0;
    frame.answers.push_back(BoxAnswer::Yes);
    driver->OnBoardClick(F5);
    // Answering the first turn also plays the F5 that started the game, so the human of the first
    // turn gets no deeper hint. The request left over afterwards belongs to white's turn, which is
    // the one examined here.
    engine.Answer(kStartCandidates);
    Pump();
    ASSERT_EQ(engine.requests.size(), 1u);
    // The staged search begins at depth 8 and goes on until the high byte of hintDepth, here 10,
    // is reached. An answer of depth 8 leads to a request for 10, and an answer of depth 10 ends
    // the job, so ViewJob returns 0.
    EXPECT_EQ(engine.requests.front().settings[ES_MIDGAME_DEPTH], 8);
    engine.Answer(kAfterF5, 8);
    Pump();
    ASSERT_EQ(engine.requests.size(), 1u) << "depth 8 is below the hint depth 10";
    EXPECT_EQ(engine.requests.front().settings[ES_MIDGAME_DEPTH], 10);
    EXPECT_EQ(frame.status, u"ヒント評価中 (10手読み)");
    EXPECT_EQ(driver->GetPlayState(), PLAY_HUMAN) << "the human may move while the hint deepens";
    EXPECT_FALSE(frame.busyCursor) << "with the normal cursor: the panel's list takes a double click";
    EXPECT_GT(board.hintCalls, 0);
    engine.Answer(kAfterF5, 10);
    Pump();
    EXPECT_TRUE(engine.requests.empty());
    EXPECT_EQ(driver->ViewJob(), 0);
    driver->OnBoardClick(D6);
    EXPECT_EQ(driver->MovesPlayed(), 2);
}

// Going to a move drops the hint search's pending status: the status line of the
// shown position is the opening and the expected result again.
TEST_F(DriverTest, GoingToAMoveDropsThePendingHintStatus) {
    options.hintDepth = 0x0A02;
    options.infoShown = 0x101;
    driver->SelectPlayers(0, 0);
    frame.answers.push_back(BoxAnswer::Yes);
    driver->OnBoardClick(F5);
    engine.Answer(kStartCandidates);
    Pump();
    engine.Answer(kAfterF5, 8);
    Pump();
    ASSERT_EQ(driver->FormatGameStatus(), u"ヒント評価中 (10手読み)");
    // Going back to move 0 also abandons the position whose hint was deepening. Both checks read
    // the text through FormatGameStatus, so they compare what the status line is built from before
    // and after the jump.
    driver->ShowMove(0);
    EXPECT_EQ(driver->FormatGameStatus().find(u"ヒント評価中"), std::u16string::npos);
}

// A move analysis stopped on the user's turn gives the turn back at once; the
// turn's hint search, still deepening when the stop message's time is over, holds
// no busy mode, so the board and the menus come back with the message's end.
TEST_F(DriverTest, AMoveAnalysisStoppedOnTheUsersTurnLeavesBusyModeWhileTheHintDeepens) {
    options.hintDepth = 0x0A02; // 10 for a human's hints, 2 otherwise
    options.noticeMs = 1500;
    StartHumanAgainstHuman();
    ASSERT_EQ(driver->GetPlayState(), PLAY_HUMAN);
    // F5 is played and the next turn's hint reaches its depth; the user then asks
    // for the analysis.
    engine.Answer(kStartCandidates, 10);
    Pump();
    driver->OnBoardClick(F5);
    Pump();
    // The answers go on until the hint search asks for nothing more. The limit of 4 keeps a driver
    // that asks without end from hanging the test, and the assertions after the loop report that
    // case.
    for (int i = 0; i < 4 && !engine.requests.empty(); ++i) {
        engine.Answer(kAfterF5, 10);
        Pump();
    }
    ASSERT_EQ(driver->MovesPlayed(), 1);
    ASSERT_EQ(driver->GetPlayState(), PLAY_HUMAN);
    ASSERT_EQ(driver->ViewJob(), 0);
    // Emptied so that the requests looked at after the stop belong to the analysis or to the
    // restored turn and not to earlier searches.
    engine.requests.clear();
    ASSERT_TRUE(driver->StartMoveAnalysis(8, 20, u"着手分析"));
    ASSERT_TRUE(frame.busy);
    driver->StopJob();
    Pump();
    // The turn's first values come back while the message stands; the hint deepens.
    ASSERT_FALSE(engine.requests.empty());
    engine.Answer(kAfterF5, 8);
    Pump();
    // Job ids from the candidate base upwards are candidate searches of a turn. Busy mode must not
    // be judged by such a job: frame.busy is true here because of the stop message alone, and it
    // clears when the 1500 ms of noticeMs are over although the same kind of job still runs.
    ASSERT_GE(driver->ViewJob(), kCandidateRequestBase) << "the turn's hint search runs again";
    EXPECT_TRUE(frame.busy) << "while the message stands";
    Advance(1500);
    ASSERT_GE(driver->ViewJob(), kCandidateRequestBase) << "the hint still deepens";
    EXPECT_FALSE(frame.busy);
}

// A press on the board stops the automatic marks of the turn: no blinking goes on
// and the hint marks are not laid over what the user asked the board for.
TEST_F(DriverTest, ABoardPressStopsTheAutomaticMarksOfTheTurn) {
    struct Case {
        const char* name;
        bool press;
        bool marksLeftShown;
    };
    options.showCandidates = 1;
    options.infoShown = 0x101; // the move scores once the blinking is over
    // The untouched case is the control. It shows that ten ticks are enough for the blinking to
    // finish and the score marks to appear, so their absence in the pressed case comes from the
    // press and not from too short a wait.
    for (const Case c : {Case{"untouched", false, true}, Case{"pressed", true, false}}) {
        driver->NewGame();
        StartHumanAgainstHuman();
        frame.answers.clear();
        driver->OnBoardClick(F5);
        engine.Answer(kAfterF5);
        Pump();
        ASSERT_EQ(driver->GetPlayState(), PLAY_HUMAN) << c.name;
        // Reset after the turn has begun, so the counter and flag hold only what the ticks below
        // cause.
        board.hintCalls = 0;
        board.hintShown = false;
        if (c.press) driver->HideMarksForUser();
        EXPECT_EQ(driver->MarksHiddenForUser(), c.press) << c.name;
        // Ten separate steps of 500 ms, because the blinking advances by a timer and is to run
        // through its full course and into the display of the scores.
        for (int tick = 0; tick < 10; ++tick) Advance(500);
        EXPECT_EQ(board.hintCalls > 0, !c.press) << c.name;
        EXPECT_EQ(board.hintShown, c.marksLeftShown) << c.name;
        driver->StopGame();
        Pump();
    }
}

// A press made while the turn still waits for speech to end hides nothing of the
// turn: its marks come with the search that opens it.
TEST_F(DriverTest, APressWhileTheTurnWaitsForSpeechLeavesTheTurnsMarksShown) {
    options.showCandidates = 1;
    options.infoShown = 0x101;
    driver->NewGame();
    StartHumanAgainstHuman();
    frame.answers.clear();
    frame.speaking = true;
    driver->OnBoardClick(F5);
    Pump();
    ASSERT_TRUE(engine.requests.empty()) << "the turn waits while speech goes on";
    // The press does set the flag, even though the turn has no marks to hide yet. The flag is
    // cleared when the turn's search is asked for, so it has an effect only within a turn that has
    // already begun.
    driver->HideMarksForUser();
    ASSERT_TRUE(driver->MarksHiddenForUser());
    frame.speaking = false;
    Advance(1);
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_FALSE(driver->MarksHiddenForUser());
    board.hintCalls = 0;
    board.hintShown = false;
    engine.Answer(kAfterF5);
    Pump();
    for (int tick = 0; tick < 10; ++tick) Advance(500);
    EXPECT_GT(board.hintCalls, 0);
    EXPECT_TRUE(board.hintShown);
    driver->StopGame();
    Pump();
}

TEST_F(DriverTest, TheCandidatesBlinkAsOftenAsTheOptionSays) {
    options.showCandidates = 1;
    for (const int count : {1, 3}) {
        SCOPED_TRACE(count);
        // This option sets the number of blinks: 1 gives one appearance of the marks and 3 gives
        // three.
        options.candidateSeconds = count;
        driver->NewGame();
        StartHumanAgainstHuman();
        frame.answers.clear();
        driver->OnBoardClick(F5);
        engine.Answer(kAfterF5);
        Pump();
        ASSERT_EQ(driver->GetPlayState(), PLAY_HUMAN);
        int shown = 0;
        bool wasShown = false;
        for (int tick = 0; tick < 12; ++tick) {
            // Counts changes from hidden to shown, looked at once per 500 ms. Samples of on, off,
            // on, off, on, off give 3, while marks that simply stay on count once, so a steady
            // display cannot pass for blinking.
            if (board.hintShown && !wasShown) ++shown;
            wasShown = board.hintShown;
            Advance(500);
        }
        EXPECT_EQ(shown, count);
        driver->StopGame();
        Pump();
    }
}

TEST_F(DriverTest, EachTurnListsItsMovesAtOnceAndWaitsForTheSpeech) {
    // The answer to searches the driver runs at once and waits for. These are logged in
    // nowRequests, apart from the queued requests that a test answers itself.
    engine.nowAnswer = {{D6, 100}, {F4, 0}, {F6, -100}};
    driver->SelectPlayers(0, 0);
    driver->StartGame();
    engine.Answer(kStartCandidates);
    Pump();
    frame.speaking = true;
    // The start position had its own quick search, which must not be counted with that of the
    // position after F5.
    engine.nowRequests.clear();
    driver->OnBoardClick(F5);
    Pump();
    ASSERT_EQ(engine.nowRequests.size(), 1u) << "a quick look at the new position";
    EXPECT_EQ(engine.nowRequests[0].kind, SEARCH_MOVE_VALUES);
    // Depth 1 keeps the quick look short. Its three values fill the panel's list at once, while
    // the real search of the turn stays back until the speech has ended.
    EXPECT_EQ(engine.nowRequests[0].settings[ES_MIDGAME_DEPTH], 1);
    EXPECT_EQ(panel.candidates, 3) << "the list shows the moves before the turn's search";
    Advance(50);
    EXPECT_TRUE(engine.requests.empty()) << "the turn waits while speech goes on";
    frame.speaking = false;
    Advance(1);
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.requests.front().id, kCandidateRequestBase + 1);
}

// The game waits before the user's turn: for the start's sound, pause and
// speech, for the search that opens the turn, and after the opponent's disc has
// appeared for its flips, its sound, its speech and a pass's sound. A click on a
// legal square made meanwhile is kept and played as soon as the user's turn
// begins, however the game waited.
TEST_F(DriverTest, AClickDuringAWaitBeforeTheUsersTurnIsPlayedWhenTheTurnBegins) {
    // Names one kind of wait, the action that brings the game into it and the action that ends it.
    // enterWait has to leave the game in PLAY_RUNNING with the user to move next, since the loop
    // below looks up a legal square and clicks it right away.
    struct Row {
        const char* name;
        std::function<void()> enterWait;
        std::function<void()> endWait;
        int answerDepth; // of the search that opens the user's turn
    };
    const Row rows[] = {
        {"the start's sound",
         [&] {
             frame.waits = {{GameEvent::GameStart, {true, 0}}};
             driver->SelectPlayers(0, 1);
             driver->StartGame();
             Pump();
         },
         [&] {
             frame.EndSounds();
             Pump();
         },
         8},
        {"the start's pause",
         [&] {
             frame.waits = {{GameEvent::GameStart, {false, 300}}};
             driver->SelectPlayers(0, 1);
             driver->StartGame();
             Pump();
         },
         [&] { Advance(300); }, 8},
        {"the start's speech",
         [&] {
             frame.speaking = true;
             driver->SelectPlayers(0, 1);
             driver->StartGame();
             Pump();
         },
         [&] {
             frame.speaking = false;
             Advance(1);
         },
         8},
        {"the search that opens the turn",
         [&] {
             driver->SelectPlayers(0, 1);
             driver->StartGame();
             Pump();
         },
         [] {}, 8},
        {"the first step of the user's hint search",
         [&] {
             driver->SelectPlayers(0, 1);
             driver->StartGame();
             Pump();
         },
         [] {}, 2},
        {"the flips of the computer's move",
         [&] {
             ComputerAboutToShowD6();
             // The animation is switched on only now, so that the moves leading up to D6 are shown
             // at once. With a blink interval of 0 the mark does not blink first, and the four
             // frames of 25 ms are the whole wait that the second action steps through.
             options.visualSwitches[9] = 1;
             options.blinkInterval = 0;
             options.flipInterval = 25;
             board.framesLeft = 4;
             Advance(500);
             ASSERT_FALSE(board.animated.empty());
         },
         [&] {
             for (int frameStep = 0; frameStep < 4; ++frameStep) Advance(25);
         },
         8},
        {"the sound of the computer's move",
         [&] {
             ComputerAboutToShowD6();
             frame.waits = {{GameEvent::MovePlayed, {true, 0}}};
             Advance(500);
         },
         [&] {
             frame.EndSounds();
             Pump();
         },
         8},
        {"the computer's move spoken",
         [&] {
             ComputerAboutToShowD6();
             frame.speaking = true;
             Advance(500);
         },
         [&] {
             frame.speaking = false;
             Advance(1);
         },
         8},
        {"the sound of the computer's pass",
         [&] {
             // Black's C1 leaves white without a move; black's C8 ends the game.
             BoardCells cells{};
             // Black's C1 turns B1 over and leaves B8 as white's one disc. White then has no line
             // that encloses a black disc and must pass. Black can answer with C8, which turns B8
             // and leaves no white disc, so the kept click has one legal square to fall on.
             cells[A1] = cells[A8] = COLOR_BLACK;
             cells[B1] = cells[B8] = COLOR_WHITE;
             driver->SelectPlayers(0, 1);
             driver->SetupGame(&cells, COLOR_BLACK);
             driver->StartGame();
             AnswerWithLegalMoves();
             frame.waits = {{GameEvent::Pass, {true, 0}}};
             driver->OnBoardClick(C1);
             ASSERT_EQ(frame.Count(GameEvent::Pass), 1);
         },
         [&] {
             frame.EndSounds();
             Pump();
         },
         8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a stopped, empty game. The pending requests, sound waits and
        // recorded sound ends are cleared too, and the animation switch is put back after the row
        // that turns it on.
        driver->StopGame();
        driver->NewGame();
        engine.requests.clear();
        frame.waits.clear();
        frame.soundEnds.clear();
        options.visualSwitches[9] = 0;
        row.enterWait();
        ASSERT_EQ(driver->GetPlayState(), PLAY_RUNNING) << "the game waits";
        const int moves = driver->MovesPlayed();
        const int square = FirstLegalSquare();
        ASSERT_GE(square, 0);
        // Goes through the board's input flag on purpose: if the board did not take input during
        // the wait, the click would be lost and the check after the turn begins would fail.
        Click(square);
        EXPECT_EQ(driver->MovesPlayed(), moves) << "not before the turn";
        row.endWait();
        // The answer brings the values of the user's turn, and the kept click is played with them.
        // In the rows whose second action is empty the search itself is the wait. With depth 2 the
        // hint would go on deepening, and the click must not wait for that.
        AnswerWithLegalMoves(row.answerDepth);
        EXPECT_EQ(driver->MovesPlayed(), moves + 1) << "the click is the turn's move";
        // The check above does not leave the test when it fails, so this guard keeps a missing
        // move from being looked up. Masking with 0x7F drops the top bit of the history byte and
        // leaves the square.
        if (driver->MovesPlayed() > moves) {
            EXPECT_EQ(driver->Game().GetHistory()[static_cast<size_t>(moves)] & 0x7F, square);
        }
    }
}

// A click kept for the user's turn belongs to that turn of that game with those
// sides: a resignation, a stop, a take-back or a change of sides before the turn
// begins drops it, and no later turn plays it. The click is on C4, which is a
// move again in every turn that follows.
TEST_F(DriverTest, AClickKeptForATurnThatDoesNotComeIsNeverPlayed) {
    // movesAfter is 2 where the position is kept and 0 where the game restarts or is taken back. A
    // kept click that wrongly survived would be played at the start of the next turn and raise the
    // count by one.
    struct Row {
        const char* name;
        bool twoHumans; // else the user black against the computer
        std::function<void()> act;
        int movesAfter; // the moves of the game once the next turn has begun
        PlayState stateAfter;
    };
    const Row rows[] = {
        {"resigned, the next game begins", false,
         [&] {
             frame.answers = {BoxAnswer::Yes};
             driver->Resign();
             Pump();
         },
         0, PLAY_HUMAN},
        {"resigned, the game held and started again", false,
         [&] {
             // No to the question about the next game leaves the resigned game on the board,
             // stopped at two moves. Starting again continues from that position, where C4 is
             // legal, so this row would show a click that outlived the resignation.
             frame.answers = {BoxAnswer::No};
             driver->Resign();
             Pump();
             ASSERT_EQ(driver->GetPlayState(), PLAY_STOPPED);
             driver->StartGame();
             Pump();
         },
         2, PLAY_HUMAN},
        {"stopped and resumed", false,
         [&] {
             driver->StopGame();
             driver->StartGame();
             Pump();
         },
         2, PLAY_HUMAN},
        {"taken back", false, [&] { driver->TakeBack(); }, 0, PLAY_HUMAN},
        {"the sides changed, the computer moves next", false, [&] { driver->ChangeTurn(); }, 2, PLAY_COMPUTER},
        {"the sides of two users changed", true, [&] { driver->ChangeTurn(); }, 2, PLAY_HUMAN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        driver->StopGame();
        driver->NewGame();
        engine.requests.clear();
        frame.waits.clear();
        frame.soundEnds.clear();
        // Both branches end in the same place: F5 and D6 played, black to move, and the game held
        // by the sound of D6. In the first branch a second human played D6, in the other the
        // computer did.
        if (row.twoHumans) {
            StartHumanAgainstHuman();
            driver->OnBoardClick(F5);
            AnswerWithLegalMoves();
            frame.waits = {{GameEvent::MovePlayed, {true, 0}}};
            driver->OnBoardClick(D6);
        } else {
            ComputerAboutToShowD6();
            frame.waits = {{GameEvent::MovePlayed, {true, 0}}};
            Advance(500);
        }
        ASSERT_EQ(driver->MovesPlayed(), 2);
        ASSERT_EQ(driver->GetPlayState(), PLAY_RUNNING);
        // Makes sure the click is one the driver would accept. C4 is legal for black here and at
        // the start position too, so none of the rows can pass merely because the square has
        // become illegal.
        ASSERT_TRUE(driver->Game().board.IsLegalMove(C4, COLOR_BLACK));
        Click(C4);
        row.act();
        // Ends the sound that held the game. For a row whose action already dropped the wait this
        // must do nothing harmful, and the kept click must not come back through it.
        frame.EndSounds();
        Pump();
        Advance(kCommentWaitMs); // a computer that now moves comments the last move first
        // The turn that begins now, if any, is answered.
        while (!engine.requests.empty() && engine.requests.front().kind == SEARCH_MOVE_VALUES) AnswerWithLegalMoves();
        EXPECT_EQ(driver->MovesPlayed(), row.movesAfter);
        EXPECT_EQ(driver->GetPlayState(), row.stateAfter);
        frame.waits.clear();
        // Undoes the exchange of sides made by the last rows and the choice of two humans. A row
        // that plays against the computer selects its players again itself.
        driver->SelectPlayers(0, 1);
    }
}

TEST_F(DriverTest, TheComputersSearchReadsOnNearTheEndAndByItsRemainingTime) {
    // The search options belong to the whole process and not to the fixture, so the record found
    // here is put back at the end for the tests that follow.
    const SearchOptions saved = GetSearchOptions();
    SearchOptions margin = saved;
    margin.deepSearchMargin = 6;
    SetSearchOptions(margin);
    const struct {
        const char* name;
        int depth;
        int timeControl;
        int expectedDepth;
    } rows[] = {{"far from the end", 20, 0, 20},
                {"the empties within the margin of the depth", 53, 0, 64},
                {"time control 0x1234 with many moves left reads by time", 20, 0x1234, 60},
                {"another time control keeps the level's depth", 20, 1, 20}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Changes the settings of the computer's current level in place, so the next search it
        // asks for carries this depth.
        computer.levelSettings[computer.level][ES_MIDGAME_DEPTH] = r.depth;
        options.limitComputerTime = r.timeControl;
        options.computerMinutes = 15;
        driver->NewGame();
        engine.requests.clear();
        driver->SelectPlayers(0, 1);
        frame.answers = {BoxAnswer::Yes};
        driver->OnBoardClick(F5);
        engine.Answer(kStartCandidates);
        Pump();
        Advance(kCommentWaitMs);
        engine.Answer(kAfterF5);
        Pump();
        ASSERT_EQ(driver->GetPlayState(), PLAY_COMPUTER);
        ASSERT_EQ(engine.requests.size(), 1u);
        EXPECT_EQ(engine.requests.front().settings[ES_MIDGAME_DEPTH], r.expectedDepth);
        driver->StopGame();
        Pump();
    }
    SetSearchOptions(saved);
}

// The computer's move is shown once the player's least display time since the
// start of its search has passed; when its search took that long already, the
// display is due at once and no later tick of the clock is waited for.
TEST_F(DriverTest, TheComputersMoveShowsWhenItsLeastDisplayTimeHasPassed) {
    // The last column is the least time minus the search time, and not below 0: 500 - 200 leaves
    // 300, while 300 - 300 and 300 - 800 leave nothing.
    const struct {
        const char* name;
        int leastMs;
        int searchMs;
        int stillToWaitMs;
    } rows[] = {{"no least time", 0, 0, 0},
                {"a search as long as the least time", 300, 300, 0},
                {"a longer search", 300, 800, 0},
                {"a shorter search", 500, 200, 300}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        computer.forcedWait = r.leastMs;
        driver->StopGame();
        driver->NewGame();
        engine.requests.clear();
        driver->SelectPlayers(1, 0);
        driver->StartGame();
        engine.Answer(kStartCandidates);
        Pump();
        ASSERT_EQ(driver->GetPlayState(), PLAY_COMPUTER);
        // Moving the clock between the request and the answer is what gives the stub's search a
        // duration. The least display time counts from the request, so this part is already used
        // up when the result comes.
        Advance(r.searchMs);
        engine.Answer({{F5, 0}});
        Pump();
        // A row with time left is checked one millisecond early and then on the boundary. The
        // other rows must have their move on the board after the Pump above, with no further step
        // of the clock.
        if (r.stillToWaitMs > 0) {
            Advance(r.stillToWaitMs - 1);
            EXPECT_EQ(driver->MovesPlayed(), 0) << "not before the least time";
            Advance(1);
        }
        EXPECT_EQ(driver->MovesPlayed(), 1);
    }
}

TEST_F(DriverTest, ComputerMoveBlinksFourTicksBeforeItIsPlayed) {
    options.visualSwitches[9] = 1;
    options.blinkInterval = 300;
    options.flipInterval = 25;
    board.framesLeft = 1;
    driver->SelectPlayers(1, 0);
    driver->StartGame();
    engine.Answer(kStartCandidates);
    Pump();
    engine.Answer({{F5, 0}});
    Pump();
    // After the least display time the square is marked for the first time. The list is cleared
    // just below, so the marks compared after the loop are those of the ticks alone: off, on, off.
    // The fourth tick plays the move instead of marking again.
    Advance(500);
    ASSERT_EQ(board.marks.back(), F5);
    board.marks.clear();
    for (int tick = 0; tick < 3; ++tick) Advance(300);
    EXPECT_EQ(board.marks, (std::vector<int>{-1, F5, -1}));
    EXPECT_EQ(driver->MovesPlayed(), 0);
    Advance(300);
    EXPECT_EQ(driver->MovesPlayed(), 1);
    // The fake board reports one remaining frame of 25 ms. The next turn is prepared only when the
    // animation has finished, so the new request appears after this step.
    Advance(25); // the animation's last frame
    EXPECT_EQ(engine.requests.size(), 1u) << "the next turn asks for candidate values";
}

// The board turns the flipped discs over step by step only when the animation
// timer will step them; otherwise they show their new colour at once.
TEST_F(DriverTest, PlayedMoveIsAnimatedOnlyWhenTheAnimationRuns) {
    struct Case {
        const char* name;
        int animation;
        int interval;
        bool animated;
    };
    // Animation needs both the switch and an interval above 0. With an interval of 0 no timer
    // would step the frames, and a board told to animate would stay in the middle of the flip. The
    // third case covers this.
    for (const Case& c : {Case{"animation on", 1, 25, true}, Case{"animation off", 0, 25, false},
                          Case{"no frame interval", 1, 0, false}}) {
        SCOPED_TRACE(c.name);
        options.visualSwitches[9] = c.animation;
        options.flipInterval = c.interval;
        options.blinkInterval = 0;
        driver->StopGame();
        driver->NewGame();
        StartHumanAgainstHuman();
        board.framesLeft = 1;
        driver->OnBoardClick(F5);
        ASSERT_EQ(driver->MovesPlayed(), 1);
        EXPECT_EQ(board.markSquare, F5);
        // The fake board keeps the square of a move it was asked to animate and -1 for one drawn
        // at once. The mark on the played square is set in both cases.
        EXPECT_EQ(board.lastSquare, c.animated ? F5 : -1) << "whether the move was shown animated";
        Advance(25);
    }
}

TEST_F(DriverTest, MoveNowPlaysTheBestCandidateWhileTheComputerThinks) {
    driver->SelectPlayers(1, 0);
    EXPECT_FALSE(driver->MoveNow()) << "nobody thinks before the game";
    driver->StartGame();
    // C4 has the highest of the four values, 300, and is neither first nor last in the list. A
    // choice by position would therefore pick another square.
    engine.Answer({{D3, -200}, {C4, 300}, {F5, 100}, {E6, 0}});
    Pump();
    ASSERT_EQ(driver->GetPlayState(), PLAY_COMPUTER);
    ASSERT_EQ(engine.requests.size(), 1u);
    const int aborts = engine.aborts;
    EXPECT_TRUE(driver->MoveNow());
    EXPECT_GT(engine.aborts, aborts) << "the search is given up";
    // No step of the clock lies between the command and this check: a move asked for at once skips
    // the 500 ms of forcedWait.
    EXPECT_EQ(driver->MovesPlayed(), 1);
    EXPECT_EQ(driver->Game().GetHistory()[0] & 0x7F, C4);
    EXPECT_FALSE(driver->MoveNow()) << "the human is to move now";
}

// A position and a move after which the mover moves again; searched with a
// seeded random playout.
bool FindPassPosition(BoardCells& cells, int& side, int& move) {
    // A fixed seed, and the plain remainder below instead of a library distribution, give the same
    // games on all platforms, since the output of mt19937 is laid down by the standard. The search
    // thus finds the same position in each run.
    std::mt19937 random(7);
    for (int game = 0; game < 2000; ++game) {
        CReversiEngine e;
        e.SetStartPosition();
        while (e.GetSideToMove() != 0) {
            std::vector<int> legal;
            const int s = e.GetSideToMove();
            for (int q = 0; q < 64; ++q)
                if (e.board.IsLegalMove(q, s)) legal.push_back(q);
            for (int q : legal) {
                // Each legal move is tried on a fresh engine holding a copy of the position, so
                // the playout itself is not disturbed. If the same side is to move again, the
                // opponent had to pass. A move that ends the game leaves side 0 and does not
                // count. On failure the three outputs keep their former values.
                CReversiEngine probe;
                BoardCells c;
                e.GetCells(c);
                probe.SetPosition(c, s);
                probe.PlayMove(q, s);
                if (probe.GetSideToMove() == s) {
                    cells = c, side = s, move = q;
                    return true;
                }
            }
            e.PlayMove(legal[random() % legal.size()], s);
        }
    }
    return false;
}

TEST_F(DriverTest, APassShowsItsMessageAndTheSameSideMovesAgain) {
    BoardCells cells;
    int side = 0, move = 0;
    ASSERT_TRUE(FindPassPosition(cells, side, move));
    driver->SelectPlayers(0, 0);
    driver->SetupGame(&cells, side);
    driver->StartGame();
    engine.Answer({{move, 0}});
    Pump();
    ASSERT_EQ(driver->GetPlayState(), PLAY_HUMAN);
    driver->OnBoardClick(move);
    EXPECT_EQ(frame.Count(GameEvent::Pass), 1);
    // The side to move plays and the opponent passes, so the name is that of the other colour: 先手
    // is black and 後手 is white.
    const std::u16string passer = side == COLOR_BLACK ? u"後手" : u"先手";
    EXPECT_EQ(board.messages.back(), passer + u"はパスです");
    EXPECT_EQ(driver->SideToMove(), side);
}

TEST_F(DriverTest, TheLastMoveEndsTheGameWithItsResultText) {
    StartOneMoveFromTheEnd();
    // Answers the question about the next game that the final move brings up. With No the finished
    // position stays on the board, so its result can still be read below.
    frame.answers.push_back(BoxAnswer::No);
    driver->OnBoardClick(2);
    EXPECT_EQ(driver->LastResultText(), u"先手64、後手0で、先手の64石勝ちです。");
    ASSERT_FALSE(frame.questions.empty());
    EXPECT_EQ(frame.questions.back(), u"先手64、後手0で、先手の64石勝ちです。\r\n\r\n次の対局を行いますか？");
    EXPECT_EQ(driver->Series().blackWins, 1);
    EXPECT_EQ(driver->GetPlayState(), PLAY_STOPPED);
    EXPECT_EQ(driver->FormatExpectedResult(), u"先手64石勝ち");
    EXPECT_EQ(frame.Count(GameEvent::GameEnded), 1);
}

TEST_F(DriverTest, TheBoardIsToldWhenPlayStartsAndStops) {
    // The status row's tooltip names the play as the board was last told it.
    StartHumanAgainstHuman();
    EXPECT_EQ(board.gameState, 1) << "a game started";
    driver->StopGame();
    EXPECT_EQ(board.gameState, 0) << "stopped";
    StartOneMoveFromTheEnd();
    EXPECT_EQ(board.gameState, 1) << "the next game started";
    frame.answers.push_back(BoxAnswer::No);
    driver->OnBoardClick(2);
    ASSERT_EQ(driver->GetPlayState(), PLAY_STOPPED);
    EXPECT_EQ(board.gameState, 0) << "the game ended and no other follows";
    EXPECT_EQ(driver->BoardGameState(), board.gameState);
}

TEST_F(DriverTest, TheOnlyLegalMoveOfAHumanIsPlayedWhenTheOptionIsOn) {
    options.autoSingleMove = 1;
    const BoardCells cells = OneMoveEnding();
    driver->SelectPlayers(0, 0);
    driver->SetupGame(&cells, COLOR_BLACK);
    driver->StartGame();
    // The hint search of the endgame runs through its solving steps first.
    for (int step = 0; step < 10 && !engine.requests.empty(); ++step) {
        engine.Answer({{2, 32000}}, 60);
        Pump();
    }
    EXPECT_EQ(driver->MovesPlayed(), 1);
    EXPECT_EQ(driver->Series().games, 1);
}

TEST_F(DriverTest, AForcedCloseOfTheEndQuestionIsAskedAgain) {
    const BoardCells cells = OneMoveEnding();
    driver->SelectPlayers(0, 0);
    driver->SetupGame(&cells, COLOR_BLACK);
    driver->StartGame();
    engine.Answer({{2, 32000}});
    Pump();
    // The first answer stands for a box that was closed by force and not by the user's choice. The
    // driver puts the same question again, uses up the second answer and then starts the next game
    // with no moves played.
    frame.answers = {BoxAnswer::AskAgain, BoxAnswer::Yes};
    driver->OnBoardClick(2);
    EXPECT_EQ(frame.questions.size(), 2u);
    EXPECT_NE(driver->GetPlayState(), PLAY_STOPPED) << "Yes starts the next game";
    EXPECT_EQ(driver->MovesPlayed(), 0);
}

TEST_F(DriverTest, TheEndQuestionIsAnInformationBoxThatEnterAnswersNo) {
    const BoardCells cells = OneMoveEnding();
    driver->SelectPlayers(0, 0);
    driver->SetupGame(&cells, COLOR_BLACK);
    driver->StartGame();
    engine.Answer({{2, 32000}});
    Pump();
    // No answer is queued, so the box returns its default. That default is No, which the stopped
    // state confirms: pressing Enter must not start a new game by accident.
    driver->OnBoardClick(2);
    ASSERT_EQ(frame.styles.size(), 1u);
    EXPECT_EQ(frame.styles[0].icon, BoxIcon::Information);
    EXPECT_TRUE(frame.styles[0].defaultNo);
    EXPECT_EQ(driver->GetPlayState(), PLAY_STOPPED) << "No finishes the game";
}

TEST_F(DriverTest, ATurnChangeHandsTheTurnUnderWayToTheOtherPlayer) {
    const struct {
        const char* name;
        bool computerSearching; // else the human's turn
        PlayState after;
    } rows[] = {{"the human's turn goes to the computer", false, PLAY_COMPUTER},
                {"the computer's search goes to the human", true, PLAY_HUMAN}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        driver->NewGame();
        engine.requests.clear();
        PlayOpeningAgainstComputer();
        // One more move by the human hands the turn to the computer, which is caught while its
        // search is running. In the other row the game already stands at the human's turn with its
        // values in.
        if (r.computerSearching) {
            driver->OnBoardClick(C4);
            Advance(kCommentWaitMs);
            engine.Answer({{C3, 0}, {C5, 0}});
            Pump();
            ASSERT_EQ(driver->GetPlayState(), PLAY_COMPUTER);
        }
        const int moves = driver->MovesPlayed();
        const int black = driver->SelectedIndex(COLOR_BLACK), white = driver->SelectedIndex(COLOR_WHITE);
        // The event counts run on over both rows, so the checks compare with the counts taken here
        // and not with fixed numbers.
        const int resumed = frame.Count(GameEvent::GameResumed), started = frame.Count(GameEvent::GameStart);
        board.messages.clear();
        const int aborts = engine.aborts;

        driver->ChangeTurn();
        Advance(kCommentWaitMs); // a computer that takes over comments the last move first
        EXPECT_EQ(driver->SelectedIndex(COLOR_BLACK), white);
        EXPECT_EQ(driver->SelectedIndex(COLOR_WHITE), black);
        EXPECT_GT(engine.aborts, aborts) << "the turn's search is dropped";
        // The values of the turn are asked for again although the position is the same, because
        // the other kind of player now needs them with its own settings. For the computer the
        // search for its move follows once they are in.
        ASSERT_EQ(engine.requests.size(), 1u) << "the turn is prepared again";
        EXPECT_EQ(engine.requests.front().kind, SEARCH_MOVE_VALUES);
        engine.Answer({{C3, 0}, {C5, 0}, {E3, 0}});
        Pump();
        EXPECT_EQ(driver->GetPlayState(), r.after);
        if (r.after == PLAY_COMPUTER) {
            ASSERT_EQ(engine.requests.size(), 1u);
            EXPECT_EQ(engine.requests.front().kind, SEARCH_PLAY_MOVE);
        }
        EXPECT_EQ(driver->MovesPlayed(), moves) << "the game goes on where it was";
        EXPECT_EQ(frame.Count(GameEvent::GameResumed), resumed) << "not restarted";
        EXPECT_EQ(frame.Count(GameEvent::GameStart), started);
        for (const std::u16string& m : board.messages) EXPECT_NE(m, u"対局を再開しました");
        driver->StopGame();
        driver->SelectPlayers(0, 1);
    }
}

TEST_F(DriverTest, ATurnChangeInAStoppedGameOnlyExchangesThePlayers) {
    driver->SelectPlayers(0, 1);
    // In a stopped game there is no turn to hand over, so the call exchanges the two indices from
    // 0 and 1 to 1 and 0 and does nothing else.
    driver->ChangeTurn();
    EXPECT_EQ(driver->SelectedIndex(COLOR_BLACK), 1);
    EXPECT_EQ(driver->SelectedIndex(COLOR_WHITE), 0);
    EXPECT_EQ(driver->GetPlayState(), PLAY_STOPPED);
    EXPECT_TRUE(engine.requests.empty()) << "no move is started";
}

TEST_F(DriverTest, AResigningSideLosesInTheSeriesEvenWhenAhead) {
    const BoardCells cells = OneMoveEnding();
    driver->SelectPlayers(0, 0);
    driver->SetupGame(&cells, COLOR_BLACK);
    driver->StartGame();
    engine.Answer({{2, 32000}});
    Pump();
    // Black is about to win the board, yet the series counts the game for white. The winner of a
    // resigned game follows from the side that gave up, not from the discs.
    driver->Resign();
    EXPECT_EQ(driver->LastResultText(), u"先手「降参」により、後手の勝ちです。");
    EXPECT_EQ(driver->Series().whiteWins, 1);
    EXPECT_EQ(driver->Series().blackWins, 0);
}

TEST_F(DriverTest, TheClockChargesTheSideToMoveAndEndsTheGameAtTheLimit) {
    // The first option switches the limit on and the second sets it to one minute. The two steps
    // of 30000 ms add up to exactly 60000 ms, so the game ends when the limit is reached and not
    // just after it.
    options.limitHumanTime = 1;
    options.humanMinutes = 1;
    StartHumanAgainstHuman();
    Advance(30000);
    EXPECT_EQ(driver->BlackClockMs(), 30000);
    EXPECT_EQ(driver->WhiteClockMs(), 0);
    EXPECT_EQ(panel.blackSeconds, 30);
    Advance(30000);
    EXPECT_EQ(driver->LastResultText(), u"先手「時間切れ」により、後手の勝ちです。");
    EXPECT_EQ(driver->Series().whiteWins, 1);
    EXPECT_EQ(driver->Series().games, 1);
}

// Without the question for a next game the game is simply over: its result is
// neither a board message nor the status line's text (the status line goes on
// showing the game's state).
TEST_F(DriverTest, WithoutTheNextGameQuestionTheGameEndsWithoutAResultMessage) {
    // Switch 5 decides whether the next game is offered. With 0 the result can still be read
    // through LastResultText, the GameEnded event is still raised and the game stops, but the user
    // is asked nothing.
    options.visualSwitches[5] = 0;
    StartOneMoveFromTheEnd();
    board.messages.clear();
    frame.statusLog.clear();
    driver->OnBoardClick(2);
    Pump();
    const std::u16string result = u"先手64、後手0で、先手の64石勝ちです。";
    EXPECT_EQ(driver->LastResultText(), result);
    EXPECT_TRUE(frame.questions.empty());
    EXPECT_EQ(std::count(board.messages.begin(), board.messages.end(), result), 0);
    EXPECT_EQ(std::count(frame.statusLog.begin(), frame.statusLog.end(), result), 0);
    EXPECT_EQ(driver->GetPlayState(), PLAY_STOPPED);
    EXPECT_EQ(frame.Count(GameEvent::GameEnded), 1);
}

TEST_F(DriverTest, ATimeOutShowsTheBusyCursorOverTheBoardUntilTheGameIsSettled) {
    options.limitHumanTime = 1;
    options.humanMinutes = 1;
    options.visualSwitches[5] = 1; // the next game is asked for
    const struct {
        const char* name;
        BoxAnswer answer;
        bool nextGame;
    } rows[] = {{"no next game", BoxAnswer::No, false}, {"the next game", BoxAnswer::Yes, true}};
    for (const auto& r : rows) {
        driver->NewGame();
        StartHumanAgainstHuman();
        EXPECT_FALSE(frame.busyCursor) << r.name;
        frame.questions.clear();
        frame.cursorAtQuestion.clear();
        // One answer per row. The frame records the cursor at the moment of the question, as by
        // the time Advance returns the driver has already put the normal cursor back.
        frame.answers = {r.answer};
        Advance(60000);
        ASSERT_EQ(frame.questions.size(), 1u) << r.name;
        // The first part of the pair says that the busy cursor is up, the second that it is
        // limited to the board, so the question box itself keeps a normal cursor.
        EXPECT_EQ(frame.cursorAtQuestion[0], std::make_pair(true, true)) << r.name << ": busy over the board alone";
        // The next game's first turn is the human's once its candidates are in.
        if (r.nextGame) {
            engine.Answer(kStartCandidates);
            Pump();
        }
        EXPECT_FALSE(frame.busyCursor) << r.name << ": normal once settled";
        EXPECT_FALSE(frame.busy) << r.name;
        EXPECT_EQ(driver->GetPlayState() != PLAY_STOPPED, r.nextGame) << r.name;
        if (driver->GetPlayState() != PLAY_STOPPED) driver->StopGame();
    }
}

TEST_F(DriverTest, ALateTickStillMakesTheDueAnnouncement) {
    options.voiceEvents[6] = 1;
    options.turnTimeFirst = 10;
    options.turnTimeInterval = 10;
    StartHumanAgainstHuman();
    // Without the clock timer the test decides when the driver looks at the time. At 35 s the
    // announcements due at 10, 20 and 30 s have all passed, and one is made for them together. The
    // next look at 45 s is past 40 s and makes the second.
    driver->KillTimer(TIMER_CLOCK); // one late tick instead of many on time
    fake.clock.Advance(35000);
    driver->UpdateClock();
    EXPECT_EQ(frame.Count(GameEvent::TimeAnnouncement), 1);
    fake.clock.Advance(10000);
    driver->UpdateClock();
    EXPECT_EQ(frame.Count(GameEvent::TimeAnnouncement), 2);
}

TEST_F(DriverTest, ThinkingTimeSoundsFollowTheMoversOwnSettings) {
    // Sound event 6 belongs to the computer's turn and 7 to the human's, each with its own first
    // time and interval. With a first sound after 2 s and an interval of 1 s, four seconds of
    // thinking give sounds at 2, 3 and 4 s.
    options.soundEvents[6] = 1; // the computer's
    options.thinkCountFirst = 2;
    options.thinkCountInterval = 1;
    options.soundEvents[7] = 0; // not the human's
    driver->SelectPlayers(0, 1);
    driver->StartGame();
    engine.Answer(kStartCandidates);
    Pump();
    Advance(5000);
    EXPECT_EQ(frame.Count(GameEvent::ThinkingSound), 0) << "the human's sound is off";
    frame.answers.push_back(BoxAnswer::Yes);
    driver->OnBoardClick(F5);
    Advance(kCommentWaitMs);
    engine.Answer(kAfterF5);
    Pump();
    ASSERT_EQ(driver->GetPlayState(), PLAY_COMPUTER);
    // Steps of 200 ms, so that each full second is met by a tick of its own. One jump of 4 s would
    // look like a single late tick.
    for (int i = 0; i < 20; ++i) Advance(200); // 4 seconds of the computer's turn
    EXPECT_EQ(frame.Count(GameEvent::ThinkingSound), 3) << "at 2, 3 and 4 seconds";
}

// The thinking-time sound holds the game as the design's play mode for it asks:
// to the sound's end (negative) or for the pause from its start. A move that the
// computer's search finds meanwhile, or that the user has it play at once, shows
// only once the hold is over; the computer's clock counts the time it waited.
TEST_F(DriverTest, AComputersMoveFoundDuringAThinkingSoundShowsOnceTheSoundIsOver) {
    // answer brings the computer its move while the sound holds the game, and endWait lets the
    // last part of the hold pass. Between the two the loop moves the clock by 1499 ms, so the row
    // with a pause of 1500 ms ends on the next millisecond.
    struct Row {
        const char* name;
        EventSoundWait wait;
        std::function<void()> answer;  // the computer has its move
        std::function<void()> endWait; // the hold's last millisecond passes
    };
    const auto searched = [&] {
        engine.Answer({{D6, 0}}); // long past the player's least thinking time
        Pump();
    };
    const auto endSound = [&] {
        frame.EndSounds();
        Pump();
    };
    const Row rows[] = {
        {"to the sound's end", {true, 0}, searched, endSound},
        {"for the pause", {false, 1500}, searched, [&] { Advance(1); }},
        {"to the sound's end, played at once",
         {true, 0},
         [&] {
             // The three values of this turn are equal, so the first of them, D6, is taken. That
             // makes the checks on D6 below hold for this row as well as for the searched ones.
             ASSERT_TRUE(driver->MoveNow()); // D6, the best of the turn's values
             Pump();
         },
         endSound},
    };
    options.soundEvents[6] = 1; // the computer's
    options.thinkCountFirst = 1;
    // With the next sound a minute away, just one falls into a row. A second one would hold the
    // move again and blur the time at which it is shown.
    options.thinkCountInterval = 60;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        driver->StopGame();
        driver->NewGame();
        engine.requests.clear();
        frame.events.clear();
        frame.soundEnds.clear();
        frame.waits = {{GameEvent::ThinkingSound, row.wait}};
        driver->SelectPlayers(0, 1);
        driver->StartGame();
        engine.Answer(kStartCandidates);
        Pump();
        driver->OnBoardClick(F5);
        Advance(kCommentWaitMs);
        engine.Answer(kAfterF5);
        Pump();
        ASSERT_EQ(driver->GetPlayState(), PLAY_COMPUTER);
        // The computer's turn begins here, and its clock must later equal the time passed since
        // this point. The loop that follows looks for the sound in steps of 200 ms and gives up
        // after 5 s.
        const uint64_t turnStart = fake.clock.NowMs();
        while (frame.Count(GameEvent::ThinkingSound) == 0 && fake.clock.NowMs() - turnStart < 5000) Advance(200);
        ASSERT_EQ(frame.Count(GameEvent::ThinkingSound), 1);
        row.answer();
        Advance(1499);
        EXPECT_EQ(driver->MovesPlayed(), 1) << "the move waits for the sound";
        EXPECT_EQ(board.cells[D6], 0);
        row.endWait();
        EXPECT_EQ(driver->MovesPlayed(), 2);
        EXPECT_EQ(board.cells[D6], COLOR_WHITE);
        // The clock of white stood at 0 before this turn, so its reading is the length of the
        // turn: thinking, the sound's hold and the last step together.
        EXPECT_EQ(driver->WhiteClockMs(), static_cast<int>(fake.clock.NowMs() - turnStart))
            << "the computer's clock ran on while it waited";
        EXPECT_EQ(frame.Count(GameEvent::ThinkingSound), 1);
    }
}

// A click of the user while the user's own thinking-time sound holds the game is
// kept and played as the turn's move once the hold is over, also when a step of
// the hint search answers meanwhile. The user's clock counts the wait.
TEST_F(DriverTest, AClickDuringTheUsersThinkingSoundIsPlayedOnceTheSoundIsOver) {
    struct Row {
        const char* name;
        EventSoundWait wait;
        int answerDepth; // of the turn's first search; a shallow one makes the hints deepen
        std::function<void()> endWait;
    };
    const Row rows[] = {
        {"to the sound's end",
         {true, 0},
         8,
         [&] {
             frame.EndSounds();
             Pump();
         }},
        {"for the pause", {false, 1500}, 8, [&] { Advance(1); }},
        {"to the sound's end, the hints deepening",
         {true, 0},
         2,
         [&] {
             frame.EndSounds();
             Pump();
         }},
    };
    options.soundEvents[7] = 1; // the human's
    // The human's thinking sound has its own pair of options, apart from the computer's thinkCount
    // values. One sound after a second, and the next a minute later, keeps a single hold in each
    // row.
    options.waitCountFirst = 1;
    options.waitCountInterval = 60;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        driver->StopGame();
        driver->NewGame();
        engine.requests.clear();
        frame.events.clear();
        frame.soundEnds.clear();
        frame.waits = {{GameEvent::ThinkingSound, row.wait}};
        driver->SelectPlayers(0, 1);
        driver->StartGame();
        Pump();
        AnswerWithLegalMoves(row.answerDepth);
        ASSERT_EQ(driver->GetPlayState(), PLAY_HUMAN);
        const uint64_t turnStart = fake.clock.NowMs();
        while (frame.Count(GameEvent::ThinkingSound) == 0 && fake.clock.NowMs() - turnStart < 5000) Advance(200);
        ASSERT_EQ(frame.Count(GameEvent::ThinkingSound), 1);
        // The hold is cut into three parts of 499, 1000 and 1 ms. They add up to 1500, the length
        // of the pause in the second row, with the clicks after the first part and the end of the
        // hold after the last.
        Advance(499);
        Click(F5);
        // The second click is legal too, so only the order decides. The history checked below
        // holds F5, which shows that a kept click is not replaced by a later one.
        Click(D3); // the first click counts
        EXPECT_EQ(driver->MovesPlayed(), 0) << "the click waits for the sound";
        if (row.answerDepth < 8) {
            // The next step of the hint search answers while the click waits.
            ASSERT_FALSE(engine.requests.empty());
            // The first answer had depth 2, so the next step is answered two deeper. A result that
            // arrives during the hold must neither play the kept click early nor drop it.
            AnswerWithLegalMoves(row.answerDepth + 2);
            EXPECT_EQ(driver->MovesPlayed(), 0) << "the click still waits for the sound";
        }
        Advance(1000);
        EXPECT_EQ(driver->MovesPlayed(), 0) << "the click waits for the sound";
        row.endWait();
        ASSERT_EQ(driver->MovesPlayed(), 1) << "the kept click is the turn's move";
        EXPECT_EQ(driver->Game().GetHistory()[0] & 0x7F, F5);
        EXPECT_EQ(driver->BlackClockMs(), static_cast<int>(fake.clock.NowMs() - turnStart))
            << "the user's clock ran on while the click waited";
    }
}

TEST_F(DriverTest, AnIntervalOfZeroAnnouncesNothing) {
    options.voiceEvents[6] = 1;
    options.turnTimeFirst = 0;
    // An interval of 0 has to mean no announcement. Taken as a real period it would make one due
    // at any moment, and the five seconds here would show it.
    options.turnTimeInterval = 0;
    StartHumanAgainstHuman();
    Advance(5000);
    EXPECT_EQ(frame.Count(GameEvent::TimeAnnouncement), 0);
}

TEST_F(DriverTest, ARecordLoadStopsAtTheFirstIllegalMoveWithOneWarning) {
    // The third move names F5 again, which is already occupied. Loading keeps the two moves before
    // it, returns their number and warns once, although another move follows the refused one.
    const uint8_t moves[] = {F5, D6, F5, C4};
    EXPECT_EQ(driver->LoadRecord(nullptr, COLOR_BLACK, moves, 4), 2);
    ASSERT_EQ(frame.warnings.size(), 1u);
    EXPECT_TRUE(frame.busy);
    // Two moves make three positions, since the start position is analysed as well. The load asks
    // for one position at a time, and the busy mode lasts until the last of them is answered.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(engine.requests.size(), 1u);
        engine.Answer(i == 0 ? kStartCandidates : kAfterF5);
        Pump();
    }
    EXPECT_FALSE(frame.busy);
    EXPECT_EQ(driver->MovesPlayed(), 2);
    EXPECT_EQ(driver->Records().size(), 3u);
    EXPECT_EQ(frame.status, u"棋譜入力完了");
}

TEST_F(DriverTest, ARecordThatGoesOnAfterTheEndOfTheGameLoadsToTheEndWithoutAWarning) {
    const BoardCells start = OneMoveEnding();
    const uint8_t moves[] = {C1, D3, E6};
    EXPECT_EQ(driver->LoadRecord(&start, COLOR_BLACK, moves, 3), 1) << "C1 ends the game";
    EXPECT_TRUE(frame.warnings.empty()) << "the moves after the end are no illegal game";
    // One request for two positions. The final one has no side to move, so there is nothing to
    // search, and its record is written with side 0 and no candidates.
    ASSERT_EQ(engine.requests.size(), 1u);
    engine.Answer({{C1, 64}});
    Pump();
    EXPECT_TRUE(engine.requests.empty());
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_EQ(driver->MovesPlayed(), 1);
    ASSERT_EQ(driver->Records().size(), 2u);
    EXPECT_EQ(int(driver->Records()[1].side), 0) << "the final position";
    EXPECT_EQ(int(driver->Records()[1].candidateCount), 0);
    EXPECT_EQ(frame.status, u"棋譜入力完了");
    EXPECT_TRUE(frame.warnings.empty());
}

TEST_F(DriverTest, StoppingARecordLoadKeepsThePositionsAnalysedSoFar) {
    const struct {
        const char* name;
        int answered;
        // The board goes back to the last position that has values. Three answers cover positions
        // 0, 1 and 2, so two moves are shown. With one answer or none it is the start position.
        int movesAfter;
    } rows[] = {{"none analysed", 0, 0}, {"one analysed", 1, 0}, {"three analysed", 3, 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        driver->NewGame();
        engine.requests.clear();
        board.messages.clear();
        const uint8_t moves[] = {F5, D6, C3, D3};
        ASSERT_EQ(driver->LoadRecord(nullptr, COLOR_BLACK, moves, 4), 4);
        EXPECT_EQ(board.blinking.back(), u"棋譜読み込み実行中");
        EXPECT_EQ(board.blinkTimes, std::make_pair(250, 750));
        for (int i = 0; i < r.answered; ++i) {
            // The record's own move is the first candidate of each answer and has the value 100,
            // 200 or 300. This is why the index of the played move below is 0, and why the last
            // value tells how many positions were answered.
            engine.Answer({{moves[i], 100 * (i + 1)}, {0, 0}});
            Pump();
        }
        // The stop is posted and not carried out on the spot. It takes effect inside the following
        // Pump, as it would for a command that arrives while the message loop is busy.
        ASSERT_TRUE(driver->PostStopJob());
        Pump();
        EXPECT_EQ(driver->ViewJob(), 0);
        EXPECT_TRUE(frame.busy) << "while the stop message stands";
        Advance(options.noticeMs);
        EXPECT_FALSE(frame.busy);
        EXPECT_EQ(driver->MovesPlayed(), r.movesAfter) << "the board shows the last analysed position";
        ASSERT_EQ(driver->Records().size(), static_cast<size_t>(r.movesAfter) + 1);
        const MoveAnalysis& last = driver->Records().back();
        EXPECT_EQ(int(last.candidateCount), r.answered > 0 ? 2 : 0) << "no unanalysed position is kept";
        if (r.answered > 0) {
            EXPECT_EQ(int(last.values[0]), 100 * r.answered);
        }
        // With nothing analysed there is still one record for the start position, without
        // candidates and without a played move. After three answers the record of position 2 keeps
        // C3 as its played move, so the game still holds three moves while two are shown.
        EXPECT_EQ(int(last.played), r.answered > 0 ? 0 : int(kNoPlayedCandidate))
            << "the move played from the last analysed position stays";
        EXPECT_EQ(driver->Game().GetRecordedMoveCount(), r.answered) << "and stays in the game";
        // A number far beyond the record is cut back to the last position that was kept, and the
        // positions dropped by the stop are not reached that way.
        driver->ShowMove(100);
        EXPECT_EQ(driver->MovesPlayed(), r.movesAfter) << "only analysed positions are shown";
        EXPECT_EQ(board.messages.back(), u"処理を中止しました");
        EXPECT_TRUE(engine.requests.empty()) << "the running request was aborted";
        EXPECT_TRUE(frame.warnings.empty());
    }
}

// A record rebuilt at once holds the user-interface thread for its searches: the
// wait cursor is up over every window, and the busy cursor over the board, while
// each position is searched; both end with the rebuild.
TEST_F(DriverTest, ARecordRebuiltAtOnceShowsTheWaitCursorWhileItSearches) {
    const uint8_t moves[] = {F5, D6, C3, kMoveListEnd};
    engine.nowAnswersLegalMoves = true;
    int positions = 0;
    // The checks run inside the search itself, as the cursors are visible only while the call
    // holds the thread. Requests with id 0 are the analysed positions, and others that run at once
    // are checked but not counted.
    engine.onSearchNow = [&](const EngineRequest& r) {
        positions += r.id == 0;
        EXPECT_EQ(frame.waitCursors, 1) << "request " << r.id;
        EXPECT_TRUE(frame.busyCursor && frame.busyCursorBoardOnly) << "request " << r.id;
    };
    driver->RebuildRecordAnalysis(nullptr, COLOR_BLACK, moves, 4);
    // The callback refers to the local counter, while the engine belongs to the fixture and
    // outlives this function. It is taken out before the counter goes out of scope.
    engine.onSearchNow = nullptr;
    EXPECT_EQ(positions, 4) << "the start and the three positions after the moves";
    EXPECT_EQ(frame.waitCursors, 0) << "the wait cursor ends with the rebuild";
    EXPECT_FALSE(frame.busyCursor);
    EXPECT_EQ(driver->MovesPlayed(), 3);
}

// 拡張評価データ and 拡張Book choose the data of every analysis: a record loaded,
// a record rebuilt at once, a turn's candidate values and a lookahead alike.
TEST_F(DriverTest, EveryAnalysisSearchesWithTheEvaluationDataAndBookOfTheOptions) {
    const uint8_t moves[] = {F5, D6};
    using Asked = std::vector<EngineRequest>;
    const struct {
        // Each entry starts one kind of analysis and hands back the requests it caused, taken from
        // the queue or from the list of searches run at once, depending on how that analysis
        // works.
        const char* name;
        // Starts the analysis and returns the requests it asked.
        std::function<Asked(GameDriver&, StubEngine&)> ask;
    } paths[] = {
        {"record load",
         [&](GameDriver& d, StubEngine& e) {
             d.LoadRecord(nullptr, COLOR_BLACK, moves, 2);
             return Asked(e.requests.begin(), e.requests.end());
         }},
        {"record rebuild",
         [&](GameDriver& d, StubEngine& e) {
             e.nowAnswersLegalMoves = true;
             d.RebuildRecordAnalysis(nullptr, COLOR_BLACK, moves, 2);
             return e.nowRequests;
         }},
        {"candidate values of a turn",
         [](GameDriver& d, StubEngine& e) {
             d.SelectPlayers(0, 0);
             d.StartGame();
             return Asked(e.requests.begin(), e.requests.end());
         }},
        {"lookahead",
         [](GameDriver& d, StubEngine& e) {
             d.StartLookahead(0, 4, 100);
             return Asked(e.requests.begin(), e.requests.end());
         }},
    };
    const struct { int extendedEval, extendedBook; } choices[] = {{1, 0}, {0, 1}, {1, 1}, {0, 0}};
    for (const auto& choice : choices) {
        options.hintExtendedEval = choice.extendedEval;
        options.hintExtendedBook = choice.extendedBook;
        for (const auto& path : paths) {
            SCOPED_TRACE(testing::Message()
                         << path.name << ", eval " << choice.extendedEval << ", book " << choice.extendedBook);
            // Each combination has its own engine and driver, so a job left running by one cannot
            // add requests to the next. The engine is declared first and therefore outlives the
            // driver that uses it.
            StubEngine stub;
            GameDriver fresh(board, panel, frame, stub, options);
            fresh.SetPlayers({&human, &computer, &neutral});
            // Drops anything asked while the driver was being set up. The requests compared below
            // then come from the chosen analysis alone.
            stub.requests.clear();
            stub.nowRequests.clear();
            const Asked asked = path.ask(fresh, stub);
            ASSERT_FALSE(asked.empty());
            for (const EngineRequest& r : asked) {
                EXPECT_EQ(r.profileIndex, choice.extendedEval) << "request " << r.id;
                EXPECT_EQ(r.bookIndex, choice.extendedBook) << "request " << r.id;
            }
            fresh.ExitProgram();
        }
    }
}

TEST_F(DriverTest, ARecordLoadCountsItsStepsInTheStatusLine) {
    const uint8_t moves[] = {F5, D6, C3};
    ASSERT_EQ(driver->LoadRecord(nullptr, COLOR_BLACK, moves, 3), 3);
    EXPECT_EQ(frame.status, u"処理中:1手目");
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_FALSE(engine.requests.front().progress) << "no counters over the step";
    engine.Answer(kStartCandidates);
    Pump();
    // The counter starts at 1 for the start position and afterwards shows the moves played so far:
    // 1 after the first answer, 2 after the second. The text is thus the same for the first two
    // positions.
    EXPECT_EQ(frame.status, u"処理中:1手目") << "one move played, the position after it analysed next";
    engine.Answer(kAfterF5);
    Pump();
    EXPECT_EQ(frame.status, u"処理中:2手目");
}

// Loads F5 D6 C3 D3 and answers every position with candidates whose value names
// the position (100 per move), so a record shows which load analysed it.
void LoadTigerLine(GameDriver& driver, StubEngine& engine, const std::function<void()>& pump) {
    // A load followed by its five answers, one for the start and one after each move. Position 2,
    // for example, gets 200 for C4 and 201 for E3. A later load that analyses a position again
    // uses other numbers, so old and new records can be told apart. The pump is passed in because
    // this is a free function without access to the fixture.
    const uint8_t moves[] = {F5, D6, C3, D3};
    ASSERT_EQ(driver.LoadRecord(nullptr, COLOR_BLACK, moves, 4), 4);
    for (int position = 0; position <= 4; ++position) {
        ASSERT_EQ(engine.requests.size(), 1u) << position;
        engine.Answer({{C4, 100 * position}, {E3, 100 * position + 1}});
        pump();
    }
    ASSERT_EQ(driver.ViewJob(), 0);
    ASSERT_EQ(driver.Records().size(), 5u);
}

TEST_F(DriverTest, BrowsingTheRecordPutsTheHintMarksOfThePositionBack) {
    LoadTigerLine(*driver, engine, [this] { Pump(); });
    for (const int shown : {0x101, 0x001}) {
        SCOPED_TRACE(shown);
        options.infoShown = shown;
        board.hintShown = false;
        driver->ShowMove(2);
        // Bit 0x100 of infoShown asks for the automatic marks. Without it, browsing to the same
        // move leaves the hint marks off although the record has its values.
        EXPECT_EQ(board.hintShown, (shown & 0x100) != 0);
        if (board.hintShown) {
            EXPECT_EQ(int(board.lastHint.values[0]), 200) << "the marks of position 2";
            EXPECT_EQ(board.lastHintMode, 1);
        }
    }
}

TEST_F(DriverTest, AppendedMovesFollowTheShownMoveAndOnlyTheNewPositionsAreAnalysed) {
    LoadTigerLine(*driver, engine, [this] { Pump(); });
    // A copy, because Records returns the driver's own list, which the load below changes.
    const std::vector<MoveAnalysis> before = driver->Records();
    driver->ShowMove(2);
    panel.recordsSet = 0;
    const uint8_t appended[] = {C5, F4};
    EXPECT_EQ(driver->LoadRecord(nullptr, COLOR_BLACK, appended, 2, true), 2);
    EXPECT_TRUE(frame.busy);
    EXPECT_EQ(frame.status, u"処理中:3手目") << "the first position analysed is the shown one";
    // The shown position 2 is searched again since another move is now played from it, followed by
    // the two new ones. Each request must hold the cells the game shows at that moment, so a load
    // that went ahead of the board would fail here.
    for (int position = 2; position <= 4; ++position) {
        ASSERT_EQ(engine.requests.size(), 1u) << position;
        BoardCells shown;
        driver->Game().GetCells(shown);
        EXPECT_EQ(engine.requests.front().cells, shown) << position;
        engine.Answer({{E3, 1000 + position}});
        Pump();
    }
    EXPECT_TRUE(engine.requests.empty()) << "positions 0 and 1 were not analysed again";
    EXPECT_FALSE(frame.busy);
    EXPECT_EQ(driver->MovesPlayed(), 4);
    const MoveList history = driver->Game().GetHistory();
    const std::vector<int> played = {history[0] & 0x7F, history[1] & 0x7F, history[2] & 0x7F, history[3] & 0x7F};
    EXPECT_EQ(played, (std::vector<int>{F5, D6, C5, F4})) << "C3 and D3 after the shown move are dropped";
    EXPECT_EQ(driver->Game().GetRecordedMoveCount(), 4);
    const std::vector<MoveAnalysis>& after = driver->Records();
    ASSERT_EQ(after.size(), 5u);
    // Records 0 and 1 lie before the shown move. Their values are still those of the first load,
    // and so is the move played from them.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(int(after[k].values[0]), int(before[k].values[0])) << "record " << k << " kept";
        EXPECT_EQ(after[k].played, before[k].played) << k;
    }
    for (int k = 2; k <= 4; ++k) EXPECT_EQ(int(after[k].values[0]), 1000 + k) << "record " << k << " analysed anew";
    // The engine was asked about position 2 and named E3 alone, yet C5 was played there. The
    // record must therefore contain the played move in addition to the answered candidates, and
    // its index points to it.
    EXPECT_EQ(after[2].squares[after[2].played], C5);
    EXPECT_EQ(after[3].squares[after[3].played], F4);
    EXPECT_EQ(panel.recordsSet, 5u) << "the panel shows the whole record";
    EXPECT_EQ(frame.status, u"棋譜入力完了");
}

// The moves after a refused one were recorded on a position the game never
// reaches: playing them on would make a game that is not the record's.
TEST_F(DriverTest, AnIllegalMoveShowsTheSystemErrorAndEndsTheLoadThereRatherThanPlayingOnAWrongPosition) {
    LoadTigerLine(*driver, engine, [this] { Pump(); });
    driver->ShowMove(1);
    const uint8_t appended[] = {F6, A1, D3};
    // F6 is legal for white after F5, while A1 is not legal for black after that. One move is
    // added, so the return value counts the accepted new moves and not the length of the game.
    EXPECT_EQ(driver->LoadRecord(nullptr, COLOR_BLACK, appended, 3, true), 1);
    ASSERT_EQ(frame.warnings.size(), 1u);
    EXPECT_EQ(frame.warnings[0], u"System Error (Illegal Game)");
    // Two positions are analysed: the shown one after F5 and the one after F6. With the untouched
    // start position that makes three records.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(engine.requests.size(), 1u);
        engine.Answer({{C4, 0}});
        Pump();
    }
    EXPECT_EQ(driver->MovesPlayed(), 2);
    EXPECT_EQ(driver->Records().size(), 3u);
}

TEST_F(DriverTest, AppendingNoMovesAnalysesOnlyTheShownPosition) {
    LoadTigerLine(*driver, engine, [this] { Pump(); });
    driver->ShowMove(3);
    board.messages.clear();
    // The append flag is what gives an empty list a meaning: the record is cut at the shown move
    // and that position is analysed anew. D3 after it is dropped, records 0 to 2 keep their
    // values, and record 3 changes from 300 to 7.
    EXPECT_EQ(driver->LoadRecord(nullptr, COLOR_BLACK, nullptr, 0, true), 0);
    EXPECT_EQ(std::count(board.messages.begin(), board.messages.end(), u"棋譜読み込み実行中"), 0) << "no balloon";
    ASSERT_EQ(engine.requests.size(), 1u);
    engine.Answer({{C4, 7}});
    Pump();
    EXPECT_TRUE(engine.requests.empty());
    EXPECT_EQ(driver->MovesPlayed(), 3);
    ASSERT_EQ(driver->Records().size(), 4u);
    EXPECT_EQ(int(driver->Records()[2].values[0]), 200);
    EXPECT_EQ(int(driver->Records()[3].values[0]), 7);
    EXPECT_EQ(frame.status, u"棋譜入力完了");
}

TEST_F(DriverTest, StoppingTheComputersSearchPlaysItsBestMoveSoFarAndTheGameGoesOn) {
    // How the hurried search answers, and the move the computer plays then.
    struct Row {
        const char* name;
        std::function<void(StubEngine&)> answer;
        int played;
    };
    // Builds an answer of the given kind whose moves have the value 0. The tag repeats the id of
    // the waiting request, which ties the result to it, and each move comes with a line of one
    // move closed by the end mark.
    auto reply = [](int kind, std::vector<int> squares) {
        return [kind, squares](StubEngine& e) {
            SearchResult r{};
            r.kind = kind;
            r.tag = e.requests.front().id;
            e.requests.pop_front();
            r.count = static_cast<int>(squares.size());
            for (size_t i = 0; i < squares.size(); ++i) {
                r.squares[i] = static_cast<uint8_t>(squares[i]);
                r.lines[i][0] = static_cast<uint8_t>(squares[i]);
                r.lines[i][1] = kMoveListEnd;
            }
            e.mailbox->Put(r);
        };
    };
    const Row rows[] = {
        {"its best move so far",
         [](StubEngine& e) {
             e.Answer({{F5, 0}});
         },
         F5},
        {"values of the moves searched so far", reply(SEARCH_MOVE_VALUES, {E6, D3}), E6},
        // With no move of its own the best of the turn's candidate values is played.
        {"no move yet", reply(SEARCH_BEST_MOVE, {}), C4},
        {"a move that is not legal", reply(SEARCH_BEST_MOVE, {A1}), C4},
        {"a cancelled search", reply(SEARCHRESULT_CANCELLED, {}), C4},
        {"a refused search", [](StubEngine& e) { e.Refuse(); }, C4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        driver->NewGame();
        driver->SelectPlayers(1, 0);
        driver->StartGame();
        // The candidate values of the computer's turn, with C4 clearly best. In the fallback rows
        // this list decides the move, so C4 there shows that the hurried search supplied nothing
        // usable.
        engine.Answer({{D3, -200}, {C4, 300}, {F5, 100}, {E6, 0}});
        Pump();
        ASSERT_EQ(driver->GetPlayState(), PLAY_COMPUTER);
        ASSERT_EQ(engine.requests.size(), 1u);
        const int hurries = engine.hurries;
        board.messages.clear();
        frame.warnings.clear();
        // During the computer's own search a stop means that it should answer with what it has.
        // The request stays in the queue and the game goes on, while other jobs are aborted by the
        // same command.
        driver->StopJob();
        EXPECT_EQ(engine.hurries, hurries + 1) << "the search is told to answer now";
        ASSERT_EQ(engine.requests.size(), 1u) << "and is still answered";
        // A second stop before the answer only hurries it again.
        driver->StopJob();
        EXPECT_EQ(engine.hurries, hurries + 2);
        EXPECT_NE(driver->GetPlayState(), PLAY_STOPPED);
        row.answer(engine);
        Pump();
        Advance(500); // the player's minimum display time
        EXPECT_EQ(driver->MovesPlayed(), 1);
        EXPECT_EQ(driver->Game().GetHistory()[0] & 0x7F, row.played);
        EXPECT_NE(driver->GetPlayState(), PLAY_STOPPED) << "the game goes on";
        ASSERT_EQ(engine.requests.size(), 1u);
        // Base + 1 is the turn after the first move, so the game went on to the human without a
        // restart and without the message that it was interrupted.
        EXPECT_EQ(engine.requests.front().id, kCandidateRequestBase + 1) << "to the human's turn";
        EXPECT_TRUE(frame.warnings.empty());
        EXPECT_EQ(std::count(board.messages.begin(), board.messages.end(), u"対局を中断しました"), 0);
        driver->StopGame();
        engine.requests.clear();
    }
}

TEST_F(DriverTest, AStopRequestWithoutAJobLeavesBusyModeAndOneDuringExitIsIgnored) {
    // Busy mode is set by hand to show that a stop clears it even if no job is there to end. The
    // second half runs a real load into the program's exit, after which a stop must leave the job
    // as it is.
    frame.busy = true;
    driver->StopJob();
    EXPECT_FALSE(frame.busy);
    EXPECT_GE(engine.aborts, 1);
    const uint8_t moves[] = {F5};
    driver->LoadRecord(nullptr, COLOR_BLACK, moves, 1);
    driver->ExitProgram();
    driver->StopJob();
    EXPECT_EQ(driver->ViewJob(), kRecordLoadRequest);
}

TEST_F(DriverTest, GameAndResumeGameSurviveTheGameFile) {
    PlayOpeningAgainstComputer();
    driver->StopGame();
    GameFileData state;
    driver->GetGameState(state);
    // The process id is part of the file name, so test processes running side by side do not
    // overwrite each other's file.
    const auto path = std::filesystem::temp_directory_path() / ("ks_gameplay_" + std::to_string(getpid()) + ".zkg");
    ASSERT_EQ(SaveGameFile(path.u16string().c_str(), nullptr, state), 1);
    GameFileData loaded;
    ASSERT_EQ(LoadGameFile(path.u16string().c_str(), 1, loaded, {}), 1);
    std::filesystem::remove(path);

    FakeBoard board2;
    FakePanel panel2;
    FakeFrame frame2;
    StubEngine engine2;
    GameDriver other(board2, panel2, frame2, engine2, options);
    other.SetPlayers({&human, &computer, &neutral});
    // The second argument asks for the players to be taken from the state as well. With it the
    // white index, the clocks and the position all match the game that was saved, and starting
    // counts as a resumption.
    ASSERT_TRUE(other.SetGameState(loaded, true));
    EXPECT_EQ(other.MovesPlayed(), 2);
    EXPECT_EQ(board2.cells, board.cells);
    EXPECT_EQ(other.SelectedIndex(COLOR_WHITE), 1);
    EXPECT_EQ(other.BlackClockMs(), driver->BlackClockMs());
    // The resumed game continues with the player to move.
    other.StartGame();
    EXPECT_EQ(frame2.Count(GameEvent::GameResumed), 1);
}

// A game of two moves taken by a driver with its players (a file the user opened)
// and without them (the resume game, the registered start position): only the
// first goes on as the same game; the second starts as a new one with its clocks at 0.
TEST_F(DriverTest, AGameTakenWithoutItsPlayersStartsAsANewGame) {
    PlayOpeningAgainstComputer();
    // Gives the human's turn some time on the clock. Without it a state whose clocks were cleared
    // could not be told from one whose clocks were kept.
    Advance(3000);
    driver->StopGame();
    GameFileData state;
    driver->GetGameState(state);
    ASSERT_GT(state.blackTimeMs + state.whiteTimeMs, 0);
    struct Case {
        const char* name;
        bool restorePlayers;
        const char16_t* question;
        GameEvent startEvent;
    };
    for (const Case& c : {Case{"opened", true, u"指定着手で対局を再開しますか？", GameEvent::GameResumed},
                          Case{"taken over", false, u"指定着手で対局を開始しますか？", GameEvent::GameStart}}) {
        FakeBoard board2;
        FakePanel panel2;
        FakeFrame frame2;
        StubEngine engine2;
        GameDriver other(board2, panel2, frame2, engine2, options);
        other.SetPlayers({&human, &computer, &neutral});
        ASSERT_TRUE(other.SetGameState(state, c.restorePlayers)) << c.name;
        ASSERT_EQ(other.MovesPlayed(), 2) << c.name;
        // Compares two truths: the clocks are 0 exactly when the players were not restored. The
        // sum is enough because the saved state is known to have a total above 0.
        EXPECT_EQ(other.BlackClockMs() + other.WhiteClockMs() == 0, !c.restorePlayers) << c.name;
        frame2.answers.push_back(BoxAnswer::Yes);
        other.OnBoardClick(C5);
        ASSERT_FALSE(frame2.questions.empty()) << c.name;
        EXPECT_EQ(frame2.questions.back(), c.question) << c.name;
        EXPECT_EQ(frame2.Count(c.startEvent), 1) << c.name;
    }
}

// Three empties in the corner region: black to move, a short solved endgame.
BoardCells SmallEndgame(int* side) {
    BoardCells cells{};
    // Two of three squares are black and the third is white, then A1, B1 and C1 are emptied. A2 is
    // made white between A1 and black's A3, so black can move at A1 at once and the game does not
    // begin with a pass.
    for (int i = 0; i < 64; ++i) cells[i] = (i % 3 == 0) ? COLOR_WHITE : COLOR_BLACK;
    for (int sq : {0, 1, 2}) cells[sq] = 0;
    cells[8] = COLOR_WHITE;
    cells[9] = COLOR_WHITE;
    cells[16] = COLOR_BLACK;
    *side = COLOR_BLACK;
    return cells;
}

TEST_F(DriverTest, HumanHintsInTheEndgameTightenTheSolvingPrecisionStepByStep) {
    int side = 0;
    const BoardCells cells = SmallEndgame(&side);
    driver->SelectPlayers(0, 0);
    driver->SetupGame(&cells, side);
    ASSERT_NE(driver->Game().GetSideToMove(), 0);
    driver->StartGame();
    ASSERT_EQ(engine.requests.size(), 1u);
    // The solving stages start at 60 percent and rise to 70, 80, 90 and 95, then to -1, the full
    // solve. Each answer leads to the next request, so six answers end the search, and the human
    // may move throughout.
    EXPECT_EQ(engine.requests.front().settings[ES_SELECTIVITY], 60);
    EXPECT_EQ(engine.requests.front().settings[ES_EXACT_EMPTIES], 0x10);
    const int legal = [&] {
        for (int q = 0; q < 64; ++q)
            if (driver->Game().board.IsLegalMove(q, driver->Game().GetSideToMove())) return q;
        return -1;
    }();
    ASSERT_GE(legal, 0);
    const std::vector<std::pair<int, std::u16string>> steps = {{70, u"ヒント評価中 (完全読み 70%)"},
                                                               {80, u"ヒント評価中 (完全読み 80%)"},
                                                               {90, u"ヒント評価中 (完全読み 90%)"},
                                                               {95, u"ヒント評価中 (完全読み 95%)"},
                                                               {-1, u"ヒント評価中 (完全読み)"}};
    for (const auto& [precision, status] : steps) {
        engine.Answer({{legal, 1000}}, 60);
        Pump();
        ASSERT_EQ(engine.requests.size(), 1u) << precision;
        EXPECT_EQ(engine.requests.front().settings[ES_SELECTIVITY], precision);
        EXPECT_EQ(frame.status, status);
        EXPECT_EQ(driver->GetPlayState(), PLAY_HUMAN);
    }
    engine.Answer({{legal, 1000}}, 60);
    Pump();
    EXPECT_TRUE(engine.requests.empty()) << "the full solve ends the hint search";
    EXPECT_EQ(driver->ViewJob(), 0);
}

// An assist-play link, which shows the stages of the user's hint search on its
// panel; with an engine-play link no hint search deepens.
struct HintStageLink final : IDesktopLink {
    explicit HintStageLink(int linkMode) : mode(linkMode) {}
    int Mode() const override { return mode; }
    // These calls are left empty. The tests read what DesktopLink hands to its sinks and how the
    // driver searches, and from the link they need its mode alone.
    void EnterMove(int, int) override {}
    void RequestPass() override {}
    void GameOver() override {}
    void StartGame() override {}
    void NextGame() override {}
    int mode;
};

TEST_F(DriverTest, TheSearchLineGoesToALinkOnlyWhileOneIsAttached) {
    HintStageLink link(LINK_ENGINE);
    std::vector<std::u16string> shown;
    driver->DesktopLink().searchLineSink = [&shown](const std::u16string& line) { shown.push_back(line); };
    driver->DesktopLink().OnSearchLine(u" 8@87% +1.0  F5 ");
    EXPECT_TRUE(shown.empty());
    driver->DesktopLink().Attach(&link);
    driver->DesktopLink().OnSearchLine(u" 8@87% +1.0  F5 ");
    EXPECT_EQ(shown, std::vector<std::u16string>{u" 8@87% +1.0  F5 "});
    // The link is a local object and the driver lives longer, so it is detached before the
    // function ends.
    driver->DesktopLink().Attach(nullptr);
}

TEST_F(DriverTest, AnAssistLinkIsToldEachStageOfTheUsersHintSearch) {
    for (const int mode : {LINK_ASSIST, LINK_ENGINE}) {
        SCOPED_TRACE(mode);
        HintStageLink link(mode);
        std::vector<std::u16string> stages;
        driver->DesktopLink().Attach(&link);
        driver->DesktopLink().hintStageSink = [&](const std::u16string& stage) { stages.push_back(stage); };
        // The high byte 0x0A gives the depth 10 for the user. At the start position this makes one
        // stage after depth 8, told to the link as 10手読み.
        options.hintDepth = 0x0A02;
        int side = 0;
        const BoardCells cells = SmallEndgame(&side);
        // The depth stage at the standard start, then the solving stages near the end.
        driver->SelectPlayers(0, 0);
        driver->SetupGame(nullptr, COLOR_BLACK);
        driver->StartGame();
        engine.Answer(kStartCandidates, 8);
        Pump();
        // The other program plays the human's side in Engine mode: no hint search
        // deepens on its turns.
        if (mode == LINK_ASSIST) {
            engine.Answer(kStartCandidates, 10);
            Pump();
        }
        ASSERT_TRUE(engine.requests.empty());
        driver->StopGame();
        driver->SetupGame(&cells, side);
        driver->StartGame();
        const int legal = [&] {
            for (int q = 0; q < 64; ++q)
                if (driver->Game().board.IsLegalMove(q, driver->Game().GetSideToMove())) return q;
            return -1;
        }();
        ASSERT_GE(legal, 0);
        // Answers the solving stages until none is left. In Engine mode the loop ends after the
        // plain candidate search, which is why nothing reaches the sink there.
        while (!engine.requests.empty()) {
            engine.Answer({{legal, 1000}}, 60);
            Pump();
        }
        driver->StopGame();
        driver->DesktopLink().Attach(nullptr);
        // The sink refers to the local list of this round, so it is removed before the list is
        // gone.
        driver->DesktopLink().hintStageSink = nullptr;
        if (mode == LINK_ENGINE) {
            EXPECT_TRUE(stages.empty());
            continue;
        }
        // A stage is reported when a deeper search is begun, so the opening searches, depth 8 and
        // 60 percent, are missing from the list. Six entries remain: one for the depth and five
        // for the solving stages.
        EXPECT_EQ(stages, (std::vector<std::u16string>{u"10手読み", u"完全読み (70%)", u"完全読み (80%)",
                                                       u"完全読み (90%)", u"完全読み (95%)", u"完全読み"}));
    }
}

// In Assist mode the user's staged hint search runs on the turns of the colour
// the user plays; the other program's turns (its player a human entry too) get
// the plain candidate search. A swap of the sides there swaps the two.
TEST_F(DriverTest, AnAssistLinkDeepensTheHintsOnlyOnTheUsersOwnTurns) {
    options.hintDepth = 0x0A02; // 10 deep for the user's turns, 2 for the others
    const struct {
        const char* name;
        bool swapped;
        int userColour;
    } rows[] = {{"the user plays black", false, COLOR_BLACK}, {"the sides swapped", true, COLOR_WHITE}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HintStageLink link(LINK_ASSIST);
        driver->DesktopLink().Attach(&link);
        driver->DesktopLink().SetAssistColour(COLOR_BLACK);
        if (row.swapped) {
            // The event reports that the other program exchanged its sides. The user's colour then
            // changes from black to white, and the loop below expects the deep search on the other
            // turn.
            EXPECT_TRUE(driver->DesktopLink().OnLinkEvent(LINK_SIDES_SWAPPED, 0));
        }
        EXPECT_EQ(driver->DesktopLink().AssistColour(), row.userColour);
        driver->SelectPlayers(0, 0);
        driver->SetupGame(nullptr, COLOR_BLACK);
        driver->StartGame();
        // Black's turn, then white's after the move seen in the other program.
        for (int colour : {COLOR_BLACK, COLOR_WHITE}) {
            SCOPED_TRACE(colour);
            const bool user = colour == row.userColour;
            ASSERT_EQ(engine.requests.size(), 1u);
            // The user's turn starts its staged search at 8. The other side is asked once with
            // depth 2, the low byte of hintDepth, and after that answer nothing is left in the
            // queue.
            EXPECT_EQ(engine.requests.front().settings[ES_MIDGAME_DEPTH], user ? 8 : 2);
            engine.Answer(colour == COLOR_BLACK ? kStartCandidates : kAfterF5, user ? 8 : 2);
            Pump();
            EXPECT_EQ(engine.requests.size(), user ? 1u : 0u) << "the next stage of the user's search only";
            while (!engine.requests.empty()) {
                engine.Answer(colour == COLOR_BLACK ? kStartCandidates : kAfterF5, 10);
                Pump();
            }
            ASSERT_EQ(driver->GetPlayState(), PLAY_HUMAN);
            if (colour == COLOR_BLACK) {
                // The event's number packs the square and the colour of the move into one value,
                // the square times 256 plus the colour. The move is then played on the driver's
                // board without a click.
                EXPECT_TRUE(driver->DesktopLink().OnLinkEvent(LINK_MOVE_SEEN, F5 * 256 + COLOR_BLACK));
                Pump();
                ASSERT_EQ(driver->MovesPlayed(), 1);
            }
        }
        driver->StopGame();
        driver->DesktopLink().Attach(nullptr);
        EXPECT_EQ(driver->DesktopLink().AssistColour(), 0);
        engine.requests.clear();
    }
}

// The other program's move-now key stops the user's running hint search in
// Assist mode; the board stays the user's to play.
TEST_F(DriverTest, AnAssistLinksMoveNowStopsTheRunningHintSearch) {
    HintStageLink link(LINK_ASSIST);
    driver->DesktopLink().Attach(&link);
    options.hintDepth = 0x0A02;
    driver->SelectPlayers(0, 0);
    driver->SetupGame(nullptr, COLOR_BLACK);
    driver->StartGame();
    engine.Answer(kStartCandidates, 8);
    Pump();
    ASSERT_EQ(engine.requests.size(), 1u) << "the next stage of the hint search";
    ASSERT_NE(driver->ViewJob(), 0);
    const int aborts = engine.aborts;
    // The call returns true again below, when no job is running. The return value says that the
    // event was taken, not that it stopped something.
    EXPECT_TRUE(driver->DesktopLink().OnLinkEvent(LINK_MOVE_NOW, 0));
    Pump();
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_GT(engine.aborts, aborts);
    EXPECT_EQ(driver->GetPlayState(), PLAY_HUMAN);
    EXPECT_EQ(driver->MovesPlayed(), 0) << "no move is made for the user";
    // With no job running the key does nothing.
    EXPECT_TRUE(driver->DesktopLink().OnLinkEvent(LINK_MOVE_NOW, 0));
    Pump();
    EXPECT_EQ(driver->GetPlayState(), PLAY_HUMAN);
    driver->StopGame();
    driver->DesktopLink().Attach(nullptr);
}

TEST_F(DriverTest, AnExactlySolvedLineIsPlayedOnWithoutAnotherSearch) {
    // Both sides the same computer, so the remembered line serves both.
    const int32_t level[kLevelSettingCount] = {4, 20, 20, -1, 0, 0, 0, 0, 0, 30, 64, 64};
    std::copy(std::begin(level), std::end(level), computer.levelSettings[computer.level]);
    // Without a least display time a found move appears at the next step of the clock. The wait
    // cannot hide whether a search took place.
    computer.forcedWait = 0;
    int side = 0;
    BoardCells cells = SmallEndgame(&side);
    driver->SelectPlayers(1, 1);
    driver->SetupGame(&cells, side);
    driver->StartGame();
    // The real line of this position, worked out on a scratch game.
    CReversiEngine scratch;
    // A line of legal moves to the end of the game, made by taking the lowest legal square each
    // time. It need not be good play. The driver has to be able to replay it, and a made-up line
    // could fail on an illegal move.
    scratch.SetPosition(cells, side);
    std::vector<int> line;
    while (scratch.GetSideToMove() != 0) {
        for (int q = 0; q < 64; ++q)
            if (scratch.board.IsLegalMove(q, scratch.GetSideToMove())) {
                line.push_back(q);
                scratch.PlayMove(q, scratch.GetSideToMove());
                break;
            }
    }
    ASSERT_GE(line.size(), 2u);
    engine.Answer({{line[0], 0}});
    Pump();
    ASSERT_EQ(engine.requests.front().kind, SEARCH_PLAY_MOVE);
    {
        const EngineRequest r = engine.requests.front();
        engine.requests.pop_front();
        SearchResult res{};
        res.kind = SEARCH_BEST_MOVE;
        res.tag = r.id;
        // Marks the result as solved to the end, which is what allows the rest of its line to be
        // used for later turns without a search. The line itself must reach the end of the game.
        res.code = SEARCHKIND_EXACT;
        res.count = 1;
        res.squares[0] = static_cast<uint8_t>(line[0]);
        res.values[0] = 4000;
        // Square 0 is A1, so a line filled with zeros would read as moves. The bytes behind the
        // copied moves are set to 255 first.
        std::memset(res.lines[0], 255, sizeof res.lines[0]);
        for (size_t i = 0; i < line.size(); ++i) res.lines[0][i] = static_cast<uint8_t>(line[i]);
        engine.mailbox->Put(res);
    }
    Pump();
    Advance(1);
    ASSERT_EQ(driver->MovesPlayed(), 1);
    engine.Answer({{line[1], 0}});
    Pump();
    // The candidate values of the second turn are still asked for and answered. What must be
    // missing from the queue is the search for the computer's own move.
    for (const EngineRequest& r : engine.requests) EXPECT_NE(r.kind, SEARCH_PLAY_MOVE);
    Advance(1);
    EXPECT_EQ(driver->MovesPlayed(), 2) << "the second move came from the solved line";
}

TEST_F(DriverTest, WithTheSearchLogALinePlayedOnIsNamedInTheStatusLine) {
    struct Row {
        const char* name;
        bool log;
        int exactEmpties; // 0: only the win/loss/draw line serves the second move
        int code;
        int32_t value; // of the first move, from black's side
        const char16_t* head;
    };
    const Row rows[] = {
        {"exact win", true, 20, SEARCHKIND_EXACT, 4000, u" ExactPath "},
        {"win/loss/draw win", true, 0, SEARCHKIND_WLD, 2, u" WldPath "},
        {"win/loss/draw draw", true, 0, SEARCHKIND_WLD, 0, u" WldPath Draw "},
        {"without the log", false, 20, SEARCHKIND_EXACT, 4000, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new driver for each row carries no solved line or status note over from the row
        // before, and it is built after the engine's log setting is chosen.
        driver.reset();
        engine.requests.clear();
        frame.statusLog.clear();
        engine.searchLog = row.log;
        driver = std::make_unique<GameDriver>(board, panel, frame, engine, options);
        driver->SetPlayers({&human, &computer, &neutral});
        // The third number is the row's exactEmpties. With 20 the three empties of this endgame
        // fall under exact solving, and with 0 they do not, which leaves the win/loss/draw line as
        // the one that can serve the second move.
        const int32_t level[kLevelSettingCount] = {4, 20, row.exactEmpties, -1, 0, 0, 0, 0, 0, 30, 64, 64};
        std::copy(std::begin(level), std::end(level), computer.levelSettings[computer.level]);
        computer.forcedWait = 0;
        int side = 0;
        const BoardCells cells = SmallEndgame(&side);
        driver->SelectPlayers(1, 1);
        driver->SetupGame(&cells, side);
        driver->StartGame();
        CReversiEngine scratch;
        scratch.SetPosition(cells, side);
        std::vector<int> line;
        while (scratch.GetSideToMove() != 0)
            for (int q = 0; q < 64; ++q)
                if (scratch.board.IsLegalMove(q, scratch.GetSideToMove())) {
                    line.push_back(q);
                    scratch.PlayMove(q, scratch.GetSideToMove());
                    break;
                }
        ASSERT_GE(line.size(), 2u);
        engine.Answer({{line[0], 0}});
        Pump();
        ASSERT_EQ(engine.requests.size(), 1u);
        SearchResult solved{};
        solved.kind = SEARCH_BEST_MOVE;
        solved.tag = engine.requests.front().id;
        engine.requests.pop_front();
        solved.code = row.code;
        solved.count = 1;
        solved.squares[0] = static_cast<uint8_t>(line[0]);
        solved.values[0] = row.value;
        std::memset(solved.lines[0], 255, sizeof solved.lines[0]);
        for (size_t i = 0; i < line.size(); ++i) solved.lines[0][i] = static_cast<uint8_t>(line[i]);
        engine.mailbox->Put(solved);
        Pump();
        Advance(1);
        ASSERT_EQ(driver->MovesPlayed(), 1);
        // Taken after the first move, so it names the side whose move will come from the solved
        // line. The note shows the value for that side, and the sign below depends on it.
        const bool blackMoves = driver->Game().GetSideToMove() == COLOR_BLACK;
        engine.Answer({{line[1], 0}});
        Pump();
        // The move of the solved line is shown at once (its least display time has
        // passed): the next turn's candidate search may already be asked for, but
        // no search for the computer's move.
        for (const EngineRequest& request : engine.requests)
            ASSERT_NE(request.id, kComputerMoveRequest) << "the second move comes from the solved line";
        std::u16string rest;
        // Turns a square number into its name, column from the remainder and row from the
        // quotient: 20 % 8 is 4 and 20 / 8 is 2, which gives E3. The first move is left out, as it
        // has already been played when the note appears.
        for (size_t i = 1; i < line.size(); ++i)
            rest += {static_cast<char16_t>(u'A' + line[i] % 8), static_cast<char16_t>(u'1' + line[i] / 8)};
        // The row gives its value from black's side. If white is to move the sign is turned: 4000
        // becomes -8 discs, at 500 units a disc, and a win becomes a loss.
        const int32_t shown = blackMoves ? row.value : -row.value;
        std::u16string expected;
        if (row.head && row.code == SEARCHKIND_EXACT)
            expected = row.head + std::u16string(shown > 0 ? u"+8 " : u"-8 ") + u" " + rest;
        else if (row.head && row.value != 0)
            expected = row.head + std::u16string(shown > 0 ? u"Win " : u"Loss ") + rest;
        else if (row.head)
            expected = row.head + rest;
        if (row.head) {
            EXPECT_EQ(frame.status, expected);
            Advance(1);
            ASSERT_EQ(driver->MovesPlayed(), 2);
            EXPECT_EQ(driver->FormatGameStatus(), expected) << "the note stays until the computer's next move";
        } else {
            for (const std::u16string& text : frame.statusLog) EXPECT_EQ(text.find(u"Path"), std::u16string::npos);
        }
    }
}

TEST_F(DriverTest, ASeriesWithoutQuestionsPlaysOnSwapsColoursAndAsksAtTheEnd) {
    options.seriesOn = 1;
    options.seriesGames = 2;
    // The flag 2 exchanges the colours after each game. Since the flag for asking between games is
    // not set, the second game is set up straight after the first one ends.
    options.seriesFlags = 2; // swap, no question between games
    const BoardCells cells = OneMoveEnding();
    std::vector<std::u16string> ended;
    driver->onGameEnded = [&ended](const std::u16string& b, const std::u16string& w, const std::u16string& remark,
                                   bool) {
        ended.push_back(b + u"/" + w + u" " + remark);
    };
    driver->SelectPlayers(0, 1);
    driver->SetupGame(&cells, COLOR_BLACK);
    driver->StartGame();
    engine.Answer({{2, 32000}});
    Pump();
    driver->OnBoardClick(2);
    ASSERT_EQ(driver->Series().games, 1);
    EXPECT_TRUE(frame.questions.empty()) << "no question between the games of the series";
    EXPECT_EQ(driver->SelectedIndex(COLOR_BLACK), 1) << "the players changed colours";
    EXPECT_EQ(driver->SelectedIndex(COLOR_WHITE), 0);
    EXPECT_EQ(panel.boxes, std::make_pair(1, 0)) << "the panel's boxes show the change";
    EXPECT_EQ(driver->MovesPlayed(), 0);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], u"あなた/CPU (Auto) 0msec/0msec");
    // The computer has black after the exchange and loses by resigning. The series counts by
    // colour and not by player: black won the first game and white the second, which gives the 1
    // to 1 in the question. This was the second of two games, so the question comes now.
    driver->Resign(); // black, the computer now, gives up the second game
    ASSERT_EQ(frame.questions.size(), 1u);
    EXPECT_EQ(frame.captions[0], u"対局終了");
    EXPECT_EQ(frame.questions[0], u"先手1勝 後手1勝 引分0\r\n\r\n次の対局を行いますか？");
    EXPECT_EQ(driver->Series().games, 0) << "the counters start again after the series";
}

TEST_F(DriverTest, TheNextGameOfASeriesCountsItsMoveVariationsFromZero) {
    PlayControlRecord control;
    ResetPlayControl(control);
    control.variationOn[0] = control.variationOn[1] = 1;
    driver->playControl = &control;
    options.seriesOn = 1;
    options.seriesGames = 2;
    options.seriesFlags = 0;
    const BoardCells cells = OneMoveEnding();
    driver->SelectPlayers(0, 0);
    driver->SetupGame(&cells, COLOR_BLACK);
    driver->StartGame();
    {
        // The search master counted variations of this game.
        std::lock_guard<std::mutex> lock(EnginePlayControlLock());
        EnginePlayControl().black.count = 3;
    }
    engine.Answer({{2, 32000}});
    Pump();
    driver->OnBoardClick(2);
    ASSERT_EQ(driver->Series().games, 1);
    ASSERT_EQ(driver->MovesPlayed(), 0) << "the next game of the series is set up";
    {
        std::lock_guard<std::mutex> lock(EnginePlayControlLock());
        // The start of the next game has to reset the count while the switch for variations keeps
        // its setting. Both are read in one locked section.
        EXPECT_EQ(EnginePlayControl().black.count, 0);
        EXPECT_EQ(EnginePlayControl().variationOn[0], 1);
    }
    driver->StopGame();
    // The engine's play control outlives this test. It is put back to its defaults so that later
    // tests search without variations.
    ResetPlayControl(control);
    SetEnginePlayControl(control);
}

TEST_F(DriverTest, StartAndStopMessagesFollowTheOptions) {
    options.seriesOn = 1;
    options.seriesGames = 5;
    driver->SelectPlayers(0, 0);
    driver->StartGame();
    EXPECT_EQ(board.messages.back(), u"対局を開始します(1/5)");
    driver->StopGame();
    EXPECT_EQ(board.messages.back(), u"対局を中断しました");
    // clearsAt holds the number of messages shown when the board was cleared. One less than the
    // present number means that the clearing came directly before the stop notice, so the notice
    // itself is not wiped away.
    EXPECT_EQ(board.clearsAt, std::vector<size_t>{board.messages.size() - 1})
        << "the balloons and speaking faces go before the notice";
    driver->StartGame();
    EXPECT_EQ(board.messages.back(), u"対局を再開しました");
    EXPECT_EQ(frame.Count(GameEvent::GameResumed), 1);
    // Without the stop message the board keeps its indicators too.
    options.visualSwitches[2] = 0;
    const size_t shown = board.messages.size();
    driver->StopGame();
    EXPECT_EQ(board.messages.size(), shown);
    EXPECT_EQ(board.clearsAt.size(), 1u);
}

TEST_F(DriverTest, TheLogoIsLitOnlyWhileAPlayerOtherThanTheUserChoosesItsMove) {
    driver->SelectPlayers(0, 1);
    driver->StartGame();
    // The panel logs each setting of the logo, repeated ones included, so the checks see the order
    // of the calls. The last two entries are both false: the first comes with the end of the
    // computer's turn, the second with the user's.
    EXPECT_EQ(panel.logo, std::vector<bool>{false}) << "the user's turn";
    engine.Answer(kStartCandidates);
    Pump();
    driver->OnBoardClick(F5);
    EXPECT_EQ(panel.logo, (std::vector<bool>{false, true})) << "the computer's turn";
    Advance(kCommentWaitMs);
    engine.Answer(kAfterF5);
    Pump();
    engine.Answer({{D6, 0}});
    Pump();
    EXPECT_EQ(panel.logo.back(), true) << "lit while the move waits for its display time";
    Advance(500);
    ASSERT_EQ(driver->MovesPlayed(), 2);
    EXPECT_EQ(panel.logo, (std::vector<bool>{false, true, false, false}))
        << "idle from the computer's result on, and through the user's turn";
}

TEST_F(DriverTest, ARefusedRequestStopsItsJobAsTheStopCommandDoes) {
    // A record load keeps what it analysed and closes its balloon and counter.
    const uint8_t moves[] = {F5, D6, C3};
    ASSERT_EQ(driver->LoadRecord(nullptr, COLOR_BLACK, moves, 3), 3);
    engine.Answer({{F5, 100}, {D3, 0}});
    Pump();
    ASSERT_EQ(frame.status, u"処理中:1手目");
    // The engine rejects the waiting request and no result will follow. The driver has to end the
    // job itself, or the load would stay in busy mode for good.
    engine.Refuse();
    Pump();
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_EQ(board.messages.back(), u"処理を中止しました") << "the load's balloon is replaced";
    Advance(options.noticeMs);
    EXPECT_FALSE(frame.busy);
    EXPECT_EQ(frame.status, u"");
    // One position had been answered before the refusal, so one record remains, just as after a
    // stop by the user.
    EXPECT_EQ(driver->Records().size(), 1u);
    EXPECT_EQ(frame.warnings, std::vector<std::u16string>{u"問題が発生したため処理を中止しました"});

    // A hint search of the user's turn clears its stage from the status line.
    frame.warnings.clear();
    options.hintDepth = 0x0A02;
    driver->NewGame();
    driver->SelectPlayers(0, 0);
    driver->StartGame();
    engine.Answer(kStartCandidates, 8);
    Pump();
    ASSERT_EQ(frame.status, u"ヒント評価中 (10手読み)");
    ASSERT_EQ(engine.requests.size(), 1u);
    // For a hint search the refusal takes away the deeper values and no more. The turn keeps the
    // values of depth 8, the user may still move, and the warning is shown once.
    engine.Refuse();
    Pump();
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_NE(frame.status, u"ヒント評価中 (10手読み)");
    EXPECT_EQ(driver->GetPlayState(), PLAY_HUMAN) << "the user's turn goes on";
    EXPECT_EQ(frame.warnings.size(), 1u);
}

TEST_F(DriverTest, TheStatusLineNamesTheOpeningAndTheExpectedResult) {
    options.openingInStatus = 1;
    options.predictionInStatus = 1;
    COpeningTable& table = Openings();
    table.ClearOpenings();
    MoveList tiger{};
    // Fills the whole list first, so the moves after the third do not read as square 0. The
    // colours alternate from black on, since MoveByte stores the mover with the square.
    std::memset(tiger.data(), 255, sizeof tiger);
    const int line[] = {F5, D6, C3};
    int colour = COLOR_BLACK;
    for (size_t i = 0; i < 3; ++i, colour = OpponentColour(colour)) tiger[i] = MoveByte(line[i], colour);
    ASSERT_EQ(table.AddOpening(tiger, u"虎"), 0);
    EXPECT_EQ(driver->FormatGameStatus(), u"初期盤面 -  ") << "no expectation before the first values";
    PlayOpeningAgainstComputer();
    // F5 D6 lies on the opening: on its way, 2 of 3 moves, and black expects 0.
    EXPECT_EQ(driver->FormatGameStatus(), u"虎進行 2/3 - 引き分けの見込み ");
    // The opening table is shared by the whole process. Tests that expect no opening would
    // otherwise still find this one.
    table.ClearOpenings();
}

TEST_F(DriverTest, MovesAlongARegisteredOpeningGetTheOpeningComments) {
    struct Row {
        const char* name;
        std::vector<int> opening; // black first; empty: no opening registered
        std::u16string onHumanMove, onOwnMove;
    };
    const Row rows[] = {
        {"both moves on the opening", {F5, D6, C3}, u"1", u"6"},
        {"the computer leaves the opening", {F5, F6, E6}, u"1", u"8"},
        {"no opening", {}, u"4", u"8"},
    };
    for (auto& list : computer.phrases[computer.level]) list.clear();
    for (int category = 1; category < kPhraseCategories; ++category)
        computer.phrases[computer.level][category] = {ui_text::Number(category)};
    COpeningTable& table = Openings();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        table.ClearOpenings();
        if (!row.opening.empty()) {
            MoveList line{};
            std::memset(line.data(), 255, sizeof line);
            int colour = COLOR_BLACK;
            for (size_t i = 0; i < row.opening.size(); ++i, colour = OpponentColour(colour))
                line[i] = MoveByte(row.opening[i], colour);
            ASSERT_EQ(table.AddOpening(line, u"虎"), 0);
        }
        driver->NewGame();
        // The requests and comments of the row before are dropped, as the opening helper counts
        // from an empty queue and the checks expect exactly two comments.
        engine.requests.clear();
        board.comments.clear();
        // Human black F5 (commented by the computer), the computer's D6 (commented too).
        PlayOpeningAgainstComputer();
        ASSERT_EQ(board.comments.size(), 2u);
        EXPECT_EQ(board.comments[0].second, row.onHumanMove);
        EXPECT_EQ(board.comments[1].second, row.onOwnMove);
    }
    table.ClearOpenings();
}

TEST_F(DriverTest, AClampedExpectationIsShownFromBlacksSide) {
    driver->SelectPlayers(0, 0);
    driver->StartGame();
    // At 500 units a disc, 33000 would be 66 discs, more than the board holds. The text is limited
    // to 64.
    engine.Answer({{F5, 33000}, {D3, 0}});
    Pump();
    EXPECT_EQ(driver->FormatExpectedResult(), u"先手64石勝ちの見込み");
}

// Registers a single opening, F5 D6 C3, so a training started on it has just one line to choose.
// The table is cleared before and after, because it is shared with the tests outside this fixture.
class TrainingTest : public DriverTest {
protected:
    TrainingTest() {
        Openings().ClearOpenings();
        MoveList tiger{};
        std::memset(tiger.data(), 255, sizeof tiger);
        const int line[] = {F5, D6, C3};
        int colour = COLOR_BLACK;
        for (size_t i = 0; i < 3; ++i, colour = OpponentColour(colour)) tiger[i] = MoveByte(line[i], colour);
        EXPECT_EQ(Openings().AddOpening(tiger, u"虎"), 0);
    }
    ~TrainingTest() override { Openings().ClearOpenings(); }
};

TEST_F(TrainingTest, TheTimeLimitDoesNotEndATrainingGame) {
    options.limitHumanTime = 1;
    options.humanMinutes = 1;
    driver->SelectPlayers(0, 1);
    ASSERT_TRUE(driver->StartOpeningTraining(true, TrainingSettings{}));
    engine.Answer(kStartCandidates);
    Pump();
    // Two minutes against a limit of one. The same options end a normal game at 60 s, while here
    // the clock of black goes on counting and no result or series entry is made.
    Advance(120000);
    EXPECT_GE(driver->BlackClockMs(), 120000) << "the clock still runs";
    EXPECT_EQ(driver->LastResultText(), u"");
    EXPECT_EQ(driver->Series().games, 0);
    EXPECT_EQ(driver->FormatGameStatus(), u"トレーニング中 - 虎 (1/3)");
}

TEST_F(TrainingTest, TheHumanFindsTheLineTheComputerPlaysItAndMistakesAreCounted) {
    int again = 0;
    // Counts calls with kind 0, the opening training. The callback is reached when the user
    // declines to repeat the same training, so a count of 1 also shows that it was not called for
    // the finished line itself.
    driver->onTrainingChosenAgain = [&again](int kind) { again += kind == 0; };
    driver->SelectPlayers(0, 1);
    TrainingSettings settings;
    settings.orientation = 2; // the line turned half round: C4 E3 F6
    ASSERT_TRUE(driver->StartOpeningTraining(true, settings));
    ASSERT_FALSE(frame.infos.empty());
    EXPECT_EQ(frame.infos.back(), u"「虎」のトレーニングを開始します。\n\n開始着手はC4です。(全3手)");
    EXPECT_EQ(frame.infoCaptions.back(), u"") << "the offer carries the application's title";
    // A half turn maps square s to 63 - s. F5 is 37 and becomes 26, C4. D6 is 43 and becomes 20,
    // E3. C3 is 18 and becomes 45, F6.
    EXPECT_EQ(driver->TrainingLine(), (std::vector<uint8_t>{C4, 20, F6}));
    EXPECT_EQ(panel.playMark, 2);
    EXPECT_EQ(frame.Count(GameEvent::GameStart), 0) << "training starts silently";
    engine.Answer(kStartCandidates);
    Pump();
    EXPECT_EQ(driver->FormatGameStatus(), u"トレーニング中 - 虎 (1/3)");
    // White or black could play on after this move in a normal game. In training it is refused:
    // the count of mistakes rises, the message appears and the board stays at the start position
    // until C4 is found.
    driver->OnBoardClick(F5); // legal, but not the line's move
    EXPECT_EQ(driver->MovesPlayed(), 0);
    EXPECT_EQ(driver->TrainingMistakes(), 1);
    EXPECT_EQ(board.messages.back(), u"着手ミスです");
    driver->OnBoardClick(C4);
    ASSERT_EQ(driver->MovesPlayed(), 1);
    Advance(kCommentWaitMs); // the computer's comment on C4
    engine.Answer({{20, 0}, {18, 0}, {34, 0}});
    Pump();
    // The result arrived for the candidate values alone. The reply E3 is taken from the line and
    // played within the same Pump, without a request for the computer's move and without the 500
    // ms display time.
    ASSERT_EQ(driver->MovesPlayed(), 2) << "the computer plays the line without a search";
    EXPECT_EQ(board.cells[20], COLOR_WHITE);
    engine.Answer({{F6, 0}, {D3, 0}});
    Pump();
    // The last move of the line ends the training. The question names the one mistake, and with no
    // answer queued it returns No, which leads to the callback counted above.
    driver->OnBoardClick(F6);
    ASSERT_FALSE(frame.questions.empty());
    EXPECT_EQ(frame.questions.back(), u"着手ミスは1回でした。\r\n\r\nこのトレーニングを再度行いますか？");
    EXPECT_FALSE(driver->TrainingActive());
    EXPECT_EQ(again, 1) << "No goes back to the training settings";
}

// The computer of a training comments the trainee's move as in a game: its
// balloon holds the turn, and the line's reply follows once it closes.
TEST_F(TrainingTest, TheComputerCommentsTheTraineesMoveBeforePlayingTheLine) {
    for (auto& list : computer.phrases[computer.level]) list.clear();
    for (int category = 1; category < kPhraseCategories; ++category)
        computer.phrases[computer.level][category] = {u"なるほど"};
    board.balloons = true;
    driver->SelectPlayers(0, 1);
    TrainingSettings settings;
    settings.orientation = 2; // C4 E3 F6
    ASSERT_TRUE(driver->StartOpeningTraining(true, settings));
    engine.Answer(kStartCandidates);
    Pump();
    EXPECT_TRUE(board.comments.empty()) << "no greeting in training";
    driver->OnBoardClick(C4);
    ASSERT_EQ(driver->MovesPlayed(), 1);
    EXPECT_TRUE(engine.requests.empty());
    Advance(kCommentWaitMs);
    ASSERT_EQ(board.comments.size(), 1u);
    EXPECT_EQ(board.comments[0], std::make_pair(COLOR_WHITE, std::u16string(u"なるほど")));
    EXPECT_TRUE(engine.requests.empty()) << "the turn waits for the balloon";
    // Closing the balloon releases the turn, but the line's reply still waits for the candidate
    // values of the position after C4. The request for them appears now and the reply follows its
    // answer.
    driver->OnCommentClosed(board.closeValues.back());
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.requests.front().id, kCandidateRequestBase + 1);
    engine.Answer({{20, 0}, {18, 0}, {34, 0}});
    Pump();
    EXPECT_EQ(driver->MovesPlayed(), 2) << "the line's reply, without a search";
    EXPECT_EQ(board.cells[20], COLOR_WHITE);
    EXPECT_TRUE(driver->TrainingActive());
}

TEST_F(TrainingTest, ALineThatEndsBeforeTheGameLeavesItsLastPositionsCandidatesOnShow) {
    driver->SelectPlayers(0, 1);
    TrainingSettings settings;
    settings.orientation = 2; // C4 E3 F6
    engine.nowAnswersLegalMoves = true;
    options.hintExtendedEval = 1;
    ASSERT_TRUE(driver->StartOpeningTraining(true, settings));
    engine.Answer(kStartCandidates);
    Pump();
    driver->OnBoardClick(C4);
    Advance(kCommentWaitMs);
    engine.Answer({{20, 0}, {18, 0}, {34, 0}});
    Pump();
    ASSERT_EQ(driver->MovesPlayed(), 2);
    engine.Answer({{F6, 0}, {D3, 0}});
    Pump();
    // What was asked during the training is dropped, so the last entry after F6 is the search made
    // for the position at the end of the line.
    engine.nowRequests.clear();
    driver->OnBoardClick(F6);
    ASSERT_EQ(frame.questions.size(), 1u);
    EXPECT_FALSE(driver->TrainingActive());
    // The position after the line, white to move, searched one move deep at once.
    ASSERT_FALSE(engine.nowRequests.empty());
    const EngineRequest& asked = engine.nowRequests.back();
    EXPECT_EQ(asked.kind, SEARCH_MOVE_VALUES);
    EXPECT_EQ(asked.settings[ES_MIDGAME_DEPTH], 1);
    EXPECT_EQ(asked.side, COLOR_WHITE);
    EXPECT_EQ(asked.profileIndex, 1) << "the hint's evaluation";
    // The expected position is worked out on a separate game, and the request and the panel's list
    // are compared with that. The driver's own board is not used as its own proof.
    CReversiEngine replay;
    replay.SetStartPosition();
    for (int m : {C4, 20, F6}) replay.PlayMove(m, replay.GetSideToMove());
    BoardCells cells;
    replay.GetCells(cells);
    EXPECT_EQ(asked.cells, cells);
    int legal = 0;
    for (int sq = 0; sq < 64; ++sq) legal += replay.board.IsLegalMove(sq, COLOR_WHITE) ? 1 : 0;
    ASSERT_GT(legal, 0);
    EXPECT_EQ(int(panel.shownAnalysis.candidateCount), legal) << "the list shows the position's candidates";
    ASSERT_EQ(driver->Records().size(), 4u);
    EXPECT_EQ(int(driver->Records()[3].candidateCount), legal) << "and the record keeps them";
    for (int c = 0; c < panel.shownAnalysis.candidateCount; ++c) {
        EXPECT_TRUE(replay.board.IsLegalMove(panel.shownAnalysis.squares[c], COLOR_WHITE));
        // The stub gives each legal move the value 100 plus its square number, E3 for example 120.
        // A value that does not belong to its square would show that the list had been mixed up.
        EXPECT_EQ(100 + int(panel.shownAnalysis.squares[c]), int(panel.shownAnalysis.values[c]));
    }
}

TEST_F(TrainingTest, StoppingTheTrainingClearsItsStatusLine) {
    driver->SelectPlayers(0, 1);
    TrainingSettings settings;
    settings.orientation = 0;
    ASSERT_TRUE(driver->StartOpeningTraining(true, settings));
    engine.Answer(kStartCandidates);
    Pump();
    driver->FormatGameStatus();
    ASSERT_EQ(frame.status, u"トレーニング中 - 虎 (1/3)");
    driver->StopGame();
    EXPECT_FALSE(driver->TrainingActive());
    EXPECT_EQ(frame.status.find(u"トレーニング中"), std::u16string::npos);
}

TEST_F(TrainingTest, AWrongMoveBlinksTheAnswerWhenAsked) {
    driver->SelectPlayers(0, 1);
    TrainingSettings settings;
    settings.orientation = 0;
    settings.blinkAnswer = true;
    ASSERT_TRUE(driver->StartOpeningTraining(true, settings));
    engine.Answer(kStartCandidates);
    Pump();
    driver->OnBoardClick(E6);
    board.marks.clear();
    // The answer blinks by the timer: the first step marks F5 and the second takes the mark away.
    // The wrong move itself is not on the board.
    Advance(500);
    Advance(500);
    EXPECT_EQ(board.marks, (std::vector<int>{F5, -1}));
    EXPECT_EQ(driver->MovesPlayed(), 0);
}

TEST_F(TrainingTest, TheAnswerShowsAfterItsDelayWithoutHintsOrAnAutomaticMove) {
    options.showCandidates = 0;
    options.infoShown = 0x101;
    options.predictResult = 1;
    options.autoSingleMove = 1;
    driver->SelectPlayers(0, 1);
    TrainingSettings settings;
    settings.orientation = 0;
    settings.delayAnswer = true;
    settings.delaySeconds = 2;
    ASSERT_TRUE(driver->StartOpeningTraining(true, settings));
    board.messages.clear();
    board.hintCalls = 0;
    // One candidate, with automatic play of single moves, score marks and the expected result all
    // switched on. Each of them would give the trainee the solution, so training has to override
    // the options.
    engine.Answer({{F5, 0}});
    Pump();
    ASSERT_EQ(driver->GetPlayState(), PLAY_HUMAN);
    EXPECT_EQ(driver->MovesPlayed(), 0) << "the single move is the trainee's to find";
    EXPECT_EQ(board.hintCalls, 0) << "no hint marks in training";
    EXPECT_TRUE(board.messages.empty()) << "no expected result in training";
    board.marks.clear();
    // The delay of 2 s is checked at 1999 ms and reached with the next millisecond. The blinking
    // starts then, and its first mark comes one blink step of 500 ms later.
    Advance(1999);
    EXPECT_TRUE(board.marks.empty());
    Advance(1);
    Advance(500);
    EXPECT_EQ(board.marks, (std::vector<int>{F5})) << "the answer blinks once the delay is over";
}

TEST_F(TrainingTest, TheLineArrivesAnalysedAtEveryPositionBeforeTheTrainingStarts) {
    engine.nowAnswersLegalMoves = true;
    options.hintDepth = 0x0A0A;
    driver->SelectPlayers(0, 1);
    TrainingSettings settings;
    settings.orientation = 2; // C4 E3 F6
    ASSERT_TRUE(driver->StartOpeningTraining(true, settings));
    const std::vector<uint8_t> line = driver->TrainingLine();
    ASSERT_EQ(line.size(), 3u);
    // The panel got one analysed record per position of the line, the last one
    // without a move played from it.
    ASSERT_EQ(panel.records.size(), line.size() + 1);
    CReversiEngine replay;
    replay.SetStartPosition();
    // Walks the line on a separate game beside the panel's records. Record i has to hold the cells
    // before move i, and its played index must point to the line's move. The last record has no
    // such move, so the loop ends before it would read past the line.
    for (size_t i = 0; i < panel.records.size(); ++i) {
        SCOPED_TRACE(i);
        const MoveAnalysis r = panel.records[i];
        BoardCells cells;
        replay.GetCells(cells);
        EXPECT_EQ(cells, r.cells);
        ASSERT_GT(int(r.candidateCount), 0);
        for (int c = 0; c < r.candidateCount; ++c) EXPECT_EQ(100 + int(r.squares[c]), int(r.values[c]));
        if (i == line.size()) {
            EXPECT_EQ(kNoPlayedCandidate, int(r.played));
            break;
        }
        ASSERT_NE(kNoPlayedCandidate, int(r.played));
        EXPECT_EQ(int(line[i]), int(r.squares[r.played]));
        replay.PlayMove(line[i], replay.GetSideToMove());
    }
    // The positions were asked with the analysis depth of the options.
    bool deepAsked = false;
    // The same list also holds quick searches of depth 1, so it is enough that one request for
    // values carries the 10 from hintDepth.
    for (const EngineRequest& q : engine.nowRequests)
        deepAsked = deepAsked || (q.kind == SEARCH_MOVE_VALUES && q.settings[ES_MIDGAME_DEPTH] == 10);
    EXPECT_TRUE(deepAsked);
    // The training itself starts at the start position.
    EXPECT_EQ(driver->MovesPlayed(), 0);
    EXPECT_TRUE(driver->TrainingActive());
    // The analysis of the line went through without any move being shown on the board. The user
    // sees the start position and not the line being played out.
    EXPECT_EQ(board.moves, 0);
}

TEST_F(TrainingTest, WithoutOpeningsThereIsNoTraining) {
    // Removes the opening that the fixture registered. The start then fails at once: it returns
    // false, warns under the training's title and leaves the play stopped.
    Openings().ClearOpenings();
    EXPECT_FALSE(driver->StartOpeningTraining(true, TrainingSettings{}));
    ASSERT_EQ(frame.warnings.size(), 1u);
    EXPECT_EQ(frame.warningCaptions[0], u"定石トレーニング");
    EXPECT_EQ(driver->GetPlayState(), PLAY_STOPPED);
}

// A database holding one finished random game.
void AddRandomGame(CGameDatabase& db) {
    CReversiEngine game;
    game.SetStartPosition();
    platform::Random15 random;
    // A fixed seed gives the same game in each run. The moves are played one at a time until there
    // is no side to move, because a finished game is what the database entry needs.
    random.Seed(11);
    while (game.GetSideToMove() != 0) testdata::PlayRandomMoves(game, random, 1);
    BoardCells start;
    uint8_t first = 0;
    game.GetInitialPosition(&start, &first);
    ASSERT_EQ(db.AddGameFromMoves(1, "a", "b", &start, first, game.GetHistory(), ""), 1);
}

class EndgameTrainingTest : public DriverTest {
protected:
    // Runs the set-up job to its end: the worker solves on its own thread.
    void WaitForSetup() {
        // The solver runs on a real thread that the fake clock does not drive. The loop pumps so
        // that a finished result can be taken over, and yields to give the worker time. The bound
        // turns a hanging set-up into a failed check instead of an endless test.
        for (int i = 0; i < 10000000 && driver->ViewJob() == kTrainingSetupJob; ++i) {
            Pump();
            std::this_thread::yield();
        }
    }
    CGameDatabase db;
};

TEST_F(EndgameTrainingTest, APositionFromTheDatabaseIsSolvedAndOffered) {
    AddRandomGame(db);
    driver->SelectPlayers(0, 0);
    TrainingSettings settings;
    settings.empties = 6;
    ASSERT_TRUE(driver->StartEndgameTraining(true, settings, &db));
    EXPECT_TRUE(frame.busy);
    WaitForSetup();
    EXPECT_FALSE(frame.busy);
    ASSERT_FALSE(frame.infos.empty());
    // A search backwards from position 0 finds the text only at the very beginning, so this checks
    // how the message starts and leaves the rest of it open.
    EXPECT_EQ(frame.infos.back().rfind(u"「終盤6手」トレーニングを開始します。", 0), 0u);
    EXPECT_EQ(frame.infoCaptions.back(), u"") << "the offer carries the application's title";
    ASSERT_TRUE(driver->TrainingActive());
    int black = 0, white = 0;
    driver->Game().board.GetDiscCounts(&black, &white);
    // Six empties leave 64 - 6 = 58 discs, which shows that the position was taken from the game
    // at the wanted point.
    EXPECT_EQ(black + white, 58);
    const std::vector<uint8_t> line = driver->TrainingLine();
    ASSERT_FALSE(line.empty());
    EXPECT_TRUE(driver->Game().board.IsLegalMove(line[0], driver->Game().GetSideToMove()));
    // The solution's own first move is right.
    engine.Answer({{line[0], driver->TrainingValue()}}, 60);
    Pump();
    for (int step = 0; step < 10 && driver->GetPlayState() != PLAY_HUMAN && !engine.requests.empty(); ++step) {
        engine.Answer({{line[0], 0}}, 60);
        Pump();
    }
    driver->OnBoardClick(line[0]);
    EXPECT_EQ(driver->MovesPlayed(), 1);
    EXPECT_EQ(driver->TrainingMistakes(), 0);
}

TEST_F(EndgameTrainingTest, AnEmptyDatabaseEndsTheSetUpWithItsWarning) {
    TrainingSettings settings;
    settings.empties = 20;
    ASSERT_TRUE(driver->StartEndgameTraining(true, settings, &db));
    // The missing games are noticed in the set-up job and not in the call that starts it. The call
    // therefore still returns true, and the warning comes while the job runs.
    WaitForSetup();
    ASSERT_EQ(frame.warnings.size(), 1u);
    EXPECT_EQ(frame.warnings[0], u"使用可能な対局がありません\n\n有効な対局をデータベースに先に登録して下さい");
    EXPECT_EQ(frame.warningCaptions[0], u"終盤トレーニング");
    EXPECT_FALSE(driver->TrainingActive());
    // The set-up then ends as a stopped job does.
    ASSERT_FALSE(board.messages.empty());
    EXPECT_EQ(board.messages.back(), u"処理を中止しました");
    EXPECT_EQ(frame.status, u"");
    Advance(options.noticeMs);
    EXPECT_FALSE(frame.busy);
}

TEST_F(EndgameTrainingTest, StoppingTheSetUpEndsItAtOnce) {
    AddRandomGame(db);
    TrainingSettings settings;
    settings.empties = 14;
    ASSERT_TRUE(driver->StartEndgameTraining(true, settings, &db));
    // The stop comes before any pumping, so the worker may be solving or may have posted its
    // result already. The job id is 0 at once either way, and a result that arrives later finds no
    // job to belong to.
    driver->StopJob();
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_TRUE(frame.busy) << "while the stop message stands";
    EXPECT_EQ(board.messages.back(), u"処理を中止しました");
    Pump(); // a result the worker may have posted before the stop changes nothing
    EXPECT_FALSE(driver->TrainingActive());
    Advance(options.noticeMs);
    EXPECT_FALSE(frame.busy);
}

TEST_F(EndgameTrainingTest, ARepeatAfterAStoppedSetUpPlaysTheLastOfferedPosition) {
    AddRandomGame(db);
    driver->SelectPlayers(0, 0);
    TrainingSettings settings;
    settings.empties = 6;
    ASSERT_TRUE(driver->StartEndgameTraining(true, settings, &db));
    WaitForSetup();
    ASSERT_TRUE(driver->TrainingActive());
    const std::vector<uint8_t> line = driver->TrainingLine();
    const int value = driver->TrainingValue();
    driver->StopGame();
    settings.empties = 14;
    ASSERT_TRUE(driver->StartEndgameTraining(true, settings, &db));
    driver->StopJob();
    Pump();
    // The first argument is false for a repeat. The settings still ask for 14 empties, but a
    // repeat ignores them and takes the last position that was really offered, with 58 discs, its
    // line and its value. The stopped set-up must not have overwritten any of these.
    ASSERT_TRUE(driver->StartEndgameTraining(false, settings, &db));
    int black = 0, white = 0;
    driver->Game().board.GetDiscCounts(&black, &white);
    EXPECT_EQ(black + white, 58) << "the position of the last offered training";
    EXPECT_EQ(driver->TrainingLine(), line);
    EXPECT_EQ(driver->TrainingValue(), value);
}

// square is the index of the rated candidate, since the table numbers the squares from 0 in the
// order of their values. percent counts only where a rating is expected.
struct RateCase {
    const char* name;
    std::vector<int> values;
    int spread;
    int square;
    bool rated;
    int percent;
};

TEST(RateMove, Table) {
    const RateCase cases[] = {
        {"middle", {1500, 500, -1000}, 2, 1, true, 60},
        {"best", {1500, 500, -1000}, 2, 0, true, 100},
        {"worst", {1500, 500, -1000}, 2, 2, true, 0},
        {"within spread", {600, 500}, 2, 0, false, 0},
    };
    for (const RateCase& c : cases) {
        MoveAnalysis a{};
        a.candidateCount = static_cast<uint8_t>(c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) {
            a.squares[i] = static_cast<uint8_t>(i);
            a.values[i] = c.values[i];
            // Marks the candidate as having no book value, so the search value is the one that is
            // rated. A zero left here would count as a book value of 0.
            a.values16[i] = static_cast<int16_t>(kNoBookValue);
        }
        int percent = -1;
        EXPECT_EQ(GameDriver::RateMove(a, c.square, c.spread, &percent), c.rated) << c.name;
        if (c.rated) {
            EXPECT_EQ(percent, c.percent) << c.name;
        }
    }
}

TEST(RateMove, ABookValueCountsBeforeTheSearchValue) {
    MoveAnalysis a{};
    a.candidateCount = 2;
    // The search value 5000 would make this candidate the better one by far. Its book value of
    // -3000 takes precedence, which leaves candidate 1 with 0 as the best.
    a.squares[0] = 0, a.values[0] = 5000, a.values16[0] = -3000;
    a.squares[1] = 1, a.values[1] = 0, a.values16[1] = static_cast<int16_t>(kNoBookValue);
    int percent = -1;
    ASSERT_TRUE(GameDriver::RateMove(a, 1, 2, &percent));
    EXPECT_EQ(percent, 100) << "candidate 0 is worth its book value -3000, below 0";
}

TEST(ThinkingTime, Formats) {
    // Below a second the time is given in whole milliseconds. 59999 ms still counts as seconds and
    // is rounded to one decimal, so it reads 60.0sec and does not move up to minutes. An hour
    // stays in minutes, as there is no larger unit.
    EXPECT_EQ(GameDriver::FormatThinkingTime(999), u"999msec");
    EXPECT_EQ(GameDriver::FormatThinkingTime(59999), u"60.0sec");
    EXPECT_EQ(GameDriver::FormatThinkingTime(3600000), u"60.0min");
}

} // namespace
} // namespace gameplay::test
