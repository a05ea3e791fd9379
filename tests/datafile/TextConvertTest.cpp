#include "shared/datafile/TextConvert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace {

TEST(TextConvert, RingsReuseSlotsAfterTheirLength) {
    const char16_t* first = AnsiToWide("one");
    for (int i = 0; i < 7; ++i) AnsiToWide("x");
    EXPECT_EQ(std::u16string(first), u"one"); // still valid after 7 more calls
    const char16_t* ninth = AnsiToWide("nine");
    EXPECT_EQ(ninth, first);

    const char* a = WideToAnsi(u"a");
    WideToAnsi(u"b");
    WideToAnsi(u"c");
    EXPECT_STREQ(a, "a");
    EXPECT_EQ(WideToAnsi(u"d"), a);
}

TEST(TextConvert, RingsArePerThread) {
    const char16_t* mine = AnsiToWide("main");
    std::thread t([] {
        for (int i = 0; i < 20; ++i) AnsiToWide("other");
    });
    t.join();
    EXPECT_EQ(std::u16string(mine), u"main");
}

TEST(TextConvert, ConvertsCp932BothWays) {
    EXPECT_EQ(std::u16string(AnsiToWideShort("\x8d\x95\x94\xd4")), u"\u9ed2\u756a");
    EXPECT_STREQ(WideToAnsiShort(u"\u9ed2\u756a"), "\x8d\x95\x94\xd4");
    EXPECT_STREQ(WideToAnsi(nullptr), "");
}

TEST(TextConvert, ShortAnsiCutsAtByteLimitOnCharacterBoundary) {
    // 130 double-byte characters are 260 bytes: more than the 255 that fit.
    std::u16string text(130, u'\u3042');
    const char* out = WideToAnsiShort(text.c_str());
    size_t len = std::strlen(out);
    EXPECT_LE(len, 255u);
    EXPECT_EQ(len % 2, 0u); // never half a character
    EXPECT_EQ(len, 254u);

    std::string longAnsi(300, 'a');
    EXPECT_EQ(std::u16string(AnsiToWideShort(longAnsi.c_str())).size(), 259u);
}

TEST(GetToken, SplitsOnBlanksTabsAndLineEnds) {
    const char* text = "  first\t\tsecond \r\n";
    char buf[16];
    struct Row {
        int n;
        const char* token;
        int result;
    } rows[] = {{0, "first", 6}, {1, "second", 7}, {2, "", 1}, {9, "", 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(GetToken(text, r.n, buf, sizeof buf), r.result);
        EXPECT_STREQ(buf, r.token);
    }
    EXPECT_EQ(GetToken("abcdefgh", 0, buf, 4), 4); // cut: result is the buffer size
    EXPECT_STREQ(buf, "abc");
}

TEST(StrEqualNoCase, ComparesAsciiLettersWithoutCase) {
    EXPECT_EQ(StrEqualNoCase("Content-Length", "content-LENGTH"), 1);
    EXPECT_EQ(StrEqualNoCase("abc", "abcd"), 0);
    EXPECT_EQ(StrEqualNoCase("abc", "abd"), 0);
    EXPECT_EQ(StrEqualNoCase("", ""), 1);
}

TEST(FormatIPv4, PrintsLowestByteFirst) {
    char buf[16];
    uint32_t addr = 192u | (168u << 8) | (0u << 16) | (1u << 24);
    EXPECT_EQ(FormatIPv4(addr, buf), 11);
    EXPECT_STREQ(buf, "192.168.0.1");
}

TEST(FormatTime, CTimeAndDateTimeForms) {
    setenv("TZ", "UTC", 1);
    tzset();
    char buf[128];
    EXPECT_EQ(FormatCTime(784111777, buf), 25);
    EXPECT_STREQ(buf, "Sun Nov  6 08:49:37 1994");
    EXPECT_EQ(FormatDateTime(784111777, buf), 19);
    EXPECT_STREQ(buf, "1994/11/06 08:49:37");
}

TEST(ParseRfc1123Date, ReadsTheDateAsUtc) {
    setenv("TZ", "Asia/Tokyo", 1); // the local zone must not shift the result
    tzset();
    struct Row {
        const char* text;
        int32_t expected;
    } rows[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Tue, 15 Apr 2025 00:00:00 GMT", 1744675200},
        {"Tue, 15 apr 2025 00:00:00 GMT", 1744675200},
        {"Wed, 15 Foo 2025 00:00:00 GMT", 1736899200}, // unknown month: January
        {"", 0},                                       // nothing readable: the epoch
        {"Sun, 06 Nov 1994", 784080000},               // no time: midnight
        // Numbers too large to read, or a time beyond the 32-bit result: no date.
        {"Sun, 06 Nov 99999999999 08:49:37 GMT", 0},
        {"Sun, 06 Nov 2147483648 08:49:37 GMT", 0},
        {"Sun, 99999999999999999999 Nov 1994 08:49:37 GMT", 0},
        {"Sun, 06 Nov 2100 08:49:37 GMT", 0},
        {"Sun, 2147483647 Nov 1994 08:49:37 GMT", 0},
        {"Fri, 13 Dec 1901 20:45:52 GMT", INT32_MIN},
        {"Tue, 19 Jan 2038 03:14:07 GMT", INT32_MAX},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(ParseRfc1123Date(r.text), r.expected);
    }
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST(FreeBlockList, FreesBlocksAndEmptiesTheList) {
    BlockList list;
    list.count = 3;
    list.blocks = static_cast<void**>(std::malloc(3 * sizeof(void*)));
    for (int i = 0; i < 3; ++i) list.blocks[i] = std::malloc(16);
    FreeBlockList(list); // the address sanitizer build checks nothing leaks
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.blocks, nullptr);
}

} // namespace
