#pragma once
// Clients that press on an HTTP server on 127.0.0.1 the way an attacker on the
// same machine would, for the benchmarks. Each runs on the caller's thread until
// stop is set and reconnects as soon as the server drops it; connections counts
// the connections it made.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace hostile {

// A connected socket, or -1. receiveBuffer: bytes, 0 for the default.
inline int ConnectLoopback(uint16_t port, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return fd;
    ::close(fd);
    return -1;
}

// Sends a request one header byte every 3 s and never finishes it.
inline void SlowHeaderClient(uint16_t port, const std::atomic<bool>& stop, std::atomic<long>& connections) {
    using Clock = std::chrono::steady_clock;
    static const char kRequest[] =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    int fd = -1;
    size_t sent = 0;
    while (!stop.load()) {
        if (fd < 0) {
            fd = ConnectLoopback(port);
            sent = 0;
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            ++connections;
        }
        // A close is seen at once and answered with a new connection.
        const Clock::time_point next = Clock::now() + std::chrono::seconds(3);
        bool dropped = false;
        while (!stop.load() && !dropped && Clock::now() < next) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char b[256];
                dropped = ::recv(fd, b, sizeof b, MSG_DONTWAIT) <= 0;
            }
        }
        if (!dropped && !stop.load())
            dropped = ::send(fd, kRequest + sent % (sizeof kRequest - 1), 1, MSG_NOSIGNAL) != 1;
        ++sent;
        if (dropped) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) ::close(fd);
}

// Sends `pipelined` requests for `path` at once on a connection with a 4 KB
// receive buffer (receiveBuffer: bytes, 0 for the system's default) and never
// reads an answer. headers: further header lines of each request (each ending
// in CR LF), a login say.
inline void StalledReader(uint16_t port, const std::string& path, int pipelined, const std::atomic<bool>& stop,
                          std::atomic<long>& connections, const std::string& headers = std::string(),
                          int receiveBuffer = 4096) {
    std::string requests;
    for (int i = 0; i < pipelined; ++i)
        requests += "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
    while (!stop.load()) {
        const int fd = ConnectLoopback(port, receiveBuffer);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        ++connections;
        if (::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(requests.size())) {
            // Dropped: a reset, or the server's end after answers that all fit.
            for (;;) {
                pollfd p{fd, POLLRDHUP, 0};
                if (stop.load() || (::poll(&p, 1, 100) > 0 && (p.revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0))
                    break;
            }
        }
        ::close(fd);
    }
}

// Keeps count connections open that never send anything, on this one thread, and
// replaces each as soon as the server drops it.
inline void IdleReconnectingClients(uint16_t port, int count, const std::atomic<bool>& stop,
                                    std::atomic<long>& connections) {
    std::vector<pollfd> fds(static_cast<size_t>(count), pollfd{-1, POLLRDHUP, 0});
    while (!stop.load()) {
        for (pollfd& p : fds) {
            if (p.fd >= 0) continue;
            p.fd = ConnectLoopback(port);
            if (p.fd >= 0) ++connections;
        }
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (pollfd& p : fds) {
            if (p.fd < 0 || (p.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLIN)) == 0) continue;
            ::close(p.fd);
            p.fd = -1;
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
}

// Keeps count connections open, on this one thread, each of which sends one
// keep-alive request for path, reads what comes back and then idles; a dropped
// one is replaced at once (reconnectDelayMs 0) or that many milliseconds later.
// Connections are made without blocking, as that many separate clients would.
inline void IdleKeepAliveClients(uint16_t port, int count, const std::string& path, int reconnectDelayMs,
                                 const std::atomic<bool>& stop, std::atomic<long>& connections) {
    using Clock = std::chrono::steady_clock;
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    std::vector<pollfd> fds(static_cast<size_t>(count), pollfd{-1, 0, 0});
    std::vector<Clock::time_point> due(fds.size(), Clock::now());
    const auto drop = [&](size_t i) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        due[i] = Clock::now() + std::chrono::milliseconds(reconnectDelayMs);
    };
    while (!stop.load()) {
        const Clock::time_point now = Clock::now();
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd >= 0 || now < due[i]) continue;
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0) {
                due[i] = now + std::chrono::milliseconds(10);
                continue;
            }
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(port);
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ++connections;
            fds[i].fd = fd;
            fds[i].events = POLLOUT; // connected: the request goes out
            if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) drop(i);
        }
        // A closed pollfd is skipped by poll, so the table is polled whole.
        if (::poll(fds.data(), fds.size(), 10) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            pollfd& p = fds[i];
            if (p.fd < 0 || p.revents == 0) continue;
            if (p.events == POLLOUT) {
                int error = 0;
                socklen_t length = sizeof error;
                if ((p.revents & (POLLERR | POLLHUP)) != 0 ||
                    ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0 ||
                    ::send(p.fd, request.data(), request.size(), MSG_NOSIGNAL) !=
                        static_cast<ssize_t>(request.size())) {
                    drop(i);
                    continue;
                }
                p.events = POLLIN | POLLRDHUP;
                continue;
            }
            char drain[16384];
            const ssize_t n = ::recv(p.fd, drain, sizeof drain, MSG_DONTWAIT);
            if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
            drop(i);
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
}

// How a client that fetched once a second fared.
struct FetchTally {
    int served = 0;
    int tried = 0;
    double slowest = 0; // seconds, of the served fetches
};

// Runs fetch (true: served) at the start of every second for `seconds`.
inline FetchTally FetchEverySecond(double seconds, const std::function<bool()>& fetch) {
    using Clock = std::chrono::steady_clock;
    FetchTally r;
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (Clock::time_point next = Clock::now(); next < end; next += std::chrono::seconds(1)) {
        std::this_thread::sleep_until(next);
        const Clock::time_point start = Clock::now();
        const bool ok = fetch();
        ++r.tried;
        if (!ok) continue;
        ++r.served;
        r.slowest = std::max(r.slowest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return r;
}

} // namespace hostile
