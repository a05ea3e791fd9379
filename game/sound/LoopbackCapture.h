#pragma once
// Records what the computer plays: the mix of the default output device, turned
// into the PCM format the owner asked for (downmix to 16-bit stereo, low-pass
// filter, rate and format conversion) and handed over in blocks of fixed size on
// a capture thread. When the user switches the default output device the capture
// follows it without ending the recording.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/sound/Wave.h"
#include "platform/base/Thread.h"
#include "platform/media/AudioDevice.h"

class CLoopbackCapture {
public:
    // Gets every full block; once more with null data and 0 bytes when the
    // capture has ended. The result is not used.
    using Callback = int (*)(void* context, const uint8_t* data, int32_t bytes);
    using SourceFactory = std::function<std::unique_ptr<platform::media::LoopbackSource>()>;
    // The default output device's name (empty when none).
    using DefaultDevice = std::function<std::string()>;

    explicit CLoopbackCapture(SourceFactory source = {}, DefaultDevice defaultDevice = {});
    ~CLoopbackCapture();
    CLoopbackCapture(const CLoopbackCapture&) = delete;
    CLoopbackCapture& operator=(const CLoopbackCapture&) = delete;

    // The sound server answers (the capture dialog offers loopback only then).
    static bool IsAvailable();
    int GetDeviceCount() const;
    bool GetDefaultDeviceName(std::string& name) const;
    int GetDeviceName(int index, std::string& name) const;

    void SetBlockSize(int32_t bytes) { blockSize_ = bytes; }
    int32_t BlockSize() const { return blockSize_; }
    double BlockDuration() const { return 0.1; }

    // Captures the default output device; false when there is none or it cannot
    // be opened.
    bool Start(int outChannels, int outRate, int outBits, void* context, Callback callback);
    // Ends the capture and waits for the capture thread; the end notification has
    // been given when it returns. A second call returns at once.
    void Stop();
    bool Running() const { return thread_.Running(); }
    // The device being captured.
    std::string DeviceName() const;

    // The processing chain for a mix of this format (steps of the capture thread,
    // open for tests): downmix, filter and converter as needed.
    void Configure(const platform::media::AudioFormat& capture, uint32_t channelMask);
    void SetWantedFormat(int channels, int rate, int bits);
    void ProcessPacket(const uint8_t* data, int32_t bytes);
    bool HasFilter() const { return filter_ != nullptr; }
    int FilterCutoff() const { return filterCutoff_; }
    bool HasConverter() const { return converter_ != nullptr; }
    bool Downmixes() const { return downmix_; }
    // Blocks go to this callback (set by Start, or by tests).
    void SetCallback(void* context, Callback callback);

private:
    void CaptureThread();
    void FreeChain();

    SourceFactory sourceFactory_;
    DefaultDevice defaultDevice_;
    void* context_ = nullptr;
    Callback callback_ = nullptr;
    CWave wave_;
    int32_t blockSize_ = 17640;
    LowPassFilter* filter_ = nullptr;
    int filterCutoff_ = 0;
    WaveConverter* converter_ = nullptr;
    std::vector<uint8_t> filterBuffer_, convertBuffer_, downmixBuffer_;
    int outRate_ = 44100, outChannels_ = 2, outBits_ = 16;
    platform::media::AudioFormat capture_;
    uint32_t channelMask_ = 3;
    bool downmix_ = false;
    bool narrow_ = false; // integer samples deeper than 16 bits cut to 16
    int processChannels_ = 2, processBits_ = 16;
    std::vector<uint8_t> blocks_[2];
    int32_t fill_[2] = {0, 0};
    int blockIndex_ = 0;

    std::unique_ptr<platform::media::LoopbackSource> source_;
    mutable std::mutex nameMutex_;
    std::string deviceName_;
    std::mutex startStop_; // Start and Stop never overlap
    std::atomic<bool> stop_{false};
    platform::Thread thread_;
};
