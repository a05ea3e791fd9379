#pragma once
// Reproducible random legal games as coloured move lists, for the database tests
// and benchmark. Needs no engine set-up.
#include "game/database/RecordReplay.h"

#include <bit>
#include <cstdint>

namespace testdata {

// A game of random legal moves from the standard start, at most maxMoves long
// (shorter when it ends earlier).
inline MoveList RandomRecordGame(uint64_t seed, int maxMoves = 60) {
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    MoveList m;
    for (auto& b : m.move) b = kMoveListEnd;
    recordreplay::Discs d = recordreplay::StartDiscs(nullptr);
    int mover = COLOR_BLACK;
    for (int i = 0; i < maxMoves; ++i) {
        uint64_t legal = recordreplay::LegalFor(d, mover);
        if (!legal) {
            mover = OpponentColour(mover);
            legal = recordreplay::LegalFor(d, mover);
            if (!legal) break;
        }
        for (int pick = static_cast<int>(next() % std::popcount(legal)); pick; --pick) legal &= legal - 1;
        const int sq = std::countr_zero(legal);
        recordreplay::Play(d, sq, mover);
        m[i] = MoveByte(sq, mover);
        mover = OpponentColour(mover);
    }
    return m;
}

} // namespace testdata
