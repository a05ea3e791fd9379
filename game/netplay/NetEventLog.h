#pragma once
// The connection event log's codes: 32-bit ids whose top two bits give the kind
// (1 information, 2 warning, 3 error), each shown with its text and a peer name in
// place of "%1".
#include "shared/distsearch/NetPacket.h"

#include <cstdint>
#include <string>

enum class NetEventKind { Information = 1, Warning = 2, Error = 3 };

constexpr NetEventKind NetEventKindOf(uint32_t code) { return static_cast<NetEventKind>(code >> 30); }

// The log text of a code with the text in place of "%1"; empty for an unknown code.
std::u16string NetEventText(uint32_t code, std::u16string_view text);

// The code for a transport event (NCEV_*); for NCEV_CONNECTED and NCEV_DISCONNECT
// the peer's kind (3 server, 2 worker, others) chooses it. 0 when the event is not
// logged.
uint32_t NetEventCode(int32_t event, uint16_t peerKind);

// "handle@a.b.c.d", the address's first byte first.
std::u16string FormatPeerName(const char16_t* handle, uint32_t address);
// "a.b.c.d" of a sender address.
std::u16string FormatAddress(uint32_t address);
