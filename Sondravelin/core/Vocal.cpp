// Vocal removal and extraction of CWave: the centre-panned, phase-coherent part
// of a stereo signal is told from the rest bin by bin.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Sondravelin/core/Wave.h"

namespace sondra {

// Prepares the block size and window that RemoveVocal relies on; n is a power of two because m is
// handed to the FFT as its exponent. A rate of 0 or less gives null, which RemoveVocal answers
// with 0.
std::unique_ptr<VocalProcessor> CWave::CreateVocalProcessor(int ch, int rate, int bits, int width, double phaseLimit,
                                                            int vocalLevel, int otherLevel) const {
    if (rate <= 0) return nullptr;
    auto v = std::make_unique<VocalProcessor>();
    v->channels = ch;
    v->rate = rate;
    v->bits = bits;
    v->centre = 0;
    v->width = width;
    v->phaseLimit = phaseLimit;
    v->vocalLevel = vocalLevel;
    v->otherLevel = otherLevel;
    v->m = BlockExponent(rate) + 2;
    v->n = 1 << v->m;
    v->window.resize(size_t(v->n));
    // The window is applied twice, before the forward and after the inverse transform. Blocks
    // overlap by half, so the squared sines of two neighbours add up to 1.
    for (int j = 0; j < v->n; ++j) v->window[size_t(j)] = std::sin(j * pi / v->n);
    return v;
}

// Takes the data as two interleaved channels. It returns bytes even when cancelled, with the
// output then incomplete.
int32_t CWave::RemoveVocal(VocalProcessor* v, const void* in, void* out, int32_t bytes) {
    if (!v || bytes <= 0) return 0;
    const int bits = v->bits, n = v->n, m = v->m;
    const int64_t frames = int64_t(bytes) / (bits / 8) / 2;
    std::vector<uint8_t> copy;
    const uint8_t* src = static_cast<const uint8_t*>(in);
    auto dst = static_cast<uint8_t*>(out);
    // Working in place needs a copy, since the output is cleared at once and each input frame is
    // read by two overlapping blocks.
    if (in == out) {
        copy.assign(src, src + bytes);
        src = copy.data();
    }
    std::memset(dst, SilenceByte(bits), size_t(bytes));
    const double limit = double(SampleLimit(bits));
    std::vector<double> re[2], im[2], outRe[2], outIm[2];
    for (int c = 0; c < 2; ++c)
        for (auto* a : {&re[c], &im[c], &outRe[c], &outIm[c]}) a->assign(size_t(n), 0.0);
    // Per bin and carried from hop to hop: 2 is a fresh match, 1 the hop after it, 0 no vocal.
    // This countdown softens the end of a match.
    std::vector<int> hold(size_t(n / 2), 0);
    std::vector<double> factor(size_t(n / 2), 0.0);
    double peak = 0;
    const double binHz = double(v->rate) / n;
    auto lo = [v](int t) { return (v->centre - v->width - t) / 100.0; };
    auto hi = [v](int t) { return (v->centre + v->width + t) / 100.0; };
    auto within = [&](double q, int t) { return q >= lo(t) && q <= hi(t); };

    // Starts half a block early so that the first frames are also covered by two windows.
    for (int64_t h = -n / 2; h < frames; h += n / 2) {
        if (Cancelled()) return bytes;
        Report(uint32_t(frames), uint32_t(std::max<int64_t>(h, 0)));
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < n; ++k) {
                const int64_t f = h + k;
                re[c][size_t(k)] = f >= 0 && f < frames
                                       ? double(LoadSample(src, bits, size_t(f) * 2 + size_t(c))) * v->window[size_t(k)]
                                       : 0.0;
                im[c][size_t(k)] = 0;
            }
            Fft(re[c].data(), im[c].data(), m, -1);
        }
        for (int j = 0; j < n / 2; ++j) {
            const size_t b = size_t(j);
            const double ml = std::hypot(re[0][b], im[0][b]), mr = std::hypot(re[1][b], im[1][b]);
            // Balance from -1 (right only) to 1 (left only): levels 3 and 1 give 0.5. A silent bin
            // becomes NAN, which the q == q test below turns away.
            const double q = (ml + mr) > 0 ? (ml - mr) / (ml + mr) : NAN;
            if (hold[b] > 0) --hold[b];
            const double hz = j * binHz;
            if (hz >= v->lowLimit && hz <= v->highLimit && q == q) {
                // The real part comes first, which mirrors the angle, but the size of the
                // difference between the channels stays the same.
                const double pl = std::atan2(re[0][b], im[0][b]), pr = std::atan2(re[1][b], im[1][b]);
                // The phase difference on the circle: 0 ... pi.
                double d = std::fmod(std::fabs(pl - pr), 2 * pi);
                if (d > pi) d = 2 * pi - d;
                if (d < v->phaseLimit) {
                    // A balance inside the width marks the bin, one up to 10 beyond it clears the
                    // bin at once, and one further out lets the countdown run.
                    if (within(q, 0))
                        hold[b] = 2;
                    else if (within(q, 10))
                        hold[b] = 0;
                } else if (d < v->phaseLimit + pi / 16) {
                    if (within(q, 0) || within(q, 20)) hold[b] = 0;
                }
            }
            // With vocalLevel 80, hold 2 gives 0.8 and hold 1 gives 0.4. With vocalLevel 0 the
            // vocal is removed: hold 2 gives 0 and hold 1 gives 0.5.
            if (hold[b] == 0)
                factor[b] = v->otherLevel / 100.0;
            else if (v->vocalLevel > 0)
                factor[b] = v->vocalLevel / 100.0 * hold[b] * 0.5;
            else
                factor[b] = 1 - hold[b] * 0.5;
        }
        for (int c = 0; c < 2; ++c) {
            std::fill(outRe[c].begin(), outRe[c].end(), 0.0);
            std::fill(outIm[c].begin(), outIm[c].end(), 0.0);
            // The upper half of the spectrum stays zero; the 2 in 2.0 / n below makes up for it.
            for (int j = 0; j < n / 2; ++j) {
                outRe[c][size_t(j)] = re[c][size_t(j)] * factor[size_t(j)];
                outIm[c][size_t(j)] = im[c][size_t(j)] * factor[size_t(j)];
            }
        }
        if (v->vocalLevel == 0) {
            // Harmonics of a removed fundamental above 2 kHz follow its factor.
            for (int l = 1; l < n / 4; ++l) {
                if (l * binHz < 2000) continue;
                for (int mult : {2, 3, 5}) {
                    const int target = l * mult;
                    if (target >= n / 2) continue;
                    for (int c = 0; c < 2; ++c) {
                        const size_t s = size_t(l), t = size_t(target);
                        // The quotient recovers the factor applied to bin l, and it replaces the
                        // target's own. As l rises, a changed target can pass its factor on. The
                        // zero test guards the division.
                        if (re[c][s] != 0) outRe[c][t] = re[c][t] * (outRe[c][s] / re[c][s]);
                        if (im[c][s] != 0) outIm[c][t] = im[c][t] * (outIm[c][s] / im[c][s]);
                    }
                }
            }
        }
        for (int c = 0; c < 2; ++c) {
            Fft(outRe[c].data(), outIm[c].data(), m, 1);
            for (int k = 0; k < n; ++k) {
                const int64_t f = h + k;
                if (f < 0 || f >= frames) continue;
                const size_t s = size_t(f) * 2 + size_t(c);
                // Adds to what the previous block left in dst, which is why dst had to start as
                // silence.
                double sum = double(LoadSample(dst, bits, s)) + 2.0 / n * outRe[c][size_t(k)] * v->window[size_t(k)];
                sum = std::trunc(std::clamp(sum, -limit, limit));
                peak = std::max(peak, sum);
                StoreSample(dst, bits, s, sum);
            }
        }
    }
    // Smooths the seams between hops where the output jumps.
    const int ramp = std::max(1, int(0.002 * v->rate) / 2);
    for (int64_t t = n / 2; t < frames; t += n / 2) {
        for (int c = 0; c < 2; ++c) {
            const double p = double(LoadSample(dst, bits, size_t(t - 1) * 2 + size_t(c)));
            const double first = double(LoadSample(dst, bits, size_t(t) * 2 + size_t(c)));
            if (std::fabs(first - p) < peak / 20) continue;
            for (int j = 0; j < ramp && t + j < frames; ++j) {
                const size_t s = size_t(t + j) * 2 + size_t(c);
                const double x = double(LoadSample(dst, bits, s));
                // Fades from the last sample before the seam to the signal itself. With a ramp of
                // 44 the first frame keeps 43 / 44 of p and the last is pure x, so no new step
                // arises at the end.
                StoreSample(dst, bits, s, std::trunc(((ramp - j - 1) * p + (j + 1) * x) / ramp));
            }
        }
    }
    return bytes;
}

} // namespace sondra
