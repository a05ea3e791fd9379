#include "game/learning/SelfPlay.h"

#include <random>

#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchRecords.h"

int FinalDiscDifference(const BoardCells& cells) {
    int black = 0, white = 0;
    for (int i = 0; i < 64; ++i) {
        black += cells[i] == COLOR_BLACK;
        white += cells[i] == COLOR_WHITE;
    }
    const int empties = 64 - black - white;
    if (black > white) return black - white + empties;
    if (white > black) return black - white - empties;
    return 0;
}

bool PlaySelfPlayGame(const SelfPlaySettings& s, uint64_t seed, SelfPlayGame& out) {
    std::mt19937_64 rng(seed);
    CReversiEngine engine;
    engine.SetStartPosition();
    EngineSettings settings;
    ResetEngineSettings(settings);
    settings[ES_MIDGAME_DEPTH] = s.depth;
    settings[ES_WLD_EMPTIES] = s.exact;
    settings[ES_EXACT_EMPTIES] = s.exact;
    for (int ply = 0;; ++ply) {
        const int side = engine.GetSideToMove();
        if (side == 0) break;
        int square = -1;
        if (ply < s.randomPlies) {
            BoardCells cells;
            engine.GetCells(cells);
            uint64_t black, white;
            CellsToBitboards(cells, black, white);
            const uint64_t own = side == COLOR_BLACK ? black : white, other = side == COLOR_BLACK ? white : black;
            uint8_t moves[64];
            const int n = GetMoveList(moves, &own, &other);
            if (n == 0) return false;
            square = moves[rng() % static_cast<uint64_t>(n)];
        } else {
            engine.Configure(0, side == COLOR_BLACK ? s.blackProfile : s.whiteProfile, settings);
            const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
            if (!r || r->count < 1) return false;
            square = r->squares[0];
        }
        if (square < 0 || square > 63 || !engine.PlayMove(square, side)) return false;
    }
    BoardCells cells;
    engine.GetCells(cells);
    out.result = FinalDiscDifference(cells);
    engine.GetMoveHistory(out.record);
    return true;
}
