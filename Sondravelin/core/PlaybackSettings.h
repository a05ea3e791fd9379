#pragma once
// How the clip sounds when played: volume, speed, pitch, a three-band equaliser,
// a delay-line effector and three FIR filters; their presets; the processors the
// settings build; and the speed and volume stage that playback and applying the
// settings share.
#include <cstdint>
#include <memory>

#include "Sondravelin/core/Wave.h"

namespace sondra {

struct PlaybackSettings {
    double volume = 1.0;
    double speed = 1.0;
    bool resample = false;        // speed by resampling: the pitch follows the speed
    bool pitchCorrection = false; // with resample: the pitch shifter also corrects by 1 / speed
    double pitch = 1.0;
    int equalizerKind = 0; // 0 none, 1..6 presets, 7 custom
    double bandFrequency[3] = {100, 1000, 10000};
    double bandGain[3] = {0, 0, 0};
    double bandWidth[3] = {0, 0, 0};
    int effectorKind = 0; // 0 none, 1 echo, 2 reverb, 3 chorus, 4 flanger, 5 custom
    double baseDelay = 0, rightDelay = 0, modulationDepth = 0, modulationFrequency = 0.1;
    int waveform = 0;
    double mix = 0, feedback = 0;
    int filterKind = 0; // 0 none, 1 high-pass, 2 low-pass, 3 band-pass, 4 band-elimination, 5 custom
    double lowPass[3] = {-1, -1, -1};
    double highPass[3] = {-1, -1, -1};
    int sharpness[3] = {100, 100, 100};

    // Some setting differs from neutral.
    bool Changed() const;
    // The pitch shifter's factor: pitch, corrected by 1 / speed when resampling with correction.
    double PitchFactor() const;
};

// Preset tables (index = position in the menu group; the custom entry is last).
constexpr int kVolumePresets = 5, kSpeedPresets = 5, kPitchPresets = 5;
constexpr int kEqualizerPresets = 7, kEffectorPresets = 5, kFilterPresets = 5;
void SetVolumePreset(PlaybackSettings& s, int index);
void SetSpeedPreset(PlaybackSettings& s, int index);
void SetPitchPreset(PlaybackSettings& s, int index);
void SetEqualizerPreset(PlaybackSettings& s, int index);
void SetEffectorPreset(PlaybackSettings& s, int index);
void SetFilterPreset(PlaybackSettings& s, int index);
// The custom pitch dialog's cents: 1200 per unit upwards, 2400 per unit downwards.
double PitchToCents(double ratio);
double CentsToPitch(double cents);

// The processors of the chain, built from the settings for one stream.
struct Chain {
    std::unique_ptr<PitchShifter> pitch;
    std::unique_ptr<Equalizer> equalizer;
    std::unique_ptr<Effector> effector;
    std::unique_ptr<FirFilter> filter[3];
    double builtFactor = 1;
    int builtEqualizer = 0, builtEffector = 0, builtFilter = 0;
};
std::unique_ptr<PitchShifter> CreatePitchStage(CWave& wave, const PlaybackSettings& s, int channels, int rate, int bits,
                                               uint32_t seed);
std::unique_ptr<Effector> CreateEffectorStage(CWave& wave, const PlaybackSettings& s, int channels, int rate, int bits);
std::unique_ptr<FirFilter> CreateFilterStage(CWave& wave, const PlaybackSettings& s, int i, int channels, int rate,
                                             int bits);
std::unique_ptr<Equalizer> CreateEqualizerStage(CWave& wave, const PlaybackSettings& s, int channels, int rate,
                                                int bits);
void RedesignEqualizer(CWave& wave, const PlaybackSettings& s, Chain& chain, int channels, int rate, int bits);
void BuildChain(CWave& wave, const PlaybackSettings& s, Chain& chain, int channels, int rate, int bits, uint32_t seed);
// Runs stages 2 to 7 in place over a buffer.
void RunChain(CWave& wave, Chain& chain, uint8_t* data, int32_t bytes);

// Speed and volume: reads frames of a source at `speed` source frames per output
// frame (resampling, or in grains with short fades that keep the pitch), scaled by
// the per-channel gains. Keeps its read position (fraction included) and grain
// counter between calls, so a stream produced block by block is continuous.
class SpeedStage {
public:
    SpeedStage(int channels, int rate, int bits) : channels_(channels), rate_(rate), bits_(bits) {}
    // Produces `frames` output frames from source frames [0, sourceFrames) starting at
    // the read position; frames at or past the end read the last one.
    void Run(const uint8_t* source, int64_t sourceFrames, uint8_t* out, int64_t frames, double speed, bool resample,
             const double gain[2], CWave* progress = nullptr);
    double Position() const { return position_; }
    void SetPosition(double frames) { position_ = frames; }
    int GrainLength(double speed) const;
    int FadeLength() const { return int(0.002 * rate_) / 2; }

private:
    int channels_, rate_, bits_;
    double position_ = 0;
    int grain_ = 0;
};

} // namespace sondra
