#include "game/database/RecordReplay.h"

#include "shared/engine/MoveGen.h"

#include <bit>

namespace recordreplay {

namespace {

// Discs a move at square turns over for the mover P against O (0: none).
uint64_t Flips(int square, uint64_t P, uint64_t O) {
    static constexpr int kSteps[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    const int r0 = square >> 3, c0 = square & 7;
    uint64_t all = 0;
    for (const auto& step : kSteps) {
        uint64_t line = 0;
        int r = r0 + step[0], c = c0 + step[1];
        while (r >= 0 && r < 8 && c >= 0 && c < 8 && (O >> (r * 8 + c) & 1)) {
            line |= 1ull << (r * 8 + c);
            r += step[0];
            c += step[1];
        }
        if (line && r >= 0 && r < 8 && c >= 0 && c < 8 && (P >> (r * 8 + c) & 1)) all |= line;
    }
    return all;
}

} // namespace

Discs StartDiscs(const BoardCells* start) {
    Discs d;
    if (!start) {
        d.black = kStartBlack;
        d.white = kStartWhite;
        return d;
    }
    for (int s = 0; s < 64; ++s) {
        if ((*start)[s] == COLOR_BLACK)
            d.black |= 1ull << s;
        else if ((*start)[s] == COLOR_WHITE)
            d.white |= 1ull << s;
    }
    return d;
}

void ToCells(const Discs& d, BoardCells& out) {
    for (int s = 0; s < 64; ++s) out[s] = (d.black >> s & 1) ? COLOR_BLACK : (d.white >> s & 1) ? COLOR_WHITE : 0;
}

uint64_t LegalFor(const Discs& d, int colour) {
    return colour == COLOR_BLACK ? LegalMovesPortable(d.black, d.white) : LegalMovesPortable(d.white, d.black);
}

bool Play(Discs& d, int square, int colour) {
    if (square < 0 || square > 63 || ((d.black | d.white) >> square & 1)) return false;
    uint64_t& P = colour == COLOR_BLACK ? d.black : d.white;
    uint64_t& O = colour == COLOR_BLACK ? d.white : d.black;
    const uint64_t f = Flips(square, P, O);
    if (!f) return false;
    P |= f | (1ull << square);
    O &= ~f;
    return true;
}

bool ReplayWithPasses(const BoardCells* start, int firstMover, const uint8_t* squares, int limit, Replay& out,
                      bool switchWhenStuck) {
    out = Replay{};
    for (auto& m : out.moves.move) m = kMoveListEnd;
    Discs d = StartDiscs(start);
    int mover = firstMover;
    if (mover != COLOR_BLACK && mover != COLOR_WHITE)
        mover = LegalFor(d, COLOR_BLACK) ? COLOR_BLACK : COLOR_WHITE;
    else if (switchWhenStuck && !LegalFor(d, mover) && LegalFor(d, OpponentColour(mover)))
        mover = OpponentColour(mover);
    out.firstMover = mover;
    int i = 0;
    for (; i < limit && squares[i] != kMoveListEnd; ++i) {
        if (i >= kMaxMoves || squares[i] > 63 || !Play(d, squares[i], mover)) return false;
        out.moves[i] = MoveByte(squares[i], mover);
        const int other = OpponentColour(mover);
        if (LegalFor(d, other))
            mover = other;
        else if (!LegalFor(d, mover)) {
            if (i + 1 < limit && squares[i + 1] != kMoveListEnd) return false; // moves after the end of the game
        }
    }
    out.count = i;
    out.black = std::popcount(d.black);
    out.white = std::popcount(d.white);
    out.over = !LegalFor(d, COLOR_BLACK) && !LegalFor(d, COLOR_WHITE);
    return true;
}

int PlaceMoves(const BoardCells* start, const uint8_t* moves, int limit, BoardCells& out) {
    Discs d = StartDiscs(start);
    for (int i = 0; i < limit && i < kMaxMoves && moves[i] != kMoveListEnd; ++i) {
        const int sq = moves[i] & 0x7F;
        if (sq > 63) continue;
        Play(d, sq, (moves[i] & 0x80) ? COLOR_BLACK : COLOR_WHITE);
    }
    ToCells(d, out);
    return 64 - std::popcount(d.black | d.white);
}

} // namespace recordreplay
