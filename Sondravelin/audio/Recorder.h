#pragma once
// Records from the default input in blocks of a tenth of a second: each block is
// appended to a WAV file while file recording is on, queued for the monitor
// output while monitoring is on, and handed to a tap (the level meters).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Sondravelin/core/Clip.h"
#include "platform/media/AudioDevice.h"

namespace sondra {

class Recorder {
public:
    using InFactory = std::function<std::unique_ptr<platform::media::AudioIn>()>;
    using OutFactory = std::function<std::unique_ptr<platform::media::AudioOut>()>;
    // Every recorded block, on the device's thread.
    // written: the block went into the file being recorded.
    using Tap = std::function<void(const uint8_t* data, int32_t bytes, bool written)>;

    explicit Recorder(InFactory in = platform::media::MakeServerAudioIn,
                      OutFactory out = platform::media::MakeServerAudioOut);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Starts the input (and the monitor output, which may fail on its own).
    bool Open(const ClipFormat& format);
    bool MonitorUnavailable() const { return monitorUnavailable_; }
    // Creates the file and appends every following block; false when it cannot be created.
    bool StartFile(const std::string& path);
    // Ends the file: its header gets the final size. No block write overlaps this.
    void StopFile();
    bool Writing() const;
    void SetMonitor(bool on);
    void SetTap(Tap tap);
    int32_t BlockBytes() const { return blockBytes_; }
    // Stops and closes the devices; never from a device's thread.
    void Close();

private:
    void OnBlock(int tag, size_t bytes);
    void OnMonitorDone(int tag);
    void FillMonitor(int tag);

    InFactory inFactory_;
    OutFactory outFactory_;
    std::unique_ptr<platform::media::AudioIn> in_;
    std::unique_ptr<platform::media::AudioOut> monitor_;
    ClipFormat format_;
    int32_t blockBytes_ = 0;
    std::vector<uint8_t> inBuffers_[2];
    std::vector<uint8_t> outBuffers_[2];
    std::vector<uint8_t> ring_[2];
    int ringWrite_ = 0, ringRead_ = 0, ringFill_ = 0;
    bool monitorOn_ = false;
    bool monitorUnavailable_ = false;
    bool closing_ = false;
    CWave file_;
    bool writing_ = false;
    Tap tap_;
    mutable std::mutex mutex_;
};

} // namespace sondra
