/*
 * Checks the GIF encoder from two sides: files it writes are decoded by Pillow and ImageMagick,
 * and its code streams by a bit-level LZW reader written here. Pictures from seeded generators
 * become frames, and the decoded pixels are compared with the encoder's own indices looked up in
 * its global table, or with the source where the table holds it exactly. The colour table is made
 * first, then AddFrame, then SetImage, because the stored indices refer to that table. Further
 * tests fix single bytes of the file, the interlace order and the entries of the colour tables.
 */
#include "game/graphics/GifEncoder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "ExternalTools.h"

using namespace graphics_test;

namespace {

// A strict reader of our code streams: follows the decoder's dictionary growth,
// requires the end code at the width the decoder expects and nothing after it.
bool StrictLzwDecode(const std::vector<uint8_t>& stream, int minCode, std::vector<uint8_t>& out, std::string& why) {
    // With minCode 2 the clear code is 4, the end code 5, the first free entry 6 and the first
    // width 3 bits. The result is appended to out, so callers pass an empty vector; why is set
    // only when false is returned.
    const int clear = 1 << minCode, end = clear + 1;
    int width = minCode + 1, next = clear + 2, prev = -1;
    std::vector<std::vector<uint8_t>> dict(4096);
    // Entries above the end code keep their old contents after a reset; the code < next test is
    // what makes them unreachable. prev = -1 says that no code came before, so the first code
    // after a clear adds no entry.
    auto resetDict = [&] {
        for (int i = 0; i < clear; ++i) dict[i] = {static_cast<uint8_t>(i)};
        width = minCode + 1;
        next = clear + 2;
        prev = -1;
    };
    resetDict();
    size_t bitPos = 0;
    const size_t totalBits = stream.size() * 8;
    while (true) {
        if (bitPos + width > totalBits) {
            why = "stream ended without the end code";
            return false;
        }
        int code = 0;
        // Codes are packed from the lowest bit of a byte upwards and run over into the next byte:
        // a 9-bit code at bit 0 takes byte 0 and the lowest bit of byte 1.
        for (int b = 0; b < width; ++b, ++bitPos) code |= ((stream[bitPos / 8] >> (bitPos % 8)) & 1) << b;
        if (code == clear) {
            resetDict();
            continue;
        }
        if (code == end) {
            // Fewer than 8 left-over bits are padding of the last byte; 8 or more mean at least
            // one whole extra byte.
            if (totalBits - bitPos >= 8) {
                why = "bytes after the end code";
                return false;
            }
            return true;
        }
        std::vector<uint8_t> entry;
        if (code < next && !dict[code].empty()) {
            entry = dict[code];
        } else if (code == next && prev >= 0) {
            // The encoder may use an entry in the very step that defines it; that entry is the
            // previous one plus its own first value. With minCode 2 the input 1 1 1 can be sent as
            // 1, 6: code 6 is not yet defined when it is read, and becomes 1 1.
            entry = dict[prev];
            entry.push_back(dict[prev][0]);
        } else {
            why = "code " + std::to_string(code) + " not yet defined";
            return false;
        }
        out.insert(out.end(), entry.begin(), entry.end());
        // The new entry is the previous one plus the first value of the current one. A full
        // dictionary stays as it is until a clear arrives.
        if (prev >= 0 && next < 4096) {
            dict[next] = dict[prev];
            dict[next].push_back(entry[0]);
            ++next;
            // The width grows as soon as the next free code no longer fits. With minCode 2,
            // entries 6 and 7 come with the second and third codes, next becomes 8, and the fourth
            // code is read with 4 bits.
            if (next == (1 << width) && width < 12) ++width;
        }
        prev = code;
    }
}

// Decodes a GIF with Pillow and returns its RGB pixels (row-major, 3 bytes each).
std::vector<uint8_t> PillowRgb(const std::string& path, int& width, int& height, std::string& info) {
    // The script goes to the shell in double quotes, so its Python code uses single quotes only.
    // It prints one text line with width, height and transparent index (None if there is none),
    // then the raw pixels; the flush keeps that line ahead of the bytes written to the underlying
    // buffer.
    const std::string script =
        "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\nim.load()\n"
        "t=im.info.get('transparency')\nsys.stdout.write('%d %d %s\\n'%(im.size[0],im.size[1],t))\n"
        "sys.stdout.flush()\nsys.stdout.buffer.write(im.convert('RGB').tobytes())\n";
    const std::string out = RunCapture(std::string(kPython) + " -c \"" + script + "\" " + path + " 2>/dev/null");
    const size_t nl = out.find('\n');
    // Without a header line there was no decoded picture; width, height and info then keep the
    // caller's values.
    if (nl == std::string::npos) return {};
    char t[64] = {0};
    std::sscanf(out.c_str(), "%d %d %63s", &width, &height, t);
    info = t;
    return std::vector<uint8_t>(out.begin() + static_cast<ptrdiff_t>(nl) + 1, out.end());
}

// What Pillow decodes from each of many files, in one run of the interpreter (its
// start is most of the time of one decode).
struct PillowPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
std::vector<PillowPicture> PillowRgbAll(const std::vector<std::string>& paths) {
    // The header also gives the byte count, because pixel data may contain the newline byte and so
    // cannot be split by searching for it.
    const std::string script = "import sys\nfrom PIL import Image\nfor p in sys.argv[1:]:\n"
                               " im=Image.open(p)\n im.load()\n b=im.convert('RGB').tobytes()\n"
                               " sys.stdout.write('%d %d %d\\n'%(im.size[0],im.size[1],len(b)))\n"
                               " sys.stdout.flush()\n sys.stdout.buffer.write(b)\n sys.stdout.buffer.flush()\n";
    std::string command = std::string(kPython) + " -c \"" + script + "\"";
    for (const std::string& p : paths) command += " " + p;
    const std::string out = RunCapture(command + " 2>/dev/null");
    std::vector<PillowPicture> all;
    size_t at = 0;
    // A decode error ends the Python loop, so the output may hold fewer pictures than paths; a
    // missing or cut-off record stops the parsing.
    while (all.size() < paths.size()) {
        const size_t nl = out.find('\n', at);
        if (nl == std::string::npos) break;
        PillowPicture pic;
        size_t bytes = 0;
        if (std::sscanf(out.c_str() + at, "%d %d %zu", &pic.width, &pic.height, &bytes) != 3) break;
        if (nl + 1 + bytes > out.size()) break;
        pic.rgb.assign(out.begin() + static_cast<ptrdiff_t>(nl) + 1,
                       out.begin() + static_cast<ptrdiff_t>(nl + 1 + bytes));
        all.push_back(std::move(pic));
        at = nl + 1 + bytes;
    }
    // Pads with empty 0 x 0 pictures, so the caller can index the result by path and a missing
    // picture fails its comparison.
    all.resize(paths.size());
    return all;
}

// Builds the picture a decoder must show from the encoder's own indices and table, so it tests the
// written file and not how well colours were matched. The pixels are in plain row order even for
// an interlaced frame, and a table entry has red in its lowest byte, then green, then blue.
std::vector<uint8_t> ExpectedRgb(CGifEncoder& enc) {
    const GifFrame& f = enc.Frame(0);
    std::vector<uint8_t> rgb;
    for (uint8_t index : f.pixels) {
        const uint32_t e = enc.GlobalTable().entries[index];
        rgb.push_back(static_cast<uint8_t>(e));
        rgb.push_back(static_cast<uint8_t>(e >> 8));
        rgb.push_back(static_cast<uint8_t>(e >> 16));
    }
    return rgb;
}

// A picture of `colors` distinct colours in blobs and noise.
std::vector<uint32_t> Picture(int w, int h, int colors, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> palette(static_cast<size_t>(colors));
    for (auto& c : palette) c = rng() & 0xFFFFFF;
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    // About a quarter of the pixels are random; the others form tiles 7 wide and 5 high. Pixel
    // (15, 6), if not random, gets 15 / 7 + 6 / 5 = 3, so palette entry 3.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[y * w + x] = palette[(rng() % 4 == 0) ? rng() % colors : ((x / 7 + y / 5) % colors)];
    return p;
}

int MakeTable(CGifEncoder& enc, GifPaletteMode mode, const std::vector<uint32_t>& px, int w, int h, int bits,
              bool webSafe) {
    // Grey takes the default branch, where webSafe has no effect; the caller therefore leaves that
    // combination out.
    switch (mode) {
    case GIF_PALETTE_OPTIMAL: return enc.MakeOptimalColorTable(px.data(), w, h, bits, webSafe);
    case GIF_PALETTE_FINE: return enc.MakeFineColorTable(px.data(), w, h, bits, webSafe);
    case GIF_PALETTE_FIXED: return enc.MakeDefaultColorTable(bits, webSafe);
    default: return enc.MakeGrayColorTable(bits);
    }
}

std::vector<uint8_t> ImageDataOf(const std::vector<uint8_t>& file, int& minCode) {
    // Walks the blocks of a single-frame file to its code stream.
    size_t pos = 13;
    // Signature and screen descriptor fill the first 13 bytes. The low three bits of the packed
    // byte hold the table's bit count less one, so 7 means 3 << 8 = 768 bytes to skip.
    if (file[10] & 0x80) pos += 3u << ((file[10] & 7) + 1);
    // An extension is an introducer and a label, then length-prefixed sub-blocks up to a zero
    // length.
    while (file[pos] == 0x21) {
        pos += 2;
        while (file[pos]) pos += file[pos] + 1u;
        ++pos;
    }
    EXPECT_EQ(file[pos], 0x2C);
    // The image descriptor is 10 bytes long with its separator, and its last byte describes a
    // local colour table in the same form as the global one.
    const uint8_t packed = file[pos + 9];
    pos += 10;
    if (packed & 0x80) pos += 3u << ((packed & 7) + 1);
    minCode = file[pos++];
    std::vector<uint8_t> data;
    while (file[pos]) {
        data.insert(data.end(), file.begin() + static_cast<ptrdiff_t>(pos) + 1,
                    file.begin() + static_cast<ptrdiff_t>(pos) + 1 + file[pos]);
        pos += file[pos] + 1u;
    }
    return data;
}

TEST(GifDecodeExternally, EveryPaletteKindWithAndWithoutInterlace) {
    if (!HavePillow()) GTEST_SKIP() << "python3-pil missing";
    TempDir dir;
    const int w = 45, h = 37;
    const auto px = Picture(w, h, 200, 1);
    const GifPaletteMode modes[] = {GIF_PALETTE_OPTIMAL, GIF_PALETTE_FINE, GIF_PALETTE_FIXED, GIF_PALETTE_GRAY};
    const char* names[] = {"optimal", "fine", "fixed", "gray"};
    // Every file is written first, then Pillow decodes them all in one run.
    struct Case {
        std::string label, path;
        std::vector<uint8_t> expected;
    };
    std::vector<Case> cases;
    // Three kinds with 28 cases each and grey with 14 make 98 files.
    for (int mi = 0; mi < 4; ++mi)
        for (int bits : {1, 2, 3, 4, 5, 7, 8})
            for (bool interlace : {false, true})
                for (bool webSafe : {false, true}) {
                    if (webSafe && mi == 3) continue;
                    CGifEncoder enc;
                    MakeTable(enc, modes[mi], px, w, h, bits, webSafe);
                    enc.AddFrame();
                    enc.SetImage(px.data(), w, h, false, interlace);
                    enc.screenWidth = w;
                    enc.screenHeight = h;
                    const std::string path = dir.File("t" + std::to_string(cases.size()) + ".gif");
                    ASSERT_EQ(enc.Save(std::u16string(path.begin(), path.end()).c_str()), 0);
                    const std::string label = std::string(names[mi]) + " bits " + std::to_string(bits) +
                                              (interlace ? " interlaced" : "") + (webSafe ? " web-safe" : "");
                    int minCode = 0;
                    const auto data = ImageDataOf(enc.Encode(), minCode);
                    // GIF has no code size below 2, so a 1-bit table is still written with 2.
                    EXPECT_EQ(minCode, std::max(bits, 2)) << label;
                    std::vector<uint8_t> rows;
                    std::string why;
                    EXPECT_TRUE(StrictLzwDecode(data, minCode, rows, why)) << label << ": " << why;
                    cases.push_back({label, path, ExpectedRgb(enc)});
                }
    std::vector<std::string> paths;
    for (const Case& c : cases) paths.push_back(c.path);
    const std::vector<PillowPicture> decoded = PillowRgbAll(paths);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(decoded[i].width, w) << cases[i].label;
        EXPECT_EQ(decoded[i].height, h) << cases[i].label;
        EXPECT_EQ(decoded[i].rgb, cases[i].expected) << cases[i].label;
    }
}

TEST(GifDecodeExternally, ExactColoursWhenTheTableHoldsThem) {
    if (!HavePillow() || !HaveTool("convert")) GTEST_SKIP() << "decoders missing";
    TempDir dir;
    // Noise of all 256 greys: the dictionary fills and restarts many times.
    const int w = 640, h = 640;
    std::mt19937 rng(12);
    std::vector<uint32_t> px(w * h);
    for (int i = 0; i < w * h; ++i) {
        const uint32_t v = (i % 5 == 0) ? rng() & 0xFF : (i / 3) & 0xFF;
        px[i] = v | v << 8 | v << 16;
    }
    CGifEncoder enc;
    enc.MakeGrayColorTable(8);
    enc.AddFrame();
    enc.SetImage(px.data(), w, h, false, true);
    enc.screenWidth = w;
    enc.screenHeight = h;
    const std::string path = dir.File("g.gif");
    ASSERT_EQ(enc.Save(std::u16string(path.begin(), path.end()).c_str()), 0);
    std::vector<uint8_t> expected;
    // An 8-bit grey table holds each of the 256 levels, so the source itself is the expected
    // result, and a wrong table, match or row order would show.
    for (uint32_t c : px) expected.insert(expected.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    int dw = 0, dh = 0;
    std::string info;
    EXPECT_EQ(PillowRgb(path, dw, dh, info), expected);
    EXPECT_EQ(MagickRgb(path), expected);
}

TEST(GifLzw, CodeGrowthResetAndEndCodeWidth) {
    // Noise forces the dictionary to fill (several resets); the many sizes put the
    // end code at every position relative to a width change.
    std::mt19937 rng(5);
    for (int minCode : {2, 3, 8}) {
        for (size_t count : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{17}, size_t{300}, size_t{4093},
                             size_t{9000}, size_t{409600}}) {
            std::vector<uint8_t> in(count);
            for (auto& v : in) v = static_cast<uint8_t>(rng() % (1u << minCode));
            const auto code = CGifEncoder::LzwEncode(in.data(), in.size(), minCode);
            std::vector<uint8_t> out;
            std::string why;
            ASSERT_TRUE(StrictLzwDecode(code, minCode, out, why)) << minCode << "/" << count << ": " << why;
            ASSERT_EQ(out, in) << minCode << "/" << count;
        }
        // Every length up to a few hundred, with a run-heavy input.
        for (size_t count = 1; count < 400; ++count) {
            std::vector<uint8_t> in(count);
            // Runs of about three equal values let the encoder reuse its newest entries, while the
            // random step keeps the runs from being regular.
            for (size_t i = 0; i < count; ++i) in[i] = static_cast<uint8_t>((i / 3 + rng() % 2) % (1u << minCode));
            const auto code = CGifEncoder::LzwEncode(in.data(), in.size(), minCode);
            std::vector<uint8_t> out;
            std::string why;
            ASSERT_TRUE(StrictLzwDecode(code, minCode, out, why)) << minCode << "/" << count << ": " << why;
            ASSERT_EQ(out, in);
        }
    }
}

TEST(GifLzw, ResetWritesTwelveBitClearAndRestartsWidth) {
    std::mt19937 rng(9);
    std::vector<uint8_t> in(20000);
    for (auto& v : in) v = static_cast<uint8_t>(rng() & 0xFF);
    const auto code = CGifEncoder::LzwEncode(in.data(), in.size(), 8);
    // Walk the stream with the encoder's widths and find the first clear after the start.
    size_t bit = 0;
    // This is the state after the opening clear for 8-bit values: 256 is clear, 257 is end and 258
    // the first free entry. codes counts what follows that clear.
    int width = 9, next = 258, codes = 0;
    auto read = [&](int wdt) {
        int v = 0;
        for (int b = 0; b < wdt; ++b, ++bit) v |= ((code[bit / 8] >> (bit % 8)) & 1) << b;
        return v;
    };
    ASSERT_EQ(read(9), 256);
    bool sawClear = false;
    while (!sawClear) {
        const int c = read(width);
        ++codes;
        if (c == 256) {
            sawClear = true;
            // The clear has to come at the full width, since a decoder with a full dictionary is
            // reading 12 bits at that moment.
            EXPECT_EQ(width, 12);
            EXPECT_EQ(next, 4096);
            break;
        }
        // The first code adds no entry, so next is 257 + codes: it reaches 512 after 255 codes,
        // where the width becomes 10, and 4096 after 3839.
        if (codes > 1 && next < 4096) {
            ++next;
            if (next == (1 << width) && width < 12) ++width;
        }
    }
    EXPECT_EQ(read(9) < 256, true); // the first code after the reset is 9 bits wide
}

TEST(GifFile, BlocksTransparencyAndComment) {
    const uint32_t px[4] = {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000};
    CGifEncoder enc;
    enc.MakeGrayColorTable(1);
    enc.AddFrame();
    enc.SetImage(px, 2, 2, false, false);
    enc.screenWidth = enc.screenHeight = 2;
    auto bytes = enc.Encode();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    EXPECT_EQ(bytes[10], 0x80);       // global table of 1 bit
    // The 13 leading bytes and a table of 2 x 3 bytes put the image descriptor at 19 and the code
    // size at 29.
    EXPECT_EQ(bytes[13 + 6], 0x2C);   // no extension before the image
    EXPECT_EQ(bytes[13 + 6 + 10], 2); // minimum code size 1 is written as 2
    EXPECT_EQ(bytes.back(), 0x3B);

    // An empty comment is still written, as introducer, label and an immediate end in bytes 19 to
    // 21. The transparent index is set on the frame after SetImage and takes effect in the next
    // Encode.
    enc.comment = std::string();
    enc.Frame(0).transparentIndex = 1;
    bytes = enc.Encode();
    EXPECT_EQ(bytes[19], 0x21);
    EXPECT_EQ(bytes[20], 0xFE);
    EXPECT_EQ(bytes[21], 0x00);
    // In the graphic control extension that starts here, byte 25 holds the flags, with bit 0 for
    // transparency, and byte 28 the transparent index.
    EXPECT_EQ(bytes[22], 0x21);
    EXPECT_EQ(bytes[23], 0xF9);
    EXPECT_EQ(bytes[25], 0x01);
    EXPECT_EQ(bytes[28], 1);

    // The byte checks have run by now, so a missing Pillow ends the test without marking it as
    // skipped.
    if (!HavePillow()) return;
    TempDir dir;
    const std::string path = dir.File("t.gif");
    WriteBytes(path, bytes);
    int w = 0, h = 0;
    std::string info;
    PillowRgb(path, w, h, info);
    EXPECT_EQ(info, "1");
}

TEST(GifFile, InterlaceOrderAndRepeatedSave) {
    std::vector<uint8_t> rows(10);
    for (int i = 0; i < 10; ++i) rows[i] = static_cast<uint8_t>(i);
    // Four passes: each 8th row from 0, each 8th from 4, each 4th from 2 and each 2nd from 1. With
    // 10 rows that is 0 8, then 4, then 2 6, then the odd rows.
    EXPECT_EQ(CGifEncoder::InterlaceRows(rows, 1, 10), (std::vector<uint8_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
    const auto px = Picture(9, 10, 4, 3);
    CGifEncoder enc;
    enc.MakeFineColorTable(px.data(), 9, 10, 2, false);
    enc.AddFrame();
    enc.SetImage(px.data(), 9, 10, false, true);
    // Encoding must leave the frame as it was; if the stored rows were interlaced in place, the
    // second result would differ.
    EXPECT_EQ(enc.Encode(), enc.Encode());
}

TEST(GifTables, GreyAndFixedLevels) {
    CGifEncoder enc;
    struct Row {
        int bits;
        std::vector<int> levels;
    };
    // The step is 255 / (2^bits - 1) cut to a whole number: 255 / 7 gives 36, so the 3-bit scale
    // ends at 252 and not at 255.
    const Row rows[] = {{1, {0, 255}}, {2, {0, 85, 170, 255}}, {3, {0, 36, 72, 108, 144, 180, 216, 252}}};
    for (const Row& r : rows) {
        enc.MakeGrayColorTable(r.bits);
        for (size_t i = 0; i < r.levels.size(); ++i)
            EXPECT_EQ(enc.GlobalTable().entries[i] & 0xFF, static_cast<uint32_t>(r.levels[i])) << r.bits;
    }
    enc.MakeGrayColorTable(4);
    EXPECT_EQ(enc.GlobalTable().entries[1] & 0xFF, 17u);
    enc.MakeGrayColorTable(8);
    EXPECT_EQ(enc.GlobalTable().entries[200] & 0xFF, 200u);

    // 216 is a cube of 6 levels per channel, 51 apart. Red 25 is nearer to 0 and red 26 nearer to
    // 51, and one red step moves the index by 6 x 6 = 36.
    EXPECT_EQ(enc.MakeDefaultColorTable(8, false), 216);
    EXPECT_EQ(enc.FindColorIndex(0x19, enc.GlobalTable()), 0);
    EXPECT_EQ(enc.FindColorIndex(0x1A, enc.GlobalTable()), 36);
    EXPECT_EQ(enc.MakeDefaultColorTable(5, true), 27);
    EXPECT_EQ(enc.GlobalTable().entries[1], 0x80990000u); // blue level 1 of the web-safe cube
    EXPECT_EQ(enc.MakeDefaultColorTable(4, true), 16);
    EXPECT_EQ(enc.GlobalTable().entries[8], 0x80000099u);
    EXPECT_EQ(enc.GlobalTable().entries[15], 0x80CCCCCCu);
    // Both 4-bit tables have 16 entries but differ in their last grey: 0xCC is a multiple of 0x33,
    // as web-safe levels are, and 0xC0 is not.
    EXPECT_EQ(enc.MakeDefaultColorTable(4, false), 16);
    EXPECT_EQ(enc.GlobalTable().entries[15], 0x80C0C0C0u);
}

TEST(GifTables, DitherWithFourColourTableMakesAPattern) {
    CGifEncoder enc;
    enc.MakeDefaultColorTable(2, false);
    // The picture is flat, so more than one index can only come from dithering. The second
    // SetImage replaces the pixels of frame 0 and gives the undithered count from the same table.
    std::vector<uint32_t> white(16 * 16, 0xFFFFFF);
    enc.AddFrame();
    enc.SetImage(white.data(), 16, 16, true, false);
    std::set<uint8_t> used(enc.Frame(0).pixels.begin(), enc.Frame(0).pixels.end());
    EXPECT_EQ(used.size(), 4u);
    enc.SetImage(white.data(), 16, 16, false, false);
    used = std::set<uint8_t>(enc.Frame(0).pixels.begin(), enc.Frame(0).pixels.end());
    EXPECT_EQ(used.size(), 1u);
}

TEST(GifTables, OneColourImages) {
    std::vector<uint32_t> px(100, 0x123456);
    CGifEncoder opt;
    opt.logging = 1;
    EXPECT_EQ(opt.MakeOptimalColorTable(px.data(), 10, 10, 8, false), 1);
    // A used entry has 0x80 in its top byte, which tells a used black, 0x80000000, from an unused
    // 0.
    EXPECT_EQ(opt.GlobalTable().entries[0], 0x80123456u);
    for (int i = 1; i < 256; ++i) ASSERT_EQ(opt.GlobalTable().entries[i], 0u);
    EXPECT_NE(opt.Log().find(" -->Color Num is Reduced to 1\n"), std::string::npos);

    CGifEncoder fine;
    fine.logging = 1;
    fine.MakeFineColorTable(px.data(), 10, 10, 8, false);
    EXPECT_NE(fine.Log().find("is Not Reduced\n"), std::string::npos);
    EXPECT_EQ(fine.GlobalTable().entries[0] & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(fine.GlobalTable().entries[1], 0u);
}

TEST(GifTables, ReductionReachesTheGoal) {
    const auto px = Picture(80, 60, 120, 8);
    // Goals of 4, 16 and 64 lie below the picture's 120 colours, so a reduction has to take place.
    for (int bits : {2, 4, 6}) {
        CGifEncoder fine;
        fine.logging = 1;
        fine.MakeFineColorTable(px.data(), 80, 60, bits, false);
        EXPECT_NE(fine.Log().find(" -->Color Num is Reduced to " + std::to_string(1 << bits)), std::string::npos)
            << bits;
        CGifEncoder opt;
        EXPECT_EQ(opt.MakeOptimalColorTable(px.data(), 80, 60, bits, false), 1 << bits);
    }
}

TEST(GifTables, WebSafeSupplementStaysWebSafe) {
    const auto px = Picture(50, 50, 40, 2);
    CGifEncoder enc;
    enc.logging = 1;
    enc.MakeOptimalColorTable(px.data(), 50, 50, 8, true);
    const auto& palette = CGifEncoder::WebSafePalette();
    std::set<uint32_t> distinct;
    for (uint32_t e : enc.GlobalTable().entries) {
        // Zero marks an unused slot: the palette offers 216 colours for 256 places. The picture's
        // 40 colours cannot reach that number, so the log must show the table topped up to 216.
        if (!e) continue;
        EXPECT_NE(std::find(palette.begin(), palette.end(), e), palette.end());
        distinct.insert(e);
    }
    EXPECT_LE(distinct.size(), 216u);
    EXPECT_NE(enc.Log().find("Supplementation is Done. (Total Color = 216)"), std::string::npos);
}

} // namespace
