#pragma once
// The clip the editor holds and the operations on it: selection arithmetic, the
// clipboard image, cut/delete/crop, insertion and mixing of data in another
// format, the format change, the processing commands and applying the playback
// settings. Everything here runs on whichever thread the caller chooses; long
// operations report progress and return early through the CWave's cancel flag.
#include <cstdint>
#include <string>
#include <vector>

#include "Sondravelin/core/PlaybackSettings.h"
#include "Sondravelin/core/Wave.h"

namespace sondra {

// The range of the selection and position sliders (2^30 - 1).
constexpr int32_t TRACKBAR_RANGE = 1073741823;

struct ClipFormat {
    int channels = 2;
    int rate = 44100;
    int bits = 16;
    int Block() const { return channels * (bits / 8); }
    bool operator==(const ClipFormat&) const = default;
};

struct Clip {
    std::vector<uint8_t> samples;
    ClipFormat format;
    int32_t Length() const { return int32_t(samples.size()); }
    // Seconds of the whole clip.
    double Duration() const;
};

// Slider positions: start and end are fractions of the clip, the position a
// fraction of the selection.
struct Selection {
    int32_t start = 0;
    int32_t end = TRACKBAR_RANGE;
    int32_t position = 0;
};

// [start, end) in bytes, whole frames.
void SelectionBytes(const Clip& clip, const Selection& selection, int32_t& start, int32_t& end);
// What a playback of the selection covers, from the start of SelectionBytes: the
// selection's own width cut to whole frames (not the distance of its two edges,
// each cut to a frame on its own, which can be a frame longer), and the byte
// offset of the play position within it, whole frames.
int32_t PlayLength(const Clip& clip, const Selection& selection);
int32_t PlayOffset(const Clip& clip, const Selection& selection);

// Options of the sampling dialog.
struct SamplingOptions {
    bool lowPassOnLowerRate = true;
    bool pseudoStereoOnMonoToStereo = true;
    bool extensibleHeader = false;
    int customRate = 44100;
};

// ---- files and the clipboard image
enum class LoadResult { Ok, Unreadable, TooLarge, Short };
// Reads a WAV file into `clip` (replaced only on Ok or Short; Short means the
// file held fewer sample bytes than its header announced and the clip holds what
// was there).
LoadResult LoadWave(const std::string& path, Clip& clip);
// Writes the clip to a new file beside `path` and moves it over `path` only when
// everything was written, so a failed save keeps the old file.
bool SaveWave(const std::string& path, const Clip& clip, bool extensible);
// The clipboard form of [start, end): a WAV image, header then samples.
std::vector<uint8_t> MakeWavImage(const Clip& clip, int32_t start, int32_t end, bool extensible);
// False when the image is not an accepted WAV image.
bool ReadWavImage(const uint8_t* image, size_t size, Clip& out);

// ---- editing
void DeleteRange(Clip& clip, int32_t start, int32_t end);
void CropRange(Clip& clip, int32_t start, int32_t end);
// The length the data of `source` takes once converted to `target`.
int64_t EstimateConvertedBytes(int64_t bytes, const ClipFormat& source, const ClipFormat& target);
// Brings `data` to `target`: low-pass when the rate drops (option), pseudo-stereo
// for mono to stereo (option), then the converter. False when cancelled.
// `stepTitle` names each step for the progress text.
using StepTitle = std::function<void(const char16_t* step)>;
bool AdaptFormat(CWave& wave, Clip& data, const ClipFormat& target, const SamplingOptions& options,
                 const StepTitle& stepTitle = {});
void InsertAt(Clip& clip, int32_t at, const std::vector<uint8_t>& data);
// Adds the data from `at` on, saturating; the clip grows when the data passes its end.
void MixAt(Clip& clip, int32_t at, const std::vector<uint8_t>& data);
enum class EditResult { Ok, TooLarge, Cancelled };

// The sample buffers the editing steps make come from here. A ceiling (tests set
// one) makes a larger request fail as an exhausted memory does, with
// std::bad_alloc; SIZE_MAX, the start value, sets none.
std::vector<uint8_t> SampleBuffer(size_t bytes);
void SetSampleBufferCeiling(size_t bytes);
EditResult ChangeSampling(CWave& wave, Clip& clip, const ClipFormat& target, const SamplingOptions& options,
                          const StepTitle& stepTitle = {});

// ---- processing of [start, end) in place
struct NormalizeTargets {
    int left = 100;
    int right = 100;
    bool independent = false;
};
// The peak the command shows at first (percent, truncated).
int MeasurePeak(const Clip& clip, int32_t start, int32_t end);
// Brings the selection's peak (each channel's with independent targets) to the
// target percent of full scale.
bool Normalize(CWave& wave, Clip& clip, int32_t start, int32_t end, const NormalizeTargets& targets);
// Fades from `level` % up to full (fade in) or from full down to `level` % (fade out).
bool Fade(CWave& wave, Clip& clip, int32_t start, int32_t end, int level, bool fadeIn);
bool Reverse(CWave& wave, Clip& clip, int32_t start, int32_t end);
bool PseudoStereo(CWave& wave, Clip& clip, int32_t start, int32_t end);
bool WidenStereo(CWave& wave, Clip& clip, int32_t start, int32_t end);
bool ProcessVocal(CWave& wave, Clip& clip, int32_t start, int32_t end, bool extract);

// ---- the playback settings applied to [start, end)
EditResult ApplySettings(CWave& wave, Clip& clip, int32_t start, int32_t end, const PlaybackSettings& settings,
                         uint32_t seed, const StepTitle& stepTitle = {});

} // namespace sondra
