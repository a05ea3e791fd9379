#pragma once
// The desktop link as a part of the game driver: a game played on another reversi
// program's board. In engine play the computer player's moves are handed to the
// link, which enters them in the other program, and the moves the link sees there
// are the other side's; in assist play the moves seen there are the user's. Passes
// and the end of a game wait for the link, which also starts the games of a series.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "game/gameplay/DriverContext.h"
#include "platform/base/OwnerLoop.h"

namespace gameplay {

enum LinkMode : int { LINK_ASSIST = 0, LINK_ENGINE = 1 };

// What the link tells the driver (the value of a move: square * 256 + colour).
enum LinkEvent : int {
    LINK_ENDED = 1,
    LINK_ENDED_AFTER_SERIES = 2,
    LINK_MOVE_SEEN = 3,
    LINK_PASS_DONE = 4,
    LINK_NEXT_GAME = 5,
    LINK_GAME_FINISHED = 6,
    LINK_SIDES_SWAPPED = 7,
    LINK_SOUND = 8, // the view's own: the pass sound while sounds are off
    LINK_STOP_GAME = 9,
    LINK_START_WATCHING = 10,
    LINK_MOVE_NOW = 12,
};

// The names that go with a finished game: the side that moved first, the side
// that moved second, and the mode ("Engine" or "Assist").
struct LinkResultInfo {
    std::u16string firstName;
    std::u16string secondName;
    std::u16string modeName;
};

// The link as the turn loop sees it.
class IDesktopLink {
public:
    virtual int Mode() const = 0;
    // The computer player's move, to be entered in the other program.
    virtual void EnterMove(int square, int colour) = 0;
    // The game in the driver needs a pass: the link performs or confirms it there
    // and answers with LINK_PASS_DONE.
    virtual void RequestPass() = 0;
    // The game in the driver has ended: the link waits for the other program's end.
    virtual void GameOver() = 0;
    // The driver has set up and started its game: the link follows it.
    virtual void StartGame() = 0;
    // The finished game is recorded: the link goes on to the next one of a series.
    virtual void NextGame() = 0;
    // Whole seconds the computer has spent on its current move.
    virtual void SetThinkSeconds(int seconds) { (void)seconds; }

protected:
    ~IDesktopLink() = default;
};

class DesktopLinkGame {
public:
    explicit DesktopLinkGame(DriverContext& ctx);
    DesktopLinkGame(const DesktopLinkGame&) = delete;
    DesktopLinkGame& operator=(const DesktopLinkGame&) = delete;

    // Attaches a link (not owned); null detaches. With start the linked games begin
    // from that position and side instead of the standard start.
    void Attach(IDesktopLink* link, const BoardCells* start = nullptr, int side = COLOR_BLACK);
    IDesktopLink* Link() const { return link_; }
    // The link goes on with the current game (after Attach, which forgets it): the
    // game is saved to path, and each game the link starts is loaded from there,
    // so its earlier moves stay in the record and in what is registered of it.
    // When the file cannot be read the link's start position is set up instead.
    // False when the game could not be saved.
    bool ContinueCurrentGame(const std::u16string& path);
    bool Active() const { return link_ != nullptr; }
    bool EngineMode() const { return link_ && link_->Mode() == LINK_ENGINE; }
    // The colour the user plays in Assist mode (black unless set; 0 without a link
    // in Assist mode): only its turns get the user's staged hint search. A swap of
    // the sides in the other program gives the user the other colour.
    void SetAssistColour(int colour);
    void SwapAssistColour();
    int AssistColour() const { return assistColour_; }

    // What the link reports; info only with LINK_GAME_FINISHED. False when the
    // event waits for a running book learning: the end of the link, a next game
    // and a new game from the start are held back, the learning is asked to stop
    // and the local searches are aborted; the event comes back through
    // repostEvent once the learning has ended (the end after a series as a plain
    // end).
    bool OnLinkEvent(int code, int value, const LinkResultInfo* info = nullptr);
    // True while an event waits for the learning.
    bool EventDeferred() const { return deferred_ != 0; }

    // ---- Book learning after a linked game ----
    // Starts the learning of the game just registered when learning after each game
    // is on, with what runs once it ends; true when it started (the series goes on
    // after it), false when there is nothing to learn (the series goes on at once).
    // names: the linked programs' names the game was registered under (empty when
    // the link gave none).
    std::function<bool(const LinkResultInfo& names, std::function<void()> afterLearning)> learnLinkedGame;
    // True while a book learning runs, whoever started it.
    std::function<bool()> learningRuns;
    // Makes afterLearning what runs when the running learning ends, and asks it to stop.
    std::function<void(std::function<void()> afterLearning)> deferUntilLearned;
    // A held-back event once the learning has ended; null: handled at once.
    std::function<void(int code)> repostEvent;
    // Moves that arrived before their turn, played once the turn is the human's.
    size_t QueuedMoves() const { return queued_.size(); }

    // ---- Hooks of the turn loop ----
    // A move was played; mover is its colour.
    void OnMovePlayed(int square, int mover);
    // A pass has happened: true when the link continues the game (LINK_PASS_DONE).
    bool OnPass();
    // The game has ended on the board: true when the link takes over what follows.
    bool OnGameOver();
    // A game starts: the queue of early moves is emptied.
    void OnGameStart();
    // The turn is the human's.
    void OnHumanTurn();
    // The game clock ticked; turnMs: the time of the running turn.
    void OnClockTick(int turnMs);

    // ---- What the link is shown ----
    // The candidates of the position after moveIndex moves were analysed (flag: a
    // later step of the same analysis); only while a link in assist mode is attached.
    void OnAnalysis(int moveIndex, int flag);
    // The computer's move is about to be played: its square, value, search kind and colour.
    void OnEngineMove(int square, int value, int searchKind, int side);
    // The user's hint search goes on to its next stage (stage: "12手読み",
    // "勝敗読み (70%)", "完全読み"); only while a link in assist mode is attached.
    void OnHintStage(const std::u16string& stage);
    // The view turns both into the link's records, and the stage into its game line.
    std::function<void(int moveIndex, int flag)> analysisSink;
    std::function<void(int square, int value, int searchKind, int side)> engineMoveSink;
    std::function<void(const std::u16string& stage)> hintStageSink;
    // The best line of the running search as the status line shows it; the link
    // shows it in its game line.
    void OnSearchLine(const std::u16string& line);
    std::function<void(const std::u16string& line)> searchLineSink;

private:
    void NewLinkedGame(bool fromStandard);
    bool LoadContinuedGame();
    void AfterLearning();
    void PlayQueued();
    bool MoverIsComputer(int colour) const;

    DriverContext& ctx_;
    IDesktopLink* link_ = nullptr;
    int assistColour_ = 0;
    bool hasStart_ = false;
    BoardCells start_{};
    int startSide_ = COLOR_BLACK;
    std::u16string continuedGame_; // the saved game each linked game starts from
    uint64_t startMs_ = 0;
    std::deque<int> queued_;
    int deferred_ = 0;               // the event held back until the learning ends
    bool nextAfterLearning_ = false; // the series goes on when the learning ends
    std::unique_ptr<platform::ITimerSet> timers_;
};

} // namespace gameplay
