#pragma once
// The steps of the stable-disc counter that both forms share: the edge look-ups and
// the propagation from the full-line masks. Internal to the counters.
#include "shared/engine/StableDiscs.h"

#include <bit>
#include <cstdint>

namespace stableedge {

constexpr uint64_t kInner = 0x007E7E7E7E7E7E00ull;

inline unsigned ColumnPattern(uint64_t b, int col) {
    return static_cast<unsigned>((((b >> col) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
}

// H, V, D, A: squares whose row, column, diagonal, anti-diagonal is full.
inline int CountFromLines(uint64_t P, uint64_t O, uint64_t H, uint64_t V, uint64_t D, uint64_t A) {
    uint64_t S = EdgeStableColumnA[ColumnPattern(P, 0)][ColumnPattern(O, 0)] |
                 EdgeStableColumnH[ColumnPattern(P, 7)][ColumnPattern(O, 7)] | EdgeStableTable[P & 0xFF][O & 0xFF] |
                 static_cast<uint64_t>(EdgeStableTable[P >> 56][O >> 56]) << 56;
    const uint64_t candidates = P & kInner;
    S |= candidates & H & V & D & A;
    // A disc is stable when on each of its lines the line is full or a neighbour along
    // it is already a stable disc of its own colour.
    for (;;) {
        const uint64_t N = candidates & ~S & (H | S >> 1 | S << 1) & (V | S >> 8 | S << 8) & (D | S >> 9 | S << 9) &
                           (A | S >> 7 | S << 7);
        if (!N) break;
        S |= N;
    }
    return std::popcount(S);
}

} // namespace stableedge
