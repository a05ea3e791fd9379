// BMP images exchanged with other programs: ImageMagick writes the formats our reader
// must accept, and Pillow opens what we write.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "ExternalTools.h"
#include "game/graphics/BmpUtil.h"

using namespace graphics_test;

namespace {

// Lists the pixels as red, green, blue bytes in the order the bitmap stores them and drops the top
// byte, so the result can be compared directly with the raw RGB output of another decoder.
std::vector<uint8_t> RgbOf(const CBitmap& b) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < b.Width() * b.Height(); ++i) {
        const uint32_t p = b.Data()[i];
        rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    }
    return rgb;
}

// Each row writes a small picture, lets ImageMagick turn it into one BMP format, and compares our
// decoding with ImageMagick's reading of the same file.
TEST(BmpInterop, ImageMagickFormatsDecodeAlike) {
    if (!HaveTool("convert")) GTEST_SKIP() << "imagemagick missing";
    TempDir dir;
    struct Row {
        const char* name;
        int colours; // in the source picture
        const char* options;
        int bitsPerPixel;
    };
    const Row rows[] = {
        {"1-bit", 2, "-type bilevel BMP3:", 1},
        {"4-bit", 10, "-type palette BMP3:", 4},
        {"8-bit", 40, "-type palette -compress none BMP3:", 8},
        {"24-bit", 40, "-type truecolor BMP3:", 24},
        {"24-bit, long header", 40, "-type truecolor BMP:", 24},
    };
    for (const Row& r : rows) {
        const std::string source = dir.File("src.ppm");
        std::vector<uint8_t> ppm;
        // A binary PPM header for 13 by 7 pixels. With 13 pixels a row needs padding in every
        // format tested: 39 bytes become 40 at 24 bits, and 13 become 16 at 8 bits.
        const std::string header = "P6\n13 7\n255\n";
        ppm.assign(header.begin(), header.end());
        for (int i = 0; i < 13 * 7; ++i) {
            // c stays below r.colours, so the picture never has more colours than the palette of
            // the wanted format can hold.
            const int c = (i * 7 / 3) % r.colours;
            ppm.insert(ppm.end(), {uint8_t(c * 6), uint8_t(255 - c * 5), uint8_t(c * 77)});
        }
        WriteBytes(source, ppm);
        const std::string path = dir.File("out.bmp");
        int status = 0;
        RunCapture("convert " + source + " " + r.options + path + " 2>/dev/null", &status);
        ASSERT_EQ(status, 0) << r.name;
        const auto bytes = testsupport::ReadBytes(path);
        ASSERT_GT(bytes.size(), 54u);
        // Byte 28 holds the bits per pixel. Checking it proves that the tool really wrote the
        // depth this row is meant to test.
        EXPECT_EQ(bytes[28], r.bitsPerPixel) << r.name;
        CBitmap b;
        ASSERT_TRUE(CBmpUtil::DecodeBmpImage(bytes.data(), bytes.size(), &b)) << r.name;
        EXPECT_EQ(RgbOf(b), MagickRgb(path)) << r.name;
    }
    // Rows stored top-down are refused.
    const std::string flipped = dir.File("flip.bmp");
    {
        CBitmap pic(4, 3);
        std::vector<uint8_t> image;
        CBmpUtil::MakeBmpImage(pic, image);
        // A negative height at offset 22 marks rows stored from the top down.
        const int32_t h = -3;
        std::memcpy(&image[22], &h, 4);
        CBitmap out;
        EXPECT_FALSE(CBmpUtil::DecodeBmpImage(image.data(), image.size(), &out));
    }
}

// Two independent decoders must read back the same pixels. A row of 11 pixels takes 33 bytes and
// is padded to 36, so wrong padding would show.
TEST(BmpInterop, OthersOpenOurImages) {
    if (!HavePillow() || !HaveTool("convert")) GTEST_SKIP() << "decoders missing";
    TempDir dir;
    CBitmap pic(11, 5);
    std::mt19937 rng(4);
    for (int i = 0; i < 55; ++i) pic.Data()[i] = rng() & 0xFFFFFF;
    std::vector<uint8_t> image;
    CBmpUtil::MakeBmpImage(pic, image);
    const std::string path = dir.File("ours.bmp");
    WriteBytes(path, image);
    EXPECT_EQ(MagickRgb(path), RgbOf(pic));
    const std::string out = RunCapture(std::string(kPython) +
                                       " -c \"import sys;from PIL import Image;"
                                       "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" " +
                                       path + " 2>/dev/null");
    // Built from the whole string, since raw pixel data may contain zero bytes.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), RgbOf(pic));
}

} // namespace
