// The editing model: selection arithmetic, cut/delete/crop, insertion and mixing
// of data in other formats, the format change, the processing commands and the
// playback settings applied to a selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ClipFixtures.h"
#include "Sondravelin/core/Clip.h"

using namespace sondra;
using sondratest::At16;
using sondratest::MakeClip16;

TEST(Selection, BytesAreWholeFramesOfTheSliderFractions) {
    Clip clip = MakeClip16(2, 10, 100, [](int, int) { return 0; }); // 400 bytes
    int32_t start = 0, end = 0;
    SelectionBytes(clip, {TRACKBAR_RANGE / 4, TRACKBAR_RANGE / 2 + 7, 0}, start, end);
    EXPECT_EQ(start, 96); // 99.99... bytes, whole frames of 4
    EXPECT_EQ(end, 200);
    SelectionBytes(clip, {0, TRACKBAR_RANGE, 0}, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 400);
}

// A playback's length is the selection's width in whole frames, and a seek's
// offset is taken from that width before it is cut to frames: the position at
// the last unit of a 501-byte selection is 500 bytes in, not 498.
TEST(Selection, PlayLengthAndOffsetComeFromTheSelectionsWidth) {
    Clip clip = MakeClip16(1, 8000, 1000, [](int, int) { return 0; }); // 2,000 bytes, frames of 2
    struct Row {
        const char* name;
        Selection selection;
        int32_t length, offset;
    };
    const int32_t s = 537407783, e = 806380110; // 1001.x .. 1502.x bytes: width 501.x
    const Row rows[] = {
        {"whole clip", {0, TRACKBAR_RANGE, 0}, 2000, 0},
        {"whole clip at its end", {0, TRACKBAR_RANGE, TRACKBAR_RANGE}, 2000, 2000},
        {"odd width at its start", {s, e, 0}, 500, 0},
        {"odd width in its middle", {s, e, TRACKBAR_RANGE / 2}, 500, 250},
        {"odd width one unit before its end", {s, e, TRACKBAR_RANGE - 1}, 500, 500},
        {"empty", {e, e, TRACKBAR_RANGE / 2}, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PlayLength(clip, r.selection), r.length);
        EXPECT_EQ(PlayOffset(clip, r.selection), r.offset);
    }
}

TEST(Editing, CutDeleteCropAndInsert) {
    Clip clip = MakeClip16(1, 8000, 10, [](int i, int) { return i; });
    Clip whole = clip;
    DeleteRange(whole, 0, whole.Length());
    EXPECT_EQ(whole.Length(), 0);
    Clip part = clip;
    DeleteRange(part, 4, 8);
    EXPECT_EQ(part.Length(), 16);
    EXPECT_EQ(At16(part.samples, 2), 4);
    Clip crop = clip;
    CropRange(crop, 4, 8);
    ASSERT_EQ(crop.Length(), 4);
    EXPECT_EQ(At16(crop.samples, 0), 2);
    Clip ins = clip;
    InsertAt(ins, 4, {0x10, 0x00});
    EXPECT_EQ(ins.Length(), 22);
    EXPECT_EQ(At16(ins.samples, 2), 16);
    EXPECT_EQ(At16(ins.samples, 3), 2);
}

TEST(Editing, MixSaturatesAndGrowsTheClip) {
    Clip clip = MakeClip16(1, 8000, 4, [](int, int) { return 32767; });
    std::vector<uint8_t> loud(12);
    const int64_t values[6] = {32767, -1000, 5, -1000, -1000, -1000};
    for (size_t i = 0; i < 6; ++i) StoreSampleInt(loud.data(), 16, i, values[i]);
    MixAt(clip, 4, loud);
    ASSERT_EQ(clip.Length(), 16);
    EXPECT_EQ(At16(clip.samples, 0), 32767);
    EXPECT_EQ(At16(clip.samples, 2), 32767); // saturated, not wrapped
    EXPECT_EQ(At16(clip.samples, 3), 31767);
    EXPECT_EQ(At16(clip.samples, 4), 5); // past the old end: the new data alone
    EXPECT_EQ(At16(clip.samples, 7), -1000);
    Clip eight;
    eight.format = {1, 8000, 8};
    eight.samples = {250, 10};
    MixAt(eight, 0, {250, 10});
    EXPECT_EQ(eight.samples[0], 255);
    EXPECT_EQ(eight.samples[1], 1);
}

TEST(Editing, AdaptFormatMonoToStereoAndLowerRates) {
    CWave wave;
    Clip mono =
        MakeClip16(1, 22050, 2205, [](int i, int) { return 5000 * std::sin(sondratest::kTwoPi * 441 * i / 22050); });
    std::vector<std::u16string> steps;
    SamplingOptions options;
    ASSERT_TRUE(
        AdaptFormat(wave, mono, {2, 44100, 16}, options, [&](const char16_t* s) { steps.push_back(s ? s : u"-"); }));
    EXPECT_EQ(mono.format, (ClipFormat{2, 44100, 16}));
    EXPECT_NEAR(mono.Length(), 4410 * 4, 8);
    // No low-pass: the clip's rate is higher. Pseudo-stereo first, then the converter.
    EXPECT_EQ(steps, (std::vector<std::u16string>{u"擬似ステレオ化", u"-"}));
    EXPECT_EQ(EstimateConvertedBytes(2205 * 2, {1, 22050, 16}, {2, 44100, 16}), 4410 * 4);
    Clip high =
        MakeClip16(2, 48000, 4800, [](int i, int) { return 8000 * std::sin(sondratest::kTwoPi * 15000 * i / 48000); });
    steps.clear();
    ASSERT_TRUE(
        AdaptFormat(wave, high, {2, 22050, 16}, options, [&](const char16_t* s) { steps.push_back(s ? s : u"-"); }));
    EXPECT_EQ(steps.front(), u"ローパスフィルタ");
    // A 15 kHz tone does not fold into the 22,050 Hz clip.
    auto left = sondratest::Channel16(high.samples, 2, 0);
    EXPECT_LT(sondratest::Rms(left, 500), 300);
}

TEST(Editing, SamplingChangeToTheSameFormatKeepsTheSamples) {
    CWave wave;
    Clip clip = MakeClip16(2, 44100, 100, [](int i, int c) { return i * 10 + c; });
    const auto before = clip.samples;
    EXPECT_EQ(ChangeSampling(wave, clip, clip.format, SamplingOptions{}), EditResult::Ok);
    EXPECT_EQ(clip.samples, before);
    EXPECT_EQ(ChangeSampling(wave, clip, {1, 44100, 8}, SamplingOptions{}), EditResult::Ok);
    EXPECT_EQ(clip.Length(), 100);
    EXPECT_EQ(clip.format, (ClipFormat{1, 44100, 8}));
}

TEST(Processing, NormalizeGains) {
    CWave wave;
    // A peak of 50 % (16,383 of 32,767) brought to 100 % doubles the samples.
    Clip clip = MakeClip16(1, 8000, 100, [](int i, int) { return i % 2 ? 16383 : -8000; });
    const int peak = MeasurePeak(clip, 0, clip.Length());
    EXPECT_EQ(peak, 49);
    ASSERT_TRUE(Normalize(wave, clip, 0, clip.Length(), {100, 100, false}));
    EXPECT_EQ(At16(clip.samples, 1), 32766);
    EXPECT_EQ(At16(clip.samples, 0), -16000);
    // A silent channel counts as a peak of 1 %.
    Clip stereo = MakeClip16(2, 8000, 10, [](int, int c) { return c == 0 ? 3276 : 0; });
    ASSERT_TRUE(Normalize(wave, stereo, 0, stereo.Length(), {50, 50, true}));
    EXPECT_EQ(At16(stereo.samples, 0), 3276 * 1280 / 256);
    EXPECT_EQ(At16(stereo.samples, 1), 0);
}

// The gain comes from the exact peak: the result's peak is the target (within
// the gain's 1/256 step, never above it) and no sample is clipped, however
// small the peak.
TEST(Processing, NormalizeBringsTheExactPeakToTheTarget) {
    struct Case {
        const char* name;
        int channels;
        double leftAmplitude, rightAmplitude; // of a 440 Hz sine
        NormalizeTargets targets;
        double leftPeak, rightPeak; // percent after
    };
    const Case cases[] = {
        {"peak 1.34 % to 100 %", 1, 439, 0, {100, 100, false}, 100, 0},
        {"peak 8.8 % to 90 %", 1, 2884, 0, {90, 90, false}, 90, 0},
        {"peak 99.5 % to 100 %", 1, 32603, 0, {100, 100, false}, 100, 0},
        {"stereo, one gain from the louder channel", 2, 1638, 6553, {80, 80, false}, 20, 80},
        {"stereo, each channel on its own", 2, 1638, 6553, {80, 60, true}, 80, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWave wave;
        Clip clip = MakeClip16(c.channels, 44100, 88200, [&](int i, int ch) {
            return std::round((ch == 0 ? c.leftAmplitude : c.rightAmplitude) * std::sin(2 * M_PI * 440 * i / 44100.0));
        });
        const Clip before = clip;
        ASSERT_TRUE(Normalize(wave, clip, 0, clip.Length(), c.targets));
        for (int ch = 0; ch < c.channels; ++ch) {
            const std::vector<double> in = sondratest::Channel16(before.samples, c.channels, ch);
            const std::vector<double> out = sondratest::Channel16(clip.samples, c.channels, ch);
            double peakIn = 0, peakOut = 0;
            for (size_t i = 0; i < in.size(); ++i) {
                peakIn = std::max(peakIn, std::abs(in[i]));
                peakOut = std::max(peakOut, std::abs(out[i]));
            }
            const double want = (ch == 0 ? c.leftPeak : c.rightPeak) * 32767 / 100;
            EXPECT_LE(peakOut, want) << "channel " << ch;
            EXPECT_GE(peakOut, want * (1 - 1.0 / 256) - 1) << "channel " << ch;
            // Every sample takes the one gain: none is cut off at full scale.
            const double gain = peakIn > 0 ? peakOut / peakIn : 0;
            int clipped = 0;
            for (size_t i = 0; i < in.size(); ++i)
                if (std::abs(out[i] - in[i] * gain) > 3) ++clipped;
            EXPECT_EQ(clipped, 0) << "channel " << ch;
        }
    }
}

// A near-silent 32-bit selection brought to full scale asks for a gain past the
// factor's range: it is held at the largest factor, not turned into a negative one.
TEST(Processing, AGainPastTheFactorsRangeIsHeldAtItsLargest) {
    const GainSettings g = CWave::CreateGain(1, 44100, 32, 100.0 * 100.0 * (1u << 31) / 100, -1);
    EXPECT_EQ(g.left, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(g.right, std::numeric_limits<int32_t>::max());
    const GainSettings plain = CWave::CreateGain(2, 44100, 16, 200, 50);
    EXPECT_EQ(plain.left, 512);
    EXPECT_EQ(plain.right, 128);
}

TEST(Processing, FadeStepsAndTheLastSegment) {
    CWave wave;
    // 1,050 frames: 100 segments of 10 frames, the last taking the 50 left over.
    Clip clip = MakeClip16(1, 8000, 1050, [](int, int) { return 10000; });
    ASSERT_TRUE(Fade(wave, clip, 0, clip.Length(), 0, true));
    EXPECT_EQ(At16(clip.samples, 0), 0);
    EXPECT_EQ(At16(clip.samples, 15), 10000 * int(0.01 * 256) / 256);
    EXPECT_EQ(At16(clip.samples, 995), 10000 * int(0.99 * 256) / 256);
    EXPECT_EQ(At16(clip.samples, 1049), 10000 * int(0.99 * 256) / 256); // no full-level tail
    Clip out = MakeClip16(1, 8000, 1050, [](int, int) { return 10000; });
    ASSERT_TRUE(Fade(wave, out, 0, out.Length(), 0, false));
    EXPECT_EQ(At16(out.samples, 0), 10000);
    EXPECT_EQ(At16(out.samples, 1049), 10000 * int(0.01 * 256) / 256);
    // Fewer than 100 frames: one gain over all of them.
    Clip small = MakeClip16(1, 8000, 50, [](int, int) { return 10000; });
    ASSERT_TRUE(Fade(wave, small, 0, small.Length(), 50, true));
    EXPECT_EQ(At16(small.samples, 49), 5000);
}

TEST(Processing, ReverseTwiceRestores) {
    CWave wave;
    Clip clip = MakeClip16(2, 8000, 3000, [](int i, int c) { return i * 3 - c * 7; });
    const auto before = clip.samples;
    ASSERT_TRUE(Reverse(wave, clip, 400, 4000));
    EXPECT_EQ(At16(clip.samples, 100 * 2), 3 * 999);
    ASSERT_TRUE(Reverse(wave, clip, 400, 4000));
    EXPECT_EQ(clip.samples, before);
}

TEST(Processing, StopReturnsEarlyAndLeavesTheClip) {
    CWave wave;
    Clip clip = MakeClip16(2, 44100, 44100, [](int i, int) { return 8000 * std::sin(i * 0.05); });
    const auto before = clip.samples;
    wave.cancel = true;
    EXPECT_FALSE(ProcessVocal(wave, clip, 0, clip.Length(), false));
    EXPECT_EQ(clip.samples, before);
    EXPECT_EQ(ApplySettings(wave, clip, 0, clip.Length(), PlaybackSettings{}, 1), EditResult::Cancelled);
    EXPECT_EQ(clip.samples, before);
}

TEST(PlaybackSettings, PresetsAndCents) {
    PlaybackSettings s;
    EXPECT_FALSE(s.Changed());
    SetPitchPreset(s, 1);
    EXPECT_NEAR(PitchToCents(s.pitch), -100, 1e-9);
    EXPECT_DOUBLE_EQ(CentsToPitch(-600), 0.75);
    EXPECT_DOUBLE_EQ(CentsToPitch(600), 1.5);
    EXPECT_DOUBLE_EQ(CentsToPitch(-1200), 0.5);
    EXPECT_DOUBLE_EQ(CentsToPitch(1200), 2.0);
    EXPECT_TRUE(s.Changed());
    SetSpeedPreset(s, 1);
    SetPitchPreset(s, 2);
    EXPECT_TRUE(s.resample);
    EXPECT_DOUBLE_EQ(s.PitchFactor(), 1 / 0.75);
    SetSpeedPreset(s, 4);
    EXPECT_DOUBLE_EQ(s.PitchFactor(), 1.0); // time stretch keeps the pitch without a shifter
    SetEqualizerPreset(s, 5);
    EXPECT_DOUBLE_EQ(s.bandGain[1], -6.02);
    EXPECT_DOUBLE_EQ(s.bandWidth[1], 1);
    SetFilterPreset(s, 4);
    EXPECT_DOUBLE_EQ(s.lowPass[0], 100);
    EXPECT_DOUBLE_EQ(s.highPass[0], 3000);
    EXPECT_DOUBLE_EQ(s.lowPass[1], -1);
}

// Grains are a tenth of a second over the speed, at least a fiftieth, with fades
// of a thousandth of a second each way; a rate that is not a multiple of ten keeps
// its half frame in the tenth before the division.
TEST(SpeedStage, GrainAndFadeLengthsFollowTheRate) {
    const struct {
        int rate;
        double speed;
        int grain, fade;
    } rows[] = {
        {44100, 2.0, 2205, 44},  {44100, 0.5, 4410, 44},  {44100, 10.0, 882, 44}, {44100, 1.0, 4410, 44},
        {11025, 1.5, 735, 11},   {11025, 1.25, 882, 11},  {11025, 3.0, 367, 11},  {11025, 10.0, 220, 11},
        {11025, 0.5, 1102, 11},  {22050, 1.5, 1470, 22},  {8000, 3.0, 266, 8},    {8000, 8.0, 160, 8},
        {48000, 1.5, 3200, 48},  {96000, 0.75, 9600, 96},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.rate << " Hz at speed " << row.speed);
        const SpeedStage stage(2, row.rate, 16);
        EXPECT_EQ(stage.GrainLength(row.speed), row.grain);
        EXPECT_EQ(stage.FadeLength(), row.fade);
    }
}

TEST(SpeedStage, GrainsAndResampling) {
    SpeedStage stage(1, 44100, 16);
    EXPECT_EQ(stage.GrainLength(2.0), 2205);
    EXPECT_EQ(stage.GrainLength(0.5), 4410);
    EXPECT_EQ(stage.GrainLength(10.0), 882);
    EXPECT_EQ(stage.FadeLength(), 44);
    // Resampling at 1.5 interpolates and repeats the last frame past the end.
    std::vector<uint8_t> src(8);
    for (int i = 0; i < 4; ++i) StoreSampleInt(src.data(), 16, size_t(i), i * 100);
    std::vector<uint8_t> out(8);
    const double gain[2] = {1, 1};
    SpeedStage r(1, 8000, 16);
    r.Run(src.data(), 4, out.data(), 4, 1.5, true, gain);
    EXPECT_EQ(At16(out, 0), 0);
    EXPECT_EQ(At16(out, 1), 150);
    EXPECT_EQ(At16(out, 2), 300);
    EXPECT_EQ(At16(out, 3), 300);
    EXPECT_DOUBLE_EQ(r.Position(), 6.0); // the fraction carries to the next block
    // A gain of 2 on full scale saturates.
    std::vector<uint8_t> full(2);
    StoreSampleInt(full.data(), 16, 0, 32767);
    const double two[2] = {2, 2};
    SpeedStage g(1, 8000, 16);
    g.Run(full.data(), 1, out.data(), 1, 1.0, false, two);
    EXPECT_EQ(At16(out, 0), 32767);
}

TEST(ApplySettings, SpeedHalfDoublesTheSelectionOnly) {
    CWave wave;
    const int rate = 8000;
    Clip clip = MakeClip16(2, rate, rate * 3, [](int i, int) { return 1000 + (i % 100); });
    int32_t start = 4 * rate, end = 4 * rate * 2; // the middle second
    const auto before = clip.samples;
    PlaybackSettings s;
    SetSpeedPreset(s, 0); // 0.5 without resampling
    ASSERT_EQ(ApplySettings(wave, clip, start, end, s, 1), EditResult::Ok);
    EXPECT_EQ(clip.Length(), 4 * rate * 4);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + start, clip.samples.begin()));
    EXPECT_TRUE(std::equal(before.begin() + end, before.end(), clip.samples.end() - (before.size() - size_t(end))));
    // Volume alone keeps the length and scales.
    Clip v = MakeClip16(1, rate, 100, [](int, int) { return 1000; });
    PlaybackSettings half;
    SetVolumePreset(half, 0);
    ASSERT_EQ(ApplySettings(wave, v, 0, v.Length(), half, 1), EditResult::Ok);
    EXPECT_EQ(v.Length(), 200);
    EXPECT_EQ(At16(v.samples, 50), 500);
}
