// The value a registered candidate gets, the chart point of an analysed position,
// and the book values the driver puts beside the engine's candidates.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/book/BookServices.h"
#include "game/book/ReversiBook.h"
#include "game/gameplay/CandidateRegistration.h"
#include "game/gameplay/CandidateValue.h"
#include "game/gameplay/ChartPoints.h"
#include "game/gameplay/GameDriver.h"
#include "platform/ui/Clock.h"
#include "platform/ui/UiApplication.h"
#include "tests/gameplay/TwoHumansFixture.h"
#include "tests/support/BoardSquares.h"

namespace gameplay::test {
namespace {

// Checks how a candidate's value changes on its way from the search to the book, the chart and the
// panel. The first tests feed hand-made records to the pure conversion functions and compare plain
// numbers, with values seen from the mover's side going in. The driver tests then let a stub
// engine answer a real game and read the book values from the driver's record and from a panel
// that keeps what it was given. The registration tests write candidates into an empty book and
// read them back through a lookup. The book is shared global state, so the fixtures set it up
// before use and free it afterwards.
TEST(RegisteredCandidateValue, WholeDiscsMoveOffTheBoundaryAndTurnToBlacksSide) {
    struct Row {
        const char* name;
        int32_t value;
        int side;
        int32_t expected;
    };
    // A disc is 500 here. A multiple of 500 gets one added first, and the sign is turned for white
    // afterwards: 1000 becomes 1001 and then -1001, -500 becomes -499 and then 499. Adding after
    // the turn would give white -999 and 501 instead.
    const Row rows[] = {
        {"two discs for black", 1000, COLOR_BLACK, 1001},
        {"two discs for white", 1000, COLOR_WHITE, -1001},
        {"a fraction for black stays", 1234, COLOR_BLACK, 1234},
        {"a fraction for white only turns", 1234, COLOR_WHITE, -1234},
        {"a draw", 0, COLOR_BLACK, 1},
        {"a draw with white to move", 0, COLOR_WHITE, -1},
        {"a loss of one disc for black", -500, COLOR_BLACK, -499},
        {"a loss of one disc for white", -500, COLOR_WHITE, 499},
        {"a negative fraction", -749, COLOR_BLACK, -749},
        {"a whole board", 32000, COLOR_BLACK, 32001},
    };
    for (const Row& r : rows) EXPECT_EQ(RegisteredCandidateValue(r.value, r.side), r.expected) << r.name;
}

// Builds a record from pairs of square and search value, kept in the order given. The played
// argument is an index into that list, not a square, or kNoPlayedCandidate.
MoveAnalysis Record(int side, std::initializer_list<std::pair<int, int>> candidates, int played) {
    MoveAnalysis a{};
    a.side = static_cast<uint8_t>(side);
    a.played = static_cast<uint8_t>(played);
    int i = 0;
    for (const auto& [square, value] : candidates) {
        a.squares[i] = static_cast<uint8_t>(square);
        a.values[i] = value;
        // Zero is a real book value, so the zeros left by the initialisation would override the
        // search values; each candidate has to be marked as having none.
        a.values16[i] = static_cast<int16_t>(kNoBookValue);
        ++i;
    }
    a.candidateCount = static_cast<uint8_t>(i);
    return a;
}

TEST(ChartPointOfRecord, RangeAndPlayedValueFromBlacksSide) {
    struct Row {
        const char* name;
        MoveAnalysis record;
        ChartPointValues expected;
    };
    MoveAnalysis withBook = Record(COLOR_BLACK, {{19, 400}, {26, -300}}, 1);
    withBook.values16[1] = 2000; // the book's word wins over the search's
    // Turning to black's side also swaps the ends of the range: white's 400 and -300 become -400
    // and 300, so best is 300 and worst is -400. A played value of -1 means nothing by itself;
    // kChartPointPlayed tells whether a move was played.
    const Row rows[] = {
        {"black, nothing played yet",
         Record(COLOR_BLACK, {{19, 400}, {26, -300}}, kNoPlayedCandidate),
         {COLOR_BLACK, 400, -300, -1, kChartPointRange}},
        {"black played the worse move",
         Record(COLOR_BLACK, {{19, 400}, {26, -300}}, 1),
         {COLOR_BLACK, 400, -300, -300, kChartPointRange | kChartPointPlayed}},
        {"white's values turn over",
         Record(COLOR_WHITE, {{19, 400}, {26, -300}}, 0),
         {COLOR_WHITE, 300, -400, -400, kChartPointRange | kChartPointPlayed}},
        {"a book value counts", withBook, {COLOR_BLACK, 2000, 400, 2000, kChartPointRange | kChartPointPlayed}},
        {"no candidates", Record(COLOR_BLACK, {}, kNoPlayedCandidate), {COLOR_BLACK, 0, 0, -1, 0}},
    };
    for (const Row& r : rows) {
        const ChartPointValues p = ChartPointOfRecord(r.record);
        EXPECT_EQ(p.side, r.expected.side) << r.name;
        EXPECT_EQ(p.best, r.expected.best) << r.name;
        EXPECT_EQ(p.worst, r.expected.worst) << r.name;
        EXPECT_EQ(p.played, r.expected.played) << r.name;
        EXPECT_EQ(p.flags, r.expected.flags) << r.name;
    }
}

// The point closing the chart at the end of a game: the last position's values
// turned over, whoever moved there, with no side and no flags.
TEST(GameEndPoint, TheLastCandidatesTurnedOver) {
    struct Row {
        const char* name;
        MoveAnalysis record;
        ChartPointValues expected;
    };
    // The played candidate counts as 2000 instead of -300, so the values are 400 and 2000, and
    // turned over the best is -400 and the worst -2000.
    MoveAnalysis withBook = Record(COLOR_BLACK, {{19, 400}, {26, -300}}, 1);
    withBook.values16[1] = 2000;
    // The first two rows have the same values and differ in side and played move, yet give the
    // same range of 300 to -400: the side plays no part in the turning. Without candidates the
    // range stays inverted, best far below worst, rather than becoming zero as in
    // ChartPointOfRecord.
    const Row rows[] = {
        {"black's last move, the worse one", Record(COLOR_BLACK, {{19, 400}, {26, -300}}, 1), {0, 300, -400, 300, 0}},
        {"white's last move, not turned to black's side",
         Record(COLOR_WHITE, {{19, 400}, {26, -300}}, 0),
         {0, 300, -400, -400, 0}},
        {"a move outside the candidates", Record(COLOR_BLACK, {{19, 400}}, kNoPlayedCandidate), {0, -400, -400, -1, 0}},
        {"a book value counts", withBook, {0, -400, -2000, -2000, 0}},
        {"no candidates", Record(COLOR_BLACK, {}, kNoPlayedCandidate), {0, -100000, 100000, -1, 0}},
    };
    for (const Row& r : rows) {
        const ChartPointValues p = GameEndPoint(r.record);
        EXPECT_EQ(p.side, r.expected.side) << r.name;
        EXPECT_EQ(p.best, r.expected.best) << r.name;
        EXPECT_EQ(p.worst, r.expected.worst) << r.name;
        EXPECT_EQ(p.played, r.expected.played) << r.name;
        EXPECT_EQ(p.flags, r.expected.flags) << r.name;
    }
}

// After a search stored its results, the point takes the search values alone, and
// keeps its side and flags: a book value that the other points count is passed by.
TEST(TakeSearchValues, SearchValuesOnlyWithSideAndFlagsKept) {
    struct Row {
        const char* name;
        MoveAnalysis record;
        ChartPointValues before;
        ChartPointValues expected;
    };
    MoveAnalysis withBook = Record(COLOR_BLACK, {{19, 400}, {26, -300}}, 1);
    withBook.values16[1] = 2000;
    // The book value sits on the played candidate, so if it were counted the played value would
    // come out as 1500 and not as -400.
    MoveAnalysis whiteWithBook = Record(COLOR_WHITE, {{19, 400}, {26, -300}}, 0);
    whiteWithBook.values16[0] = -1500;
    // The same point that ChartPointOfRecord gives for withBook, as it stands on the chart before
    // the search values replace it.
    const ChartPointValues drawn{COLOR_BLACK, 2000, 400, 2000, kChartPointRange | kChartPointPlayed};
    // Flags stay even where the record says otherwise: the white row has a played move but gains
    // no kChartPointPlayed, and the third row gets a range without kChartPointRange. The 77 there
    // is a marker that shows the played value was not written.
    const Row rows[] = {
        {"a book value is passed by",
         withBook,
         drawn,
         {COLOR_BLACK, 400, -300, -300, kChartPointRange | kChartPointPlayed}},
        {"white's search values turn over",
         whiteWithBook,
         {COLOR_WHITE, 1500, -300, 1500, kChartPointRange},
         {COLOR_WHITE, 300, -400, -400, kChartPointRange}},
        {"nothing played keeps the played value",
         Record(COLOR_BLACK, {{19, 400}, {26, -300}}, kNoPlayedCandidate),
         {COLOR_BLACK, 0, 0, 77, 0},
         {COLOR_BLACK, 400, -300, 77, 0}},
        {"no candidates leave the point", Record(COLOR_BLACK, {}, kNoPlayedCandidate), drawn, drawn},
    };
    for (const Row& r : rows) {
        // The function changes the point in place, so it works on a copy of the row's starting
        // point.
        ChartPointValues p = r.before;
        TakeSearchValues(r.record, p);
        EXPECT_EQ(p.side, r.expected.side) << r.name;
        EXPECT_EQ(p.best, r.expected.best) << r.name;
        EXPECT_EQ(p.worst, r.expected.worst) << r.name;
        EXPECT_EQ(p.played, r.expected.played) << r.name;
        EXPECT_EQ(p.flags, r.expected.flags) << r.name;
    }
}

// A panel that keeps what the chart would be given.
struct ChartPanel final : IInfoPanel {
    void BeginMove(int m, int) override { moves = m; }
    void ShowMove(int m, int) override { moves = m; }
    void SetCandidates(const MoveAnalysis& a) override { last = a; }
    // Reduced to a chart point during the call, so the test sees the record as it was when the
    // move was played.
    void MovePlayed(int m, const MoveAnalysis& a) override { played.emplace_back(m, ChartPointOfRecord(a)); }
    void SetClocks(int, int) override {}
    void SetThinking(bool) override {}
    void SetPlayMark(int) override {}
    int moves = 0;
    MoveAnalysis last{};
    std::vector<std::pair<int, ChartPointValues>> played;
};

// Two human players on a driver with a stub engine, with the book left for each test to load or
// leave out.
class CandidateBookTest : public TwoHumansDriver<ChartPanel> {
protected:
    // The derived destructor runs before the base's, so the driver still exists here; the service
    // is taken out first, so that it is not left installed over freed books. This also runs after
    // tests that loaded nothing.
    ~CandidateBookTest() override {
        InstallBookService(false);
        FreeBooks();
    }
    void LoadShippedBook() {
        // Kept in a named string because the list below points into its characters, which must
        // stay valid during InitBooks. The list ends with a null pointer.
        const std::u16string book = std::filesystem::path(KS_SHIPPED_DATA_DIR "/Book0.zkb").u16string();
        const char16_t* books[] = {book.c_str(), nullptr};
        InitBooks(books);
        InstallBookService(true);
    }
};

TEST_F(CandidateBookTest, StartPositionCandidatesCarryTheShippedBooksValues) {
    // Loaded before the game starts, so that the book is in place when the first candidates
    // arrive.
    LoadShippedBook();
    driver->StartGame();
    ASSERT_EQ(engine.requests.size(), 1u);
    // Every search value is zero, so a different number in the book fields can only come from the
    // book.
    engine.Answer({{F5, 0}, {D3, 0}, {C4, 0}, {E6, 0}});
    ui::ProcessUntilIdle();
    const MoveAnalysis a = driver->Records()[0]; // a copy: the record grows with the game
    ASSERT_EQ(a.candidateCount, 4);
    // The four first moves are one position turned about, so the book holds all
    // four with one value.
    for (int i = 0; i < 4; ++i) EXPECT_NE(+a.values16[i], kNoBookValue) << "candidate " << i;
    // The unary plus makes a plain int of the 16-bit field, which the macro can take and print.
    EXPECT_EQ(+a.values16[0], +a.values16[1]);
    EXPECT_EQ(+a.values16[0], +a.values16[3]);
    EXPECT_EQ(+panel.last.values16[0], +a.values16[0]) << "the panel shows what the record holds";

    // Playing F5 names it in the chart's point of the position before it.
    driver->OnBoardClick(F5);
    ASSERT_EQ(panel.played.size(), 1u);
    EXPECT_EQ(panel.played[0].first, 0);
    // Black moved, so the sign stays, and the book value is used instead of the search's zero.
    EXPECT_EQ(panel.played[0].second.played, +a.values16[0]);
    EXPECT_EQ(panel.played[0].second.flags, kChartPointRange | kChartPointPlayed);
}

TEST_F(CandidateBookTest, WithoutABookEveryCandidateShowsNoBookValue) {
    driver->StartGame();
    ASSERT_EQ(engine.requests.size(), 1u);
    // A square the book can never hold after the start, and the four real moves.
    engine.Answer({{F5, 100}, {D3, 0}, {C4, 0}, {E6, 0}, {A1, -500}});
    ui::ProcessUntilIdle();
    const MoveAnalysis a = driver->Records()[0]; // a copy: the record grows with the game
    // A1 is no legal first move, yet it is counted: the record takes the candidates the engine
    // names without filtering them.
    ASSERT_EQ(a.candidateCount, 5);
    for (int i = 0; i < a.candidateCount; ++i) EXPECT_EQ(+a.values16[i], kNoBookValue) << "candidate " << i;
}

// Registration of the panel's chosen candidates in an empty book 0.
class RegistrationTest : public CandidateBookTest {
protected:
    // Each test gets a fresh fixture and so starts with an empty book; the base destructor frees
    // it again.
    RegistrationTest() {
        InitBooks(nullptr);
        InstallBookService(true);
    }
    // Asks book 0 for one candidate after the given moves and returns its value for the side to
    // move, or kNoBookValue if the book does not hold it. The moves are bytes that carry the
    // colour, as MoveByte makes them, and the copy gets the end mark that the lookup needs.
    int BookValueAfter(const std::vector<uint8_t>& moves, int square, int side) {
        std::vector<uint8_t> line(moves);
        line.push_back(kMoveListEnd);
        uint8_t candidate = static_cast<uint8_t>(square);
        int16_t value = 0;
        uint8_t mark = 0;
        GetBookMoves(0, nullptr, line.data(), &candidate, 1, side, &value, &mark);
        return value;
    }
};

TEST_F(RegistrationTest, ChosenCandidatesAreAddedUnderTheRegisteredValueAfterTheUsersOk) {
    CReversiEngine game;
    game.SetStartPosition();
    game.PlayMove(F5, COLOR_BLACK);
    const uint8_t squares[] = {43 /*D6*/, 29 /*F4*/, 45 /*F6*/, 0 /*A1: not legal*/};
    const int32_t values[] = {1000, 1234, -500, 700};
    CandidateChoice choice{4, squares, values};

    // A refused confirmation must return 0 and leave the book untouched, which the lookup after it
    // proves for D6.
    frame.confirm = false;
    EXPECT_EQ(RegisterCandidatesInBook(game, 1, choice, frame, u"Book登録"), 0) << "cancelled";
    EXPECT_EQ(BookValueAfter({MoveByte(F5, COLOR_BLACK)}, 43, COLOR_WHITE), kNoBookValue);

    frame.confirm = true;
    // The result counts the candidates added: the illegal A1 is skipped without stopping the other
    // three.
    EXPECT_EQ(RegisterCandidatesInBook(game, 1, choice, frame, u"Book登録"), 3);
    const std::vector<uint8_t> f5 = {MoveByte(F5, COLOR_BLACK)};
    // Book values read back for the side to move (white): the rule's value turned back.
    EXPECT_EQ(BookValueAfter(f5, 43, COLOR_WHITE), 1001);
    // A fraction gets no extra one: 1234 is stored as -1234 for black and read back as 1234, while
    // F6 goes from -500 to 499 and back to -499.
    EXPECT_EQ(BookValueAfter(f5, 29, COLOR_WHITE), 1234);
    EXPECT_EQ(BookValueAfter(f5, 45, COLOR_WHITE), -499);
    EXPECT_EQ(RegisterCandidatesInBook(game, 1, choice, frame, u"Book登録"), 0) << "nothing new the second time";
}

TEST_F(RegistrationTest, AGameFromAnotherStartIsRefusedWithAWarning) {
    // The board is not the standard start, and that alone must cause the refusal.
    BoardCells cells = OneMoveEnding();
    CReversiEngine game;
    game.SetPosition(cells, COLOR_BLACK);
    const uint8_t squares[] = {2};
    const int32_t values[] = {32000};
    EXPECT_EQ(RegisterCandidatesInBook(game, 0, {1, squares, values}, frame, u"Book登録"), 0);
    // Asserted rather than expected, because the next line reads the first warning and needs it to
    // exist.
    ASSERT_EQ(frame.warnings.size(), 1u);
    // The text says that this function is not available for games with a non-standard start
    // position.
    EXPECT_EQ(frame.warnings[0], u"非標準の開始局面を持つ対局ではこの機能は利用できません");
}

} // namespace
} // namespace gameplay::test
