// Rate converter and FIR filters of CWave.
#include <algorithm>
#include <cmath>

#include "Sondravelin/core/Wave.h"

namespace sondra {

// Changes the sample rate through a WaveConverter and filters sound with symmetric FIR filters.
// The converter comes back in a pointer that frees it, and is empty when creation fails; Resample
// only passes data on to it. DesignFir computes the taps once and clears the delay rings, then
// ApplyFir runs them over the samples. The rings stay in the filter between calls, so consecutive
// pieces of one sound join without a break, while an unrelated sound needs a new filter.
std::unique_ptr<WaveConverter, void (*)(WaveConverter*)>
CWave::CreateRateConverter(int inChannels, int inRate, int inBits, int outChannels, int outRate, int outBits) {
    WaveConverter* converter = CreateWaveConverter(inChannels, inRate, inBits, outChannels, outRate, outBits);
    if (converter) converter->scaledDownmix8 = true;
    return {converter, FreeWaveConverter};
}

int32_t CWave::Resample(WaveConverter* converter, const void* in, void* out, int32_t inBytes) {
    return ConvertWave(converter, in, out, inBytes);
}

namespace {

// Windowed-sinc low-pass with cut-off w (radians per sample), 2n + 1 taps.
std::vector<double> Prototype(double w, int n, double pi) {
    std::vector<double> h(size_t(2 * n + 1));
    for (int k = -n; k <= n; ++k) {
        // The centre tap is the limit of the formula below, which would divide by zero at k = 0.
        // With n = 0 it is the only tap, so k / n is not evaluated either.
        if (k == 0)
            h[size_t(n)] = w / pi;
        else
            h[size_t(k + n)] = std::sin(k * w) / (k * pi) * (0.54 + 0.46 * std::cos(pi * k / n));
    }
    return h;
}

std::vector<double> HighPass(double w, int n, double pi) {
    // Negating the odd taps mirrors the frequency axis, so a low-pass with cut-off pi - w turns
    // into a high-pass with cut-off w.
    std::vector<double> h = Prototype(pi - w, n, pi);
    for (int k = -n; k <= n; ++k)
        if (k & 1) h[size_t(k + n)] = -h[size_t(k + n)];
    return h;
}

} // namespace

std::unique_ptr<FirFilter> CWave::DesignFir(int ch, int rate, int bits, double lowPass, double highPass,
                                            int halfLength) const {
    if ((lowPass <= 0 && highPass <= 0) || rate <= 0 || ch < 1 || ch > 2 || halfLength < 0) return nullptr;
    auto f = std::make_unique<FirFilter>();
    const int n = halfLength;
    f->taps = 2 * n + 1;
    const double wl = 2 * pi * lowPass / rate;
    const double wh = 2 * pi * highPass / rate;
    if (highPass <= 0) {
        f->coefficients = Prototype(wl, n, pi);
    } else if (lowPass <= 0) {
        f->coefficients = HighPass(wh, n, pi);
    } else if (lowPass >= highPass) {
        // Band-pass: a low-pass of half the band's width is moved to its centre by the cosine.
        // Limits of 1000 and 4000 Hz give a half width of 1500 around 2500 Hz.
        const double w0 = (wl + wh) / 2, b = (wl - wh) / 2;
        f->coefficients = Prototype(b, n, pi);
        for (int k = -n; k <= n; ++k) f->coefficients[size_t(k + n)] *= 2 * std::cos(w0 * k);
    } else {
        // Band-stop: what lies below lowPass and what lies above highPass are filtered separately
        // and added in ApplyFir.
        f->coefficients = Prototype(wl, n, pi);
        f->second = HighPass(wh, n, pi);
        for (auto& d : f->secondDelay) d.assign(size_t(f->taps), 0.0);
    }
    for (auto& d : f->delay) d.assign(size_t(f->taps), 0.0);
    f->rate = rate;
    f->channels = ch;
    f->bits = bits;
    return f;
}

namespace {

// Walks from the newest sample at `at` back in time, wrapping once at the ring's start: 5 taps
// with `at` = 1 read slots 1, 0, 4, 3, 2.
double Convolve(const std::vector<double>& c, const std::vector<double>& ring, int at, int taps) {
    double y = 0;
    int k = 0;
    for (int j = at; j >= 0; --j, ++k) y += c[size_t(k)] * ring[size_t(j)];
    for (int j = taps - 1; k < taps; --j, ++k) y += c[size_t(k)] * ring[size_t(j)];
    return y;
}

} // namespace

int32_t CWave::ApplyFir(FirFilter* f, const void* in, void* out, int32_t bytes) {
    if (!f || bytes <= 0) return 0;
    const int bits = f->bits, ch = f->channels;
    const size_t samples = size_t(bytes) / size_t(bits / 8);
    const size_t frames = samples / size_t(ch);
    auto src = static_cast<const uint8_t*>(in);
    auto dst = static_cast<uint8_t*>(out);
    const double limit = double(SampleLimit(bits));
    const bool bandStop = !f->second.empty();
    for (size_t frame = 0; frame < frames; ++frame) {
        if ((frame & 4095) == 0 && Cancelled()) break;
        Report(uint32_t(samples), uint32_t(frame * size_t(ch)));
        for (int j = 0; j < ch; ++j) {
            const size_t s = frame * size_t(ch) + size_t(j);
            const double x = double(LoadSample(src, bits, s));
            f->delay[j][size_t(f->ring)] = x;
            double y = std::clamp(Convolve(f->coefficients, f->delay[j], f->ring, f->taps), -limit, limit);
            if (bandStop) {
                f->secondDelay[j][size_t(f->ring)] = x;
                double y2 = std::clamp(Convolve(f->second, f->secondDelay[j], f->ring, f->taps), -limit, limit);
                y = std::clamp(y + y2, -limit, limit);
            }
            StoreSample(dst, bits, s, y);
        }
        // Moves on only after the channel loop, because the channels share one ring position.
        f->ring = (f->ring + 1) % f->taps;
    }
    return bytes;
}

} // namespace sondra
