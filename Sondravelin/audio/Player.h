#pragma once
// Plays a stretch of the clip through the processing chain: two buffers cycle
// through the output device, each filled by the speed and volume stage and then
// the pitch shifter, equaliser, effector and three filters built from the
// playback settings. Settings changed while playing take effect at the next buffer.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Sondravelin/core/Clip.h"
#include "platform/media/AudioDevice.h"

namespace sondra {

class Player {
public:
    using OutFactory = std::function<std::unique_ptr<platform::media::AudioOut>()>;
    // Every finished buffer (on the device's thread), and its read offset in bytes.
    using Tap = std::function<void(const uint8_t* data, int32_t bytes, int32_t offset)>;
    // Once, on the device's thread, when the last buffer has played or a stop took
    // effect. The owner then calls Close from its own thread.
    using Ended = std::function<void()>;

    explicit Player(OutFactory factory = platform::media::MakeServerAudioOut);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The selection [data, data + length) of a clip in `format`, from `offset` bytes on.
    bool Start(const ClipFormat& format, const uint8_t* data, int32_t length, int32_t offset,
               const PlaybackSettings& settings, Tap tap, Ended ended);
    void Stop() { stop_ = true; }
    bool Stopping() const { return stop_; }
    void SetPaused(bool paused) { paused_ = paused; }
    bool Paused() const { return paused_; }
    void Seek(int32_t offset);
    int32_t Offset() const;
    // Processors that a new custom setting rebuilds although their kind stays.
    enum Rebuild : unsigned {
        REBUILD_NONE = 0,
        REBUILD_EQUALIZER = 1,
        REBUILD_EFFECTOR = 2,
        REBUILD_FILTERS = 4,
    };
    // Settings for the next buffer. `rebuild` names the processors that are
    // rebuilt even when their kinds did not change; the others keep their state
    // (an echo's tail, a filter's history).
    void UpdateSettings(const PlaybackSettings& settings, unsigned rebuild = REBUILD_NONE);
    // Waits until every buffer that came back has been refilled and queued again
    // (for a driven clock that hands buffers back on the caller's thread).
    void Settle();
    // Closes the device and frees the chain; never from the device's thread.
    void Close();
    bool Open() const { return out_ != nullptr; }

    // The buffer size of a format: block x 2^k x 2 bytes with k the block exponent of the rate.
    static int32_t BufferBytes(const ClipFormat& format);

private:
    // Fills one buffer; true when it is the last.
    bool Fill(std::vector<uint8_t>& buffer, int32_t& bytes);
    void OnDone(int tag);
    void Refill(int tag);
    void RefillThread();

    OutFactory factory_;
    std::unique_ptr<platform::media::AudioOut> out_;
    CWave wave_; // the chain's own: its FFT tables never meet a job's
    ClipFormat format_;
    const uint8_t* data_ = nullptr;
    int32_t length_ = 0;
    int32_t bufferBytes_ = 0;
    std::vector<uint8_t> buffers_[2];
    int32_t filled_[2] = {0, 0};
    bool last_[2] = {false, false};
    std::unique_ptr<SpeedStage> stage_;
    Chain chain_;
    PlaybackSettings settings_;
    unsigned rebuild_ = REBUILD_NONE;
    uint32_t seed_ = 1;
    Tap tap_;
    Ended ended_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    int queued_ = 0;
    bool endedSent_ = false;
    mutable std::mutex mutex_; // the fill, the settings and the counts
    // Buffers that came back go to a thread of the player's own, which refills
    // and queues them: the device's callback never waits for the chain.
    std::mutex doneMutex_;
    std::condition_variable doneCv_;
    std::deque<int> done_;
    int refilling_ = 0;
    bool quit_ = false;
    std::thread refill_;
};

} // namespace sondra
