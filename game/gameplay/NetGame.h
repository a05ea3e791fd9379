#pragma once
// The network game: the driver part that plays a game against a peer on the
// network, or follows a peer's game as a watcher. It keeps the network-play state
// (applying, playing, take-back and turn-change questions, rematch, watching),
// the opponent and the watchers, sends the moves the turn loop makes and plays the
// moves the opponent sends when the turn loop waits for them.
//
// Everything a peer sends is checked before use: payloads are decoded with their
// bounds (NetPlayPayload.h), a move must be legal and it must be the peer's turn,
// and messages from anyone but the opponent are dropped, except the watch answers
// and states, which only change this program's own watching.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "game/document/NetPlayPayload.h"
#include "game/document/Player.h"
#include "game/gameplay/DriverContext.h"
#include "shared/msgqueue/NetPeerInfo.h"

namespace gameplay {

enum NetPlayState : int {
    NETPLAY_IDLE = 0,
    NETPLAY_APPLYING = 1,
    NETPLAY_PLAYING = 2,
    NETPLAY_UNDO_ASKED = 3,
    NETPLAY_TURN_ASKED = 4,
    NETPLAY_REMATCH_WAIT = 5,
    NETPLAY_REMATCH_OFFERED = 6,
    NETPLAY_WATCH_APPLYING = 7,
    NETPLAY_WATCHING = 8,
};

// Session flags of network play (the own session's and a peer's).
enum : uint32_t {
    NETFLAG_PICTURES = 0x01,
    NETFLAG_ACCEPT_GAMES = 0x02,
    NETFLAG_ALLOW_WATCH = 0x04,
    NETFLAG_PLAYING = 0x08,
    NETFLAG_WATCHING = 0x10,
};

// How a request is answered while the program plays as its computer player:
// -1 the user is asked, 0 refused, 1 accepted, 2 (game requests only) accepted
// for a new game from the standard start.
struct NetAnswerPolicies {
    bool computerMode = false;
    int gameRequests = -1;
    int undo = -1;
    int turnChange = -1;
    int rematch = -1;
    // Seconds the computer player waits for the opponent's move before it stops
    // the game; 0 or less waits for ever.
    int forcedEndSeconds = -1;
};

// What the network game needs of the transport.
class INetGameLink {
public:
    // Sends an acknowledged message; data may be null (value is then the value field).
    virtual bool Send(const NetPeerInfo& to, int32_t code, int32_t value, const void* data, int32_t length) = 0;
    // Sets and clears bits of the own session's flags and announces them.
    virtual void ChangeSessionFlags(uint32_t set, uint32_t clear) = 0;
    // Events still waiting to be handled (comments are not shown during a flood).
    virtual int WaitingEvents() const { return 0; }
    // The events held back while the game held them (NetGame::HoldEvents) are handled now.
    virtual void ResumeEvents() {}
    // The peer as a player (handle, profile, pictures) copied out; false when unknown.
    virtual bool PeerPlayer(const NetPeerInfo& /*peer*/, CPlayer& /*out*/) { return false; }
    // Whether the peer's withdrawal of its game request with this number has
    // arrived and still waits to be handled.
    virtual bool RequestWithdrawn(const NetPeerInfo& /*from*/, uint16_t /*serial*/) { return false; }
    // Takes the oldest waiting game request of any peer but except out of the
    // waiting events: its sender and its payload. False when none waits.
    virtual bool TakeGameRequest(const NetPeerInfo& /*except*/, NetPeerInfo& /*from*/, std::vector<uint8_t>& /*data*/) {
        return false;
    }

protected:
    ~INetGameLink() = default;
};

// What it asks of the user. Each question is modal; the answer comment, when not
// empty, goes to the opponent.
class INetGamePrompts {
public:
    // A game request: true to accept.
    virtual bool AnswerGameRequest(const NetGameRequest& request, const NetPeerInfo& from, std::u16string& comment) = 0;
    // A yes/no question (take-back, turn change, rematch); empty captions keep the defaults.
    virtual bool AnswerQuestion(std::u16string_view question, std::u16string_view yes, std::u16string_view no,
                                std::u16string& comment) = 0;
    // The applicant withdrew the game request being asked about: its question closes.
    virtual void CloseGameRequest() {}
    // A game request is accepted: whatever job runs (a search, learning, a
    // connection check) stops at once, before the game is set up.
    virtual void StopRunningJob() {}

protected:
    ~INetGamePrompts() = default;
};

class NetGame {
public:
    static constexpr int kMaxWatchers = 128;
    // Comments are shown only while at most this many events wait.
    static constexpr int kCommentEventLimit = 3;
    // A watched move's flips are animated only while at most this many events wait
    // behind it, so that a watcher that has fallen behind catches up.
    static constexpr int kWatchedAnimationEventLimit = 3;

    explicit NetGame(DriverContext& ctx);
    NetGame(const NetGame&) = delete;
    NetGame& operator=(const NetGame&) = delete;

    void Attach(INetGameLink* link, INetGamePrompts* prompts);
    // The player that stands for the local side (the user, or the computer player
    // when connected as one); not owned.
    void SetLocalPlayer(CPlayer* player) { localPlayer_ = player; }
    NetAnswerPolicies policies;
    // NETFLAG_ACCEPT_GAMES and NETFLAG_ALLOW_WATCH as the user allows them.
    uint32_t permissions = NETFLAG_ACCEPT_GAMES | NETFLAG_ALLOW_WATCH;

    int State() const { return state_; }
    bool HasOpponent() const { return opponent_.address != 0; }
    const NetPeerInfo& Opponent() const { return opponent_; }
    const std::vector<NetPeerInfo>& Watchers() const { return watchers_; }
    bool IsWatcher(const NetPeerInfo& peer) const;
    int LocalColour() const { return localColour_; }
    uint16_t Serial() const { return serial_; }
    int TimeLimitMinutes() const { return timeLimit_; }
    // What was asked of a computer opponent: its level (0 to 4) and whether it may comment.
    int ComputerLevel() const { return computerLevel_; }
    bool CommentAllowed() const { return commentAllowed_ != 0; }
    // Whether a game with the opponent is on (from its start to the rematch answers).
    bool GameWithOpponent() const;
    // The player of a side while a network game or a watched game is set up; null otherwise.
    CPlayer* PlayerFor(int side) const;
    // The peer behind a network player of the game: the opponent, or, while
    // watching, the watched player's opponent as the watch state names it (flag
    // kWatchedPeerFlag set, address 0 when unknown). False for any other player.
    static constexpr uint16_t kWatchedPeerFlag = 0x80;
    bool PeerOfPlayer(const CPlayer* player, NetPeerInfo& out) const;

    // ---- What the user does ----
    // Applies for a game with the peer: a new game from the standard start or the
    // shown position continued; localWhite chooses the colours. False when another
    // request, game or watch is active or nothing could be sent.
    bool RequestGame(const NetPeerInfo& peer, bool localWhite, bool newGame, int timeLimitMinutes,
                     std::u16string_view comment, int computerLevel, bool commentAllowed);
    // While the user fills in an application the peer and the local player stand
    // in the combos and on the board with the colours asked for, and a new game
    // is already set up from the standard start with both clocks cleared; a
    // cancelled application takes the players back (the new game stays). False
    // when no application can be made.
    bool BeginApplication(const NetPeerInfo& peer, bool localWhite, bool newGame);
    void CancelApplication();
    // The peer of the application whose dialog stands: from BeginApplication until
    // the request is sent or the application cancelled. When that peer goes, the
    // loss is shown and no request is sent to it.
    bool AppliesTo(const NetPeerInfo& peer) const { return applying_ && SamePeer(peer, applicationPeer_); }
    bool RequestWatch(const NetPeerInfo& peer);
    // A game or watch request still waiting for its answer: the stop-job command
    // withdraws it (the peer is told). False when none waits.
    bool AwaitsRequestAnswer() const { return state_ == NETPLAY_APPLYING || state_ == NETPLAY_WATCH_APPLYING; }
    bool WithdrawRequest();
    void ForbidWatching(const NetPeerInfo& peer);
    // Take-back and turn change of a running game, asked of the opponent.
    bool RequestUndo();
    bool RequestTurnChange();
    // A comment of the user, an empty one too: shown in the local side's balloon
    // and sent to the opponent and every watcher. False while no opponent is
    // connected.
    bool SendComment(std::u16string_view text);
    // What a local computer player says in its balloon goes to the opponent and the
    // watchers as the comment of its side. Nothing without an opponent.
    void SendPlayerComment(int side, std::u16string_view text);
    // New settings for the computer opponent: kept, and sent to the opponent when
    // one is known (not while watching). False when nothing was sent.
    bool ChangeComputerSettings(int level, bool commentAllowed);

    // ---- What arrives ----
    void OnMessage(const NetPeerInfo& from, int32_t code, int32_t value, const void* data, int32_t length);
    // Something arrived while the user is asked about a game request: when it is
    // the applicant's withdrawal, the question closes and no answer goes out;
    // another applicant's request is refused at once, without asking.
    void CheckHeldEvents();
    // A peer's connection has gone.
    void OnPeerLost(const NetPeerInfo& peer);
    // A peer announced new session flags (they are in peer.flags).
    void OnPeerStatus(const NetPeerInfo& peer);
    // A peer's pictures arrived: the board shows them when it plays here.
    void OnPeerPicturesChanged(const NetPeerInfo& peer);

    // ---- Hooks of the turn loop ----
    // A move was played here: the watchers get it at once. From a move of the
    // local side until it has gone to the opponent, and from the opponent's move's
    // arrival until it is played here, the events of the network wait.
    void OnMovePlayed(int square, int mover);
    // The move has been shown (its flips and sounds are over): a move of the
    // local side goes to the opponent now, and a question asked while it was
    // shown after it.
    void OnMoveShown(int square, int mover);
    // While the end of a game is being settled here (its result, the rematch
    // question) the events of the network wait; they are handled once it is.
    // Releasing them also drops a move on its way that was not passed on (its
    // showing was cut short by a stop, a take-back or the end).
    void HoldEvents(bool on);
    bool HoldsEvents() const { return holdEvents_; }
    void OnNetworkTurn();
    void OnLocalStop();
    void OnLocalResign();
    // The local side's time ran out: the opponent and the watchers are told.
    void OnLocalTimeOut();
    // The wait for the opponent's move (computer player only) has run out.
    void OnForcedEndTimer();
    // The game has ended with the result text. AskRematch: the local user's
    // rematch answer to a game with an opponent (the question, or the automatic answer of the computer
    // mode): 1 yes, 0 no; -1 when there is nothing to answer (a watched game's
    // result is shown). AnswerRematch: the answer goes to the opponent; a yes sets
    // up the standard start and starts the rematch once both sides agreed.
    int AskRematch(const std::u16string& resultText);
    void AnswerRematch(bool yes);

    static bool SamePeer(const NetPeerInfo& a, const NetPeerInfo& b) {
        return a.address == b.address && a.port == b.port && a.remoteSession == b.remoteSession;
    }
    static bool IsStandardNewGame(const NetGameRequest& r);

private:
    bool FromOpponent(const NetPeerInfo& from) const { return HasOpponent() && SamePeer(from, opponent_); }
    // Each request goes out with a number of its own (never 0), which the answer
    // and a withdrawal carry back.
    uint16_t NextRequestSerial();
    // The game request the user is being asked about, and whether its applicant
    // has withdrawn it meanwhile.
    bool asking_ = false;
    bool askWithdrawn_ = false;
    NetPeerInfo asker_{};
    uint16_t askedSerial_ = 0;
    uint16_t lastRequestSerial_ = 0;
    // The waiting game requests of other applicants, refused while one is asked about.
    void RefuseOtherApplicants();
    void SendToOpponent(int32_t code, uint16_t argument);
    // Sends a comment of a side to the opponent and the watchers (to every watcher
    // in the list, or only while they follow the game); a comment without text goes
    // nowhere.
    void SendCommentOf(int side, std::u16string_view text, bool everyWatcher);
    // The same whatever the text, an empty one too.
    void SendCommentPayload(int side, std::u16string_view text, bool everyWatcher);
    void SendDataToOpponent(int32_t code, void* data, int32_t length);
    bool WatchersFollow() const;
    void SendToWatchers(int32_t code, uint16_t argument);
    void SendDataToWatchers(int32_t code, void* data, int32_t length);
    // To every watcher in the list, whatever the state of the game.
    void SendDataToEveryWatcher(int32_t code, void* data, int32_t length);
    NetWatchState BuildWatchState() const;
    void SendWatchState();
    void AddWatcher(const NetPeerInfo& peer);
    void RemoveWatcher(const NetPeerInfo& peer);

    void OnGameRequest(const NetPeerInfo& from, const void* data, int32_t length);
    void OnGameAnswer(const NetPeerInfo& from, const void* data, int32_t length);
    void OnMove(const NetPeerInfo& from, int32_t value);
    void OnRematch(const NetPeerInfo& from, int32_t value);
    void OnQuestion(const NetPeerInfo& from, int32_t code);
    void OnQuestionAnswer(const NetPeerInfo& from, int32_t code, int32_t value);
    void OnWatchRequest(const NetPeerInfo& from);
    void OnWatchAnswer(const NetPeerInfo& from, const void* data, int32_t length);
    void OnWatchState(const NetPeerInfo& from, const void* data, int32_t length);
    void OnComment(const NetPeerInfo& from, int32_t code, const void* data, int32_t length);
    // The opponent's resignation (NPM_RESIGN) or time-out (NPM_CLOCK_EXPIRED).
    void OnPeerGivesUp(const NetPeerInfo& from, int32_t code);

    // Sets the opponent's player and the colours, then starts the game.
    void BeginPlayers(const NetPeerInfo& peer, int localColour);
    // The new game of an application: the standard start, both clocks at zero.
    void SetUpNewGame();
    // The game's players to the panel's lists and the board's boxes.
    void ShowPlayers();
    // A network player takes the peer's pictures (the default network face while
    // none are known).
    void TakePictures(CPlayer& player, const NetPeerInfo& peer);
    void StartNetGame();
    void StartRematch();
    // Back to no network game: flags cleared, the watchers told, players released;
    // with tellPeer the opponent gets NPM_ABORT (NPM_WATCH_END when watching).
    // The board's message closes first; a notice saying why the play ended is
    // shown last, so that it stays up for its time (over the stopped game's own).
    void EndNetPlay(bool tellPeer, std::u16string_view notice = {});
    void HideNetPlayers();
    // Rebuilds the record from a start position and its moves, showing move current.
    void LoadGame(const BoardCells& start, int side, const MoveList& moves, int count, int current);
    // Takes back to the last position where side was to move.
    void TakeBackFor(int side);
    // The players change colours (while watching: the two watched players).
    void SwapSides();
    // An agreed take-back (asked by requester) or turn change, here and for the watchers.
    void CarryOutAgreement(bool undo, int requester);
    void PlayQueuedMove();
    // What still waits for a watcher: the events not yet handled and the moves
    // and agreements taken from them that wait for their turn.
    int WatchedBacklog() const;
    // Back to playing from a question still open to the opponent, as the game ends;
    // false when none was open.
    bool EndsOpenQuestion();
    // Sends a take-back or turn-change question to the opponent, after the move
    // of ours that is on its way.
    void AskOpponent(int32_t code);
    // The wait balloon and the board's input while a question of ours is open.
    void AwaitAnswer(std::u16string_view text);
    // Holds the events while a move is on its way between the boards (unless they
    // are held already).
    void HoldForMove();
    // The wait for the peer's answer to a game or watch request: a job of the
    // view with the busy display and a blinking balloon.
    void BeginRequestWait(std::u16string_view text);
    // A comment balloon's time: the comment time times the comments switch.
    int CommentMs() const;
    void EndRequestWait();
    void AnswerArrived();
    bool NetworkSideToMove() const;
    void Notice(std::u16string_view text);

    DriverContext& ctx_;
    INetGameLink* link_ = nullptr;
    INetGamePrompts* prompts_ = nullptr;
    CPlayer* localPlayer_ = nullptr;

    int state_ = NETPLAY_IDLE;
    bool holdEvents_ = false;
    // The events are held for a move on its way: ours until it has been shown
    // here and sent, the opponent's until it is on the board here.
    bool heldForMove_ = false;
    // Our move on the board here that the opponent has not got yet (-1 none), and
    // the question asked meanwhile that goes after it (0 none).
    int moveOnItsWay_ = -1;
    int32_t questionAfterMove_ = 0;
    NetPeerInfo opponent_{};
    std::vector<NetPeerInfo> watchers_;
    uint16_t serial_ = 0;
    int rematchAnswer_ = 0;
    int localColour_ = 0;
    int timeLimit_ = 0;
    int computerLevel_ = 0;
    int commentAllowed_ = 1;
    bool playersSet_ = false;
    bool applying_ = false;
    bool applicationLost_ = false;
    NetPeerInfo applicationPeer_{};
    // The opponent (or, when watching, both players) as players of the game.
    mutable CPlayer remote_{PLAYER_NETWORK};
    mutable CPlayer watchedOther_{PLAYER_NETWORK};
    NetPeerInfo watchedOtherPeer_{};
    // The opponent's moves (squares) waiting for their turn; while watching also
    // the agreements the watched player passes on, in the order they came.
    static constexpr int kQueuedTakeBack = -1;
    static constexpr int kQueuedTurnChange = -2;
    std::deque<int> pendingMoves_;
};

} // namespace gameplay
