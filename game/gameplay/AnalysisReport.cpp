/*
 * Turns the analysed positions of a game into a report: a table of moves, sums per phase and side,
 * grades, and lines on the opening and the result. AnalysisReportInputOf collects the input from
 * the driver, and BuildAnalysisReport works from that input alone, using ReportMoveOf to judge
 * each move. ReportCell and CompareReportMoves then serve the table, one for its texts and one for
 * its sorting, with the same column numbers. Search values are in 1/500 disc throughout and become
 * discs when put into text or grades.
 */
#include "game/gameplay/AnalysisReport.h"

#include <algorithm>
#include <bit>

#include "game/database/OpeningTable.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameTexts.h"
#include "shared/engine/ReversiEngine.h"

namespace gameplay {

using ui_text::Fixed;
using ui_text::Number;

namespace {

int RecordDiscsOf(const MoveAnalysis& record) {
    int discs = 0;
    for (uint8_t c : record.cells.cell)
        if (c == COLOR_BLACK || c == COLOR_WHITE) ++discs;
    return discs;
}

// The best search value of a record, from black's side, in whole discs; false
// without candidates. The candidates keep their order after a deeper look at one
// of them, so the first need not be the best.
bool ExpectedDiscs(const MoveAnalysis& record, int* discs) {
    if (record.candidateCount == 0) return false;
    // Values are seen from the side to move, so white's result changes sign at the end. The
    // division drops fractions: a best of 1250 gives 2 for black and -2 for white, and 499 gives
    // 0, which reads as a draw.
    int best = record.values[0];
    for (int i = 1; i < record.candidateCount && i < kMaxCandidates; ++i) {
        // Read by value: the packed record's values need not be aligned.
        const int value = record.values[i];
        if (value > best) best = value;
    }
    *discs = record.side == COLOR_WHITE ? -(best / 500) : best / 500;
    return true;
}

// first and last are inclusive and count from 0, the label from 1. A negative first means the
// phase had begun before the game's start position: with 30 discs at the start the middle phase is
// -6 to 13 and is shown as 1 to 14. If both are negative, the name stands alone.
std::u16string PhaseLabel(const char16_t* name, int first, int last) {
    if (first >= 0) return u"【" + std::u16string(name) + u" " + Number(first + 1) + u"～" + Number(last + 1) + u"手】";
    if (last >= 0) return u"【" + std::u16string(name) + u" 1～" + Number(last + 1) + u"手】";
    return u"【" + std::u16string(name) + u"】";
}

std::u16string Expectation(const AnalysisReportInput& in, int position) {
    const int p = std::max(position, 0);
    int x = 0;
    // A position not yet reached, or one without candidates, gives the text for a move not yet
    // made.
    if (p >= in.moveCount || p >= static_cast<int>(in.records.size()) ||
        !ExpectedDiscs(in.records[static_cast<size_t>(p)], &x))
        return u"着手未";
    const std::u16string move = u"第" + Number(p + 1) + u"手目で";
    if (x > 0) return move + u"先手" + Number(x) + u"石勝ちの見込み";
    if (x < 0) return move + u"後手" + Number(-x) + u"石勝ちの見込み";
    return move + u"引き分けの見込み";
}

std::u16string MovesLine(const std::array<ReportPhaseSide, 2>& s) {
    if (s[0].moves == 0 && s[1].moves == 0) return u"";
    auto side = [](const ReportPhaseSide& p) {
        // The loss is summed before it is cut to whole discs: 700 and 400 give 2 discs, not 1. A
        // side without moves gets 100 points, which also avoids a division by zero.
        return u"ミス" + Number(p.mistakes) + u"回 " + Number(p.loss / 500) + u"石損 " +
               Number(p.moves > 0 ? p.points / p.moves : 100) + u"点";
    };
    return u"着手: 先手 " + side(s[0]) + u" / 後手 " + side(s[1]);
}

// 0.002 is 1/500, so 1250 is shown as 2.5.
std::u16string Tenths(int value) { return Fixed(value * 0.002, 1); }

} // namespace

// Fills the move in stages: without candidates just index, side and count; with them best and
// worst; and with a valid played index also loss and score. hasValues and hasPlayed tell the later
// code how far it got.
ReportMove ReportMoveOf(const MoveAnalysis& record, int index) {
    ReportMove m;
    m.index = index;
    m.side = record.side;
    m.candidates = record.candidateCount;
    const int count = std::min<int>(record.candidateCount, kMaxCandidates);
    if (count == 0) return m;
    m.hasValues = true;
    // Starting bounds outside the 32000 that 64 discs make at 500 a disc, so the first candidate
    // replaces both.
    m.best = -50000;
    m.worst = 50000;
    for (int i = 0; i < count; ++i) {
        m.best = std::max(m.best, record.Value(i));
        m.worst = std::min(m.worst, record.Value(i));
    }
    if (record.played >= count) return m;
    m.hasPlayed = true;
    m.played = record.Value(record.played);
    m.loss = m.best - m.played;
    // The score places the played move between worst (0) and best (100). With best 1000, worst
    // -1000 and played 500 the loss is 500 of 2000, which gives 75. When best equals worst the
    // division is skipped and the score keeps its initial value.
    if (m.best != m.worst) m.score = static_cast<int>((1.0 - static_cast<double>(m.loss) / (m.best - m.worst)) * 100.0);
    return m;
}

AnalysisReport BuildAnalysisReport(const AnalysisReportInput& in) {
    AnalysisReport report;
    const int records = static_cast<int>(in.records.size());
    // Discs on the board at the start: as given, else counted in the first record but at least 4,
    // else 4.
    const int e = in.startDiscs > 0 ? in.startDiscs : records > 0 ? std::max(RecordDiscsOf(in.records[0]), 4) : 4;
    // Limits the count to the records present, so the loop below can index them without a further
    // check.
    const int moveCount = std::clamp(in.moveCount, 0, records);
    // The phases go by discs on the board, taking position j to have e + j: opening up to 23,
    // middle up to 43, then the end. From 4 discs these are moves 1 to 20, 21 to 40 and 41 to 60.
    report.phaseLabels[0] = 23 - e >= 0 ? PhaseLabel(u"序盤", 0, 23 - e) : u"【序盤】";
    report.phaseLabels[1] = PhaseLabel(u"中盤", 24 - e, 43 - e);
    report.phaseLabels[2] = PhaseLabel(u"終盤", 44 - e, 63 - e);

    // The opening is counted from the standard start, the records from the game's.
    const int openingRecords = in.hasOpening ? std::max(in.openingMatched - in.openingOffset, 0) : 0;
    int lossSum[2] = {0, 0};
    int counted[2] = {0, 0};
    for (int j = 0; j < moveCount; ++j) {
        const ReportMove m = ReportMoveOf(in.records[static_cast<size_t>(j)], j);
        const int s = m.side == COLOR_BLACK ? 0 : 1;
        // A position without values or without the played move tells nothing.
        if (m.hasPlayed) {
            lossSum[s] += std::max(m.loss, 0);
            ++counted[s];
        }
        // Opening moves have already been counted for the grades above, but get no row and no
        // share in the phase sums. With 12 moves matched and an offset of 4, the first 8 records
        // are skipped.
        if (j < openingRecords) continue;
        report.rows.push_back(m);
        if (!m.hasPlayed) continue;
        // Uses the same limits as the labels; change them together.
        const int phase = j <= 23 - e ? 0 : j <= 43 - e ? 1 : 2;
        ReportPhaseSide& p = report.phases[static_cast<size_t>(phase)][static_cast<size_t>(s)];
        ++p.moves;
        p.points += m.score;
        // A loss below one disc counts as a mistake too, so a phase can show one mistake and 0
        // discs lost.
        if (m.loss != 0) {
            ++p.mistakes;
            p.loss += m.loss;
        }
    }

    // Four cases in order: no opening, opening played to its end, game still inside the opening,
    // and a departure from it. The third holds when the moves made, counted from the standard
    // start, equal the moves matched.
    if (!in.hasOpening) {
        report.openingLine = u"定石使用なし";
    } else if (in.openingLength == in.openingMatched) {
        report.openingLine = in.openingName + u"定石 (全" + Number(in.openingLength) + u"手)";
    } else if (moveCount + in.openingOffset == in.openingMatched && in.openingLength > in.openingMatched) {
        report.openingLine = in.openingName + u"定石 (全" + Number(in.openingLength) + u"手中" +
                             Number(in.openingMatched) + u"手目まで進行中)";
    } else {
        // The record of the first move off the opening; its side tells who departed. With 12
        // matched and an offset of 4 this is record 8, named as move 13 of the opening's count.
        const int left = in.openingMatched - in.openingOffset;
        const bool black = left >= 0 && left < records && in.records[static_cast<size_t>(left)].side == COLOR_BLACK;
        report.openingLine = in.openingName + u"定石 (全" + Number(in.openingLength) + u"手中" +
                             Number(in.openingMatched + 1) + (black ? u"手目で先手変化)" : u"手目で後手変化)");
    }

    for (size_t phase = 0; phase < 3; ++phase) report.phaseMoves[phase] = MovesLine(report.phases[phase]);
    if (43 - e < 0) {
        report.middleExpectation = u"該当局面無し";
        report.phaseMoves[1].clear();
    } else {
        // The first position of the phase, or the game's first when it started later than that.
        report.middleExpectation = Expectation(in, std::max(24 - e, 0));
    }
    report.endExpectation = Expectation(in, std::max(44 - e, 0));

    // At least 1, so a side without counted moves does not cause a division by zero.
    const int black = std::max(counted[0], 1);
    const int white = std::max(counted[1], 1);
    // Grades are whole discs lost per move, from 0 for A to 3 or more for D. If black lost 6000
    // and white 2000 in 10 moves each, overall is 16 / 20 = 0, black 12 / 10 = 1 and white 4 / 10
    // = 0, giving ABA.
    const int overall = std::min(3, ((lossSum[0] + lossSum[1]) / 500) / (black + white));
    report.grade = {static_cast<char>('A' + overall), static_cast<char>('A' + std::min(3, (lossSum[0] / 500) / black)),
                    static_cast<char>('A' + std::min(3, (lossSum[1] / 500) / white))};
    const std::u16string grade =
        u" (格付 " +
        std::u16string{static_cast<char16_t>(report.grade[0]), static_cast<char16_t>(report.grade[1]),
                       static_cast<char16_t>(report.grade[2])} +
        u")";
    // An unfinished game names the next move and words the result as an outlook; a finished one
    // states it plainly.
    const std::u16string at = in.gameFinished ? std::u16string() : u"第" + Number(moveCount + 1) + u"手目で";
    const std::u16string outlook = in.gameFinished ? u"" : u"の見込み";
    if (in.result > 0)
        report.resultLine = at + u"先手" + Number(in.result) + u"石勝ち" + outlook + grade;
    else if (in.result < 0)
        report.resultLine = at + u"後手" + Number(-in.result) + u"石勝ち" + outlook + grade;
    else
        report.resultLine = at + u"引き分け" + outlook + grade;
    return report;
}

std::u16string ReportCell(const ReportMove& m, int column) {
    switch (column) {
    case 0: return Number(m.index + 1);
    case 1: return m.side == COLOR_BLACK ? u"先手" : u"後手";
    case 2: return Number(m.candidates);
    case 3: return m.hasValues ? Tenths(m.best) : u"";
    case 4: return m.hasValues ? Tenths(m.worst) : u"";
    case 5: return m.hasPlayed ? Tenths(m.played) : u"";
    case 6: return m.hasPlayed ? Tenths(m.loss) : u"";
    case 7: return m.hasPlayed ? Number(m.score) : u"";
    default: return u"";
    }
}

// Compares the stored values, not the texts: 1201 and 1210 both show as 2.4 but still sort apart.
int CompareReportMoves(const ReportMove& a, const ReportMove& b, int column) {
    switch (column) {
    case 0: return a.index - b.index;
    case 1: return a.side - b.side;
    case 2: return a.candidates - b.candidates;
    case 3: return a.best - b.best;
    case 4: return a.worst - b.worst;
    case 5: return a.played - b.played;
    case 6: return std::max(a.loss, 0) - std::max(b.loss, 0);
    case 7: return a.score - b.score;
    default: return 0;
    }
}

// Replays the recorded moves on an engine of its own, leaving game untouched. False means a move
// was refused or the game is not over; *difference is then not written.
bool RecordFinalResult(const CReversiEngine& game, int* difference) {
    BoardCells cells;
    uint8_t side = 0;
    game.GetInitialPosition(&cells, &side);
    CReversiEngine replay;
    replay.SetPosition(cells, side);
    const int n = game.GetRecordedMoveCount();
    for (int i = 0; i < n; ++i) {
        const uint8_t m = game.GetHistory()[static_cast<size_t>(i)];
        // The top bit of a history byte marks black and the low seven bits hold the square: 0x93
        // is black on square 19.
        const int colour = (m & 0x80) ? COLOR_BLACK : COLOR_WHITE;
        if (!replay.board.IsLegalMove(m & 0x7F, colour) || !replay.PlayMove(m & 0x7F, colour)) return false;
    }
    // Side 0 means that neither colour is to move, so the game is over.
    if (replay.GetSideToMove() != 0) return false;
    int black = 0, white = 0;
    replay.board.GetDiscCounts(&black, &white);
    *difference = DiscDifference(black, white);
    return true;
}

AnalysisReportInput AnalysisReportInputOf(const GameDriver& driver) {
    AnalysisReportInput in;
    in.records = driver.Records();
    // The last record is the position after the last move, so 61 records make 60 moves.
    in.moveCount = std::max(static_cast<int>(in.records.size()) - 1, 0);
    const CReversiEngine& game = driver.Game();
    int difference = 0;
    if (RecordFinalResult(game, &difference)) {
        in.gameFinished = true;
        in.result = difference;
    } else if (!in.records.empty()) {
        int x = 0;
        // For an unfinished game the latest position's best value stands in as the expected
        // result.
        if (ExpectedDiscs(in.records.back(), &x)) in.result = x;
    }
    BoardCells start;
    uint8_t side = 0;
    game.GetInitialPosition(&start, &side);
    in.startDiscs = 0;
    for (uint8_t c : start.cell)
        if (c == COLOR_BLACK || c == COLOR_WHITE) ++in.startDiscs;
    MoveList line = game.GetHistory();
    // The history can hold entries past the recorded count; they are overwritten in this copy, so
    // the opening search sees just the moves that count.
    for (size_t i = static_cast<size_t>(std::clamp(game.GetRecordedMoveCount(), 0, 64)); i < 64; ++i)
        line[i] = kMoveListEnd;
    int32_t count = 0, matched = 0, length = 0, base = 0;
    const int32_t index = Openings().FindOpening(&start, line.data(), &count, &matched, &length, &base);
    // A negative index means no opening was found, and the opening fields keep their initial
    // values.
    if (index >= 0) {
        in.hasOpening = true;
        in.openingName = Openings().OpeningName(index);
        in.openingLength = length;
        in.openingMatched = matched;
        in.openingOffset = base;
    }
    return in;
}

} // namespace gameplay
