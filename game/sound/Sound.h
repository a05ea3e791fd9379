#pragma once
// The sound thread: plays WAV data of data files (or any stream a filler
// produces) through an output device in two buffers of 0.2 s, plays an endless
// silent stream, and records through an input device in two buffers. Device
// completions arrive on this thread, which refills the buffers; owners only
// start, stop and hear about the end through their notify callback.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "game/sound/Wave.h"
#include "platform/base/Thread.h"
#include "platform/media/AudioDevice.h"

class CSound {
public:
    using OutFactory = std::function<std::unique_ptr<platform::media::AudioOut>()>;
    using InFactory = std::function<std::unique_ptr<platform::media::AudioIn>()>;
    // Called on the sound thread when a playback has ended (the owner posts a
    // message to its window from here).
    using Notify = std::function<void()>;
    // Fills `buffer` (at most *length bytes), stores the bytes placed in *length
    // and answers 0 when more follows, non-zero for the last buffer.
    using Filler = std::function<int(uint8_t* buffer, int32_t* length)>;
    // Gets recorded bytes; non-zero stops the recording. Called once more with
    // null data and 0 bytes after the device has been closed.
    using RecordCallback = int (*)(void* context, const uint8_t* data, int32_t bytes);

    // Without factories the devices of the sound server are used.
    explicit CSound(OutFactory out = {}, InFactory in = {});
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Plays the WAV data of the data file at path. False (and nothing posted) when
    // it cannot be opened, its header is refused or no device can be started.
    // With wait, returns after the end (bounded by the sound's length).
    bool Play(const char16_t* path, Notify notify, bool wait);
    // Plays what the filler produces in the given format.
    bool PlayStream(const platform::media::AudioFormat& format, Filler filler, Notify notify);
    // The same without waiting for the playback under way: that one is asked to
    // stop, so the buffer it has queued plays to its end, and this one begins on
    // the sound thread when it has ended (at once when nothing plays). Streams
    // asked for meanwhile follow in turn, each stopped as the next is asked for.
    // Returns at once; a stream that cannot be started when its turn comes
    // reports its end through its notify. Stop, Abort and the other Play calls
    // drop the streams still waiting, each with its notify.
    bool PlayStreamAfter(const platform::media::AudioFormat& format, Filler filler, Notify notify);
    // Ends the current playback or silent stream and returns when it has ended.
    void Stop();
    // Asks the current playback to end and returns at once; its notify follows.
    void RequestStop();
    bool IsActive() const;
    // Ends the current playback at once: what is queued is dropped, the notify
    // still runs.
    void Abort();
    // An endless silent stream (44,100 Hz, 16 bits, stereo, 50 ms buffers).
    bool PlaySilence();

    int SetPlayFormat(int channels, int rate, int bits);
    int SetRecordFormat(int channels, int rate, int bits);
    void SetRecordCallback(void* context, RecordCallback callback, uint8_t* buffer1, uint8_t* buffer2, int32_t size);
    // Opens the input device and keeps it running without handing anything to
    // the record callback, so that a start later has no device to open and the
    // recording has what was played from the start on. 0 when the device runs.
    int ListenRecord();
    // Closes a listening device at once; the record callback hears nothing.
    void CancelRecord();
    bool IsListening() const;
    // 0 when the input device started. A listening device starts handing over
    // what it records from now on: nothing recorded before (within the device's
    // piece of about 10 ms when it can cut its buffer, else from its next buffer).
    int StartRecord();
    // Ends the recording now: what the device has recorded up to here still
    // reaches the record callback, then its end (null data) follows.
    void StopRecord();
    bool IsRecording() const;

    // Stop, then end the thread.
    void Quit();

    // Bytes per play buffer of the current or last playback.
    int32_t PlayBufferSize() const;
    // The margin a playback may overrun its length before it is ended by force.
    void SetOverrunMargin(int ms) { overrunMarginMs_ = ms; }

private:
    enum class MsgKind { WomDone, WimData, Quit };
    struct Msg {
        MsgKind kind;
        int tag;
        size_t bytes;
        uint64_t generation;
    };
    struct Header {
        std::vector<uint8_t> buffer;
        int32_t length = 0;
        bool last = false;
    };
    // A stream that waits for the playback under way to end.
    struct Waiting {
        platform::media::AudioFormat format;
        int32_t bufferSize = 0;
        Filler filler;
        Notify notify;
    };

    void Post(Msg msg);
    void Run();
    void OnWomDone(int tag, uint64_t generation);
    void OnWimData(int tag, size_t bytes, uint64_t generation);
    // Opens the input device and queues the buffers; called with mutex_ held.
    int OpenWaveIn();
    // Opens the output and queues the first buffers; called with mutex_ held.
    bool OpenWaveOut(std::unique_lock<std::mutex>& lock);
    bool Begin(const platform::media::AudioFormat& format, int32_t bufferSize, Filler filler,
               std::function<void()> onEnd, Notify notify);
    // Begin with mutex_ held by lock.
    bool BeginLocked(std::unique_lock<std::mutex>& lock, const platform::media::AudioFormat& format, int32_t bufferSize,
                     Filler filler, std::function<void()> onEnd, Notify notify);
    // Takes the waiting streams out and reports their ends; called with mutex_
    // held by lock, which is let go while the reports run.
    void DropWaiting(std::unique_lock<std::mutex>& lock);
    // End notification of a playback: called with mutex_ held.
    void EndPlayback(std::unique_lock<std::mutex>& lock);
    bool WaitEnded(int timeoutMs);
    void ForceEnd();
    int ReadPlayBuffer(uint8_t* buffer, int32_t* length);

    OutFactory outFactory_;
    InFactory inFactory_;

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool active_ = false;
    bool stop_ = false;
    bool endFlag_ = false;
    uint64_t generation_ = 0;
    uint64_t playSerial_ = 0; // counts ended playbacks, for waiting on one
    uint64_t playId_ = 0;     // renewed by each playback begun
    std::unique_ptr<platform::media::AudioOut> out_;
    platform::media::AudioFormat playFormat_;
    int32_t playBufferSize_ = 0;
    Header headers_[2];
    Filler filler_;
    std::deque<Waiting> waiting_;
    std::function<void()> onEnd_;
    Notify notify_;
    CWave wave_;
    double playSeconds_ = 0;
    int overrunMarginMs_ = 2000;

    // Recording.
    std::unique_ptr<platform::media::AudioIn> in_;
    platform::media::AudioFormat recordFormat_;
    RecordCallback recordCallback_ = nullptr;
    void* recordContext_ = nullptr;
    uint8_t* recordBuffers_[2] = {nullptr, nullptr};
    int32_t recordBufferSize_ = 0;
    bool recordEnd_ = false;
    bool recordFinishing_ = false; // StopRecord asked the device to hand back what it holds
    bool recording_ = false;       // the device is open
    bool listening_ = false;       // the device is open, and nothing goes to the callback
    bool cutPending_ = false;      // a start cut the device's buffer: drop up to the short one
    uint64_t recordGeneration_ = 0;

    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    std::deque<Msg> queue_;
    platform::Thread thread_;
};
