#include "tools/makestandard/StandardSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "game/sound/Wave.h"
#include "platform/base/CodePage.h"

namespace {

constexpr int kRate = 22050;
constexpr double kTwoPi = 6.283185307179586;

struct SoundMix {
    std::vector<double> s;
    explicit SoundMix(double seconds) : s(size_t(seconds * kRate), 0.0) {}
    // A tone with a quick attack and an exponential decay.
    void Tone(double start, double length, double hz, double level, double decay = 6.0, double toHz = 0) {
        size_t a = size_t(start * kRate), n = size_t(length * kRate);
        double phase = 0;
        for (size_t i = 0; i < n && a + i < s.size(); ++i) {
            double t = double(i) / kRate;
            double f = toHz > 0 ? hz + (toHz - hz) * t / length : hz;
            phase += kTwoPi * f / kRate;
            double env = std::min(1.0, t / 0.005) * std::exp(-decay * t);
            s[a + i] += level * env * (std::sin(phase) + 0.25 * std::sin(2 * phase));
        }
    }
    // Noise bursts (a knock, applause).
    void Noise(double start, double length, double level, double decay, uint32_t seed) {
        size_t a = size_t(start * kRate), n = size_t(length * kRate);
        double low = 0;
        for (size_t i = 0; i < n && a + i < s.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            double white = double(int32_t(seed)) / 2147483648.0;
            low += 0.3 * (white - low);
            double t = double(i) / kRate;
            s[a + i] += level * low * std::min(1.0, t / 0.002) * std::exp(-decay * t);
        }
    }
};

SoundMix Make(int k) {
    const double c5 = 523.25, e5 = 659.25, g5 = 783.99, c6 = 1046.5;
    switch (k) {
    case 1: {
        SoundMix m(0.6);
        m.Tone(0, 0.3, c5, 0.3);
        m.Tone(0.1, 0.3, e5, 0.3);
        m.Tone(0.2, 0.4, g5, 0.3);
        return m;
    }
    case 2: {
        SoundMix m(0.5);
        m.Tone(0, 0.25, g5, 0.35);
        m.Tone(0.15, 0.35, c6, 0.35);
        return m;
    }
    case 3: {
        SoundMix m(0.4);
        m.Tone(0, 0.2, g5, 0.35);
        m.Tone(0.15, 0.25, c5, 0.35);
        return m;
    }
    case 4: {
        SoundMix m(0.4);
        m.Tone(0, 0.2, c5, 0.35);
        m.Tone(0.15, 0.25, g5, 0.35);
        return m;
    }
    case 5: {
        SoundMix m(0.9);
        m.Tone(0, 0.2, c5, 0.3);
        m.Tone(0.12, 0.2, e5, 0.3);
        m.Tone(0.24, 0.2, g5, 0.3);
        m.Tone(0.36, 0.5, c6, 0.35, 3);
        return m;
    }
    case 6: {
        SoundMix m(0.6);
        m.Tone(0, 0.3, g5, 0.3);
        m.Tone(0.1, 0.3, e5, 0.3);
        m.Tone(0.2, 0.4, c5, 0.3);
        return m;
    }
    case 7: {
        SoundMix m(0.05);
        m.Tone(0, 0.04, 1000, 0.4, 60);
        return m;
    }
    case 8: {
        SoundMix m(0.06);
        m.Tone(0, 0.05, 600, 0.4, 50);
        return m;
    }
    case 9: {
        SoundMix m(0.08);
        m.Noise(0, 0.08, 0.9, 70, 9);
        m.Tone(0, 0.06, 180, 0.4, 60);
        return m;
    }
    case 10: {
        SoundMix m(0.45);
        m.Tone(0, 0.45, 880, 0.35, 7);
        m.Tone(0, 0.45, 1320, 0.12, 9);
        return m;
    }
    case 11: {
        SoundMix m(1.0);
        for (int i = 0; i < 40; ++i) m.Noise(0.02 * i + 0.003 * (i % 7), 0.05, 0.5, 50, 100u + uint32_t(i));
        return m;
    }
    default: {
        SoundMix m(0.7);
        m.Tone(0, 0.7, 500, 0.3, 3, 260);
        m.Noise(0, 0.7, 0.15, 3, 77);
        return m;
    }
    }
}

} // namespace

bool MakeStandardSounds(const std::string& outFolder) {
    const std::filesystem::path folder = std::filesystem::path(outFolder) / "Sounds";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int k = 1; k <= 12; ++k) {
        SoundMix m = Make(k);
        std::vector<int16_t> pcm(m.s.size());
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(std::lround(std::clamp(m.s[i], -1.0, 1.0) * 32000));
        CWave wave;
        wave.SetFormat(1, kRate, 16);
        wave.FrameCount() = int32_t(pcm.size());
        const std::string path = (folder / ("Sound" + std::to_string(k) + ".dat")).string();
        if (wave.Open(platform::Utf8ToUtf16(path).c_str(), WAVEOPEN_WRITE_DATAFILE) != 0 ||
            wave.Write(pcm.data(), int32_t(pcm.size() * 2)) == 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
        wave.Close();
    }
    return true;
}
