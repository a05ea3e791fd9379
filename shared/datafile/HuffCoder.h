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

    // Writes the weights; returns the byte length of the weight data.
    int32_t WriteTable(BitWriter& out) const;
    // Reads the weights and rebuilds the tree. False for a malformed table.
    bool ReadTable(int32_t alphabetSize, BitReader& in);

    // Writes the code of a symbol of non-zero weight; returns its length.
    int EncodeSymbol(BitWriter& out, int32_t symbol) const;
    // The next symbol, or -1 when the bits lead nowhere (empty coder, missing
    // child, or a code running past the end of the stream).
    int32_t DecodeSymbol(BitReader& in) const;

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
    // Most codes resolve with one look-up of the next kTableBits bits; longer ones
    // continue bit by bit from the inner node the look-up reached. Ten bits rather
    // than eight resolve more codes in one step; the table only speeds decoding, so
    // the decoded symbols are the same whatever its width.
    static constexpr int kTableBits = 10;
    struct DecodeEntry {
        int32_t node; // leaf (symbol) or the inner node reached; -1: the bits lead nowhere
        int32_t bits;
    };

    void BuildTree();
    bool BuildCodes(); // false when a code needs 32 bits or more
    void BuildDecodeTable();

    std::vector<Node> m_nodes;
    int32_t m_alphabet = 0;
    int32_t m_root = -1;
    int32_t m_nodeCount = 0;
    int m_longest = 0;
    std::vector<Code> m_codes;
    DecodeEntry m_decode[1 << kTableBits] = {};
};
