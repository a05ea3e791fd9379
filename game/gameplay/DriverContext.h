#pragma once
// What the parts of the game driver share: the windows and the engine they talk
// to, the owner loop, the game with its analysed record, the play state and the
// running view job. The driver owns it; each part (the turn loop, training, record
// analysis, board input, record loading) keeps a reference to it and owns its own
// fields, so a further part (network play, the desktop link) can sit beside them.
#include <vector>

#include "game/document/MoveAnalysis.h"
#include "game/document/OptionFile.h"
#include "game/gameplay/EngineService.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "platform/base/OwnerLoop.h"
#include "shared/engine/ReversiEngine.h"

namespace gameplay {

class GameDriver;

enum PlayState : int {
    PLAY_STOPPED = 0,
    PLAY_RUNNING = 1,
    PLAY_COMPUTER = 2,
    PLAY_HUMAN = 3,
    PLAY_NETWORK = 4,
    PLAY_NET_WAIT = 5,
    PLAY_BOARD_INPUT = 6,
};

// View timers of a game; 0 to 9 die with every move, stop and end.
enum ViewTimer : unsigned {
    TIMER_CLOCK = 0,
    // The short wait before the computer comments the human's move.
    TIMER_HUMAN_COMMENT = 1,
    TIMER_ANIMATION = 2,
    // A prepared turn waits for the speech that is still being spoken.
    TIMER_SPEECH_WAIT = 3,
    TIMER_AUTO_MARKS = 4,
    TIMER_TRAINING_BLINK = 5,
    TIMER_TRAINING_DELAY = 6,
    TIMER_NET_FORCED_END = 7,
    TIMER_BLINK = 8,
    TIMER_SHOW_RESULT = 9,
    // The pause an event's sound asks for before the game goes on; it lives
    // through a move's timers and dies with the wait it belongs to.
    TIMER_SOUND_PAUSE = 10,
    // A stopped job's message stands for its time before busy mode ends.
    TIMER_STOP_NOTICE = 11,
    // The pause a thinking-time sound asks for; it dies with the turn's timers.
    TIMER_THINKING_PAUSE = 12,
};

// Why a game ended.
enum EndReason : int { END_BOARD = 0, END_RESIGN = 1, END_TIME = 2 };

constexpr unsigned kClockIntervalMs = 200;
constexpr unsigned kHumanCommentDelayMs = 100;
constexpr int kCandidateRequestBase = 100;
constexpr int kRecordLoadRequest = 5;
constexpr int kComputerMoveRequest = 0;
// The computer's search for its move in a game.
constexpr int kComputerJob = 13;
constexpr int kTrainingSetupJob = 4;
constexpr int kLookaheadJob = 1;
constexpr int kMoveAnalysisJob = 2;
constexpr int kLookaheadRequest = 1;
constexpr int kMoveAnalysisRequestBase = 1000;
constexpr int kPositionSearchJob = 3;
constexpr int kPositionSearchRequest = 3;
constexpr int kCandidateAnalysisJob = 6;
// A network game or watch asked of a peer, until its answer or withdrawal.
constexpr int kNetRequestJob = 7;
constexpr int kCandidateAnalysisRequest = 6;
// At most this many position requests of the move analysis are in flight at once.
constexpr int kMoveAnalysisInFlight = 128;

// The steps of the turn loop that the other parts of the driver take; the turn
// loop implements them, nothing outside the driver sees them.
class ITurnSteps {
public:
    // Stops the running game here, without telling a peer.
    virtual void StopGameLocal() = 0;
    // Leaves a game for the next one: a game that has ended and waits for its
    // rematch goes without a stop (no stop sound, no notice); any other is stopped.
    virtual void LeaveEndedGame() = 0;
    // Draws the game's position; playedSquare >= 0 is the move just played, whose
    // flips are animated.
    virtual void ShowBoard(int playedSquare) = 0;
    virtual void SetJob(int job) = 0;
    // Ends the running view job: its searches are aborted and busy mode left.
    virtual void EndJob() = 0;
    // The end of a stopped job: "処理を中止しました" for the notice time, and
    // busy mode left when that time is over. The loop runs meanwhile (the message
    // is drawn), but the wait cursor and the held input stay, as if the call had
    // waited for the message.
    virtual void ShowStopNoticeThenLeaveBusy() = 0;
    // Starts the turn of the side to move.
    virtual void PrepareMove() = 0;
    // Kills the timers that die with every move, stop and end (0 to 9).
    virtual void KillGameTimers() = 0;
    // The players have changed colours: a move still being decided is handed to
    // the player who now has the move (its turn starts again); a move already on
    // its way to the board is finished first, and the turn after it asks the
    // players.
    virtual void SidesChanged() = 0;
    // The candidates' marks blink twice, then stay as the options say.
    virtual void StartAutoMarks() = 0;
    virtual void StoreCandidates(const SearchResult& r) = 0;
    // The candidates of the position on show, searched one move deep at once,
    // into its record and the panel's list.
    virtual void AnalyseCurrentPosition() = 0;
    // The result's candidates into the current position's record, with their book
    // values; the panel is not told.
    virtual void FillCandidates(const SearchResult& r) = 0;
    // Forgets the lines the computer solved.
    virtual void ClearSolvedPaths() = 0;
    // A fresh record of the current position at index moves.
    virtual void AppendPositionRecord() = 0;
    // The clocks start from zero and the next start is a new game's.
    virtual void ResetClocksForNewGame() = 0;
    virtual void GoToMove(int n) = 0;
    virtual int Empties() const = 0;
    virtual bool StandardStartPosition() const = 0;
    // Plays square as the move of the side to move (the clock charged first).
    virtual void PlayTurnMove(int square) = 0;
    // The network opponent's move: the clock charged, then played as a pending
    // move (its mark blinks first when the options ask for it).
    virtual void PlayNetworkMove(int square) = 0;
    // A move of the watched game: the clock charged, then played at once (no
    // blinking mark); its flips are animated only when animate is set.
    virtual void PlayWatchedMove(int square, bool animate) = 0;
    // Drops the click kept for the coming turn (the sides have changed).
    virtual void ForgetKeptClick() = 0;
    // Ends the running game for reason (EndReason); a resignation or time-out is
    // charged to loser (COLOR_BLACK or COLOR_WHITE), 0 meaning the side to move.
    virtual void EndGameBy(int reason, int loser) = 0;

protected:
    ~ITurnSteps() = default;
};

struct DriverContext {
    DriverContext(GameDriver& facade, ITurnSteps& turnSteps, IBoardDisplay& boardDisplay, IInfoPanel& infoPanel,
                  IGameFrame& gameFrame, IEngineService& engineService, const OptionRecord& optionRecord)
        : driver(facade), turn(turnSteps), board(boardDisplay), panel(infoPanel), frame(gameFrame),
          engine(engineService), options(optionRecord), loop(platform::OwnerLoop()) {}
    DriverContext(const DriverContext&) = delete;
    DriverContext& operator=(const DriverContext&) = delete;

    // The facade, for what the parts ask of the driver as anyone would.
    GameDriver& driver;
    // The turn loop's own steps.
    ITurnSteps& turn;
    IBoardDisplay& board;
    IInfoPanel& panel;
    IGameFrame& frame;
    IEngineService& engine;
    const OptionRecord& options;
    platform::IOwnerLoop& loop;

    CReversiEngine game;
    std::vector<MoveAnalysis> records; // [k]: the position before move k + 1
    int playState = PLAY_STOPPED;
    int viewJob = 0;
    int moves = 0;
    int side = COLOR_BLACK;
};

} // namespace gameplay
