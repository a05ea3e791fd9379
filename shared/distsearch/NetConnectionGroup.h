#pragma once
// The part of a network-play connection group the datagram client reads: the
// community and the destinations to send connect requests to.
#include <cstdint>
#include <string>
#include <vector>

struct ConnectionDestination {
    std::u16string host; // dotted IPv4, 255.255.255.255 for a broadcast, or a host name
    uint16_t port = 0;
    std::u16string password;
};

struct ConnectionGroup {
    std::u16string community;
    std::vector<ConnectionDestination> destinations;
};
