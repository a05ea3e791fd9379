/*
 * Turns a handful of menu choices into sound processing. The preset functions fill a
 * PlaybackSettings, the Create functions turn its fields into processors, and BuildChain stores
 * these in a Chain together with the values they were built from. A null processor means that the
 * stage has nothing to do, and RunChain passes over it. SpeedStage works apart from the chain: it
 * reads source frames at the wanted speed, applies the gains and keeps its place between calls.
 * When speed comes from resampling, the pitch shifter in the chain can undo the change of pitch,
 * so both must be given the same settings.
 */
#include "Sondravelin/core/PlaybackSettings.h"

#include <algorithm>
#include <cmath>

namespace sondra {

// The resample and pitchCorrection flags are left out because at speed 1.0 they change nothing:
// PitchFactor then yields plain pitch, and SpeedStage::Run tests for speed 1.0 before it looks at
// resample.
bool PlaybackSettings::Changed() const {
    return filterKind != 0 || equalizerKind != 0 || effectorKind != 0 || speed != 1.0 || pitch != 1.0 || volume != 1.0;
}

// Resampling at speed 1.5 also raises the pitch 1.5 times, so the shifter gets 1 / 1.5, about
// 0.667, to bring it back. Without resampling the grains keep the pitch and no correction is due.
double PlaybackSettings::PitchFactor() const { return pitch * ((resample && pitchCorrection) ? 1.0 / speed : 1.0); }

void SetVolumePreset(PlaybackSettings& s, int index) {
    static const double kValues[kVolumePresets] = {0.5, 0.75, 1.0, 1.25, 1.5};
    // An index outside the table picks the nearest end, so -1 gives 0.5 and 9 gives 1.5.
    s.volume = kValues[std::clamp(index, 0, kVolumePresets - 1)];
}

void SetSpeedPreset(PlaybackSettings& s, int index) {
    struct Row {
        double speed;
        bool resample, correction;
    };
    // Rows without resample, apart from speed 1.0, play in grains. All three fields are written
    // together so that no flag survives from an earlier choice.
    static const Row kRows[kSpeedPresets] = {
        {0.5, false, false}, {0.75, true, true}, {1.0, false, false}, {1.5, true, true}, {2.0, false, false}};
    const Row& r = kRows[std::clamp(index, 0, kSpeedPresets - 1)];
    s.speed = r.speed;
    s.resample = r.resample;
    s.pitchCorrection = r.correction;
}

void SetPitchPreset(PlaybackSettings& s, int index) {
    // The steps are 100 apart on the scale of PitchToCents: 1 - 2.0 / 24 is -200 and 1 + 1.0 / 12
    // is +100.
    static const double kValues[kPitchPresets] = {1 - 2.0 / 24, 1 - 1.0 / 24, 1, 1 + 1.0 / 12, 1 + 2.0 / 12};
    s.pitch = kValues[std::clamp(index, 0, kPitchPresets - 1)];
}

void SetEqualizerPreset(PlaybackSettings& s, int index) {
    index = std::clamp(index, 0, kEqualizerPresets - 1);
    s.equalizerKind = index;
    const double frequencies[3] = {100, 1000, 10000};
    // All bands return to neutral first, which also clears gains left by an earlier preset or by
    // custom values.
    for (int b = 0; b < 3; ++b) {
        s.bandFrequency[b] = frequencies[b];
        s.bandGain[b] = 0;
        s.bandWidth[b] = 0;
    }
    if (index == 0) return;
    // Presets 1 to 3 raise one band and 4 to 6 lower one. Index 5 gives (5 - 1) % 3 = 1, the 1000
    // Hz band, with a negative gain.
    const int band = (index - 1) % 3;
    s.bandGain[band] = index <= 3 ? 6.02 : -6.02;
    s.bandWidth[band] = 1;
}

void SetEffectorPreset(PlaybackSettings& s, int index) {
    struct Row {
        double base, right, depth, frequency;
        int waveform;
        double mix, feedback;
    };
    static const Row kRows[kEffectorPresets] = {{0, 0, 0, 0.1, 0, 0, 0},
                                                {200, 0, 0, 0.1, 0, 50, 50},
                                                {25, 5, 0, 0.1, 0, 50, 50},
                                                {20, 0, 20, 0.5, 1, 40, 0},
                                                {2.5, 0, 2.5, 0.2, 0, 60, 50}};
    index = std::clamp(index, 0, kEffectorPresets - 1);
    const Row& r = kRows[index];
    s.effectorKind = index;
    s.baseDelay = r.base;
    s.rightDelay = r.right;
    s.modulationDepth = r.depth;
    s.modulationFrequency = r.frequency;
    s.waveform = r.waveform;
    s.mix = r.mix;
    s.feedback = r.feedback;
}

void SetFilterPreset(PlaybackSettings& s, int index) {
    static const double kLow[kFilterPresets] = {-1, -1, 3000, 3000, 100};
    static const double kHigh[kFilterPresets] = {-1, 100, -1, 100, 3000};
    index = std::clamp(index, 0, kFilterPresets - 1);
    s.filterKind = index;
    // Presets use the first filter only. A negative limit means unused, and with both limits at -1
    // CreateFilterStage returns null for the other two.
    for (int i = 0; i < 3; ++i) {
        s.lowPass[i] = i == 0 ? kLow[index] : -1;
        s.highPass[i] = i == 0 ? kHigh[index] : -1;
        s.sharpness[i] = 100;
    }
}

// A straight line on each side of 1, not a logarithm: 2 gives 1200, 0.5 gives -1200 and 1.5 gives
// 600. CentsToPitch is the exact inverse, so the slopes of the two must change together.
double PitchToCents(double ratio) {
    if (ratio < 1) return (ratio - 1) * 2400;
    if (ratio > 1) return (ratio - 1) * 1200;
    return 0;
}

double CentsToPitch(double cents) { return cents >= 0 ? 1 + cents / 1200 : 1 + cents / 2400; }

std::unique_ptr<PitchShifter> CreatePitchStage(CWave& wave, const PlaybackSettings& s, int channels, int rate, int bits,
                                               uint32_t seed) {
    const double factor = s.PitchFactor();
    if (factor == 1.0) return nullptr;
    return wave.CreatePitchShifter(channels, rate, bits, factor, s.speed, seed);
}

std::unique_ptr<Effector> CreateEffectorStage(CWave& wave, const PlaybackSettings& s, int channels, int rate,
                                              int bits) {
    if (s.effectorKind == 0) return nullptr;
    EffectorParams p;
    p.baseDelay = s.baseDelay;
    p.rightDelay = s.rightDelay;
    p.feedback = s.feedback;
    p.mix = s.mix;
    p.waveform[0] = s.waveform;
    p.depth[0] = s.modulationDepth;
    p.depth[1] = 0;
    p.frequency[0] = s.modulationFrequency;
    return wave.CreateEffector(channels, rate, bits, p);
}

std::unique_ptr<FirFilter> CreateFilterStage(CWave& wave, const PlaybackSettings& s, int i, int channels, int rate,
                                             int bits) {
    // Kind 0 switches off all three filters, whatever limits the arrays still hold.
    if (s.filterKind == 0 || (s.lowPass[i] < 0 && s.highPass[i] < 0)) return nullptr;
    return wave.DesignFir(channels, rate, bits, s.lowPass[i], s.highPass[i], s.sharpness[i]);
}

std::unique_ptr<Equalizer> CreateEqualizerStage(CWave& wave, const PlaybackSettings& s, int channels, int rate,
                                                int bits) {
    if (s.equalizerKind == 0) return nullptr;
    auto e = wave.DesignEqualizer(channels, rate, bits);
    for (int b = 0; b < 3; ++b) wave.AddEqualizerBand(e.get(), s.bandFrequency[b], s.bandWidth[b], s.bandGain[b]);
    CWave::FinishEqualizer(e.get());
    return e;
}

// Brings only the equaliser in line with the settings. An existing one is emptied and refilled in
// place, so the object stays the same and keeps the format it was created for; channels, rate and
// bits count only when a new one is made.
void RedesignEqualizer(CWave& wave, const PlaybackSettings& s, Chain& chain, int channels, int rate, int bits) {
    if (s.equalizerKind == 0) {
        chain.equalizer.reset();
    } else if (!chain.equalizer) {
        chain.equalizer = CreateEqualizerStage(wave, s, channels, rate, bits);
    } else {
        CWave::ClearEqualizer(chain.equalizer.get());
        for (int b = 0; b < 3; ++b)
            wave.AddEqualizerBand(chain.equalizer.get(), s.bandFrequency[b], s.bandWidth[b], s.bandGain[b]);
        CWave::FinishEqualizer(chain.equalizer.get());
    }
    chain.builtEqualizer = s.equalizerKind;
}

void BuildChain(CWave& wave, const PlaybackSettings& s, Chain& chain, int channels, int rate, int bits, uint32_t seed) {
    chain.pitch = CreatePitchStage(wave, s, channels, rate, bits, seed);
    chain.builtFactor = s.PitchFactor();
    chain.effector = CreateEffectorStage(wave, s, channels, rate, bits);
    chain.builtEffector = s.effectorKind;
    for (int i = 0; i < 3; ++i) chain.filter[i] = CreateFilterStage(wave, s, i, channels, rate, bits);
    chain.builtFilter = s.filterKind;
    chain.equalizer = CreateEqualizerStage(wave, s, channels, rate, bits);
    chain.builtEqualizer = s.equalizerKind;
}

// Each stage works on the output of the one before, in the order pitch, equaliser, effector,
// filters 0 to 2.
void RunChain(CWave& wave, Chain& chain, uint8_t* data, int32_t bytes) {
    if (bytes <= 0) return;
    if (chain.pitch) wave.ShiftPitch(chain.pitch.get(), data, data, bytes);
    if (chain.equalizer) wave.Equalize(chain.equalizer.get(), data, data, bytes);
    if (chain.effector) wave.ApplyEffector(chain.effector.get(), data, data, bytes);
    for (auto& f : chain.filter)
        if (f) wave.ApplyFir(f.get(), data, data, bytes);
}

// A tenth of a second of the source over the speed, never shorter than a
// fiftieth; the tenth is not cut to whole frames before the division (at
// 11025 Hz and speed 1.5 that is 735 frames, not 734).
int SpeedStage::GrainLength(double speed) const {
    // The lower bound takes over above speed 5: at 44100 Hz speed 6 would give 735 frames, and 882
    // are used.
    if (speed > 1) return std::max(int(rate_ / 10.0 / speed), int(rate_ / 50.0));
    return int(rate_ / 10.0);
}

void SpeedStage::Run(const uint8_t* source, int64_t sourceFrames, uint8_t* out, int64_t frames, double speed,
                     bool resample, const double gain[2], CWave* progress) {
    const int e = GrainLength(speed), f = FadeLength();
    const bool grains = !resample && speed != 1.0;
    double w = 1;
    for (int64_t i = 0; i < frames; ++i) {
        if (progress) {
            // Cancellation is polled once in 4096 frames. An early return leaves the rest of out
            // unwritten.
            if ((i & 4095) == 0 && progress->Cancelled()) return;
            progress->Report(uint32_t(frames), uint32_t(i));
        }
        if (grains) {
            // Each grain rises from 0 over its first f frames and falls over its last f, which
            // hides the jump between grains. At 44100 Hz f is 44, so the final frame has weight 1
            // / 44.
            if (grain_ < f)
                w = double(grain_) / f;
            else if (grain_ > e - f)
                w = double(e - grain_) / f;
            else
                w = 1;
        }
        int64_t b = int64_t(std::floor(position_));
        // The fraction blends two neighbouring frames: position 10.25 takes 0.75 of frame 10 and
        // 0.25 of frame 11.
        const double a = position_ - double(b);
        int64_t b1 = b + 1;
        if (sourceFrames > 0) {
            b = std::clamp<int64_t>(b, 0, sourceFrames - 1);
            b1 = std::clamp<int64_t>(b1, 0, sourceFrames - 1);
        }
        for (int c = 0; c < channels_; ++c) {
            const size_t o = size_t(i) * size_t(channels_) + size_t(c);
            if (sourceFrames <= 0) {
                StoreSampleInt(out, bits_, o, 0);
                continue;
            }
            const double s0 = double(LoadSample(source, bits_, size_t(b) * size_t(channels_) + size_t(c)));
            const double s1 = double(LoadSample(source, bits_, size_t(b1) * size_t(channels_) + size_t(c)));
            const double x = s0 * (1 - a) + s1 * a;
            const double v = gain[c];
            // Below 32 bits the value is cut to a whole number after each step, and the order
            // shows in the result: 11 at gain 0.5 and weight 0.75 gives 5, then 3, where a single
            // cut would give 4.
            if (bits_ == 32)
                StoreSample(out, bits_, o, x * v * w);
            else
                StoreSample(out, bits_, o, std::trunc(std::trunc(std::trunc(x) * v) * w));
        }
        if (speed == 1.0) {
            position_ += 1;
        } else if (resample) {
            position_ += speed;
        } else {
            position_ += 1;
            if (++grain_ >= e) {
                // The grain has moved e frames, and the jump makes that speed * e in total. At
                // speed 2 it skips another e frames; at 0.5 it goes back half a grain and plays
                // that part again.
                position_ += (speed - 1) * e;
                grain_ = 0;
            }
        }
    }
}

} // namespace sondra
