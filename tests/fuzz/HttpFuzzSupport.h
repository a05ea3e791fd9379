#pragma once
// One fuzz input as one HTTP connection over loopback: the bytes are sent as they
// are, the sending side is shut, and everything the server answers is read until
// it closes. A server that neither answers nor closes within the time-out is a
// finding (the connection would hold its slot).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void ExchangeOverLoopback(uint16_t port, const uint8_t* data, size_t size) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) std::abort();
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Each connection leaves its address pair in TIME_WAIT for a minute on the
    // side that closed first; turning through the source addresses of 127/8
    // keeps tens of thousands of inputs a minute from running out of pairs.
    static uint32_t turn = 0;
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(0x7F000000u | (2 + turn++ % 250));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) std::abort();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        std::perror("connect");
        std::abort();
    }
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break; // the server closed early: what it answered is still read
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buffer[65536];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            std::fprintf(stderr, "the server neither answered nor closed the connection\n");
            std::abort();
        }
        break;
    }
    ::close(fd);
}

} // namespace fuzz
