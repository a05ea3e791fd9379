/*
 * Moves sample bytes between memory and a RIFF/WAVE stream kept in a plain file or a data file,
 * and filters blocks of PCM. Open picks the handle by mode and parses or writes the header; Read
 * and Write then continue through that handle. A plain file gets its header twice, first with no
 * frames and again in Close with the count Write has added up. The low-pass filter stands apart:
 * one is created per stream, fed the blocks in order and freed.
 */
#include "game/sound/Wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/Path.h"
#include "shared/audio/WaveBytes.h"
#include "shared/datafile/DataFile.h"

namespace {

using wavebytes::kPcmSubFormat;
using wavebytes::Le16;
using wavebytes::Le32;
using wavebytes::PutLe16;
using wavebytes::PutLe32;
using wavebytes::PutPcmHeader;

bool SupportedLayout(const WaveFormat& f) {
    return f.channels != 0 &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32);
}

} // namespace

CWave::CWave() = default;

CWave::~CWave() { Close(); }

// Keeps at most 255 units and the terminator; null becomes the empty path. Longer paths are cut,
// which is why Open checks the length first.
void CWave::SetPath(const char16_t* path) {
    size_t n = 0;
    while (path && path[n] && n + 1 < std::size(path_)) {
        path_[n] = path[n];
        ++n;
    }
    path_[n] = 0;
}

bool CWave::CreatePlain() {
    if (file_) std::fclose(file_);
    file_ = std::fopen(platform::NativePath(path_).c_str(), "wb");
    return file_ != nullptr;
}

int CWave::Open(const char16_t* path, int32_t mode) {
    // Comes before mode_ changes: Close needs the old mode to know whether the old file's header
    // must be rewritten.
    Close();
    // Paths that do not fit are refused rather than cut to another file's name.
    if (!path || std::char_traits<char16_t>::length(path) >= std::size(path_)) return -1;
    SetPath(path);
    mode_ = mode;
    switch (mode) {
    case WAVEOPEN_READ_FILE:
        file_ = std::fopen(platform::NativePath(path_).c_str(), "rb");
        if (!file_) return -1;
        break;
    case WAVEOPEN_WRITE_FILE:
        if (!CreatePlain()) return -1;
        // The header now announces 0 data bytes and only reserves its 44 bytes until Close fills
        // in the count.
        frameCount_ = 0;
        if (!WriteHeader()) {
            Close();
            return -1;
        }
        return 0;
    case WAVEOPEN_READ_DATAFILE:
        dataFile_ = new CDataFile();
        if (!dataFile_->OpenRead(path_)) {
            delete dataFile_;
            dataFile_ = nullptr;
            return -1;
        }
        break;
    case WAVEOPEN_WRITE_DATAFILE:
        dataFile_ = new CDataFile();
        if (!dataFile_->OpenWrite(path_, 0x100000)) {
            delete dataFile_;
            dataFile_ = nullptr;
            return -1;
        }
        // frameCount_ is not reset in this mode, so the header carries the count set before Open.
        if (!WriteHeader()) {
            Close();
            return -1;
        }
        return 0;
    default: return -1;
    }
    if (!ReadHeader()) {
        Close();
        return 1;
    }
    return 0;
}

int CWave::Close() {
    if (file_) {
        if (mode_ == WAVEOPEN_WRITE_FILE && std::fseek(file_, 0, SEEK_SET) == 0) WriteHeader();
        std::fclose(file_);
        file_ = nullptr;
    }
    if (dataFile_) {
        dataFile_->Close();
        delete dataFile_;
        dataFile_ = nullptr;
    }
    return 0;
}

size_t CWave::RawRead(void* data, size_t bytes) {
    if (file_) return std::fread(data, 1, bytes, file_);
    if (dataFile_) {
        int32_t got = dataFile_->Read(data, int32_t(bytes));
        return got > 0 ? size_t(got) : 0;
    }
    return 0;
}

// Reads and discards instead of seeking, so it works for both sources: 10000 bytes go as 4096,
// 4096 and 1808.
bool CWave::Skip(uint32_t bytes) {
    uint8_t buffer[4096];
    while (bytes > 0) {
        size_t n = std::min<size_t>(bytes, sizeof buffer);
        if (RawRead(buffer, n) != n) return false;
        bytes -= uint32_t(n);
    }
    return true;
}

// Walks the chunks until both the format and the samples are found, and leaves the read position
// on the first sample. Running out of data before that returns false.
bool CWave::ReadHeader() {
    uint8_t head[12];
    if (RawRead(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    bool haveData = false;
    // A data chunk before the fmt chunk (plain files only): where its samples start.
    long dataOffset = -1;
    std::vector<uint8_t> body;
    for (;;) {
        uint8_t chunk[8];
        if (RawRead(chunk, 8) != 8) return false;
        uint32_t length = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length > uint32_t(kWaveChunkLimit)) return false;
            body.resize(length);
            if (RawRead(body.data(), length) != length) return false;
            if ((length & 1) && !Skip(1)) return false;
            // A chunk too short for what its tag needs is refused, never read beyond.
            if (length < 16) return false;
            std::memcpy(&format_, body.data(), 16);
            format_.formatTag = Le16(body.data());
            format_.channels = Le16(body.data() + 2);
            format_.sampleRate = Le32(body.data() + 4);
            format_.bytesPerSecond = Le32(body.data() + 8);
            format_.blockAlign = Le16(body.data() + 12);
            format_.bitsPerSample = Le16(body.data() + 14);
            // The 16 basic bytes, the extension's 2-byte size and its 22 bytes make the 40
            // required. All bits of a sample must be valid, and the channel mask must be 3, front
            // left and right.
            if (format_.formatTag == kWaveFormatExtensible) {
                if (length < 40 || Le16(body.data() + 16) != 22 || Le16(body.data() + 18) != format_.bitsPerSample ||
                    Le32(body.data() + 20) != 3 || std::memcmp(body.data() + 24, kPcmSubFormat, 16) != 0)
                    return false;
            } else if (format_.formatTag != kWaveFormatPcm) {
                return false;
            }
            // No channels, or a sample width nothing here can play or convert.
            if (!SupportedLayout(format_)) return false;
            haveFormat = true;
            if (dataOffset >= 0) {
                if (std::fseek(file_, dataOffset, SEEK_SET) != 0) return false;
                haveData = true;
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The size is kept signed, so a length such as 0xFFFFFFFF is held at 0x7FFFFFFF.
            dataSize_ = int32_t(std::min<uint32_t>(length, 0x7FFFFFFF));
            if (!haveFormat) {
                // The samples come first: remember where, find the format behind
                // them and come back. A data file cannot seek, so it is refused.
                if (!file_) return false;
                dataOffset = std::ftell(file_);
                if (dataOffset < 0 || std::fseek(file_, long(length + (length & 1)), SEEK_CUR) != 0) return false;
                continue;
            }
            haveData = true;
        } else {
            if (length > uint32_t(kWaveChunkLimit)) return false;
            // Chunks are padded to an even length.
            if (!Skip(length + (length & 1))) return false;
        }
        if (haveFormat && haveData) {
            // For 16-bit stereo a frame is 2 * 16 / 8 = 4 bytes, so 176400 data bytes give 44100
            // frames; an incomplete last frame is not counted.
            int frameBytes = format_.channels * format_.bitsPerSample / 8;
            frameCount_ = frameBytes ? dataSize_ / frameBytes : 0;
            return true;
        }
    }
}

bool CWave::WriteHeader() {
    uint8_t h[kWaveHeaderBytes];
    const uint32_t bits = format_.bitsPerSample, channels = format_.channels, rate = format_.sampleRate;
    const uint32_t dataBytes = channels * (bits * uint32_t(frameCount_) / 8);
    PutPcmHeader(h, channels, rate, bits, dataBytes);
    if (mode_ == WAVEOPEN_WRITE_FILE) return file_ && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
    return dataFile_ && dataFile_->Write(h, sizeof h) != 0;
}

int32_t CWave::Write(const void* data, int32_t bytes) {
    if (bytes <= 0) return 0;
    bool ok = false;
    if (file_)
        ok = std::fwrite(data, 1, size_t(bytes), file_) == size_t(bytes);
    else if (dataFile_)
        ok = dataFile_->Write(data, bytes) == bytes;
    if (!ok) return 0;
    // Each call counts its whole frames only, so blocks should end on a frame: 4410 bytes of
    // 16-bit stereo count as 1102 frames and leave 2 bytes out of the header's size. The test also
    // keeps both divisors above 0.
    if (format_.channels && format_.bitsPerSample >= 8)
        frameCount_ += bytes / format_.channels / (format_.bitsPerSample / 8);
    return bytes;
}

int32_t CWave::Read(void* data, int32_t bytes) {
    if (bytes <= 0) return 0;
    return int32_t(RawRead(data, size_t(bytes)));
}

// Must precede Open for writing, which puts these values into the header. 2 channels at 44100 Hz
// and 16 bits give 176400 bytes per second and a block of 4.
void CWave::SetFormat(int channels, int rate, int bits) {
    format_.formatTag = 1;
    format_.channels = uint16_t(channels);
    format_.sampleRate = uint32_t(rate);
    format_.bitsPerSample = uint16_t(bits);
    format_.bytesPerSecond = uint32_t(channels * (rate * bits / 8));
    format_.blockAlign = uint16_t(channels * (bits / 8));
}

void CWave::GetFormat(int& channels, int& rate, int& bits, int32_t& dataSize) const {
    channels = format_.channels;
    rate = int(format_.sampleRate);
    bits = format_.bitsPerSample;
    // Set by ReadHeader alone; Write does not change it.
    dataSize = dataSize_;
}

double CWave::GetDuration() const { return format_.sampleRate ? double(frameCount_) / format_.sampleRate : 0.0; }

// ---- Low-pass filter ----

LowPassFilter* CreateLowPassFilter(const CWave& wave, int channels, int rate, int bits, int cutoff) {
    // The filter has delay lines for two channels and decodes 8 and 16 bits only. The null
    // returned otherwise makes ApplyLowPassFilter return 0.
    if (channels < 1 || channels > 2 || rate <= 0 || (bits != 8 && bits != 16)) return nullptr;
    const double pi = wave.Pi();
    auto* f = new LowPassFilter;
    f->taps = 201;
    const int half = (f->taps - 1) / 2;
    // The cutoff in radians per sample: 11025 Hz at a rate of 44100 is a quarter turn, about
    // 1.5708.
    const double wc = 2.0 * pi * cutoff / rate;
    f->coefficients.resize(size_t(f->taps));
    for (int n = -half; n <= half; ++n) {
        // A Hamming window, 1 at the centre and 0.08 at both ends, which softens the cut of the
        // endless sinc to 201 taps.
        double w = 0.54 + 0.46 * std::cos(pi * n / half);
        // At n = 0 the quotient would be 0 / 0, so its limit wc / pi is used, 0.5 for the cutoff
        // above.
        f->coefficients[size_t(n + half)] = n == 0 ? w * wc / pi : w * std::sin(wc * n) / (pi * n);
    }
    for (int c = 0; c < channels; ++c) f->delay[c].assign(size_t(f->taps), 0.0);
    f->index = 0;
    f->rate = rate;
    f->channels = channels;
    f->bits = bits;
    return f;
}

// Convolves each channel with the coefficients. The delay lines and the index outlive the call, so
// successive blocks join without a seam. Output may be the input buffer, since each sample is read
// before its place is written.
int32_t ApplyLowPassFilter(LowPassFilter* f, const void* input, void* output, int32_t bytes) {
    if (!f || bytes <= 0) return 0;
    const int samples = f->bits == 8 ? bytes : bytes / 2;
    const int frames = samples / f->channels;
    auto in = static_cast<const uint8_t*>(input);
    auto out = static_cast<uint8_t*>(output);
    for (int frame = 0; frame < frames; ++frame) {
        for (int c = 0; c < f->channels; ++c) {
            int s = frame * f->channels + c;
            // 8-bit samples are unsigned around 128; 16-bit ones are joined from little-endian
            // bytes, FF FF becoming -1.
            double x = f->bits == 8 ? double(in[s]) - 128 : double(int16_t(uint16_t(in[2 * s] | in[2 * s + 1] << 8)));
            std::vector<double>& ring = f->delay[c];
            ring[size_t(f->index)] = x;
            double y = 0;
            int k = 0;
            // ring[(index - k) mod taps]: first down to 0, then from the top.
            for (int j = f->index; j >= 0; --j, ++k) y += f->coefficients[size_t(k)] * ring[size_t(j)];
            // With index 2 the loop above pairs coefficients 0 to 2 with ring[2] to ring[0], and
            // this one pairs 3 to 200 with ring[200] down to ring[3].
            for (int j = f->taps - 1; k < f->taps; --j, ++k) y += f->coefficients[size_t(k)] * ring[size_t(j)];
            if (f->bits == 8) {
                // Clamped before the conversion, so a loud peak stays at 1 or 255 instead of
                // wrapping round.
                y = std::clamp(y, -127.0, 127.0) + 128.0;
                out[s] = uint8_t(int(y));
            } else {
                int v = int(std::clamp(y, -32767.0, 32767.0));
                PutLe16(out + 2 * s, uint32_t(v));
            }
        }
        // Moves once per frame, after all channels, because they share the index.
        f->index = (f->index + 1) % f->taps;
    }
    return bytes;
}

void FreeLowPassFilter(LowPassFilter* filter) { delete filter; }
