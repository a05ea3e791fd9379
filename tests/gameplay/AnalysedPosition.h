#pragma once
// An analysed position for the report tests: discs on the first squares, the side
// to move and its candidates' values (1/500 disc, the mover's side; no book
// values), with the played candidate's index.
#include <vector>

#include "game/document/MoveAnalysis.h"

namespace gameplay::test {

inline MoveAnalysis AnalysedPosition(int side, const std::vector<int>& values, int played, int discs = 4) {
    MoveAnalysis a{};
    for (int s = 0; s < discs; ++s)
        a.cells[static_cast<size_t>(s)] = static_cast<uint8_t>(s % 2 ? COLOR_WHITE : COLOR_BLACK);
    a.side = static_cast<uint8_t>(side);
    a.candidateCount = static_cast<uint8_t>(values.size());
    a.played = static_cast<uint8_t>(played);
    for (size_t i = 0; i < values.size(); ++i) {
        a.squares[i] = static_cast<uint8_t>(i);
        a.values[i] = values[i];
        a.values16[i] = static_cast<int16_t>(kNoBookValue);
    }
    return a;
}

} // namespace gameplay::test
