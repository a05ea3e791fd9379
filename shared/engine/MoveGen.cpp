#include "shared/engine/MoveGen.h"

#include "shared/engine/BitCount.h"
#include "shared/engine/CpuProbe.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGenInline.h"

#include <bit>
#include <emmintrin.h>

namespace {

using movegen::kInner;
using movegen::kNoEdgeColumns;
constexpr uint64_t kNoEdgeRows = 0x00FFFFFFFFFFFF00ull;

inline void Replay(const MoveList& moves, uint64_t& black, uint64_t& white) {
    // A list holds at most 60 moves; a buffer without its end byte stops there rather
    // than reading past the record.
    for (int i = 0; i < kMaxMoves && moves[i] != kMoveListEnd; ++i) {
        const uint8_t b = moves[i];
        const int square = b & 0x7F;
        // Squares off the board or already taken cannot be played: they flip nothing.
        if (square >= 64 || ((black | white) >> square & 1)) continue;
        uint64_t& mover = (b & 0x80) ? black : white;
        uint64_t& other = (b & 0x80) ? white : black;
        const uint64_t flips = FlipFunctions[square](mover, other);
        mover |= flips;
        other &= ~flips;
    }
}

} // namespace

uint64_t LegalMovesPortable(uint64_t P, uint64_t O) { return movegen::LegalMovesPortableInline(P, O); }

uint64_t LegalMoves(uint64_t P, uint64_t O) {
    return CpuAvx2Enabled() ? LegalMovesAvx2(P, O) : LegalMovesPortable(P, O);
}

LegalMovesFunction SelectLegalMoves() { return CpuAvx2Enabled() ? &LegalMovesAvx2 : &LegalMovesPortable; }

void LegalMovesPair(const BoardPlanes* a, uint64_t* movesA, const BoardPlanes* b, uint64_t* movesB) {
    // Lane 0 position A, lane 1 position B; SSE2 is part of every x86-64 processor.
    const __m128i P = _mm_set_epi64x(static_cast<long long>(b->white), static_cast<long long>(a->white));
    const __m128i O = _mm_set_epi64x(static_cast<long long>(b->black), static_cast<long long>(a->black));
    const __m128i empty = _mm_andnot_si128(_mm_or_si128(P, O), _mm_set1_epi64x(-1));
    __m128i moves = _mm_setzero_si128();
    auto walk = [&](uint64_t mask, int s) {
        const __m128i M = _mm_and_si128(O, _mm_set1_epi64x(static_cast<long long>(mask)));
        const __m128i sh = _mm_cvtsi32_si128(s);
        const __m128i sh2 = _mm_cvtsi32_si128(2 * s);
        __m128i f = _mm_and_si128(M, _mm_sll_epi64(P, sh));
        f = _mm_or_si128(f, _mm_and_si128(M, _mm_sll_epi64(f, sh)));
        const __m128i pre = _mm_and_si128(M, _mm_sll_epi64(M, sh));
        f = _mm_or_si128(f, _mm_and_si128(pre, _mm_sll_epi64(f, sh2)));
        f = _mm_or_si128(f, _mm_and_si128(pre, _mm_sll_epi64(f, sh2)));
        __m128i g = _mm_and_si128(M, _mm_srl_epi64(P, sh));
        g = _mm_or_si128(g, _mm_and_si128(M, _mm_srl_epi64(g, sh)));
        const __m128i post = _mm_srl_epi64(pre, sh);
        g = _mm_or_si128(g, _mm_and_si128(post, _mm_srl_epi64(g, sh2)));
        g = _mm_or_si128(g, _mm_and_si128(post, _mm_srl_epi64(g, sh2)));
        moves = _mm_or_si128(moves, _mm_or_si128(_mm_sll_epi64(f, sh), _mm_srl_epi64(g, sh)));
    };
    walk(kNoEdgeColumns, 1);
    walk(kNoEdgeRows, 8);
    walk(kInner, 7);
    walk(kInner, 9);
    moves = _mm_and_si128(moves, empty);
    alignas(16) uint64_t out[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), moves);
    *movesA = out[0];
    *movesB = out[1];
}

int GetMoveList(uint8_t* out, const uint64_t* P, const uint64_t* O) {
    uint64_t moves = LegalMoves(*P, *O);
    int n = 0;
    for (; moves; moves &= moves - 1) out[n++] = static_cast<uint8_t>(std::countr_zero(moves));
    return n;
}

int PotentialMobilityDiff(const uint64_t* A, const uint64_t* B) {
    const uint64_t empty = ~(*A | *B);
    auto neighbours = [](uint64_t x) {
        const uint64_t h = x & kNoEdgeColumns, v = x & kNoEdgeRows, d = x & kInner;
        return (h << 1) | (h >> 1) | (v << 8) | (v >> 8) | (d << 7) | (d >> 7) | (d << 9) | (d >> 9);
    };
    return BitCount(neighbours(*B) & empty) - BitCount(neighbours(*A) & empty);
}

void CellsToBitboards(const BoardCells& cells, uint64_t& black, uint64_t& white) {
    black = white = 0;
    for (int i = 0; i < 64; ++i) {
        if (cells[i] == COLOR_BLACK)
            black |= 1ull << i;
        else if (cells[i] == COLOR_WHITE)
            white |= 1ull << i;
    }
}

void BitboardsToCells(uint64_t black, uint64_t white, BoardCells& out) {
    for (int i = 0; i < 64; ++i)
        out[i] = static_cast<uint8_t>((black >> i & 1) ? COLOR_BLACK : (white >> i & 1) ? COLOR_WHITE : 0);
}

int MovesToCells(const BoardCells* start, const MoveList& moves, BoardCells& out) {
    uint64_t black = kStartBlack, white = kStartWhite;
    if (start)
        CellsToBitboards(*start, black, white);
    else if (moves[0] == kMoveListEnd) {
        BitboardsToCells(black, white, out);
        return 60;
    }
    Replay(moves, black, white);
    BitboardsToCells(black, white, out);
    return 64 - BitCount(black) - BitCount(white);
}

int MovesToPlanes(const MoveList& moves, BoardPlanes& out) {
    uint64_t black = kStartBlack, white = kStartWhite;
    Replay(moves, black, white);
    out = {black, COLOR_BLACK, white, COLOR_WHITE};
    return 64 - BitCount(black) - BitCount(white);
}

void CellsToRows(const BoardCells& cells, uint8_t blackRows[8], uint8_t whiteRows[8]) {
    uint64_t black, white;
    CellsToBitboards(cells, black, white);
    for (int r = 0; r < 8; ++r) {
        blackRows[r] = static_cast<uint8_t>(black >> (8 * r));
        whiteRows[r] = static_cast<uint8_t>(white >> (8 * r));
    }
}

int IsStartCells(const BoardCells* cells, int sideToMove) {
    if (sideToMove != COLOR_BLACK) return 0;
    if (!cells) return 1;
    uint64_t black, white;
    CellsToBitboards(*cells, black, white);
    for (int i = 0; i < 64; ++i)
        if ((*cells)[i] > COLOR_WHITE) return 0;
    return black == kStartBlack && white == kStartWhite ? 1 : 0;
}
