// FFT, pitch shifter and three-band equaliser of CWave (the Fourier-domain work).
#include <algorithm>
#include <cmath>

#include "Sondravelin/core/Wave.h"

namespace sondra {

// Changes pitch and tone by transforming blocks of samples, altering their frequency bins and
// transforming back. BlockExponent sets the block size as a power of two, 12 (4096 samples) at
// 44100 Hz, and the equaliser uses a smaller one. An equaliser is designed, given its bands and
// finished before Equalize runs; until FinishEqualizer its gains are zero and the output is
// silent. Both effects go through Fft, whose sine tables belong to the CWave, so two threads must
// not run them on one CWave at once.
int CWave::BlockExponent(int rate) {
    if (rate <= 2000) return 7;
    if (rate <= 4000) return 8;
    if (rate <= 8000) return 9;
    if (rate <= 16000) return 10;
    if (rate <= 32000) return 11;
    if (rate <= 64000) return 12;
    if (rate <= 128000) return 13;
    return 14;
}

// In-place radix-2 transform of 2^m points, with `sign` choosing the direction. Neither direction
// scales, so a round trip multiplies by n and the callers divide that out.
void CWave::Fft(double* re, double* im, int m, int sign) {
    const int n = 1 << m;
    if (m != tableExponent_) {
        sin_.clear();
        cos_.clear();
        // The stages' tables lie one after another, each half as long as the last: n = 8 gives 4,
        // 2 and 1 entries, starting at 0, 4 and 6. They are rebuilt only when m changes.
        for (int t = 0; t < m; ++t) {
            const int count = n >> (t + 1);
            for (int k = 0; k < count; ++k) {
                const double theta = double(k) * double(2 << t) * pi / n;
                cos_.push_back(std::cos(theta));
                sin_.push_back(std::sin(theta));
            }
        }
        tableExponent_ = m;
    }
    size_t stageStart = 0;
    for (int t = 0; t < m; ++t) {
        const int span = n >> t, half = span / 2;
        for (int start = 0; start < n; start += span) {
            for (int k = 0; k < half; ++k) {
                const int a = start + k, b = a + half;
                const double c = cos_[stageStart + size_t(k)], s = sign * sin_[stageStart + size_t(k)];
                const double dr = re[a] - re[b], di = im[a] - im[b];
                re[a] += re[b];
                im[a] += im[b];
                // (dr + i di)(c - i s)
                re[b] = dr * c + di * s;
                im[b] = di * c - dr * s;
            }
        }
        stageStart += size_t(half);
    }
    // The stages leave the result in bit-reversed order. j counts with its bits reversed (0, 4, 2,
    // 6, ... for n = 8), and i < j swaps each pair only once.
    for (int i = 0, j = 0; i < n; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int bit = n >> 1;
        while (bit && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

std::unique_ptr<PitchShifter> CWave::CreatePitchShifter(int ch, int rate, int bits, double ratio, double speed,
                                                        uint32_t seed) const {
    if (ch < 1 || ch > 2 || rate <= 0 || !(ratio > 0)) return nullptr;
    auto p = std::make_unique<PitchShifter>();
    p->channels = ch;
    p->rate = rate;
    p->bits = bits;
    p->ratio = ratio;
    // Speeds from 2.0 up halve the block, to 2048 samples at 44100 Hz.
    p->m = BlockExponent(rate) - (speed >= 2.0 ? 1 : 0);
    p->n = 1 << p->m;
    for (auto* v : {&p->re, &p->im, &p->shiftRe, &p->shiftIm, &p->threshold}) v->assign(size_t(p->n), 0.0);
    p->random.state = seed;
    return p;
}

// Handles each block on its own, without overlap, and fills the last one up with zeros. A sound
// passed in several calls therefore keeps its block grid only if each call but the last holds a
// multiple of n frames.
int32_t CWave::ShiftPitch(PitchShifter* p, const void* in, void* out, int32_t bytes) {
    if (!p || bytes <= 0) return 0;
    const int bits = p->bits, ch = p->channels, n = p->n;
    const size_t frames = size_t(bytes) / size_t(bits / 8) / size_t(ch);
    auto src = static_cast<const uint8_t*>(in);
    auto dst = static_cast<uint8_t*>(out);
    const double binWidth = double(p->rate) / n;
    for (size_t b = 0; b < frames; b += size_t(n)) {
        if (Cancelled()) break;
        for (int c = 0; c < ch; ++c) {
            Report(uint32_t(frames), uint32_t(b));
            for (int k = 0; k < n; ++k) {
                const size_t f = b + size_t(k);
                p->re[size_t(k)] = f < frames ? double(LoadSample(src, bits, f * size_t(ch) + size_t(c))) : 0.0;
                p->im[size_t(k)] = 0;
            }
            Fft(p->re.data(), p->im.data(), p->m, -1);
            std::fill(p->shiftRe.begin(), p->shiftRe.end(), 0.0);
            std::fill(p->shiftIm.begin(), p->shiftIm.end(), 0.0);
            for (int k = 1; k < n / 2; ++k) {
                const double t = k * binWidth * p->ratio / binWidth;
                int i = int(std::floor(t));
                // The threshold decides whether a fractional target bin goes down or up: bin 3 at
                // ratio 1.5 lands on 4.5 and moves to 5 if the threshold is at most 0.5, else to
                // 4. It is drawn for the first channel only, so the second moves its bins alike.
                if (c == 0) p->threshold[size_t(k)] = p->random.Next() / 32767.0;
                if (t - i >= p->threshold[size_t(k)]) ++i;
                if (i < n / 2) {
                    p->shiftRe[size_t(i)] += p->re[size_t(k)];
                    p->shiftIm[size_t(i)] += p->im[size_t(k)];
                }
            }
            // A ratio below 1 can send low bins to 0 (bin 1 at 0.5), where they would become a
            // constant offset.
            p->shiftRe[0] = p->shiftIm[0] = 0;
            p->shiftRe[size_t(n / 2)] = p->shiftIm[size_t(n / 2)] = 0;
            Fft(p->shiftRe.data(), p->shiftIm.data(), p->m, 1);
            // In the factor 2 / n, 1 / n undoes the transforms' scaling and 2 makes up for the
            // upper half of the spectrum, which was left at zero.
            for (int k = 0; k < n && b + size_t(k) < frames; ++k)
                // Truncated here: the 8-bit store alone would round a negative
                // fraction down, a step lower than the wider formats.
                StoreSample(dst, bits, (b + size_t(k)) * size_t(ch) + size_t(c),
                            std::trunc(2.0 / n * p->shiftRe[size_t(k)]));
        }
    }
    return bytes;
}

std::unique_ptr<Equalizer> CWave::DesignEqualizer(int ch, int rate, int bits) const {
    if (ch < 1 || ch > 2 || rate <= 0) return nullptr;
    auto e = std::make_unique<Equalizer>();
    e->channels = ch;
    e->rate = rate;
    e->bits = bits;
    e->m = std::max(7, BlockExponent(rate) - 2);
    e->n = 1 << e->m;
    const size_t n = size_t(e->n);
    e->current.assign(n / 2, 0.0);
    for (int c = 0; c < 2; ++c) {
        e->older[c].assign(n / 2, 0.0);
        e->old[c].assign(n / 2, 0.0);
    }
    for (auto* v : {&e->aRe, &e->aIm, &e->bRe, &e->bIm, &e->db, &e->gain, &e->window}) v->assign(n, 0.0);
    // Applied before and after the transform, the window acts as a squared sine; two blocks
    // shifted by half a length then add up to 1.
    for (size_t j = 0; j < n; ++j) e->window[j] = std::sin(double(j) * pi / double(n));
    return e;
}

// Adds a cosine-shaped bump in dB, `width` being the distance in decades at which it reaches zero:
// 6 dB at 1000 Hz with width 1 gives about 4.2 dB at 3162 Hz and nothing from 10000 Hz on.
// Overlapping bands add up.
void CWave::AddEqualizerBand(Equalizer* e, double frequency, double width, double gainDb) const {
    if (!e || width == 0 || frequency <= 0) return;
    const double delta = double(e->rate) / e->n;
    for (int k = 1; k < e->n / 2; ++k) {
        const double x = std::fabs(std::log10(k * delta) - std::log10(frequency)) * (pi / 2) / width;
        if (x < pi / 2) e->db[size_t(k)] += std::cos(x) * gainDb;
    }
}

// Turns dB into factors, with 1 / n for the unscaled transforms, and mirrors them to the upper
// half so that the filtered signal stays real. Bands added or cleared later have no effect until
// this runs again.
void CWave::FinishEqualizer(Equalizer* e) {
    if (!e) return;
    const int n = e->n;
    for (int k = 0; k < n / 2; ++k) e->gain[size_t(k)] = std::pow(10.0, e->db[size_t(k)] / 20) / n;
    for (int k = 1; k < n / 2; ++k) e->gain[size_t(n - k)] = e->gain[size_t(k)];
    e->gain[size_t(n / 2)] = 0;
}

void CWave::ClearEqualizer(Equalizer* e) {
    if (e) std::fill(e->db.begin(), e->db.end(), 0.0);
}

// Works in steps of half a block and keeps the last two halves of each channel for the next call.
// The output therefore lags the input by n / 2 frames: the first half block comes out silent, and
// the last one read stays in `old`.
int32_t CWave::Equalize(Equalizer* e, const void* in, void* out, int32_t bytes) {
    if (!e || bytes <= 0) return 0;
    const int bits = e->bits, ch = e->channels, n = e->n, half = n / 2;
    const size_t frames = size_t(bytes) / size_t(bits / 8) / size_t(ch);
    auto src = static_cast<const uint8_t*>(in);
    auto dst = static_cast<uint8_t*>(out);
    auto filter = [&](double* re, double* im) {
        for (int j = 0; j < n; ++j) {
            re[j] *= e->window[size_t(j)];
            im[j] = 0;
        }
        Fft(re, im, e->m, -1);
        for (int j = 0; j < n; ++j) {
            re[j] *= e->gain[size_t(j)];
            im[j] *= e->gain[size_t(j)];
        }
        re[0] = im[0] = 0;
        Fft(re, im, e->m, 1);
        for (int j = 0; j < n; ++j) re[j] *= e->window[size_t(j)];
    };
    for (size_t b = 0; b < frames; b += size_t(half)) {
        if (Cancelled()) break;
        Report(uint32_t(frames), uint32_t(b));
        for (int c = 0; c < ch; ++c) {
            for (int j = 0; j < half; ++j) {
                const size_t f = b + size_t(j);
                e->current[size_t(j)] = f < frames ? double(LoadSample(src, bits, f * size_t(ch) + size_t(c))) : 0.0;
            }
            std::copy(e->older[c].begin(), e->older[c].end(), e->aRe.begin());
            std::copy(e->old[c].begin(), e->old[c].end(), e->aRe.begin() + half);
            std::copy(e->old[c].begin(), e->old[c].end(), e->bRe.begin());
            std::copy(e->current.begin(), e->current.end(), e->bRe.begin() + half);
            filter(e->aRe.data(), e->aIm.data());
            filter(e->bRe.data(), e->bIm.data());
            e->older[c] = e->old[c];
            e->old[c] = e->current;
            // Block a's second half and block b's first half both cover the previous input half,
            // so their sum is complete.
            for (int j = 0; j < half && b + size_t(j) < frames; ++j)
                StoreSample(dst, bits, (b + size_t(j)) * size_t(ch) + size_t(c),
                            std::trunc(e->aRe[size_t(half + j)] + e->bRe[size_t(j)])); // as the pitch shift
        }
    }
    return bytes;
}

} // namespace sondra
