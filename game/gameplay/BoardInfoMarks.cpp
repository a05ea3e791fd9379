/*
 * Turns an analysis record into square marks, tooltips and a status text for one display mode.
 * ComputeInfoMarks selects the mode; the modes that highlight a best figure run over the
 * candidates twice, first to find the extremes and then to build the marks. Candidates lacking a
 * figure get a no-data mark, and legal squares still unmarked afterwards receive a plain mover
 * mark, so that step has to come last. No state is kept between calls, as everything collects in
 * one InfoMarks. A small table ties the hint settings to the modes in both directions.
 */
#include "game/gameplay/BoardInfoMarks.h"

#include <algorithm>
#include <cstdio>

#include "game/gameplay/GameTexts.h"
#include "game/gameplay/SearchProgress.h"
#include "shared/engine/ReversiBoard.h"

namespace gameplay {

namespace {

constexpr size_t kTipLength = 127;
// Book counts stop at this many leaves below a candidate.
constexpr int32_t kBookLeafLimit = 1000;

std::u16string Tip(std::u16string text) {
    if (text.size() > kTipLength) text.resize(kTipLength);
    return text;
}

// Values count 500 to the disc, so the factor 0.002 gives discs: 1250 is shown as 2.500.
std::u16string Thousandths(int32_t value) { return ui_text::Fixed(value * 0.002, 3); }

// The kind is either one of two special markers or a search depth, so the markers must be tested
// before it is printed as a number of moves.
std::u16string EvalTip(uint8_t kind, int32_t value) {
    if (kind == kCandidateExact) return u"評価値: " + Thousandths(value) + u" (完全読み)";
    if (kind == kCandidateWinLossDraw) return u"評価値: " + Thousandths(value) + u" (勝敗読み)";
    return u"評価値: " + Thousandths(value) + u" (" + ui_text::Number(kind) + u"手読み)";
}

bool HasBookValue(const MoveAnalysis& a, int i) { return a.values16[i] != kNoBookValue; }

// The counts are read only once bookCountsDone is set; until then zeros are passed, which
// BookValueTip ignores because counted is false.
std::u16string BookTip(const MoveAnalysis& a, int i, const CandidateStats* stats) {
    const bool counted = stats && stats->bookCountsDone;
    return Tip(
        BookValueTip(a.values16[i], counted, counted ? stats->bookLeaves[i] : 0, counted ? stats->bookNodes[i] : 0));
}

// The mark still occupies its square, so AddMoverMarks puts no mover mark there.
SquareMark NoData(int square) {
    SquareMark m;
    m.square = square;
    m.kind = MarkKind::Number;
    m.value = -1;
    return m;
}

// The legal moves of the analysed position, in square order; none when the record
// holds no position.
std::vector<int> LegalMoves(const MoveAnalysis& a) {
    std::vector<int> moves;
    CReversiBoard board;
    board.SetCells(a.cells);
    for (int sq = 0; sq < 64; ++sq)
        if (board.IsLegalMove(sq, a.side)) moves.push_back(sq);
    return moves;
}

SquareMark MoverMark(int square, bool withTip) {
    SquareMark m;
    m.square = square;
    if (withTip) m.tip = Tip(u"着手候補: " + SquareName(square));
    return m;
}

// The candidates alone: every legal move of the position, or the record's
// candidates when it holds no position. Returns their number.
int CandidateMarks(const MoveAnalysis& a, bool withTips, InfoMarks& out) {
    const std::vector<int> legal = LegalMoves(a);
    for (int sq : legal) out.marks.push_back(MoverMark(sq, withTips));
    if (!legal.empty()) return static_cast<int>(legal.size());
    const int n = std::min<int>(a.candidateCount, kMaxCandidates);
    for (int i = 0; i < n; ++i) out.marks.push_back(MoverMark(a.squares[i], withTips));
    return n;
}

// The mover's mark lies on every legal move, under the numbers of those that
// have one.
void AddMoverMarks(const MoveAnalysis& a, InfoMarks& out) {
    // The book and database modes get here even when nobody is to move, so the side is checked
    // again.
    if (a.side != COLOR_BLACK && a.side != COLOR_WHITE) return;
    for (int sq : LegalMoves(a)) {
        const bool marked =
            std::any_of(out.marks.begin(), out.marks.end(), [sq](const SquareMark& m) { return m.square == sq; });
        if (!marked) out.marks.push_back(MoverMark(sq, false));
    }
}

std::u16string Range(const char16_t* label, int least, int most) {
    return std::u16string(label) + ui_text::Number(least) + u"～" + ui_text::Number(most);
}

// The evaluation marks (with the book's where it has one when useBook).
void ValueMarks(const MoveAnalysis& a, InfoMarks& out, bool useBook, const CandidateStats* stats) {
    // The extremes cover the figures that will be shown, so with useBook, book values and
    // evaluations compete for one highlight.
    int most = -100000, least = 100000;
    for (int i = 0; i < a.candidateCount; ++i) {
        const int32_t v = useBook && HasBookValue(a, i) ? a.values16[i] : a.values[i];
        most = std::max(most, DiscsOf(v));
        least = std::min(least, DiscsOf(v));
    }
    for (int i = 0; i < a.candidateCount; ++i) {
        SquareMark m;
        m.square = a.squares[i];
        if (useBook && HasBookValue(a, i)) {
            m.kind = MarkKind::Score;
            m.value = DiscsOf(a.values16[i]);
            // Equality is tested in discs, so candidates with the same disc figure are highlighted
            // together even when their raw values differ.
            m.highlight = m.value == most;
            m.tip = BookTip(a, i, stats);
        } else if (a.flags[i] == kCandidateWinLossDraw) {
            m.kind = MarkKind::Result;
            m.value = a.values[i];
            // Highlighting goes by sign here: a win always gets it, a draw only when the best disc
            // figure is 0, a loss only when that figure is negative. With values 500 and 0, most
            // is 1, so the win is highlighted and the draw is not.
            m.highlight = a.values[i] > 0 || (a.values[i] == 0 && most == 0) || (a.values[i] < 0 && most < 0);
            m.tip = Tip(EvalTip(a.flags[i], a.values[i]));
        } else {
            m.kind = MarkKind::Score;
            m.value = DiscsOf(a.values[i]);
            m.highlight = m.value == most;
            m.tip = Tip(EvalTip(a.flags[i], a.values[i]));
        }
        out.marks.push_back(m);
    }
    if (a.candidateCount > 0) out.status = Range(useBook ? u"Book/評価ポイント: " : u"評価ポイント: ", least, most);
}

// How often the database's games went on with each candidate.
void MoveRatioMarks(const MoveAnalysis& a, int n, const CandidateStats& s, InfoMarks& out) {
    int most = -1;
    for (int i = 0; i < n; ++i) most = std::max(most, s.gamesPlayed[i]);
    for (int i = 0; i < n; ++i) {
        if (s.matchedGames == 0 || s.gamesPlayed[i] == 0) {
            out.marks.push_back(NoData(a.squares[i]));
            continue;
        }
        SquareMark m;
        m.square = a.squares[i];
        m.kind = MarkKind::Percent;
        m.value = s.gamesPlayed[i] * 100 / s.matchedGames;
        // Both sides are truncated percentages, so near ties share the highlight: of 200 matched
        // games, 101 and 100 both give 50.
        m.highlight = m.value == most * 100 / s.matchedGames;
        m.tip = Tip(u"着手比率: " + ui_text::Number(s.gamesPlayed[i]) + u"/" + ui_text::Number(s.matchedGames));
        out.marks.push_back(m);
    }
    out.status = u"着手比率: " + ui_text::Number(s.matchedGames) + u"/" + ui_text::Number(s.databaseGames) + u"件";
}

// How the side to move fared in the database's games after each candidate.
void WinRateMarks(const MoveAnalysis& a, int n, const CandidateStats& s, InfoMarks& out) {
    int best = -1;
    for (int i = 0; i < n; ++i)
        if (s.gamesPlayed[i] != 0) best = std::max(best, s.wins[i] * 100 / s.gamesPlayed[i]);
    for (int i = 0; i < n; ++i) {
        const int total = s.wins[i] + s.draws[i] + s.losses[i];
        if (total == 0) {
            out.marks.push_back(NoData(a.squares[i]));
            continue;
        }
        SquareMark m;
        m.square = a.squares[i];
        m.kind = MarkKind::Percent;
        // The shown percentage divides by wins, draws and losses together, while the highlight
        // ranks by wins per gamesPlayed; the two agree when these totals are equal. Division
        // truncates, so 2 wins in 3 games show 66.
        m.value = s.wins[i] * 100 / total;
        m.highlight = s.gamesPlayed[i] != 0 && s.wins[i] * 100 / s.gamesPlayed[i] == best;
        m.tip = Tip(u"着手勝率: " + ui_text::Number(s.wins[i]) + u"勝 " + ui_text::Number(s.losses[i]) + u"敗 " +
                    ui_text::Number(s.draws[i]) + u"分");
        out.marks.push_back(m);
    }
    const int sum = s.totalWins + s.totalDraws + s.totalLosses;
    out.status = u"着手勝率: " + ui_text::Number(sum) + u"/" + ui_text::Number(s.databaseGames) + u"件";
    // The check avoids dividing by zero. Each share is truncated, so the three can total less than
    // 100: one win, one draw and one loss give 33% each.
    if (sum != 0)
        out.status += u" (Win:" + ui_text::Number(s.totalWins * 100 / sum) + u"% Loss:" +
                      ui_text::Number(s.totalLosses * 100 / sum) + u"% Draw:" +
                      ui_text::Number(s.totalDraws * 100 / sum) + u"%)";
}

// How many registered openings pass through each candidate.
void OpeningMarks(const MoveAnalysis& a, int n, const InfoSources& sources, InfoMarks& out) {
    // The array holds kMaxCandidates entries, so the caller must pass an n already capped to that,
    // as ComputeInfoMarks does.
    int32_t counts[kMaxCandidates] = {};
    int32_t most = -1, total = 0;
    for (int i = 0; i < n; ++i) {
        // Without a callback, or for a square number of 64 or more, the count is 0 and the
        // candidate ends up as a no-data mark.
        counts[i] = sources.openingCount && a.squares[i] < 64 ? sources.openingCount(a.squares[i]) : 0;
        most = std::max(most, counts[i]);
        total += counts[i];
    }
    for (int i = 0; i < n; ++i) {
        if (counts[i] == 0) {
            out.marks.push_back(NoData(a.squares[i]));
            continue;
        }
        SquareMark m;
        m.square = a.squares[i];
        m.kind = MarkKind::Number;
        m.value = counts[i];
        m.highlight = counts[i] == most;
        if (sources.openingText) m.tip = Tip(u"定石: " + sources.openingText(a.squares[i]));
        out.marks.push_back(m);
    }
    // One opening can pass through several candidates (transpositions); the count
    // shown never exceeds the openings there are.
    const int32_t registered = std::max(sources.registeredOpenings, 0);
    out.status =
        u"定石数: " + ui_text::Number(std::min(total, registered)) + u"/" + ui_text::Number(registered) + u"件";
}

} // namespace

namespace {
// The index is the hint setting and the entry its mode, so reordering the table changes what each
// setting shows. Both functions below use the fixed length 8, which must follow the table.
constexpr int kOptionModes[] = {INFOMODE_CANDIDATES, INFOMODE_MOVE_SCORES,  INFOMODE_BOOK_EVAL_POINTS,
                                INFOMODE_OPENINGS,   INFOMODE_BOOK_POINTS,  INFOMODE_EVAL_POINTS,
                                INFOMODE_MOVE_RATIO, INFOMODE_MOVE_WIN_RATE};
} // namespace

int BoardInfoModeOfOption(int option) { return option >= 0 && option < 8 ? kOptionModes[option] : INFOMODE_NONE; }

int BoardInfoOptionOfMode(int mode) {
    for (int option = 0; option < 8; ++option)
        if (kOptionModes[option] == mode) return option;
    return 0;
}

// At kBookLeafLimit or above, both numbers get the suffix for "or more", because a count that
// stopped early is only a lower bound for the nodes too. So 1000 leaves and 400 nodes read as at
// least 1000 and at least 400, while 999 leaves are shown as exact.
std::u16string BookValueTip(int32_t value, bool counted, int32_t leaves, int32_t nodes) {
    std::u16string text = u"Book値: " + Thousandths(value);
    if (!counted) return Tip(text + u" (参照リーフ数: 計算中 / ノード数: 計算中)");
    if (leaves <= 0) return Tip(text);
    const std::u16string more = leaves >= kBookLeafLimit ? u"以上" : u"";
    return Tip(text + u" (参照リーフ数: " + ui_text::Number(leaves) + more + u" / ノード数: " + ui_text::Number(nodes) +
               more + u")");
}

InfoMarks ComputeInfoMarks(int mode, const MoveAnalysis& a, const InfoSources& sources) {
    InfoMarks out;
    out.mode = mode;
    out.side = a.side;
    // With nobody to move the candidate, score and evaluation modes draw nothing
    // and leave the status line as it is; the book and database modes still say
    // what they count.
    const bool nobodyToMove = a.side != COLOR_BLACK && a.side != COLOR_WHITE;
    if (nobodyToMove && (mode == INFOMODE_CANDIDATES || mode == INFOMODE_MOVE_SCORES || mode == INFOMODE_EVAL_POINTS ||
                         mode == INFOMODE_BOOK_EVAL_POINTS))
        return out;
    const int n = std::min<int>(a.candidateCount, kMaxCandidates);
    switch (mode) {
    case INFOMODE_CANDIDATES:
        // This mode returns directly because CandidateMarks has already placed the mover marks;
        // its return value is the number in the status text.
        out.status = u"着手候補: 全" + ui_text::Number(CandidateMarks(a, sources.candidateTips, out)) + u"箇所";
        return out;
    case INFOMODE_MOVE_SCORES: {
        int best = -1000000, worst = 1000000;
        for (int i = 0; i < n; ++i) {
            best = std::max(best, a.Value(i));
            worst = std::min(worst, a.Value(i));
        }
        int sum = 0;
        for (int i = 0; i < n; ++i) {
            const int v = a.Value(i);
            int rank = 0;
            // Counts the strictly better candidates, so equal values share a rank: 900, 900 and
            // 400 become ranks 1, 1 and 3.
            for (int j = 0; j < n; ++j) rank += a.Value(j) > v;
            // Places the value linearly between worst (0) and best (100): with best 1500 and worst
            // 500, a value of 1250 scores 75. When all values are equal, each scores 100, which
            // also avoids dividing by zero. Truncation keeps anything below the best at 99 or
            // less, so the highlight test on 100 finds the best ones only.
            const int p =
                best == worst ? 100 : static_cast<int>((1.0 - static_cast<double>(best - v) / (best - worst)) * 100.0);
            SquareMark m;
            m.square = a.squares[i];
            m.kind = MarkKind::Number;
            m.value = p;
            m.highlight = p == 100;
            m.tip = Tip(u"着手得点: 第" + ui_text::Number(rank + 1) + u"候補");
            out.marks.push_back(m);
            sum += p;
        }
        // Without candidates there is no average to show.
        if (n > 0) out.status = u"着手得点: 平均" + ui_text::Number(sum / n) + u"点";
        break;
    }
    case INFOMODE_BOOK_POINTS: {
        int most = -100000, least = 100000, counted = 0;
        for (int i = 0; i < n; ++i) {
            // Candidates without a book value stay out of the extremes. If none has one, counted
            // remains 0 and the starting limits never reach the status text.
            if (!HasBookValue(a, i)) continue;
            most = std::max(most, DiscsOf(a.values16[i]));
            least = std::min(least, DiscsOf(a.values16[i]));
            ++counted;
        }
        for (int i = 0; i < n; ++i) {
            SquareMark m;
            m.square = a.squares[i];
            if (HasBookValue(a, i)) {
                m.kind = MarkKind::Score;
                m.value = DiscsOf(a.values16[i]);
                m.highlight = m.value == most;
                m.tip = BookTip(a, i, sources.stats);
                out.marks.push_back(m);
            } else {
                out.marks.push_back(NoData(a.squares[i]));
            }
        }
        out.status = counted > 0 ? Range(u"Bookポイント: ", least, most) : u"Bookポイント: 登録無し";
        break;
    }
    case INFOMODE_EVAL_POINTS: ValueMarks(a, out, false, nullptr); break;
    case INFOMODE_BOOK_EVAL_POINTS: ValueMarks(a, out, true, sources.stats); break;
    // Null statistics are replaced by a default-constructed object, so the helper can take a
    // reference; the temporary lives until the call returns.
    case INFOMODE_MOVE_RATIO: MoveRatioMarks(a, n, sources.stats ? *sources.stats : CandidateStats{}, out); break;
    case INFOMODE_MOVE_WIN_RATE: WinRateMarks(a, n, sources.stats ? *sources.stats : CandidateStats{}, out); break;
    case INFOMODE_OPENINGS: OpeningMarks(a, n, sources, out); break;
    // A mode not handled above, such as INFOMODE_LAST_MOVE, comes back as INFOMODE_NONE and gets
    // no mover marks.
    default: out.mode = INFOMODE_NONE; return out;
    }
    AddMoverMarks(a, out);
    return out;
}

} // namespace gameplay
