#pragma once
// Captures what an output device plays (its monitor on the sound server), brings
// it to the clip format (downmix of many channels or float to 16-bit stereo, an
// anti-alias low-pass when the rate drops, then the converter) and cuts it into
// blocks of a tenth of a second for a tap and, while file writing is on, a WAV file.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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
    // Ends the capture: waits for the capture thread at most the stop wait, and
    // the file being recorded is closed either way. A thread still caught in a
    // read from a stalled sound server is left to end by itself once the read
    // returns: it holds its own share of what it works on, closes its source
    // itself, and reaches neither the tap nor the file any more.
    void Stop();
    // How long Stop waits for the capture thread (2 s; tests shorten it).
    void SetStopWait(std::chrono::milliseconds wait) { stopWait_ = wait; }
    bool SetFileWriting(bool on, const std::string& path = {});
    void SetTap(Tap tap);
    int32_t BlockBytes() const;

    // The processing of one packet of the mix (open for tests).
    void Configure(const platform::media::AudioFormat& mix, uint32_t channelMask, const ClipFormat& out);
    void ProcessPacket(const uint8_t* data, int32_t bytes);
    bool HasFilter() const;
    bool HasConverter() const;

private:
    // The source, the processing, the tap and the file of one capture: shared
    // with its thread, so a thread that Stop gave up on frees nothing of ours.
    struct Chain;

    SourceFactory factory_;
    std::shared_ptr<Chain> chain_;
    std::thread thread_;
    std::chrono::milliseconds stopWait_{2000};
};

} // namespace sondra
