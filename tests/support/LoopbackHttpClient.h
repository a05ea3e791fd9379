#pragma once
// A blocking HTTP client on 127.0.0.1 for tests of the embedded server: raw
// requests out, answers (header block and Content-Length body) in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace httpclient {

// A blocking loopback client with a receive time-out.
class Client {
public:
    // from: a loopback address (host order) to connect from, 0 for any.
    // receiveBuffer: the socket's receive buffer in bytes, 0 for the default.
    explicit Client(uint16_t port, uint32_t timeoutMs = 3000, uint32_t from = 0, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{static_cast<time_t>(timeoutMs / 1000), static_cast<suseconds_t>((timeoutMs % 1000) * 1000)};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (from != 0) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(from);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Connected() const { return connected_; }
    bool Send(const std::string& text) {
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    void ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }

    // One answer: header block and, unless head, Content-Length bytes of body.
    // False when the connection closed or timed out first.
    bool ReadAnswer(std::string& header, std::string& body, bool head = false) {
        header.clear();
        body.clear();
        while (header.find("\r\n\r\n") == std::string::npos) {
            char ch;
            if (!ReadByte(ch)) return false;
            header.push_back(ch);
        }
        size_t length = 0;
        size_t p = header.find("Content-Length: ");
        if (p != std::string::npos) length = std::stoul(header.substr(p + 16));
        if (head) return true;
        while (body.size() < length) {
            char ch;
            if (!ReadByte(ch)) return false;
            body.push_back(ch);
        }
        return true;
    }
    // Appends the next count bytes of the stream to out; false when the
    // connection closed or timed out first.
    bool ReadBytes(std::string& out, size_t count) {
        for (; count > 0; --count) {
            char ch;
            if (!ReadByte(ch)) return false;
            out.push_back(ch);
        }
        return true;
    }
    // True when the peer closed the connection (rather than time-out or data).
    bool SeesClose() {
        char ch;
        ssize_t n = ::recv(fd_, &ch, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

    // Reads and drops whatever arrives until the peer closes or resets the
    // connection (true) or a read times out (false).
    bool ReadsToClose() {
        char chunk[65536];
        for (;;) {
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
            if (n < 0) return false;
        }
    }

private:
    bool ReadByte(char& ch) {
        if (pos_ >= len_) {
            ssize_t n = ::recv(fd_, buf_, sizeof buf_, 0);
            if (n <= 0) return false;
            pos_ = 0;
            len_ = static_cast<size_t>(n);
        }
        ch = buf_[pos_++];
        return true;
    }
    int fd_ = -1;
    bool connected_ = false;
    char buf_[4096];
    size_t pos_ = 0, len_ = 0;
};

inline int StatusOf(const std::string& header) { return header.size() > 12 ? std::atoi(header.c_str() + 9) : 0; }
inline bool HasLine(const std::string& header, const std::string& line) {
    return header.find("\r\n" + line + "\r\n") != std::string::npos;
}

// Moves a test clock on by 100 ms at a time on a thread of its own while it lives.
class ClockMover {
public:
    explicit ClockMover(std::atomic<uint64_t>& now)
        : thread_([this, &now] {
              while (!stop_.load()) {
                  now += 100;
                  std::this_thread::yield();
              }
          }) {}
    ~ClockMover() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace httpclient
