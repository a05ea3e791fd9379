#pragma once
// Captures what an output device plays (its monitor on the sound server), brings
// it to the clip format (downmix of many channels or float to 16-bit stereo, an
// anti-alias low-pass when the rate drops, then the converter) and cuts it into
// blocks of a tenth of a second for a tap and, while file writing is on, a WAV file.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sondravelin/core/Clip.h"
#include "platform/media/AudioDevice.h"

namespace sondra {

class LoopbackCapture {
public:
    using SourceFactory = std::function<std::unique_ptr<platform::media::LoopbackSource>()>;
    // written: the block went into the file being recorded.
    using Tap = std::function<void(const uint8_t* data, int32_t bytes, bool written)>;

    explicit LoopbackCapture(SourceFactory factory = platform::media::MakeServerLoopback);
    ~LoopbackCapture();
    LoopbackCapture(const LoopbackCapture&) = delete;
    LoopbackCapture& operator=(const LoopbackCapture&) = delete;

    // The output devices whose mix can be captured, by friendly name.
    static std::vector<platform::media::OutputDevice> Devices();
    // `device` is a server name; empty: the default output. False when there is
    // no such device or its monitor cannot be opened.
    bool Start(const std::string& device, const ClipFormat& format);
    // Ends the capture thread and waits for it.
    void Stop();
    bool SetFileWriting(bool on, const std::string& path = {});
    void SetTap(Tap tap);
    int32_t BlockBytes() const { return blockBytes_; }

    // The processing of one packet of the mix (open for tests).
    void Configure(const platform::media::AudioFormat& mix, uint32_t channelMask, const ClipFormat& out);
    void ProcessPacket(const uint8_t* data, int32_t bytes);
    bool HasFilter() const { return filter_ != nullptr; }
    bool HasConverter() const { return converter_ != nullptr; }

private:
    void Run();

    SourceFactory factory_;
    std::unique_ptr<platform::media::LoopbackSource> source_;
    ClipFormat out_;
    platform::media::AudioFormat mix_;
    uint32_t mask_ = 3;
    bool downmix_ = false;
    int workChannels_ = 2, workBits_ = 16;
    CWave wave_;
    std::unique_ptr<FirFilter> filter_;
    std::unique_ptr<WaveConverter, void (*)(WaveConverter*)> converter_{nullptr, FreeWaveConverter};
    std::vector<uint8_t> downmixBuffer_, filterBuffer_, convertBuffer_;
    int32_t blockBytes_ = 17640;
    std::vector<uint8_t> block_;
    int32_t fill_ = 0;
    Tap tap_;
    CWave file_;
    bool writing_ = false;
    std::mutex mutex_; // the tap, the file and the block
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace sondra
