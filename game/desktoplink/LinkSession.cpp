#include "game/desktoplink/LinkSession.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace desktoplink {

namespace {

using gameplay::LINK_ENGINE;

constexpr uint32_t kKeyEscape = 0xFF1B;
constexpr uint32_t kKeySpace = 0x20;

enum Timer : unsigned {
    TIMER_STOP = 2,
    TIMER_GAME_END = 3,
    TIMER_PASS = 4,
    TIMER_SETTLE = 5,
    TIMER_ACTIVATE = 6,
    TIMER_CLICK = 100,
    TIMER_CONFIRM = 101,
    TIMER_BLINK = 200,
};

constexpr char16_t kRunningLabel[] = u"自動対局中";
constexpr char16_t kStopLabel[] = u"中断: ESCキー";

// States that replay a recorded sequence (a new game, either side's pass): the
// label holds the stop key's text through the pause before the replay and the
// replay itself, and the blinking goes on when the game does.
bool HoldsStopLabelWhileReplaying(int state) { return state == 7 || state == 19 || state == 24; }

// Ticks of 100 ms before the move is clicked again, and before the panel says
// that it has not appeared.
constexpr int kReclickTicks = 10;
constexpr int kLateTicks = 50;

// How often and how long the other program's window is asked to come forward.
constexpr unsigned kActivateMs = 100;
constexpr int kActivateTries = 500;

} // namespace

LinkSession::LinkSession(LinkSetup setup, ILinkPanel& panel, ILinkPrompts& prompts, EventSink events)
    : setup_(std::move(setup)), panel_(panel), prompts_(prompts), events_(std::move(events)),
      timers_(platform::OwnerLoop().CreateTimers()) {
    appSide_ = setup_.appSide == COLOR_BLACK ? COLOR_BLACK : COLOR_WHITE;
    TakeTarget(TargetOf());
    UpdateNames();
    appBoard_.SetStartPosition();
    appBoard_.SetSideToMove(COLOR_BLACK);
}

LinkSession::~LinkSession() {
    posts_.Close();
    StopWatcher();
    Block(false);
}

bool LinkSession::Open(std::u16string* reason) {
    desk_ = desktop::Desktop::Open(setup_.display, reason);
    if (!desk_) return false;
    target_ = std::make_unique<TargetWindow>(*desk_, targetProfile_);
    SetState(0, false);
    return true;
}

TargetProfile LinkSession::TargetOf() const {
    const AutoAppProfile& p = setup_.profile;
    TargetProfile t;
    t.windowTitle = p.windowTitle;
    t.windowWidth = p.windowWidth;
    t.windowHeight = p.windowHeight;
    t.boardRect = {p.boardRect.left, p.boardRect.top, p.boardRect.right, p.boardRect.bottom};
    t.firstColor = p.firstColor;
    t.secondColor = p.secondColor;
    t.boardColor = p.boardColor;
    t.clickWait = p.clickWait;
    return t;
}

void LinkSession::TakeTarget(const TargetProfile& t) {
    targetProfile_ = t;
    AutoAppProfile& p = setup_.profile;
    p.windowTitle = t.windowTitle;
    p.windowWidth = t.windowWidth;
    p.windowHeight = t.windowHeight;
    p.boardRect = {t.boardRect.left, t.boardRect.top, t.boardRect.right, t.boardRect.bottom};
    p.firstColor = t.firstColor;
    p.secondColor = t.secondColor;
    p.boardColor = t.boardColor;
}

void LinkSession::UpdateNames() {
    const std::u16string& app = setup_.profile.name;
    info_.firstName = appSide_ == COLOR_BLACK ? app : setup_.playerName;
    info_.secondName = appSide_ == COLOR_BLACK ? setup_.playerName : app;
    info_.modeName = setup_.mode == LINK_ENGINE ? u"Engine" : u"Assist";
}

StateContext LinkSession::Context() const {
    StateContext c;
    c.appSide = appSide_;
    c.gamesPlayed = gamesPlayed_;
    appBoard_.GetCells(contextCells_);
    c.finalCells = &contextCells_;
    c.sideToMove = appBoard_.GetSideToMove();
    c.confirmTicks = confirmTicks_;
    return c;
}

void LinkSession::Post(int code, int value) {
    posts_.Post([this, code, value] {
        if (events_) events_(code, value, code == gameplay::LINK_GAME_FINISHED ? &info_ : nullptr);
    });
}

// ---- States ----

void LinkSession::Block(bool on) {
    blocked_ = on;
    // The held pointer stays where it stands when it is taken: it is let go before the
    // cursor goes back and taken once it is parked.
    if (!on && keyWatch_) keyWatch_->BlockPointer(false);
    if (on && !parked_) {
        parked_ = true;
        // The cursor waits at the screen's edge, out of the way of the captures.
        if (setup_.mode == LINK_ENGINE && desk_ && desk_->CursorPosition(parkedX_, parkedY_))
            desk_->MoveCursor(10000, 0);
    } else if (!on && parked_) {
        parked_ = false;
        if (setup_.mode == LINK_ENGINE && desk_) desk_->MoveCursor(parkedX_, parkedY_);
    }
    if (on && keyWatch_) keyWatch_->BlockPointer(true);
    // Assist play watches no keys of its own: while input is blocked (the end of a
    // game) a watch that only holds the keyboard and the mouse stands in for it.
    if (setup_.mode != LINK_ENGINE) {
        if (!on) {
            assistHold_.reset();
        } else if (!assistHold_ && desk_) {
            assistHold_ = desktop::InputWatch::Start(setup_.display, [](uint32_t, bool) {});
            if (assistHold_) assistHold_->BlockPointer(true);
        }
    }
    if (desk_) desk_->Sync();
}

void LinkSession::SetState(int state, bool block) {
    Block(block);
    state_ = state;
    if (watcher_) watcher_->Pause(!ComparesIn(state));
    StateFace face;
    if (!StateFaceOf(state, Context(), face)) return;
    panel_.ShowState(state, face);
    if (setup_.mode == LINK_ENGINE && !face.buttonsUnchanged) {
        escShown_ = face.primary.empty();
        panel_.ShowEscLabel(!escShown_ ? u"" : HoldsStopLabelWhileReplaying(state) ? kStopLabel : kRunningLabel);
    }
    if (state == 3) {
        gameActive_ = true;
        if (setup_.mode == LINK_ENGINE && !timers_->IsRunning(TIMER_BLINK)) {
            timers_->Repeat(TIMER_BLINK, 1000, [this, blink = 0]() mutable {
                blink ^= 1;
                if (escShown_ && !HoldsStopLabelWhileReplaying(state_))
                    panel_.ShowEscLabel(blink ? kStopLabel : kRunningLabel);
                if (setup_.profile.waitDisplay) panel_.Redraw();
            });
        }
        panel_.Redraw();
    } else if (state == 32) {
        timers_->Kill(TIMER_BLINK);
        gameActive_ = false;
    } else if (state == 10 || state == 4) {
        panel_.Redraw();
    }
}

// ---- The other program's window ----

bool LinkSession::FindTarget(bool checkStart) {
    const int programColour = OpponentColour(appSide_);
    const TargetCheck check = target_->Find(checkStart, programColour, setup_.startFromPosition);
    if (check == TargetCheck::Found) return true;
    if (pendingState_ < 0) pendingState_ = state_;
    SetState(check == TargetCheck::NotFound ? 48 : check == TargetCheck::WrongSize ? 49 : 50, false);
    return false;
}

void LinkSession::ActivateTarget(std::function<void(bool)> then) {
    if (!target_ || !target_->Window()) {
        if (then) then(false);
        return;
    }
    if (then) activated_.push_back(std::move(then));
    if (activateTries_ > 0) return;
    auto finish = [this](bool ok) {
        timers_->Kill(TIMER_ACTIVATE);
        activateTries_ = 0;
        std::vector<std::function<void(bool)>> waiting;
        waiting.swap(activated_);
        for (auto& w : waiting) w(ok);
    };
    if (target_->ActivateOnce()) {
        finish(true);
        return;
    }
    // The window manager takes a moment to bring the window forward, and the user
    // may have to bring it forward by hand.
    activateTries_ = 1;
    desk_->Sync();
    timers_->Repeat(TIMER_ACTIVATE, kActivateMs, [this, finish] {
        if (target_->ActivateOnce()) {
            finish(true);
        } else if (++activateTries_ >= kActivateTries) {
            finish(false);
        } else {
            desk_->Sync();
        }
    });
}

void LinkSession::CancelActivation() {
    timers_->Kill(TIMER_ACTIVATE);
    activateTries_ = 0;
    activated_.clear();
    if (startPending_) {
        startPending_ = false;
        panel_.EnableStateButtons(true);
    }
    clickPending_ = false;
}

// ---- The key watch and the board watcher ----

void LinkSession::StartWatch() {
    if (setup_.mode != LINK_ENGINE) return;
    keyWatch_.reset();
    escPressed_.store(0);
    const platform::PostHandle handle = posts_.Handle();
    keyWatch_ = desktop::InputWatch::Start(setup_.display, [this, handle](uint32_t keysym, bool press) {
        if (!press) return;
        if (keysym == kKeyEscape) {
            escPressed_.store(1);
            handle.Post([this] { OnStopKey(); });
        } else if (keysym == kKeySpace) {
            handle.Post([this] { OnMoveNowKey(); });
        }
    });
    if (keyWatch_ && blocked_) keyWatch_->BlockPointer(true);
}

void LinkSession::StopWatch() { keyWatch_.reset(); }

void LinkSession::StopWatcher() {
    CancelActivation();
    CancelSettle();
    timers_->Kill(TIMER_CLICK);
    timers_->Kill(TIMER_CONFIRM);
    timers_->Kill(TIMER_GAME_END);
    timers_->Kill(TIMER_PASS);
    moveSquare_ = -1;
    if (watcher_) watcher_->Stop();
    watcher_.reset();
    held_ = false;
    StopWatch();
    recording_.reset();
}

void LinkSession::StartGame() {
    if (ended_) return;
    gameAsked_ = false;
    moveSquare_ = -1;
    // What was shown of the last game goes now: the view analyses the new game's
    // first position at once, and its answer may come while the window is still
    // asked forward.
    panel_.GameStarted();
    // The engine's first move may come while the window is still asked forward: it
    // is held until the game has begun.
    startPending_ = true;
    ActivateTarget([this](bool ok) {
        if (!startPending_) return;
        startPending_ = false;
        panel_.EnableStateButtons(true);
        if (ok) BeginGame();
    });
    // The view has set the game up for the sides and the series as they stand: no
    // state button may change them until the game has begun or the wait gave up.
    if (startPending_) panel_.EnableStateButtons(false);
}

void LinkSession::BeginGame() {
    if (setup_.startFromPosition) {
        appBoard_.SetCells(setup_.startCells);
        appBoard_.SetSideToMove(setup_.startSide);
    } else {
        appBoard_.SetStartPosition();
        appBoard_.SetSideToMove(COLOR_BLACK);
    }
    if (watcher_) watcher_->Stop();
    watcher_.reset();
    if (setup_.mode == LINK_ENGINE) {
        StartWatch();
        SetState(3, true);
    } else {
        SetState(10, false);
    }
    const std::string display = setup_.display;
    watcher_ = std::make_unique<BoardWatcher>(
        [display] { return desktop::Desktop::Open(display); }, targetProfile_, target_->Window(),
        setup_.startFromPosition ? &setup_.startCells : nullptr,
        setup_.startFromPosition ? setup_.startSide : COLOR_BLACK, setup_.startFromPosition);
    watcher_->Pause(!ComparesIn(state_));
    watcher_->PushAsideWindowsInFront(setup_.mode == LINK_ENGINE);
    const platform::PostHandle handle = posts_.Handle();
    watcher_->Start([this, handle](const WatchReport& r) { handle.Post([this, r] { OnWatchReport(r); }); });
    if (moveSquare_ >= 0) {
        watcher_->Reserve({moveSquare_, moveColour_});
        timers_->Once(TIMER_CLICK, 1, [this] { OnMoveTimer(); });
    }
}

bool LinkSession::ComparesIn(int state) const {
    // Engine play reads the other board only while the game runs and while the
    // engine's move waits to show; passes, stops and series steps leave it alone.
    return setup_.mode != LINK_ENGINE || state == 3 || state == 9;
}

bool LinkSession::GameRuns() const { return setup_.mode == LINK_ENGINE ? state_ == 3 || state_ == 9 : state_ == 10; }

int LinkSession::NewMoveCount() const { return watcher_ ? watcher_->LastResult() : 0; }

int LinkSession::SeenDiscs() const {
    // A game waiting to begin is at its start position; the board and the watcher
    // are still the last game's.
    if (startPending_) {
        if (!setup_.startFromPosition) return 4;
        int discs = 0;
        for (uint8_t cell : setup_.startCells.cell)
            if (cell == COLOR_BLACK || cell == COLOR_WHITE) ++discs;
        return discs;
    }
    if (watcher_) return watcher_->SeenDiscs();
    return appBoard_.GetDiscCount(COLOR_BLACK) + appBoard_.GetDiscCount(COLOR_WHITE);
}

void LinkSession::HoldForOverlay(bool on) {
    overlayHold_ = on;
    if (watcher_) watcher_->Hold(on || held_);
}

void LinkSession::OnWatchReport(const WatchReport& r) {
    if (!watcher_) return;
    if (r.result <= 0) {
        panel_.BoardSeen(r.result);
        return;
    }
    for (uint8_t m : r.moves) {
        const int square = m & 0x7F, colour = (m & 0x80) ? COLOR_BLACK : COLOR_WHITE;
        if (appBoard_.GetSideToMove() != colour || !appBoard_.IsLegalMove(square, colour)) continue;
        appBoard_.PlayMove(static_cast<uint8_t>(square), static_cast<uint8_t>(colour));
        Post(gameplay::LINK_MOVE_SEEN, square * 256 + colour);
        if (square == moveSquare_ && colour == moveColour_) {
            // The engine's move has appeared in the other program.
            moveSquare_ = -1;
            timers_->Kill(TIMER_CONFIRM);
            if (watcher_) watcher_->Reserve({});
            if (state_ == 9) SetState(3, true);
        }
    }
    panel_.BoardSeen(r.result);
}

// ---- Moves, passes and the end of a game ----

void LinkSession::EnterMove(int square, int colour) {
    if (square < 0 || square > 63 || ended_) return;
    moveSquare_ = square;
    moveColour_ = colour;
    if (startPending_) return;
    if (watcher_) watcher_->Reserve({square, colour});
    timers_->Once(TIMER_CLICK, 1, [this] { OnMoveTimer(); });
}

void LinkSession::ClickMove() {
    // The click waits until the window is in front; the confirmation timer's
    // repeated clicks meanwhile are that same click.
    if (clickPending_) return;
    clickPending_ = true;
    ActivateTarget([this](bool ok) {
        if (!clickPending_) return;
        clickPending_ = false;
        // A window that did not come forward is not clicked into; the confirmation
        // timer tries again.
        if (ok) ClickActivated();
    });
}

void LinkSession::ClickActivated() {
    if (moveSquare_ < 0 || ended_ || state_ == 32 || state_ == 33) return;
    // The held pointer would take the program's own click too: it is let go for it.
    const bool held = blocked_ && keyWatch_;
    if (held) keyWatch_->BlockPointer(false);
    bool covered = false;
    target_->ClickSquare(moveSquare_ % 8, moveSquare_ / 8, &covered);
    if (held) keyWatch_->BlockPointer(true);
    // Another window lies over the board: nothing is clicked into it, and the game
    // stops as an abort does; the user clears the board and continues.
    if (covered) Abort();
}

bool LinkSession::BoardSettled() const { return !held_ && (!watcher_ || watcher_->LastResult() == kNoChange); }

void LinkSession::OnMoveTimer() {
    if (moveSquare_ < 0) return;
    // The move is clicked once the other board stands still as the watcher last saw
    // it (a program still turning discs over may not take a click) and the game is
    // not standing.
    if (!BoardSettled()) {
        timers_->Once(TIMER_CLICK, 10, [this] { OnMoveTimer(); });
        return;
    }
    ClickMove();
    confirmTicks_ = 0;
    timers_->Repeat(TIMER_CONFIRM, 100, [this] { OnConfirmTimer(); });
}

bool LinkSession::MoveSquareEmpty() {
    return target_->ClassifyColor(target_->SampleCell(moveSquare_ % 8, moveSquare_ / 8)) == 0;
}

void LinkSession::ResumeMove() {
    if (moveSquare_ < 0) return;
    // The move may have reached the other board while the game stood (its click was
    // taken, only not seen yet): it is clicked again only where the square is still
    // empty, and otherwise waits for the watcher to see it.
    if (MoveSquareEmpty()) {
        OnMoveTimer();
        return;
    }
    confirmTicks_ = 0;
    timers_->Repeat(TIMER_CONFIRM, 100, [this] { OnConfirmTimer(); });
}

void LinkSession::OnConfirmTimer() {
    if (moveSquare_ < 0) {
        timers_->Kill(TIMER_CONFIRM);
        return;
    }
    // A board that cannot be read (or a game that stands) is no time of the move's.
    if (held_ || (watcher_ && watcher_->LastResult() < kStillChanging)) return;
    ++confirmTicks_;
    if (confirmTicks_ % kLateTicks == 0) SetState(9, true);
    // Clicked again while the square still looks empty.
    if (confirmTicks_ % kReclickTicks == 0 && MoveSquareEmpty()) ClickMove();
}

void LinkSession::RequestPass() {
    if (setup_.mode != LINK_ENGINE) {
        Post(gameplay::LINK_PASS_DONE);
        return;
    }
    // The pass waits for the engine's move to reach the other program, and for a
    // game that stands (ESC) to go on: it is performed where the game is again.
    auto ready = [this] { return moveSquare_ < 0 && !startPending_ && GameRuns(); };
    if (ready()) {
        PlayPass();
        return;
    }
    timers_->Repeat(TIMER_PASS, 100, [this, ready] {
        if (!ready()) return;
        timers_->Kill(TIMER_PASS);
        PlayPass();
    });
}

void LinkSession::Settle(int step, std::function<void()> act) {
    const int from = state_;
    settleTo_ = step;
    timers_->Once(TIMER_SETTLE, settleMs, [this, from, act = std::move(act)] {
        settleTo_ = 0;
        // Only where the pause left the link: a link that went elsewhere meanwhile
        // (stopped, ended, back at the start) does not take the step.
        if (ended_ || state_ != from) return;
        act();
    });
}

void LinkSession::CancelSettle() {
    timers_->Kill(TIMER_SETTLE);
    settleTo_ = 0;
}

int LinkSession::ReplaySequence(const std::vector<AutoAppAction>& actions) {
    ActivateTarget();
    ReplayOptions options = replayOptions;
    options.abortFlag = &escPressed_;
    return PlayActions(*desk_, target_->Window(), actions, options);
}

void LinkSession::PlayPass() {
    const bool programPasses = appBoard_.GetSideToMove() == appSide_;
    const AutoAppProfile& p = setup_.profile;
    const int mode = programPasses ? p.humanPassMode : p.appPassMode;
    const std::vector<AutoAppAction>& actions = programPasses ? p.humanPassActions : p.appPassActions;
    const int base = programPasses ? 16 : 21;
    if (mode == 0 || actions.empty()) {
        // The user confirms the pass by hand (16, 21) or records how (17, 22),
        // once the other program has had the time to show it.
        const int next = mode == 0 ? base : base + 1;
        Settle(next, [this, next] {
            restoreWindow_ = desk_->ActiveWindow();
            SetState(next, false);
        });
        return;
    }
    BeginPassReplay(programPasses);
}

void LinkSession::BeginPassReplay(bool programPasses) {
    const int replaying = programPasses ? 19 : 24;
    SetState(replaying, true);
    escShown_ = true;
    panel_.ShowEscLabel(kStopLabel);
    // The sequence was recorded a pause after the pass was seen, with the other
    // program's pass prompt shown by then (it may still be turning discs over or
    // about to show it now): it is replayed after the same pause, so that its
    // delays mean what they meant when it was recorded.
    Settle(replaying, [this, programPasses, replaying] {
        const AutoAppProfile& profile = setup_.profile;
        StopWatch();
        const int result = ReplaySequence(programPasses ? profile.humanPassActions : profile.appPassActions);
        StartWatch();
        if (result == -1) {
            SetState(replaying + 1, false);
            return;
        }
        Post(gameplay::LINK_PASS_DONE);
        SetState(3, true);
    });
}

void LinkSession::GameOver() {
    // Also after ESC: a game whose end reached the board just before the stop
    // would otherwise never be counted, and going on would leave the link waiting
    // in a game that is over. The end waits for the game to go on instead.
    timers_->Repeat(TIMER_GAME_END, 100, [this] {
        // (A game still waiting to begin shows the last game's board.)
        if (startPending_ || !GameRuns() || appBoard_.GetSideToMove() != 0) return;
        timers_->Kill(TIMER_GAME_END);
        SetState(34, true);
        RecordResult();
    });
}

void LinkSession::RecordResult() {
    if (appBoard_.GetSideToMove() != 0) {
        ++aborted_;
    } else {
        int black = 0, white = 0;
        appBoard_.GetDiscCounts(&black, &white);
        const int program = appSide_ == COLOR_BLACK ? white : black;
        const int app = appSide_ == COLOR_BLACK ? black : white;
        if (program > app)
            ++wins_;
        else if (program == app)
            ++draws_;
        else
            ++losses_;
    }
    Post(gameplay::LINK_GAME_FINISHED);
}

void LinkSession::NextGame() {
    if (ended_) return;
    ++gamesPlayed_;
    const AutoAppProfile& p = setup_.profile;
    if (setup_.mode != LINK_ENGINE || gamesPlayed_ >= seriesLength_ || !p.repeatGames) {
        StopWatcher();
        SetState(4, false);
        return;
    }
    if (p.repeatActions.empty()) {
        StopWatcher();
        Settle(5, [this] {
            restoreWindow_ = desk_->ActiveWindow();
            SetState(5, false);
        });
        return;
    }
    BeginRepeatReplay();
}

void LinkSession::BeginRepeatReplay() {
    SetState(7, true);
    escShown_ = true;
    panel_.ShowEscLabel(kStopLabel);
    // Replayed after the pause its recording had too (the other program may still
    // be showing the end of the game).
    Settle(7, [this] {
        StopWatch();
        const int result = ReplaySequence(setup_.profile.repeatActions);
        StartWatch();
        if (result == -1) {
            SetState(8, false);
            return;
        }
        StopWatcher();
        ContinueSeries();
    });
}

bool LinkSession::StartPositionShown() {
    // The other program may still be drawing its new board.
    for (int attempt = 0;; ++attempt) {
        if (target_->CheckStartPosition(OpponentColour(appSide_), setup_.startFromPosition)) return true;
        if (attempt + 1 >= std::max(1, replayOptions.tries)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(replayOptions.tryMs));
    }
}

void LinkSession::ContinueSeries() {
    if (!StartPositionShown()) {
        // The next game would start on the old board: the user is told, and
        // "再確認" looks again.
        StopWatch();
        nextGameWaits_ = true;
        pendingState_ = -1;
        SetState(50, false);
        return;
    }
    nextGameWaits_ = false;
    AskForGame(gameplay::LINK_NEXT_GAME);
}

// ---- Keys ----

void LinkSession::OnStopKey() {
    if (recording_ || ended_ || !keyWatch_) return;
    // The game has ended and is being counted: there is nothing left to stop, and
    // the pause before the next game of a series takes the key.
    if (state_ == 34) return;
    Abort();
}

void LinkSession::Abort() {
    if (state_ == 32 || state_ == 33) return;
    // The other program is not brought forward over the panel the user is taken to.
    CancelActivation();
    StopWatch();
    // No click is repeated while the game stands; continuing clicks the move again
    // if it has not reached the other board meanwhile.
    timers_->Kill(TIMER_CONFIRM);
    abortedState_ = state_;
    replayPending_ = false;
    if (settleTo_ != 0) {
        // The stop came in the pause before a step (a pass to confirm or record, a
        // sequence to replay): it stops the link there, as if the pause had run to
        // its end first, and going on takes that step up again.
        abortedState_ = settleTo_;
        replayPending_ = settleTo_ == 7 || settleTo_ == 19 || settleTo_ == 24;
        if (!replayPending_) restoreWindow_ = desk_->ActiveWindow();
        CancelSettle();
    }
    SetState(32, true);
    panel_.BringForward();
    if (watcher_) {
        watcher_->Hold(true);
        held_ = true;
    }
    // The watcher holds between two comparisons: the abort is complete.
    posts_.Post([this] {
        if (state_ == 32) SetState(33, false);
    });
}

void LinkSession::OnMoveNowKey() {
    if (setup_.mode == LINK_ENGINE && !recording_) Post(gameplay::LINK_MOVE_NOW);
}

// ---- Series, recording and the picker ----

void LinkSession::BeginSeries(bool keepStateOnCancel) {
    if (setup_.mode == LINK_ENGINE) {
        int games = 1;
        if (!prompts_.AskSeriesLength(games)) {
            if (!keepStateOnCancel && state_ != 0) SetState(0, false);
            return;
        }
        // The state stays as it is until the game starts.
        seriesLength_ = std::max(1, games);
        AskForGame(gameplay::LINK_NEXT_GAME);
    } else {
        AskForGame(gameplay::LINK_START_WATCHING);
    }
    ActivateTarget();
}

void LinkSession::OnPickerDone(const desktop::ScreenRect& rect, const desktop::ScreenImage* marked) {
    if (state_ != 1) {
        prompts_.ClosePicker();
        return;
    }
    // The picker is off the screen by now: the window under the rectangle is the
    // other program's. Its board is read from the picture the user marked: the
    // program may not have drawn again what the picker covered.
    const bool located = rect.Width() > 0 && rect.Height() > 0 && target_->Locate(rect, marked);
    prompts_.ClosePicker();
    if (!located) {
        SetState(2, false);
        return;
    }
    TakeTarget(targetProfile_);
    if (!target_->CheckStartPosition(OpponentColour(appSide_), setup_.startFromPosition, marked)) {
        SetState(2, false);
        return;
    }
    // The link stays at this step until the game starts. A board of a program not
    // registered: Cancel of the series length leaves the link as it stands, ready
    // for another try; after a new registration it goes back to the start.
    const bool unregistered = setup_.profileIndex == 0;
    if (setup_.profileIndex == 1) {
        int index = 0;
        if (!prompts_.RegisterProfile(setup_.profile, index) || index < 2) {
            setup_.profile.windowWidth = 0;
            targetProfile_.windowWidth = 0;
            SetState(0, false);
            return;
        }
        setup_.profileIndex = index;
        UpdateNames();
    } else if (setup_.profileIndex > 1) {
        return;
    }
    BeginSeries(unregistered);
}

void LinkSession::StartRecording(int recordingState) {
    StopWatch();
    if (restoreWindow_) desk_->Activate(restoreWindow_);
    recordingState_ = recordingState;
    const platform::PostHandle handle = posts_.Handle();
    recording_ =
        SequenceRecording::Start(setup_.display, target_->Window(),
                                 [this, handle](ActionRecorder::State s, const std::vector<AutoAppAction>& actions) {
                                     handle.Post([this, s, actions] { OnRecordingDone(s, actions); });
                                 });
    SetState(recordingState, false);
}

void LinkSession::OnRecordingDone(ActionRecorder::State done, const std::vector<AutoAppAction>& actions) {
    recording_.reset();
    if (done != ActionRecorder::State::Done) {
        // The sequence grew past what a profile keeps: nothing is stored, and the
        // user is asked to record it again ("登録開始").
        if (state_ == 6 || state_ == 18 || state_ == 23) SetState(state_ - 1, false);
        return;
    }
    // The end marker's wait runs to the key or button that ended the recording:
    // it is not kept, so a replay ends with its last action. A recording of
    // nothing keeps a marker alone, with the time it took.
    std::vector<AutoAppAction> sequence = actions;
    if (!sequence.empty() && sequence.back().kind == ACTION_END) sequence.pop_back();
    if (sequence.empty()) {
        AutoAppAction end;
        if (!actions.empty()) end.delay = actions.front().delay;
        sequence.push_back(end);
    }
    AutoAppProfile& p = setup_.profile;
    if (state_ == 6) {
        p.repeatActions = sequence;
        StopWatcher();
        ContinueSeries();
    } else if (state_ == 18 || state_ == 23) {
        (state_ == 18 ? p.humanPassActions : p.appPassActions) = sequence;
        Post(gameplay::LINK_PASS_DONE);
        ActivateTarget();
        StartWatch();
        state_ = -1;
        SetState(3, true);
    }
}

// ---- Buttons ----

void LinkSession::AskForGame(int code) {
    // Until the view has set the game up and started it, no state button may
    // change the sides or the series it is set up for, nor ask for another.
    gameAsked_ = true;
    panel_.EnableStateButtons(false);
    Post(code);
}

void LinkSession::OnPrimaryButton() {
    if (ended_ || startPending_ || gameAsked_ || stopping_) return;
    // Whatever a button does past the start, a registered program's window is looked
    // for first: gone or resized, the user is told (48, 49) and the state is kept
    // for the re-check.
    if (state_ != 0 && state_ != 1 && state_ != 2 && state_ != 4 && setup_.profileIndex != 0) {
        if (state_ == 49) target_->RestoreSize();
        if (!FindTarget(false)) return;
        if (pendingState_ >= 0) {
            const int pending = pendingState_;
            pendingState_ = -1;
            SetState(pending, false);
        }
    }
    switch (state_) {
    case 0:
        if (setup_.profile.windowWidth == 0) {
            SetState(1, false);
            prompts_.OpenPicker();
        } else if (FindTarget(true)) {
            BeginSeries();
        }
        break;
    case 1: prompts_.ClosePicker(); [[fallthrough]];
    case 2:
        setup_.profile.windowWidth = 0;
        targetProfile_.windowWidth = 0;
        SetState(0, false);
        break;
    case 4:
        gamesPlayed_ = 0;
        SetState(0, false);
        break;
    case 5: StartRecording(6); break;
    case 17: StartRecording(18); break;
    case 22: StartRecording(23); break;
    case 6:
    case 18:
    case 23:
        if (recording_) {
            // The stop key ends the recording as the user would.
            desk_->Key(kKeyEscape, true);
            desk_->Key(kKeyEscape, false);
            desk_->Sync();
        }
        profileDirty_ = true;
        break;
    case 8:
        ++gamesPlayed_;
        ContinueSeries();
        break;
    case 50:
        if (nextGameWaits_) ContinueSeries();
        break;
    case 10:
        // After the window check above: marks are laid only over a window that is
        // still there at its registered size.
        panel_.ShowAnalysisMarks();
        ActivateTarget();
        break;
    case 16:
    case 21:
        Post(gameplay::LINK_PASS_DONE);
        if (restoreWindow_) desk_->Activate(restoreWindow_);
        state_ = -1;
        SetState(3, true);
        break;
    case 20:
    case 25:
        Post(gameplay::LINK_PASS_DONE);
        state_ = -1;
        SetState(3, true);
        break;
    case 33: {
        if (watcher_) watcher_->Hold(false);
        held_ = false;
        StartWatch();
        ActivateTarget();
        const int aborted = abortedState_;
        const bool replay = std::exchange(replayPending_, false);
        state_ = -1;
        if (setup_.mode != LINK_ENGINE) {
            SetState(10, false);
        } else if (aborted == 7) {
            // A new game's sequence stopped before it ran is replayed now.
            if (replay) {
                BeginRepeatReplay();
            } else {
                StopWatcher();
                ContinueSeries();
            }
        } else if (aborted == 19 || aborted == 24) {
            if (replay) {
                BeginPassReplay(aborted == 19);
            } else {
                Post(gameplay::LINK_PASS_DONE);
                SetState(3, true);
            }
        } else if (aborted == 3 || aborted == 9) {
            SetState(3, true);
            if (moveSquare_ >= 0) timers_->Once(TIMER_CLICK, 1, [this] { ResumeMove(); });
        } else {
            // A step that waits for the user (a pass to confirm or record, a
            // sequence that did not finish, the window looked for): the link goes
            // back to it. Going on with the game instead would leave the driver
            // waiting for a pass or a next game that nobody confirms.
            SetState(aborted, false);
        }
        break;
    }
    default: break;
    }
}

void LinkSession::OnSecondaryButton() {
    if (ended_ || startPending_ || gameAsked_ || stopping_) return;
    switch (state_) {
    case 0:
        Post(gameplay::LINK_SIDES_SWAPPED);
        appSide_ = OpponentColour(appSide_);
        UpdateNames();
        SetState(0, false);
        break;
    case 1:
        prompts_.ClosePicker();
        EndLink(false);
        break;
    case 2: EndLink(false); break;
    case 4: EndLink(true); break;
    case 10:
        Post(gameplay::LINK_STOP_GAME);
        StopWatcher();
        SetState(34, false);
        RecordResult();
        break;
    case 33:
    case 50:
        gamesPlayed_ = 0;
        nextGameWaits_ = false;
        StopWatcher();
        // Until the link is back at the start the buttons do nothing: 対局継続
        // meanwhile would start the game again behind the stop.
        stopping_ = true;
        timers_->Once(TIMER_STOP, 100, [this] {
            stopping_ = false;
            if (ended_) return;
            Post(gameplay::LINK_STOP_GAME);
            pendingState_ = -1;
            SetState(0, false);
        });
        break;
    default:
        if (state_ == 3 || state_ == 32 || state_ == 34 || state_ == 7 || state_ == 9 || state_ == 19 || state_ == 24)
            break; // no button is shown
        // Back at the start no game runs: the watch must not go on swallowing the
        // user's keys and taking ESC, nor a move or a window request stay pending.
        StopWatcher();
        SetState(0, false);
        if (setup_.profileIndex == 0) {
            setup_.profile.windowWidth = 0;
            targetProfile_.windowWidth = 0;
        }
        break;
    }
}

void LinkSession::EndLink(bool afterSeries) {
    if (ended_) return;
    ended_ = true;
    if (setup_.profileIndex > 1 && profileDirty_) prompts_.StoreProfile(setup_.profile, setup_.profileIndex);
    profileDirty_ = false;
    StopWatcher();
    Block(false);
    timers_->Kill(TIMER_BLINK);
    timers_->Kill(TIMER_STOP);
    panel_.Close();
    // The view may let the link go in its answer: nothing of this object is used after.
    if (events_) events_(afterSeries ? gameplay::LINK_ENDED_AFTER_SERIES : gameplay::LINK_ENDED, 0, nullptr);
}

} // namespace desktoplink
