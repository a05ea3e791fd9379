// The signal processing of the clip editor against references: the FFT against a
// plain DFT, filter responses, the rate converter on sines, the effector, the
// stereo network, gain, pitch shift, the equaliser and the vocal processor.
#include <gtest/gtest.h>

#include <complex>
#include <functional>

#include "ClipFixtures.h"
#include "Sondravelin/core/Wave.h"

using namespace sondra;
using sondratest::kTwoPi;

namespace {

// The values must already be in storage order: for stereo the caller interleaves them, left before
// right, since no channel count is passed. The buffer is two bytes per value, so its size is the
// byte length the processing calls take.
std::vector<uint8_t> Pcm16(const std::vector<double>& values) {
    std::vector<uint8_t> out(values.size() * 2);
    for (size_t i = 0; i < values.size(); ++i) StoreSample(out.data(), 16, i, values[i]);
    return out;
}

// Returns frames x channels values with the same sample repeated across a frame. The phase is 0 at
// frame 0, and the tests that compare against a delayed or re-measured tone count from there.
std::vector<double> Sine(int frames, int rate, double hz, double amplitude, int channels = 1) {
    std::vector<double> v;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) v.push_back(amplitude * std::sin(kTwoPi * hz * i / rate));
    return v;
}

} // namespace

// A 64-point transform is checked against the sum written out term by term. The input mixes
// unrelated real and imaginary parts, so swapped parts or a mirrored spectrum would not pass by
// symmetry.
TEST(Fft, MatchesAPlainDft) {
    CWave wave;
    const int m = 6, n = 1 << m;
    std::vector<double> re(n), im(n);
    for (int i = 0; i < n; ++i) {
        re[size_t(i)] = std::sin(i * 0.7) + 0.25 * (i % 5);
        im[size_t(i)] = std::cos(i * 1.3) * 0.5;
    }
    // In the reference the exponent is -sign x 2 pi j k / N, so sign 1 is the forward transform
    // and -1 the inverse, neither of them scaled.
    for (int sign : {-1, 1}) {
        // The transform overwrites its arrays, so it gets copies; re and im stay intact for the
        // reference sum and for the other sign.
        std::vector<double> r = re, x = im;
        wave.Fft(r.data(), x.data(), m, sign);
        for (int k = 0; k < n; ++k) {
            std::complex<double> sum;
            for (int j = 0; j < n; ++j)
                sum += std::complex<double>(re[size_t(j)], im[size_t(j)]) * std::polar(1.0, -sign * kTwoPi * j * k / n);
            // pi is 3.141592653 in the transform's tables.
            EXPECT_NEAR(r[size_t(k)], sum.real(), 1e-6) << sign << " " << k;
            EXPECT_NEAR(x[size_t(k)], sum.imag(), 1e-6) << sign << " " << k;
        }
    }
    // A round trip multiplies by N.
    std::vector<double> r = re, x = im;
    // Inverse first, then forward. As neither direction divides, 64 points come back 64 times as
    // large, and a caller wanting the original level has to divide by N itself.
    wave.Fft(r.data(), x.data(), m, -1);
    wave.Fft(r.data(), x.data(), m, 1);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(r[size_t(i)], re[size_t(i)] * n, 1e-6);
}

// The exponent is the power of two of a block length: 12 at 44,100 Hz stands for 4,096, the length
// the pitch shifter has at that rate and speed 1. Doubling the rate adds one, while 44,100 and
// 48,000 share a value.
TEST(Fft, BlockExponentTable) {
    const std::pair<int, int> rows[] = {{2000, 7},   {4000, 8},   {8000, 9},   {16000, 10}, {32000, 11},
                                        {44100, 12}, {48000, 12}, {96000, 13}, {192000, 14}};
    for (auto [rate, k] : rows) EXPECT_EQ(CWave::BlockExponent(rate), k) << rate;
}

TEST(Fir, FrequencyResponses) {
    CWave wave;
    const int rate = 8000;
    struct Row {
        const char* name;
        double low, high;
        double passHz, stopHz;
    };
    // An edge of -1 is switched off. low is the edge below which signal passes and high the edge
    // above which it passes, so their order picks the kind of filter: 2500 and 1500 overlap and
    // leave the band between them, 1000 and 3000 leave a gap there.
    const Row rows[] = {{"low-pass", 1000, -1, 200, 3000},
                        {"high-pass", -1, 2000, 3000, 300},
                        {"band-pass", 2500, 1500, 2000, 400},
                        {"band-stop", 1000, 3000, 300, 2000}};
    for (const Row& row : rows) {
        for (double hz : {row.passHz, row.stopHz}) {
            // A new filter for each tone keeps the runs independent: nothing of the passed tone
            // can reach the measurement of the stopped one.
            auto fir = wave.DesignFir(1, rate, 16, row.low, row.high, 100);
            ASSERT_TRUE(fir) << row.name;
            auto data = Pcm16(Sine(4000, rate, hz, 10000));
            // Source and destination are the same buffer, so this also checks that filtering in
            // place does not read samples already overwritten.
            wave.ApplyFir(fir.get(), data.data(), data.data(), int32_t(data.size()));
            // The first 400 samples are skipped because the filter is still filling there. The
            // 3,600 left hold whole periods of the tones used, for example 90 at 200 Hz and 1,350
            // at 3,000 Hz, so the single DFT bin reads the amplitude without leakage.
            const double a = sondratest::ToneAmplitude(sondratest::Channel16(data, 1, 0), rate, hz, 400, 4000);
            // A passed tone may lose or gain 8 %; a stopped one must fall below 3 % of its input,
            // about 30 dB down.
            if (hz == row.passHz)
                EXPECT_NEAR(a, 10000, 800) << row.name << " passes " << hz;
            else
                EXPECT_LT(a, 300) << row.name << " stops " << hz;
        }
    }
    // With both edges off there is nothing to design and the result is empty, so a caller has to
    // test it before using the filter.
    EXPECT_FALSE(wave.DesignFir(1, rate, 16, -1, -1, 100));
}

TEST(Fir, SingleTapDelayAndSaturation) {
    CWave wave;
    // The last argument is the half-length: 0 leaves just the centre tap.
    auto one = wave.DesignFir(1, 8000, 16, 2000, -1, 0);
    ASSERT_EQ(one->taps, 1);
    // The centre tap is twice the edge over the rate, here 2 x 2000 / 8000 = 0.5. Pi cancels out,
    // but it is written with the digits the filter code is expected to use so that the tight
    // tolerance holds.
    EXPECT_NEAR(one->coefficients[0], 2 * 3.141592653 * 2000 / 8000 / 3.141592653, 1e-12);
    // The output lags the input by the half-length.
    auto fir = wave.DesignFir(1, 8000, 16, 3999, -1, 10);
    // The edge at 3,999 Hz is almost half the rate, so nearly everything passes and the impulse
    // stays one sharp peak whose place shows the lag.
    std::vector<double> impulse(40, 0.0);
    impulse[0] = 20000;
    auto data = Pcm16(impulse);
    wave.ApplyFir(fir.get(), data.data(), data.data(), int32_t(data.size()));
    auto out = sondratest::Channel16(data, 1, 0);
    // With a half-length of 10 the impulse from frame 0 has its peak at frame 10.
    EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), 10);
    // 24-bit overshoot saturates at full scale instead of wrapping.
    auto lp = wave.DesignFir(1, 8000, 24, 3900, -1, 20);
    std::vector<uint8_t> square(3 * 200);
    // Runs of 8 samples make a full-scale square wave of 500 Hz. Cutting its upper harmonics makes
    // the filtered wave overshoot next to the steps, which is what drives the sum past 24 bits.
    for (int i = 0; i < 200; ++i) PutSample24(square.data(), i, (i / 8) % 2 ? 8388607 : -8388607);
    wave.ApplyFir(lp.get(), square.data(), square.data(), int32_t(square.size()));
    int32_t top = 0;
    // The magnitude covers both signs, so the lower limit is tested too: a sample at -8388608
    // would raise top to 8388608 and fail the comparison.
    for (int i = 0; i < 200; ++i) top = std::max(top, std::abs(GetSample24(square.data(), i)));
    EXPECT_EQ(top, 8388607);
}

TEST(RateConverter, StepsLayoutsAndSines) {
    // 1,001 frames at step 2 give 501 frames and leave 1.0 for the next block.
    auto half = CWave::CreateRateConverter(1, 44100, 16, 1, 22050, 16);
    std::vector<uint8_t> in(1001 * 2), out(2000);
    EXPECT_EQ(CWave::Resample(half.get(), in.data(), out.data(), int32_t(in.size())), 501 * 2);
    // The last read is at frame 1000 and the next would be at 1002. Counted from the start of the
    // next block, which begins after 1,001 frames, that is 1.0; dropping it would shift the signal
    // at every block border.
    EXPECT_DOUBLE_EQ(half->position, 1.0);
    // 16-bit stereo (1000, 3000) to 8-bit mono: 2000 >> 8 = 7, stored as 135.
    auto down = CWave::CreateRateConverter(2, 8000, 16, 1, 8000, 8);
    auto pair = Pcm16({1000, 3000});
    uint8_t byte = 0;
    // Four input bytes are one stereo frame, and the return value counts bytes written, not
    // frames.
    ASSERT_EQ(CWave::Resample(down.get(), pair.data(), &byte, 4), 1);
    EXPECT_EQ(byte, 135);
    // 32-bit stereo near full scale to 16-bit mono does not overflow.
    auto wide = CWave::CreateRateConverter(2, 8000, 32, 1, 8000, 16);
    std::vector<uint8_t> big(8);
    StoreSampleInt(big.data(), 32, 0, 2000000000);
    StoreSampleInt(big.data(), 32, 1, 2000000000);
    uint8_t two[2];
    ASSERT_EQ(CWave::Resample(wide.get(), big.data(), two, 8), 2);
    // The two samples add up to 4,000,000,000, more than a signed 32-bit integer holds. Their
    // average over 65,536 is 30517.58, which is cut to 30517.
    EXPECT_EQ(int16_t(two[0] | two[1] << 8), 30517);
    // A 1 kHz sine keeps its frequency through 44,100 -> 48,000 Hz, block by block.
    auto up = CWave::CreateRateConverter(1, 44100, 16, 1, 48000, 16);
    auto sine = Pcm16(Sine(44100, 44100, 1000, 12000));
    std::vector<uint8_t> converted;
    // 882 bytes are 441 frames, a hundredth of a second, and become about 480 frames or 960 bytes,
    // well inside the piece. The 88,200 bytes of the sine divide evenly by 882, so the last block
    // does not read past the end.
    for (size_t at = 0; at < sine.size(); at += 882) {
        std::vector<uint8_t> piece(2000);
        // The same converter serves all blocks, because its position carries the fraction of a
        // frame from one block to the next. The returned length can vary, so only that many bytes
        // are appended.
        int32_t n = CWave::Resample(up.get(), sine.data() + at, piece.data(), 882);
        converted.insert(converted.end(), piece.begin(), piece.begin() + n);
    }
    auto x = sondratest::Channel16(converted, 1, 0);
    // One second of input should give about one second of output; frames lost or repeated at the
    // 100 block borders would add up here.
    EXPECT_NEAR(double(x.size()), 48000, 50);
    EXPECT_NEAR(sondratest::ToneAmplitude(x, 48000, 1000), 12000, 300);
}

// From 32-bit stereo to 8-bit mono the average is scaled in floating point and
// truncated: (left + right) x 0.5 x 2^-24 + 128.
TEST(RateConverter, ThirtyTwoBitStereoToEightBitMonoScalesTheAverage) {
    // The rows sit around whole steps, where truncating and rounding part ways. For the left value
    // -2^25 - 1 the sum is slightly below -1 + 128 = 127 and gives 126; for 2147483647 twice it is
    // just under 256 and gives 255 without wrapping to 0.
    const struct {
        int64_t left, right;
        int byte;
    } cases[] = {
        {0, 0, 128},
        {-1, 0, 127}, // -0.5 x 2^-24 + 128 lies just below 128
        {1, 0, 128},
        {-(int64_t(1) << 24), 0, 127},
        {int64_t(1) << 25, 0, 129},
        {-(int64_t(1) << 25) - 1, 0, 126},
        {2147483647, 2147483647, 255},
        {-2147483648LL, -2147483648LL, 0},
        {2147483647, -2147483648LL, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.right);
        auto down = CWave::CreateRateConverter(2, 8000, 32, 1, 8000, 8);
        std::vector<uint8_t> pair(8);
        StoreSampleFullRange(pair.data(), 32, 0, c.left);
        // The lowest value must be stored exactly. 2147483647 with -2147483648 averages -0.5 and
        // gives 127, whereas -2147483647 in its place would average 0 and give 128.
        StoreSampleFullRange(pair.data(), 32, 1, c.right);
        uint8_t byte = 0;
        ASSERT_EQ(CWave::Resample(down.get(), pair.data(), &byte, 8), 1);
        // Converted to int so that a failure prints a number instead of a character.
        EXPECT_EQ(int(byte), c.byte);
    }
}

// With no share of the delayed signal the output is the input at every depth,
// full-scale samples of both signs included: nothing is limited.
TEST(Effector, MixZeroPassesEverySampleUnchanged) {
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const int64_t top = SampleLimit(bits);
        // Nine one-channel frames outlast the delay of two frames, so the delay line has content
        // while the later values pass. The remainder keeps the last value inside the narrowest
        // depth: 12345 % 127 is 26.
        const std::vector<int64_t> values = {-top - 1, -top, -1, 0, 1, top - 1, top, -top - 1, 12345 % top};
        std::vector<uint8_t> data(values.size() * size_t(bits / 8));
        for (size_t i = 0; i < values.size(); ++i) StoreSampleFullRange(data.data(), bits, i, values[i]);
        const std::vector<uint8_t> in = data;
        CWave wave;
        EffectorParams echo;
        echo.baseDelay = 2;
        // Feedback is on although the mix is 0, so that sound circulating in the delay line would
        // show up if it leaked into the output.
        echo.feedback = 50;
        echo.mix = 0;
        auto e = wave.CreateEffector(1, 1000, bits, echo);
        wave.ApplyEffector(e.get(), data.data(), data.data(), int32_t(data.size()));
        EXPECT_EQ(data, in);
    }
}

TEST(Effector, MixFeedbackAndDelays) {
    CWave wave;
    const int rate = 1000; // one frame per millisecond
    std::vector<double> impulse(100, 0.0);
    impulse[0] = 10000;
    // A new effector is built on each call, so echoes of one run cannot appear in the next. The
    // impulse goes into all channels of frame 0.
    auto run = [&](EffectorParams p, int channels) {
        auto e = wave.CreateEffector(channels, rate, 16, p);
        std::vector<double> in;
        for (double v : impulse)
            for (int c = 0; c < channels; ++c) in.push_back(v);
        auto data = Pcm16(in);
        wave.ApplyEffector(e.get(), data.data(), data.data(), int32_t(data.size()));
        return data;
    };
    EffectorParams dryOnly;
    dryOnly.baseDelay = 10;
    // Only the delay is set here, so this also pins the default mix: a delay alone must not change
    // the sound.
    EXPECT_EQ(run(dryOnly, 1), Pcm16(impulse));
    EffectorParams delay;
    delay.baseDelay = 10;
    delay.mix = 100;
    auto d = sondratest::Channel16(run(delay, 1), 1, 0);
    // At a mix of 100 the direct sound is gone: frame 0 is silent and the impulse appears once, 10
    // frames later, at full level since there is no feedback.
    EXPECT_EQ(d[10], 10000);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[20], 0);
    EffectorParams echo = delay;
    echo.feedback = 100;
    auto e = sondratest::Channel16(run(echo, 1), 1, 0);
    // Each pass through the line halves the echo.
    EXPECT_EQ(e[10], 5000);
    EXPECT_EQ(e[20], 2500);
    EffectorParams zero;
    zero.mix = 100;
    auto z = sondratest::Channel16(run(zero, 1), 1, 0);
    EXPECT_EQ(z[1], 10000); // a delay of 0 is raised to one frame
    EffectorParams right = delay;
    right.rightDelay = 20;
    auto s = run(right, 2);
    // The right delay is added to the base delay: left answers at frame 10, right at 10 + 20 = 30.
    EXPECT_EQ(sondratest::Channel16(s, 2, 0)[10], 10000);
    EXPECT_EQ(sondratest::Channel16(s, 2, 1)[30], 10000);
    // A slow modulation still indexes inside its table.
    EffectorParams slow = delay;
    slow.depth[0] = 5;
    slow.frequency[0] = 0.01;
    auto ef = wave.CreateEffector(1, 44100, 16, slow);
    // One modulation cycle at 0.01 Hz lasts 100 seconds, 44100 / 0.01 = 4,410,000 frames.
    EXPECT_EQ(ef->period[0], 4410000);
    auto noise = Pcm16(Sine(5000, 44100, 440, 20000));
    // The output is not compared with anything; the run over 5,000 frames only has to keep its
    // table and delay line indexes in range.
    wave.ApplyEffector(ef.get(), noise.data(), noise.data(), int32_t(noise.size()));
}

TEST(Stereo, PseudoStereoOfAConstantAndWidening) {
    CWave wave;
    auto p = CWave::CreateStereo(1, 1000, 16); // a line of 10 frames
    auto mono = Pcm16(std::vector<double>(30, 1000));
    std::vector<uint8_t> stereo(mono.size() * 2);
    // One channel in, two out: the output needs twice the input's bytes, and the return value is
    // that output length.
    EXPECT_EQ(wave.ApplyStereo(p.get(), mono.data(), stereo.data(), int32_t(mono.size())), int32_t(stereo.size()));
    // The delay line is still empty at frame 0, so both sides get half the input: (1000 + 0) / 2
    // and (1000 - 0) / 2.
    EXPECT_EQ(sondratest::At16(stereo, 0), 500);
    EXPECT_EQ(sondratest::At16(stereo, 1), 500);
    // By frame 15 the 10-frame line holds the constant as well: left is (1000 + 1000) / 2 = 1000
    // and right is (1000 - 1000) / 2 = 0.
    EXPECT_EQ(sondratest::At16(stereo, 2 * 15), 1000);
    EXPECT_EQ(sondratest::At16(stereo, 2 * 15 + 1), 0);
    auto w = CWave::CreateStereo(2, 1000, 16);
    auto lr = Pcm16({4000, 1000});
    wave.ApplyStereo(w.get(), lr.data(), lr.data(), 4);
    EXPECT_EQ(sondratest::At16(lr, 0), -2000); // (0 - 4000) / 2
    EXPECT_EQ(sondratest::At16(lr, 1), -500);  // -(1000 + 0) / 2
}

TEST(Gain, SaturationAndChannels) {
    CWave wave;
    struct Row {
        int bits;
        int64_t in;
        double percent;
        int64_t out;
    };
    // The limits are symmetric: -20000 at 200 % is -40000 and stops at -32767, not at -32768. The
    // 8-bit rows are signed values around the midpoint, so -100 doubled stops at -127.
    const Row rows[] = {
        {16, 20000, 200, 32767}, {16, -20000, 200, -32767}, {24, 6000000, 200, 8388607},      {8, 100, 200, 127},
        {8, -100, 200, -127},    {16, 1000, 50, 500},       {32, 2000000000, 150, 2147483647}};
    for (const Row& r : rows) {
        std::vector<uint8_t> data(size_t(r.bits / 8));
        StoreSampleInt(data.data(), r.bits, 0, r.in);
        // A right percentage of -1 means no separate value: the left gain is used for both sides.
        wave.ApplyGain(CWave::CreateGain(1, 8000, r.bits, r.percent, -1), data.data(), data.data(),
                       int32_t(data.size()));
        EXPECT_EQ(LoadSample(data.data(), r.bits, 0), r.out) << r.bits << " " << r.in;
    }
    std::vector<uint8_t> pair(6);
    PutSample24(pair.data(), 0, 4000000);
    PutSample24(pair.data(), 1, 4000000);
    // Each side takes its own gain, left 100 % and right 50 %, in interleaved 24-bit data of three
    // bytes per sample.
    wave.ApplyGain(CWave::CreateGain(2, 8000, 24, 100, 50), pair.data(), pair.data(), 6);
    EXPECT_EQ(GetSample24(pair.data(), 0), 4000000);
    EXPECT_EQ(GetSample24(pair.data(), 1), 2000000);
}

TEST(Peaks, PercentOfFullScale) {
    // 8-bit samples are unsigned with 128 as zero, so this is silence; bytes of 0 would be the
    // negative extreme.
    const uint8_t silence[4] = {128, 128, 128, 128};
    EXPECT_EQ(CWave::PeakLevel(8, silence, 4), 0);
    const uint8_t low[2] = {128, 0};
    // A byte of 0 is -128, one step beyond the limit of 127, and must still read as 100 and no
    // more.
    EXPECT_EQ(CWave::PeakLevel(8, low, 2), 100);
    auto lr = Pcm16({16383.5, -32767, 0, 100});
    // The left peak looks at 16383.5 and 0 alone. 16 bits cannot hold the half, so the level is
    // only close to 50, hence the tolerance.
    EXPECT_NEAR(CWave::PeakLevelLeft(16, lr.data(), 8), 50, 0.01);
    EXPECT_EQ(CWave::PeakLevelRight(16, lr.data(), 8), 100);
    // A depth that is not supported gives 0 instead of a level read from misaligned samples.
    EXPECT_EQ(CWave::PeakLevel(12, lr.data(), 8), 0);
}

TEST(PitchShift, MovesASineByTheRatio) {
    CWave wave;
    const int rate = 44100;
    for (double ratio : {1.5, 0.5}) {
        auto p = wave.CreatePitchShifter(1, rate, 16, ratio, 1.0, 12345);
        ASSERT_EQ(p->n, 4096);
        // A sine on a bin centre, so the block holds whole periods.
        const double hz = 100 * double(rate) / 4096;
        auto data = Pcm16(Sine(4096 * 4, rate, hz, 10000));
        wave.ShiftPitch(p.get(), data.data(), data.data(), int32_t(data.size()));
        auto x = sondratest::Channel16(data, 1, 0);
        // The new tone needs at least half the input amplitude, and the old one must drop below 5
        // % of it; a mere mixture of both would fail.
        EXPECT_GT(sondratest::ToneAmplitude(x, rate, hz * ratio, 0, 4096), 5000) << ratio;
        EXPECT_LT(sondratest::ToneAmplitude(x, rate, hz, 0, 4096), 500) << ratio;
    }
    // Speed 2 or more halves the block.
    EXPECT_EQ(wave.CreatePitchShifter(1, rate, 16, 1.5, 2.0, 1)->n, 2048);
    // The same seed gives the same result.
    auto a = Pcm16(Sine(8192, rate, 777, 9000)), b = a;
    // Two separate shifters with equal seeds, so that neither starts from what the other's run
    // left behind. The output then depends on the settings, seed and input alone.
    auto pa = wave.CreatePitchShifter(1, rate, 16, 1.37, 1.0, 99),
         pb = wave.CreatePitchShifter(1, rate, 16, 1.37, 1.0, 99);
    wave.ShiftPitch(pa.get(), a.data(), a.data(), int32_t(a.size()));
    wave.ShiftPitch(pb.get(), b.data(), b.data(), int32_t(b.size()));
    EXPECT_EQ(a, b);
}

TEST(Equalizer, BandCurveSizesAndFlatDelay) {
    CWave wave;
    auto e = wave.DesignEqualizer(1, 44100, 16);
    ASSERT_EQ(e->n, 1024);
    const double delta = 44100.0 / 1024;
    wave.AddEqualizerBand(e.get(), 1000, 1, 6);
    // The curve is held per bin, so a frequency is read at its nearest one: 1,000 Hz is bin 23, in
    // fact 990.5 Hz.
    auto dbAt = [&](double hz) { return e->db[size_t(std::lround(hz / delta))]; };
    auto expected = [&](double hz) {
        const int k = int(std::lround(hz / delta));
        // The distance from 1,000 Hz is taken in decades, 3 being log10(1000), and one decade
        // reaches pi / 2, where the cosine is 0. The band thus spans 100 Hz to 10 kHz; 316 Hz is
        // read at bin 7, 301.5 Hz, and gets about 4.1 dB.
        const double x = std::fabs(std::log10(k * delta) - 3) * 3.141592653 / 2;
        return x < 3.141592653 / 2 ? 6 * std::cos(x) : 0.0;
    };
    for (double hz : {316.0, 1000.0, 3000.0, 10000.0}) EXPECT_NEAR(dbAt(hz), expected(hz), 1e-9) << hz;
    EXPECT_NEAR(dbAt(1000), 6, 0.1);
    // Bin 232 lies at 9,991 Hz, just inside the band, so the gain is about 0.004 dB and not
    // exactly 0.
    EXPECT_NEAR(dbAt(10000), 0, 0.01);
    // 2,000 Hz gets the same length as 8,000 Hz: the size does not keep shrinking with the rate.
    EXPECT_EQ(wave.DesignEqualizer(1, 2000, 16)->n, 128);
    EXPECT_EQ(wave.DesignEqualizer(1, 8000, 16)->n, 128);
    EXPECT_EQ(wave.DesignEqualizer(1, 16000, 16)->n, 256);
    // Flat bands: the input delayed by N / 2 (no DC in this signal).
    auto flat = wave.DesignEqualizer(1, 44100, 16);
    // A width of 0 leaves the curve flat although the gain is 6 dB.
    wave.AddEqualizerBand(flat.get(), 1000, 0, 6);
    // Comes after the last band and before Equalize, in the order the other runs here follow too.
    CWave::FinishEqualizer(flat.get());
    auto in = Sine(4096, 44100, 43 * delta, 10000);
    auto data = Pcm16(in);
    wave.Equalize(flat.get(), data.data(), data.data(), int32_t(data.size()));
    auto out = sondratest::Channel16(data, 1, 0);
    // Starting at 1,024 skips the run-in and keeps i - 512 from going below zero, which would wrap
    // in an unsigned index. The input is truncated as it was when stored in 16 bits.
    for (size_t i = 1024; i < 4096; ++i) EXPECT_NEAR(out[i], std::trunc(in[i - 512]), 2) << i;
    // +6 dB at 1 kHz on a 1 kHz tone.
    auto boost = wave.DesignEqualizer(1, 44100, 16);
    wave.AddEqualizerBand(boost.get(), 1000, 1, 6);
    CWave::FinishEqualizer(boost.get());
    auto tone = Pcm16(Sine(8192, 44100, 1000, 5000));
    wave.Equalize(boost.get(), tone.data(), tone.data(), int32_t(tone.size()));
    // 6 dB is a factor of 10^(6/20) = 1.995, so the 5000 tone should measure about 9975 once the
    // first 2,048 samples are left out.
    EXPECT_NEAR(sondratest::ToneAmplitude(sondratest::Channel16(tone, 1, 0), 44100, 1000, 2048, 8192), 5000 * 1.995,
                300);
}

// The pitch shifter and the equaliser truncate what they store: an 8-bit clip
// comes out as the same samples held in 16 bits do (a negative fraction goes up
// to the next whole value, not down a step).
TEST(Spectral, EightBitOutputIsTruncatedAsTheWiderFormats) {
    struct Row {
        const char* name;
        std::function<void(CWave&, int bits, std::vector<uint8_t>& data)> run;
    };
    const int rate = 8000;
    const Row rows[] = {
        {"pitch shift 1.37",
         [](CWave& w, int bits, std::vector<uint8_t>& data) {
             // The seed is fixed at 7 for both depths; with different seeds the two outputs could
             // not be compared sample by sample.
             auto p = w.CreatePitchShifter(1, rate, bits, 1.37, 1.0, 7);
             w.ShiftPitch(p.get(), data.data(), data.data(), int32_t(data.size()));
         }},
        {"pitch shift 0.6",
         [](CWave& w, int bits, std::vector<uint8_t>& data) {
             auto p = w.CreatePitchShifter(1, rate, bits, 0.6, 1.0, 7);
             w.ShiftPitch(p.get(), data.data(), data.data(), int32_t(data.size()));
         }},
        {"equaliser, -6 dB at 1 kHz",
         [](CWave& w, int bits, std::vector<uint8_t>& data) {
             auto e = w.DesignEqualizer(1, rate, bits);
             w.AddEqualizerBand(e.get(), 1000, 1, -6);
             CWave::FinishEqualizer(e.get());
             w.Equalize(e.get(), data.data(), data.data(), int32_t(data.size()));
         }},
    };
    // Two tones well inside 8 bits, so that nothing is limited.
    std::vector<double> in = Sine(4096, rate, 700, 40);
    const std::vector<double> second = Sine(4096, rate, 1900, 30);
    // The sum stays within 70 and is cut to whole numbers, so the 8-bit and 16-bit clips start
    // from identical values and differences can only arise on output.
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::trunc(in[i] + second[i]);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CWave wave;
        std::vector<uint8_t> wide = Pcm16(in), narrow(in.size());
        for (size_t i = 0; i < in.size(); ++i) StoreSample(narrow.data(), 8, i, in[i]);
        r.run(wave, 16, wide);
        r.run(wave, 8, narrow);
        const std::vector<double> expected = sondratest::Channel16(wide, 1, 0);
        int negative = 0, differing = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            // Past 127 the 8-bit result would be limited where the 16-bit one is not, and the
            // comparison would no longer be about truncation.
            ASSERT_LT(std::fabs(expected[i]), 127) << i;
            // The 8-bit byte is taken back to a signed value before comparing. A result of -3.6
            // has to be stored as -3, byte 125; rounding down would give -4, byte 124, and count
            // as differing.
            differing += int(narrow[i]) - 128 != int(expected[i]);
            negative += expected[i] < 0;
        }
        EXPECT_EQ(differing, 0);
        // For positive values truncating and rounding down agree, so without many negative samples
        // the check above would prove nothing.
        EXPECT_GT(negative, 1000); // the output is often below 0
    }
}

TEST(Vocal, CentreAndSideSignals) {
    CWave wave;
    const int rate = 44100, frames = 40000;
    // The last two arguments trade places between the modes: 0, 100 drops what both channels share
    // and keeps the rest, 100, 0 does the reverse. The four checks below cover both signals in
    // both modes.
    auto run = [&](const std::function<double(int, int)>& f, bool extract) {
        sondra::Clip clip = sondratest::MakeClip16(2, rate, frames, f);
        auto v = extract ? wave.CreateVocalProcessor(2, rate, 16, 30, wave.pi * 0.25, 100, 0)
                         : wave.CreateVocalProcessor(2, rate, 16, 50, wave.pi / 3, 0, 100);
        wave.RemoveVocal(v.get(), clip.samples.data(), clip.samples.data(), clip.Length());
        return clip.samples;
    };
    auto centre = [](int i, int) { return 8000 * std::sin(kTwoPi * 440 * i / 44100); };
    auto left = [](int i, int c) { return c == 0 ? 8000 * std::sin(kTwoPi * 440 * i / 44100) : 0.0; };
    // The level is taken from the middle 20,000 frames, away from both ends of the clip. It serves
    // for the one-sided signal too, whose left channel is the same sine.
    const double in = sondratest::Rms(
        sondratest::Channel16(sondratest::MakeClip16(2, rate, frames, centre).samples, 2, 0), 10000, 30000);
    auto removed = run(centre, false);
    EXPECT_LT(sondratest::Rms(sondratest::Channel16(removed, 2, 0), 10000, 30000), in * 0.1);
    auto kept = run(centre, true);
    EXPECT_NEAR(sondratest::Rms(sondratest::Channel16(kept, 2, 0), 10000, 30000), in, in * 0.1);
    auto sidePassed = run(left, false);
    EXPECT_NEAR(sondratest::Rms(sondratest::Channel16(sidePassed, 2, 0), 10000, 30000), in, in * 0.1);
    auto sideDropped = run(left, true);
    EXPECT_LT(sondratest::Rms(sondratest::Channel16(sideDropped, 2, 0), 10000, 30000), in * 0.1);
    // Silence stays silence; a selection shorter than a hop is still processed.
    auto silent = run([](int, int) { return 0.0; }, false);
    EXPECT_EQ(silent, std::vector<uint8_t>(silent.size(), 0));
    sondra::Clip shortClip = sondratest::MakeClip16(2, rate, 300, centre);
    auto v = wave.CreateVocalProcessor(2, rate, 16, 50, wave.pi / 3, 0, 100);
    auto before = shortClip.samples;
    wave.RemoveVocal(v.get(), shortClip.samples.data(), shortClip.samples.data(), shortClip.Length());
    // Only a change is required: 300 frames are too few to measure how much of the tone is
    // removed.
    EXPECT_NE(shortClip.samples, before);
}

TEST(Vocal, PhasesEitherSideOfTheHalfTurnCountAsEqual) {
    // A centred tone whose left and right phases lie just either side of the
    // point where the angle turns from +pi to -pi: nearly equal, so it is voice.
    CWave wave;
    const int rate = 44100, n = 16384, frames = 60000;
    // Bin 500 makes 250 whole turns in half of n and 125 in a quarter, so block starts spaced that
    // way meet the tone at the same phase.
    const double hz = 500.0 * rate / n; // an even bin: every hop sees the same phase
    auto tone = [&](double phase) {
        // Captured by value because phase is a parameter and is gone once the outer lambda has
        // returned.
        return [=](int i, int) { return 8000 * std::cos(kTwoPi * hz * i / rate + phase); };
    };
    // The channels are 0.1 radian apart. If one angle reads just below +pi and the other just
    // above -pi, plain subtraction gives about 6.18 instead of 0.1, and the tone would be taken
    // for a side signal and kept.
    sondra::Clip clip = sondratest::MakeClip16(2, rate, frames, [&](int i, int c) {
        return tone(c == 0 ? 3.141592653 / 2 - 0.05 : 3.141592653 / 2 + 0.05)(i, c);
    });
    const double in = sondratest::Rms(sondratest::Channel16(clip.samples, 2, 0), 20000, 40000);
    auto v = wave.CreateVocalProcessor(2, rate, 16, 50, wave.pi / 3, 0, 100);
    wave.RemoveVocal(v.get(), clip.samples.data(), clip.samples.data(), clip.Length());
    EXPECT_LT(sondratest::Rms(sondratest::Channel16(clip.samples, 2, 0), 20000, 40000), in * 0.1);
}
