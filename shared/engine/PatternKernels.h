#pragma once
// Index kernels of the pattern evaluation, in a portable and an AVX2 form that
// return identical results. The AVX2 forms may only run where the processor
// test allowed them (CpuAvx2Enabled).
#include <cstdint>

#include "shared/engine/PatternTables.h"

// Built-in set: out = sum over rows of single[r][own byte r] + doubled[r][other byte r].
void InitIndicesPortable(const std::uint8_t own[8], const std::uint8_t other[8], PatternIndexVector* out);
void InitIndicesAvx2(const std::uint8_t own[8], const std::uint8_t other[8], PatternIndexVector* out);

// Built-in set after a move, from the mover's view: every flipped disc goes from
// digit 2 to 1, the new disc on square from 0 to 1.
void IndicesAfterMovePortable(const PatternIndexVector& before, std::uint64_t flipped, int square,
                              PatternIndexVector* out);
void IndicesAfterMoveAvx2(const PatternIndexVector& before, std::uint64_t flipped, int square, PatternIndexVector* out);

// Any pattern set: lanes (a multiple of 32) indices from the generic row table
// [8][256][lanes] of a profile.
void GenericIndicesPortable(const std::uint16_t* rows, int lanes, std::uint64_t own, std::uint64_t other,
                            std::uint16_t* out);
void GenericIndicesAvx2(const std::uint16_t* rows, int lanes, std::uint64_t own, std::uint64_t other,
                        std::uint16_t* out);
