#include "Sondravelin/audio/Loopback.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace sondra {

struct LoopbackCapture::Chain {
    void Configure(const platform::media::AudioFormat& mix, uint32_t channelMask, const ClipFormat& out);
    void ProcessPacket(const uint8_t* data, int32_t bytes);
    bool SetFileWriting(bool on, const std::string& path);
    void Run();

    // Read by the capture thread alone while it runs.
    std::unique_ptr<platform::media::LoopbackSource> source;
    ClipFormat out;
    platform::media::AudioFormat mix;
    uint32_t mask = 3;
    bool downmix = false;
    int workChannels = 2, workBits = 16;
    CWave wave;
    std::unique_ptr<FirFilter> filter;
    std::unique_ptr<WaveConverter, void (*)(WaveConverter*)> converter{nullptr, FreeWaveConverter};
    std::vector<uint8_t> downmixBuffer, filterBuffer, convertBuffer;
    int32_t blockBytes = 17640;

    std::mutex mutex; // the block, the tap, the file and the thread's end
    std::vector<uint8_t> block;
    int32_t fill = 0;
    Tap tap;
    CWave file;
    bool writing = false;
    bool ended = false;     // the thread has left its loop
    bool abandoned = false; // Stop went on without the thread: it closes the source itself
    std::condition_variable endedChanged;
    std::atomic<bool> stop{false};
};

LoopbackCapture::LoopbackCapture(SourceFactory factory)
    : factory_(std::move(factory)), chain_(std::make_shared<Chain>()) {}

LoopbackCapture::~LoopbackCapture() { Stop(); }

std::vector<platform::media::OutputDevice> LoopbackCapture::Devices() { return platform::media::OutputDevices(); }

void LoopbackCapture::Chain::Configure(const platform::media::AudioFormat& mixFormat, uint32_t channelMask,
                                       const ClipFormat& outFormat) {
    mix = mixFormat;
    mask = channelMask;
    out = outFormat;
    downmix = mix.channels > 2 || mix.isFloat;
    workChannels = downmix ? 2 : mix.channels;
    workBits = downmix ? 16 : mix.bits;
    filter = out.rate < mix.rate ? wave.DesignFir(workChannels, mix.rate, workBits, out.rate / 2, -1, 100) : nullptr;
    if (workChannels != out.channels || mix.rate != out.rate || workBits != out.bits)
        converter = CWave::CreateRateConverter(workChannels, mix.rate, workBits, out.channels, out.rate, out.bits);
    else
        converter.reset();
    // A tenth of a second, cut to whole frames: at 11025 Hz a tenth holds half a
    // frame, and a block that ended inside a frame would give the next block's
    // samples to the wrong channel (or split a sample) for the meters and leave a
    // part of a frame at the end of the file.
    blockBytes =
        std::max(out.Block(), int32_t(out.rate * (out.bits / 8) * out.channels * 0.1) / out.Block() * out.Block());
    std::lock_guard lock(mutex);
    block.assign(size_t(blockBytes), 0);
    fill = 0;
}

void LoopbackCapture::Chain::ProcessPacket(const uint8_t* data, int32_t bytes) {
    if (bytes <= 0) return;
    if (downmix) {
        downmixBuffer.resize(size_t(bytes) * 2 + 16);
        bytes = DownmixToStereo16(mix.isFloat, data, mix.channels, mask, mix.bits, bytes, downmixBuffer.data());
        data = downmixBuffer.data();
    }
    if (filter) {
        filterBuffer.resize(size_t(bytes));
        wave.ApplyFir(filter.get(), data, filterBuffer.data(), bytes);
        data = filterBuffer.data();
    }
    if (converter) {
        convertBuffer.resize(size_t(ConvertWaveOutputBytes(converter.get(), bytes)) + 64);
        bytes = CWave::Resample(converter.get(), data, convertBuffer.data(), bytes);
        data = convertBuffer.data();
    }
    std::lock_guard lock(mutex);
    while (bytes > 0) {
        const int32_t n = std::min(bytes, blockBytes - fill);
        std::memcpy(block.data() + fill, data, size_t(n));
        fill += n;
        data += n;
        bytes -= n;
        if (fill == blockBytes) {
            if (tap) tap(block.data(), blockBytes, writing);
            if (writing) file.Write(block.data(), blockBytes);
            fill = 0;
        }
    }
}

bool LoopbackCapture::Chain::SetFileWriting(bool on, const std::string& path) {
    std::lock_guard lock(mutex);
    if (on == writing) return true;
    if (!on) {
        writing = false;
        file.Close();
        return true;
    }
    file.SetFormat(out.channels, out.rate, out.bits);
    if (file.Open(path, WAVEMODE_WRITE_FILE) != 0) return false;
    writing = true;
    return true;
}

void LoopbackCapture::Chain::Run() {
    std::vector<uint8_t> packet(size_t(std::max(4096, mix.BytesPerSecond() / 20)));
    while (!stop) {
        const long n = source->Read(packet.data(), packet.size());
        if (n < 0) break;
        ProcessPacket(packet.data(), int32_t(n) - int32_t(n) % std::max(1, mix.FrameBytes()));
    }
    std::unique_lock lock(mutex);
    ended = true;
    endedChanged.notify_all();
    if (!abandoned) return; // Stop closes the source
    lock.unlock();
    source->Close();
    source.reset();
}

void LoopbackCapture::Configure(const platform::media::AudioFormat& mix, uint32_t channelMask, const ClipFormat& out) {
    chain_->Configure(mix, channelMask, out);
}

void LoopbackCapture::ProcessPacket(const uint8_t* data, int32_t bytes) { chain_->ProcessPacket(data, bytes); }

bool LoopbackCapture::HasFilter() const { return chain_->filter != nullptr; }

bool LoopbackCapture::HasConverter() const { return chain_->converter != nullptr; }

int32_t LoopbackCapture::BlockBytes() const { return chain_->blockBytes; }

bool LoopbackCapture::Start(const std::string& device, const ClipFormat& format) {
    // A new capture begins without the last one's file and tap.
    Stop();
    chain_ = std::make_shared<Chain>();
    // The format is the file's even when no device opens: the dialog may still
    // write the file it asked for.
    chain_->out = format;
    std::string name = device.empty() ? platform::media::DefaultOutputDevice() : device;
    if (name.empty()) return false;
    auto source = factory_();
    if (!source || !source->Open(name)) return false;
    chain_->source = std::move(source);
    chain_->Configure(chain_->source->Format(), chain_->source->ChannelMask(), format);
    thread_ = std::thread([chain = chain_] { chain->Run(); });
    return true;
}

void LoopbackCapture::Stop() {
    Chain& chain = *chain_;
    chain.stop = true;
    if (thread_.joinable()) {
        std::unique_lock lock(chain.mutex);
        // A read from a stalled server does not return until the server goes on:
        // the editor does not wait for that longer than the stop wait.
        if (!chain.endedChanged.wait_for(lock, stopWait_, [&] { return chain.ended; })) {
            chain.abandoned = true;
            chain.writing = false;
            chain.file.Close();
            // The thread keeps the chain; this object goes on with a new one.
            auto next = std::make_shared<Chain>();
            next->tap = std::move(chain.tap);
            chain.tap = nullptr;
            lock.unlock();
            thread_.detach();
            chain_ = std::move(next);
            return;
        }
        lock.unlock();
        thread_.join();
    }
    if (chain.source) chain.source->Close();
    chain.source.reset();
    chain.SetFileWriting(false, {});
}

bool LoopbackCapture::SetFileWriting(bool on, const std::string& path) { return chain_->SetFileWriting(on, path); }

void LoopbackCapture::SetTap(Tap tap) {
    std::lock_guard lock(chain_->mutex);
    chain_->tap = std::move(tap);
}

} // namespace sondra
