/*
 * Records what the default output device plays and hands it to a callback in blocks of fixed size
 * and format. Start opens a source, sets up the processing chain and launches the thread; the
 * thread reads packets and sends each through ProcessPacket. There a packet is downmixed or
 * narrowed, low-pass filtered, converted and cut into blocks, each step only where the formats
 * call for it. The thread also follows changes of the default device, rebuilding the chain each
 * time. Stop joins the thread, and only then may the chain be freed.
 */
#include "game/sound/LoopbackCapture.h"

#include <algorithm>
#include <chrono>

using platform::media::AudioFormat;

namespace {
// The most bytes one read can deliver, as it sizes the thread's buffer.
constexpr size_t kCollectLimit = 524288;
}

CLoopbackCapture::CLoopbackCapture(SourceFactory source, DefaultDevice defaultDevice)
    : sourceFactory_(std::move(source)), defaultDevice_(std::move(defaultDevice)) {
    // Empty arguments fall back to the platform's audio server; a caller can pass its own source
    // and device lookup instead.
    if (!sourceFactory_) sourceFactory_ = [] { return platform::media::MakeServerLoopback(); };
    if (!defaultDevice_) defaultDevice_ = [] { return platform::media::DefaultOutputDevice(); };
}

CLoopbackCapture::~CLoopbackCapture() {
    // The thread uses the filter and the converter, so it has to end before they are freed.
    Stop();
    FreeChain();
}

bool CLoopbackCapture::IsAvailable() { return platform::media::AudioServerReachable(); }

int CLoopbackCapture::GetDeviceCount() const {
    // -1 tells an unreachable server apart from one without devices, which gives 0.
    if (!platform::media::AudioServerReachable()) return -1;
    return int(platform::media::OutputDevices().size());
}

bool CLoopbackCapture::GetDefaultDeviceName(std::string& name) const {
    std::string device = defaultDevice_();
    if (device.empty()) return false;
    // The device's own name stands in when no description is found. On failure the caller's string
    // is left alone.
    name = device;
    for (const platform::media::OutputDevice& d : platform::media::OutputDevices())
        if (d.name == device && !d.description.empty()) name = d.description;
    return true;
}

int CLoopbackCapture::GetDeviceName(int index, std::string& name) const {
    if (!platform::media::AudioServerReachable()) return -1;
    auto devices = platform::media::OutputDevices();
    if (index < 0 || index >= int(devices.size())) return -1;
    name = devices[size_t(index)].description;
    return int(name.size());
}

std::string CLoopbackCapture::DeviceName() const {
    // The capture thread rewrites the name when the default device changes, so reads take the
    // lock.
    std::lock_guard lock(nameMutex_);
    return deviceName_;
}

void CLoopbackCapture::SetCallback(void* context, Callback callback) {
    context_ = context;
    callback_ = callback;
}

void CLoopbackCapture::FreeChain() {
    FreeLowPassFilter(filter_);
    filter_ = nullptr;
    filterCutoff_ = 0;
    FreeWaveConverter(converter_);
    converter_ = nullptr;
}

void CLoopbackCapture::SetWantedFormat(int channels, int rate, int bits) {
    outChannels_ = channels;
    outRate_ = rate;
    outBits_ = bits;
}

// Start calls this before the thread exists, and the thread itself calls it after a device change,
// so the chain is never rebuilt while a packet is in it. The wanted output format has to be set
// beforehand.
void CLoopbackCapture::Configure(const AudioFormat& capture, uint32_t channelMask) {
    FreeChain();
    capture_ = capture;
    channelMask_ = channelMask;
    // More than two channels or float samples: downmix to 16-bit stereo first.
    downmix_ = capture.channels > 2 || capture.isFloat;
    // Integer samples deeper than 16 bits keep their channels and lose their low
    // bits first: the low-pass filter takes 8 and 16 bits only.
    narrow_ = !downmix_ && capture.bits > 16;
    processChannels_ = downmix_ ? 2 : capture.channels;
    processBits_ = downmix_ || narrow_ ? 16 : capture.bits;
    // Lowering the rate would fold tones above half the new rate back into the audible range, so
    // they are filtered out first: 48000 to 22050 cuts at 11025. An equal or higher output rate
    // needs no filter.
    if (outRate_ < capture.rate) {
        filterCutoff_ = outRate_ / 2;
        filter_ = CreateLowPassFilter(wave_, processChannels_, capture.rate, processBits_, filterCutoff_);
    }
    if (outChannels_ != capture.channels || outRate_ != capture.rate || outBits_ != capture.bits)
        converter_ =
            CreateWaveConverter(processChannels_, capture.rate, processBits_, outChannels_, outRate_, outBits_);
    // Emptying both blocks drops a partly filled one, so samples from two devices never share a
    // block.
    for (auto& block : blocks_) block.assign(size_t(std::max(blockSize_, 1)), 0);
    fill_[0] = fill_[1] = 0;
    blockIndex_ = 0;
}

void CLoopbackCapture::ProcessPacket(const uint8_t* data, int32_t bytes) {
    if (bytes <= 0) return;
    if (downmix_) {
        // Output can be larger than input: three 8-bit channels take 3 bytes a frame and leave as
        // 4. Twice the input holds that. The work buffers only grow, so packets no larger than
        // earlier ones cause no allocation.
        if (downmixBuffer_.size() < size_t(bytes) * 2) downmixBuffer_.resize(size_t(bytes) * 2);
        bytes = DownmixToStereo16(capture_.isFloat, data, capture_.channels, channelMask_, capture_.bits, bytes,
                                  downmixBuffer_.data());
        data = downmixBuffer_.data();
    } else if (narrow_) {
        // Little-endian samples: the top two bytes of each are its 16-bit value.
        const int step = capture_.bits / 8;
        const int32_t samples = bytes / step;
        if (downmixBuffer_.size() < size_t(samples) * 2) downmixBuffer_.resize(size_t(samples) * 2);
        uint8_t* out = downmixBuffer_.data();
        for (int32_t i = 0; i < samples; ++i) {
            // For 24-bit samples step is 3 and bytes 1 and 2 are kept; for 32-bit ones it is 4 and
            // bytes 2 and 3 are kept.
            out[2 * i] = data[i * step + step - 2];
            out[2 * i + 1] = data[i * step + step - 1];
        }
        bytes = samples * 2;
        data = downmixBuffer_.data();
    }
    if (filter_) {
        if (filterBuffer_.size() < size_t(bytes)) filterBuffer_.resize(size_t(bytes));
        bytes = ApplyLowPassFilter(filter_, data, filterBuffer_.data(), bytes);
        data = filterBuffer_.data();
    }
    if (converter_) {
        // The output size depends on the rates, channels and depths, so the converter is asked for
        // it before it writes.
        size_t need = size_t(ConvertWaveOutputBytes(converter_, bytes));
        if (convertBuffer_.size() < need) convertBuffer_.resize(need);
        bytes = ConvertWave(converter_, data, convertBuffer_.data(), bytes);
        data = convertBuffer_.data();
    }
    // A packet may end one block and begin the next: with blocks of 4096 and 3000 bytes filled, a
    // packet of 2000 puts in 1096, delivers the block and leaves 904 in the other.
    while (bytes > 0) {
        std::vector<uint8_t>& block = blocks_[blockIndex_];
        int32_t room = blockSize_ - fill_[blockIndex_];
        int32_t n = std::min(room, bytes);
        std::copy(data, data + n, block.begin() + fill_[blockIndex_]);
        fill_[blockIndex_] += n;
        data += n;
        bytes -= n;
        if (fill_[blockIndex_] == blockSize_) {
            if (callback_) callback_(context_, block.data(), blockSize_);
            fill_[blockIndex_] = 0;
            // Switching blocks leaves the delivered one untouched until the other has been filled,
            // unless Configure resets both.
            blockIndex_ ^= 1;
        }
    }
}

bool CLoopbackCapture::Start(int outChannels, int outRate, int outBits, void* context, Callback callback) {
    std::lock_guard guard(startStop_);
    // One capture at a time, and a block size of 0 or less could never be filled.
    if (thread_.Running() || blockSize_ <= 0) return false;
    std::string device = defaultDevice_();
    if (device.empty()) return false;
    auto source = sourceFactory_();
    // The device is opened before any member changes, so a failure up to here keeps the earlier
    // settings.
    if (!source || !source->Open(device)) return false;
    // Comes before Configure, which compares this format with the source's. All that the thread
    // reads is in place before it starts.
    SetWantedFormat(outChannels, outRate, outBits);
    context_ = context;
    callback_ = callback;
    source_ = std::move(source);
    Configure(source_->Format(), source_->ChannelMask());
    {
        std::lock_guard lock(nameMutex_);
        deviceName_ = device;
    }
    stop_ = false;
    return thread_.Start("loopback", [this] { CaptureThread(); });
}

void CLoopbackCapture::CaptureThread() {
    std::vector<uint8_t> collect(kCollectLimit);
    auto lastCheck = std::chrono::steady_clock::now();
    while (!stop_) {
        // Follow the default output device: the capture moves to the new device
        // and the recording goes on.
        auto now = std::chrono::steady_clock::now();
        // The default device is looked up at most once a second, not on every read.
        if (now - lastCheck >= std::chrono::seconds(1)) {
            lastCheck = now;
            std::string device = defaultDevice_();
            if (!device.empty() && device != DeviceName()) {
                auto source = sourceFactory_();
                // The new source is opened while the old one still runs; if that fails, the old
                // capture goes on and the next check tries again.
                if (source && source->Open(device)) {
                    source_->Close();
                    source_ = std::move(source);
                    // The new device may have another format, but the output format stays, so the
                    // callback sees no change.
                    Configure(source_->Format(), source_->ChannelMask());
                    std::lock_guard lock(nameMutex_);
                    deviceName_ = device;
                }
            }
        }
        // A result of 0 passes through ProcessPacket without effect and a negative one ends the
        // capture. stop_ is looked at only between reads.
        long got = source_->Read(collect.data(), collect.size());
        if (got < 0) break;
        ProcessPacket(collect.data(), int32_t(got));
    }
    source_->Close();
    source_.reset();
    // A null block of length 0 tells the receiver that the capture has ended, whether through Stop
    // or a failed read. It comes last, after the source is closed.
    if (callback_) callback_(context_, nullptr, 0);
}

void CLoopbackCapture::Stop() {
    // Held during the join as well, so a Start on another thread waits until this capture has
    // ended.
    std::lock_guard guard(startStop_);
    if (!thread_.Running()) return;
    stop_ = true;
    thread_.Join();
    stop_ = false;
}
