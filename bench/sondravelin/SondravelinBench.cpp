// The clip editor's heavy paths, one line per figure:
//   the playback chain's worst case (three FIR filters at the highest sharpness,
//   with the pitch shifter, equaliser and effector) in buffers per second against
//   the buffers per second real time needs, per rate;
//   the vocal pass in seconds per minute of stereo audio;
//   the m4a encode's real-time factor.
// Usage: sondravelin_bench [SECONDS_OF_AUDIO] (default 20)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Sondravelin/audio/M4aWriter.h"
#include "Sondravelin/core/Clip.h"

using namespace sondra;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Builds interleaved stereo, left at sample 2 * i and right at 2 * i + 1. The 440 and 1320 Hz
// tones are the same in both channels, while 97 Hz is only in the left and 211 Hz only in the
// right, so the clip has both shared and one-sided content.
Clip Music(int rate, int bits, double seconds) {
    Clip clip;
    clip.format = {2, rate, bits};
    const int frames = int(rate * seconds);
    clip.samples.resize(size_t(frames) * size_t(clip.format.Block()));
    // The tones add up to at most 1 + 0.5 + 0.3 = 1.8, and 1.8 * 0.4 = 0.72 of full scale, so no
    // sample clips.
    const double limit = double(SampleLimit(bits)) * 0.4;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double centre = std::sin(2 * M_PI * 440 * t) + 0.5 * std::sin(2 * M_PI * 1320 * t);
        StoreSample(clip.samples.data(), bits, size_t(2 * i), limit * (centre + 0.3 * std::sin(2 * M_PI * 97 * t)));
        StoreSample(clip.samples.data(), bits, size_t(2 * i + 1),
                    limit * (centre - 0.3 * std::sin(2 * M_PI * 211 * t)));
    }
    return clip;
}

void PlaybackChain(int rate, int bits) {
    PlaybackSettings s;
    SetPitchPreset(s, 4);
    SetEqualizerPreset(s, 1);
    SetEffectorPreset(s, 3);
    s.filterKind = 5;
    for (int i = 0; i < 3; ++i) {
        // Tied to the rate, so the cutoff sits at half the highest representable frequency: 11025
        // Hz at 44100, 24000 Hz at 96000.
        s.lowPass[i] = rate / 4.0;
        s.highPass[i] = 50;
        s.sharpness[i] = 1000;
    }
    CWave wave;
    Chain chain;
    BuildChain(wave, s, chain, 2, rate, bits, 1);
    // Bytes per stereo frame: 4 at 16 bits, 6 at 24.
    const int block = 2 * bits / 8;
    const int bufferBytes = block * (1 << CWave::BlockExponent(rate)) * 2;
    Clip clip = Music(rate, bits, double(bufferBytes / block) / rate);
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferBytes));
    int buffers = 0;
    const auto start = std::chrono::steady_clock::now();
    while (Seconds(start) < 2.0) {
        // Refilled on every pass so that each run gets the same input, whatever RunChain left in
        // the buffer. The copy is part of the measured time.
        std::copy(clip.samples.begin(), clip.samples.begin() + bufferBytes, buffer.begin());
        RunChain(wave, chain, buffer.data(), bufferBytes);
        ++buffers;
    }
    // The last buffer ends after the 2 seconds are up, so the count is divided by the time really
    // taken.
    const double perSecond = buffers / Seconds(start);
    // Buffers that play in one second. If 1.5 are needed and 30 are done, the chain takes 5% of a
    // core.
    const double needed = double(rate) / (bufferBytes / block);
    std::printf(
        "playback chain worst case %d Hz %d-bit stereo: %.2f buffers/s, real time needs %.2f (%.0f%% of a core)\n",
        rate, bits, perSecond, needed, 100 * needed / perSecond);
}

} // namespace

int main(int argc, char** argv) {
    // Sets the clip length for the vocal and m4a figures only; the playback runs time themselves.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    for (int rate : {44100, 48000, 96000}) PlaybackChain(rate, 16);
    PlaybackChain(48000, 24);

    {
        Clip clip = Music(44100, 16, seconds);
        CWave wave;
        const auto start = std::chrono::steady_clock::now();
        ProcessVocal(wave, clip, 0, clip.Length(), false);
        // Scaled to a minute: 20 s of audio done in 1 s prints 3.00.
        std::printf("vocal removal 44100 Hz 16-bit stereo: %.2f s per minute of audio\n",
                    Seconds(start) * 60 / seconds);
    }
    {
        // A new clip, so the export doesn't encode what the vocal pass left behind.
        Clip clip = Music(44100, 16, seconds);
        CWave wave;
        const std::string path = (std::filesystem::temp_directory_path() / "sondravelin_bench.m4a").string();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = ExportM4a(wave, clip, path, 48000, 2, 192000);
        // Read before the file is deleted, to keep the deletion out of the figure. The removal
        // also runs after a failed export, where a file that doesn't exist is no error.
        const double took = Seconds(start);
        std::filesystem::remove(path);
        if (ok)
            std::printf("m4a export 44100 Hz -> 48000 Hz stereo 192 kbps: real-time factor %.1f\n", seconds / took);
        else
            std::printf("m4a export: no AAC encoder\n");
    }
    return 0;
}
