#pragma once
// The four network panes of the status bar: the connection (while the network
// client runs), connected workers, servers and players, each an icon of its own.
#include <array>
#include <span>

#include "shared/msgqueue/NetPeerInfo.h"

class QIcon;

namespace kestrivandole {

enum NetStatusPane : int { NETPANE_CONNECTION = 0, NETPANE_WORKERS, NETPANE_SERVERS, NETPANE_PLAYERS, NETPANE_COUNT };

// Which panes show their icon: none while the client is stopped; the connection
// while it runs; workers, servers and players while a peer of that kind is on
// the client's peer list (players: network humans and computers, and server
// computers).
std::array<bool, NETPANE_COUNT> NetStatusShown(bool running, std::span<const NetPeerInfo> peers);

// The pane's 16 x 16 icon (drawn on each call: the panes are refreshed seldom).
QIcon NetStatusIcon(int pane);

} // namespace kestrivandole
