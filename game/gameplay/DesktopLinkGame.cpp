/*
 * Joins an outside reversi board to the game driver's turn loop. Link events come in through
 * OnLinkEvent, which starts, stops or advances the local game, while the turn loop's hooks hand
 * the computer's moves, passes and game ends back to the link. Moves seen before the human's turn
 * wait in a queue that a timer empties. While a book learning runs, events that end or restart
 * games are held in deferred_, and AfterLearning releases them together with the next game of the
 * series.
 */
#include "game/gameplay/DesktopLinkGame.h"

#include "game/gameplay/GameDriver.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "game/document/GameFile.h"

namespace gameplay {

namespace {
constexpr unsigned kQueuedMoveTimer = 15;
constexpr unsigned kQueuedMoveMs = 100;
} // namespace

DesktopLinkGame::DesktopLinkGame(DriverContext& ctx) : ctx_(ctx), timers_(ctx.loop.CreateTimers()) {}

// Attaching and detaching both reset what belonged to the previous link: the saved game, the early
// moves, the held event and the timer. The start position is copied, but the link itself is kept
// as a plain pointer, so it must be detached before it is destroyed.
void DesktopLinkGame::Attach(IDesktopLink* link, const BoardCells* start, int side) {
    link_ = link;
    assistColour_ = link && link->Mode() == LINK_ASSIST ? COLOR_BLACK : 0;
    hasStart_ = start != nullptr;
    if (start) start_ = *start;
    startSide_ = side;
    continuedGame_.clear();
    queued_.clear();
    deferred_ = 0;
    nextAfterLearning_ = false;
    timers_->Kill(kQueuedMoveTimer);
}

void DesktopLinkGame::SetAssistColour(int colour) {
    if (link_ && link_->Mode() == LINK_ASSIST && (colour == COLOR_BLACK || colour == COLOR_WHITE))
        assistColour_ = colour;
}

// Zero means that there is no Assist colour and stays zero, so the call has no effect in engine
// play.
void DesktopLinkGame::SwapAssistColour() {
    if (assistColour_ != 0) assistColour_ = OpponentColour(assistColour_);
}

bool DesktopLinkGame::MoverIsComputer(int colour) const {
    const CPlayer* p = ctx_.driver.GetSelectedPlayer(colour);
    return p && p->kind == PLAYER_COMPUTER;
}

bool DesktopLinkGame::ContinueCurrentGame(const std::u16string& path) {
    GameFileData state;
    ctx_.driver.GetGameState(state);
    std::error_code ec;
    // An error here is not reported on its own; a folder that could not be made shows up as a
    // failed save. The path is remembered only after a successful save, so a failure leaves the
    // earlier one in place.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (SaveGameFile(path.c_str(), nullptr, state) != 1) return false;
    continuedGame_ = path;
    return true;
}

bool DesktopLinkGame::LoadContinuedGame() {
    // An empty path, an unreadable file and a state the driver refuses all give false, and
    // NewLinkedGame then sets up the start position instead.
    if (continuedGame_.empty()) return false;
    GameFileData state;
    return LoadGameFile(continuedGame_.c_str(), 0, state, nullptr) == 1 && ctx_.driver.SetGameState(state, false);
}

// The running game is stopped before players or position change, and the link is told last, when
// the driver's game has already started. The start time taken here is what the finished game's
// duration is measured from.
void DesktopLinkGame::NewLinkedGame(bool fromStandard) {
    ctx_.driver.StopGame();
    if (fromStandard) ctx_.driver.SelectPlayers(0, 0);
    if (LoadContinuedGame()) {
        // The saved game, its earlier moves included.
    } else if (hasStart_)
        ctx_.driver.SetupGame(&start_, startSide_);
    else
        ctx_.driver.SetupGame(nullptr, COLOR_BLACK);
    ctx_.driver.StartGame();
    startMs_ = ctx_.loop.NowMs();
    if (link_) link_->StartGame();
}

void DesktopLinkGame::AfterLearning() {
    // Both fields are emptied before anything is called, so a call that leads back into this class
    // finds no leftover event and the series cannot be advanced twice.
    const int deferred = std::exchange(deferred_, 0);
    const bool next = std::exchange(nextAfterLearning_, false);
    // A link that ends meanwhile starts no next game.
    if (next && deferred != LINK_ENDED && link_) link_->NextGame();
    // The event is replayed after the next game was requested. OnLinkEvent tests for a running
    // learning again and can hold it once more.
    if (!deferred) return;
    if (repostEvent)
        repostEvent(deferred);
    else
        OnLinkEvent(deferred, 0, nullptr);
}

bool DesktopLinkGame::OnLinkEvent(int code, int value, const LinkResultInfo* info) {
    if (!link_) return true;
    const bool waits =
        code == LINK_ENDED || code == LINK_ENDED_AFTER_SERIES || code == LINK_NEXT_GAME || code == LINK_START_WATCHING;
    if (waits && learningRuns && learningRuns()) {
        // The end after a series is kept as a plain end, which lets AfterLearning test for a
        // single code. There is one slot, so a later held event replaces an earlier one.
        deferred_ = code == LINK_ENDED_AFTER_SERIES ? LINK_ENDED : code;
        if (deferUntilLearned) deferUntilLearned([this] { AfterLearning(); });
        ctx_.engine.AbortAll();
        return false;
    }
    switch (code) {
    case LINK_ENDED:
    case LINK_ENDED_AFTER_SERIES:
        ctx_.engine.AbortAll();
        ctx_.driver.StopGame();
        Attach(nullptr);
        break;
    case LINK_MOVE_SEEN: {
        // The square is in the upper part and the colour in the low byte: 4865 is 19 * 256 + 1,
        // square 19 played by black.
        const int square = value >> 8, colour = value & 0xFF;
        if (square < 0 || square > 63 || (colour != COLOR_BLACK && colour != COLOR_WHITE)) return true;
        ctx_.driver.UpdateClock();
        // The echo of the computer's own move.
        if (EngineMode() && MoverIsComputer(colour)) return true;
        // Played directly only when the human of that colour is to move; in other states the move
        // waits in the queue.
        if (ctx_.playState == PLAY_HUMAN && ctx_.side == colour) {
            ctx_.turn.PlayTurnMove(square);
            return true;
        }
        // The queue keeps the square without its colour, so the moves must be played in the order
        // in which they arrived.
        queued_.push_back(square);
        if (!timers_->IsRunning(kQueuedMoveTimer))
            timers_->Repeat(kQueuedMoveTimer, kQueuedMoveMs, [this] { PlayQueued(); });
        break;
    }
    case LINK_PASS_DONE:
        // The pass has been carried out on the other board, so the turn loop may go on; a game
        // stopped meanwhile is not revived.
        if (ctx_.playState != PLAY_STOPPED) ctx_.turn.PrepareMove();
        break;
    case LINK_NEXT_GAME: NewLinkedGame(false); break;
    case LINK_START_WATCHING: NewLinkedGame(true); break;
    case LINK_GAME_FINISHED: {
        if (info && ctx_.driver.onGameEnded) {
            // The game's time split into the computer's thinking and the rest.
            const int elapsed = static_cast<int>(ctx_.loop.NowMs() - startMs_);
            int black = ctx_.driver.BlackClockMs(), white = ctx_.driver.WhiteClockMs();
            if (MoverIsComputer(COLOR_BLACK) && !MoverIsComputer(COLOR_WHITE))
                white = std::max(0, elapsed - black);
            else if (MoverIsComputer(COLOR_WHITE) && !MoverIsComputer(COLOR_BLACK))
                black = std::max(0, elapsed - white);
            const std::u16string remark = u"(" + info->modeName + u") " + GameDriver::FormatThinkingTime(black) + u"/" +
                                          GameDriver::FormatThinkingTime(white);
            ctx_.driver.onGameEnded(info->firstName, info->secondName, remark, false);
        }
        // The handler called above can detach the link, so it is tested again before the series
        // goes on.
        if (!link_) break;
        // The book learns the game first when it is asked to; the series goes on after.
        nextAfterLearning_ = true;
        // The flag is set before the learning starts, so that a learning that ends at once still
        // finds it. When nothing was started it is taken back and the next game is requested here,
        // which keeps the request to one.
        if (!(learnLinkedGame && learnLinkedGame(info ? *info : LinkResultInfo{}, [this] { AfterLearning(); }))) {
            nextAfterLearning_ = false;
            link_->NextGame();
        }
        break;
    }
    case LINK_SIDES_SWAPPED:
        // A turn change: a game under way goes on with the players exchanged (a
        // move still being decided is decided again by its new player), and the
        // other program's moves already queued stay queued.
        ctx_.driver.ChangeTurn();
        SwapAssistColour();
        break;
    case LINK_STOP_GAME: ctx_.driver.StopGame(); break;
    case LINK_MOVE_NOW:
        // The computer's move is played now; in Assist mode the job running
        // (the hint search of the turn) is asked to stop, as its owner's stop does.
        if (EngineMode())
            ctx_.driver.MoveNow();
        else if (ctx_.viewJob != 0)
            ctx_.driver.PostStopJob();
        break;
    default: break;
    }
    return true;
}

void DesktopLinkGame::PlayQueued() {
    // OnGameStart empties the queue without stopping the timer, so a tick can find nothing to
    // play.
    if (queued_.empty()) {
        timers_->Kill(kQueuedMoveTimer);
        return;
    }
    // The timer keeps running while another side is to move, and the move is tried again 100 ms
    // later.
    if (ctx_.playState != PLAY_HUMAN) return;
    const int square = queued_.front();
    // The square is taken out and the timer settled before the move is played, because playing
    // runs the turn loop, whose hooks look at the same queue and timer.
    queued_.pop_front();
    if (queued_.empty()) timers_->Kill(kQueuedMoveTimer);
    ctx_.turn.PlayTurnMove(square);
}

void DesktopLinkGame::OnMovePlayed(int square, int mover) {
    // Engine mode implies an attached link, which is why link_ is used below without a test of its
    // own.
    if (!EngineMode() || !MoverIsComputer(mover)) return;
    // The computer's wait is over with its move.
    link_->SetThinkSeconds(0);
    link_->EnterMove(square, mover);
}

void DesktopLinkGame::OnClockTick(int turnMs) {
    if (!EngineMode()) return;
    // The computer's turn counts from its start; the other program's turn shows none.
    const bool thinking = ctx_.playState == PLAY_COMPUTER && MoverIsComputer(ctx_.side);
    // Rounded to the nearest second: 1499 ms shows 1 and 1500 ms shows 2.
    link_->SetThinkSeconds(thinking ? (turnMs + 500) / 1000 : 0);
}

bool DesktopLinkGame::OnPass() {
    if (!link_) return false;
    link_->RequestPass();
    return true;
}

bool DesktopLinkGame::OnGameOver() {
    if (!link_) return false;
    link_->GameOver();
    return true;
}

void DesktopLinkGame::OnGameStart() { queued_.clear(); }

// Restarts the timer for moves that are still queued; a timer already running is left alone, so
// its interval does not begin again.
void DesktopLinkGame::OnHumanTurn() {
    if (!queued_.empty() && !timers_->IsRunning(kQueuedMoveTimer))
        timers_->Repeat(kQueuedMoveTimer, kQueuedMoveMs, [this] { PlayQueued(); });
}

void DesktopLinkGame::OnAnalysis(int moveIndex, int flag) {
    if (!link_ || link_->Mode() != LINK_ASSIST || !analysisSink) return;
    analysisSink(moveIndex, flag);
}

void DesktopLinkGame::OnHintStage(const std::u16string& stage) {
    if (!link_ || link_->Mode() != LINK_ASSIST || !hintStageSink) return;
    hintStageSink(stage);
}

void DesktopLinkGame::OnSearchLine(const std::u16string& line) {
    if (link_ && searchLineSink) searchLineSink(line);
}

void DesktopLinkGame::OnEngineMove(int square, int value, int searchKind, int side) {
    if (!link_ || !engineMoveSink) return;
    engineMoveSink(square, value, searchKind, side);
}

} // namespace gameplay
