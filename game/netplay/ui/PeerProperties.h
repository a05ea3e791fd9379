#pragma once
// What the windows of network play show about one member of the community: the
// connection properties (kind, server, address, port, host name, pictures) and
// the profile dialog with the member's own handle, profile text and pictures.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shared/msgqueue/NetPeerInfo.h"

class NetPlayConnection;
class CPlayer;

namespace ui {
class CWnd;
}

namespace netplayui {

using PropertyRows = std::vector<std::pair<std::u16string, std::u16string>>;
// The host name of an address (network order); false when none is known.
using HostNameLookup = std::function<bool(uint32_t address, std::u16string& host)>;
// The system resolver (blocks until it answers).
bool SystemHostName(uint32_t address, std::u16string& host);

// The display text of a peer kind; empty for kinds that are not players.
std::u16string PeerKindText(uint16_t kind);
std::u16string PeerHandle(const NetPeerInfo& peer);

// The properties of a peer; withKind adds the first row "タイプ" (the game request
// shows it), which kinds other than the three players do not get.
PropertyRows PeerPropertyRows(const NetPeerInfo& peer, bool withKind, const HostNameLookup& lookup);
// The properties of the user's own row: whether pictures are exchanged.
PropertyRows OwnPropertyRows(uint32_t sessionFlags);
// Shows the rows modally under the title (the member's handle).
void ShowProperties(ui::CWnd* parent, const std::u16string& title, const PropertyRows& rows);

// Shows the profile of a peer modally: a copy of its player taken from the
// connection (the receive thread changes the original), or the handle and profile
// text of the peer record when the peer has gone.
void ShowPeerProfile(ui::CWnd* parent, NetPlayConnection* connection, const NetPeerInfo& peer);
// Shows the profile of the user (the player the program presents).
void ShowOwnProfile(ui::CWnd* parent, const CPlayer& player);

} // namespace netplayui
