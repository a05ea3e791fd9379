#pragma once
// RIFF/WAVE sound data, as a plain .wav file or inside a data file, and the sample
// low-pass filter of recording (conversions and the downmix are in shared/audio).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "shared/audio/Pcm.h"

class CDataFile;

enum WaveOpenMode : int32_t {
    WAVEOPEN_READ_FILE = 0,
    WAVEOPEN_WRITE_FILE = 1,
    WAVEOPEN_READ_DATAFILE = 2,
    WAVEOPEN_WRITE_DATAFILE = 3,
};

#pragma pack(push, 1)
struct WaveFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 16);

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
constexpr int32_t kWaveHeaderBytes = 44;
constexpr int32_t kWaveChunkLimit = 65536;

class CWave {
public:
    CWave();
    virtual ~CWave();
    CWave(const CWave&) = delete;
    CWave& operator=(const CWave&) = delete;

    // 0 opened; 1 opened but the header was refused (closed again); -1 cannot open.
    int Open(const char16_t* path, int32_t mode);
    int Close();
    bool ReadHeader();
    bool WriteHeader();
    // Bytes written, 0 on a short write (the frame count is then unchanged).
    int32_t Write(const void* data, int32_t bytes);
    int32_t Read(void* data, int32_t bytes);
    void SetFormat(int channels, int rate, int bits);
    void GetFormat(int& channels, int& rate, int& bits, int32_t& dataSize) const;
    uint16_t GetFormatTag() const { return format_.formatTag; }
    double GetDuration() const;

    // Owners that prepare the object themselves (the recorder) set these directly.
    WaveFormat& Format() { return format_; }
    int32_t& FrameCount() { return frameCount_; }
    int32_t DataSize() const { return dataSize_; }
    int32_t Mode() const { return mode_; }
    bool IsOpen() const { return file_ != nullptr || dataFile_ != nullptr; }
    void SetPath(const char16_t* path);
    void SetMode(int32_t mode) { mode_ = mode; }
    // Creates the plain file of the path for writing (mode 1) without a header.
    bool CreatePlain();
    double Pi() const { return pi_; }

private:
    size_t RawRead(void* data, size_t bytes);
    bool Skip(uint32_t bytes);

    double pi_ = 3.141592;
    int32_t mode_ = WAVEOPEN_READ_FILE;
    std::FILE* file_ = nullptr;
    CDataFile* dataFile_ = nullptr;
    WaveFormat format_{};
    int32_t frameCount_ = 0;
    char16_t path_[256] = {};
    int32_t dataSize_ = 0;
};

struct LowPassFilter {
    int32_t taps;
    std::vector<double> coefficients;
    std::vector<double> delay[2];
    int32_t index;
    int32_t rate, channels, bits;
};

LowPassFilter* CreateLowPassFilter(const CWave& wave, int channels, int rate, int bits, int cutoff);
int32_t ApplyLowPassFilter(LowPassFilter* filter, const void* input, void* output, int32_t bytes);
void FreeLowPassFilter(LowPassFilter* filter);
