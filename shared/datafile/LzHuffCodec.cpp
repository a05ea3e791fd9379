#include "shared/datafile/LzHuffCodec.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
void LzPutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t LzGetLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void BuildCoder(CHuffCoder& coder, int32_t alphabet, const std::vector<uint16_t>& symbols) {
    // Codes of 32 bits or more cannot occur in practice; halving keeps the block
    // readable because the reader rebuilds the tree from the stored weights.
    if (!coder.Build(alphabet, symbols.data(), static_cast<int32_t>(symbols.size())))
        while (!coder.HalveWeights()) {}
}
} // namespace

int64_t CLzHuffCodec::EncodeTokens(const uint16_t* units, int32_t count, int32_t largestMatch, int32_t offsetHighByte,
                                   std::vector<uint8_t>& out) {
    std::vector<uint16_t> lit, low, high;
    lit.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        lit.push_back(units[i]);
        if (units[i] >= 256) {
            if (++i >= count) return -1; // a match needs its source offset
            low.push_back(static_cast<uint16_t>(units[i] & 0xFF));
            high.push_back(static_cast<uint16_t>(units[i] >> 8));
        }
    }
    const int32_t p16 = largestMatch == 0 ? 2 : largestMatch;
    if (p16 > 65535 - 254 || offsetHighByte < 0 || offsetHighByte > 255) return -1;
    for (uint16_t u : lit)
        if (u >= p16 + 254) return -1; // a length beyond the stated largest
    for (uint16_t u : high)
        if (u > offsetHighByte) return -1;
    CHuffCoder coders[3];
    BuildCoder(coders[0], p16 + 254, lit);
    BuildCoder(coders[1], 256, low);
    BuildCoder(coders[2], offsetHighByte + 1, high);

    // The head and the three tables take at most 2 x P16 + 1536 bytes and the codes
    // rarely more than 4 bytes per unit; the buffer grows should they ever need more.
    // It starts zeroed, and every code store leaves the bits after the code 0.
    out.assign(4 * static_cast<size_t>(count) + 2 * static_cast<size_t>(p16) + 1536, 0);
    uint8_t* buffer = out.data();
    uint64_t pos = 0;
    WriteBits(buffer, pos, static_cast<uint32_t>(p16), 16);
    WriteBits(buffer, pos, static_cast<uint32_t>(offsetHighByte), 8);
    for (const CHuffCoder& c : coders) c.WriteTable(buffer, pos);
    // A unit writes at most three codes of under 32 bits each, the last with a
    // 4-byte store.
    constexpr size_t kUnitBytes = 16;
    for (int32_t i = 0; i < count; ++i) {
        if ((pos >> 3) + kUnitBytes > out.size()) {
            out.resize(out.size() * 2, 0);
            buffer = out.data();
        }
        pos += static_cast<uint64_t>(coders[0].EncodeSymbol(buffer, pos, units[i]));
        if (units[i] >= 256 && i + 1 < count) {
            ++i;
            pos += static_cast<uint64_t>(coders[1].EncodeSymbol(buffer, pos, units[i] & 0xFF));
            pos += static_cast<uint64_t>(coders[2].EncodeSymbol(buffer, pos, units[i] >> 8));
        }
    }
    out.resize(static_cast<size_t>((pos + 7) / 8));
    return static_cast<int64_t>(pos);
}

int32_t CLzHuffCodec::DecodeTokenBlock(const uint8_t* bytes, int64_t bitCount, int32_t maxMatch, uint16_t* tokens,
                                       int32_t capacity) {
    if (bitCount < 24) return -1;
    BitReader in(bytes, static_cast<uint64_t>(bitCount));
    const int32_t p16 = static_cast<int32_t>(in.Read(16));
    const int32_t p8 = static_cast<int32_t>(in.Read(8));
    // The encoder announces 2 when it has no match, otherwise a length it may use.
    if (p16 < 2 || p16 > maxMatch) return -1;
    if (!m_literalLength.ReadTable(p16 + 254, in) || !m_offsetLow.ReadTable(256, in) ||
        !m_offsetHigh.ReadTable(p8 + 1, in))
        return -1;
    int32_t n = 0;
    while (!in.AtEnd()) {
        const int32_t sym = m_literalLength.DecodeSymbol(in);
        if (sym < 0 || n >= capacity) return -1;
        tokens[n++] = static_cast<uint16_t>(sym);
        if (sym < 256) continue;
        const int32_t lo = m_offsetLow.DecodeSymbol(in);
        if (lo < 0) return -1;
        const int32_t hi = m_offsetHigh.DecodeSymbol(in);
        if (hi < 0 || n >= capacity) return -1;
        tokens[n++] = static_cast<uint16_t>(lo + 256 * hi);
    }
    return in.Overrun() ? -1 : n;
}

std::vector<uint8_t> LzHuffCompress(const void* bytes, size_t length) {
    if (length > static_cast<size_t>(INT32_MAX / 2)) return {};
    const int32_t n = static_cast<int32_t>(length);
    std::vector<uint16_t> tokens(static_cast<size_t>(n) * 2 + 1);
    CLzWindow window;
    window.InitEncoder(tokens.data());
    window.Feed(static_cast<const uint8_t*>(bytes), n);
    const int32_t count = window.Flush();
    std::vector<uint8_t> coded;
    const int64_t bits = CLzHuffCodec::EncodeTokens(tokens.data(), count, window.LargestMatchLength(),
                                                    window.LargestSourceOffset() >> 8, coded);
    if (bits < 0) return {};
    std::vector<uint8_t> block(kLzHuffBlockHeaderSize + coded.size());
    LzPutLe32(block.data(), static_cast<uint32_t>(n));
    LzPutLe32(block.data() + 4, static_cast<uint32_t>(bits));
    if (!coded.empty()) std::memcpy(block.data() + kLzHuffBlockHeaderSize, coded.data(), coded.size());
    return block;
}

bool LzHuffDecompress(const void* block, size_t blockLength, std::vector<uint8_t>& out) {
    out.clear();
    if (!block || blockLength < kLzHuffBlockHeaderSize) return false;
    const uint8_t* p = static_cast<const uint8_t*>(block);
    const uint32_t length = LzGetLe32(p);
    const uint32_t bits = LzGetLe32(p + 4);
    const uint64_t codedBytes = (static_cast<uint64_t>(bits) + 7) / 8;
    if (codedBytes > blockLength - kLzHuffBlockHeaderSize) return false;
    // Every token costs at least one bit and expands to at most the maximum match,
    // which bounds what an honest block can announce and so what is allocated.
    if (static_cast<uint64_t>(length) > static_cast<uint64_t>(bits) * CLzWindow::kEncoderMaxMatch ||
        length > static_cast<uint32_t>(INT32_MAX / 2))
        return false;
    const uint64_t tokenCapacity = std::min<uint64_t>(static_cast<uint64_t>(length) * 2, bits);
    std::vector<uint16_t> tokens(static_cast<size_t>(tokenCapacity) + 1);
    std::vector<uint8_t> result(length);
    CLzHuffCodec codec;
    const int32_t count = codec.DecodeTokenBlock(p + kLzHuffBlockHeaderSize, bits, CLzWindow::kEncoderMaxMatch,
                                                 tokens.data(), static_cast<int32_t>(tokenCapacity));
    if (count < 0) return false;
    CLzWindow& window = codec.Window();
    window.InitDecoder(result.data(), static_cast<int32_t>(length), CLzWindow::kEncoderWindowBits,
                       CLzWindow::kEncoderMaxMatch);
    if (window.DecodeTokens(tokens.data(), count) != static_cast<int32_t>(length)) return false;
    out = std::move(result);
    return true;
}
