/*
 * Keeps a peer's unfinished messages and unsent packets and frees them with the peer. A long
 * message gets its entry from FindOrAddFragment, Reserve enlarges the entry's buffer as packets
 * arrive, and RemoveFragment drops it. No lock is taken here: the caller must hold the client's
 * peer-list lock.
 */
#include "shared/distsearch/NetPeer.h"

#include "shared/distsearch/NetClient.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

NetFragmentEntry::~NetFragmentEntry() { std::free(buffer); }

bool NetFragmentEntry::Reserve(size_t size, size_t limit) {
    if (size <= capacity) return true;
    // With nothing arrived yet, a size of 1 MiB still passes and one byte more is refused.
    if (size > arrivedBytes + kReserveStep || size > limit) return false;
    // Geometric growth keeps the copies few; the step bounds what a claim that
    // is never filled can hold.
    size_t want = std::min(std::max(size, std::min(capacity * 2, size + kReserveStep)), limit);
    // With 1 MiB held and 16 KiB more needed, want becomes 2 MiB if limit allows it. A failed
    // realloc leaves the old block in place, so buffer and capacity still agree.
    void* grown = std::realloc(buffer, want);
    if (!grown) return false;
    buffer = static_cast<uint8_t*>(grown);
    capacity = want;
    return true;
}

CNetPeer::~CNetPeer() { DropPackets(); }

void CNetPeer::DropPackets() {
    delete outstanding;
    outstanding = nullptr;
    while (void* p = sendQueue.Pop(0)) delete static_cast<NetPacketBuffer*>(p);
    for (NetSendItem* item : deferred) {
        delete[] item->data;
        delete item;
    }
    deferred.clear();
}

NetFragmentEntry* CNetPeer::FindOrAddFragment(int32_t messageNumber) {
    for (auto& e : fragments)
        if (e->messageNumber == messageNumber) return e.get();
    if (static_cast<int>(fragments.size()) >= kMaxFragmentEntries) return nullptr;
    fragments.push_back(std::make_unique<NetFragmentEntry>());
    fragments.back()->messageNumber = messageNumber;
    return fragments.back().get();
}

size_t CNetPeer::RemoveFragment(NetFragmentEntry* entry) {
    auto it = std::find_if(fragments.begin(), fragments.end(), [&](const auto& e) { return e.get() == entry; });
    if (it == fragments.end()) return 0;
    // Read before erase, which destroys the entry and its buffer.
    const size_t held = (*it)->capacity;
    pendingBytes -= held;
    fragments.erase(it);
    return held;
}

namespace {
template <size_t N, size_t M>
void CopyText(char16_t (&out)[N], const char16_t (&in)[M]) {
    size_t n = 0;
    while (n + 1 < N && n < M && in[n]) {
        out[n] = in[n];
        ++n;
    }
    while (n < N) out[n++] = 0;
}
} // namespace

void CNetPeer::GetPeerInfo(int32_t nodeId, NetPeerInfo& out) const {
    // Clears the padding and the tails of the text fields too, so no stale memory is passed on.
    std::memset(&out, 0, sizeof out);
    out.address = address;
    out.port = port;
    out.remoteSession = remoteSession;
    out.kind = kind;
    out.flags = flags;
    CopyText(out.handle, handle);
    CopyText(out.profile, profile);
    CopyText(out.community, community);
    CopyText(out.hostHandle, hostHandle);
    out.connectTime = connectTime;
    out.lastTime = lastReceiveTime;
    out.nodeId = nodeId;
}
