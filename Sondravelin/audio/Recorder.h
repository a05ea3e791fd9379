#pragma once
// Records from the default input in blocks of a tenth of a second: each block is
// appended to a WAV file while file recording is on, queued for the monitor
// output while monitoring is on, and handed to a tap (the level meters).
#include <atomic>
#include <chrono>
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
    // Stops and closes the devices; never from a device's thread. Waits for them at
    // most the stop wait: a device still caught in a read or a write of a stalled
    // sound server is left to close by itself once the server goes on. It keeps the
    // buffers it was given and reaches neither the tap nor the file any more, and
    // the file being recorded is closed either way.
    void Close();
    // How long Close waits for the devices (2 s; tests shorten it).
    void SetStopWait(std::chrono::milliseconds wait) { stopWait_ = wait; }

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
    // The blocks the devices fill and play: shared with a close that went on
    // without its devices, so that they stay valid until those have closed.
    struct Buffers {
        std::vector<uint8_t> in[2];
        std::vector<uint8_t> out[2];
    };
    std::shared_ptr<Buffers> buffers_;
    // The way the devices' callbacks reach this recorder: Close shuts it before it
    // lets the devices go, so a device left to close by itself calls nothing here,
    // even once this recorder is gone or has opened new devices.
    struct Link {
        std::mutex mutex;
        Recorder* recorder = nullptr;
    };
    std::shared_ptr<Link> link_;
    std::vector<uint8_t> ring_[2];
    int ringWrite_ = 0, ringRead_ = 0, ringFill_ = 0;
    bool monitorOn_ = false;
    bool monitorUnavailable_ = false;
    bool closing_ = false;
    CWave file_;
    bool writing_ = false;
    Tap tap_;
    std::chrono::milliseconds stopWait_{2000};
    mutable std::mutex mutex_;
};

} // namespace sondra
