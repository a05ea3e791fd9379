// zkworker_bench [--seconds N] [--requesters N]
// Two figures of the remote evaluator, each against a service in this process on
// 127.0.0.1:
//   1. administration page requests per second: 16 client threads, each with one
//      keep-alive connection, GET a small page with Basic authorization;
//   2. administration pages under slow clients: with the default connection
//      limit, 50 clients send one header byte every 3 s and reconnect as soon as
//      they are dropped while an administrator fetches two pages, logged in, on
//      a fresh connection once a second for 20 s: how many fetches are served
//      and the slowest (aims: all, under 1 s);
//   3. administration pages under stalled readers: with the default connection
//      limit, 16 clients log in with the right password, send pipelined
//      requests, never read and reconnect as soon as they are dropped, while
//      an administrator fetches two pages, logged in, on a fresh connection
//      once a second for 20 s: how many fetches are served and the slowest
//      (aims: all, under 1 s). Four kinds, one line each: 20 requests for
//      status.html (about 2 KB each) with a 4 KB receive buffer; 20 for a page
//      that does not exist (404 answers of about 100 bytes) with a 4 KB receive
//      buffer; 4 for index.html with a 4 KB receive buffer; 20 for status.html
//      with the system's default receive buffer. All but the first fit whole
//      into the client's buffer, so the client's system takes every answer;
//   4. administration pages under password guessers: with the default
//      connection limit, 60 clients on 127.0.0.1 send wrong logins in a loop
//      while an administrator fetches two pages, logged in, once a second from
//      127.0.0.2 and once a second from 127.0.0.1 (the guessers' own address)
//      for 20 s: how many fetches are served and the slowest of each (aims:
//      all, under 1 s from either address);
//   5. search tasks per second: a search master (no local workers) sends depth-4
//      best-move searches on midgame positions to the service over the datagram
//      client from N requesting threads (default 8); the service answers each
//      search as one task.
// The whole run is bounded: a watchdog ends the process if it hangs.
#include "ZKWorker/TaskExecutor.h"
#include "ZKWorker/WorkerService.h"
#include "ZKWorker/WorkerSettings.h"
#include "bench/support/HostileHttpClients.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Random15.h"
#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/msgqueue/MsgBlockPool.h"
#include "tests/support/NetEventWait.h"
#include "tests/support/RandomGame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHttpClients = 16;

// A temporary install folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        char path[] = "/tmp/zkworkerbenchXXXXXX";
        if (::mkdtemp(path)) path_ = path;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    bool Ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string Suffix(const char* tag) { return std::string("-bench-") + tag + "-" + std::to_string(::getpid()); }

// Ends the process when the run takes far longer than planned, so that a hung
// service never leaves the benchmark running.
void StartWatchdog(int seconds) {
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::fprintf(stderr, "zkworker_bench: no end after %d s, giving up\n", seconds);
        std::_Exit(2);
    }).detach();
}

// ---- Administration pages ----

class HttpClient {
public:
    ~HttpClient() { Close(); }
    // from: the loopback address (host order) to connect from, 0 for any;
    // timeoutSeconds: how long a send or a receive may wait.
    bool Connect(uint16_t port, uint32_t from = 0, time_t timeoutSeconds = 5) {
        Close();
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return false;
        if (from != 0) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(from);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                Close();
                return false;
            }
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{timeoutSeconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            Close();
            return false;
        }
        buffer_.clear();
        return true;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool Connected() const { return fd_ >= 0; }
    // One request on the open connection; the answer's status, or -1 when the
    // connection failed (it is closed then). body: receives the answer's body;
    // answerBytes: the answer's size, header included.
    int Get(const std::string& request, std::string* body = nullptr, size_t* answerBytes = nullptr) {
        size_t sent = 0;
        while (sent < request.size()) {
            ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return Fail();
            sent += static_cast<size_t>(n);
        }
        size_t end;
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!Receive()) return Fail();
        const std::string head = buffer_.substr(0, end);
        size_t length = 0;
        const size_t p = head.find("Content-Length: ");
        if (p != std::string::npos) length = std::strtoul(head.c_str() + p + 16, nullptr, 10);
        while (buffer_.size() < end + 4 + length)
            if (!Receive()) return Fail();
        if (body) *body = buffer_.substr(end + 4, length);
        if (answerBytes) *answerBytes = end + 4 + length;
        buffer_.erase(0, end + 4 + length);
        return head.size() > 12 ? std::atoi(head.c_str() + 9) : -1;
    }

private:
    bool Receive() {
        char chunk[8192];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }
    int Fail() {
        Close();
        return -1;
    }
    int fd_ = -1;
    std::string buffer_;
};

const std::string kAdminRequest = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Authorization: Basic YWRtaW46cGE1NQ==\r\n\r\n"; // admin:pa55

// A service with its administration pages on 127.0.0.1 (Basic login admin:pa55,
// connections slots; 0 keeps the default), answering a first request; null when
// it could not be set up.
std::unique_ptr<CWorkerService> StartAdminService(const ScratchFolder& dir, int connections) {
    std::error_code ec;
    std::filesystem::copy(ZKWORKER_WEB_DIR, dir.File("Web"), std::filesystem::copy_options::recursive, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy %s: %s\n", ZKWORKER_WEB_DIR, ec.message().c_str());
        return nullptr;
    }
    WorkerSettings settings;
    SetDefaultWorkerSettings(settings);
    settings.record.webAdminEnabled = 1;
    settings.record.webPort = 0;
    settings.record.webUseAuth = 1;
    if (connections > 0) settings.record.webConnections = connections;
    SetSettingsText(settings.record.webLogon, 32, "admin");
    SetSettingsText(settings.record.webPassword, 32, "pa55");
    if (WriteWorkerSettings(dir.File("ZKWorker.conf"), settings) != 1) return nullptr;

    WorkerServiceOptions o;
    o.folder = dir.Path();
    o.channelSuffix = Suffix("admin");
    o.network = false;
    o.webBindAddress = htonl(INADDR_LOOPBACK);
    auto service = std::make_unique<CWorkerService>(o);
    if (service->Startup() != 0 || !service->StartWebAdmin() || service->WebPort() == 0) {
        std::fprintf(stderr, "the administration pages did not start\n");
        service->StopWebAdmin();
        service->Shutdown();
        return nullptr;
    }
    HttpClient probe;
    const int status = probe.Connect(service->WebPort()) ? probe.Get(kAdminRequest) : -1;
    if (status != 200) {
        std::fprintf(stderr, "probe request answered %d\n", status);
        service->StopWebAdmin();
        service->Shutdown();
        return nullptr;
    }
    return service;
}

// Requests per second, or a negative value when the service could not be set up.
double MeasureAdminPages(double seconds, long& errors) {
    ScratchFolder dir;
    if (!dir.Ok()) return -1;
    // Room for every client and for a reconnect while a closed slot is still held.
    auto service = StartAdminService(dir, 2 * kHttpClients);
    if (!service) return -1;
    const uint16_t port = service->WebPort();
    const std::string& request = kAdminRequest;

    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> go{false}, stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < kHttpClients; ++i) {
        clients.emplace_back([&] {
            HttpClient c;
            c.Connect(port);
            while (!go.load()) std::this_thread::yield();
            long mine = 0, bad = 0;
            while (!stop.load()) {
                if (!c.Connected() && !c.Connect(port)) {
                    ++bad;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                if (c.Get(request) == 200)
                    ++mine;
                else
                    ++bad;
            }
            c.Close();
            done += mine;
            failed += bad;
        });
    }
    const auto start = Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : clients) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    service->StopWebAdmin();
    service->Shutdown();
    errors = failed.load();
    return done.load() / elapsed;
}

// A logged-in administrator's fetches of two pages on a fresh connection, once
// a second, while slow clients press on the pages with their default slots.
hostile::FetchTally MeasureAdminUnderSlowClients(int slowCount, double seconds) {
    hostile::FetchTally r;
    ScratchFolder dir;
    if (!dir.Ok()) return r;
    auto service = StartAdminService(dir, 0);
    if (!service) return r;
    const uint16_t port = service->WebPort();
    std::atomic<bool> stop{false};
    std::atomic<long> connections{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < slowCount; ++i) slow.emplace_back([&] { hostile::SlowHeaderClient(port, stop, connections); });
    // Let the slow clients take the slots first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string status = "GET /status.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Authorization: Basic YWRtaW46cGE1NQ==\r\n\r\n";
    r = hostile::FetchEverySecond(seconds, [&] {
        HttpClient admin;
        return admin.Connect(port) && admin.Get(kAdminRequest) == 200 && admin.Get(status) == 200;
    });
    stop = true;
    for (std::thread& t : slow) t.join();
    service->StopWebAdmin();
    service->Shutdown();
    std::fprintf(stderr, "  (%ld slow connections)\n", connections.load());
    return r;
}

// What the stalled readers of the administration pages ask for.
struct StallerKind {
    const char* path;
    const char* what; // the answers, for the printed line
    int pipelined;
    int receiveBuffer; // bytes, 0 for the system's default
};

// A logged-in administrator's fetches of two pages on a fresh connection, once
// a second, while logged-in clients pipeline requests and never read the
// answers. answerBytes: the size of one answer to a stalled reader's request.
hostile::FetchTally MeasureAdminUnderStalledReaders(int readerCount, double seconds, const StallerKind& kind,
                                                    size_t& answerBytes) {
    hostile::FetchTally r;
    ScratchFolder dir;
    if (!dir.Ok()) return r;
    auto service = StartAdminService(dir, 0);
    if (!service) return r;
    const uint16_t port = service->WebPort();
    const std::string status = "GET /status.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Authorization: Basic YWRtaW46cGE1NQ==\r\n\r\n";
    {
        HttpClient probe;
        const std::string request = "GET " + std::string(kind.path) +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Authorization: Basic YWRtaW46cGE1NQ==\r\n\r\n";
        if (probe.Connect(port)) probe.Get(request, nullptr, &answerBytes);
    }
    std::atomic<bool> stop{false};
    std::atomic<long> connections{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < readerCount; ++i)
        readers.emplace_back([&] {
            hostile::StalledReader(port, kind.path, kind.pipelined, stop, connections,
                                   "Authorization: Basic YWRtaW46cGE1NQ==\r\n", kind.receiveBuffer);
        });
    // Let the stalled readers take the slots first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    r = hostile::FetchEverySecond(seconds, [&] {
        HttpClient admin;
        return admin.Connect(port) && admin.Get(kAdminRequest) == 200 && admin.Get(status) == 200;
    });
    stop = true;
    for (std::thread& t : readers) t.join();
    service->StopWebAdmin();
    service->Shutdown();
    std::fprintf(stderr, "  (%ld stalled connections)\n", connections.load());
    return r;
}

// A logged-in administrator's fetches of two pages on a fresh connection, once
// a second from 127.0.0.1 and once a second from 127.0.0.2 at the same time,
// while guessers on 127.0.0.1 send wrong logins in a loop against the default
// slots. The answers to wrong logins are held back (up to 8 s); a right one is
// answered at once, on the guessers' address as on the other.
void MeasureAdminUnderGuessers(int guesserCount, double seconds, hostile::FetchTally& same,
                               hostile::FetchTally& other) {
    ScratchFolder dir;
    if (!dir.Ok()) return;
    auto service = StartAdminService(dir, 0);
    if (!service) return;
    const uint16_t port = service->WebPort();
    constexpr uint32_t kGuessers = 0x7F000001, kElsewhere = 0x7F000002;
    constexpr time_t kLongestWait = 30; // a login may wait 8 s, twice per fetch
    std::atomic<bool> stop{false};
    std::atomic<long> guesses{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < guesserCount; ++i)
        guessers.emplace_back([&, i] {
            const std::string wrong = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                      "Authorization: Basic " +
                                      std::string(i % 2 ? "YWRtaW46Z3Vlc3M=" : "YWRtaW46MTIzNA==") +
                                      "\r\n\r\n"; // admin:guess, admin:1234
            HttpClient c;
            while (!stop.load()) {
                if (!c.Connected() && !c.Connect(port, kGuessers, kLongestWait)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                c.Get(wrong);
                c.Close();
                ++guesses;
            }
        });
    // Let the guessers take the slots and build up their wait first.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string status = "GET /status.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Authorization: Basic YWRtaW46cGE1NQ==\r\n\r\n";
    const auto fetchFrom = [&](uint32_t from) {
        return hostile::FetchEverySecond(seconds, [&, from] {
            HttpClient admin;
            return admin.Connect(port, from, kLongestWait) && admin.Get(kAdminRequest) == 200 &&
                   admin.Get(status) == 200;
        });
    };
    std::thread sameAddress([&] { same = fetchFrom(kGuessers); });
    other = fetchFrom(kElsewhere);
    sameAddress.join();
    stop = true;
    service->StopWebAdmin();
    for (std::thread& t : guessers) t.join();
    service->Shutdown();
    std::fprintf(stderr, "  (%ld wrong logins)\n", guesses.load());
}

// ---- Search tasks ----

using netwait::EventPtr;
using netwait::WaitFor;

struct Position {
    BoardCells cells{};
    int side = COLOR_BLACK;
};

// Positions after `plies` random legal moves from the start, the same on every run.
std::vector<Position> MidgamePositions(int count, int plies) {
    std::vector<Position> out;
    platform::Random15 random(20240611);
    while (static_cast<int>(out.size()) < count) {
        CReversiEngine game;
        game.SetStartPosition();
        const bool ok = testdata::PlayRandomMoves(game, random, plies);
        if (!ok) continue;
        Position p;
        game.GetCells(p.cells);
        p.side = game.GetSideToMove();
        out.push_back(p);
    }
    return out;
}

// Tasks per second; searches and tasks are filled. Negative when the service and
// the master could not be joined.
double MeasureTasks(double seconds, int requesterCount, long& searches, long& tasks, int& workerThreads) {
    ScratchFolder dir;
    if (!dir.Ok()) return -1;

    // The program's side: its datagram client; the master is added once the
    // service has joined.
    CQue queue;
    CNetClient client;
    client.SetTickMs(10);
    client.SetLocalSession(u"Bench", u"profile", u"", NET_KIND_COMPUTER, 0);
    if (client.Start(0, &queue, {}, 1, 3) != 1 || !WaitFor(queue, NCEV_STARTED, 2000)) {
        std::fprintf(stderr, "the datagram client did not start\n");
        client.Stop();
        return -1;
    }

    workerThreads = std::max(1, std::min(32, platform::LogicalProcessorCount()));
    WorkerSettings s;
    SetDefaultWorkerSettings(s);
    s.record.workerPort = 0;
    s.record.conActive = 1;
    s.record.conPassive = 1;
    s.record.conUpdate = 0;
    s.record.webAdminEnabled = 0;
    s.record.workerNum = workerThreads;
    s.record.cache = 64;
    s.record.connectRetry = 0;
    s.record.confirm = 0;
    SetSettingsText(s.record.address, sizeof s.record.address, "127.0.0.1");
    s.record.serverPort = client.GetPort();
    SetSettingsText(s.record.workerName, sizeof s.record.workerName, "BenchWorker");
    if (WriteWorkerSettings(dir.File("ZKWorker.conf"), s) != 1) {
        client.Stop();
        return -1;
    }
    WorkerServiceOptions o;
    o.folder = dir.Path();
    o.channelSuffix = Suffix("search");
    auto service = std::make_unique<CWorkerService>(o);
    if (service->Startup() != 0) {
        std::fprintf(stderr, "the service did not start\n");
        service->Shutdown();
        client.Stop();
        return -1;
    }
    std::thread loop([&] { service->RunMessageLoop(); });
    std::unique_ptr<CSearchMaster> master;
    auto finish = [&] {
        if (master) master->Stop();
        service->RequestStop();
        loop.join();
        service.reset();
        client.Stop();
        while (void* p = queue.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
    };

    EventPtr joined = WaitFor(queue, NCEV_PEER_JOINED, 5000);
    if (!joined) {
        std::fprintf(stderr, "the service did not connect\n");
        finish();
        return -1;
    }
    client.SendConnectAnswer(joined->peer);
    EventPtr infoEvent = WaitFor(queue, WKMSG_WORKER_INFO, 5000);
    if (!infoEvent || infoEvent->value < static_cast<int32_t>(sizeof(WorkerInfo))) {
        std::fprintf(stderr, "the service sent no worker information\n");
        finish();
        return -1;
    }
    WorkerInfo info;
    std::memcpy(&info, infoEvent->data, sizeof info);

    master = std::make_unique<CSearchMaster>();
    master->Start(&client, 0, 0);
    auto* d = static_cast<WorkerDescriptor*>(AllocMsgBlock(sizeof(WorkerDescriptor)));
    std::memset(d, 0, sizeof *d);
    d->peer = infoEvent->peer;
    d->threadCount = info.threadCount;
    d->cacheMegabytes = info.cacheMegabytes;
    d->evalIdentity = info.evalIdentity;
    master->PostMessage(NewMsgEvent(SMREQ_ADD_WORKER, sizeof(WorkerDescriptor), d));

    const std::vector<Position> positions = MidgamePositions(4096, 16);
    EngineSettings depth4;
    ResetEngineSettings(depth4);
    depth4[ES_MIDGAME_DEPTH] = 4;

    // A first search shows the path works before the clock starts.
    {
        CReversiEngine engine;
        engine.SetPosition(positions[0].cells, positions[0].side);
        engine.Configure(0, 0, depth4);
        const SearchResult* r = engine.RequestSearch(SEARCH_BEST_MOVE, 1, nullptr, 0, 1, 0);
        if (!r || r->kind != SEARCH_BEST_MOVE || r->count < 1) {
            std::fprintf(stderr, "the first search gave no move (kind %d)\n", r ? r->kind : -99);
            finish();
            return -1;
        }
    }

    const int32_t before = service->Executor()->GetWorkerStatistics().evaluations;
    std::atomic<long> answered{0}, wrong{0};
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> requesters;
    for (int i = 0; i < requesterCount; ++i) {
        requesters.emplace_back([&, i] {
            CReversiEngine engine;
            int tag = 100 + i * 1000000;
            while (!stop.load()) {
                const Position& p = positions[static_cast<size_t>(next++) % positions.size()];
                engine.SetPosition(p.cells, p.side);
                engine.Configure(0, 0, depth4);
                const SearchResult* r = engine.RequestSearch(SEARCH_BEST_MOVE, ++tag, nullptr, 0, 1, 0);
                if (r && r->kind == SEARCH_BEST_MOVE && r->count >= 1)
                    ++answered;
                else
                    ++wrong;
            }
        });
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : requesters) t.join(); // every search waits for its answer
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const int32_t after = service->Executor()->GetWorkerStatistics().evaluations;
    finish();

    searches = answered.load();
    tasks = after - before;
    if (wrong.load() > 0) std::fprintf(stderr, "%ld searches ended without a move\n", wrong.load());
    return tasks / elapsed;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    int requesters = 8;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--requesters") == 0 && i + 1 < argc) {
            requesters = std::max(1, std::min(64, std::atoi(argv[++i])));
        } else {
            std::fprintf(stderr, "usage: zkworker_bench [--seconds N] [--requesters N]\n");
            return 1;
        }
    }
    if (seconds < 0.5) seconds = 0.5;
    if (seconds > 60) seconds = 60;
    StartWatchdog(static_cast<int>(2 * seconds) + 240);

    int status = 0;
    long errors = 0;
    const double rps = MeasureAdminPages(seconds, errors);
    if (rps < 0) {
        std::printf("admin pages: failed\n");
        status = 1;
    } else {
        std::printf(
            "admin pages: %.0f requests/s (GET /index.html, %d keep-alive clients, Basic auth, %.1f s, %ld errors)\n",
            rps, kHttpClients, seconds, errors);
    }
    std::fflush(stdout);

    const hostile::FetchTally slow = MeasureAdminUnderSlowClients(50, 20);
    if (slow.tried == 0) status = 1;
    std::printf("admin slow clients: %d/%d admin fetches served, slowest %.2f s (50 slow clients)\n", slow.served,
                slow.tried, slow.slowest);
    std::fflush(stdout);

    const StallerKind stallers[] = {
        {"/status.html", "status pages", 20, 4096},
        {"/missing.html", "404 answers", 20, 4096},
        {"/index.html", "index pages", 4, 4096},
        {"/status.html", "status pages", 20, 0},
    };
    for (const StallerKind& kind : stallers) {
        size_t answerBytes = 0;
        const hostile::FetchTally stalled = MeasureAdminUnderStalledReaders(16, 20, kind, answerBytes);
        if (stalled.tried == 0) status = 1;
        const std::string buffer =
            kind.receiveBuffer > 0 ? std::to_string(kind.receiveBuffer / 1024) + " KB" : "default";
        std::printf("admin stalled readers: %d/%d admin fetches served, slowest %.2f s (16 logged-in stalled readers, "
                    "%d pipelined %s of %zu bytes each, %s receive buffer)\n",
                    stalled.served, stalled.tried, stalled.slowest, kind.pipelined, kind.what, answerBytes,
                    buffer.c_str());
        std::fflush(stdout);
    }

    hostile::FetchTally same, other;
    constexpr int kGuesserCount = 60;
    MeasureAdminUnderGuessers(kGuesserCount, 20, same, other);
    if (same.tried == 0 || other.tried == 0) status = 1;
    std::printf("admin guessers: from 127.0.0.2 %d/%d admin fetches served, slowest %.2f s; from 127.0.0.1 (the "
                "guessers' address) %d/%d, slowest %.2f s (%d guessers)\n",
                other.served, other.tried, other.slowest, same.served, same.tried, same.slowest, kGuesserCount);
    std::fflush(stdout);

    long searches = 0, tasks = 0;
    int threads = 0;
    const double tps = MeasureTasks(seconds, requesters, searches, tasks, threads);
    if (tps < 0) {
        std::printf("worker tasks: failed\n");
        status = 1;
    } else {
        std::printf("worker tasks: %.0f tasks/s (depth-4 best-move searches, %d requesters, %d worker threads; "
                    "%ld searches, %ld tasks in %.1f s)\n",
                    tps, requesters, threads, searches, tasks, seconds);
    }
    return status;
}
