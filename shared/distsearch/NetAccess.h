#pragma once
// Access rules of the datagram client's admission check, and the dotted-address
// readers they use. Addresses are network order (first part in the lowest byte).
#include "shared/distsearch/NetPacket.h"

#include <cstdint>

enum : int32_t {
    ACCESS_IP_ADDRESS = 1, // "192.168.1.1"
    ACCESS_NETWORK = 2,    // "192.168.1.0/255.255.255.0"
    ACCESS_COMMUNITY = 3,  // community name, compared byte for byte in ANSI
    ACCESS_HANDLE = 4,     // handle, compared byte for byte in ANSI
    ACCESS_ALL = 5,
};

struct AccessRule {
    int32_t type = 0;
    char16_t parameter[64] = {};
};

// 1 when text is four dot-separated decimal parts 0..255 (each read like "%d":
// leading blanks and trailing non-digits tolerated, at most three characters).
int ParseIpv4(const char* text, uint32_t* address);
// 1 when text is "address/mask" with both sides dotted addresses.
int ParseNetworkMask(const char* text, uint32_t* address, uint32_t* mask);

// True when the rule matches a requester at address with the given record.
// Rules with unknown types or unreadable parameters never match.
bool AccessRuleMatches(const AccessRule& rule, const NetConnectInfo& info, uint32_t address);

// Compares an ANSI text with a fixed-size record field whose terminator may be
// missing, in time that does not depend on where they differ.
bool NetTextEqualConstantTime(const char* text, const char* field, size_t fieldSize);
