#include "game/desktoplink/AssistData.h"

#include <gtest/gtest.h>

#include <vector>

#include "shared/engine/SearchRecords.h"

using namespace desktoplink;

namespace {

// A position after f5 with four candidates for white: values from a 10-move
// lookahead, book values for two of them, and database statistics over 40 matched
// games of which the third candidate was never played.
struct Fixture {
    MoveAnalysis record{};
    CandidateStats stats{};

    Fixture() {
        record.cells[27] = record.cells[28] = record.cells[29] = record.cells[35] = COLOR_BLACK;
        record.cells[36] = COLOR_WHITE;
        record.side = COLOR_WHITE;
        record.candidateCount = 4;
        record.played = kNoPlayedCandidate;
        const uint8_t squares[] = {43, 45, 29 + 8, 19};
        const int32_t values[] = {1200, -300, 0, -2600};
        const int16_t book[] = {1000, static_cast<int16_t>(kNoBookValue), -32499, static_cast<int16_t>(kNoBookValue)};
        for (int i = 0; i < 4; ++i) {
            record.squares[i] = squares[i];
            record.values[i] = values[i];
            record.values16[i] = book[i];
            record.flags[i] = 10;
        }
        stats.statsDone = 1;
        stats.matchedGames = 40;
        const int32_t played[] = {30, 7, 0, 3};
        const int32_t wins[] = {16, 7, 0, 1};
        for (int i = 0; i < 4; ++i) {
            stats.gamesPlayed[i] = played[i];
            stats.wins[i] = wins[i];
        }
    }
};

TEST(AssistDataTest, CandidatesOfAnAnalysedPosition) {
    Fixture f;
    std::vector<int> asked;
    const OpeningCounter count = [&](const BoardCells& cells, int32_t side, int32_t square) {
        EXPECT_EQ(cells, f.record.cells);
        EXPECT_EQ(side, COLOR_WHITE);
        asked.push_back(square);
        return square == 43 ? 12 : 0;
    };
    const SyncAnalysis a = BuildSyncAnalysis(f.record, f.stats, 1, 1, u"兎", count);
    EXPECT_EQ(a.moveIndex, 1);
    EXPECT_EQ(a.side, COLOR_WHITE);
    EXPECT_EQ(a.searchKind, 10);
    EXPECT_EQ(a.refreshOnly, 1);
    EXPECT_EQ(a.source, u"(兎)");
    EXPECT_EQ(asked, (std::vector<int>{43, 45, 37, 19}));
    const std::vector<SyncCandidateInfo> want = {
        // square, value, openings, hasBook, hasRatio, hasWinRate, bookValue, ratio, winRate
        {43, 1200, 12, 1, 1, 1, 1000, 75, 53},
        {45, -300, 0, 0, 1, 1, kNoBookValue, 17, 100},
        // Never played in the database: no ratio and no win rate, whatever else it has.
        {37, 0, 0, 1, 0, 0, -32499, 0, 0},
        {19, -2600, 0, 0, 1, 1, kNoBookValue, 7, 33},
    };
    EXPECT_EQ(a.candidates, want);
}

TEST(AssistDataTest, SearchKindsAndEdgeRecords) {
    struct Case {
        uint8_t kind;
        int32_t want;
    } cases[] = {{1, 1}, {60, 60}, {kCandidateWinLossDraw, SEARCHKIND_WLD}, {kCandidateExact, SEARCHKIND_EXACT}};
    for (const Case& c : cases) EXPECT_EQ(SyncSearchKind(c.kind), c.want) << int(c.kind);

    // A position without candidates sends none; no opening counter reads as zero.
    Fixture f;
    f.record.candidateCount = 0;
    SyncAnalysis empty = BuildSyncAnalysis(f.record, f.stats, 5, 0, u"", {});
    EXPECT_TRUE(empty.candidates.empty());
    EXPECT_EQ(empty.source, u"()");

    f.record.candidateCount = 4;
    f.record.flags[0] = kCandidateExact;
    const SyncAnalysis exact = BuildSyncAnalysis(f.record, f.stats, 5, 0, u"", {});
    EXPECT_EQ(exact.searchKind, SEARCHKIND_EXACT);
    ASSERT_EQ(exact.candidates.size(), 4u);
    EXPECT_EQ(exact.candidates[0].openings, 0);

    // Statistics that claim games for a move of a position the database never
    // matched give no division by zero.
    f.stats.matchedGames = 0;
    const SyncAnalysis odd = BuildSyncAnalysis(f.record, f.stats, 5, 0, u"", {});
    EXPECT_EQ(odd.candidates[0].hasRatio, 1);
    EXPECT_EQ(odd.candidates[0].ratio, 0);
}

TEST(AssistDataTest, TheEnginesMoveAlone) {
    const SyncAnalysis a = BuildSyncMove(19, 2300, SEARCHKIND_BOOK, COLOR_BLACK, u"虎");
    EXPECT_EQ(a.moveIndex, -1);
    EXPECT_EQ(a.side, COLOR_BLACK);
    EXPECT_EQ(a.searchKind, SEARCHKIND_BOOK);
    EXPECT_EQ(a.refreshOnly, 0);
    EXPECT_EQ(a.source, u"虎");
    ASSERT_EQ(a.candidates.size(), 1u);
    EXPECT_EQ(a.candidates[0].square, 19);
    EXPECT_EQ(a.candidates[0].value, 2300);
    EXPECT_EQ(a.candidates[0].hasBook, 0);
    EXPECT_EQ(a.candidates[0].hasRatio, 0);
}

} // namespace
