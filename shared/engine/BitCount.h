#pragma once
// Number of set bits of a bit board, for code compiled for every x86-64 processor.
// There std::popcount becomes a call into the compiler's shared support library,
// which the solver's inner nodes paid for on every score; the arithmetic form is a
// dozen instructions inline. Kernels compiled for processors with the instruction
// (target attributes) keep std::popcount, which becomes that instruction.
#include <bit>
#include <cstdint>

inline int BitCount(uint64_t x) {
#if defined(__POPCNT__)
    return std::popcount(x);
#else
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
#endif
}
