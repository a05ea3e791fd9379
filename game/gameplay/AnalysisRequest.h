#pragma once
// The user's analyses (the candidate list of a new position, hints, lookahead,
// candidate and move analysis, position search, record loading) all search with
// the evaluation data and book the options choose (拡張評価データ, 拡張Book).
// They build their requests here, so none of them can leave the basic data in by
// forgetting a field; a game's computer player brings its own data instead.
#include <cstdint>

#include "game/document/OptionFile.h"
#include "game/gameplay/EngineService.h"

namespace gameplay {

// A request of the given kind and tag with reset engine settings and the
// options' evaluation data and book; the caller fills in the position.
EngineRequest AnalysisRequest(const OptionRecord& options, int32_t kind, int32_t id);

} // namespace gameplay
