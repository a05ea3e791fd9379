#include "shared/http/HttpServer.h"

#include "platform/base/Tick.h"
#include "shared/datafile/TextConvert.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Ends a connection so that the answer already sent still reaches the client:
// closing a socket whose receive buffer holds unread request bytes makes the
// kernel send a reset, and the client may then lose the answer. Send our FIN
// first, then read and drop what the client still sends for a short while.
void CloseAfterAnswer(int fd) {
    ::shutdown(fd, SHUT_WR);
    char drain[1024];
    const uint32_t start = platform::GetTickCount32();
    for (;;) {
        uint32_t spent = platform::GetTickCount32() - start;
        if (spent >= 500) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(500 - spent)) <= 0) break;
        if (::recv(fd, drain, sizeof drain, MSG_DONTWAIT) <= 0) break;
    }
    ::close(fd);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A header line whose name two readers could read differently: a name with
// blanks ("Transfer-Encoding : chunked"), an empty name, a line without a colon,
// or a continuation line (starting with a blank). A proxy in front could take
// such a line for a header that this server does not see.
bool IsAmbiguousHeaderLine(std::string_view line) {
    if (line.empty() || line.front() == ' ' || line.front() == '\t') return true;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return true;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char ch = static_cast<unsigned char>(line[i]);
        if (ch <= ' ' || ch == 0x7F) return true;
    }
    return false;
}

bool IsTokenSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Tokens of a line separated by blanks, tabs, CRs or LFs.
std::vector<std::string_view> Tokens(std::string_view line, size_t maxTokens) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size() && out.size() < maxTokens) {
        while (i < line.size() && IsTokenSeparator(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !IsTokenSeparator(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Header values come from callbacks and settings; a CR or LF would start a new
// header line, so they are dropped.
std::string HeaderSafe(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

// "Content-Length" value: optional blanks, decimal digits, optional blanks.
bool ParseContentLength(std::string_view value, int64_t limit, int64_t& length, bool& tooLarge) {
    tooLarge = false;
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    size_t digits = i;
    int64_t v = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
        if (v <= limit) v = v * 10 + (value[i] - '0');
        ++i;
    }
    if (i == digits) return false;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    if (i != value.size()) return false;
    length = v;
    tooLarge = v > limit;
    return true;
}

// Ends a connection whose answer could not leave: the unsent bytes are dropped
// at once (a reset) instead of being kept by the system for a client that does
// not read them.
void AbortConnection(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

// Bytes sent on fd that its client has not taken yet (still queued on the
// socket, unsent or unacknowledged); 0 when they cannot be told.
int QueuedBytes(int fd) {
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0) return 0;
    return std::max(queued, 0);
}

// Whether the client has sent bytes that the server has not read yet.
bool BytesWaiting(int fd) {
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// The body length a header block declares; 0 when it declares none it can
// be sure of (the connection's own reading refuses such a request anyway).
int64_t DeclaredBodyLength(std::string_view head) {
    int64_t length = 0;
    for (size_t at = head.find("\r\n"); at != std::string_view::npos;) {
        const size_t start = at + 2;
        const size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
        at = end;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !EqualNoCase(line.substr(0, colon), "Content-Length")) continue;
        std::string_view value = line.substr(colon + 1);
        bool tooLarge = false;
        int64_t v = 0;
        if (ParseContentLength(value, INT32_MAX, v, tooLarge)) length = tooLarge ? INT32_MAX : v;
    }
    return length;
}

// The whole requests (header blocks) that a connection waiting for a slot has
// sent already: at least 1 when it closed or sent a whole buffer, so that
// serving it takes no wait for the client; 0 while it is still sending. A
// body is skipped by its declared length: what it holds counts for nothing.
int RequestsArrived(int fd) {
    char peek[kHttpReceiveChunk];
    const ssize_t n = ::recv(fd, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
    if (n <= 0) return n == 0 ? 1 : 0;
    const std::string_view text(peek, static_cast<size_t>(n));
    int count = 0;
    for (size_t at = 0;;) {
        const size_t end = text.find("\r\n\r\n", at);
        if (end == std::string_view::npos) break;
        ++count;
        const int64_t body = DeclaredBodyLength(text.substr(at, end + 2 - at));
        at = end + 4;
        if (body > static_cast<int64_t>(text.size() - at)) break;
        at += static_cast<size_t>(body);
    }
    return count == 0 && n == static_cast<ssize_t>(sizeof peek) ? 1 : count;
}

} // namespace

struct CHttpServer::Connection {
    Slot* slot = nullptr;
    int fd = -1;
    uint32_t peerAddress = 0;
    uint16_t peerPort = 0;
    uint8_t buffer[kHttpReceiveChunk];
    size_t bufferPos = 0;
    size_t bufferLength = 0;
    uint64_t deadline = 0;                     // GetTickCount64Ms value at which reading gives up
    uint64_t lifeDeadline = UINT64_MAX;        // the same for the whole life of an unauthenticated connection
    bool closeNow = false;                     // a 401 or 503 was sent: the connection ends
    uint32_t retryAfter = 0;                   // the callback's Retry-After seconds for a 503
    bool readingRequest = false;               // ReadHeaders runs
    bool waitingMarked = false;                // ... and has had to wait for the client
    bool underwayMarked = false;               // ... after the request's first bytes had come
    uint64_t received = 0;                     // bytes taken from the client so far
    uint64_t requestStart = 0;                 // received when the current request began
    bool sendFailed = false;                   // an answer could not leave
    HttpConnectionWait* requestWait = nullptr; // while a request is answered
    std::vector<std::string> lines;
    std::string body; // the request body
    int64_t contentLength = 0;
    std::string contentType;
    int64_t lastModified = 0;
    int64_t expires = 0;
    bool sendBody = true;
};

HttpServerVariant HttpBoardImageVariant() {
    HttpServerVariant v;
    v.serverName = "FqExtender/1.00";
    v.slotCount = 16;
    v.idleTimeoutMs = 2000;
    v.firstRequestTimeoutMs = 10000;
    v.cacheControlNoStore = true;
    v.closeAfterFailedGet = true;
    v.reuseAddress = true;
    // A room of phones shares sixteen slots: a client that has not sent a whole
    // request, or idles between two, makes room for a new one.
    v.yieldIdleConnections = true;
    v.acceptsPost = false;
    return v;
}

HttpServerVariant HttpWorkerAdminVariant(int slotCount) {
    HttpServerVariant v;
    v.serverName = "ZKWorker/1.00";
    v.slotCount = slotCount;
    // Browsers keep administration pages open between clicks; a generous wait
    // still frees a slot that a silent client holds.
    v.idleTimeoutMs = 30000;
    v.firstRequestTimeoutMs = 30000;
    v.cacheControlNoStore = false;
    v.closeAfterFailedGet = false;
    // A restart must find its port again while connections the stop closed
    // wait out TIME-WAIT on it.
    v.reuseAddress = true;
    v.maxContentLength = 64 * 1024;
    v.unauthenticatedLifetimeMs = 10000;
    // Logged in or not, a connection that waits for its next request gives way
    // when every slot is taken (a browser's next request connects again): a
    // client that pipelines requests and never reads the answers is idle once
    // they are answered, even when its system has taken every one of them.
    v.yieldIdleConnections = true;
    return v;
}

CHttpServer::CHttpServer() = default;

CHttpServer::~CHttpServer() { Stop(); }

void CHttpServer::SetLogFile(const std::string& path) {
    std::lock_guard lock(slotLock_);
    logPath_ = path;
}

void CHttpServer::BuildMimeTable() {
    mime_.clear();
    for (size_t i = 0; i < kHttpMimeTableSize; ++i) {
        std::string_view entry(kHttpMimeTable[i]);
        size_t colon = entry.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view type = entry.substr(0, colon);
        std::string_view exts = entry.substr(colon + 1);
        for (size_t p = 0; p <= exts.size();) {
            if (static_cast<int>(mime_.size()) >= kHttpMaxMimeEntries) return;
            size_t comma = exts.find(',', p);
            size_t end = comma == std::string_view::npos ? exts.size() : comma;
            if (end > p) mime_.emplace_back(std::string(exts.substr(p, end - p)), std::string(type));
            if (comma == std::string_view::npos) break;
            p = comma + 1;
        }
    }
}

const char* CHttpServer::FindMimeType(std::string_view extension) const {
    for (const auto& [ext, type] : mime_)
        if (ext == extension) return type.c_str();
    return nullptr;
}

int32_t CHttpServer::Start(uint16_t port, void* context, const HttpServerVariant& variant, HttpCallback callback,
                           uint32_t bindAddress) {
    std::lock_guard control(controlLock_);
    if (running_.load()) return -1;
    if (variant.slotCount < 1 || !callback) return -1;
    variant_ = variant;
    if (variant_.serverName.size() > 127) variant_.serverName.resize(127);
    callback_ = std::move(callback);
    context_ = context;
    {
        std::lock_guard lock(slotLock_);
        pending_.clear();
        evicting_ = 0;
        lentSlots_ = 0;
        slots_.clear();
        for (int i = 0; i < variant_.slotCount; ++i) {
            slots_.push_back(std::make_unique<Slot>());
            slots_.back()->index = i;
        }
    }
    acceptPaused_.store(false);
    stopping_.store(false);
    BuildMimeTable();

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (variant_.reuseAddress) {
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = bindAddress;
    // Newcomers wait in the listen queue while the server's own queue is full: it
    // must hold a crowd of them, or their handshakes would be retried a second
    // later.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) port_ = ntohs(sa.sin_port);
    // The accept thread polls the socket, so accept must never block.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        if (wake >= 0) ::close(wake);
        ::close(fd);
        return -1;
    }
    wakeFd_ = wake;
    listenFd_ = fd;
    running_.store(true);
    if (!acceptThread_.Start("HttpAccept", [this] { AcceptLoop(); })) {
        running_.store(false);
        ::close(listenFd_);
        listenFd_ = -1;
        ::close(wakeFd_);
        wakeFd_ = -1;
        return -1;
    }
    return 0;
}

void CHttpServer::Stop() {
    std::lock_guard control(controlLock_);
    if (listenFd_ < 0 && !acceptThread_.Running()) {
        JoinAllSlots();
        return;
    }
    {
        // Under the slot lock, so an accept waiting for a slot sees the flag.
        std::lock_guard lock(slotLock_);
        stopping_.store(true);
    }
    slotFreed_.notify_all();
    Wake();
    acceptThread_.Join();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    {
        // Connections still waiting for a slot go unanswered.
        std::lock_guard lock(slotLock_);
        for (const Pending& p : pending_) ::close(p.fd);
        pending_.clear();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
    CloseAllConnections();
    resizePending_.store(false);
    JoinAllSlots();
    {
        std::lock_guard lock(slotLock_);
        slots_.clear();
    }
    running_.store(false);
}

void CHttpServer::CloseAllConnections() {
    // The connection threads own their sockets; shutting them down makes their
    // reads fail so that they close and free the slot themselves.
    std::lock_guard lock(slotLock_);
    for (auto& s : slots_)
        if (s->fd >= 0 && !s->closing) ::shutdown(s->fd, SHUT_RDWR);
}

void CHttpServer::JoinAllSlots() {
    std::vector<Slot*> all;
    {
        std::lock_guard lock(slotLock_);
        for (auto& s : slots_) all.push_back(s.get());
    }
    for (Slot* s : all) s->thread.Join();
}

int CHttpServer::GetSlotCount() const {
    std::lock_guard lock(slotLock_);
    return slots_.empty() ? 0 : variant_.slotCount;
}

int CHttpServer::GetWaitingConnectionCount() const {
    std::lock_guard lock(slotLock_);
    return static_cast<int>(pending_.size());
}

int CHttpServer::GetIdleConnectionCount() const {
    std::lock_guard lock(slotLock_);
    int n = 0;
    for (const auto& s : slots_)
        if (s->fd >= 0 && !s->closing && s->phase == Phase::Reading) ++n;
    return n;
}

int CHttpServer::GetUnderwayConnectionCount() const {
    std::lock_guard lock(slotLock_);
    int n = 0;
    for (const auto& s : slots_)
        if (s->fd >= 0 && !s->closing && s->phase == Phase::Reading && s->requestUnderway) ++n;
    return n;
}

int CHttpServer::GetStalledConnectionCount() const {
    std::lock_guard lock(slotLock_);
    int n = 0;
    for (const auto& s : slots_)
        if (s->fd >= 0 && !s->closing && (s->sendStalled || (s->untakenWatched && QueuedBytes(s->fd) > 0))) ++n;
    return n;
}

int CHttpServer::GetBusySlotCount() const {
    std::lock_guard lock(slotLock_);
    int n = 0;
    for (const auto& s : slots_)
        if (s->fd >= 0) ++n;
    return n;
}

uint64_t CHttpServer::Now() const { return tick_ ? tick_() : platform::GetTickCount64Ms(); }

void CHttpServer::SetTickSource(std::function<uint64_t()> tick) { tick_ = std::move(tick); }

bool CHttpServer::ResizeSlots(int slotCount) {
    std::lock_guard control(controlLock_);
    if (slotCount < 1 || !running_.load()) return false;
    {
        std::lock_guard lock(slotLock_);
        acceptPaused_.store(true);
    }
    resizePending_.store(true);
    for (;;) {
        {
            std::lock_guard lock(slotLock_);
            bool busy = startingThread_;
            for (const auto& s : slots_) {
                if (s->fd < 0) continue;
                busy = true;
                // A connection that only waits for its next request ends now: a
                // browser that keeps its connection open, polling a page, would
                // otherwise hold the resize (and whoever asked for it) for as
                // long as it stays, while newcomers are turned away. Its next
                // request connects again. Requests in progress finish first.
                if (!s->closing && s->phase == Phase::Reading && !s->requestUnderway && !BytesWaiting(s->fd)) {
                    ::shutdown(s->fd, SHUT_RDWR);
                    s->closing = true; // its own thread closes it
                }
            }
            if (!busy) break;
        }
        platform::SleepMs(100);
    }
    resizePending_.store(false);
    JoinAllSlots();
    {
        std::lock_guard lock(slotLock_);
        slots_.clear();
        for (int i = 0; i < slotCount; ++i) {
            slots_.push_back(std::make_unique<Slot>());
            slots_.back()->index = i;
        }
        variant_.slotCount = slotCount;
    }
    acceptPaused_.store(false);
    Wake(); // connections that waited meanwhile get the new slots
    return true;
}

void CHttpServer::Wake() {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

CHttpServer::Slot* CHttpServer::FreeSlotLocked() {
    Slot* free = nullptr;
    size_t held = 0;
    for (auto& s : slots_) {
        if (s->fd < 0) {
            if (!free) free = s.get();
        } else if (!s->lent) {
            ++held;
        }
    }
    if (held >= static_cast<size_t>(variant_.slotCount)) return nullptr;
    if (free) return free;
    // Every slot is open, some of them lent: one more joins the table (slots
    // are never removed while the server runs, so their threads stay valid).
    if (slots_.size() >= static_cast<size_t>(variant_.slotCount) + MaxLent()) return nullptr;
    try {
        slots_.push_back(std::make_unique<Slot>());
    } catch (const std::bad_alloc&) {
        return nullptr; // as if every slot were taken; the table is unchanged
    }
    slots_.back()->index = static_cast<int>(slots_.size()) - 1;
    return slots_.back().get();
}

bool CHttpServer::LendSlot(Slot* slot, bool lend) {
    {
        std::lock_guard lock(slotLock_);
        if (slot->lent == lend) return true;
        if (lend && lentSlots_ >= MaxLent()) return false;
        slot->lent = lend;
        if (lend)
            ++lentSlots_;
        else
            --lentSlots_;
    }
    // A waiting connection may have the slot now.
    if (lend) Wake();
    return true;
}

int CHttpServer::GetLentSlotCount() const {
    std::lock_guard lock(slotLock_);
    return static_cast<int>(lentSlots_);
}

void CHttpServer::AssignSlot(Slot* slot, const Pending& p) {
    slot->fd = p.fd;
    slot->peerAddress = p.peerAddress;
    slot->peerPort = p.peerPort;
    slot->serial = ++acceptSerial_;
    slot->waitOrder = slot->serial;
    slot->authenticated = false;
    slot->closing = false;
    slot->evicted = false;
    slot->evictedStalled = false;
    slot->acceptedAt = Now();
    slot->readingSince = 0;
    slot->answered = false;
    slot->sendStalled = false;
    slot->requestUnderway = false;
    slot->bytesSent.store(0, std::memory_order_relaxed);
    slot->untakenWatched = false;
    slot->phase = Phase::Admitting;
    slot->wait = nullptr;
}

void CHttpServer::StartConnectionThread(Slot* slot) {
    slot->thread.Join(); // the slot's previous connection thread has already let go
    bool started = false;
    try {
        started = slot->thread.Start("HttpConn", [this, slot] { ServeConnection(slot); });
    } catch (const std::exception&) {
        // No memory or no thread to be had: this connection goes unanswered,
        // and the accept thread goes on.
    }
    if (!started) {
        int fd;
        {
            std::lock_guard lock(slotLock_);
            fd = slot->fd;
        }
        ::close(fd);
        FreeSlot(slot);
    }
}

int CHttpServer::ServeWaitingConnections() {
    std::vector<Slot*> start;
    int waitMs = -1;
    {
        std::lock_guard lock(slotLock_);
        const uint64_t now = Now();
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (now >= it->deadline) {
                ::close(it->fd); // no slot came free in time: no answer
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        if (!acceptPaused_.load() && !stopping_.load()) {
            while (!pending_.empty()) {
                Slot* slot = FreeSlotLocked();
                if (!slot) break;
                try {
                    if (start.size() == start.capacity()) start.reserve(std::max<size_t>(4, 2 * start.size()));
                } catch (const std::bad_alloc&) {
                    break; // the rest wait for the next round
                }
                AssignSlot(slot, TakeNextPending());
                start.push_back(slot);
            }
            // Connections that have come of age since make room for the others.
            while (pending_.size() > evicting_ && EvictOldestUnauthenticated()) {}
        }
        if (!start.empty()) startingThread_ = true;
        if (!pending_.empty()) {
            uint64_t earliest = UINT64_MAX;
            for (const Pending& p : pending_) earliest = std::min(earliest, p.deadline);
            uint64_t wait = earliest > now ? earliest - now : 0;
            // A replaced clock can jump: look at it again every 20 ms.
            if (tick_) wait = std::min<uint64_t>(wait, 20);
            // A connection may come of age to give way meanwhile.
            if (MayEvict()) wait = std::min<uint64_t>(wait, std::max<uint32_t>(variant_.yieldGraceMs, 1));
            const uint64_t next = NextComingOfAgeLocked(now);
            if (next != UINT64_MAX) wait = std::min(wait, next - now);
            waitMs = static_cast<int>(std::min<uint64_t>(wait, INT32_MAX));
        }
    }
    for (Slot* slot : start) StartConnectionThread(slot);
    if (!start.empty()) {
        std::lock_guard lock(slotLock_);
        startingThread_ = false;
    }
    return waitMs;
}

bool CHttpServer::TakeWaitingConnection(Slot* slot) {
    {
        std::lock_guard lock(slotLock_);
        if (slot->evicted && evicting_ > 0) --evicting_;
        slot->evicted = false;
        if (!stopping_.load() && !acceptPaused_.load() && !pending_.empty()) {
            AssignSlot(slot, TakeNextPending());
            // The queue has room again: the accept thread takes the next newcomer.
            Wake();
            return true;
        }
        slot->fd = -1;
        slot->closing = false;
        slot->wait = nullptr;
    }
    slotFreed_.notify_all();
    return false;
}

void CHttpServer::AcceptLoop() {
    while (!stopping_.load()) {
        const int waitMs = ServeWaitingConnections();
        bool mayAccept;
        {
            std::lock_guard lock(slotLock_);
            mayAccept = MayAcceptLocked();
        }
        pollfd p[2] = {{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        const int r = ::poll(p, mayAccept ? 2 : 1, waitMs);
        if (stopping_.load()) break;
        if (r < 0) {
            if (errno != EINTR) platform::SleepMs(10);
            continue;
        }
        if (p[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
        }
        if (!mayAccept || !(p[1].revents & POLLIN)) continue;
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors and similar passing troubles: try again shortly
            // rather than leave the server deaf.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                platform::SleepMs(10);
            continue;
        }
        Pending incoming{fd, sa.sin_addr.s_addr, sa.sin_port, 0, 0, false, 0};
        Slot* slot = nullptr;
        {
            std::lock_guard lock(slotLock_);
            if (stopping_.load()) {
                ::close(fd);
                break;
            }
            // Accepting is paused while the slot table is being replaced; the flag
            // is read under the slot lock so that no slot is taken once it is set.
            if (!acceptPaused_.load() && pending_.empty()) slot = FreeSlotLocked();
            if (slot) {
                AssignSlot(slot, incoming);
                startingThread_ = true;
            } else if (pending_.size() >= MaxPending() && !DropSilentPendingLocked()) {
                ::close(fd);
                continue;
            } else {
                try {
                    if (pending_.size() == pending_.capacity())
                        pending_.reserve(std::max<size_t>(16, 2 * pending_.size()));
                } catch (const std::bad_alloc&) {
                    ::close(fd); // no memory to keep it waiting: unanswered
                    continue;
                }
                // The evicted connection's thread frees its slot at once (its socket
                // is shut down, so its reads end) and takes the newcomer. Without
                // one, a connection that has just ended may not have let go of its
                // slot yet: the newcomer waits a moment instead of being dropped.
                const bool evicted =
                    !acceptPaused_.load() && pending_.size() + 1 > evicting_ && EvictOldestUnauthenticated();
                incoming.acceptedAt = Now();
                incoming.deadline = incoming.acceptedAt +
                                    (evicted ? std::max<uint32_t>(5000, variant_.slotWaitMs) : variant_.slotWaitMs);
                pending_.push_back(incoming);
            }
        }
        if (!slot) continue;
        StartConnectionThread(slot);
        std::lock_guard lock(slotLock_);
        startingThread_ = false;
    }
}

void CHttpServer::FreeSlot(Slot* slot) {
    {
        std::lock_guard lock(slotLock_);
        if (slot->evicted && evicting_ > 0) --evicting_;
        slot->evicted = false;
        slot->fd = -1;
        slot->closing = false;
        slot->wait = nullptr;
    }
    slotFreed_.notify_all();
}

void CHttpServer::SetPhase(Slot* slot, Phase phase, HttpConnectionWait* wait, bool underway) {
    std::lock_guard lock(slotLock_);
    slot->phase = phase;
    slot->wait = wait;
    slot->requestUnderway = phase == Phase::Reading && underway;
    if (phase != Phase::Reading) return;
    slot->readingSince = Now();
    if (variant_.yieldIdleConnections) slot->waitOrder = ++acceptSerial_;
    // The answers it has had may still wait for its client: their time is
    // counted from now, not from when a newcomer first looks.
    AnswersUntakenLocked(*slot, slot->readingSince);
    // The accept thread times when this connection may give way to a waiting one.
    if (!pending_.empty() && MayEvict()) Wake();
}

bool CHttpServer::DropSilentPendingLocked() {
    // Idle clients that reconnect as soon as they are dropped would otherwise
    // keep the queue full, and every newcomer (a viewer among them) would be
    // closed at once. The longest waiting of those that have had their time to
    // send a request and sent nothing whole makes room; a viewer's request is
    // there a moment after it connects, so it keeps its place while the idle
    // ones rotate.
    const uint64_t now = Now();
    const auto silent = std::find_if(pending_.begin(), pending_.end(), [&](Pending& p) {
        return now - p.acceptedAt >= variant_.requestGraceMs && !PendingRequestArrived(p);
    });
    if (silent == pending_.end()) return false;
    ::close(silent->fd);
    pending_.erase(silent);
    return true;
}

bool CHttpServer::MayAcceptLocked() {
    if (pending_.size() < MaxPending()) return true;
    const uint64_t now = Now();
    return std::any_of(pending_.begin(), pending_.end(), [&](Pending& p) {
        return now - p.acceptedAt >= variant_.requestGraceMs && !PendingRequestArrived(p);
    });
}

uint64_t CHttpServer::NextComingOfAgeLocked(uint64_t now) {
    uint64_t next = UINT64_MAX;
    const auto consider = [&](uint64_t at) {
        if (at > now) next = std::min(next, at);
    };
    if (MayEvict()) {
        for (const auto& s : slots_) {
            if (s->fd < 0 || s->closing) continue;
            if (s->sendStalled) consider(s->stalledSince + variant_.sendStallYieldMs);
            if (s->untakenWatched) consider(s->untakenSince + variant_.sendStallYieldMs);
            if (!s->answered)
                consider(s->acceptedAt + variant_.yieldGraceMs);
            else if (s->phase == Phase::Reading)
                consider(s->readingSince + variant_.requestGraceMs);
        }
    }
    if (pending_.size() >= MaxPending())
        for (Pending& p : pending_)
            if (!PendingRequestArrived(p)) consider(p.acceptedAt + variant_.requestGraceMs);
    return next;
}

bool CHttpServer::PendingRequestArrived(Pending& p) {
    // Bytes that have arrived stay until the connection's thread reads them.
    if (!p.ready) {
        p.requests = RequestsArrived(p.fd);
        p.ready = p.requests > 0;
    }
    return p.ready;
}

CHttpServer::Pending CHttpServer::TakeNextPending() {
    auto chosen = pending_.begin();
    // Slow clients queue up as fast as they are dropped; a client that has sent
    // its request is served first, so that they cannot keep it waiting. Of
    // those, one that asks for one answer (as a browser does) goes before
    // clients that piled up pipelined requests, which hold a slot for longer
    // and, when they read none of the answers, reconnect as soon as they are
    // dropped.
    if (pending_.size() > 1) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (!PendingRequestArrived(*it)) continue;
            if (!chosen->ready || it->requests < chosen->requests) chosen = it;
        }
    }
    const Pending p = *chosen;
    pending_.erase(chosen);
    return p;
}

bool CHttpServer::AnswersUntakenLocked(Slot& s, uint64_t now) {
    const int queued = s.fd >= 0 && !s.closing ? QueuedBytes(s.fd) : 0;
    if (queued == 0) {
        s.untakenWatched = false;
        return false;
    }
    // Small answers fit whole into the socket's buffer, so a send never waits
    // for a client that reads none of them: what the client has taken is what
    // tells.
    const uint64_t taken = s.bytesSent.load(std::memory_order_relaxed) - static_cast<uint64_t>(queued);
    if (!s.untakenWatched || taken != s.untakenTaken) {
        s.untakenWatched = true;
        s.untakenTaken = taken;
        s.untakenSince = now;
        s.waitOrder = ++acceptSerial_;
        return false;
    }
    return now - s.untakenSince >= variant_.sendStallYieldMs;
}

uint64_t CHttpServer::YieldOrder(Slot& s, uint64_t now, bool& stalled) {
    stalled = false;
    if (s.fd < 0 || s.closing) return 0;
    // A newcomer first gets the time to send its request.
    if (!s.answered && now - s.acceptedAt < variant_.yieldGraceMs) return 0;
    stalled = (s.sendStalled && now - s.stalledSince >= variant_.sendStallYieldMs) || AnswersUntakenLocked(s, now);
    const bool callbackWaits = s.wait && s.wait->yielding.load();
    // A request being answered, or an answer the client takes, is never cut off.
    if (s.phase == Phase::Answering && !stalled && !callbackWaits) return 0;
    // Nor a client that goes on with its next request right after an answer.
    if (s.phase == Phase::Reading && s.answered && now - s.readingSince < variant_.requestGraceMs) return 0;
    const bool logins = variant_.unauthenticatedLifetimeMs > 0;
    if (logins && !s.authenticated) return s.serial;
    // Connections without a login give way before any logged-in one, so that
    // anonymous clients cannot push an administrator out while they hold slots.
    const uint64_t order = (logins ? uint64_t{1} << 62 : 0) + s.waitOrder;
    // A client that stops reading its answers gives way whatever its login:
    // pipelined requests it never reads would otherwise hold the slot for good.
    if (stalled && MayEvict()) return order;
    // A logged-in client part-way through sending a request (a form, say) keeps
    // its slot: giving way would lose what it sent. Its reading time is bounded.
    if (logins && s.phase == Phase::Reading && s.requestUnderway) return 0;
    if (!variant_.yieldIdleConnections) return 0;
    if (s.phase == Phase::Reading || stalled || callbackWaits) return order;
    return 0;
}

bool CHttpServer::EvictOldestUnauthenticated() {
    Slot* oldest = nullptr;
    uint64_t oldestOrder = 0;
    bool oldestStalled = false;
    const uint64_t now = Now();
    for (auto& s : slots_) {
        bool stalled = false;
        const uint64_t order = YieldOrder(*s, now, stalled);
        if (order == 0) continue;
        if (!oldest || order < oldestOrder) {
            oldest = s.get();
            oldestOrder = order;
            oldestStalled = stalled;
        }
    }
    if (!oldest) return false;
    // Shut down before a waiting callback is woken: the answer it then makes
    // must not reach the client that gave way.
    ::shutdown(oldest->fd, SHUT_RDWR);
    if (oldest->wait) {
        oldest->wait->abandoned.store(true);
        if (oldest->wait->yielding.load() && oldest->wait->wake) oldest->wait->wake();
    }
    oldest->closing = true; // shut down once; its own thread closes it
    oldest->evicted = true;
    oldest->evictedStalled = oldestStalled;
    ++evicting_;
    return true;
}

void CHttpServer::MarkAuthenticated(Connection& c) {
    c.lifeDeadline = UINT64_MAX;
    std::lock_guard lock(slotLock_);
    c.slot->authenticated = true;
}

bool CHttpServer::ReceiveByte(Connection& c, uint8_t& byte) {
    if (c.bufferPos >= c.bufferLength) {
        const uint64_t deadline = std::min(c.deadline, c.lifeDeadline);
        for (;;) {
            const uint64_t now = Now();
            if (now >= deadline) return false;
            const ssize_t n = ::recv(c.fd, c.buffer, sizeof c.buffer, MSG_DONTWAIT);
            if (n > 0) {
                c.bufferPos = 0;
                c.bufferLength = static_cast<size_t>(n);
                break;
            }
            if (n == 0) return false;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            // Only now does the connection wait for its client: a pipelined
            // request that has already arrived is answered without giving way.
            if (c.readingRequest) MarkWaitingForRequest(c);
            pollfd p{c.fd, POLLIN, 0};
            // A replaced clock can jump: look at it again every 20 ms.
            const uint64_t wait = tick_ ? std::min<uint64_t>(deadline - now, 20) : deadline - now;
            const int r = ::poll(&p, 1, static_cast<int>(std::min<uint64_t>(wait, INT32_MAX)));
            if (r < 0 && errno != EINTR) return false;
        }
    }
    byte = c.buffer[c.bufferPos++];
    ++c.received;
    return true;
}

void CHttpServer::MarkWaitingForRequest(Connection& c) {
    const bool underway = c.received != c.requestStart;
    if (!c.waitingMarked) {
        c.waitingMarked = true;
        c.underwayMarked = underway;
        SetPhase(c.slot, Phase::Reading, nullptr, underway);
        return;
    }
    // It waited for its next request and has begun to send it since.
    if (!underway || c.underwayMarked) return;
    c.underwayMarked = true;
    std::lock_guard lock(slotLock_);
    c.slot->requestUnderway = true;
}

void CHttpServer::MarkSendStalled(Connection& c, bool stalled) {
    std::lock_guard lock(slotLock_);
    c.slot->sendStalled = stalled;
    if (!stalled) return;
    c.slot->stalledSince = Now();
    c.slot->waitOrder = ++acceptSerial_;
}

bool CHttpServer::SendData(Connection& c, const char* data, size_t length, int flags) {
    uint64_t lastMoved = Now();
    bool stalled = false;
    bool ok = true;
    while (length > 0) {
        const ssize_t n = ::send(c.fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT | flags);
        if (n > 0) {
            c.slot->bytesSent.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
            data += n;
            length -= static_cast<size_t>(n);
            lastMoved = Now();
            if (stalled) {
                stalled = false;
                MarkSendStalled(c, false);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            ok = false;
            break;
        }
        // The client reads nothing for now: the answer waits, and the connection
        // may give way once it has waited a while.
        if (!stalled) {
            stalled = true;
            MarkSendStalled(c, true);
        }
        const uint64_t now = Now();
        if (now - lastMoved >= variant_.sendTimeoutMs) {
            ok = false;
            break;
        }
        pollfd p{c.fd, POLLOUT, 0};
        const uint64_t left = variant_.sendTimeoutMs - (now - lastMoved);
        const uint64_t wait = tick_ ? std::min<uint64_t>(left, 20) : left;
        if (::poll(&p, 1, static_cast<int>(std::min<uint64_t>(wait, INT32_MAX))) < 0 && errno != EINTR) {
            ok = false;
            break;
        }
    }
    if (stalled) MarkSendStalled(c, false);
    if (!ok) c.sendFailed = true;
    return ok;
}

// Returns the line length (0 for the empty line, or -1 when the line could not be
// read; error tells why).
int CHttpServer::ReadLine(Connection& c, std::string& line, ReadResult& error) {
    line.clear();
    uint8_t b = 0;
    for (;;) {
        if (!ReceiveByte(c, b)) {
            error = ReadResult::Closed;
            return -1;
        }
        if (b == '\r') {
            if (!ReceiveByte(c, b)) {
                error = ReadResult::Closed;
                return -1;
            }
            if (b != '\n') {
                Log("CRLF Error", c, false, 0);
                error = ReadResult::Malformed;
                return -1;
            }
            return static_cast<int>(line.size());
        }
        if (line.size() >= kHttpMaxLineLength) {
            // The text itself may carry credentials: only its size is logged.
            Log("Too Long Line", c, false, 0);
            error = ReadResult::TooLong;
            return -1;
        }
        line.push_back(static_cast<char>(b));
    }
}

CHttpServer::ReadResult CHttpServer::ReadHeaders(Connection& c) {
    c.lines.clear();
    c.body.clear();
    c.contentLength = 0;
    std::string line;
    for (;;) {
        ReadResult error = ReadResult::Ok;
        int n = ReadLine(c, line, error);
        if (n < 0) return c.lines.empty() && error == ReadResult::Closed ? ReadResult::Closed : error;
        if (n == 0 && c.lines.empty()) return ReadResult::Closed;
        if (n == 0) break;
        if (static_cast<int>(c.lines.size()) >= kHttpMaxLines) return ReadResult::TooMany;
        c.lines.push_back(line + "\r\n");
    }
    // A request whose length two readers could see differently (a proxy in front
    // taking one length, this server another) could hide a second request in its
    // body: such a request is refused whole and the connection closed. The
    // servers never send or take chunked bodies, so any Transfer-Encoding is one.
    bool found = false;
    for (size_t i = 1; i < c.lines.size(); ++i) {
        std::string_view header(c.lines[i]);
        header.remove_suffix(2); // CR LF
        if (IsAmbiguousHeaderLine(header)) return ReadResult::BadLength;
        std::string_view name, value;
        if (!SplitHeader(c.lines[i], name, value)) continue;
        if (EqualNoCase(name, "Transfer-Encoding")) return ReadResult::BadLength;
        if (!EqualNoCase(name, "Content-Length")) continue;
        if (found) return ReadResult::BadLength;
        found = true;
        bool tooLarge = false;
        if (!ParseContentLength(value, variant_.maxContentLength, c.contentLength, tooLarge))
            return ReadResult::BadLength;
        if (tooLarge) return ReadResult::TooLarge;
    }
    if (c.contentLength > 0) {
        c.deadline = Now() + variant_.bodyTimeoutMs;
        c.body.reserve(static_cast<size_t>(c.contentLength));
        uint8_t b = 0;
        while (static_cast<int64_t>(c.body.size()) < c.contentLength) {
            if (!ReceiveByte(c, b)) {
                // Half a form would read as boxes switched off: nothing of it is used.
                Log("Error1", c, false, 0);
                return ReadResult::ShortBody;
            }
            c.body.push_back(static_cast<char>(b));
        }
    }
    return ReadResult::Ok;
}

void CHttpServer::ParseCredentials(Connection& c, HttpRequestInfo& info) {
    info.user.clear();
    info.password.clear();
    for (size_t i = 1; i < c.lines.size(); ++i) {
        auto tokens = Tokens(c.lines[i], 3);
        if (tokens.empty()) continue;
        if (EqualNoCase(tokens[0], "Authorization:")) {
            if (tokens.size() < 3 || !EqualNoCase(tokens[1], "Basic")) continue;
            std::string decoded;
            if (!DecodeBase64(tokens[2], decoded)) continue;
            size_t colon = decoded.find(':');
            std::string user = colon == std::string::npos ? decoded : decoded.substr(0, colon);
            std::string password = colon == std::string::npos ? std::string() : decoded.substr(colon + 1);
            if (user.size() > kHttpMaxCredential || password.size() > kHttpMaxCredential) continue;
            info.user = std::move(user);
            info.password = std::move(password);
        } else if (EqualNoCase(tokens[0], "If-Modified-Since:")) {
            std::string_view name, value;
            if (SplitHeader(c.lines[i], name, value)) c.lastModified = ParseRfc1123Date(std::string(value).c_str());
        }
    }
}

void CHttpServer::ChooseContentType(Connection& c, const std::string& path) {
    if (!c.contentType.empty()) return;
    const char* type = FindMimeType(GetExtension(path));
    c.contentType = type ? type : "text/html";
}

int CHttpServer::SendAnswer(Connection& c, int status, const std::string& reason, const std::string& realm,
                            const std::string* body, size_t bodyLength) {
    std::time_t now = std::time(nullptr);
    std::string head;
    head.reserve(512);
    char line[256];
    std::snprintf(line, sizeof line, "HTTP/1.1 %d ", status);
    head += line;
    head += HeaderSafe(reason).substr(0, 200);
    head += "\r\n";
    if (status == 401) {
        std::string r;
        for (char ch : HeaderSafe(realm))
            if (ch != '"' && ch != '\\') r.push_back(ch);
        head += "WWW-Authenticate: Basic realm=\"" + r + "\"\r\n";
    }
    head += "Date: " + FormatHttpDate(now, "GMT") + "\r\n";
    head += "Server: " + HeaderSafe(variant_.serverName) + "\r\n";
    if (bodyLength != 0) {
        head += "Last-Modified: " + FormatHttpDate(c.lastModified == -1 ? now : c.lastModified, "GMT") + "\r\n";
        if (c.expires != -1) head += "Expires: " + FormatHttpDate(c.expires, "GMT") + "\r\n";
        head += "Content-Type: " + HeaderSafe(c.contentType) + "\r\n";
    }
    if (status == 503 && c.retryAfter > 0) head += "Retry-After: " + std::to_string(c.retryAfter) + "\r\n";
    if (status == 405) head += variant_.acceptsPost ? "Allow: GET, HEAD, POST\r\n" : "Allow: GET, HEAD\r\n";
    if (variant_.cacheControlNoStore) head += "Cache-Control: no-store\r\n";
    std::snprintf(line, sizeof line, "Content-Length: %zu\r\n\r\n", bodyLength);
    head += line;
    c.lines.clear();
    bool withBody = bodyLength != 0 && c.sendBody && body;
    // MSG_MORE lets the header and the body leave in one segment.
    bool ok = SendData(c, head.data(), head.size(), withBody ? MSG_MORE : 0);
    if (ok && withBody) ok = SendData(c, body->data(), bodyLength, 0);
    Log("Sts", c, false, c.sendBody ? bodyLength : 0);
    return ok ? 0 : -1;
}

size_t CHttpServer::AskCallback(Connection& c, HttpRequestInfo& info, int32_t method) {
    info.context = context_;
    info.slot = c.slot->index;
    info.kind = HTTPEV_REQUEST;
    info.clientAddress = c.peerAddress;
    info.clientPort = c.peerPort;
    info.method = method;
    info.wait = c.requestWait;
    ParseCredentials(c, info);
    info.contentType = c.contentType;
    // A POST is never answered conditionally: its If-Modified-Since goes unused.
    info.lastModified = method == HTTPMETHOD_POST ? -1 : c.lastModified;
    info.expires = c.expires;
    int32_t result = callback_(info);
    c.retryAfter = info.retryAfter;
    if (info.status == 401 || info.status == 503)
        c.closeNow = true;
    else
        MarkAuthenticated(c);
    size_t length = result > 0 ? static_cast<size_t>(result) : 0;
    if (length > info.body.size()) length = info.body.size();
    // What the callback chose for the answer stays with the connection.
    c.contentType = info.contentType;
    c.lastModified = info.lastModified;
    c.expires = info.expires;
    return length;
}

int CHttpServer::OnGetOrHead(Connection& c, const std::string& target, bool head) {
    HttpRequestInfo info;
    SplitPathQuery(target, info.path, info.query);
    size_t length = AskCallback(c, info, HTTPMETHOD_GET);
    if (info.status != 200) {
        SendAnswer(c, info.status, info.reason, info.realm, &info.body, length);
        return -1;
    }
    ChooseContentType(c, info.path);
    if (length == 0) {
        SendAnswer(c, 404, "Not Found", std::string(), nullptr, 0);
        return -1;
    }
    int sent = SendAnswer(c, 200, "OK", std::string(), &info.body, length);
    return head ? 0 : sent;
}

int CHttpServer::OnPost(Connection& c, const std::string& target) {
    HttpRequestInfo info;
    SplitPathQuery(target, info.path, info.query);
    if (!info.query.empty()) {
        // Forms post their fields in the body; a query here is a client's mistake,
        // answered so that the client does not wait for an answer that never comes.
        SendAnswer(c, 400, "Bad Request", std::string(), nullptr, 0);
        return 0;
    }
    if (info.path.size() > kHttpMaxPostPath) {
        SendAnswer(c, 414, "URI Too Long", std::string(), nullptr, 0);
        return 0;
    }
    info.query = std::move(c.body);
    c.body.clear();
    c.lastModified = -1;
    c.expires = -1;
    // Credentials arrive as POST bodies only if a page is broken; ignore them here.
    size_t length = AskCallback(c, info, HTTPMETHOD_POST);
    if (info.status != 200) {
        SendAnswer(c, info.status, info.reason, info.realm, &info.body, length);
        return 0;
    }
    ChooseContentType(c, info.path);
    SendAnswer(c, 200, "OK", std::string(), &info.body, length);
    return 0;
}

int32_t CHttpServer::ReportConnection(const Slot& slot, uint32_t peerAddress, bool open, HttpConnectionWait* wait) {
    HttpRequestInfo info;
    info.context = context_;
    info.slot = slot.index;
    info.kind = HTTPEV_CONNECT;
    info.clientAddress = peerAddress;
    info.open = open ? 1 : 0;
    info.wait = wait;
    return callback_(info);
}

void CHttpServer::ServeConnection(Slot* slot) {
    do {
        bool opened = false;
        try {
            ServeOneConnection(slot, opened);
        } catch (const std::bad_alloc&) {
            // Memory ran out while a request was read or answered: that one
            // connection ends, and the server and its host go on (the game or the
            // service must not end because one client's request could not be
            // served).
            EndConnectionWithoutMemory(slot, opened);
        }
    } while (TakeWaitingConnection(slot));
}

void CHttpServer::EndConnectionWithoutMemory(Slot* slot, bool opened) {
    int fd;
    uint32_t peerAddress;
    {
        std::lock_guard lock(slotLock_);
        // The waits the slot pointed to lived on the frames just left.
        slot->wait = nullptr;
        slot->phase = Phase::Answering;
        slot->requestUnderway = false;
        slot->sendStalled = false;
        if (slot->lent) {
            slot->lent = false;
            --lentSlots_;
        }
        fd = slot->fd;
        peerAddress = slot->peerAddress;
    }
    if (opened) {
        try {
            ReportConnection(*slot, peerAddress, false, nullptr);
        } catch (const std::bad_alloc&) {}
    }
    {
        std::lock_guard lock(slotLock_);
        slot->closing = true;
    }
    // What was queued of an answer is dropped with the connection.
    AbortConnection(fd);
}

void CHttpServer::ServeOneConnection(Slot* slot, bool& opened) {
    auto conn = std::make_unique<Connection>();
    Connection& c = *conn;
    {
        std::lock_guard lock(slotLock_);
        c.slot = slot;
        c.fd = slot->fd;
        c.peerAddress = slot->peerAddress;
        c.peerPort = slot->peerPort;
    }
    Log("Connected", c, false, 0);
    if (variant_.unauthenticatedLifetimeMs > 0) c.lifeDeadline = Now() + variant_.unauthenticatedLifetimeMs;

    HttpConnectionWait admission;
    SetPhase(slot, Phase::Admitting, &admission);
    const int32_t admitted = ReportConnection(*slot, c.peerAddress, true, &admission);
    SetPhase(slot, Phase::Answering);
    if (admitted == 0 || admission.abandoned.load()) {
        {
            std::lock_guard lock(slotLock_);
            slot->closing = true;
        }
        ::close(c.fd);
        return;
    }

    opened = true;
    bool first = true;
    while (!stopping_.load()) {
        c.lines.clear();
        c.lastModified = 0;
        // Each request starts from the core's defaults, so one answer's type or
        // expiry never leaks into the next.
        c.contentType.clear();
        c.expires = 0;
        c.deadline = Now() + (first ? variant_.firstRequestTimeoutMs : variant_.idleTimeoutMs);
        first = false;
        c.readingRequest = true;
        c.waitingMarked = false;
        c.underwayMarked = false;
        c.requestStart = c.received;
        ReadResult r = ReadHeaders(c);
        c.readingRequest = false;
        if (c.waitingMarked) SetPhase(slot, Phase::Answering);
        if (r == ReadResult::Closed) {
            Log("Closed", c, false, 0);
            break;
        }
        // An over-long request line ends the connection without an answer. A header
        // line too long for the buffer is refused: answered with what was read, the
        // request could lose its length or credentials, and the rest of the line
        // would be read as a request of its own.
        if (r == ReadResult::TooLong && !c.lines.empty()) {
            SendAnswer(c, 431, "Request Header Fields Too Large", std::string(), nullptr, 0);
            break;
        }
        if (r == ReadResult::TooLong || r == ReadResult::Malformed) break;
        if (r == ReadResult::TooMany) {
            SendAnswer(c, 431, "Request Header Fields Too Large", std::string(), nullptr, 0);
            break;
        }
        if (r == ReadResult::BadLength || r == ReadResult::ShortBody) {
            SendAnswer(c, 400, "Bad Request", std::string(), nullptr, 0);
            break;
        }
        if (r == ReadResult::TooLarge) {
            // The body is not read, so the connection cannot go on.
            SendAnswer(c, 413, "Payload Too Large", std::string(), nullptr, 0);
            break;
        }
        Log("Cmd", c, true, 0);
        if (!AnswerRequest(c)) break;
    }

    opened = false; // told below, once
    ReportConnection(*slot, c.peerAddress, false, nullptr);
    bool untakenDropped = false;
    {
        std::lock_guard lock(slotLock_);
        slot->closing = true;
        // Made to give way because its client stopped taking its answers: they go
        // at once rather than stay queued for a client that does not read. A
        // client that gave way only because it idled may still be taking a large
        // answer: that one leaves in full.
        untakenDropped = slot->evicted && slot->evictedStalled && QueuedBytes(c.fd) > 0;
    }
    if (c.sendFailed || untakenDropped)
        AbortConnection(c.fd);
    else
        CloseAfterAnswer(c.fd);
}

bool CHttpServer::AnswerRequest(Connection& c) {
    // The callback may wait before it answers (for a login's turn, say); it can
    // tell the server so, and the wait lasts no longer than the slot is kept.
    HttpConnectionWait requestWait;
    requestWait.lendSlot = [this, slot = c.slot](bool lend) { return LendSlot(slot, lend); };
    c.requestWait = &requestWait;
    SetPhase(c.slot, Phase::Answering, &requestWait);
    auto tokens = Tokens(c.lines.front(), 2);
    std::string method = tokens.size() > 0 ? std::string(tokens[0].substr(0, kHttpMaxToken)) : std::string();
    std::string target = tokens.size() > 1 ? std::string(tokens[1].substr(0, kHttpMaxToken)) : std::string();
    bool goOn = true;
    if (EqualNoCase(method, "HEAD")) {
        c.sendBody = false;
        OnGetOrHead(c, target, true);
    } else if (EqualNoCase(method, "POST") && variant_.acceptsPost) {
        c.sendBody = true;
        OnPost(c, target);
    } else if (EqualNoCase(method, "GET")) {
        c.sendBody = true;
        goOn = OnGetOrHead(c, target, false) >= 0 || !variant_.closeAfterFailedGet;
    } else if (EqualNoCase(method, "POST")) {
        // A server that takes no posts says which methods it does take.
        c.sendBody = true;
        SendAnswer(c, 405, "Method Not Allowed", std::string(), nullptr, 0);
    } else {
        // Any other method, or none: any body was read with the header block,
        // and the connection goes on.
        c.sendBody = true;
        SendAnswer(c, 400, "Bad Request", std::string(), nullptr, 0);
    }
    // Off the slot before requestWait goes, so the server never looks at it again.
    {
        std::lock_guard lock(slotLock_);
        c.slot->phase = Phase::Answering;
        c.slot->wait = nullptr;
        c.slot->answered = true;
        if (c.slot->lent) {
            // A callback that did not take its slot back has it now.
            c.slot->lent = false;
            --lentSlots_;
        }
    }
    c.requestWait = nullptr;
    return goOn && !c.closeNow;
}

void CHttpServer::Log(const char* label, const Connection& c, bool withLines, size_t bodyLength) {
    std::lock_guard lock(slotLock_);
    if (logPath_.empty()) return;
    std::FILE* f = std::fopen(logPath_.c_str(), "a");
    if (!f) return;
    char when[32];
    FormatCTime(std::time(nullptr), when);
    char address[16];
    FormatIPv4(c.peerAddress, address);
    std::fprintf(f, "%s - Http %s[%d] (%s:%d)\n", when, label, c.slot ? c.slot->index : -1, address, ntohs(c.peerPort));
    if (withLines) {
        for (const std::string& l : c.lines) {
            auto tokens = Tokens(l, 1);
            if (!tokens.empty() && EqualNoCase(tokens[0], "Authorization:"))
                std::fprintf(f, "  Authorization: (hidden)\r\n");
            else
                std::fprintf(f, "  %s", l.c_str());
        }
    }
    if (bodyLength) std::fprintf(f, "  BodyXfer Len=%zu\n", bodyLength);
    std::fclose(f);
}
