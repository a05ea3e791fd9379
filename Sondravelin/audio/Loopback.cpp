#include "Sondravelin/audio/Loopback.h"

#include <algorithm>
#include <cstring>

namespace sondra {

LoopbackCapture::LoopbackCapture(SourceFactory factory) : factory_(std::move(factory)) {}

LoopbackCapture::~LoopbackCapture() { Stop(); }

std::vector<platform::media::OutputDevice> LoopbackCapture::Devices() { return platform::media::OutputDevices(); }

void LoopbackCapture::Configure(const platform::media::AudioFormat& mix, uint32_t channelMask, const ClipFormat& out) {
    mix_ = mix;
    mask_ = channelMask;
    out_ = out;
    downmix_ = mix.channels > 2 || mix.isFloat;
    workChannels_ = downmix_ ? 2 : mix.channels;
    workBits_ = downmix_ ? 16 : mix.bits;
    filter_ =
        out.rate < mix.rate ? wave_.DesignFir(workChannels_, mix.rate, workBits_, out.rate / 2, -1, 100) : nullptr;
    if (workChannels_ != out.channels || mix.rate != out.rate || workBits_ != out.bits)
        converter_ = CWave::CreateRateConverter(workChannels_, mix.rate, workBits_, out.channels, out.rate, out.bits);
    else
        converter_.reset();
    // A tenth of a second, cut to whole frames: at 11025 Hz a tenth holds half a
    // frame, and a block that ended inside a frame would give the next block's
    // samples to the wrong channel (or split a sample) for the meters and leave a
    // part of a frame at the end of the file.
    blockBytes_ =
        std::max(out.Block(), int32_t(out.rate * (out.bits / 8) * out.channels * 0.1) / out.Block() * out.Block());
    block_.assign(size_t(blockBytes_), 0);
    fill_ = 0;
}

void LoopbackCapture::ProcessPacket(const uint8_t* data, int32_t bytes) {
    if (bytes <= 0) return;
    if (downmix_) {
        downmixBuffer_.resize(size_t(bytes) * 2 + 16);
        bytes = DownmixToStereo16(mix_.isFloat, data, mix_.channels, mask_, mix_.bits, bytes, downmixBuffer_.data());
        data = downmixBuffer_.data();
    }
    if (filter_) {
        filterBuffer_.resize(size_t(bytes));
        wave_.ApplyFir(filter_.get(), data, filterBuffer_.data(), bytes);
        data = filterBuffer_.data();
    }
    if (converter_) {
        convertBuffer_.resize(size_t(ConvertWaveOutputBytes(converter_.get(), bytes)) + 64);
        bytes = CWave::Resample(converter_.get(), data, convertBuffer_.data(), bytes);
        data = convertBuffer_.data();
    }
    std::lock_guard lock(mutex_);
    while (bytes > 0) {
        const int32_t n = std::min(bytes, blockBytes_ - fill_);
        std::memcpy(block_.data() + fill_, data, size_t(n));
        fill_ += n;
        data += n;
        bytes -= n;
        if (fill_ == blockBytes_) {
            if (tap_) tap_(block_.data(), blockBytes_, writing_);
            if (writing_) file_.Write(block_.data(), blockBytes_);
            fill_ = 0;
        }
    }
}

bool LoopbackCapture::Start(const std::string& device, const ClipFormat& format) {
    // A new capture begins without the last one's file and tap.
    Stop();
    SetTap(nullptr);
    std::string name = device.empty() ? platform::media::DefaultOutputDevice() : device;
    if (name.empty()) return false;
    auto source = factory_();
    if (!source || !source->Open(name)) return false;
    source_ = std::move(source);
    Configure(source_->Format(), source_->ChannelMask(), format);
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void LoopbackCapture::Run() {
    std::vector<uint8_t> packet(size_t(std::max(4096, mix_.BytesPerSecond() / 20)));
    while (!stop_) {
        const long n = source_->Read(packet.data(), packet.size());
        if (n < 0) break;
        ProcessPacket(packet.data(), int32_t(n) - int32_t(n) % std::max(1, mix_.FrameBytes()));
    }
}

void LoopbackCapture::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (source_) source_->Close();
    source_.reset();
    SetFileWriting(false);
}

bool LoopbackCapture::SetFileWriting(bool on, const std::string& path) {
    std::lock_guard lock(mutex_);
    if (on == writing_) return true;
    if (!on) {
        writing_ = false;
        file_.Close();
        return true;
    }
    file_.SetFormat(out_.channels, out_.rate, out_.bits);
    if (file_.Open(path, WAVEMODE_WRITE_FILE) != 0) return false;
    writing_ = true;
    return true;
}

void LoopbackCapture::SetTap(Tap tap) {
    std::lock_guard lock(mutex_);
    tap_ = std::move(tap);
}

} // namespace sondra
