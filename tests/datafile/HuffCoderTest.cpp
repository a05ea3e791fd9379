#include "shared/datafile/HuffCoder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/datafile/LsbBits.h"

namespace {

using datafiletest::LsbBits;

// Weights that make the longest code exactly L bits. Fibonacci weights 1, 1, 2, ..
// 46368 (24 symbols) give a chain of depth 23, the deepest 16-bit weights allow;
// each further level takes twice as many symbols of weight 46368 on top:
// 2^(L - 22) - 2 of them. Symbols come in order, so the counts for every L are a
// prefix of one symbol array.
constexpr int kLongestAllowed = 31;
constexpr int32_t kFibonacciSymbols = 24;
constexpr uint32_t kHeavyWeight = 46368;
constexpr int32_t kChainAlphabet = kFibonacciSymbols + (1 << (kLongestAllowed - 22)) - 2;

std::vector<uint32_t> ChainWeights() {
    std::vector<uint32_t> w = {1, 1};
    while (static_cast<int32_t>(w.size()) < kFibonacciSymbols) w.push_back(w[w.size() - 1] + w[w.size() - 2]);
    w.resize(static_cast<size_t>(kChainAlphabet), kHeavyWeight);
    return w;
}

int32_t SymbolsForLongest(int longest) {
    return longest <= kFibonacciSymbols - 1 ? longest + 1 : kFibonacciSymbols + (1 << (longest - 22)) - 2;
}

struct Stream {
    std::vector<uint8_t> bytes;
    uint64_t tableBits = 0;
    uint64_t bits = 0;
};

// The coder's table, then the codes of the given symbols.
Stream Encode(const CHuffCoder& coder, const std::vector<uint16_t>& symbols) {
    Stream s;
    s.bytes.assign(4 * symbols.size() + 2 * static_cast<size_t>(coder.AlphabetSize()) + 16, 0);
    coder.WriteTable(s.bytes.data(), s.bits);
    s.tableBits = s.bits;
    for (uint16_t sym : symbols) s.bits += static_cast<uint64_t>(coder.EncodeSymbol(s.bytes.data(), s.bits, sym));
    s.bytes.resize(static_cast<size_t>((s.bits + 7) / 8));
    return s;
}

// The same stream with the codes put bit by bit from the code table.
std::vector<uint8_t> Expected(const CHuffCoder& coder, const Stream& s, const std::vector<uint16_t>& symbols) {
    LsbBits b;
    for (uint64_t i = 0; i < s.tableBits; ++i) b.Put((s.bytes[i / 8] >> (i % 8)) & 1u, 1);
    for (uint16_t sym : symbols) b.Put(coder.CodeValue(sym), coder.CodeLength(sym));
    return b.bytes;
}

TEST(HuffCoder, CodesOfEveryLengthUseTheRoutineTheirLengthAllowsAndDecode) {
    const std::vector<uint32_t> weights = ChainWeights();
    std::vector<uint16_t> counted;
    for (int32_t s = 0; s < kChainAlphabet; ++s) counted.insert(counted.end(), weights[s], static_cast<uint16_t>(s));

    std::set<int> lengthsSeen;
    for (int longest = 1; longest <= kLongestAllowed; ++longest) {
        SCOPED_TRACE("longest code " + std::to_string(longest));
        const int32_t used = SymbolsForLongest(longest);
        int32_t count = 0;
        for (int32_t s = 0; s < used; ++s) count += static_cast<int32_t>(weights[s]);

        CHuffCoder coder;
        ASSERT_TRUE(coder.Build(kChainAlphabet, counted.data(), count));
        ASSERT_EQ(coder.LongestCode(), longest);
        EXPECT_EQ(coder.EncodesFast(), longest < 24);

        // Every symbol forwards and backwards, so codes of each length start at
        // several bit offsets and follow codes of other lengths.
        std::vector<uint16_t> symbols;
        for (int32_t s = 0; s < used; ++s) symbols.push_back(static_cast<uint16_t>(s));
        for (int32_t s = used - 1; s >= 0; --s) symbols.push_back(static_cast<uint16_t>(s));
        for (uint16_t s : symbols) lengthsSeen.insert(coder.CodeLength(s));

        const Stream stream = Encode(coder, symbols);
        EXPECT_EQ(stream.bytes, Expected(coder, stream, symbols));

        BitReader in(stream.bytes.data(), stream.bits);
        CHuffCoder reader;
        ASSERT_TRUE(reader.ReadTable(kChainAlphabet, in));
        ASSERT_EQ(in.Position(), stream.tableBits);
        for (size_t i = 0; i < symbols.size(); ++i) ASSERT_EQ(reader.DecodeSymbol(in), symbols[i]) << i;
        EXPECT_TRUE(in.AtEnd());
    }
    for (int length = 1; length <= kLongestAllowed; ++length) EXPECT_EQ(lengthsSeen.count(length), 1u) << length;
}

// Each value of the next 8 bits resolves a code of up to 8 bits with its length, or
// leaves a longer code at the inner node its first 8 bits reach.
TEST(HuffCoder, DecodeTableLooksUpEightBits) {
    const std::vector<uint32_t> weights = ChainWeights();
    struct Case {
        const char* name;
        std::vector<uint32_t> weights;
    } cases[] = {
        {"codes of 1 to 6 bits", std::vector<uint32_t>(weights.begin(), weights.begin() + 7)},
        {"codes of 1 to 8 bits", std::vector<uint32_t>(weights.begin(), weights.begin() + 9)},
        {"codes of 1 to 12 bits", std::vector<uint32_t>(weights.begin(), weights.begin() + 13)},
        {"256 codes of 8 bits", std::vector<uint32_t>(256, 1)},
        {"512 codes of 9 bits", std::vector<uint32_t>(512, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t alphabet = static_cast<int32_t>(c.weights.size());
        std::vector<uint16_t> counted;
        for (int32_t s = 0; s < alphabet; ++s) counted.insert(counted.end(), c.weights[s], static_cast<uint16_t>(s));
        CHuffCoder coder;
        ASSERT_TRUE(coder.Build(alphabet, counted.data(), static_cast<int32_t>(counted.size())));
        const Stream stream = Encode(coder, {});
        BitReader in(stream.bytes.data(), stream.bits);
        CHuffCoder reader;
        ASSERT_TRUE(reader.ReadTable(alphabet, in));

        for (uint32_t v = 0; v < 256; ++v) {
            int32_t symbol = -1;
            for (int32_t s = 0; s < alphabet; ++s) {
                const int length = coder.CodeLength(s);
                if (length <= 8 && (v & ((1u << length) - 1u)) == coder.CodeValue(s)) symbol = s;
            }
            const CHuffCoder::DecodeEntry& e = reader.DecodeTableEntry(v);
            if (symbol >= 0) {
                EXPECT_EQ(e.node, symbol) << v;
                EXPECT_EQ(e.bits, coder.CodeLength(symbol)) << v;
            } else {
                EXPECT_GE(e.node, alphabet) << v;
                EXPECT_EQ(e.bits, 8) << v;
            }
        }
    }
}

TEST(HuffCoder, EmptyAndOneSymbolCoders) {
    CHuffCoder empty;
    ASSERT_TRUE(empty.Build(256, nullptr, 0));
    EXPECT_EQ(empty.Root(), -1);
    EXPECT_EQ(empty.LongestCode(), 0);
    Stream stream = Encode(empty, {});
    BitReader emptyIn(stream.bytes.data(), stream.bits);
    CHuffCoder emptyReader;
    ASSERT_TRUE(emptyReader.ReadTable(256, emptyIn));
    EXPECT_TRUE(emptyIn.AtEnd());
    EXPECT_EQ(emptyReader.DecodeSymbol(emptyIn), -1);

    // One symbol: the code 1, and 0 leads nowhere.
    const std::vector<uint16_t> symbols(9, 'q');
    CHuffCoder one;
    ASSERT_TRUE(one.Build(256, symbols.data(), static_cast<int32_t>(symbols.size())));
    EXPECT_TRUE(one.EncodesFast());
    stream = Encode(one, symbols);
    EXPECT_EQ(stream.bytes, Expected(one, stream, symbols));
    EXPECT_EQ(stream.bits, stream.tableBits + symbols.size());
    BitReader in(stream.bytes.data(), stream.bits);
    CHuffCoder reader;
    ASSERT_TRUE(reader.ReadTable(256, in));
    for (uint32_t v = 0; v < 256; ++v) {
        const CHuffCoder::DecodeEntry& e = reader.DecodeTableEntry(v);
        EXPECT_EQ(e.node, (v & 1u) ? 'q' : -1) << v;
        if (v & 1u) {
            EXPECT_EQ(e.bits, 1) << v;
        }
    }
    for (size_t i = 0; i < symbols.size(); ++i) ASSERT_EQ(reader.DecodeSymbol(in), 'q') << i;
    EXPECT_TRUE(in.AtEnd());
}

} // namespace
