/*
 * Checks the pixel and picture file routines of CBmpUtil against values worked out by hand or by
 * slow, direct reference loops. Pixel buffers hold alpha in the top byte, where 128 is opaque,
 * then red, green and blue, while key colours are COLORREFs with red in the lowest byte.
 * Resampling and blurring run on seeded random pictures and must match the references exactly,
 * truncation included. The picture file tests write, reload and damage BMP images on disk and in a
 * memory file table, and expect a placeholder picture after a failed load.
 */
#include "game/graphics/BmpUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <unistd.h>
#include <vector>

#include "shared/datafile/DataFile.h"
#include "shared/datafile/MemFileTable.h"

namespace {

uint32_t Px(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Alpha runs from 0 to 128, the range the routines use, and the colour channels from 0 to 255. The
// tests work out their expected values from the picture itself, so none relies on particular
// pixels.
std::vector<uint32_t> RandomPicture(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (auto& v : p) v = Px(rng() % 129, rng() & 255, rng() & 255, rng() & 255);
    return p;
}

TEST(BmpUtilTransfer, ReadWithKeyWriteAndClip) {
    CBitmap bmp(3, 2);
    bmp.Data()[0] = 0x0000FF; // blue in pixel order = COLORREF 0xFF0000
    bmp.Data()[1] = 0x0000FE;
    bmp.Data()[2] = 0x123456;
    // The filler makes it visible that pixels outside the bitmap are written as 0 and not merely
    // skipped.
    std::vector<uint32_t> out(4 * 3, 0xDEADBEEF);
    // Asks for 4 by 3 pixels from a 3 by 2 bitmap. A pixel equal to the key becomes 0, and others
    // get alpha 0x80; 0x0000FE is one step from the key and must be kept.
    CBmpUtil::ReadPixels(bmp.Surface(), 0, 0, 4, 3, out.data(), 0xFF0000);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0x800000FEu);
    EXPECT_EQ(out[2], 0x80123456u);
    EXPECT_EQ(out[3], 0u); // outside: transparent
    EXPECT_EQ(out[8], 0u); // row 2 lies outside
    CBmpUtil::ReadPixels(bmp.Surface(), -1, 0, 1, 1, out.data(), kNoKeyColor);
    EXPECT_EQ(out[0], 0u);

    const std::vector<uint32_t> buf = {0x80ABCDEF, 0x80111111, 0x80222222, 0x80333333};
    PixelSurface s = bmp.Surface();
    // Only the first pixel of this 2 by 2 block lies inside the bitmap. The others must be
    // clipped, and the alpha byte is not stored.
    CBmpUtil::WritePixels(s, 2, 1, 2, 2, buf.data());
    EXPECT_EQ(bmp.Pixel(2, 1), 0xABCDEFu);
}

TEST(BmpUtilTransfer, BlendRounding) {
    CBitmap bmp(2, 1);
    bmp.Data()[0] = bmp.Data()[1] = 0xFFFFFF;
    const std::vector<uint32_t> src = {Px(128, 0, 0, 0), Px(0, 0, 0, 0)};
    PixelSurface s = bmp.Surface();
    // Alpha 128 at strength 0.5 is half cover: black over white gives 127.5, cut to 127 or 0x7F.
    // Alpha 0 leaves the second pixel untouched.
    CBmpUtil::BlendPixels(s, 0, 0, 2, 1, src.data(), 0.5);
    EXPECT_EQ(bmp.Pixel(0, 0), 0x7F7F7Fu);
    EXPECT_EQ(bmp.Pixel(1, 0), 0xFFFFFFu);
}

// Destination column x samples the source at x / 2, so the positions are 0, 0.5, 1 and 1.5. The
// last has no right neighbour and repeats the edge, giving 100. Sampling at pixel centres would
// give 25 and 75 in the middle instead.
TEST(BmpUtilResample, EnlargeSamplesWithoutHalfPixelOffset) {
    const std::vector<uint32_t> src = {Px(128, 0, 0, 0), Px(128, 100, 0, 0), Px(128, 0, 0, 0), Px(128, 100, 0, 0)};
    std::vector<uint32_t> dst(16);
    CBmpUtil::Resample(src.data(), 2, 2, dst.data(), 4, 4);
    const uint32_t reds[4] = {0, 50, 100, 100};
    for (int i = 0; i < 4; ++i) EXPECT_EQ((dst[i] >> 16) & 0xFF, reds[i]) << i;
    EXPECT_EQ(dst[0] >> 24, 128u);
}

// The width shrinks from 8 to 2 while the height grows from 2 to 4. Each source row has a single
// colour, so averaging across leaves 10 and 30 and only the row filling is tested.
TEST(BmpUtilResample, MixedAxesFillEmptyRows) {
    std::vector<uint32_t> src(16);
    for (int x = 0; x < 8; ++x) {
        src[x] = Px(128, 10, 0, 0);
        src[8 + x] = Px(128, 30, 0, 0);
    }
    std::vector<uint32_t> dst(8);
    CBmpUtil::Resample(src.data(), 8, 2, dst.data(), 2, 4);
    // Source rows land on rows 0 and 2; row 1 copies row 2 below, row 3 copies row 2 above.
    const uint32_t reds[4] = {10, 30, 30, 30};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ((dst[r * 2 + c] >> 16) & 0xFF, reds[r]) << r;
}

// The red sum is 4096 * 4096 * 255 = 4278190080, just under 2 to the 32nd, so it would overflow a
// signed 32-bit sum.
TEST(BmpUtilResample, HugeShrinkKeepsExactAverage) {
    std::vector<uint32_t> src(4096u * 4096u, Px(128, 255, 0, 0));
    uint32_t dst = 0;
    CBmpUtil::Resample(src.data(), 4096, 4096, &dst, 1, 1);
    EXPECT_EQ(dst, Px(128, 255, 0, 0));
}

// The area average written out directly: every destination pixel is the integer
// mean of the source pixels whose scaled position falls on it.
TEST(BmpUtilResample, ShrinkMatchesReferenceOnRandomPictures) {
    const int sw = 37, sh = 23, dw = 11, dh = 7;
    const auto src = RandomPicture(sw, sh, 3);
    std::vector<uint32_t> dst(dw * dh);
    CBmpUtil::Resample(src.data(), sw, sh, dst.data(), dw, dh);
    const double a = double(dw) / sw, b = double(dh) / sh;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            uint64_t sum[4] = {0, 0, 0, 0}, n = 0;
            // Scans the whole source for each destination pixel. With a = 11 / 37, columns 0 to 3
            // scale to less than 1 and fall on column 0, while column 4 scales to about 1.19 and
            // falls on column 1.
            for (int j = 0; j < sh; ++j)
                for (int i = 0; i < sw; ++i)
                    if (int(i * a) == x && int(j * b) == y) {
                        for (int c = 0; c < 4; ++c) sum[c] += (src[j * sw + i] >> (8 * c)) & 0xFF;
                        ++n;
                    }
            // A shrink leaves no destination pixel without a source pixel, and the division below
            // relies on that.
            ASSERT_GT(n, 0u);
            uint32_t expected = 0;
            // The mean is cut, not rounded, for each of the four channels, alpha included.
            for (int c = 0; c < 4; ++c) expected |= static_cast<uint32_t>(sum[c] / n) << (8 * c);
            ASSERT_EQ(dst[y * dw + x], expected) << x << "," << y;
        }
}

TEST(BmpUtilResample, EnlargeMatchesBilinearReference) {
    const int sw = 5, sh = 4, dw = 13, dh = 9;
    const auto src = RandomPicture(sw, sh, 4);
    std::vector<uint32_t> dst(dw * dh);
    CBmpUtil::Resample(src.data(), sw, sh, dst.data(), dw, dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            // Divides by the scale instead of using x * sw / dw, because a different rounding in
            // the last bit could change a truncated channel by one.
            const double fx0 = x / (double(dw) / sw), fy0 = y / (double(dh) / sh);
            // The right and lower neighbours stop at the edge: column 12 maps to about 4.6, so
            // both x0 and x1 are 4.
            const int x0 = int(fx0), y0 = int(fy0), x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
            const double fx = fx0 - x0, fy = fy0 - y0;
            uint32_t expected = 0;
            for (int c = 0; c < 4; ++c) {
                auto ch = [&](int px, int py) { return double((src[py * sw + px] >> (8 * c)) & 0xFF); };
                const double v = (1 - fy) * (1 - fx) * ch(x0, y0) + (1 - fy) * fx * ch(x1, y0) +
                                 fy * (1 - fx) * ch(x0, y1) + fy * fx * ch(x1, y1);
                expected |= static_cast<uint32_t>(v) << (8 * c);
            }
            ASSERT_EQ(dst[y * dw + x], expected) << x << "," << y;
        }
}

// Samples beyond the border repeat the nearest edge pixel, so the divisor stays (2r + 1) squared
// everywhere. With r = 5 that is 121, and the window of 11 rows is taller than the picture's 9.
TEST(BmpUtilBlur, MatchesDirectBoxSum) {
    const int w = 17, h = 9;
    const auto src = RandomPicture(w, h, 5);
    for (int r : {1, 2, 5}) {
        std::vector<uint32_t> dst(w * h);
        CBmpUtil::BoxBlur(src.data(), w, h, static_cast<uint8_t>(r), dst.data());
        const uint32_t area = (2 * r + 1) * (2 * r + 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t expected = 0;
                for (int c = 0; c < 4; ++c) {
                    uint32_t sum = 0;
                    for (int dy = -r; dy <= r; ++dy)
                        for (int dx = -r; dx <= r; ++dx) {
                            const int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
                            sum += (src[sy * w + sx] >> (8 * c)) & 0xFF;
                        }
                    expected |= (sum / area) << (8 * c);
                }
                ASSERT_EQ(dst[y * w + x], expected) << "r=" << r << " " << x << "," << y;
            }
    }
    const uint32_t one = Px(100, 1, 2, 3);
    uint32_t out = 0;
    // All nine samples are the same pixel, so a 1 by 1 picture comes back unchanged.
    CBmpUtil::BoxBlur(&one, 1, 1, 1, &out);
    EXPECT_EQ(out, one);
}

TEST(BmpUtilEffects, BevelNoiseAndTile) {
    CBitmap bmp(10, 10);
    PixelSurface s = bmp.Surface();
    // A rectangle with no width draws nothing, even with a bevel of 2.
    CBmpUtil::DrawBevel(true, 2, s, 3, 3, 0, 4);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(bmp.Data()[i], 0u);
    // The rectangle covers columns 3 to 6, so its one pixel wide strips lie just outside, in
    // columns 2 and 7.
    CBmpUtil::DrawBevel(true, 1, s, 3, 3, 4, 4);
    EXPECT_EQ(bmp.Pixel(2, 5), 0x313131u); // white at t = 25: 255 * 25 >> 7
    EXPECT_EQ(bmp.Pixel(7, 5), 0u);        // black strip on black

    CBmpUtil::SeedNoiseTable(11);
    for (int i = 0; i < 100; ++i) bmp.Data()[i] = 0x404040;
    bmp.Data()[0] = 0x0000FF; // key: COLORREF 0xFF0000
    CBitmap copy = bmp;
    PixelSurface cs = copy.Surface();
    // At strength 0 the noise must leave every pixel as it was.
    CBmpUtil::AddNoise(cs, 10, 10, 0xFF0000, 0.0);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(copy.Data()[i], bmp.Data()[i]);
    CBmpUtil::AddNoise(s, 10, 10, 0xFF0000, 0.5);
    EXPECT_EQ(bmp.Data()[0], 0x0000FFu);
    CBitmap plain(1, 1);
    plain.Data()[0] = 0x404040;
    PixelSurface ps = plain.Surface();
    // Pixel 0 of the large bitmap is the key and uses up no table value, so pixel 1 there and the
    // single pixel here both take the first one and must end up equal.
    CBmpUtil::AddNoise(ps, 1, 1, kNoKeyColor, 0.5); // takes table value 0, like pixel 1 above
    EXPECT_EQ(bmp.Data()[1], plain.Data()[0]);

    CBitmap tile(3, 2);
    for (int i = 0; i < 6; ++i) tile.Data()[i] = static_cast<uint32_t>(i + 1);
    CBitmap target(8, 5);
    PixelSurface ts = target.Surface();
    // The pattern starts at the corner of the target area, not at the bitmap's origin. Pixel (4,
    // 1) is 3 columns in and so back at tile column 0; (7, 3) is 6 columns and 2 rows in and shows
    // value 1 again. Row 4 lies below the area and keeps its 0.
    CBmpUtil::TileBitmap(ts, 1, 1, 7, 3, &tile);
    EXPECT_EQ(target.Pixel(0, 0), 0u);
    EXPECT_EQ(target.Pixel(1, 1), 1u);
    EXPECT_EQ(target.Pixel(4, 1), 1u);
    EXPECT_EQ(target.Pixel(7, 3), 1u);
    EXPECT_EQ(target.Pixel(7, 4), 0u);
}

TEST(BmpUtilColors, UnusedAndKeyColors) {
    const uint32_t zero = 0;
    // No bitmap is needed: with 0 on the list of excluded colours the next candidate is 8. Below,
    // the bitmap holds both 0 and red 8, so the search goes on to 0x10.
    EXPECT_EQ(CBmpUtil::FindUnusedColor(nullptr, 1, &zero), 0x000008u);
    CBitmap bmp(2, 1);
    bmp.Data()[0] = 0x000000;
    bmp.Data()[1] = 0x080000; // red 8 in pixel order
    EXPECT_EQ(CBmpUtil::FindUnusedColor(&bmp, 0, nullptr), 0x000010u);
    EXPECT_EQ(CBmpUtil::PickKeyColor(0x0000FF), 0x00FF00u);
    EXPECT_EQ(CBmpUtil::PickKeyColor(0x123456), 0x0000FFu);
    EXPECT_EQ(CBmpUtil::PickKeyColor3(0x0000FF, 0x00FF00, 0x000000), 0xFF0000u);
    // Red, green and blue are all taken, so the choice falls on yellow, which is 0x00FFFF as a
    // COLORREF.
    EXPECT_EQ(CBmpUtil::PickKeyColor3(0x0000FF, 0x00FF00, 0xFF0000), 0x00FFFFu);
    CBitmap replaced;
    // The arguments are COLORREFs: red 8 becomes blue, which the bitmap stores as 0x0000FF.
    CBmpUtil::ReplaceColor(bmp, &replaced, 0x000008, 0xFF0000);
    EXPECT_EQ(replaced.Pixel(1, 0), 0x0000FFu);
    EXPECT_EQ(replaced.Pixel(0, 0), 0u);
}

// ---------------------------------------------------------------- picture files

CBitmap RandomBitmap(int w, int h, uint32_t seed) {
    CBitmap b(w, h);
    std::mt19937 rng(seed);
    for (int i = 0; i < w * h; ++i) b.Data()[i] = rng() & 0xFFFFFF;
    return b;
}

// The top byte of a pixel is ignored, since a 24-bit file cannot carry it.
bool SameBitmap(const CBitmap& a, const CBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int i = 0; i < a.Width() * a.Height(); ++i)
        if ((a.Data()[i] & 0xFFFFFF) != (b.Data()[i] & 0xFFFFFF)) return false;
    return true;
}

// Recognises the picture handed out after a failed load by its size and first pixel.
bool IsPlaceholder(const CBitmap& b) { return b.Width() == 64 && b.Height() == 64 && b.Pixel(0, 0) == 0xFF8080; }

// The process id keeps test runs that overlap from sharing, and deleting, each other's files.
std::filesystem::path BmpTempDir() {
    auto dir = std::filesystem::temp_directory_path() / ("ks_graphics_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Widens char by char, which is right for ASCII paths only.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(BmpFile, ImageLayoutAndRoundTrip) {
    const CBitmap pic = RandomBitmap(5, 3, 9);
    std::vector<uint8_t> image;
    // Five pixels take 15 bytes, padded to 16, so the image has 54 + 16 * 3 = 102 bytes.
    ASSERT_EQ(CBmpUtil::MakeBmpImage(pic, image), 54 + 16 * 3);
    EXPECT_EQ(image[0], 'B');
    EXPECT_EQ(image[10], 54);
    EXPECT_EQ(image[28], 24);
    // Bottom row first, blue-green-red.
    EXPECT_EQ(image[54], pic.Pixel(0, 2) & 0xFF);
    EXPECT_EQ(image[56], (pic.Pixel(0, 2) >> 16) & 0xFF);
    EXPECT_EQ(image[54 + 15], 0); // row padding
    CBitmap back;
    ASSERT_TRUE(CBmpUtil::DecodeBmpImage(image.data(), image.size(), &back));
    EXPECT_TRUE(SameBitmap(pic, back));
}

TEST(BmpFile, DataFileFromDiskAndMemoryAndPlainFile) {
    const CBitmap pic = RandomBitmap(31, 17, 10);
    const auto dir = BmpTempDir();
    const std::u16string disk = U16((dir / "pic.dat").string());
    ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(disk.c_str(), pic));
    CBitmap back;
    ASSERT_TRUE(CBmpUtil::LoadBitmapFromDataFile(disk.c_str(), &back));
    EXPECT_TRUE(SameBitmap(pic, back));

    CMemFileTable table;
    CMemFileTable* const saved = g_pMemFileTable;
    // The global table is replaced for the memory file part and put back afterwards, since the
    // local table ends with this test.
    g_pMemFileTable = &table;
    // The leading bar sends the picture to the memory file table instead of the disk.
    const std::u16string mem = u"|graphics-test-picture";
    ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(mem.c_str(), pic));
    CBitmap fromMem;
    ASSERT_TRUE(CBmpUtil::LoadBitmapFromDataFile(mem.c_str(), &fromMem));
    EXPECT_TRUE(SameBitmap(pic, fromMem));
    g_pMemFileTable = saved;

    const std::u16string plain = U16((dir / "pic.bmp").string());
    ASSERT_TRUE(CBmpUtil::SaveBmpFile(plain.c_str(), pic));
    CBitmap fromPlain;
    ASSERT_TRUE(CBmpUtil::LoadBmpFile(plain.c_str(), &fromPlain));
    EXPECT_TRUE(SameBitmap(pic, fromPlain));

    CBitmap missing;
    // A failed load returns false but still fills the bitmap with the placeholder, so a caller has
    // something to draw.
    EXPECT_FALSE(CBmpUtil::LoadBitmapFromDataFile(U16((dir / "none.dat").string()).c_str(), &missing));
    EXPECT_TRUE(IsPlaceholder(missing));
    EXPECT_FALSE(CBmpUtil::LoadBmpFile(nullptr, &missing));
    EXPECT_TRUE(IsPlaceholder(missing));
    std::filesystem::remove_all(dir);
}

// A memory file with no room for the new picture is left as it was: the old
// picture still loads, whole.
TEST(BmpFile, MemoryPictureWithNoRoomKeepsTheOldOne) {
    for (const auto& [w, h] : {std::pair{31, 17}, std::pair{3840, 2160}, std::pair{1, 1}}) {
        std::vector<uint8_t> image;
        // The size worked out in advance must equal what is really written. For 31 by 17 a row of
        // 93 bytes is padded to 96, giving 96 * 17 + 54 = 1686.
        EXPECT_EQ(CBmpUtil::BmpImageBytes(w, h), CBmpUtil::MakeBmpImage(CBitmap(w, h), image)) << w;
    }
    CMemFileTable table;
    CMemFileTable* const saved = g_pMemFileTable;
    g_pMemFileTable = &table;
    const CBitmap old = RandomBitmap(31, 17, 11);
    ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(u"|graphics-test-old", old));
    ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(u"|graphics-test-big", CBitmap(3840, 2160)));
    // The new picture needs about 11 MB beside the 25 MB one. It has to be refused before the old
    // picture is given up, or the load below would fail.
    EXPECT_FALSE(CBmpUtil::SaveBitmapToDataFile(u"|graphics-test-old", CBitmap(2560, 1440)));
    CBitmap back;
    EXPECT_TRUE(CBmpUtil::LoadBitmapFromDataFile(u"|graphics-test-old", &back));
    EXPECT_TRUE(SameBitmap(old, back));
    // The big one may be replaced by one of its own size: its pages are given back.
    EXPECT_TRUE(CBmpUtil::SaveBitmapToDataFile(u"|graphics-test-big", CBitmap(3840, 2160)));
    g_pMemFileTable = saved;
}

// Builds an indexed BMP with all pixels at index 0. A colorsUsed of 0 is written to the header as
// it is and means a full table of 2 to the power bpp entries.
std::vector<uint8_t> IndexedBmp(int bpp, int w, int h, uint32_t colorsUsed) {
    // Rows are rounded up to 4 bytes: 9 pixels of 1 bit give (9 + 31) / 32 * 4 = 4.
    const int stride = (w * bpp + 31) / 32 * 4;
    const int table = (colorsUsed ? colorsUsed : (1u << bpp)) * 4;
    std::vector<uint8_t> b(54 + table + stride * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54 + table);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bpp);
    put32(46, colorsUsed);
    for (int i = 0; i < table / 4; ++i) { // entry i: blue i, green 2i, red 3i
        b[54 + 4 * i] = static_cast<uint8_t>(i);
        b[55 + 4 * i] = static_cast<uint8_t>(2 * i);
        b[56 + 4 * i] = static_cast<uint8_t>(3 * i);
    }
    return b;
}

TEST(BmpFile, IndexedFormatsReadTheirTable) {
    auto b = IndexedBmp(8, 3, 2, 0);
    // The pixel rows follow the 54 header bytes and 256 table entries of 4 bytes.
    const size_t rows = 54 + 1024;
    b[rows + 0] = 5;     // bottom row, x = 0
    b[rows + 4 + 2] = 7; // top row, x = 2
    CBitmap out;
    ASSERT_TRUE(CBmpUtil::DecodeBmpImage(b.data(), b.size(), &out));
    EXPECT_EQ(out.Pixel(0, 1), (15u << 16) | (10u << 8) | 5u);
    EXPECT_EQ(out.Pixel(2, 0), (21u << 16) | (14u << 8) | 7u);

    auto one = IndexedBmp(1, 9, 1, 0);
    // The table has two entries, 8 bytes, and the highest bit of a byte is its leftmost pixel.
    one[54 + 8] = 0x80; // first pixel index 1
    ASSERT_TRUE(CBmpUtil::DecodeBmpImage(one.data(), one.size(), &out));
    EXPECT_EQ(out.Pixel(0, 0), 0x030201u);
    EXPECT_EQ(out.Pixel(1, 0), 0u);
}

// Each row makes its damage to a fresh copy of a valid 4 by 4 image of 24 bits, so its refusal is
// due to that damage. A height of 5, for example, needs 60 bytes of pixel data where the image
// holds 48.
TEST(BmpFile, DamagedImagesAreRefused) {
    const CBitmap pic = RandomBitmap(4, 4, 12);
    std::vector<uint8_t> good;
    CBmpUtil::MakeBmpImage(pic, good);
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    struct Row {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Row rows[] = {
        {"wrong type", [](auto& b) { b[0] = 'X'; }},
        {"top-down rows", [&](auto& b) { put32(b, 22, static_cast<uint32_t>(-4)); }},
        {"compressed", [&](auto& b) { put32(b, 30, 1); }},
        {"zero width", [&](auto& b) { put32(b, 18, 0); }},
        {"absurd width", [&](auto& b) { put32(b, 18, 0x7FFFFFFF); }},
        {"huge area", [&](auto& b) { put32(b, 18, 16000), put32(b, 22, 16000); }},
        {"rows beyond the data", [&](auto& b) { put32(b, 22, 5); }},
        {"header larger than file", [&](auto& b) { put32(b, 14, 1000); }},
        {"tiny header", [&](auto& b) { put32(b, 14, 12); }},
        {"odd depth", [&](auto& b) { b[28] = 13; }},
        {"colour table too long", [&](auto& b) { b[28] = 8, put32(b, 46, 100000); }},
        {"truncated", [](auto& b) { b.resize(60); }},
        {"empty", [](auto& b) { b.clear(); }},
    };
    for (const Row& r : rows) {
        auto bytes = good;
        r.damage(bytes);
        CBitmap out;
        EXPECT_FALSE(CBmpUtil::DecodeBmpImage(bytes.data(), bytes.size(), &out)) << r.name;
        // The bitmap must hold the placeholder and not a partly decoded picture.
        EXPECT_TRUE(IsPlaceholder(out)) << r.name;
    }
}

} // namespace

namespace {

TEST(BmpUtilTransfer, PixelsTo24BitPadsRows) {
    const std::vector<uint32_t> px = {0x80112233, 0x80445566, 0x80778899, 0x80AABBCC};
    // The filler shows that the two padding bytes of each 6 byte row are written as zeros. Rows
    // keep their order here, alpha is dropped and blue comes first.
    std::vector<uint8_t> out(16, 0xEE);
    CBmpUtil::PixelsTo24Bit(px.data(), 2, 2, out.data());
    const std::vector<uint8_t> expected = {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0, 0,
                                           0x99, 0x88, 0x77, 0xCC, 0xBB, 0xAA, 0, 0};
    EXPECT_EQ(out, expected);
}

} // namespace
