#pragma once
// CNetClient: the reliable-datagram session layer over UDP that carries every
// message between the game program, the solver and the remote workers.
//
// Threads: the receive thread checks, acknowledges and dispatches every datagram
// and never blocks on a queue; the send thread owns all outgoing data and
// retransmission (one acknowledged packet in flight per peer); the alive-check,
// keep-alive and connect-retry threads are optional timers.
//
// Lock order: peer-list lock, then session lock (sessions, access settings and
// the active group), then route lock. No code takes the peer-list lock while
// holding one of the others. The close-signal lock is a leaf. Nothing that may
// block on a full queue runs under the peer-list lock.
#include "platform/base/Event.h"
#include "platform/base/Thread.h"
#include "platform/net/UdpSocket.h"
#include "shared/distsearch/NetAccess.h"
#include "shared/distsearch/NetConnectionGroup.h"
#include "shared/distsearch/NetEventBlock.h"
#include "shared/distsearch/NetPacket.h"
#include "shared/distsearch/NetPeer.h"
#include "shared/distsearch/NetSession.h"
#include "shared/msgqueue/Que.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

// A block on the client's send queue (the send thread frees it and its data).
struct NetSendItem {
    int32_t kind = 0;          // 0 = message to send, 1 = acknowledgement arrived
    NetPeerInfo destination{}; // kind 1: only address, port and remote session id
    int32_t code = 0;          // kind 1: the acknowledged sequence number
    int32_t sessionIndex = 0;
    int32_t lengthOrValue = 0;
    uint8_t* data = nullptr; // new[] copy of the message bytes
    int32_t acknowledged = 0;
};

struct NetRoute {
    int32_t sessionIndex; // -1 = any
    int32_t code;         // -1 = any
    CQue* queue;
};

// What the client dropped instead of trusting or blocking on; all but the last only grow.
struct NetClientCounters {
    uint64_t badDatagrams = 0;     // short, oversized, bad magic or checksum, malformed lengths
    uint64_t droppedEvents = 0;    // a full route or owner queue
    uint64_t droppedSends = 0;     // a full send queue, or a message too long for the peer's queue
    uint64_t refusedMessages = 0;  // local-only or reserved codes arriving from the network
    uint64_t duplicatePackets = 0; // repeated or retransmitted packets not delivered again
    uint64_t droppedMessages = 0;  // unfinished messages over the reassembly bounds, or stale
    uint64_t forgedDatagrams = 0;  // claiming a known peer but sent from another address or port
    uint64_t reassemblyBytes = 0;  // held now for unfinished messages (goes down as well)
};

class CNetClient {
public:
    static constexpr int kMaxSessions = 512;
    static constexpr int kMaxNodes = 512;
    static constexpr int kMaxRoutes = 128;
    static constexpr int kMaxLocalAddresses = 31;
    static constexpr int kMaxAccessRules = 1024;
    static constexpr int kSocketBufferBytes = 0x80000;
    static constexpr int kRelayForward = 2; // relay option bit: forward packets for others
    // Admission bounds against floods of connect requests. A peer that asked to
    // join is unconfirmed until it acknowledges a packet of ours; one address may
    // hold only so many peers, fewer of them unconfirmed, unconfirmed peers take
    // at most a quarter of the table and leave after a short time, and when there
    // is no room an unconfirmed peer gives way before a request is refused.
    static constexpr int kMaxPeersPerAddress = 64;
    static constexpr int kMaxUnconfirmedPerAddress = 8;
    static constexpr int kMaxUnconfirmed = kMaxNodes / 4;
    // Bytes unfinished messages may hold: per confirmed peer (room for the
    // largest message the programs exchange, 64 MiB of evaluation data), per
    // unconfirmed peer, and in all.
    static constexpr size_t kMaxPendingBytesPerPeer = size_t{80} << 20;
    static constexpr size_t kMaxPendingBytesUnconfirmed = size_t{1} << 20;
    static constexpr size_t kMaxPendingBytesTotal = size_t{256} << 20;

    CNetClient();
    CNetClient(const CNetClient&) = delete;
    CNetClient& operator=(const CNetClient&) = delete;
    virtual ~CNetClient();

    // Re-reads the local address list; returns 0 (the socket layer needs no start-up).
    int InitSockets();

    // Binds the receive socket to port (0 = any free port) and starts the threads.
    // ownerQueue gets every event no route takes; notify, when set, is called after
    // each such event. Intervals and periods are in seconds; the connect-retry and
    // keep-alive threads run only for periods above 0. Returns 1, or 0 when already
    // running or a socket cannot be bound.
    int Start(uint16_t port, CQue* ownerQueue, std::function<void()> notify, int retransmitSeconds, int retryCount,
              int connectRetrySeconds = 0, int keepAliveSeconds = 0);
    void Stop();
    bool IsRunning() const { return running_.load(std::memory_order_relaxed); }
    uint16_t GetPort() const { return ownPort_.load(std::memory_order_relaxed); }

    // Length of one timer tick of the send thread in milliseconds (100 unless a
    // test shortens it; retransmission waits interval x 10 ticks). Before Start.
    void SetTickMs(int ms) { tickMs_ = ms > 0 ? ms : 100; }
    // The local address (network order) both sockets bind to; 0 is every address.
    // Before Start.
    void SetBindAddress(uint32_t address) { bindAddress_ = address; }
    // The address bound when none is set: every address, or the loopback address
    // when KS_TEST_LOOPBACK is 1, as the test runs set it, so that a test's
    // datagrams never leave the machine.
    static uint32_t DefaultBindAddress();
    // True while connect requests are still being repeated: the retry thread ends
    // once a server has answered (or the client stops).
    bool IsRetryingConnect() const { return retrying_.load(); }
    // Change the connect-retry and keep-alive periods (seconds) of a running or
    // later started client: a period of 0 ends its thread, a new period above 0
    // starts it (the retry thread only while no server is known).
    void SetConnectRetryPeriod(int seconds);
    void SetKeepAlivePeriod(int seconds);
    // When peer is the server peer, forgets it and, with a connect-retry period
    // above 0, starts the retry thread again so that the requests go on until a
    // server answers. True when peer was the server.
    bool ForgetServer(const NetPeerInfo& peer);

    // Sessions.
    int SetLocalSession(const char16_t* handle, const char16_t* profile, const char16_t* community, uint16_t kind,
                        uint32_t flags);
    // Opens a further session in the first free slot above 0; with a private queue
    // when asked. Returns the slot or -1.
    int OpenSession(const char16_t* handle, const char16_t* profile, const char16_t* community, uint16_t kind,
                    uint32_t flags, bool privateQueue, NetSessionRelease release = nullptr, uint64_t user = 0);
    CQue* GetSessionQueue(int n);
    void SetLocalFlags(uint32_t bits);
    void ClearLocalFlags(uint32_t bits);
    void DisconnectSessionPeers(int n);
    void CloseSession(int n);
    void CloseAllSessions();
    bool SessionToPeerInfo(int n, NetPeerInfo& out);

    // Peers. FindPeer's result is valid only while the caller holds LockPeerList.
    std::unique_lock<std::recursive_mutex> LockPeerList() { return std::unique_lock(peerLock_); }
    CNetPeer* FindPeer(const NetPeerInfo& info);
    int GetPeerInfo(uint32_t address, uint16_t port, int32_t remoteSession, NetPeerInfo& out);
    int GetPeers(NetPeerInfo* out, int capacity = kMaxNodes);
    int GetPeerCount() const { return peerCount_.load(std::memory_order_relaxed); }
    int CountPeersOfKind(uint16_t kind);
    // True while some peer has not confirmed its connection (a request answered
    // and not yet acknowledged).
    bool HasUnconfirmedPeers();
    int RemovePeer(const NetPeerInfo& info, bool silent);
    void RemoveAllPeers();
    void DropAllPeers();
    // Removes the peer (and its twins) with NCEV_DISCONNECT and sends it NCPKT_DISCONNECT.
    int DisconnectPeer(const NetPeerInfo& info);
    // The packets to the peer that have not been acknowledged yet: those still on
    // the client's send queue, on the peer's own queue, held back, and the one in
    // flight. -1 for a peer that is not in the list.
    int GetPendingSends(const NetPeerInfo& info);
    // Asks the peer for an acknowledgement when nothing of ours to it waits for
    // one or is queued (otherwise that packet's retransmissions check it already).
    // A peer that does not acknowledge is removed when its retransmissions run
    // out, with NCEV_CHECK_ERROR and NCEV_DISCONNECT. True when the check was sent.
    bool CheckPeer(const NetPeerInfo& info);
    int SetPeerBlocked(const NetPeerInfo& info, int clear);
    static bool SamePeer(const NetPeerInfo& a, const NetPeerInfo& b) {
        return a.address == b.address && a.port == b.port && a.remoteSession == b.remoteSession;
    }

    // Queues a message (the data is copied). Returns 1, or 0 when not running, for
    // an empty local session slot, a negative or too large length, or a full queue.
    int Send(int sessionIndex, const NetPeerInfo& destination, int32_t code, int32_t length, const void* data,
             bool acknowledged);

    // Routes. Remove every route to a queue before destroying it.
    bool AddRoute(int32_t sessionIndex, int32_t code, CQue* queue);
    bool RemoveRoute(int32_t sessionIndex, int32_t code);
    int FindRoute(int32_t sessionIndex, int32_t code);
    int RemoveRoutesTo(CQue* queue);
    // Delivers an event to the first matching route, else to the owner queue;
    // never blocks: the event is dropped (and counted) when that queue is full.
    // False when it was dropped.
    bool PostEvent(const NetPeerInfo& peer, int32_t sessionIndex, int32_t code, int32_t value, void* data);

    bool IsLocalAddress(uint32_t address) const;
    static uint32_t LoopbackAddress();

    void SetRelayOptions(int options) { relayOptions_.store(options, std::memory_order_relaxed); }

    // Admission.
    void SetActiveGroup(const ConnectionGroup* group);
    void SendConnectRequests(bool answerRequested);
    void SendConnectAnswer(const NetPeerInfo& requester);
    // Installs the lists, sets the limit to 200 and turns the password check off.
    void SetAccessControl(int useLists, int allowCount, const AccessRule* allow, int denyCount, const AccessRule* deny);
    // Installs the lists, the limit (negative: none) and the password check at
    // once, so that a request arriving meanwhile never meets half of them.
    void SetAccessControl(int useLists, int allowCount, const AccessRule* allow, int denyCount, const AccessRule* deny,
                          int maximum, bool passwordCheck, const char16_t* password);
    void SetPasswordCheck(bool on, const char16_t* password);
    void SetMaxConnections(int maximum);
    void SetCheckAnswers(bool on);
    int CheckAccess(const NetConnectInfo& info, uint32_t address);
    bool GetServerPeer(NetPeerInfo& out);
    void SendStatusToPeers();
    void DisconnectAll();
    void CheckAllPeers();
    void StartAliveCheck(int periodSeconds);
    void StopAliveCheck();
    // The period in seconds the alive check runs with; 0 while it is stopped. Read
    // on the thread that starts and stops the check.
    int AliveCheckPeriod() const { return aliveThread_.Running() ? alivePeriod_.load(std::memory_order_relaxed) : 0; }
    void PauseAliveCheck() { alivePaused_.store(true, std::memory_order_relaxed); }
    void ResumeAliveCheck() { alivePaused_.store(false, std::memory_order_relaxed); }

    NetClientCounters GetCounters() const;

protected:
    // Makes the object for a newly admitted peer; a program may return a richer
    // peer object. Called with the peer-list lock held.
    virtual CNetPeer* CreatePeer() { return new CNetPeer; }

private:
    struct PeerNode {
        PeerNode* newer = nullptr;
        PeerNode* older = nullptr;
        int slot = 0;
        int32_t id = 0;
        CNetPeer* peer = nullptr;
    };

    // The fuzz harness hands hostile datagrams straight to the receive path.
    friend struct NetClientDatagramFeed;

    // Receive side (NetClientReceive.cpp).
    void ReceiveLoop();
    bool HandleDatagram(uint8_t* datagram, int length, uint32_t address, uint16_t sourcePort);
    void OnData(const NetPacketHeader& h, const uint8_t* datagram, int length, CNetPeer* peer);
    void DeliverMessage(CNetPeer* peer, int32_t sessionIndex, int32_t code, int32_t length, uint8_t* buffer);
    // Frees an unfinished message; peer-list lock held.
    void DropFragmentLocked(CNetPeer* peer, NetFragmentEntry* entry);
    void ExpireStaleFragmentsLocked(uint32_t now);
    bool IsRefusedFromNetwork(int32_t code) const;
    void ProcessCloseSignals();
    void RelayPacket(uint32_t address, uint8_t* datagram, int length);
    bool SendAck(uint32_t address, uint16_t port, const NetPacketHeader& received);
    bool SendLoopback(uint16_t type, int32_t value);
    bool SendRaw(uint32_t address, uint16_t port, uint8_t* datagram, int length);
    void CountBad(uint32_t address);

    // Send side (NetClientSend.cpp).
    void SendLoop();
    void HandleSendItem(NetSendItem* item);
    void Tick();
    bool QueueMessage(CNetPeer* peer, const NetSendItem& item);
    // Queues item for peer now or, when its packet queue is too full, later;
    // takes ownership of item.
    void QueueOrDefer(CNetPeer* peer, NetSendItem* item);
    void MoveDeferred(CNetPeer* peer);
    void HandleAck(NetSendItem* item);
    int SendNextPacket(CNetPeer* peer);
    int SendPacket(NetPacketBuffer* packet);
    void PostCloseSignal(PeerNode* node);
    int SendInternal(int sessionIndex, const NetPeerInfo& destination, int32_t code, int32_t length, const void* data,
                     bool acknowledged, bool mayBlock);

    // Admission (NetClientAdmission.cpp).
    // A connect request or answer claims a place: an address and the receive
    // port written in its record. The place is admitted only once the program
    // listening there has echoed a challenge sent to it, from the socket the
    // claim came from: a sender on another port of the address cannot claim a
    // member's place, and a program started again on its own port takes its old
    // place at once. A place the sender's socket has already shown is admitted
    // without a new challenge.
    void OnConnectRequest(uint32_t address, uint16_t sourcePort, const NetConnectInfo& info);
    void AdmitRequestLocked(uint32_t address, uint16_t sourcePort, const NetConnectInfo& info);
    // Frees a place for a new unconfirmed peer from address within the bounds,
    // letting unconfirmed peers give way; false when there is none to be had.
    bool MakeRoomForRequestLocked(uint32_t address);
    // Removes the unconfirmed peers whose acknowledgement did not come within
    // their lifetime, judged up to the last time the receive socket was empty.
    void ExpireUnconfirmedLocked();
    uint32_t UnconfirmedLifetimeMs() const;
    bool PlaceShownLocked(uint32_t address, uint16_t port, uint16_t sourcePort) const;
    // ack: the header of an answer whose acknowledgement waits for the echo.
    void ChallengeLocked(bool answer, uint32_t address, uint16_t sourcePort, const NetConnectInfo& info,
                         const NetPacketHeader* ack = nullptr);
    bool SendChallenge(uint32_t address, uint16_t port, int32_t source, int32_t destination);
    // True when the acknowledgement answers a challenge (it is then consumed).
    bool TakeChallengeEchoLocked(uint32_t address, uint16_t sourcePort, const NetPacketHeader& h);
    // Sends unanswered challenges again and lets the old ones go.
    void SweepChallengesLocked(uint32_t now);
    bool HasChallengeFromOtherSocketLocked(uint32_t address, uint16_t port, uint16_t sourcePort) const;
    // The places of address and port held through another socket: the program
    // there has ended, and a new one now listens on the port.
    void RemoveStalePlacesLocked(uint32_t address, uint16_t port, uint16_t sourcePort);
    // ack: the answer's header when it asks for an acknowledgement, which is sent
    // here: at once, or once a challenge has been echoed and the answerer admitted.
    void OnConnectAnswer(uint32_t address, uint16_t sourcePort, const NetConnectInfo& info, const NetPacketHeader* ack);
    void AdmitAnswerLocked(uint32_t address, uint16_t sourcePort, const NetConnectInfo& info);
    void OnStatus(uint32_t address, const NetPacketHeader& h);
    bool CommunityMatches(const NetConnectInfo& info);
    // The access check; for an answer from an address this side asked, the
    // limit and the password (which govern who may ask us) are left out.
    int CheckAccessFor(const NetConnectInfo& info, uint32_t address, bool askedFor, bool withLimit = true);
    bool WasAsked(uint32_t address);
    void RefuseRequest(const NetConnectInfo& info, uint32_t address);
    void SendConnectAnswerInternal(const NetPeerInfo& requester, bool mayBlock);
    void SendToPeersWhere(const std::function<bool(const CNetPeer&)>& pick, int sessionIndex, int32_t code,
                          int32_t value, bool acknowledged);
    void AliveCheckThread();
    void KeepAliveThread();
    void ConnectRetryThread();
    // Start the timer threads when their period is above 0 and they do not run;
    // startStopLock_ held, client running.
    void StartConnectRetryLocked();
    void StartKeepAliveLocked();

    // Peer list (NetClient.cpp); callers hold the peer-list lock.
    PeerNode* AddPeerLocked(uint32_t address, uint16_t sourcePort, const NetConnectInfo& info);
    PeerNode* FindNodeLocked(uint32_t address, uint16_t port, int32_t remoteSession) const;
    // Counts a datagram that claimed a known peer from a port not its own.
    void CountForged();
    PeerNode* FindNodeByPeerLocked(const CNetPeer* peer) const;
    void RemoveNodeLocked(PeerNode* node, bool silent);
    void UnlinkAndDispose(PeerNode* node, bool silent);
    void DisconnectNodeLocked(PeerNode* node, bool mayBlock);
    bool PostEventFrom(const CNetPeer& peer, int32_t sessionIndex, int32_t code, int32_t value, void* data);
    void PostSelfEvent(int32_t code, int32_t value, void* data);
    void* CopyPeerInfo(const CNetPeer& peer);
    void CloseSessionSlot(int n, bool disconnect);
    void FillSessionPeerInfo(int n, NetPeerInfo& out); // session lock held
    void ClearLists();

    // State.
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::mutex startStopLock_;
    platform::UdpSocket receiveSocket_;
    platform::UdpSocket sendSocket_;
    std::atomic<uint16_t> ownPort_{0};
    std::atomic<uint16_t> sendPort_{0};
    uint32_t localAddresses_[kMaxLocalAddresses] = {};
    int localAddressCount_ = 0;
    CQue* ownerQueue_ = nullptr;
    std::function<void()> notify_;
    int retransmitSeconds_ = 0;
    int retryCount_ = 0;
    int tickMs_ = 100;
    uint32_t bindAddress_ = DefaultBindAddress();
    std::atomic<int> relayOptions_{0};

    // Peer list; peerLock_ guards the nodes, the slot table and every CNetPeer.
    std::recursive_mutex peerLock_;
    PeerNode* nodeSlots_[kMaxNodes] = {};
    PeerNode* head_ = nullptr;
    std::atomic<int> peerCount_{0};
    int lastSlot_ = kMaxNodes - 1;
    std::atomic<int32_t> nodeIdCounter_{0};
    CNetPeer self_; // stands for this program in events and local sends
    // A claim of a place that waits for its challenge's echo: the challenge is
    // an acknowledged farewell from a session id no session of ours has (so it
    // closes nothing anywhere) to a session id of no meaning, and an
    // acknowledgement carries the two ids back, swapped.
    struct Challenge {
        bool answer = false; // a connect answer, else a request
        uint32_t address = 0;
        uint16_t sourcePort = 0; // the echo must come from this socket
        NetConnectInfo info{};
        int32_t source = 0;      // 512 .. 2^31 - 1
        int32_t destination = 0; // 0 .. 2^31 - 1
        uint32_t firstTick = 0;
        uint32_t sentTick = 0;
        int sends = 0;
        // An answer is acknowledged only once its sender is admitted: what the
        // answerer sends next waits for that acknowledgement, and would otherwise
        // arrive from a sender not yet known here and be lost.
        bool ackPending = false;
        NetPacketHeader ackHeader{};
    };
    std::vector<Challenge> challenges_;
    std::random_device challengeRandom_;
    std::optional<NetPeerInfo> serverPeer_;

    // Sessions, access settings and the active group; sessionLock_.
    std::mutex sessionLock_;
    std::unique_ptr<NetSession> sessions_[kMaxSessions];
    int useLists_ = 0;
    std::vector<AccessRule> allow_;
    std::vector<AccessRule> deny_;
    bool passwordCheck_ = false;
    std::u16string password_;
    int maxConnections_ = -1;
    bool checkAnswers_ = true;
    std::optional<ConnectionGroup> group_;
    // Addresses our connect requests went to (the latest few), whose answers are
    // expected; the broadcast address stands for any sender.
    std::vector<uint32_t> asked_;

    // Routes; routeLock_.
    std::mutex routeLock_;
    std::vector<NetRoute> routes_;

    // Sending.
    CQue sendQueue_; // NetSendItem*, end marker = pointer value 1, wake-up = 2
    // Acknowledgements bypass the owners' messages so that a full send queue
    // neither delays nor loses them.
    CQue ackQueue_;
    std::atomic<int> outstandingPeers_{0};
    // Packets of the messages on sendQueue_ that the send thread has not moved to
    // their peer yet, by destination: a message just sent counts as pending before
    // the send thread gets to it. A leaf lock; the send thread takes an entry off
    // under the peer-list lock, as it moves the message.
    struct QueuedKey {
        uint32_t address;
        uint16_t port;
        int32_t remoteSession;
        bool operator==(const QueuedKey&) const = default;
    };
    struct QueuedKeyHash {
        size_t operator()(const QueuedKey& k) const {
            return std::hash<uint64_t>()((uint64_t{k.address} << 16 | k.port) ^
                                         (uint64_t(uint32_t(k.remoteSession)) << 40));
        }
    };
    std::mutex queuedLock_;
    std::unordered_map<QueuedKey, int64_t, QueuedKeyHash> queuedPackets_;
    void CountQueued(const NetSendItem& item, int64_t sign);
    std::atomic<uint32_t> sequence_{0};
    // When the receive thread last found its socket empty: everything that had
    // arrived before then has been read.
    std::atomic<uint32_t> drainedTick_{0};
    std::atomic<uint32_t> messageNumber_{0};

    // Close signals: {node slot, node id} of peers the receive thread must close.
    std::mutex closeLock_;
    std::vector<std::pair<int, int32_t>> pendingCloses_;

    // Timer threads.
    platform::Thread receiveThread_;
    platform::Thread sendThread_;
    platform::Thread aliveThread_;
    platform::Thread keepAliveThread_;
    platform::Thread retryThread_;
    platform::Event aliveWake_{false, false};
    platform::Event keepAliveWake_{false, false};
    platform::Event retryWake_{false, false};
    std::atomic<bool> retrying_{false};
    std::mutex aliveLock_; // serialises StartAliveCheck and StopAliveCheck
    std::atomic<int> alivePeriod_{0};
    std::atomic<bool> alivePaused_{false};
    std::atomic<int> keepAlivePeriod_{0};
    std::atomic<int> connectRetryPeriod_{0};

    mutable std::atomic<uint64_t> badDatagrams_{0};
    std::atomic<uint64_t> droppedEvents_{0};
    std::atomic<uint64_t> droppedSends_{0};
    std::atomic<uint64_t> refusedMessages_{0};
    std::atomic<uint64_t> duplicatePackets_{0};
    std::atomic<uint64_t> droppedMessages_{0};
    std::atomic<uint64_t> forgedDatagrams_{0};
    // Bytes reserved by every peer's unfinished messages; changed under the
    // peer-list lock, read without it.
    std::atomic<uint64_t> reassemblyBytes_{0};
};
