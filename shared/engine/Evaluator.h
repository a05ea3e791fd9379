#pragma once
// CEvaluator is the evaluation state of one engine: its profile index, the
// weight pointers cached for one move number, and its bindings of the profiles'
// module functions (its own script hosts). The engine embeds one and forwards.
//
// Scores are in score units (500 per disc) for the side given first ("own").
// One thread uses an evaluator at a time; the profiles are only read.
#include <cstdint>
#include <memory>

#include "platform/script/HResult.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/PatternTables.h"

class CWsh;

// One module function binding of an engine (index = profile * 16 + module slot).
struct EvalModuleBinding {
    std::int32_t kind = EVALMOD_NONE;
    std::int32_t useCount = 0;
    std::unique_ptr<CWsh> script;         // script modules: this engine's own host
    DISPID dispid = 0;                    // of "GetEvalPoint"; 0 when the script has none
    ModuleGetEvalPointFn entry = nullptr; // shared-object modules
};

class CEvaluator {
public:
    static constexpr int kBindings = kEvalProfileSlots * kMaxEvalModules;

    // Binds the AVX2 or portable kernels by the processor flag.
    CEvaluator();
    ~CEvaluator(); // forced release of every binding
    CEvaluator(const CEvaluator&) = delete;
    CEvaluator& operator=(const CEvaluator&) = delete;

    int ProfileIndex() const { return profile_; }
    void SetProfileIndex(int profile);
    // Forgets the cached weight pointers (start of every search request).
    void ResetCache();
    // Chooses the kernel form; AVX2 only where the processor has it. For tests
    // and benchmarks.
    void SetKernelForm(bool avx2);
    bool UsesAvx2() const { return avx2_; }

    // Value of a position for own against other at move number m (0-60).
    std::int32_t Evaluate(int profile, int m, std::uint64_t own, std::uint64_t other);
    // Value for the mover after a move (m < 60), from the index vector of the
    // position before it (mover's view) and the changed squares (flips + move).
    std::int32_t EvaluateAfterMove(int m, std::uint64_t mover, std::uint64_t opponent, std::uint64_t changed,
                                   int square, const PatternIndexVector& before);

    // Index vector of a position when the engine's profile is the built-in set at
    // move m; otherwise out is left untouched.
    void InitPatternIndices(int m, const std::uint8_t own[8], const std::uint8_t other[8], PatternIndexVector* out);
    void InitPatternIndicesAvx2(int m, const std::uint8_t own[8], const std::uint8_t other[8], PatternIndexVector* out);
    std::int32_t SumPatternsAfterMove(int m, std::uint64_t changed, int square, const PatternIndexVector& before);
    std::int32_t SumPatternsAfterMoveAvx2(int m, std::uint64_t changed, int square, const PatternIndexVector& before);
    std::int32_t SumPatternsDefault(int m, std::uint64_t own, std::uint64_t other);
    std::int32_t SumPatternsGeneric(int m, std::uint64_t own, std::uint64_t other);
    // The patterns after the built-in set in a list that starts with it (0 for
    // any other list).
    std::int32_t SumExtraPatterns(int m, std::uint64_t own, std::uint64_t other);

    // Weighted term of feature row i of profile p at stage s (rows 0-2 and module
    // rows; parity is applied by the callers).
    std::int32_t EvaluateFeatureTerm(int row, int profile, int stage, std::uint64_t own, std::uint64_t other);
    // Raw value of a row of profile slot 0 at move m; 0 without a stage there.
    std::int32_t EvaluateFeatureFunctions(int row, int m, std::uint64_t own, std::uint64_t other);
    // Display: row value for colour on cells (out) and the weighted term, 16 bits.
    std::int16_t ComputeFeatureValue(const std::uint8_t* cells, int m, int colour, int row, std::int32_t* value);

    // Binds every module of every profile (before each search request).
    void AttachEvalFunctions();
    void ReleaseEvalFunctions(bool force);
    const EvalModuleBinding& Binding(int index) const { return bindings_[index]; }

private:
    void RefreshDefaultPointers(int m);
    void RefreshGenericPointers(int m);
    std::int32_t SumDefaultLanes(const PatternIndexVector& v) const;
    std::int32_t ModuleValue(int bindingIndex, int function, const std::uint8_t* cells);
    std::int32_t BuiltinFeature(int row, std::uint64_t own, std::uint64_t other) const;

    int profile_ = 0;
    bool avx2_ = false;
    int defaultCachedMove_ = -1;
    int genericCachedMove_ = -1;
    const std::int16_t* defaultWeights_[kBuiltinPatterns] = {};
    const std::int16_t* instanceWeights_[kMaxPatternInstances] = {};
    EvalModuleBinding bindings_[kBindings];
};
