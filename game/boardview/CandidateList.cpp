/*
 * Turns analysis records into the cell texts, sort keys and row images of a list. Statistic
 * computes the number behind a cell, StatisticText formats it, and CandidateKey reuses that number
 * for sorting. ValidCandidate and HasPlayed guard the indexes before a candidate's entries are
 * read. Game counts sit in the slot's stats and are filled on demand through the
 * ICandidateStatistics passed in, so those functions take the slot by non-const reference.
 */
#include "game/boardview/CandidateList.h"

#include <bit>
#include <cstdio>

#include "shared/engine/ReversiBoard.h"

namespace candlist {

namespace {

// Indexed by field: entry 0 heads the square column and entries 1 to 7 follow the StatType values,
// so both orders must change together.
constexpr const char16_t* kCandidateHeadings[] = {u"候補", u"評価", u"Book", u"定石",
                                                  u"比率", u"勝率", u"石差", u"手差"};
constexpr const char16_t* kHistoryHeadings[] = {u"履歴", u"着手 ", u"得点 "};
constexpr const char16_t* kNoData = u"----";

std::u16string Ascii(const char* s) {
    std::u16string out;
    for (; *s; ++s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
    return out;
}

template <class... Args>
std::u16string Format(const char* format, Args... args) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return Ascii(buffer);
}

// A count above kMaxCandidates disqualifies the whole record, not just the excess rows.
bool ValidCandidate(const MoveAnalysis& a, int32_t i) {
    return i >= 0 && i < a.candidateCount && a.candidateCount <= kMaxCandidates;
}

bool HasPlayed(const MoveAnalysis& a) {
    return a.candidateCount > 0 && a.candidateCount <= kMaxCandidates && a.played < a.candidateCount;
}

// Discs or legal moves of the side to move minus the opponent's after the
// candidate is played.
int32_t AfterMoveDifference(const MoveAnalysis& a, int32_t i, bool mobility) {
    const uint8_t square = a.squares[i];
    // An off-board square or an unknown side gives 0, which looks the same as an even result.
    if (square > 63 || (a.side != COLOR_BLACK && a.side != COLOR_WHITE)) return 0;
    CReversiBoard board;
    board.SetCells(a.cells);
    board.PlayMove(square, a.side);
    int32_t black, white;
    if (mobility) {
        // The list is scratch space; the returned counts are what matters.
        uint8_t moves[64];
        black = board.GetMoveListFor(moves, COLOR_BLACK);
        white = board.GetMoveListFor(moves, COLOR_WHITE);
    } else {
        black = std::popcount(board.Black());
        white = std::popcount(board.White());
    }
    return a.side == COLOR_BLACK ? black - white : white - black;
}

} // namespace

std::u16string CandidateHeading(int32_t field) {
    return field >= 0 && field <= kStatTypes ? kCandidateHeadings[field] : u"";
}

std::u16string HistoryHeading(int32_t column) { return column >= 0 && column < 3 ? kHistoryHeadings[column] : u""; }

std::u16string SquareText(uint8_t square) {
    if (square > 63) return {};
    // The low three bits are the file and the next three the rank: 19 gives 3 and 2, so "D3".
    return {static_cast<char16_t>(u'A' + (square & 7)), static_cast<char16_t>(u'1' + (square >> 3))};
}

std::u16string ValueText(int32_t value, uint8_t kind) {
    // A move the search left without a value (cut, or still in the running when it
    // ended) carries a mark, not a value.
    if (value == kNoMoveValue || value == kInRunning) return kNoData;
    if (kind == kCandidateWinLossDraw) return value > 0 ? u"Win " : value == 0 ? u"Draw" : u"Loss";
    // 500 units make one shown point: 1250 reads "2.5" below, while an exact 3000 reads "6" here.
    if (kind == kCandidateExact) return Format("%.0f", value * 0.002);
    return Format("%.1f", value * 0.002);
}

std::u16string BookText(int32_t value) { return value > kNoBookValue ? Format("%.1f", value * 0.002) : kNoData; }

std::u16string PercentText(double percent) {
    if (percent == 100.0) return Format("%.0f", percent);
    std::u16string text = Format("%.1f", percent);
    // Just under 100 rounds up to "100.0", which would read as a certainty.
    return text.size() == 5 ? u"99.9" : text;
}

double Statistic(InfoSlot& slot, int32_t type, int32_t i, ICandidateStatistics* stats) {
    MoveAnalysis& a = slot.analysis;
    if (!ValidCandidate(a, i)) return 0;
    switch (type) {
    case kStatValue: return a.values[i];
    case kStatBook: return a.values16[i];
    case kStatOpenings:
        return stats && a.squares[i] <= 63 ? stats->CountMatchingOpenings(a.cells, a.side, a.squares[i]) : 0;
    case kStatRatio:
    case kStatWinRate: {
        // This must come before slot.stats is read. Sorting calls it once per key, which relies on
        // finished slots being skipped by statsDone.
        if (stats) stats->AnalyzeCandidates(slot);
        const CandidateStats& s = slot.stats;
        // -1 means no games and sorts below a real 0%. With 30 of 120 matched games the ratio is
        // 25.
        if (type == kStatRatio) return s.matchedGames == 0 ? -1.0 : s.gamesPlayed[i] * 100.0 / s.matchedGames;
        const int32_t total = s.wins[i] + s.draws[i] + s.losses[i];
        return total == 0 ? -1.0 : s.wins[i] * 100.0 / total;
    }
    case kStatDiscs: return AfterMoveDifference(a, i, false);
    case kStatMobility: return AfterMoveDifference(a, i, true);
    default: return 0;
    }
}

std::u16string StatisticText(InfoSlot& slot, int32_t type, int32_t i, ICandidateStatistics* stats) {
    MoveAnalysis& a = slot.analysis;
    if (!ValidCandidate(a, i)) return {};
    switch (type) {
    case kStatValue: return ValueText(a.values[i], a.flags[i]);
    case kStatBook: return BookText(a.values16[i]);
    case kStatOpenings:
    case kStatDiscs:
    case kStatMobility: return Format("%d", static_cast<int>(Statistic(slot, type, i, stats)));
    case kStatRatio: {
        // Statistic runs first because it may fill the counts tested on the next line. A candidate
        // without games shows dashes although its sort key can be 0.
        const double value = Statistic(slot, type, i, stats);
        if (slot.stats.matchedGames == 0 || slot.stats.gamesPlayed[i] == 0) return kNoData;
        return PercentText(value);
    }
    case kStatWinRate: {
        const double value = Statistic(slot, type, i, stats);
        if (slot.stats.gamesPlayed[i] == 0 || value < 0) return kNoData;
        return PercentText(value);
    }
    default: return {};
    }
}

std::optional<int32_t> HistoryScore(const MoveAnalysis& a) {
    if (!HasPlayed(a)) return std::nullopt;
    int32_t max = -50000, min = 50000;
    for (int32_t i = 0; i < a.candidateCount; ++i) {
        const int32_t v = a.Value(i);
        if (v > max) max = v;
        if (v < min) min = v;
    }
    // Equal values, a single candidate included, score 100; this also keeps the division below
    // from dividing by zero.
    if (max == min) return 100;
    const double v = a.Value(a.played);
    // Since v is a double the division keeps its fraction, and the cast then truncates. With max
    // 1000, min -1000 and v 500, the loss is 500 / 2000, so the score is 75.
    return static_cast<int32_t>((1.0 - (max - v) / (max - min)) * 100.0);
}

std::u16string HistoryScoreText(const MoveAnalysis& a) {
    const std::optional<int32_t> score = HistoryScore(a);
    return score ? Format("%d", *score) : std::u16string();
}

std::u16string PlayedSquareText(const MoveAnalysis& a) {
    return HasPlayed(a) ? SquareText(a.squares[a.played]) : std::u16string();
}

int32_t ShownMode(int32_t requested, const MoveAnalysis& shown) {
    return shown.candidateCount > 0 ? requested : kHistory;
}

void ColumnTypes(int32_t settings, int32_t& column1, int32_t& column2) {
    // 0x0602 gives type 6 for column 1 and type 2 for column 2. Bytes outside 1 to 7 fall back to
    // the defaults below.
    column1 = (settings >> 8) & 0xFF;
    column2 = settings & 0xFF;
    if (column1 < 1 || column1 > kStatTypes) column1 = kStatValue;
    if (column2 < 1 || column2 > kStatTypes) column2 = kStatBook;
}

int32_t WithColumnType(int32_t settings, int32_t column, int32_t type) {
    const int shift = column == 1 ? 8 : 0;
    // Only the chosen byte changes: 0x0102 with type 5 for column 1 becomes 0x0502. Any column
    // other than 1 writes byte 0.
    return static_cast<int32_t>((static_cast<uint32_t>(settings) & ~(0xFFu << shift)) |
                                (static_cast<uint32_t>(type & 0xFF) << shift));
}

int32_t StepType(int32_t type, bool backwards) {
    if (backwards) return type <= 1 ? kStatTypes : type - 1;
    return type >= kStatTypes ? 1 : type + 1;
}

// A8 is square 56 and gives 7, B1 is square 1 and gives 8.
int32_t SquareSortKey(uint8_t square) { return (square & 7) * 8 + ((square >> 3) & 7); }

double CandidateKey(InfoSlot& slot, int32_t column, int32_t type1, int32_t type2, int32_t i,
                    ICandidateStatistics* stats) {
    if (!ValidCandidate(slot.analysis, i)) return 0;
    if (column == 0) return SquareSortKey(slot.analysis.squares[i]);
    return Statistic(slot, column == 1 ? type1 : type2, i, stats);
}

double HistoryKey(const InfoSlot* infoSlots, int32_t column, int32_t j) {
    if (j < 0 || j >= kInfoSlots) return 0;
    const MoveAnalysis& a = infoSlots[j].analysis;
    switch (column) {
    case 0: return j;
    // -1 puts slots without a played move below A1, whose key is 0; the score column uses -1
    // likewise, below a score of 0.
    case 1: return HasPlayed(a) ? SquareSortKey(a.squares[a.played]) : -1;
    default: return HistoryScore(a).value_or(-1);
    }
}

int32_t CompareKeys(double a, double b, bool descending) {
    const int32_t r = a < b ? -1 : a > b ? 1 : 0;
    // Negating the result leaves ties at 0 in both directions.
    return descending ? -r : r;
}

int32_t CandidateImage(const MoveAnalysis& a, int32_t i, bool colourByValue) {
    if (colourByValue && ValidCandidate(a, i)) {
        // The limits are strict and correspond to -32.0 and -16.0 as ValueText shows them: exactly
        // -16000 gives image 1, exactly -8000 gives 0.
        if (a.values[i] < -16000) return 2;
        if (a.values[i] < -8000) return 1;
        return 0;
    }
    return SideImage(a.side);
}

int32_t SideImage(uint8_t side) { return side == COLOR_BLACK ? 3 : 4; }

} // namespace candlist
