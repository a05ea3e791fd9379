#pragma once
// The editor's one class for WAV data: RIFF/WAVE files on disk and WAV images in
// memory (the clipboard form), the PCM format of a clip, and the state the signal
// processing operations share (pi, the progress callback, the FFT tables). The
// samples themselves belong to the caller; CWave only moves bytes between them and
// files or images, and processes blocks handed to it.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/audio/Pcm.h"

namespace sondra {

enum WaveMode : int32_t {
    WAVEMODE_READ_FILE = 0,
    WAVEMODE_WRITE_FILE = 1,
    WAVEMODE_WRITE_FILE_EXT = 2,
    WAVEMODE_READ_MEMORY = 4,
    WAVEMODE_WRITE_MEMORY = 5,
    WAVEMODE_WRITE_MEMORY_EXT = 6,
};

constexpr int32_t kPcmHeaderBytes = 44;
constexpr int32_t kExtensibleHeaderBytes = 68;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr int32_t kChunkLimit = 65536;
// Clips and images stay below this many bytes (lengths are 32-bit signed).
constexpr int64_t kClipLimit = 2147483647;

// (total, done), both in the same unit.
using ProgressCallback = std::function<void(uint32_t total, uint32_t done)>;

// Processing state records; each serves one stream and is freed by its owner.
struct FirFilter {
    int32_t taps = 1;
    std::vector<double> coefficients;
    std::vector<double> delay[2];
    std::vector<double> second; // band-stop: the high-pass part; empty otherwise
    std::vector<double> secondDelay[2];
    int32_t ring = 0;
    int32_t rate = 0, channels = 0, bits = 0;
};

struct EffectorParams {
    double baseDelay = 0;  // ms
    double rightDelay = 0; // ms, added for the right channel
    double feedback = 0;   // %
    double mix = 0;        // %
    int32_t waveform[2] = {0, 0};
    double depth[2] = {0, 0};         // ms
    double frequency[2] = {0.1, 0.1}; // Hz
};

struct Effector {
    int32_t length = 1;
    std::vector<double> line[2];
    int32_t write = 0;
    int32_t rate = 0, channels = 0, bits = 0;
    double baseDelay = 0, rightDelay = 0;
    int32_t waveform[2] = {0, 0};
    double depth[2] = {0, 0};
    double period[2] = {1, 1};
    int32_t phase[2] = {0, 0};
    std::vector<double> table[2];
    double feedback = 0, wet = 0, dry = 1;
};

struct StereoProcessor {
    std::vector<int64_t> line;
    int32_t index = 0;
    int32_t length = 1;
    int32_t rate = 0, channels = 0, bits = 0;
};

struct GainSettings {
    int32_t channels = 0, rate = 0, bits = 0;
    int32_t left = 256, right = 256; // 1/256 units
};

// A small 15-bit generator (0..32767), one per pitch shifter, seedable for tests.
struct Rand15 {
    uint32_t state = 1;
    int Next() {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) & 0x7FFF);
    }
};

struct PitchShifter {
    int32_t channels = 0, rate = 0, bits = 0;
    double ratio = 1;
    int32_t n = 0, m = 0;
    std::vector<double> re, im, shiftRe, shiftIm, threshold;
    Rand15 random;
};

struct Equalizer {
    int32_t channels = 0, rate = 0, bits = 0;
    int32_t n = 0, m = 0;
    std::vector<double> current;
    std::vector<double> older[2], old[2];
    std::vector<double> aRe, aIm, bRe, bIm;
    std::vector<double> db, gain, window;
};

struct VocalProcessor {
    int32_t channels = 2, rate = 0, bits = 0;
    int32_t centre = 0, width = 0;
    double phaseLimit = 0;
    int32_t lowLimit = 150, highLimit = 14000;
    int32_t vocalLevel = 0, otherLevel = 0;
    int32_t n = 0, m = 0;
    std::vector<double> window;
};

class CWave {
public:
    CWave();
    virtual ~CWave();
    CWave(const CWave&) = delete;
    CWave& operator=(const CWave&) = delete;

    // File modes: 0 opened; 1 header refused (reading, the file is closed again) or
    // not written in full; -1 cannot open or no such mode.
    int Open(const std::string& path, int32_t mode);
    // A write file mode on a stream the caller opened and keeps: Detach writes the
    // final header and leaves the stream open (for a save that replaces a file).
    int AttachFile(std::FILE* stream, int32_t mode);
    bool Detach();
    // Memory modes over an image of `size` bytes; reads and writes never pass its end.
    int OpenMemory(uint8_t* image, size_t size, int32_t mode);
    // Writing: the header again with the final frame count. True when that worked.
    bool Close();
    bool IsOpen() const { return file_ != nullptr || image_ != nullptr; }

    // n, or 0 when fewer than n bytes were there.
    int32_t Read(void* buffer, int32_t n);
    int32_t WriteBytes(const void* buffer, int32_t n);
    // WriteBytes, then the frames of n bytes are counted; 0 on a short write.
    int32_t Write(const void* samples, int32_t n);
    bool WriteHeader();
    bool WriteExtensibleHeader();
    bool ReadHeader();

    // The format before writing (tag 1, byte rate and block align from the rest).
    void SetFormat(int channels, int rate, int bits);
    uint16_t formatTag = kFormatPcm;
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint32_t bytesPerSecond = 176400;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;
    int32_t frameCount = 0;
    int64_t dataLength = 0; // reading: sample bytes (what the file holds); writing: the header's length
    int64_t fileLength = 0;
    uint32_t declaredDataLength = 0; // what the "data" chunk's length field said

    const double pi = 3.141592653;
    ProgressCallback progress;
    // Set from another thread to make a running operation return early.
    std::atomic<bool> cancel{false};
    bool Cancelled() const { return cancel.load(std::memory_order_relaxed); }
    void Report(uint32_t total, uint32_t done) const {
        if (progress) progress(total, done);
    }

    // ---- rate converter and FIR filter
    static std::unique_ptr<WaveConverter, void (*)(WaveConverter*)>
    CreateRateConverter(int inChannels, int inRate, int inBits, int outChannels, int outRate, int outBits);
    static int32_t Resample(WaveConverter* converter, const void* in, void* out, int32_t inBytes);
    // Cut-offs of 0 or less are absent edges; null when both are.
    std::unique_ptr<FirFilter> DesignFir(int channels, int rate, int bits, double lowPass, double highPass,
                                         int halfLength) const;
    int32_t ApplyFir(FirFilter* filter, const void* in, void* out, int32_t bytes);

    // ---- effector, stereo processor, gain, peaks
    std::unique_ptr<Effector> CreateEffector(int channels, int rate, int bits, EffectorParams& params) const;
    int32_t ApplyEffector(Effector* effector, const void* in, void* out, int32_t bytes);
    static std::unique_ptr<StereoProcessor> CreateStereo(int channels, int rate, int bits);
    // Mono input writes 2 x bytes of stereo; stereo input widens in place.
    int32_t ApplyStereo(StereoProcessor* processor, const void* in, void* out, int32_t bytes);
    static GainSettings CreateGain(int channels, int rate, int bits, double leftPercent, double rightPercent);
    int32_t ApplyGain(const GainSettings& gain, const void* in, void* out, int32_t bytes);
    static double PeakLevel(int bits, const void* data, int32_t bytes);
    static double PeakLevelLeft(int bits, const void* data, int32_t bytes);
    static double PeakLevelRight(int bits, const void* data, int32_t bytes);

    // ---- FFT, pitch shifter, equaliser
    static int BlockExponent(int rate);
    void Fft(double* re, double* im, int m, int sign);
    std::unique_ptr<PitchShifter> CreatePitchShifter(int channels, int rate, int bits, double ratio, double speed,
                                                     uint32_t seed) const;
    int32_t ShiftPitch(PitchShifter* shifter, const void* in, void* out, int32_t bytes);
    std::unique_ptr<Equalizer> DesignEqualizer(int channels, int rate, int bits) const;
    void AddEqualizerBand(Equalizer* equalizer, double frequency, double width, double gainDb) const;
    static void FinishEqualizer(Equalizer* equalizer);
    static void ClearEqualizer(Equalizer* equalizer);
    int32_t Equalize(Equalizer* equalizer, const void* in, void* out, int32_t bytes);

    // ---- vocal removal and extraction
    std::unique_ptr<VocalProcessor> CreateVocalProcessor(int channels, int rate, int bits, int width, double phaseLimit,
                                                         int vocalLevel, int otherLevel) const;
    int32_t RemoveVocal(VocalProcessor* processor, const void* in, void* out, int32_t bytes);

private:
    bool Skip(uint32_t n);

    int32_t mode_ = WAVEMODE_READ_FILE;
    std::FILE* file_ = nullptr;
    uint8_t* image_ = nullptr;
    size_t imageSize_ = 0;
    size_t position_ = 0;
    std::vector<double> sin_, cos_;
    int tableExponent_ = 0;
};

// Sample access of the clip formats: 8-bit values come back as value - 128.
int64_t LoadSample(const uint8_t* data, int bits, size_t index);
// Stores with the symmetric limits of the depth (+-127 stored + 128, +-32767, ...).
void StoreSample(uint8_t* data, int bits, size_t index, double value);
void StoreSampleInt(uint8_t* data, int bits, size_t index, int64_t value);
// Stores within the whole range of the depth (-128..127 stored + 128,
// -32768..32767, ...): a value that fits is kept as it is.
void StoreSampleFullRange(uint8_t* data, int bits, size_t index, int64_t value);
int64_t SampleLimit(int bits);
inline uint8_t SilenceByte(int bits) { return bits == 8 ? 128 : 0; }

} // namespace sondra
