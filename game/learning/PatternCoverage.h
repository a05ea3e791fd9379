#pragma once
// How much of each evaluation pattern of profile 0 has a weight or occurs in the
// learning data of the last check pass.
#include "game/learning/EvalStudy.h"

struct PatternCoverage {
    int indices = 0;  // all indices of the pattern
    int weighted = 0; // a non-zero weight in some stage range
    int learnt = 0;   // samples in some stage range
    int added = 0;    // learnt, but no weight in any stage range
    int percent = 0;  // weighted or learnt, of all indices
};

// Pattern p of profile 0 against the study's merged pattern samples (thread 0).
PatternCoverage CountPatternCoverage(const CEvalStudy& study, int pattern);
