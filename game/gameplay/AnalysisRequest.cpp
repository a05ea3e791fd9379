/*
 * Resets the engine settings first, then maps each non-zero option to profile or book index 1 and
 * zero to 0.
 */
#include "game/gameplay/AnalysisRequest.h"

namespace gameplay {

EngineRequest AnalysisRequest(const OptionRecord& options, int32_t kind, int32_t id) {
    EngineRequest request;
    ResetEngineSettings(request.settings);
    request.kind = kind;
    request.id = id;
    request.profileIndex = options.hintExtendedEval != 0 ? 1 : 0;
    request.bookIndex = options.hintExtendedBook != 0 ? 1 : 0;
    return request;
}

} // namespace gameplay
