#include "shared/datafile/HuffCoder.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace {

int HighestBit(uint32_t w) { return w <= 1 ? 0 : 31 - __builtin_clz(w); }

// A code this long or longer, shifted by up to 7 bits, no longer fits one 32-bit store.
constexpr int kFastCodeLimit = 24;

uint32_t LoadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void StoreLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Zero runs: 0x00 for one, 0xFF k for 2..255, longer runs in pieces of 255.
// A literal 0xFF becomes 0xFF 0x00.
std::vector<uint8_t> RunLengthEncode(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size();) {
        if (in[i] != 0) {
            out.push_back(in[i]);
            if (in[i] == 0xFF) out.push_back(0x00);
            ++i;
            continue;
        }
        size_t run = 0;
        while (i + run < in.size() && in[i + run] == 0) ++run;
        i += run;
        while (run >= 255) {
            out.push_back(0xFF);
            out.push_back(0xFF);
            run -= 255;
        }
        if (run == 1) {
            out.push_back(0x00);
        } else if (run >= 2) {
            out.push_back(0xFF);
            out.push_back(static_cast<uint8_t>(run));
        }
    }
    return out;
}
} // namespace

bool CHuffCoder::Build(int32_t alphabetSize, const uint16_t* symbols, int32_t count) {
    m_alphabet = alphabetSize;
    m_nodes.assign(static_cast<size_t>(alphabetSize) * 2, Node{0, -1, -1, -1});
    for (int32_t i = 0; i < count; ++i) ++m_nodes[symbols[i]].weight;
    auto largest = [&] {
        int64_t m = 0;
        for (int32_t s = 0; s < m_alphabet; ++s) m = std::max(m, m_nodes[s].weight);
        return m;
    };
    while (largest() > 65535)
        for (int32_t s = 0; s < m_alphabet; ++s) m_nodes[s].weight = (m_nodes[s].weight >> 1) | (m_nodes[s].weight & 1);
    BuildTree();
    return BuildCodes();
}

bool CHuffCoder::HalveWeights() {
    for (int32_t s = 0; s < m_alphabet; ++s) m_nodes[s].weight = (m_nodes[s].weight >> 1) | (m_nodes[s].weight & 1);
    BuildTree();
    return BuildCodes();
}

void CHuffCoder::BuildTree() {
    // Picking the lightest parentless node of positive weight, lowest index on
    // ties, is a min-heap on (weight, index): new inner nodes get ever higher
    // indices, so the heap picks exactly what a scan over the node array would.
    for (size_t i = static_cast<size_t>(m_alphabet); i < m_nodes.size(); ++i) m_nodes[i] = Node{0, -1, -1, -1};
    for (int32_t s = 0; s < m_alphabet; ++s) m_nodes[s].parent = m_nodes[s].child0 = m_nodes[s].child1 = -1;
    m_nodeCount = m_alphabet;
    m_root = -1;

    using Entry = std::pair<int64_t, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
    for (int32_t s = 0; s < m_alphabet; ++s)
        if (m_nodes[s].weight > 0) heap.push({m_nodes[s].weight, s});
    if (heap.empty()) return;
    int32_t x = heap.top().second;
    heap.pop();
    for (;;) {
        const int32_t n = m_nodeCount;
        if (heap.empty()) {
            if (x < m_alphabet) {
                // A single weighted symbol: give it the one-bit code 1.
                m_nodes[n].child1 = x;
                m_nodes[x].parent = n;
                m_root = n;
                ++m_nodeCount;
            } else {
                m_root = x;
            }
            return;
        }
        const int32_t y = heap.top().second;
        heap.pop();
        m_nodes[n].child1 = x;
        m_nodes[n].child0 = y;
        m_nodes[n].weight = m_nodes[x].weight + m_nodes[y].weight;
        m_nodes[x].parent = n;
        m_nodes[y].parent = n;
        ++m_nodeCount;
        heap.push({m_nodes[n].weight, n});
        x = heap.top().second;
        heap.pop();
    }
}

bool CHuffCoder::BuildCodes() {
    m_codes.assign(static_cast<size_t>(m_alphabet), Code{0, 0});
    m_longest = 0;
    bool ok = true;
    for (int32_t s = 0; s < m_alphabet; ++s) {
        if (m_nodes[s].parent < 0) continue;
        int length = 0;
        for (int32_t n = s; n != m_root; n = m_nodes[n].parent) ++length;
        m_longest = std::max(m_longest, length);
        if (length >= 32) {
            ok = false;
            continue;
        }
        // The branch at depth d is bit d - 1, so the first bit written is the root's.
        uint32_t code = 0;
        int depth = length;
        for (int32_t n = s; n != m_root; n = m_nodes[n].parent, --depth)
            if (m_nodes[m_nodes[n].parent].child1 == n) code |= 1u << (depth - 1);
        m_codes[s] = Code{code, static_cast<uint8_t>(length)};
    }
    m_encode = m_longest < kFastCodeLimit ? &CHuffCoder::EncodeFast : &CHuffCoder::EncodeBitByBit;
    return ok;
}

void CHuffCoder::BuildDecodeTable() {
    for (uint32_t v = 0; v < (1u << kDecodeBits); ++v) {
        int32_t node = m_root;
        int bits = 0;
        while (node >= m_alphabet && bits < kDecodeBits) {
            node = ((v >> bits) & 1u) ? m_nodes[node].child1 : m_nodes[node].child0;
            ++bits;
            if (node < 0) break;
        }
        m_decode[v] = DecodeEntry{node, bits};
    }
}

int32_t CHuffCoder::WriteTable(uint8_t* buffer, uint64_t& bitPos) const {
    // A field is at most 4 + 16 bits.
    std::vector<uint8_t> bytes((static_cast<size_t>(m_alphabet) * 20 + 7) / 8, 0);
    uint64_t fieldBits = 0;
    for (int32_t s = 0; s < m_alphabet; ++s) {
        uint32_t w = static_cast<uint32_t>(m_nodes[s].weight);
        int n = HighestBit(w);
        WriteBits(bytes.data(), fieldBits, static_cast<uint32_t>(n), 4);
        WriteBits(bytes.data(), fieldBits, w, n + 1);
    }
    bytes.resize(static_cast<size_t>((fieldBits + 7) / 8));
    uint32_t variable = 1;
    if (fieldBits / 8 + 1 >= 2 * static_cast<uint64_t>(m_alphabet)) {
        variable = 0;
        bytes.clear();
        for (int32_t s = 0; s < m_alphabet; ++s) {
            uint32_t w = static_cast<uint32_t>(m_nodes[s].weight);
            bytes.push_back(static_cast<uint8_t>(w));
            bytes.push_back(static_cast<uint8_t>(w >> 8));
        }
        fieldBits = 16 * static_cast<uint64_t>(m_alphabet);
    }
    std::vector<uint8_t> rle = RunLengthEncode(bytes);
    const bool runLength = rle.size() * 8 < fieldBits;
    WriteBits(buffer, bitPos, variable, 1);
    WriteBits(buffer, bitPos, runLength ? 1u : 0u, 1);
    if (runLength) {
        for (uint8_t b : rle) WriteBits(buffer, bitPos, b, 8);
        return static_cast<int32_t>(rle.size());
    }
    uint64_t left = fieldBits;
    for (uint8_t b : bytes) {
        int take = left >= 8 ? 8 : static_cast<int>(left);
        WriteBits(buffer, bitPos, b, take);
        left -= static_cast<uint64_t>(take);
    }
    return static_cast<int32_t>(bytes.size());
}

bool CHuffCoder::ReadTable(int32_t alphabetSize, BitReader& in) {
    if (alphabetSize <= 0) return false;
    m_alphabet = alphabetSize;
    m_nodes.assign(static_cast<size_t>(alphabetSize) * 2, Node{0, -1, -1, -1});
    const bool variable = in.Read(1) != 0;
    const bool runLength = in.Read(1) != 0;
    int32_t parsed = 0;
    if (!runLength) {
        for (; parsed < m_alphabet && !in.Overrun(); ++parsed) {
            if (variable) {
                int n = static_cast<int>(in.Read(4));
                m_nodes[parsed].weight = in.Read(n + 1);
            } else {
                m_nodes[parsed].weight = in.Read(16);
            }
        }
    } else {
        // Expand elements one at a time and parse every complete weight field they
        // make available, stopping once the alphabet is covered.
        std::vector<uint8_t> bytes;
        uint64_t fieldPos = 0;
        while (parsed < m_alphabet) {
            if (in.AtEnd()) return false;
            uint32_t b = in.Read(8);
            if (b == 0xFF) {
                uint32_t k = in.Read(8);
                if (k == 0)
                    bytes.push_back(0xFF);
                else if (k == 1)
                    return false; // the writer never codes a run of one this way
                else
                    bytes.insert(bytes.end(), k, 0);
            } else {
                bytes.push_back(static_cast<uint8_t>(b));
            }
            if (in.Overrun()) return false;
            const uint64_t available = bytes.size() * 8;
            while (parsed < m_alphabet) {
                uint64_t pos = fieldPos;
                uint32_t w;
                if (variable) {
                    if (available - pos < 4) break;
                    int n = static_cast<int>(ReadBits(bytes.data(), bytes.size(), pos, 4));
                    if (available - pos < static_cast<uint64_t>(n) + 1) break;
                    w = ReadBits(bytes.data(), bytes.size(), pos, n + 1);
                } else {
                    if (available - pos < 16) break;
                    w = ReadBits(bytes.data(), bytes.size(), pos, 16);
                }
                m_nodes[parsed++].weight = w;
                fieldPos = pos;
            }
        }
    }
    if (in.Overrun()) return false;
    BuildTree();
    m_codes.clear(); // codes are only needed for encoding
    m_longest = 0;
    BuildDecodeTable();
    return true;
}

// One read-modify-write of the 32 bits at the byte of the bit position: the bits
// below the position stay, the code goes above them, and the rest is cleared.
int CHuffCoder::EncodeFast(uint8_t* buffer, uint64_t bitPos, int32_t symbol) const {
    const Code& c = m_codes[symbol];
    uint8_t* p = buffer + (bitPos >> 3);
    const int shift = static_cast<int>(bitPos & 7);
    StoreLe32(p, (LoadLe32(p) & ((1u << shift) - 1u)) | (c.code << shift));
    return c.length;
}

int CHuffCoder::EncodeBitByBit(uint8_t* buffer, uint64_t bitPos, int32_t symbol) const {
    const Code& c = m_codes[symbol];
    WriteBits(buffer, bitPos, c.code, c.length);
    return c.length;
}

int32_t CHuffCoder::DecodeSymbol(BitReader& in) const {
    if (m_root < 0) return -1;
    const DecodeEntry& e = m_decode[in.Peek(kDecodeBits)];
    if (e.node < 0) return -1;
    in.Skip(e.bits);
    int32_t node = e.node;
    // A longer code goes on down the tree a bit at a time, over the bits that follow
    // taken 24 at once.
    while (node >= m_alphabet) {
        const uint32_t next = in.Peek(24);
        int used = 0;
        while (node >= m_alphabet && used < 24) {
            node = ((next >> used) & 1u) ? m_nodes[node].child1 : m_nodes[node].child0;
            ++used;
            if (node < 0) return -1;
        }
        in.Skip(used);
    }
    return in.Overrun() ? -1 : node;
}
