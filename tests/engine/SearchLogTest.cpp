// Score rounding, the text helpers, move-list text, square symmetries and the search
// statistics.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchLog.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

// Keeps only the low byte of each unit, so the result is right for ASCII text alone: U+0141 would
// come out as "A". It stops at the terminating zero and needs a non-null pointer.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

// The result is a multiple of 1000, halves go away from zero, and the limits are -32000 and 32000.
// So 32700, which would round to 33000, gives 32000.
TEST(ScoreRounding, RoundScoreToDiscs) {
    struct Row {
        const char* name;
        int32_t v, expected;
    } rows[] = {
        {"just below a half", 1499, 1000},
        {"half rounds up", 1500, 2000},
        {"negative half away", -1500, -2000},
        {"zero", 0, 0},
        {"above the top", 32700, 32000},
        {"below the bottom", -40000, -32000},
        {"negative just below half", -1499, -1000},
    };
    for (const Row& r : rows) EXPECT_EQ(CReversiEngine::RoundScoreToDiscs(r.v), r.expected) << r.name;
}

// A score at or outside the window is rounded as usual, then moved one step of 1000 further out if
// it lands on the previous value. With previous 1000, a fail low of 900 rounds to 1000 and so
// becomes 0. Inside the window no step is added: 2100 gives 2000 although that equals the previous
// value.
TEST(ScoreRounding, RoundScoreOutsideNeverRoundsBackOntoTheFailedValue) {
    struct Row {
        const char* name;
        int32_t previous, alpha, beta, v, expected;
    } rows[] = {
        {"fail low, new value", 2000, 1000, 3000, 800, 1000},
        {"fail low onto previous", 1000, 1000, 3000, 900, 0},
        {"fail high, new value", 2000, 1000, 3000, 3400, 3000},
        {"fail high onto previous", 3000, 1000, 3000, 3400, 4000},
        {"inside", 2000, 1000, 3000, 2100, 2000},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CReversiEngine::RoundScoreOutside(r.previous, r.alpha, r.beta, r.v), r.expected) << r.name;
}

// Two decimals are used below ten of a unit and one from ten on, judged before rounding. That is
// why 9999, which is 9.999 thousand, reads "10.00kn" and not "10.0kn", while 12345 reads "12.3kn".
TEST(SearchText, FormatNodeCount) {
    struct Row {
        double x;
        const char* expected;
    } rows[] = {
        {999, "999"},      {9999, "10.00kn"},  {12345, "12.3kn"},  {1234567, "1.23Mn"}, {12345678, "12.3Mn"},
        {2.5e9, "2.50Gn"}, {2.5e10, "25.0Gn"}, {2.5e12, "2.50Tn"}, {2.5e13, "25.0Tn"},
    };
    for (const auto& r : rows) EXPECT_EQ(Narrow(FormatNodeCount(r.x)), r.expected) << r.x;
}

TEST(SearchText, ScoresTimesAndRates) {
    // Signed numbers are padded on the right to a fixed width, three characters for counts and
    // five for values. "-12.2" fills its five, so it has no trailing space.
    EXPECT_EQ(Narrow(FormatDiscCount(5)), "+5 ");
    EXPECT_EQ(Narrow(FormatDiscCount(-5)), "-5 ");
    EXPECT_EQ(Narrow(FormatDiscValue(2.5)), "+2.5 ");
    // -12.25 is exact in binary and lies halfway between two results; the expected text takes the
    // even last digit, 12.2.
    EXPECT_EQ(Narrow(FormatDiscValue(-12.25)), "-12.2");
    EXPECT_EQ(Narrow(FormatElapsed(999)), "999msec");
    EXPECT_EQ(Narrow(FormatElapsed(1500)), "1.5sec");
    // Times are given in milliseconds, and minutes are still the unit at a full hour.
    EXPECT_EQ(Narrow(FormatElapsed(3600000)), "60.0min");
    EXPECT_EQ(Narrow(FormatNodeRate(999)), "999n/sec");
    EXPECT_EQ(Narrow(FormatNodeRate(123456)), "123kn/sec");
    EXPECT_EQ(Narrow(SquareName(0)), "A1");
    EXPECT_EQ(Narrow(SquareName(63)), "H8");
    // Squares are numbered row by row from A1, eight to a row: 37 is 4 * 8 + 5, so column F in row
    // 5.
    EXPECT_EQ(Narrow(SquareName(37)), "F5");
}

// The return value is the number of moves, or -1 for refused text. Characters that fit no move are
// skipped, so "zz" is a valid list of none, while empty text and a digit with no letter before it
// are refused.
TEST(MoveListText, ParseMoveList) {
    struct Row {
        const char* name;
        std::u16string text;
        int expected;
        std::vector<uint8_t> moves;
    } rows[] = {
        {"lower case", u"f5d6c3", 3, {37, 43, 18}},
        {"separators and a stray letter", u"F5 D6x", 2, {37, 43}},
        {"digit before letter", u"5f", -1, {}},
        {"empty", u"", -1, {}},
        {"only noise", u"zz", 0, {}},
    };
    for (const Row& r : rows) {
        uint8_t out[64];
        // The fill is neither a square nor 255, so an end mark found later must have been written
        // by the parser.
        std::memset(out, 0xEE, sizeof(out));
        ASSERT_EQ(ParseMoveList(r.text, out), r.expected) << r.name;
        // After a refusal the expected count is -1 and can't serve as an index, and nothing is
        // required of the buffer.
        if (r.expected < 0) continue;
        for (int i = 0; i < r.expected; ++i) EXPECT_EQ(out[i], r.moves[static_cast<size_t>(i)]) << r.name;
        EXPECT_EQ(out[r.expected], 255) << r.name;
    }
    std::u16string sixtyOne;
    // Sixty moves are the most a game can have, as four of the 64 squares are filled at the start.
    // Repeating A1 shows that the parser checks neither legality nor duplicates.
    for (int i = 0; i < 61; ++i) sixtyOne += u"a1";
    uint8_t out[64];
    EXPECT_EQ(ParseMoveList(sixtyOne, out), -1);
    std::u16string sixty = sixtyOne.substr(2);
    EXPECT_EQ(ParseMoveList(sixty, out), 60);
    EXPECT_EQ(out[60], 255);
}

TEST(MoveListText, FormatMoveListIgnoresColourAndRefusesBit6) {
    std::u16string text;
    const uint8_t moves[] = {37 | 0x80, 43, 18 | 0x80, 255};
    EXPECT_EQ(FormatMoveList(moves, text), 1);
    EXPECT_EQ(text, u"F5D6C3");
    const uint8_t bad[] = {37, 64, 18, 255};
    // A byte of 64 has bit 6 set and ends the conversion with 0. The text keeps the moves before
    // it, and what the earlier call left there is replaced, not extended.
    EXPECT_EQ(FormatMoveList(bad, text), 0);
    EXPECT_EQ(text, u"F5");
}

TEST(MoveListText, ColourMoveListMarksBlackAndStopsAtIllegal) {
    enginetest::EnsureTables();
    uint8_t out[64];
    const uint8_t game[] = {37, 43, 18, 255}; // F5 D6 C3
    // Bit 7 marks a move by black, so with black to start, the first and third moves gain 0x80 and
    // the second stays plain.
    ASSERT_TRUE(ColourMoveList(nullptr, COLOR_BLACK, game, out));
    EXPECT_EQ(out[0], 37 | 0x80);
    EXPECT_EQ(out[1], 43);
    EXPECT_EQ(out[2], 18 | 0x80);
    EXPECT_EQ(out[3], 255);
    const uint8_t illegal[] = {37, 0, 255}; // A1 is not a move after F5
    // On an illegal move the legal moves before it remain, coloured and ended by 255, so the
    // output is a valid list even after false.
    EXPECT_FALSE(ColourMoveList(nullptr, COLOR_BLACK, illegal, out));
    EXPECT_EQ(out[0], 37 | 0x80);
    EXPECT_EQ(out[1], 255);
}

TEST(SearchHelpers, DiscDifferenceAndPercent) {
    // The empty squares go to the winner: 40 against 20 leaves 4 empty, so 40 + 4 - 20 = 24. A
    // draw stays 0.
    EXPECT_EQ(DiscDifference(40, 20), 24);
    EXPECT_EQ(DiscDifference(20, 40), -24);
    EXPECT_EQ(DiscDifference(32, 32), 0);
    EXPECT_EQ(PercentOfRange(10, 0, 5), 50);
    // A range whose ends are equal counts as finished, which also avoids a division by zero.
    EXPECT_EQ(PercentOfRange(7, 7, 1), 100);
    EXPECT_EQ(PercentOfRange(10, 0, 10), 100);
}

TEST(SquareSymmetry, FirstMoveOrientations) {
    // D3, C4, F5 and E6 are the four legal opening moves from the usual start position.
    const int firsts[] = {19, 26, 37, 44};
    EXPECT_EQ(MapSquareBetweenFirstMoves(19, 37, 19), 37);
    EXPECT_EQ(MapSquareBetweenFirstMoves(44, 26, 44), 26);
    for (int from : firsts)
        for (int to : firsts) {
            EXPECT_EQ(MapSquareBetweenFirstMoves(from, to, from), to) << from << "->" << to;
            // Mapping there and back must restore each of the 64 squares, so no two squares may
            // share an image.
            for (int s = 0; s < 64; ++s)
                EXPECT_EQ(MapSquareBetweenFirstMoves(to, from, MapSquareBetweenFirstMoves(from, to, s)), s);
        }
    // Square 0 is not one of the four first moves, so the square is handed back unchanged.
    EXPECT_EQ(MapSquareBetweenFirstMoves(0, 37, 12), 12);
    // These identities would hold for a turn in either direction; the A1 check after the loop is
    // what fixes it as clockwise.
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(RotateSquare(RotateSquare(RotateSquare(RotateSquare(s)))), s);
        EXPECT_EQ(MirrorSquareLeftRight(MirrorSquareLeftRight(s)), s);
        EXPECT_EQ(MirrorSquareUpDown(MirrorSquareUpDown(s)), s);
    }
    EXPECT_EQ(RotateSquare(0), 7); // A1 goes to H1 on a clockwise turn
}

TEST(SearchStatistics, RowsAccumulateUnderConcurrentSearches) {
    // The statistics are shared by the whole process, so earlier tests could leave counts behind;
    // the reset at the end does the same for later ones.
    ResetSearchStatistics();
    BeginProfileSearch(1);
    BeginProfileSearch(1);
    EXPECT_EQ(GetRunningSearchCount(), 2);
    EXPECT_EQ(GetProfileRunningCount(1), 2);
    SearchCounters counters;
    counters.probes = 3;
    counters.firstMoveCuts = 2;
    // The same counters are added at each end: 3 probes twice make 6 in slot 0, and 2 cuts twice
    // make 4 in slot 11.
    EndProfileSearch(1, 100, &counters);
    EndProfileSearch(1, 50, &counters);
    EXPECT_EQ(GetRunningSearchCount(), 0);
    EXPECT_EQ(GetProfileRunningCount(1), 0);
    const ProfileStatRow row = GetProfileStatRow(1);
    EXPECT_EQ(row.nodes, 150);
    EXPECT_EQ(row.counters[0], 6);
    EXPECT_EQ(row.counters[11], 4);
    EXPECT_EQ(GetProfileStatRow(0).nodes, 0);
    EXPECT_EQ(GetProfileStatRow(7).nodes, 0); // unknown profile: no row, no fault
    ResetSearchStatistics();
    EXPECT_EQ(GetProfileStatRow(1).nodes, 0);
}

// Searches that begin and end on several threads at once: each end adds the time
// since the last accounting. A tick read before taking the lock can be older than
// the one another thread just stored, and the unsigned difference then adds a whole
// wrap of the tick counter (about 4.3e9 ms) to the row.
TEST(SearchStatistics, BusyTimeOfConcurrentSearchesNeverWrapsAround) {
    ResetSearchStatistics();
    constexpr int kThreads = 4, kSearches = 200000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kSearches; ++i) {
                BeginProfileSearch(2);
                EndProfileSearch(2, 1);
            }
        });
    // All threads must be done before the row is read, or searches still running would be missing
    // from the sum.
    for (std::thread& t : threads) t.join();
    const ProfileStatRow row = GetProfileStatRow(2);
    // Each search adds one node, so 4 * 200000 = 800000 is expected exactly; a lost update between
    // threads would show here.
    EXPECT_EQ(row.nodes, double{kThreads} * kSearches);
    // Far less than one wrap, whatever the machine's speed: the loops above take
    // seconds at most, a wrap is 49.7 days.
    EXPECT_LT(row.busyMs, 2147483648.0);
    ResetSearchStatistics();
}

} // namespace
