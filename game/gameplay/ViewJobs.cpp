#include "game/gameplay/ViewJobs.h"

#include <algorithm>
#include <cstring>

#include "game/gameplay/CandidateBookValues.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameTexts.h"
#include "shared/engine/ReversiEngine.h"

namespace gameplay {

ViewJobs::ViewJobs(GameDriver& driver, IEngineService& engine, IGameFrame& frame, IBoardDisplay& board)
    : driver_(driver), engine_(engine), frame_(frame), board_(board), progress_(frame) {}

ViewJobs::~ViewJobs() = default;

void ViewJobs::SetJobOwner(std::function<void()> stop) {
    stopOwner_ = std::move(stop);
    frame_.SetBusy(static_cast<bool>(stopOwner_));
}

bool ViewJobs::PostStopJob() {
    if (!stopOwner_) return false;
    return posts_.Post(stopOwner_);
}

void ViewJobs::PostProgress(int report, int64_t value) {
    posts_.Post([this, report, value] {
        if (!exiting_) OnJobProgress(report, value);
    });
}

void ViewJobs::ClearJob() {
    job_ = VIEWJOB_NONE;
    SetJobOwner(nullptr);
}

void ViewJobs::ExitProgram() {
    exiting_ = true;
    if (job_ == VIEWJOB_BOOK_LEARNING) engine_.AbortAll();
    learnStop_ = true;
    if (job_ != VIEWJOB_NONE) ClearJob(); // the busy cursor goes with the job
}

bool ViewJobs::OnEngineResult(const SearchResult& r) {
    if (exiting_) return false;
    if (r.kind == SEARCHRESULT_PROGRESS) {
        // The computer's own search of a game shows nothing of its progress.
        if (driver_.ViewJob() != kComputerJob) progress_.OnProgress(r);
        return true;
    }
    if (r.tag >= kLearningTagBase && r.tag <= kLearningTagBase + kMaxMoves) {
        if (job_ == VIEWJOB_BOOK_LEARNING) OnLearningMove(r);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- move analysis

void ViewJobs::OnJobProgress(int report, int64_t value) {
    switch (report) {
    case JOBREPORT_DONE: frame_.SetBusy(false); break;
    case JOBREPORT_BOOK_LEARNING:
        if (job_ != VIEWJOB_BOOK_LEARNING) break;
        if (value == kLearningFinished || value == kLearningStopped)
            EndLearning(value == kLearningFinished);
        else
            frame_.SetStatusText(u"Book学習中: " + ui_text::Number(learnMoves_ - static_cast<int>(value)) + u"/" +
                                 ui_text::Number(learnMoves_));
        break;
    default: break;
    }
}

void ViewJobs::StopJob() {
    switch (job_) {
    case VIEWJOB_BOOK_LEARNING:
        if (learnStop_) break;
        // The search in flight is dropped, so the job ends here rather than at
        // its answer; the lines learned so far stay in the book.
        learnStop_ = true;
        engine_.AbortAll();
        PostProgress(JOBREPORT_BOOK_LEARNING, kLearningStopped);
        break;
    default:
        // A stop with no job of its own: nothing of the jobs is left to stop.
        ClearJob();
        break;
    }
}

} // namespace gameplay
