#pragma once
// Huffman coder of one token alphabet. The tree is rebuilt for every token block
// from symbol weights that the block stores, so encoder and decoder must build it
// by the same rules (lightest parentless node first, lowest index on ties).
#include "shared/datafile/BitStream.h"

#include <cstdint>
#include <vector>

class CHuffCoder {
public:
    // Counts the symbols (each below alphabetSize), scales the counts to 16 bits and
    // builds the tree and codes. False when the longest code needs 32 bits or more;
    // HalveWeights then makes the coder usable.
    bool Build(int32_t alphabetSize, const uint16_t* symbols, int32_t count);
    // Halves every weight (a non-zero weight stays non-zero) and rebuilds; false
    // while the longest code is still 32 bits or more.
    bool HalveWeights();

    // Writes the weights at bitPos of a buffer whose bits from bitPos on are 0 and
    // which has room for them (2 bits and at most 16 per symbol); advances bitPos.
    // Returns the byte length of the weight data.
    int32_t WriteTable(uint8_t* buffer, uint64_t& bitPos) const;
    // Reads the weights and rebuilds the tree. False for a malformed table.
    bool ReadTable(int32_t alphabetSize, BitReader& in);

    // Writes the code of a symbol of non-zero weight at bitPos of a buffer whose bits
    // from bitPos on are 0, with the routine Build chose; returns the code's length.
    // The buffer must hold the 4 bytes from the byte of bitPos on: the fast routine
    // stores all of them, leaving the bits after the code 0.
    int EncodeSymbol(uint8_t* buffer, uint64_t bitPos, int32_t symbol) const {
        return (this->*m_encode)(buffer, bitPos, symbol);
    }
    // The next symbol, or -1 when the bits lead nowhere (empty coder, missing
    // child, or a code running past the end of the stream).
    int32_t DecodeSymbol(BitReader& in) const;

    // True when every code is shorter than 24 bits, so that one 32-bit store at the
    // byte of the bit position writes it whatever the bit offset.
    bool EncodesFast() const { return m_encode == &CHuffCoder::EncodeFast; }

    // The decode table, filled by ReadTable: for each value of the next 8 bits, the
    // symbol they lead to and its code length, or for a longer code the inner node
    // reached after all 8, from which decoding goes on bit by bit. node is -1 where
    // the bits lead to a missing child.
    static constexpr int kDecodeBits = 8;
    struct DecodeEntry {
        int32_t node;
        int32_t bits;
    };
    const DecodeEntry& DecodeTableEntry(uint32_t nextBits) const { return m_decode[nextBits & 0xFF]; }

    int32_t AlphabetSize() const { return m_alphabet; }
    int32_t Root() const { return m_root; }
    int LongestCode() const { return m_longest; }
    int CodeLength(int32_t symbol) const { return m_codes[symbol].length; }
    uint32_t CodeValue(int32_t symbol) const { return m_codes[symbol].code; }
    uint32_t Weight(int32_t symbol) const { return static_cast<uint32_t>(m_nodes[symbol].weight); }

private:
    struct Node {
        int64_t weight; // sums of up to 65789 16-bit weights overflow 32 bits
        int32_t parent;
        int32_t child0;
        int32_t child1;
    };
    struct Code {
        uint32_t code;
        uint8_t length;
    };
    using EncodeRoutine = int (CHuffCoder::*)(uint8_t* buffer, uint64_t bitPos, int32_t symbol) const;
    int EncodeFast(uint8_t* buffer, uint64_t bitPos, int32_t symbol) const;
    int EncodeBitByBit(uint8_t* buffer, uint64_t bitPos, int32_t symbol) const;

    void BuildTree();
    bool BuildCodes(); // false when a code needs 32 bits or more; chooses the encode routine
    void BuildDecodeTable();

    EncodeRoutine m_encode = &CHuffCoder::EncodeBitByBit;
    std::vector<Node> m_nodes;
    int32_t m_alphabet = 0;
    int32_t m_root = -1;
    int32_t m_nodeCount = 0;
    int m_longest = 0;
    std::vector<Code> m_codes;
    DecodeEntry m_decode[1 << kDecodeBits] = {};
};
