#pragma once
// Evaluation profile 0 cut down for the learning tests: one 4-square pattern on the
// four corners' rows (no mirror pairs) over the given stage ranges and no feature
// rows, small enough to check the learning rules by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/PatternTables.h"

namespace testsupport {

inline void SmallProfile(const std::vector<std::pair<int, int>>& stages, std::u16string_view name = u"") {
    ResetEvalProfile(0);
    EvalProfile& p = g_EvalProfiles[0];
    for (int i = 1; i < p.patternCount; ++i) {
        p.patterns[i].squares.reset();
        p.patterns[i].weights.reset();
    }
    p.patternCount = 1;
    p.featureCount = 0;
    PatternDef& d = p.patterns[0];
    if (!name.empty()) {
        std::memset(d.name, 0, sizeof d.name);
        std::memcpy(d.name, name.data(), std::min(name.size(), size_t{31}) * sizeof(char16_t));
    }
    d.squareCount = 4;
    d.mirrorPairs = 0;
    d.instanceCount = 4;
    d.stateCount = 81;
    d.stageCount = static_cast<int>(stages.size());
    for (size_t s = 0; s < stages.size(); ++s) {
        d.stageFrom[s] = stages[s].first;
        d.stageTo[s] = stages[s].second;
    }
    const uint8_t squares[16] = {0, 1, 2, 3, 7, 6, 5, 4, 56, 57, 58, 59, 63, 62, 61, 60};
    d.squares.reset(new uint8_t[16]);
    std::memcpy(d.squares.get(), squares, 16);
    d.weights.reset(new int16_t[81 * stages.size()]());
    ASSERT_TRUE(RebuildEvalTables(0));
}

} // namespace testsupport
