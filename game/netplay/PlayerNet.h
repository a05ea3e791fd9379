#pragma once
// CPlayerNet: a network peer as a player. It is the transport's record of the peer
// (address, session, send queue, reassembly of long messages) and shows the peer's
// name, profile and pictures like any other player. The network client makes one
// for each admitted peer through its CreatePeer hook. kind, handle and profile
// exist on both sides: CPlayer:: names the player's, CNetPeer:: the transport's.
#include "game/document/Player.h"
#include "shared/distsearch/NetPeer.h"

class CPlayerNet : public CNetPeer, public CPlayer {
public:
    CPlayerNet();
    ~CPlayerNet() override = default;

    // Appends an empty reassembly entry without looking for one of the same number;
    // null when 128 entries are open.
    NetFragmentEntry* AddFragment(int32_t messageNumber);
    // Removes the first entry of that number, keeping the order of the others.
    int RemoveFragment(int32_t messageNumber);
    using CNetPeer::RemoveFragment;

    // The player's handle and profile from the peer's connect record.
    void TakeIdentityFromPeer();
};
