// Effector, stereo processor, gain and peak levels of CWave.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Sondravelin/core/Wave.h"

namespace sondra {

// Delays, widens, scales and measures interleaved samples. The create functions turn times, rates
// and percentages into sample counts, tables and factors, which the apply functions use frame by
// frame. Effector and stereo objects keep their delay lines and positions between calls, so a
// sound fed in pieces needs one object and its pieces in order. A cancel ends a loop early but the
// full byte count is still returned, so callers have to look at the cancel flag. CreateEffector
// also changes the caller's parameters: a zero depth or frequency becomes 0.0001 Hz, which keeps
// the period division finite.
std::unique_ptr<Effector> CWave::CreateEffector(int ch, int rate, int bits, EffectorParams& p) const {
    if (ch < 1 || ch > 2 || rate <= 0) return nullptr;
    for (int n = 0; n < 2; ++n) {
        if (p.depth[n] == 0) p.frequency[n] = 0;
        if (p.frequency[n] == 0) p.frequency[n] = 0.0001;
    }
    auto e = std::make_unique<Effector>();
    // Twice the longest delay, as each sweep adds at most half its depth: 10 ms base, no right
    // delay and depths of 4 and 0 ms at 44100 Hz give 2 * 12 * 44.1, cut to 1058 frames.
    int length = int(2 * (p.baseDelay + p.rightDelay + p.depth[0] / 2 + p.depth[1] / 2) * rate / 1000);
    e->length = length > 0 ? length : 1;
    for (int j = 0; j < ch; ++j) e->line[j].assign(size_t(e->length), 0.0);
    e->rate = rate;
    e->channels = ch;
    e->bits = bits;
    e->baseDelay = double(int(rate * p.baseDelay) / 1000);
    e->rightDelay = double(int(rate * p.rightDelay) / 1000);
    for (int n = 0; n < 2; ++n) {
        e->waveform[n] = p.waveform[n];
        e->depth[n] = double(int(rate * p.depth[n]) / 1000);
        // Samples per sweep cycle; at least 1 because ApplyEffector divides by it.
        e->period[n] = std::max(1.0, double(int64_t(std::min(2147483647.0, rate / p.frequency[n]))));
        e->phase[n] = 0;
        const double d = e->depth[n];
        auto& t = e->table[n];
        t.resize(4096);
        for (int i = 0; i < 4096; ++i) {
            // One sweep cycle as offsets between -d/2 and d/2 samples: a triangle, a rising ramp,
            // a falling ramp, or else a cosine. With d = 88 the triangle reaches 44 at i = 1024, 0
            // at 2048 and -44 at 3072.
            switch (e->waveform[n]) {
            case 1:
                if (i < 1024)
                    t[size_t(i)] = int(i * d * 0.5 / 1024);
                else if (i < 2048)
                    t[size_t(i)] = int((2048 - i) * d * 0.5 / 1024);
                else if (i < 3072)
                    t[size_t(i)] = -int((i - 2048) * d * 0.5 / 1024);
                else
                    t[size_t(i)] = -int((4096 - i) * d * 0.5 / 1024);
                break;
            case 2: t[size_t(i)] = int((i / 4096.0 - 0.5) * d); break;
            case 3: t[size_t(i)] = int((0.5 - i / 4096.0) * d); break;
            default: t[size_t(i)] = std::cos(2 * pi * i / 4096) * d * 0.5; break;
            }
        }
    }
    e->feedback = p.feedback / 100;
    e->wet = p.mix / 100;
    e->dry = (100 - p.mix) / 100;
    return e;
}

// Each input sample is read before its own place is written, so `in` and `out` may be the same
// buffer.
int32_t CWave::ApplyEffector(Effector* e, const void* in, void* out, int32_t bytes) {
    if (!e || bytes <= 0) return 0;
    const int bits = e->bits, ch = e->channels;
    const size_t samples = size_t(bytes) / size_t(bits / 8);
    const size_t frames = samples / size_t(ch);
    auto src = static_cast<const uint8_t*>(in);
    auto dst = static_cast<uint8_t*>(out);
    for (size_t frame = 0; frame < frames; ++frame) {
        if ((frame & 4095) == 0 && Cancelled()) break;
        Report(uint32_t(samples), uint32_t(frame * size_t(ch)));
        for (int j = 0; j < ch; ++j) {
            const size_t s = frame * size_t(ch) + size_t(j);
            const double x = double(LoadSample(src, bits, s));
            double d = e->baseDelay + (j == 1 ? e->rightDelay : 0);
            for (int n = 0; n < 2; ++n)
                if (e->depth[n] != 0) {
                    // Scales the phase to the table: with a period of 44100, phase 22050 gives
                    // 2048, half a cycle. The product is 64-bit because a long period times 4096
                    // passes 32 bits.
                    int index = int(int64_t(e->phase[n]) * 4096 / int64_t(e->period[n]));
                    d += e->table[n][size_t(std::clamp(index, 0, 4095))];
                }
            // A delay of 0 would read the slot about to be overwritten, which holds the oldest
            // value of the line.
            if (d <= 0) d = 1;
            int r = int(e->write - d);
            while (r < 0) r += e->length;
            r %= e->length;
            const double y = e->line[j][size_t(r)];
            // Dividing by feedback + 1 stops the line from building up: feedback 0.5 with x and y
            // both 30000 stores 45000 / 1.5 = 30000.
            e->line[j][size_t(e->write)] = (x + e->feedback * y) / (e->feedback + 1);
            // With mix and feedback within 0..100 % the output stays within the
            // samples' range and is not limited (a full-scale negative sample
            // passes as it is); only a value past the range is held at its end
            // rather than wrapped.
            StoreSampleFullRange(dst, bits, s, int64_t(x * e->dry + e->wet * y));
        }
        e->write = (e->write + 1) % e->length;
        for (int n = 0; n < 2; ++n)
            if (e->depth[n] != 0 && ++e->phase[n] >= int64_t(e->period[n])) e->phase[n] = 0;
    }
    return bytes;
}

std::unique_ptr<StereoProcessor> CWave::CreateStereo(int ch, int rate, int bits) {
    if (ch < 1 || ch > 2 || rate <= 0) return nullptr;
    auto p = std::make_unique<StereoProcessor>();
    p->length = std::max(1, rate * 10 / 1000);
    p->line.assign(size_t(p->length), 0);
    p->rate = rate;
    p->channels = ch;
    p->bits = bits;
    return p;
}

// Mixes the signal with one delayed by the whole line. Mono input becomes stereo, so `out` then
// needs room for twice `bytes`, which is also the value returned.
int32_t CWave::ApplyStereo(StereoProcessor* p, const void* in, void* out, int32_t bytes) {
    if (!p || bytes <= 0) return 0;
    const int bits = p->bits;
    const size_t width = size_t(bits / 8);
    auto src = static_cast<const uint8_t*>(in);
    auto dst = static_cast<uint8_t*>(out);
    const bool real = bits == 32;
    // Takes the value leaving the line and puts the new one in.
    auto cycle = [p](int64_t v) {
        int64_t d = p->line[size_t(p->index)];
        p->line[size_t(p->index)] = v;
        p->index = (p->index + 1) % p->length;
        return d;
    };
    if (p->channels == 1) {
        const size_t frames = size_t(bytes) / width;
        // Backwards, so that the stereo output may overlay the mono input.
        std::vector<int64_t> values(frames);
        // The whole input is copied before the first write, since frame i goes to samples 2i and
        // 2i + 1 and would overwrite mono input not yet read. The loop can then run forwards, in
        // the time order the delay line needs.
        for (size_t i = 0; i < frames; ++i) values[i] = LoadSample(src, bits, i);
        for (size_t i = 0; i < frames; ++i) {
            if ((i & 4095) == 0 && Cancelled()) break;
            Report(uint32_t(frames), uint32_t(i));
            const int64_t x = values[i];
            // Left gets half the sum and right half the difference, so together they give back the
            // input apart from rounding: x = 1000 and d = 200 give 600 and 400.
            const int64_t d = cycle(x);
            if (real) {
                StoreSample(dst, bits, 2 * i, double(x + d) * 0.5);
                StoreSample(dst, bits, 2 * i + 1, double(x - d) * 0.5);
            } else {
                StoreSampleInt(dst, bits, 2 * i, (x + d) / 2);
                StoreSampleInt(dst, bits, 2 * i + 1, (x - d) / 2);
            }
        }
        return bytes * 2;
    }
    const size_t frames = size_t(bytes) / width / 2;
    for (size_t i = 0; i < frames; ++i) {
        if ((i & 4095) == 0 && Cancelled()) break;
        Report(uint32_t(frames), uint32_t(i));
        const int64_t l = LoadSample(src, bits, 2 * i), r = LoadSample(src, bits, 2 * i + 1);
        // Here the line holds the left-right difference, which enters the outputs with opposite
        // signs and cancels in their sum: l = 1000, r = 200, d = 600 give -200 and -400, together
        // -(l + r) / 2.
        const int64_t d = cycle(l - r);
        if (real) {
            StoreSample(dst, bits, 2 * i, double(d - l) * 0.5);
            StoreSample(dst, bits, 2 * i + 1, -double(r + d) * 0.5);
        } else {
            StoreSampleInt(dst, bits, 2 * i, (d - l) / 2);
            StoreSampleInt(dst, bits, 2 * i + 1, -(r + d) / 2);
        }
    }
    return bytes;
}

// Factors count 256 as unity: 150 % becomes 384. A negative right percentage makes right follow
// left.
GainSettings CWave::CreateGain(int ch, int rate, int bits, double leftPercent, double rightPercent) {
    GainSettings g;
    g.channels = ch;
    g.rate = rate;
    g.bits = bits;
    // A gain past the factor's range (a near-silent 32-bit selection brought to full
    // scale) is held at its largest value rather than converted out of range.
    auto factor = [](double percent) {
        return int32_t(std::min(percent / 100 * 256, double(std::numeric_limits<int32_t>::max())));
    };
    g.left = factor(leftPercent);
    g.right = factor(rightPercent < 0 ? leftPercent : rightPercent);
    return g;
}

// The integer path shifts instead of dividing and so rounds downwards: at 50 %, 1 becomes 0 but -1
// stays -1.
int32_t CWave::ApplyGain(const GainSettings& g, const void* in, void* out, int32_t bytes) {
    if (bytes <= 0) return 0;
    const int bits = g.bits;
    const size_t samples = size_t(bytes) / size_t(bits / 8);
    auto src = static_cast<const uint8_t*>(in);
    auto dst = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < samples; ++i) {
        if ((i & 8191) == 0 && Cancelled()) break;
        Report(uint32_t(samples), uint32_t(i));
        const int64_t gain = (g.channels == 2 && (i & 1)) ? g.right : g.left;
        const int64_t x = LoadSample(src, bits, i);
        if (bits == 32)
            StoreSample(dst, bits, i, double(x) * double(gain) / 256);
        else
            StoreSampleInt(dst, bits, i, (x * gain) >> 8); // limited symmetrically by the store
    }
    return bytes;
}

namespace {

// `first` and `step` pick the channel from interleaved data. The width test must precede the
// division by bits / 8, an empty range gives 0, and 64-bit values let the most negative 32-bit
// sample be negated.
double Peak(int bits, const void* data, int32_t bytes, size_t first, size_t step) {
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    const auto p = static_cast<const uint8_t*>(data);
    const size_t samples = size_t(std::max(bytes, 0)) / size_t(bits / 8);
    int64_t top = 0;
    for (size_t i = first; i < samples; i += step) {
        int64_t v = LoadSample(p, bits, i);
        top = std::max(top, v < 0 ? -v : v);
    }
    return std::min(100.0, double(top) * 100.0 / double(SampleLimit(bits)));
}

} // namespace

double CWave::PeakLevel(int bits, const void* data, int32_t bytes) { return Peak(bits, data, bytes, 0, 1); }
double CWave::PeakLevelLeft(int bits, const void* data, int32_t bytes) { return Peak(bits, data, bytes, 0, 2); }
double CWave::PeakLevelRight(int bits, const void* data, int32_t bytes) { return Peak(bits, data, bytes, 1, 2); }

} // namespace sondra
