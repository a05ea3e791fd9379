#pragma once
// The long jobs of the main view: one runs at a time, under a kind number, with
// a registered owner window that is told to stop it (Escape and the stop command
// post the owner's stop message), busy mode while it runs, and progress and
// completion reports posted back to this window.
//
// The move analysis re-evaluates every position of the game record: it keeps
// many requests in flight at the engine, fills a copy of the record's analysis
// with the candidates' values and book values, and installs it only when every
// position has arrived; a stopped analysis changes nothing. The running searches'
// progress records are shown by the search progress display.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/document/MoveAnalysis.h"
#include "game/gameplay/EngineService.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/gameplay/SearchProgress.h"
#include "platform/ui/Wnd.h"

namespace gameplay {

class GameDriver;

// Progress and completion reports of a job (wParam the report, lParam its value).
constexpr unsigned WM_VIEW_BOOKLEARN = ui::WM_APP + 0;

enum ViewJobKind : int {
    VIEWJOB_NONE = 0,
    VIEWJOB_MOVE_ANALYSIS = 2,
};

enum JobReport : int {
    JOBREPORT_DONE = 0,            // finished without a result
    JOBREPORT_ANALYSIS_STEP = 1,   // lParam: positions done
    JOBREPORT_ANALYSIS_END = 2,    // lParam: 0 complete, 1 stopped
};

// Request tags of the move analysis: the base plus the move number.
constexpr int32_t kAnalysisTagBase = 0x4000;
// Searches of the analysis kept in flight at once.
constexpr int kAnalysisInFlight = 128;

struct AnalysisSettings {
    int depth = 8;         // lookahead in moves, 1 to 60
    int exactEmpties = 20; // exact solve from this many empty squares
    int profileIndex = 0;
    int bookIndex = 0;
};

class ViewJobs final : public ui::CWnd {
public:
    ViewJobs(GameDriver& driver, IEngineService& engine, IGameFrame& frame, IBoardDisplay& board);
    ~ViewJobs() override;

    // ---- The job protocol ----
    int Job() const { return job_; }
    // Registers the window that runs the job and its stop message; owner 0
    // clears it and leaves busy mode.
    void SetJobOwner(ui::HWND owner, unsigned stopMessage);
    bool HasJobOwner() const { return owner_ != 0; }
    // Posts the stop message to the owner; false when no job has one.
    bool PostStopJob();

    // ---- Move analysis ----
    // Every position of the game's record from the start to its last move is
    // analysed; afterwards the record shows the move it showed before. False (with
    // a message) when there is nothing to analyse or another job runs.
    bool StartMoveAnalysis(const std::u16string& title, const AnalysisSettings& settings);
    int AnalysisTotal() const { return last_ - first_ + 1; }
    int AnalysisDone() const { return done_; }
    // The records being filled (installed when complete).
    const std::vector<MoveAnalysis>& AnalysisRecords() const { return records_; }
    // The view shows an installed analysis in its panel and chart.
    std::function<void(const std::vector<MoveAnalysis>& records, const std::u16string& title)> onAnalysisInstalled;

    // ---- Engine results ----
    // Results of the jobs' own requests and progress records; true when taken.
    bool OnEngineResult(const SearchResult& r);
    SearchProgressDisplay& Progress() { return progress_; }

    // How long the board shows the stopped-job message.
    void SetNoticeMs(int ms) { noticeMs_ = ms; }
    // Ignores everything from the start of the exit on.
    void ExitProgram();

    ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override;

private:
    void OnJobProgress(int report, ui::LPARAM value);
    void StopJob();
    void PostAnalysisRequests();
    void OnAnalysisValues(const SearchResult& r);
    void EndAnalysis(bool complete);
    void ClearJob();

    GameDriver& driver_;
    IEngineService& engine_;
    IGameFrame& frame_;
    IBoardDisplay& board_;
    SearchProgressDisplay progress_;
    int job_ = VIEWJOB_NONE;
    ui::HWND owner_ = 0;
    unsigned stopMessage_ = 0;
    bool exiting_ = false;
    int noticeMs_ = 1500;

    // Move analysis
    AnalysisSettings settings_;
    std::u16string title_;
    std::vector<MoveAnalysis> records_;
    std::vector<uint8_t> moves_; // the record's moves with their colour bit
    BoardCells start_{};
    int startSide_ = 0;
    int first_ = 0;
    int last_ = -1;
    int next_ = 0;
    int inFlight_ = 0;
    int done_ = 0;
    int returnMove_ = 0;
};

} // namespace gameplay
