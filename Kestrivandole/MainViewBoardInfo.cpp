// The view's information over the board: the marks of the information modes with
// their tooltips and status lines (the database's move ratio and win rate, the book
// points with the book counted below each candidate, the openings), and the
// balloons that answer the left margin (players, move, discs, mobility, state,
// expected result, opening).
#include <algorithm>
#include <cstring>

#include "Kestrivandole/MainView.h"
#include "Kestrivandole/ViewStatistics.h"
#include "game/database/OpeningTable.h"
#include "game/gameplay/GameTexts.h"
#include "game/panelstats/PanelStats.h"
#include "platform/ui/Clipboard.h"
#include "shared/engine/ReversiEngine.h"

namespace kestrivandole {

namespace {

// The finished book counts are waiting in the view's worker.
constexpr unsigned WM_VIEW_BOOKCOUNTS = ui::WM_APP + 0x130;

using gameplay::ui_text::Number;

bool SameCandidates(const MoveAnalysis& a, const MoveAnalysis& b) {
    if (a.side != b.side || a.candidateCount != b.candidateCount) return false;
    for (int i = 0; i < a.candidateCount && i < kMaxCandidates; ++i)
        if (a.squares[i] != b.squares[i] || a.values16[i] != b.values16[i]) return false;
    return true;
}

int Mobility(const CReversiBoard& board, int colour) {
    int n = 0;
    for (int sq = 0; sq < 64; ++sq) n += board.IsLegalMove(sq, colour) ? 1 : 0;
    return n;
}

const char16_t* SideName(int side) { return side == COLOR_BLACK ? u"先手" : u"後手"; }

} // namespace

// ---------------------------------------------------------------- statistics

int32_t ViewStatistics::CountMatchingOpenings(const BoardCells& cells, int32_t side, int32_t square) {
    return Openings().CountMatchingOpenings(&cells, side, square);
}

CPanelStatistics ViewStatistics::Make() const {
    return CPanelStatistics(doc_.database.get(), &Openings(), doc_.options.threads, doc_.options.priorityIndex);
}

// ---------------------------------------------------------------- marks

void BoardAdapter::DrawInfoMarks(const gameplay::InfoMarks& marks) {
    const int side = marks.side;
    // The win rates are shown one by one as they are drawn; every other mark waits
    // for the board to be presented.
    const bool eachAtOnce = marks.mode == gameplay::INFOMODE_MOVE_WIN_RATE;
    for (const gameplay::SquareMark& m : marks.marks) {
        const int sq = m.square;
        if (sq < 0 || sq >= 64 || (haveShown_ && shown_.cell[sq] != 0)) continue;
        const int column = sq % 8, row = sq / 8, highlight = m.highlight ? 1 : 0;
        // The mover's mark lies under every number.
        DrawCell(sq, side == COLOR_BLACK ? SQUARE_HINT_BLACK : SQUARE_HINT_WHITE, false);
        switch (m.kind) {
        case gameplay::MarkKind::Mover: break;
        case gameplay::MarkKind::Number: board_.SetSquareNumber(column, row, side, m.value, highlight, false); break;
        case gameplay::MarkKind::Result: board_.SetSquareResult(column, row, side, m.value, highlight, false); break;
        case gameplay::MarkKind::Score: board_.SetSquareScore(column, row, side, m.value, highlight, false); break;
        case gameplay::MarkKind::Percent:
            board_.SetSquarePercent(column, row, side, m.value, highlight, eachAtOnce);
            break;
        }
        if (!m.tip.empty()) board_.SetSquareTip(sq, m.tip);
        hinted_.push_back(sq);
    }
    shownMode_ = marks.mode;
}

InfoSlot* MainView::SlotFor(const MoveAnalysis& shown, int move) {
    if (move >= 0 && move < kInfoSlots && SameCandidates(info_.Slot(move).analysis, shown)) return &info_.Slot(move);
    if (!SameCandidates(ownSlot_.analysis, shown)) {
        ownSlot_.analysis = shown;
        ownSlot_.stats = CandidateStats{};
    }
    return &ownSlot_;
}

gameplay::InfoSources MainView::InfoSourcesFor(int mode, const MoveAnalysis& shown, int move) {
    gameplay::InfoSources sources;
    // The database modes end as a job without a result ends: busy mode is left
    // once their marks are drawn, whichever way they were asked for. A job that
    // runs in busy mode meanwhile keeps it: its commands must stay closed.
    if ((mode == gameplay::INFOMODE_MOVE_RATIO || mode == gameplay::INFOMODE_MOVE_WIN_RATE) && jobs_ &&
        !driver_->ViewJobHoldsBusyMode())
        jobs_->PostJobDone();
    sources.candidateTips = !driver_->AutoMarksRunning();
    if (!statistics_) return sources;
    if (mode == gameplay::INFOMODE_MOVE_RATIO || mode == gameplay::INFOMODE_MOVE_WIN_RATE ||
        gameplay::UsesBookCounts(mode)) {
        InfoSlot* slot = SlotFor(shown, move);
        if (!gameplay::UsesBookCounts(mode)) {
            // Blocks while the database's games are counted on the statistics' threads.
            ui::CWaitCursor wait;
            statistics_->AnalyzeCandidates(*slot);
        }
        sources.stats = &slot->stats;
    }
    if (mode == gameplay::INFOMODE_OPENINGS) {
        BoardCells cells;
        driver_->Game().GetCells(cells);
        const int side = shown.side;
        sources.openingCount = [cells, side](int square) {
            return Openings().CountMatchingOpenings(&cells, side, square);
        };
        // The opening of the game with the candidate played at the shown move.
        sources.openingText = [this, move, side](int square) {
            if (move < 0 || move >= 64) return std::u16string();
            MoveList line = driver_->Game().GetHistory();
            line[static_cast<size_t>(move)] = static_cast<uint8_t>(square | (side == COLOR_BLACK ? 0x80 : 0));
            return driver_->OpeningTextOf(line, move + 1);
        };
        sources.registeredOpenings = Openings().GetOpeningCount();
    }
    return sources;
}

void MainView::ShowInfoMode(int mode) {
    RemoveBoardMark(false);
    const auto& records = driver_->Records();
    const int move = driver_->MovesPlayed();
    if (move < 0 || static_cast<size_t>(move) >= records.size()) {
        board_.Present();
        return;
    }
    const MoveAnalysis& a = records[static_cast<size_t>(move)];
    const gameplay::InfoMarks marks = gameplay::ComputeInfoMarks(mode, a, InfoSourcesFor(mode, a, move));
    if (marks.mode == gameplay::INFOMODE_NONE) {
        board_.Present();
        return;
    }
    boardMark_ = mode;
    boardAdapter_.DrawInfoMarks(marks);
    board_.Present();
    if (!marks.status.empty()) frameAdapter_.SetStatusText(marks.status);
    StartBookCounts(mode, a, move);
}

void MainView::StartBookCounts(int mode, const MoveAnalysis& shown, int move) {
    if (!gameplay::UsesBookCounts(mode) || !statistics_) return;
    bookMarked_ = shown;
    if (SlotFor(shown, move)->stats.bookCountsDone) return;
    gameplay::BookCountJob job;
    job.book = doc_.options.hintExtendedBook != 0 ? 1 : 0;
    job.move = move;
    uint8_t firstMover = 0;
    driver_->Game().GetInitialPosition(&job.start, &firstMover);
    const MoveList& history = driver_->Game().GetHistory();
    job.line.assign(history.data(), history.data() + std::clamp(move, 0, 64));
    job.side = shown.side;
    job.count = std::min<int>(shown.candidateCount, kMaxCandidates);
    std::memcpy(job.squares, shown.squares, sizeof job.squares);
    std::memcpy(job.bookValues, shown.values16, sizeof job.bookValues);
    bool any = false;
    for (int i = 0; i < job.count; ++i) any = any || job.bookValues[i] != kNoBookValue;
    if (!any) return;
    bookCounts_.Start(std::move(job), [this] { PostMessage(WM_VIEW_BOOKCOUNTS); });
}

void MainView::OnBookCounts() {
    const std::optional<gameplay::BookCountJob> job = bookCounts_.Take();
    if (!job || !driver_) return;
    // The candidates the counts belong to, as a record.
    MoveAnalysis counted{};
    counted.side = static_cast<uint8_t>(job->side);
    counted.candidateCount = static_cast<uint8_t>(job->count);
    std::memcpy(counted.squares, job->squares, sizeof counted.squares);
    std::memcpy(counted.values16, job->bookValues, sizeof counted.values16);
    InfoSlot* slot = SlotFor(counted, job->move);
    std::copy(job->leaves, job->leaves + kMaxCandidates, slot->stats.bookLeaves);
    std::copy(job->nodes, job->nodes + kMaxCandidates, slot->stats.bookNodes);
    slot->stats.bookCountsDone = 1;
    // The final tooltips, when the board still shows these candidates' book marks.
    if (driver_->MovesPlayed() != job->move || !gameplay::UsesBookCounts(boardAdapter_.ShownInfoMode()) ||
        !SameCandidates(bookMarked_, counted))
        return;
    for (int i = 0; i < job->count; ++i)
        if (job->bookValues[i] != kNoBookValue && job->squares[i] < 64)
            board_.SetSquareTip(job->squares[i],
                                gameplay::BookValueTip(job->bookValues[i], true, job->leaves[i], job->nodes[i]));
}

// ---------------------------------------------------------------- balloons

void MainView::Tip(const std::u16string& text) {
    // Shown over the board without blinking until the next click.
    board_.HideWaitMessage();
    board_.ShowWaitMessage(text, -1, -1, 0, false);
}

void MainView::ShowPlayerTip(int side) {
    const CPlayer* player = driver_->GetSelectedPlayer(side);
    Tip(std::u16string(SideName(side)) + u" " + (player ? player->handle : std::u16string()));
}

void MainView::ShowMoveTip() {
    const int moves = driver_->MovesPlayed();
    const int side = driver_->Game().GetSideToMove();
    if (side != 0)
        Tip(u"第" + Number(moves + 1) + u"手目 " + SideName(side));
    else
        Tip(u"終局 - 全" + Number(moves) + u"手");
}

void MainView::ShowDiscCountTip() {
    int black = 0, white = 0;
    driver_->Game().board.GetDiscCounts(&black, &white);
    Tip(u"石数 " + Number(black) + u" - " + Number(white));
}

void MainView::ShowMobilityTip() {
    const CReversiBoard& board = driver_->Game().board;
    Tip(u"手数 " + Number(Mobility(board, COLOR_BLACK)) + u" - " + Number(Mobility(board, COLOR_WHITE)));
}

void MainView::ShowStateTip() {
    // The driver tells the board at every start and stop of play; told once
    // more here, the tip cannot differ from the driver's state.
    board_.SetGameState(driver_->BoardGameState());
    Tip(board_.GetStatusText());
}

void MainView::ShowExpectedResultTip() {
    const std::u16string text = driver_->FormatExpectedResult();
    if (!text.empty()) BoardMessage(text);
}

void MainView::ShowOpeningTip() {
    const std::u16string text = driver_->GetOpeningText();
    if (!text.empty()) BoardMessage(text);
}

// ---------------------------------------------------------------- set-up

void MainView::InstallBoardInfo() {
    statistics_ = std::make_unique<ViewStatistics>(doc_);
    info_.SetStatistics(statistics_.get());
    boardAdapter_.infoSources = [this](int mode, const MoveAnalysis& shown) {
        return InfoSourcesFor(mode, shown, driver_->MovesPlayed());
    };
    // The hint marks drawn after a move say what they show in the status line,
    // as a mode the user picks does.
    boardAdapter_.infoDrawn = [this](int mode, const MoveAnalysis& shown, const std::u16string& status) {
        if (!status.empty()) frameAdapter_.SetStatusText(status);
        StartBookCounts(mode, shown, driver_->MovesPlayed());
    };
}

bool MainView::OnBoardInfoMessage(unsigned msg) {
    if (msg != WM_VIEW_BOOKCOUNTS) return false;
    if (!shutDown_) OnBookCounts();
    return true;
}

} // namespace kestrivandole
