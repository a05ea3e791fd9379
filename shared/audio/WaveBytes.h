#pragma once
// Little-endian fields of RIFF/WAVE headers, and the PCM sub-format identifier of
// the extensible format, shared by every reader and writer of WAV data.
#include <cstdint>
#include <cstring>

namespace wavebytes {

inline void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The first 36 bytes of a WAV header: the RIFF chunk's head and the fmt chunk's
// head with its 16 common bytes.
inline void PutRiffFmt(uint8_t* h, uint32_t riffLength, uint32_t fmtLength, uint16_t formatTag, uint32_t channels,
                       uint32_t rate, uint32_t bytesPerSecond, uint32_t blockAlign, uint32_t bits) {
    std::memcpy(h, "RIFF", 4);
    PutLe32(h + 4, riffLength);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe32(h + 16, fmtLength);
    PutLe16(h + 20, formatTag);
    PutLe16(h + 22, channels);
    PutLe32(h + 24, rate);
    PutLe32(h + 28, bytesPerSecond);
    PutLe16(h + 32, blockAlign);
    PutLe16(h + 34, bits);
}

// The 44-byte header of plain PCM data of dataBytes bytes.
inline void PutPcmHeader(uint8_t* h, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t dataBytes) {
    PutRiffFmt(h, dataBytes + 36, 16, 1, channels, rate, bits * channels * rate / 8, bits * channels / 8, bits);
    std::memcpy(h + 36, "data", 4);
    PutLe32(h + 40, dataBytes);
}

// {00000001-0000-0010-8000-00AA00389B71} as stored in a file.
inline constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

} // namespace wavebytes
