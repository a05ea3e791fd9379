#include "bench/endgame/ExactSolve.h"

#include <algorithm>

namespace {

// Exact values are multiples of 1000 (two discs): a bound v is as good as the
// nearest multiple of 1000 on its inner side.
int CeilToDiscPair(int v) { return v >= 0 ? (v + 999) / 1000 * 1000 : -(-v / 1000 * 1000); }

// The value of a shallow selective search of the position, to the nearest pair of
// discs: where the first null-window test goes. Below 12 empties the solve starts at 0.
int ShallowEstimate(CReversiEngine& engine, SearchSide own, SearchSide other, int empties) {
    if (empties < 12) return 0;
    const int depth = std::min(8, empties - 8);
    const int selectivity = engine.settings[ES_SELECTIVITY];
    engine.settings[ES_SELECTIVITY] = 70;
    engine.rootDepth = depth;
    engine.rootMoves = 60 - empties;
    const int v = engine.MidgameSearch(depth, own, other, -kScoreWin, kScoreWin, nullptr);
    engine.settings[ES_SELECTIVITY] = selectivity;
    const int pairs = (std::clamp(v, -kScoreWin, kScoreWin) + (v >= 0 ? 500 : -500)) / 1000;
    return pairs * 1000;
}

} // namespace

void ConfigureExactSolver(CReversiEngine& engine, int hashMb) {
    EngineSettings settings = EngineSettings::Defaults();
    settings[ES_SELECTIVITY] = 100;
    engine.Configure(0, 0, settings);
    engine.exactMode = 1;
    engine.useExactHits = 1;
    engine.fullNearRoot = 0;
    engine.endHashCountPlies = hashMb < 256 ? 10 : hashMb < 1024 ? 12 : 14;
}

// Exact value and best move of a position: null-window tests (a window of one disc
// step around a candidate value) that close in on the value, with growing steps while
// the tests fail the same way and bisection once the value is bracketed. The table
// carries the work from one test to the next. The first test is centred on a
// shallow search's value, as the engine's own exact drivers start.
int SolveExact(CReversiEngine& engine, uint64_t ownDiscs, uint64_t otherDiscs, int colour, int* bestMove) {
    const SearchSide own{ownDiscs, colour};
    const SearchSide other{otherDiscs, OpponentColour(colour)};
    const int e = engine.BuildEmptyList(own, other);
    int q = ShallowEstimate(engine, own, other, e);
    engine.rootDepth = e;
    engine.rootMoves = 60 - e;
    int low = -kScoreWin, high = kScoreWin; // the value lies in [low, high]
    int step = 1000, lastDirection = 0;
    *bestMove = -1;
    for (;;) {
        engine.lastPassNodes = -1;
        const int v = e >= 7 ? engine.EndgameSearch(e, own, other, q - 500, q + 500, nullptr)
                             : engine.SolveLastEmpties(e, own, other, q - 500, q + 500);
        if (v > q - 500 && engine.pvLine[0] != 255) *bestMove = engine.pvLine[0];
        if (v > q - 500 && v < q + 500) return v;
        int direction;
        if (v >= q + 500) {
            low = std::max(low, CeilToDiscPair(v));
            direction = 1;
        } else {
            high = std::min(high, -CeilToDiscPair(-v));
            direction = -1;
        }
        if (low >= high) {
            if (*bestMove < 0 || direction < 0) {
                q = low; // one more test to name the move that reaches the value
                continue;
            }
            return low;
        }
        step = direction == lastDirection ? std::min(step * 2, 16000) : 1000;
        lastDirection = direction;
        q = direction > 0 ? std::min(low + step - 1000, high) : std::max(high - step + 1000, low);
    }
}
