#pragma once
// Bit streams filled from bit 0 of byte 0 upward; an n-bit field is stored least
// significant bit first.
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads a stream of a known bit length. Reading past the end yields zero bits and
// marks the reader as overrun, which decoders treat as a malformed stream.
class BitReader {
public:
    BitReader(const uint8_t* data, uint64_t bitCount) : m_data(data), m_bits(bitCount) {}

    uint32_t Peek(int count) const { // count <= 24
        uint32_t v = 0;
        const uint64_t byte = m_pos >> 3;
        const uint64_t bytes = (m_bits + 7) >> 3;
        if (byte + 4 <= bytes) {
            v = static_cast<uint32_t>(m_data[byte]) | (static_cast<uint32_t>(m_data[byte + 1]) << 8) |
                (static_cast<uint32_t>(m_data[byte + 2]) << 16) | (static_cast<uint32_t>(m_data[byte + 3]) << 24);
        } else {
            for (uint64_t i = 0; byte + i < bytes && i < 4; ++i)
                v |= static_cast<uint32_t>(m_data[byte + i]) << (8 * i);
        }
        v >>= (m_pos & 7);
        return v & ((1u << count) - 1u);
    }
    void Skip(int count) {
        m_pos += static_cast<uint64_t>(count);
        if (m_pos > m_bits) m_overrun = true;
    }
    uint32_t Read(int count) { // count <= 24
        uint32_t v = Peek(count);
        Skip(count);
        return m_overrun ? 0 : v;
    }
    uint64_t Position() const { return m_pos; }
    uint64_t BitCount() const { return m_bits; }
    bool AtEnd() const { return m_pos >= m_bits; }
    bool Overrun() const { return m_overrun; }

private:
    const uint8_t* m_data;
    uint64_t m_bits;
    uint64_t m_pos = 0;
    bool m_overrun = false;
};

// The n-bit forms on plain buffers. WriteBits ORs into the buffer, which must be
// zeroed and large enough; ReadBits reads zero bits past byteLength.
inline void WriteBits(uint8_t* buffer, uint64_t& bitPos, uint32_t value, int count) {
    for (int i = 0; i < count; ++i, ++bitPos)
        if ((value >> i) & 1u) buffer[bitPos >> 3] = static_cast<uint8_t>(buffer[bitPos >> 3] | (1u << (bitPos & 7)));
}
inline uint32_t ReadBits(const uint8_t* buffer, size_t byteLength, uint64_t& bitPos, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i, ++bitPos)
        if ((bitPos >> 3) < byteLength && ((buffer[bitPos >> 3] >> (bitPos & 7)) & 1u)) v |= 1u << i;
    return v;
}
