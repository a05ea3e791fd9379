// The processing chain of loopback capture: which steps a mix format needs and
// the blocks that come out.
#include <gtest/gtest.h>

#include <cmath>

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
        // 16 bits first, so a drop of the rate still has its filter.
        {"48 kHz 24-bit stereo to CD", {2, 48000, 24, false}, 3, 2, 44100, 16, true, true, true, 22050},
        {"32-bit stereo to 22 kHz", {2, 44100, 32, false}, 3, 2, 22050, 16, true, true, true, 11025},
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

} // namespace
