#include "game/gameplay/CandidateValue.h"

#include "shared/engine/BoardTypes.h"

namespace gameplay {

int32_t RegisteredCandidateValue(int32_t value, int sideToMove)
{
    if (value % 500 == 0) ++value;
    return sideToMove == COLOR_WHITE ? -value : value;
}

} // namespace gameplay
