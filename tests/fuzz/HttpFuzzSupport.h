#pragma once
// One fuzz input as one HTTP connection: the server core serves it on the
// calling thread, from one end of a socket pair, exactly as a connection thread
// serves an accepted socket; a helper thread writes the input into the other end,
// shuts its sending side and reads every answer until the server closes. All of
// the server's work thus happens inside the input's run, which keeps coverage and
// leak checks tied to the input that caused them.
#include "shared/http/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

struct HttpServerStreamFeed {
    static void Serve(CHttpServer& server, int fd) {
        CHttpServer::Slot slot;
        slot.index = 0;
        slot.fd = fd;
        slot.peerAddress = htonl(INADDR_LOOPBACK);
        slot.peerPort = htons(40000);
        server.ServeConnection(&slot); // closes fd
    }
};

namespace fuzz {

inline void ServeOneConnection(CHttpServer& server, const uint8_t* data, size_t size) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
    std::thread client([fd = ends[0], data, size] {
        size_t sent = 0;
        while (sent < size) {
            ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break; // the server closed early: what it answered is still read
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char buffer[16384];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {}
    });
    HttpServerStreamFeed::Serve(server, ends[1]);
    client.join();
    ::close(ends[0]);
}

} // namespace fuzz
