#pragma once
// Inline bodies of the two legal-move generators for the innermost loops (search,
// perft) that cannot afford a call. LegalMovesAvx2Inline may only be used inside a
// function compiled with target("avx2,...") and reached only when CpuAvx2Enabled().
#include <cstdint>
#include <immintrin.h>

namespace movegen {

constexpr uint64_t kNoEdgeColumns = 0x7E7E7E7E7E7E7E7Eull;
constexpr uint64_t kInner = 0x007E7E7E7E7E7E00ull;

// One direction pair: runs of masked opponent discs next to the player, walked with
// doubling steps so that six discs take four shifts each way.
inline uint64_t DirectionMoves(uint64_t P, uint64_t M, int s) {
    uint64_t f = M & (P << s);
    f |= M & (f << s);
    const uint64_t pre = M & (M << s);
    f |= pre & (f << 2 * s);
    f |= pre & (f << 2 * s);
    uint64_t g = M & (P >> s);
    g |= M & (g >> s);
    const uint64_t post = pre >> s;
    g |= post & (g >> 2 * s);
    g |= post & (g >> 2 * s);
    return (f << s) | (g >> s);
}

inline uint64_t LegalMovesPortableInline(uint64_t P, uint64_t O) {
    const uint64_t mh = O & kNoEdgeColumns;
    const uint64_t md = O & kInner;
    const uint64_t moves =
        DirectionMoves(P, mh, 1) | DirectionMoves(P, O, 8) | DirectionMoves(P, md, 7) | DirectionMoves(P, md, 9);
    return moves & ~(P | O);
}

// The four direction pairs in the four lanes: shifts {1, 7, 9, 8}, the opponent masked
// off the edge columns for all but the vertical lane.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) inline uint64_t LegalMovesAvx2Inline(uint64_t P, uint64_t O) {
    const __m256i shift = _mm256_set_epi64x(8, 9, 7, 1);
    const __m256i shift2 = _mm256_add_epi64(shift, shift);
    const __m256i mask = _mm256_set_epi64x(-1, 0x7E7E7E7E7E7E7E7E, 0x7E7E7E7E7E7E7E7E, 0x7E7E7E7E7E7E7E7E);
    const __m256i PP = _mm256_set1_epi64x(static_cast<long long>(P));
    const __m256i M = _mm256_and_si256(_mm256_set1_epi64x(static_cast<long long>(O)), mask);

    __m256i f = _mm256_and_si256(M, _mm256_sllv_epi64(PP, shift));
    f = _mm256_or_si256(f, _mm256_and_si256(M, _mm256_sllv_epi64(f, shift)));
    const __m256i pre = _mm256_and_si256(M, _mm256_sllv_epi64(M, shift));
    f = _mm256_or_si256(f, _mm256_and_si256(pre, _mm256_sllv_epi64(f, shift2)));
    f = _mm256_or_si256(f, _mm256_and_si256(pre, _mm256_sllv_epi64(f, shift2)));

    __m256i g = _mm256_and_si256(M, _mm256_srlv_epi64(PP, shift));
    g = _mm256_or_si256(g, _mm256_and_si256(M, _mm256_srlv_epi64(g, shift)));
    const __m256i post = _mm256_srlv_epi64(pre, shift);
    g = _mm256_or_si256(g, _mm256_and_si256(post, _mm256_srlv_epi64(g, shift2)));
    g = _mm256_or_si256(g, _mm256_and_si256(post, _mm256_srlv_epi64(g, shift2)));

    const __m256i moves = _mm256_or_si256(_mm256_sllv_epi64(f, shift), _mm256_srlv_epi64(g, shift));
    const __m128i half = _mm_or_si128(_mm256_castsi256_si128(moves), _mm256_extracti128_si256(moves, 1));
    const __m128i all = _mm_or_si128(half, _mm_unpackhi_epi64(half, half));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(all)) & ~(P | O);
}

} // namespace movegen
