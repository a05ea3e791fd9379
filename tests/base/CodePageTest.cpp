/*
 * Checks the conversions between CP932, UTF-16 and UTF-8, and the path encoding built for the
 * native file system. A table drives the pairs that must convert both ways; separate tests take
 * the one-way cases, characters with no counterpart, short buffers and concurrent use. Expected
 * bytes are written as hex escapes, so the results do not depend on the encoding of the source.
 */
#include "platform/base/CodePage.h"
#include "platform/base/Path.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

struct MappingCase {
    const char* name;
    std::string ansi;
    std::u16string wide;
};

// CP932 differs from plain Shift_JIS in a few well-known places; files written by
// the program and its peers rely on the CP932 forms.
const MappingCase kMappings[] = {
    {"ascii", "abc", u"abc"},
    {"backslash_stays_backslash", "\x5c", u"\\"},
    {"wave_dash_is_fullwidth_tilde", "\x81\x60", u"\uFF5E"},
    {"minus_is_fullwidth_hyphen_minus", "\x81\x7c", u"\uFF0D"},
    {"backslash_fullwidth", "\x81\x5f", u"\uFF3C"},
    {"hiragana", "\x82\xa0\x82\xa2", u"\u3042\u3044"},
    {"halfwidth_katakana", "\xb1", u"\uFF71"},
    {"nec_special_circled_one", "\x87\x40", u"\u2460"},
};

TEST(CodePage, KnownMappingsRoundTrip) {
    for (const auto& c : kMappings) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnsiToUtf16(c.ansi), c.wide);
        EXPECT_EQ(Utf16ToAnsi(c.wide), c.ansi);
    }
}

// U+301C stands outside the table because it does not round-trip: its bytes 81 60 decode to
// U+FF5E.
TEST(CodePage, WaveDashEncodesToTheSameByteAsFullwidthTilde) { EXPECT_EQ(Utf16ToAnsi(u"\u301C"), "\x81\x60"); }

TEST(CodePage, UnconvertibleCharactersBecomeQuestionMarks) {
    EXPECT_EQ(Utf16ToAnsi(u"a\u00e9b"), "a?b");             // e-acute has no CP932 form
    EXPECT_EQ(Utf16ToAnsi(u"x\U0001F600y"), "x?y");         // a surrogate pair is one character
    EXPECT_EQ(AnsiToUtf16(std::string("a\x81", 2)), u"a?"); // a cut double-byte character
}

// The returned length leaves out the terminator, and the capacity includes it. For the wide form
// the capacity counts char16_t units, not bytes, so 3 leaves room for two characters.
TEST(CodePage, BufferFormCutsOnCharacterBoundaryAndTerminates) {
    char out[4];
    // Three double-byte characters need 6 bytes; only one whole one fits in 3.
    size_t n = Utf16ToAnsi(u"\u3042\u3044\u3046", out, sizeof out);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::string(out), "\x82\xa0");

    char16_t wide[3];
    n = AnsiToUtf16("abcdef", wide, 3);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::u16string(wide), u"ab");
}

TEST(CodePage, Utf8RoundTrip) {
    std::u16string text = u"\u9ed2\u756a x \U0001F600";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    // U+9ED2 needs three bytes: its bits split as 1001, 111011 and 010010, giving E9 BB 92.
    EXPECT_EQ(Utf16ToUtf8(u"\u9ed2"), "\xe9\xbb\x92");
}

TEST(CodePage, ConvertsOnManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run. Each thread
        // writes its own element of failures, so no lock is needed, and the counts are read after
        // the joins.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i)
                if (AnsiToUtf16("\x82\xa0z") != u"\u3042z" || Utf16ToAnsi(u"\u3042z") != "\x82\xa0z") ++failures[t];
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(Path, NativePathTurnsSeparatorsAndEncodesUtf8) {
    EXPECT_EQ(NativePath(u"ReversiEngine\\Module\\a.so"), "ReversiEngine/Module/a.so");
    EXPECT_EQ(NativePath(u"/home/\u9ed2/x"), "/home/\xe9\xbb\x92/x");
    EXPECT_FALSE(ProgramFolder().empty());
}

} // namespace
