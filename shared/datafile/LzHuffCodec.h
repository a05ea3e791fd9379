#pragma once
// The LZ window and the three Huffman coders of a token stream: literal-and-length,
// source-offset low byte, source-offset high byte. A coded token block is
//   16 bits  P16, the largest match length (2 when there was none)
//    8 bits  P8, the high byte of the largest source offset
//            the three code tables (alphabets P16 + 254, 256, P8 + 1)
//            the codes of the units: literal-and-length, and for a match the
//            low and high byte of its source offset.
// Its length in bits is stored outside it.
#include "shared/datafile/HuffCoder.h"
#include "shared/datafile/LzWindow.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CLzHuffCodec {
public:
    // Codes units[0..count) into out (replacing its content); returns the length in
    // bits, or -1 when a unit lies beyond the stated largest values. largestMatch is
    // the encoder's largest match length (0 = none), offsetHighByte the high byte of
    // its largest source offset.
    static int64_t EncodeTokens(const uint16_t* units, int32_t count, int32_t largestMatch, int32_t offsetHighByte,
                                std::vector<uint8_t>& out);

    // Decodes a coded token block of bitCount bits (bytes holds ceil(bitCount / 8)
    // bytes) into at most capacity units. maxMatch bounds the match lengths the block
    // may announce. Returns the number of units, or -1 for a malformed block.
    int32_t DecodeTokenBlock(const uint8_t* bytes, int64_t bitCount, int32_t maxMatch, uint16_t* tokens,
                             int32_t capacity);

    CLzWindow& Window() { return m_window; }

private:
    CLzWindow m_window;
    CHuffCoder m_literalLength;
    CHuffCoder m_offsetLow;
    CHuffCoder m_offsetHigh;
};

// LzHuffBlock: a self-contained compressed block, in memory or on the wire:
//   LE32 uncompressed length, LE32 bit count, ceil(bits / 8) bytes of one coded
//   token block (window bits 14, maximum match 1024).
constexpr size_t kLzHuffBlockHeaderSize = 8;

// Compresses length bytes into a new LzHuffBlock. Empty when the input is too large
// for the format (2 GiB or more).
std::vector<uint8_t> LzHuffCompress(const void* bytes, size_t length);
// Expands an LzHuffBlock of blockLength bytes (as received: it may be damaged or
// hostile). False, with out empty, unless the block is well-formed and expands to
// exactly its stated length.
bool LzHuffDecompress(const void* block, size_t blockLength, std::vector<uint8_t>& out);
