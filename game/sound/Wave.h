#pragma once
// RIFF/WAVE sound data, as a plain .wav file or inside a data file, and the sample
// routines of recording: format and rate conversion, a low-pass filter, the
// downmix of many channels to 16-bit stereo and the 24-bit sample accessors.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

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

// 24-bit samples: three little-endian bytes, sign-extended when read.
int32_t GetSample24(const void* data, int index);
int PutSample24(void* data, int index, int32_t value);

struct WaveConverter {
    int inChannels, inRate, inBits;
    int outChannels, outRate, outBits;
    double position; // in input frames, carried from block to block
    double step;     // input rate / output rate
};

// Null for layouts the converter cannot take (channels other than 1 or 2, widths
// other than 8, 16, 24, 32, rates not above 0).
WaveConverter* CreateWaveConverter(int inChannels, int inRate, int inBits, int outChannels, int outRate, int outBits);
void FreeWaveConverter(WaveConverter* converter);
// Output bytes; the output holds room for input frames / step + 1 output frames.
int32_t ConvertWave(WaveConverter* converter, const void* input, void* output, int32_t inputBytes);
// Frames the output of ConvertWave can need for inputBytes.
int32_t ConvertWaveOutputBytes(const WaveConverter* converter, int32_t inputBytes);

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

// Mixes frames of `channels` samples (speakers named by `mask`) to 16-bit stereo;
// returns the output bytes (frames x 4). Float input: 32-bit samples, full scale 1.0.
int32_t DownmixToStereo16(bool floatInput, const void* input, int channels, uint32_t mask, int bits, int32_t inputBytes,
                          void* output);
