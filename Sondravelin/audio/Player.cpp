/*
 * Plays samples by keeping two buffers in rotation at an output device. The first two are filled
 * on the caller's thread; after that the device's callback only notes which buffer came back, and
 * a refill thread fills and submits it again. One mutex guards the fill, the position and the
 * settings, a second one the list of returned buffers, so the callback does not wait for
 * processing. Closing ends the refill thread first and the device after it.
 */
#include "Sondravelin/audio/Player.h"

#include <algorithm>
#include <cstring>

namespace sondra {

Player::Player(OutFactory factory) : factory_(std::move(factory)) {}

Player::~Player() { Close(); }

int32_t Player::BufferBytes(const ClipFormat& format) {
    // With an exponent of 12, a 16-bit stereo format (4 bytes a frame) gets 4 * 4096 * 2 = 32768
    // bytes, which is a whole number of frames.
    return format.Block() * (1 << CWave::BlockExponent(format.rate)) * 2;
}

bool Player::Start(const ClipFormat& format, const uint8_t* data, int32_t length, int32_t offset,
                   const PlaybackSettings& settings, Tap tap, Ended ended) {
    Close();
    format_ = format;
    // The samples are not copied. Fill reads through this pointer, so the caller keeps them in
    // place until Close.
    data_ = data;
    // A trailing part of a frame is dropped: 4003 bytes of 4-byte frames become 4000.
    length_ = length - length % format.Block();
    bufferBytes_ = BufferBytes(format);
    settings_ = settings;
    tap_ = std::move(tap);
    ended_ = std::move(ended);
    stop_ = false;
    paused_ = false;
    endedSent_ = false;
    queued_ = 0;
    stage_ = std::make_unique<SpeedStage>(format.channels, format.rate, format.bits);
    stage_->SetPosition(double(offset / format.Block()));
    chain_ = Chain{};
    BuildChain(wave_, settings_, chain_, format.channels, format.rate, format.bits, ++seed_);
    for (auto& b : buffers_) b.assign(size_t(bufferBytes_), SilenceByte(format.bits));
    platform::media::AudioFormat device;
    device.channels = format.channels;
    device.rate = format.rate;
    device.bits = format.bits;
    auto out = factory_();
    if (!out || !out->Open(device, [this](int tag) { OnDone(tag); })) {
        chain_ = Chain{};
        return false;
    }
    {
        // Close leaves quit_ set, and the new refill thread would return at once if it were not
        // cleared before the thread starts.
        std::lock_guard lock(doneMutex_);
        quit_ = false;
        done_.clear();
    }
    refill_ = std::thread([this] { RefillThread(); });
    // Both buffers are queued under the lock, so no refill runs before the count is set.
    bool ok = true;
    {
        std::lock_guard lock(mutex_);
        out_ = std::move(out);
        for (int i = 0; i < 2 && ok; ++i) {
            last_[i] = Fill(buffers_[i], filled_[i]);
            ok = out_->Submit(buffers_[i].data(), size_t(filled_[i]), i);
            if (ok) ++queued_;
            if (last_[i]) {
                stop_ = true;
                break;
            }
        }
    }
    if (!ok) Close();
    return ok;
}

void Player::Seek(int32_t offset) {
    std::lock_guard lock(mutex_);
    // The stage counts in frames, so the byte offset is rounded down to one. Buffers already
    // queued still play before the new position is heard.
    if (stage_) stage_->SetPosition(double(offset / std::max(1, format_.Block())));
}

int32_t Player::Offset() const {
    std::lock_guard lock(mutex_);
    if (!stage_) return 0;
    const int32_t frames = int32_t(std::min<double>(stage_->Position(), double(length_ / format_.Block())));
    return frames * format_.Block();
}

void Player::UpdateSettings(const PlaybackSettings& settings, unsigned rebuild) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    // Flags add up until the next Fill, so two calls between buffers lose neither request.
    rebuild_ |= rebuild;
}

// Runs with mutex_ held. The tap is therefore called under the lock too and must not call Seek,
// Offset or UpdateSettings.
bool Player::Fill(std::vector<uint8_t>& buffer, int32_t& bytes) {
    const ClipFormat& f = format_;
    // Processors follow the settings; rebuilt only when a kind or factor changed.
    if (settings_.PitchFactor() != chain_.builtFactor) {
        chain_.pitch = CreatePitchStage(wave_, settings_, f.channels, f.rate, f.bits, ++seed_);
        chain_.builtFactor = settings_.PitchFactor();
    }
    if (settings_.effectorKind != chain_.builtEffector || (rebuild_ & REBUILD_EFFECTOR)) {
        chain_.effector = CreateEffectorStage(wave_, settings_, f.channels, f.rate, f.bits);
        chain_.builtEffector = settings_.effectorKind;
    }
    if (settings_.equalizerKind != chain_.builtEqualizer || (rebuild_ & REBUILD_EQUALIZER))
        RedesignEqualizer(wave_, settings_, chain_, f.channels, f.rate, f.bits);
    if (settings_.filterKind != chain_.builtFilter || (rebuild_ & REBUILD_FILTERS)) {
        for (int i = 0; i < 3; ++i)
            chain_.filter[i] = CreateFilterStage(wave_, settings_, i, f.channels, f.rate, f.bits);
        chain_.builtFilter = settings_.filterKind;
    }
    rebuild_ = REBUILD_NONE;

    const int block = f.Block();
    const int64_t frames = length_ / block;
    const int64_t bufferFrames = bufferBytes_ / block;
    bool last = false;
    // While paused the position stays where it is and `last` stays false, so silent buffers keep
    // cycling and playback can resume.
    if (paused_) {
        std::memset(buffer.data(), SilenceByte(f.bits), size_t(bufferBytes_));
        bytes = bufferBytes_;
    } else {
        const int64_t at = std::min<int64_t>(int64_t(stage_->Position()), frames);
        // With 10000 frames, a buffer of 4096 and the position at 8192, n is 1808, which is less
        // than a buffer and marks the last one.
        const int64_t n = std::min(frames - at, bufferFrames);
        const double gain[2] = {settings_.volume, settings_.volume};
        stage_->Run(data_, frames, buffer.data(), n, settings_.speed, settings_.resample, gain);
        bytes = int32_t(n * block);
        last = n < bufferFrames;
    }
    RunChain(wave_, chain_, buffer.data(), bytes);
    if (tap_) {
        const int32_t offset = int32_t(std::min<double>(stage_->Position(), double(frames))) * block;
        tap_(buffer.data(), bytes, offset);
    }
    return last;
}

void Player::OnDone(int tag) {
    std::lock_guard lock(doneMutex_);
    done_.push_back(tag);
    doneCv_.notify_one();
}

void Player::RefillThread() {
    for (;;) {
        int tag;
        {
            std::unique_lock lock(doneMutex_);
            doneCv_.wait(lock, [this] { return quit_ || !done_.empty(); });
            if (quit_) return;
            tag = done_.front();
            done_.pop_front();
            // Raised under the same lock that removes the tag. Otherwise Settle could find the
            // list empty while this buffer was still being filled.
            ++refilling_;
        }
        Refill(tag);
        std::lock_guard lock(doneMutex_);
        --refilling_;
        doneCv_.notify_all();
    }
}

void Player::Settle() {
    std::unique_lock lock(doneMutex_);
    doneCv_.wait(lock, [this] { return quit_ || (done_.empty() && refilling_ == 0); });
}

void Player::Refill(int tag) {
    std::lock_guard lock(mutex_);
    if (!out_) return; // closing
    --queued_;
    // After a stop or the last buffer nothing is submitted, and the end is reported only when the
    // other buffer is back too. The callback runs on the refill thread with mutex_ held, so
    // calling Close there would make the thread join itself.
    if (last_[tag] || stop_) {
        if (queued_ == 0 && !endedSent_) {
            endedSent_ = true;
            if (ended_) ended_();
        }
        return;
    }
    last_[tag] = Fill(buffers_[tag], filled_[tag]);
    if (last_[tag]) stop_ = true;
    if (out_->Submit(buffers_[tag].data(), size_t(filled_[tag]), tag)) {
        ++queued_;
    } else if (queued_ == 0 && !endedSent_) {
        endedSent_ = true;
        if (ended_) ended_();
    }
}

void Player::Close() {
    {
        std::lock_guard lock(doneMutex_);
        quit_ = true;
        doneCv_.notify_all();
    }
    // Joined with no lock held, because the thread may still need mutex_ to finish a refill and
    // doneMutex_ to see quit_.
    if (refill_.joinable()) refill_.join();
    std::unique_ptr<platform::media::AudioOut> out;
    {
        std::lock_guard lock(mutex_);
        out = std::move(out_);
    }
    if (out) out->Close();
    std::lock_guard lock(mutex_);
    chain_ = Chain{};
    stage_.reset();
    queued_ = 0;
}

} // namespace sondra
