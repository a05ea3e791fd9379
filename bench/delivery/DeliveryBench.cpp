// delivery_bench [--seconds N] [--hostile | --kept-alive]
// Figures of the board-image delivery against a service in this process on
// 127.0.0.1, for PNG and JPEG pictures of a 640 x 640 board:
//   pushes/s with 1 and with 16 viewers: the board pushes new pictures as fast
//     as it can while the viewers poll ch0.json every 33 ms (as the page does)
//     and fetch each new picture they see;
//   push-to-fetch ms: mean time from the end of a push to the first viewer's
//     request of that picture.
// Then the service under hostile clients (aims: under 1 s, and 300/300):
//   slow clients: the slowest whole fetch (page, state and picture on a fresh
//     connection) of a normal viewer while 50 clients send one header byte every
//     3 s and reconnect as soon as they are dropped;
//   keep-alive: how many of 300 browser-like clients, started together, get the
//     page, the state and the picture within 10 s, each then polling the state
//     every 33 ms on its kept connection;
//   stalled readers: how many of a viewer's fetches (page and picture on a fresh
//     connection, once a second for 20 s) are served, and the slowest, while 16
//     connections send 20 pipelined picture requests each, never read, and
//     reconnect as soon as they are dropped (aims: all, under 1 s);
//   reconnecting idlers: the same viewer's fetches while 300 connections that
//     send nothing fill every slot and the queue of waiting connections, each
//     replaced as soon as the server drops it (aims: all, under 1 s);
//   kept-alive idlers: the same viewer's fetches while 300 connections each
//     send one request for a small file, read the answer and idle, and come
//     back at once, or 100 ms after the server drops them (aims: all, under 1 s);
// with the process's resident memory before and after.
#include "bench/support/HostileHttpClients.h"
#include "game/delivery/BoardImageServer.h"
#include "tests/support/LoopbackHttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A board-like picture: green squares, grid lines and a few discs, changed by
// the push number so that every push encodes a different picture.
std::vector<uint32_t> Board(int side, int n) {
    std::vector<uint32_t> p(static_cast<size_t>(side) * side, 0x80207020u);
    const int cell = side / 8;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint32_t& v = p[static_cast<size_t>(y) * side + x];
            if (x % cell == 0 || y % cell == 0) v = 0x80000000u;
            const int sq = (y / cell) * 8 + x / cell;
            const int cx = x % cell - cell / 2, cy = y % cell - cell / 2;
            if ((sq + n) % 5 == 0 && cx * cx + cy * cy < cell * cell / 6) v = (sq + n) % 2 ? 0x80F0F0F0u : 0x80101010u;
        }
    return p;
}

std::string Field(const std::string& json, const char* name) {
    const std::string key = std::string("\"") + name + "\": \"";
    const size_t p = json.find(key);
    if (p == std::string::npos) return {};
    const size_t start = p + key.size();
    return json.substr(start, json.find('"', start) - start);
}

struct Run {
    double pushesPerSecond = 0;
    double latencyMs = 0;
    long fetches = 0;
};

Run Measure(int mode, int viewers, double seconds) {
    CBoardImageServer service;
    DeliveryOptions o = BuildDeliveryOptions(mode, 0);
    o[DOPT_BIND_ADDRESS] = 0x0100007F;
    service.SetOptions(o);
    if (service.Start(0) != 1) {
        std::fprintf(stderr, "delivery_bench: the service does not start\n");
        std::exit(1);
    }
    const uint16_t port = service.Port();

    std::mutex lock;
    std::vector<Clock::time_point> pushedAt;   // by push number
    std::vector<Clock::time_point> firstFetch; // by push number
    std::atomic<bool> stop{false};
    std::atomic<long> fetches{0};
    // The tick clock of the service numbers the pushes, so a path names its push.
    std::atomic<uint32_t> pushNumber{0};
    service.SetClocks([] { return 0u; }, [&] { return pushNumber.load(); });

    std::vector<std::thread> threads;
    for (int v = 0; v < viewers; ++v)
        threads.emplace_back([&] {
            auto client = std::make_unique<httpclient::Client>(port);
            std::string seen, header, body;
            while (!stop.load()) {
                const Clock::time_point pollStart = Clock::now();
                if (!client->Send("GET /ch0.json HTTP/1.1\r\n\r\n") || !client->ReadAnswer(header, body)) {
                    client = std::make_unique<httpclient::Client>(port);
                    continue;
                }
                const std::string path = Field(body, "imgpath");
                if (!path.empty() && path != seen && Field(body, "imgcx") != "0") {
                    seen = path;
                    const Clock::time_point asked = Clock::now();
                    const unsigned n =
                        static_cast<unsigned>(std::strtoul(path.c_str() + path.find('_') + 1, nullptr, 10));
                    {
                        std::lock_guard g(lock);
                        if (n < firstFetch.size() && firstFetch[n] == Clock::time_point{}) firstFetch[n] = asked;
                    }
                    if (!client->Send("GET /" + path + " HTTP/1.1\r\n\r\n") || !client->ReadAnswer(header, body)) {
                        client = std::make_unique<httpclient::Client>(port);
                        continue;
                    }
                    ++fetches;
                }
                std::this_thread::sleep_until(pollStart + std::chrono::milliseconds(33));
            }
        });

    const int side = 640;
    std::vector<std::vector<uint32_t>> pictures;
    for (int i = 0; i < 8; ++i) pictures.push_back(Board(side, i));
    const Clock::time_point start = Clock::now();
    long pushes = 0;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        {
            std::lock_guard g(lock);
            pushedAt.emplace_back();
            firstFetch.emplace_back();
        }
        pushNumber = static_cast<uint32_t>(pushes);
        service.UpdateImage(pictures[pushes % 8].data(), side, side);
        {
            std::lock_guard g(lock);
            pushedAt[pushes] = Clock::now();
        }
        ++pushes;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Let the viewers see the last pictures before they stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    for (std::thread& t : threads) t.join();
    service.Stop();

    Run r;
    r.pushesPerSecond = pushes / elapsed;
    r.fetches = fetches.load();
    double total = 0;
    long counted = 0;
    for (size_t i = 0; i < pushedAt.size(); ++i)
        if (firstFetch[i] != Clock::time_point{} && firstFetch[i] >= pushedAt[i]) {
            total += std::chrono::duration<double, std::milli>(firstFetch[i] - pushedAt[i]).count();
            ++counted;
        }
    r.latencyMs = counted ? total / counted : 0;
    return r;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// A started service on 127.0.0.1 with a pushed picture; the port, 0 on failure.
// noisyRows: rows at the top filled with noise, which makes the picture larger
// (72 rows: about 140 KB, the size of a detailed board).
uint16_t StartHostileTarget(CBoardImageServer& service, int noisyRows = 0) {
    DeliveryOptions o = BuildDeliveryOptions(2, 0);
    o[DOPT_BIND_ADDRESS] = 0x0100007F;
    service.SetOptions(o);
    if (service.Start(0) != 1) return 0;
    std::vector<uint32_t> picture = Board(640, 0);
    uint32_t noise = 12345;
    for (size_t i = 0; i < static_cast<size_t>(noisyRows) * 640 && i < picture.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        picture[i] = 0x80000000u | (noise >> 8);
    }
    service.UpdateImage(picture.data(), 640, 640);
    return service.Port();
}

// The viewer page's first steps on one connection: page, state, picture.
bool FetchLikeAViewer(httpclient::Client& c) {
    std::string header, body;
    if (!c.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") || !c.ReadAnswer(header, body) ||
        httpclient::StatusOf(header) != 200)
        return false;
    if (!c.Send("GET /ch0.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") || !c.ReadAnswer(header, body) ||
        httpclient::StatusOf(header) != 200)
        return false;
    const std::string path = Field(body, "imgpath");
    return c.Send("GET /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") && c.ReadAnswer(header, body) &&
           httpclient::StatusOf(header) == 200;
}

// A viewer's fetch of the page and the picture on a fresh connection.
bool FetchPageAndPicture(uint16_t port) {
    httpclient::Client viewer(port, 10000);
    std::string header, body;
    return viewer.Connected() && viewer.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") &&
           viewer.ReadAnswer(header, body) && httpclient::StatusOf(header) == 200 &&
           viewer.Send("GET /virtualimg0.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") && viewer.ReadAnswer(header, body) &&
           httpclient::StatusOf(header) == 200;
}

// Slowest normal fetch in seconds while slow clients press on the service;
// negative when a fetch failed.
double SlowClients(int slowCount, double seconds) {
    CBoardImageServer service;
    const uint16_t port = StartHostileTarget(service);
    if (port == 0) return -1;
    std::atomic<bool> stop{false};
    std::atomic<long> reconnects{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < slowCount; ++i) slow.emplace_back([&] { hostile::SlowHeaderClient(port, stop, reconnects); });
    // Let the slow clients take the slots first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double slowest = 0;
    int fetches = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const Clock::time_point start = Clock::now();
        httpclient::Client viewer(port, 30000);
        const bool ok = viewer.Connected() && FetchLikeAViewer(viewer);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (!ok) {
            slowest = -1;
            break;
        }
        slowest = std::max(slowest, took);
        ++fetches;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    stop = true;
    for (std::thread& t : slow) t.join();
    service.Stop();
    std::fprintf(stderr, "  (%d normal fetches, %ld slow connections)\n", fetches, reconnects.load());
    return slowest;
}

// Connections that pipeline requests for the picture and never read, while a
// viewer fetches the page and the picture on a fresh connection once a second.
hostile::FetchTally StalledReaders(int readerCount, double seconds) {
    hostile::FetchTally r;
    CBoardImageServer service;
    const uint16_t port = StartHostileTarget(service, 72);
    if (port == 0) return r;
    std::atomic<bool> stop{false};
    std::atomic<long> connections{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < readerCount; ++i)
        readers.emplace_back([&] { hostile::StalledReader(port, "/virtualimg0.png", 20, stop, connections); });
    // Let the readers take the slots and stop reading first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    r = hostile::FetchEverySecond(seconds, [port] { return FetchPageAndPicture(port); });
    stop = true;
    for (std::thread& t : readers) t.join();
    const size_t picture = service.Slot(0).length;
    service.Stop();
    std::fprintf(stderr, "  (%zu-byte picture, %ld stalled connections)\n", picture, connections.load());
    return r;
}

// A viewer's fetches, as for the stalled readers, while idle clients run by
// pressOn(port, stop, connections) on a thread of their own press on every slot
// and the waiting queue; what names the clients in the connection count.
hostile::FetchTally
UnderIdleClients(double seconds, const char* what,
                 const std::function<void(uint16_t, const std::atomic<bool>&, std::atomic<long>&)>& pressOn) {
    hostile::FetchTally r;
    CBoardImageServer service;
    const uint16_t port = StartHostileTarget(service, 72);
    if (port == 0) return r;
    std::atomic<bool> stop{false};
    std::atomic<long> connections{0};
    std::thread idlers([&] { pressOn(port, stop, connections); });
    // Let the idle clients take the slots and the queue first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    r = hostile::FetchEverySecond(seconds, [port] { return FetchPageAndPicture(port); });
    stop = true;
    idlers.join();
    service.Stop();
    std::fprintf(stderr, "  (%ld %s connections)\n", connections.load(), what);
    return r;
}

// Idle clients that send nothing and reconnect at once when dropped.
hostile::FetchTally ReconnectingIdlers(int idleCount, double seconds) {
    return UnderIdleClients(seconds, "idle", [idleCount](uint16_t port, const auto& stop, auto& connections) {
        hostile::IdleReconnectingClients(port, idleCount, stop, connections);
    });
}

// Idle clients that hold kept-alive connections: each sends one request for
// the style sheet, reads the answer and idles, and comes back at once or
// reconnectDelayMs after it is dropped.
hostile::FetchTally KeepAliveIdlers(int idleCount, int reconnectDelayMs, double seconds) {
    return UnderIdleClients(
        seconds, "kept-alive idle", [idleCount, reconnectDelayMs](uint16_t port, const auto& stop, auto& connections) {
            hostile::IdleKeepAliveClients(port, idleCount, "/virtualpage.css", reconnectDelayMs, stop, connections);
        });
}

// How many of the clients had page, state and picture within limitSeconds.
int KeepAliveClients(int clients, double limitSeconds) {
    CBoardImageServer service;
    const uint16_t port = StartHostileTarget(service);
    if (port == 0) return 0;
    std::atomic<int> served{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const Clock::time_point start = Clock::now();
    const auto limit = std::chrono::duration<double>(limitSeconds);
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            bool done = false;
            std::unique_ptr<httpclient::Client> c;
            while (!stop.load()) {
                if (!c) c = std::make_unique<httpclient::Client>(port, 10000);
                if (!done) {
                    // A browser retries a page whose connection was closed.
                    if (c->Connected() && FetchLikeAViewer(*c) && Clock::now() - start <= limit) {
                        done = true;
                        ++served;
                    } else {
                        c.reset();
                        if (Clock::now() - start > limit) break;
                    }
                    continue;
                }
                // The page polls the state on its kept connection.
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
                std::string header, body;
                if (!c->Send("GET /ch0.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") || !c->ReadAnswer(header, body))
                    c.reset();
            }
        });
    while (served.load() < clients && Clock::now() - start < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    for (std::thread& t : threads) t.join();
    service.Stop();
    return served.load();
}

void PrintKeptAliveIdlers() {
    for (int delay : {0, 100}) {
        const hostile::FetchTally kept = KeepAliveIdlers(300, delay, 20);
        std::printf("kept-alive idlers, back after %d ms: %d/%d viewer fetches served, slowest %.2f s "
                    "(300 idle clients)\n",
                    delay, kept.served, kept.tried, kept.slowest);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    bool hostileOnly = false;
    bool keptAliveOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::max(0.5, std::atof(argv[++i]));
        if (std::strcmp(argv[i], "--hostile") == 0) hostileOnly = true;
        if (std::strcmp(argv[i], "--kept-alive") == 0) keptAliveOnly = true;
    }
    if (keptAliveOnly) {
        PrintKeptAliveIdlers();
        return 0;
    }
    for (int mode : {2, 1}) {
        if (hostileOnly) break;
        const char* format = mode == 2 ? "PNG" : "JPEG";
        for (int viewers : {1, 16}) {
            const Run r = Measure(mode, viewers, seconds);
            std::printf("delivery %s 640px, %2d viewers: %.1f pushes/s, %ld pictures fetched, push-to-fetch %.1f ms\n",
                        format, viewers, r.pushesPerSecond, r.fetches, r.latencyMs);
        }
    }
    const long before = ResidentKb();
    const double slowest = SlowClients(50, std::max(10.0, seconds));
    if (slowest < 0)
        std::printf("slow clients: a normal fetch failed (50 slow clients)\n");
    else
        std::printf("slow clients: slowest normal fetch %.2f s (50 slow clients)\n", slowest);
    std::printf("keep-alive: %d/300 served within 10 s\n", KeepAliveClients(300, 10));
    const hostile::FetchTally stalled = StalledReaders(16, 20);
    std::printf("stalled readers: %d/%d viewer fetches served, slowest %.2f s (16 stalled readers)\n", stalled.served,
                stalled.tried, stalled.slowest);
    const hostile::FetchTally idlers = ReconnectingIdlers(300, 20);
    std::printf("reconnecting idlers: %d/%d viewer fetches served, slowest %.2f s (300 idle clients)\n", idlers.served,
                idlers.tried, idlers.slowest);
    PrintKeptAliveIdlers();
    std::printf("memory: %ld KiB before, %ld KiB after\n", before, ResidentKb());
    return 0;
}
