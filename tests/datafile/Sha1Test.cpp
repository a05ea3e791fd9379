/*
 * Checks a SHA-1 implementation by feeding it bytes through Input, taking the digest with Result
 * and comparing it as hexadecimal text. Known digests cover the padding cases, and splitting the
 * same data in different ways must not change the outcome. The remaining tests cover the object's
 * state: both calls return 0 on success and -1 on refusal, and input after a result spoils the
 * object until Reset.
 */
#include "shared/datafile/Sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes two lower-case digits for each byte, with a leading zero where needed, so 10 becomes
// "0a". The buffer holds the two digits and the terminator.
std::string Hex(const uint8_t* d) {
    std::string s;
    char buf[3];
    for (int i = 0; i < CSha1::kDigestSize; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        s += buf;
    }
    return s;
}

// Hashes the data in one call on a new object. It uses EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::string Digest(const std::vector<uint8_t>& data) {
    CSha1 sha;
    EXPECT_EQ(sha.Input(data.data(), data.size()), 0);
    uint8_t d[CSha1::kDigestSize];
    EXPECT_EQ(sha.Result(d), 0);
    return Hex(d);
}

std::vector<uint8_t> Sha1Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// As 7 is odd, the values repeat only after 256 bytes, so neighbouring 64-byte blocks differ and a
// mixed-up block changes the digest.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

// digest is lower-case hexadecimal, to match what Hex produces.
struct Vector {
    const char* name;
    std::vector<uint8_t> data;
    const char* digest;
};

TEST(Sha1, StandardAndPaddingBoundaryVectors) {
    // The lengths 119 and 120 are 64 + 55 and 64 + 56, which repeats the padding boundary in the
    // second block. A million bytes are exactly 15625 blocks.
    const Vector cases[] = {
        {"empty", {}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", Sha1Bytes("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"two-block FIPS message", Sha1Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"million a", std::vector<uint8_t>(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        // 55 bytes leave room for 0x80 and the length; 56 push the length into an
        // extra block; 64 fill a block exactly.
        {"55 bytes", Pattern(55), "ddf57317ef34bfee3b6df83d359098930eb278bc"},
        {"56 bytes", Pattern(56), "a0d492bb0fc889d0eca3bc137066ab6f4f74f369"},
        {"57 bytes", Pattern(57), "11a02dcf95859677a62e75024067c22b165d890f"},
        {"63 bytes", Pattern(63), "c55856749bef509bdfe6bfebfc7bf4e793e82132"},
        {"64 bytes", Pattern(64), "bede92be29c3874e1b54ddc77988d606fc857a8e"},
        {"65 bytes", Pattern(65), "b05a80522b053d6dc7e0a517d0e70212c7dad11f"},
        {"119 bytes", Pattern(119), "504e27376a6e0f0dba8295b85cb25dc4dfa17d23"},
        {"120 bytes", Pattern(120), "82134b02fb3f702491be9bed581eeab59334acb2"},
    };
    for (const Vector& v : cases) EXPECT_EQ(Digest(v.data), v.digest) << v.name;
}

TEST(Sha1, InputInPiecesEqualsInputAtOnce) {
    const std::vector<uint8_t> data = Pattern(1000);
    const std::string whole = Digest(data);
    // Pieces of 64 stay in step with the blocks, while 63 and 65 shift against them by one byte
    // each call. With 999 a single byte is left for the last call.
    for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 999u}) {
        CSha1 sha;
        for (size_t i = 0; i < data.size(); i += piece)
            ASSERT_EQ(sha.Input(data.data() + i, std::min(piece, data.size() - i)), 0);
        uint8_t d[CSha1::kDigestSize];
        ASSERT_EQ(sha.Result(d), 0);
        EXPECT_EQ(Hex(d), whole) << "piece " << piece;
    }
}

TEST(Sha1, ResultIsStableAndInputAfterResultCorrupts) {
    CSha1 sha;
    sha.Input("abc", 3);
    uint8_t first[CSha1::kDigestSize], second[CSha1::kDigestSize];
    ASSERT_EQ(sha.Result(first), 0);
    // Asking again must not pad the message a second time.
    ASSERT_EQ(sha.Result(second), 0);
    EXPECT_EQ(Hex(first), Hex(second));

    EXPECT_EQ(sha.Input("d", 1), -1);
    uint8_t after[CSha1::kDigestSize] = {};
    // The refused input also spoils the finished digest, and the zeroed buffer shows that nothing
    // was written to it.
    EXPECT_EQ(sha.Result(after), -1);
    EXPECT_EQ(Hex(after), std::string(40, '0')); // no digest written
    EXPECT_EQ(sha.Input("e", 1), -1);

    // Reset clears the error, and the digest of "abc" shows that nothing of the earlier message
    // remains.
    EXPECT_EQ(sha.Reset(), 0);
    sha.Input("abc", 3);
    ASSERT_EQ(sha.Result(after), 0);
    EXPECT_EQ(Hex(after), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1, NullAndEmptyInput) {
    CSha1 sha;
    EXPECT_EQ(sha.Input(nullptr, 0), 0);
    // A null pointer is refused only when a length comes with it. Unlike input after a result,
    // this refusal does not spoil the object: the next calls succeed and give the digest of an
    // empty message.
    EXPECT_EQ(sha.Input(nullptr, 5), -1);
    EXPECT_EQ(sha.Input("x", 0), 0);
    uint8_t d[CSha1::kDigestSize];
    ASSERT_EQ(sha.Result(d), 0);
    EXPECT_EQ(Hex(d), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

} // namespace
