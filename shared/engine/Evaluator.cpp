/*
 * Scores a position, given as two bitboards, as the sum of pattern weights and weighted feature
 * rows for the stage that the move number selects. Evaluate works from the whole position;
 * EvaluateAfterMove updates the pattern indices of the position before the move and falls back to
 * Evaluate where the built-in shapes do not apply. Weight pointers are cached for one move number
 * at a time, so ResetCache must follow a change of the weights. Rows served by modules count as 0
 * until AttachEvalFunctions has bound their scripts or entry points.
 */
#include "shared/engine/Evaluator.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/base/CpuFeatures.h"
#include "shared/engine/BitCount.h"
#include "shared/engine/CpuProbe.h"
#include "shared/engine/EvalModule.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/PatternKernels.h"
#include "shared/engine/Wsh.h"

namespace {

// Row r is taken from bits 8r to 8r + 7, so out[0] holds the lowest eight squares.
inline void RowBytes(std::uint64_t b, std::uint8_t (&out)[8]) {
    for (int r = 0; r < 8; ++r) out[r] = static_cast<std::uint8_t>(b >> (8 * r));
}

// The weights of one stage of a pattern, or the zero table when the pattern
// has no usable stage there (also for a slot whose records changed since its
// tables were built).
const std::int16_t* StageWeights(const EvalProfile& p, int pattern, int m) {
    // Returning a zero table instead of null lets the summing loops index without a test. A usable
    // stage starts at stage x stateCount: stage 2 of a pattern with 6561 states begins at weight
    // 13122.
    if (pattern < 0 || pattern >= p.patternCount) return g_ZeroWeightTable;
    const PatternDef& d = p.patterns[pattern];
    const int stage = p.patternStageTable[pattern][m];
    if (stage < 0 || stage >= d.stageCount || !d.weights) return g_ZeroWeightTable;
    return d.weights.get() + static_cast<std::size_t>(stage) * d.stateCount;
}

// First stage range in ascending order holding the move (display lookups).
int DisplayStage(const FeatureFunctionDef& f, int m) {
    const int count = std::clamp(f.stageCount, 0, kMaxStages);
    // Both ends of a range belong to it, and the first match wins: with ranges 0-19 and 15-30,
    // move 17 gives stage 0.
    for (int j = 0; j < count; ++j)
        if (f.stageFrom[j] <= m && m <= f.stageTo[j]) return j;
    return -1;
}

} // namespace

CEvaluator::CEvaluator() {
    InitEvalTables();
    avx2_ = CpuAvx2Enabled();
}

// Closes the script hosts whatever their use counts, so bindings that were never released are
// cleaned up here.
CEvaluator::~CEvaluator() {
    for (EvalModuleBinding& b : bindings_) {
        if (b.script) b.script->Close();
        b.script.reset();
        b.useCount = 0;
    }
}

void CEvaluator::SetProfileIndex(int profile) {
    // The cached pointers lead into the former profile's weights, so a change of profile has to
    // drop them.
    profile_ = std::clamp(profile, 0, kEvalProfileSlots - 1);
    ResetCache();
}

void CEvaluator::ResetCache() {
    // No move number that gets as far as the sums is -1, so the next sum of either kind fetches
    // its pointers anew.
    defaultCachedMove_ = -1;
    genericCachedMove_ = -1;
}

// The AVX2 form can be switched off freely but is switched on only if the processor has AVX2 and
// BMI2.
void CEvaluator::SetKernelForm(bool avx2) { avx2_ = avx2 && platform::CpuHasAvx2Bmi2(); }

void CEvaluator::RefreshDefaultPointers(int m) {
    const EvalProfile& p = g_EvalProfiles[profile_];
    for (int i = 0; i < kBuiltinPatterns; ++i) {
        // The fixed lanes produce indices for the built-in shapes. A pattern with another state
        // count gets the zero table, so an index cannot run past a smaller weight table.
        defaultWeights_[i] =
            p.patterns[i].stateCount == kBuiltinPatternShapes[i].stateCount ? StageWeights(p, i, m) : g_ZeroWeightTable;
    }
    defaultCachedMove_ = m;
}

void CEvaluator::RefreshGenericPointers(int m) {
    const EvalProfile& p = g_EvalProfiles[profile_];
    // One pointer per placement, so placements of the same pattern share a table. SumExtraPatterns
    // uses the same array from extraFirst on.
    for (int k = 0; k < p.instanceCount; ++k) instanceWeights_[k] = StageWeights(p, p.instancePattern[k], m);
    genericCachedMove_ = m;
}

std::int32_t CEvaluator::SumDefaultLanes(const PatternIndexVector& v) const {
    std::int32_t sum = 0;
    for (int l = 0; l < kDefaultLanes; ++l) {
        const int pattern = kDefaultLanePattern[l];
        // A negative entry marks a lane without a pattern, which adds nothing.
        if (pattern >= 0) sum += defaultWeights_[pattern][v.lane[l]];
    }
    return sum;
}

void CEvaluator::InitPatternIndices(int m, const std::uint8_t own[8], const std::uint8_t other[8],
                                    PatternIndexVector* out) {
    // At moves without the built-in shapes the output is left untouched. EvaluateAfterMove makes
    // the same test and then does not read it.
    if (m < 0 || m >= 60 || !g_EvalProfiles[profile_].defaultShapeFlag[m]) return;
    InitIndicesPortable(own, other, out);
}

void CEvaluator::InitPatternIndicesAvx2(int m, const std::uint8_t own[8], const std::uint8_t other[8],
                                        PatternIndexVector* out) {
    if (m < 0 || m >= 60 || !g_EvalProfiles[profile_].defaultShapeFlag[m]) return;
    InitIndicesAvx2(own, other, out);
}

std::int32_t CEvaluator::SumPatternsAfterMove(int m, std::uint64_t changed, int square,
                                              const PatternIndexVector& before) {
    PatternIndexVector v;
    // The placed square is passed on its own, so its bit is cleared from the changed squares and
    // the update does not get it twice.
    IndicesAfterMovePortable(before, changed & ~(std::uint64_t{1} << square), square, &v);
    if (m != defaultCachedMove_) RefreshDefaultPointers(m);
    return SumDefaultLanes(v);
}

std::int32_t CEvaluator::SumPatternsAfterMoveAvx2(int m, std::uint64_t changed, int square,
                                                  const PatternIndexVector& before) {
    PatternIndexVector v;
    IndicesAfterMoveAvx2(before, changed & ~(std::uint64_t{1} << square), square, &v);
    if (m != defaultCachedMove_) RefreshDefaultPointers(m);
    return SumDefaultLanes(v);
}

std::int32_t CEvaluator::SumPatternsDefault(int m, std::uint64_t own, std::uint64_t other) {
    if (m != defaultCachedMove_) RefreshDefaultPointers(m);
    std::uint8_t ownRows[8], otherRows[8];
    RowBytes(own, ownRows);
    RowBytes(other, otherRows);
    PatternIndexVector v;
    if (avx2_)
        InitIndicesAvx2(ownRows, otherRows, &v);
    else
        InitIndicesPortable(ownRows, otherRows, &v);
    return SumDefaultLanes(v);
}

std::int32_t CEvaluator::SumPatternsGeneric(int m, std::uint64_t own, std::uint64_t other) {
    const EvalProfile& p = g_EvalProfiles[profile_];
    if (m != genericCachedMove_) RefreshGenericPointers(m);
    if (p.instanceCount == 0 || !p.genericRows.data) return 0;
    // An index of ten squares is at most 3^10 - 1 = 59048 and fits 16 bits. Rows are padded to a
    // multiple of 32 lanes, so only the first instanceCount results are summed.
    alignas(32) std::uint16_t idx[kMaxPatternInstances];
    if (avx2_)
        GenericIndicesAvx2(p.genericRows.data.get(), p.genericRows.lanes, own, other, idx);
    else
        GenericIndicesPortable(p.genericRows.data.get(), p.genericRows.lanes, own, other, idx);
    // Cannot overflow: 1024 placements at 32767 each give about 33.6 million.
    std::int32_t sum = 0;
    for (int k = 0; k < p.instanceCount; ++k) sum += instanceWeights_[k][idx[k]];
    return sum;
}

std::int32_t CEvaluator::SumExtraPatterns(int m, std::uint64_t own, std::uint64_t other) {
    const EvalProfile& p = g_EvalProfiles[profile_];
    if (p.extraCount == 0 || !p.extraRows.data) return 0;
    if (m != genericCachedMove_) RefreshGenericPointers(m);
    alignas(32) std::uint16_t idx[kMaxPatternInstances];
    if (avx2_)
        GenericIndicesAvx2(p.extraRows.data.get(), p.extraRows.lanes, own, other, idx);
    else
        GenericIndicesPortable(p.extraRows.data.get(), p.extraRows.lanes, own, other, idx);
    // The extra rows count their placements from 0 while the pointers cover the whole list: with
    // extraFirst 50, result 0 belongs to pointer 50.
    const std::int16_t* const* weights = instanceWeights_ + p.extraFirst;
    std::int32_t sum = 0;
    for (int k = 0; k < p.extraCount; ++k) sum += weights[k][idx[k]];
    return sum;
}

// Each value is a difference, own side minus other side. Parity is missing here because it depends
// on the move number, which the callers have.
std::int32_t CEvaluator::BuiltinFeature(int row, std::uint64_t own, std::uint64_t other) const {
    switch (row) {
    case FEATURE_DISCS: return BitCount(own) - BitCount(other);
    case FEATURE_MOBILITY: return BitCount(LegalMoves(own, other)) - BitCount(LegalMoves(other, own));
    case FEATURE_POTENTIAL_MOBILITY: return PotentialMobilityDiff(&own, &other);
    default: return 0;
    }
}

// bindingIndex is profile x 16 + module slot, so slot 3 of profile 2 is 35. A script that failed
// to start or lacks the function has dispid 0 and yields 0, as does a native module without an
// entry point.
std::int32_t CEvaluator::ModuleValue(int bindingIndex, int function, const std::uint8_t* cells) {
    if (bindingIndex < 0 || bindingIndex >= kBindings) return 0;
    EvalModuleBinding& b = bindings_[bindingIndex];
    switch (b.kind) {
    case EVALMOD_VBSCRIPT:
    case EVALMOD_JSCRIPT:
        if (!b.script || b.dispid == 0) return 0;
        return CallScriptGetEvalPoint(b.script.get(), b.dispid, function, cells);
    case EVALMOD_DLL:
        if (b.entry == nullptr) return 0;
        return ModuleDoubleToInt(b.entry(function, cells));
    default: return 0;
    }
}

std::int32_t CEvaluator::EvaluateFeatureTerm(int row, int profile, int stage, std::uint64_t own, std::uint64_t other) {
    const FeatureFunctionDef& f = g_EvalProfiles[profile].features[row];
    const std::int32_t w = f.weight[stage];
    // A zero weight saves the move generation behind the mobility rows. Module rows further down
    // are called even at weight 0.
    if (row < FEATURE_PARITY) return w == 0 ? 0 : BuiltinFeature(row, own, other) * w;
    if (row == FEATURE_PARITY) return 0;
    const int slot = f.moduleSlot;
    if (slot < 0 || slot >= kMaxEvalModules) return 0;
    std::uint8_t cells[64];
    PlanesToModuleCells(own, other, cells);
    return ModuleValue(profile * kMaxEvalModules + slot, f.functionNumber, cells) * w;
}

std::int32_t CEvaluator::Evaluate(int profile, int m, std::uint64_t own, std::uint64_t other) {
    if (m >= 60) {
        const int a = BitCount(own), b = BitCount(other);
        // Scores a finished game at 1000 points per disc of half the difference, with empty
        // squares going to the winner: 40 to 24 gives 32000 - 24000 = 8000, and 40 to 20 gives
        // 12000, the same as 44 to 20.
        if (a > b) return 32000 - 1000 * b;
        if (a < b) return 1000 * a - 32000;
        return 0;
    }
    // A side without discs has lost outright, with the same value as a 0 to 64 result, so no
    // weights are consulted.
    if (own == 0) return -32000;
    if (other == 0) return 32000;
    m = std::max(m, 0);
    const EvalProfile& p = g_EvalProfiles[profile];
    // The fixed lanes cover the built-in placements and SumExtraPatterns adds those after them, or
    // 0 if there are none. At other moves the generic rows cover the full list.
    std::int32_t sum = p.builtinLeadFlag[m] ? SumPatternsDefault(m, own, other) + SumExtraPatterns(m, own, other)
                                            : SumPatternsGeneric(m, own, other);
    for (int i = 0; i < p.featureCount; ++i) {
        const int s = p.featureStageTable[i][m];
        if (s < 0) continue;
        // Parity needs only the move number: a weight of 30 adds 30 at move 21 and takes away 30
        // at move 20.
        if (i == FEATURE_PARITY)
            sum += (m & 1) ? p.features[i].weight[s] : -p.features[i].weight[s];
        else
            sum += EvaluateFeatureTerm(i, profile, s, own, other);
    }
    return sum;
}

// The result is from the mover's view, while m and the boards describe the position after the
// move. That is why the fallback evaluates the opponent's side and negates the score.
std::int32_t CEvaluator::EvaluateAfterMove(int m, std::uint64_t mover, std::uint64_t opponent, std::uint64_t changed,
                                           int square, const PatternIndexVector& before) {
    const EvalProfile& p = g_EvalProfiles[profile_];
    if (m < 0 || m >= 60 || !p.defaultShapeFlag[m]) return -Evaluate(profile_, m, opponent, mover);
    if (opponent == 0) return 32000;
    std::int32_t r =
        avx2_ ? SumPatternsAfterMoveAvx2(m, changed, square, before) : SumPatternsAfterMove(m, changed, square, before);
    // The rows are evaluated for the opponent and subtracted, and parity has the reverse sign of
    // Evaluate for the same reason: weight 30 at move 21 counts -30 for the mover.
    for (int i = 0; i < p.featureCount; ++i) {
        const int s = p.featureStageTable[i][m];
        if (s < 0) continue;
        if (i == FEATURE_PARITY)
            r += (m & 1) ? -p.features[i].weight[s] : p.features[i].weight[s];
        else
            r -= EvaluateFeatureTerm(i, profile_, s, opponent, mover);
    }
    return r;
}

// Gives the raw value without its weight, and always for profile 0, whose bindings start at index
// 0. A row without a stage at this move gives 0.
std::int32_t CEvaluator::EvaluateFeatureFunctions(int row, int m, std::uint64_t own, std::uint64_t other) {
    const EvalProfile& p = g_EvalProfiles[0];
    if (row < 0 || row >= p.featureCount || m < 0 || m > 63) return 0;
    if (p.featureStageTable[row][m] < 0) return 0;
    if (row < FEATURE_PARITY) return BuiltinFeature(row, own, other);
    if (row == FEATURE_PARITY) return (m & 1) ? 1 : -1;
    const int slot = p.features[row].moduleSlot;
    if (slot < 0 || slot >= kMaxEvalModules) return 0;
    std::uint8_t cells[64];
    PlanesToModuleCells(own, other, cells);
    return ModuleValue(slot, p.features[row].functionNumber, cells);
}

std::int16_t CEvaluator::ComputeFeatureValue(const std::uint8_t* cells, int m, int colour, int row,
                                             std::int32_t* value) {
    const EvalProfile& p = g_EvalProfiles[0];
    std::int32_t v = 0;
    m = std::clamp(m, 0, 59);
    if (row >= 0 && row < p.featureCount) {
        if (row < FEATURE_PARITY) {
            BoardCells board;
            std::memcpy(board.cell, cells, 64);
            std::uint64_t black, white;
            CellsToBitboards(board, black, white);
            v = BuiltinFeature(row, black, white);
            // The value was taken as black minus white: 30 black against 20 white discs give 10
            // for black and -10 for white.
            if (colour != COLOR_BLACK) v = -v;
        } else if (row == FEATURE_PARITY) {
            v = (m & 1) ? 1 : -1;
        } else {
            // The module always sees the evaluated side as 1.
            std::uint8_t seen[64];
            for (int i = 0; i < 64; ++i)
                seen[i] = colour == COLOR_BLACK ? cells[i] : cells[i] == 1 ? 2 : cells[i] == 2 ? 1 : 0;
            const int slot = p.features[row].moduleSlot;
            if (slot >= 0 && slot < kMaxEvalModules) v = ModuleValue(slot, p.features[row].functionNumber, seen);
        }
    }
    // Stored before the stage lookup, so the caller gets the raw value even where the row has no
    // stage and the weighted result is 0.
    if (value != nullptr) *value = v;
    if (row < 0 || row >= p.featureCount) return 0;
    const int stage = DisplayStage(p.features[row], m);
    if (stage < 0) return 0;
    return static_cast<std::int16_t>(v * p.features[row].weight[stage]);
}

// Binds the modules of all three profiles, each at profile x 16 + slot. Every call raises the use
// count, so each needs its own ReleaseEvalFunctions unless a release is forced.
void CEvaluator::AttachEvalFunctions() {
    for (int prof = 0; prof < kEvalProfileSlots; ++prof) {
        const EvalProfile& p = g_EvalProfiles[prof];
        for (int m = 0; m < p.moduleCount && m < kMaxEvalModules; ++m) {
            EvalModuleBinding& b = bindings_[prof * kMaxEvalModules + m];
            const EvalModuleSlot& mod = p.modules[m];
            ++b.useCount;
            b.kind = mod.kind;
            // A binding attached again before its release gets a fresh host for the
            // profile's current text; the earlier host is closed, not leaked.
            if (b.script) b.script->Close();
            b.script.reset();
            // Cleared before the new start, so a script that fails now cannot be called with the
            // id of its predecessor.
            b.dispid = 0;
            b.entry = nullptr;
            if (mod.kind == EVALMOD_VBSCRIPT || mod.kind == EVALMOD_JSCRIPT) {
                b.script = CWsh::CreateInstance();
                // Each step runs only if the one before succeeded; after a failure the host stays
                // but dispid remains 0, and the module's rows count as 0.
                HRESULT hr = mod.kind == EVALMOD_JSCRIPT ? b.script->CreateJScript() : b.script->CreateVBScript();
                if (Succeeded(hr)) hr = b.script->AddScriptText(mod.scriptText);
                if (Succeeded(hr)) hr = b.script->Run();
                DISPID id = 0;
                if (Succeeded(hr) && Succeeded(b.script->GetDispId(u"GetEvalPoint", &id))) b.dispid = id;
            } else if (mod.kind == EVALMOD_DLL) {
                // Borrowed from the profile slot, so it is valid only as long as the slot keeps
                // the library loaded.
                b.entry = mod.getEvalPoint;
            }
        }
    }
}

void CEvaluator::ReleaseEvalFunctions(bool force) {
    for (int prof = 0; prof < kEvalProfileSlots; ++prof) {
        // Uses the slot's present module count, so release has to come before modules are removed;
        // bindings beyond the count are not visited.
        const int count = std::min(g_EvalProfiles[prof].moduleCount, kMaxEvalModules);
        for (int m = 0; m < count; ++m) {
            EvalModuleBinding& b = bindings_[prof * kMaxEvalModules + m];
            if (b.useCount <= 0) continue;
            --b.useCount;
            // After two attaches a plain release leaves the host open for the second user. A
            // forced one closes it at once and sets the count to 0.
            if (b.useCount == 0 || force) {
                if (b.script) b.script->Close();
                b.script.reset();
                b.dispid = 0;
                if (force) b.useCount = 0;
            }
        }
    }
}
