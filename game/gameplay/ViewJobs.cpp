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
    if (job_ == VIEWJOB_BOOK_LEARNING) engine_.AbortAll();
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
        progress_.OnProgress(r);
        return true;
    }
    if (r.tag >= kLearningTagBase && r.tag <= kLearningTagBase + kMaxMoves) {
        if (job_ == VIEWJOB_BOOK_LEARNING) OnLearningMove(r);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- move analysis

void ViewJobs::OnJobProgress(int report, ui::LPARAM value)
{
    switch (report) {
    case JOBREPORT_DONE:
        frame_.SetBusy(false);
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

void ViewJobs::StopJob()
{
    switch (job_) {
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
