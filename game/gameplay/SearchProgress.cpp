/*
 * Turns the progress records of a running search into board marks and a status line, and formats
 * its node counts and rates. Each progress record is decoded and run through one switch, which
 * updates per-square counters of running searches and the best root move with its value. The
 * status text is built after that switch, so it shows the updated counters. Counters and best move
 * carry over from record to record until a new-list record or a call of Reset clears them.
 */
#include "game/gameplay/SearchProgress.h"

#include <algorithm>
#include <cstdio>

#include "game/gameplay/GameTexts.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "shared/engine/SearchLog.h"

namespace gameplay {

// One disc is 500 units. Integer division cuts toward zero, so half a disc is added on the value's
// own side first: 749 gives 1, 750 gives 2, -250 gives -1.
int DiscsOf(int32_t value) {
    if (value > 0) return (value + 250) / 500;
    if (value < 0) return (value - 250) / 500;
    return 0;
}

// Square 19 is column 3, row 2, hence D3; a number off the board gives two dashes.
std::u16string SquareName(int square) {
    if (square < 0 || square > 63) return u"--";
    std::u16string s;
    s.push_back(static_cast<char16_t>(u'A' + square % 8));
    s.push_back(static_cast<char16_t>(u'1' + square / 8));
    return s;
}

void SearchProgressDisplay::Reset() {
    for (int& c : counters_) c = 0;
    bestSquare_ = -1;
    bestWld_ = false;
    bestValue_ = 0;
}

void SearchProgressDisplay::OnProgress(const SearchResult& record) {
    if (record.kind != SEARCHRESULT_PROGRESS) return;
    OnProgress(ReadProgressRecord(record));
}

// Counts down only in modes 1 and 2, and not below zero. The caller must have checked the square,
// as it indexes the array directly.
void SearchProgressDisplay::Decrement(int mode, int square) {
    if ((mode == 1 || mode == 2) && counters_[square] > 0) --counters_[square];
}

// Does nothing for -1, so callers can pass bestSquare_ before there is a best move.
void SearchProgressDisplay::Restore(int square) {
    if (marks_ && square >= 0 && square < 64) marks_->RestoreSquare(square);
}

void SearchProgressDisplay::OnProgress(const ProgressLine& line) {
    const int mode = line.stage;
    const int square = line.moves[0];
    const bool valid = square < 64;
    // A record about a root move itself, not about a move further down its line.
    const bool mainLine = valid && line.moves[1] == kMoveListEnd;
    const int32_t value = line.value;
    switch (line.kind) {
    case PROGRESS_NEW_LIST: Reset(); break;
    case PROGRESS_MOVE_BEGIN:
        if (valid) ++counters_[square];
        break;
    case PROGRESS_WLD_ESTIMATE:
    case PROGRESS_MOVE_VALUE:
    case PROGRESS_EXACT_VALUE:
        if (!valid) break;
        Decrement(mode, square);
        if (mainLine && marks_) {
            Restore(square);
            if (line.kind == PROGRESS_WLD_ESTIMATE)
                marks_->MarkResult(square, value);
            else
                marks_->MarkScore(square, DiscsOf(value));
        }
        break;
    case PROGRESS_BEST_ENDGAME:
        if (!valid) break;
        Decrement(mode, square);
        if (mainLine) {
            Restore(bestSquare_);
            Restore(square);
            if (marks_) marks_->MarkResult(square, value);
            bestSquare_ = square;
            bestWld_ = mode == 2 || mode == 4;
            bestValue_ = value;
        }
        break;
    case PROGRESS_BEST_MIDGAME:
    case PROGRESS_EXACT_MOVE_VALUE:
        if (!valid) break;
        Decrement(mode, square);
        if (mainLine) {
            // The old best loses its mark only if bestWld_ agrees with whether this record is of
            // mode 2; a win or loss mark therefore stays when a disc score arrives in mode 1.
            if (bestSquare_ >= 0 && bestWld_ == (mode == 2)) Restore(bestSquare_);
            Restore(square);
            if (marks_) marks_->MarkScore(square, DiscsOf(value));
            bestSquare_ = square;
            bestWld_ = mode == 2 || mode == 4;
            bestValue_ = value;
        }
        break;
    case PROGRESS_NOT_BETTER_ENDGAME:
    case PROGRESS_NOT_BETTER_MIDGAME:
    case PROGRESS_PROVED_BOUND:
        if (!valid) break;
        Decrement(mode, square);
        // The best square keeps its value mark.
        if (mainLine && square != bestSquare_) {
            Restore(square);
            if (marks_) marks_->MarkNumber(square, -1);
        }
        break;
    case 14:
        // Unlike Decrement, this counts down in any mode.
        if (valid && counters_[square] > 0) --counters_[square];
        break;
    case 16:
    case 17:
        // An equal value leaves the earlier move as best.
        if (mainLine && (bestSquare_ < 0 || value > bestValue_)) {
            Restore(bestSquare_);
            if (marks_) marks_->MarkScore(square, DiscsOf(value));
            bestSquare_ = square;
            bestValue_ = value;
        }
        break;
    default: break;
    }
    // Without the detailed option each record rewrites the counters line, even one the switch
    // ignores; with it only a principal line changes the text.
    if (!detailed_) {
        status_ = CountersLine(mode);
        frame_.SetStatusText(status_);
    } else if (line.kind == PROGRESS_PRINCIPAL_LINE) {
        status_ = FormatSearchLine(line, discs_);
        frame_.SetStatusText(status_);
        if (onSearchLine) onSearchLine(status_);
    }
}

// Two searches on D3 and one on C4 read D3x2 C4, in square order since 19 comes before 26.
std::u16string SearchProgressDisplay::CountersLine(int mode) const {
    std::u16string s = mode == 2 ? u"処理中: " : u"準備中: ";
    for (int sq = 0; sq < 64; ++sq) {
        if (counters_[sq] <= 0) continue;
        s += SquareName(sq);
        if (counters_[sq] > 1) s += u"x" + ui_text::Number(counters_[sq]);
        s += u" ";
    }
    return s;
}

std::u16string SearchProgressDisplay::FormatSearchLine(const ProgressLine& line, int discsOnBoard) const {
    std::u16string variation;
    for (int i = 0; i < 8 && line.line[i] < 64; ++i) variation += SquareName(line.line[i]) + u" ";
    int percent = line.options[2];
    // 255 means that the line gives no precision; the callback takes moves made, so the four
    // starting discs come off.
    if (percent == 255) percent = expectedPercent ? expectedPercent(discsOnBoard - 4) : 100;
    const int type = line.options[0];
    const int depth = line.options[1];
    const double discs = line.value / 500.0;
    char value[32];
    // Both forms fill at least five characters: 1250 becomes +2.5 and -1250 becomes -2.5, each
    // padded by one space.
    if (line.value > 0)
        std::snprintf(value, sizeof value, "+%-4.1f", discs);
    else
        std::snprintf(value, sizeof value, "%-5.1f", discs);
    char head[48];
    std::snprintf(head, sizeof head, " %d@%d%% ", depth, percent);
    const std::u16string valueText = ui_text::Ascii(value);
    switch (type) {
    case 0: return u" Book " + valueText + u" " + variation;
    case 1: return ui_text::Ascii(head) + valueText + u" " + variation;
    case 2: {
        const char16_t* word = line.value > 0 ? u"Win " : line.value < 0 ? u"Loss " : u"Draw ";
        return ui_text::Ascii(head) + word + variation;
    }
    default: {
        char whole[16];
        // Whole discs by truncation, not by DiscsOf: 999 shows +1 here, while a mark would show 2.
        const int d = line.value / 500;
        if (d > 0)
            std::snprintf(whole, sizeof whole, "+%-2d", d);
        else
            std::snprintf(whole, sizeof whole, "%-3d", d);
        return ui_text::Ascii(head) + ui_text::Ascii(whole) + u" " + variation;
    }
    }
}

std::u16string SearchRate::NodeText(double nodes) const { return FormatNodeCount(std::max(0.0, nodes - startNodes_)); }

std::u16string SearchRate::RateText(double nodes, uint64_t nowMs) const {
    // A clock reading before the start counts as no elapsed time instead of wrapping to a huge
    // unsigned number.
    return RateOver(nodes, nowMs > startMs_ ? nowMs - startMs_ : 0);
}

std::u16string SearchRate::EngineRateText(double nodes, uint32_t engineMs) const {
    // Unsigned subtraction survives one wrap: from 4294967290 to 4 is 10 ms.
    return RateOver(nodes, static_cast<uint32_t>(engineMs - startEngineMs_));
}

// 5000 nodes in 250 ms give 20000 per second; the floor of 1 ms prevents a division by zero.
std::u16string SearchRate::RateOver(double nodes, uint64_t elapsedMs) const {
    return FormatNodeRate(std::max(0.0, nodes - startNodes_) * 1000.0 /
                          static_cast<double>(std::max<uint64_t>(1, elapsedMs)));
}

} // namespace gameplay
