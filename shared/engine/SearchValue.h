#pragma once
// A move's value as the searches' callers take it.
#include <algorithm>
#include <cstdint>

#include "shared/engine/SearchRecords.h"

// Within -32000..32000, the marks kNoMoveValue and kInRunning kept. Evaluations,
// fail-soft bounds and the transposition table's missing-bound marks step beyond a
// win by 64 discs inside a search; no answer may carry them out.
inline int32_t ClampSearchValue(int32_t v) {
    if (v == kNoMoveValue || v == kInRunning) return v;
    return std::clamp(v, int32_t{-32000}, int32_t{32000});
}
