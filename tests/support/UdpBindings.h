#pragma once
// The local addresses (network order) that this machine's IPv4 datagram sockets on
// a port are bound to, as the kernel lists them: what a socket really listens on,
// whatever the code that opened it believes.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

inline std::vector<uint32_t> UdpBindingsOnPort(uint16_t port) {
    std::vector<uint32_t> found;
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        unsigned slot = 0, address = 0, localPort = 0;
        // "  12: 0100007F:D431 00000000:0000 ...": the address is printed as the
        // word it is stored as, so it reads back in network order.
        if (std::sscanf(line.c_str(), " %u: %8X:%4X", &slot, &address, &localPort) == 3 && localPort == port)
            found.push_back(address);
    }
    return found;
}
