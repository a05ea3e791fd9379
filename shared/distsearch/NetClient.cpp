/*
 * Runs the start and stop, local sessions, peer table and event delivery of a datagram client.
 * Start binds one socket for receiving and one for sending, then starts the threads that serve
 * them; Stop undoes this in a fixed order. Peers sit in a linked list, newest first, with a slot
 * table beside it, both under peerLock_. What happens to a peer or session becomes an event in
 * PostEvent, which hands it to the first matching route or else to the owner's queue. Where locks
 * nest here, startStopLock_ comes before peerLock_, and peerLock_ before sessionLock_, routeLock_
 * and queuedLock_.
 */
#include "shared/distsearch/NetClient.h"

#include "platform/base/CodePage.h"
#include "platform/base/Tick.h"
#include "platform/net/NetInterfaces.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

uint32_t NowSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

// Length of a text that may lack its terminator: the scan ends at max, and a null pointer counts
// as empty.
size_t Len16(const char16_t* s, size_t max) {
    size_t n = 0;
    while (s && n < max && s[n]) ++n;
    return n;
}

std::u16string Text16(const char16_t* s, size_t max = 63) { return std::u16string(s ? s : u"", Len16(s, max)); }

// Copies a UTF-16 text into a fixed array, at most N - 1 characters, zero-filled.
template <size_t N>
void Put16(char16_t (&out)[N], std::u16string_view text) {
    // The last element is kept for the terminator: with N = 32 a text of 40 characters keeps its
    // first 31, and a text of 5 is followed by 27 zeros.
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (size_t i = 0; i < N; ++i) out[i] = i < n ? text[i] : 0;
}

// An ANSI record field (maybe without its terminator) into a UTF-16 array.
template <size_t N>
void PutAnsiField(char16_t (&out)[N], const char* field, size_t fieldSize) {
    size_t n = 0;
    while (n < fieldSize && field[n]) ++n;
    platform::AnsiToUtf16(std::string_view(field, n), out, N);
}

} // namespace

// Network byte order, the form in which the local address list and the peers' addresses are
// compared.
uint32_t CNetClient::LoopbackAddress() { return htonl(0x7F000001u); }

// Binds to every interface (address 0) unless the environment variable is exactly "1", which keeps
// both sockets on loopback.
uint32_t CNetClient::DefaultBindAddress() {
    const char* loopback = std::getenv("KS_TEST_LOOPBACK");
    return loopback && std::strcmp(loopback, "1") == 0 ? LoopbackAddress() : 0;
}

CNetClient::CNetClient() {
    InitSockets();
    // Session serials and peer node ids are drawn from this one counter, so the two kinds do not
    // share a number until it wraps. Each user takes the old value plus one: with a seed of 5000
    // the first id is 5001.
    nodeIdCounter_.store(static_cast<int32_t>(platform::GetTickCount32()), std::memory_order_relaxed);
}

// Stop comes first because it joins the threads that use the queues emptied below. It returns at
// once when the client is not running, so the alive check is ended here separately.
CNetClient::~CNetClient() {
    Stop();
    StopAliveCheck();
    // The send queue carries plain numbers among its pointers: Stop pushes 1 to end the send
    // thread. The values 1 and 2 must be skipped, since deleting them as items would free
    // addresses that were never allocated.
    while (void* p = sendQueue_.Pop(0))
        if (p != reinterpret_cast<void*>(1) && p != reinterpret_cast<void*>(2)) {
            auto* item = static_cast<NetSendItem*>(p);
            delete[] item->data;
            delete item;
        }
    while (void* p = ackQueue_.Pop(0)) delete static_cast<NetSendItem*>(p);
    std::lock_guard lock(peerLock_);
    ClearLists();
    std::lock_guard sessions(sessionLock_);
    for (auto& s : sessions_) s.reset();
}

int CNetClient::InitSockets() {
    // The interfaces are read into a local array first, so that peerLock_ is held just for the
    // copy and not during the system query.
    uint32_t list[kMaxLocalAddresses];
    int n = platform::GetLocalIPv4Addresses(list, kMaxLocalAddresses);
    std::lock_guard lock(peerLock_);
    std::memcpy(localAddresses_, list, sizeof(uint32_t) * n);
    localAddressCount_ = n;
    return 0;
}

bool CNetClient::IsLocalAddress(uint32_t address) const {
    // Loopback is tested apart from the list, so it counts as local even when no interface address
    // was found.
    if (address == LoopbackAddress()) return true;
    for (int i = 0; i < localAddressCount_; ++i)
        if (localAddresses_[i] == address) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Start and stop

int CNetClient::Start(uint16_t port, CQue* ownerQueue, std::function<void()> notify, int retransmitSeconds,
                      int retryCount, int connectRetrySeconds, int keepAliveSeconds) {
    // Held until the return, so that Stop and the period setters cannot meet a half-started
    // client. Each failure below closes what was opened and leaves running_ false, so Start can be
    // called again.
    std::lock_guard guard(startStopLock_);
    if (running_.load(std::memory_order_relaxed)) return 0;
    retransmitSeconds_ = retransmitSeconds < 0 ? 0 : retransmitSeconds;
    retryCount_ = retryCount < 0 ? 0 : retryCount;
    relayOptions_.store(0, std::memory_order_relaxed);
    {
        std::lock_guard lock(peerLock_);
        serverPeer_.reset();
        ClearLists();
    }

    if (!receiveSocket_.Open()) return 0;
    receiveSocket_.SetReceiveBufferSize(kSocketBufferBytes);
    if (!receiveSocket_.Bind(bindAddress_, port)) {
        receiveSocket_.Close();
        return 0;
    }
    // Read back from the socket instead of copied from the argument, because a port of 0 lets the
    // system choose one.
    ownPort_.store(receiveSocket_.LocalPort(), std::memory_order_relaxed);
    if (!sendSocket_.Open()) {
        receiveSocket_.Close();
        return 0;
    }
    sendSocket_.SetSendBufferSize(kSocketBufferBytes);
    // The send socket gets a port of the system's choice, so datagrams do not leave from the port
    // this client listens on. Packet headers therefore carry ownPort_, and a peer record keeps its
    // listening port and its source port apart.
    if (!sendSocket_.Bind(bindAddress_, 0)) {
        receiveSocket_.Close();
        sendSocket_.Close();
        return 0;
    }
    sendPort_.store(sendSocket_.LocalPort(), std::memory_order_relaxed);

    {
        std::lock_guard lock(peerLock_);
        // self_ is the sender named in the client's own events, such as NCEV_STARTED. Its handle
        // is taken from session 0 at this moment, so SetLocalSession has to come before Start for
        // the name to appear there; without a session it is empty.
        self_.address = LoopbackAddress();
        self_.port = ownPort_.load(std::memory_order_relaxed);
        self_.remoteSession = 0;
        self_.connectTime = 0;
        self_.flags = 0;
        self_.lastSequence = 0;
        self_.lastAckedPacket = {};
        std::lock_guard sessions(sessionLock_);
        Put16(self_.handle, sessions_[0] ? std::u16string_view(sessions_[0]->handle) : std::u16string_view());
    }
    // The queue and the callback must be in place before the threads start, since PostEvent uses
    // both from those threads.
    ownerQueue_ = ownerQueue;
    notify_ = std::move(notify);
    outstandingPeers_.store(0, std::memory_order_relaxed);
    stopRequested_.store(false, std::memory_order_relaxed);
    running_.store(true, std::memory_order_relaxed);
    drainedTick_.store(platform::GetTickCount32(), std::memory_order_relaxed);
    // Posted before the threads exist, so it precedes any event they produce.
    PostSelfEvent(NCEV_STARTED, 0, nullptr);

    receiveThread_.Start("NetReceive", [this] { ReceiveLoop(); });
    sendThread_.Start("NetSend", [this] { SendLoop(); });

    SendConnectRequests(false);

    // Both periods are stored before the two calls below, which read them and start no thread for
    // a period of 0.
    connectRetryPeriod_.store(connectRetrySeconds);
    keepAlivePeriod_.store(keepAliveSeconds);
    StartConnectRetryLocked();
    StartKeepAliveLocked();
    return 1;
}

// The caller holds startStopLock_, which keeps two callers from starting the thread twice.
void CNetClient::StartConnectRetryLocked() {
    // The thread clears retrying_ as its last word, so a thread that has not
    // cleared it yet still goes on asking and needs no successor.
    if (connectRetryPeriod_.load() <= 0 || retrying_.load()) return;
    retryThread_.Join(); // one that ended by itself
    // Stop and SetConnectRetryPeriod leave this event set; without the reset a new thread would
    // find its wait already ended.
    retryWake_.Reset();
    // Set before the thread starts. If it were set afterwards, a thread that ended quickly could
    // have its clearing overwritten, and no later call would start a successor.
    retrying_.store(true);
    retryThread_.Start("NetConnectRetry", [this] { ConnectRetryThread(); });
}

// Called with startStopLock_ held. A period of 0 means no keep-alive, and a thread that already
// runs is left alone.
void CNetClient::StartKeepAliveLocked() {
    if (keepAlivePeriod_.load() <= 0 || keepAliveThread_.Running()) return;
    keepAliveWake_.Reset();
    keepAliveThread_.Start("NetKeepAlive", [this] { KeepAliveThread(); });
}

void CNetClient::SetConnectRetryPeriod(int seconds) {
    std::lock_guard guard(startStopLock_);
    if (seconds < 0) seconds = 0;
    // The exchange stores the new period and yields the old one, so setting the same value again
    // does not restart the wait. While the client is stopped nothing more happens, and the next
    // Start replaces the value with its own argument.
    if (connectRetryPeriod_.exchange(seconds) == seconds) return;
    if (!running_.load(std::memory_order_relaxed)) return;
    // A running thread waits out its old period: it is ended and started anew.
    retryWake_.Set();
    retryThread_.Join();
    retrying_.store(false);
    // The retry thread is needed just while no server is known. With a server present the new
    // period simply stays stored, and ForgetServer starts the thread with it later.
    bool haveServer;
    {
        std::lock_guard lock(peerLock_);
        haveServer = serverPeer_.has_value();
    }
    if (!haveServer) StartConnectRetryLocked();
}

void CNetClient::SetKeepAlivePeriod(int seconds) {
    std::lock_guard guard(startStopLock_);
    if (seconds < 0) seconds = 0;
    if (keepAlivePeriod_.exchange(seconds) == seconds) return;
    if (!running_.load(std::memory_order_relaxed)) return;
    // The thread is woken, joined and started anew so that the new period counts from now. Going
    // from 30 to 0 ends it for good, because the start below refuses a period of 0.
    keepAliveWake_.Set();
    keepAliveThread_.Join();
    StartKeepAliveLocked();
}

// Clears the server if this peer is the one on record, and goes back to asking for one. The result
// tells whether it matched, not whether a retry thread was started.
bool CNetClient::ForgetServer(const NetPeerInfo& peer) {
    {
        std::lock_guard lock(peerLock_);
        if (!serverPeer_ || !SamePeer(*serverPeer_, peer)) return false;
        serverPeer_.reset();
    }
    // Taken after peerLock_ has been released: Start and Stop take the two in the opposite order,
    // so holding both here could deadlock. Stop may have run in between, hence the fresh look at
    // running_.
    std::lock_guard guard(startStopLock_);
    if (running_.load(std::memory_order_relaxed)) StartConnectRetryLocked();
    return true;
}

void CNetClient::Stop() {
    std::lock_guard guard(startStopLock_);
    if (!running_.load(std::memory_order_relaxed)) return;

    // Both wake events are set before the first join, so the two threads wind down side by side
    // rather than one after the other.
    retryWake_.Set();
    keepAliveWake_.Set();
    retryThread_.Join();
    keepAliveThread_.Join();
    StopAliveCheck();

    // From here on Send refuses new messages.
    running_.store(false, std::memory_order_relaxed);
    stopRequested_.store(true, std::memory_order_relaxed);
    SendLoopback(NCPKT_STOP, 0); // wakes the receive thread at once; its poll also times out
    // The receive thread ends before the send thread is given its end mark, because it creates
    // messages itself, for instance echo replies.
    receiveThread_.Join();

    // The number 1 stands in the queue as an end mark, not as a pointer. It lies behind what was
    // queued earlier.
    sendQueue_.Push(reinterpret_cast<void*>(1));
    sendThread_.Join();

    // The peers' queues may still hold packets behind an unacknowledged one, so
    // the farewell goes out directly rather than through them.
    {
        std::lock_guard lock(peerLock_);
        // One packet per peer, a bare header without a body, addressed to the peer's listening
        // port and its remote session. The sockets must stay open until this loop is done.
        for (PeerNode* n = head_; n; n = n->older) {
            NetPacketBuffer packet;
            packet.address = n->peer->address;
            packet.port = n->peer->port;
            packet.length = kNetHeaderSize;
            packet.acknowledged = 0;
            packet.datagram = std::make_unique<uint8_t[]>(kNetHeaderSize);
            NetPacketHeader h;
            InitNetHeader(h, 0, n->peer->remoteSession, messageNumber_.load(std::memory_order_relaxed),
                          ownPort_.load(std::memory_order_relaxed), NCPKT_DISCONNECT, 0);
            std::memcpy(packet.datagram.get(), &h, sizeof h);
            SendPacket(&packet);
        }
        // Frees the peers without an NCEV_DISCONNECT for each; the owner learns of the end from
        // NCEV_STOPPED.
        ClearLists();
    }
    // This closes slot 0 as well, so the local session has to be set again before the next Start
    // if the client is to have a name.
    CloseAllSessions();
    receiveSocket_.Close();
    sendSocket_.Close();
    // PostEvent does not look at running_, so this event still goes out. The private session
    // queues and their routes are gone by now.
    PostSelfEvent(NCEV_STOPPED, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Sessions

int CNetClient::SetLocalSession(const char16_t* handle, const char16_t* profile, const char16_t* community,
                                uint16_t kind, uint32_t flags) {
    // Slot 0 holds the program's own identity. The old one is closed without disconnecting its
    // peers, and the new one is built before the lock is taken. It gets no private queue, so
    // GetSessionQueue(0) gives null.
    CloseSessionSlot(0, false);
    auto s = std::make_unique<NetSession>();
    s->ownId = 0;
    s->kind = kind;
    s->flags = flags;
    s->handle = Text16(handle);
    s->profile = Text16(profile);
    s->community = Text16(community);
    s->created = NowSeconds();
    s->serial = nodeIdCounter_.fetch_add(1, std::memory_order_relaxed) + 1;
    std::lock_guard lock(sessionLock_);
    sessions_[0] = std::move(s);
    return 1;
}

int CNetClient::OpenSession(const char16_t* handle, const char16_t* profile, const char16_t* community, uint16_t kind,
                            uint32_t flags, bool privateQueue, NetSessionRelease release, uint64_t user) {
    // Held over both the search and the assignment, so two callers cannot take the same slot. Slot
    // 0 is left to SetLocalSession; -1 means that the others are taken.
    std::lock_guard lock(sessionLock_);
    for (int i = 1; i < kMaxSessions; ++i) {
        if (sessions_[i]) continue;
        auto s = std::make_unique<NetSession>();
        s->ownId = i;
        s->kind = kind;
        s->flags = flags;
        s->handle = Text16(handle);
        s->profile = Text16(profile);
        s->community = Text16(community);
        // Creating the queue does not yet bring events to it. PostEvent looks at the routes alone,
        // so the queue has to be registered with AddRoute.
        if (privateQueue) s->queue = std::make_unique<CQue>();
        s->created = NowSeconds();
        s->serial = nodeIdCounter_.fetch_add(1, std::memory_order_relaxed) + 1;
        s->release = release;
        s->user = user;
        sessions_[i] = std::move(s);
        return i;
    }
    return -1;
}

// Null stands for a bad index, an empty slot and a session without a private queue alike. The
// session keeps ownership, so the pointer is valid until that session closes.
CQue* CNetClient::GetSessionQueue(int n) {
    if (n < 0 || n >= kMaxSessions) return nullptr;
    std::lock_guard lock(sessionLock_);
    return sessions_[n] ? sessions_[n]->queue.get() : nullptr;
}

void CNetClient::SetLocalFlags(uint32_t bits) {
    std::lock_guard lock(sessionLock_);
    // Without a local session the bits are lost; they are not kept for one that is set later.
    if (sessions_[0]) sessions_[0]->flags |= bits;
}

void CNetClient::ClearLocalFlags(uint32_t bits) {
    std::lock_guard lock(sessionLock_);
    if (sessions_[0]) sessions_[0]->flags &= ~bits;
}

void CNetClient::DisconnectSessionPeers(int n) {
    if (n < 0 || n >= kMaxSessions) return;
    // The name is copied so that sessionLock_ is free while the packets are sent. Peers are chosen
    // by community alone, so those shared with another local session of the same community are
    // disconnected too.
    std::u16string community;
    {
        std::lock_guard lock(sessionLock_);
        if (!sessions_[n]) return;
        community = sessions_[n]->community;
    }
    SendToPeersWhere([&](const CNetPeer& p) { return community == p.community; }, n, NCPKT_DISCONNECT, 0, false);
    std::lock_guard lock(sessionLock_);
    // Looked up again because the session may have been closed while the lock was free.
    if (sessions_[n]) sessions_[n]->community.clear();
}

void CNetClient::CloseSessionSlot(int n, bool disconnect) {
    if (n < 0 || n >= kMaxSessions) return;
    if (disconnect) DisconnectSessionPeers(n);
    // The session is moved out under the lock, so of two closers just one gets it and the slot can
    // be reused at once. The cleanup then runs without the lock.
    std::unique_ptr<NetSession> s;
    {
        std::lock_guard lock(sessionLock_);
        s = std::move(sessions_[n]);
    }
    if (!s) return;
    // The order matters: PostEvent pushes while holding routeLock_, so once the routes are removed
    // nothing new can arrive. The events left are then freed, and the queue goes with the session
    // at the end of the method.
    if (s->queue) {
        // Every route to the queue goes, not only the first: a route left behind
        // would point into freed memory.
        RemoveRoutesTo(s->queue.get());
        while (void* p = s->queue->Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
    }
    // Called without sessionLock_, and with the slot already empty, so the callback may use the
    // session methods.
    if (s->release) s->release(s->user);
}

void CNetClient::CloseSession(int n) { CloseSessionSlot(n, true); }

void CNetClient::CloseAllSessions() {
    for (int i = 0; i < kMaxSessions; ++i) CloseSessionSlot(i, true);
}

// Describes a local session in the form of a peer record. The caller holds sessionLock_ and has
// checked that the slot is filled; address and port stay 0.
void CNetClient::FillSessionPeerInfo(int n, NetPeerInfo& out) {
    std::memset(&out, 0, sizeof out);
    const NetSession& s = *sessions_[n];
    out.remoteSession = s.ownId;
    out.kind = s.kind;
    out.flags = static_cast<uint16_t>(s.flags);
    // Session texts hold up to 63 characters, but the record's fields get at most 31, so a longer
    // name is cut.
    Put16(out.handle, std::u16string_view(s.handle).substr(0, 31));
    Put16(out.profile, std::u16string_view(s.profile).substr(0, 31));
    Put16(out.community, std::u16string_view(s.community).substr(0, 31));
    if (sessions_[0]) Put16(out.hostHandle, std::u16string_view(sessions_[0]->handle).substr(0, 31));
    out.connectTime = s.created;
    out.lastTime = s.created;
}

bool CNetClient::SessionToPeerInfo(int n, NetPeerInfo& out) {
    if (n < 0 || n >= kMaxSessions) return false;
    std::lock_guard lock(sessionLock_);
    if (!sessions_[n]) return false;
    FillSessionPeerInfo(n, out);
    return true;
}

// ---------------------------------------------------------------------------
// Peers

void CNetClient::ClearLists() {
    // The caller holds peerLock_. No events are posted. Each peer's unfinished bytes are taken off
    // the shared total, and the slot table is wiped so that it keeps no pointer to a freed node.
    for (PeerNode* n = head_; n;) {
        PeerNode* next = n->older;
        reassemblyBytes_ -= n->peer->pendingBytes;
        delete n->peer;
        delete n;
        n = next;
    }
    head_ = nullptr;
    challenges_.clear();
    std::memset(nodeSlots_, 0, sizeof nodeSlots_);
    peerCount_.store(0, std::memory_order_relaxed);
    outstandingPeers_.store(0, std::memory_order_relaxed);
}

CNetClient::PeerNode* CNetClient::AddPeerLocked(uint32_t address, uint16_t sourcePort, const NetConnectInfo& info) {
    int slot = -1;
    // The search begins behind the slot given out last and tries that one at the end, so a slot
    // just freed is not reused at once. With 8 slots and lastSlot_ = 6 the order is 7, 0, 1 and so
    // on up to 6. A full table gives null before anything is allocated.
    for (int i = 1; i <= kMaxNodes; ++i) {
        int s = (lastSlot_ + i) % kMaxNodes;
        if (!nodeSlots_[s]) {
            slot = s;
            break;
        }
    }
    if (slot < 0) return nullptr;
    lastSlot_ = slot;
    CNetPeer* peer = CreatePeer();
    peer->address = address;
    // The port named in the connect record is the one that packets are sent to and peers are
    // looked up by; the datagram's source port is merely kept beside it.
    peer->port = info.port;
    peer->sourcePort = sourcePort;
    peer->remoteSession = info.session;
    peer->kind = info.kind;
    peer->flags = static_cast<uint16_t>(info.flags);
    PutAnsiField(peer->community, info.community, sizeof info.community);
    PutAnsiField(peer->handle, info.handle, sizeof info.handle);
    PutAnsiField(peer->profile, info.profile, sizeof info.profile);
    PutAnsiField(peer->hostHandle, info.hostHandle, sizeof info.hostHandle);
    peer->connectTime = peer->lastReceiveTime = NowSeconds();
    peer->lastSequence = 0;
    auto* node = new PeerNode;
    node->slot = slot;
    node->id = nodeIdCounter_.fetch_add(1, std::memory_order_relaxed) + 1;
    node->peer = peer;
    // New nodes go in at the head, so following "older" runs from the newest peer to the oldest.
    node->older = head_;
    if (head_) head_->newer = node;
    head_ = node;
    nodeSlots_[slot] = node;
    peerCount_.fetch_add(1, std::memory_order_relaxed);
    return node;
}

// A peer is identified by address, listening port and remote session together, since one program
// can appear with several sessions.
CNetClient::PeerNode* CNetClient::FindNodeLocked(uint32_t address, uint16_t port, int32_t remoteSession) const {
    for (PeerNode* n = head_; n; n = n->older)
        if (n->peer->address == address && n->peer->port == port && n->peer->remoteSession == remoteSession) return n;
    return nullptr;
}

CNetClient::PeerNode* CNetClient::FindNodeByPeerLocked(const CNetPeer* peer) const {
    for (PeerNode* n = head_; n; n = n->older)
        if (n->peer == peer) return n;
    return nullptr;
}

// Takes a node out of the list, the slot table and the counters, then either deletes the peer or
// passes it to the receiver of the event. The caller holds peerLock_, and the node is gone on
// return.
void CNetClient::UnlinkAndDispose(PeerNode* node, bool silent) {
    if (node->newer)
        node->newer->older = node->older;
    else
        head_ = node->older;
    if (node->older) node->older->newer = node->newer;
    nodeSlots_[node->slot] = nullptr;
    peerCount_.fetch_sub(1, std::memory_order_relaxed);
    CNetPeer* peer = node->peer;
    if (peer->outstanding) outstandingPeers_.fetch_sub(1, std::memory_order_relaxed);
    reassemblyBytes_ -= peer->pendingBytes; // its unfinished messages go with it
    if (silent) {
        delete peer;
    } else {
        NetPeerInfo info;
        peer->GetPeerInfo(0, info);
        // From calloc because PostEvent and its helpers release event data with free. If the
        // allocation fails, the peer is deleted here and no event goes out.
        auto* data = static_cast<NetDisconnectData*>(std::calloc(1, sizeof(NetDisconnectData)));
        if (data) {
            data->peer = peer;
            data->nodeSlot = node->slot;
            // The receiver owns the peer from here on; it is not touched again.
            PostEvent(info, 0, NCEV_DISCONNECT, sizeof(NetDisconnectData), data);
        } else {
            delete peer;
        }
    }
    delete node;
}

void CNetClient::RemoveNodeLocked(PeerNode* node, bool silent) {
    // Copied first, because the node and perhaps its peer are freed before the loop below needs
    // them.
    uint32_t address = node->peer->address;
    uint16_t port = node->peer->port;
    bool direct = node->peer->remoteSession == 0;
    UnlinkAndDispose(node, silent);
    // The remote program's own identity takes its other sessions and the peers
    // behind it (as a relay) with it.
    if (!direct) return;
    // For example, removing session 0 of a program also removes its sessions 3 and 7 at the same
    // address and port, while removing session 3 leaves the rest. The next node is read before the
    // current one is freed.
    for (PeerNode* n = head_; n;) {
        PeerNode* next = n->older;
        if (n->peer->address == address && n->peer->port == port) UnlinkAndDispose(n, silent);
        n = next;
    }
}

// The pointer is handed out after the lock is released, so it holds just as long as nobody removes
// the peer. GetPeerInfo gives a copy instead.
CNetPeer* CNetClient::FindPeer(const NetPeerInfo& info) {
    std::lock_guard lock(peerLock_);
    PeerNode* n = FindNodeLocked(info.address, info.port, info.remoteSession);
    return n ? n->peer : nullptr;
}

int CNetClient::GetPeerInfo(uint32_t address, uint16_t port, int32_t remoteSession, NetPeerInfo& out) {
    std::lock_guard lock(peerLock_);
    PeerNode* n = FindNodeLocked(address, port, remoteSession);
    if (!n) return 0;
    n->peer->GetPeerInfo(n->id, out);
    return 1;
}

// Returns the number of peers, not of records written: with 10 peers and room for 4 it fills 4 and
// returns 10, so a capacity of 0 merely asks for the count.
int CNetClient::GetPeers(NetPeerInfo* out, int capacity) {
    std::lock_guard lock(peerLock_);
    int i = 0;
    for (PeerNode* n = head_; n && i < capacity; n = n->older) n->peer->GetPeerInfo(n->id, out[i++]);
    return peerCount_.load(std::memory_order_relaxed);
}

bool CNetClient::HasUnconfirmedPeers() {
    std::lock_guard lock(peerLock_);
    for (const PeerNode* n = head_; n; n = n->older)
        if (!n->peer->confirmed) return true;
    return false;
}

int CNetClient::CountPeersOfKind(uint16_t kind) {
    std::lock_guard lock(peerLock_);
    int count = 0;
    for (PeerNode* n = head_; n; n = n->older) count += n->peer->kind == kind;
    return count;
}

// Removes the peer locally without telling the remote side, unlike DisconnectPeer. With remote
// session 0 its other sessions go too.
int CNetClient::RemovePeer(const NetPeerInfo& info, bool silent) {
    std::lock_guard lock(peerLock_);
    PeerNode* n = FindNodeLocked(info.address, info.port, info.remoteSession);
    if (!n) return 0;
    RemoveNodeLocked(n, silent);
    return 1;
}

// Posts an NCEV_DISCONNECT for each peer, where DropAllPeers posts none. Neither touches the
// pending challenges, which ClearLists does clear.
void CNetClient::RemoveAllPeers() {
    std::lock_guard lock(peerLock_);
    while (head_) UnlinkAndDispose(head_, false);
}

void CNetClient::DropAllPeers() {
    std::lock_guard lock(peerLock_);
    while (head_) UnlinkAndDispose(head_, true);
}

void CNetClient::DisconnectNodeLocked(PeerNode* node, bool mayBlock) {
    NetPeerInfo target;
    // The identity is copied because the node passed in is itself freed during the loop.
    node->peer->GetPeerInfo(0, target);
    for (PeerNode* n = head_; n;) {
        PeerNode* next = n->older;
        if (n->peer->address == target.address && n->peer->port == target.port &&
            n->peer->remoteSession == target.remoteSession) {
            NetPeerInfo info;
            n->peer->GetPeerInfo(0, info);
            RemoveNodeLocked(n, false);
            SendInternal(0, info, NCPKT_DISCONNECT, 0, nullptr, false, mayBlock);
            next = head_; // the removal may have taken further nodes; start over
        }
        n = next;
    }
}

int CNetClient::DisconnectPeer(const NetPeerInfo& info) {
    // Peers are removed under the lock and their copies collected for sending. When a session 0
    // peer takes other sessions with it, those are not in this list, so the remote program gets
    // the packet for session 0 alone.
    std::vector<NetPeerInfo> removed;
    {
        std::lock_guard lock(peerLock_);
        PeerNode* node = FindNodeLocked(info.address, info.port, info.remoteSession);
        if (!node) return 0;
        while ((node = FindNodeLocked(info.address, info.port, info.remoteSession))) {
            removed.emplace_back();
            node->peer->GetPeerInfo(0, removed.back());
            RemoveNodeLocked(node, false);
        }
    }
    // Sent outside the peer-list lock: Send may wait for room in the send queue.
    for (const NetPeerInfo& p : removed) SendInternal(0, p, NCPKT_DISCONNECT, 0, nullptr, false, true);
    return 1;
}

// Counts what still has to reach the peer: its own queue, the packet awaiting acknowledgement,
// deferred messages in packets, and packets still in the common send queue. With 3 queued, 1
// outstanding, a deferred message of 4 packets and 2 in the common queue the result is 10. An
// unknown peer gives -1, an idle one 0.
int CNetClient::GetPendingSends(const NetPeerInfo& info) {
    std::lock_guard lock(peerLock_);
    PeerNode* n = FindNodeLocked(info.address, info.port, info.remoteSession);
    if (!n) return -1;
    int64_t pending = n->peer->sendQueue.GetCount() + (n->peer->outstanding ? 1 : 0);
    for (const NetSendItem* item : n->peer->deferred) pending += item->data ? NetPacketCount(item->lengthOrValue) : 1;
    {
        std::lock_guard queued(queuedLock_);
        auto it = queuedPackets_.find(QueuedKey{info.address, info.port, info.remoteSession});
        if (it != queuedPackets_.end()) pending += it->second;
    }
    return pending > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(pending);
}

// Probes a peer that has nothing under way; one with packets waiting or outstanding is already
// being tested by them. False can thus mean unknown, closing, busy or not sent.
bool CNetClient::CheckPeer(const NetPeerInfo& info) {
    NetPeerInfo to;
    {
        std::lock_guard lock(peerLock_);
        PeerNode* n = FindNodeLocked(info.address, info.port, info.remoteSession);
        if (!n || n->peer->closing || n->peer->outstanding || n->peer->sendQueue.GetCount() != 0 ||
            !n->peer->deferred.empty())
            return false;
        n->peer->GetPeerInfo(0, to);
    }
    // Sent outside the peer-list lock: Send may wait for room.
    return Send(0, to, NCPKT_ALIVE, 0, nullptr, true) == 1;
}

// A nonzero argument lifts the block and 0 sets it. While it is set, PostEvent discards nearly all
// events from this peer.
int CNetClient::SetPeerBlocked(const NetPeerInfo& info, int clear) {
    std::lock_guard lock(peerLock_);
    PeerNode* n = FindNodeLocked(info.address, info.port, info.remoteSession);
    if (!n) return 0;
    if (clear)
        n->peer->flags &= static_cast<uint16_t>(~NETPEER_BLOCKED);
    else
        n->peer->flags |= NETPEER_BLOCKED;
    return 1;
}

// ---------------------------------------------------------------------------
// Routes and events

bool CNetClient::AddRoute(int32_t sessionIndex, int32_t code, CQue* queue) {
    // The value -1 matches any session or any code. PostEvent takes the first match, so a narrow
    // route has to be added before a general one. The queue is not owned and must outlive its
    // route.
    if (!queue) return false;
    std::lock_guard lock(routeLock_);
    if (static_cast<int>(routes_.size()) >= kMaxRoutes) return false;
    routes_.push_back({sessionIndex, code, queue});
    return true;
}

int CNetClient::FindRoute(int32_t sessionIndex, int32_t code) {
    std::lock_guard lock(routeLock_);
    for (size_t i = 0; i < routes_.size(); ++i) {
        const NetRoute& r = routes_[i];
        if ((r.code == -1 || r.code == code) && (r.sessionIndex == -1 || r.sessionIndex == sessionIndex))
            return static_cast<int>(i);
    }
    return -1;
}

// Matches as an event would, not by equality: asking for session 3 and code 50 removes a general
// -1, -1 route if that one stands first.
bool CNetClient::RemoveRoute(int32_t sessionIndex, int32_t code) {
    std::lock_guard lock(routeLock_);
    for (size_t i = 0; i < routes_.size(); ++i) {
        const NetRoute& r = routes_[i];
        if ((r.code == -1 || r.code == code) && (r.sessionIndex == -1 || r.sessionIndex == sessionIndex)) {
            routes_.erase(routes_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

int CNetClient::RemoveRoutesTo(CQue* queue) {
    std::lock_guard lock(routeLock_);
    int removed = 0;
    // After an erase the next route has moved to index i, so i advances just when nothing was
    // removed.
    for (size_t i = 0; i < routes_.size();) {
        if (routes_[i].queue == queue) {
            routes_.erase(routes_.begin() + static_cast<std::ptrdiff_t>(i));
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

bool CNetClient::PostEvent(const NetPeerInfo& peer, int32_t sessionIndex, int32_t code, int32_t value, void* data) {
    // A disconnect must pass even for a blocked peer: its data owns the peer object, which a plain
    // free would leak. In other cases the data is freed here, since this method takes it over
    // whether or not the event is delivered.
    if ((peer.flags & NETPEER_BLOCKED) && code != NCEV_DISCONNECT && code != NCEV_PEER_STATUS &&
        code != NCMSG_WATCH_END) {
        std::free(data);
        return false;
    }
    // Echo requests are answered here and reach no queue. The reply carries the same value back,
    // and the result is true even if the session does not exist.
    if (code == NCMSG_ECHO_REQUEST) {
        std::free(data);
        bool exists;
        {
            std::lock_guard lock(sessionLock_);
            exists = sessionIndex >= 0 && sessionIndex < kMaxSessions && sessions_[sessionIndex];
        }
        // Never waits: this runs on the receive thread.
        if (exists) SendInternal(sessionIndex, peer, NCMSG_ECHO_REPLY, value, nullptr, false, false);
        return true;
    }
    NetEvent* ev = AllocNetEvent();
    if (!ev) {
        // The peer hangs on the disconnect data, so it is deleted before the data that points to
        // it.
        if (code == NCEV_DISCONNECT && data) delete static_cast<NetDisconnectData*>(data)->peer;
        std::free(data);
        droppedEvents_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    ev->code = code;
    ev->peer = peer;
    ev->peer.nodeId = 0;
    ev->sessionIndex = sessionIndex;
    ev->value = value;
    ev->time = static_cast<int64_t>(std::time(nullptr));
    ev->data = data;

    bool toOwner = false;
    bool pushed = false;
    {
        // Held through the push as well as the search, so a session that is closing cannot free
        // the queue between the two.
        std::lock_guard lock(routeLock_);
        CQue* target = nullptr;
        for (const NetRoute& r : routes_) {
            if ((r.code == -1 || r.code == code) && (r.sessionIndex == -1 || r.sessionIndex == sessionIndex)) {
                target = r.queue;
                break;
            }
        }
        if (!target) {
            target = ownerQueue_;
            toOwner = true;
        }
        // Never block here: the receive and send threads post under the peer-list
        // lock, and an owner that stopped reading must not stall the transport.
        if (target) pushed = target->TryPush(ev);
    }
    // Reached when the queue is full or when there is neither a route nor an owner queue. The
    // event is given up and counted.
    if (!pushed) {
        FreeNetEvent(ev);
        droppedEvents_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // Called for the owner's queue alone; the reader of a routed queue has to wait on that queue.
    // The route lock is free by now, but the caller may hold peerLock_, so the callback must not
    // wait for a thread that needs it.
    if (toOwner && notify_) notify_();
    return true;
}

bool CNetClient::PostEventFrom(const CNetPeer& peer, int32_t sessionIndex, int32_t code, int32_t value, void* data) {
    NetPeerInfo info;
    peer.GetPeerInfo(0, info);
    return PostEvent(info, sessionIndex, code, value, data);
}

void CNetClient::PostSelfEvent(int32_t code, int32_t value, void* data) {
    NetPeerInfo info;
    {
        // The lock covers just the copy, so posting and the owner's callback run without this
        // method holding it.
        std::lock_guard lock(peerLock_);
        self_.GetPeerInfo(0, info);
    }
    PostEvent(info, 0, code, value, data);
}

// Allocated with malloc so that the copy can serve as event data, which PostEvent releases with
// free. Null if memory ran out.
void* CNetClient::CopyPeerInfo(const CNetPeer& peer) {
    auto* info = static_cast<NetPeerInfo*>(std::malloc(sizeof(NetPeerInfo)));
    if (info) peer.GetPeerInfo(0, *info);
    return info;
}

// Each value is read on its own, so together they need not show one single moment. The reassembly
// figure is a current level that falls again when peers leave.
NetClientCounters CNetClient::GetCounters() const {
    NetClientCounters c;
    c.badDatagrams = badDatagrams_.load(std::memory_order_relaxed);
    c.droppedEvents = droppedEvents_.load(std::memory_order_relaxed);
    c.droppedSends = droppedSends_.load(std::memory_order_relaxed);
    c.refusedMessages = refusedMessages_.load(std::memory_order_relaxed);
    c.duplicatePackets = duplicatePackets_.load(std::memory_order_relaxed);
    c.forgedDatagrams = forgedDatagrams_.load(std::memory_order_relaxed);
    c.droppedMessages = droppedMessages_.load(std::memory_order_relaxed);
    c.reassemblyBytes = reassemblyBytes_.load(std::memory_order_relaxed);
    return c;
}
