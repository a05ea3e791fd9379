#pragma once
// Test-file positions in the form the engine's requests take: board cells, side to
// move and the file's move scores. For the tests and benchmarks that set positions on
// a CReversiEngine.
#include <map>
#include <vector>

#include "shared/engine/BoardTypes.h"
#include "tests/support/TestPositionFile.h"

namespace testdata {

inline BoardCells CellsOf(const TestPosition& t) {
    BoardCells cells{};
    for (int i = 0; i < 64; ++i) cells[i] = t.Cell(i);
    return cells;
}

inline int SideOf(const TestPosition& t) { return t.colour == 2 ? COLOR_WHITE : COLOR_BLACK; }

struct EnginePosition {
    BoardCells cells{};
    int side = COLOR_BLACK;
    int empties = 0;
    std::map<int, int> scores; // square -> disc difference for the side to move
    int best = 0;
};

inline std::vector<EnginePosition> ToEnginePositions(const std::vector<TestPosition>& positions) {
    std::vector<EnginePosition> out;
    for (const TestPosition& t : positions) {
        EnginePosition p;
        p.cells = CellsOf(t);
        p.side = t.colour;
        p.empties = t.Empties();
        for (const auto& [square, score] : t.moves) p.scores[square] = score;
        p.best = t.BestScore();
        out.push_back(p);
    }
    return out;
}

} // namespace testdata
