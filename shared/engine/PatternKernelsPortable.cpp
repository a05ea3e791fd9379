/*
 * Computes base-3 pattern indices with plain loops over 16-bit lanes: each row byte of a bitboard
 * selects a table row, and the sum over the eight rows is the index. The default lanes are either
 * built from scratch or derived from the vector before a move, while the generic function takes
 * row tables of any lane count. Sums are modulo 65536, so the order of adding and subtracting does
 * not matter.
 */
#include <cstring>

#include "shared/engine/PatternKernels.h"

namespace {

inline void AddRow(std::uint16_t* acc, const std::uint16_t* row) {
    for (int l = 0; l < 8; ++l) acc[l] = static_cast<std::uint16_t>(acc[l] + row[l]);
}

inline void SubRow(std::uint16_t* acc, const std::uint16_t* row) {
    for (int l = 0; l < 8; ++l) acc[l] = static_cast<std::uint16_t>(acc[l] - row[l]);
}

inline bool GroupHasRow(int g, int r) { return kDefaultGroupRows[g][0] <= r && r <= kDefaultGroupRows[g][1]; }

} // namespace

void InitIndicesPortable(const std::uint8_t own[8], const std::uint8_t other[8], PatternIndexVector* out) {
    const DefaultRowTables& t = g_DefaultRowTables;
    for (int g = 0; g < 6; ++g) {
        std::uint16_t acc[8] = {};
        for (int r = kDefaultGroupRows[g][0]; r <= kDefaultGroupRows[g][1]; ++r) {
            AddRow(acc, &t.single[r][own[r]][g * 8]);
            AddRow(acc, &t.doubled[r][other[r]][g * 8]);
        }
        std::memcpy(&out->lane[g * 8], acc, sizeof acc);
    }
}

// A flipped disc goes from digit 2 to digit 1, so its single weight is subtracted once; the played
// square goes from 0 to 1, so its weight is added. The result keeps the mover's view. The flipped
// set must not contain the played square, or the two steps would cancel there.
void IndicesAfterMovePortable(const PatternIndexVector& before, std::uint64_t flipped, int square,
                              PatternIndexVector* out) {
    const DefaultRowTables& t = g_DefaultRowTables;
    *out = before;
    for (int r = 0; r < 8; ++r) {
        const unsigned b = static_cast<unsigned>(flipped >> (8 * r)) & 0xFF;
        if (b == 0) continue;
        // A flip on row 6 changes groups 2 to 5 only; groups 0 and 1 end at rows 2 and 5.
        for (int g = 0; g < 6; ++g)
            if (GroupHasRow(g, r)) SubRow(&out->lane[g * 8], &t.single[r][b][g * 8]);
    }
    const int r = square >> 3;
    const unsigned b = 1u << (square & 7);
    for (int g = 0; g < 6; ++g)
        if (GroupHasRow(g, r)) AddRow(&out->lane[g * 8], &t.single[r][b][g * 8]);
}

void GenericIndicesPortable(const std::uint16_t* rows, int lanes, std::uint64_t own, std::uint64_t other,
                            std::uint16_t* out) {
    // Chunks of 24 lanes keep the accumulators in registers.
    for (int base = 0; base < lanes; base += 24) {
        // With 32 lanes the chunks are 24 and 8.
        const int n = lanes - base < 24 ? lanes - base : 24;
        std::uint16_t acc[24] = {};
        for (int r = 0; r < 8; ++r) {
            const std::uint16_t* p =
                rows + (static_cast<std::size_t>(r) * 256 + ((own >> (8 * r)) & 0xFF)) * lanes + base;
            const std::uint16_t* o =
                rows + (static_cast<std::size_t>(r) * 256 + ((other >> (8 * r)) & 0xFF)) * lanes + base;
            for (int l = 0; l < n; ++l) acc[l] = static_cast<std::uint16_t>(acc[l] + p[l] + 2 * o[l]);
        }
        std::memcpy(out + base, acc, sizeof(std::uint16_t) * n);
    }
}
