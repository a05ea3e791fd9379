#pragma once
// CHttpServer: a small embedded HTTP/1.1 server. One listening TCP socket, an
// accept thread, a fixed table of connection slots with one thread each, and one
// request callback that decides every answer. The core knows nothing of pages or
// files; the game program's board-image service and the remote evaluator's
// administration pages are two callbacks of the same core, told apart by an
// HttpServerVariant.
//
// Hostile input never ends the process: lines, header counts, credentials and
// bodies are bounded, and a connection that stops sending is closed after the
// variant's idle time. Stop joins every thread before the slot table is freed.
//
// The accept thread never waits: a connection that finds every slot taken waits
// in a queue, and when the variant lets idle connections give way, the one that
// has waited longest for its next request (logged in or not, whether or not its
// client read the answers it had), whose answer has stopped moving (its client
// does not read) or whose admission only waits is closed so that the newcomer
// gets its slot; a request being answered keeps its slot. Of the waiting
// connections, one whose request has already arrived whole takes a freed slot
// before those still sending theirs, and of those one that asks for a single
// answer before those that piled up pipelined requests.
// When the queue is full the longest waiting of those that have had their time
// to send a request and sent nothing whole makes room for a newcomer; when there
// is none, newcomers stay in the system's listen queue, in the order they came,
// until a waiting connection gets its slot, so that clients which reconnect as
// soon as they are dropped cannot shut a new one out. A request whose callback
// only waits (a login's turn) can lend its slot to another client meanwhile.
#include "platform/base/Thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t HTTPEV_CONNECT = 0;
constexpr int32_t HTTPEV_REQUEST = 1;
constexpr int32_t HTTPMETHOD_GET = 1; // GET and HEAD
constexpr int32_t HTTPMETHOD_POST = 2;

// Limits of one request.
constexpr int kHttpMaxLines = 256; // request line included
constexpr size_t kHttpMaxLineLength = 16383;
constexpr size_t kHttpMaxToken = 1023;     // method, target, header name
constexpr size_t kHttpMaxCredential = 127; // decoded user name and password, each
constexpr size_t kHttpMaxPostPath = 383;
constexpr int kHttpMaxMimeEntries = 1024;
constexpr size_t kHttpReceiveChunk = 4096;
constexpr size_t kHttpFormValueLimit = 1024; // a value must be shorter
constexpr size_t kHttpFormNameLimit = 127;

// Lets the callback wait, while it decides on a new connection or before it
// answers a request, in a way the server can cut short when it needs the slot
// for another client (only a connection that may give way is cut short).
struct HttpConnectionWait {
    // Called by the server (with its slot lock held) right after it set
    // abandoned; set before yielding is first set and not changed afterwards.
    std::function<void()> wake;
    std::atomic<bool> yielding{false};  // set by the callback while it only waits
    std::atomic<bool> abandoned{false}; // set by the server: stop waiting and refuse (the connection ends)
    // Set by the server for a request (empty for connection events). The
    // callback calls lendSlot(true) before a wait that needs nothing but time (a
    // login's turn, say) and, when that returned true, lendSlot(false) after it:
    // meanwhile its connection does not count against the slots, so another
    // client is served. A bounded number of connections can lend at once;
    // beyond it lendSlot(true) returns false and changes nothing.
    std::function<bool(bool)> lendSlot;
};

struct HttpRequestInfo {
    void* context = nullptr;
    int32_t slot = 0;
    int32_t kind = HTTPEV_CONNECT;
    uint32_t clientAddress = 0;         // first octet in the lowest byte
    int32_t open = 0;                   // connection events: 1 opening, 0 closed
    uint16_t clientPort = 0;            // requests: as stored in the socket address (network order)
    HttpConnectionWait* wait = nullptr; // opening connection events and requests
    int32_t method = 0;
    std::string path;  // target up to its first '?'
    std::string query; // GET/HEAD: text after '?'; POST: the body
    std::string user;  // Basic credentials, empty when there are none
    std::string password;
    // Set by the callback.
    int32_t status = 0;
    std::string reason;
    std::string realm;
    std::string body;        // the answer body; the callback returns how much of it to send
    std::string contentType; // empty: chosen by the core from the path's extension
    // GET/HEAD: on entry the If-Modified-Since time (0 = none); POST: -1. The
    // callback sets the value to send, -1 meaning now.
    int64_t lastModified = 0;
    // On entry 0 (GET/HEAD) or -1 (POST); the callback sets it, -1 = no Expires line.
    int64_t expires = 0;
    // With status 503: seconds for a Retry-After line (0 = none). A 503 answer,
    // like a 401, ends the connection and does not count as logged in.
    uint32_t retryAfter = 0;
};

// Returns, for an opening connection event, nonzero to accept; for a request the
// number of body bytes to send. Runs on connection threads, several at once.
using HttpCallback = std::function<int32_t(HttpRequestInfo&)>;

// What differs between the deliverables that embed the core.
struct HttpServerVariant {
    std::string serverName;
    int slotCount = 16;
    // Time a connection may take to complete the header block of its next request
    // after an answer, and of its first request after it opened.
    uint32_t idleTimeoutMs = 2000;
    uint32_t firstRequestTimeoutMs = 10000;
    // Time a declared body may take to arrive.
    uint32_t bodyTimeoutMs = 10000;
    // Whole life of a connection that has not yet had an answer other than 401
    // (0 = no such limit). With a limit, the oldest such connection gives way to
    // a new one when every slot is taken, and a 401 answer ends its connection,
    // so clients without credentials cannot hold the slots. A connection whose
    // answer has not moved for sendStallYieldMs then gives way too, logged in or
    // not.
    uint32_t unauthenticatedLifetimeMs = 0;
    bool cacheControlNoStore = true;
    bool closeAfterFailedGet = true;
    bool reuseAddress = true;
    // Larger Content-Length values are refused with 413.
    int64_t maxContentLength = 1 << 20;
    // How long a connection that finds every slot busy waits for one to be let
    // go before it is closed unanswered.
    uint32_t slotWaitMs = 1000;
    // When every slot is taken, a connection that has not yet sent a whole
    // request, idles between requests, whose answer has not moved for
    // sendStallYieldMs, or whose admission only waits gives way to a new one (the
    // one waiting longest first). With unauthenticatedLifetimeMs, a logged-in
    // connection part-way through sending a request keeps its slot. Whether the
    // answers it had were read does not matter: once they are answered its
    // requests are over.
    bool yieldIdleConnections = false;
    // A connection younger than this never gives way, so that a client that
    // reconnects as soon as it is dropped cannot push out every newcomer before
    // it sent its request.
    uint32_t yieldGraceMs = 100;
    // The time a client that goes on at once needs for its next request: after
    // an answer a kept-alive connection keeps its slot this long before it
    // counts as idle (a page, then its picture), and a connection waiting for a
    // slot this long before it counts as silent. Short, so that clients which
    // only hold their connections open make room many times a second.
    uint32_t requestGraceMs = 20;
    // How long an answer must have been stuck (the client reads none of it) before
    // its connection counts as idle. Short pauses of a client that reads are not.
    uint32_t sendStallYieldMs = 500;
    // POST reaches the callback; when it does not, a POST is answered 405 (any
    // method other than GET, HEAD and POST gets 400).
    bool acceptsPost = true;
    // Time an answer may take to leave once the client stops reading.
    uint32_t sendTimeoutMs = 10000;
};

// The game program's board-image service: "FqExtender/1.00", 16 slots, a 2000 ms
// wait for a further request.
HttpServerVariant HttpBoardImageVariant();
// The remote evaluator's administration pages: "ZKWorker/1.00", the given slots.
HttpServerVariant HttpWorkerAdminVariant(int slotCount);

class CHttpServer {
public:
    CHttpServer();
    ~CHttpServer();
    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;

    // Listens on port (0 = any free port; see GetPort) of bindAddress (network
    // order, 0 = every local address). 0 on success, -1 when the socket cannot be
    // created, bound or put to listening, or the accept thread does not start.
    int32_t Start(uint16_t port, void* context, const HttpServerVariant& variant, HttpCallback callback,
                  uint32_t bindAddress = 0);
    // Ends accepting, closes every connection and joins every thread.
    void Stop();
    bool IsRunning() const { return running_.load(std::memory_order_relaxed); }
    uint16_t GetPort() const { return port_; }

    int GetSlotCount() const;
    int GetBusySlotCount() const;
    // Open connections whose callback waits without holding a slot.
    int GetLentSlotCount() const;
    // Accepted connections waiting a moment for a slot to be let go.
    int GetWaitingConnectionCount() const;
    // Open connections waiting for (the rest of) a request.
    int GetIdleConnectionCount() const;
    // Of those, the ones part-way through sending a request.
    int GetUnderwayConnectionCount() const;
    // Open connections whose answers wait for their client to take them (a send
    // that cannot go on, or answers queued on the socket that the server is
    // timing), however large the answers.
    int GetStalledConnectionCount() const;
    // Replaces the slot table by slotCount empty slots once no connection is open;
    // new connections wait meanwhile. Connections that wait for their next request
    // are ended; requests in progress finish first. False for a count below 1 or
    // when not running.
    bool ResizeSlots(int slotCount);
    // True while a resize waits for the open connections to end.
    bool ResizePending() const { return resizePending_.load(); }

    // The clock the connections' waits read (before Start). A replaced clock is
    // looked at every 20 ms while a connection waits, so a test can move it.
    void SetTickSource(std::function<uint64_t()> tick);

    // Appends a diagnostic log to path (empty: no log). Credentials never reach it.
    void SetLogFile(const std::string& path);

    // Support operations, public for the callbacks and tests.
    static bool DecodeBase64(std::string_view text, std::string& out);
    // Text after the first '.' of the path, empty when there is none.
    static std::string_view GetExtension(std::string_view path);
    // The type of an extension (exact match, first entry), null when unknown.
    const char* FindMimeType(std::string_view extension) const;
    static void SplitPathQuery(std::string_view target, std::string& path, std::string& query);
    // Splits at the first ':' into name and value (value without leading blanks).
    static bool SplitHeader(std::string_view line, std::string_view& name, std::string_view& value);

private:
    enum class Phase { Admitting, Reading, Answering };
    // The fuzz harness serves one connection on its own thread, from a socket pair.
    friend struct HttpServerStreamFeed;

    struct Slot {
        int index = 0;
        int fd = -1; // -1 = free
        uint32_t peerAddress = 0;
        uint16_t peerPort = 0;
        uint64_t serial = 0;          // order of acceptance: smaller is older
        uint64_t waitOrder = 0;       // start of the current wait for a request: smaller is longer
        uint64_t readingSince = 0;    // Now() when the current wait for a request began
        bool answered = false;        // has had an answer: its first request's grace is over
        bool lent = false;            // its callback only waits: the slot does not count
        uint64_t acceptedAt = 0;      // Now() when the connection took the slot
        bool sendStalled = false;     // the answer waits for the client to read
        bool requestUnderway = false; // reading: part of the next request has come
        uint64_t stalledSince = 0;    // Now() when it began to wait
        // Bytes its connection thread has handed to the socket. What the socket
        // still holds of them is what the client has not taken.
        std::atomic<uint64_t> bytesSent{0};
        bool untakenWatched = false; // bytes were queued at the last look
        uint64_t untakenTaken = 0;   // bytes the client had taken by then
        uint64_t untakenSince = 0;   // Now() when it was last seen taking any (or the watch began)
        bool evicted = false;        // shut down to make room: a waiting connection will take the slot
        bool evictedStalled = false; // ... because its client had stopped taking its answers
        bool authenticated = false;  // had an answer other than 401
        bool closing = false;        // its thread is closing fd: nobody else touches it
        Phase phase = Phase::Admitting;
        HttpConnectionWait* wait = nullptr; // while admitting or answering
        platform::Thread thread;
    };
    struct Pending {
        int fd = -1;
        uint32_t peerAddress = 0;
        uint16_t peerPort = 0;
        uint64_t deadline = 0;
        uint64_t acceptedAt = 0; // Now() when it was accepted
        bool ready = false;      // its whole request has arrived (stays so)
        int requests = 0;        // whole requests that had arrived when it was first seen ready
    };
    struct Connection;
    enum class ReadResult { Ok, Closed, TooLong, Malformed, TooMany, BadLength, TooLarge, ShortBody };

    void BuildMimeTable();
    void AcceptLoop();
    // A connection thread: serves its slot's connection, then the connections
    // that wait for a slot, until none waits.
    void ServeConnection(Slot* slot);
    // opened: set while the callback has accepted the connection and not yet
    // been told that it closed.
    void ServeOneConnection(Slot* slot, bool& opened);
    // Connection thread, after memory ran out while serving slot's connection:
    // ends that connection (telling the callback when opened) and leaves the
    // slot to be taken again.
    void EndConnectionWithoutMemory(Slot* slot, bool opened);
    bool ReceiveByte(Connection& c, uint8_t& byte);
    int ReadLine(Connection& c, std::string& line, ReadResult& error);
    ReadResult ReadHeaders(Connection& c);
    void ParseCredentials(Connection& c, HttpRequestInfo& info);
    // Tells the callback of a connection opened or closed; what it returns for an
    // opened one decides whether the connection is kept.
    int32_t ReportConnection(const Slot& slot, uint32_t peerAddress, bool open, HttpConnectionWait* wait);
    // Fills info with the asker and the connection's answer fields, runs the
    // callback and keeps what it set; returns the body length to send.
    size_t AskCallback(Connection& c, HttpRequestInfo& info, int32_t method);
    // Answers the request just read; false when the connection ends after it.
    bool AnswerRequest(Connection& c);
    int OnGetOrHead(Connection& c, const std::string& target, bool head);
    int OnPost(Connection& c, const std::string& target);
    int SendAnswer(Connection& c, int status, const std::string& reason, const std::string& realm,
                   const std::string* body, size_t bodyLength);
    // Sends all of data, waiting while the client does not read; false when the
    // connection failed or nothing moved for the variant's send time.
    bool SendData(Connection& c, const char* data, size_t length, int flags);
    void MarkSendStalled(Connection& c, bool stalled);
    // Connection thread: the connection waits for the client's next bytes from
    // now on (once per request).
    void MarkWaitingForRequest(Connection& c);
    void ChooseContentType(Connection& c, const std::string& path);
    void Log(const char* label, const Connection& c, bool withLines, size_t bodyLength);
    void CloseAllConnections();
    void JoinAllSlots();
    void FreeSlot(Slot* slot);
    // slotLock_ held: gives slot the waiting connection p (no thread started).
    void AssignSlot(Slot* slot, const Pending& p);
    // slotLock_ held: a free slot, null when every slot is taken (slots that
    // are lent do not count; one is added to the table while they are out).
    Slot* FreeSlotLocked();
    // Accept thread: starts the slot's connection thread.
    void StartConnectionThread(Slot* slot);
    // slotLock_ held, the queue full: closes the longest waiting connection that
    // has had its time to send a whole request and has not. False when there is
    // none.
    bool DropSilentPendingLocked();
    // slotLock_ held: true when a newcomer may be accepted now. With the queue
    // full of connections that have sent their requests (or are still young),
    // further ones stay in the system's queue in the order they came.
    bool MayAcceptLocked();
    // slotLock_ held: when a slot or waiting connection next comes of age to give
    // way (UINT64_MAX: none).
    uint64_t NextComingOfAgeLocked(uint64_t now);
    // Accept thread: closes waiting connections whose wait ran out and gives the
    // others the slots that are free. Returns how long to wait at most.
    int ServeWaitingConnections();
    // Connection thread, at its end: takes the next waiting connection into slot.
    bool TakeWaitingConnection(Slot* slot);
    // underway (Reading only): some of the request being read has come.
    void SetPhase(Slot* slot, Phase phase, HttpConnectionWait* wait = nullptr, bool underway = false);
    void Wake();
    // slotLock_ held: ends the connection that may give way and has waited
    // longest (the oldest unauthenticated one for administration pages), so that
    // a new one can have its slot. False when there is none.
    bool EvictOldestUnauthenticated();
    // slotLock_ held: the place of s in the order of giving way (smaller goes
    // first), 0 when it may not give way now. stalled tells whether its client
    // has stopped taking its answers.
    uint64_t YieldOrder(Slot& s, uint64_t now, bool& stalled);
    // slotLock_ held: looks at the bytes of s's answers still queued on its
    // socket, which its client has not taken. True when some are queued and the
    // client has taken none for sendStallYieldMs: its answers are stuck even
    // though every one of them fitted into the socket's buffer.
    bool AnswersUntakenLocked(Slot& s, uint64_t now);
    bool MayEvict() const { return variant_.yieldIdleConnections || variant_.unauthenticatedLifetimeMs > 0; }
    // More connections than this wait for a slot only in the system's queue.
    size_t MaxPending() const { return static_cast<size_t>(std::max(64, variant_.slotCount * 4)); }
    // At most as many connections lend their slots at once (each keeps its
    // thread). Above the number of guessers a login must be served beside.
    size_t MaxLent() const { return static_cast<size_t>(std::max(64, variant_.slotCount * 4)); }
    // The callback of slot's connection waits without it (lend) or goes on;
    // false when it cannot lend (too many wait already).
    bool LendSlot(Slot* slot, bool lend);
    // slotLock_ held: removes and returns the waiting connection to serve next.
    Pending TakeNextPending();
    // slotLock_ held: true once p's whole request has arrived (it stays so).
    static bool PendingRequestArrived(Pending& p);
    void MarkAuthenticated(Connection& c);

    std::mutex controlLock_;      // serialises Start, Stop and ResizeSlots
    mutable std::mutex slotLock_; // the slot table and the log
    std::vector<std::unique_ptr<Slot>> slots_;
    HttpServerVariant variant_;
    HttpCallback callback_;
    void* context_ = nullptr;
    uint16_t port_ = 0;
    int listenFd_ = -1;
    platform::Thread acceptThread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> acceptPaused_{false};
    std::atomic<bool> resizePending_{false};
    uint64_t Now() const;
    std::function<uint64_t()> tick_;
    bool startingThread_ = false;       // slotLock_: the accept thread is starting a connection thread
    uint64_t acceptSerial_ = 0;         // slotLock_
    std::condition_variable slotFreed_; // with slotLock_
    std::vector<Pending> pending_;      // accepted, waiting for a slot, oldest first; with slotLock_
    size_t evicting_ = 0;               // evicted connections not yet gone; with slotLock_
    size_t lentSlots_ = 0;              // slots whose connections only wait; with slotLock_
    int wakeFd_ = -1;                   // wakes the accept thread
    std::vector<std::pair<std::string, std::string>> mime_; // extension, type
    std::string logPath_;
};

// "Sun, 06 Nov 1994 08:49:37 GMT" form of a UTC time with the given zone text.
std::string FormatHttpDate(int64_t time, const char* zone);

// The value of the first name=value pair of a query or form body whose name
// equals name without regard to case, URL-decoded. 1 when found, 0 (and an empty
// value) when absent, when the name is longer than 127 characters or when the
// value has 1024 characters or more.
int HttpGetFormField(std::string_view text, std::string_view name, std::string& value);
// '+' becomes a blank, '%' and two hexadecimal digits the byte they name; a '%'
// without two digits after it stays as it is.
void HttpUrlDecode(std::string_view text, std::string& out);

extern const char* const kHttpMimeTable[];
extern const size_t kHttpMimeTableSize;
