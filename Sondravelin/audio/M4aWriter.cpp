/*
 * Encodes 16-bit PCM to AAC with libavcodec and muxes it into an M4A file. Create opens the
 * encoder, the muxer and a temporary file; WritePcm queues samples and encodes them in whole
 * frames; Drain moves finished packets into the file; Finalize encodes the remainder, flushes and
 * puts the temporary in place of the target. Until then the target is not written, and Abandon,
 * which the destructor also runs, discards the attempt. ExportM4a drives this sequence for a whole
 * clip, converting it piece by piece.
 */
#include "Sondravelin/audio/M4aWriter.h"

#include <cstdlib>
#include <unistd.h>

#include "platform/base/TempFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <vector>

namespace sondra {

struct M4aWriter::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::string path, temp;
    int tempFd = -1; // held open until the temporary file replaces the target
    int rate = 48000, channels = 2;
    int frameSize = 1024;
    std::vector<int16_t> fifo; // interleaved samples waiting for a whole frame
    // Counts sample frames, not bytes or array elements, because the codec's time base is 1/rate:
    // with 1024-sample frames it runs 0, 1024, 2048.
    int64_t pts = 0;
    bool failed = false;
    bool headerWritten = false;
};

M4aWriter::M4aWriter() : s_(std::make_unique<State>()) {}

M4aWriter::~M4aWriter() { Abandon(); }

bool M4aWriter::Available() { return avcodec_find_encoder(AV_CODEC_ID_AAC) != nullptr; }

int M4aWriter::Rate() const { return s_->rate; }
int M4aWriter::Channels() const { return s_->channels; }

// An unsupported rate, channel count or bit rate is replaced, not refused: 22050 Hz becomes 48000.
// The caller must therefore read Rate() and Channels() afterwards and deliver samples in that
// form. A failure part way leaves its pieces in the state for Abandon to release.
bool M4aWriter::Create(const std::string& path, int rate, int channels, int bitRate) {
    Abandon();
    State& s = *s_;
    s.rate = (rate == 44100 || rate == 48000) ? rate : 48000;
    s.channels = (channels == 1 || channels == 2) ? channels : 2;
    if (bitRate != 96000 && bitRate != 128000 && bitRate != 160000 && bitRate != 192000) bitRate = 192000;
    // The output is written under a new name of its own beside the target and
    // renamed at the end, as a saved wave file is: a file that happens to have a
    // fixed temporary name is never overwritten or removed, a new file gets the
    // mode the user's files get, and a file written over keeps its own.
    if (!platform::ResolveReplaceTarget(path, s.path)) return false;
    s.tempFd = platform::CreateTemporaryBeside(s.path, s.temp, false);
    if (s.tempFd < 0) return false;
    // This level is process-wide, so it affects FFmpeg's other users in the program too.
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac || avformat_alloc_output_context2(&s.format, nullptr, "ipod", s.temp.c_str()) < 0 || !s.format)
        return false;
    s.codec = avcodec_alloc_context3(aac);
    if (!s.codec) return false;
    s.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    s.codec->sample_rate = s.rate;
    av_channel_layout_default(&s.codec->ch_layout, s.channels);
    s.codec->bit_rate = bitRate;
    s.codec->time_base = AVRational{1, s.rate};
    // Such containers keep the encoder's setup data in the file header. The flag only works when
    // set before avcodec_open2.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(s.codec, aac, nullptr) < 0) return false;
    // Known only once the encoder is open; 0 means that it accepts frames of any size.
    s.frameSize = s.codec->frame_size > 0 ? s.codec->frame_size : 1024;
    s.stream = avformat_new_stream(s.format, nullptr);
    if (!s.stream || avcodec_parameters_from_context(s.stream->codecpar, s.codec) < 0) return false;
    s.stream->time_base = s.codec->time_base;
    if (avio_open(&s.format->pb, s.temp.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(s.format, nullptr) < 0) return false;
    s.headerWritten = true;
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    return s.frame && s.packet;
}

namespace {

// Fetches packets until the encoder wants more input (EAGAIN) or has been flushed to its end
// (EOF); both count as success.
bool Drain(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVPacket* packet) {
    for (;;) {
        int r = avcodec_receive_packet(codec, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // Writing the header may have changed the stream's time base, so the timestamps are
        // converted from the codec's. The write below takes over the packet's data and leaves it
        // blank for the next round.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
}

} // namespace

// Expects interleaved little-endian samples; an odd last byte is dropped. Samples short of a whole
// frame wait for the next call. With 1024-sample stereo frames, 9600 queued values give four
// encoded frames (8192 values) and leave 1408.
bool M4aWriter::WritePcm(const uint8_t* data, size_t bytes) {
    State& s = *s_;
    if (!s.frame || s.failed) return false;
    const size_t samples = bytes / 2;
    for (size_t i = 0; i < samples; ++i) s.fifo.push_back(int16_t(uint16_t(data[2 * i] | data[2 * i + 1] << 8)));
    const size_t frameSamples = size_t(s.frameSize) * size_t(s.channels);
    size_t used = 0;
    auto encode = [&](int frames) {
        // The encoder may still hold the previous buffer, so each round takes a new one. Unref
        // also resets the frame's fields, which is why they are all set again.
        av_frame_unref(s.frame);
        s.frame->nb_samples = frames;
        s.frame->format = s.codec->sample_fmt;
        s.frame->sample_rate = s.rate;
        if (av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout) < 0) return false;
        if (av_frame_get_buffer(s.frame, 0) < 0) return false;
        // The encoder takes one float plane per channel, so the samples are de-interleaved and
        // scaled to -1.0 up to just under 1.0.
        for (int c = 0; c < s.channels; ++c) {
            float* plane = reinterpret_cast<float*>(s.frame->data[c]);
            for (int i = 0; i < frames; ++i)
                plane[i] = float(s.fifo[used + size_t(i) * size_t(s.channels) + size_t(c)]) / 32768.0f;
        }
        s.frame->pts = s.pts;
        s.pts += frames;
        used += size_t(frames) * size_t(s.channels);
        return avcodec_send_frame(s.codec, s.frame) >= 0 && Drain(s.codec, s.format, s.stream, s.packet);
    };
    while (s.fifo.size() - used >= frameSamples) {
        if (!encode(s.frameSize)) {
            // The queue still holds samples already sent, so going on would encode them twice. The
            // flag blocks further writes and makes Finalize discard the file.
            s.failed = true;
            return false;
        }
    }
    // Removed once per call instead of after every frame, which would shift the remaining samples
    // each time.
    s.fifo.erase(s.fifo.begin(), s.fifo.begin() + std::ptrdiff_t(used));
    return true;
}

// The order matters: remaining samples, encoder flush, trailer, close, sync, rename. After a
// failure the later encoding steps are skipped, but the output is still closed and Abandon cleans
// up.
bool M4aWriter::Finalize() {
    State& s = *s_;
    bool ok = s.frame && !s.failed;
    if (ok && !s.fifo.empty()) {
        // The last frame: shorter where the encoder takes that, else padded with silence.
        const size_t have = s.fifo.size() / size_t(s.channels);
        // With 1408 stereo values left, have is 704: an encoder with this capability gets 704
        // samples per channel, another gets 1024 with zeros at the end.
        const bool small = s.codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        if (!small) s.fifo.resize(size_t(s.frameSize) * size_t(s.channels), 0);
        const int frames = small ? int(have) : s.frameSize;
        av_frame_unref(s.frame);
        s.frame->nb_samples = frames;
        s.frame->format = s.codec->sample_fmt;
        s.frame->sample_rate = s.rate;
        ok = av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout) >= 0 &&
             av_frame_get_buffer(s.frame, 0) >= 0;
        if (ok) {
            for (int c = 0; c < s.channels; ++c) {
                float* plane = reinterpret_cast<float*>(s.frame->data[c]);
                for (int i = 0; i < frames; ++i)
                    plane[i] = float(s.fifo[size_t(i) * size_t(s.channels) + size_t(c)]) / 32768.0f;
            }
            s.frame->pts = s.pts;
            s.pts += frames;
            ok = avcodec_send_frame(s.codec, s.frame) >= 0 && Drain(s.codec, s.format, s.stream, s.packet);
        }
        s.fifo.clear();
    }
    // A null frame tells the encoder that the input has ended, so it releases the packets it was
    // holding back.
    ok = ok && avcodec_send_frame(s.codec, nullptr) >= 0 && Drain(s.codec, s.format, s.stream, s.packet);
    ok = ok && av_write_trailer(s.format) >= 0;
    // The close stands before ok so that it runs even when an earlier step failed; its own failure
    // counts because buffered data is written here.
    if (s.format && s.format->pb) ok = avio_closep(&s.format->pb) >= 0 && ok;
    // Synced before the rename, so that a crash cannot leave the target's name on data that never
    // reached the disk.
    ok = ok && ::fsync(s.tempFd) == 0;
    if (ok) {
        // Renamed over the target, or removed when that failed: nothing is left to abandon.
        ok = platform::ReplaceWithTemporary(s.tempFd, s.temp, s.path);
        s.temp.clear();
    }
    Abandon();
    return ok;
}

// Works from any stage, as it releases only what exists, and ends in a fresh state. Rate and
// channels are carried over, so their getters still answer after Finalize.
void M4aWriter::Abandon() {
    State& s = *s_;
    if (s.format) {
        // Freeing the format context does not close its output, so that comes first.
        if (s.format->pb) avio_closep(&s.format->pb);
        avformat_free_context(s.format);
    }
    if (s.codec) avcodec_free_context(&s.codec);
    if (s.frame) av_frame_free(&s.frame);
    if (s.packet) av_packet_free(&s.packet);
    if (s.tempFd >= 0) ::close(s.tempFd);
    if (!s.temp.empty()) std::remove(s.temp.c_str());
    const int rate = s.rate, channels = s.channels;
    *s_ = State{};
    s_->rate = rate;
    s_->channels = channels;
}

// Any early return, cancelling included, lets the writer's destructor remove the temporary file.
bool ExportM4a(CWave& wave, const Clip& clip, const std::string& path, int rate, int channels, int bitRate) {
    M4aWriter writer;
    if (!writer.Create(path, rate, channels, bitRate)) return false;
    const ClipFormat& f = clip.format;
    const ClipFormat target{writer.Channels(), writer.Rate(), 16};
    auto converter =
        f == target ? std::unique_ptr<WaveConverter, void (*)(WaveConverter*)>(nullptr, FreeWaveConverter)
                    : CWave::CreateRateConverter(f.channels, f.rate, f.bits, target.channels, target.rate, target.bits);
    // A tenth of a second in whole frames: 44100 Hz 16-bit stereo gives 4410 x 4 = 17640 bytes.
    // The minimum of 1 keeps the loop advancing at rates below 10.
    const int32_t piece = std::max(1, f.rate / 10) * f.Block();
    std::vector<uint8_t> out(size_t(target.channels) * size_t(target.rate / 10 + 16) * 4 + 1024);
    const int32_t length = clip.Length();
    wave.Report(uint32_t(length), 0);
    for (int32_t at = 0; at < length; at += piece) {
        if (wave.Cancelled()) return false;
        const int32_t n = std::min(piece, length - at);
        const uint8_t* data = clip.samples.data() + at;
        size_t bytes = size_t(n);
        if (converter) {
            if (out.size() < size_t(ConvertWaveOutputBytes(converter.get(), n)))
                out.resize(size_t(ConvertWaveOutputBytes(converter.get(), n)));
            bytes = size_t(CWave::Resample(converter.get(), data, out.data(), n));
            data = out.data();
        }
        if (!writer.WritePcm(data, bytes)) return false;
        wave.Report(uint32_t(length), uint32_t(at + n));
    }
    return writer.Finalize();
}

} // namespace sondra
