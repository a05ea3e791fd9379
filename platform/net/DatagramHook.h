#pragma once
// Test-only fault injection for the datagram layer: a hook that sees every datagram
// a UdpSocket sends and decides how many copies go out, so that loss and
// duplication can be reproduced deterministically. Not for production use.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

// Returns the number of copies to send: 0 drops the datagram (it counts as sent,
// as a loss in the network would), 1 passes it, 2 or more repeat it.
using DatagramSendHook = std::function<int(uint32_t address, uint16_t port, const uint8_t* data, size_t length)>;

// Installs the process-wide hook; an empty function removes it. The hook runs on
// whichever thread sends, so what it captures must be thread-safe.
void SetDatagramSendHook(DatagramSendHook hook);

// Internal to UdpSocket: copies to send for this datagram (1 without a hook).
int ConsultDatagramSendHook(uint32_t address, uint16_t port, const uint8_t* data, size_t length);

} // namespace platform
