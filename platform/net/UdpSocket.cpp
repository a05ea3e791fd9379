/*
 * Wraps one IPv4 UDP descriptor; fd_ is -1 while no socket is open, and the methods that need one
 * then fail without a system call. Open comes first, then the options and Bind, then SendTo and
 * ReceiveFrom. Sending asks the datagram hook for the number of copies, and receiving waits in
 * poll before it reads.
 */
#include "platform/net/UdpSocket.h"

#include "platform/net/DatagramHook.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool UdpSocket::Open() {
    // Reopening drops the old descriptor first, and its options and binding with it.
    Close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return fd_ >= 0;
}

void UdpSocket::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Keeps a second Close, or the destructor, from closing a descriptor number that has since
        // been reused.
        fd_ = -1;
    }
}

bool UdpSocket::SetReceiveBufferSize(int bytes) {
    return fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool UdpSocket::SetSendBufferSize(int bytes) {
    return fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

bool UdpSocket::SetBroadcast(bool on) {
    int value = on ? 1 : 0;
    return fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

bool UdpSocket::Bind(uint32_t address, uint16_t port) {
    if (fd_ < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

uint16_t UdpSocket::LocalPort() const {
    if (fd_ < 0) return 0;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

int UdpSocket::SendTo(uint32_t address, uint16_t port, const void* data, size_t length) {
    if (fd_ < 0) return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    int copies = ConsultDatagramSendHook(address, port, static_cast<const uint8_t*>(data), length);
    // A dropped datagram reports its full length, so the caller cannot tell it from a sent one.
    if (copies <= 0) return static_cast<int>(length);
    int result = -1;
    for (int i = 0; i < copies; ++i) {
        ssize_t sent;
        do {
            sent = ::sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        } while (sent < 0 && errno == EINTR);
        // Only the first copy decides the result; with three copies, the outcome of the second and
        // third does not change it.
        if (i == 0) result = sent < 0 ? -1 : static_cast<int>(sent);
    }
    return result;
}

int UdpSocket::ReceiveFrom(void* buffer, size_t capacity, uint32_t& address, uint16_t& port, uint32_t timeoutMs) {
    if (fd_ < 0) return -1;
    pollfd pfd{fd_, POLLIN, 0};
    // 0xFFFFFFFF waits without end, since poll takes a negative timeout that way; other values are
    // clamped to the int range, so 3000000000 becomes 2147483647.
    int timeout = timeoutMs == 0xFFFFFFFFu ? -1 : static_cast<int>(timeoutMs > 0x7FFFFFFF ? 0x7FFFFFFF : timeoutMs);
    int ready;
    do {
        ready = ::poll(&pfd, 1, timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return kTimedOut;
    if (ready < 0) return -1;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // MSG_TRUNC makes the kernel report the datagram's real length, so that an
    // oversized datagram is recognised instead of being read as a shorter one.
    ssize_t got = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
    // MSG_DONTWAIT returns at once if the datagram that poll announced is gone, which counts as
    // nothing received. address and port are set only on success.
    if (got < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kTimedOut : -1;
    address = sa.sin_addr.s_addr;
    port = ntohs(sa.sin_port);
    return static_cast<int>(got);
}

} // namespace platform
