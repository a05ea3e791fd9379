/*
 * Loads, saves and edits a clip, which is a format and one vector of interleaved samples. Trackbar
 * marks are first turned into byte offsets on frame boundaries, and the editing and processing
 * functions take those offsets without checking them again. Longer jobs go through a CWave object
 * that carries progress and the stop request, and report a stop through their result. Some work
 * directly on the clip's samples and others on a separate buffer that is copied or moved in at the
 * end, which decides what a stopped job leaves behind.
 */
#include "Sondravelin/core/Clip.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/base/FileSync.h"
#include "platform/base/TempFile.h"

namespace sondra {

namespace {
// SIZE_MAX means no ceiling. Relaxed access is enough because the number stands alone and no other
// data is published through it.
std::atomic<size_t> sampleBufferCeiling{SIZE_MAX};
} // namespace

std::vector<uint8_t> SampleBuffer(size_t bytes) {
    // Fails in the same way as a real lack of memory, so callers need only one kind of handling. A
    // request equal to the ceiling still passes.
    if (bytes > sampleBufferCeiling.load(std::memory_order_relaxed)) throw std::bad_alloc();
    return std::vector<uint8_t>(bytes);
}

void SetSampleBufferCeiling(size_t bytes) { sampleBufferCeiling.store(bytes, std::memory_order_relaxed); }

double Clip::Duration() const {
    const int width = format.bits / 8;
    // An unset format gives 0 and not a division by zero. For 16-bit stereo at 44100 Hz, 176400
    // bytes give 1.0 second.
    if (format.channels <= 0 || format.rate <= 0 || width <= 0) return 0;
    return double(samples.size()) / format.channels / format.rate / width;
}

// Multiplies in 64 bits before dividing, so nothing overflows and no precision is lost early, then
// rounds down to a frame. With 1000 bytes and 4-byte frames, a mark at a quarter of the range
// gives 250, then 62 frames, then 248. An end before the start gives an empty range at start.
void SelectionBytes(const Clip& clip, const Selection& selection, int32_t& start, int32_t& end) {
    const int64_t block = std::max(1, clip.format.Block());
    const int64_t length = clip.Length();
    start = int32_t(block * (int64_t(selection.start) * length / TRACKBAR_RANGE / block));
    end = int32_t(block * (int64_t(selection.end) * length / TRACKBAR_RANGE / block));
    if (end < start) end = start;
}

// Rounds the width once and not each end, so it can differ by a frame from the range of
// SelectionBytes. With 4-byte frames and marks at bytes 3 and 9, SelectionBytes gives 0 to 8,
// while the width of 6 gives 4 here. A reversed selection gives 0.
int32_t PlayLength(const Clip& clip, const Selection& selection) {
    const int64_t block = std::max(1, clip.format.Block());
    const int64_t width = std::max<int64_t>(int64_t(selection.end) - selection.start, 0);
    return int32_t(block * (width * clip.Length() / TRACKBAR_RANGE / block));
}

// The position is a share of the selection, and the result counts from the selection's start, not
// the clip's. If half of a 1000-byte clip is selected and the position is at a quarter, 500 gives
// 125, rounded down to 124 with 4-byte frames.
int32_t PlayOffset(const Clip& clip, const Selection& selection) {
    const int64_t block = std::max(1, clip.format.Block());
    const double width = std::max(double(selection.end) - selection.start, 0.0);
    const double bytes = std::trunc(width / TRACKBAR_RANGE * clip.Length());
    const int64_t at = int64_t(bytes * (double(selection.position) / TRACKBAR_RANGE));
    return int32_t(block * (at / block));
}

// ---- files

LoadResult LoadWave(const std::string& path, Clip& clip) {
    CWave wave;
    if (wave.Open(path, WAVEMODE_READ_FILE) != 0) return LoadResult::Unreadable;
    if (wave.dataLength >= kClipLimit) {
        wave.Close();
        return LoadResult::TooLarge;
    }
    // Filled apart from the caller's clip, which stays as it was when the result is Unreadable or
    // TooLarge.
    Clip loaded;
    loaded.format = {wave.channels, int(wave.sampleRate), wave.bitsPerSample};
    const int block = loaded.format.Block();
    std::vector<uint8_t> data(size_t(wave.dataLength));
    size_t got = 0;
    constexpr size_t kStep = 1 << 20;
    while (got < data.size()) {
        const size_t n = std::min(kStep, data.size() - got);
        if (wave.Read(data.data() + got, int32_t(n)) != int32_t(n)) break;
        got += n;
    }
    wave.Close();
    got -= got % size_t(block);
    data.resize(got);
    loaded.samples = std::move(data);
    // Both sides are in whole frames, so a stray tail does not count as missing: with 4-byte
    // frames and 1003 bytes declared, 1000 read is Ok and 996 is Short. A Short result still hands
    // over what was read.
    const bool whole = got == size_t(wave.declaredDataLength) - size_t(wave.declaredDataLength) % size_t(block);
    clip = std::move(loaded);
    return whole ? LoadResult::Ok : LoadResult::Short;
}

// Writes a temporary file beside the target and replaces the target only after every step has
// succeeded, so a failed write leaves the old file in place.
bool SaveWave(const std::string& path, const Clip& clip, bool extensible) {
    std::string target;
    if (!platform::ResolveReplaceTarget(path, target)) return false;
    std::string temp;
    std::FILE* f = platform::OpenTemporaryBeside(target, temp);
    if (!f) return false;
    CWave wave;
    wave.SetFormat(clip.format.channels, clip.format.rate, clip.format.bits);
    bool ok = wave.AttachFile(f, extensible ? WAVEMODE_WRITE_FILE_EXT : WAVEMODE_WRITE_FILE) == 0;
    size_t done = 0;
    constexpr size_t kStep = 1 << 20;
    while (ok && done < clip.samples.size()) {
        const size_t n = std::min(kStep, clip.samples.size() - done);
        ok = wave.Write(clip.samples.data() + done, int32_t(n)) == int32_t(n);
        done += n;
    }
    // Detach comes first in the expression so that it runs even after a failed write. The FILE
    // stays with this function, which still syncs and closes it.
    ok = wave.Detach() && ok;
    // The data is synced before the name changes hands. In the other order, a crash could leave
    // the target's name on a file whose contents never reached the disk.
    ok = ok && platform::SyncFile(f);
    if (ok) {
        ok = platform::ReplaceWithTemporary(::fileno(f), temp, target);
        std::fclose(f);
        return ok;
    }
    std::fclose(f);
    std::remove(temp.c_str());
    return false;
}

std::vector<uint8_t> MakeWavImage(const Clip& clip, int32_t start, int32_t end, bool extensible) {
    const int32_t header = extensible ? kExtensibleHeaderBytes : kPcmHeaderBytes;
    // Sized exactly for the header and the selected bytes, so start must not be greater than end.
    // An empty range gives a header alone.
    std::vector<uint8_t> image(size_t(header) + size_t(end - start));
    CWave wave;
    wave.SetFormat(clip.format.channels, clip.format.rate, clip.format.bits);
    wave.OpenMemory(image.data(), image.size(), extensible ? WAVEMODE_WRITE_MEMORY_EXT : WAVEMODE_WRITE_MEMORY);
    if (end > start) wave.Write(clip.samples.data() + start, end - start);
    wave.Close();
    return image;
}

bool ReadWavImage(const uint8_t* image, size_t size, Clip& out) {
    // The reader works on a copy, so the caller's image is left alone. When the read fails after
    // opening, `out` may already have the new format and size.
    std::vector<uint8_t> copy(image, image + size);
    CWave wave;
    if (wave.OpenMemory(copy.data(), copy.size(), WAVEMODE_READ_MEMORY) != 0) return false;
    out.format = {wave.channels, int(wave.sampleRate), wave.bitsPerSample};
    const int block = out.format.Block();
    const int64_t bytes = wave.dataLength - wave.dataLength % block;
    out.samples.resize(size_t(bytes));
    if (bytes > 0 && wave.Read(out.samples.data(), int32_t(bytes)) != int32_t(bytes)) return false;
    wave.Close();
    return true;
}

// ---- editing

void DeleteRange(Clip& clip, int32_t start, int32_t end) {
    // Here and in CropRange, start and end must lie in order within the clip and on frame
    // boundaries. An odd cut would shift every later sample into the wrong byte or channel.
    clip.samples.erase(clip.samples.begin() + start, clip.samples.begin() + end);
}

void CropRange(Clip& clip, int32_t start, int32_t end) {
    // Building a new vector lets the old, larger allocation go; erasing both ends would keep its
    // capacity.
    clip.samples = std::vector<uint8_t>(clip.samples.begin() + start, clip.samples.begin() + end);
}

// Goes through whole frames and seconds: 176400 bytes of 16-bit stereo at 44100 Hz are 44100
// frames, and as 8-bit mono at 22050 Hz they take 22050 bytes. The 64-bit result lets callers
// compare it with the clip limit before allocating.
int64_t EstimateConvertedBytes(int64_t bytes, const ClipFormat& s, const ClipFormat& t) {
    const int64_t frames = bytes / s.channels / (s.bits / 8);
    return int64_t(double(frames) / s.rate * t.rate * t.channels * (t.bits / 8));
}

namespace {

void Title(const StepTitle& stepTitle, const char16_t* text) {
    if (stepTitle) stepTitle(text);
}

bool Convert(CWave& wave, std::vector<uint8_t>& data, ClipFormat& format, const ClipFormat& target) {
    auto converter = CWave::CreateRateConverter(format.channels, format.rate, format.bits, target.channels, target.rate,
                                                target.bits);
    if (!converter) return false;
    const int64_t estimate = EstimateConvertedBytes(int64_t(data.size()), format, target);
    // Takes the larger of the two size figures plus a margin, because the real length is known
    // only after Resample returns. The buffer is then cut to it.
    std::vector<uint8_t> out = SampleBuffer(size_t(
        std::max<int64_t>(estimate + 1024, ConvertWaveOutputBytes(converter.get(), int32_t(data.size())) + 1024)));
    // Resample is static and gets no access to `wave`, so progress can show only the start and the
    // end, and a stop is noticed after the conversion.
    wave.Report(1, 0);
    const int32_t n =
        data.empty() ? 0 : CWave::Resample(converter.get(), data.data(), out.data(), int32_t(data.size()));
    wave.Report(1, 1);
    out.resize(size_t(n));
    data = std::move(out);
    format = target;
    return true;
}

} // namespace

// Changes the data step by step, so after a false result it may already be filtered or stereo and
// should be dropped. The order matters: the low pass has to come before the rate falls, and the
// stereo effect before Convert, which would otherwise do the channel change itself.
bool AdaptFormat(CWave& wave, Clip& data, const ClipFormat& target, const SamplingOptions& options,
                 const StepTitle& stepTitle) {
    if (data.format == target) return true;
    ClipFormat& f = data.format;
    if (target.rate < f.rate && options.lowPassOnLowerRate && !data.samples.empty()) {
        Title(stepTitle, u"ローパスフィルタ");
        // The cutoff is half the new rate, the highest frequency that rate can hold. Going from
        // 44100 to 22050 Hz cuts at 11025 Hz; anything above would fold back as false tones.
        auto fir = wave.DesignFir(f.channels, f.rate, f.bits, target.rate / 2, -1, 100);
        wave.ApplyFir(fir.get(), data.samples.data(), data.samples.data(), data.Length());
        if (wave.Cancelled()) return false;
    }
    if (f.channels == 1 && target.channels == 2 && options.pseudoStereoOnMonoToStereo) {
        Title(stepTitle, u"擬似ステレオ化");
        std::vector<uint8_t> stereo = SampleBuffer(data.samples.size() * 2);
        auto processor = CWave::CreateStereo(1, f.rate, f.bits);
        if (!data.samples.empty()) wave.ApplyStereo(processor.get(), data.samples.data(), stereo.data(), data.Length());
        if (wave.Cancelled()) return false;
        data.samples = std::move(stereo);
        // f refers to the data's own format, so this keeps it in step with the new samples. If
        // only the channel count differed, the conversion below is skipped.
        f.channels = 2;
    }
    if (!(f == target)) {
        Title(stepTitle, nullptr);
        Convert(wave, data.samples, f, target);
    }
    return !wave.Cancelled();
}

void InsertAt(Clip& clip, int32_t at, const std::vector<uint8_t>& data) {
    // The bytes must already be in the clip's format, with `at` on a frame boundary, and must not
    // be the clip's own vector, which insert cannot read from while it grows.
    clip.samples.insert(clip.samples.begin() + at, data.begin(), data.end());
}

void MixAt(Clip& clip, int32_t at, const std::vector<uint8_t>& data) {
    const int bits = clip.format.bits;
    const size_t width = size_t(bits / 8);
    const size_t oldLength = clip.samples.size();
    const size_t end = size_t(at) + data.size();
    // Mixing past the end lengthens the clip. With 1000 bytes of 16-bit samples, 300 mixed in at
    // 900 give 1200: 50 samples are added to old ones and 100 stand alone. If `at` lies past the
    // old end, the gap is silence.
    if (end > oldLength) clip.samples.resize(end, SilenceByte(bits));
    uint8_t* p = clip.samples.data() + at;
    const size_t samples = data.size() / width;
    for (size_t i = 0; i < samples; ++i) {
        const bool old = size_t(at) + i * width < oldLength;
        const int64_t sum = (old ? LoadSample(p, bits, i) : 0) + LoadSample(data.data(), bits, i);
        StoreSampleInt(p, bits, i, sum);
    }
}

// Follows the steps of AdaptFormat on the clip itself, with size checks before the buffers grow. A
// result other than Ok can leave the clip filtered or already stereo, so a caller that wants to go
// back needs its own copy.
EditResult ChangeSampling(CWave& wave, Clip& clip, const ClipFormat& target, const SamplingOptions& options,
                          const StepTitle& stepTitle) {
    ClipFormat& f = clip.format;
    if (target.rate < f.rate && options.lowPassOnLowerRate && !clip.samples.empty()) {
        Title(stepTitle, u"ローパスフィルタ");
        auto fir = wave.DesignFir(f.channels, f.rate, f.bits, target.rate / 2, -1, 100);
        wave.ApplyFir(fir.get(), clip.samples.data(), clip.samples.data(), clip.Length());
        if (wave.Cancelled()) return EditResult::Cancelled;
    }
    if (target.channels == 2 && f.channels == 1 && options.pseudoStereoOnMonoToStereo) {
        // The largest size that still fits a signed 32-bit length when doubled: 1073741823 * 2 is
        // 2147483646, and one byte more would pass 2147483647.
        if (clip.samples.size() > 1073741823u) return EditResult::TooLarge;
        Title(stepTitle, u"擬似ステレオ化");
        std::vector<uint8_t> stereo = SampleBuffer(clip.samples.size() * 2);
        auto processor = CWave::CreateStereo(1, f.rate, f.bits);
        if (!clip.samples.empty()) wave.ApplyStereo(processor.get(), clip.samples.data(), stereo.data(), clip.Length());
        if (wave.Cancelled()) return EditResult::Cancelled;
        clip.samples = std::move(stereo);
        f.channels = 2;
    }
    if (!(f == target)) {
        if (EstimateConvertedBytes(int64_t(clip.samples.size()), f, target) >= kClipLimit) return EditResult::TooLarge;
        Title(stepTitle, nullptr);
        Convert(wave, clip.samples, f, target);
    }
    return wave.Cancelled() ? EditResult::Cancelled : EditResult::Ok;
}

// ---- processing

int MeasurePeak(const Clip& clip, int32_t start, int32_t end) {
    // The fraction is cut off, so 49.9 becomes 49. Normalize takes its own exact peak for that
    // reason.
    return int(CWave::PeakLevel(clip.format.bits, clip.samples.data() + start, end - start));
}

bool Normalize(CWave& wave, Clip& clip, int32_t start, int32_t end, const NormalizeTargets& t) {
    const ClipFormat& f = clip.format;
    uint8_t* data = clip.samples.data() + start;
    const int32_t bytes = end - start;
    // The gain comes from the exact peak (a silent selection counts as 1 %): a
    // peak taken in whole percent would make a quiet selection's gain up to
    // twice too large and clip it. The gain's 1/256 steps are truncated, so the
    // result's peak is the target or a step below it, never above.
    auto gain = [](int target, double peak) { return target * 100.0 / (peak > 0 ? peak : 1.0); };
    double left, right = -1;
    if (f.channels == 1) {
        left = gain(t.left, CWave::PeakLevel(f.bits, data, bytes));
    } else if (t.independent) {
        left = gain(t.left, CWave::PeakLevelLeft(f.bits, data, bytes));
        right = gain(t.right, CWave::PeakLevelRight(f.bits, data, bytes));
    } else {
        // One peak for both channels keeps their balance when the targets are equal. With peaks of
        // 50 and 25 and targets of 100, both get a gain of 200, where independent channels would
        // get 200 and 400.
        const double peak = CWave::PeakLevel(f.bits, data, bytes);
        left = gain(t.left, peak);
        right = gain(t.right, peak);
    }
    wave.ApplyGain(CWave::CreateGain(f.channels, f.rate, f.bits, left, right), data, data, bytes);
    return !wave.Cancelled();
}

bool Fade(CWave& wave, Clip& clip, int32_t start, int32_t end, int level, bool fadeIn) {
    const ClipFormat& f = clip.format;
    const int32_t length = end - start, block = f.Block();
    int32_t segment = length;
    int count = 1;
    if (length / block >= 100) {
        // 1050 frames give a hundred segments of 10 frames, with the last one taking 60.
        segment = block * (length / block / 100);
        count = 100;
    }
    const double step = (100.0 - level) / count;
    for (int i = 0; i < count; ++i) {
        if (wave.Cancelled()) return false;
        wave.Report(uint32_t(count), uint32_t(i));
        // With a level of 20 the step is 0.8: a fade in runs from 20 to 99 (99.2 cut off), and a
        // fade out from 100 to 20 (20.8 cut off).
        const int gain = int(fadeIn ? level + i * step : 100 - i * step);
        const int32_t at = start + i * segment;
        // The last segment takes the frames the hundred equal ones leave over.
        const int32_t bytes = i == count - 1 ? end - at : segment;
        uint8_t* data = clip.samples.data() + at;
        // The gain's own progress would restart for every segment.
        ProgressCallback keep = std::move(wave.progress);
        // A callback that was moved from need not be empty, so it is cleared explicitly.
        wave.progress = nullptr;
        wave.ApplyGain(CWave::CreateGain(f.channels, f.rate, f.bits, gain, -1), data, data, bytes);
        wave.progress = std::move(keep);
    }
    return true;
}

bool Reverse(CWave& wave, Clip& clip, int32_t start, int32_t end) {
    const size_t block = size_t(clip.format.Block());
    const size_t n = size_t(end - start) / block;
    uint8_t* data = clip.samples.data() + start;
    std::vector<uint8_t> temp = SampleBuffer(n * block);
    for (size_t k = 0; k < n; ++k) {
        // Only this first pass can be stopped, while the clip is still untouched. The copy back
        // below always runs to its end, so the clip is never left half reversed.
        if ((k & 4095) == 0 && wave.Cancelled()) return false;
        wave.Report(uint32_t(2 * n), uint32_t(k));
        // Moves whole frames, which keeps left and right in their places: L1 R1 L2 R2 becomes L2
        // R2 L1 R1.
        std::memcpy(temp.data() + k * block, data + (n - 1 - k) * block, block);
    }
    for (size_t k = 0; k < n; k += 1024) {
        wave.Report(uint32_t(2 * n), uint32_t(n + k));
        const size_t count = std::min<size_t>(1024, n - k);
        std::memcpy(data + k * block, temp.data() + k * block, count * block);
    }
    return true;
}

bool PseudoStereo(CWave& wave, Clip& clip, int32_t start, int32_t end) {
    const ClipFormat& f = clip.format;
    if (f.channels != 2 || end <= start) return true;
    // Folds the selection to mono at the same rate and spreads it again over the same bytes: 4000
    // bytes become 2000 and then 4000. The mono copy has its own buffer, so writing the result
    // does not overwrite its source.
    std::vector<uint8_t> mono = SampleBuffer(size_t(end - start) / 2 + 16);
    auto converter = CWave::CreateRateConverter(2, f.rate, f.bits, 1, f.rate, f.bits);
    const int32_t monoBytes = CWave::Resample(converter.get(), clip.samples.data() + start, mono.data(), end - start);
    auto processor = CWave::CreateStereo(1, f.rate, f.bits);
    wave.ApplyStereo(processor.get(), mono.data(), clip.samples.data() + start, monoBytes);
    return !wave.Cancelled();
}

bool WidenStereo(CWave& wave, Clip& clip, int32_t start, int32_t end) {
    const ClipFormat& f = clip.format;
    if (f.channels != 2 || end <= start) return true;
    auto processor = CWave::CreateStereo(2, f.rate, f.bits);
    uint8_t* data = clip.samples.data() + start;
    // Source and target are the same bytes, so a stop part way can leave the beginning widened and
    // the rest as it was.
    wave.ApplyStereo(processor.get(), data, data, end - start);
    return !wave.Cancelled();
}

bool ProcessVocal(CWave& wave, Clip& clip, int32_t start, int32_t end, bool extract) {
    const ClipFormat& f = clip.format;
    if (f.channels != 2 || end <= start) return true;
    auto v = extract ? wave.CreateVocalProcessor(2, f.rate, f.bits, 30, wave.pi * 0.25, 100, 0)
                     : wave.CreateVocalProcessor(2, f.rate, f.bits, 50, wave.pi / 3, 0, 100);
    // Processed into a copy, so that a stopped job leaves the clip as it was.
    std::vector<uint8_t> out = SampleBuffer(size_t(end - start));
    wave.RemoveVocal(v.get(), clip.samples.data() + start, out.data(), end - start);
    if (wave.Cancelled()) return false;
    // The copy has the selection's length, so the clip keeps its size and the samples around the
    // selection stay put.
    std::memcpy(clip.samples.data() + start, out.data(), out.size());
    return true;
}

// Renders the selection into its own buffer, runs the stages over that buffer in turn, and splices
// it in last. A result of TooLarge or Cancelled therefore leaves the clip unchanged.
EditResult ApplySettings(CWave& wave, Clip& clip, int32_t start, int32_t end, const PlaybackSettings& s, uint32_t seed,
                         const StepTitle& stepTitle) {
    const ClipFormat f = clip.format;
    const int block = f.Block();
    const int64_t selection = end - start;
    // Tested as a double first, because at a very low speed the quotient could be too large to
    // convert to an integer.
    if (double(selection) / s.speed >= double(kClipLimit)) return EditResult::TooLarge;
    // At speed 0.5, 4000 selected bytes with 4-byte frames give 2000 frames, or 8000 bytes. In a
    // clip of 10000 bytes the total to check is then 10000 - 4000 + 8000 = 14000.
    const int64_t outFrames = int64_t(double(selection) / s.speed) / block;
    if (int64_t(clip.samples.size()) - selection + outFrames * block >= kClipLimit) return EditResult::TooLarge;
    std::vector<uint8_t> out = SampleBuffer(size_t(outFrames * block));
    Title(stepTitle, u"データに適用 (基本)");
    SpeedStage stage(f.channels, f.rate, f.bits);
    const double gain[2] = {s.volume, s.volume};
    stage.Run(clip.samples.data() + start, selection / block, out.data(), outFrames, s.speed, s.resample, gain, &wave);
    if (wave.Cancelled()) return EditResult::Cancelled;
    const int32_t bytes = int32_t(out.size());
    if (s.PitchFactor() != 1.0) {
        Title(stepTitle, u"データに適用 (ピッチ)");
        auto p = CreatePitchStage(wave, s, f.channels, f.rate, f.bits, seed);
        wave.ShiftPitch(p.get(), out.data(), out.data(), bytes);
    }
    if (s.equalizerKind != 0 && !wave.Cancelled()) {
        Title(stepTitle, u"データに適用 (イコライザ)");
        auto e = CreateEqualizerStage(wave, s, f.channels, f.rate, f.bits);
        wave.Equalize(e.get(), out.data(), out.data(), bytes);
    }
    if (s.effectorKind != 0 && !wave.Cancelled()) {
        Title(stepTitle, u"データに適用 (エフェクタ)");
        auto e = CreateEffectorStage(wave, s, f.channels, f.rate, f.bits);
        wave.ApplyEffector(e.get(), out.data(), out.data(), bytes);
    }
    static const char16_t* const kFilterTitles[3] = {u"データに適用 (フィルター1)", u"データに適用 (フィルター2)",
                                                     u"データに適用 (フィルター3)"};
    for (int i = 0; i < 3 && s.filterKind != 0 && !wave.Cancelled(); ++i) {
        auto fir = CreateFilterStage(wave, s, i, f.channels, f.rate, f.bits);
        // A slot without a filter is passed over before its title is set, so the progress display
        // names only filters that run.
        if (!fir) continue;
        Title(stepTitle, kFilterTitles[i]);
        wave.ApplyFir(fir.get(), out.data(), out.data(), bytes);
    }
    if (wave.Cancelled()) return EditResult::Cancelled;
    std::vector<uint8_t> spliced;
    // Reserving the final size avoids reallocation while the three parts are appended. The old
    // samples stay whole until the move, so a failed allocation here does not damage the clip.
    spliced.reserve(clip.samples.size() - size_t(selection) + out.size());
    spliced.insert(spliced.end(), clip.samples.begin(), clip.samples.begin() + start);
    spliced.insert(spliced.end(), out.begin(), out.end());
    spliced.insert(spliced.end(), clip.samples.begin() + end, clip.samples.end());
    clip.samples = std::move(spliced);
    return EditResult::Ok;
}

} // namespace sondra
