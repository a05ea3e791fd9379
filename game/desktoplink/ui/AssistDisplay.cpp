/*
 * Turns the analyses of a search into a predicted result, an information line and marks painted
 * over another program's board. TakeAnalysis filters an analysis by turn and position and fills
 * candidates_ and prediction_, which ComposeInfoLine and DrawOverlay read later. DrawOverlay
 * passes the candidates through AssistMarks, which picks texts and colours without painting, and
 * DrawAssistMarks paints them into the overlay's image. OnBoardMouse only decides what to show and
 * whether to hold an event back; the caller acts on its answer. Values are in units of 500 to a
 * disc.
 */
#include "game/desktoplink/ui/AssistDisplay.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QString>

#include <algorithm>

#include "game/desktoplink/ui/Overlay.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/SearchRecords.h"

namespace desktoplink {

namespace {

// std::to_string gives only ASCII digits and a minus sign, so widening each char on its own is
// enough.
std::u16string Num(int v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// A win/loss search reports wins and losses by less than a disc: they count as one.
int RaiseWinLoss(int v) {
    // Discs rounds to the nearest 500, so a win of 200 would read as a draw; raised to 1000 it
    // reads as 2 discs. Zero stays a true draw.
    if (v >= 1 && v <= 999) return 1000;
    if (v >= -999 && v <= -1) return -1000;
    return v;
}

std::u16string KindLabel(int kind) {
    switch (kind) {
    case SEARCHKIND_FIRST_MOVE: return u"初手";
    case SEARCHKIND_OPENING: return u"定石";
    case SEARCHKIND_BOOK: return u"Book";
    case SEARCHKIND_WLD: return u"勝敗";
    case SEARCHKIND_EXACT: return u"完全";
    default: return u"先読み";
    }
}

// The predicted margin in discs; a board holds 64 discs, so no margin is larger
// (searches report sentinel values far beyond it, and books can hold wild ones).
int Discs(int value) {
    if (value == 0) return 0;
    // Integer division truncates towards zero, so half a disc is added with the value's own sign:
    // 750 gives 1000 / 500 = 2, -750 gives -2 and 249 gives 0.
    const int discs = value > 0 ? (value + 250) / 500 : (value - 250) / 500;
    return std::clamp(discs, -64, 64);
}

// COLORREF keeps red in the lowest byte: 0x0000C0 becomes red 192, green 0, blue 0.
QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

std::u16string SideLabel(int sideToMove) { return sideToMove == COLOR_BLACK ? u"先手" : u"後手"; }

// Draws over a picture eight cells wide, in the picture's own pixels.
class MarkPainter {
public:
    // The painter stays open on the picture for the object's whole life and colours_ is a
    // reference, so picture and colours must both outlive it.
    MarkPainter(QImage& picture, const AssistColours& colours)
        : painter_(&picture), cell_(picture.width() * 0.125), colours_(colours) {
        QFont font(QString::fromLatin1(ui::DialogFontFamily()));
        // A picture under 20 pixels wide would give a size of 0, which Qt does not accept as a
        // pixel size.
        font.setPixelSize(std::max(1, static_cast<int>(picture.width() * 0.05)));
        font.setWeight(QFont::Bold);
        font.setStyleStrategy(QFont::NoAntialias);
        painter_.setFont(font);
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setRenderHint(QPainter::TextAntialiasing, false);
    }

    // A cross over the square.
    void Mark(int square) {
        const int column = square % 8, row = square / 8;
        // In a picture 400 wide a cell is 50, so square 19 (column 3, row 2) gets a cross from
        // 162, 112 with a side of 25, ending at 187, 137.
        const int left = static_cast<int>(static_cast<int>(column * cell_) + cell_ * 0.25);
        const int top = static_cast<int>(static_cast<int>(row * cell_) + cell_ * 0.25);
        const int size = static_cast<int>(cell_ * 0.5);
        const int right = left + size, bottom = top + size;
        // The shadow goes first, one pixel right and down, so that the coloured cross covers most
        // of it.
        if (colours_.drawShadow) Cross(Qt::black, left + 1, top + 1, right + 1, bottom + 1);
        Cross(FromColorRef(colours_.candidate), left, top, right, bottom);
    }

    // A text centred in the square.
    void Text(int square, const std::u16string& text, uint32_t colour) {
        const int x0 = static_cast<int>((square % 8) * cell_), y0 = static_cast<int>((square / 8) * cell_);
        const QString s = QString::fromStdU16String(text);
        const QFontMetrics m(painter_.font());
        const int tw = m.horizontalAdvance(s), th = m.height();
        // A text wider than the cell makes the difference negative and sticks out equally on both
        // sides.
        const int x = static_cast<int>((cell_ - tw) * 0.5 + x0), y = static_cast<int>((cell_ - th) * 0.5 + y0);
        if (colours_.drawShadow) {
            painter_.setPen(Qt::black);
            painter_.drawText(x + 1, y + 1 + m.ascent(), s);
        }
        painter_.setPen(FromColorRef(colour));
        // drawText places the baseline, while y is the top of the text's box, so the ascent is
        // added.
        painter_.drawText(x, y + m.ascent(), s);
    }

private:
    void Cross(const QColor& colour, int left, int top, int right, int bottom) {
        painter_.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
        painter_.drawLine(left, top, right, bottom);
        painter_.drawLine(left, bottom, right, top);
    }

    QPainter painter_;
    double cell_;
    const AssistColours& colours_;
};

} // namespace

AssistColours AssistColours::Of(const AutoAppProfile& profile) {
    AssistColours c;
    c.candidate = profile.candidateColor;
    c.worse = profile.worseColor;
    c.better = profile.betterColor;
    c.best = profile.bestColor;
    c.noInfo = profile.noInfoColor;
    c.drawShadow = profile.drawShadow != 0;
    return c;
}

AssistDisplay::AssistDisplay(desktop::Desktop& desk) : desk_(desk) {}

// Defined here because the header only declares CWndTransparent, and the unique_ptr needs the
// complete type to delete it.
AssistDisplay::~AssistDisplay() = default;

std::u16string AssistDisplay::FormatEval(int value) {
    // Truncates where Discs rounds: 750 gives "+01" here but 2 discs in the prediction. The sign
    // is taken from value itself, as -300 has already become 0 here.
    const int v = std::abs(value / 500);
    std::u16string s;
    s += value >= 0 ? u'+' : u'-';
    s += static_cast<char16_t>(u'0' + v / 10 % 10);
    s += static_cast<char16_t>(u'0' + v % 10);
    return s;
}

bool AssistDisplay::TakeAnalysis(const SyncAnalysis& analysis, const AnalysisContext& at) {
    // Stored before the checks, so the source text changes even when the analysis is dropped.
    source_ = analysis.source;
    if (analysis.side == at.appSide) return false;
    // A game starts with 4 discs and each move adds one, so 10 discs on the screen match move
    // index 6. A negative index skips the check.
    if (analysis.moveIndex >= 0 && !at.startFromPosition && at.seenDiscs - 4 != analysis.moveIndex) return false;
    const size_t count = std::min<size_t>(analysis.candidates.size(), kMaxSyncCandidates);
    candidates_.assign(analysis.candidates.begin(), analysis.candidates.begin() + static_cast<ptrdiff_t>(count));
    const int kind = analysis.searchKind;
    if (candidates_.empty()) {
        // Nothing to predict from.
        prediction_.clear();
        return true;
    }
    int value = 0;
    std::u16string label;
    if (at.mode == LinkMode::Engine) {
        label = KindLabel(kind);
        // The raised value is written back to the candidate, so marks drawn later agree with the
        // prediction. In assist mode the stored values stay as they came.
        if (kind == SEARCHKIND_WLD) candidates_[0].value = RaiseWinLoss(candidates_[0].value);
        value = candidates_[0].value;
    } else {
        int best = -50000;
        size_t bestIndex = 0;
        for (size_t i = 0; i < candidates_.size(); ++i) {
            const SyncCandidateInfo& c = candidates_[i];
            // A book value takes precedence over the searched one, and only searched values are
            // raised.
            const int v = c.hasBook ? c.bookValue : kind == SEARCHKIND_WLD ? RaiseWinLoss(c.value) : c.value;
            // The strict comparison lets the first of several equal candidates win, and its origin
            // decides the label below.
            if (v > best) {
                best = v;
                bestIndex = i;
            }
        }
        value = best;
        label = candidates_[bestIndex].hasBook ? u"Book"
                : kind == SEARCHKIND_WLD       ? u"勝敗"
                : kind == SEARCHKIND_EXACT     ? u"完全"
                                               : u"先読み";
    }
    // The sign is tested after rounding, so a value of 200 that was not raised is announced as a
    // draw.
    const int discs = Discs(value);
    if (discs > 0)
        prediction_ = Num(discs) + u"石勝ちの見込 [" + label + u"]";
    else if (discs < 0)
        prediction_ = Num(-discs) + u"石負けの見込 [" + label + u"]";
    else
        prediction_ = u"引き分けの見込 [" + label + u"]";
    return true;
}

// The source text, the overlay and the remembered information line are left as they are.
void AssistDisplay::Clear() {
    candidates_.clear();
    // A game that has not been analysed yet is taken for a draw.
    prediction_ = u"引き分け";
}

InfoLine AssistDisplay::ComposeInfoLine(const InfoLineContext& at) const {
    InfoLine line;
    // The order sets the priority: an unclear board hides whose turn it is, and the program's turn
    // hides a lack of candidates. Engine mode never gives code 3.
    if (at.newMoveCount < 0)
        line.code = 4;
    else if (at.sideToMove == at.appSide)
        line.code = 2;
    else if (at.mode == LinkMode::Engine)
        line.code = 1;
    else
        line.code = candidates_.empty() ? 3 : 1;
    // The opening's 4 discs make move 1, hence discs - 3, and no finished games make game 1.
    line.text = u"第" + Num(at.gamesPlayed + 1) + u"局 " + Num(at.discs - 3) + u"手目 " + SideLabel(at.sideToMove) +
                u" " + prediction_ + u" " + source_;
    return line;
}

bool AssistDisplay::TakeInfoLine(const InfoLine& line, bool force) {
    // lineDrawn_ makes the first line count as new even if it equals the default InfoLine. The
    // code is compared as well, so a change of colour style alone asks for a redraw.
    if (lineDrawn_ && line == lastLine_ && !force) return false;
    lastLine_ = line;
    lineDrawn_ = true;
    return true;
}

// This leaves lastLine_ alone, so a caller that shows the prompt over the information line needs
// force to get an unchanged line drawn again.
std::u16string AssistDisplay::GameInfoText(const InfoLineContext& at, std::u16string_view text) const {
    return u"第" + Num(at.gamesPlayed + 1) + u"局 " + Num(at.discs - 3) + u"手目 " + SideLabel(at.sideToMove) +
           u" 評価中 " + std::u16string(text);
}

bool AssistDisplay::DrawOverlay(int kind, desktop::WindowId target, const AutoAppProfile& profile) {
    if (kind == kAssistNone) {
        RemoveOverlay();
        return true;
    }
    if (!OverlayShown()) {
        // The new overlay is held locally until Create succeeds; on failure overlay_ is not
        // replaced by a window that never opened.
        auto overlay = std::make_unique<CWndTransparent>(desk_);
        const desktop::ScreenRect board{profile.boardRect.left, profile.boardRect.top, profile.boardRect.right,
                                        profile.boardRect.bottom};
        if (!overlay->Create(target, board)) return false;
        overlay_ = std::move(overlay);
    }
    QImage& work = overlay_->Work();
    // Each draw starts from a new copy of the background, so marks of the kind shown before do not
    // remain.
    work = overlay_->Background().copy();
    const AssistColours colours = AssistColours::Of(profile);
    DrawAssistMarks(work, AssistMarks(kind, candidates_, colours), colours);
    overlay_->Invalidate();
    return true;
}

void AssistDisplay::RemoveOverlay() { overlay_.reset(); }

// The object can outlast its window, so both are checked; DrawOverlay then replaces a closed
// overlay.
bool AssistDisplay::OverlayShown() const { return overlay_ && overlay_->IsOpen(); }

BoardMouseAnswer AssistDisplay::OnBoardMouse(BoardMouse event, int x, int y, const desktop::ScreenRect& window,
                                             const AutoAppProfile& profile, const BoardCells& board, bool userToMove,
                                             bool assistRunning, int assistView) const {
    const int cell = (profile.boardRect.right - profile.boardRect.left) / 8;
    // The board rectangle is relative to the window: with window.left 100 and boardRect.left 20, x
    // = 290 gives dx = 170, which is column 3 for cells of 50.
    const int dx = x - profile.boardRect.left - window.left, dy = y - profile.boardRect.top - window.top;
    // The test of cell comes first to keep the divisions from dividing by zero. Negative offsets
    // need their own test, since -10 / 50 is 0 and would pass as column 0.
    const bool onBoard = cell > 0 && dx >= 0 && dy >= 0 && dx / cell < 8 && dy / cell < 8;
    if (!userToMove || !assistRunning || !onBoard) return {kAssistNone, false};
    const bool occupied = board[static_cast<size_t>(dy / cell * 8 + dx / cell)] != 0;
    // A press on a disc shows the marks and stays here; one on an empty square is
    // the user's move and goes on to the program.
    if (event == BoardMouse::LeftDown) return {occupied ? kAssistCandidates : kAssistNone, occupied};
    // The remaining events only matter while marks are up; otherwise they go on to the program.
    if (!OverlayShown()) return {kAssistNone, false};
    switch (event) {
    // The press that brought up the marks was held back, so its release is too. Holding the right
    // button shows assistView, and letting go returns to the crosses.
    case BoardMouse::LeftUp: return {kAssistNone, true};
    case BoardMouse::RightDown: return {assistView, true};
    case BoardMouse::RightUp: return {kAssistCandidates, true};
    default: return {kAssistNone, false};
    }
}

std::vector<AssistMark> AssistMarks(int kind, const std::vector<SyncCandidateInfo>& candidates,
                                    const AssistColours& colours) {
    std::vector<AssistMark> out;
    if (kind < kAssistCandidates || kind > kAssistWinRate) return out;
    if (kind == kAssistCandidates) {
        for (const SyncCandidateInfo& c : candidates)
            if (c.square >= 0 && c.square < 64) out.push_back({c.square, {}, colours.candidate});
        return out;
    }
    const bool evaluation = kind == kAssistEvaluations || kind == kAssistBook;
    // Says whether a candidate has something to show for this kind. An opening count of 0 counts
    // as nothing, while evaluations are present for every candidate.
    auto has = [&](const SyncCandidateInfo& c) {
        switch (kind) {
        case kAssistBook: return c.hasBook != 0;
        case kAssistOpenings: return c.openings != 0;
        case kAssistRatio: return c.hasRatio != 0;
        case kAssistWinRate: return c.hasWinRate != 0;
        default: return true;
        }
    };
    auto valueOf = [&](const SyncCandidateInfo& c) {
        switch (kind) {
        case kAssistEvaluations: return c.value;
        case kAssistBook: return c.bookValue;
        case kAssistOpenings: return c.openings;
        case kAssistRatio: return c.ratio;
        default: return c.winRate;
        }
    };
    // The opening counts take the best over every candidate, the others over those
    // that have a value.
    int best = evaluation ? -1000000 : -10000;
    for (const SyncCandidateInfo& c : candidates)
        if (has(c) || kind == kAssistOpenings) best = std::max(best, valueOf(c));
    for (const SyncCandidateInfo& c : candidates) {
        if (c.square < 0 || c.square > 63) continue;
        // Candidates without a value keep their place in the list and are drawn as stars, not left
        // out.
        if (!has(c)) {
            out.push_back({c.square, u"***", colours.noInfo});
            continue;
        }
        const int v = valueOf(c);
        uint32_t colour = colours.candidate;
        // Being the best is tested before the sign, so the best of several losing moves still gets
        // the best colour. Evaluations 1500, 0 and -500 give best, worse and worse, as 0 is not
        // above zero.
        if (v == best)
            colour = colours.best;
        else if (evaluation)
            colour = v > 0 ? colours.better : colours.worse;
        const std::u16string text = evaluation                ? AssistDisplay::FormatEval(v)
                                    : kind == kAssistOpenings ? Num(v)
                                                              : Num(v) + u"%";
        out.push_back({c.square, text, colour});
    }
    return out;
}

void DrawAssistMarks(QImage& picture, const std::vector<AssistMark>& marks, const AssistColours& colours) {
    // Returns before a painter is opened on the picture, which stays untouched.
    if (marks.empty()) return;
    MarkPainter paint(picture, colours);
    for (const AssistMark& m : marks) {
        // An empty text selects the cross, which uses the candidate colour of colours and not the
        // mark's own.
        if (m.text.empty())
            paint.Mark(m.square);
        else
            paint.Text(m.square, m.text, m.colour);
    }
}

} // namespace desktoplink
