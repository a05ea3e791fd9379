// WAV reading and writing, and the damaged files the reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "game/sound/Wave.h"
#include "shared/datafile/DataFile.h"
#include "tests/sound/WavBytes.h"
#include "tests/support/TempFolder.h"

using namespace wavtest;

namespace {

// Joins four bytes with the lowest first, as RIFF stores its numbers, so the result does not
// depend on the byte order of the machine.
uint32_t FieldAt(const std::vector<uint8_t>& b, size_t offset) {
    return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
           uint32_t(b[offset + 3]) << 24;
}

// The expected sizes follow from 4 bytes per frame: 44100 frames make 176400 sample bytes, the
// 44-byte header brings the file to 176444, and the RIFF size leaves out the first 8 bytes, giving
// 176436. Offset 4 holds the RIFF size and offset 40 the size of the data chunk. The file is read
// back only after Close, when the writer has finished with it.
TEST(WaveFile, OneSecondOfCdAudioHasTheKnownSizes) {
    testsupport::TempFolder dir("ks_wave_");
    CWave wave;
    wave.SetFormat(2, 44100, 16);
    ASSERT_EQ(wave.Open(dir.Wide("one.wav").c_str(), WAVEOPEN_WRITE_FILE), 0);
    std::vector<uint8_t> second(176400, 0x11);
    ASSERT_EQ(wave.Write(second.data(), int32_t(second.size())), 176400);
    EXPECT_EQ(wave.FrameCount(), 44100);
    wave.Close();
    auto bytes = testsupport::ReadBytes(dir.File("one.wav"));
    ASSERT_EQ(bytes.size(), 176444u);
    EXPECT_EQ(FieldAt(bytes, 4), 176436u);
    EXPECT_EQ(FieldAt(bytes, 40), 176400u);
    EXPECT_EQ(FieldAt(bytes, 28), 176400u); // bytes per second
    EXPECT_EQ(bytes[32], 4);                // block align
}

// Opening and closing with no Write between them must still leave a complete 44-byte header: RIFF
// size 36, which is 44 less 8, and data size 0. The reader then accepts the file and reports no
// frames instead of refusing it.
TEST(WaveFile, AnEmptyRecordingStillHasAValidHeader) {
    testsupport::TempFolder dir("ks_wave_");
    CWave wave;
    wave.SetFormat(1, 22050, 8);
    ASSERT_EQ(wave.Open(dir.Wide("empty.wav").c_str(), WAVEOPEN_WRITE_FILE), 0);
    wave.Close();
    auto bytes = testsupport::ReadBytes(dir.File("empty.wav"));
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(FieldAt(bytes, 4), 36u);
    EXPECT_EQ(FieldAt(bytes, 40), 0u);
    CWave back;
    ASSERT_EQ(back.Open(dir.Wide("empty.wav").c_str(), WAVEOPEN_READ_FILE), 0);
    EXPECT_EQ(back.FrameCount(), 0);
}

// Written through each path and read back through each: the samples and the
// format survive.
TEST(WaveFile, RoundTripsThroughPlainAndDataFiles) {
    struct Row {
        const char* name;
        int channels, rate, bits;
    };
    const Row rows[] = {{"8-bit mono", 1, 11025, 8},
                        {"16-bit stereo", 2, 44100, 16},
                        {"24-bit stereo", 2, 48000, 24},
                        {"32-bit mono", 1, 22050, 32}};
    testsupport::TempFolder dir("ks_wave_");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Room for 1000 frames in the row's format: 1000 bytes for 8-bit mono, 6000 for 24-bit
        // stereo.
        std::vector<uint8_t> samples(size_t(row.channels * row.bits / 8 * 1000));
        // The pattern takes 256 steps to repeat, so a lost, swapped or shifted byte shows up in
        // the final comparison.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7 + 3);
        // Plain file.
        CWave out;
        out.SetFormat(row.channels, row.rate, row.bits);
        ASSERT_EQ(out.Open(dir.Wide("plain.wav").c_str(), WAVEOPEN_WRITE_FILE), 0);
        ASSERT_EQ(out.Write(samples.data(), int32_t(samples.size())), int32_t(samples.size()));
        out.Close();
        // Data file, header written once with the frame count known beforehand.
        CWave packed;
        packed.SetFormat(row.channels, row.rate, row.bits);
        // FrameCount() hands out a reference, and the count is set before Open so that the header
        // can carry it. It has to agree with the samples written below, 1000 frames in each row.
        packed.FrameCount() = 1000;
        ASSERT_EQ(packed.Open(dir.Wide("packed.dat").c_str(), WAVEOPEN_WRITE_DATAFILE), 0);
        ASSERT_EQ(packed.Write(samples.data(), int32_t(samples.size())), int32_t(samples.size()));
        packed.Close();
        for (auto [file, mode] : {std::pair{"plain.wav", WAVEOPEN_READ_FILE}, {"packed.dat", WAVEOPEN_READ_DATAFILE}}) {
            SCOPED_TRACE(file);
            CWave in;
            ASSERT_EQ(in.Open(dir.Wide(file).c_str(), mode), 0);
            int channels, rate, bits;
            int32_t size;
            in.GetFormat(channels, rate, bits, size);
            EXPECT_EQ(channels, row.channels);
            EXPECT_EQ(rate, row.rate);
            EXPECT_EQ(bits, row.bits);
            // The size reported here covers the sample bytes alone, without the header.
            EXPECT_EQ(size, int32_t(samples.size()));
            EXPECT_EQ(in.FrameCount(), 1000);
            EXPECT_DOUBLE_EQ(in.GetDuration(), 1000.0 / row.rate);
            // The buffer is 100 bytes larger than the samples, so Read is asked for more than
            // there is and must return just the sample bytes. The spare tail is cut off before the
            // comparison.
            std::vector<uint8_t> back(samples.size() + 100);
            EXPECT_EQ(in.Read(back.data(), int32_t(back.size())), int32_t(samples.size()));
            back.resize(samples.size());
            EXPECT_EQ(back, samples);
        }
    }
}

// Open answers -1 when the file cannot be opened, the mode is unknown (7 here) or the path is too
// long (300 characters), and 1 when the file opens but is not a WAV it can read. Success is 0,
// which the other tests check. After a refusal the object must not count as open, and the same
// object can be used for the next attempt.
TEST(WaveFile, OpenReportsItsThreeOutcomes) {
    testsupport::TempFolder dir("ks_wave_");
    testsupport::WriteBytes(dir.File("text.wav"), {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0, 0});
    CWave wave;
    EXPECT_EQ(wave.Open(dir.Wide("missing.wav").c_str(), WAVEOPEN_READ_FILE), -1);
    EXPECT_EQ(wave.Open(dir.Wide("text.wav").c_str(), WAVEOPEN_READ_FILE), 1);
    EXPECT_FALSE(wave.IsOpen());
    EXPECT_EQ(wave.Open(dir.Wide("text.wav").c_str(), 7), -1);
    EXPECT_EQ(wave.Open(dir.Wide("missing.dat").c_str(), WAVEOPEN_READ_DATAFILE), -1);
    std::u16string tooLong(300, u'a');
    EXPECT_EQ(wave.Open(tooLong.c_str(), WAVEOPEN_READ_FILE), -1);
}

// Each file is read as a plain file; "accepted" rows must read, every other row
// must be refused (Open answers 1) without reading past what the file holds.
TEST(WaveFile, AcceptsGoodLayoutsAndRefusesDamagedOnes) {
    // Ten stereo 16-bit frames, 40 bytes, shared by the rows below; the loop compares what it
    // reads with this body.
    auto data = Chunk{"data", Pcm16Samples(10, 2)};
    auto fmt = Chunk{"fmt ", FmtBody(1, 2, 44100, 16)};
    auto shortFmt = fmt;
    // Two bytes short of the 16 that a PCM format needs, so the sample width is missing.
    shortFmt.body.resize(14);
    auto extShort = Chunk{"fmt ", ExtensibleBody(2, 16, 16, 3)};
    // Keeps the 16 common bytes, the extension size, the valid bits and the speaker mask, but
    // drops the whole 16-byte GUID. The extension size still says 22, so the reader has to notice
    // from the chunk length that the rest is absent.
    extShort.body.resize(24);
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        bool accepted;
        // Compared only for accepted rows; refused rows carry 0 as a filler.
        uint16_t tag;
    };
    const Row rows[] = {
        {"plain PCM", Riff({fmt, data}), true, 1},
        {"wrong RIFF size is ignored", Riff({fmt, data}, 12345), true, 1},
        {"extensible stereo PCM", Riff({{"fmt ", ExtensibleBody(2, 16, 16, 3)}, data}), true, 0xFFFE},
        {"extensible with six speakers", Riff({{"fmt ", ExtensibleBody(2, 16, 16, 0x3F)}, data}), false, 0},
        {"extensible 20 valid bits in 24", Riff({{"fmt ", ExtensibleBody(2, 24, 20, 3)}, data}), false, 0},
        {"extensible float", Riff({{"fmt ", ExtensibleBody(2, 32, 32, 3, 22, false)}, data}), false, 0},
        {"extensible wrong extension size", Riff({{"fmt ", ExtensibleBody(2, 16, 16, 3, 20)}, data}), false, 0},
        {"extensible fmt cut short", Riff({extShort, data}), false, 0},
        {"float tag", Riff({{"fmt ", FmtBody(3, 2, 44100, 32)}, data}), false, 0},
        {"fmt shorter than 16 bytes", Riff({shortFmt, data}), false, 0},
        {"zero channels", Riff({{"fmt ", FmtBody(1, 0, 44100, 16)}, data}), false, 0},
        {"12-bit samples", Riff({{"fmt ", FmtBody(1, 1, 44100, 12)}, data}), false, 0},
        {"4-bit samples", Riff({{"fmt ", FmtBody(1, 1, 44100, 4)}, data}), false, 0},
        {"LIST of 65,536 bytes", Riff({fmt, {"LIST", std::vector<uint8_t>(65536, 'x')}, data}), true, 1},
        {"LIST of 65,537 bytes", Riff({fmt, {"LIST", std::vector<uint8_t>(65537, 'x')}, data}), false, 0},
        {"odd chunk with its pad byte", Riff({fmt, {"INFO", std::vector<uint8_t>(7, 'x')}, data}), true, 1},
        {"data before fmt", Riff({data, fmt}), true, 1},
        {"no data chunk", Riff({fmt}), false, 0},
        {"not WAVE",
         [&] {
             auto b = Riff({fmt, data});
             // Offset 8 is the first letter of the form type after "RIFF" and the size, so the
             // file now says "AAVE".
             b[8] = 'A';
             return b;
         }(),
         false, 0},
        {"cut inside the fmt chunk",
         [] {
             auto b = Riff({{"fmt ", FmtBody(1, 2, 44100, 16)}});
             // The RIFF header takes 12 bytes and the chunk header 8, so a cut at 30 leaves 10 of
             // the 16 format bytes that the chunk header promises.
             b.resize(30);
             return b;
         }(),
         false, 0},
    };
    testsupport::TempFolder dir("ks_wave_");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::WriteBytes(dir.File("t.wav"), row.file);
        CWave wave;
        int result = wave.Open(dir.Wide("t.wav").c_str(), WAVEOPEN_READ_FILE);
        EXPECT_EQ(result, row.accepted ? 0 : 1);
        // A row that should have been accepted but was refused has already failed above; testing
        // the result as well keeps the code from reading through a wave that did not open.
        if (row.accepted && result == 0) {
            EXPECT_EQ(wave.GetFormatTag(), row.tag);
            EXPECT_EQ(wave.FrameCount(), 10);
            std::vector<uint8_t> back(64);
            ASSERT_EQ(wave.Read(back.data(), 40), 40);
            back.resize(40);
            EXPECT_EQ(back, data.body);
        }
    }
}

// A data file cannot seek back, so samples before the format are refused there.
TEST(WaveFile, DataFileWithSamplesBeforeTheFormatIsRefused) {
    // The same order of chunks passes as a plain file in the table above. Here the file is first
    // packed with PackFile, and the answer must be 1, a refused format, and not -1, which would
    // mean the file could not be opened.
    testsupport::TempFolder dir("ks_wave_");
    testsupport::WriteBytes(dir.File("t.wav"),
                            Riff({{"data", Pcm16Samples(10, 2)}, {"fmt ", FmtBody(1, 2, 44100, 16)}}));
    CDataFile packer;
    ASSERT_TRUE(packer.PackFile(dir.Wide("t.wav").c_str(), dir.Wide("t.dat").c_str()));
    CWave wave;
    EXPECT_EQ(wave.Open(dir.Wide("t.dat").c_str(), WAVEOPEN_READ_DATAFILE), 1);
}

// Put returns the byte offset it wrote to, three times the index, and Get takes an index too.
// Storing 0x12345678 drops the top byte and leaves 78 56 34 in memory, so it reads back as
// 0x345678. Three FF bytes must come back as -1, not as 0xFFFFFF.
TEST(WaveSamples, TwentyFourBitAccessorsSignExtendAndStoreTheLowBits) {
    uint8_t b[9] = {};
    EXPECT_EQ(PutSample24(b, 0, -1), 0);
    EXPECT_EQ(PutSample24(b, 1, 0x7FFFFF), 3);
    EXPECT_EQ(PutSample24(b, 2, 0x12345678), 6);
    EXPECT_EQ(GetSample24(b, 0), -1);
    EXPECT_EQ(GetSample24(b, 1), 0x7FFFFF);
    EXPECT_EQ(GetSample24(b, 2), 0x345678);
    EXPECT_EQ(b[6], 0x78);
    EXPECT_EQ(b[8], 0x34);
}

// The index counts samples, not bytes or frames: in stereo data, frame 1 starts at index 2.
int16_t S16(const std::vector<uint8_t>& b, size_t index) {
    return int16_t(uint16_t(b[2 * index] | b[2 * index + 1] << 8));
}

// Eight-bit samples are unsigned with silence at 0x80, so 0x80 is taken off before scaling by 256:
// 0xFF becomes 127 * 256 = 0x7F00 and 0x00 becomes -0x8000. ConvertWave takes the input length in
// bytes and returns the output length in bytes, here 3 frames * 2 channels * 2 bytes = 12.
TEST(WaveConvert, EightBitMonoBecomesSixteenBitStereo) {
    WaveConverter* c = CreateWaveConverter(1, 11025, 8, 2, 11025, 16);
    const uint8_t in[] = {0x80, 0xFF, 0x00};
    std::vector<uint8_t> out(64);
    ASSERT_EQ(ConvertWave(c, in, out.data(), 3), 12);
    EXPECT_EQ(S16(out, 0), 0);
    EXPECT_EQ(S16(out, 1), 0);
    EXPECT_EQ(S16(out, 2), 0x7F00);
    EXPECT_EQ(S16(out, 3), 0x7F00);
    EXPECT_EQ(S16(out, 4), -0x8000);
    FreeWaveConverter(c);
}

TEST(WaveConvert, WidthsAndChannelsTable) {
    struct Row {
        const char* name;
        int inCh, inBits, outCh, outBits;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    // Narrowing keeps the high bytes and widening puts zeros below them. To 8 bits, 0x4000 becomes
    // 0x40 + 0x80 = 0xC0, while 0xC000 is negative and becomes -0x40 + 0x80 = 0x40. The last row
    // adds two samples of 0x7FFFFFFF, whose sum does not fit in 32 bits, so the average needs a
    // wider intermediate value.
    const Row rows[] = {
        {"16 to 8 shifts and adds the bias", 1, 16, 1, 8, {0x00, 0x40, 0x00, 0xC0}, {0xC0, 0x40}},
        {"16 to 24", 1, 16, 1, 24, {0x34, 0x12}, {0x00, 0x34, 0x12}},
        {"24 to 16", 1, 24, 1, 16, {0x56, 0x34, 0x12}, {0x34, 0x12}},
        {"16 to 32", 1, 16, 1, 32, {0xFF, 0xFF}, {0x00, 0x00, 0xFF, 0xFF}},
        {"stereo 16 averaged to mono", 2, 16, 1, 16, {0x10, 0x00, 0x20, 0x00}, {0x18, 0x00}},
        {"stereo 32 averaged without overflow",
         2,
         32,
         1,
         32,
         {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F},
         {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WaveConverter* c = CreateWaveConverter(row.inCh, 8000, row.inBits, row.outCh, 8000, row.outBits);
        ASSERT_NE(c, nullptr);
        std::vector<uint8_t> out(64);
        int32_t n = ConvertWave(c, row.in.data(), out.data(), int32_t(row.in.size()));
        // Cutting the buffer to the returned length makes the comparison check the byte count
        // along with the contents.
        out.resize(size_t(n));
        EXPECT_EQ(out, row.out);
        FreeWaveConverter(c);
    }
    // No converter is made for zero channels or for a width of 12 bits; the caller gets null.
    EXPECT_EQ(CreateWaveConverter(0, 8000, 16, 2, 8000, 16), nullptr);
    EXPECT_EQ(CreateWaveConverter(1, 8000, 12, 2, 8000, 16), nullptr);
}

// At half the rate one output frame stands for two input frames, so 44100 frames become 22050, or
// 88200 bytes. The second converter gets the same input in blocks with an odd number of frames and
// has to carry its place from call to call; restarting at each block would change the byte total.
TEST(WaveConvert, HalvingTheRateInOddBlocksMatchesOneBlock) {
    const int frames = 44100;
    std::vector<uint8_t> in(size_t(frames) * 4);
    for (int i = 0; i < frames * 2; ++i) {
        int16_t v = int16_t(10000 * std::sin(i * 0.01));
        in[2 * size_t(i)] = uint8_t(v);
        in[2 * size_t(i) + 1] = uint8_t(uint16_t(v) >> 8);
    }
    WaveConverter* whole = CreateWaveConverter(2, 44100, 16, 2, 22050, 16);
    std::vector<uint8_t> one(in.size());
    int32_t oneBytes = ConvertWave(whole, in.data(), one.data(), int32_t(in.size()));
    EXPECT_EQ(oneBytes, frames / 2 * 4);
    WaveConverter* parts = CreateWaveConverter(2, 44100, 16, 2, 22050, 16);
    std::vector<uint8_t> pieces;
    const int blockFrames[] = {1, 3, 7, 101, 999, 3333};
    size_t at = 0;
    for (int i = 0; at < in.size(); ++i) {
        // Blocks are cut in whole frames of 4 bytes. The last one is shortened to what is left:
        // nine rounds of 4444 frames and five more blocks leave 2993 for the sixth.
        size_t n = std::min(in.size() - at, size_t(blockFrames[i % 6]) * 4);
        std::vector<uint8_t> out(n + 8);
        int32_t got = ConvertWave(parts, in.data() + at, out.data(), int32_t(n));
        pieces.insert(pieces.end(), out.begin(), out.begin() + got);
        // With a step of two frames, a block can end either level with the next output frame or
        // one frame short of it, so the carried position is exactly 0 or 1.
        EXPECT_TRUE(parts->position == 0.0 || parts->position == 1.0) << parts->position;
        at += n;
    }
    EXPECT_EQ(pieces.size(), size_t(oneBytes));
    FreeWaveConverter(whole);
    FreeWaveConverter(parts);
}

// The coefficients add up to slightly less than one, so a constant input of 1000 settles at about
// 999.75 and is cut to 999. The last of the 400 samples is the one checked, because the first
// outputs are still affected by the filter's start. The cutoff of 11025 is a quarter of 44100.
TEST(WaveFilter, QuarterRateCutoffSettlesAndNeverReachesTheExtremes) {
    CWave wave;
    LowPassFilter* f = CreateLowPassFilter(wave, 1, 44100, 16, 11025);
    ASSERT_NE(f, nullptr);
    double sum = std::accumulate(f->coefficients.begin(), f->coefficients.end(), 0.0);
    EXPECT_NEAR(sum, 0.99975, 0.00001);
    std::vector<uint8_t> in(400 * 2);
    for (size_t i = 0; i < 400; ++i) {
        in[2 * i] = uint8_t(1000 & 0xFF);
        in[2 * i + 1] = uint8_t(1000 >> 8);
    }
    std::vector<uint8_t> out(in.size());
    ApplyLowPassFilter(f, in.data(), out.data(), int32_t(in.size()));
    EXPECT_EQ(S16(out, 399), 999);
    FreeLowPassFilter(f);

    // A full-scale square wave: 16-bit output never -32768, 8-bit never byte 0.
    LowPassFilter* f16 = CreateLowPassFilter(wave, 2, 44100, 16, 5000);
    std::vector<uint8_t> square(2000 * 4);
    for (size_t i = 0; i < 4000; ++i) {
        // The level flips every 40 samples, which is 20 stereo frames, and jumps between the two
        // ends of the 16-bit range, the hardest case for overshoot.
        uint16_t v = (i / 40) % 2 ? 0x8000 : 0x7FFF;
        square[2 * i] = uint8_t(v);
        square[2 * i + 1] = uint8_t(v >> 8);
    }
    // Input and output are the same buffer, so the filter must not depend on input samples that it
    // has already overwritten.
    ApplyLowPassFilter(f16, square.data(), square.data(), int32_t(square.size()));
    for (size_t i = 0; i < 4000; ++i) ASSERT_NE(S16(square, i), -32768) << i;
    FreeLowPassFilter(f16);
    LowPassFilter* f8 = CreateLowPassFilter(wave, 1, 11025, 8, 2000);
    std::vector<uint8_t> bytes(4000);
    // Unsigned 8-bit samples have their lowest value at byte 0, the counterpart of -32768 above.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (i / 20) % 2 ? 0x00 : 0xFF;
    ApplyLowPassFilter(f8, bytes.data(), bytes.data(), int32_t(bytes.size()));
    for (uint8_t b : bytes) ASSERT_NE(b, 0);
    FreeLowPassFilter(f8);
}

TEST(WaveDownmix, SpeakerGainsTable) {
    struct Row {
        const char* name;
        int channels;
        uint32_t mask;
        std::vector<float> frame;
        int left, right;
    };
    // Each channel takes the next set bit of the mask, from the lowest up; in the last row the
    // third channel finds no bit left and adds nothing. Results are cut toward zero: front centre
    // gives each side half, 16383.5 to 16383, and left of centre splits 0.75 to 0.25, 24575 and
    // 8191. With all six speakers at full scale the sum exceeds the range and stops at 32767.
    const Row rows[] = {
        {"front centre alone", 1, 4, {1.0f}, 16383, 16383},
        {"front left alone", 1, 1, {1.0f}, 32767, 0},
        {"stereo", 2, 3, {0.5f, -0.5f}, 16383, -16383},
        {"5.1 with all speakers at full scale clamps", 6, 0x3F, {1, 1, 1, 1, 1, 1}, 32767, 32767},
        {"left of centre", 1, 0x40, {1.0f}, 24575, 8191},
        {"unmasked channels are skipped", 3, 3, {0.25f, 0.25f, 1.0f}, 8191, 8191},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uint8_t out[8] = {};
        // The first argument says that the samples are floats, and the length is in bytes. Each
        // row holds one frame, so the result is one stereo frame of 4 bytes.
        int32_t n =
            DownmixToStereo16(true, row.frame.data(), row.channels, row.mask, 32, int32_t(row.frame.size() * 4), out);
        ASSERT_EQ(n, 4);
        EXPECT_EQ(int16_t(out[0] | out[1] << 8), row.left);
        EXPECT_EQ(int16_t(out[2] | out[3] << 8), row.right);
    }
    // Integer input goes through 16 bits first: 8-bit 0xFF on front left.
    const uint8_t eight[] = {0xFF, 0x80};
    uint8_t out[4];
    // Two 8-bit channels make one frame of 2 bytes. Going through 16 bits, 0xFF becomes 0x7F00 and
    // not the full 32767 that a float of 1.0 gives, and 0x80 is silence.
    ASSERT_EQ(DownmixToStereo16(false, eight, 2, 3, 8, 2, out), 4);
    EXPECT_EQ(int16_t(out[0] | out[1] << 8), 0x7F00);
    EXPECT_EQ(int16_t(out[2] | out[3] << 8), 0);
}

} // namespace
