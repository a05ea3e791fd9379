// The request entries and drivers of CReversiEngine::Search: the first-move rule and
// the named openings, the depth schedules and selectivity ramps, the win/loss/draw
// and exact drivers against the public endgame test positions, book values, and the
// progress output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shared/engine/BitCount.h"
#include "shared/engine/BookServices.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/OpeningServices.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchDrivers.h"
#include "shared/engine/StageNodes.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/EngineTestPosition.h"
#include "tests/support/TestPositionFile.h"

namespace {

// The tag type declared in the template argument belongs to this file. Besides the fixture, the
// plain TEST that writes to g_EvalProfiles calls this itself, so start-up also comes first when
// that test runs alone.
void EnsureEngine() { testsupport::StartEngineOnce<struct EnsureEngineTag>(32); }

// The reset comes first, so settings not named here keep their defaults and a test differs only by
// what it passes. The two solve limits count empty squares: on a position with 14 empties, exact
// 30 gives an exact solve, exact 0 with wld 30 gives win/loss/draw, and both at 0 leave the
// midgame driver to run to the given depth.
EngineSettings Settings(int depth, int wld, int exact, int selectivity = -1) {
    EngineSettings s;
    ResetEngineSettings(s);
    s[ES_MIDGAME_DEPTH] = depth;
    s[ES_WLD_EMPTIES] = wld;
    s[ES_EXACT_EMPTIES] = exact;
    s[ES_SELECTIVITY] = selectivity;
    return s;
}

using TestPosition = testdata::EnginePosition;

// Tests pick positions from the returned vector by fixed index and rely on properties of that
// position, for example that the best move of index 3 draws. The order of entries in the data file
// is therefore part of the tests.
std::vector<TestPosition> LoadPositions(const char* file) {
    return testdata::ToEnginePositions(testdata::LoadEndgameFile(file));
}

// Captures the search log in a temporary file.
struct LogCapture {
    // The initialiser runs before the constructor body, so the stream is open by the time the
    // engine receives it. A tmpfile stream is removed by the library when it is closed.
    std::FILE* file = std::tmpfile();
    explicit LogCapture(CReversiEngine& engine) {
        engine.logOn = 1;
        engine.logFile = file;
    }
    // The engine still holds this pointer afterwards, so no search may run on it once the capture
    // is gone. The tests declare the capture after the engine and let both end with the same
    // scope.
    ~LogCapture() { std::fclose(file); }
    // Reads the whole log from its start on each call, so it can be called again after further
    // searches. A log line longer than 511 characters would come back as several entries, because
    // fgets fills the buffer and goes on with the rest.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        // The stream was last written to, and the C library requires a repositioning call before
        // it may be read. Rewinding also writes out what is still buffered.
        std::rewind(file);
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), file)) {
            std::string s(buffer);
            if (!s.empty() && s.back() == '\n') s.pop_back();
            out.push_back(s);
        }
        return out;
    }
    // Stage titles are the log lines that begin with a dash and a blank, such as "- Deep8 Search
    // -". Keeping only these lets a test compare the order of stages without depending on node
    // counts or move lines.
    std::vector<std::string> Headers() {
        std::vector<std::string> out;
        for (const std::string& s : Lines())
            if (s.rfind("- ", 0) == 0) out.push_back(s);
        return out;
    }
};

// A game from the standard start by moves given as text.
void PlayText(CReversiEngine& engine, const char* moves) {
    engine.SetStartPosition();
    // Both characters of a pair must be present, so a single trailing character is ignored. The
    // second is looked at only when the first is not the terminator, which keeps the read inside
    // the string.
    for (const char* p = moves; p[0] && p[1]; p += 2) {
        // Squares count from A1 = 0 along the rows: "f5" gives 5 + 4 * 8 = 37 and "d6" gives 3 + 5
        // * 8 = 43. The numbers 43, 45 and 29 in the tests below are D6, F6 and F4 in the same
        // way.
        const int square = (p[0] - 'a') + (p[1] - '1') * 8;
        // The colour is asked from the engine rather than alternated, so the text needs no sign
        // for a pass. A failed assertion leaves only this helper; the calling test goes on with
        // the position reached so far.
        ASSERT_EQ(engine.PlayMove(square, engine.GetSideToMove()), 1) << p;
    }
}

// Whether line, played from the position, is legal move after move and ends the
// game: every empty square played, or passed because neither side can play it.
::testing::AssertionResult LineEndsTheGame(uint64_t own, uint64_t other, const uint8_t* line) {
    int n = 0;
    // A byte of 255 ends a line that is shorter than the array, while a line that fills all 64
    // bytes has no terminator.
    for (; n < 64 && line[n] != 255; ++n) {
        // Passes take no byte in a line. When the side to move has no move the sides are swapped
        // and the same byte is tried for the opponent; if neither can move, the game has ended and
        // a further byte is an error.
        if (LegalMoves(own, other) == 0) {
            if (LegalMoves(other, own) == 0) return ::testing::AssertionFailure() << "game over before move " << n;
            std::swap(own, other);
        }
        // The top bit is dropped before the byte is used as a square. The result can still be as
        // high as 127, so the range test has to come before the shift, which is undefined for 64
        // and above.
        const int s = line[n] & 0x7F;
        if (s > 63 || !(LegalMoves(own, other) >> s & 1))
            return ::testing::AssertionFailure() << "move " << n << " (square " << s << ") is illegal";
        // Only f is added to the mover's discs, so the mask has to carry the played square as well
        // as the turned discs. The two sides change places in the same step: the opponent without
        // the turned discs becomes own for the next move.
        const uint64_t f = FlipFunctions[s](own, other);
        const uint64_t next = other & ~f;
        other = own | f;
        own = next;
    }
    // The end of the line must be the end of the game, which is not the same as a full board:
    // neither side may have a move, and empty squares may remain.
    if (LegalMoves(own, other) != 0 || LegalMoves(other, own) != 0)
        return ::testing::AssertionFailure()
               << "the game goes on after " << n << " moves with " << BitCount(~(own | other)) << " empty squares";
    return ::testing::AssertionSuccess();
}

// Fixture for the tests that set driver options or services. Those are set through free functions
// rather than on an engine, so what one test sets would otherwise still be in force in the next,
// even though each test builds engines of its own.
class SearchDrivers : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureEngine();
        SetSearchDriverOptions({});
    }
    // The services registered by tests are objects local to the test body and are already
    // destroyed when this runs. Resetting the pointers here keeps a later test from calling into
    // them.
    void TearDown() override {
        SetSearchDriverOptions({});
        SetBookService(nullptr);
        SetOpeningService(nullptr);
    }
};

// ---- First moves and trivial requests ----

TEST(FirstMoveRule, SquaresByRuleAndRandomDraw) {
    struct Row {
        int rule, random, square;
    } rows[] = {
        {1, 0, 37}, {2, 0, 44},    {3, 0, 26},     {4, 0, 19},     {9, 0, 19},
        {0, 0, 37}, {0, 8192, 44}, {0, 16384, 26}, {0, 24576, 19}, {0, 32767, 19},
    };
    // A rule other than 0 decides the square alone, and 9 gives the same square as 4. Rule 0 cuts
    // the random range 0 to 32767 into four equal parts of 8192: 16384 / 8192 = 2 selects the
    // third square, 26, and 32767 still falls in the last part.
    for (const Row& r : rows) EXPECT_EQ(FirstMoveByRule(r.rule, r.random), r.square) << r.rule << "/" << r.random;
}

TEST(FirstMoveRule, OpeningChoiceStaysInRange) {
    for (int k = 1; k <= 12; ++k)
        for (int r : {0, 1, 16383, 32766, 32767}) {
            // The draw 32767 is the critical one: scaling it by k and dividing by 32767 would give
            // k itself, one past the last opening. With k = 1 every draw has to give 0.
            const int i = PickOpeningIndex(k, r);
            EXPECT_GE(i, 0);
            EXPECT_LT(i, k) << k << "/" << r;
        }
}

TEST_F(SearchDrivers, FirstRequestOfAGameAnswersByRuleWithoutSearching) {
    CReversiEngine engine;
    engine.Configure(0, 0, Settings(6, 0, 0));
    // The first option is the first-move rule, and rule 2 stands for square 44, which is checked
    // below. The depth of 6 would allow a search, so a node count of 0 shows that the rule
    // answered before any search began.
    SetSearchDriverOptions({2, 0, 0});
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 7, nullptr, 0, 0);
    EXPECT_EQ(r->kind, 1);
    EXPECT_EQ(r->tag, 7);
    EXPECT_EQ(r->code, SEARCHKIND_FIRST_MOVE);
    ASSERT_EQ(r->count, 1);
    EXPECT_EQ(r->squares[0], 44);
    EXPECT_EQ(r->values[0], 0);
    EXPECT_EQ(GetResultNodes(*r), 0);

    // With a candidate set the rule does not apply.
    CandidateSet set{};
    set.count = 1;
    set.squares[0] = 19;
    // Values of moves reach at most 32000 either way, so this window leaves the search
    // unrestricted. The other tests that only need a candidate list use the same limits.
    set.alpha = -1000000;
    set.beta = 1000000;
    r = engine.Search(SEARCH_BEST_MOVE, 8, &set, 0, 0);
    // For a midgame search the code is the depth reached, here the configured 6, and not one of
    // the SEARCHKIND constants. It shows that the search ran, even with one candidate to choose
    // from.
    EXPECT_EQ(r->code, 6);
    ASSERT_EQ(r->count, 1);
    EXPECT_EQ(r->squares[0], 19);
}

TEST_F(SearchDrivers, NoDepthGivesEveryLegalMoveWithoutSearch) {
    CReversiEngine engine;
    PlayText(engine, "f5");
    // With the depth and both solve limits at 0 no driver has anything to run. The legal moves
    // still come back, each with value 0, so a caller can pick one.
    engine.Configure(0, 0, Settings(0, 0, 0));
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
    EXPECT_EQ(r->code, SEARCHKIND_NONE);
    ASSERT_EQ(r->count, 3); // D6, F6, F4 for white
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r->values[i], 0);
    EXPECT_EQ(GetResultNodes(*r), 0);
}

TEST_F(SearchDrivers, PositionWithoutMovesGivesEmptyResults) {
    CReversiEngine engine;
    BoardCells full{};
    // The board has 40 black and 24 white discs and no empty square. Both solve limits are set as
    // well, so the case of no legal move has to be settled before any driver looks for a best
    // move.
    for (int s = 0; s < 64; ++s) full[s] = s < 40 ? COLOR_BLACK : COLOR_WHITE;
    engine.SetPosition(full, COLOR_BLACK);
    engine.Configure(0, 0, Settings(6, 10, 10));
    EXPECT_EQ(engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0)->count, 0);
    const SearchResult* r = engine.Search(SEARCH_MOVE_VALUES, 2, nullptr, 0, 0);
    EXPECT_EQ(r->kind, 2);
    EXPECT_EQ(r->count, 0);
}

TEST_F(SearchDrivers, AbortKindLeavesTheResultAloneButTheNodeCount) {
    CReversiEngine engine;
    PlayText(engine, "f5d6");
    engine.Configure(0, 0, Settings(4, 0, 0));
    // The result is copied because the pointer from Search refers to storage that the next request
    // changes; here the abort request sets its node count to 0.
    SearchResult before = *engine.Search(SEARCH_MOVE_VALUES, 3, nullptr, 0, 0);
    ASSERT_GT(GetResultNodes(before), 0);
    const SearchResult* r = engine.Search(SEARCH_ABORT, 99, nullptr, 0, 0);
    EXPECT_EQ(GetResultNodes(*r), 0);
    // The node count is the one field the abort may change. Setting it to 0 in the copy lets the
    // whole record be compared byte by byte, which also shows that the tag is still 3 and did not
    // become 99.
    SetResultNodes(before, 0);
    EXPECT_EQ(std::memcmp(r, &before, sizeof(before)), 0);
}

TEST_F(SearchDrivers, IllegalCandidatesAreDropped) {
    CReversiEngine engine;
    PlayText(engine, "f5");
    engine.Configure(0, 0, Settings(3, 0, 0));
    CandidateSet set{};
    set.count = 4;
    const uint8_t squares[] = {0, 43, 200, 27}; // A1 empty but illegal, D6 legal, junk, D4 occupied
    std::memcpy(set.squares, squares, 4);
    set.alpha = -1000000;
    set.beta = 1000000;
    // The four candidates shrink to one. A square number such as 200 lies outside the board, so it
    // has to be rejected before it can be used as a bit position.
    const SearchResult* r = engine.Search(SEARCH_MOVE_VALUES, 1, &set, 0, 0);
    ASSERT_EQ(r->count, 1);
    EXPECT_EQ(r->squares[0], 43);

    CandidateSet one{};
    // In a request for the value of one position only squares[0] names a move, although count is
    // 5. The later one-move tests fill the set in the same form and add an estimate.
    one.count = 5;
    one.squares[0] = 27; // occupied
    one.alpha = -1000000;
    one.beta = 1000000;
    EXPECT_EQ(engine.Search(SEARCH_POSITION_VALUE, 2, &one, 0, 0)->count, 0);
}

// ---- Named openings ----

class FakeOpenings : public IOpeningService {
public:
    // Moves handed out as continuations, in this order. The tests change the vector while the
    // service is registered, and the next search sees the new contents.
    std::vector<int32_t> next;
    int32_t MatchOpeningMoves(const uint8_t* moves, int32_t* outIndex, int32_t* outNext) override {
        // A null move list asks how many openings are registered, not how many match. Answering
        // three more than will be delivered makes sure the engine uses the count returned by the
        // second call and does not read the unfilled entries.
        if (!moves) return static_cast<int32_t>(next.size()) + 3; // more registered than match
        for (size_t i = 0; i < next.size(); ++i) {
            outIndex[i] = static_cast<int32_t>(i);
            outNext[i] = next[i];
        }
        return static_cast<int32_t>(next.size());
    }
};

TEST_F(SearchDrivers, NamedOpeningsGiveTheNextMove) {
    FakeOpenings openings;
    openings.next = {43 | 0x100, 45}; // D6 (upper bits are not part of the square), F6
    SetOpeningService(&openings);
    CReversiEngine engine;
    PlayText(engine, "f5");
    EngineSettings s = Settings(4, 0, 0);
    s[ES_USE_OPENINGS] = 1;
    engine.Configure(0, 0, s);
    // With the second option at 1 the first continuation is followed, so the result is fixed. The
    // stored value 43 + 256 = 299 must come out as 43, which checks that the upper bits are
    // removed.
    SetSearchDriverOptions({0, 1, 0});
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
    EXPECT_EQ(r->code, SEARCHKIND_OPENING);
    ASSERT_EQ(r->count, 1);
    EXPECT_EQ(r->squares[0], 43);

    SetSearchDriverOptions({0, 0, 0});
    // With that option at 0 the choice depends on the random generator. Nineteen seeds are tried,
    // and each must give one of the two continuations; the loop does not demand that both turn up.
    for (uint32_t seed = 1; seed < 20; ++seed) {
        engine.SeedRandom(seed);
        r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
        ASSERT_EQ(r->code, SEARCHKIND_OPENING);
        EXPECT_TRUE(r->squares[0] == 43 || r->squares[0] == 45);
    }

    // An opening move that is not legal here is not followed: the search runs.
    openings.next = {0};
    // Square 0 is A1, which White cannot play here. The code is then the configured depth 4, so
    // the request fell through to the midgame driver.
    r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
    EXPECT_EQ(r->code, 4);
    // Without the setting the openings are not consulted.
    openings.next = {43};
    engine.Configure(0, 0, Settings(4, 0, 0));
    EXPECT_EQ(engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0)->code, 4);
}

// ---- Book values ----

class FakeBook : public IBookService {
public:
    void GetBookMoves(int, const BoardCells*, const uint8_t* moves, const uint8_t* candidates, int count, int side,
                      int16_t* outValues, uint8_t* outMarks) override {
        // The game's moves come as a list ended by 255. The test reads the counted length
        // afterwards to check that the engine passed on the moves actually played, one for "f5".
        lastMoveCount = 0;
        while (moves[lastMoveCount] != 255) ++lastMoveCount;
        lastSide = side;
        for (int i = 0; i < count; ++i) {
            // The three white replies to f5 cover three cases: 43 has a value and the evaluated
            // mark, 45 has a value without the mark, and 29 has no value, in which case the mark
            // is not written at all.
            if (candidates[i] == 43) {
                outValues[i] = 1500;
                outMarks[i] = kBookEvaluatedMark;
            } else if (candidates[i] == 45) {
                outValues[i] = -800;
                outMarks[i] = 0;
            } else {
                outValues[i] = kBookNoValue;
            }
        }
    }
    int32_t ChooseBookMove(int, const BoardCells*, const uint8_t*) override { return 1; }
    int lastMoveCount = -1;
    int lastSide = 0;
};

TEST_F(SearchDrivers, BookValuesWithAndWithoutABook) {
    CReversiEngine engine;
    PlayText(engine, "f5");
    engine.Configure(0, 0, Settings(4, 0, 0));
    const SearchResult* r = engine.Search(SEARCH_BOOK_VALUES, 9, nullptr, 0, 0);
    EXPECT_EQ(r->kind, 3);
    EXPECT_EQ(r->tag, 9);
    // In book results the code is the number of entries, unlike the other results, which keep that
    // number in count. Without a book each legal move is still listed, with kNoBookValue.
    ASSERT_EQ(r->code, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(GetBookResultValue(*r, i), kNoBookValue);
    EXPECT_EQ(engine.Search(SEARCH_BOOK_MOVE, 10, nullptr, 0, 0)->kind, 4);
    EXPECT_EQ(engine.result.code, 0);

    FakeBook book;
    SetBookService(&book);
    r = engine.Search(SEARCH_BOOK_VALUES, 9, nullptr, 0, 0);
    EXPECT_EQ(book.lastMoveCount, 1);
    EXPECT_EQ(book.lastSide, COLOR_WHITE);
    // The entries are collected by square because the test makes no assumption about their order.
    // A square byte holds the square in its low six bits and the evaluated mark as 64, so an
    // evaluated D6 is 43 + 64 = 107.
    std::map<int, std::pair<int, int32_t>> bySquare;
    for (int i = 0; i < r->code; ++i)
        bySquare[GetBookResultSquare(*r, i) & 63] = {GetBookResultSquare(*r, i) & 64, GetBookResultValue(*r, i)};
    EXPECT_EQ(bySquare[43], std::make_pair(64, 1500));
    EXPECT_EQ(bySquare[45], std::make_pair(0, -800));
    // The service answers with the 16-bit kBookNoValue, and the result must carry the 32-bit
    // kNoBookValue. A plain widening of the number is not what is tested here; the meaning has to
    // be translated.
    EXPECT_EQ(bySquare[29].second, kNoBookValue);
    EXPECT_EQ(engine.Search(SEARCH_BOOK_MOVE, 10, nullptr, 0, 0)->code, 1);

    // Noise is added to book values, never to "no value", and stays within range.
    EngineSettings noisy = Settings(4, 0, 0);
    noisy[ES_NOISE_B] = 100;
    engine.Configure(0, 0, noisy);
    r = engine.Search(SEARCH_BOOK_VALUES, 9, nullptr, 0, 0);
    for (int i = 0; i < r->code; ++i) {
        // The largest book value is 1500 and the check allows 5000 of noise on top, so magnitudes
        // up to 6500 pass. The test sets an upper limit only and does not require that a value
        // really changed.
        const int32_t v = GetBookResultValue(*r, i);
        if ((GetBookResultSquare(*r, i) & 63) == 29)
            EXPECT_EQ(v, kNoBookValue);
        else
            EXPECT_LE(std::abs(v), 1500 + 5000);
    }
}

// ---- Schedules ----

TEST(Schedules, MidgameIterationDepths) {
    struct Row {
        const char* name;
        int depth, empties;
        bool detailed;
        std::vector<int> depths;
    } rows[] = {
        {"odd target below the end", 13, 40, false, {8, 10, 13}},
        {"even target below the end", 14, 40, false, {8, 10, 12, 14}},
        {"shallow", 5, 40, false, {5}},
        {"to the end, even", 20, 20, false, {8, 10, 20}},
        {"to the end, odd", 19, 19, false, {8, 10, 19}},
        {"deeper than the end", 30, 16, false, {16}},
        {"detailed below the end", 13, 40, true, {8, 10, 13}},
        {"detailed to the end", 20, 20, true, {8, 10, 20}},
        {"zero depth searches one ply", 0, 30, false, {1}},
    };
    // Below the end of the game the last iterations have the parity of the target: 14 goes over
    // 12, while 13 goes from 10 straight to 13. When the depth reaches the empties it is cut to
    // their number and the run jumps to it, so 30 with 16 empties is the single iteration 16.
    for (const Row& r : rows) EXPECT_EQ(MidgameIterationDepths(r.depth, r.empties, r.detailed), r.depths) << r.name;
}

TEST(Schedules, ProgressLinesStartNearTheLastIterations) {
    // In each row d is the depth just searched, D the target and e the number of empties. The
    // return value is not looked at here; the test is about the flag that RaiseIterationDepth sets
    // through its last parameter.
    struct Row {
        const char* name;
        int d, D, e;
        bool progress;
    } rows[] = {
        {"even target, two below", 12, 14, 40, true},  {"even target, four below", 10, 14, 40, false},
        {"odd target, three below", 10, 13, 40, true}, {"to the end, ten left", 10, 20, 20, true},
        {"to the end, twelve left", 8, 20, 20, false},
    };
    for (const Row& r : rows) {
        // The flag starts false for each row, so a true left by the row before cannot hide a
        // missing one.
        bool progress = false;
        RaiseIterationDepth(r.d, r.D, r.e, false, progress);
        EXPECT_EQ(progress, r.progress) << r.name;
    }
}

TEST(Schedules, SelectivityRamps) {
    EXPECT_EQ(SelectivityRamp(95), (std::vector<int>{60, 70, 80, 90, 95}));
    // The steps are fixed at 60, 70, 80, 90, 95 and 100. A ramp takes the steps below the target
    // and then the target itself, so 85 gives 60, 70, 80, 85, and 50, which lies below the first
    // step, stands alone.
    EXPECT_EQ(SelectivityRamp(100), (std::vector<int>{60, 70, 80, 90, 95, 100}));
    EXPECT_EQ(SelectivityRamp(50), (std::vector<int>{50}));
    EXPECT_EQ(SelectivityRamp(85), (std::vector<int>{60, 70, 80, 85}));
    EXPECT_EQ(BestMoveOrderingDepth(2), 1);
    EXPECT_EQ(BestMoveOrderingDepth(9), 7);
    // For the best move these three depths fit "two less than the search depth", held between 1
    // and 8: 2 gives 1, 9 gives 7 and 20 gives 8.
    EXPECT_EQ(BestMoveOrderingDepth(20), 8);
    EXPECT_EQ(MoveValuesOrderingDepth(3), 1);
    EXPECT_EQ(MoveValuesOrderingDepth(7), 5);
    // The ordering depth for move values does not simply grow with the search depth: 7 gives 5 but
    // 12 gives only 4. A cap like the one for the best move would not reproduce this.
    EXPECT_EQ(MoveValuesOrderingDepth(12), 4);
}

TEST(Schedules, WldAndExactStageSets) {
    EXPECT_EQ(ValuesSelectiveStages(-1), (std::vector<int>{60, 70, 80}));
    EXPECT_EQ(ValuesFinalStages(-1), (std::vector<int>{90, 95, 100}));
    // An explicit selectivity of 85 replaces both default lists, whereas -1 keeps the selective
    // stages 60, 70, 80 and the final stages 90, 95, 100 apart.
    EXPECT_EQ(ValuesSelectiveStages(85), (std::vector<int>{85}));
    EXPECT_EQ(ValuesFinalStages(85), (std::vector<int>{85}));
    EXPECT_EQ(MoveValueWldStages(-1), (std::vector<int>{90, 95, 100}));
    EXPECT_EQ(MoveValueWldStages(100), (std::vector<int>{90, 95, 100}));
    EXPECT_EQ(MoveValueWldStages(85), (std::vector<int>{85}));
    EXPECT_EQ(MoveValueExactStages(-1, 20), (std::vector<int>{90, 95, 100}));
    // At 24 empties the exact stages start one step earlier, at 80, than at 20. The extra stage is
    // kept with an explicit selectivity too, which gives 80, 85 in the next line.
    EXPECT_EQ(MoveValueExactStages(-1, 24), (std::vector<int>{80, 90, 95, 100}));
    EXPECT_EQ(MoveValueExactStages(85, 24), (std::vector<int>{80, 85}));
    EXPECT_EQ(MoveValueExactStages(50, 20), (std::vector<int>{50}));
    EXPECT_EQ(SnapToThousand(1499), 1000);
    // Values are rounded to the nearest thousand, which is two discs, with halves going away from
    // zero, and are then held at 32000, the value of all 64 discs.
    EXPECT_EQ(SnapToThousand(-1500), -2000);
    EXPECT_EQ(SnapToThousand(40000), 32000);
}

TEST_F(SearchDrivers, MidgameDriverRunsTheScheduleItLogs) {
    const std::vector<TestPosition> positions = LoadPositions("fforum-1-19.obf");
    ASSERT_FALSE(positions.empty());
    const TestPosition& p = positions[0]; // 14 empties
    CReversiEngine engine;
    engine.SetPosition(p.cells, p.side);
    // A depth of 30 exceeds the 14 empties, so there is one depth to search, 14, and it is
    // repeated along the selectivity ramp up to 100. The solve limits are 0, so the midgame driver
    // does this work and not the exact one.
    engine.Configure(0, 0, Settings(30, 0, 0, 100));
    LogCapture log(engine);
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
    const std::vector<std::string> expected = {"- Shallow Search -",   "- Deep14@60 Search -", "- Deep14@70 Search -",
                                               "- Deep14@80 Search -", "- Deep14@90 Search -", "- Deep14@95 Search -",
                                               "- Deep14@100 Search -"};
    EXPECT_EQ(log.Headers(), expected);
    EXPECT_EQ(r->code, 14);
    EXPECT_EQ(r->depthDone, 14);
    // The last iteration is a complete solve: the best move has the best score.
    ASSERT_GE(r->count, 1);
    // One disc is worth 500, so a score of 64 discs is 32000. The square itself is not compared
    // because several moves may share the best score; it is enough that the chosen one has it.
    EXPECT_EQ(r->values[0], p.best * 500);
    EXPECT_EQ(p.scores.at(r->squares[0]), p.best);
    EXPECT_EQ(engine.settings[ES_SELECTIVITY], 100);
}

TEST_F(SearchDrivers, MidgameDriverBelowTheEnd) {
    CReversiEngine engine;
    // Ten moves leave 64 - 4 - 10 = 50 empties, far more than the depth of 10. The headers
    // therefore carry no selectivity, and the iterations are just 8 and 10.
    PlayText(engine, "f5d6c3d3c4f4f6f3e6e7");
    engine.Configure(0, 0, Settings(10, 0, 0));
    LogCapture log(engine);
    const SearchResult* r = engine.Search(SEARCH_MOVE_VALUES, 1, nullptr, 0, 0);
    EXPECT_EQ(log.Headers(), (std::vector<std::string>{"- Shallow Search -", "- Deep8 Search -", "- Deep10 Search -"}));
    EXPECT_EQ(r->kind, 2);
    EXPECT_EQ(r->code, 10);
    EXPECT_EQ(r->depthDone, 10);
    EXPECT_EQ(engine.settings[ES_SELECTIVITY], -1); // iterations short of the end leave it
    // The list must be sorted by falling value, with equal values allowed, and each line must
    // begin with the move it belongs to. This catches a sort that moves values and squares but
    // leaves the lines behind.
    for (int i = 1; i < r->count; ++i) EXPECT_LE(r->values[i], r->values[i - 1]);
    for (int i = 0; i < r->count; ++i) EXPECT_EQ(r->lines[i][0], r->squares[i]);
}

TEST_F(SearchDrivers, WinningMoveEndsTheIterationAndJumpsToTheLastDepth) {
    // Black A1, A3; white B1, B2: C1 takes every white disc, C3 only one.
    BoardCells cells{};
    // C1 is square 2 and takes B1 along the row and B2 on the diagonal to A3, leaving White
    // without discs. C3 is square 18 and takes only B2, on the diagonal to A1.
    cells[0] = cells[16] = COLOR_BLACK;
    cells[1] = cells[9] = COLOR_WHITE;
    CReversiEngine engine;
    engine.SetPosition(cells, COLOR_BLACK);
    engine.Configure(0, 0, Settings(12, 0, 0));
    LogCapture log(engine);
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
    // The iteration at depth 10 is missing: after the win at depth 8 the driver goes to the last
    // depth at once.
    EXPECT_EQ(log.Headers(), (std::vector<std::string>{"- Shallow Search -", "- Deep8 Search -", "- Deep12 Search -"}));
    ASSERT_EQ(r->count, 2);
    EXPECT_EQ(r->squares[0], 2);
    EXPECT_EQ(r->values[0], 32000); // 32064 from the ordering, shown as 32000
    EXPECT_EQ(r->squares[1], 18);
    // The second move stays in the list although it has no value, since nothing can be better than
    // winning all the discs. Readers of the list must test for kNoMoveValue before they use a
    // value as a score.
    EXPECT_EQ(r->values[1], kNoMoveValue);
    EXPECT_EQ(r->code, 12);
}

TEST_F(SearchDrivers, StopWordKeepsTheLastCompleteResult) {
    CReversiEngine engine;
    PlayText(engine, "f5d6c3d3c4");
    engine.Configure(0, 0, Settings(12, 0, 0));
    // The word is raised before the request, so not even the first deep iteration can complete.
    // The caller must still receive a list of moves, taken from the provisional result, whose code
    // is 1.
    engine.stopFlag->store(1);
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 5, nullptr, 0, 0);
    EXPECT_EQ(r->kind, 1);
    EXPECT_EQ(r->code, 1); // the provisional result
    EXPECT_GT(r->count, 0);
    engine.stopFlag->store(0);
}

// ---- Win/loss/draw and exact drivers on the public positions ----

// Without detailed progress the exact drivers' final stages and the best move's
// confirmation send no lines of their own: what they prove comes with the result.
TEST_F(SearchDrivers, ExactFinalStagesSendNoMoveLinesWithoutDetailedProgress) {
    // The kinds of the lines of the final stage (stage 2); the selective stages'
    // estimates come at stage 1.
    struct Kinds {
        std::vector<uint8_t> kinds;
        static int Callback(void* user, const SearchResult* r) {
            const ProgressLine line = ReadProgressRecord(*r);
            // The callback is a plain function pointer, so the collecting object travels as the
            // user argument and is cast back here. In all the callbacks of these tests the return
            // value is 0 and the search goes on.
            if (line.stage == 2) static_cast<Kinds*>(user)->kinds.push_back(line.kind);
            return 0;
        }
    };
    const std::vector<TestPosition> positions = LoadPositions("fforum-1-19.obf");
    for (size_t k : {1u, 3u, 8u}) {
        for (int request : {SEARCH_BEST_MOVE, SEARCH_MOVE_VALUES}) {
            SCOPED_TRACE(testing::Message() << "position " << k << ", request " << request);
            Kinds seen;
            CReversiEngine engine;
            engine.SetPosition(positions[k].cells, positions[k].side);
            engine.Configure(0, 0, Settings(10, 30, 30));
            engine.SetProgressCallback(&seen, &Kinds::Callback);
            const SearchResult* r = engine.Search(request, request == SEARCH_BEST_MOVE ? 1 : 2, nullptr, 0, 0);
            engine.SetProgressCallback(nullptr, nullptr);
            ASSERT_EQ(r->code, SEARCHKIND_EXACT);
            EXPECT_TRUE(seen.kinds.empty())
                << seen.kinds.size() << " lines, the first of kind " << (seen.kinds.empty() ? 0 : int(seen.kinds[0]));
        }
    }
}

TEST_F(SearchDrivers, ExactBestMoveMatchesTheSolverAndBoundsTheOthers) {
    for (const TestPosition& p : LoadPositions("fforum-1-19.obf")) {
        CReversiEngine engine;
        engine.SetPosition(p.cells, p.side);
        engine.Configure(0, 0, Settings(10, 30, 30));
        LogCapture log(engine);
        const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
        // The confirmation logs each value it finds once (these positions mostly prove
        // the other moves below the best, where no value is walked to).
        bool confirming = false;
        std::map<std::string, int> exactLines;
        for (const std::string& line : log.Lines()) {
            // Each header switches the state: the confirmation's own header turns it on and any
            // other turns it off. Lines of earlier stages may therefore repeat a value without
            // being counted.
            if (line.rfind("- ", 0) == 0) confirming = line.rfind("- Best Move Confirmation -", 0) == 0;
            if (!confirming || line.find(" == ") == std::string::npos) continue;
            // The part before " .. " identifies the line. The counter is raised inside the
            // expectation, so the second occurrence of the same text gives 2 and fails at that
            // line.
            EXPECT_EQ(++exactLines[line.substr(0, line.find(" .. "))], 1) << line;
        }
        ASSERT_EQ(r->code, SEARCHKIND_EXACT);
        EXPECT_EQ(r->depthDone, p.empties);
        ASSERT_GE(r->count, 1);
        EXPECT_EQ(r->values[0], p.best * 500) << "best value, position with " << p.empties << " empties";
        EXPECT_EQ(p.scores.at(r->squares[0]), p.best);
        EXPECT_EQ(r->count, static_cast<int>(p.scores.size()));
        for (int i = 1; i < r->count; ++i) {
            const int32_t v = r->values[i];
            if (v == kNoMoveValue) continue; // left out behind a 64-disc win
            EXPECT_LE(v, r->values[0]);
            // Moves other than the best are only shown to be no better, so their values are upper
            // bounds. With a best move of 5000 and another truly worth 4 discs, any value from
            // 2000 to 5000 is accepted for the other.
            EXPECT_GE(v, p.scores.at(r->squares[i]) * 500) << "bound of move " << int(r->squares[i]);
        }
    }
}

// The exact best-move search logs the header of its confirmation whenever the
// best value is not a win of every disc, with a single legal move too (there is
// then nothing to confirm).
TEST_F(SearchDrivers, ExactBestMoveLogsTheConfirmationWithOneLegalMove) {
    // Positions from the public games, played on by their first legal move until
    // the side to move has exactly one.
    struct Single {
        BoardCells cells;
        int side;
    };
    std::vector<Single> single;
    for (const TestPosition& p : LoadPositions("fforum-1-19.obf")) {
        CReversiEngine engine;
        engine.SetPosition(p.cells, p.side);
        // Playing the first legal move each time walks down a real game until the side to move has
        // a single move. A side to move of 0 means the game ended first, and the position then
        // adds nothing to the list.
        for (;;) {
            uint8_t moves[64];
            const int side = engine.GetSideToMove();
            if (side == 0) break;
            const int n = engine.board.GetMoveListFor(moves, side);
            if (n == 1) {
                Single s{};
                engine.GetCells(s.cells);
                s.side = side;
                single.push_back(s);
                break;
            }
            ASSERT_EQ(engine.PlayMove(moves[0], side), 1);
        }
        // Three positions are enough for the test, and the remaining file entries are not played
        // through.
        if (single.size() == 3) break;
    }
    ASSERT_FALSE(single.empty()) << "no position with one legal move";
    for (const Single& s : single) {
        CReversiEngine engine;
        engine.SetPosition(s.cells, s.side);
        engine.Configure(0, 0, Settings(10, 30, 30));
        LogCapture log(engine);
        const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
        ASSERT_EQ(r->code, SEARCHKIND_EXACT);
        ASSERT_EQ(r->count, 1);
        const std::vector<std::string> headers = log.Headers();
        ASSERT_FALSE(headers.empty());
        // 32000 is 64 discs times 500. At that value no other move could do better, so the
        // confirmation is not started and its header must not be the last one.
        if (r->values[0] >= 32000)
            EXPECT_NE(headers.back(), "- Best Move Confirmation -");
        else
            EXPECT_EQ(headers.back(), "- Best Move Confirmation -");
    }
}

TEST_F(SearchDrivers, ExactMoveValuesAreExact) {
    const std::vector<TestPosition> positions = LoadPositions("fforum-1-19.obf");
    // Unlike the best-move request, a request for move values must give each move its true score
    // and not a bound, so equality is required for the whole list.
    for (size_t k : {0u, 3u, 8u, 13u}) {
        const TestPosition& p = positions[k];
        CReversiEngine engine;
        engine.SetPosition(p.cells, p.side);
        engine.Configure(0, 0, Settings(10, 30, 30));
        const SearchResult* r = engine.Search(SEARCH_MOVE_VALUES, 1, nullptr, 0, 0);
        ASSERT_EQ(r->code, SEARCHKIND_EXACT);
        ASSERT_EQ(r->count, static_cast<int>(p.scores.size()));
        for (int i = 0; i < r->count; ++i)
            EXPECT_EQ(r->values[i], p.scores.at(r->squares[i]) * 500) << "position " << k << " move " << i;
    }
}

TEST_F(SearchDrivers, WldDriversGetTheSignsRight) {
    // A win/loss/draw solve settles only who wins, not by how much. Both sides of each comparison
    // are therefore reduced to 1, 0 or -1 before they are compared.
    auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    const std::vector<TestPosition> positions = LoadPositions("fforum-1-19.obf");
    for (size_t k : {1u, 2u, 3u, 8u, 11u}) {
        const TestPosition& p = positions[k];
        CReversiEngine engine;
        engine.SetPosition(p.cells, p.side);
        engine.Configure(0, 0, Settings(10, 30, 0));
        // Copied because the same engine is asked for move values next, and both results are
        // examined within one pass of the loop.
        SearchResult best = *engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
        ASSERT_EQ(best.code, SEARCHKIND_WLD);
        EXPECT_EQ(sign(best.values[0]), sign(p.best)) << k;
        // The move chosen need not be the one with the highest score. A move that wins by 2 is as
        // good as one that wins by 20 here, so only the sign of its known score counts.
        EXPECT_EQ(sign(p.scores.at(best.squares[0])), sign(p.best)) << k;

        const SearchResult* values = engine.Search(SEARCH_MOVE_VALUES, 2, nullptr, 0, 0);
        ASSERT_EQ(values->code, SEARCHKIND_WLD);
        ASSERT_EQ(values->count, static_cast<int>(p.scores.size()));
        for (int i = 0; i < values->count; ++i)
            EXPECT_EQ(sign(values->values[i]), sign(p.scores.at(values->squares[i]))) << k << "/" << i;
    }
}

TEST_F(SearchDrivers, WldMoveValuesReportEachMoveAsTheBestMoveSearchDoes) {
    struct Lines {
        struct Line {
            int32_t stage;
            uint8_t kind;
            int square;
            int32_t value;
        };
        // Each record is reduced to the four fields the checks need. The first move of the line is
        // the root move it speaks of, which is what ties a value to the line that began the move.
        std::vector<Line> lines;
        static int Callback(void* user, const SearchResult* r) {
            const ProgressLine line = ReadProgressRecord(*r);
            static_cast<Lines*>(user)->lines.push_back({line.stage, line.kind, int(line.moves[0]), line.value});
            return 0;
        }
    } seen;
    const std::vector<TestPosition> positions = LoadPositions("fforum-1-19.obf");
    const TestPosition& p = positions[1];
    CReversiEngine engine;
    engine.SetPosition(p.cells, p.side);
    engine.Configure(0, 0, Settings(10, 30, 0));
    engine.SetProgressCallback(&seen, &Lines::Callback);
    const SearchResult* r = engine.Search(SEARCH_MOVE_VALUES, 2, nullptr, 0, 0);
    engine.SetProgressCallback(nullptr, nullptr);
    ASSERT_EQ(r->code, SEARCHKIND_WLD);
    ASSERT_GT(r->count, 1);

    // The last selective stage: each move's estimate follows the line that begins it.
    int estimates = 0;
    for (size_t k = 0; k < seen.lines.size(); ++k) {
        if (seen.lines[k].kind != PROGRESS_WLD_ESTIMATE) continue;
        ++estimates;
        // The index is unsigned, so k - 1 would wrap round to a huge number if an estimate were
        // the very first line. The assertion stops the test before that read.
        ASSERT_GT(k, 0u);
        EXPECT_EQ(seen.lines[k - 1].kind, PROGRESS_MOVE_BEGIN) << "estimate " << estimates;
        EXPECT_EQ(seen.lines[k - 1].square, seen.lines[k].square) << "estimate " << estimates;
    }
    EXPECT_EQ(estimates, r->count);

    // The final stages: per move a line that begins it and one with its value, a
    // best one (kind 5) when it beats every move before it, else kind 8.
    std::vector<Lines::Line> final;
    for (const Lines::Line& l : seen.lines) {
        if (l.stage == 2) {
            EXPECT_NE(l.kind, PROGRESS_MOVE_VALUE) << "the values of the list come as the best search's";
        }
        if (l.stage == 2 &&
            (l.kind == PROGRESS_MOVE_BEGIN || l.kind == PROGRESS_BEST_ENDGAME || l.kind == PROGRESS_NOT_BETTER_ENDGAME))
            final.push_back(l);
    }
    // Two lines per move are expected, so the list can be walked in steps of two. The size is
    // asserted first, because the loop reads final[k + 1].
    ASSERT_EQ(final.size(), static_cast<size_t>(2 * r->count));
    int32_t best = -1000000;
    for (size_t k = 0; k < final.size(); k += 2) {
        const Lines::Line& begin = final[k];
        const Lines::Line& value = final[k + 1];
        EXPECT_EQ(begin.kind, PROGRESS_MOVE_BEGIN) << "move " << k / 2;
        EXPECT_EQ(value.square, begin.square) << "move " << k / 2;
        // The comparison is strict, as in a search for a better move. For the values -1000, 0, 0,
        // 1000 the kinds would be best, best, not better, best. The starting value lies below all
        // scores, so the first move always counts as best.
        EXPECT_EQ(value.kind, value.value > best ? PROGRESS_BEST_ENDGAME : PROGRESS_NOT_BETTER_ENDGAME)
            << "move " << k / 2;
        best = std::max(best, value.value);
    }
}

// With detailed progress the final stages show a move as the interim best only when
// it beats every move before it: a stop keeps the last interim result.
TEST_F(SearchDrivers, WldBestMoveShowsOnlyABetterMoveAsTheInterimBest) {
    struct Lines {
        std::vector<ProgressLine> lines;
        static int Callback(void* user, const SearchResult* r) {
            static_cast<Lines*>(user)->lines.push_back(ReadProgressRecord(*r));
            return 0;
        }
    } seen;
    // Only detailedProgress is changed from the defaults, and it must be set before the request is
    // made. The fixture puts the options back after the test.
    SearchDriverOptions options;
    options.detailedProgress = 1;
    SetSearchDriverOptions(options);
    const std::vector<TestPosition> positions = LoadPositions("fforum-1-19.obf");
    const TestPosition& p = positions[3]; // the best move draws: every move is searched
    CReversiEngine engine;
    engine.SetPosition(p.cells, p.side);
    engine.Configure(0, 0, Settings(10, 30, 0));
    engine.SetProgressCallback(&seen, &Lines::Callback);
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
    engine.SetProgressCallback(nullptr, nullptr);
    ASSERT_EQ(r->code, SEARCHKIND_WLD);

    // In the final stages each interim best follows the line that found the move better.
    int interims = 0, notBetter = 0;
    for (size_t k = 0; k < seen.lines.size(); ++k) {
        const ProgressLine& l = seen.lines[k];
        if (l.kind == PROGRESS_NOT_BETTER_ENDGAME && l.stage == 2) ++notBetter;
        // Interim bests are also sent by the selective stages. The limit of 90 keeps those of the
        // final stages, whose default steps are 90, 95 and 100, and drops the passes at 60, 70 and
        // 80.
        if (l.kind != PROGRESS_PRINCIPAL_LINE || l.options[2] < 90) continue;
        ++interims;
        ASSERT_GT(k, 0u);
        EXPECT_EQ(seen.lines[k - 1].kind, PROGRESS_BEST_ENDGAME) << "interim " << interims;
        // The record is packed: its values are compared as copies.
        const int32_t found = seen.lines[k - 1].value, shown = l.value;
        EXPECT_EQ(found, shown) << "interim " << interims;
    }
    EXPECT_GT(interims, 0);
    // Without a move that is no better, the test would pass even if each searched move were shown
    // as the interim best. This guards the choice of position 3.
    EXPECT_GT(notBetter, 0) << "the position must hold a move that is no better";
    EXPECT_EQ(r->values[0], 0);
}

TEST_F(SearchDrivers, WldBestMoveWithAlphaZeroOnlyTestsForWins) {
    const std::vector<TestPosition> positions = LoadPositions("fforum-1-19.obf");
    const TestPosition& p = positions[3]; // best move draws
    ASSERT_EQ(p.best, 0);
    CReversiEngine engine;
    engine.SetPosition(p.cells, p.side);
    engine.Configure(0, 0, Settings(10, 30, 0));
    LogCapture log(engine);
    CandidateSet set{};
    for (const auto& [square, score] : p.scores) set.squares[set.count++] = static_cast<uint8_t>(square);
    // A lower limit of 0 says that only a result above a draw is of interest. Since the best move
    // here draws, no move can pass the test and none can end the list early.
    set.alpha = 0;
    set.beta = 1000000;
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, &set, 0, 0);
    ASSERT_EQ(r->code, SEARCHKIND_WLD);
    // From the win/loss/draw stage on, every move gets a win test only.
    bool inWld = false;
    int tests = 0;
    for (const std::string& line : log.Lines()) {
        if (line.rfind("- Wld Search -", 0) == 0)
            inWld = true;
        else if (inWld) {
            EXPECT_NE(line.find("Win??"), std::string::npos) << line;
            ++tests;
        }
    }
    // Exactly one line per move was logged, so no move was tested again at a wider range or left
    // out.
    EXPECT_EQ(tests, r->count);
    EXPECT_LE(r->values[0], 0);
}

TEST_F(SearchDrivers, PositionValueOfOneMove) {
    const std::vector<TestPosition> positions = LoadPositions("fforum-1-19.obf");
    const TestPosition& p = positions[4];
    // The lowest square with a known score is taken, which need not be the best move. The request
    // must value the move it is given and not look for a better one.
    const int square = p.scores.begin()->first;
    const int exact = p.scores.begin()->second * 500;

    struct Partial {
        std::vector<int32_t> bounds;
        static int Callback(void* user, const SearchResult* r) {
            EXPECT_EQ(r->kind, 2);
            EXPECT_EQ(r->count, 1);
            static_cast<Partial*>(user)->bounds.push_back(r->values[0]);
            return 0;
        }
    } partial;

    CReversiEngine engine;
    engine.SetPosition(p.cells, p.side);
    engine.SetPartialResultCallback(&partial, &Partial::Callback);
    CandidateSet set{};
    set.count = 5;
    set.squares[0] = static_cast<uint8_t>(square);
    // 6000 is 12 discs too low, so the search around the estimate keeps finding that the true
    // value is higher. Each such step can give a lower bound to report, which is what the partial
    // callback collects.
    SetCandidateEstimate(set, exact - 6000); // far below: the walk climbs with fail highs
    set.alpha = -1000000;
    set.beta = 1000000;

    engine.Configure(0, 0, Settings(10, 30, 30));
    const SearchResult* r = engine.Search(SEARCH_POSITION_VALUE, 3, &set, 0, 0);
    ASSERT_EQ(r->code, SEARCHKIND_EXACT);
    ASSERT_EQ(r->count, 1);
    EXPECT_EQ(r->values[0], exact);
    for (int32_t b : partial.bounds) EXPECT_LE(b, exact); // only proved lower bounds are reported

    // The collected bounds are cleared so that the quiet request starts from an empty list. It
    // uses the same engine, callback and candidate, so the kind of request is the only reason for
    // silence.
    partial.bounds.clear();
    engine.Search(SEARCH_POSITION_VALUE_QUIET, 4, &set, 0, 0);
    EXPECT_TRUE(partial.bounds.empty());

    engine.Configure(0, 0, Settings(10, 30, 0));
    r = engine.Search(SEARCH_POSITION_VALUE_QUIET, 5, &set, 0, 0);
    ASSERT_EQ(r->code, SEARCHKIND_WLD);
    // Two comparisons together check the sign, including the draw: if the exact value is 0, both
    // right-hand sides are false and the result must be 0 as well.
    EXPECT_EQ(r->values[0] > 0, exact > 0);
    EXPECT_EQ(r->values[0] < 0, exact < 0);
}

TEST_F(SearchDrivers, SplitRequestEndsTheOneMoveDriverWithItsValue) {
    const std::vector<TestPosition> positions = LoadPositions("fforum-1-19.obf");
    const TestPosition& p = positions[1];
    CReversiEngine engine;
    engine.SetPosition(p.cells, p.side);
    engine.Configure(0, 0, Settings(10, 30, 30));
    CandidateSet set{};
    set.count = 5;
    set.squares[0] = static_cast<uint8_t>(p.scores.begin()->first);
    // The estimate is not a multiple of 1000 on purpose: 3900 is rounded to 4000, and that centre
    // is the value expected back when the walk is ended at once.
    SetCandidateEstimate(set, 3900);
    set.alpha = -1000000;
    set.beta = 1000000;
    // This search fills the result with something recognisable. The split request must leave it in
    // place, so the tag stays 1 and does not become 2.
    const SearchResult before = *engine.Search(SEARCH_MOVE_VALUES, 1, nullptr, 0, 0);
    // Raised before the request, so the one-move driver meets it at the start of its walk. It then
    // reports through valueResult with splitDone set, and the taskId there is the tag of the
    // request.
    engine.listStopFlag->store(1);
    const SearchResult* r = engine.Search(SEARCH_POSITION_VALUE_QUIET, 2, &set, 0, 0);
    engine.listStopFlag->store(0);
    EXPECT_EQ(engine.splitDone, 1);
    EXPECT_EQ(engine.valueResult.value, 4000); // the centre the walk stood at
    EXPECT_EQ(engine.valueResult.taskId, 2);
    EXPECT_EQ(r->tag, before.tag); // no new result
    EXPECT_EQ(r->code, before.code);
}

TEST_F(SearchDrivers, SolveCandidateLinesCompletesLinesToTheEnd) {
    const std::vector<TestPosition> positions = LoadPositions("fforum-1-19.obf");
    const TestPosition& p = positions[6];
    CReversiEngine engine;
    engine.SetPosition(p.cells, p.side);
    engine.Configure(0, 0, Settings(10, 30, 30));
    SearchResult r = *engine.Search(SEARCH_MOVE_VALUES, 1, nullptr, 0, 0);
    CandidateList list;
    std::memset(&list, 0, sizeof(list));
    list.count = r.count;
    std::memcpy(list.squares, r.squares, 64);
    std::memcpy(list.values, r.values, sizeof(list.values));
    for (int i = 0; i < r.count; ++i) {
        // Filling with 255 first puts a terminator right after the single move. The lines found by
        // the search are thrown away in this way, so what is checked below comes from
        // SolveCandidateLines alone.
        std::memset(list.lines[i], 255, 64);
        list.lines[i][0] = r.squares[i]; // only the move itself
    }
    uint64_t black, white;
    CellsToBitboards(p.cells, black, white);
    // The sides are named from the mover's point of view, so the pair is chosen by the colour to
    // move. The list's moves belong to own.
    const SearchSide own{p.side == COLOR_BLACK ? black : white, p.side};
    const SearchSide other{p.side == COLOR_BLACK ? white : black, OpponentColour(p.side)};
    SolveCandidateLines(engine, own, other, list, 2, SEARCHKIND_EXACT);
    for (int i = 0; i < 2; ++i) {
        int length = 0;
        while (length < 64 && list.lines[i][length] != 255) ++length;
        // The line may be shorter than the number of empties because a game can end with squares
        // left over. Eight squares are allowed for that; whether the game is really over is
        // checked by LineEndsTheGame.
        EXPECT_GE(length, p.empties - 8) << i;
        // Solved again from each end the line reaches, down to the end of the game.
        EXPECT_TRUE(LineEndsTheGame(own.discs, other.discs, list.lines[i])) << i;
        // The completed line replays legally from the root.
        uint64_t o = own.discs, t = other.discs;
        for (int j = 0; j < length; ++j) {
            // A pass has no entry in the line, so the sides are exchanged before the move is read.
            // After the move they change places again through the three assignments at the end of
            // the loop.
            if (LegalMoves(o, t) == 0) std::swap(o, t);
            const int s = list.lines[i][j];
            ASSERT_TRUE(LegalMoves(o, t) >> s & 1) << i << "/" << j;
            const uint64_t f = FlipFunctions[s](o, t);
            const uint64_t n = t & ~f;
            t = o | f;
            o = n;
        }
    }
}

// A solve on an engine of its own gives the lines the search master would: each
// played out to the end of the game, also on an engine that has run shallow
// searches before. Results that are not solves keep their lines.
TEST_F(SearchDrivers, CompletedSolvedLinesRunToTheEndOfTheGame) {
    const std::vector<TestPosition> positions = LoadPositions("fforum-1-19.obf");
    struct Case {
        const char* name;
        size_t position;
        int kind;
        EngineSettings settings;
    } const cases[] = {
        {"exact best move", 0, SEARCH_BEST_MOVE, Settings(0, 0, 64)},
        {"exact best move, another position", 6, SEARCH_BEST_MOVE, Settings(0, 0, 64)},
        {"exact move values", 3, SEARCH_MOVE_VALUES, Settings(0, 0, 64)},
        {"win/loss/draw best move", 8, SEARCH_BEST_MOVE, Settings(0, 64, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestPosition& p = positions[c.position];
        CReversiEngine engine;
        engine.SetPosition(p.cells, p.side);
        engine.Configure(0, 0, Settings(4, 0, 0));
        // The shallow search leaves the engine in a used state before the solve, so that whatever
        // it stored cannot cut the completed lines short.
        engine.Search(SEARCH_MOVE_VALUES, 1, nullptr, 0, 0);
        engine.Configure(0, 0, c.settings);
        SearchResult r = *engine.Search(c.kind, 2, nullptr, 0, 0);
        ASSERT_TRUE(r.code == SEARCHKIND_EXACT || r.code == SEARCHKIND_WLD);
        const SearchResult solved = r;
        // The lines are completed in place, which is why a copy of the solve's result is kept for
        // comparison. Squares, values and count must not change.
        CompleteSolvedLines(engine, r);
        uint64_t black, white;
        CellsToBitboards(p.cells, black, white);
        const uint64_t own = p.side == COLOR_BLACK ? black : white, other = p.side == COLOR_BLACK ? white : black;
        EXPECT_EQ(r.count, solved.count);
        for (int i = 0; i < r.count; ++i) {
            // A move without a value was left out of the solve, so nothing is required of its
            // line.
            if (r.values[i] == kNoMoveValue) continue;
            EXPECT_EQ(r.squares[i], solved.squares[i]);
            EXPECT_EQ(r.values[i], solved.values[i]);
            size_t solvedLength = 0;
            while (solvedLength < 64 && solved.lines[i][solvedLength] != 255) ++solvedLength;
            // Only the part the solve itself had found is compared. The completion may add moves
            // behind it but must not replace any, since the value was proved together with that
            // beginning.
            EXPECT_EQ(std::memcmp(r.lines[i], solved.lines[i], solvedLength), 0)
                << "the line goes on from the solve's, move " << i;
            EXPECT_TRUE(LineEndsTheGame(own, other, r.lines[i])) << "move " << i;
        }
    }

    // A midgame result is no solve: its lines stay as they are.
    const TestPosition& p = positions[0];
    CReversiEngine engine;
    engine.SetPosition(p.cells, p.side);
    engine.Configure(0, 0, Settings(4, 0, 0));
    SearchResult r = *engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
    // The code 4 is the midgame depth and shows that this result is not a solve. The whole array
    // of lines is compared, so bytes behind the terminators must be untouched too.
    ASSERT_EQ(r.code, 4);
    const SearchResult before = r;
    CompleteSolvedLines(engine, r);
    EXPECT_EQ(std::memcmp(r.lines, before.lines, sizeof r.lines), 0);
}

// ---- Progress output and the game record ----

TEST_F(SearchDrivers, CandidateListIsReportedFirst) {
    struct Records {
        std::vector<std::pair<int32_t, uint8_t>> kinds; // stage, kind
        static int Callback(void* user, const SearchResult* r) {
            EXPECT_EQ(r->kind, 100);
            const ProgressLine line = ReadProgressRecord(*r);
            EXPECT_EQ(ProgressProducerName(line), u"Thread");
            // The record is packed, and emplace_back takes its arguments by reference. Building a
            // temporary from the stage avoids binding a reference to a member that may be
            // misaligned.
            static_cast<Records*>(user)->kinds.emplace_back(int32_t{line.stage}, line.kind);
            return 0;
        }
    } records;
    CReversiEngine engine;
    PlayText(engine, "f5d6c3");
    engine.Configure(0, 0, Settings(6, 0, 0));
    engine.SetProgressCallback(&records, &Records::Callback);
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
    // One line opens the list and one follows for each move, so at least count + 1 records are
    // needed before the entries 0 to count can be read below.
    ASSERT_GT(records.kinds.size(), static_cast<size_t>(r->count));
    EXPECT_EQ(records.kinds[0], std::make_pair(0, uint8_t{PROGRESS_NEW_LIST}));
    EXPECT_EQ(records.kinds[1], std::make_pair(0, uint8_t{PROGRESS_BEST_MIDGAME}));
    for (int i = 2; i <= r->count; ++i)
        EXPECT_EQ(records.kinds[static_cast<size_t>(i)].second, PROGRESS_NOT_BETTER_MIDGAME);
    // A final-depth line of stage 2 follows.
    bool sawStage2 = false;
    for (const auto& k : records.kinds) sawStage2 |= k.first == 2;
    EXPECT_TRUE(sawStage2);

    // The lines callback gets them in one call when no record callback is set.
    struct Lines {
        int calls = 0;
        int firstCount = 0;
        static void Callback(void* user, const ProgressLine* lines, int count) {
            auto* self = static_cast<Lines*>(user);
            // Only the first call is examined, since that is where the list comes as one block.
            // Later calls carry the progress of the search itself.
            if (self->calls++ == 0) {
                self->firstCount = count;
                EXPECT_EQ(lines[0].kind, PROGRESS_NEW_LIST);
            }
        }
    } lines;
    // The record callback has to be removed first, because the lines callback is served only when
    // no record callback is set.
    engine.SetProgressCallback(nullptr, nullptr);
    engine.SetProgressLinesCallback(&lines, &Lines::Callback);
    engine.Search(SEARCH_MOVE_VALUES, 1, nullptr, 0, 0);
    // The block holds the opening line and one line per move, so its size is one more than the
    // number of moves in the result.
    EXPECT_EQ(lines.firstCount, engine.result.count + 1);
    engine.ClearProgressLinesCallback();
}

TEST_F(SearchDrivers, MoveHistoryAsGameRecord) {
    CReversiEngine engine;
    PlayText(engine, "f5d6");
    GameRecord record;
    EXPECT_EQ(engine.GetMoveHistory(record), COLOR_BLACK);
    EXPECT_EQ(record[27], 0);   // D4 white
    EXPECT_EQ(record[28], 128); // E4 black
    // A played square holds its move number, with 128 added for Black: f5 is move 1 by Black,
    // hence 129, and d6 is move 2 by White, hence 2. Discs of the starting position have number 0,
    // and 255 marks an empty square.
    EXPECT_EQ(record[37], 0x80 | 1);
    EXPECT_EQ(record[43], 2);
    EXPECT_EQ(record[0], 255);

    BoardCells cells{};
    cells[27] = cells[36] = COLOR_BLACK;
    cells[28] = cells[35] = COLOR_WHITE;
    engine.SetPosition(cells, COLOR_WHITE);
    EXPECT_EQ(engine.GetMoveHistory(record), COLOR_WHITE);
    // When White begins, 64 is added to the starting discs: a black one becomes 128 + 64 = 192 and
    // a white one 0 + 64. The colours of D4 and E4 are also exchanged against the standard start,
    // which is why 27 is now the black one.
    EXPECT_EQ(record[27], 192);
    EXPECT_EQ(record[28], 64);

    // The record plays back to the same position.
    PlayText(engine, "f5d6c3d3");
    // Four moves were played, but the game stands after the third when the record is taken. The
    // copy must reach that position, with White to move, and not the one after the fourth move.
    engine.GoToMove(3);
    engine.GetMoveHistory(record);
    CReversiEngine copy;
    EXPECT_EQ(copy.SetGameRecord(record), engine.GetSideToMove());
    BoardCells a, b;
    engine.GetCells(a);
    copy.GetCells(b);
    EXPECT_EQ(a, b);
}

TEST(ProfileEvalId, IsTheModificationTime) {
    EnsureEngine();
    g_EvalProfiles[1].header.modifiedTime = 123456789;
    int32_t id = 0;
    EXPECT_EQ(GetProfileEvalId(1, &id), 0);
    EXPECT_EQ(id, 123456789);
    // Profile 1 has an identifier and returns 0; index 5 is refused with -1. The caller must look
    // at the return value before using the identifier.
    EXPECT_EQ(GetProfileEvalId(5, &id), -1);
}

// The nodes of root moves by selectivity, which the endgame benchmark prints: an
// exact best-move search runs its selective passes and its final pass at 100, and
// every node it counts there is one of the search's own.
TEST_F(SearchDrivers, StageNodesAttributeRootMovesToTheirPasses) {
    // The position is copied out, because the vector it comes from is a temporary that is gone at
    // the end of this statement.
    const TestPosition p = LoadPositions("fforum-1-19.obf").at(0);
    CReversiEngine engine;
    engine.SetPosition(p.cells, p.side);
    engine.Configure(0, 0, Settings(10, 30, 30));
    // The counters are reached through free functions and not through the engine, so counts left
    // by an earlier search have to be cleared before counting is switched on. It is switched off
    // again straight after the one search of interest.
    stagenodes::Reset();
    stagenodes::Enable(true);
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
    stagenodes::Enable(false);
    ASSERT_EQ(r->code, SEARCHKIND_EXACT);
    double counted = 0;
    // The levels are indexed by selectivity, so the sum over all of them minus the count at 100 is
    // what the selective passes used.
    for (int s = 0; s < stagenodes::kLevels; ++s) counted += stagenodes::Get(s);
    EXPECT_GT(stagenodes::Get(100), 0) << "the final pass";
    EXPECT_GT(counted - stagenodes::Get(100), 0) << "the selective passes";
    // The counters cover the nodes of root moves, while nodeCount is the engine's own total. The
    // sum may be smaller but never larger, so a node counted twice under two levels could show up
    // here.
    EXPECT_LE(counted, engine.nodeCount);
    stagenodes::Reset();
    EXPECT_EQ(0, stagenodes::Get(100));
}

} // namespace
