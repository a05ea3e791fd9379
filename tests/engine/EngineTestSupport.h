#pragma once
// Helpers shared by the board, kernel and stability tests: one-time table set-up, a
// seeded position generator and a plain direction-by-direction reference.
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/StableDiscs.h"

#include <bit>
#include <cstdint>
#include <random>
#include <utility>

namespace enginetest {

inline void EnsureTables() {
    static const bool built = [] {
        CReversiBoard::InitTables();
        BuildStabilityTables();
        return true;
    }();
    (void)built;
}

// Discs turned over by P playing s against O, plus s; 0 when nothing turns over or s
// is occupied. Walks the eight directions one square at a time.
inline uint64_t ReferenceFlips(int s, uint64_t P, uint64_t O) {
    if (((P | O) >> s) & 1) return 0;
    static constexpr int dr[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    static constexpr int dc[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    uint64_t flips = 0;
    for (int d = 0; d < 8; ++d) {
        uint64_t run = 0;
        int r = s / 8 + dr[d], c = s % 8 + dc[d];
        while (r >= 0 && r < 8 && c >= 0 && c < 8 && (O >> (r * 8 + c) & 1)) {
            run |= 1ull << (r * 8 + c);
            r += dr[d];
            c += dc[d];
        }
        if (run && r >= 0 && r < 8 && c >= 0 && c < 8 && (P >> (r * 8 + c) & 1)) flips |= run;
    }
    return flips ? flips | 1ull << s : 0;
}

inline uint64_t ReferenceMoves(uint64_t P, uint64_t O) {
    uint64_t moves = 0;
    for (int s = 0; s < 64; ++s)
        if (ReferenceFlips(s, P, O)) moves |= 1ull << s;
    return moves;
}

struct Position {
    uint64_t P, O;
};

// Random disjoint discs; density (percent) varies per call so that sparse, mid-game and
// nearly full boards all occur.
inline Position RandomPosition(std::mt19937_64& rng) {
    const int density = static_cast<int>(rng() % 101);
    uint64_t P = 0, O = 0;
    for (int s = 0; s < 64; ++s) {
        if (static_cast<int>(rng() % 100) < density) (rng() & 1 ? P : O) |= 1ull << s;
    }
    return {P, O};
}

// A position reached by random legal play from the start (passes included).
inline Position RandomGamePosition(std::mt19937_64& rng, int plies) {
    uint64_t P = kStartBlack, O = kStartWhite;
    for (int i = 0; i < plies; ++i) {
        uint64_t moves = ReferenceMoves(P, O);
        if (!moves) {
            if (!ReferenceMoves(O, P)) break;
            std::swap(P, O);
            continue;
        }
        int pick = static_cast<int>(rng() % static_cast<uint64_t>(__builtin_popcountll(moves)));
        while (pick--) moves &= moves - 1;
        const uint64_t f = ReferenceFlips(__builtin_ctzll(moves), P, O);
        const uint64_t nextP = O & ~f;
        O = P | f;
        P = nextP;
    }
    return {P, O};
}

struct GamePosition {
    uint64_t own, other;
    int colour;
};

// A position reached by random moves from the start, stopped at `empties` empty
// squares; passes are played through, and games that end earlier start again.
// With moverMustMove, positions where the side to move has to pass are skipped.
inline GamePosition RandomGamePosition(std::mt19937& rng, int empties, bool moverMustMove) {
    for (;;) {
        uint64_t p = kStartBlack, o = kStartWhite;
        int colour = COLOR_BLACK;
        bool over = false;
        while (64 - std::popcount(p | o) > empties) {
            uint64_t moves = LegalMovesPortable(p, o);
            if (!moves) {
                if (!LegalMovesPortable(o, p)) {
                    over = true;
                    break;
                }
                std::swap(p, o);
                colour = OpponentColour(colour);
                continue;
            }
            int pick = static_cast<int>(rng() % std::popcount(moves));
            while (pick--) moves &= moves - 1;
            const uint64_t f = ComputeFlips(static_cast<uint32_t>(std::countr_zero(moves)), p, o);
            const uint64_t np = o & ~f, no = p | f;
            p = np, o = no;
            colour = OpponentColour(colour);
        }
        if (!over && (!moverMustMove || LegalMovesPortable(p, o))) return {p, o, colour};
    }
}

} // namespace enginetest
