/*
 * Derives the lookup tables that turn a position and a move number into pattern indices and
 * weights. InitEvalTables fills the fixed-lane row tables once; RebuildEvalTables has to run after
 * the records of a profile slot change, because the stage tables, instance list, generic rows and
 * shape flags are all computed from them. In both kinds of row table a square contributes its
 * base-3 place value, so adding the entries of the eight rows gives the index.
 */
#include "shared/engine/PatternTables.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

const std::int8_t kDefaultLaneMap[kBuiltinPatterns][8] = {
    {24, 0, 25, 40, -1, -1, -1, -1},  {1, 2, 41, 42, -1, -1, -1, -1},   {3, 8, 43, 32, 4, 33, 44, 9},
    {10, 11, 34, 35, -1, -1, -1, -1}, {12, 13, 36, 37, -1, -1, -1, -1}, {14, 15, 26, 27, -1, -1, -1, -1},
    {16, 17, 28, 29, -1, -1, -1, -1}, {30, 31, -1, -1, -1, -1, -1, -1}, {5, 18, 46, 19, -1, -1, -1, -1},
    {6, 20, 45, 21, -1, -1, -1, -1},  {38, 22, 39, 23, -1, -1, -1, -1},
};

// Inverse of kDefaultLaneMap, so the two must change together: pattern 2, instance 3 sits in lane
// 32, and entry 32 here is 2.
const std::int8_t kDefaultLanePattern[kDefaultLanes] = {
    0, 1, 1, 2, 2, 8, 9,  -1, // lanes 0-7
    2, 2, 3, 3, 4, 4, 5,  5,  // 8-15
    6, 6, 8, 8, 9, 9, 10, 10, // 16-23
    0, 0, 5, 5, 6, 6, 7,  7,  // 24-31
    2, 2, 3, 3, 4, 4, 10, 10, // 32-39
    0, 1, 1, 2, 2, 9, 8,  -1, // 40-47
};

// Each range must cover every row used by the group's eight lanes. Too narrow a range would drop
// contributions, while too wide a one only adds zeros.
const std::int8_t kDefaultGroupRows[6][2] = {{0, 2}, {0, 5}, {0, 7}, {0, 7}, {3, 7}, {5, 7}};

DefaultRowTables g_DefaultRowTables;
const std::int16_t g_ZeroWeightTable[65536] = {};

namespace {

void BuildDefaultRowTables() {
    std::memset(&g_DefaultRowTables, 0, sizeof g_DefaultRowTables);
    for (int p = 0; p < kBuiltinPatterns; ++p) {
        const BuiltinPattern& b = kBuiltinPatternShapes[p];
        for (int k = 0; k < b.instanceCount; ++k) {
            const int lane = kDefaultLaneMap[p][k];
            std::uint32_t squareWeight[64] = {};
            std::uint32_t w = 1;
            // Walks from the last square to the first, so that the first one is most significant:
            // three squares get the weights 9, 3 and 1.
            for (int i = b.squareCount - 1; i >= 0; --i, w *= 3) squareWeight[b.squares[k][i]] += w;
            for (int r = 0; r < 8; ++r) {
                for (int v = 0; v < 256; ++v) {
                    std::uint32_t sum = 0;
                    for (int bit = 0; bit < 8; ++bit)
                        if (v & (1 << bit)) sum += squareWeight[r * 8 + bit];
                    g_DefaultRowTables.single[r][v][lane] = static_cast<std::uint16_t>(sum);
                    g_DefaultRowTables.doubled[r][v][lane] = static_cast<std::uint16_t>(2 * sum);
                }
            }
        }
    }
}

// Entries that no range covers stay -1, which marks a move without a stage. A range whose end lies
// before its start fills nothing. With ranges 0-30 and 20-59, move 25 gets stage 1.
void FillStageTable(std::int32_t (&table)[64], int count, const std::int32_t* from, const std::int32_t* to) {
    std::fill(std::begin(table), std::end(table), -1);
    count = std::clamp(count, 0, kMaxStages);
    // A later range wins where ranges overlap.
    for (int j = 0; j < count; ++j) {
        const int a = std::max(from[j], 0);
        const int b = std::min(to[j], 63);
        for (int m = a; m <= b; ++m) table[m] = j;
    }
}

// Per row and byte value the base-3 digit weights of placements [first, last)
// of the profile's placements (lane k: placement first + k).
bool BuildGenericRows(const EvalProfile& p, int first, int last, AlignedLanes& out) {
    const int count = last - first;
    // Rounded up to whole blocks of 32 lanes, so 50 placements take 64 lanes. The padding lanes
    // stay zero, and the byte count is a multiple of the 32-byte alignment, as aligned_alloc
    // expects.
    const int lanes = (count + 31) / 32 * 32;
    const std::size_t bytes = std::size_t{8} * 256 * lanes * sizeof(std::uint16_t);
    auto* rows = static_cast<std::uint16_t*>(std::aligned_alloc(32, bytes));
    if (rows == nullptr) return false;
    std::memset(rows, 0, bytes);
    int inst = 0;
    for (int i = 0; i < p.patternCount && inst < last; ++i) {
        const PatternDef& d = p.patterns[i];
        if (!d.squares) continue;
        for (int k = 0; k < d.instanceCount && inst < last; ++k, ++inst) {
            // Placements before the range are still counted, because inst has to number them
            // exactly as the instance table does.
            if (inst < first) continue;
            std::uint32_t squareWeight[64] = {};
            std::uint32_t w = 1;
            const std::uint8_t* list = &d.squares[static_cast<std::size_t>(k) * d.squareCount];
            for (int s = d.squareCount - 1; s >= 0; --s, w *= 3) squareWeight[list[s] & 63] += w;
            for (int r = 0; r < 8; ++r) {
                // Byte value 0 has no squares set, and its entries are already zero from the
                // memset.
                for (int v = 1; v < 256; ++v) {
                    std::uint32_t sum = 0;
                    for (int bit = 0; bit < 8; ++bit)
                        if (v & (1 << bit)) sum += squareWeight[r * 8 + bit];
                    rows[(static_cast<std::size_t>(r) * 256 + v) * lanes + (inst - first)] =
                        static_cast<std::uint16_t>(sum);
                }
            }
        }
    }
    out.data.reset(rows);
    out.lanes = lanes;
    return true;
}

// The squares must agree in order as well as in content, since the order decides each square's
// place value and so the meaning of the weights.
bool MatchesBuiltinShape(const PatternDef& d, int p) {
    const BuiltinPattern& b = kBuiltinPatternShapes[p];
    if (d.squareCount != b.squareCount || d.instanceCount != b.instanceCount || d.stateCount != b.stateCount)
        return false;
    if (!d.squares || !d.weights) return false;
    for (int k = 0; k < b.instanceCount; ++k)
        if (std::memcmp(&d.squares[static_cast<std::size_t>(k) * b.squareCount], b.squares[k], b.squareCount) != 0)
            return false;
    return true;
}

// Returns the lowest stage whose range holds the move, or -1. Where ranges overlap this differs
// from FillStageTable, which keeps the highest.
int FirstStageHolding(const std::int32_t* from, const std::int32_t* to, int count, int move) {
    count = std::clamp(count, 0, kMaxStages);
    for (int j = 0; j < count; ++j)
        if (from[j] <= move && move <= to[j]) return j;
    return -1;
}

} // namespace

void InitEvalTables() {
    static std::once_flag once;
    std::call_once(once, BuildDefaultRowTables);
}

// The order matters: the stage tables come first because the shape flags at the end read them, and
// the old generic rows are released before new ones are built.
bool RebuildEvalTables(int slot) {
    EvalProfile& p = g_EvalProfiles[slot];
    for (int e = 0; e < kMpcEntries; ++e)
        FillStageTable(p.mpcStageTable[e], p.mpc[e].rangeCount, p.mpc[e].from, p.mpc[e].to);
    for (int i = 0; i < kMaxPatterns; ++i) {
        if (i < p.patternCount)
            FillStageTable(p.patternStageTable[i], p.patterns[i].stageCount, p.patterns[i].stageFrom,
                           p.patterns[i].stageTo);
        else
            std::fill(std::begin(p.patternStageTable[i]), std::end(p.patternStageTable[i]), -1);
    }
    for (int i = 0; i < kMaxFeatureRows; ++i) {
        if (i < p.featureCount)
            FillStageTable(p.featureStageTable[i], p.features[i].stageCount, p.features[i].stageFrom,
                           p.features[i].stageTo);
        else
            std::fill(std::begin(p.featureStageTable[i]), std::end(p.featureStageTable[i]), -1);
    }

    // Instance table and generic rows.
    ReleaseGenericRows(slot);
    // Patterns without squares are skipped here just as in BuildGenericRows, so lane k of the
    // generic rows belongs to instancePattern[k].
    int count = 0;
    for (int i = 0; i < p.patternCount; ++i) {
        const PatternDef& d = p.patterns[i];
        if (!d.squares) continue;
        for (int k = 0; k < d.instanceCount && count < kMaxPatternInstances; ++k) p.instancePattern[count++] = i;
    }
    bool ok = count == 0 || BuildGenericRows(p, 0, count, p.genericRows);
    // An instance count of 0 makes SumPatternWeights return early instead of reading rows that
    // were not allocated.
    if (!ok) count = 0;
    p.instanceCount = count;

    // The fixed-lane kernels serve a move when the profile's list starts with
    // the built-in pattern set and each of those has a stage there; the
    // placements of the patterns after them get generic rows of their own.
    bool shapes = p.patternCount >= kBuiltinPatterns;
    for (int i = 0; shapes && i < kBuiltinPatterns; ++i) shapes = MatchesBuiltinShape(p.patterns[i], i);
    int builtinPlacements = 0;
    for (int i = 0; shapes && i < kBuiltinPatterns; ++i) builtinPlacements += p.patterns[i].instanceCount;
    if (shapes && count > builtinPlacements) {
        if (BuildGenericRows(p, builtinPlacements, count, p.extraRows)) {
            p.extraFirst = builtinPlacements;
            p.extraCount = count - builtinPlacements;
        } else {
            // Without rows for the additional placements the fixed lanes would give only part of
            // the evaluation, so both flags are turned off for every move.
            ok = false;
            shapes = false;
        }
    }
    // The built-in pattern set itself, and nothing after it, is the default shape.
    const bool exactSet = shapes && p.patternCount == kBuiltinPatterns;
    for (int m = 0; m < 60; ++m) {
        // One built-in pattern without a stage at move m clears both flags there. When other
        // patterns follow the built-in set, only the lead flag can be 1.
        bool all = shapes;
        for (int i = 0; all && i < kBuiltinPatterns; ++i) all = p.patternStageTable[i][m] >= 0;
        p.builtinLeadFlag[m] = all ? 1 : 0;
        p.defaultShapeFlag[m] = all && exactSet ? 1 : 0;
    }
    return ok;
}

// Splits the index into n digits, swaps the first q pairs and packs them again; a pair that would
// reach past digit n - 1 is left alone. With n = 4 and q = 1, index 46 (digits 1 2 0 1) becomes 64
// (2 1 0 1).
std::uint32_t MirrorPatternIndex(std::uint32_t index, int n, int q) {
    int digits[kMaxPatternSquares + 1] = {};
    n = std::clamp(n, 0, kMaxPatternSquares);
    for (int i = n - 1; i >= 0; --i) { // digits[0] is the most significant
        digits[i] = static_cast<int>(index % 3);
        index /= 3;
    }
    for (int k = 0; k < q && 2 * k + 1 < n; ++k) std::swap(digits[2 * k], digits[2 * k + 1]);
    std::uint32_t out = 0;
    for (int i = 0; i < n; ++i) out = out * 3 + static_cast<std::uint32_t>(digits[i]);
    return out;
}

// Digit 0 stays, and 3 - d exchanges 1 and 2. With n = 4, index 46 (1 2 0 1) becomes 65 (2 1 0 2).
std::uint32_t SwapPatternColours(std::uint32_t index, int n) {
    std::uint32_t out = 0, w = 1;
    n = std::clamp(n, 0, kMaxPatternSquares);
    for (int i = 0; i < n; ++i, w *= 3) {
        const std::uint32_t d = index % 3;
        index /= 3;
        out += (d == 0 ? 0 : 3 - d) * w;
    }
    return out;
}

// For index 46 with n = 4 and q = 1 the colour swap gives 65 (2 1 0 2), and mirroring that gives
// 47 (1 2 0 2).
std::uint32_t InvertPatternIndex(std::uint32_t index, int n, int q) {
    return MirrorPatternIndex(SwapPatternColours(index, n), n, q);
}

// Produces indices, not weights, by adding each placement's row entries once for black and twice
// for white. Leaves out untouched when slot 0 has no instances or no generic rows.
void SumPatternWeights(std::uint64_t black, std::uint64_t white, std::uint16_t* out) {
    const EvalProfile& p = g_EvalProfiles[0];
    if (p.instanceCount == 0 || !p.genericRows.data) return;
    const int lanes = p.genericRows.lanes;
    // 50 instances give 64 outputs. This never exceeds the lane count, which is rounded to 32, and
    // the surplus outputs are 0.
    const int groups = (p.instanceCount + 15) / 16 * 16;
    for (int k = 0; k < groups; ++k) {
        std::uint32_t idx = 0;
        for (int r = 0; r < 8; ++r) {
            const std::uint16_t* row = p.genericRows.data.get() + static_cast<std::size_t>(r) * 256 * lanes;
            idx += row[((black >> (8 * r)) & 0xFF) * lanes + k];
            idx += 2u * row[((white >> (8 * r)) & 0xFF) * lanes + k];
        }
        out[k] = static_cast<std::uint16_t>(idx);
    }
}

std::int16_t LookupPatternWeight(const std::uint8_t* cells, int move, int pattern, int instance, std::int32_t* index) {
    const EvalProfile& p = g_EvalProfiles[0];
    if (index != nullptr) *index = 0;
    if (pattern < 0 || pattern >= p.patternCount) return 0;
    const PatternDef& d = p.patterns[pattern];
    if (instance < 0 || instance >= d.instanceCount || !d.squares || !d.weights) return 0;
    std::uint32_t idx = 0;
    const std::uint8_t* list = &d.squares[static_cast<std::size_t>(instance) * d.squareCount];
    // Multiplying by 3 before each new digit makes the first square most significant, as in the
    // row tables: cells 1, 0, 2 give 11.
    for (int s = 0; s < d.squareCount; ++s) idx = idx * 3 + cells[list[s] & 63];
    if (index != nullptr) *index = static_cast<std::int32_t>(idx);
    const int stage = FirstStageHolding(d.stageFrom, d.stageTo, d.stageCount, std::min(move, 59));
    // The index is already stored by now, so the caller gets it even when no stage applies. Cell
    // values above 2 can push it past stateCount, hence the bound before the weights are read.
    if (stage < 0 || idx >= static_cast<std::uint32_t>(d.stateCount)) return 0;
    return d.weights[static_cast<std::size_t>(stage) * d.stateCount + idx];
}
