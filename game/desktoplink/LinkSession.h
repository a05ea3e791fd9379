#pragma once
// One desktop link: the flow of linked games with another reversi program. It
// walks through the numbered states of LinkStates.h, finds and checks the other
// program's window, starts games and series, follows the other program's board on
// a watcher thread, enters the engine's moves with synthetic clicks, performs
// passes and starts the next game of a series by replaying recorded input
// sequences (recording them the first time), and ends games and the link. While an
// engine game runs the user's mouse buttons and keyboard are taken (ESC
// aborts, SPACE asks the engine to move now) and the cursor parked at the screen's
// edge; all of it is given back when the game stops.
//
// It lives on the owner thread (platform/base/OwnerLoop.h): its timers run there
// and the watcher's and the key watch's reports are posted there.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/desktoplink/ActionReplay.h"
#include "game/desktoplink/AppProfiles.h"
#include "game/desktoplink/BoardWatcher.h"
#include "game/desktoplink/LinkStates.h"
#include "game/desktoplink/SequenceRecording.h"
#include "game/desktoplink/TargetWindow.h"
#include "game/gameplay/DesktopLinkGame.h"
#include "platform/base/OwnerLoop.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/InputWatch.h"
#include "shared/engine/ReversiBoard.h"

namespace desktoplink {

// What the view hands the link when it starts.
struct LinkSetup {
    int mode = gameplay::LINK_ENGINE;
    AutoAppProfile profile;
    int profileIndex = 0; // 0 unregistered, 1 a new registration, 2.. registered
    std::u16string playerName;
    int appSide = COLOR_WHITE; // the colour the other program plays
    bool startFromPosition = false;
    BoardCells startCells{};
    int startSide = COLOR_BLACK;
    int engineInfo[3] = {0, 0, 0}; // level, book and evaluation of the engine player
    std::string display;           // the X display (empty: $DISPLAY)
};

// The window of the link as the flow sees it.
class ILinkPanel {
public:
    // A state was entered: its prompt and buttons (empty caption: hidden).
    virtual void ShowState(int state, const StateFace& face) = 0;
    // The label of engine play ("自動対局中" / "中断: ESCキー"); empty: hidden.
    virtual void ShowEscLabel(const std::u16string& text) = 0;
    // Counters, names or the waiting time changed.
    virtual void Redraw() = 0;
    // The link has ended: the window hides and goes.
    virtual void Close() = 0;
    // The watcher compared the other program's board: result is its outcome (moves
    // found, or a board that is changing or unclear).
    virtual void BoardSeen(int result) { (void)result; }
    // A game stopped where it stood: the panel comes to the front, where the user
    // chooses how to go on.
    virtual void BringForward() {}
    // The view starts a new game (before the other program's window is in front):
    // what was shown of the last one (its candidates and prediction) is dropped.
    virtual void GameStarted() {}
    // The state buttons take presses (true) or are greyed (false): a game is about
    // to start and waits for the other program's window to come forward.
    virtual void EnableStateButtons(bool on) { (void)on; }
    // Assist play: the user asked for the analysis marks over the other program's
    // board ("情報表示"); the other program is brought forward after them.
    virtual void ShowAnalysisMarks() {}

protected:
    ~ILinkPanel() = default;
};

// What the link asks of the user.
class ILinkPrompts {
public:
    // The number of games of a series (1..9999); false when cancelled.
    virtual bool AskSeriesLength(int& games) = 0;
    // Opens the picker over the desktop; its rectangle comes back through
    // LinkSession::OnPickerDone (an empty one when cancelled).
    virtual void OpenPicker() = 0;
    virtual void ClosePicker() = 0;
    // A new registration after locating: the user names it; false when cancelled.
    virtual bool RegisterProfile(AutoAppProfile& profile, int& index) = 0;
    // A recorded sequence changed the profile: store it when the link ends.
    virtual void StoreProfile(const AutoAppProfile& profile, int index) = 0;

protected:
    ~ILinkPrompts() = default;
};

class LinkSession final : public gameplay::IDesktopLink {
public:
    // events: what the view is told (LinkEvent codes); codes 1 and 2 are called at
    // once, the others posted.
    using EventSink = std::function<void(int code, int value, const gameplay::LinkResultInfo* info)>;

    LinkSession(LinkSetup setup, ILinkPanel& panel, ILinkPrompts& prompts, EventSink events);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // Opens the desktop; false with reason when it cannot be reached.
    bool Open(std::u16string* reason = nullptr);

    // ---- The view's operations (gameplay::IDesktopLink) ----
    int Mode() const override { return setup_.mode; }
    void EnterMove(int square, int colour) override;
    void RequestPass() override;
    void GameOver() override;
    void StartGame() override;
    void NextGame() override;
    void SetThinkSeconds(int seconds) override { thinkSeconds_ = seconds; }

    // ---- The panel's buttons ----
    void OnPrimaryButton();
    void OnSecondaryButton();
    void OnCloseButton() { EndLink(false); }
    // The picker's rectangle in screen coordinates (empty: cancelled) and, when the
    // picker has it, the picture the user marked it on, from the rectangle's
    // top-left corner over MarkedPictureRect.
    void OnPickerDone(const desktop::ScreenRect& rect, const desktop::ScreenImage* marked = nullptr);

    // ---- The keys of the key watch (also for tests) ----
    void OnStopKey();
    void OnMoveNowKey();

    // ---- State for the panel and tests ----
    int State() const { return state_; }
    int AppSide() const { return appSide_; }
    int GamesPlayed() const { return gamesPlayed_; }
    int SeriesLength() const { return seriesLength_; }
    int Wins() const { return wins_; }
    int Losses() const { return losses_; }
    int Draws() const { return draws_; }
    int Aborted() const { return aborted_; }
    bool GameActive() const { return gameActive_; }
    int ThinkSeconds() const { return thinkSeconds_; }
    bool Ended() const { return ended_; }
    bool InputBlocked() const { return blocked_; }
    bool CursorParked() const { return parked_; }
    bool WatchRunning() const { return keyWatch_ != nullptr; }
    // The key watch holds the keyboard: the user's keys reach the link, not the
    // other program (the watch takes it on its own thread a moment after it starts).
    bool KeysTaken() const { return keyWatch_ && keyWatch_->KeyboardHeld(); }
    const LinkSetup& Setup() const { return setup_; }
    const AutoAppProfile& Profile() const { return setup_.profile; }
    const gameplay::LinkResultInfo& ResultInfo() const { return info_; }
    desktop::WindowId Target() const { return target_ ? target_->Window() : 0; }
    const CReversiBoard& AppBoard() const { return appBoard_; }
    // The prompt's state context (for the panel's line of the result).
    StateContext Context() const;
    // The outcome of the watcher's last comparison (0 when none runs).
    int NewMoveCount() const;
    // The discs on the other board as the watcher last captured it, moves it has not
    // explained yet included (the known position's when no watcher runs, the start
    // position's while a game waits to begin).
    int SeenDiscs() const;
    // The desktop connection of the link (null before Open).
    desktop::Desktop* Desk() const { return desk_.get(); }
    // While marks are laid over the other program's board the watcher does not
    // capture it (it would see the marks, not the board).
    void HoldForOverlay(bool on);
    // Brings the other program's window to the front (see ActivateTarget).
    void BringTargetForward() { ActivateTarget(); }
    // A game waits for the other program's window to come forward before it starts.
    bool StartPending() const { return startPending_; }

    // How long a replay waits for its window (tries of tryMs); tests shorten it.
    ReplayOptions replayOptions;
    // Pauses before the user is asked to act after a pass or a game (ms).
    unsigned settleMs = 2000;

private:
    void SetState(int state, bool block);
    void Block(bool on);
    void Post(int code, int value = 0);
    bool FindTarget(bool checkStart);
    // Brings the other program's window (or the popup it shows) forward: it is asked
    // at once and every 100 ms after, 500 times at most, on the owner's timers, so
    // the panel stays alive meanwhile. then runs once it is in front (true) or when
    // the tries are used up (false); a request made while one waits joins it.
    void ActivateTarget(std::function<void(bool)> then = {});
    // Drops a waiting request and what was to follow it.
    void CancelActivation();
    // The game of StartGame, once the other program's window is in front.
    void BeginGame();
    // The engine's move clicked, once the window is in front.
    void ClickActivated();
    void StartWatch();
    void StopWatch();
    void StopWatcher();
    void EndLink(bool afterSeries);
    void OnWatchReport(const WatchReport& r);
    // Whether the watcher compares the other board in state.
    bool ComparesIn(int state) const;
    // A game is under way and not standing: engine play in 3 or 9, assist in 10.
    bool GameRuns() const;
    void ClickMove();
    // Stops the running game where it stands (state 32, then 33).
    void Abort();
    // The watcher's last look found the other board standing still and it is not held.
    bool BoardSettled() const;
    void OnMoveTimer();
    void OnConfirmTimer();
    // The engine's move after the game stood still: clicked again unless it is
    // already on the other board.
    void ResumeMove();
    // The square of the engine's move still looks empty on the other board.
    bool MoveSquareEmpty();
    void PlayPass();
    // The replay of a pass's recorded sequence (19 when the program passes, 24 when
    // the other program does), after its pause.
    void BeginPassReplay(bool programPasses);
    // The replay of the sequence that starts a series' next game (7), after its pause.
    void BeginRepeatReplay();
    // Runs act settleMs from now (the other program shows a pass or the end of a
    // game meanwhile), unless the link has left the state it is in now; step names
    // what follows the pause, for a stop during it (Abort).
    void Settle(int step, std::function<void()> act);
    void CancelSettle();
    // Asks the view for a new game (code LINK_NEXT_GAME or LINK_START_WATCHING).
    void AskForGame(int code);
    int ReplaySequence(const std::vector<AutoAppAction>& actions);
    void RecordResult();
    // The next game of a series, once the other program's board shows a start
    // position (state 50 says it does not).
    void ContinueSeries();
    bool StartPositionShown();
    // keepStateOnCancel: Cancel of the series length leaves the state as it is;
    // else it goes back to the start.
    void BeginSeries(bool keepStateOnCancel = false);
    void StartRecording(int recordingState);
    void OnRecordingDone(ActionRecorder::State state, const std::vector<AutoAppAction>& actions);
    void UpdateNames();
    TargetProfile TargetOf() const;
    void TakeTarget(const TargetProfile& t);

    LinkSetup setup_;
    ILinkPanel& panel_;
    ILinkPrompts& prompts_;
    EventSink events_;
    gameplay::LinkResultInfo info_;

    std::unique_ptr<desktop::Desktop> desk_;
    TargetProfile targetProfile_;
    std::unique_ptr<TargetWindow> target_;
    std::unique_ptr<BoardWatcher> watcher_;
    std::unique_ptr<desktop::InputWatch> keyWatch_;
    std::unique_ptr<desktop::InputWatch> assistHold_; // assist play's input while blocked
    std::unique_ptr<SequenceRecording> recording_;
    std::atomic<int> escPressed_{0};

    CReversiBoard appBoard_;
    int state_ = 0;
    int abortedState_ = 0;
    int pendingState_ = -1;
    int recordingState_ = 0;
    int appSide_ = COLOR_WHITE;
    int seriesLength_ = 1;
    int gamesPlayed_ = 0;
    int wins_ = 0, losses_ = 0, draws_ = 0, aborted_ = 0;
    int thinkSeconds_ = 0;
    int moveSquare_ = -1;
    int moveColour_ = 0;
    int confirmTicks_ = 0;
    bool gameActive_ = false;
    bool blocked_ = false;
    bool parked_ = false;
    int parkedX_ = 0, parkedY_ = 0;
    bool held_ = false;
    bool ended_ = false;
    bool profileDirty_ = false;
    bool escShown_ = false;
    bool overlayHold_ = false;
    bool nextGameWaits_ = false; // state 50 holds back the next game of a series
    int settleTo_ = 0;           // the step the pause under way leads to (0: none)
    bool replayPending_ = false; // the stop came before the aborted state's replay ran
    bool gameAsked_ = false;     // a new game was asked of the view and has not started
    bool stopping_ = false;      // 新規対局 after a stop: the link goes back to the start
    int activateTries_ = 0;      // requests of the waiting activation (0: none waits)
    std::vector<std::function<void(bool)>> activated_;
    bool startPending_ = false;
    bool clickPending_ = false;
    mutable BoardCells contextCells_{};
    desktop::WindowId restoreWindow_ = 0;

    std::unique_ptr<platform::ITimerSet> timers_;
    platform::PostQueue posts_;
};

} // namespace desktoplink
