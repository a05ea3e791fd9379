#pragma once
// The sound devices the program plays, records and listens through: an output
// stream in the buffer model of the sound thread (buffers go in, each comes back
// once played), an input stream, a capture of what the default output plays, and
// the questions about the output devices. Real devices live on the sound server;
// tests use the fake output below with a clock they drive.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::media {

struct AudioFormat {
    int channels = 2;
    int rate = 44100;
    int bits = 16;        // 8 (unsigned), 16, 24 or 32 (signed, little-endian)
    bool isFloat = false; // 32-bit IEEE samples (capture only)

    int FrameBytes() const { return channels * (bits / 8); }
    int BytesPerSecond() const { return FrameBytes() * rate; }
    bool Valid() const;
};

// Output stream. Buffers play in the order they were submitted; each one comes
// back through the done callback, with its tag, once it has been played (an
// empty buffer comes back when everything before it has been played). The
// callback runs on a thread of the device; the memory of a buffer must stay valid
// until it came back or Close returned.
class AudioOut {
public:
    using Done = std::function<void(int tag)>;
    virtual ~AudioOut() = default;
    virtual bool Open(const AudioFormat& format, Done done) = 0;
    virtual bool Submit(const void* data, size_t bytes, int tag) = 0;
    // Ends the stream at once; buffers not yet played are dropped and do not come
    // back. No done callback runs after Close has returned.
    virtual void Close() = 0;
};

// Input stream (the default input device). Buffers are filled in the order they
// were added; each comes back with its tag and the bytes recorded.
class AudioIn {
public:
    using Data = std::function<void(int tag, size_t bytes)>;
    virtual ~AudioIn() = default;
    virtual bool Open(const AudioFormat& format, Data data) = 0;
    virtual bool AddBuffer(void* data, size_t bytes, int tag) = 0;
    // Ends the recording without losing what is on its way: the buffer being
    // filled comes back at once with the bytes it holds, every buffer after it
    // with none. A device without this hands its buffers back full as before.
    virtual void Finish() {}
    // Marks a point in the recording: the buffer being filled comes back at once
    // with the bytes it holds (none when it had just begun), short of its size,
    // and what every later buffer holds was recorded after this call. False for a
    // device without it, which hands its buffers back full as before.
    virtual bool Cut() { return false; }
    virtual void Close() = 0;
};

// What an output device plays, as it is mixed (the device's monitor).
class LoopbackSource {
public:
    virtual ~LoopbackSource() = default;
    // Opens the monitor of the named output device in its own mix format.
    virtual bool Open(const std::string& device) = 0;
    virtual AudioFormat Format() const = 0;
    // Channel mask of the mix (bit 0 front left, bit 1 front right, ...).
    virtual uint32_t ChannelMask() const = 0;
    // Reads whatever arrived, at most `bytes`, waiting up to about 10 ms for data;
    // -1 when the stream failed.
    virtual long Read(void* data, size_t bytes) = 0;
    virtual void Close() = 0;
};

struct OutputDevice {
    std::string name;        // the server's name of the device
    std::string description; // its friendly name
};

// The sound server the devices connect to ("unix:/path/native"); empty means the
// usual one of the session. Set before the first device is opened.
void SetAudioServer(const std::string& server);
std::string AudioServer();

// True when the sound server answers (never starts one).
bool AudioServerReachable();
// The default output device's name, empty when there is none (or no server).
std::string DefaultOutputDevice();
// Every output device, in the server's order; empty without a server.
std::vector<OutputDevice> OutputDevices();

// Devices on the sound server.
std::unique_ptr<AudioOut> MakeServerAudioOut();
std::unique_ptr<AudioIn> MakeServerAudioIn();
std::unique_ptr<LoopbackSource> MakeServerLoopback();

// Output devices that play nothing but keep time by a clock the test drives:
// Advance(ms) plays the open device's queued buffers for that long and hands back
// those that end within it, on the calling thread. Make() gives the devices a
// sound thread opens; the rig records what they were given.
class FakeAudioRig : public std::enable_shared_from_this<FakeAudioRig> {
public:
    std::unique_ptr<AudioOut> Make();
    void Advance(int ms);
    // Plays until the open device has nothing queued (at most `limitMs`).
    void RunOut(int limitMs = 600000);

    std::vector<size_t> Submitted(); // sizes of every buffer submitted, in order
    std::vector<uint8_t> Played();   // the bytes of every buffer played
    int Queued();
    int Opens();
    int Closes();
    AudioFormat LastFormat();
    void SetFailOpen(bool fail);
    void SetStuck(bool stuck); // never hand a buffer back

private:
    friend class FakeAudioOut;
    struct Buffer {
        const uint8_t* data;
        size_t bytes;
        int tag;
    };
    std::mutex mutex_;
    void* open_ = nullptr; // the device currently open
    AudioOut::Done done_;
    std::deque<Buffer> queue_;
    double intoFront_ = 0;
    std::vector<size_t> submitted_;
    std::vector<uint8_t> played_;
    int opens_ = 0;
    int closes_ = 0;
    bool failOpen_ = false;
    bool stuck_ = false;
    AudioFormat format_;
};

} // namespace platform::media
