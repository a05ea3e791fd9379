// The processing chain of loopback capture: which steps a mix format needs and
// the blocks that come out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "game/sound/LoopbackCapture.h"

namespace {

struct Blocks {
    std::vector<int32_t> sizes;
    static int Callback(void* context, const uint8_t* data, int32_t bytes) {
        static_cast<Blocks*>(context)->sizes.push_back(data ? bytes : -1);
        return 0;
    }
};

TEST(LoopbackChain, StepsDependOnTheMixAndTheWantedFormat) {
    struct Row {
        const char* name;
        platform::media::AudioFormat mix;
        uint32_t mask;
        int outChannels, outRate, outBits;
        bool downmix, filter, converter;
        int cutoff;
    };
    const Row rows[] = {
        {"48 kHz float stereo to CD", {2, 48000, 32, true}, 3, 2, 44100, 16, true, true, true, 22050},
        {"CD to CD", {2, 44100, 16, false}, 3, 2, 44100, 16, false, false, false, 0},
        {"5.1 float to CD", {6, 44100, 32, true}, 0x3F, 2, 44100, 16, true, false, true, 0},
        {"CD to 8-bit mono 11 kHz", {2, 44100, 16, false}, 3, 1, 11025, 8, false, true, true, 5512},
        // The low-pass filter takes 8 and 16 bits: a deeper integer mix is brought to
        // 16 bits first (no downmix: it keeps its channels), so a drop of the rate
        // still has its filter.
        {"48 kHz 24-bit stereo to CD", {2, 48000, 24, false}, 3, 2, 44100, 16, false, true, true, 22050},
        {"32-bit stereo to 22 kHz", {2, 44100, 32, false}, 3, 2, 22050, 16, false, true, true, 11025},
        {"24-bit mono to CD mono", {1, 44100, 24, false}, 4, 1, 44100, 16, false, false, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CLoopbackCapture capture([] { return nullptr; }, [] { return std::string(); });
        capture.SetWantedFormat(row.outChannels, row.outRate, row.outBits);
        capture.Configure(row.mix, row.mask);
        EXPECT_EQ(capture.Downmixes(), row.downmix);
        EXPECT_EQ(capture.HasFilter(), row.filter);
        EXPECT_EQ(capture.FilterCutoff(), row.cutoff);
        EXPECT_EQ(capture.HasConverter(), row.converter);
    }
}

TEST(LoopbackChain, FloatMixBecomesWholeBlocksOfCdAudio) {
    CLoopbackCapture capture([] { return nullptr; }, [] { return std::string(); });
    Blocks blocks;
    capture.SetBlockSize(17640);
    capture.SetCallback(&blocks, &Blocks::Callback);
    capture.SetWantedFormat(2, 44100, 16);
    capture.Configure({2, 48000, 32, true}, 3);
    // Two seconds of 48 kHz float stereo in 10 ms packets.
    std::vector<float> packet(480 * 2);
    for (int p = 0; p < 200; ++p) {
        for (int i = 0; i < 480; ++i)
            packet[2 * size_t(i)] = packet[2 * size_t(i) + 1] = float(0.5 * std::sin((p * 480 + i) * 0.05));
        capture.ProcessPacket(reinterpret_cast<const uint8_t*>(packet.data()), int32_t(packet.size() * 4));
    }
    // 2 s at 44,100 Hz stereo 16-bit = 352,800 bytes = 20 blocks of 0.1 s.
    ASSERT_GE(blocks.sizes.size(), 19u);
    ASSERT_LE(blocks.sizes.size(), 20u);
    for (int32_t size : blocks.sizes) EXPECT_EQ(size, 17640);
}

// An integer mix of one or two channels deeper than 16 bits comes out at its own
// level: each sample loses its low bits only, none goes through the speakers'
// downmix (which would take a mono mix as the centre speaker, at half its level).
TEST(LoopbackChain, ADeepIntegerMixKeepsItsChannelsAndItsLevel) {
    struct Row {
        const char* name;
        int channels, bits;
        uint32_t mask;
    };
    const Row rows[] = {{"24-bit mono", 1, 24, 4}, {"24-bit stereo", 2, 24, 3},
                        {"32-bit mono", 1, 32, 4}, {"32-bit stereo", 2, 32, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        struct Collected {
            std::vector<uint8_t> bytes;
            static int Callback(void* context, const uint8_t* data, int32_t bytes) {
                auto& out = static_cast<Collected*>(context)->bytes;
                out.insert(out.end(), data, data + bytes);
                return 0;
            }
        } collected;
        CLoopbackCapture capture([] { return nullptr; }, [] { return std::string(); });
        const int frames = 441;
        capture.SetBlockSize(frames * row.channels * 2);
        capture.SetCallback(&collected, &Collected::Callback);
        capture.SetWantedFormat(row.channels, 44100, 16);
        capture.Configure({row.channels, 44100, row.bits, false}, row.mask);
        // Every sample's top 16 bits are 0x5A3C (left) or -0x2B1E (right), under low
        // bits that must go.
        const int step = row.bits / 8;
        std::vector<uint8_t> packet(size_t(frames * row.channels * step));
        std::vector<int16_t> want;
        for (int i = 0; i < frames * row.channels; ++i) {
            const int16_t top = i % row.channels ? int16_t(-0x2B1E) : int16_t(0x5A3C);
            const uint32_t sample = uint32_t(uint16_t(top)) << (8 * (step - 2)) | 0x7Fu;
            for (int b = 0; b < step; ++b) packet[size_t(i * step + b)] = uint8_t(sample >> (8 * b));
            want.push_back(top);
        }
        capture.ProcessPacket(packet.data(), int32_t(packet.size()));
        ASSERT_EQ(collected.bytes.size(), want.size() * 2);
        int wrong = 0;
        for (size_t i = 0; i < want.size(); ++i)
            if (int16_t(uint16_t(collected.bytes[2 * i] | collected.bytes[2 * i + 1] << 8)) != want[i]) ++wrong;
        EXPECT_EQ(wrong, 0) << "first sample " << int16_t(uint16_t(collected.bytes[0] | collected.bytes[1] << 8));
    }
}

} // namespace
