#include "game/learning/PatternCoverage.h"

PatternCoverage CountPatternCoverage(const CEvalStudy& study, int pattern) {
    PatternCoverage c;
    const PatternDef& d = g_EvalProfiles[0].patterns[pattern];
    c.indices = d.stateCount;
    if (c.indices <= 0 || !d.weights) return c;
    int covered = 0;
    for (int i = 0; i < c.indices; ++i) {
        bool weighted = false, learnt = false;
        for (int r = 0; r < d.stageCount; ++r) {
            weighted = weighted || d.weights[static_cast<size_t>(r) * c.indices + i] != 0;
            learnt = learnt || study.PatternAccumulator(pattern, r, static_cast<uint32_t>(i)).count != 0;
        }
        c.weighted += weighted;
        c.learnt += learnt;
        c.added += learnt && !weighted;
        covered += weighted || learnt;
    }
    c.percent = covered * 100 / c.indices;
    return c;
}
