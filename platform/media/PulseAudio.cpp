// The devices of the sound server (PulseAudio, or PipeWire through its PulseAudio
// service). Streams use the blocking simple API on a thread per stream; server
// questions use a short-lived context that never starts a server of its own.
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/base/Thread.h"
#include "platform/media/AudioDevice.h"

namespace platform::media {

namespace {
// The server's description of a stream's samples: format, rate and channels.
using PulseLayout = pa_sample_spec;

std::mutex g_serverMutex;
std::string g_server;

const char* ServerOrNull(const std::string& server) { return server.empty() ? nullptr : server.c_str(); }

bool SampleLayoutOf(const AudioFormat& format, PulseLayout& layout) {
    if (!format.Valid()) return false;
    switch (format.bits) {
    case 8: layout.format = PA_SAMPLE_U8; break;
    case 16: layout.format = PA_SAMPLE_S16LE; break;
    case 24: layout.format = PA_SAMPLE_S24LE; break;
    case 32: layout.format = format.isFloat ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S32LE; break;
    default: return false;
    }
    layout.channels = uint8_t(format.channels);
    layout.rate = uint32_t(format.rate);
    return pa_sample_spec_valid(&layout) != 0;
}

// Runs one question on a context of its own: connect (no autospawn), ask, wait
// for the answer. `ask` starts the operation and returns it; the callbacks fill
// the caller's result and set `finished`.
struct Query {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    bool ready = false;

    Query() {
        loop = pa_mainloop_new();
        if (!loop) return;
        context = pa_context_new(pa_mainloop_get_api(loop), "Kestrivandole");
        if (!context) return;
        std::string server = AudioServer();
        if (pa_context_connect(context, ServerOrNull(server), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
        // A server that accepts but never answers cannot hold the caller for ever
        // (at most about two seconds of 100 ms steps).
        for (int i = 0; i < 50; ++i) {
            pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                return;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || !Step()) return;
        }
    }
    bool Step() {
        return pa_mainloop_prepare(loop, 100 * 1000) >= 0 && pa_mainloop_poll(loop) >= 0 &&
               pa_mainloop_dispatch(loop) >= 0;
    }
    ~Query() {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_mainloop_free(loop);
    }
    bool Wait(pa_operation* op) {
        if (!op) return false;
        bool ok = true;
        for (int i = 0; i < 50 && pa_operation_get_state(op) == PA_OPERATION_RUNNING; ++i) {
            if (!Step()) {
                ok = false;
                break;
            }
        }
        ok = ok && pa_operation_get_state(op) == PA_OPERATION_DONE;
        pa_operation_unref(op);
        return ok;
    }
};

// A queue of buffers handed to the stream thread.
struct BufferQueue {
    struct Item {
        uint8_t* data;
        size_t bytes;
        int tag;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Item> items;
    bool closing = false;

    bool Push(Item item) {
        std::lock_guard lock(mutex);
        if (closing) return false;
        items.push_back(item);
        cv.notify_one();
        return true;
    }
    // Waits for the next item; false when the stream closes.
    bool Pop(Item& item) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return closing || !items.empty(); });
        if (closing) return false;
        item = items.front();
        items.pop_front();
        return true;
    }
    // The next item when there is one; false when none is waiting or the stream closes.
    bool TryPop(Item& item) {
        std::lock_guard lock(mutex);
        if (closing || items.empty()) return false;
        item = items.front();
        items.pop_front();
        return true;
    }
    // Waits for a new item or the close.
    void WaitNews() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return closing || !items.empty(); });
    }
    // The same, up to `until`.
    void WaitNews(std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(mutex);
        cv.wait_until(lock, until, [&] { return closing || !items.empty(); });
    }
    bool Closing() {
        std::lock_guard lock(mutex);
        return closing;
    }
    void Close() {
        std::lock_guard lock(mutex);
        closing = true;
        items.clear();
        cv.notify_all();
    }
};

// The fragment a record stream is read in.
constexpr pa_usec_t kRecordFragmentUs = 10 * 1000;

// A stream of the server and the thread that hands it the queued buffers.
class BufferStream {
public:
    ~BufferStream() { Close(); }

    bool Open(pa_stream_direction_t direction, const AudioFormat& format, const char* name, const char* threadName,
              std::function<void()> run) {
        PulseLayout layout{};
        if (stream || !SampleLayoutOf(format, layout) || !AudioServerReachable()) return false;
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        if (direction == PA_STREAM_PLAYBACK) {
            // The server keeps what the owner has in flight (two buffers of at
            // most about 0.2 s), so a busy machine that is late with the next
            // buffer for a while does not cut silence into the sound. The stream
            // asks for a total latency: the server splits it as (target - 2 x
            // minimum request) / 2 for the device and the rest for this buffer,
            // so the large minimum request keeps the device's part near 50 ms.
            // Playback starts with the first frame: a sound shorter than any
            // start threshold plays as well.
            attr.tlength = uint32_t(pa_usec_to_bytes(500 * 1000, &layout));
            attr.minreq = uint32_t(pa_usec_to_bytes(200 * 1000, &layout));
            attr.prebuf = uint32_t(pa_frame_size(&layout));
        } else {
            // The server hands recorded sound over in fragments of about 10 ms:
            // with its default (seconds) the end of a recording would still be
            // on the server when the owner stops it.
            attr.fragsize = uint32_t(pa_usec_to_bytes(kRecordFragmentUs, &layout));
        }
        std::string server = AudioServer();
        int error = 0;
        stream = pa_simple_new(ServerOrNull(server), "Kestrivandole", direction, nullptr, name, &layout, nullptr, &attr,
                               &error);
        if (!stream) return false;
        thread.Start(threadName, std::move(run));
        return true;
    }
    bool Push(void* data, size_t bytes, int tag) {
        return stream && queue.Push({static_cast<uint8_t*>(data), bytes, tag});
    }
    void Close() {
        if (!stream) return;
        queue.Close();
        thread.Join();
        pa_simple_free(stream);
        stream = nullptr;
    }

    pa_simple* stream = nullptr;
    BufferQueue queue;
    platform::Thread thread;
};

class ServerAudioOut : public AudioOut {
public:
    ~ServerAudioOut() override { Close(); }

    bool Open(const AudioFormat& format, Done done) override {
        done_ = std::move(done);
        bytesPerSecond_ = format.BytesPerSecond();
        return s_.Open(PA_STREAM_PLAYBACK, format, "sound", "sound-out", [this] { Run(); });
    }
    bool Submit(const void* data, size_t bytes, int tag) override {
        return s_.Push(const_cast<void*>(data), bytes, tag);
    }
    void Close() override { s_.Close(); }

private:
    // Every buffer goes to the server as soon as it is submitted and comes back
    // once it has been played: when the time the server still needs to play
    // what was written, less the sound written after the buffer, has passed.
    // The owner therefore has a whole buffer's time to refill the one that came
    // back, and the last buffer comes back when the sound has really ended.
    void Run() {
        using Clock = std::chrono::steady_clock;
        struct Pending {
            int tag;
            uint64_t end; // bytes written up to the end of this buffer
            Clock::time_point due;
        };
        std::deque<Pending> pending;
        uint64_t written = 0;
        for (;;) {
            bool wrote = false;
            BufferQueue::Item item;
            while (s_.queue.TryPop(item)) {
                int error = 0;
                // A broken stream still hands its buffers back, so the owner ends.
                if (item.bytes && pa_simple_write(s_.stream, item.data, item.bytes, &error) >= 0) written += item.bytes;
                pending.push_back({item.tag, written, {}});
                wrote = true;
            }
            if (s_.queue.Closing()) return;
            Clock::time_point now = Clock::now();
            if (wrote) {
                int error = 0;
                const pa_usec_t latency = pa_simple_get_latency(s_.stream, &error);
                const double ahead =
                    latency == pa_usec_t(-1) ? 0.0 : double(std::min<pa_usec_t>(latency, 10 * 1000 * 1000)) / 1e6;
                for (Pending& p : pending) {
                    const double after = double(written - p.end) / bytesPerSecond_;
                    p.due = now + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, ahead - after)));
                }
            }
            while (!pending.empty() && pending.front().due <= now) {
                if (s_.queue.Closing()) return;
                const int tag = pending.front().tag;
                pending.pop_front();
                done_(tag);
                now = Clock::now();
            }
            // Wait for the next buffer to be through, for news or for the close.
            if (pending.empty())
                s_.queue.WaitNews();
            else
                s_.queue.WaitNews(pending.front().due);
            if (s_.queue.Closing()) return;
        }
    }

    Done done_;
    double bytesPerSecond_ = 1;
    BufferStream s_;
};

class ServerAudioIn : public AudioIn {
public:
    ~ServerAudioIn() override { Close(); }

    bool Open(const AudioFormat& format, Data data) override {
        data_ = std::move(data);
        finishing_ = false;
        cut_ = false;
        PulseLayout layout{};
        if (!SampleLayoutOf(format, layout)) return false;
        piece_ = std::max<size_t>(pa_frame_size(&layout), pa_usec_to_bytes(kRecordFragmentUs, &layout));
        return s_.Open(PA_STREAM_RECORD, format, "recording", "sound-in", [this] { Run(); });
    }
    bool AddBuffer(void* data, size_t bytes, int tag) override { return s_.Push(data, bytes, tag); }
    void Finish() override { finishing_ = true; }
    bool Cut() override {
        cut_ = true;
        return true;
    }
    void Close() override { s_.Close(); }

private:
    // A buffer is filled a fragment at a time, so that a finish or a cut hands it
    // back with what arrived up to then. A cut is taken before a fragment is read,
    // never after the last one: the buffer it hands back is always short.
    void Run() {
        BufferQueue::Item item;
        while (s_.queue.Pop(item)) {
            size_t got = 0;
            while (got < item.bytes && !finishing_) {
                if (cut_.exchange(false)) break;
                const size_t want = std::min(piece_, item.bytes - got);
                int error = 0;
                if (pa_simple_read(s_.stream, item.data + got, want, &error) < 0) {
                    got = 0;
                    break;
                }
                got += want;
                if (s_.queue.Closing()) return;
            }
            if (s_.queue.Closing()) return;
            data_(item.tag, got);
        }
    }

    Data data_;
    size_t piece_ = 4096;
    std::atomic<bool> finishing_{false};
    std::atomic<bool> cut_{false};
    BufferStream s_;
};

class ServerLoopback : public LoopbackSource {
public:
    ~ServerLoopback() override { Close(); }

    bool Open(const std::string& device) override {
        Close();
        if (device.empty()) return false;
        // The monitor carries the device's own mix format.
        struct Info {
            PulseLayout layout{};
            pa_channel_map map{};
            std::string monitor;
            bool found = false;
        } info;
        {
            Query query;
            if (!query.ready) return false;
            auto callback = [](pa_context*, const pa_sink_info* sink, int eol, void* user) {
                auto* result = static_cast<Info*>(user);
                if (eol || !sink) return;
                result->layout = sink->sample_spec;
                result->map = sink->channel_map;
                result->monitor = sink->monitor_source_name ? sink->monitor_source_name : "";
                result->found = true;
            };
            if (!query.Wait(pa_context_get_sink_info_by_name(query.context, device.c_str(), callback, &info)) ||
                !info.found || info.monitor.empty())
                return false;
        }
        format_.channels = info.layout.channels;
        format_.rate = int(info.layout.rate);
        // Samples come at the mix's own depth: floats as floats, 24- and 32-bit
        // integers as packed little-endian integers of that depth (24 bits in 32
        // are packed to 3 bytes), so no bit of the mix is lost on the way. The
        // server converts anything else to 16-bit integers.
        format_.isFloat = false;
        switch (info.layout.format) {
        case PA_SAMPLE_FLOAT32LE:
            format_.bits = 32;
            format_.isFloat = true;
            info.layout.format = PA_SAMPLE_FLOAT32LE;
            break;
        case PA_SAMPLE_S32LE:
        case PA_SAMPLE_S32BE:
            format_.bits = 32;
            info.layout.format = PA_SAMPLE_S32LE;
            break;
        case PA_SAMPLE_S24LE:
        case PA_SAMPLE_S24BE:
        case PA_SAMPLE_S24_32LE:
        case PA_SAMPLE_S24_32BE:
            format_.bits = 24;
            info.layout.format = PA_SAMPLE_S24LE;
            break;
        default:
            format_.bits = 16;
            info.layout.format = PA_SAMPLE_S16LE;
            break;
        }
        mask_ = MaskOf(info.map);
        // The mask's readers take the channels in the order of its bits (front left,
        // front right, centre, LFE, rear left, ...), while the server keeps its own
        // order (its 5.1 puts the rear pair before the centre): ask for the bits' order
        // and let the server move the samples.
        info.map = InBitOrder(info.map);
        // Small fragments: a read returns within about 10 ms.
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(pa_usec_to_bytes(10 * 1000, &info.layout));
        fragment_ = attr.fragsize;
        std::string server = AudioServer();
        int error = 0;
        stream_ = pa_simple_new(ServerOrNull(server), "Kestrivandole", PA_STREAM_RECORD, info.monitor.c_str(),
                                "loopback", &info.layout, &info.map, &attr, &error);
        return stream_ != nullptr;
    }
    AudioFormat Format() const override { return format_; }
    uint32_t ChannelMask() const override { return mask_; }

    long Read(void* data, size_t bytes) override {
        if (!stream_) return -1;
        size_t want = std::min(bytes, fragment_);
        want -= want % size_t(format_.FrameBytes());
        if (want == 0) return 0;
        int error = 0;
        if (pa_simple_read(stream_, data, want, &error) < 0) return -1;
        return long(want);
    }
    void Close() override {
        if (stream_) {
            pa_simple_free(stream_);
            stream_ = nullptr;
        }
    }

private:
    // The speaker bit of a position; -1 for one the mask has no bit for.
    static int BitOf(pa_channel_position_t position) {
        switch (position) {
        case PA_CHANNEL_POSITION_MONO:
        case PA_CHANNEL_POSITION_FRONT_CENTER: return 2;
        case PA_CHANNEL_POSITION_FRONT_LEFT: return 0;
        case PA_CHANNEL_POSITION_FRONT_RIGHT: return 1;
        case PA_CHANNEL_POSITION_LFE: return 3;
        case PA_CHANNEL_POSITION_REAR_LEFT: return 4;
        case PA_CHANNEL_POSITION_REAR_RIGHT: return 5;
        case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER: return 6;
        case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER: return 7;
        case PA_CHANNEL_POSITION_REAR_CENTER: return 8;
        case PA_CHANNEL_POSITION_SIDE_LEFT: return 9;
        case PA_CHANNEL_POSITION_SIDE_RIGHT: return 10;
        case PA_CHANNEL_POSITION_TOP_CENTER: return 11;
        case PA_CHANNEL_POSITION_TOP_FRONT_LEFT: return 12;
        case PA_CHANNEL_POSITION_TOP_FRONT_CENTER: return 13;
        case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT: return 14;
        case PA_CHANNEL_POSITION_TOP_REAR_LEFT: return 15;
        case PA_CHANNEL_POSITION_TOP_REAR_CENTER: return 16;
        case PA_CHANNEL_POSITION_TOP_REAR_RIGHT: return 17;
        default: return -1;
        }
    }

    static uint32_t MaskOf(const pa_channel_map& map) {
        uint32_t mask = 0;
        for (int i = 0; i < map.channels; ++i) {
            const int bit = BitOf(map.map[i]);
            if (bit >= 0) mask |= 1u << bit;
        }
        // A mono stream counts as front centre; anything unnamed as the first bits.
        if (mask == 0) mask = (map.channels >= 32) ? 0xFFFFFFFFu : ((1u << map.channels) - 1);
        return mask;
    }

    // The map with its positions sorted by their speaker bits. A map with a position
    // the mask has no bit for, or one named twice, stays as the server gave it.
    static pa_channel_map InBitOrder(const pa_channel_map& map) {
        uint32_t seen = 0;
        for (int i = 0; i < map.channels; ++i) {
            const int bit = BitOf(map.map[i]);
            if (bit < 0 || (seen & (1u << bit))) return map;
            seen |= 1u << bit;
        }
        pa_channel_map sorted = map;
        std::stable_sort(sorted.map, sorted.map + sorted.channels,
                         [](pa_channel_position_t a, pa_channel_position_t b) { return BitOf(a) < BitOf(b); });
        return sorted;
    }

    pa_simple* stream_ = nullptr;
    AudioFormat format_;
    uint32_t mask_ = 3;
    size_t fragment_ = 4096;
};

} // namespace

void SetAudioServer(const std::string& server) {
    std::lock_guard lock(g_serverMutex);
    g_server = server;
}

std::string AudioServer() {
    std::lock_guard lock(g_serverMutex);
    return g_server;
}

bool AudioServerReachable() {
    Query query;
    return query.ready;
}

std::string DefaultOutputDevice() {
    Query query;
    if (!query.ready) return {};
    std::string name;
    auto callback = [](pa_context*, const pa_server_info* info, void* user) {
        if (info && info->default_sink_name) *static_cast<std::string*>(user) = info->default_sink_name;
    };
    if (!query.Wait(pa_context_get_server_info(query.context, callback, &name))) return {};
    return name;
}

std::vector<OutputDevice> OutputDevices() {
    Query query;
    std::vector<OutputDevice> devices;
    if (!query.ready) return devices;
    auto callback = [](pa_context*, const pa_sink_info* sink, int eol, void* user) {
        if (eol || !sink) return;
        static_cast<std::vector<OutputDevice>*>(user)->push_back(
            {sink->name ? sink->name : "", sink->description ? sink->description : ""});
    };
    if (!query.Wait(pa_context_get_sink_info_list(query.context, callback, &devices))) devices.clear();
    return devices;
}

std::unique_ptr<AudioOut> MakeServerAudioOut() { return std::make_unique<ServerAudioOut>(); }
std::unique_ptr<AudioIn> MakeServerAudioIn() { return std::make_unique<ServerAudioIn>(); }
std::unique_ptr<LoopbackSource> MakeServerLoopback() { return std::make_unique<ServerLoopback>(); }

} // namespace platform::media
