#pragma once
// Small clips made from formulas, and the measurements the tests take of them.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "Sondravelin/core/Clip.h"

namespace sondratest {

constexpr double kTwoPi = 6.283185307179586;

// A 16-bit clip whose sample (frame, channel) is f(frame, channel).
inline sondra::Clip MakeClip16(int channels, int rate, int frames, const std::function<double(int, int)>& f) {
    sondra::Clip clip;
    clip.format = {channels, rate, 16};
    clip.samples.resize(size_t(frames) * size_t(channels) * 2);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            sondra::StoreSample(clip.samples.data(), 16, size_t(i) * size_t(channels) + size_t(c), f(i, c));
    return clip;
}

inline int16_t At16(const std::vector<uint8_t>& data, size_t index) {
    return int16_t(uint16_t(data[2 * index] | data[2 * index + 1] << 8));
}

inline std::vector<double> Channel16(const std::vector<uint8_t>& data, int channels, int channel) {
    std::vector<double> out;
    for (size_t i = size_t(channel); 2 * i + 1 < data.size(); i += size_t(channels)) out.push_back(At16(data, i));
    return out;
}

// Amplitude of the component at `hz` in x (one DFT bin at that frequency).
inline double ToneAmplitude(const std::vector<double>& x, int rate, double hz, size_t from = 0, size_t to = 0) {
    if (to == 0 || to > x.size()) to = x.size();
    double re = 0, im = 0;
    for (size_t n = from; n < to; ++n) {
        re += x[n] * std::cos(kTwoPi * hz * double(n) / rate);
        im += x[n] * std::sin(kTwoPi * hz * double(n) / rate);
    }
    return 2 * std::hypot(re, im) / double(to - from);
}

inline double Rms(const std::vector<double>& x, size_t from = 0, size_t to = 0) {
    if (to == 0 || to > x.size()) to = x.size();
    double sum = 0;
    for (size_t n = from; n < to; ++n) sum += x[n] * x[n];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

} // namespace sondratest
