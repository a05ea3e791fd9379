// AVX2 forms of the pattern index kernels. Compiled with per-function target
// attributes so that the rest of the program stays baseline x86-64.
#include <immintrin.h>

#include <bit>

#include "shared/engine/PatternKernels.h"

#define KS_AVX2 __attribute__((target("avx2,bmi2")))

namespace {

KS_AVX2 inline __m256i Load(const std::uint16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

} // namespace

KS_AVX2 void InitIndicesAvx2(const std::uint8_t own[8], const std::uint8_t other[8], PatternIndexVector* out) {
    const DefaultRowTables& t = g_DefaultRowTables;
    __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0;
    for (int r = 0; r < 8; ++r) {
        const std::uint16_t* s = t.single[r][own[r]];
        const std::uint16_t* d = t.doubled[r][other[r]];
        a0 = _mm256_add_epi16(a0, _mm256_add_epi16(Load(s), Load(d)));
        a1 = _mm256_add_epi16(a1, _mm256_add_epi16(Load(s + 16), Load(d + 16)));
        a2 = _mm256_add_epi16(a2, _mm256_add_epi16(Load(s + 32), Load(d + 32)));
    }
    auto* o = reinterpret_cast<__m256i*>(out->lane);
    _mm256_store_si256(o, a0);
    _mm256_store_si256(o + 1, a1);
    _mm256_store_si256(o + 2, a2);
}

KS_AVX2 void IndicesAfterMoveAvx2(const PatternIndexVector& before, std::uint64_t flipped, int square,
                                  PatternIndexVector* out) {
    const DefaultRowTables& t = g_DefaultRowTables;
    __m256i a0 = Load(before.lane), a1 = Load(before.lane + 16), a2 = Load(before.lane + 32);
    while (flipped != 0) {
        const int r = std::countr_zero(flipped) >> 3;
        const unsigned b = static_cast<unsigned>(flipped >> (8 * r)) & 0xFF;
        flipped &= ~(std::uint64_t{0xFF} << (8 * r));
        const std::uint16_t* s = t.single[r][b];
        a0 = _mm256_sub_epi16(a0, Load(s));
        a1 = _mm256_sub_epi16(a1, Load(s + 16));
        a2 = _mm256_sub_epi16(a2, Load(s + 32));
    }
    const std::uint16_t* s = t.single[square >> 3][1u << (square & 7)];
    a0 = _mm256_add_epi16(a0, Load(s));
    a1 = _mm256_add_epi16(a1, Load(s + 16));
    a2 = _mm256_add_epi16(a2, Load(s + 32));
    auto* o = reinterpret_cast<__m256i*>(out->lane);
    _mm256_store_si256(o, a0);
    _mm256_store_si256(o + 1, a1);
    _mm256_store_si256(o + 2, a2);
}

KS_AVX2 void GenericIndicesAvx2(const std::uint16_t* rows, int lanes, std::uint64_t own, std::uint64_t other,
                                std::uint16_t* out) {
    for (int base = 0; base < lanes; base += 32) {
        __m256i a0 = _mm256_setzero_si256(), a1 = a0;
        for (int r = 0; r < 8; ++r) {
            const std::uint16_t* p =
                rows + (static_cast<std::size_t>(r) * 256 + ((own >> (8 * r)) & 0xFF)) * lanes + base;
            const std::uint16_t* o =
                rows + (static_cast<std::size_t>(r) * 256 + ((other >> (8 * r)) & 0xFF)) * lanes + base;
            a0 = _mm256_add_epi16(a0, _mm256_add_epi16(Load(p), _mm256_slli_epi16(Load(o), 1)));
            a1 = _mm256_add_epi16(a1, _mm256_add_epi16(Load(p + 16), _mm256_slli_epi16(Load(o + 16), 1)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + base), a0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + base + 16), a1);
    }
}
