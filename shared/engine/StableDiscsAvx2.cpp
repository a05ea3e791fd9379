// The AVX2 form of the stable-disc counter: the full-line masks come from the occupied
// squares alone, eroded along the four line directions in the four lanes of a vector,
// so the counter needs no empty-square list. Compiled with a per-function target
// attribute; bound only when the processor probe allows it.
#include "shared/engine/StableDiscs.h"
#include "shared/engine/StableDiscsEdge.h"

#include <immintrin.h>

__attribute__((target("avx2,bmi,bmi2,popcnt"))) int CountStableDiscsAvx2(const EmptyNode*, uint64_t P, uint64_t O) {
    // Lanes: row (shift 1), column (8), anti-diagonal (7), diagonal (9).
    const __m256i shift = _mm256_set_epi64x(9, 7, 8, 1);
    const uint64_t X = P | O;
    const __m256i x = _mm256_set1_epi64x(static_cast<long long>(X));
    // Occupied edge squares end every line through them; keeping them lets the
    // erosion from an empty square travel only along the line's inner squares.
    const __m256i edge = _mm256_set1_epi64x(static_cast<long long>(X & 0xFF818181818181FFull));
    __m256i f = x;
    for (int i = 0; i < 5; ++i)
        f = _mm256_and_si256(
            f, _mm256_or_si256(edge, _mm256_and_si256(_mm256_srlv_epi64(f, shift), _mm256_sllv_epi64(f, shift))));
    f = _mm256_and_si256(f, _mm256_and_si256(_mm256_srlv_epi64(f, shift), _mm256_sllv_epi64(f, shift)));
    alignas(32) uint64_t full[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(full), f);
    return stableedge::CountFromLines(P, O, full[0], full[1], full[3], full[2]);
}
