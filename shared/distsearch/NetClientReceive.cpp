// CNetClient receive side: the receive thread, acknowledgements, reassembly,
// loopback control packets and relaying.
#include "shared/distsearch/NetClient.h"

#include "platform/base/CodePage.h"
#include "platform/base/Tick.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The receive thread wakes this often even without traffic, so that a stop or a
// close signal whose loopback packet was lost is still seen.
constexpr uint32_t kReceivePollMs = 100;

NetPacketKey MakeKey(const NetPacketHeader& h, const uint8_t* datagram, int length) {
    NetPacketKey k;
    k.valid = true;
    k.sourceSession = h.sourceSession;
    k.destSession = h.destSession;
    k.messageNumber = h.messageNumber;
    k.type = static_cast<uint16_t>(h.type & ~NCPKT_ACK_REQUESTED);
    k.lengthOrValue = h.lengthOrValue;
    k.length = length;
    uint32_t seqSum = datagram[16] + datagram[17] + datagram[18] + datagram[19];
    k.contentSum = static_cast<uint16_t>(h.checksum - seqSum);
    return k;
}

} // namespace

void CNetClient::CountForged() { forgedDatagrams_.fetch_add(1, std::memory_order_relaxed); }

void CNetClient::CountBad(uint32_t address) {
    badDatagrams_.fetch_add(1, std::memory_order_relaxed);
    PostSelfEvent(NCEV_ILLEGAL_PACKET, static_cast<int32_t>(address), nullptr);
}

void CNetClient::ReceiveLoop() {
    platform::SetCurrentThreadPriority(platform::ThreadPriority::TimeCritical);
    // One buffer reused for every datagram; one byte more than the largest legal
    // datagram is not needed because the socket reports the real length.
    auto buffer = std::make_unique<uint8_t[]>(kNetMaxDatagram);
    uint32_t lastSweep = platform::GetTickCount32();
    for (;;) {
        uint32_t address = 0;
        uint16_t sourcePort = 0;
        const uint32_t beforeLook = platform::GetTickCount32();
        int n = receiveSocket_.ReceiveFrom(buffer.get(), kNetMaxDatagram, address, sourcePort, 0);
        if (n == platform::UdpSocket::kTimedOut) {
            drainedTick_.store(beforeLook, std::memory_order_relaxed);
            n = receiveSocket_.ReceiveFrom(buffer.get(), kNetMaxDatagram, address, sourcePort, kReceivePollMs);
        }
        ProcessCloseSignals();
        // Peers that never confirmed and messages that stopped arriving are let
        // go even when no new request or packet comes to push them out.
        if (platform::TicksSince(lastSweep, platform::GetTickCount32()) >= 10u * static_cast<uint32_t>(tickMs_)) {
            std::lock_guard lock(peerLock_);
            // Read under the lock: the stamps compared with it are taken under it,
            // by the send thread too.
            const uint32_t now = platform::GetTickCount32();
            lastSweep = now;
            ExpireUnconfirmedLocked();
            ExpireStaleFragmentsLocked(now);
            SweepChallengesLocked(now);
        }
        if (stopRequested_.load(std::memory_order_relaxed)) break;
        if (n < 0) continue; // time-out or a failed receive
        if (n < kNetHeaderSize) {
            badDatagrams_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (n > kNetMaxDatagram) { // cut by the socket: never read as a shorter datagram
            CountBad(address);
            continue;
        }
        if (!HandleDatagram(buffer.get(), n, address, sourcePort)) break;
    }
}

bool CNetClient::HandleDatagram(uint8_t* datagram, int length, uint32_t address, uint16_t sourcePort) {
    if (!CheckNetDatagram(datagram, static_cast<size_t>(length))) {
        CountBad(address);
        return true;
    }
    NetPacketHeader h;
    std::memcpy(&h, datagram, sizeof h);
    const uint16_t type = h.type & NCPKT_TYPE_MASK;
    const bool hasData = (h.type & NCPKT_HAS_DATA) != 0;
    const int payload = length - kNetHeaderSize;
    // Data flag and payload must agree before anything else reads the packet.
    if (hasData != (payload > 0)) {
        CountBad(address);
        return true;
    }

    std::lock_guard lock(peerLock_);
    // The echo of a challenge names no peer: it is the proof a claimed place waits for.
    if (type == NCPKT_ACK && !challenges_.empty() && TakeChallengeEchoLocked(address, sourcePort, h)) return true;
    // A peer is bound to the address and port its connection came from: the port
    // and session written in the header only say which of its sessions speaks.
    // Anything else claiming a known peer is dropped; a connect request or answer
    // so claiming is left to the admission, which challenges the claimed place.
    PeerNode* claimed = FindNodeLocked(address, h.port, h.sourceSession);
    if (claimed && claimed->peer->sourcePort != sourcePort) {
        if (type != NCPKT_CONNECT && type != NCPKT_CONNECT_ANSWER) {
            CountForged();
            return true;
        }
        claimed = nullptr;
    }
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    if (PeerNode* n = FindNodeLocked(address, h.port, 0); n && n->peer->sourcePort == sourcePort)
        n->peer->lastReceiveTime = now;
    if (claimed) claimed->peer->lastReceiveTime = now;

    if ((relayOptions_.load(std::memory_order_relaxed) & kRelayForward) &&
        (static_cast<uint32_t>(h.destSession) & kNetRelayBit)) {
        if (claimed) RelayPacket(address, datagram, length);
        return true;
    }

    const bool fromSelf = sourcePort == sendPort_.load(std::memory_order_relaxed) && IsLocalAddress(address);
    CNetPeer* peer = nullptr;
    if (claimed)
        peer = claimed->peer;
    else if (fromSelf)
        peer = &self_;
    else if (type != NCPKT_CONNECT && type != NCPKT_CONNECT_ANSWER && type != NCPKT_DISCONNECT) {
        PostSelfEvent(NCEV_ILLEGAL_SEQUENCE, static_cast<int32_t>(address), nullptr);
        return true;
    }

    // A connect answer from a sender not yet known is acknowledged by its admission.
    const bool answerFromNewcomer = type == NCPKT_CONNECT_ANSWER && !claimed && !fromSelf;
    if ((h.type & NCPKT_ACK_REQUESTED) && !answerFromNewcomer) SendAck(address, h.port, h);

    switch (type) {
    case NCPKT_CONNECT:
    case NCPKT_CONNECT_ANSWER: {
        if (payload < static_cast<int>(sizeof(NetConnectInfo))) {
            if (answerFromNewcomer && (h.type & NCPKT_ACK_REQUESTED)) SendAck(address, h.port, h);
            CountBad(address);
            break;
        }
        NetConnectInfo info;
        std::memcpy(&info, datagram + kNetHeaderSize, sizeof info);
        if (type == NCPKT_CONNECT) {
            if (peer != &self_) OnConnectRequest(address, sourcePort, info); // our own broadcast comes back
        } else {
            OnConnectAnswer(address, sourcePort, info,
                            answerFromNewcomer && (h.type & NCPKT_ACK_REQUESTED) ? &h : nullptr);
        }
        break;
    }
    case NCPKT_DISCONNECT:
        if (claimed) RemoveNodeLocked(claimed, false);
        break;
    case NCPKT_ACK: {
        // Confirmed here already, so that what the peer sends next is measured
        // against the bounds of a confirmed peer.
        if (peer && peer != &self_ && peer->outstanding) {
            uint32_t sequence = 0;
            std::memcpy(&sequence, peer->outstanding->datagram.get() + 16, 4);
            if (sequence == static_cast<uint32_t>(h.lengthOrValue)) peer->confirmed = true;
        }
        auto* item = new NetSendItem;
        item->kind = 1;
        item->destination.address = address;
        item->destination.port = h.port;
        item->destination.remoteSession = h.sourceSession;
        item->code = h.lengthOrValue;
        // A lost acknowledgement only costs a retransmission; waiting here could
        // deadlock with the send thread, which needs the peer-list lock.
        if (!ackQueue_.TryPush(item)) {
            delete item;
            droppedSends_.fetch_add(1, std::memory_order_relaxed);
        } else {
            sendQueue_.TryPush(reinterpret_cast<void*>(2)); // when full, the send thread is busy anyway
        }
        break;
    }
    case NCPKT_ALIVE: break;
    case NCPKT_STATUS: OnStatus(address, h); break;
    case NCPKT_STOP:
    case NCPKT_CLOSE_LOW:
    case NCPKT_WAKE:
    case NCPKT_CLOSE_HIGH:
        if (!fromSelf) break;
        if (type == NCPKT_STOP) return !stopRequested_.load(std::memory_order_relaxed);
        // Close signals carry no state of their own: they only wake this thread,
        // which takes the requests from pendingCloses_ (ProcessCloseSignals).
        if (type == NCPKT_WAKE) PostSelfEvent(NCEV_WAKE, 0, nullptr);
        break;
    default: OnData(h, datagram, length, peer); break;
    }
    return true;
}

bool CNetClient::IsRefusedFromNetwork(int32_t code) const {
    // Search-master requests are local only, and event codes would make an owner
    // read the data as a transport record (NCEV_DISCONNECT holds a pointer).
    return (code >= NCMSG_SMREQ_FIRST && code <= NCMSG_SMREQ_LAST) || (code >= NCEV_STARTED && code <= NCEV_STOPPED) ||
           (code >= NCEV_PEER_JOINED && code <= NCEV_ILLEGAL_PACKET);
}

void CNetClient::OnData(const NetPacketHeader& h, const uint8_t* datagram, int length, CNetPeer* peer) {
    const uint16_t type = h.type & NCPKT_TYPE_MASK;
    const bool hasData = (h.type & NCPKT_HAS_DATA) != 0;
    const int payload = length - kNetHeaderSize;
    const uint8_t* bytes = datagram + kNetHeaderSize;

    // Validate every length and index before anything is stored.
    int64_t total = 0;
    uint32_t fragCount = 0, fragIndex = 0;
    if (!hasData && type == NCPKT_FRAGMENT) {
        CountBad(peer->address);
        return;
    }
    if (hasData && type == NCPKT_FRAGMENT) {
        fragCount = static_cast<uint32_t>(h.lengthOrValue) >> 16;
        fragIndex = static_cast<uint32_t>(h.lengthOrValue) & 0xFFFF;
        bool last = fragIndex + 1 == fragCount;
        if (fragCount < 2 || fragIndex < 1 || fragIndex >= fragCount || payload > kNetMaxPayload ||
            (!last && payload != kNetMaxPayload)) {
            CountBad(peer->address);
            return;
        }
    } else if (hasData) {
        total = h.lengthOrValue;
        if (total < 1 || total > kNetMaxMessageLength || payload != std::min<int64_t>(total, kNetMaxPayload)) {
            CountBad(peer->address);
            return;
        }
    }

    if (h.sequence == static_cast<uint32_t>(peer->lastSequence)) {
        duplicatePackets_.fetch_add(1, std::memory_order_relaxed);
        PostSelfEvent(NCEV_DUP_PACKET, sizeof(NetPeerInfo), CopyPeerInfo(*peer));
        return;
    }
    peer->lastSequence = static_cast<int32_t>(h.sequence);
    if (h.type & NCPKT_ACK_REQUESTED) {
        // A retransmission carries a new sequence number. The sender keeps one
        // acknowledged packet in flight per peer, so the same packet arriving again
        // right after itself means our acknowledgement was lost.
        NetPacketKey key = MakeKey(h, datagram, length);
        if (peer->lastAckedPacket == key) {
            duplicatePackets_.fetch_add(1, std::memory_order_relaxed);
            PostSelfEvent(NCEV_DUP_PACKET, sizeof(NetPeerInfo), CopyPeerInfo(*peer));
            return;
        }
        peer->lastAckedPacket = key;
    }

    if (!hasData) {
        if (peer != &self_ && IsRefusedFromNetwork(type)) {
            refusedMessages_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        PostEventFrom(*peer, h.destSession, type, h.lengthOrValue, nullptr);
        return;
    }

    if (type != NCPKT_FRAGMENT && total <= kNetMaxPayload) {
        // A message of one packet needs no reassembly.
        auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total)));
        if (!buffer) return;
        std::memcpy(buffer, bytes, static_cast<size_t>(total));
        DeliverMessage(peer, h.destSession, type, static_cast<int32_t>(total), buffer);
        return;
    }

    const bool first = type != NCPKT_FRAGMENT;
    const uint32_t count = first ? static_cast<uint32_t>(NetPacketCount(total)) : fragCount;
    const uint32_t index = first ? 0 : fragIndex;
    NetFragmentEntry* entry = peer->FindOrAddFragment(static_cast<int32_t>(h.messageNumber));
    if (!entry) {
        badDatagrams_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    auto reject = [&] {
        if (entry->receivedCount == 0) DropFragmentLocked(peer, entry);
        CountBad(peer->address);
    };
    // Room for this packet within the peer's and the client's bounds; past them
    // (or too far ahead of what arrived) the whole unfinished message goes.
    auto reserve = [&](size_t size) {
        const size_t peerBound = peer->confirmed ? kMaxPendingBytesPerPeer : kMaxPendingBytesUnconfirmed;
        const size_t others = reassemblyBytes_ - entry->capacity;
        const size_t peerOthers = peer->pendingBytes - entry->capacity;
        const size_t limit = std::min(peerBound - std::min(peerBound, peerOthers),
                                      kMaxPendingBytesTotal - std::min(kMaxPendingBytesTotal, others));
        const size_t before = entry->capacity;
        if (!entry->Reserve(size, limit)) {
            DropFragmentLocked(peer, entry);
            droppedMessages_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        peer->pendingBytes += entry->capacity - before;
        reassemblyBytes_ += entry->capacity - before;
        return true;
    };
    entry->lastTick = platform::GetTickCount32();
    if (entry->fragmentCount == 0) {
        entry->fragmentCount = static_cast<int32_t>(count);
        entry->received.assign(count, false);
    } else if (entry->fragmentCount != static_cast<int32_t>(count)) {
        reject(); // packets of one message disagree on how many there are
        return;
    }
    if (entry->received[index]) {
        duplicatePackets_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const bool last = index + 1 == count;
    if (first) {
        int64_t lastSize = total - int64_t{count - 1} * kNetMaxPayload;
        if (entry->lastFragmentSize && entry->lastFragmentSize != lastSize) {
            reject();
            return;
        }
        if (!reserve(static_cast<size_t>(payload))) return;
        entry->code = type;
        entry->totalLength = static_cast<int32_t>(total);
    } else {
        if (last && entry->totalLength && entry->totalLength - int64_t{count - 1} * kNetMaxPayload != payload) {
            reject();
            return;
        }
        if (!reserve(size_t{index} * kNetMaxPayload + static_cast<size_t>(payload))) return;
        if (last) entry->lastFragmentSize = payload;
    }
    std::memcpy(entry->buffer + size_t{index} * kNetMaxPayload, bytes, static_cast<size_t>(payload));
    entry->received[index] = true;
    entry->arrivedBytes += static_cast<size_t>(payload);
    ++entry->receivedCount;
    if (entry->receivedCount == entry->fragmentCount && entry->received[0]) {
        uint8_t* buffer = entry->buffer;
        int32_t code = entry->code;
        int32_t totalLength = entry->totalLength;
        entry->buffer = nullptr; // now the message's: no longer held for reassembly
        DropFragmentLocked(peer, entry);
        DeliverMessage(peer, h.destSession, code, totalLength, buffer);
    }
}

void CNetClient::DropFragmentLocked(CNetPeer* peer, NetFragmentEntry* entry) {
    reassemblyBytes_ -= peer->RemoveFragment(entry);
}

void CNetClient::ExpireStaleFragmentsLocked(uint32_t now) {
    // A sender gives a peer up after its last retransmission; a message that has
    // had no packet for longer than that whole cycle will never be finished.
    const uint32_t resend = static_cast<uint32_t>(retransmitSeconds_) * 10u * static_cast<uint32_t>(tickMs_);
    const uint32_t stale =
        std::max(50u * static_cast<uint32_t>(tickMs_), (static_cast<uint32_t>(retryCount_) + 2) * resend);
    auto sweep = [&](CNetPeer* peer) {
        for (size_t i = 0; i < peer->fragments.size();) {
            NetFragmentEntry* e = peer->fragments[i].get();
            if (platform::AgeSince(e->lastTick, now) < stale) {
                ++i;
                continue;
            }
            DropFragmentLocked(peer, e);
            droppedMessages_.fetch_add(1, std::memory_order_relaxed);
        }
    };
    sweep(&self_);
    for (PeerNode* n = head_; n; n = n->older) sweep(n->peer);
}

void CNetClient::DeliverMessage(CNetPeer* peer, int32_t sessionIndex, int32_t code, int32_t length, uint8_t* buffer) {
    if (peer != &self_ && IsRefusedFromNetwork(code)) {
        std::free(buffer);
        refusedMessages_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    PostEventFrom(*peer, sessionIndex, code, length, buffer);
}

void CNetClient::ProcessCloseSignals() {
    std::vector<std::pair<int, int32_t>> closes;
    {
        std::lock_guard lock(closeLock_);
        if (pendingCloses_.empty()) return;
        closes.swap(pendingCloses_);
    }
    std::lock_guard lock(peerLock_);
    for (auto [slot, id] : closes) {
        PeerNode* node = slot >= 0 && slot < kMaxNodes ? nodeSlots_[slot] : nullptr;
        // The slot may have been reused since: only the node the signal named counts.
        if (!node || node->id != id) continue;
        // A new program that claims this place from another socket may already
        // listen on its port: the farewell to the old program would reach it.
        if (HasChallengeFromOtherSocketLocked(node->peer->address, node->peer->port, node->peer->sourcePort))
            RemoveNodeLocked(node, false);
        else
            DisconnectNodeLocked(node, false);
    }
}

bool CNetClient::SendAck(uint32_t address, uint16_t port, const NetPacketHeader& received) {
    uint8_t datagram[kNetHeaderSize];
    NetPacketHeader h;
    InitNetHeader(h, received.destSession, received.sourceSession, 0, ownPort_.load(std::memory_order_relaxed),
                  NCPKT_ACK, static_cast<int32_t>(received.sequence));
    std::memcpy(datagram, &h, sizeof h);
    StampNetChecksum(datagram, sizeof datagram);
    return sendSocket_.SendTo(address, port, datagram, sizeof datagram) == kNetHeaderSize;
}

bool CNetClient::SendLoopback(uint16_t type, int32_t value) {
    uint8_t datagram[kNetHeaderSize];
    NetPacketHeader h;
    uint16_t port = ownPort_.load(std::memory_order_relaxed);
    InitNetHeader(h, 0, 0, 0, port, type, value);
    std::memcpy(datagram, &h, sizeof h);
    StampNetChecksum(datagram, sizeof datagram);
    return sendSocket_.SendTo(LoopbackAddress(), port, datagram, sizeof datagram) == kNetHeaderSize;
}

bool CNetClient::SendRaw(uint32_t address, uint16_t port, uint8_t* datagram, int length) {
    StampNetChecksum(datagram, static_cast<size_t>(length));
    return sendSocket_.SendTo(address, port, datagram, static_cast<size_t>(length)) == length;
}

void CNetClient::RelayPacket(uint32_t address, uint8_t* datagram, int length) {
    NetPacketHeader h;
    std::memcpy(&h, datagram, sizeof h);
    PeerNode* sender = FindNodeLocked(address, h.port, h.sourceSession);
    if (!sender) return;
    uint32_t slot = static_cast<uint32_t>(h.destSession) & ~kNetRelayBit;
    if (slot >= static_cast<uint32_t>(kMaxNodes) || !nodeSlots_[slot]) return;
    const uint16_t type = h.type & NCPKT_TYPE_MASK;
    if (type == NCPKT_DISCONNECT) return;
    CNetPeer* target = nodeSlots_[slot]->peer;
    const uint16_t ownPort = ownPort_.load(std::memory_order_relaxed);
    if (type == NCPKT_CONNECT_ANSWER) {
        if (length - kNetHeaderSize < static_cast<int>(sizeof(NetConnectInfo))) return;
        NetConnectInfo info;
        std::memcpy(&info, datagram + kNetHeaderSize, sizeof info);
        info.port = ownPort;
        info.session = static_cast<int32_t>(static_cast<uint32_t>(sender->slot) | kNetRelayBit);
        info.addressOverride = 0;
        std::memset(info.hostHandle, 0, sizeof info.hostHandle);
        {
            std::lock_guard sessions(sessionLock_);
            if (sessions_[0]) platform::Utf16ToAnsi(sessions_[0]->handle, info.hostHandle, sizeof info.hostHandle);
        }
        std::memcpy(datagram + kNetHeaderSize, &info, sizeof info);
    }
    h.sourceSession = static_cast<int32_t>(static_cast<uint32_t>(sender->slot) | kNetRelayBit);
    h.destSession = target->remoteSession;
    h.port = ownPort;
    std::memcpy(datagram, &h, sizeof h);
    SendRaw(target->address, target->port, datagram, length);
}
