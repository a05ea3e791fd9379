// The list's texts and sort keys follow fixed rules; these tables pin them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/boardview/CandidateList.h"
#include "tests/boardview/PanelTestSupport.h"

using namespace candlist;
using paneltest::Candidate;
using paneltest::MakeAnalysis;

namespace {

// A statistics source with results chosen by the test. AnalyzeCandidates copies fill into the slot
// and counts the copies, so a test can see whether a slot is computed more than once.
// CountMatchingOpenings answers with the square it was given, so the text in the openings column
// reveals which square was passed.
struct FakeStats : ICandidateStatistics {
    int analyses = 0;
    CandidateStats fill{};
    void AnalyzeCandidates(InfoSlot& slot) override {
        if (slot.stats.statsDone) return;
        ++analyses;
        slot.stats = fill;
        // Set after the copy, because fill carries a zero statsDone that the assignment puts into
        // the slot. Without this line the early return above would not catch the next call.
        slot.stats.statsDone = 1;
    }
    int32_t CountMatchingOpenings(const BoardCells&, int32_t, int32_t square) override { return square; }
};

// A value holds 500 units per disc: 12500 is 25 discs, and 1234 / 500 = 2.468 shows as 2.5. The
// kind picks the form: a word for win, loss or draw, a whole number for an exact result, one
// decimal for the other kinds used here. The two marker values give dashes whichever of these
// number forms applies.
TEST(CandidateListText, ValuesByKindOfSearch) {
    struct Row {
        const char* name;
        int32_t value;
        uint8_t kind;
        std::u16string text;
    } rows[] = {
        {"win loss draw zero", 0, kCandidateWinLossDraw, u"Draw"},
        {"win loss draw win", 500, kCandidateWinLossDraw, u"Win "},
        {"win loss draw loss", -2, kCandidateWinLossDraw, u"Loss"},
        {"exact whole discs", 12500, kCandidateExact, u"25"},
        {"exact negative", -3000, kCandidateExact, u"-6"},
        {"lookahead one decimal", 1234, 12, u"2.5"},
        {"lookahead negative", -250, 8, u"-0.5"},
        {"opening answer like lookahead", 1000, 101, u"2.0"},
        {"move cut without a value", kNoMoveValue, 12, u"----"},
        {"move still in the running", kInRunning, kCandidateExact, u"----"},
        {"win or loss by 64", -32000, 8, u"-64.0"},
    };
    for (const Row& r : rows) EXPECT_EQ(ValueText(r.value, r.kind), r.text) << r.name;
}

// Book values use the same 500 units per disc, so -32499 / 500 = -64.998 rounds to -65.0.
// Percentages have one decimal, except exactly 100. A value just below it is held at 99.9, since
// plain rounding of 99.96 would read as a full hundred.
TEST(CandidateListText, BookAndPercent) {
    EXPECT_EQ(BookText(kNoBookValue), u"----");
    EXPECT_EQ(BookText(-32499), u"-65.0");
    EXPECT_EQ(BookText(750), u"1.5");
    struct Row {
        const char* name;
        double percent;
        std::u16string text;
    } rows[] = {
        {"exactly all", 100.0, u"100"}, {"just below all rounds to 99.9", 99.96, u"99.9"},
        {"one decimal", 99.9, u"99.9"}, {"small", 0.04, u"0.0"},
        {"half", 50.0, u"50.0"},
    };
    for (const Row& r : rows) EXPECT_EQ(PercentText(r.percent), r.text) << r.name;
}

// A square is row * 8 + column, with the column giving the letter: 37 = 4 * 8 + 5 is F5. Valid
// squares run from 0 to 63, so 64 is the first that must give an empty text.
TEST(CandidateListText, SquaresAndHeadings) {
    EXPECT_EQ(SquareText(0), u"A1");
    EXPECT_EQ(SquareText(63), u"H8");
    EXPECT_EQ(SquareText(37), u"F5");
    EXPECT_EQ(SquareText(64), u"") << "outside the board gives no text";
    EXPECT_EQ(CandidateHeading(0), u"候補");
    EXPECT_EQ(CandidateHeading(7), u"手差");
    EXPECT_EQ(HistoryHeading(2), u"得点 ");
}

TEST(CandidateListStats, DatabaseColumns) {
    InfoSlot slot;
    slot.analysis = MakeAnalysis({{19, 0}, {26, 0}, {37, 0}, {44, 0}});
    FakeStats stats;
    // The index into these arrays is the candidate's place in the list, not its square: entry 0
    // belongs to square 19. The ratio is gamesPlayed / matchedGames, and the win rate is wins /
    // gamesPlayed.
    stats.fill.matchedGames = 1000;
    stats.fill.gamesPlayed[0] = 999;
    stats.fill.gamesPlayed[1] = 1;
    stats.fill.gamesPlayed[2] = 0;
    stats.fill.gamesPlayed[3] = 0;
    stats.fill.wins[0] = 333;
    // Draws do not add to the win rate: 333 / 999 shows as 33.3, whereas counting a draw as half a
    // win would give 50.0.
    stats.fill.draws[0] = 333;
    stats.fill.losses[0] = 333;
    stats.fill.wins[1] = 1;
    struct Row {
        const char* name;
        int32_t type, i;
        std::u16string text;
    } rows[] = {
        {"ratio of 999 in 1000", kStatRatio, 0, u"99.9"},
        {"ratio of 1 in 1000", kStatRatio, 1, u"0.1"},
        {"ratio of a candidate never played", kStatRatio, 2, u"----"},
        {"win rate a third", kStatWinRate, 0, u"33.3"},
        {"win rate all", kStatWinRate, 1, u"100"},
        {"win rate never played", kStatWinRate, 3, u"----"},
        {"openings from the table", kStatOpenings, 2, u"37"},
    };
    for (const Row& r : rows) EXPECT_EQ(StatisticText(slot, r.type, r.i, &stats), r.text) << r.name;
    EXPECT_EQ(stats.analyses, 1) << "the statistics of a slot are computed once";

    // With a zero fill there are no matched games to divide by. Statistic then answers -1.0, which
    // cannot be mistaken for a true rate of 0, and the text is dashes. A row past the two
    // candidates gives an empty text instead.
    InfoSlot empty;
    empty.analysis = MakeAnalysis({{19, 0}, {26, 0}});
    FakeStats none;
    EXPECT_EQ(StatisticText(empty, kStatRatio, 0, &none), u"----");
    EXPECT_EQ(StatisticText(empty, kStatWinRate, 1, &none), u"----");
    EXPECT_EQ(Statistic(empty, kStatRatio, 0, &none), -1.0);
    EXPECT_EQ(StatisticText(empty, kStatRatio, 5, &none), u"") << "a row outside the list reads nothing";
}

// These columns are worked out by playing the candidate on the slot's board, so they need the
// tables and no statistics source; hence the null pointer.
TEST(CandidateListStats, DiscAndMobilityDifferences) {
    paneltest::EnsureTables();
    InfoSlot slot;
    // Black on D3 from the start: black 4, white 1.
    slot.analysis = MakeAnalysis({{19, 0}});
    EXPECT_EQ(StatisticText(slot, kStatDiscs, 0, nullptr), u"3");
    slot.analysis.side = COLOR_WHITE;
    slot.analysis.squares[0] = 0; // white on A1 is not legal: nothing changes
    EXPECT_EQ(StatisticText(slot, kStatDiscs, 0, nullptr), u"0");
    // Rebuilt because the checks above changed the side and the square in place.
    slot.analysis = MakeAnalysis({{19, 0}});
    // After D3 black has 3 moves and white 3 moves.
    EXPECT_EQ(Statistic(slot, kStatMobility, 0, nullptr), 0.0);
    slot.analysis.squares[0] = 200;
    EXPECT_EQ(Statistic(slot, kStatDiscs, 0, nullptr), 0.0) << "a square outside the board is not played";
}

// The score places the played move's value between the worst and the best candidate: (1000 + 2000)
// / (3000 + 2000) = 60 percent, where rank alone would give 50. A single candidate has no spread
// to divide by and scores 100. In the book row C4 counts as 5000, not 1000, which makes D3 at 3000
// the worst.
TEST(CandidateListHistory, ScoresOfThePlayedMove) {
    struct Row {
        const char* name;
        MoveAnalysis a;
        std::u16string score;
        std::u16string square;
    } rows[] = {
        {"second of three", MakeAnalysis({{19, 3000}, {26, 1000}, {37, -2000}}, 1, 1), u"60", u"C4"},
        {"best", MakeAnalysis({{19, 3000}, {26, 1000}}, 1, 0), u"100", u"D3"},
        {"worst", MakeAnalysis({{19, 3000}, {26, 1000}}, 1, 1), u"0", u"C4"},
        {"single candidate", MakeAnalysis({{44, -500}}, 1, 0), u"100", u"E6"},
        {"book value counts", MakeAnalysis({{19, 3000}, {26, 1000, 10, 5000}}, 1, 0), u"0", u"D3"},
        {"no played candidate", MakeAnalysis({{19, 3000}, {26, 1000}}, 1, kNoPlayedCandidate), u"", u""},
        {"played index past the list", MakeAnalysis({{19, 3000}}, 1, 7), u"", u""},
        {"no candidates", MakeAnalysis({}, 1, 0), u"", u""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(HistoryScoreText(r.a), r.score) << r.name;
        EXPECT_EQ(PlayedSquareText(r.a), r.square) << r.name;
    }
}

// The square key orders by column first and by row within it, unlike the board index, which runs
// along the rows.
TEST(CandidateListSort, KeysAndOrder) {
    EXPECT_LT(SquareSortKey(0), SquareSortKey(8)) << "A1 before A2";
    EXPECT_LT(SquareSortKey(56), SquareSortKey(1)) << "A8 before B1";
    EXPECT_EQ(CompareKeys(1, 2, false), -1);
    EXPECT_EQ(CompareKeys(1, 2, true), 1);
    EXPECT_EQ(CompareKeys(2, 2, true), 0);

    InfoSlot slot;
    slot.analysis = MakeAnalysis({{19, 1000}, {26, 3000}, {37, -500}});
    std::vector<int> rows = {0, 1, 2};
    // Descending order comes from CompareKeys turning its sign, not from swapping a and b. Equal
    // keys still compare as 0, so the predicate stays a strict ordering as std::stable_sort
    // requires.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return CompareKeys(CandidateKey(slot, 1, kStatValue, kStatBook, a, nullptr),
                           CandidateKey(slot, 1, kStatValue, kStatBook, b, nullptr), true) < 0;
    });
    EXPECT_EQ(rows, (std::vector<int>{1, 0, 2})) << "by value, descending";
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return CompareKeys(CandidateKey(slot, 0, 1, 2, a, nullptr), CandidateKey(slot, 0, 1, 2, b, nullptr), false) < 0;
    });
    EXPECT_EQ(rows, (std::vector<int>{1, 0, 2})) << "C4 (col 2), D3 (col 3), F5 (col 5)";

    InfoSlot history[kInfoSlots];
    history[0].analysis = MakeAnalysis({{19, 3000}, {26, 1000}}, 1, 1);
    history[1].analysis = MakeAnalysis({{19, 3000}}, 2, kNoPlayedCandidate);
    // The arguments are the column, then the slot. Column 0 sorts by slot number, column 1 by the
    // played square and column 2 by score. Slot 0 played its worst candidate and so has a real
    // score of 0, which must stay above the -1 of a slot without a played move.
    EXPECT_EQ(HistoryKey(history, 0, 1), 1);
    EXPECT_EQ(HistoryKey(history, 1, 0), SquareSortKey(26));
    EXPECT_EQ(HistoryKey(history, 2, 0), 0);
    EXPECT_EQ(HistoryKey(history, 2, 1), -1) << "a slot without a played move sorts below every score";
}

// Both column types share one setting: the first in the high byte, the second in the low byte, so
// 0x0504 means 5 and 4. A setting of 0 selects the defaults. WithColumnType replaces one byte and
// keeps the other, and StepType walks 1 to 7 as a ring.
TEST(CandidateListColumns, TypesStepAndSettings) {
    int32_t c1, c2;
    ColumnTypes(0, c1, c2);
    EXPECT_EQ(c1, kStatValue);
    EXPECT_EQ(c2, kStatBook);
    ColumnTypes(0x0504, c1, c2);
    EXPECT_EQ(c1, 5);
    EXPECT_EQ(c2, 4);
    EXPECT_EQ(WithColumnType(0x0504, 1, 7), 0x0704);
    EXPECT_EQ(WithColumnType(0x0504, 2, 1), 0x0501);
    EXPECT_EQ(StepType(1, true), 7) << "backwards from the first wraps to 手差";
    EXPECT_EQ(StepType(7, false), 1);
    EXPECT_EQ(StepType(3, false), 4);
    // Candidates are requested both times; an empty analysis has none to list, so the history is
    // shown.
    EXPECT_EQ(ShownMode(kCandidates, MakeAnalysis({})), kHistory);
    EXPECT_EQ(ShownMode(kCandidates, MakeAnalysis({{19, 0}})), kCandidates);
}

// By value, -8000 still has image 0 while -8001 has image 1, and -16001 has image 2. With the last
// argument false the value is ignored and the side to move decides.
TEST(CandidateListImages, ByValueOrSide) {
    MoveAnalysis a = MakeAnalysis({{19, -16001}, {26, -8001}, {37, -8000}}, COLOR_WHITE);
    EXPECT_EQ(CandidateImage(a, 0, true), 2);
    EXPECT_EQ(CandidateImage(a, 1, true), 1);
    EXPECT_EQ(CandidateImage(a, 2, true), 0);
    EXPECT_EQ(CandidateImage(a, 0, false), 4);
    a.side = COLOR_BLACK;
    EXPECT_EQ(CandidateImage(a, 0, false), 3);
}

} // namespace
