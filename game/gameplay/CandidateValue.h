#pragma once
// The value under which a candidate move is registered in the book (and noted in
// the database remark): one rule for the panel, the menu commands and book learning.
#include <cstdint>

namespace gameplay {

// value: the candidate's value from the mover's side (500 per disc); sideToMove:
// COLOR_BLACK or COLOR_WHITE. A whole-disc value is moved off the disc boundary by
// one unit, so that the book tells a registered value from a final disc count; the
// result is from black's side.
int32_t RegisteredCandidateValue(int32_t value, int sideToMove);

} // namespace gameplay
