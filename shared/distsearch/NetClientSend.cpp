// CNetClient send side: Send, the send thread, cutting messages into packets,
// acknowledgement bookkeeping and retransmission.
#include "shared/distsearch/NetClient.h"

#include "platform/base/Tick.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {
// These two values travel through sendQueue_ in place of item pointers, so SendLoop must compare
// against them before it casts. The receive thread pushes the value 2 after filling ackQueue_,
// which makes Pop return even when no message is waiting.
void* const kEndMarker = reinterpret_cast<void*>(1);
void* const kWakeMarker = reinterpret_cast<void*>(2);
} // namespace

// A full send queue makes the caller wait. The caller must not hold peerLock_, because the send
// thread needs that lock to finish an item before it pops the next one.
int CNetClient::Send(int sessionIndex, const NetPeerInfo& destination, int32_t code, int32_t length, const void* data,
                     bool acknowledged) {
    return SendInternal(sessionIndex, destination, code, length, data, acknowledged, true);
}

// Returns 1 once the message is handed over, which says nothing about its arrival. An address of 0
// names a local session: if that session has a queue, the event goes straight into it; otherwise
// the message takes the send thread's path like one for a remote peer.
int CNetClient::SendInternal(int sessionIndex, const NetPeerInfo& destination, int32_t code, int32_t length,
                             const void* data, bool acknowledged, bool mayBlock) {
    if (!running_.load(std::memory_order_relaxed)) return 0;
    // Without data, length is a plain value and may be negative; only a block needs a real size.
    if (data && length < 0) return 0;
    if (data && length == 0) data = nullptr; // a block of no bytes travels as a value of 0
    if (destination.address == 0) {
        std::unique_lock lock(sessionLock_);
        int target = destination.remoteSession;
        if (target < 0 || target >= kMaxSessions || !sessions_[target]) return 0;
        if (CQue* queue = sessions_[target]->queue.get()) {
            NetEvent* ev = AllocNetEvent();
            if (!ev) return 0;
            ev->code = code;
            if (sessionIndex >= 0 && sessionIndex < kMaxSessions && sessions_[sessionIndex])
                FillSessionPeerInfo(sessionIndex, ev->peer);
            ev->peer.nodeId = 0;
            ev->sessionIndex = target;
            ev->value = length;
            ev->time = static_cast<int64_t>(std::time(nullptr));
            if (data) {
                // The block comes from malloc, as the receive side's message buffers do, so an
                // event's data has the same kind of allocation on both paths.
                ev->data = std::malloc(static_cast<size_t>(length));
                if (!ev->data) {
                    FreeNetEvent(ev);
                    return 0;
                }
                std::memcpy(ev->data, data, static_cast<size_t>(length));
            }
            // Push may wait for room, and sessionLock_ must not be held during that wait.
            lock.unlock();
            if (mayBlock) {
                queue->Push(ev);
            } else if (!queue->TryPush(ev)) {
                FreeNetEvent(ev);
                droppedEvents_.fetch_add(1, std::memory_order_relaxed);
                return 0;
            }
            return 1;
        }
        acknowledged = false; // reached over the own receive socket
    }
    auto* item = new NetSendItem;
    item->kind = 0;
    item->destination = destination;
    item->code = code;
    item->sessionIndex = sessionIndex;
    item->lengthOrValue = length;
    item->acknowledged = acknowledged ? 1 : 0;
    if (data) {
        // The item keeps its own copy, so the caller may reuse its block as soon as the call
        // returns.
        item->data = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
        if (!item->data) {
            delete item;
            return 0;
        }
        std::memcpy(item->data, data, static_cast<size_t>(length));
    }
    // Counted before the send thread can see it, so that the pending count of
    // the destination never misses it.
    CountQueued(*item, 1);
    if (mayBlock) {
        // After a successful push the item belongs to the send thread, which may already have
        // deleted it.
        sendQueue_.Push(item);
    } else if (!sendQueue_.TryPush(item)) {
        // The count has to be undone before the data is deleted, since CountQueued looks at the
        // data pointer to work out the number of packets.
        CountQueued(*item, -1);
        delete[] item->data;
        delete item;
        droppedSends_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    return 1;
}

// Keeps, per address, port and session, the number of packets still in sendQueue_. A three-packet
// message adds 3 here when queued and takes 3 off when the send thread picks it up; an entry that
// falls to 0 is erased, so the map holds only destinations with waiting traffic.
void CNetClient::CountQueued(const NetSendItem& item, int64_t sign) {
    const QueuedKey key{item.destination.address, item.destination.port, item.destination.remoteSession};
    const int64_t packets = item.data ? NetPacketCount(item.lengthOrValue) : 1;
    std::lock_guard lock(queuedLock_);
    auto it = queuedPackets_.try_emplace(key, 0).first;
    it->second += sign * packets;
    if (it->second <= 0) queuedPackets_.erase(it);
}

// Each pass waits without a lock, then under peerLock_ handles acknowledgements, at most one
// message and at most one tick. Acknowledgements go first because they free a peer for its next
// packet.
void CNetClient::SendLoop() {
    platform::SetCurrentThreadPriority(platform::ThreadPriority::Normal);
    const uint32_t tick = static_cast<uint32_t>(tickMs_);
    uint32_t lastTick = platform::GetTickCount32();
    for (;;) {
        uint32_t timeout = platform::kInfinite;
        // With nothing outstanding there is nothing to retransmit, so the wait has no limit.
        // Otherwise it lasts for the rest of the tick: with a 100 ms tick, 30 ms elapsed gives a
        // wait of 70, and 130 ms elapsed gives 0.
        if (outstandingPeers_.load(std::memory_order_relaxed) > 0) {
            uint32_t elapsed = platform::TicksSince(lastTick, platform::GetTickCount32());
            timeout = elapsed >= tick ? 0 : tick - elapsed;
        }
        void* p = sendQueue_.Pop(timeout);
        if (p == kEndMarker) break;
        // Taken anew in each pass, so that the receive thread can get at the peers between
        // messages.
        std::lock_guard lock(peerLock_);
        while (void* ack = ackQueue_.Pop(0)) HandleAck(static_cast<NetSendItem*>(ack));
        if (p && p != kWakeMarker) HandleSendItem(static_cast<NetSendItem*>(p));
        // Ticks follow the clock rather than idle waits, so that steady traffic
        // to one peer cannot hold back the retransmission to another.
        uint32_t now = platform::GetTickCount32();
        if (outstandingPeers_.load(std::memory_order_relaxed) <= 0) {
            lastTick = now;
        } else if (platform::TicksSince(lastTick, now) >= tick) {
            // Missed ticks are not made up: a pass that comes 250 ms late with a 100 ms tick still
            // counts as one.
            lastTick = now;
            Tick();
        }
    }
}

// The item's code is the sequence number the peer echoed, and it must equal the one last written
// into the outstanding packet. A packet sent as 40 and resent as 55 is released only by 55; a late
// echo of 40 is reported as a duplicate acknowledgement.
void CNetClient::HandleAck(NetSendItem* item) {
    const NetPeerInfo& d = item->destination;
    if (PeerNode* node = FindNodeLocked(d.address, d.port, d.remoteSession)) {
        CNetPeer* peer = node->peer;
        uint32_t sequence = 0;
        if (peer->outstanding) std::memcpy(&sequence, peer->outstanding->datagram.get() + 16, 4);
        if (peer->outstanding && sequence == static_cast<uint32_t>(item->code)) {
            peer->confirmed = true; // it received what we sent to its address
            delete peer->outstanding;
            peer->outstanding = nullptr;
            outstandingPeers_.fetch_sub(1, std::memory_order_relaxed);
            if (!peer->closing) {
                // Deferred messages move first: if the send queue has run empty, SendNextPacket
                // would otherwise find nothing, and no later acknowledgement would come to restart
                // the flow.
                MoveDeferred(peer);
                outstandingPeers_.fetch_add(SendNextPacket(peer), std::memory_order_relaxed);
            }
        } else {
            PostSelfEvent(NCEV_DUP_ACK, sizeof(NetPeerInfo), CopyPeerInfo(*peer));
        }
    }
    delete item;
}

// Runs under peerLock_ and takes over the item. A message for a peer that is closing is deleted
// unsent.
void CNetClient::HandleSendItem(NetSendItem* item) {
    // Off the count under the peer-list lock, as the message moves to its peer.
    CountQueued(*item, -1);
    const NetPeerInfo& d = item->destination;
    PeerNode* node = FindNodeLocked(d.address, d.port, d.remoteSession);
    if (node) {
        if (!node->peer->closing) {
            QueueOrDefer(node->peer, item);
            outstandingPeers_.fetch_add(SendNextPacket(node->peer), std::memory_order_relaxed);
            // The item is now in the deferred list or already deleted, so the clean-up below must
            // not run.
            return;
        }
    } else if (d.address == 0 || d.address == LoopbackAddress() || item->code == NCPKT_CONNECT ||
               item->code == NCPKT_DISCONNECT) {
        // Local sessions, requests to not yet known programs and farewells travel
        // unacknowledged through the self record.
        item->acknowledged = 0;
        // Nothing here asks for an acknowledgement, so SendNextPacket empties the self queue and
        // its result of 0 need not be counted.
        if (QueueMessage(&self_, *item)) SendNextPacket(&self_);
    } else {
        droppedSends_.fetch_add(1, std::memory_order_relaxed);
    }
    delete[] item->data;
    delete item;
}

void CNetClient::QueueOrDefer(CNetPeer* peer, NetSendItem* item) {
    // Even a message that would fit joins the end of the list, so it cannot overtake an earlier
    // one.
    peer->deferred.push_back(item);
    MoveDeferred(peer);
}

void CNetClient::MoveDeferred(CNetPeer* peer) {
    // Stops at the first message that has to wait instead of trying smaller ones behind it, which
    // keeps the order of sending.
    while (!peer->deferred.empty()) {
        NetSendItem* item = peer->deferred.front();
        const int64_t packets = item->data ? NetPacketCount(item->lengthOrValue) : 1;
        // A message larger than the whole queue is let through, because QueueMessage refuses and
        // reports it; waiting for room would block the list forever. If the capacity were 100
        // packets, a message of 6 would wait while 95 are queued and move at 94.
        if (packets <= CQue::kCapacity && peer->sendQueue.GetCount() + packets > CQue::kCapacity) return;
        peer->deferred.pop_front();
        QueueMessage(peer, *item);
        delete[] item->data;
        delete item;
    }
}

// Queues all packets of a message or none. The bytes are copied into the packets, so the item
// stays with the caller, which frees it whatever the result.
bool CNetClient::QueueMessage(CNetPeer* peer, const NetSendItem& item) {
    const int64_t length = item.data ? item.lengthOrValue : 0;
    const int64_t packets = item.data ? NetPacketCount(length) : 1;
    if (packets > CQue::kCapacity || peer->sendQueue.GetCount() + packets > CQue::kCapacity) {
        // The message can never fit the peer's queue (over 64 MB), or the self
        // record's queue is full; a part would be worse than nothing, so the
        // owner is told that it was not sent.
        droppedSends_.fetch_add(1, std::memory_order_relaxed);
        if (peer != &self_) PostSelfEvent(NCEV_SEND_ERROR, sizeof(NetPeerInfo), CopyPeerInfo(*peer));
        return false;
    }
    // All packets of the message carry this number, by which the receiver puts them together.
    const uint32_t number = messageNumber_.load(std::memory_order_relaxed);
    messageNumber_.store(NextNetMessageNumber(number), std::memory_order_relaxed);
    const uint16_t port = ownPort_.load(std::memory_order_relaxed);
    const uint16_t code = static_cast<uint16_t>(item.code & NCPKT_TYPE_MASK);
    for (int64_t i = 0; i < packets; ++i) {
        int64_t offset = i * kNetMaxPayload;
        // Every packet but the last is full, as OnData demands; the last takes the remainder.
        int32_t payload = item.data ? static_cast<int32_t>(std::min<int64_t>(kNetMaxPayload, length - offset)) : 0;
        auto* packet = new NetPacketBuffer;
        packet->address = item.destination.address;
        packet->port = item.destination.port;
        packet->acknowledged = item.acknowledged;
        packet->length = kNetHeaderSize + payload;
        packet->datagram = std::make_unique<uint8_t[]>(static_cast<size_t>(packet->length));
        uint16_t type;
        int32_t field;
        if (!item.data) {
            type = code;
            field = item.lengthOrValue;
        } else if (i == 0) {
            type = static_cast<uint16_t>(code | NCPKT_HAS_DATA);
            // The first packet carries the total length, from which the receiver works out the
            // packet count.
            field = item.lengthOrValue;
        } else {
            type = static_cast<uint16_t>(NCPKT_FRAGMENT | NCPKT_HAS_DATA);
            // Count in the upper 16 bits, index in the lower: the last of three packets gets (3 <<
            // 16) | 2 = 196610. Index 0 does not occur here, since the first packet has its own
            // form.
            field = static_cast<int32_t>((static_cast<uint32_t>(packets) << 16) | static_cast<uint32_t>(i));
        }
        NetPacketHeader h;
        InitNetHeader(h, item.sessionIndex, item.destination.remoteSession, number, port, type, field);
        std::memcpy(packet->datagram.get(), &h, sizeof h);
        if (payload)
            std::memcpy(packet->datagram.get() + kNetHeaderSize, item.data + offset, static_cast<size_t>(payload));
        peer->sendQueue.Push(packet); // cannot block: room was checked under the peer-list lock
    }
    return true;
}

// Returns how many packets became outstanding, 0 or 1, for the caller to add to outstandingPeers_.
// Unacknowledged packets are sent and deleted in a row until an acknowledged one has to be waited
// for.
int CNetClient::SendNextPacket(CNetPeer* peer) {
    if (peer->outstanding) return 0;
    while (void* p = peer->sendQueue.Pop(0)) {
        auto* packet = static_cast<NetPacketBuffer*>(p);
        // The result is ignored: an acknowledged packet that failed to go out is kept as
        // outstanding and left to Tick.
        SendPacket(packet);
        if (packet->acknowledged) {
            // The clock starts with the first acknowledged packet; later ones do not restart it
            // while confirmation is pending.
            if (!peer->confirmed && !peer->awaitingConfirmation) {
                peer->awaitingConfirmation = true;
                peer->confirmationTick = platform::GetTickCount32();
            }
            peer->outstanding = packet;
            peer->tickCount = 0;
            peer->retryCount = 0;
            return 1;
        }
        delete packet;
    }
    return 0;
}

// Also used for retransmission, so it rewrites the fields in place and must give the same result
// on a packet already sent once, apart from the new sequence number.
int CNetClient::SendPacket(NetPacketBuffer* packet) {
    uint8_t* d = packet->datagram.get();
    uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    uint32_t next;
    // A failed exchange reloads sequence and tries again, so two threads cannot take the same
    // number.
    do {
        next = NextNetSequence(sequence);
    } while (!sequence_.compare_exchange_weak(sequence, next, std::memory_order_relaxed));
    std::memcpy(d + 16, &next, 4);
    if (packet->acknowledged) {
        uint16_t type;
        std::memcpy(&type, d + 22, 2);
        type |= NCPKT_ACK_REQUESTED;
        std::memcpy(d + 22, &type, 2);
    }
    // Must come last, because the checksum covers the sequence number and type just changed.
    StampNetChecksum(d, static_cast<size_t>(packet->length));
    uint32_t address = packet->address;
    uint16_t port = packet->port;
    // Address 0 leads back to our own receive thread through the loopback address.
    if (address == 0) {
        address = LoopbackAddress();
        port = ownPort_.load(std::memory_order_relaxed);
    }
    // Broadcasting is switched on for this one send only; failing to switch it off again counts as
    // a failed send.
    const bool broadcast = address == 0xFFFFFFFFu;
    if (broadcast && !sendSocket_.SetBroadcast(true)) {
        sendSocket_.SetBroadcast(false);
        return 0;
    }
    int sent = sendSocket_.SendTo(address, port, d, static_cast<size_t>(packet->length));
    bool cleared = !broadcast || sendSocket_.SetBroadcast(false);
    return sent == packet->length && cleared ? 1 : 0;
}

// Needs peerLock_. With retransmitSeconds_ at 3, a packet is resent on the 31st tick, as the count
// must exceed 30; with retryCount_ at 2, the third such expiry gives the peer up. A
// retransmitSeconds_ of 0 turns off both resending and giving up.
void CNetClient::Tick() {
    for (PeerNode* node = head_; node; node = node->older) {
        CNetPeer* peer = node->peer;
        if (!peer->outstanding || peer->closing) continue;
        ++peer->tickCount;
        if (retransmitSeconds_ == 0 || peer->tickCount <= retransmitSeconds_ * 10) continue;
        peer->tickCount = 0;
        ++peer->retryCount;
        if (peer->retryCount > retryCount_) {
            uint16_t type;
            // The type tells whether a keep-alive check or an ordinary message failed, and so
            // which event the owner gets.
            std::memcpy(&type, peer->outstanding->datagram.get() + 22, 2);
            PostSelfEvent((type & NCPKT_TYPE_MASK) == NCPKT_ALIVE ? NCEV_CHECK_ERROR : NCEV_SEND_ERROR,
                          sizeof(NetPeerInfo), CopyPeerInfo(*peer));
            delete peer->outstanding;
            peer->outstanding = nullptr;
            outstandingPeers_.fetch_sub(1, std::memory_order_relaxed);
            // Only marks the peer and signals; the node stays in the list, so the loop can still
            // follow its older link.
            PostCloseSignal(node);
        } else {
            PostSelfEvent(NCEV_SEND_RETRY, sizeof(NetPeerInfo), CopyPeerInfo(*peer));
            SendPacket(peer->outstanding);
        }
    }
}

void CNetClient::PostCloseSignal(PeerNode* node) {
    // From here on the send side starts nothing new for this peer; the receive thread removes the
    // node.
    node->peer->closing = true;
    // closeLock_ is taken inside peerLock_ here. ProcessCloseSignals releases it before taking
    // peerLock_, so the two threads cannot block each other.
    std::lock_guard lock(closeLock_);
    pendingCloses_.emplace_back(node->slot, node->id);
    // The request itself waits in pendingCloses_; the two packets keep the
    // loopback protocol and wake the receive thread at once.
    SendLoopback(NCPKT_CLOSE_HIGH, node->slot);
    SendLoopback(NCPKT_CLOSE_LOW, node->id);
}
