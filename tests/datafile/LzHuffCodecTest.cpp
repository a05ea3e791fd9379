/*
 * Checks the LZ window, the Huffman coder and the block format built from them, both apart and end
 * to end. Bytes fed to CLzWindow become 16-bit units: a value below 256 is a literal, a larger one
 * is a match length plus 253 and is followed by an offset unit. CHuffCoder turns units into bits
 * behind its own weight table, and decoding runs the same path backwards. Expected streams are put
 * together bit by bit with LsbBits, or written out as constants. The window keeps state between
 * calls, so an encoder goes through InitEncoder, Feed and Flush in that order, and a decoder needs
 * InitDecoder before DecodeTokens.
 */
#include "shared/datafile/LzHuffCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/datafile/LsbBits.h"

namespace {

// History length. A match at distance d is stored as offset H - d, so distance 1 gives 15359 and
// distance 5 gives 15355.
constexpr int32_t H = (1 << CLzWindow::kEncoderWindowBits) - CLzWindow::kEncoderMaxMatch; // 15360

using datafiletest::LsbBits;

// A literal takes one unit and a match of 3 or more bytes takes two, so two units per input byte
// are ample. The token count is not reset in between, so the count from Flush covers the units of
// Feed as well.
std::vector<uint16_t> Tokenise(const std::vector<uint8_t>& data) {
    std::vector<uint16_t> tokens(data.size() * 2 + 1);
    CLzWindow w;
    w.InitEncoder(tokens.data());
    w.Feed(data.data(), static_cast<int32_t>(data.size()));
    tokens.resize(static_cast<size_t>(w.Flush()));
    return tokens;
}

// The capacity must hold the whole expanded output. A refusal also comes back as an empty vector,
// so compare the result with non-empty data to notice it.
std::vector<uint8_t> Expand(const std::vector<uint16_t>& tokens, int32_t capacity) {
    std::vector<uint8_t> out(static_cast<size_t>(capacity));
    CLzWindow w;
    EXPECT_TRUE(w.InitDecoder(out.data(), capacity, 14, 1024));
    int32_t n = w.DecodeTokens(tokens.data(), static_cast<int32_t>(tokens.size()));
    if (n < 0) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> block = LzHuffCompress(data.data(), data.size());
    std::vector<uint8_t> out;
    EXPECT_TRUE(LzHuffDecompress(block.data(), block.size(), out));
    return out;
}

// Values run from 0 to alphabet - 1. The fixed seed gives the same bytes on each run, and a small
// alphabet such as 2 or 4 makes repeats of 3 or more bytes common.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng() % static_cast<uint32_t>(alphabet));
    return v;
}

// Fixed-size records with counters, names and flags, like the program's tables.
std::vector<uint8_t> LzRecords(size_t n) {
    // Each record has 40 bytes: the counter at 0, a score in the top 12 bits of a product at 4,
    // the name at 8 and the flag at 36. Names recur after 97 records and flags after 3. Bytes not
    // written stay zero, which gives short runs between the fields.
    std::vector<uint8_t> v;
    for (uint32_t i = 0; v.size() < n; ++i) {
        uint8_t rec[40] = {};
        std::memcpy(rec, &i, 4);
        uint32_t score = (i * 2654435761u) >> 20;
        std::memcpy(rec + 4, &score, 4);
        std::snprintf(reinterpret_cast<char*>(rec + 8), 24, "player%u", i % 97);
        rec[36] = static_cast<uint8_t>(i % 3);
        v.insert(v.end(), rec, rec + sizeof rec);
    }
    // The loop stops at or past n, so this cuts the last record when n is not a multiple of 40.
    v.resize(n);
    return v;
}

// Runs of one byte broken every period bytes: long hash chains whose matches fall
// just short of the maximum.
std::vector<uint8_t> BrokenRuns(size_t n, size_t period) {
    // The breaking bytes go through 2, 3, 4, 5, 1 and are never 0. With period 1023 the runs
    // between them hold 1022 zeros, below the maximum match of 1024; with period 1025 they hold
    // exactly 1024.
    std::vector<uint8_t> v(n, 0);
    for (size_t i = period; i < n; i += period) v[i] = static_cast<uint8_t>(1 + i / period % 5);
    return v;
}

// Pins the complete block for no input: an 8-byte head with the data length and the bit count,
// then P16, P8 and the tables of three coders that have no symbols.
TEST(LzHuffCodec, EmptyInputGivesMinimalBlock) {
    std::vector<uint8_t> block = LzHuffCompress(nullptr, 0);
    LsbBits b;
    b.Put(2, 16); // P16: no match
    b.Put(0, 8);  // P8
    for (int coder = 0; coder < 2; ++coder) {
        b.Put(1, 1); // variable-length weights
        // 256 fields of 5 bits are 1280 bits, or 160 bytes, and the 0xA0 below is that 160.
        b.Put(1, 1); // run-length coded: 256 five-bit zero fields = 160 zero bytes
        b.Put(0xFF, 8);
        b.Put(0xA0, 8);
    }
    b.Put(1, 1); // high-byte coder of alphabet 1: its run-length form is not shorter
    b.Put(0, 1);
    b.Put(0, 5);
    // The head holds two little-endian 32-bit numbers: length 0 and the bit count. That count is
    // 24 + 2 * 18 + 7 = 67, so it fits in the lowest byte.
    std::vector<uint8_t> expected = {0, 0, 0, 0, static_cast<uint8_t>(b.n), 0, 0, 0};
    expected.insert(expected.end(), b.bytes.begin(), b.bytes.end());
    EXPECT_EQ(block, expected);
    // Starts with old content, to show that decompressing replaces what the vector held and does
    // not append to it.
    std::vector<uint8_t> out{1, 2};
    ASSERT_TRUE(LzHuffDecompress(block.data(), block.size(), out));
    EXPECT_TRUE(out.empty());
}

// The window starts out filled with zeros, so the first zero already matches at distance 1 and no
// literal is needed. The length unit is 1024 + 253 = 1277; the shortest match, 3, would give 256,
// the first value after the literals.
TEST(LzHuffCodec, ZeroRunMatchesTheZeroHistory) {
    std::vector<uint8_t> zeros(1024, 0);
    std::vector<uint16_t> tokens = Tokenise(zeros);
    EXPECT_EQ(tokens, (std::vector<uint16_t>{1024 + 253, H - 1}));
    EXPECT_EQ(RoundTrip(zeros), zeros);
}

TEST(LzHuffCodec, OverlappingMatchRepeatsOneByte) {
    std::vector<uint8_t> xs(1025, 'x');
    std::vector<uint16_t> tokens = Tokenise(xs);
    // The literal, then a match whose source is one byte behind.
    EXPECT_EQ(tokens, (std::vector<uint16_t>{'x', 1024 + 253, H - 1}));
    // The capacity is exactly the output size, so a full page must still be accepted. The source
    // overlaps the target, so the copy has to go forward and read bytes it has just written.
    EXPECT_EQ(Expand(tokens, 1025), xs);
}

TEST(LzHuffCodec, TiesKeepTheNewestCandidate) {
    // "abcd" occurs twice before the third; the match must come from the newer copy.
    std::string s = "abcdXabcdYabcd";
    // The third "abcd" starts at index 10 and the earlier ones at 0 and 5, which makes the
    // distances 10 and 5. Both candidates match 4 bytes, so length alone can't decide.
    std::vector<uint8_t> data(s.begin(), s.end());
    std::vector<uint16_t> tokens = Tokenise(data);
    ASSERT_GE(tokens.size(), 4u);
    EXPECT_EQ(tokens[tokens.size() - 2], 4 + 253);
    EXPECT_EQ(tokens.back(), H - 5); // distance 5, not 10
}

// The 18 bits are two flags of 1, then 0xFF and 0xA0, least significant bit first. The flags shift
// both values by two places, which turns them into the bytes FF 83 02. Alphabet 1 takes the flags
// 1 and 0 and one five-bit zero field: 7 bits, byte 01.
TEST(LzHuffCodec, CoderTablesOfEmptyCoders) {
    struct Case {
        const char* name;
        int32_t alphabet;
        std::vector<uint8_t> expected;
        size_t bits;
    } cases[] = {
        {"low byte, 256 zero weights", 256, {0xFF, 0x83, 0x02}, 18},
        {"high byte, alphabet 1", 1, {0x01}, 7},
    };
    for (const Case& c : cases) {
        CHuffCoder coder;
        ASSERT_TRUE(coder.Build(c.alphabet, nullptr, 0));
        EXPECT_EQ(coder.Root(), -1) << c.name;
        std::vector<uint8_t> out(64, 0);
        uint64_t pos = 0;
        coder.WriteTable(out.data(), pos);
        EXPECT_EQ(pos, c.bits) << c.name;
        out.resize(static_cast<size_t>((pos + 7) / 8));
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// A tree of one leaf has no branch to give a code, yet a symbol must still take up a bit to be
// counted when decoding. The coder therefore gives a lone symbol the code 1 of length 1.
TEST(LzHuffCodec, SingleSymbolHasOneBitCodeOne) {
    std::vector<uint16_t> sym(5, 'a');
    CHuffCoder coder;
    ASSERT_TRUE(coder.Build(256, sym.data(), 5));
    EXPECT_EQ(coder.CodeLength('a'), 1);
    EXPECT_EQ(coder.CodeValue('a'), 1u);
    std::vector<uint8_t> data(7, 'a');
    EXPECT_EQ(RoundTrip(data), data);
}

// Weights have to fit in 16 bits, and 70000 does not, so the weights are halved: 70000 becomes
// 35000, the 60 of each of 'b' to 'f' becomes 30, and the 1 of 'z' stays 1. The reader sees only
// the written weights, so the codes must come from the scaled values on both sides.
TEST(LzHuffCodec, HeavySymbolWeightsAreScaledAndRebuiltIdentically) {
    std::vector<uint16_t> sym(70000, 'a');
    for (int i = 0; i < 300; ++i) sym.push_back(static_cast<uint16_t>('b' + i % 5));
    sym.push_back('z');
    CHuffCoder coder;
    ASSERT_TRUE(coder.Build(256, sym.data(), static_cast<int32_t>(sym.size())));
    EXPECT_EQ(coder.Weight('a'), 35000u);
    EXPECT_EQ(coder.Weight('z'), 1u); // a non-zero weight stays non-zero
    EXPECT_EQ(coder.Weight('b'), 30u);

    std::vector<uint8_t> stream(4 * sym.size() + 1024, 0);
    uint64_t pos = 0;
    // WriteTable moves pos itself, while EncodeSymbol returns the length of the code and leaves it
    // to the caller to add it.
    coder.WriteTable(stream.data(), pos);
    for (uint16_t s : sym) pos += static_cast<uint64_t>(coder.EncodeSymbol(stream.data(), pos, s));
    BitReader r(stream.data(), pos);
    CHuffCoder reader;
    ASSERT_TRUE(reader.ReadTable(256, r));
    for (size_t i = 0; i < sym.size(); ++i) ASSERT_EQ(reader.DecodeSymbol(r), sym[i]) << i;
    EXPECT_TRUE(r.AtEnd());
    // With the bits used up, a further read reports -1 instead of a symbol.
    EXPECT_EQ(reader.DecodeSymbol(r), -1);
}

// The bytes 1 to 200 are all different and none is zero, so neither earlier data nor the zero
// history offers a match. Bytes 8 and 9 then hold P16 = 2, which stands for no match, and byte 10
// holds P8 = 0.
TEST(LzHuffCodec, BlockWithoutMatchesHasEmptyOffsetCoders) {
    std::vector<uint8_t> data;
    for (int i = 1; i <= 200; ++i) data.push_back(static_cast<uint8_t>(i));
    std::vector<uint8_t> block = LzHuffCompress(data.data(), data.size());
    ASSERT_GT(block.size(), 11u);
    EXPECT_EQ(block[8] | (block[9] << 8), 2);
    EXPECT_EQ(block[10], 0);
    EXPECT_EQ(RoundTrip(data), data);
}

// Sizes one below, at and one above the window of 16384 bytes catch errors where positions wrap.
// The random data there has four values, so that matches occur around the wrap too.
TEST(LzHuffCodec, RoundTrips) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"one byte", {42}},
        {"three zeros", {0, 0, 0}},
        {"text",
         [] {
             // i * 37 % 101 goes through all of 0 to 100 before it repeats, so the text has a
             // period of 101 lines, or 2314 bytes. That lies well within the history, so long
             // matches at that distance are possible.
             std::string s;
             for (int i = 0; i < 2000; ++i) s += "The quick brown fox " + std::to_string(i * 37 % 101) + "\n";
             return std::vector<uint8_t>(s.begin(), s.end());
         }()},
        {"records", LzRecords(300000)},
        {"random", RandomBytes(100000, 1)},
        {"two symbols", RandomBytes(100000, 2, 2)},
        {"zeros past the window", std::vector<uint8_t>(50000, 0)},
        {"window minus one", RandomBytes(16383, 3, 4)},
        {"window", RandomBytes(16384, 4, 4)},
        {"window plus one", RandomBytes(16385, 5, 4)},
        {"runs broken short of the maximum", BrokenRuns(200000, 1023)},
        {"runs broken at the maximum", BrokenRuns(100000, 1025)},
        {"period 3",
         [] {
             // The repeat distance is 3, shorter than most matches here, so copies overlap their
             // source by more than a single byte; 70000 bytes pass the window's end several times.
             std::vector<uint8_t> v(70000);
             for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>("abc"[i % 3]);
             return v;
         }()},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> back = RoundTrip(c.data);
        EXPECT_TRUE(back == c.data) << c.name;
    }
}

// Units whose literal-and-length or offset codes run to a given length: the coder
// picks the 32-bit store below 24 bits and writes bit by bit from there on, and
// both must give the bits of the codes in order after the head and the tables.
std::vector<uint16_t> UnitsWithLongCodes(int literalLongest, int lowLongest, uint32_t seed) {
    // Fibonacci counts make a chain one bit deeper per symbol up to 23 bits; each
    // further bit takes twice as many symbols of count 46368 on top.
    auto counts = [](int longest) {
        // The 24th count, 46368, is the last Fibonacci number below 65536. The next, 75025, would
        // make the coder scale the weights and change the code lengths.
        std::vector<uint32_t> w = {1, 1};
        while (w.size() < 24) w.push_back(w[w.size() - 1] + w[w.size() - 2]);
        // 23 gives 24 symbols, 24 gives 24 + 4 - 2 = 26, 25 gives 30 and 27 gives 54.
        const size_t used = longest < 24 ? static_cast<size_t>(longest) + 1 : 24 + (size_t{1} << (longest - 22)) - 2;
        // For a short chain this cuts the list, as 8 keeps the first 9 counts, 1 to 34. For a long
        // one it appends symbols of count 46368.
        w.resize(used, 46368);
        return w;
    };
    std::vector<uint16_t> literals, lows;
    const std::vector<uint32_t> lit = counts(literalLongest);
    for (size_t s = 0; s < lit.size(); ++s) literals.insert(literals.end(), lit[s], static_cast<uint16_t>(s));
    // With lowLongest 0 there are no matches, and the literals are the whole result.
    if (lowLongest > 0) {
        const std::vector<uint32_t> low = counts(lowLongest);
        for (size_t s = 0; s < low.size(); ++s) lows.insert(lows.end(), low[s], static_cast<uint16_t>(s));
    }
    // Mixing puts codes of different lengths next to each other and at changing bit offsets. The
    // expected bits are worked out from the resulting units, so the exact order does not matter.
    std::mt19937 rng(seed);
    std::shuffle(literals.begin(), literals.end(), rng);
    std::shuffle(lows.begin(), lows.end(), rng);
    // Matches of lengths 3 to 6 with high bytes 0 to 2 among the literals.
    std::vector<uint16_t> units;
    size_t next = 0;
    // Up to three literals go before each match. Once they run out, the matches follow one another
    // directly; if the low bytes run out first, the remaining literals are appended after the
    // loop.
    for (size_t i = 0; i < lows.size(); ++i) {
        for (size_t k = 0; k < 3 && next < literals.size(); ++k) units.push_back(literals[next++]);
        // Length units share the literals' coder, so when there are matches its code lengths
        // depend on these four symbols as well as on literalLongest.
        units.push_back(static_cast<uint16_t>(256 + i % 4));
        units.push_back(static_cast<uint16_t>(lows[i] + 256 * (i % 3)));
    }
    units.insert(units.end(), literals.begin() + static_cast<std::ptrdiff_t>(next), literals.end());
    return units;
}

TEST(LzHuffCodec, TokenBlocksWithCodesOfAnyLength) {
    struct Case {
        const char* name;
        std::vector<uint16_t> units;
        // Sets the alphabet of the first coder to largestMatch + 254; 259 gives 513 symbols, more
        // than the units up to 259 need. The high-byte coder gets offsetHighByte + 1 symbols, so 2
        // covers the high bytes 0 to 2.
        int32_t largestMatch;
        int32_t offsetHighByte;
        bool literalFast, lowFast;
    } cases[] = {
        {"no units", {}, 0, 0, true, true},
        {"one literal", {'a'}, 0, 0, true, true},
        {"one literal repeated", std::vector<uint16_t>(300, 'a'), 0, 0, true, true},
        {"literal codes up to 23 bits", UnitsWithLongCodes(23, 0, 1), 0, 0, true, true},
        {"literal codes up to 24 bits", UnitsWithLongCodes(24, 0, 2), 0, 0, false, true},
        {"literal codes up to 27 bits", UnitsWithLongCodes(27, 0, 3), 0, 0, false, true},
        {"offset low-byte codes up to 25 bits", UnitsWithLongCodes(8, 25, 4), 259, 2, true, false},
        {"both up to 24 bits", UnitsWithLongCodes(24, 24, 5), 259, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t count = static_cast<int32_t>(c.units.size());
        std::vector<uint8_t> coded;
        const int64_t bits =
            CLzHuffCodec::EncodeTokens(c.units.data(), count, c.largestMatch, c.offsetHighByte, coded);
        // The head alone takes 16 + 8 bits, even when there are no units.
        ASSERT_GE(bits, 24);
        EXPECT_EQ(coded.size(), static_cast<size_t>((bits + 7) / 8));

        // The same block put together bit by bit from coders built alike.
        std::vector<uint16_t> lit, low, high;
        // A unit of 256 or more is a length and goes to the first coder with the literals. The
        // unit after it is an offset, split into low and high byte, and must be skipped so that it
        // is not taken for a literal or a length.
        for (int32_t i = 0; i < count; ++i) {
            lit.push_back(c.units[i]);
            if (c.units[i] >= 256) {
                ++i;
                low.push_back(static_cast<uint16_t>(c.units[i] & 0xFF));
                high.push_back(static_cast<uint16_t>(c.units[i] >> 8));
            }
        }
        // Without matches the field is 2, and 2 + 254 = 256 leaves an alphabet of just the
        // literals.
        const int32_t p16 = c.largestMatch == 0 ? 2 : c.largestMatch;
        CHuffCoder coders[3];
        ASSERT_TRUE(coders[0].Build(p16 + 254, lit.data(), static_cast<int32_t>(lit.size())));
        ASSERT_TRUE(coders[1].Build(256, low.data(), static_cast<int32_t>(low.size())));
        ASSERT_TRUE(coders[2].Build(c.offsetHighByte + 1, high.data(), static_cast<int32_t>(high.size())));
        EXPECT_EQ(coders[0].EncodesFast(), c.literalFast);
        EXPECT_EQ(coders[1].EncodesFast(), c.lowFast);
        LsbBits b;
        b.Put(static_cast<uint32_t>(p16), 16);
        b.Put(static_cast<uint32_t>(c.offsetHighByte), 8);
        for (const CHuffCoder& coder : coders) {
            // Two bytes per symbol for up to 1280 symbols; the largest match, 1024, would need
            // 1278.
            std::vector<uint8_t> table(2 * 1280 + 16, 0);
            uint64_t tableBits = 0;
            coder.WriteTable(table.data(), tableBits);
            // The table was written from bit 0 of its own buffer but may begin inside a byte of
            // the block, so it is carried over bit by bit.
            for (uint64_t i = 0; i < tableBits; ++i) b.Put((table[i / 8] >> (i % 8)) & 1u, 1);
        }
        for (int32_t i = 0; i < count; ++i) {
            b.Put(coders[0].CodeValue(c.units[i]), coders[0].CodeLength(c.units[i]));
            if (c.units[i] >= 256) {
                ++i;
                b.Put(coders[1].CodeValue(c.units[i] & 0xFF), coders[1].CodeLength(c.units[i] & 0xFF));
                b.Put(coders[2].CodeValue(c.units[i] >> 8), coders[2].CodeLength(c.units[i] >> 8));
            }
        }
        EXPECT_EQ(static_cast<size_t>(bits), b.n);
        EXPECT_TRUE(coded == b.bytes);

        // The spare unit keeps the buffer from being empty in the case without units.
        std::vector<uint16_t> decoded(c.units.size() + 1);
        CLzHuffCodec codec;
        const int32_t n =
            codec.DecodeTokenBlock(coded.data(), bits, 1024, decoded.data(), static_cast<int32_t>(decoded.size()));
        // Must stop the test on -1, because the resize below would turn it into a huge size.
        ASSERT_EQ(n, count);
        decoded.resize(static_cast<size_t>(n));
        EXPECT_TRUE(decoded == c.units);
    }
}

// The container's use: one token stream cut into blocks by bytes fed, each block
// coded on its own, decoded block by block with the window carried over.
TEST(LzHuffCodec, ContinuousStreamAcrossBlocks) {
    const int32_t blockBytes = 5000; // smaller than a match can reach across
    std::vector<uint8_t> data = BrokenRuns(60000, 3001);
    std::vector<uint8_t> tail = LzRecords(40000);
    data.insert(data.end(), tail.begin(), tail.end());

    // Room for two units per byte of a block, and for the look-ahead of up to 1024 bytes that the
    // encoder may still hold from the block before.
    std::vector<uint16_t> tokens(static_cast<size_t>(blockBytes) * 2 + 2048);
    CLzWindow enc;
    enc.InitEncoder(tokens.data());
    std::vector<std::pair<std::vector<uint8_t>, int64_t>> blocks;
    // The units must be coded before the count is reset, because the next block's units start
    // again at the front of the same buffer. The largest length and offset are read from the
    // encoder at the same point.
    auto emit = [&](int32_t count) {
        std::vector<uint8_t> coded;
        int64_t bits = CLzHuffCodec::EncodeTokens(tokens.data(), count, enc.LargestMatchLength(),
                                                  enc.LargestSourceOffset() >> 8, coded);
        blocks.push_back({coded, bits});
        enc.ResetTokenCount();
    };
    for (size_t pos = 0; pos < data.size(); pos += blockBytes) {
        int32_t n = static_cast<int32_t>(std::min<size_t>(blockBytes, data.size() - pos));
        int32_t count = enc.Feed(data.data() + pos, n);
        // A Feed may hold back its bytes as look-ahead and give no units, and then no block is
        // made. Units from a short last piece would stay in the buffer for Flush; here 100000
        // bytes make 20 full pieces.
        if (n == blockBytes && count > 0) emit(count);
    }
    if (int32_t count = enc.Flush(); count > 0) emit(count);
    ASSERT_GT(blocks.size(), 10u);

    CLzHuffCodec dec;
    // A block can expand to more than its 5000 bytes, because it may begin with look-ahead left
    // from the one before; 1024 more bytes leave room for that.
    std::vector<uint8_t> page(blockBytes + 1024);
    ASSERT_TRUE(dec.Window().InitDecoder(page.data(), static_cast<int32_t>(page.size()), 14, 1024));
    std::vector<uint16_t> units(static_cast<size_t>(blockBytes) * 2 + 2048);
    std::vector<uint8_t> out;
    bool sawLongerBlock = false;
    for (auto& [coded, bits] : blocks) {
        int32_t n = dec.DecodeTokenBlock(coded.data(), bits, 1024, units.data(), static_cast<int32_t>(units.size()));
        ASSERT_GE(n, 0);
        // Moves output back to the start of the page but keeps the window's history, which matches
        // in this block may reach into. The page is reused, so its bytes are copied out before the
        // next round.
        dec.Window().ResetProduced();
        int32_t produced = dec.Window().DecodeTokens(units.data(), n);
        ASSERT_GE(produced, 0);
        sawLongerBlock |= produced > blockBytes;
        out.insert(out.end(), page.begin(), page.begin() + produced);
    }
    EXPECT_TRUE(sawLongerBlock); // some block decoded look-ahead fed for the one before
    EXPECT_TRUE(out == data);
}

// Each case breaks one limit: 1278 stands for length 1025, offset 16384 is one past the last
// window position, and 300 lacks its offset unit. The last case writes one literal and then asks
// for 10 more bytes where 8 fit in total.
TEST(LzHuffCodec, DecoderRejectsUnitsOutsideItsGeometry) {
    struct Case {
        const char* name;
        std::vector<uint16_t> units;
        int32_t capacity;
    } cases[] = {
        {"length above the maximum match", {256 + 1025 - 3, 0}, 4096},
        {"offset beyond the window", {256, static_cast<uint16_t>(16384)}, 4096},
        {"match without its offset", {'a', 300}, 4096},
        {"output overflow by a literal", {'a', 'b', 'c'}, 2},
        {"output overflow by a match", {'a', 256 + 7, static_cast<uint16_t>(H - 1)}, 8},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(static_cast<size_t>(c.capacity));
        CLzWindow w;
        ASSERT_TRUE(w.InitDecoder(out.data(), c.capacity, 14, 1024));
        EXPECT_EQ(w.DecodeTokens(c.units.data(), static_cast<int32_t>(c.units.size())), -1) << c.name;
    }
}

// Offsets from the history length up to the window's end reach the oldest bytes of
// the window, ahead of the current byte, which no byte has overwritten yet: another
// encoder may use them. A window of 16 bytes with matches of at most 4 keeps 12 of
// history; after 16 literals the oldest byte "a" sits where the next byte goes,
// and offset 11 (one byte behind, within the history) repeats the last byte.
TEST(LzHuffCodec, DecoderCopiesFromTheOldestBytesOfTheWindow) {
    struct Case {
        uint16_t offset;
        const char* copied;
    } cases[] = {{12, "abc"}, {13, "bcd"}, {15, "def"}, {11, "ppp"}};
    for (const Case& c : cases) {
        std::vector<uint16_t> units;
        for (char ch = 'a'; ch <= 'p'; ++ch) units.push_back(static_cast<uint16_t>(ch));
        // 256 is a match of length 3, so 16 literals and the match give 19 bytes.
        units.push_back(256);
        units.push_back(c.offset);
        std::vector<uint8_t> out(64);
        CLzWindow w;
        // Four window bits give 16 bytes and the maximum match is 4, so the history is 12. Offset
        // 12 then wraps to 16 bytes back, the "a", and 15 wraps to 13 back, the "d".
        ASSERT_TRUE(w.InitDecoder(out.data(), 64, 4, 4));
        ASSERT_EQ(w.DecodeTokens(units.data(), static_cast<int32_t>(units.size())), 19) << c.offset;
        EXPECT_EQ(std::string(out.begin() + 16, out.begin() + 19), c.copied) << c.offset;
    }
}

TEST(LzHuffCodec, BlockAnnouncingLongerMatchesThanAllowedIsRejected) {
    std::vector<uint8_t> data = BrokenRuns(5000, 2000);
    std::vector<uint8_t> block = LzHuffCompress(data.data(), data.size());
    const uint32_t bits = block[4] | (block[5] << 8) | (block[6] << 16) | (static_cast<uint32_t>(block[7]) << 24);
    std::vector<uint16_t> units(20000);
    CLzHuffCodec codec;
    // The unchanged call comes first, so the refusals below are due to the one argument that
    // differs. The 2000 zeros at the start hold a match of 1024, so a limit of 1023 is too low; 10
    // units are too few for the block; one bit less cuts the last code.
    EXPECT_GE(codec.DecodeTokenBlock(block.data() + 8, bits, 1024, units.data(), 20000), 0);
    EXPECT_EQ(codec.DecodeTokenBlock(block.data() + 8, bits, 1023, units.data(), 20000), -1);
    EXPECT_EQ(codec.DecodeTokenBlock(block.data() + 8, bits, 1024, units.data(), 10), -1);
    EXPECT_EQ(codec.DecodeTokenBlock(block.data() + 8, bits - 1, 1024, units.data(), 20000), -1);
}

TEST(LzHuffCodec, DecompressRefusesImplausibleHeaders) {
    std::vector<uint8_t> data(3000, 'q');
    std::vector<uint8_t> block = LzHuffCompress(data.data(), data.size());
    std::vector<uint8_t> out;
    std::vector<uint8_t> bad = block;
    bad[3] = 0x7F; // claims about 2 GiB from a few bytes
    EXPECT_FALSE(LzHuffDecompress(bad.data(), bad.size(), out));
    bad = block;
    // The stated length goes from 3000 to 3001 while the tokens still expand to 3000 bytes.
    bad[0] ^= 1; // one byte more or less than the tokens give
    EXPECT_FALSE(LzHuffDecompress(bad.data(), bad.size(), out));
    EXPECT_FALSE(LzHuffDecompress(block.data(), block.size() - 1, out)); // bit count past the buffer
    // Seven bytes can't hold the 8-byte head.
    EXPECT_FALSE(LzHuffDecompress(block.data(), 7, out));
    EXPECT_FALSE(LzHuffDecompress(nullptr, 100, out));
    EXPECT_TRUE(out.empty());
}

// Damaged and hostile blocks must be refused or expand to exactly their stated
// length, never touch memory outside their buffers (run under the address sanitizer).
TEST(LzHuffCodec, RandomAndMutatedBlocksAreHandledSafely) {
    std::mt19937 rng(12345);
    std::vector<std::vector<uint8_t>> seeds = {
        LzHuffCompress(LzRecords(20000).data(), 20000),
        LzHuffCompress(BrokenRuns(20000, 700).data(), 20000),
        LzHuffCompress(RandomBytes(3000, 9).data(), 3000),
    };
    int accepted = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        std::vector<uint8_t> b;
        if (iter % 4 == 0) {
            b = RandomBytes(8 + rng() % 300, static_cast<uint32_t>(iter));
            // The bit count ends within the last byte of the payload, so such a block gets past a
            // plain size check and its random bits reach the table reader.
            uint32_t len = rng() % 5000, bits = static_cast<uint32_t>((b.size() - 8) * 8 - rng() % 8);
            std::memcpy(b.data(), &len, 4);
            std::memcpy(b.data() + 4, &bits, 4);
        } else {
            b = seeds[iter % seeds.size()];
            int flips = 1 + static_cast<int>(rng() % 4);
            for (int f = 0; f < flips; ++f) {
                // Flips stay clear of the 8-byte head, so the stated length and bit count remain
                // those of the seed and the damage falls on the tables and codes.
                size_t pos = 8 + rng() % (b.size() - 8);
                b[pos] = static_cast<uint8_t>(b[pos] ^ (1u << (rng() % 8)));
            }
            // Keeps the head and drops at least one byte, so the stated bit count reaches past the
            // end of the buffer.
            if (iter % 7 == 0) b.resize(8 + rng() % (b.size() - 8));
        }
        std::vector<uint8_t> out;
        uint32_t stated;
        std::memcpy(&stated, b.data(), 4);
        // A damaged block may still be accepted, for instance when two flips hit the same bit and
        // cancel out. What counts is that success gives exactly the stated length and a refusal
        // leaves the output empty.
        if (LzHuffDecompress(b.data(), b.size(), out)) {
            ++accepted;
            EXPECT_EQ(out.size(), stated);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
    // Guards against a decoder that accepts everything: at least one block must have been refused.
    EXPECT_LT(accepted, 3000);
}

} // namespace
