#pragma once
// A UDP/IPv4 socket owned by one object. Addresses are 32-bit values in network
// byte order (as in a socket address); ports are host order.
#include <cstddef>
#include <cstdint>

namespace platform {

class UdpSocket {
public:
    // ReceiveFrom's result when nothing arrived in time.
    static constexpr int kTimedOut = -2;

    UdpSocket() = default;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket() { Close(); }

    bool Open();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    bool SetReceiveBufferSize(int bytes);
    bool SetSendBufferSize(int bytes);
    bool SetBroadcast(bool on);
    // Binds to address (0 = any interface) and port (0 = any free port).
    bool Bind(uint32_t address, uint16_t port);
    // The bound port, 0 when the socket is not bound.
    uint16_t LocalPort() const;

    // Sends one datagram; returns the number of bytes sent or -1. A test hook
    // installed with SetDatagramSendHook may drop or repeat the datagram.
    int SendTo(uint32_t address, uint16_t port, const void* data, size_t length);

    // Waits at most timeoutMs for one datagram and copies up to capacity bytes.
    // Returns the datagram's real length (larger than capacity when it was cut),
    // kTimedOut, or -1 on an error.
    int ReceiveFrom(void* buffer, size_t capacity, uint32_t& address, uint16_t& port, uint32_t timeoutMs);

private:
    int fd_ = -1;
};

} // namespace platform
