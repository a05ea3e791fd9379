#include "game/document/DocumentFiles.h"

#include "DocumentTestSupport.h"
#include "SettingsTestSupport.h"
#include "game/document/DesignFile.h"
#include "game/document/GameFile.h"
#include "game/document/LocalSettings.h"
#include "game/document/OptionFile.h"
#include "game/document/Player.h"
#include "shared/datafile/DataFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace docfile;
using doctest::ReadBytes;
using doctest::TempFolder;

TEST(DocumentFiles, LineEndsBecomeCrlfExactlyOnce) {
    struct Row {
        const char* name;
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"lf", "a\nb\n", "a\r\nb\r\n"},        {"crlf kept once", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"mixed", "a\r\nb\nc", "a\r\nb\r\nc"}, {"no line end", "abc", "abc"},
        {"empty lines", "\n\n", "\r\n\r\n"},   {"lone CR kept", "a\rb\n", "a\rb\r\n"},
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

// Game, design and player files take their magic whole, terminator included; the
// option file and the local settings look at its first 15 characters only.
TEST(DocumentFiles, EachFileKindReadsItsMagicAsItsReaderDoes) {
    struct Row {
        const char* name;
        std::vector<uint8_t> payload;
        std::function<bool(const std::vector<uint8_t>&)> read;
        bool sixteenthByteIgnored;
    };
    settingstest::TempFolder tmp;
    CPlayerComp player;
    player.handle = u"魔法";
    ThemeRecord design;
    DefaultThemeRecord(design, 1700000000);
    OptionRecord options;
    DefaultOptionRecord(options, u"editor", u"voice");
    LocalPropRecord local;
    const LocalPropScreen screen{1.0, 1280, 1024};
    DefaultLocalProp(local, screen);
    ByteWriter localPayload;
    localPayload.Magic("ZK_Local____100");
    localPayload.Bytes(&local, sizeof local);
    const Row rows[] = {
        {"game", BuildGameFilePayload(GameFileData{}),
         [](const std::vector<uint8_t>& p) {
             GameFileData g;
             return ParseGameFilePayload(p.data(), p.size(), g) == 1;
         },
         false},
        {"design", BuildThemePayload(design, {}),
         [](const std::vector<uint8_t>& p) {
             ThemeRecord r;
             std::vector<ThemeEntry> entries;
             return ParseThemePayload(p, r, entries);
         },
         false},
        {"player", player.BuildPayload(),
         [](const std::vector<uint8_t>& p) {
             CPlayerComp c;
             int failure = 0;
             return c.ParsePayload(p, &failure);
         },
         false},
        {"options", BuildOptionPayload(options, CPlayerHuman()),
         [](const std::vector<uint8_t>& p) {
             OptionRecord r;
             CPlayerHuman h;
             return ParseOptionPayload(p, u"editor", r, h);
         },
         true},
        {"local settings", localPayload.Data(),
         [&tmp, &screen](const std::vector<uint8_t>& p) {
             if (!settingstest::WritePlainDataFile(tmp.Wide("LocalProp.zkl"), p)) return false;
             LocalPropRecord r;
             return LoadLocalProp(tmp.Wide("LocalProp.zkl"), screen, r) == 1;
         },
         true},
    };
    for (const Row& r : rows) {
        ASSERT_GE(r.payload.size(), 16u) << r.name;
        EXPECT_EQ(r.payload[15], 0) << r.name;
        EXPECT_TRUE(r.read(r.payload)) << r.name;
        std::vector<uint8_t> sixteenth = r.payload;
        sixteenth[15] = 'x';
        EXPECT_EQ(r.read(sixteenth), r.sixteenthByteIgnored) << r.name;
        std::vector<uint8_t> fifteenth = r.payload;
        fifteenth[14] = 'x';
        EXPECT_FALSE(r.read(fifteenth)) << r.name;
    }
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

TEST(DocumentFiles, TextFilesEndEveryLineWithCrLfOnce) {
    TempFolder dir;
    struct Row {
        const char* name;
        std::string text;
        std::string bytes;
    };
    const Row rows[] = {
        {"lone LF", "a\nb\n", "a\r\nb\r\n"},
        {"CR LF kept", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"mixed", "a\r\n\nb", "a\r\n\r\nb"},
        {"leading LF", "\nx", "\r\nx"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(WriteTextFile(dir.Wide("t.txt").c_str(), row.text)) << row.name;
        EXPECT_EQ(row.bytes, ReadBytes(dir.File("t.txt"))) << row.name;
    }
}

TEST(DocumentFiles, FailedTextSaveKeepsTheOldFile) {
    TempFolder dir;
    ASSERT_TRUE(WriteTextFile(dir.Wide("t.txt").c_str(), "old\n"));
    EXPECT_FALSE(WriteTextFile(dir.Wide("none/t.txt").c_str(), "new\n"));
    std::filesystem::create_directories(dir.File("d.txt/x"));
    EXPECT_FALSE(WriteTextFile(dir.Wide("d.txt").c_str(), "new\n"));
    EXPECT_EQ("old\r\n", ReadBytes(dir.File("t.txt")));
}

TEST(DocumentFiles, LineReader) {
    TextLineReader r("one\r\ntwo\n\r\nlong line\nlast");
    std::string line;
    EXPECT_EQ(3, r.Next(line));
    EXPECT_EQ("one", line);
    EXPECT_EQ(3, r.Next(line));
    EXPECT_EQ(0, r.Next(line));
    EXPECT_EQ(-2, r.Next(line, 5));
    EXPECT_EQ(4, r.Next(line));
    EXPECT_EQ("last", line);
    EXPECT_EQ(-1, r.Next(line));
}

TEST(DocumentFiles, AnsiFieldsAndMagics) {
    char field[8];
    PutAnsiField(field, sizeof field, u"日本語です"); // 10 bytes: three characters fit with the NUL
    EXPECT_EQ(6u, std::strlen(field));
    EXPECT_EQ(u"日本語", AnsiField(field, sizeof field));
    PutAnsiField(field, sizeof field, u"ab");
    EXPECT_EQ(0, std::memcmp(field, "ab\0\0\0\0\0\0", 8));
    const char full[4] = {'a', 'b', 'c', 'd'}; // no terminator
    EXPECT_EQ(u"abcd", AnsiField(full, sizeof full));

    uint8_t magic[16];
    PutMagic(magic, "ZK_Game_____100");
    EXPECT_TRUE(MagicMatches(magic, "ZK_Game_____100"));
    magic[15] = 'x';
    EXPECT_TRUE(MagicMatches(magic, "ZK_Game_____100"));
    magic[14] = 'x';
    EXPECT_FALSE(MagicMatches(magic, "ZK_Game_____100"));
}

TEST(DocumentFiles, PayloadReaderStopsAtTheEnd) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    ByteReader in(bytes, sizeof bytes);
    int32_t v = 0;
    int16_t h = 0;
    EXPECT_TRUE(in.I32(v));
    EXPECT_EQ(0x04030201, v);
    EXPECT_FALSE(in.I32(v));
    EXPECT_FALSE(in.Ok());
    EXPECT_FALSE(in.I16(h)); // stays failed
}

TEST(DocumentFiles, DataFilePayloadsAreBounded) {
    TempFolder dir;
    // Longer than one container run, so the writer hands it over in parts.
    std::vector<uint8_t> payload((2u << 20) + 123);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    ASSERT_TRUE(WriteDataFilePayload(dir.Wide("p.bin"), payload, kDataFileBlockSize, nullptr, false));
    std::vector<uint8_t> back;
    EXPECT_EQ(ReadStatus::Ok, ReadDataFilePayload(dir.Wide("p.bin"), nullptr, payload.size(), back));
    EXPECT_EQ(payload, back);
    EXPECT_EQ(ReadStatus::TooLarge, ReadDataFilePayload(dir.Wide("p.bin"), nullptr, payload.size() - 1, back));
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(ReadStatus::Missing, ReadDataFilePayload(dir.Wide("missing.bin"), nullptr, 10, back));
}

// A file's kind is told by the first bytes of its payload, whatever its length;
// a payload shorter than asked gives what it has.
TEST(DocumentFiles, TheHeadOfAPayloadIsReadWithoutTheRest) {
    TempFolder dir;
    std::vector<uint8_t> payload((2u << 20) + 123);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    ASSERT_TRUE(WriteDataFilePayload(dir.Wide("big.bin"), payload, kDataFileBlockSize, nullptr, true));
    ASSERT_TRUE(WriteDataFilePayload(dir.Wide("short.bin"), {1, 2, 3}, kDataFileBlockSize, nullptr, false));
    std::vector<uint8_t> head;
    EXPECT_EQ(ReadStatus::Ok, ReadDataFileHead(dir.Wide("big.bin"), 16, head));
    EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + 16), head);
    EXPECT_EQ(ReadStatus::Ok, ReadDataFileHead(dir.Wide("short.bin"), 16, head));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), head);
    EXPECT_EQ(ReadStatus::Missing, ReadDataFileHead(dir.Wide("missing.bin"), 16, head));
    EXPECT_TRUE(head.empty());
}
