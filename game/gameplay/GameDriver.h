#pragma once
// The game driver of the main view: the turn loop of a game between any two players
// of the document's list, the engine's candidate values and computer moves, the
// clock, the end of a game with its series counters and the next game, the status
// texts, take-back, record loading and the game-state snapshot of the game file.
//
// It is no window: its timers and the calls posted to it (engine answers, the
// training worker's result, stop requests) go through the owner loop the program
// installed (platform/base/OwnerLoop.h), a manual one or the user-interface one on
// a fake clock in tests. Everything runs on the owner thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/database/GameDatabase.h"
#include "game/document/GameFile.h"
#include "game/document/MoveAnalysis.h"
#include "game/document/OptionFile.h"
#include "game/document/Player.h"
#include "game/gameplay/BoardInput.h"
#include "game/gameplay/DesktopLinkGame.h"
#include "game/gameplay/DriverContext.h"
#include "game/gameplay/EngineService.h"
#include "game/gameplay/GameClock.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/gameplay/NetGame.h"
#include "game/gameplay/RecordAnalysis.h"
#include "game/gameplay/RecordLoader.h"
#include "game/gameplay/RecordTransform.h"
#include "game/gameplay/Training.h"
#include "platform/base/OwnerLoop.h"
#include "platform/base/Thread.h"
#include "shared/engine/PlayControlRecord.h"
#include "shared/engine/ReversiEngine.h"

namespace gameplay {

struct SeriesCounters {
    int games = 0;
    int blackWins = 0;
    int whiteWins = 0;
    int draws = 0;
};

class GameDriver final : private ITurnSteps {
public:
    GameDriver(IBoardDisplay& board, IInfoPanel& panel, IGameFrame& frame, IEngineService& engine,
               const OptionRecord& options);
    ~GameDriver();
    GameDriver(const GameDriver&) = delete;
    GameDriver& operator=(const GameDriver&) = delete;

    // The selectable players: entry 0 the human, then computer players; not owned.
    void SetPlayers(std::vector<CPlayer*> players);
    void SelectPlayers(int blackIndex, int whiteIndex);
    // Turn change outside network play: the two players change colours and a
    // running game goes on with the player who now has the move; the game is
    // neither stopped nor restarted.
    void ChangeTurn();
    CPlayer* GetSelectedPlayer(int side) const;
    int SelectedIndex(int side) const { return side == COLOR_WHITE ? whiteIndex_ : blackIndex_; }
    // The time of the running turn as charged so far.
    int TurnElapsedMs() const { return clock_.TurnMs(); }

    // ---- The turn loop ----
    void NewGame(); // standard start, series cleared, stopped
    void SetupGame(const BoardCells* cells, int side);
    void StartGame();
    void StopGame();
    void Resign();
    // The board reported a click on a square (left button released).
    void OnBoardClick(int square);
    // While the game waits before a turn (the sounds of a step, the flips of a
    // move, the speech, the search that opens the turn) a click of the user who
    // moves next is kept: the turn that begins plays it when it is the user's and
    // the square a move there. The game's end, a stop, a take-back and a change of
    // sides drop it. True while a game runs and the user moves next, so that the
    // board reports the user's clicks.
    bool TakesKeptClick() const;
    // The user pressed a button on the board, or let go of it outside every square
    // without a move: the automatic marks and a blinking training answer stop, and
    // the hint marks stay away for the rest of the turn.
    void HideMarksForUser();
    // A release that is no move: the turn's marks count as hidden by the user,
    // and whatever blinks goes on (only a press stops it).
    void NoteMarksHiddenByUser() { marksHidden_ = true; }
    bool MarksHiddenForUser() const { return marksHidden_; }
    // The automatic candidate marks of the human's turn are blinking.
    bool AutoMarksRunning() const { return markTimerRunning_; }
    // Goes back to the last position where the side to move of the shown position
    // moved before, keeping the later moves in the record; a running game goes on
    // from there.
    void TakeBack();
    // Goes back to the last position where side was to move (a game goes on from there).
    void TakeBackTo(int side);
    bool CanTakeBack() const { return ctx_.moves > 0; }
    // The computer's running search is cut short: it plays the best of the turn's
    // candidate values at once. False when no computer is thinking.
    bool MoveNow();
    // Shows the position after n moves of the record (clamped to the record).
    void ShowMove(int n) { GoToMove(n); }

    // The comment balloon has closed: the turn goes on where it waited for it.
    // A comment balloon closed; value is the close value it was shown with.
    void OnCommentClosed(int value);

    // ---- Board input: discs placed with the mouse ----
    // Stops the game and lets the clicks on the board edit the shown position.
    void BeginBoardInput() { boardInput_.BeginBoardInput(); }
    // A click on a square while editing: the square takes the input colour; a
    // click on a square that already holds it moves the colour on first (empty,
    // black, white, empty ...).
    void BoardInputClick(int square) { boardInput_.BoardInputClick(square); }
    // Leaves board input: a new game from the edited board with side to move.
    void EndBoardInput(int side) { boardInput_.EndBoardInput(side); }
    int BoardInputColour() const { return boardInput_.BoardInputColour(); }

    // ---- Training ----
    // Replays a registered opening: the human must find its moves, the other side
    // plays them. newLine false repeats the current line. False when no training
    // started.
    bool StartOpeningTraining(bool newLine, const TrainingSettings& settings) {
        return trainer_.StartOpeningTraining(newLine, settings);
    }
    bool TrainingActive() const { return trainer_.TrainingActive(); }
    int TrainingMistakes() const { return trainer_.TrainingMistakes(); }
    const std::vector<uint8_t>& TrainingLine() const { return trainer_.TrainingLine(); }
    // Endgame training: a position with settings.empties empty squares taken from a
    // game of the database (or generated, source 0, when database may be null), solved exactly on a worker thread (job
    // 4) before it is offered; moves as good as the solution count as right. newPosition false repeats the current
    // position. The database must stay alive and unchanged while the job runs (the user interface is busy meanwhile).
    bool StartEndgameTraining(bool newPosition, const TrainingSettings& settings, const CGameDatabase* database) {
        return trainer_.StartEndgameTraining(newPosition, settings, database);
    }
    int TrainingValue() const { return trainer_.TrainingValue(); }
    // Called with the kind (0 opening, 1 endgame) when the user wants another
    // training after the end of one (the document shows its settings again).
    std::function<void(int kind)> onTrainingChosenAgain;

    // ---- Records and the snapshot of the game file ----
    // Loads a game: the moves are checked one by one and the load stops at the
    // first one that is not legal, with one warning; the moves after the end of the
    // game are left out without one. The analysis is rebuilt by the engine as job
    // 5. Returns the number of moves taken. With append the moves
    // continue the game from its current move (cells and side are not used): the
    // analysis of the positions before it is kept and the moves after it dropped.
    int LoadRecord(const BoardCells* cells, int side, const uint8_t* moves, int count, bool append = false) {
        return recordLoader_.LoadRecord(cells, side, moves, count, append);
    }
    bool RecordLoadRunning() const { return ctx_.viewJob == kRecordLoadRequest; }
    // Sets up the game from cells and side with the moves (count of them, or up to
    // the first 255) and analyses every position at once on the calling thread:
    // candidates, values and book values, the played move marked. A move that is not
    // legal is skipped. The game is left at its last position, the clocks at zero.
    void RebuildRecordAnalysis(const BoardCells* cells, int side, const uint8_t* moves, int count) {
        recordLoader_.RebuildRecordAnalysis(cells, side, moves, count);
    }
    void GetGameState(GameFileData& out) const;
    // Restores a game file's game; with restorePlayers the players and clocks too.
    bool SetGameState(const GameFileData& state, bool restorePlayers);

    // ---- Texts ----
    std::u16string FormatGameStatus();
    std::u16string FormatExpectedResult() const;
    std::u16string GetOpeningText() const;
    // The same for the game's initial position with the first moves of line.
    std::u16string OpeningTextOf(MoveList line, int moves) const;
    const std::u16string& LastResultText() const { return resultText_; }

    // ---- Jobs ----
    // A request to stop the running job: a record load keeps the positions analysed
    // so far, a computer's search stops the game, anything else is aborted and busy
    // mode left. Ignored once the exit has begun.
    void StopJob();
    // The same request, posted: it runs after what is already queued to the driver.
    bool PostStopJob();

    // Engine results and progress records go here first; true when the view's
    // jobs took them (they share the driver's engine mailbox).
    std::function<bool(const SearchResult&)> resultHook;
    // Installs an analysis of the record (one entry per position) and shows
    // position showMove.
    void SetRecordAnalysis(const std::vector<MoveAnalysis>& records, int showMove);
    // Book learning after each game: called once the game has ended, with whether
    // the next game follows; true when learning has started, and then the next game
    // waits for RematchAfterLearning.
    std::function<bool(bool nextGame)> learnAfterGame;
    void RematchAfterLearning();

    // A game that ended: the names of both players and the thinking-time remark.
    // The document registers it in the database and the book, and in the user's
    // game history when intoHistory is set: for a game played out on the board
    // here, never for a game the desktop link finished.
    std::function<void(const std::u16string& black, const std::u16string& white, const std::u16string& remark,
                       bool intoHistory)>
        onGameEnded;

    // ---- Analysis of the shown position and of the record ----
    // The record's symmetries: the game and every stored analysis are rewritten; the
    // shown position is not redrawn (ReorientRecord does that).
    void RotateRecordRight90() { analysis_.RotateRecordRight90(); }
    void MirrorRecordLeftRight() { analysis_.MirrorRecordLeftRight(); }
    void FlipRecordUpDown() { analysis_.FlipRecordUpDown(); }
    // Kinds 0 to 3 (see ReorientKind) or a first move to turn the game to (D3, C4,
    // F5, E6). Shows the position again and "<name>完了"; false after a warning when
    // the game does not start from the standard position or has no move.
    bool ReorientRecord(int kind, std::u16string_view name) { return analysis_.ReorientRecord(kind, name); }
    // Job 1: kind 0 lookahead of every move (depth, precision in percent), 1 of the
    // best move, 2 and 3 the win/loss/draw solve, 4 and 5 the exact solve. The
    // answer goes into the shown position's analysis. False when nothing started.
    bool StartLookahead(int kind, int depth, int precision) { return analysis_.StartLookahead(kind, depth, precision); }
    int LookaheadKind() const { return analysis_.LookaheadKind(); }
    // Job 6: the chosen candidates of the shown position searched (mode 0 lookahead
    // of depth with precision, 2 win/loss/draw, 4 exact); their results go into the
    // shown move's analysis. False when another job runs or no square is legal.
    bool StartCandidateAnalysis(int mode, int depth, int precision, const uint8_t* squares, int count) {
        return analysis_.StartCandidateAnalysis(mode, depth, precision, squares, count);
    }
    // Job 2: every position of the record analysed again with the lookahead depth
    // and the exact solve from exactFrom empties; the records are replaced only when
    // the whole record was analysed. False when nothing started (no move).
    bool StartMoveAnalysis(int depth, int exactFrom, std::u16string_view name) {
        return analysis_.StartMoveAnalysis(depth, exactFrom, name);
    }
    // Job 3: walks the record back from its end, solving one position at a time,
    // to the position that answers the question of the kind: 0 where the loser
    // could still have turned the result, 1 where the score was not yet fixed, 2
    // and 3 black's and white's last mistake. Shows it with the best and the
    // played move marked. False when no job started (nothing to search).
    bool StartPositionSearch(int kind, std::u16string_view name) { return analysis_.StartPositionSearch(kind, name); }
    // The simulation game: the computer player of this name asks
    // chooseSimulationMove for its move (a square, or -1 when the database has
    // none) before it searches; without data the game stops when
    // simulationStopsWithoutData is set. The logo's name shows where each of its
    // moves came from (kLogoTintDatabaseMove, kLogoTintSearchedMove). NewGame ends
    // the simulation and gives the logo its own colour back.
    std::u16string simulationPlayer;
    bool simulationStopsWithoutData = false;
    std::function<int(const MoveAnalysis&)> chooseSimulationMove;
    // Starts the game of the simulation set up above, the logo in the database's colour.
    void StartSimulationGame();
    // The move analysis has replaced the records (the document opens its report).
    std::function<void(const std::u16string& name)> onMoveAnalysisDone;
    // Asked by NewGame (rematch false) and by the rematch of a series (true) before
    // the standard start is set up: true when it has set up the game itself.
    std::function<bool(bool rematch)> onNewGameStart;
    // The application's play control: every game set up copies it into the
    // engine's copy, which the game-move search reads and counts the game's
    // variations in. Null leaves the engine's copy alone.
    const PlayControlRecord* playControl = nullptr;

    // ---- Network play ----
    NetGame& Net() { return net_; }
    const NetGame& Net() const { return net_; }

    // ---- The desktop link ----
    DesktopLinkGame& DesktopLink() { return link_; }
    const DesktopLinkGame& DesktopLink() const { return link_; }

    // ---- Shutdown ----
    // Kills the timers, aborts the engine and ignores what still arrives.
    void ExitProgram();

    // ---- State for the windows and tests ----
    int GetPlayState() const { return ctx_.playState; }
    // The play as the board's status tooltip names it: 1 a game (running or ended
    // and not yet left), 2 a training, 0 stopped or board input.
    int BoardGameState() const;
    int MovesPlayed() const { return ctx_.moves; }
    int SideToMove() const { return ctx_.side; }
    const SeriesCounters& Series() const { return series_; }
    int BlackClockMs() const { return clock_.BlackMs(); }
    int WhiteClockMs() const { return clock_.WhiteMs(); }
    bool ResultPending() const { return resultPending_; }
    // A square clicked before its turn was ready (the first move of a game asked
    // for on the stopped board, or a click while the turn is prepared) waits to be
    // played.
    bool SquarePending() const { return queuedSquare_ >= 0; }
    const CReversiEngine& Game() const { return ctx_.game; }
    // Seeds the game's draws: the computer's remarks and the random training lines.
    void SeedRandom(uint32_t seed) { ctx_.game.SeedRandom(seed); }
    const std::vector<MoveAnalysis>& Records() const { return ctx_.records; }
    int ViewJob() const { return ctx_.viewJob; }
    // True while the running view job is one that keeps busy mode until it ends.
    bool ViewJobHoldsBusyMode() const;

    // Timers of the game by id (ViewTimer): a timer repeats until it is killed;
    // one armed with 0 runs once, after what is already queued.
    void SetTimer(unsigned id, unsigned periodMs);
    bool KillTimer(unsigned id);
    // The clock tick: charges the game's side to move, checks the time limit and
    // makes the time announcements (also called by timer 0).
    void UpdateClock();
    // Rating of a move among the candidates of analysis, in percent; false when the
    // candidates are too close to rate (within the minimum spread).
    static bool RateMove(const MoveAnalysis& analysis, int square, int minimumSpreadDiscs, int* percent);
    // The candidate of the square becomes the played one (added when the search did
    // not list it).
    static void MarkPlayedCandidate(MoveAnalysis& a, int square);
    // Thinking time as the end-of-game remark shows it.
    static std::u16string FormatThinkingTime(int ms);

private:
    // Lines the computer solved: squares from the game's start, 255 after the last,
    // with their value from black's side. path[0] == 255: none.
    struct SolvedPath {
        uint8_t squares[64];
        int16_t value = 0;
    };

    void OnTimer(unsigned id);
    // The running job stops as its stop command stops it.
    void StopRunningJob();
    // Takes what the engine has left in the mailbox.
    void OnEngineResults();

    void PrepareMove() override;
    void RequestCandidateValues();
    void OnCandidateValues(const SearchResult& r);
    void DispatchTurn();
    void ShowWaitingSquare();
    void RequestComputerMove();
    void OnComputerMove(const SearchResult& r);
    // The computer's move when its search gave none it can play: the best legal
    // one of the turn's candidate values, else the first legal square; -1 when the
    // side has no move.
    int FallbackComputerMove() const;
    // Plays the fallback move as the search's answer; false when there is none.
    bool PlayFallbackMove();
    // The answered move shows once the player's least thinking time has passed.
    void ShowComputerMoveAfterWait();
    // The answered move's turn ends: its clock is charged, then the move shows.
    void ShowAnsweredMove();
    void OnEngineResult(const SearchResult& r);
    // The clocks start from zero and the next start is a new game's.
    void ResetClocksForNewGame() override;
    void ShowMoveResult();
    void PlayHumanMove(int square);
    // The kept click is a move of the side to move, which the user plays.
    bool KeptClickPlayable() const;
    // Plays the kept click as the user's move when it is one (it is dropped
    // either way); true when a move was played or waits for the thinking-time
    // sound that holds the turn.
    bool PlayKeptClick();
    void ForgetKeptClick() override { keptClick_ = -1; }
    void PlayPendingMove();
    // Plays square for the side to move; animate false shows its flips at once
    // even when the options animate them.
    void ExecuteMove(int square, bool animate = true);
    void NextStep();
    bool CheckPass();
    bool CheckGameEnd();
    void EndGame(int reason, int loser = 0);
    void EndGameBy(int reason, int loser) override { EndGame(reason, loser); }
    void PlayTurnMove(int square) override;
    void PlayNetworkMove(int square) override;
    void PlayWatchedMove(int square, bool animate) override;
    // The network's move ends the wait: logo off, the clock of the side to move charged.
    void ChargeNetworkMove();
    void Rematch();
    // Tells the board what is played now; every start and stop of play calls it.
    void ShowGameState();
    void StopGameLocal() override;
    void LeaveEndedGame() override;
    void KillGameTimers() override;
    void SidesChanged() override;
    void StartTurnClock();
    // Draws the game's position; playedSquare >= 0 is the move just played, whose
    // flips are animated.
    void ShowBoard(int playedSquare) override;
    void DrawBoard(int playedSquare, bool animate);
    // Whether a played move's flips are animated (the option on, no desktop link).
    bool AnimatesMoves() const;
    // The square of the move that led to the current position, -1 none.
    int LastMoveSquare() const;
    void StoreCandidates(const SearchResult& r) override;
    // The result's candidates into the current position's record, with their book
    // values; the panel is not told.
    void FillCandidates(const SearchResult& r) override;
    // The candidates of a set-up position, asked at once so that the list shows
    // them before the game starts.
    void AnalyseStartPosition();
    void AnalyseCurrentPosition() override;
    // One move deep, at once: the list shows the position's moves while the
    // turn's own search runs.
    bool AnalyseShownPosition();
    // The turn goes on once speech has ended.
    void AfterTurnPrepared();
    void SetJob(int job) override;
    void EndJob() override;
    void ShowStopNoticeThenLeaveBusy() override;
    bool HumanHintSearch() const;
    int Empties() const override;
    bool StandardStartPosition() const override;
    std::u16string ResultTextOfBoard(int black, int white) const;
    // Every move of the game so far lies on a registered opening.
    bool GameOnRegisteredOpening() const;
    // The game so far follows a registered opening that goes on with square.
    bool ContinuesRegisteredOpening(int square) const;
    void GoToMove(int n) override;
    void ClearSolvedPaths() override;
    // A random phrase of the category from the computer player of side; true when
    // a balloon is shown and the turn waits for it to close.
    bool SendComment(int side, int category, int closeValue = 0);
    void CommentHumanMove();
    // The turn's candidate-value search of the current position with these settings.
    void PostCandidateRequest(const EngineSettings& settings);
    // A fresh record of the current position at index moves.
    void AppendPositionRecord() override;
    // The candidates' marks blink twice, then stay as the options say.
    void StartAutoMarks() override;
    void RememberSolvedPath(SolvedPath& path, const SearchResult& r);
    bool ReuseSolvedPath(const SolvedPath& path, int code);
    void PostHintStep(int depthDone);

    // True when the simulation player has answered the turn (or stopped the game).
    bool TrySimulationMove();

    // Event sounds the game waits for: Announce raises an event and takes on the
    // wait its sound asks for; AfterSounds runs step at once when nothing is
    // waited for, else keeps it until the sounds have ended and the pauses passed.
    // The window and the engine go on meanwhile: nothing here blocks.
    void Announce(GameEvent event, int value);
    void AfterSounds(std::function<void()> step);
    void ResumeAfterSounds();
    void OnAwaitedSoundEnded(uint64_t serial);
    // Forgets what was waited for and the step kept for afterwards.
    void DropSoundWait();
    // The thinking-time sound of the running turn holds the game as the design
    // asks for it: until it has played (negative play mode) or for the pause from
    // its start. The clock runs on meanwhile. What would end the turn waits: the
    // computer's or the network opponent's answered move shows once the hold is
    // over (AfterThinkingSound), and the user's click is kept and played then.
    // The hold belongs to the turn and ends with the turn's timers.
    void RaiseThinkingSound(int kind);
    bool ThinkingSoundHolds() const;
    // Runs step at once when nothing holds, else keeps it (one step at a time)
    // for the end of the hold.
    void AfterThinkingSound(std::function<void()> step);
    void OnThinkingSoundOver(uint64_t serial);
    void DropThinkingSoundHold();
    // What follows the end of a game once its sound allows: the question, the
    // next game or the stop.
    void OfferNextGame();
    // The network game's end once its sound has played: the rematch with the peer.
    void OfferNetworkRematch();

    DriverContext ctx_;
    std::unique_ptr<platform::ITimerSet> timers_;
    // The timers armed with 0 whose post has not run yet, by id, with the serial
    // of that post (a later arming or a kill makes an earlier post do nothing).
    std::map<unsigned, uint64_t> zeroTimers_;
    uint64_t zeroTimerSerial_ = 0;
    // Closed first in the destructor: nothing posted runs on a driver going away.
    platform::PostQueue posts_;
    std::shared_ptr<ResultMailbox> mailbox_;

    std::vector<CPlayer*> players_;
    int blackIndex_ = 0;
    int whiteIndex_ = 0;

    int lastSquare_ = -1;
    int lastMover_ = 0;
    int pendingSquare_ = -1;
    int pendingValue_ = 0;
    int pendingCode_ = 0;
    int queuedSquare_ = -1;
    // A click made while the game waited before the user's turn (TakesKeptClick).
    int keptClick_ = -1;
    int blinkCount_ = 0;
    bool markTimerRunning_ = false;
    // The stop command asked the computer's search to answer at once: whatever it
    // answers, the computer plays a move.
    bool searchHurried_ = false;
    bool marksHidden_ = false;
    bool newGame_ = true;
    bool firstResultOfTurn_ = true;
    bool resultPending_ = false;
    // The next game waits for the book learning and is a network rematch.
    bool rematchIsNetwork_ = false;
    // A network game has ended and stays on until its rematch is settled.
    bool awaitingRematch_ = false;
    bool shuttingDown_ = false;
    // What follows a comment's balloon; the value is the balloon's close value.
    enum class AfterComment { None = 0, CandidateValues = 1, PlayPending = 2 };
    AfterComment afterComment_ = AfterComment::None;
    // The sounds the next step waits for (their end reports carry the serial they
    // were started under; a dropped wait changes it) and the end of the pause.
    int soundsAwaited_ = 0;
    uint64_t soundWaitSerial_ = 0;
    uint64_t soundPauseUntilMs_ = 0;
    std::function<void()> afterSounds_;
    // The thinking-time sound that holds the turn (its end report carries the
    // serial it was raised under; a dropped hold changes it), the end of its
    // pause, and the step that waits for it.
    bool thinkingSoundAwaited_ = false;
    uint64_t thinkingSoundSerial_ = 0;
    uint64_t thinkingPauseUntilMs_ = 0;
    std::function<void()> afterThinkingSound_;
    int hintDepth_ = 0;
    int hintStageKind_ = 0; // 0 depth, 1 win/loss/draw, 2 exact
    int hintPrecision_ = 0; // percent of a solving stage; 0 the full search
    SolvedPath exactPath_{};
    SolvedPath wldPath_{};
    std::u16string pendingStatus_;
    // With the search log switch: the solved line the computer played on without a
    // search (" ExactPath ..." or " WldPath ..."), until its next move.
    std::u16string pathStatus_;
    std::u16string resultText_;
    SeriesCounters series_;

    GameClock clock_;

    Training trainer_{ctx_, posts_};
    BoardInput boardInput_{ctx_};

    RecordLoader recordLoader_{ctx_};

    RecordAnalysis analysis_{ctx_, trainer_};

    NetGame net_{ctx_};

    DesktopLinkGame link_{ctx_};
};

} // namespace gameplay
