/*
 * Converts integer PCM between sample widths, channel counts and rates, and folds multi-speaker
 * audio down to 16-bit stereo. ConvertWave selects the output width, ConvertTo the input width,
 * and ConvertBlock runs the frame loop, in which samples travel as signed 64-bit values centred on
 * zero. The read position in WaveConverter is the state that links one block to the next, so a
 * converter serves one stream whose blocks arrive in order. DownmixToStereo16 keeps no state
 * between calls and borrows a temporary converter to bring integer input to 16 bits.
 */
#include "shared/audio/Pcm.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

int32_t GetSample24(const void* data, int index) {
    const uint8_t* p = static_cast<const uint8_t*>(data) + size_t(index) * 3;
    int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
    // Bit 23 is the sign: bytes FF FF FF give 0xFFFFFF, and subtracting 0x1000000 makes that -1.
    return (v & 0x800000) ? v - 0x1000000 : v;
}

// Keeps the low 24 bits without clamping, so the value must already fit. The result is the byte
// offset of the sample, not a size.
int PutSample24(void* data, int index, int32_t value) {
    uint8_t* p = static_cast<uint8_t*>(data) + size_t(index) * 3;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    return index * 3;
}

// ---- Conversion ----

namespace {

bool ConvertibleWidth(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// 8-bit samples are unsigned around 128; taking 128 off puts silence at zero as in the other
// widths, so averaging and scaling need no special case.
template <int Bits>
int64_t LoadSample(const uint8_t* p, int index) {
    if constexpr (Bits == 8)
        return int64_t(p[index]) - 128;
    else if constexpr (Bits == 16)
        return int16_t(uint16_t(p[2 * index] | p[2 * index + 1] << 8));
    else if constexpr (Bits == 24)
        return GetSample24(p, index);
    else
        return int32_t(Le32(p + 4 * size_t(index)));
}

template <int Bits>
void StoreSample(uint8_t* p, int index, int64_t v) {
    if constexpr (Bits == 8)
        p[index] = uint8_t((v + 128) & 0xFF);
    else if constexpr (Bits == 16)
        PutLe16(p + 2 * size_t(index), uint32_t(v));
    else if constexpr (Bits == 24)
        PutSample24(p, index, int32_t(v));
    else
        PutLe32(p + 4 * size_t(index), uint32_t(v));
}

// Widening multiplies because shifting a negative value left is not defined in every language
// standard. Narrowing shifts right and so rounds downward: from 16 to 8 bits, 255 becomes 0 but -1
// stays -1.
int64_t Rescale(int64_t v, int inBits, int outBits) {
    if (outBits > inBits) return v * (int64_t(1) << (outBits - inBits));
    if (outBits < inBits) return v >> (inBits - outBits);
    return v;
}

// One channel value at position p of the block: interpolated towards the next
// frame, or the frame itself at the end of the block.
template <int InBits>
int64_t Interpolate(const uint8_t* in, int frames, int channels, int channel, int i, double f) {
    int64_t a = LoadSample<InBits>(in, i * channels + channel);
    if (i + 1 < frames) {
        int64_t b = LoadSample<InBits>(in, (i + 1) * channels + channel);
        return int64_t(double(a) * (1.0 - f) + double(b) * f);
    }
    return a;
}

// Handles equal channel counts, mono to stereo and stereo to mono; the last branch relies on
// CreateWaveConverter admitting only 1 or 2 channels.
template <int InBits, int OutBits>
int32_t ConvertBlock(WaveConverter* c, const uint8_t* in, uint8_t* out, int frames) {
    double p = c->position;
    int written = 0;
    while (p < frames) {
        int i = int(p);
        double f = p - i;
        if (c->inChannels == c->outChannels) {
            for (int ch = 0; ch < c->outChannels; ++ch)
                StoreSample<OutBits>(
                    out, written * c->outChannels + ch,
                    Rescale(Interpolate<InBits>(in, frames, c->inChannels, ch, i, f), InBits, OutBits));
        } else if (c->inChannels == 1) {
            int64_t v = Rescale(Interpolate<InBits>(in, frames, 1, 0, i, f), InBits, OutBits);
            StoreSample<OutBits>(out, written * 2, v);
            StoreSample<OutBits>(out, written * 2 + 1, v);
        } else {
            int64_t l = Interpolate<InBits>(in, frames, 2, 0, i, f);
            int64_t r = Interpolate<InBits>(in, frames, 2, 1, i, f);
            // Adding 128 before the cast keeps the number non-negative, so truncation rounds down;
            // the 128 is taken off again because StoreSample adds it back. With left 0 and right
            // -1 this stores 127, whereas the integer average is 0 and stores 128.
            if (InBits == 32 && OutBits == 8 && c->scaledDownmix8)
                StoreSample<OutBits>(out, written, int64_t(double(l + r) * 0.5 / 16777216.0 + 128.0) - 128);
            else
                StoreSample<OutBits>(out, written, Rescale((l + r) / 2, InBits, OutBits));
        }
        ++written;
        p += c->step;
    }
    // The overshoot becomes the start in the next block. With step 2 and 5 frames, positions 0, 2
    // and 4 are written, p ends at 6, and the next block starts at its frame 1.
    c->position = p - frames;
    return written * c->outChannels * (OutBits / 8);
}

// Turns the run-time input width into a template argument, so the sample loop itself does not test
// widths.
template <int OutBits>
int32_t ConvertTo(WaveConverter* c, const uint8_t* in, uint8_t* out, int frames) {
    switch (c->inBits) {
    case 8: return ConvertBlock<8, OutBits>(c, in, out, frames);
    case 16: return ConvertBlock<16, OutBits>(c, in, out, frames);
    case 24: return ConvertBlock<24, OutBits>(c, in, out, frames);
    case 32: return ConvertBlock<32, OutBits>(c, in, out, frames);
    default: return 0;
    }
}

} // namespace

WaveConverter* CreateWaveConverter(int inChannels, int inRate, int inBits, int outChannels, int outRate, int outBits) {
    if (inChannels < 1 || inChannels > 2 || outChannels < 1 || outChannels > 2 || inRate <= 0 || outRate <= 0 ||
        !ConvertibleWidth(inBits) || !ConvertibleWidth(outBits))
        return nullptr;
    // The caller owns the converter and releases it with FreeWaveConverter. scaledDownmix8 is not
    // listed here and keeps its default of false; a caller that wants the other rounding sets it
    // afterwards.
    return new WaveConverter{inChannels, inRate,  inBits, outChannels,
                             outRate,    outBits, 0.0,    double(inRate) / double(outRate)};
}

void FreeWaveConverter(WaveConverter* converter) { delete converter; }

// The result is in bytes, and c must not be null. One extra frame covers the fraction and one is
// spare: 5 input frames at step 2 reserve 4 output frames, while ConvertWave writes at most 3.
int32_t ConvertWaveOutputBytes(const WaveConverter* c, int32_t inputBytes) {
    int frames = inputBytes / (c->inBits / 8 * c->inChannels);
    return (int32_t(frames / c->step) + 2) * c->outChannels * (c->outBits / 8);
}

int32_t ConvertWave(WaveConverter* c, const void* input, void* output, int32_t inputBytes) {
    if (!c || inputBytes <= 0) return 0;
    // Bytes of an incomplete last frame are dropped, not kept for the next call, so blocks should
    // end on a frame boundary.
    int frames = inputBytes / (c->inBits / 8 * c->inChannels);
    auto in = static_cast<const uint8_t*>(input);
    auto out = static_cast<uint8_t*>(output);
    switch (c->outBits) {
    case 8: return ConvertTo<8>(c, in, out, frames);
    case 16: return ConvertTo<16>(c, in, out, frames) & ~1;
    case 24: return ConvertTo<24>(c, in, out, frames);
    case 32: return ConvertTo<32>(c, in, out, frames) & ~3;
    default: return 0;
    }
}

// ---- Downmix ----

namespace {
// Quarter gains (left, right) of speaker bits 0..17.
const int kSpeakerGain[18][2] = {{4, 0}, {0, 4}, {2, 2}, {2, 2}, {4, 0}, {0, 4}, {3, 1}, {1, 3}, {2, 2},
                                 {4, 0}, {0, 4}, {2, 2}, {4, 0}, {2, 2}, {0, 4}, {4, 0}, {2, 2}, {0, 4}};
} // namespace

// Channels are matched to the set mask bits in ascending order. Channels beyond the number of set
// bits below 18 are left out, and a mask without such bits gives silence. The bits argument is
// ignored for float input.
int32_t DownmixToStereo16(bool floatInput, const void* input, int channels, uint32_t mask, int bits, int32_t inputBytes,
                          void* output) {
    if (channels < 1 || inputBytes <= 0) return 0;
    std::vector<uint8_t> converted;
    const uint8_t* samples = static_cast<const uint8_t*>(input);
    int frames;
    if (floatInput) {
        frames = inputBytes / 4 / channels;
    } else {
        if (!ConvertibleWidth(bits)) return 0;
        // Each sample on its own to 16 bits: one channel, equal rates.
        WaveConverter* c = CreateWaveConverter(1, 44100, bits, 1, 44100, 16);
        // 8-bit input is the worst case, as each byte grows to two.
        converted.resize(size_t(inputBytes) * 2 + 4);
        // With step 1 the position has no fraction, so neighbouring samples, which belong to
        // different speakers here, are not blended.
        int32_t got = ConvertWave(c, input, converted.data(), inputBytes);
        FreeWaveConverter(c);
        samples = converted.data();
        frames = got / 2 / channels;
    }
    auto out = static_cast<uint8_t*>(output);
    for (int frame = 0; frame < frames; ++frame) {
        int64_t left = 0, right = 0;
        int used = 0;
        for (int bit = 0; bit < 18 && used < channels; ++bit) {
            if (!(mask & (1u << bit))) continue;
            size_t s = size_t(frame) * channels + used++;
            if (floatInput) {
                float v;
                std::memcpy(&v, samples + 4 * s, 4);
                left += int64_t(float(kSpeakerGain[bit][0]) * (32767.0f * v));
                right += int64_t(float(kSpeakerGain[bit][1]) * (32767.0f * v));
            } else {
                int v = int16_t(uint16_t(samples[2 * s] | samples[2 * s + 1] << 8));
                left += kSpeakerGain[bit][0] * v;
                right += kSpeakerGain[bit][1] * v;
            }
        }
        // Gains are in quarters, hence the division. Six channels under mask 0x3F give the left
        // side 12 quarters: samples of 10000 sum to 120000 and store 30000, samples of 12000 reach
        // 36000 and are clamped.
        PutLe16(out + 4 * size_t(frame), uint32_t(std::clamp<int64_t>(left / 4, -32767, 32767)));
        PutLe16(out + 4 * size_t(frame) + 2, uint32_t(std::clamp<int64_t>(right / 4, -32767, 32767)));
    }
    return frames * 4;
}
