/*
 * Computes a SHA-1 digest of data supplied in pieces. Reset starts a message, Input gathers bytes
 * into a 64-byte block and hashes each full one, and Result pads the rest and writes the digest.
 * After Result, non-empty input is refused until the next Reset.
 */
#include "shared/datafile/Sha1.h"

#include <cstring>

namespace {
// n must be 1 to 31, because a shift by 32 is undefined.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
} // namespace

int CSha1::Reset() {
    m_hash[0] = 0x67452301u;
    m_hash[1] = 0xEFCDAB89u;
    m_hash[2] = 0x98BADCFEu;
    m_hash[3] = 0x10325476u;
    m_hash[4] = 0xC3D2E1F0u;
    m_lengthLow = 0;
    m_lengthHigh = 0;
    m_blockIndex = 0;
    std::memset(m_block, 0, sizeof m_block);
    m_computed = 0;
    m_corrupted = 0;
    return 0;
}

int CSha1::Input(const void* bytes, size_t count) {
    if (count == 0) return 0;
    if (!bytes) return -1;
    if (m_computed) {
        // The error sticks: later Result calls return -1 as well, until Reset.
        m_corrupted = -1;
        return -1;
    }
    if (m_corrupted) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        // Fill the block in one copy; the bit length is kept exactly as the
        // standard's byte-at-a-time form would, including its overflow check.
        size_t take = 64 - static_cast<size_t>(m_blockIndex);
        if (take > count) take = count;
        std::memcpy(m_block + m_blockIndex, p, take);
        m_blockIndex += static_cast<int32_t>(take);
        p += take;
        count -= take;
        uint64_t bits = static_cast<uint64_t>(take) * 8u;
        uint64_t low = static_cast<uint64_t>(m_lengthLow) + (bits & 0xFFFFFFFFu);
        m_lengthLow = static_cast<uint32_t>(low);
        // Carries the overflow of the low half upward: 0xFFFFFFF8 + 8 leaves 0 in the low word and
        // adds 1 to the high word.
        uint64_t high = static_cast<uint64_t>(m_lengthHigh) + (bits >> 32) + (low >> 32);
        if (high > 0xFFFFFFFFu) {
            m_corrupted = 1;
            return -1;
        }
        m_lengthHigh = static_cast<uint32_t>(high);
        // Hashing a full block at once keeps the index at 0..63 between calls, so PadMessage has
        // room for its 0x80 byte.
        if (m_blockIndex == 64) ProcessMessageBlock();
    }
    return 0;
}

int CSha1::Result(uint8_t digest[kDigestSize]) {
    if (m_corrupted) return m_corrupted;
    // Padding changes the hash words, so it must run once only; repeated calls just write the same
    // digest again.
    if (!m_computed) {
        PadMessage();
        std::memset(m_block, 0, sizeof m_block);
        m_lengthLow = 0;
        m_lengthHigh = 0;
        m_computed = 1;
    }
    // Writes each word high byte first: i = 5 takes word 1 shifted right by 8 * (3 - 1) = 16.
    for (int i = 0; i < kDigestSize; ++i) digest[i] = static_cast<uint8_t>(m_hash[i >> 2] >> (8 * (3 - (i & 3))));
    return 0;
}

void CSha1::ProcessMessageBlock() {
    static constexpr uint32_t kK[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    uint32_t w[80];
    // Words are read big-endian whatever the machine: bytes 61 62 63 80 (hex) give 0x61626380.
    for (int t = 0; t < 16; ++t)
        w[t] = (static_cast<uint32_t>(m_block[t * 4]) << 24) | (static_cast<uint32_t>(m_block[t * 4 + 1]) << 16) |
               (static_cast<uint32_t>(m_block[t * 4 + 2]) << 8) | m_block[t * 4 + 3];
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = m_hash[0], b = m_hash[1], c = m_hash[2], d = m_hash[3], e = m_hash[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40 || t >= 60)
            f = b ^ c ^ d;
        else
            f = (b & c) | (b & d) | (c & d);
        // The constant changes every 20 rounds along with f: round 45 uses kK[2] and the majority
        // function.
        uint32_t temp = Rotl(a, 5) + f + e + w[t] + kK[t / 20];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    m_hash[0] += a;
    m_hash[1] += b;
    m_hash[2] += c;
    m_hash[3] += d;
    m_hash[4] += e;
    m_blockIndex = 0;
}

void CSha1::PadMessage() {
    // 0x80, zeros to byte 56 (through an extra block when there is no room for the
    // length), then the 64-bit bit length, big-endian.
    m_block[m_blockIndex++] = 0x80;
    // With 55 bytes in the block the index is now 56 and the length still fits; with 56 it is 57
    // and an extra block is needed.
    if (m_blockIndex > 56) {
        while (m_blockIndex < 64) m_block[m_blockIndex++] = 0;
        ProcessMessageBlock();
    }
    while (m_blockIndex < 56) m_block[m_blockIndex++] = 0;
    // A 3-byte message has 24 bits, so byte 63 becomes 24 and the other seven length bytes are 0.
    for (int i = 0; i < 4; ++i) {
        m_block[56 + i] = static_cast<uint8_t>(m_lengthHigh >> (24 - 8 * i));
        m_block[60 + i] = static_cast<uint8_t>(m_lengthLow >> (24 - 8 * i));
    }
    ProcessMessageBlock();
}
