/*
 * Fills, stamps and checks datagram headers, counts a message's packets and reads text fields. The
 * checksum has to be stamped last: a header field changed after that, the sequence number
 * included, no longer matches the stored sum.
 */
#include "shared/distsearch/NetPacket.h"

#include <cstring>

uint16_t NetChecksum(const uint8_t* datagram, size_t length) {
    // Wide accumulators let the compiler vectorise; 32 bits cannot overflow for
    // datagrams of at most 16,416 bytes.
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += datagram[i];
    // Takes bytes 28 to 31 back out, so the sum is the same before and after the checksum is
    // stored there.
    for (size_t i = 28; i < 32 && i < length; ++i) sum -= datagram[i];
    return static_cast<uint16_t>(sum);
}

void StampNetChecksum(uint8_t* datagram, size_t length) {
    std::memset(datagram + 28, 0, 4);
    uint16_t sum = NetChecksum(datagram, length);
    datagram[28] = static_cast<uint8_t>(sum);
    datagram[29] = static_cast<uint8_t>(sum >> 8);
}

bool CheckNetDatagram(const uint8_t* datagram, size_t length) {
    if (length < static_cast<size_t>(kNetHeaderSize)) return false;
    uint32_t magic;
    std::memcpy(&magic, datagram, 4);
    if (magic != kNetPacketMagic) return false;
    // Low byte first, as StampNetChecksum stores it.
    uint16_t stored = static_cast<uint16_t>(datagram[28] | (datagram[29] << 8));
    return stored == NetChecksum(datagram, length);
}

void InitNetHeader(NetPacketHeader& h, int32_t sourceSession, int32_t destSession, uint32_t messageNumber,
                   uint16_t port, uint16_t type, int32_t lengthOrValue) {
    h.magic = kNetPacketMagic;
    h.sourceSession = sourceSession;
    h.destSession = destSession;
    h.messageNumber = messageNumber;
    h.sequence = 0;
    h.port = port;
    h.type = type;
    h.lengthOrValue = lengthOrValue;
    h.checksum = 0;
    h.zero = 0;
}

int64_t NetPacketCount(int64_t length) {
    if (length <= 0) return 0;
    // Rounds up: 16,384 bytes make 1 packet, 16,385 make 2.
    return (length + kNetMaxPayload - 1) / kNetMaxPayload;
}

void CopyNetText(const char* field, size_t fieldSize, char* out, size_t capacity) {
    if (capacity == 0) return;
    size_t n = 0;
    // Ends at the field's size, at its terminator, or with one place left in out for the zero.
    while (n < fieldSize && n + 1 < capacity && field[n]) {
        out[n] = field[n];
        ++n;
    }
    out[n] = 0;
}
