#pragma once
// Local interface addresses and host-name resolution (IPv4 only, network order).
#include <cstdint>
#include <string>

namespace platform {

// Copies the IPv4 addresses of the local interfaces that are up (loopback
// included) into out, at most capacity of them; returns how many were copied.
int GetLocalIPv4Addresses(uint32_t* out, int capacity);

// An IPv4 interface that is up: its address and net mask (network order).
struct LocalIPv4Network {
    uint32_t address = 0;
    uint32_t mask = 0;
    bool loopback = false;
};
// Copies the up IPv4 interfaces (loopback included) into out, at most capacity
// of them; returns how many were copied.
int GetLocalIPv4Networks(LocalIPv4Network* out, int capacity);

// Resolves a host name or dotted address to its first IPv4 address.
bool ResolveIPv4(const char* host, uint32_t& address);

// The host name of an IPv4 address (network order) by reverse look-up; false
// when the resolver knows no name. Blocks until the resolver answers.
bool ReverseLookupIPv4(uint32_t address, std::string& host);

} // namespace platform
