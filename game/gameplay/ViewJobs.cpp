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
    ++ownerRun_;
    frame_.SetBusy(static_cast<bool>(stopOwner_));
}

bool ViewJobs::PostStopJob() {
    if (!stopOwner_) return false;
    // A stop that comes after its job has ended (stopped at once for another
    // one) must not end the job that runs then.
    return posts_.Post([this, owner = ownerRun_] {
        if (owner == ownerRun_ && stopOwner_) stopOwner_();
    });
}

void ViewJobs::StopJobNow() {
    if (job_ == VIEWJOB_BOOK_LEARNING) {
        if (!exiting_) StopJob(true);
        return;
    }
    if (!stopOwner_) return;
    const std::function<void()> stop = stopOwner_; // the call may clear the owner
    stop();
}

void ViewJobs::PostProgress(int report, int64_t value) {
    posts_.Post([this, report, value, run = learnRun_] {
        if (!exiting_ && run == learnRun_) OnJobProgress(report, value);
    });
}

void ViewJobs::PostJobDone() {
    posts_.Post([this] {
        if (!exiting_ && job_ == VIEWJOB_NONE) OnJobProgress(JOBREPORT_DONE, 0);
    });
}

void ViewJobs::BeginJob(int kind, std::function<void()> stop) {
    job_ = kind;
    SetJobOwner(std::move(stop));
}

void ViewJobs::EndJob(int kind) {
    if (job_ == kind) ClearJob();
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

void ViewJobs::StopJob(bool now) {
    switch (job_) {
    case VIEWJOB_BOOK_LEARNING:
        if (!learnStop_) {
            // The search in flight is dropped, so the job ends here rather than at
            // its answer; the lines learned so far stay in the book.
            learnStop_ = true;
            engine_.AbortAll();
            if (!now) PostProgress(JOBREPORT_BOOK_LEARNING, kLearningStopped);
        }
        // Ended now, the learning's reports still on their way find it gone.
        if (now) EndLearning(false);
        break;
    default:
        // A stop with no job of its own: nothing of the jobs is left to stop.
        ClearJob();
        break;
    }
}

} // namespace gameplay
