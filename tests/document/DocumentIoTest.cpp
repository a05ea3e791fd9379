#include "game/document/DocumentIo.h"

#include "DocumentTestSupport.h"
#include "shared/datafile/DataFile.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace doctest;
using namespace document;

TEST(DocumentIo, TextFilesEndEveryLineWithCrLfOnce)
{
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
        ASSERT_TRUE(WriteTextFile(dir.Path("t.txt").c_str(), row.text)) << row.name;
        EXPECT_EQ(row.bytes, ReadBytes(dir.Native("t.txt"))) << row.name;
    }
}

TEST(DocumentIo, FailedTextSaveKeepsTheOldFile)
{
    TempFolder dir;
    ASSERT_TRUE(WriteTextFile(dir.Path("t.txt").c_str(), "old\n"));
    EXPECT_FALSE(WriteTextFile(dir.Path("none/t.txt").c_str(), "new\n"));
    std::filesystem::create_directories(dir.Native("d.txt/x"));
    EXPECT_FALSE(WriteTextFile(dir.Path("d.txt").c_str(), "new\n"));
    EXPECT_EQ("old\r\n", ReadBytes(dir.Native("t.txt")));
}

TEST(DocumentIo, LineReader)
{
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

TEST(DocumentIo, AnsiFieldsAndMagics)
{
    char field[8];
    PutAnsiField(field, sizeof field, u"日本語です"); // 10 bytes: three characters fit with the NUL
    EXPECT_EQ(6u, std::strlen(field));
    EXPECT_EQ(u"日本語", GetAnsiField(field, sizeof field));
    PutAnsiField(field, sizeof field, u"ab");
    EXPECT_EQ(0, std::memcmp(field, "ab\0\0\0\0\0\0", 8));
    const char full[4] = {'a', 'b', 'c', 'd'}; // no terminator
    EXPECT_EQ(u"abcd", GetAnsiField(full, sizeof full));

    uint8_t magic[16];
    PutMagic(magic, "ZK_Game_____100");
    EXPECT_TRUE(MagicMatches(magic, "ZK_Game_____100"));
    magic[15] = 'x';
    EXPECT_TRUE(MagicMatches(magic, "ZK_Game_____100"));
    magic[14] = 'x';
    EXPECT_FALSE(MagicMatches(magic, "ZK_Game_____100"));
}

TEST(DocumentIo, PayloadReaderStopsAtTheEnd)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    PayloadReader in(bytes, sizeof bytes);
    int32_t v = 0;
    int16_t h = 0;
    EXPECT_TRUE(in.I32(v));
    EXPECT_EQ(0x04030201, v);
    EXPECT_FALSE(in.I32(v));
    EXPECT_FALSE(in.Ok());
    EXPECT_FALSE(in.I16(h)); // stays failed
}

TEST(DocumentIo, DataFilePayloadsAreBounded)
{
    TempFolder dir;
    const std::vector<uint8_t> payload(100000, 7);
    ASSERT_TRUE(WriteDataFilePayload(dir.Path("p.bin").c_str(), nullptr, kDataFileBlockSize, payload));
    std::vector<uint8_t> back;
    EXPECT_EQ(0, ReadDataFilePayload(dir.Path("p.bin").c_str(), payload.size(), back));
    EXPECT_EQ(payload, back);
    EXPECT_EQ(DFERR_FORMAT, ReadDataFilePayload(dir.Path("p.bin").c_str(), payload.size() - 1, back));
    EXPECT_TRUE(back.empty());
    EXPECT_NE(0, ReadDataFilePayload(dir.Path("missing.bin").c_str(), 10, back));
}
