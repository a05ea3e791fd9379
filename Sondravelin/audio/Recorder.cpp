/*
 * Records blocks from an input device and passes each full one to a file, a two-slot monitor ring
 * and a tap. The device callbacks reach the recorder through a shared link that closing cuts, so a
 * device that outlives the recorder finds nothing to call. Locks are taken in one order, the
 * link's mutex before the recorder's, and closing never holds both. The buffers are shared in the
 * same way, to stay valid for a device that closes late.
 */
#include "Sondravelin/audio/Recorder.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace sondra {

Recorder::Recorder(InFactory in, OutFactory out) : inFactory_(std::move(in)), outFactory_(std::move(out)) {}

Recorder::~Recorder() { Close(); }

bool Recorder::Open(const ClipFormat& format) {
    Close();
    std::unique_lock lock(mutex_);
    closing_ = false;
    format_ = format;
    const int block = format.Block();
    // A tenth of a second in whole frames, and at least one frame. 16-bit mono at 11025 Hz gives
    // 2205 bytes, rounded down to 2204.
    blockBytes_ = std::max(block, int32_t(double(format.Block()) * format.rate * 0.1) / block * block);
    buffers_ = std::make_shared<Buffers>();
    for (int i = 0; i < 2; ++i) {
        buffers_->in[i].assign(size_t(blockBytes_), 0);
        buffers_->out[i].assign(size_t(blockBytes_), SilenceByte(format.bits));
        ring_[i].assign(size_t(blockBytes_), 0);
    }
    ringWrite_ = ringRead_ = ringFill_ = 0;
    monitorOn_ = false;
    platform::media::AudioFormat device;
    device.channels = format.channels;
    device.rate = format.rate;
    device.bits = format.bits;
    link_ = std::make_shared<Link>();
    link_->recorder = this;
    auto in = inFactory_();
    // The callback owns a share of the link and not a bare pointer to the recorder, so the mutex
    // it locks still exists after the recorder is gone.
    if (!in || !in->Open(device, [link = link_](int tag, size_t bytes) {
            std::lock_guard hold(link->mutex);
            if (link->recorder) link->recorder->OnBlock(tag, bytes);
        }))
        return false;
    in_ = std::move(in);
    for (int i = 0; i < 2; ++i) in_->AddBuffer(buffers_->in[i].data(), buffers_->in[i].size(), i);
    auto out = outFactory_();
    // A monitor that fails to open is only noted in the flag. Recording goes on without it, and
    // Open still returns true.
    monitorUnavailable_ = !out || !out->Open(device, [link = link_](int tag) {
        std::lock_guard hold(link->mutex);
        if (link->recorder) link->recorder->OnMonitorDone(tag);
    });
    if (!monitorUnavailable_) {
        monitor_ = std::move(out);
        for (int i = 0; i < 2; ++i) FillMonitor(i);
    }
    return true;
}

// Needs mutex_ held and monitor_ set. It takes the older ring slot, so blocks are heard in the
// order they were recorded.
void Recorder::FillMonitor(int tag) {
    std::vector<uint8_t>& b = buffers_->out[tag];
    size_t bytes;
    if (ringFill_ > 0) {
        std::memcpy(b.data(), ring_[ringRead_].data(), size_t(blockBytes_));
        ringRead_ = (ringRead_ + 1) % 2;
        --ringFill_;
        bytes = size_t(blockBytes_);
    } else {
        // Nothing recorded yet: a quarter block of silence keeps the output going.
        bytes = size_t(blockBytes_ / 4 / format_.Block() * format_.Block());
        std::memset(b.data(), SilenceByte(format_.bits), bytes);
    }
    monitor_->Submit(b.data(), bytes, tag);
}

void Recorder::OnMonitorDone(int tag) {
    std::lock_guard lock(mutex_);
    if (closing_ || !monitor_) return;
    FillMonitor(tag);
}

void Recorder::OnBlock(int tag, size_t bytes) {
    std::lock_guard lock(mutex_);
    if (closing_ || !in_) return;
    std::vector<uint8_t>& b = buffers_->in[tag];
    // A block of another size is neither written, monitored nor tapped, but its buffer still goes
    // back to the device below.
    if (bytes == size_t(blockBytes_)) {
        if (writing_) file_.Write(b.data(), blockBytes_); // a failed write loses this block only
        // When both slots are full the block is left out of the monitor only; the file and the tap
        // still get it.
        if (monitorOn_ && ringFill_ < 2) {
            std::memcpy(ring_[ringWrite_].data(), b.data(), size_t(blockBytes_));
            ringWrite_ = (ringWrite_ + 1) % 2;
            ++ringFill_;
        }
        // Called with mutex_ held, so the tap must not call StartFile, StopFile, Writing,
        // SetMonitor, SetTap or Close.
        if (tap_) tap_(b.data(), blockBytes_, writing_);
    }
    in_->AddBuffer(b.data(), b.size(), tag);
}

bool Recorder::StartFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    // A second call while recording keeps the current file and ignores the new path.
    if (writing_) return true;
    file_.SetFormat(format_.channels, format_.rate, format_.bits);
    if (file_.Open(path, WAVEMODE_WRITE_FILE) != 0) return false;
    writing_ = true;
    return true;
}

void Recorder::StopFile() {
    std::lock_guard lock(mutex_);
    if (!writing_) return;
    writing_ = false;
    file_.Close();
}

bool Recorder::Writing() const {
    std::lock_guard lock(mutex_);
    return writing_;
}

void Recorder::SetMonitor(bool on) {
    std::lock_guard lock(mutex_);
    monitorOn_ = on;
    // Emptying the ring keeps old blocks from being played when monitoring is switched on again.
    // The output itself goes on with silence.
    if (!on) ringWrite_ = ringRead_ = ringFill_ = 0;
}

void Recorder::SetTap(Tap tap) {
    std::lock_guard lock(mutex_);
    tap_ = std::move(tap);
}

void Recorder::Close() {
    std::unique_ptr<platform::media::AudioIn> in;
    std::unique_ptr<platform::media::AudioOut> out;
    std::shared_ptr<Buffers> buffers;
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        in = std::move(in_);
        out = std::move(monitor_);
        // Copied and not rebuilt here: the next Open allocates new buffers, so a late device goes
        // on using the old ones.
        buffers = buffers_;
        link = std::move(link_);
    }
    // mutex_ is released by now. A callback holds the link's mutex while it waits for mutex_, so
    // holding mutex_ here could deadlock.
    if (link) {
        // Waits for a callback under way.
        std::lock_guard hold(link->mutex);
        link->recorder = nullptr;
    }
    if (in || out) {
        // Closing a stream waits for its thread, which a stalled sound server holds
        // in a read or a write: the devices close on a thread of their own, which
        // keeps them and their buffers until they have closed, and the editor
        // waits for it no longer than the stop wait.
        struct Closed {
            std::mutex mutex;
            std::condition_variable cv;
            bool done = false;
        };
        auto closed = std::make_shared<Closed>();
        std::thread closer([closed, in = std::move(in), out = std::move(out), buffers = std::move(buffers)]() mutable {
            if (in) in->Close();
            if (out) out->Close();
            in.reset();
            out.reset();
            buffers.reset();
            std::lock_guard lock(closed->mutex);
            closed->done = true;
            closed->cv.notify_all();
        });
        std::unique_lock lock(closed->mutex);
        const bool done = closed->cv.wait_for(lock, stopWait_, [&] { return closed->done; });
        lock.unlock();
        if (done)
            closer.join();
        else
            closer.detach();
    }
    // Runs even when the wait ran out: the link is cut, so no further block can reach the file.
    StopFile();
}

} // namespace sondra
