#pragma once
// Evaluation profiles: the three process-wide slots of evaluation parameters
// (patterns with their weights, feature-function rows, the probabilistic-cut
// table, user modules) and the tables derived from them for the evaluator.
//
// The slots are written only while no search uses them (start-up, loading,
// the settings pages, learning) and only read during searches, so they need no
// lock.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/script/SharedModule.h"

inline constexpr int kEvalProfileSlots = 3;
inline constexpr int kMaxPatterns = 128;
inline constexpr int kMaxFeatureRows = 128;
inline constexpr int kMaxEvalModules = 16;
inline constexpr int kMaxStages = 60;
inline constexpr int kMaxPatternSquares = 10;
inline constexpr int kMaxPatternInstances = 1024;
inline constexpr int kMpcEntries = 16;
inline constexpr int kBuiltinPatterns = 11;
inline constexpr int kBuiltinFeatureRows = 4;

// Kinds of evaluation modules; 0 marks a slot without one.
enum EvalModule : std::int32_t {
    EVALMOD_NONE = 0,
    EVALMOD_VBSCRIPT = 1,
    EVALMOD_JSCRIPT = 2,
    EVALMOD_DLL = 3,
};

// The built-in feature-function rows 0-3.
enum FeatureFunction : int {
    FEATURE_DISCS = 0,
    FEATURE_MOBILITY = 1,
    FEATURE_POTENTIAL_MOBILITY = 2,
    FEATURE_PARITY = 3,
};

// Entry points of a shared-object module.
using ModuleGetFuncNameFn = const char* (*)(std::int32_t n);
using ModuleGetEvalPointFn = double (*)(std::int32_t n, const std::uint8_t* cells);

struct EvalProfileHeader {
    char16_t magic[16];
    char16_t name[64];
    char16_t creator[64];
    std::int32_t editAllowed; // 0 = edit-protected
    std::int32_t patternCount;
    std::int32_t featureCount;
    std::int32_t moduleCount;  // as the file recorded it; -1 after a reset
    std::int32_t modifiedTime; // seconds since 1970 UTC
};

struct PatternDef {
    char16_t name[32] = {};
    std::int32_t squareCount = 0;
    std::int32_t mirrorPairs = 0;
    std::int32_t instanceCount = 0;
    std::int32_t stageCount = 0;
    std::int32_t stageFrom[kMaxStages] = {};
    std::int32_t stageTo[kMaxStages] = {};
    std::int32_t stateCount = 0; // 3^squareCount
    // instanceCount x squareCount squares, instance after instance; the first
    // square of a list is the most significant base-3 digit.
    std::unique_ptr<std::uint8_t[]> squares;
    // stageCount x stateCount weights, stage after stage, in score units.
    std::unique_ptr<std::int16_t[]> weights;
};

struct FeatureFunctionDef {
    char16_t name[32];
    std::int32_t stageCount;
    std::int32_t stageFrom[kMaxStages];
    std::int32_t stageTo[kMaxStages];
    std::int16_t weight[kMaxStages];
    std::int16_t moduleSlot; // rows from 4 on
    std::int16_t functionNumber;
};

struct MpcEntry {
    std::int32_t rangeCount;
    std::int32_t from[kMaxStages];
    std::int32_t to[kMaxStages];
    std::int32_t predictionDepth[kMaxStages];
    std::int16_t precision[60];  // per move number, percent
    std::int16_t error[60][100]; // per move number, percentiles of |error|
};

struct EvalModuleSlot {
    std::int32_t kind = EVALMOD_NONE;
    std::u16string scriptText; // script modules
    // Shared-object modules: the loaded temporary copy and its entry point.
    platform::SharedModule library;
    ModuleGetEvalPointFn getEvalPoint = nullptr;
    std::u16string tempPath;
};

// 32-byte aligned uint16 storage of the generic row tables.
struct AlignedLanes {
    struct Free {
        void operator()(std::uint16_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint16_t[], Free> data;
    std::int32_t lanes = 0; // per entry, a multiple of 32
};

struct EvalProfile {
    EvalProfileHeader header;
    std::int32_t patternCount = 0;
    PatternDef patterns[kMaxPatterns];
    std::int32_t featureCount = 0;
    FeatureFunctionDef features[kMaxFeatureRows];
    MpcEntry mpc[kMpcEntries];
    std::int32_t moduleCount = 0;
    EvalModuleSlot modules[kMaxEvalModules];

    // Derived tables, rebuilt by RebuildEvalTables (the loader calls it).
    std::int32_t mpcStageTable[kMpcEntries][64];
    std::int32_t patternStageTable[kMaxPatterns][64];
    std::int32_t featureStageTable[kMaxFeatureRows][64];
    std::int32_t defaultShapeFlag[60];
    std::int32_t instancePattern[kMaxPatternInstances];
    std::int32_t instanceCount = 0;
    // [8 rows][256 byte values][lanes]: per instance the base-3 digit weights of
    // the instance's squares on that row that the byte has set.
    AlignedLanes genericRows;
    // A list that starts with the built-in set and goes on: the generic rows of
    // the placements after the built-in ones (extraCount from placement
    // extraFirst). The full evaluation sums them beside the fixed lanes at the
    // moves where builtinLeadFlag is 1 (every built-in pattern has a stage there);
    // defaultShapeFlag stays 0 for such a list, so the incremental evaluation and
    // the move ordering take the whole position afresh, as for any other list.
    std::int32_t builtinLeadFlag[60];
    AlignedLanes extraRows;
    std::int32_t extraFirst = 0;
    std::int32_t extraCount = 0;

    EvalProfile();
};

extern EvalProfile g_EvalProfiles[kEvalProfileSlots];

// Built-in pattern shapes.
struct BuiltinPattern {
    std::int32_t squareCount;
    std::int32_t mirrorPairs;
    std::int32_t instanceCount;
    std::int32_t stateCount;
    std::uint8_t squares[8][10];
};
extern const BuiltinPattern kBuiltinPatternShapes[kBuiltinPatterns];

void ResetEvalProfile(int slot);
void ResetPatternSet(int slot);
void ResetFeatureFunctions(int slot);
void ResetMpcTable(int slot);
// The precision in percent that the slot's table gives a search to the end of the
// game after movesMade moves (the exact-solve entry): what a search whose
// selectivity is left to the profile aims at. 100 for a slot out of range or a
// value below 0.
int ExpectedPrecision(int slot, int movesMade);
void FreeEvalProfile(int slot);
// Releases the slot's generic row tables; its instance count becomes 0.
void ReleaseGenericRows(int slot);
void SetDefaultPatternName(int index, const char16_t* name);
void SetDefaultFeatureName(int index, const char16_t* name);
const char16_t* DefaultPatternName(int index);
const FeatureFunctionDef& DefaultFeatureFunction(int index);

// Puts text into a fixed field, cut to fit and terminated.
template <std::size_t N>
void SetFieldText(char16_t (&field)[N], std::u16string_view text) {
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < n; ++i) field[i] = text[i];
    for (std::size_t i = n; i < N; ++i) field[i] = 0;
}
