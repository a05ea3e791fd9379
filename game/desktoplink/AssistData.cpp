/*
 * Packs analysis results into the records handed to the desktop link, either all candidates of a
 * position or a single move. The full form joins the search record and the database statistics by
 * candidate index, so both must list the moves in the same order. Nothing is kept between calls.
 */
#include "game/desktoplink/AssistData.h"

#include <algorithm>

#include "shared/engine/SearchRecords.h"

namespace desktoplink {

// Only the two endgame kinds are translated; any other byte goes out with its value unchanged.
int32_t SyncSearchKind(uint8_t candidateKind) {
    if (candidateKind == kCandidateWinLossDraw) return SEARCHKIND_WLD;
    if (candidateKind == kCandidateExact) return SEARCHKIND_EXACT;
    return candidateKind;
}

SyncAnalysis BuildSyncAnalysis(const MoveAnalysis& record, const CandidateStats& stats, int32_t moveIndex,
                               int32_t refreshOnly, std::u16string_view openingName,
                               const OpeningCounter& countOpenings) {
    SyncAnalysis out;
    out.moveIndex = moveIndex;
    out.side = record.side;
    out.refreshOnly = refreshOnly;
    const int count = std::min<int>(record.candidateCount, kMaxSyncCandidates);
    // The first candidate's kind stands for the whole hand-over; without candidates its flag is
    // not read.
    out.searchKind = count > 0 ? SyncSearchKind(record.flags[0]) : 0;
    out.source = u"(" + std::u16string(openingName) + u")";
    out.candidates.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SyncCandidateInfo& c = out.candidates[static_cast<size_t>(i)];
        c.square = record.squares[i];
        c.value = record.values[i];
        c.bookValue = record.values16[i];
        c.hasBook = record.values16[i] > kNoBookValue ? 1 : 0;
        c.openings = countOpenings ? countOpenings(record.cells, record.side, c.square) : 0;
        const int32_t played = stats.gamesPlayed[i];
        if (played != 0) {
            c.hasRatio = 1;
            c.hasWinRate = 1;
            // A database that matched no game cannot have played the move; guard the
            // division all the same.
            c.ratio = stats.matchedGames != 0 ? static_cast<int32_t>(int64_t(played) * 100 / stats.matchedGames) : 0;
            // Both percentages drop the fraction, and the 64-bit product keeps large counts from
            // overflowing. With 200 matched games, 50 played and 30 won, ratio is 25 and winRate
            // 60.
            c.winRate = static_cast<int32_t>(int64_t(stats.wins[i]) * 100 / played);
        }
    }
    return out;
}

SyncAnalysis BuildSyncMove(int32_t square, int32_t value, int32_t searchKind, int32_t side,
                           std::u16string_view openingName) {
    SyncAnalysis out;
    out.moveIndex = -1;
    out.side = side;
    out.searchKind = searchKind;
    out.source = std::u16string(openingName);
    SyncCandidateInfo c;
    c.square = square;
    c.value = value;
    // Set by hand because the field's default of 0 is not the marker for a missing book value.
    c.bookValue = kNoBookValue;
    out.candidates.push_back(c);
    return out;
}

} // namespace desktoplink
