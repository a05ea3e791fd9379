/*
 * Checks the QR encoder by two routes: symbols are painted to a grey map and read back by zbarimg,
 * and tables, segments and module positions are compared with fixed values. Encode settles
 * segments, version and mask, and the accessors then report the state it left. A length of 0 makes
 * Encode take the text up to its terminating zero. The expected versions and capacities belong to
 * error correction level M.
 */
#include "game/graphics/QrEncoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ExternalTools.h"

using namespace graphics_test;

namespace {

// Writes the symbol as a grey map with a quiet zone of 4 modules, 4 pixels each.
void WritePgm(const CQrEncoder& qr, const std::string& path) {
    const int n = qr.Size(), scale = 4, side = (n + 8) * scale;
    std::vector<uint8_t> bytes;
    const std::string header = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
    bytes.assign(header.begin(), header.end());
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px) {
            // For version 1 the image is (21 + 8) x 4 = 116 pixels wide. Pixels 0 to 15 give x
            // from -4 to -1, the quiet zone, so the range test has to come before IsDark.
            const int x = px / scale - 4, y = py / scale - 4;
            const bool dark = x >= 0 && y >= 0 && x < n && y < n && qr.IsDark(x, y);
            bytes.push_back(dark ? 0 : 255);
        }
    WriteBytes(path, bytes);
}

std::string ZbarDecode(const std::string& path) {
    std::string out = RunCapture("zbarimg --raw -q " + path + " 2>/dev/null");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// unit must not be empty, or the loop would not end. The last copy is cut to fit: "abc" with
// length 5 gives "abcab".
std::string Repeat(const std::string& unit, size_t length) {
    std::string s;
    while (s.size() < length) s += unit;
    s.resize(length);
    return s;
}

TEST(QrDecodeExternally, ZbarReadsOurSymbols) {
    if (!HaveTool("zbarimg")) GTEST_SKIP() << "zbar-tools missing";
    TempDir dir;
    struct Row {
        const char* name;
        std::string text;
        int version;
    };
    // The long texts are sized to force a given version. In version 25, 997 bytes need 4 + 16 +
    // 7976 = 7996 of the 8000 data bits, so one more byte would not fit.
    const Row rows[] = {
        {"numeric v1", "0123456789012345", 1},
        {"numeric v7", Repeat("31415926535897932384", 260), 7},
        {"alphanumeric v2", "HTTP://EXAMPLE.COM/A-B", 2},
        {"alphanumeric v10", Repeat("THE QUICK BROWN FOX $%*+-./:", 300), 10},
        {"address v2", "http://192.168.1.10:8080", 2},
        {"byte v1", "hello, world!", 1},
        {"byte v7", Repeat("reversi board ", 110), 7},
        {"byte v25", Repeat("the board image of the game; ", 997), 25},
        {"byte v40", Repeat("lowercase bytes fill version forty. ", 2331), 40},
        {"mixed", "ABC123def456GHI", 1},
    };
    for (const Row& r : rows) {
        auto qr = std::make_unique<CQrEncoder>();
        ASSERT_TRUE(qr->Encode(r.text.c_str(), static_cast<int32_t>(r.text.size()))) << r.name;
        EXPECT_EQ(qr->Version(), r.version) << r.name;
        EXPECT_EQ(qr->Size(), 4 * r.version + 17) << r.name;
        const std::string path = dir.File("qr.pgm");
        WritePgm(*qr, path);
        EXPECT_EQ(ZbarDecode(path), r.text) << r.name;
    }
}

TEST(QrTables, FormatAndVersionInformationBits) {
    // Level M has the code 0, so for mask 0 the five data bits are zero and the result is the
    // fixed XOR pattern itself, 0x5412.
    const uint32_t formatM[8] = {0x5412, 0x5125, 0x5E7C, 0x5B4B, 0x45F9, 0x40CE, 0x4F97, 0x4AA0};
    for (int m = 0; m < 8; ++m) EXPECT_EQ(CQrEncoder::FormatBits(0, m), formatM[m]) << m;
    EXPECT_EQ(CQrEncoder::FormatBits(1, 0), 0x77C4u); // level L, mask 0
    struct Row {
        int version;
        uint32_t bits;
    };
    // The top six of the 18 bits are the version number: 0x28C69 >> 12 is 40. Symbols below
    // version 7 carry no such block.
    const Row rows[] = {{7, 0x07C94}, {8, 0x085BC}, {9, 0x09A99}, {10, 0x0A4D3}, {21, 0x15683}, {40, 0x28C69}};
    for (const Row& r : rows) EXPECT_EQ(CQrEncoder::VersionBits(r.version), r.bits) << r.version;
    EXPECT_EQ(CQrEncoder::GeneratorExponents(7), (std::vector<int32_t>{87, 229, 146, 149, 238, 102, 21}));
    EXPECT_EQ(CQrEncoder::DataCodewordsM(1), 16);
    EXPECT_EQ(CQrEncoder::DataCodewordsM(25), 1000);
    EXPECT_EQ(CQrEncoder::DataCodewordsM(40), 2334);
}

TEST(QrTables, SymbolCarriesItsFormatAndVersionBits) {
    auto qr = std::make_unique<CQrEncoder>();
    const std::string text = Repeat("version information ", 200);
    ASSERT_TRUE(qr->Encode(text.c_str(), 0));
    const int n = qr->Size();
    ASSERT_GE(qr->Version(), 7);
    uint32_t format = 0;
    // Bits 0 to 7 run leftwards from the right edge in row 8, and bits 8 to 14 run down column 8
    // to the bottom edge.
    for (int i = 0; i < 8; ++i) format |= uint32_t(qr->IsDark(n - 1 - i, 8)) << i;
    for (int i = 8; i < 15; ++i) format |= uint32_t(qr->IsDark(8, n - 15 + i)) << i;
    EXPECT_EQ(format, CQrEncoder::FormatBits(0, qr->Mask()));
    uint32_t version = 0;
    // The block is 3 modules wide and 6 high at the top right: bit 17 is at x = n - 9, y = 5.
    for (int i = 0; i < 18; ++i) version |= uint32_t(qr->IsDark(n - 11 + i % 3, i / 3)) << i;
    EXPECT_EQ(version, CQrEncoder::VersionBits(qr->Version()));
    EXPECT_TRUE(qr->IsDark(8, n - 8));
}

TEST(QrSegments, SegmentationRules) {
    CQrEncoder qr;
    struct Row {
        const char* name;
        std::string text;
        int group;
        std::vector<std::pair<int, int>> segments;
        int bits;
    };
    // A segment costs 4 mode bits, a length field and its data. In group 0 the mixed text splits
    // into 46 + 36 + 46 = 128 bits; in group 2 the length fields are wider, the split would cost
    // 50 + 44 + 50 = 144, and a single byte segment wins with 140.
    const Row rows[] = {
        {"sixteen digits", "0123456789012345", 0, {{QRMODE_NUMERIC, 16}}, 68},
        {"delivery address", "http://192.168.1.10:8080", 0, {{QRMODE_8BIT, 4}, {QRMODE_ALNUM, 20}}, 167},
        {"mixed, small versions", "ABC123def456GHI", 0, {{QRMODE_ALNUM, 6}, {QRMODE_8BIT, 3}, {QRMODE_ALNUM, 6}}, 128},
        {"mixed, large versions", "ABC123def456GHI", 2, {{QRMODE_8BIT, 15}}, 4 + 16 + 120},
        {"alternating", "1A2B3C", 0, {{QRMODE_ALNUM, 6}}, 4 + 9 + 33},
        {"kanji", "\x82\xA0", 0, {{QRMODE_KANJI, 2}}, 4 + 8 + 13},
        {"lone lead byte", "A\x82", 0, {{QRMODE_8BIT, 2}}, 4 + 8 + 16},
    };
    for (const Row& r : rows) {
        const int bits = qr.BuildSegments(reinterpret_cast<const uint8_t*>(r.text.data()),
                                          static_cast<int32_t>(r.text.size()), r.group);
        EXPECT_EQ(bits, r.bits) << r.name;
        std::vector<std::pair<int, int>> got;
        for (const QrSegment& s : qr.Segments()) got.emplace_back(s.mode, s.length);
        EXPECT_EQ(got, r.segments) << r.name;
    }
    EXPECT_EQ(CQrEncoder::KanjiValue(0x82, 0xA0), 288);
}

// The kanji codes are 0x8140-0x9FFC and 0xE040-0xEBBF; the second byte's upper
// limit is 0xBF only in the last row, 0xEB.
TEST(QrSegments, KanjiPairsCoverBothCodeRangesToTheirEnds) {
    // The last code, 0xEBBF, has the value 42 x 192 + 127 = 8191, the largest that the 13 bits of
    // a kanji can hold.
    const struct {
        uint8_t first, second;
        bool kanji;
    } rows[] = {
        {0x81, 0x40, true},  {0x81, 0x3F, false}, {0x9F, 0xFC, true},  {0x9F, 0xFD, false},
        {0x80, 0x40, false}, {0xA0, 0x40, false}, {0xDF, 0x80, false}, {0xE0, 0x40, true},
        {0xE0, 0xC0, true},  {0xE0, 0xFC, true},  {0xE0, 0xFD, false}, {0xEA, 0xA4, true},
        {0xEA, 0xFC, true},  {0xEB, 0xBF, true},  {0xEB, 0xC0, false}, {0xEC, 0x40, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CQrEncoder::IsKanji(r.first, r.second), r.kanji) << std::hex << int(r.first) << ' ' << int(r.second);
    // A pair of the second range past 0xBF is encoded as kanji, with its value.
    CQrEncoder qr;
    const uint8_t text[] = {0xE0, 0xC0};
    EXPECT_EQ(qr.BuildSegments(text, 2, 0), 4 + 8 + 13);
    ASSERT_EQ(qr.Segments().size(), 1u);
    EXPECT_EQ(qr.Segments()[0].mode, QRMODE_KANJI);
}

TEST(QrEncode, VersionsCapacityAndRepeatability) {
    auto qr = std::make_unique<CQrEncoder>();
    ASSERT_TRUE(qr->Encode("0123456789012345", 0));
    EXPECT_EQ(qr->Version(), 1);
    ASSERT_TRUE(qr->Encode("ABC123def456GHI", 0));
    EXPECT_EQ(qr->Version(), 1); // 128 bits fill version 1 exactly
    // 2331 bytes need 4 + 16 + 18648 = 18668 bits and version 40 offers 2334 x 8 = 18672; one more
    // byte is 4 bits too long, which FindVersion reports as 0.
    const std::string max = Repeat("x", 2331), over = Repeat("x", 2332);
    EXPECT_TRUE(qr->Encode(max.c_str(), 0));
    EXPECT_EQ(qr->Version(), 40);
    EXPECT_EQ(qr->FindVersion(max.c_str(), 0), 40);
    EXPECT_FALSE(qr->Encode(over.c_str(), 0));
    EXPECT_EQ(qr->FindVersion(over.c_str(), 0), 0);
    EXPECT_FALSE(qr->Encode("", 0));
    // Many tiny segments: refused, not overrun.
    EXPECT_FALSE(qr->Encode(Repeat("a1", 4000).c_str(), 0));

    // Two fresh encoders must agree in mask and in each module, so the symbol may depend on
    // nothing but the text.
    auto a = std::make_unique<CQrEncoder>(), b = std::make_unique<CQrEncoder>();
    const char* text = "http://10.0.0.7:8080";
    ASSERT_TRUE(a->Encode(text, 0));
    ASSERT_TRUE(b->Encode(text, 0));
    EXPECT_EQ(a->Mask(), b->Mask());
    for (int x = 0; x < a->Size(); ++x)
        for (int y = 0; y < a->Size(); ++y) ASSERT_EQ(a->IsDark(x, y), b->IsDark(x, y));
}

} // namespace
