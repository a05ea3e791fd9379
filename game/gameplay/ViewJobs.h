#pragma once
// The long jobs of the main view: one runs at a time, under a kind number, with
// a registered owner that is told to stop it (Escape and the stop command post
// the owner's stop call), busy mode while it runs, and progress and completion
// reports posted back to this object through the owner loop. A posted stop or
// report of a job that has ended meanwhile is dropped.
// Book learning is such a job; the move analysis of the record is the game
// driver's. The running searches' progress records are shown by the search
// progress display.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/document/MoveAnalysis.h"
#include "game/gameplay/EngineService.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/gameplay/SearchProgress.h"
#include "platform/base/OwnerLoop.h"

class CGameDatabase;

namespace gameplay {

class GameDriver;

enum ViewJobKind : int {
    VIEWJOB_NONE = 0,
    VIEWJOB_DESIGN_LOAD = 11,
    VIEWJOB_BOOK_LEARNING = 12,
};

enum JobReport : int {
    JOBREPORT_DONE = 0,          // finished without a result
    JOBREPORT_BOOK_LEARNING = 6, // value: positions left, 1000 finished, -1 stopped
};
constexpr int kLearningFinished = 1000;
constexpr int kLearningStopped = -1;
constexpr int32_t kNoFinalValue = -1000000;

// Request tags of book learning: the base plus the position.
constexpr int32_t kLearningTagBase = 0x4100;

// Book learning from the game record: every position not yet in book 0 is
// searched for its best move, and the line to it is added with that value.
struct BookLearningParams {
    int depth = 10;
    int wldEmpties = 0;
    int exactEmpties = 0;
    int32_t finalValue = kNoFinalValue; // the game's result from black's side, or none
    bool registerInDatabase = false;
    bool skipBookCheck = false;
    CGameDatabase* database = nullptr; // needed with registerInDatabase
    std::u16string blackName, whiteName;
    // Runs when learning has ended, finished or stopped (a pending next game).
    std::function<void()> afterLearning;
};

class ViewJobs final {
public:
    ViewJobs(GameDriver& driver, IEngineService& engine, IGameFrame& frame, IBoardDisplay& board);
    ~ViewJobs();
    ViewJobs(const ViewJobs&) = delete;
    ViewJobs& operator=(const ViewJobs&) = delete;

    // ---- The job protocol ----
    int Job() const { return job_; }
    // Registers the stop call of whoever runs the job (it runs on the owner
    // thread, posted); an empty one clears the owner and leaves busy mode.
    void SetJobOwner(std::function<void()> stop);
    bool HasJobOwner() const { return static_cast<bool>(stopOwner_); }
    // Posts the owner's stop call; false when no job has one.
    bool PostStopJob();
    // Stops the running job now, before the caller starts another: the owner's
    // stop runs at once and book learning ends here instead of at its report.
    void StopJobNow();
    // A job that its owner runs (a design being read): busy mode with the stop
    // command offered, which runs stop. EndJob leaves it, unless another job has
    // taken its place meanwhile.
    void BeginJob(int kind, std::function<void()> stop);
    void EndJob(int kind);
    // Posts the report of work that ended without a result: when it arrives, once
    // the running handler is over, busy mode is left.
    void PostJobDone();

    // ---- Book learning ----
    // False when another job runs or the record has no moves.
    bool StartBookLearning(const BookLearningParams& params);
    int LearningTotal() const { return learnMoves_; }
    bool Learning() const { return job_ == VIEWJOB_BOOK_LEARNING; }
    // Makes after what runs when the running learning ends (in place of what was
    // to run) and asks it to stop.
    void StopLearningThen(std::function<void()> after);
    int LinesAdded() const { return linesAdded_; }
    // Book 0 changed: the view saves it at once or marks it changed.
    std::function<void()> onBooksChanged;

    // ---- Engine results ----
    // Results of the jobs' own requests and progress records; true when taken.
    bool OnEngineResult(const SearchResult& r);
    SearchProgressDisplay& Progress() { return progress_; }

    // How long the board shows the stopped-job message.
    void SetNoticeMs(int ms) { noticeMs_ = ms; }
    // Ignores everything from the start of the exit on.
    void ExitProgram();

private:
    void OnJobProgress(int report, int64_t value);
    // Posts a progress report to this object.
    void PostProgress(int report, int64_t value);
    // now: book learning ends here rather than at its posted report.
    void StopJob(bool now);
    void ClearJob();
    void NextLearningStep();
    void OnLearningMove(const SearchResult& r);
    void AddLearnedLine(const uint8_t* line, int32_t blackValue);
    void EndLearning(bool finished);

    GameDriver& driver_;
    IEngineService& engine_;
    IGameFrame& frame_;
    IBoardDisplay& board_;
    SearchProgressDisplay progress_;
    int job_ = VIEWJOB_NONE;
    std::function<void()> stopOwner_;
    unsigned ownerRun_ = 0; // counts the owners set, so that a late posted stop finds its own
    bool exiting_ = false;
    int noticeMs_ = 1500;

    // The game the job works on
    std::vector<uint8_t> moves_; // the record's moves with their colour bit
    BoardCells start_{};
    int startSide_ = 0;

    // Book learning
    BookLearningParams learning_;
    std::vector<bool> inBook_;
    int learnMoves_ = 0;
    unsigned learnRun_ = 0; // counts the learnings started, so that a late report finds its own
    int learnNext_ = -1;    // the position searched next, counting down
    bool learnStop_ = false;
    bool learnWaiting_ = false;
    int linesAdded_ = 0;

    // Last: closed before the fields go away.
    platform::PostQueue posts_;
};

} // namespace gameplay
