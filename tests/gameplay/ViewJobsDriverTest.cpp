// The view's jobs headless: the move analysis with the stub engine answering
// (progress, completion, stop, refusal) and the search progress display.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>

#include "game/book/BookServices.h"
#include "game/book/ReversiBook.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/SearchProgress.h"
#include "game/gameplay/ViewJobs.h"
#include "platform/ui/Clock.h"
#include "platform/ui/UiApplication.h"
#include "tests/gameplay/TwoHumansFixture.h"
#include "tests/support/BoardSquares.h"

namespace gameplay::test {
namespace {

// Runs ViewJobs beside the two-human driver. A test lets the stub engine answer a request, and
// Pump then carries the answer through the driver to the jobs before the next expectation is
// checked.
class JobsTest : public TwoHumansDriver<FakePanel> {
protected:
    JobsTest() {
        jobs = std::make_unique<ViewJobs>(*driver, engine, frame, board);
        jobs->SetNoticeMs(1200);
        // The hook looks up jobs at the time of the call, so jobs has to exist as long as the
        // driver can hand on a result. Its return value goes back to the driver unchanged.
        driver->resultHook = [this](const SearchResult& r) { return jobs->OnEngineResult(r); };
    }
    // The jobs are built on *driver, which the base destructor resets, so they have to go first.
    ~JobsTest() override { jobs.reset(); }
    // Two humans play F5 and D6, then the game is stopped.
    void PlayTwoMovesAndStop() {
        driver->StartGame();
        // The values are all 0 because these answers serve only to carry the turn forward. Each
        // one is pumped through before the click on the next move.
        engine.Answer({{F5, 0}, {D3, 0}, {C4, 0}, {E6, 0}});
        Pump();
        driver->OnBoardClick(F5);
        engine.Answer({{D6, 0}, {F4, 0}, {F6, 0}});
        Pump();
        driver->OnBoardClick(D6);
        engine.Answer({{C3, 0}});
        Pump();
        driver->StopGame();
        // The turn after D6 may have left requests behind. They are dropped so that the tests can
        // count the requests of their own job from zero.
        engine.requests.clear();
        ASSERT_EQ(driver->MovesPlayed(), 2);
    }
    std::unique_ptr<ViewJobs> jobs;
};

// Adds an installed book service to the jobs, and counters for the two callbacks of a learning
// run. The tests look into the book itself through BookValue, not only at the job's own count.
class LearningTest : public JobsTest {
protected:
    LearningTest() {
        InitBooks(nullptr);
        InstallBookService(true);
        jobs->onBooksChanged = [this] { ++bookChanges; };
    }
    // Undoes the set-up in reverse order: the service is withdrawn before the books behind it are
    // freed.
    ~LearningTest() override {
        InstallBookService(false);
        FreeBooks();
    }
    // The book value of a move from a position of the game F5 D6 (first count moves).
    static int BookValue(int count, int square, int side) {
        const uint8_t all[] = {MoveByte(F5, COLOR_BLACK), MoveByte(D6, COLOR_WHITE), kMoveListEnd};
        uint8_t line[3];
        // Cuts the game after count moves and fills the rest with the end mark. Count 0 gives the
        // start position, and count 1 gives F5 followed by two end marks, the position with white
        // to move.
        for (int i = 0; i < 3; ++i) line[i] = i < count ? all[i] : kMoveListEnd;
        uint8_t candidate = static_cast<uint8_t>(square);
        int16_t value = 0;
        uint8_t mark = 0;
        // Asks for a single candidate. A move the book does not know comes back as kNoBookValue,
        // which is how the tests tell an absent move from one with a value.
        GetBookMoves(0, nullptr, line, &candidate, 1, side, &value, &mark);
        return value;
    }
    BookLearningParams Params() {
        BookLearningParams p;
        p.afterLearning = [this] { ++afterRuns; };
        return p;
    }
    int afterRuns = 0;
    int bookChanges = 0;
};

TEST_F(LearningTest, EveryPositionNotInTheBookIsSearchedFromTheLastBackAndItsLineAdded) {
    PlayTwoMovesAndStop();
    BookLearningParams params = Params();
    params.depth = 12;
    ASSERT_TRUE(jobs->StartBookLearning(params));
    EXPECT_TRUE(frame.busy);
    EXPECT_EQ(jobs->Job(), VIEWJOB_BOOK_LEARNING);
    ASSERT_FALSE(board.blinking.empty());
    EXPECT_EQ(board.blinking.back(), u"Book学習実行中");
    EXPECT_EQ(board.blinkTimes, std::make_pair(250, 750)) << "shown 750 ms, hidden 250 ms";
    // One search at a time, the last position first.
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.requests[0].kind, SEARCH_BEST_MOVE);
    // The id is the base plus the number of moves played before the position: 1 is the position
    // after F5, with white to move, and 0 is the start.
    EXPECT_EQ(engine.requests[0].id, kLearningTagBase + 1);
    EXPECT_EQ(engine.requests[0].side, COLOR_WHITE);
    EXPECT_EQ(engine.requests[0].settings[ES_MIDGAME_DEPTH], 12);
    EXPECT_FALSE(engine.requests[0].progress) << "the position searched is not on the board";
    // F4 is not the move played in the game, so this answer adds the line F5 F4. The line played,
    // F5 D6, stays out of it.
    engine.Answer({{F4, 1000}});
    Pump();
    // One answer is in, and the text already counts the second of the two searches, which the next
    // lines find waiting.
    EXPECT_EQ(frame.status, u"Book学習中: 2/2");
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.requests[0].id, kLearningTagBase + 0);
    engine.Answer({{F5, -1234}});
    Pump();
    EXPECT_EQ(frame.status, u"Book学習完了");
    EXPECT_FALSE(frame.busy);
    EXPECT_FALSE(jobs->HasJobOwner());
    // F5 came into the book with the first line: only that line was new.
    EXPECT_EQ(jobs->LinesAdded(), 1);
    EXPECT_EQ(bookChanges, 1);
    EXPECT_EQ(afterRuns, 1);
    // White's whole-disc value moved off the boundary, then turned to black's side.
    EXPECT_EQ(BookValue(1, F4, COLOR_WHITE), 1001) << "the value for the side to move";
    EXPECT_NE(BookValue(0, F5, COLOR_BLACK), kNoBookValue);
}

TEST_F(LearningTest, AGameAlreadyInTheBookOnlyAddsItsWholeLineWithTheResult) {
    PlayTwoMovesAndStop();
    BookLearningParams params = Params();
    // With a final value the whole line F5 D6 goes into the book at once. That is the one line
    // counted below, although no search has been answered.
    params.finalValue = 2000;
    ASSERT_TRUE(jobs->StartBookLearning(params));
    // The line F5 D6 is in the book now, but positions 0 and 1 were checked before.
    ASSERT_EQ(engine.requests.size(), 1u);
    jobs->PostStopJob();
    Pump();
    EXPECT_EQ(frame.status, u"Book学習中止");
    EXPECT_EQ(afterRuns, 1) << "a pending rematch still runs after a stop";
    EXPECT_EQ(jobs->LinesAdded(), 1);

    // A second learning of the same game finds every position in the book.
    ASSERT_TRUE(jobs->StartBookLearning(Params()));
    Pump();
    // Completion comes without any engine answer: both positions are found in the book, so nothing
    // is left to ask.
    EXPECT_TRUE(engine.requests.empty());
    EXPECT_EQ(frame.status, u"Book学習完了");
    EXPECT_EQ(afterRuns, 2);
}

TEST_F(LearningTest, StopDropsTheSearchInFlightAndItsLateAnswer) {
    PlayTwoMovesAndStop();
    ASSERT_TRUE(jobs->StartBookLearning(Params()));
    ASSERT_EQ(engine.requests.size(), 1u);
    // A copy is kept because the request has to be put back after the stop, so that an answer with
    // the old id can arrive when no job is running.
    const EngineRequest inFlight = engine.requests.front();
    const int aborts = engine.aborts;
    ASSERT_TRUE(jobs->PostStopJob());
    Pump();
    // Only a rise is checked, so the stop may abort more than once.
    EXPECT_GT(engine.aborts, aborts);
    EXPECT_EQ(jobs->Job(), VIEWJOB_NONE);
    EXPECT_FALSE(frame.busy);
    EXPECT_EQ(jobs->LinesAdded(), 0);
    engine.requests.push_back(inFlight);
    engine.Answer({{F4, 500}});
    Pump();
    EXPECT_EQ(jobs->LinesAdded(), 0);
    // The count alone would not show a value written without a new line, so the book is asked as
    // well.
    EXPECT_EQ(BookValue(1, F4, COLOR_WHITE), kNoBookValue);
    EXPECT_EQ(bookChanges, 0);
}

// Builds a progress record for one root move. In the expected texts stage 1 reads 準備中 and stage 2
// reads 処理中; the tests pass square 255 where the record names no move.
ProgressLine Line(int stage, int kind, int square, int32_t value) {
    return MakeProgressLine(stage, static_cast<uint8_t>(kind), square, value);
}

// Writes every call into one log, so that a test checks the order of the calls as well as their
// arguments. A square restored after its score was drawn, for example, would fail.
struct RecordingMarks final : ISearchMarks {
    void RestoreSquare(int square) override { log.push_back("restore " + std::to_string(square)); }
    void MarkResult(int square, int32_t value) override {
        log.push_back("result " + std::to_string(square) + " " + std::to_string(value));
    }
    void MarkScore(int square, int discs) override {
        log.push_back("score " + std::to_string(square) + " " + std::to_string(discs));
    }
    void MarkNumber(int square, int number) override {
        log.push_back("number " + std::to_string(square) + " " + std::to_string(number));
    }
    std::vector<std::string> log;
};

TEST(SearchProgressDisplay, StatusLineCountsTheSearchesOfEachRootMove) {
    FakeFrame frame;
    SearchProgressDisplay display(frame);
    display.OnProgress(Line(1, PROGRESS_NEW_LIST, 255, 0));
    EXPECT_EQ(frame.status, u"準備中: ") << "no search running";
    display.OnProgress(Line(1, PROGRESS_MOVE_BEGIN, C4, 0));
    display.OnProgress(Line(1, PROGRESS_MOVE_BEGIN, C4, 0));
    display.OnProgress(Line(1, PROGRESS_MOVE_BEGIN, D3, 0));
    EXPECT_EQ(frame.status, u"準備中: D3 C4x2 ");
    // A value ends one search of its move: C4 goes from 2 to 1 and loses its multiplier. Two more
    // values follow, one taking it to 0 and one that must leave it there.
    display.OnProgress(Line(2, PROGRESS_MOVE_VALUE, C4, 1000));
    EXPECT_EQ(frame.status, u"処理中: D3 C4 ");
    display.OnProgress(Line(2, PROGRESS_MOVE_VALUE, C4, 1000));
    display.OnProgress(Line(2, PROGRESS_MOVE_VALUE, C4, 1000));
    EXPECT_EQ(display.Counter(C4), 0) << "never below zero";
    // D3 still had one search open, so its zero below comes from the new list and not from an
    // answer.
    display.OnProgress(Line(1, PROGRESS_NEW_LIST, 255, 0));
    EXPECT_EQ(display.Counter(D3), 0);
}

TEST(SearchProgressDisplay, MarksTheMainLinesValuesAndMovesTheBestMark) {
    FakeFrame frame;
    RecordingMarks marks;
    SearchProgressDisplay display(frame);
    display.SetMarks(&marks);
    display.OnProgress(Line(1, PROGRESS_BEST_MIDGAME, C4, -749));
    // The best mark moves although -750 is lower than -749: the display follows the order of the
    // records and does not compare their values.
    display.OnProgress(Line(1, PROGRESS_BEST_MIDGAME, D3, -750));
    display.OnProgress(Line(1, PROGRESS_NOT_BETTER_MIDGAME, F5, 0));
    display.OnProgress(Line(1, PROGRESS_NOT_BETTER_MIDGAME, D3, 0)); // the best mark stays
    ProgressLine deeper = Line(1, PROGRESS_MOVE_VALUE, E6, 500);
    deeper.moves[1] = F4; // a move further down E6's line marks nothing
    display.OnProgress(deeper);
    // Squares count row by row from A1 as 0, so C4 is 3 * 8 + 2 = 26, D3 is 19 and F5 is 37. When
    // D3 becomes best, the old best square 26 is restored first, then 19 is cleared for its score.
    const std::vector<std::string> expected = {"restore 26",  "score 26 -1", "restore 26",  "restore 19",
                                               "score 19 -2", "restore 37",  "number 37 -1"};
    EXPECT_EQ(marks.log, expected);
    EXPECT_EQ(display.BestSquare(), D3);
}

TEST(SearchProgressDisplay, DiscsRoundHalfAwayFromZero) {
    // A disc is 500, so 250 is half a disc and rounds to 1, while 249 falls to 0. Likewise -750 is
    // -1.5 discs and gives -2, and -749 gives -1.
    const std::pair<int, int> rows[] = {{250, 1}, {249, 0}, {-250, -1}, {-249, 0}, {-749, -1}, {-750, -2}, {0, 0}};
    for (const auto& [value, discs] : rows) EXPECT_EQ(DiscsOf(value), discs) << value;
}

TEST(SearchProgressDisplay, DetailedLineShowsDepthPrecisionValueAndVariation) {
    FakeFrame frame;
    SearchProgressDisplay display(frame);
    display.SetDetailed(true);
    // Stands in for a percentage the record does not carry: the row with 255 shows 87%, and the
    // other rows show their own figure.
    display.expectedPercent = [](int) { return 87; };
    std::vector<std::u16string> handedOn; // what a desktop link would show
    display.onSearchLine = [&handedOn](const std::u16string& text) { handedOn.push_back(text); };
    struct Row {
        const char* name;
        int type, depth, percent;
        int32_t value;
        std::u16string expected;
    };
    // The type decides how the value reads. Type 1 gives discs with a decimal, 1250 / 500 = +2.5;
    // type 3 gives whole discs, 4000 / 500 = +8; type 2 uses only the sign. Type 0 prints Book in
    // place of depth and percentage.
    const Row rows[] = {
        {"midgame value", 1, 12, 95, 1250, u" 12@95% +2.5  F5 D6 "},
        {"negative midgame value", 1, 8, 255, -3000, u" 8@87% -6.0  F5 D6 "},
        {"book", 0, 0, 0, 500, u" Book +1.0  F5 D6 "},
        {"win", 2, 20, 100, 2, u" 20@100% Win F5 D6 "},
        {"loss", 2, 20, 100, -2, u" 20@100% Loss F5 D6 "},
        {"draw", 2, 20, 100, 0, u" 20@100% Draw F5 D6 "},
        {"exact", 3, 18, 100, 4000, u" 18@100% +8  F5 D6 "},
        {"exact loss", 3, 18, 100, -4000, u" 18@100% -8  F5 D6 "},
    };
    for (const Row& r : rows) {
        ProgressLine line = Line(2, PROGRESS_PRINCIPAL_LINE, F5, r.value);
        line.line[0] = F5;
        line.line[1] = D6;
        // Ends the variation, so only F5 and D6 are printed.
        line.line[2] = 255;
        line.options[0] = static_cast<uint8_t>(r.type);
        line.options[1] = static_cast<uint8_t>(r.depth);
        line.options[2] = static_cast<uint8_t>(r.percent);
        display.OnProgress(line);
        EXPECT_EQ(frame.status, r.expected) << r.name;
        ASSERT_FALSE(handedOn.empty()) << r.name;
        EXPECT_EQ(handedOn.back(), r.expected) << r.name;
    }
    handedOn.clear();
    // Without the option the detailed lines leave the counters' line alone.
    display.SetDetailed(false);
    display.OnProgress(Line(1, PROGRESS_MOVE_BEGIN, C4, 0));
    EXPECT_EQ(frame.status, u"準備中: C4 ");
    EXPECT_TRUE(handedOn.empty());
}

TEST(SearchRate, NodesAndRateSinceTheStart) {
    SearchRate rate;
    // Counting starts at 5000 nodes and 1000 ms, and every figure below is a difference from
    // these: 17500 gives 12500 nodes, or 12.5kn, and 5400 at 1500 ms gives 400 nodes in half a
    // second, or 800n/sec.
    rate.Start(5000, 1000);
    EXPECT_EQ(rate.NodeText(5999), u"999");
    EXPECT_EQ(rate.NodeText(17500), u"12.5kn");
    EXPECT_EQ(rate.RateText(5500, 1500), u"1kn/sec");
    EXPECT_EQ(rate.RateText(5400, 1500), u"800n/sec");
    EXPECT_EQ(rate.RateText(5400, 1000), u"400kn/sec") << "no time elapsed counts as a millisecond";
    EXPECT_EQ(rate.RateText(2000, 3000), u"0n/sec") << "a counter that went back counts nothing";
}

// Once the answer is in, the rate is taken over the engine's own search time,
// whatever the clock says.
TEST(SearchRate, AnAnswerIsRatedOverTheEnginesSearchTime) {
    // Each row starts from 5000 nodes. In the wrap row, 0x100 - 0xFFFFFF00 is 512 ms in unsigned
    // 32-bit arithmetic, and 500 nodes in that time round to 977 a second. A signed or wider
    // difference would break this row.
    const struct {
        const char* name;
        uint32_t startMs, endMs;
        double nodes;
        const char16_t* rate;
    } rows[] = {
        {"a tenth of a second", 100, 200, 7000, u"20kn/sec"},
        {"across the counter's wrap", 0xFFFFFF00u, 0x100u, 5500, u"977n/sec"},
        {"no search time counts as a millisecond", 100, 100, 5400, u"400kn/sec"},
    };
    for (const auto& r : rows) {
        SearchRate rate;
        rate.Start(5000, 1000, r.startMs);
        EXPECT_EQ(rate.EngineRateText(r.nodes, r.endMs), r.rate) << r.name;
    }
}

TEST_F(JobsTest, ProgressRecordsReachTheDisplayThroughTheDriversMailbox) {
    driver->StartGame();
    SearchResult record{};
    // The record carries the id of a candidate request, so it passes for progress of the analysis
    // that belongs to the human's turn.
    FillProgressRecord(record, kCandidateRequestBase, Line(1, PROGRESS_MOVE_BEGIN, E6, 0), u"", 0);
    engine.mailbox->Put(record);
    Pump();
    EXPECT_EQ(frame.status, u"準備中: E6 ");
    EXPECT_EQ(jobs->Progress().Counter(E6), 1);
}

TEST_F(JobsTest, TheComputersOwnSearchShowsNoProgressWhileTheAnalysesDo) {
    RecordingMarks marks;
    jobs->Progress().SetMarks(&marks);
    CPlayerComp computer;
    computer.SetDefaults();
    computer.forcedWait = 0;
    driver->SetPlayers({&human, &computer, &neutral});
    driver->SelectPlayers(1, 1);
    driver->StartGame();
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_FALSE(engine.requests.front().progress) << "the turn's values report no searched squares";
    // The turn's values come first; only once they are in does the driver start the computer's own
    // search, as the job checked below shows.
    engine.Answer({{F5, 0}, {D3, 0}, {C4, 0}, {E6, 0}});
    Pump();
    ASSERT_EQ(driver->ViewJob(), kComputerJob);
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_FALSE(engine.requests.front().progress) << "without the search log";
    // The text may already hold something from the turn, so the records are checked to leave it
    // unchanged, not empty.
    const std::u16string before = frame.status;
    struct Row {
        const char* name;
        int kind;
    };
    const Row rows[] = {{"a searched square", PROGRESS_MOVE_BEGIN}, {"a best value", PROGRESS_BEST_MIDGAME}};
    for (const Row& row : rows) {
        SearchResult record{};
        FillProgressRecord(record, kComputerMoveRequest, Line(1, row.kind, E6, 1000), u"", 0);
        engine.mailbox->Put(record);
        Pump();
        EXPECT_EQ(frame.status, before) << row.name;
        EXPECT_EQ(jobs->Progress().Counter(E6), 0) << row.name;
        EXPECT_TRUE(marks.log.empty()) << row.name;
    }
    driver->StopGame();
    engine.requests.clear();
    // The lookahead of the shown position shows its squares and values.
    ASSERT_TRUE(driver->StartLookahead(0, 4, 60));
    // The same two records now count. The first opens a search of E6; the second brings its best
    // value, which closes that search and takes E6 out of the text.
    const std::u16string statusAfter[] = {u"準備中: E6 ", u"準備中: "};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SearchResult record{};
        FillProgressRecord(record, kLookaheadRequest, Line(1, rows[i].kind, E6, 1000), u"", 0);
        engine.mailbox->Put(record);
        Pump();
        EXPECT_EQ(frame.status, statusAfter[i]) << rows[i].name;
    }
    // Only the best value draws on the board: E6 is square 44, and 1000 / 500 makes 2 discs. The
    // begun search changed the status text alone.
    EXPECT_EQ(marks.log, (std::vector<std::string>{"restore 44", "score 44 2"}));
    // A stop leaves the board as the search left it: its marks stay until the
    // position is shown again, and no hint marks are drawn over them.
    options.infoShown = 0x101;
    // Cleared just before the stop, so that a hint display brought on by the stop itself would
    // show.
    board.hintShown = false;
    driver->StopJob();
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_FALSE(board.hintShown);
    EXPECT_EQ(marks.log, (std::vector<std::string>{"restore 44", "score 44 2"}));
}

} // namespace
} // namespace gameplay::test
