#include "game/document/DocumentFiles.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

using namespace docfile;

TEST(DocumentFiles, LineEndsBecomeCrlfExactlyOnce) {
    struct Row {
        const char* name;
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"lf", "a\nb\n", "a\r\nb\r\n"},
        {"crlf kept once", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"mixed", "a\r\nb\nc", "a\r\nb\r\nc"},
        {"no line end", "abc", "abc"},
        {"empty lines", "\n\n", "\r\n\r\n"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ToCrlf(r.in), r.out) << r.name;
        EXPECT_EQ(StripCr(ToCrlf(r.in)), StripCr(r.in)) << r.name;
    }
}

TEST(DocumentFiles, AnsiFieldsAreCutOnACharacterBoundaryAndTerminated) {
    // Three double-byte characters need 6 bytes; a field of 6 keeps two of them.
    ByteWriter w;
    w.Ansi(u"あいう", 6);
    ASSERT_EQ(w.Size(), 6u);
    EXPECT_EQ(w.Data()[4], 0);
    EXPECT_EQ(w.Data()[5], 0);
    ByteReader r(w.Data());
    std::u16string text;
    ASSERT_TRUE(r.Ansi(6, text));
    EXPECT_EQ(text, u"あい");
    EXPECT_TRUE(r.AtEnd());
}

TEST(DocumentFiles, ReaderStopsAtTheEndAndStaysFailed) {
    const std::vector<uint8_t> bytes = {1, 0, 0, 0, 2};
    ByteReader r(bytes);
    int32_t v = 0;
    EXPECT_TRUE(r.I32(v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(r.I32(v));
    uint8_t b = 0;
    EXPECT_FALSE(r.U8(b)) << "a failed reader reads nothing more";
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(DocumentFiles, MagicComparesFifteenCharacters) {
    ByteWriter w;
    w.Magic("ZK_Option___100");
    std::vector<uint8_t> withJunk = w.Data();
    withJunk[15] = 'x'; // byte 15 is taken as NUL
    ByteReader a(withJunk);
    EXPECT_TRUE(a.Magic("ZK_Option___100"));
    std::vector<uint8_t> other = w.Data();
    other[14] = '1';
    ByteReader b(other);
    EXPECT_FALSE(b.Magic("ZK_Option___100"));
}

TEST(DocumentFiles, AtomicSaveReplacesTheFileAndFailsWithoutAFolder) {
    settingstest::TempFolder tmp;
    const std::string path = tmp.File("raw.bin");
    const uint8_t first[3] = {1, 2, 3};
    const uint8_t second[2] = {9, 8};
    ASSERT_TRUE(SaveFileAtomically(path, first, sizeof first));
    ASSERT_TRUE(SaveFileAtomically(path, second, sizeof second));
    EXPECT_EQ(settingstest::ReadBytes(path), (std::vector<uint8_t>{9, 8}));
    EXPECT_FALSE(SaveFileAtomically(tmp.File("missing/raw.bin"), first, sizeof first));
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp.Path())) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

TEST(DocumentFiles, PayloadReadsAreCappedAndReportWhy) {
    settingstest::TempFolder tmp;
    std::vector<uint8_t> out;
    EXPECT_EQ(ReadDataFilePayload(tmp.Wide("none"), nullptr, 100, out), ReadStatus::Missing);
    ASSERT_TRUE(settingstest::WritePlainDataFile(tmp.Wide("big"), std::vector<uint8_t>(1000, 7)));
    EXPECT_EQ(ReadDataFilePayload(tmp.Wide("big"), nullptr, 999, out), ReadStatus::TooLarge);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ReadDataFilePayload(tmp.Wide("big"), nullptr, 1000, out), ReadStatus::Ok);
    EXPECT_EQ(out.size(), 1000u);
    ASSERT_TRUE(settingstest::WritePlainDataFile(tmp.Wide("locked"), {1, 2}, u"secret"));
    EXPECT_EQ(ReadDataFilePayload(tmp.Wide("locked"), nullptr, 100, out), ReadStatus::Protected);
    int asked = 0;
    std::u16string given;
    auto ask = [&](std::u16string& p) {
        ++asked;
        p = u"secret";
        return true;
    };
    EXPECT_EQ(ReadDataFileAsking(tmp.Wide("locked"), 100, ask, given, out), ReadStatus::Ok);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(given, u"secret");
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2}));
}
