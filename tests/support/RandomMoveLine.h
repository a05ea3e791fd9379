#pragma once
// Random legal games on bare bitboards, as coloured move bytes: for the book's tests
// and benchmarks, which need many reproducible lines without an engine.
#include <cstdint>
#include <utility>

#include "platform/base/Random15.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"

namespace testdata {

struct RandomLineEnd {
    int moves = 0;
    uint64_t black = kStartBlack, white = kStartWhite;
    int sideToMove = COLOR_BLACK; // whose turn it is (it may have to pass)
};

// Plays up to `plies` random moves from the start (passing when a side must) and
// writes them with bit 7 on black's moves, ended by 255, into out (65 bytes).
inline RandomLineEnd RandomMoveLine(platform::Random15& random, int plies, uint8_t* out) {
    RandomLineEnd end;
    uint64_t own = kStartBlack, other = kStartWhite;
    bool black = true;
    for (; end.moves < plies; ++end.moves) {
        uint8_t moves[64];
        int n = GetMoveList(moves, &own, &other);
        if (n == 0) {
            std::swap(own, other);
            black = !black;
            n = GetMoveList(moves, &own, &other);
            if (n == 0) break;
        }
        const int sq = moves[random.Next() % n];
        const uint64_t flips = FlipFunctions[sq](own, other);
        out[end.moves] = static_cast<uint8_t>(sq | (black ? 0x80 : 0));
        const uint64_t mover = own | flips;
        own = other & ~flips;
        other = mover;
        black = !black;
    }
    out[end.moves] = 255;
    end.black = black ? own : other;
    end.white = black ? other : own;
    end.sideToMove = black ? COLOR_BLACK : COLOR_WHITE;
    return end;
}

} // namespace testdata
