// CNetClient admission: connect requests and answers, the access check, status,
// disconnects, and the alive-check, keep-alive and connect-retry threads.
#include "shared/distsearch/NetClient.h"

#include "platform/base/CodePage.h"
#include "platform/base/Tick.h"
#include "platform/net/NetInterfaces.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

std::string AdmissionFieldText(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::string(field, n);
}

void PutAnsi(char* field, size_t size, std::u16string_view text) {
    std::memset(field, 0, size);
    platform::Utf16ToAnsi(text, field, size);
}

std::u16string PeerText(const char16_t* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return std::u16string(s, n);
}

// The member a connect record names: the same kind under the same handle.
bool IsSameMember(const CNetPeer& peer, const NetConnectInfo& info) {
    return peer.kind == info.kind &&
           platform::Utf16ToAnsi(PeerText(peer.handle, 32)) == AdmissionFieldText(info.handle, sizeof info.handle);
}

} // namespace

// ---------------------------------------------------------------------------
// Settings

void CNetClient::SetActiveGroup(const ConnectionGroup* group) {
    std::lock_guard lock(sessionLock_);
    if (group)
        group_ = *group;
    else
        group_.reset();
}

void CNetClient::SetAccessControl(int useLists, int allowCount, const AccessRule* allow, int denyCount,
                                  const AccessRule* deny) {
    SetAccessControl(useLists, allowCount, allow, denyCount, deny, 200, false, nullptr);
}

namespace {
std::u16string PasswordText(const char16_t* password) {
    size_t n = 0;
    while (password && n < 127 && password[n]) ++n;
    return std::u16string(password ? password : u"", n);
}
} // namespace

void CNetClient::SetAccessControl(int useLists, int allowCount, const AccessRule* allow, int denyCount,
                                  const AccessRule* deny, int maximum, bool passwordCheck, const char16_t* password) {
    std::vector<AccessRule> a, d;
    for (int i = 0; allow && i < allowCount && i < kMaxAccessRules; ++i) a.push_back(allow[i]);
    for (int i = 0; deny && i < denyCount && i < kMaxAccessRules; ++i) d.push_back(deny[i]);
    std::u16string text = PasswordText(password);
    std::lock_guard lock(sessionLock_);
    useLists_ = useLists;
    allow_.swap(a);
    deny_.swap(d);
    maxConnections_ = maximum;
    passwordCheck_ = passwordCheck;
    if (passwordCheck || password) password_.swap(text);
}

void CNetClient::SetPasswordCheck(bool on, const char16_t* password) {
    std::u16string text = PasswordText(password);
    std::lock_guard lock(sessionLock_);
    passwordCheck_ = on;
    password_.swap(text);
}

void CNetClient::SetMaxConnections(int maximum) {
    std::lock_guard lock(sessionLock_);
    maxConnections_ = maximum;
}

void CNetClient::SetCheckAnswers(bool on) {
    std::lock_guard lock(sessionLock_);
    checkAnswers_ = on;
}

bool CNetClient::GetServerPeer(NetPeerInfo& out) {
    std::lock_guard lock(peerLock_);
    if (!serverPeer_) return false;
    out = *serverPeer_;
    return true;
}

int CNetClient::CheckAccess(const NetConnectInfo& info, uint32_t address) {
    return CheckAccessFor(info, address, false);
}

bool CNetClient::WasAsked(uint32_t address) {
    std::lock_guard lock(sessionLock_);
    for (uint32_t a : asked_)
        if (a == address || a == 0xFFFFFFFFu) return true;
    return false;
}

int CNetClient::CheckAccessFor(const NetConnectInfo& info, uint32_t address, bool askedFor, bool withLimit) {
    std::lock_guard lock(sessionLock_);
    if (withLimit && !askedFor && maxConnections_ >= 0 && peerCount_.load(std::memory_order_relaxed) >= maxConnections_)
        return 0;
    if (passwordCheck_ && !askedFor) {
        std::string expected = platform::Utf16ToAnsi(password_);
        if (!NetTextEqualConstantTime(expected.c_str(), info.password, sizeof info.password)) return 0;
    }
    if (!useLists_) return 1;
    for (const AccessRule& rule : allow_) {
        if (!AccessRuleMatches(rule, info, address)) continue;
        for (const AccessRule& d : deny_)
            if (AccessRuleMatches(d, info, address)) return 0;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Requests and answers

void CNetClient::SendConnectRequests(bool answerRequested) {
    std::vector<NetConnectInfo> records;
    std::vector<ConnectionDestination> destinations;
    {
        std::lock_guard lock(sessionLock_);
        if (!group_) return;
        destinations = group_->destinations;
        for (int i = 0; i < kMaxSessions; ++i) {
            if (!sessions_[i]) continue;
            const NetSession& s = *sessions_[i];
            NetConnectInfo info;
            std::memset(&info, 0, sizeof info);
            info.kind = s.kind;
            info.flags = s.flags | (answerRequested ? NETCONNECT_ANSWER_REQUESTED : 0);
            info.port = ownPort_.load(std::memory_order_relaxed);
            info.session = i;
            info.addressOverride = 0;
            PutAnsi(info.handle, sizeof info.handle, s.handle);
            PutAnsi(info.profile, sizeof info.profile, s.profile);
            PutAnsi(info.community, sizeof info.community, group_->community);
            records.push_back(info);
        }
    }
    // Names are resolved outside the session lock: a lookup may take seconds.
    for (const ConnectionDestination& dest : destinations) {
        std::string host = platform::Utf16ToAnsi(dest.host);
        uint32_t address = 0;
        if (!ParseIpv4(host.c_str(), &address) && !platform::ResolveIPv4(host.c_str(), address)) continue;
        {
            constexpr size_t kAskedKept = 64;
            std::lock_guard lock(sessionLock_);
            auto known = std::find(asked_.begin(), asked_.end(), address);
            if (known != asked_.end()) asked_.erase(known);
            if (asked_.size() >= kAskedKept) asked_.erase(asked_.begin());
            asked_.push_back(address);
        }
        NetPeerInfo to;
        std::memset(&to, 0, sizeof to);
        to.address = address;
        to.port = dest.port;
        to.remoteSession = 0;
        for (NetConnectInfo info : records) {
            PutAnsi(info.password, sizeof info.password, dest.password);
            Send(0, to, NCPKT_CONNECT, sizeof info, &info, false);
        }
    }
}

bool CNetClient::CommunityMatches(const NetConnectInfo& info) {
    std::lock_guard lock(sessionLock_);
    uint16_t ownKind = sessions_[0] ? sessions_[0]->kind : 0;
    if (ownKind == NET_KIND_WORKER || ownKind == NET_KIND_KEEPALIVE || info.kind == NET_KIND_WORKER) return true;
    std::string own = sessions_[0] ? platform::Utf16ToAnsi(sessions_[0]->community) : std::string();
    return own == AdmissionFieldText(info.community, sizeof info.community);
}

void CNetClient::RefuseRequest(const NetConnectInfo& info, uint32_t address) {
    auto* copy = static_cast<NetConnectInfo*>(std::malloc(sizeof(NetConnectInfo)));
    if (copy) {
        *copy = info;
        copy->addressOverride = address;
    }
    PostSelfEvent(NCEV_REFUSED, sizeof(NetConnectInfo), copy);
}

void CNetClient::OnConnectRequest(uint32_t address, uint16_t sourcePort, const NetConnectInfo& info) {
    // The requester is known by where its datagram came from: an address written
    // into the record could claim someone else's access rights or aim our answers
    // at a third party. The port written there is where everything for it will
    // go, so it has to show first that it listens there.
    if (PlaceShownLocked(address, info.port, sourcePort)) {
        AdmitRequestLocked(address, sourcePort, info);
        return;
    }
    // Refused or foreign requests are settled without a challenge: nothing is
    // sent to a place nobody may take.
    if (!CommunityMatches(info)) return;
    if (!CheckAccessFor(info, address, false, false)) {
        RefuseRequest(info, address);
        return;
    }
    ChallengeLocked(false, address, sourcePort, info);
}

void CNetClient::AdmitRequestLocked(uint32_t address, uint16_t sourcePort, const NetConnectInfo& info) {
    RemoveStalePlacesLocked(address, info.port, sourcePort);
    PeerNode* known = FindNodeLocked(address, info.port, info.session);
    if (known) {
        // A program that asks for our answer (its state check) keeps its place
        // and gets it. Without that flag it asks as one that has lost us: its old
        // place goes, with a disconnection its owner sees, and it joins anew, so
        // that the owner greets it again (a worker sends its information).
        if (info.flags & NETCONNECT_ANSWER_REQUESTED) {
            NetPeerInfo requester;
            known->peer->GetPeerInfo(known->id, requester);
            SendConnectAnswerInternal(requester, false);
            return;
        }
        // The same requester asking again before its owner has answered keeps
        // its place, and its join waiting in the owner's queue: taking the place
        // anew would put it behind every request that came since, and one that
        // repeats faster than a busy owner answers would never be answered. A
        // join the full queue dropped is posted anew with the place.
        if (!known->peer->confirmed && !known->peer->awaitingConfirmation && known->peer->joinPosted &&
            IsSameMember(*known->peer, info))
            return;
        RemoveNodeLocked(known, false);
        known = nullptr;
    }
    if (!CommunityMatches(info)) return;
    // The connection limit is applied by MakeRoomForRequestLocked, after the
    // lists and the password: a refused request never displaces anybody.
    if (!CheckAccessFor(info, address, false, false) || !MakeRoomForRequestLocked(address)) {
        RefuseRequest(info, address);
        return;
    }
    PeerNode* node = AddPeerLocked(address, sourcePort, info);
    if (!node) return;
    node->peer->confirmed = false;
    node->peer->joinTick = platform::GetTickCount32();
    if (info.flags & NETCONNECT_ANSWER_REQUESTED) {
        NetPeerInfo to;
        node->peer->GetPeerInfo(0, to);
        SendInternal(0, to, NCPKT_DISCONNECT, 0, nullptr, false, false);
    }
    node->peer->joinPosted = PostEventFrom(*node->peer, 0, NCEV_PEER_JOINED, node->slot, nullptr);
}

bool CNetClient::PlaceShownLocked(uint32_t address, uint16_t port, uint16_t sourcePort) const {
    for (const PeerNode* n = head_; n; n = n->older)
        if (n->peer->address == address && n->peer->port == port && n->peer->sourcePort == sourcePort) return true;
    return false;
}

void CNetClient::RemoveStalePlacesLocked(uint32_t address, uint16_t port, uint16_t sourcePort) {
    // Each goes with the disconnection its owner sees, but without a farewell:
    // that would reach the new program on the port.
    for (PeerNode* n = head_; n;) {
        PeerNode* next = n->older;
        if (n->peer->address == address && n->peer->port == port && n->peer->sourcePort != sourcePort) {
            UnlinkAndDispose(n, false);
            next = head_; // the list changed under the walk
        }
        n = next;
    }
}

void CNetClient::ChallengeLocked(bool answer, uint32_t address, uint16_t sourcePort, const NetConnectInfo& info,
                                 const NetPacketHeader* ack) {
    if (info.port == 0) return; // nothing can listen there
    const uint32_t now = platform::GetTickCount32();
    // The same claim again (a repeated request) keeps its challenge and sends it
    // again: the echo of the first still counts.
    for (Challenge& c : challenges_) {
        if (c.answer != answer || c.address != address || c.sourcePort != sourcePort || c.info.port != info.port ||
            c.info.session != info.session)
            continue;
        c.info = info;
        c.sentTick = now;
        // A repeated answer is the one its sender now waits to have acknowledged.
        if (ack) {
            c.ackPending = true;
            c.ackHeader = *ack;
        }
        SendChallenge(address, info.port, c.source, c.destination);
        return;
    }
    // Bounds like those of unconfirmed peers: one address holds only a few
    // claims, all of them at most a quarter of the peer table; the oldest claim
    // of the address, or of the address holding the most, gives way.
    auto oldestOf = [&](uint32_t a) {
        auto oldest = challenges_.end();
        int count = 0;
        for (auto it = challenges_.begin(); it != challenges_.end(); ++it) {
            if (it->address != a) continue;
            ++count;
            if (oldest == challenges_.end()) oldest = it;
        }
        return std::pair(oldest, count);
    };
    if (auto [oldest, count] = oldestOf(address); count >= kMaxUnconfirmedPerAddress) challenges_.erase(oldest);
    if (static_cast<int>(challenges_.size()) >= kMaxUnconfirmed) {
        std::unordered_map<uint32_t, int> counts;
        uint32_t most = 0;
        int mostCount = 0;
        for (const Challenge& c : challenges_)
            if (int n = ++counts[c.address]; n > mostCount) {
                mostCount = n;
                most = c.address;
            }
        challenges_.erase(oldestOf(most).first);
    }
    Challenge c;
    c.answer = answer;
    c.address = address;
    c.sourcePort = sourcePort;
    c.info = info;
    // Session ids no program uses for a session of ours: above the 512 slots,
    // and without the relay bit, which would send the farewell on elsewhere.
    const uint32_t high = challengeRandom_();
    const uint32_t low = challengeRandom_();
    c.source = static_cast<int32_t>(kMaxSessions + high % (0x80000000u - kMaxSessions));
    c.destination = static_cast<int32_t>(low & 0x7FFFFFFFu);
    c.firstTick = c.sentTick = now;
    c.sends = 1;
    if (ack) {
        c.ackPending = true;
        c.ackHeader = *ack;
    }
    challenges_.push_back(c);
    SendChallenge(address, info.port, c.source, c.destination);
}

bool CNetClient::SendChallenge(uint32_t address, uint16_t port, int32_t source, int32_t destination) {
    // An acknowledged farewell: any program of the protocol acknowledges it,
    // whether it knows us or not, and finds no session of ours to close.
    uint8_t datagram[kNetHeaderSize];
    NetPacketHeader h;
    InitNetHeader(h, source, destination, 0, ownPort_.load(std::memory_order_relaxed),
                  static_cast<uint16_t>(NCPKT_DISCONNECT | NCPKT_ACK_REQUESTED), 0);
    uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = NextNetSequence(sequence);
    } while (!sequence_.compare_exchange_weak(sequence, next, std::memory_order_relaxed));
    h.sequence = next;
    std::memcpy(datagram, &h, sizeof h);
    StampNetChecksum(datagram, sizeof datagram);
    return sendSocket_.SendTo(address, port, datagram, sizeof datagram) == kNetHeaderSize;
}

bool CNetClient::TakeChallengeEchoLocked(uint32_t address, uint16_t sourcePort, const NetPacketHeader& h) {
    auto it = std::find_if(challenges_.begin(), challenges_.end(), [&](const Challenge& c) {
        return c.address == address && c.info.port == h.port && c.source == h.destSession &&
               c.destination == h.sourceSession;
    });
    if (it == challenges_.end()) return false;
    const Challenge c = *it;
    challenges_.erase(it);
    // The program on the claimed port is not the one that claimed it: the place
    // belongs to somebody else, and the claim is dropped.
    if (c.sourcePort != sourcePort) {
        CountForged();
        return true;
    }
    if (c.answer)
        AdmitAnswerLocked(c.address, c.sourcePort, c.info);
    else
        AdmitRequestLocked(c.address, c.sourcePort, c.info);
    // Once admitted: what the answerer sends after this acknowledgement finds it known.
    if (c.ackPending) SendAck(c.address, c.ackHeader.port, c.ackHeader);
    return true;
}

void CNetClient::SweepChallengesLocked(uint32_t now) {
    if (challenges_.empty()) return;
    const uint32_t lifetime = UnconfirmedLifetimeMs();
    const uint32_t resend = static_cast<uint32_t>(retransmitSeconds_) * 10u * static_cast<uint32_t>(tickMs_);
    std::erase_if(challenges_, [&](const Challenge& c) { return platform::AgeSince(c.firstTick, now) >= lifetime; });
    if (resend == 0) return;
    for (Challenge& c : challenges_) {
        if (c.sends > retryCount_ || platform::AgeSince(c.sentTick, now) < resend) continue;
        ++c.sends;
        c.sentTick = now;
        SendChallenge(c.address, c.info.port, c.source, c.destination);
    }
}

bool CNetClient::HasChallengeFromOtherSocketLocked(uint32_t address, uint16_t port, uint16_t sourcePort) const {
    return std::any_of(challenges_.begin(), challenges_.end(), [&](const Challenge& c) {
        return c.address == address && c.info.port == port && c.sourcePort != sourcePort;
    });
}

uint32_t CNetClient::UnconfirmedLifetimeMs() const {
    // Long enough for an answer lost once to be sent again and acknowledged.
    const uint32_t resend = static_cast<uint32_t>(retransmitSeconds_) * 10u * static_cast<uint32_t>(tickMs_);
    return std::max(50u * static_cast<uint32_t>(tickMs_), 2 * resend + 10u * static_cast<uint32_t>(tickMs_));
}

void CNetClient::ExpireUnconfirmedLocked() {
    const uint32_t lifetime = UnconfirmedLifetimeMs();
    // The time runs up to when the socket was last found empty, not up to now:
    // an acknowledgement still queued behind a flood of other datagrams has
    // come in time. Under a flood that never lets the socket empty nobody
    // expires, and the bounds of MakeRoomForRequestLocked hold the table.
    const uint32_t readUpTo = drainedTick_.load(std::memory_order_relaxed);
    for (PeerNode* n = head_; n;) {
        PeerNode* next = n->older;
        // Only once something of ours waits for its acknowledgement, and counted
        // from the first such packet: a peer its owner has not answered yet has
        // had no chance to confirm, and one answered late must not lose the time
        // its acknowledgement needs to come back. The send thread stamps that
        // packet under the peer-list lock, possibly after the socket was last
        // found empty.
        if (!n->peer->confirmed && n->peer->outstanding && n->peer->awaitingConfirmation &&
            platform::AgeSince(n->peer->confirmationTick, readUpTo) >= lifetime) {
            // A removal may take the peer's other sessions too: start again.
            RemoveNodeLocked(n, false);
            next = head_;
        }
        n = next;
    }
}

bool CNetClient::MakeRoomForRequestLocked(uint32_t address) {
    ExpireUnconfirmedLocked();
    int limit = kMaxNodes;
    {
        std::lock_guard lock(sessionLock_);
        if (maxConnections_ >= 0) limit = std::min(limit, maxConnections_);
    }
    // Per address: its peers, its unconfirmed ones and the oldest of those.
    struct Holder {
        int peers = 0;
        int unconfirmed = 0;
        PeerNode* oldest = nullptr;
    };
    std::unordered_map<uint32_t, Holder> holders;
    int unconfirmed = 0;
    for (PeerNode* n = head_; n; n = n->older) { // newest first
        Holder& h = holders[n->peer->address];
        ++h.peers;
        if (n->peer->confirmed) continue;
        ++unconfirmed;
        ++h.unconfirmed;
        h.oldest = n;
    }
    const Holder& own = holders[address];
    if (own.peers >= kMaxPeersPerAddress || own.unconfirmed >= kMaxUnconfirmedPerAddress) {
        if (!own.oldest) return false; // the address's place is taken by confirmed peers
        RemoveNodeLocked(own.oldest, false);
        return MakeRoomForRequestLocked(address); // counts changed
    }
    if (unconfirmed < kMaxUnconfirmed && peerCount_.load(std::memory_order_relaxed) < limit) return true;
    // The address holding the most unconfirmed peers gives up its oldest, so that
    // a flood from some addresses displaces itself before a lone real requester.
    const Holder* most = nullptr;
    for (const auto& [a, h] : holders) {
        if (!h.oldest) continue;
        if (!most || h.unconfirmed > most->unconfirmed ||
            (h.unconfirmed == most->unconfirmed &&
             h.oldest->peer->joinTick - most->oldest->peer->joinTick > 0x80000000u))
            most = &h;
    }
    if (!most) return false;
    RemoveNodeLocked(most->oldest, false);
    return peerCount_.load(std::memory_order_relaxed) < limit;
}

void CNetClient::OnConnectAnswer(uint32_t address, uint16_t sourcePort, const NetConnectInfo& info,
                                 const NetPacketHeader* ack) {
    // Acknowledged at once unless a challenge decides on the sender first.
    auto acknowledge = [&] {
        if (ack) SendAck(address, ack->port, *ack);
    };
    if (PeerNode* known = FindNodeLocked(address, info.port, info.session);
        known && known->peer->sourcePort == sourcePort) {
        acknowledge();
        return;
    }
    if (PlaceShownLocked(address, info.port, sourcePort)) {
        AdmitAnswerLocked(address, sourcePort, info);
        acknowledge();
        return;
    }
    if (!CommunityMatches(info)) {
        acknowledge();
        return;
    }
    bool check;
    {
        std::lock_guard lock(sessionLock_);
        check = checkAnswers_;
    }
    if (check && !CheckAccessFor(info, address, WasAsked(address))) {
        acknowledge();
        RefuseRequest(info, address);
        return;
    }
    ChallengeLocked(true, address, sourcePort, info, ack);
}

void CNetClient::AdmitAnswerLocked(uint32_t address, uint16_t sourcePort, const NetConnectInfo& info) {
    RemoveStalePlacesLocked(address, info.port, sourcePort);
    if (FindNodeLocked(address, info.port, info.session)) return;
    if (!CommunityMatches(info)) return;
    bool check;
    {
        std::lock_guard lock(sessionLock_);
        check = checkAnswers_;
    }
    if (check && !CheckAccessFor(info, address, WasAsked(address))) {
        RefuseRequest(info, address);
        return;
    }
    PeerNode* node = AddPeerLocked(address, sourcePort, info);
    if (!node) return;
    if (!serverPeer_) {
        NetPeerInfo server;
        node->peer->GetPeerInfo(node->id, server);
        serverPeer_ = server;
    }
    PostEventFrom(*node->peer, 0, NCEV_CONNECTED, node->slot, nullptr);
}

void CNetClient::SendConnectAnswer(const NetPeerInfo& requester) { SendConnectAnswerInternal(requester, true); }

void CNetClient::SendConnectAnswerInternal(const NetPeerInfo& requester, bool mayBlock) {
    std::vector<std::pair<int, NetConnectInfo>> answers;
    {
        std::lock_guard lock(sessionLock_);
        std::u16string requesterCommunity = PeerText(requester.community, 32);
        bool relaying = relayOptions_.load(std::memory_order_relaxed) & kRelayForward;
        int last = requester.kind == NET_KIND_WORKER ? 1 : kMaxSessions;
        for (int i = 0; i < last; ++i) {
            if (!sessions_[i]) continue;
            const NetSession& s = *sessions_[i];
            if ((s.kind == NET_KIND_HUMAN || s.kind == NET_KIND_COMPUTER) && requester.kind != NET_KIND_WORKER &&
                s.community != requesterCommunity)
                continue;
            NetConnectInfo info;
            std::memset(&info, 0, sizeof info);
            info.kind = s.kind;
            info.flags = s.flags & ~NETCONNECT_ANSWER_REQUESTED;
            info.port = ownPort_.load(std::memory_order_relaxed);
            info.session = i;
            info.addressOverride = 0;
            if (relaying && sessions_[0]) PutAnsi(info.hostHandle, sizeof info.hostHandle, sessions_[0]->handle);
            PutAnsi(info.community, sizeof info.community, requesterCommunity);
            PutAnsi(info.handle, sizeof info.handle, s.handle);
            PutAnsi(info.profile, sizeof info.profile, s.profile);
            answers.emplace_back(i, info);
        }
    }
    for (auto& [slot, info] : answers)
        SendInternal(slot, requester, NCPKT_CONNECT_ANSWER, sizeof info, &info, true, mayBlock);
}

void CNetClient::OnStatus(uint32_t address, const NetPacketHeader& h) {
    PeerNode* node = FindNodeLocked(address, h.port, h.sourceSession);
    if (!node) return;
    // The blocked mark is this side's alone: a peer can neither clear nor set it.
    uint16_t blocked = node->peer->flags & NETPEER_BLOCKED;
    node->peer->flags = static_cast<uint16_t>((h.lengthOrValue & 0xFFFF & ~NETPEER_BLOCKED) | blocked);
    PostEventFrom(*node->peer, 0, NCEV_PEER_STATUS, h.lengthOrValue, nullptr);
}

// ---------------------------------------------------------------------------
// Messages to groups of peers

void CNetClient::SendToPeersWhere(const std::function<bool(const CNetPeer&)>& pick, int sessionIndex, int32_t code,
                                  int32_t value, bool acknowledged) {
    std::vector<NetPeerInfo> targets;
    {
        std::lock_guard lock(peerLock_);
        for (PeerNode* n = head_; n; n = n->older) {
            if (!pick(*n->peer)) continue;
            targets.emplace_back();
            n->peer->GetPeerInfo(0, targets.back());
        }
    }
    // Sent after the walk: Send may wait for room, which must never happen under
    // the peer-list lock.
    for (const NetPeerInfo& t : targets) Send(sessionIndex, t, code, value, nullptr, acknowledged);
}

void CNetClient::SendStatusToPeers() {
    std::u16string community;
    uint32_t flags;
    {
        std::lock_guard lock(sessionLock_);
        if (!sessions_[0]) return;
        community = sessions_[0]->community;
        flags = sessions_[0]->flags;
    }
    SendToPeersWhere([&](const CNetPeer& p) { return PeerText(p.community, 32) == community; }, 0, NCPKT_STATUS,
                     static_cast<int32_t>(flags), false);
}

void CNetClient::DisconnectAll() {
    SendToPeersWhere([](const CNetPeer&) { return true; }, 0, NCPKT_DISCONNECT, 0, false);
}

void CNetClient::CheckAllPeers() {
    SendToPeersWhere([](const CNetPeer& p) { return p.remoteSession == 0; }, 0, NCPKT_ALIVE, 0, true);
}

// ---------------------------------------------------------------------------
// Periodic threads

void CNetClient::StartAliveCheck(int periodSeconds) {
    std::lock_guard lock(aliveLock_);
    aliveWake_.Set();
    aliveThread_.Join();
    if (periodSeconds <= 0) return;
    aliveWake_.Reset();
    alivePeriod_.store(periodSeconds, std::memory_order_relaxed);
    alivePaused_.store(false, std::memory_order_relaxed);
    aliveThread_.Start("NetAliveCheck", [this] { AliveCheckThread(); });
}

void CNetClient::StopAliveCheck() {
    std::lock_guard lock(aliveLock_);
    if (!aliveThread_.Running()) return;
    aliveWake_.Set();
    aliveThread_.Join();
}

void CNetClient::AliveCheckThread() {
    for (;;) {
        uint32_t period = static_cast<uint32_t>(alivePeriod_.load(std::memory_order_relaxed));
        if (aliveWake_.Wait(period * 1000u)) break;
        if (alivePaused_.load(std::memory_order_relaxed)) continue;
        SendToPeersWhere([](const CNetPeer& p) { return p.kind == NET_KIND_WORKER && p.remoteSession == 0; }, 0,
                         NCPKT_ALIVE, 0, true);
    }
}

void CNetClient::KeepAliveThread() {
    for (;;) {
        if (keepAliveWake_.Wait(static_cast<uint32_t>(keepAlivePeriod_.load()) * 1000u)) break;
        std::optional<NetPeerInfo> server;
        {
            std::lock_guard lock(peerLock_);
            server = serverPeer_;
        }
        if (!server) continue;
        // The server itself is checked whatever its kind: a game program killed
        // without a farewell is otherwise kept for ever, and with it the connect
        // requests stay off. Its missing acknowledgement removes it, and the owner
        // forgets it on the disconnect that follows.
        SendToPeersWhere(
            [&server](const CNetPeer& p) {
                if (p.kind == NET_KIND_KEEPALIVE && p.remoteSession == 0) return true;
                return p.address == server->address && p.port == server->port &&
                       p.remoteSession == server->remoteSession;
            },
            0, NCPKT_ALIVE, 0, true);
    }
}

void CNetClient::ConnectRetryThread() {
    for (;;) {
        if (retryWake_.Wait(static_cast<uint32_t>(connectRetryPeriod_.load()) * 1000u)) break;
        {
            // Decided under the peer-list lock, where ForgetServer looks at
            // retrying_: a server forgotten after this point finds the thread
            // ending and starts a new one.
            std::lock_guard lock(peerLock_);
            if (serverPeer_) {
                retrying_.store(false);
                return;
            }
        }
        SendConnectRequests(false);
    }
    retrying_.store(false);
}
