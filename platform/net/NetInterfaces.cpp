/*
 * Asks the system's interface list and resolver for IPv4 data and hands addresses on in network
 * order, as they stand in sin_addr. GetLocalIPv4Addresses is GetLocalIPv4Networks with masks and
 * flags dropped. The lists that getifaddrs and getaddrinfo allocate are freed before returning, so
 * results are copied out first.
 */
#include "platform/net/NetInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace platform {

int GetLocalIPv4Networks(LocalIPv4Network* out, int capacity) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    int count = 0;
    for (ifaddrs* it = list; it && count < capacity; it = it->ifa_next) {
        // ifa_addr is null for an interface without an address.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!(it->ifa_flags & IFF_UP)) continue;
        LocalIPv4Network& n = out[count++];
        n.address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
        // Without a mask the entry counts as a single host: all ones matches only the address
        // itself.
        n.mask = it->ifa_netmask ? reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr : 0xFFFFFFFFu;
        n.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
    }
    ::freeifaddrs(list);
    return count;
}

int GetLocalIPv4Addresses(uint32_t* out, int capacity) {
    LocalIPv4Network networks[64];
    // The local array bounds the result: a capacity of 100 still yields at most 64 addresses.
    const int count = GetLocalIPv4Networks(networks, capacity < 64 ? capacity : 64);
    for (int i = 0; i < count; ++i) out[i] = networks[i].address;
    return count;
}

bool ResolveIPv4(const char* host, uint32_t& address) {
    if (!host || !*host) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return false;
    bool found = false;
    for (addrinfo* it = result; it; it = it->ai_next) {
        if (it->ai_family == AF_INET && it->ai_addr) {
            address = reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr;
            found = true;
            break;
        }
    }
    ::freeaddrinfo(result);
    return found;
}

bool ReverseLookupIPv4(uint32_t address, std::string& host) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = address;
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD makes a missing name an error; otherwise the dotted address would come back as
    // the name.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&in), sizeof in, name, sizeof name, nullptr, 0, NI_NAMEREQD) !=
        0)
        return false;
    host = name;
    return true;
}

} // namespace platform
