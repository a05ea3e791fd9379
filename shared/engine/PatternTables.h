#pragma once
// Tables of the pattern evaluation: the fixed lane layout of the built-in
// pattern set with its row tables, the per-profile derived tables, and the
// index operations that the profile file and the learning code share.
//
// A pattern index is the base-3 number of an instance's squares (first square
// most significant): digit 0 empty, 1 own disc, 2 the other side's disc.
#include <cstdint>

#include "shared/engine/EvalProfile.h"

inline constexpr int kDefaultLanes = 48;

// Indices of the 46 built-in instances of one position from one side's view,
// in the lanes of kDefaultLaneMap (lanes 7 and 47 are unused and stay 0).
struct alignas(32) PatternIndexVector {
    std::uint16_t lane[kDefaultLanes];
};

// Lane of every built-in instance, per pattern in instance order (-1 = none).
extern const std::int8_t kDefaultLaneMap[kBuiltinPatterns][8];
// Built-in pattern of every lane, -1 for the two unused lanes.
extern const std::int8_t kDefaultLanePattern[kDefaultLanes];
// The rows that each group of eight lanes touches (first, last): the portable
// kernels skip the others.
extern const std::int8_t kDefaultGroupRows[6][2];

// [row][byte value][lane]: the index contribution of the squares that the byte
// has set on that row; the doubled table holds twice the values (the other
// side's digit 2).
struct alignas(32) DefaultRowTables {
    std::uint16_t single[8][256][kDefaultLanes];
    std::uint16_t doubled[8][256][kDefaultLanes];
};
extern DefaultRowTables g_DefaultRowTables;
// 65536 zero weights: the table of a pattern that has no stage at a move.
extern const std::int16_t g_ZeroWeightTable[65536];

// Builds the default row tables once per process (thread-safe, idempotent).
void InitEvalTables();

// Rebuilds the derived tables of a slot from its records: MpcStageTable,
// PatternStageTable, FeatureStageTable, the instance table, the generic row
// tables and DefaultShapeFlag. Stage bounds outside 0-63 are clipped.
// Returns false (slot left without generic rows) when memory runs out.
bool RebuildEvalTables(int slot);

// Digits exchanged pairwise q times from the most significant one.
std::uint32_t MirrorPatternIndex(std::uint32_t index, int n, int q);
// Colours exchanged (1 <-> 2), then mirrored with q pairs.
std::uint32_t InvertPatternIndex(std::uint32_t index, int n, int q);
// Colours exchanged only.
std::uint32_t SwapPatternColours(std::uint32_t index, int n);

// Index of every instance of profile slot 0 (black = 1, white = 2), in the
// order of the instance table. Writes whole groups of 16 values: out must hold
// the instance count rounded up to a multiple of 16.
void SumPatternWeights(std::uint64_t black, std::uint64_t white, std::uint16_t* out);

// Weight of one instance of a slot-0 pattern for cells used directly as base-3
// digits; the index goes to *index. The first stage range (ascending) that holds
// min(move, 59) applies; 0 when none does or the pattern/instance is unknown.
std::int16_t LookupPatternWeight(const std::uint8_t* cells, int move, int pattern, int instance, std::int32_t* index);
