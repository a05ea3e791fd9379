/*
 * Reads and writes PCM samples of 8 to 32 bits and the RIFF/WAVE container around them, in a file
 * or in a caller's memory image. Opening for reading parses the header and leaves the position at
 * the first sample. Opening for writing puts out a header for zero frames; Write counts frames,
 * and Close or Detach goes back to write the header again with the final count. The format fields
 * must therefore be set before a write open and stay unchanged until the end. Read and WriteBytes
 * hide whether a file or an image lies beneath.
 */
#include "Sondravelin/core/Wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shared/audio/WaveBytes.h"

namespace sondra {

namespace {

using wavebytes::kPcmSubFormat;
using wavebytes::Le16;
using wavebytes::Le32;
using wavebytes::PutLe16;
using wavebytes::PutLe32;
using wavebytes::PutPcmHeader;
using wavebytes::PutRiffFmt;

// Relies on the file modes being numbered without gaps, from reading to extensible writing.
bool IsFileMode(int32_t mode) { return mode >= WAVEMODE_READ_FILE && mode <= WAVEMODE_WRITE_FILE_EXT; }

} // namespace

// The largest positive value. A depth other than 8, 16 or 24 is treated as 32 bits, here and in
// the load and store functions.
int64_t SampleLimit(int bits) {
    switch (bits) {
    case 8: return 127;
    case 16: return 32767;
    case 24: return 8388607;
    default: return 2147483647;
    }
}

int64_t LoadSample(const uint8_t* data, int bits, size_t index) {
    switch (bits) {
    // Samples of 8 bits are unsigned with silence at 128; the wider ones are signed.
    case 8: return int64_t(data[index]) - 128;
    case 16: return int16_t(Le16(data + 2 * index));
    case 24: return GetSample24(data, int(index));
    default: return int32_t(Le32(data + 4 * index));
    }
}

void StoreSampleInt(uint8_t* data, int bits, size_t index, int64_t value) {
    const int64_t limit = SampleLimit(bits);
    // The range is symmetric: at 16 bits -32768 becomes -32767. StoreSampleFullRange keeps the
    // lowest value.
    value = std::clamp(value, -limit, limit);
    switch (bits) {
    case 8: data[index] = uint8_t(value + 128); break;
    case 16: PutLe16(data + 2 * index, uint32_t(value)); break;
    case 24: PutSample24(data, int(index), int32_t(value)); break;
    default: PutLe32(data + 4 * index, uint32_t(value)); break;
    }
}

void StoreSampleFullRange(uint8_t* data, int bits, size_t index, int64_t value) {
    const int64_t limit = SampleLimit(bits);
    value = std::clamp(value, -limit - 1, limit);
    switch (bits) {
    case 8: data[index] = uint8_t(value + 128); break;
    case 16: PutLe16(data + 2 * index, uint32_t(value)); break;
    case 24: PutSample24(data, int(index), int32_t(value)); break;
    default: PutLe32(data + 4 * index, uint32_t(value)); break;
    }
}

void StoreSample(uint8_t* data, int bits, size_t index, double value) {
    const double limit = double(SampleLimit(bits));
    if (!(value == value)) value = 0; // NaN never reaches a sample
    value = std::clamp(value, -limit, limit);
    if (bits == 8) {
        // The offset is added before the cut, so fractions go down: -0.5 becomes 127, which reads
        // back as -1. Wider samples are cut towards zero.
        data[index] = uint8_t(int(value + 128.0));
        return;
    }
    StoreSampleInt(data, bits, index, int64_t(std::clamp(value, -limit, limit)));
}

CWave::CWave() = default;

CWave::~CWave() {
    if (file_) std::fclose(file_);
}

// Derives the dependent fields as well: 2 channels, 44100 Hz and 16 bits give a blockAlign of 4
// and 176400 bytes per second.
void CWave::SetFormat(int ch, int rate, int bits) {
    formatTag = kFormatPcm;
    channels = uint16_t(ch);
    sampleRate = uint32_t(rate);
    bitsPerSample = uint16_t(bits);
    blockAlign = uint16_t(ch * (bits / 8));
    bytesPerSecond = uint32_t(ch * (bits / 8) * rate);
}

// Returns 0 on success, -1 for a wrong mode or a file that does not open, and 1 when the header
// cannot be read or written. A file already open is closed first.
int CWave::Open(const std::string& path, int32_t mode) {
    if (IsOpen()) Close();
    if (!IsFileMode(mode)) return -1;
    mode_ = mode;
    if (mode == WAVEMODE_READ_FILE) {
        file_ = std::fopen(path.c_str(), "rb");
        if (!file_) return -1;
        std::fseek(file_, 0, SEEK_END);
        fileLength = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
        if (!ReadHeader()) {
            std::fclose(file_);
            file_ = nullptr;
            return 1;
        }
        return 0;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return -1;
    // The first header must claim no data, and Write counts up from here.
    frameCount = 0;
    const bool ext = mode == WAVEMODE_WRITE_FILE_EXT;
    if (!(ext ? WriteExtensibleHeader() : WriteHeader())) {
        std::fclose(file_);
        file_ = nullptr;
        return 1;
    }
    dataLength = ext ? kExtensibleHeaderBytes : kPcmHeaderBytes;
    return 0;
}

// Writes to a stream that the caller opened. If the header fails, the stream is let go without
// being closed. Later, Detach gives it back open, whereas Close and the destructor would close it.
int CWave::AttachFile(std::FILE* stream, int32_t mode) {
    if (IsOpen()) Close();
    if ((mode != WAVEMODE_WRITE_FILE && mode != WAVEMODE_WRITE_FILE_EXT) || !stream) return -1;
    mode_ = mode;
    file_ = stream;
    frameCount = 0;
    const bool ext = mode == WAVEMODE_WRITE_FILE_EXT;
    if (!(ext ? WriteExtensibleHeader() : WriteHeader())) {
        file_ = nullptr;
        return 1;
    }
    dataLength = ext ? kExtensibleHeaderBytes : kPcmHeaderBytes;
    return 0;
}

bool CWave::Detach() {
    if (!file_ || (mode_ != WAVEMODE_WRITE_FILE && mode_ != WAVEMODE_WRITE_FILE_EXT)) return false;
    bool ok = true;
    long end = std::ftell(file_);
    if (end > 0 && (end & 1)) ok = std::fputc(0, file_) != EOF;
    // The call stands before && ok so that it runs even after an earlier failure; ok still
    // remembers that failure.
    ok = std::fseek(file_, 0, SEEK_SET) == 0 && ok;
    ok = (mode_ == WAVEMODE_WRITE_FILE_EXT ? WriteExtensibleHeader() : WriteHeader()) && ok;
    ok = std::fflush(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

// The image stays the caller's: it is used in place and not freed here, so it must outlive the use
// of this object. Return values are those of Open.
int CWave::OpenMemory(uint8_t* image, size_t size, int32_t mode) {
    if (IsOpen()) Close();
    if (mode < WAVEMODE_READ_MEMORY || mode > WAVEMODE_WRITE_MEMORY_EXT || !image) return -1;
    mode_ = mode;
    image_ = image;
    imageSize_ = size;
    position_ = 0;
    fileLength = 0;
    if (mode == WAVEMODE_READ_MEMORY) {
        if (!ReadHeader()) {
            image_ = nullptr;
            return 1;
        }
        return 0;
    }
    frameCount = 0;
    const bool ext = mode == WAVEMODE_WRITE_MEMORY_EXT;
    if (!(ext ? WriteExtensibleHeader() : WriteHeader())) {
        image_ = nullptr;
        return 1;
    }
    dataLength = ext ? kExtensibleHeaderBytes : kPcmHeaderBytes;
    return 0;
}

bool CWave::Close() {
    bool ok = true;
    switch (mode_) {
    case WAVEMODE_READ_FILE:
        if (file_) std::fclose(file_);
        break;
    case WAVEMODE_WRITE_FILE:
    case WAVEMODE_WRITE_FILE_EXT:
        if (file_) {
            // RIFF chunks are padded to even lengths.
            long end = std::ftell(file_);
            // The pad byte is not counted in frameCount, so the data length in the header leaves
            // it out.
            if (end > 0 && (end & 1)) ok = std::fputc(0, file_) != EOF;
            ok = std::fseek(file_, 0, SEEK_SET) == 0 && ok;
            ok = (mode_ == WAVEMODE_WRITE_FILE_EXT ? WriteExtensibleHeader() : WriteHeader()) && ok;
            ok = std::fclose(file_) == 0 && ok;
        }
        break;
    case WAVEMODE_WRITE_MEMORY:
    case WAVEMODE_WRITE_MEMORY_EXT:
        if (image_) {
            // Back to the start, so that the final header overwrites the first one instead of
            // following the samples.
            position_ = 0;
            ok = mode_ == WAVEMODE_WRITE_MEMORY_EXT ? WriteExtensibleHeader() : WriteHeader();
        }
        break;
    default: break;
    }
    // With both pointers null a second Close does nothing and returns true.
    file_ = nullptr;
    image_ = nullptr;
    return ok;
}

// All or nothing: returns n or 0. A short read from a file still moves the file position, while a
// refused read from an image moves nothing.
int32_t CWave::Read(void* buffer, int32_t n) {
    if (n <= 0) return 0;
    if (image_) {
        if (position_ + size_t(n) > imageSize_) return 0;
        std::memcpy(buffer, image_ + position_, size_t(n));
        position_ += size_t(n);
        return n;
    }
    if (!file_) return 0;
    return std::fread(buffer, 1, size_t(n), file_) == size_t(n) ? n : 0;
}

int32_t CWave::WriteBytes(const void* buffer, int32_t n) {
    if (n <= 0) return 0;
    if (image_) {
        if (position_ + size_t(n) > imageSize_) return 0;
        std::memcpy(image_ + position_, buffer, size_t(n));
        position_ += size_t(n);
        return n;
    }
    if (!file_) return 0;
    return std::fwrite(buffer, 1, size_t(n), file_) == size_t(n) ? n : 0;
}

int32_t CWave::Write(const void* samples, int32_t n) {
    if (WriteBytes(samples, n) != n) return 0;
    // Each call should carry whole frames, because the remainder is dropped: two writes of 6 bytes
    // in 16-bit stereo count as 2 frames, although 12 bytes hold 3.
    if (channels && bitsPerSample >= 8) frameCount += n / channels / (bitsPerSample / 8);
    return n;
}

bool CWave::WriteHeader() {
    uint8_t h[kPcmHeaderBytes];
    const uint32_t block = uint32_t(bitsPerSample / 8) * channels;
    PutPcmHeader(h, channels, sampleRate, bitsPerSample, uint32_t(frameCount) * block);
    return WriteBytes(h, kPcmHeaderBytes) == kPcmHeaderBytes;
}

bool CWave::WriteExtensibleHeader() {
    uint8_t h[kExtensibleHeaderBytes];
    const uint32_t block = uint32_t(bitsPerSample / 8) * channels;
    const uint32_t data = uint32_t(frameCount) * block;
    // The RIFF length leaves out its own first 8 bytes, so the 68-byte header adds 60. The format
    // chunk's 40 bytes are 16 basic ones, a 2-byte size and the 22 bytes it announces.
    PutRiffFmt(h, data + 60, 40, kFormatExtensible, channels, sampleRate, block * sampleRate, block, bitsPerSample);
    PutLe16(h + 36, 22);
    PutLe16(h + 38, bitsPerSample);
    // The channel mask for front left and front right; ReadHeader accepts no other value.
    PutLe32(h + 40, 3);
    std::memcpy(h + 44, kPcmSubFormat, 16);
    std::memcpy(h + 60, "data", 4);
    PutLe32(h + 64, data);
    return WriteBytes(h, kExtensibleHeaderBytes) == kExtensibleHeaderBytes;
}

// An image just moves its position. A file is read through, not seeked, so a chunk that runs past
// the end is noticed as a failure.
bool CWave::Skip(uint32_t n) {
    if (image_) {
        if (position_ + n > imageSize_) return false;
        position_ += n;
        return true;
    }
    std::vector<uint8_t> scratch(std::min<uint32_t>(n, kChunkLimit));
    return n == 0 || Read(scratch.data(), int32_t(n)) == int32_t(n);
}

// Walks the chunks until "data", skipping unknown ones. Fields are overwritten as they are read,
// so after a false result they may hold values from the refused header.
bool CWave::ReadHeader() {
    uint8_t id[12];
    if (Read(id, 12) != 12 || std::memcmp(id, "RIFF", 4) != 0 || std::memcmp(id + 8, "WAVE", 4) != 0) return false;
    bool haveFormat = false;
    std::vector<uint8_t> body;
    for (;;) {
        uint8_t chunk[8];
        if (Read(chunk, 8) != 8) return false;
        // Lengths are unsigned; chunks of odd length carry a pad byte.
        const uint32_t length = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > uint32_t(kChunkLimit)) return false;
            body.resize(length);
            if (Read(body.data(), int32_t(length)) != int32_t(length)) return false;
            if ((length & 1) && !Skip(1)) return false;
            formatTag = Le16(body.data());
            channels = Le16(body.data() + 2);
            sampleRate = Le32(body.data() + 4);
            bytesPerSecond = Le32(body.data() + 8);
            blockAlign = Le16(body.data() + 12);
            bitsPerSample = Le16(body.data() + 14);
            if (formatTag == kFormatExtensible) {
                if (length < 40 || Le16(body.data() + 16) != 22 || Le16(body.data() + 18) != bitsPerSample ||
                    Le32(body.data() + 20) != 3 || std::memcmp(body.data() + 24, kPcmSubFormat, 16) != 0)
                    return false;
            } else if (formatTag != kFormatPcm) {
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Without the format, the data could not be divided into frames, so "fmt " has to come
            // first.
            if (!haveFormat) return false;
            // The data holds at most what follows in the file or image.
            int64_t available = -1;
            if (image_)
                available = int64_t(imageSize_) - int64_t(position_);
            else if (fileLength > 0)
                available = fileLength - std::ftell(file_);
            dataLength = length;
            declaredDataLength = length;
            // A header that claims 1000 bytes with only 600 left gives a dataLength of 600;
            // declaredDataLength keeps the 1000.
            if (available >= 0 && dataLength > available) dataLength = available;
            break;
        } else {
            if (length > uint32_t(kChunkLimit)) return false;
            if (!Skip(length + (length & 1))) return false;
        }
    }
    const int64_t block = int64_t(bitsPerSample) * channels / 8; // both come from the file
    // In 24-bit stereo a block is 6 bytes, so 600 bytes make 100 frames and an incomplete last
    // frame is dropped. The test keeps a header with zero channels or bits from causing a division
    // by zero before the check below refuses it.
    frameCount = block > 0 ? int32_t(std::min<int64_t>(dataLength / block, INT32_MAX)) : 0;
    // A rate of 0 is refused too: a clip's lengths and times are divided by it.
    return (channels == 1 || channels == 2) &&
           (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32) && sampleRate > 0;
}

} // namespace sondra
