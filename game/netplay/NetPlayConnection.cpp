#include "game/netplay/NetPlayConnection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "game/document/BuiltInFaces.h"
#include "game/document/NetPlayPayload.h"
#include "game/netplay/NetEventLog.h"
#include "platform/base/Heap.h"
#include "shared/distsearch/NetEventBlock.h"
#include "shared/distsearch/WorkerProtocol.h"

namespace {

std::u16string HandleOf(const NetPeerInfo& p) {
    return std::u16string(p.handle, std::find(p.handle, p.handle + 32, u'\0'));
}

bool IsGameMessage(int32_t code) { return code >= NPM_GAME_REQUEST && code <= NPM_COMPUTER_SETTINGS; }

// The client reports its transport events as its own (the event's peer is this
// program); the peer they concern is in the event's data, or the sender's
// address is its value.
std::u16string TransportEventText(const NetEvent& e) {
    switch (e.code) {
    case NCEV_ILLEGAL_SEQUENCE:
    case NCEV_ILLEGAL_PACKET: return FormatAddress(static_cast<uint32_t>(e.value));
    case NCEV_REFUSED:
        if (e.data && e.value >= static_cast<int32_t>(sizeof(NetConnectInfo))) {
            NetConnectInfo info;
            std::memcpy(&info, e.data, sizeof info);
            char16_t handle[32] = {};
            const std::u16string text = GetNetText(info.handle, sizeof info.handle);
            std::copy_n(text.begin(), std::min<size_t>(text.size(), 31), handle);
            return FormatPeerName(handle, info.addressOverride);
        }
        break;
    default:
        if (e.data && e.value >= static_cast<int32_t>(sizeof(NetPeerInfo))) {
            NetPeerInfo concerned;
            std::memcpy(&concerned, e.data, sizeof concerned);
            return FormatPeerName(concerned.handle, concerned.address);
        }
        break;
    }
    return FormatAddress(e.peer.address);
}

} // namespace

std::u16string ChatDisplayText(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) c = u' ';
    return out;
}

std::u16string ChatClock(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return std::u16string(text, text + std::strlen(text));
}

std::u16string FormatChatLine(const NetChatLine& line) {
    std::u16string out = line.clock + u" " + ChatDisplayText(line.handle);
    if (line.privateMessage) out += u" [Private]";
    out += u"\r\n>>" + ChatDisplayText(line.text) + u"\r\n";
    return out;
}

NetPlayConnection::NetPlayConnection(platform::IOwnerLoop& loop) : loop_(loop), posts_(loop) {}

NetPlayConnection::~NetPlayConnection() {
    posts_.Close();
    if (client_.IsRunning()) {
        client_.DisconnectAll();
        client_.Stop();
    }
    while (void* p = queue_.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
}

void NetPlayConnection::SetGame(gameplay::NetGame* game) { game_ = game; }

int NetPlayConnection::Connect(const ConnectionSettingsGroup& group, const NetIdentity& identity) {
    if (client_.IsRunning()) return CONNECT_ALREADY;
    // A connection starts with an empty chat history, an empty event log and
    // nothing counted, and so does one that then fails to start.
    chat_.clear();
    log_.clear();
    eventCount_ = 0;
    client_.InitSockets();
    sessionKind_ = identity.kind;
    sessionFlags_ = (group.pictureTransfer ? gameplay::NETFLAG_PICTURES : 0u) |
                    (group.acceptGames ? gameplay::NETFLAG_ACCEPT_GAMES : 0u) |
                    (group.allowWatch ? gameplay::NETFLAG_ALLOW_WATCH : 0u);
    pictureTransfer_ = group.pictureTransfer != 0;
    handle_ = identity.handle;
    player_ = identity.player;
    client_.SetLocalSession(identity.handle.c_str(), identity.profile.c_str(), group.community.c_str(), identity.kind,
                            sessionFlags_);
    const ConnectionGroup clientGroup = group.ToClientGroup();
    client_.SetActiveGroup(&clientGroup);
    client_.SetAccessControl(group.useAccessRestriction, static_cast<int>(group.allow.size()), group.allow.data(),
                             static_cast<int>(group.deny.size()), group.deny.data());
    platform::PostHandle handle = posts_.Handle();
    auto notify = [handle, this] { handle.Post([this] { HandleNextEvent(); }); };
    // The start sends the group's connect requests itself. A second round would
    // reach a peer that has already answered the first as a known program asking
    // again, and its place there would be taken down with all that was queued for it.
    if (!client_.Start(static_cast<uint16_t>(group.udpPort), &queue_, notify, group.sendTimeout, group.sendRetries))
        return CONNECT_PORT_IN_USE;
    return CONNECT_OK;
}

void NetPlayConnection::Disconnect() {
    if (!client_.IsRunning()) return;
    client_.DisconnectAll();
    client_.RemoveAllPeers();
    client_.Stop();
    // What is still queued is handled as usual (the removals reach the game and the windows).
    ScheduleNext();
}

// ---------------------------------------------------------------- events

int NetPlayConnection::WaitingEvents() const { return queue_.GetCount(); }

bool NetPlayConnection::RequestWithdrawn(const NetPeerInfo& from, uint16_t serial) {
    return queue_.AnyQueued([&](const void* p) {
        const auto* e = static_cast<const NetEvent*>(p);
        return e->code == NPM_ABORT && !e->data && gameplay::NetGame::SamePeer(e->peer, from) &&
               NetMessageSerial(e->value) == serial;
    });
}

bool NetPlayConnection::TakeGameRequest(const NetPeerInfo& except, NetPeerInfo& from, std::vector<uint8_t>& data) {
    auto* e = static_cast<NetEvent*>(queue_.TakeFirst([&](const void* p) {
        const auto* q = static_cast<const NetEvent*>(p);
        return q->code == NPM_GAME_REQUEST && !gameplay::NetGame::SamePeer(q->peer, except);
    }));
    if (!e) return false;
    from = e->peer;
    data.clear();
    if (const auto* bytes = static_cast<const uint8_t*>(e->data); bytes && e->value > 0)
        data.assign(bytes, bytes + e->value);
    FreeNetEvent(e);
    return true;
}

void NetPlayConnection::ScheduleNext() {
    if (queue_.GetCount() > 0) posts_.Post([this] { HandleNextEvent(); });
}

void NetPlayConnection::HandleNextEvent() {
    // A handler that runs a modal loop must not see the next event: it stays queued
    // and is handled once the handler has returned. The game may still look at the
    // queue while it asks about a game request: a withdrawal of that request closes
    // the question, and the requests of other applicants are taken out and refused.
    if (busy_) {
        if (game_) game_->CheckHeldEvents();
        return;
    }
    // The game settles the end of a game first (its question may be open).
    if (game_ && game_->HoldsEvents()) return;
    auto* e = static_cast<NetEvent*>(queue_.Pop(0));
    if (!e) return;
    busy_ = true;
    Handle(*e);
    if (e->code == NCEV_DISCONNECT) ++peersGone_;
    FreeNetEvent(e); // a lost peer's player is deleted here
    busy_ = false;
    // Many peers that came and went (a flood of requests that never confirm)
    // leave their memory with the heap; once the burst is over (its peers gone
    // and their events handled) it goes back to the system.
    if (peersGone_ >= kPeersGoneBeforeRelease && queue_.GetCount() == 0 && !client_.HasUnconfirmedPeers()) {
        peersGone_ = 0;
        platform::ReleaseFreeHeap();
    }
    ScheduleNext();
}

void NetPlayConnection::Handle(NetEvent& e) {
    const NetPeerInfo peer = e.peer;
    switch (e.code) {
    case NCEV_STARTED:
        AddLog(NetEventCode(e.code, 0), u"");
        if (workers_) workers_->OnClientStarted();
        break;
    case NCEV_STOPPED: AddLog(NetEventCode(e.code, 0), u""); break;
    case NCEV_PEER_JOINED: client_.SendConnectAnswer(peer); [[fallthrough]];
    case NCEV_CONNECTED:
        ++counters_[0];
        GiveDefaultFace(peer);
        AddLog(NetEventCode(NCEV_CONNECTED, peer.kind), FormatPeerName(peer.handle, peer.address));
        if (peer.remoteSession <= 0 && pictureTransfer_ && (peer.flags & gameplay::NETFLAG_PICTURES)) SendProfile(peer);
        if (listener_) listener_->OnPeersChanged();
        break;
    case NCEV_DISCONNECT:
        ++counters_[1];
        AddLog(NetEventCode(NCEV_DISCONNECT, peer.kind), FormatPeerName(peer.handle, peer.address));
        if (listener_) listener_->OnPeerLost(peer);
        if (game_) game_->OnPeerLost(peer);
        if (workers_) workers_->OnPeerLost(peer);
        if (listener_) listener_->OnPeersChanged();
        break;
    case NCEV_PEER_STATUS:
        if (game_) game_->OnPeerStatus(peer);
        if (listener_) listener_->OnPeersChanged();
        break;
    case NCEV_REFUSED:
    case NCEV_SEND_RETRY:
    case NCEV_SEND_ERROR:
    case NCEV_CHECK_ERROR:
    case NCEV_DUP_ACK:
    case NCEV_DUP_PACKET:
    case NCEV_ILLEGAL_SEQUENCE:
    case NCEV_ILLEGAL_PACKET:
        switch (e.code) {
        case NCEV_SEND_RETRY: ++counters_[2]; break;
        case NCEV_REFUSED: ++counters_[3]; break;
        case NCEV_DUP_ACK: ++counters_[4]; break;
        case NCEV_DUP_PACKET: ++counters_[5]; break;
        case NCEV_SEND_ERROR:
        case NCEV_CHECK_ERROR: ++counters_[6]; break;
        case NCEV_ILLEGAL_SEQUENCE: ++counters_[7]; break;
        default: ++counters_[8]; break;
        }
        AddLog(NetEventCode(e.code, peer.kind), TransportEventText(e));
        break;
    case NCMSG_ECHO_REQUEST: client_.Send(0, peer, NCMSG_ECHO_REPLY, e.value, nullptr, true); break;
    case NCMSG_ECHO_REPLY:
        if (listener_) listener_->OnEchoReply(peer);
        break;
    case WKMSG_WORKER_INFO:
        if (workers_) workers_->OnWorkerInfo(peer, e.data, e.data ? e.value : 0);
        break;
    case NPM_PROFILE: OnProfile(e); break;
    case NPM_CHAT:
    case NPM_PRIVATE_CHAT: OnChatMessage(e); break;
    default:
        if (IsGameMessage(e.code) && game_) {
            const bool hasData = e.data != nullptr;
            game_->OnMessage(peer, e.code, e.value, e.data, hasData ? e.value : 0);
        }
        break;
    }
}

void NetPlayConnection::OnChatMessage(const NetEvent& e) {
    // The text must end inside what arrived; longer texts than a chat line can hold are refused.
    const int32_t length = e.value;
    if (!e.data || length < 1 || length > kMaxChatBytes) return;
    const char* bytes = static_cast<const char*>(e.data);
    if (!std::memchr(bytes, 0, static_cast<size_t>(length))) return;
    NetChatLine line;
    line.handle = HandleOf(e.peer);
    line.text = GetNetText(bytes, static_cast<size_t>(length));
    if (line.text.size() > 63) line.text.resize(63);
    line.privateMessage = e.code == NPM_PRIVATE_CHAT;
    // The line is stamped when it arrived: it may wait in the queue (behind the
    // notice of the line before it) long before it is handled.
    AddChat(std::move(line), e.time);
}

void NetPlayConnection::GiveDefaultFace(const NetPeerInfo& peer) {
    CPlayer face;
    SetDefaultNetworkPictures(face);
    auto lock = client_.LockPeerList();
    if (auto* player = dynamic_cast<CPlayerNet*>(client_.FindPeer(peer))) player->pictures = face.pictures;
}

void NetPlayConnection::OnProfile(const NetEvent& e) {
    if (!e.data || e.value <= 0) return;
    CPlayer received;
    if (!DecodeProfilePictures(e.data, static_cast<size_t>(e.value), received)) return;
    // Built-in pictures travel as their number: the pixels come from the face row
    // of the sender's class (computer faces for computer players).
    const bool computer = e.peer.kind == NET_KIND_COMPUTER || e.peer.kind == NET_KIND_SRV_COMPUTER;
    for (PlayerPicture& p : received.pictures)
        if (p.kind > 0) LoadBuiltInFace(computer ? kFaceRowComputer : kFaceRowNetwork, p);
    {
        auto lock = client_.LockPeerList();
        auto* player = dynamic_cast<CPlayerNet*>(client_.FindPeer(e.peer));
        if (!player) return;
        player->pictures = received.pictures;
        player->TakeIdentityFromPeer();
    }
    if (game_) game_->OnPeerPicturesChanged(e.peer);
    if (listener_) listener_->OnPeersChanged();
}

void NetPlayConnection::SendProfile(const NetPeerInfo& peer) {
    if (!player_) return;
    const std::vector<uint8_t> block = EncodeProfilePictures(*player_);
    client_.Send(0, peer, NPM_PROFILE, static_cast<int32_t>(block.size()), block.data(), true);
}

void NetPlayConnection::AddLog(uint32_t code, std::u16string text) {
    if (code == 0) return;
    // An event handled once the client has stopped (its own stop, the peers its
    // disconnect removed) is not logged: the counts are cleared instead. The log
    // keeps what the connection logged while it ran, until the next connect.
    if (!client_.IsRunning()) {
        eventCount_ = 0;
        if (listener_) listener_->OnCountsCleared();
        return;
    }
    log_.push_back(NetLogEntry{code, std::move(text), Now()});
    while (log_.size() > kMaxLogEntries) log_.pop_front();
    eventCount_ = static_cast<int>(log_.size());
    if (listener_) listener_->OnLogged(log_.back());
}

int64_t NetPlayConnection::Now() const {
    return secondsNow_ ? secondsNow_() : static_cast<int64_t>(std::time(nullptr));
}

void NetPlayConnection::AddChat(NetChatLine line, int64_t time) {
    line.time = time;
    line.clock = ChatClock(time);
    chat_.push_back(std::move(line));
    while (chat_.size() > kMaxChatLines) chat_.pop_front();
    if (listener_) listener_->OnChat(chat_.back());
}

// ---------------------------------------------------------------- sending

int NetPlayConnection::SendChat(std::u16string_view text, const std::vector<NetPeerInfo>* only) {
    if (text.empty() || !client_.IsRunning()) return 0;
    char bytes[128];
    const std::u16string_view cut = text.substr(0, 63);
    SetNetText(bytes, sizeof bytes, cut);
    const int32_t length = static_cast<int32_t>(std::strlen(bytes)) + 1;
    const int32_t code = only ? NPM_PRIVATE_CHAT : NPM_CHAT;
    const std::vector<NetPeerInfo> targets = only ? *only : Peers();
    int sent = 0;
    for (const NetPeerInfo& p : targets) sent += client_.Send(0, p, code, length, bytes, false) ? 1 : 0;
    NetChatLine line;
    line.handle = handle_;
    line.text = std::u16string(cut);
    line.privateMessage = only != nullptr;
    line.own = true;
    AddChat(std::move(line), Now());
    return sent;
}

bool NetPlayConnection::Send(const NetPeerInfo& to, int32_t code, int32_t value, const void* data, int32_t length) {
    if (!client_.IsRunning()) return false;
    return client_.Send(0, to, code, data ? length : value, data, true) == 1;
}

void NetPlayConnection::ChangeSessionFlags(uint32_t set, uint32_t clear) {
    sessionFlags_ = (sessionFlags_ | set) & ~clear;
    if (set) client_.SetLocalFlags(set);
    if (clear) client_.ClearLocalFlags(clear);
    if (client_.IsRunning()) client_.SendStatusToPeers();
    // The own row of the member list shows the new state (playing, watching, waiting).
    if (listener_) listener_->OnPeersChanged();
}

void NetPlayConnection::AnnouncePermissions(uint32_t acceptAndWatch) {
    const uint32_t bits = gameplay::NETFLAG_ACCEPT_GAMES | gameplay::NETFLAG_ALLOW_WATCH;
    ChangeSessionFlags(acceptAndWatch & bits, ~acceptAndWatch & bits);
}

void NetPlayConnection::CheckState() {
    if (!client_.IsRunning()) return;
    client_.SendConnectRequests(true);
    client_.CheckAllPeers();
}

std::vector<NetPeerInfo> NetPlayConnection::Peers() {
    std::vector<NetPeerInfo> out(CNetClient::kMaxNodes);
    const int n = client_.GetPeers(out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(std::max(0, n)));
    return out;
}

bool NetPlayConnection::PeerPlayer(const NetPeerInfo& peer, CPlayer& out) {
    auto lock = client_.LockPeerList();
    auto* player = dynamic_cast<CPlayerNet*>(client_.FindPeer(peer));
    if (!player) return false;
    player->TakeIdentityFromPeer();
    out = static_cast<const CPlayer&>(*player);
    return true;
}

NetPlayConnection::Counts NetPlayConnection::CountPeers() {
    Counts c;
    if (!client_.IsRunning()) return c;
    for (const NetPeerInfo& p : Peers()) {
        if (p.kind == NET_KIND_HUMAN) ++c.humans;
        if (p.kind == NET_KIND_COMPUTER) ++c.computers;
        if (p.kind == NET_KIND_SRV_COMPUTER) ++c.servers;
    }
    if (sessionKind_ == NET_KIND_COMPUTER)
        ++c.computers;
    else
        ++c.humans;
    return c;
}
