#pragma once
// The texts and sort keys of the panel's list: the candidates of the shown slot
// with two user-chosen statistics each, or the history of the moves played.
// Everything here reads records only, so the rules can be checked without a window.
#include <cstdint>
#include <optional>
#include <string>

#include "game/boardview/PanelRecords.h"

// What the list needs from the game database and the opening table; the game
// installs an implementation (the database lives above this library).
class ICandidateStatistics {
public:
    virtual ~ICandidateStatistics() = default;
    // Fills slot.stats unless its statsDone is already 1.
    virtual void AnalyzeCandidates(InfoSlot& slot) = 0;
    // Registered openings that pass through the position after square is played.
    virtual int32_t CountMatchingOpenings(const BoardCells& cells, int32_t side, int32_t square) = 0;
};

namespace candlist {

enum ListMode : int32_t { kCandidates = 1, kHistory = 2 };

enum StatType : int32_t {
    kStatValue = 1,    // 評価
    kStatBook = 2,     // Book
    kStatOpenings = 3, // 定石
    kStatRatio = 4,    // 比率
    kStatWinRate = 5,  // 勝率
    kStatDiscs = 6,    // 石差
    kStatMobility = 7, // 手差
};
constexpr int32_t kStatTypes = 7;

// Column headings: field 0 and the type's field of the candidate heading string;
// the history's three headings.
std::u16string CandidateHeading(int32_t field);
std::u16string HistoryHeading(int32_t column);

// "A1" .. "H8"; an empty text for anything outside the board.
std::u16string SquareText(uint8_t square);
// A search value by the kind of search that produced it; "----" for the marks of a
// move without a value.
std::u16string ValueText(int32_t value, uint8_t kind);
std::u16string BookText(int32_t value);
// A percentage of the ratio and win-rate columns (never "100.0").
std::u16string PercentText(double percent);

// The value and the text of a statistic for candidate i of the slot; stats may be
// null (the database columns then read as having no games). Candidate indexes
// outside the slot's list give 0 and an empty text.
double Statistic(InfoSlot& slot, int32_t type, int32_t i, ICandidateStatistics* stats);
std::u16string StatisticText(InfoSlot& slot, int32_t type, int32_t i, ICandidateStatistics* stats);

// The score of the move played from a slot: 100 for the best candidate, 0 for the
// worst, by their effective values. No value when the slot holds no candidates or
// no played candidate.
std::optional<int32_t> HistoryScore(const MoveAnalysis& a);
std::u16string HistoryScoreText(const MoveAnalysis& a);
std::u16string PlayedSquareText(const MoveAnalysis& a);

// The mode shown for a requested one: the history when the slot has no candidates.
int32_t ShownMode(int32_t requested, const MoveAnalysis& shown);
// The statistic types of list columns 1 and 2 from the list settings word (byte 1
// and byte 0; 0 counts as the column's default), and the word with one replaced.
void ColumnTypes(int32_t settings, int32_t& column1, int32_t& column2);
int32_t WithColumnType(int32_t settings, int32_t column, int32_t type);
// The next type (7 wraps to 1), or the previous (1 wraps to 7).
int32_t StepType(int32_t type, bool backwards);

// Sort keys. Squares sort column-major ("A8" before "B1").
int32_t SquareSortKey(uint8_t square);
double CandidateKey(InfoSlot& slot, int32_t column, int32_t type1, int32_t type2, int32_t i,
                    ICandidateStatistics* stats);
// j is the history row's slot index.
double HistoryKey(const InfoSlot* slots, int32_t column, int32_t j);
int32_t CompareKeys(double a, double b, bool descending);

// Row images: 0 blue, 1 yellow, 2 red flag, 3 black disc, 4 white disc.
int32_t CandidateImage(const MoveAnalysis& a, int32_t i, bool colourByValue);
int32_t SideImage(uint8_t side);

} // namespace candlist
