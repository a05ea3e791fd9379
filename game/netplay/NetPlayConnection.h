#pragma once
// The connection of network play: the datagram client started for one connection
// group, with the user's identity, the group's destinations and its admission
// lists. What the client receives is handled on the owner thread, one event per
// turn of the owner loop: a handler that opens a modal dialog never sees the next
// event before it has returned (the events wait in the queue meanwhile).
//
// Handles and communities are filters the peers state themselves, not
// authentication, and the game admits peers without a password; the admission
// lists only choose whom to talk to.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/document/Player.h"
#include "game/gameplay/NetGame.h"
#include "game/netplay/ConnectionSettings.h"
#include "game/netplay/PlayerNet.h"
#include "game/netplay/RemoteWorkers.h"
#include "platform/base/OwnerLoop.h"
#include "shared/distsearch/NetClient.h"

// The client of network play: its peers are players (CPlayerNet).
class CNetPlayClient final : public CNetClient {
protected:
    CNetPeer* CreatePeer() override { return new CPlayerNet; }
};

struct NetChatLine {
    std::u16string handle;
    std::u16string text;
    bool privateMessage = false;
    bool own = false;
    // The local time the line was stamped with, as the history shows it,
    // "9:05:03" (the hour without a leading zero), and that time in seconds since
    // 1970: when a peer's line arrived, when an own line was sent.
    std::u16string clock;
    int64_t time = 0;
};

// A chat line as the history shows it: the time, the handle (and the private
// mark) on the first line, ">>" and the text on the second, each ended by CR LF.
std::u16string FormatChatLine(const NetChatLine& line);
// What a peer wrote, made fit for one line of the history: every control
// character (CR and LF among them) shows as a space, so no text can begin a
// line of its own and pass for another member's.
std::u16string ChatDisplayText(std::u16string_view text);
// The local time of seconds since 1970 as the chat shows it ("9:05:03").
std::u16string ChatClock(int64_t seconds);

struct NetLogEntry {
    uint32_t code = 0;
    std::u16string text;
    int64_t time = 0; // seconds since 1970 when logged
};

// What the windows of network play hear; every call runs on the owner thread.
class INetPlayListener {
public:
    virtual void OnPeersChanged() {}
    virtual void OnChat(const NetChatLine& /*line*/) {}
    virtual void OnLogged(const NetLogEntry& /*entry*/) {}
    // An event came while the client was stopped: the event count and the
    // player counts read 0 now.
    virtual void OnCountsCleared() {}
    // A peer answered this side's echo request.
    virtual void OnEchoReply(const NetPeerInfo& /*from*/) {}
    // A peer's connection is gone; heard before the network game hears of it.
    virtual void OnPeerLost(const NetPeerInfo& /*peer*/) {}

protected:
    ~INetPlayListener() = default;
};

// Who the program is on the network.
struct NetIdentity {
    std::u16string handle;
    std::u16string profile;
    uint16_t kind = NET_KIND_HUMAN;  // NET_KIND_COMPUTER when connected as the computer player
    const CPlayer* player = nullptr; // its pictures go to peers when picture transfer is on
};

class NetPlayConnection final : public gameplay::INetGameLink {
public:
    // Bounds of what peers can make this side keep.
    static constexpr size_t kMaxChatLines = 500;
    static constexpr size_t kMaxLogEntries = 2000;
    static constexpr int32_t kMaxChatBytes = 256;
    // Lost peers after which the heap's free memory is handed back, once no
    // unconfirmed peer is left and the waiting events have been handled.
    static constexpr int kPeersGoneBeforeRelease = 256;

    enum ConnectResult { CONNECT_OK = 0, CONNECT_ALREADY = 1, CONNECT_PORT_IN_USE = 2 };

    explicit NetPlayConnection(platform::IOwnerLoop& loop = platform::OwnerLoop());
    ~NetPlayConnection();
    NetPlayConnection(const NetPlayConnection&) = delete;
    NetPlayConnection& operator=(const NetPlayConnection&) = delete;

    // Starts the client on the group's port (0: any free port) with its settings,
    // identity flags and lists, and asks its destinations to connect.
    int Connect(const ConnectionSettingsGroup& group, const NetIdentity& identity);
    // Every peer is told and removed, then the client stops.
    void Disconnect();
    bool Connected() const { return client_.IsRunning(); }
    uint16_t Port() const { return client_.GetPort(); }
    CNetPlayClient& Client() { return client_; }
    // Shorter transport timers for tests (before Connect).
    void SetTickMs(int ms) { client_.SetTickMs(ms); }

    void SetListener(INetPlayListener* listener) { listener_ = listener; }
    // The network game that takes the game messages and hears of lost peers.
    void SetGame(gameplay::NetGame* game);
    // The search master's side of the client: it hears the client's start, lost
    // peers and the workers' announcements (the client is the process's only one,
    // shared by network play and the remote workers).
    void SetWorkers(RemoteWorkers* workers) { workers_ = workers; }

    // Chat: to every peer, or only to the given ones (a private message). The own
    // line goes into the history. Returns the number of peers it was sent to.
    int SendChat(std::u16string_view text, const std::vector<NetPeerInfo>* only = nullptr);
    const std::deque<NetChatLine>& ChatHistory() const { return chat_; }
    // The clock of the own chat lines and of the log, in seconds since 1970 (the
    // system's unless one is given).
    void SetClock(std::function<int64_t()> secondsNow) { secondsNow_ = std::move(secondsNow); }
    void ClearChat() { chat_.clear(); }
    const std::deque<NetLogEntry>& Log() const { return log_; }
    // The connection events the connection window counts: the log's entries while
    // the client runs; a connect, even one that fails, and an event logged once
    // the client has stopped (its disconnections, its stop) set the count to 0.
    int EventCount() const { return eventCount_; }

    // Connection events counted since the start (the statistics dialog shows and
    // clears them): connections, disconnections, send retries, refused connect
    // requests, duplicate acknowledgements, duplicate packets, check and send
    // errors, illegal sequences, illegal packets.
    using EventCounters = std::array<uint32_t, 9>;
    EventCounters& Counters() { return counters_; }

    // A snapshot of the peers (copies: the list changes on the receive thread).
    std::vector<NetPeerInfo> Peers();
    // The peer's player (handle, profile and pictures) copied out; false when gone.
    bool PeerPlayer(const NetPeerInfo& peer, CPlayer& out) override;
    // Peers of each kind: NetHuman, NetComputer, SrvComputer, the own session included.
    struct Counts {
        int humans = 0, computers = 0, servers = 0;
    };
    Counts CountPeers();
    uint32_t SessionFlags() const { return sessionFlags_; }
    // NET_KIND_HUMAN, or NET_KIND_COMPUTER while connected as the computer player.
    uint16_t SessionKind() const { return sessionKind_; }
    // The permission bits announced to every peer.
    void AnnouncePermissions(uint32_t acceptAndWatch);
    // Asks every destination again and checks every peer.
    void CheckState();

    // gameplay::INetGameLink
    bool Send(const NetPeerInfo& to, int32_t code, int32_t value, const void* data, int32_t length) override;
    void ChangeSessionFlags(uint32_t set, uint32_t clear) override;
    int WaitingEvents() const override;
    bool RequestWithdrawn(const NetPeerInfo& from, uint16_t serial) override;
    bool TakeGameRequest(const NetPeerInfo& except, NetPeerInfo& from, std::vector<uint8_t>& data) override;
    void ResumeEvents() override { ScheduleNext(); }

    // Handles the oldest waiting event, if no handler is running; for the owner loop.
    void HandleNextEvent();

private:
    void Handle(NetEvent& e);
    void OnChatMessage(const NetEvent& e);
    void OnProfile(const NetEvent& e);
    // The peer's player shows the default network face until its pictures arrive.
    void GiveDefaultFace(const NetPeerInfo& peer);
    void SendProfile(const NetPeerInfo& peer);
    void AddLog(uint32_t code, std::u16string text);
    // Adds the line to the history, stamped with its time.
    void AddChat(NetChatLine line, int64_t time);
    int64_t Now() const;
    void ScheduleNext();

    platform::IOwnerLoop& loop_;
    platform::PostQueue posts_;
    CQue queue_;
    CNetPlayClient client_;
    INetPlayListener* listener_ = nullptr;
    gameplay::NetGame* game_ = nullptr;
    RemoteWorkers* workers_ = nullptr;
    EventCounters counters_{};
    int eventCount_ = 0;
    int peersGone_ = 0; // lost peers since the heap last gave memory back
    bool busy_ = false;
    bool pictureTransfer_ = false;
    uint32_t sessionFlags_ = 0;
    uint16_t sessionKind_ = NET_KIND_HUMAN;
    std::u16string handle_;
    const CPlayer* player_ = nullptr;
    std::deque<NetChatLine> chat_;
    std::deque<NetLogEntry> log_;
    std::function<int64_t()> secondsNow_;
};
