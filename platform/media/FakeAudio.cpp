/*
 * Keeps the rig's timeline under one mutex: a device made by the rig writes its format, callback
 * and buffers straight into the rig, and Advance consumes them from the front. The devices hold no
 * stream state of their own, so the rig's open_ pointer decides which one may submit or close.
 */
#include "platform/media/AudioDevice.h"

namespace platform::media {

bool AudioFormat::Valid() const {
    // The lower bounds keep BytesPerSecond above zero, which Advance divides by.
    if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000) return false;
    if (isFloat) return bits == 32;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

class FakeAudioOut : public AudioOut {
public:
    explicit FakeAudioOut(std::shared_ptr<FakeAudioRig> rig) : rig_(std::move(rig)) {}
    ~FakeAudioOut() override { Close(); }

    bool Open(const AudioFormat& format, Done done) override {
        std::lock_guard lock(rig_->mutex_);
        if (rig_->failOpen_ || !format.Valid() || rig_->open_) return false;
        rig_->open_ = this;
        rig_->done_ = std::move(done);
        rig_->format_ = format;
        // Only the queue and position restart; the submitted and played records run on across
        // opens.
        rig_->queue_.clear();
        rig_->intoFront_ = 0;
        ++rig_->opens_;
        return true;
    }
    bool Submit(const void* data, size_t bytes, int tag) override {
        std::lock_guard lock(rig_->mutex_);
        if (rig_->open_ != this) return false;
        rig_->submitted_.push_back(bytes);
        rig_->queue_.push_back({static_cast<const uint8_t*>(data), bytes, tag});
        return true;
    }
    void Close() override {
        std::lock_guard lock(rig_->mutex_);
        // A repeated Close, or the destructor of a device that never opened, must not end another
        // device's stream or count as a close.
        if (rig_->open_ != this) return;
        rig_->open_ = nullptr;
        rig_->queue_.clear();
        rig_->done_ = nullptr;
        ++rig_->closes_;
    }

private:
    std::shared_ptr<FakeAudioRig> rig_;
};

// The rig must already be owned by a shared_ptr; each device then keeps it alive.
std::unique_ptr<AudioOut> FakeAudioRig::Make() { return std::make_unique<FakeAudioOut>(shared_from_this()); }

void FakeAudioRig::Advance(int ms) {
    std::lock_guard lock(mutex_);
    double left = ms;
    while (open_ && !stuck_ && !queue_.empty()) {
        Buffer& front = queue_.front();
        double length = 1000.0 * double(front.bytes) / format_.BytesPerSecond();
        double rest = length - intoFront_;
        // At 176400 bytes per second a 17640-byte buffer lasts 100 ms: with three queued,
        // Advance(250) returns two and leaves intoFront_ at 50. A buffer ending exactly on time
        // comes back now, as does an empty one.
        if (rest > left) {
            intoFront_ += left;
            return;
        }
        left -= rest;
        intoFront_ = 0;
        Buffer done = front;
        queue_.pop_front();
        played_.insert(played_.end(), done.data, done.data + done.bytes);
        // The callback only posts to the sound thread; it never calls back in.
        if (done_) done_(done.tag);
    }
}

void FakeAudioRig::RunOut(int limitMs) {
    // Queued and Advance each take the mutex, so it must not be held here. A stuck rig runs to the
    // limit.
    for (int t = 0; t < limitMs && Queued() > 0; t += 10) Advance(10);
}

std::vector<size_t> FakeAudioRig::Submitted() {
    std::lock_guard lock(mutex_);
    return submitted_;
}
std::vector<uint8_t> FakeAudioRig::Played() {
    std::lock_guard lock(mutex_);
    return played_;
}
int FakeAudioRig::Queued() {
    std::lock_guard lock(mutex_);
    return int(queue_.size());
}
int FakeAudioRig::Opens() {
    std::lock_guard lock(mutex_);
    return opens_;
}
int FakeAudioRig::Closes() {
    std::lock_guard lock(mutex_);
    return closes_;
}
AudioFormat FakeAudioRig::LastFormat() {
    std::lock_guard lock(mutex_);
    return format_;
}
void FakeAudioRig::SetFailOpen(bool fail) {
    std::lock_guard lock(mutex_);
    failOpen_ = fail;
}
void FakeAudioRig::SetStuck(bool stuck) {
    std::lock_guard lock(mutex_);
    stuck_ = stuck;
}

} // namespace platform::media
