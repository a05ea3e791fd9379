// delivery_bench [--seconds N]
// Figures of the board-image delivery against a service in this process on
// 127.0.0.1, for PNG and JPEG pictures of a 640 x 640 board:
//   pushes/s with 1 and with 16 viewers: the board pushes new pictures as fast
//     as it can while the viewers poll ch0.json every 33 ms (as the page does)
//     and fetch each new picture they see;
//   push-to-fetch ms: mean time from the end of a push to the first viewer's
//     request of that picture.
#include "game/delivery/BoardImageServer.h"
#include "tests/support/LoopbackHttpClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

} // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(0.5, std::atof(argv[++i]));
    for (int mode : {2, 1}) {
        const char* format = mode == 2 ? "PNG" : "JPEG";
        for (int viewers : {1, 16}) {
            const Run r = Measure(mode, viewers, seconds);
            std::printf("delivery %s 640px, %2d viewers: %.1f pushes/s, %ld pictures fetched, push-to-fetch %.1f ms\n",
                        format, viewers, r.pushesPerSecond, r.fetches, r.latencyMs);
        }
    }
    return 0;
}
