#include "game/gameplay/ViewJobs.h"

#include <algorithm>
#include <cstring>

#include "game/gameplay/CandidateBookValues.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameTexts.h"
#include "shared/engine/ReversiEngine.h"

namespace gameplay {

ViewJobs::ViewJobs(GameDriver& driver, IEngineService& engine, IGameFrame& frame, IBoardDisplay& board)
    : driver_(driver), engine_(engine), frame_(frame), board_(board), progress_(frame)
{
}

ViewJobs::~ViewJobs() = default;

void ViewJobs::SetJobOwner(ui::HWND owner, unsigned stopMessage)
{
    if (!owner) {
        frame_.SetBusy(false);
        owner_ = 0;
        stopMessage_ = 0;
        return;
    }
    owner_ = owner;
    stopMessage_ = stopMessage;
    frame_.SetBusy(true);
}

bool ViewJobs::PostStopJob()
{
    if (!owner_) return false;
    return ui::PostMessage(owner_, stopMessage_, 0, 0);
}

void ViewJobs::ClearJob()
{
    job_ = VIEWJOB_NONE;
    SetJobOwner(0, 0);
}

void ViewJobs::ExitProgram()
{
    exiting_ = true;
    if (job_ == VIEWJOB_MOVE_ANALYSIS || job_ == VIEWJOB_BOOK_LEARNING) engine_.AbortAll();
    learnStop_ = true;
    if (job_ != VIEWJOB_NONE) ClearJob(); // the busy cursor goes with the job
}

ui::LRESULT ViewJobs::WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp)
{
    if (msg == WM_VIEW_BOOKLEARN) {
        if (!exiting_) OnJobProgress(static_cast<int>(wp), lp);
        return 0;
    }
    if (msg == WM_VIEW_STOPJOB) {
        if (!exiting_) StopJob();
        return 0;
    }
    return CWnd::WindowProc(msg, wp, lp);
}

bool ViewJobs::OnEngineResult(const SearchResult& r)
{
    if (exiting_) return false;
    if (r.kind == SEARCHRESULT_PROGRESS) {
        // The analysis searches positions other than the one on show, and its own
        // reports say how far it is.
        if (job_ != VIEWJOB_MOVE_ANALYSIS) progress_.OnProgress(r);
        return true;
    }
    if (r.tag >= kLearningTagBase && r.tag <= kLearningTagBase + kMaxMoves) {
        if (job_ == VIEWJOB_BOOK_LEARNING) OnLearningMove(r);
        return true;
    }
    if (r.tag < kAnalysisTagBase || r.tag > kAnalysisTagBase + kMaxMoves) return false;
    // An answer to a stopped analysis, or one after the last position arrived.
    if (job_ != VIEWJOB_MOVE_ANALYSIS || done_ == AnalysisTotal()) return true;
    if (r.kind == SEARCH_MOVE_VALUES) {
        OnAnalysisValues(r);
    } else {
        // The engine refused a position: the records would no longer match the
        // game, so the analysis ends with an error instead of going on.
        engine_.AbortAll();
        frame_.ShowWarning(title_, u"問題が発生したため処理を中止しました");
        PostMessage(WM_VIEW_BOOKLEARN, JOBREPORT_ANALYSIS_END, 1);
        done_ = AnalysisTotal(); // nothing else is taken; the end report finishes the job
        inFlight_ = 0;
    }
    return true;
}

// ---------------------------------------------------------------- move analysis

bool ViewJobs::StartMoveAnalysis(const std::u16string& title, const AnalysisSettings& settings)
{
    const CReversiEngine& game = driver_.Game();
    const int n = std::min(game.GetRecordedMoveCount(), kMaxMoves);
    if (n == 0) {
        frame_.ShowInformation(title, u"分析対象の局面はありません");
        return false;
    }
    if (job_ != VIEWJOB_NONE || owner_ || driver_.GetPlayState() != PLAY_STOPPED || driver_.ViewJob() != 0)
        return false;
    settings_ = settings;
    settings_.depth = std::clamp(settings_.depth, 1, 60);
    settings_.exactEmpties = std::clamp(settings_.exactEmpties, 0, 60);
    title_ = title;
    returnMove_ = driver_.MovesPlayed();

    uint8_t side = 0;
    game.GetInitialPosition(&start_, &side);
    startSide_ = side;
    const MoveList& history = game.GetHistory();
    moves_.assign(history.data(), history.data() + n);

    // The copy starts from what the record holds, so a position the engine cannot
    // answer keeps its earlier analysis.
    const std::vector<MoveAnalysis>& current = driver_.Records();
    records_.assign(static_cast<size_t>(n) + 1, MoveAnalysis{});
    for (size_t i = 0; i < records_.size() && i < current.size(); ++i) records_[i] = current[i];
    CReversiEngine scratch;
    scratch.SetPosition(start_, startSide_);
    for (int i = 0; i <= n; ++i) {
        MoveAnalysis& a = records_[static_cast<size_t>(i)];
        scratch.GetCells(a.cells);
        a.side = static_cast<uint8_t>(scratch.GetSideToMove());
        if (i < n) scratch.PlayMove(moves_[static_cast<size_t>(i)] & 0x7F, (moves_[static_cast<size_t>(i)] & 0x80) ? COLOR_BLACK : COLOR_WHITE);
    }
    first_ = 0;
    next_ = 0;
    // Nothing is left to analyse in a finished game's last position.
    last_ = records_[static_cast<size_t>(n)].side == 0 ? n - 1 : n;
    inFlight_ = 0;
    done_ = 0;

    job_ = VIEWJOB_MOVE_ANALYSIS;
    board_.ShowMessage(u"着手分析実行中", 0);
    SetJobOwner(GetSafeHwnd(), WM_VIEW_STOPJOB);
    progress_.Reset();
    PostAnalysisRequests();
    return true;
}

void ViewJobs::PostAnalysisRequests()
{
    CReversiEngine scratch;
    while (inFlight_ < kAnalysisInFlight && next_ <= last_) {
        const MoveAnalysis& a = records_[static_cast<size_t>(next_)];
        EngineRequest request;
        request.kind = SEARCH_MOVE_VALUES;
        request.id = kAnalysisTagBase + next_;
        request.cells = a.cells;
        request.side = a.side;
        ResetEngineSettings(request.settings);
        request.settings[ES_MIDGAME_DEPTH] = settings_.depth;
        request.settings[ES_EXACT_EMPTIES] = settings_.exactEmpties;
        request.profileIndex = settings_.profileIndex;
        request.bookIndex = settings_.bookIndex;
        ++next_;
        ++inFlight_;
        engine_.Post(request);
    }
}

void ViewJobs::OnAnalysisValues(const SearchResult& r)
{
    const int t = r.tag - kAnalysisTagBase;
    if (t < first_ || t > last_) return;
    --inFlight_;
    MoveAnalysis& a = records_[static_cast<size_t>(t)];
    const int n = std::clamp(r.count, 0, kMaxCandidates);
    a.candidateCount = static_cast<uint8_t>(n);
    const uint8_t kind = static_cast<uint8_t>(r.code == SEARCHKIND_EXACT ? kCandidateExact
                                              : r.code == SEARCHKIND_WLD ? kCandidateWinLossDraw
                                                                         : std::clamp(r.depthDone, 0, 99));
    for (int i = 0; i < n; ++i) {
        a.squares[i] = r.squares[i];
        a.values[i] = r.values[i];
        a.flags[i] = kind;
        std::memcpy(a.lines[i].data(), r.lines[i], sizeof(a.lines[i]));
    }
    if (t < static_cast<int>(moves_.size())) {
        const int played = moves_[static_cast<size_t>(t)] & 0x7F;
        for (int i = 0; i < n; ++i)
            if (a.squares[i] == played) {
                a.played = static_cast<uint8_t>(i);
                break;
            }
    }
    FillCandidateBookValues(driver_.Game(), t, settings_.bookIndex, a);
    ++done_;
    PostMessage(WM_VIEW_BOOKLEARN, JOBREPORT_ANALYSIS_STEP, done_);
    if (done_ == AnalysisTotal()) {
        PostMessage(WM_VIEW_BOOKLEARN, JOBREPORT_ANALYSIS_END, 0);
        return;
    }
    PostAnalysisRequests();
}

void ViewJobs::OnJobProgress(int report, ui::LPARAM value)
{
    switch (report) {
    case JOBREPORT_DONE:
        frame_.SetBusy(false);
        break;
    case JOBREPORT_ANALYSIS_STEP:
        if (job_ != VIEWJOB_MOVE_ANALYSIS) break; // still on its way when the job stopped
        frame_.SetStatusText(u"分析中: " + ui_text::Number(static_cast<int>(value)) + u"/" +
                             ui_text::Number(AnalysisTotal()));
        break;
    case JOBREPORT_ANALYSIS_END:
        if (job_ != VIEWJOB_MOVE_ANALYSIS) break;
        EndAnalysis(value == 0);
        break;
    case JOBREPORT_BOOK_LEARNING:
        if (job_ != VIEWJOB_BOOK_LEARNING) break;
        if (value == kLearningFinished || value == kLearningStopped) EndLearning(value == kLearningFinished);
        else
            frame_.SetStatusText(u"Book学習中: " + ui_text::Number(learnMoves_ - static_cast<int>(value)) + u"/" +
                                 ui_text::Number(learnMoves_));
        break;
    default:
        break;
    }
}

void ViewJobs::EndAnalysis(bool complete)
{
    if (complete) {
        frame_.SetStatusText(u"分析完了");
        driver_.SetRecordAnalysis(records_, returnMove_);
        if (onAnalysisInstalled) onAnalysisInstalled(records_, title_);
    } else {
        frame_.SetStatusText(u"");
    }
    board_.ShowMessage(u"", 0);
    ClearJob();
}

void ViewJobs::StopJob()
{
    switch (job_) {
    case VIEWJOB_MOVE_ANALYSIS:
        // Every position has arrived: the end report on its way finishes the job.
        if (done_ == AnalysisTotal()) break;
        // Nothing posted before the abort is answered afterwards, so no answer of
        // this analysis can reach a later job.
        engine_.AbortAll();
        inFlight_ = 0;
        board_.ShowMessage(u"処理を中止しました", noticeMs_);
        frame_.SetStatusText(u"");
        ClearJob();
        break;
    case VIEWJOB_BOOK_LEARNING:
        if (learnStop_) break;
        // The search in flight is dropped, so the job ends here rather than at
        // its answer; the lines learned so far stay in the book.
        learnStop_ = true;
        engine_.AbortAll();
        PostMessage(WM_VIEW_BOOKLEARN, JOBREPORT_BOOK_LEARNING, kLearningStopped);
        break;
    default:
        // A stop with no job of its own: the game's search is stopped by the driver.
        if (owner_ && owner_ != GetSafeHwnd()) ui::PostMessage(owner_, stopMessage_, 0, 0);
        else ClearJob();
        break;
    }
}

} // namespace gameplay
