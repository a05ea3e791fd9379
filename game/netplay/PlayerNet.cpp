/*
 * Sets up the player side of a network peer and keeps its open reassembly entries, appended at the
 * end and looked up by message number from the front.
 */
#include "game/netplay/PlayerNet.h"

#include <algorithm>

CPlayerNet::CPlayerNet() : CPlayer(PLAYER_NETWORK) {
    for (PlayerPicture& p : pictures) p = PlayerPicture{};
    pictures[0].id = 255;
}

NetFragmentEntry* CPlayerNet::AddFragment(int32_t messageNumber) {
    if (static_cast<int>(fragments.size()) >= kMaxFragmentEntries) return nullptr;
    fragments.push_back(std::make_unique<NetFragmentEntry>());
    fragments.back()->messageNumber = messageNumber;
    return fragments.back().get();
}

int CPlayerNet::RemoveFragment(int32_t messageNumber) {
    // The search stops at the oldest match: with 7, 9, 7 open, removing 7 leaves 9, 7.
    auto it = std::find_if(fragments.begin(), fragments.end(),
                           [&](const auto& e) { return e->messageNumber == messageNumber; });
    if (it == fragments.end()) return 0;
    CNetPeer::RemoveFragment(it->get()); // keeps the peer's count of held bytes
    return 1;
}

void CPlayerNet::TakeIdentityFromPeer() {
    CPlayer::handle = docfile::WideField(CNetPeer::handle, 32);
    CPlayer::profile = docfile::WideField(CNetPeer::profile, 64);
}
