/*
 * Converts a candidate's value from the mover's side to the stored black side, and writes such
 * values as remark texts in discs.
 */
#include "game/gameplay/CandidateValue.h"

#include <cstdio>

#include "shared/engine/BoardTypes.h"

namespace gameplay {

int RegisteredCandidateValue(int moverValue, int sideToMove) {
    // Negative multiples move towards zero: -1000 becomes -999, which for white is stored as 999.
    // Zero counts as a multiple too and becomes 1.
    const int value = moverValue % 500 == 0 ? moverValue + 1 : moverValue;
    return sideToMove == COLOR_WHITE ? -value : value;
}

std::string RegisteredValueRemark(int storedBlackValue) {
    char text[48];
    std::snprintf(text, sizeof text, "BookValue: %.3lf", storedBlackValue / 500.0);
    return text;
}

std::string CandidateGameRemark(int moverValue, int sideToMove) {
    std::string text = RegisteredValueRemark(sideToMove == COLOR_WHITE ? -moverValue : moverValue);
    if (text.back() == '0') text.back() = '2';
    return text;
}

} // namespace gameplay
