#include "game/gameplay/NetGame.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "game/document/BuiltInFaces.h"
#include "game/gameplay/GameDriver.h"

namespace gameplay {

namespace {

int OtherColour(int colour) { return colour == COLOR_BLACK ? COLOR_WHITE : COLOR_BLACK; }

} // namespace

NetGame::NetGame(DriverContext& ctx) : ctx_(ctx) {}

void NetGame::Attach(INetGameLink* link, INetGamePrompts* prompts) {
    link_ = link;
    prompts_ = prompts;
}

bool NetGame::IsWatcher(const NetPeerInfo& peer) const {
    return std::any_of(watchers_.begin(), watchers_.end(), [&](const NetPeerInfo& w) { return SamePeer(w, peer); });
}

CPlayer* NetGame::PlayerFor(int side) const {
    if (!playersSet_ || (side != COLOR_BLACK && side != COLOR_WHITE)) return nullptr;
    if (state_ == NETPLAY_WATCHING) return side == localColour_ ? &watchedOther_ : &remote_;
    return side == localColour_ ? localPlayer_ : &remote_;
}

bool NetGame::PeerOfPlayer(const CPlayer* player, NetPeerInfo& out) const {
    if (!player || !playersSet_) return false;
    if (player == &remote_ && HasOpponent()) {
        out = opponent_;
        return true;
    }
    if (player == &watchedOther_ && state_ == NETPLAY_WATCHING) {
        out = watchedOtherPeer_;
        return true;
    }
    return false;
}

bool NetGame::IsStandardNewGame(const NetGameRequest& r) {
    for (int i = 0; i < 64; ++i) {
        const int expected = (i == 27 || i == 36) ? COLOR_WHITE : (i == 28 || i == 35) ? COLOR_BLACK : 0;
        if (r.start.cell[i] != expected) return false;
    }
    return r.sideToMove == COLOR_BLACK && r.currentMove == 0;
}

// ---------------------------------------------------------------- sending

void NetGame::SendToOpponent(int32_t code, uint16_t argument) {
    if (link_ && HasOpponent()) link_->Send(opponent_, code, NetMessageValue(serial_, argument), nullptr, 0);
}

void NetGame::SendDataToOpponent(int32_t code, void* data, int32_t length) {
    std::memcpy(data, &serial_, sizeof serial_);
    if (link_ && HasOpponent()) link_->Send(opponent_, code, length, data, length);
}

// The watchers follow the game while it is played, a question to the opponent included.
bool NetGame::WatchersFollow() const {
    return state_ == NETPLAY_PLAYING || state_ == NETPLAY_UNDO_ASKED || state_ == NETPLAY_TURN_ASKED;
}

void NetGame::SendToWatchers(int32_t code, uint16_t argument) {
    if (!link_ || !WatchersFollow()) return;
    for (const NetPeerInfo& w : watchers_) link_->Send(w, code, NetMessageValue(serial_, argument), nullptr, 0);
}

void NetGame::SendDataToWatchers(int32_t code, void* data, int32_t length) {
    if (!link_ || !WatchersFollow()) return;
    std::memcpy(data, &serial_, sizeof serial_);
    for (const NetPeerInfo& w : watchers_) link_->Send(w, code, length, data, length);
}

void NetGame::SendDataToEveryWatcher(int32_t code, void* data, int32_t length) {
    if (!link_) return;
    std::memcpy(data, &serial_, sizeof serial_);
    for (const NetPeerInfo& w : watchers_) link_->Send(w, code, length, data, length);
}

NetWatchState NetGame::BuildWatchState() const {
    if (state_ != NETPLAY_PLAYING) return IdleWatchState();
    NetWatchState w;
    std::memset(&w, 0, sizeof w);
    w.serial = serial_;
    uint8_t side = 0;
    ctx_.game.GetInitialPosition(&w.start, &side);
    w.sideToMove = side;
    const MoveList history = ctx_.game.GetHistory();
    const int count = std::clamp(ctx_.game.GetRecordedMoveCount(), 0, kMaxMoves);
    std::memset(w.moves.move, kMoveListEnd, sizeof w.moves.move);
    for (int i = 0; i < count; ++i) w.moves.move[i] = history[static_cast<size_t>(i)];
    w.moveCount = count;
    // The colour this side plays; the watcher sees the opponent on the other.
    w.senderColour = static_cast<uint8_t>(localColour_);
    w.currentMove = static_cast<uint8_t>(std::clamp(ctx_.moves, 0, count));
    SetNetText(w.opponentHandle, sizeof w.opponentHandle, remote_.handle);
    w.opponentAddress = opponent_.address;
    w.opponentPort = opponent_.port;
    w.opponentSession = opponent_.remoteSession;
    return w;
}

void NetGame::SendWatchState() {
    if (state_ != NETPLAY_PLAYING || watchers_.empty()) return;
    NetWatchState w = BuildWatchState();
    SendDataToWatchers(NPM_WATCH_STATE, &w, sizeof w);
}

void NetGame::AddWatcher(const NetPeerInfo& peer) {
    if (IsWatcher(peer) || static_cast<int>(watchers_.size()) >= kMaxWatchers) return;
    watchers_.push_back(peer);
}

void NetGame::RemoveWatcher(const NetPeerInfo& peer) {
    watchers_.erase(
        std::remove_if(watchers_.begin(), watchers_.end(), [&](const NetPeerInfo& w) { return SamePeer(w, peer); }),
        watchers_.end());
}

void NetGame::Notice(std::u16string_view text) { ctx_.board.ShowMessage(text, ctx_.options.noticeMs); }

// ---------------------------------------------------------------- the user's requests

bool NetGame::BeginApplication(const NetPeerInfo& peer, bool localWhite, bool newGame) {
    if (state_ != NETPLAY_IDLE || !localPlayer_ || peer.address == 0) return false;
    BeginPlayers(peer, localWhite ? COLOR_WHITE : COLOR_BLACK);
    if (newGame) SetUpNewGame();
    applying_ = true;
    applicationLost_ = false;
    applicationPeer_ = peer;
    return true;
}

void NetGame::SetUpNewGame() {
    ctx_.turn.ResetClocksForNewGame();
    ctx_.driver.SetupGame(nullptr, COLOR_BLACK);
}

void NetGame::CancelApplication() {
    applying_ = false;
    if (state_ != NETPLAY_IDLE || !playersSet_) return;
    HideNetPlayers();
    ctx_.panel.SetThinking(false);
}

bool NetGame::RequestGame(const NetPeerInfo& peer, bool localWhite, bool newGame, int timeLimitMinutes,
                          std::u16string_view comment, int computerLevel, bool commentAllowed) {
    // A peer lost while its application was filled in gets no request: the
    // request would be queued for no one, and its wait would never end.
    const bool lost = applying_ && applicationLost_ && SamePeer(peer, applicationPeer_);
    applying_ = false;
    if (lost || state_ != NETPLAY_IDLE || !link_ || !localPlayer_ || peer.address == 0) return false;
    if (ctx_.playState != PLAY_STOPPED) ctx_.turn.StopGameLocal();
    // An application begun for it has set the new game up already.
    if (newGame && !playersSet_) SetUpNewGame();
    NetGameRequest r;
    std::memset(&r, 0, sizeof r);
    r.serial = NextRequestSerial();
    SetNetText(r.comment, sizeof r.comment, comment);
    uint8_t side = 0;
    ctx_.game.GetInitialPosition(&r.start, &side);
    r.sideToMove = side;
    const MoveList history = ctx_.game.GetHistory();
    const int count = std::clamp(ctx_.game.GetRecordedMoveCount(), 0, kMaxMoves);
    std::memset(r.moves.move, kMoveListEnd, sizeof r.moves.move);
    for (int i = 0; i < count; ++i) r.moves.move[i] = history[static_cast<size_t>(i)];
    r.moveCount = count;
    const int local = localWhite ? COLOR_WHITE : COLOR_BLACK;
    r.receiverColour = static_cast<uint8_t>(OtherColour(local));
    r.currentMove = static_cast<uint8_t>(std::clamp(ctx_.moves, 0, count));
    timeLimit_ = std::clamp(timeLimitMinutes, 0, 255);
    r.timeLimit = static_cast<uint8_t>(timeLimit_);
    computerLevel_ = std::clamp(computerLevel, 0, 4);
    commentAllowed_ = commentAllowed ? 1 : 0;
    r.computerLevel = static_cast<uint8_t>(computerLevel_);
    r.commentAllowed = static_cast<uint8_t>(commentAllowed_);

    opponent_ = peer;
    serial_ = r.serial;
    localColour_ = local;
    remote_.handle = std::u16string(peer.handle, std::find(peer.handle, peer.handle + 32, u'\0'));
    if (!link_->Send(opponent_, NPM_GAME_REQUEST, sizeof r, &r, sizeof r)) {
        opponent_ = NetPeerInfo{};
        return false;
    }
    state_ = NETPLAY_APPLYING;
    BeginRequestWait(u"ネット対局申し込み中");
    return true;
}

uint16_t NetGame::NextRequestSerial() {
    if (++lastRequestSerial_ == 0) ++lastRequestSerial_;
    return lastRequestSerial_;
}

bool NetGame::RequestWatch(const NetPeerInfo& peer) {
    if (!link_ || peer.address == 0) return false;
    if (state_ != NETPLAY_IDLE) EndNetPlay(true);
    if (ctx_.playState != PLAY_STOPPED) ctx_.turn.StopGameLocal();
    opponent_ = peer;
    if (!link_->Send(peer, NPM_WATCH_REQUEST, NetMessageValue(0, 0), nullptr, 0)) {
        opponent_ = NetPeerInfo{};
        return false;
    }
    state_ = NETPLAY_WATCH_APPLYING;
    BeginRequestWait(u"ネット観戦申し込み中");
    return true;
}

int NetGame::CommentMs() const {
    // The comments switch off: no balloon time, as for the players' own comments.
    return ctx_.options.visualSwitches[10] ? ctx_.options.commentMs : 0;
}

void NetGame::BeginRequestWait(std::u16string_view text) {
    ctx_.board.SetInputEnabled(false);
    ctx_.viewJob = kNetRequestJob;
    ctx_.frame.SetBusy(true);
    ctx_.board.ShowBlinkingMessage(text, 250, 1000);
}

void NetGame::EndRequestWait() {
    if (ctx_.viewJob != kNetRequestJob) return;
    ctx_.viewJob = 0;
    ctx_.frame.SetBusy(false);
}

bool NetGame::WithdrawRequest() {
    if (!AwaitsRequestAnswer()) return false;
    EndNetPlay(true);
    return true;
}

void NetGame::ForbidWatching(const NetPeerInfo& peer) {
    if (!link_) return;
    link_->Send(peer, NPM_WATCH_FORBIDDEN, NetMessageValue(serial_, 0), nullptr, 0);
    RemoveWatcher(peer);
}

bool NetGame::RequestUndo() {
    if (state_ != NETPLAY_PLAYING || ctx_.moves == 0) return false;
    AskOpponent(NPM_UNDO_REQUEST);
    state_ = NETPLAY_UNDO_ASKED;
    AwaitAnswer(u"「待った」を申し込んでいます");
    return true;
}

bool NetGame::RequestTurnChange() {
    if (state_ != NETPLAY_PLAYING) return false;
    AskOpponent(NPM_TURN_CHANGE_REQUEST);
    state_ = NETPLAY_TURN_ASKED;
    AwaitAnswer(u"「手番交代」を申し込んでいます");
    return true;
}

void NetGame::AskOpponent(int32_t code) {
    // A move of ours still shown here has not reached the opponent: the question
    // goes after it, so that the opponent answers it in the position it was
    // asked in (a take-back goes back to the same move on both boards).
    if (moveOnItsWay_ >= 0)
        questionAfterMove_ = code;
    else
        SendToOpponent(code, 0);
}

void NetGame::AwaitAnswer(std::u16string_view text) {
    // Nothing may change the game (no move, no dropped record) while the opponent
    // decides on it.
    ctx_.board.SetInputEnabled(false);
    ctx_.board.ShowMessage(u"", 0);
    ctx_.board.ShowBlinkingMessage(text, 250, 1000);
}

void NetGame::AnswerArrived() {
    ctx_.board.ShowMessage(u"", 0);
    // During a wait before the user's turn the board keeps the user's click again.
    ctx_.board.SetInputEnabled(ctx_.playState == PLAY_HUMAN || ctx_.driver.TakesKeptClick());
}

bool NetGame::SendComment(std::u16string_view text) {
    // The talk dialog's comment goes out whenever an opponent is set, not only
    // while moves are played: a set opponent is what makes a network game run, so
    // also while an application awaits its answer, while a question to the
    // opponent is open and while the rematch answers are awaited. It goes to every
    // watcher then too. An empty box sends an empty comment, which the others show
    // nowhere.
    if (!HasOpponent()) return false;
    SendCommentPayload(localColour_, text, true);
    // It also shows on the user's own board, in the local side's balloon; a
    // comment that goes with an answer is only sent.
    ctx_.board.ShowComment(localColour_, text, CommentMs(), 0);
    return true;
}

void NetGame::SendPlayerComment(int side, std::u16string_view text) {
    if (GameWithOpponent()) SendCommentOf(side, text, false);
}

void NetGame::SendCommentOf(int side, std::u16string_view text, bool everyWatcher) {
    if (!text.empty()) SendCommentPayload(side, text, everyWatcher);
}

void NetGame::SendCommentPayload(int side, std::u16string_view text, bool everyWatcher) {
    NetComment c;
    std::memset(&c, 0, sizeof c);
    SetNetText(c.text, sizeof c.text, text);
    const int32_t code = side == COLOR_BLACK ? NPM_COMMENT_BLACK : NPM_COMMENT_WHITE;
    SendDataToOpponent(code, &c, sizeof c);
    if (everyWatcher)
        SendDataToEveryWatcher(code, &c, sizeof c);
    else
        SendDataToWatchers(code, &c, sizeof c);
}

bool NetGame::GameWithOpponent() const {
    switch (state_) {
    case NETPLAY_PLAYING:
    case NETPLAY_UNDO_ASKED:
    case NETPLAY_TURN_ASKED:
    case NETPLAY_REMATCH_WAIT:
    case NETPLAY_REMATCH_OFFERED: return HasOpponent();
    default: return false;
    }
}

bool NetGame::ChangeComputerSettings(int level, bool commentAllowed) {
    computerLevel_ = std::clamp(level, 0, 4);
    commentAllowed_ = commentAllowed ? 1 : 0;
    // They go to the opponent whenever one is known: during the request, the
    // game and its rematch answers. A watched player is nobody's opponent here.
    if (!HasOpponent() || state_ == NETPLAY_WATCHING || state_ == NETPLAY_WATCH_APPLYING) return false;
    // The level in the low byte, the comment permission in the next.
    SendToOpponent(NPM_COMPUTER_SETTINGS, static_cast<uint16_t>(computerLevel_ | commentAllowed_ << 8));
    return true;
}

// ---------------------------------------------------------------- what arrives

void NetGame::OnMessage(const NetPeerInfo& from, int32_t code, int32_t value, const void* data, int32_t length) {
    if (length < 0 || (length > 0 && !data)) return;
    switch (code) {
    case NPM_GAME_REQUEST: OnGameRequest(from, data, length); break;
    case NPM_GAME_ANSWER: OnGameAnswer(from, data, length); break;
    case NPM_ABORT:
        if (state_ != NETPLAY_IDLE && FromOpponent(from)) {
            EndNetPlay(false, u"「" + remote_.handle + u"」さんが「中断」しました");
        }
        break;
    case NPM_MOVE:
        if (!data) OnMove(from, value);
        break;
    case NPM_REMATCH:
        if (!data) OnRematch(from, value);
        break;
    case NPM_UNDO_REQUEST:
    case NPM_TURN_CHANGE_REQUEST:
        if (!data) OnQuestion(from, code);
        break;
    case NPM_UNDO_ANSWER:
    case NPM_TURN_CHANGE_ANSWER:
        if (!data) OnQuestionAnswer(from, code, value);
        break;
    case NPM_RESIGN:
    case NPM_CLOCK_EXPIRED: OnPeerGivesUp(from, code); break;
    case NPM_WATCH_REQUEST: OnWatchRequest(from); break;
    case NPM_WATCH_ANSWER: OnWatchAnswer(from, data, length); break;
    case NPM_WATCH_END: RemoveWatcher(from); break;
    case NPM_WATCH_FORBIDDEN:
        if (state_ == NETPLAY_WATCHING && FromOpponent(from)) {
            EndNetPlay(false, u"観戦は禁止されました");
        }
        break;
    case NPM_WATCH_STATE: OnWatchState(from, data, length); break;
    case NPM_COMMENT_BLACK:
    case NPM_COMMENT_WHITE: OnComment(from, code, data, length); break;
    default: break; // NPM_COMPUTER_SETTINGS and unknown codes are dropped
    }
}

void NetGame::OnGameRequest(const NetPeerInfo& from, const void* data, int32_t length) {
    NetGameRequest r;
    if (!DecodeGameRequest(data, static_cast<size_t>(length), r)) return;
    NetGameAnswer answer;
    std::memset(&answer, 0, sizeof answer);
    answer.serial = r.serial;
    bool accept = false;
    // One request is answered at a time: while the user is asked about one, any
    // other is refused with an empty comment and the user is not asked.
    if (state_ == NETPLAY_IDLE && !asking_ && (permissions & NETFLAG_ACCEPT_GAMES) && localPlayer_) {
        std::u16string comment;
        if (policies.computerMode && policies.gameRequests >= 0) {
            accept = policies.gameRequests == 1 || (policies.gameRequests == 2 && IsStandardNewGame(r));
        } else if (prompts_) {
            // A request withdrawn before its question opens, or while it stands, is not answered.
            if (link_ && link_->RequestWithdrawn(from, r.serial)) return;
            asking_ = true;
            askWithdrawn_ = false;
            asker_ = from;
            askedSerial_ = r.serial;
            // Those already waiting are refused now; later ones as they arrive.
            RefuseOtherApplicants();
            accept = prompts_->AnswerGameRequest(r, from, comment);
            asking_ = false;
            if (askWithdrawn_) return;
        }
        SetNetText(answer.comment, sizeof answer.comment, comment);
        // The user may have done something meanwhile; a request of ours then wins.
        if (state_ != NETPLAY_IDLE) accept = false;
    }
    answer.accepted = accept ? 1 : 0;
    if (link_) link_->Send(from, NPM_GAME_ANSWER, sizeof answer, &answer, sizeof answer);
    if (!accept) return;

    if (prompts_) prompts_->StopRunningJob();
    if (ctx_.viewJob != 0) ctx_.turn.EndJob();
    if (ctx_.playState != PLAY_STOPPED) ctx_.turn.StopGameLocal();
    opponent_ = from;
    serial_ = r.serial;
    timeLimit_ = r.timeLimit;
    // The level indexes the five levels of the settings dialog: a peer's byte is kept within them.
    computerLevel_ = std::min<int>(r.computerLevel, 4);
    commentAllowed_ = r.commentAllowed ? 1 : 0;
    remote_.handle = std::u16string(from.handle, std::find(from.handle, from.handle + 32, u'\0'));
    LoadGame(r.start, r.sideToMove, r.moves, r.moveCount, r.currentMove);
    localColour_ = r.receiverColour;
    state_ = NETPLAY_PLAYING;
    if (link_) link_->ChangeSessionFlags(NETFLAG_PLAYING, 0);
    ctx_.frame.RestoreMainWindow();
    StartNetGame();
}

void NetGame::CheckHeldEvents() {
    if (!asking_ || askWithdrawn_ || !link_) return;
    if (link_->RequestWithdrawn(asker_, askedSerial_)) {
        askWithdrawn_ = true;
        if (prompts_) prompts_->CloseGameRequest();
        return;
    }
    RefuseOtherApplicants();
}

void NetGame::RefuseOtherApplicants() {
    if (!link_) return;
    // The applicant asked about may withdraw and apply again: its new request
    // waits for the question to close.
    NetPeerInfo from{};
    std::vector<uint8_t> data;
    while (link_->TakeGameRequest(asker_, from, data))
        OnGameRequest(from, data.data(), static_cast<int32_t>(data.size()));
}

void NetGame::OnGameAnswer(const NetPeerInfo& from, const void* data, int32_t length) {
    NetGameAnswer a;
    if (state_ != NETPLAY_APPLYING || !FromOpponent(from)) return;
    if (!DecodeGameAnswer(data, static_cast<size_t>(length), a)) return;
    // Each request carries a number of its own, which the answer echoes. With one
    // number for every request, the late answer to a request withdrawn earlier
    // would start the game of the new request, on terms the opponent never saw.
    if (a.serial != serial_) return;
    EndRequestWait();
    ctx_.board.SetInputEnabled(true);
    ctx_.board.ShowMessage(u"", 0);
    const std::u16string comment = GetNetText(a.comment, sizeof a.comment);
    if (!comment.empty()) ctx_.board.ShowComment(OtherColour(localColour_), comment, CommentMs(), 0);
    // Only the first byte of the field says yes or no; the three after it carry nothing.
    if ((a.accepted & 0xFF) == 1) {
        state_ = NETPLAY_PLAYING;
        if (link_) link_->ChangeSessionFlags(NETFLAG_PLAYING, 0);
        // A continued game starts here as a new one too: the time of the earlier
        // local play must not count against the network time limit.
        ctx_.turn.ResetClocksForNewGame();
        StartNetGame();
    } else {
        Notice(u"申し込みは拒否されました");
        ctx_.panel.SetThinking(false);
        state_ = NETPLAY_IDLE;
        opponent_ = NetPeerInfo{};
        HideNetPlayers();
    }
}

bool NetGame::NetworkSideToMove() const {
    const int side = ctx_.game.GetSideToMove();
    if (side == 0) return false;
    if (state_ == NETPLAY_WATCHING) return true;
    return side != localColour_;
}

void NetGame::OnMove(const NetPeerInfo& from, int32_t value) {
    // Taken while a take-back or turn change of ours awaits its answer too: the
    // opponent may have moved before our question reached it, and its move then
    // arrives behind the question. Dropped, it would be on the opponent's board
    // and not on ours, and the two boards would play on out of step.
    if ((state_ != NETPLAY_PLAYING && state_ != NETPLAY_WATCHING && state_ != NETPLAY_UNDO_ASKED &&
         state_ != NETPLAY_TURN_ASKED) ||
        !FromOpponent(from))
        return;
    ctx_.driver.KillTimer(TIMER_NET_FORCED_END);
    const int argument = NetMessageArgument(value);
    if (argument > 63) return;
    // The square: column in bits 0-2, row in bits 3-5.
    const int square = (argument >> 3 & 7) * 8 + (argument & 7);
    if (pendingMoves_.size() >= static_cast<size_t>(kMaxMoves)) return;
    pendingMoves_.push_back(square);
    // What the opponent sent after its move waits until the move is on the board
    // here: a take-back or a turn change it asks next must find the move there.
    // A watcher keeps the agreements in line with the moves instead.
    if (state_ != NETPLAY_WATCHING && NetworkSideToMove()) HoldForMove();
    if (ctx_.playState == PLAY_NETWORK) PlayQueuedMove();
}

void NetGame::OnNetworkTurn() {
    if (!pendingMoves_.empty()) {
        PlayQueuedMove();
        return;
    }
    // The computer player does not wait for ever: after the chosen time the game is stopped.
    if (state_ == NETPLAY_PLAYING && policies.computerMode && policies.forcedEndSeconds > 0)
        ctx_.driver.SetTimer(TIMER_NET_FORCED_END, static_cast<unsigned>(policies.forcedEndSeconds) * 1000u);
}

void NetGame::OnForcedEndTimer() {
    ctx_.driver.KillTimer(TIMER_NET_FORCED_END);
    if (state_ != NETPLAY_PLAYING || ctx_.playState != PLAY_NETWORK) return;
    ctx_.driver.StopGame();
}

void NetGame::PlayQueuedMove() {
    if (pendingMoves_.empty() || ctx_.playState != PLAY_NETWORK || !NetworkSideToMove()) return;
    const int square = pendingMoves_.front();
    pendingMoves_.pop_front();
    // A watched agreement: the turn loop asks for the next entry once the new
    // position is set up; the entries after it stay queued.
    if (square == kQueuedTakeBack) {
        if (ctx_.moves == 0)
            PlayQueuedMove(); // nothing to take back
        else
            ctx_.driver.TakeBackTo(ctx_.game.GetSideToMove());
        return;
    }
    if (square == kQueuedTurnChange) {
        SwapSides();
        return;
    }
    const int side = ctx_.game.GetSideToMove();
    if (!ctx_.game.board.IsLegalMove(square, side)) {
        // A peer that sends an illegal move is not followed further; the game stops.
        pendingMoves_.clear();
        EndNetPlay(true, u"不正な着手を受信したため対局を中断しました");
        return;
    }
    // A watcher shows the move at once; the player's own opponent's move blinks first.
    if (state_ == NETPLAY_WATCHING)
        ctx_.turn.PlayWatchedMove(square, WatchedBacklog() <= kWatchedAnimationEventLimit);
    else
        ctx_.turn.PlayNetworkMove(square);
}

int NetGame::WatchedBacklog() const {
    // The events are handled as they arrive, also while a move is being shown, so
    // the moves behind the shown one mostly wait here rather than in the link.
    return (link_ ? link_->WaitingEvents() : 0) + static_cast<int>(pendingMoves_.size());
}

namespace {
uint16_t NetMoveArgument(int square) { return static_cast<uint16_t>((square / 8) << 3 | (square % 8)); }
} // namespace

void NetGame::OnMovePlayed(int square, int mover) {
    // The watchers follow every move, also one played while a question of ours
    // is open to the opponent.
    SendToWatchers(NPM_MOVE, NetMoveArgument(square));
    if (!WatchersFollow()) return;
    if (mover == localColour_ && square >= 0 && square < 64) {
        // Until the move has reached the opponent (once it has been shown here),
        // what the opponent sends waits: the opponent has not seen the move, so
        // its take-back or turn change must not be carried out here before it has.
        moveOnItsWay_ = square;
        HoldForMove();
    } else {
        // The opponent's move is on the board: what it sent after the move comes in.
        moveOnItsWay_ = -1;
        if (heldForMove_) HoldEvents(false);
    }
}

void NetGame::HoldEvents(bool on) {
    // A hold for a move on its way ends with any other change; released, the move
    // is no longer passed on (its showing was cut short) and a question that was
    // to follow it is dropped with it.
    heldForMove_ = false;
    if (!on) {
        moveOnItsWay_ = -1;
        questionAfterMove_ = 0;
    }
    if (holdEvents_ == on) return;
    holdEvents_ = on;
    if (!on && link_) link_->ResumeEvents();
}

void NetGame::HoldForMove() {
    if (holdEvents_) return;
    HoldEvents(true);
    heldForMove_ = true;
}

void NetGame::OnMoveShown(int square, int /*mover*/) {
    // Only the move this side played goes out; a move of the opponent shown after
    // the sides changed colours is not sent back.
    if (square < 0 || square != moveOnItsWay_) return;
    if (WatchersFollow()) {
        SendToOpponent(NPM_MOVE, NetMoveArgument(square));
        if (questionAfterMove_ != 0) SendToOpponent(std::exchange(questionAfterMove_, 0), 0);
    }
    HoldEvents(false);
}

void NetGame::OnRematch(const NetPeerInfo& from, int32_t value) {
    if (!FromOpponent(from)) return;
    const int peerYes = NetMessageArgument(value) == 1 ? 1 : 0;
    if (state_ == NETPLAY_PLAYING) {
        state_ = NETPLAY_REMATCH_OFFERED;
        rematchAnswer_ = peerYes;
    } else if (state_ == NETPLAY_REMATCH_WAIT) {
        ctx_.board.ShowMessage(u"", 0);
        ctx_.board.SetInputEnabled(true);
        if (peerYes && rematchAnswer_) {
            StartRematch();
        } else {
            EndNetPlay(true, !peerYes && rematchAnswer_ ? u"再戦は成立しませんでした" : u"");
        }
    }
}

void NetGame::OnQuestion(const NetPeerInfo& from, int32_t code) {
    if (state_ != NETPLAY_PLAYING || !FromOpponent(from)) return;
    const bool undo = code == NPM_UNDO_REQUEST;
    if (undo && ctx_.moves == 0) {
        SendToOpponent(NPM_UNDO_ANSWER, 0);
        return;
    }
    bool accept = false;
    const int policy = undo ? policies.undo : policies.turnChange;
    if (policies.computerMode && policy >= 0) {
        if (policy != 0 && policy != 1) return; // no answer at all
        accept = policy == 1;
    } else if (prompts_) {
        std::u16string comment;
        accept = prompts_->AnswerQuestion(undo ? u"「待った」が申し込まれました。受けますか？"
                                               : u"「手番交代」が申し込まれました。受けますか？",
                                          u"", u"", comment);
        if (state_ != NETPLAY_PLAYING || !FromOpponent(from)) return;
        SendCommentOf(localColour_, comment, false);
    }
    const int32_t answerCode = undo ? NPM_UNDO_ANSWER : NPM_TURN_CHANGE_ANSWER;
    if (!accept) {
        SendToOpponent(answerCode, 0);
        return;
    }
    SendToOpponent(answerCode, 1);
    CarryOutAgreement(undo, OtherColour(localColour_));
}

void NetGame::OnQuestionAnswer(const NetPeerInfo& from, int32_t code, int32_t value) {
    const bool undo = code == NPM_UNDO_ANSWER;
    if (state_ == NETPLAY_WATCHING) {
        // The watched player passes on every agreement of its game; the board here
        // repeats it after the moves that came before it.
        if (FromOpponent(from) && NetMessageArgument(value) == 1 &&
            pendingMoves_.size() < static_cast<size_t>(kMaxMoves)) {
            pendingMoves_.push_back(undo ? kQueuedTakeBack : kQueuedTurnChange);
            if (ctx_.playState == PLAY_NETWORK) PlayQueuedMove();
        }
        return;
    }
    if (state_ != (undo ? NETPLAY_UNDO_ASKED : NETPLAY_TURN_ASKED) || !FromOpponent(from)) return;
    state_ = NETPLAY_PLAYING;
    AnswerArrived();
    if (NetMessageArgument(value) != 1) {
        Notice(u"申し込みは拒否されました");
        return;
    }
    CarryOutAgreement(undo, localColour_);
}

void NetGame::CarryOutAgreement(bool undo, int requester) {
    // The watchers repeat the agreement on their own boards, so their records and
    // clocks go on. They take back to the last turn of the side to move, which is
    // the asker's as the command asks; a take-back asked on the other side's turn
    // lands elsewhere, so they are given the whole position instead.
    const bool watchersRepeat = !undo || ctx_.game.GetSideToMove() == requester;
    if (undo)
        TakeBackFor(requester);
    else
        SwapSides();
    if (watchersRepeat)
        SendToWatchers(undo ? NPM_UNDO_ANSWER : NPM_TURN_CHANGE_ANSWER, 1);
    else
        SendWatchState();
}

void NetGame::OnWatchRequest(const NetPeerInfo& from) {
    if (!link_) return;
    if (!(permissions & NETFLAG_ALLOW_WATCH) || static_cast<int>(watchers_.size()) >= kMaxWatchers) {
        link_->Send(from, NPM_WATCH_ANSWER, NetMessageValue(serial_, 0), nullptr, 0);
        return;
    }
    AddWatcher(from);
    NetWatchState w = BuildWatchState();
    w.serial = serial_;
    link_->Send(from, NPM_WATCH_ANSWER, sizeof w, &w, sizeof w);
}

void NetGame::OnWatchAnswer(const NetPeerInfo& from, const void* data, int32_t length) {
    // Only the answer to this program's own request counts.
    if (state_ != NETPLAY_WATCH_APPLYING || !FromOpponent(from)) return;
    EndRequestWait();
    ctx_.board.ShowMessage(u"", 0);
    NetWatchState w;
    if (!data || !DecodeWatchState(data, static_cast<size_t>(length), w)) {
        Notice(u"観戦は許可されませんでした");
        state_ = NETPLAY_IDLE;
        opponent_ = NetPeerInfo{};
        HideNetPlayers();
        ctx_.board.SetInputEnabled(true);
        return;
    }
    state_ = NETPLAY_WATCHING;
    if (link_) link_->ChangeSessionFlags(NETFLAG_WATCHING, 0);
    OnWatchState(from, &w, sizeof w);
}

void NetGame::OnWatchState(const NetPeerInfo& from, const void* data, int32_t length) {
    if (state_ != NETPLAY_WATCHING || !FromOpponent(from)) return;
    NetWatchState w;
    if (!DecodeWatchState(data, static_cast<size_t>(length), w)) return;
    if (ctx_.playState != PLAY_STOPPED) ctx_.turn.StopGameLocal();
    pendingMoves_.clear();
    serial_ = w.serial;
    // The watched player plays senderColour; its opponent the other colour.
    localColour_ = OtherColour(w.senderColour);
    watchedOther_.handle = GetNetText(w.opponentHandle, sizeof w.opponentHandle);
    watchedOtherPeer_ = NetPeerInfo{};
    watchedOtherPeer_.address = w.opponentAddress;
    watchedOtherPeer_.port = w.opponentPort;
    watchedOtherPeer_.remoteSession = w.opponentSession;
    watchedOtherPeer_.flags = kWatchedPeerFlag;
    const size_t n = std::min(watchedOther_.handle.size(), std::size(watchedOtherPeer_.handle) - 1);
    std::copy_n(watchedOther_.handle.begin(), n, watchedOtherPeer_.handle);
    remote_.handle = std::u16string(from.handle, std::find(from.handle, from.handle + 32, u'\0'));
    TakePictures(remote_, from);
    NetPeerInfo other = watchedOtherPeer_;
    other.flags = 0;
    TakePictures(watchedOther_, other);
    LoadGame(w.start, w.sideToMove, w.moves, w.moveCount, w.currentMove);
    playersSet_ = true;
    ShowPlayers();
    ctx_.board.SetInputEnabled(false);
    // The state a player sends as its game stops shows the final position: the
    // game goes on here only while the player still plays it.
    if (ctx_.game.GetSideToMove() != 0 && w.opponentAddress != 0 && (from.flags & NETFLAG_PLAYING))
        ctx_.driver.StartGame();
    // A watcher only waits for the players' moves: the normal cursor.
    ctx_.frame.SetCursorMode(false, false);
}

void NetGame::OnComment(const NetPeerInfo& from, int32_t code, const void* data, int32_t length) {
    if (!FromOpponent(from)) return;
    NetComment c;
    std::memset(&c, 0, sizeof c);
    if (data && !DecodeComment(data, static_cast<size_t>(length), c)) return;
    // A comment belongs to the running game, a question to the opponent or the
    // rematch answers open (the take-back's comment arrives before its answer).
    const bool ownGame = GameWithOpponent();
    if (ownGame) {
        if (data)
            SendDataToWatchers(code, &c, sizeof c);
        else
            SendToWatchers(code, 0);
    }
    if (!ownGame && state_ != NETPLAY_WATCHING) return;
    const std::u16string text = data ? GetNetText(c.text, sizeof c.text) : std::u16string();
    if (text.empty() || (link_ && link_->WaitingEvents() > kCommentEventLimit)) return;
    ctx_.board.ShowComment(code == NPM_COMMENT_BLACK ? COLOR_BLACK : COLOR_WHITE, text, CommentMs(), 0);
}

void NetGame::OnPeerGivesUp(const NetPeerInfo& from, int32_t code) {
    // Who sends it is checked before anything changes: a stranger must not even
    // close an open question.
    if (!FromOpponent(from)) return;
    if (state_ != NETPLAY_PLAYING && state_ != NETPLAY_WATCHING && state_ != NETPLAY_UNDO_ASKED &&
        state_ != NETPLAY_TURN_ASKED)
        return;
    const int toMove = ctx_.game.GetSideToMove();
    if (ctx_.playState == PLAY_STOPPED || toMove == 0) return;
    // In a game of ours the opponent plays the colour that is not ours, and its
    // clock runs only on its own turn. A watcher hears the end from the watched
    // player whichever side it concerns (the player passes its opponent's on), so
    // there the side to move is charged, as the player's own board did.
    const bool watching = state_ == NETPLAY_WATCHING;
    const int sender = OtherColour(localColour_);
    if (!watching && code == NPM_CLOCK_EXPIRED && toMove != sender) return;
    const int loser = watching ? 0 : sender;
    EndsOpenQuestion();
    // The watchers of this side see the game end as it ends here.
    SendToWatchers(code, 0);
    ctx_.engine.AbortAll();
    ctx_.turn.EndGameBy(code == NPM_RESIGN ? END_RESIGN : END_TIME, loser);
}

void NetGame::OnPeerLost(const NetPeerInfo& peer) {
    RemoveWatcher(peer);
    if (state_ == NETPLAY_IDLE && AppliesTo(peer) && !applicationLost_) {
        applicationLost_ = true;
        Notice(u"接続が「切断」されました");
        return;
    }
    if (state_ == NETPLAY_IDLE || !FromOpponent(peer)) return;
    EndNetPlay(false, u"接続が「切断」されました");
}

void NetGame::OnPeerStatus(const NetPeerInfo& peer) {
    // The watched player no longer plays: its game has stopped (its opponent left,
    // or it ended the game). The board keeps the last position, its clocks stand,
    // and the watcher stays with the player for the next game.
    if (state_ != NETPLAY_WATCHING || !FromOpponent(peer) || (peer.flags & NETFLAG_PLAYING)) return;
    pendingMoves_.clear();
    if (ctx_.playState != PLAY_STOPPED) ctx_.turn.StopGameLocal();
}

// ---------------------------------------------------------------- hooks of the turn loop

void NetGame::OnLocalStop() {
    if (state_ != NETPLAY_IDLE) EndNetPlay(true);
}

bool NetGame::EndsOpenQuestion() {
    // A take-back or turn change asked of the opponent is moot once the game has
    // ended; its late answer is dropped, and the rematch follows as after any end.
    if (state_ != NETPLAY_UNDO_ASKED && state_ != NETPLAY_TURN_ASKED) return false;
    state_ = NETPLAY_PLAYING;
    AnswerArrived();
    return true;
}

void NetGame::OnLocalResign() {
    EndsOpenQuestion();
    if (state_ != NETPLAY_PLAYING) return;
    SendToOpponent(NPM_RESIGN, 0);
    SendToWatchers(NPM_RESIGN, 0);
}

void NetGame::OnLocalTimeOut() {
    EndsOpenQuestion();
    if (state_ != NETPLAY_PLAYING) return;
    SendToOpponent(NPM_CLOCK_EXPIRED, 0);
    SendToWatchers(NPM_CLOCK_EXPIRED, 0);
}

int NetGame::AskRematch(const std::u16string& resultText) {
    if (state_ == NETPLAY_WATCHING) {
        // The result stays on the watcher's board, as it stays in the players'
        // rematch questions, until the next game or the user takes it away.
        ctx_.board.ShowMessage(resultText, 0);
        return -1;
    }
    if (state_ != NETPLAY_PLAYING && state_ != NETPLAY_REMATCH_OFFERED) return -1;
    bool yes = false;
    if (policies.computerMode && policies.rematch >= 0) {
        yes = policies.rematch == 1;
    } else if (prompts_) {
        std::u16string comment;
        yes = prompts_->AnswerQuestion(resultText, u"再戦(&P)", u"投了(&E)", comment);
        if (state_ == NETPLAY_PLAYING || state_ == NETPLAY_REMATCH_OFFERED) SendCommentOf(localColour_, comment, false);
    }
    return yes ? 1 : 0;
}

void NetGame::AnswerRematch(bool yes) {
    if (state_ != NETPLAY_PLAYING && state_ != NETPLAY_REMATCH_OFFERED) return; // the peer went meanwhile
    // A rematch starts from the standard start, set up before the peer is waited for.
    if (yes) ctx_.driver.SetupGame(nullptr, COLOR_BLACK);
    SendToOpponent(NPM_REMATCH, yes ? 1 : 0);
    if (state_ == NETPLAY_PLAYING) {
        state_ = NETPLAY_REMATCH_WAIT;
        rematchAnswer_ = yes ? 1 : 0;
        ctx_.board.ShowBlinkingMessage(yes ? u"再戦申し込み中" : u"相手終了確認中", 250, 1000);
        return;
    }
    // The peer's answer came first.
    if (yes && rematchAnswer_) {
        StartRematch();
    } else {
        EndNetPlay(true, yes ? u"再戦は成立しませんでした" : u"");
    }
}

// ---------------------------------------------------------------- game set-up

void NetGame::LoadGame(const BoardCells& start, int side, const MoveList& moves, int count, int current) {
    // The moves played before this program took the game over arrive with their
    // analysis, as if they had been played here.
    ctx_.driver.RebuildRecordAnalysis(&start, side, moves.move, count);
    ctx_.turn.GoToMove(std::clamp(current, 0, ctx_.moves));
}

void NetGame::BeginPlayers(const NetPeerInfo& peer, int localColour) {
    localColour_ = localColour;
    remote_.handle = std::u16string(peer.handle, std::find(peer.handle, peer.handle + 32, u'\0'));
    TakePictures(remote_, peer);
    playersSet_ = true;
    ShowPlayers();
}

void NetGame::TakePictures(CPlayer& player, const NetPeerInfo& peer) {
    CPlayer known;
    if (peer.address != 0 && link_ && link_->PeerPlayer(peer, known))
        player.pictures = known.pictures;
    else
        SetDefaultNetworkPictures(player);
}

void NetGame::OnPeerPicturesChanged(const NetPeerInfo& peer) {
    if (!playersSet_) return;
    if (HasOpponent() && SamePeer(peer, opponent_))
        TakePictures(remote_, peer);
    else if (state_ == NETPLAY_WATCHING && SamePeer(peer, watchedOtherPeer_))
        TakePictures(watchedOther_, peer);
    else
        return;
    ShowPlayers();
}

void NetGame::ShowPlayers() {
    ctx_.panel.ShowNetPlayers(PlayerFor(COLOR_BLACK), PlayerFor(COLOR_WHITE));
    ctx_.board.SetPlayers(PlayerFor(COLOR_BLACK), PlayerFor(COLOR_WHITE));
}

void NetGame::StartNetGame() {
    pendingMoves_.clear();
    BeginPlayers(opponent_, localColour_);
    ctx_.board.SetInputEnabled(true);
    ctx_.driver.StartGame();
    SendWatchState();
}

void NetGame::StartRematch() {
    state_ = NETPLAY_PLAYING;
    ctx_.turn.LeaveEndedGame();
    ctx_.turn.ResetClocksForNewGame();
    ctx_.driver.SetupGame(nullptr, COLOR_BLACK);
    StartNetGame();
}

void NetGame::EndNetPlay(bool tellPeer, std::u16string_view notice) {
    const int was = state_;
    ctx_.driver.KillTimer(TIMER_NET_FORCED_END);
    EndRequestWait();
    ctx_.board.ShowMessage(u"", 0);
    // A watch request withdrawn before its answer also ends with the watcher's
    // goodbye, not an abort: the watched program took the applicant into its
    // watcher list when the request came, and only the goodbye takes it out
    // again (an abort from a peer that is not its opponent is dropped), so it
    // would go on sending the game to a program that no longer watches.
    if (tellPeer && HasOpponent())
        SendToOpponent(was == NETPLAY_WATCHING || was == NETPLAY_WATCH_APPLYING ? NPM_WATCH_END : NPM_ABORT, 0);
    if (link_) link_->ChangeSessionFlags(0, NETFLAG_PLAYING | NETFLAG_WATCHING);
    SendWatchState();
    state_ = NETPLAY_IDLE;
    opponent_ = NetPeerInfo{};
    pendingMoves_.clear();
    if (ctx_.playState != PLAY_STOPPED) ctx_.turn.StopGameLocal();
    HideNetPlayers();
    ctx_.board.SetInputEnabled(true);
    if (!notice.empty()) Notice(notice);
}

void NetGame::HideNetPlayers() {
    playersSet_ = false;
    // The network players leave the combos with the network play: one chosen for
    // a local game would wait for moves that no peer sends.
    ctx_.panel.ShowNetPlayers(nullptr, nullptr);
    ctx_.board.SetPlayers(ctx_.driver.GetSelectedPlayer(COLOR_BLACK), ctx_.driver.GetSelectedPlayer(COLOR_WHITE));
}

void NetGame::TakeBackFor(int side) {
    pendingMoves_.clear();
    ctx_.driver.TakeBackTo(side);
}

void NetGame::SwapSides() {
    localColour_ = OtherColour(localColour_);
    // A click kept for the coming turn was made for the sides as they were.
    ctx_.turn.ForgetKeptClick();
    ShowPlayers();
    ctx_.turn.SidesChanged();
}

} // namespace gameplay
