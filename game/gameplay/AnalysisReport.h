#pragma once
// The analysis report of one game, computed from the game's per-position analysis
// records: the registered opening it followed, three game phases with their
// mistakes, disc loss and average score per side, the expected result at the start
// of the middle game and of the endgame, the result with a three-letter grade, and
// one row per analysed move. No window here: the report dialog shows these texts.
#include <array>
#include <string>
#include <vector>

#include "game/document/MoveAnalysis.h"

class CReversiEngine;

namespace gameplay {

class GameDriver;

// What the report is made from.
struct AnalysisReportInput {
    bool gameFinished = false;
    int result = 0; // final or expected disc difference, black's side
    bool hasOpening = false;
    std::u16string openingName;
    int openingLength = 0;  // moves of the registered opening
    int openingMatched = 0; // moves followed, counted from the standard start
    int openingOffset = 0;  // moves the game's start lies past the standard start
    std::vector<MoveAnalysis> records;
    int moveCount = 0;  // records analysed: records.size() - 1, not below 0
    int startDiscs = 0; // discs of the start position; 0: those of record 0
};

// One analysed position: the values of its candidates (1/500 disc, mover's side).
struct ReportMove {
    int index = 0; // record index; the move number is index + 1
    int side = 0;  // side to move, 1 black
    int candidates = 0;
    bool hasValues = false; // false: the position was not analysed
    int best = 0;
    int worst = 0;
    bool hasPlayed = false; // false: the played move is not among the candidates
    int played = 0;
    int loss = 0;
    int score = 100;
};

// Per phase and side.
struct ReportPhaseSide {
    int moves = 0;
    int points = 0;
    int mistakes = 0;
    int loss = 0;
};

struct AnalysisReport {
    std::array<std::u16string, 3> phaseLabels; // opening, middle game, endgame
    std::u16string openingLine;
    std::array<std::u16string, 3> phaseMoves;
    std::u16string middleExpectation;
    std::u16string endExpectation;
    std::u16string resultLine;
    std::array<char, 3> grade{'A', 'A', 'A'};               // overall, black, white
    std::array<std::array<ReportPhaseSide, 2>, 3> phases{}; // [phase][0 black, 1 white]
    std::vector<ReportMove> rows;                           // the listed moves (those past the opening followed)
};

// The list's column headings.
inline constexpr std::array<const char16_t*, 8> kReportColumns = {u"局面", u"手番", u"候補", u"最善",
                                                                  u"最悪", u"着手", u"石損", u"得点"};

ReportMove ReportMoveOf(const MoveAnalysis& record, int index);
AnalysisReport BuildAnalysisReport(const AnalysisReportInput& input);
// The text of a list cell (empty where the position has no such value).
std::u16string ReportCell(const ReportMove& move, int column);
// Order of two rows by a column, smallest first.
int CompareReportMoves(const ReportMove& a, const ReportMove& b, int column);

// The disc difference (black's side) of the record's last position when the game
// is over there; false when it is not over or its moves cannot be replayed.
bool RecordFinalResult(const CReversiEngine& game, int* difference);
// The report of the driver's current record (its analysis records, the final or
// expected result and the registered opening the game follows).
AnalysisReportInput AnalysisReportInputOf(const GameDriver& driver);

} // namespace gameplay
