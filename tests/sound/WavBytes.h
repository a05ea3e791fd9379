/*
 * Assembles RIFF/WAVE images in memory from a list of chunks, without checking that they make
 * sense, so a wrong value goes into the file as given. The little-endian and tag writers append to
 * a byte vector, the body makers use them to fill chunk bodies, and Riff joins the bodies behind
 * the twelve-byte header.
 */
#pragma once
// WAV files built byte by byte, so that a test can damage exactly one field.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wavtest {

inline void Le16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Le32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void Tag(std::vector<uint8_t>& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
}

// Gives the 16-byte PCM layout; two channels at 44100 Hz and 16 bits yield 176400 bytes per second
// and a block of 4.
inline std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::vector<uint8_t> f;
    Le16(f, tag);
    Le16(f, channels);
    Le32(f, rate);
    Le32(f, rate * channels * bits / 8);
    Le16(f, uint16_t(channels * bits / 8));
    Le16(f, bits);
    return f;
}

// The 40-byte body of an extensible fmt chunk.
inline std::vector<uint8_t> ExtensibleBody(uint16_t channels, uint16_t bits, uint16_t validBits, uint32_t mask,
                                           uint16_t extSize = 22, bool pcm = true) {
    std::vector<uint8_t> f = FmtBody(0xFFFE, channels, 44100, bits);
    Le16(f, extSize);
    Le16(f, validBits);
    Le32(f, mask);
    const uint8_t guid[16] = {uint8_t(pcm ? 1 : 3), 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    f.insert(f.end(), guid, guid + 16);
    return f;
}

struct Chunk {
    // Needs four characters, since Tag copies exactly four; hence the trailing space in "fmt ".
    std::string id;
    std::vector<uint8_t> body;
    bool pad = true; // an odd body is followed by a pad byte
};

// A negative riffSize means the true size, the whole image less its first 8 bytes.
inline std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks, int32_t riffSize = -1) {
    std::vector<uint8_t> b;
    Tag(b, "RIFF");
    Le32(b, 0);
    Tag(b, "WAVE");
    for (const Chunk& c : chunks) {
        Tag(b, c.id.c_str());
        Le32(b, uint32_t(c.body.size()));
        b.insert(b.end(), c.body.begin(), c.body.end());
        // A data body gets no pad byte, whatever pad says.
        if ((c.body.size() & 1) && c.pad && c.id != "data") b.push_back(0);
    }
    uint32_t size = riffSize >= 0 ? uint32_t(riffSize) : uint32_t(b.size() - 8);
    std::memcpy(b.data() + 4, &size, 4);
    return b;
}

inline std::vector<uint8_t> Pcm16Samples(int frames, int channels) {
    std::vector<uint8_t> d;
    for (int i = 0; i < frames * channels; ++i) Le16(d, uint32_t(int16_t(i * 37)));
    return d;
}

} // namespace wavtest
