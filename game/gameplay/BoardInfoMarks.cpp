#include "game/gameplay/BoardInfoMarks.h"

#include <algorithm>
#include <cstdio>

#include "game/gameplay/GameTexts.h"
#include "game/gameplay/SearchProgress.h"

namespace gameplay {

namespace {

constexpr size_t kTipLength = 127;

std::u16string Tip(std::u16string text)
{
    if (text.size() > kTipLength) text.resize(kTipLength);
    return text;
}

std::u16string Thousandths(int32_t value) { return ui_text::Fixed(value * 0.002, 3); }

std::u16string EvalTip(uint8_t kind, int32_t value)
{
    if (kind == kCandidateExact) return u"評価値: " + Thousandths(value) + u" (完全読み)";
    if (kind == kCandidateWinLossDraw) return u"評価値: " + Thousandths(value) + u" (勝敗読み)";
    return u"評価値: " + Thousandths(value) + u" (" + ui_text::Number(kind) + u"手読み)";
}

bool HasBookValue(const MoveAnalysis& a, int i) { return a.values16[i] != kNoBookValue; }

void CandidateMarks(const MoveAnalysis& a, InfoMarks& out, bool withTips)
{
    for (int i = 0; i < a.candidateCount; ++i) {
        SquareMark m;
        m.square = a.squares[i];
        if (withTips) m.tip = Tip(u"着手候補: " + SquareName(m.square));
        out.marks.push_back(m);
    }
}

std::u16string Range(const char16_t* label, int least, int most)
{
    return std::u16string(label) + ui_text::Number(least) + u"～" + ui_text::Number(most);
}

// The evaluation marks (with the book's where it has one when useBook).
void ValueMarks(const MoveAnalysis& a, InfoMarks& out, bool useBook)
{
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
            m.highlight = m.value == most;
            m.tip = Tip(u"Book値: " + Thousandths(a.values16[i]));
        } else if (a.flags[i] == kCandidateWinLossDraw) {
            m.kind = MarkKind::Result;
            m.value = a.values[i];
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
    if (a.candidateCount > 0)
        out.status = Range(useBook ? u"Book/評価ポイント: " : u"評価ポイント: ", least, most);
}

} // namespace

int BoardInfoModeOfOption(int option)
{
    static constexpr int kModes[] = {INFOMODE_CANDIDATES, INFOMODE_MOVE_SCORES, INFOMODE_BOOK_EVAL_POINTS,
                                     INFOMODE_OPENINGS,   INFOMODE_BOOK_POINTS,  INFOMODE_EVAL_POINTS,
                                     INFOMODE_MOVE_RATIO, INFOMODE_MOVE_WIN_RATE};
    return option >= 0 && option < 8 ? kModes[option] : INFOMODE_NONE;
}

InfoMarks ComputeInfoMarks(int mode, const MoveAnalysis& a)
{
    InfoMarks out;
    out.mode = mode;
    out.side = a.side;
    if (a.side != COLOR_BLACK && a.side != COLOR_WHITE) return out;
    const int n = std::min<int>(a.candidateCount, kMaxCandidates);
    switch (mode) {
    case INFOMODE_CANDIDATES:
        CandidateMarks(a, out, true);
        out.status = u"着手候補: 全" + ui_text::Number(n) + u"箇所";
        break;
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
            for (int j = 0; j < n; ++j) rank += a.Value(j) > v;
            const int p = best == worst ? 100
                                        : static_cast<int>((1.0 - static_cast<double>(best - v) / (best - worst)) * 100.0);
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
                m.tip = Tip(u"Book値: " + Thousandths(a.values16[i]));
            } else {
                m.kind = MarkKind::Number;
                m.value = -1;
            }
            out.marks.push_back(m);
        }
        out.status = counted > 0 ? Range(u"Bookポイント: ", least, most) : u"Bookポイント: 登録無し";
        break;
    }
    case INFOMODE_EVAL_POINTS:
        ValueMarks(a, out, false);
        break;
    case INFOMODE_BOOK_EVAL_POINTS:
        ValueMarks(a, out, true);
        break;
    case INFOMODE_MOVE_RATIO:
    case INFOMODE_MOVE_WIN_RATE:
    case INFOMODE_OPENINGS:
        CandidateMarks(a, out, false);
        break;
    default:
        out.mode = INFOMODE_NONE;
        break;
    }
    return out;
}

} // namespace gameplay
