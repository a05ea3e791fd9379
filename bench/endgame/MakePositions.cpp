// endgame_positions --count N [--empties A[-B]] [--seed S] [--profile FILE.zke] > FILE.obf
// Makes endgame test positions for the endgame benchmark from games the engine plays
// against itself (random opening moves, then shallow searches): the position of each
// game when A..B squares are empty (in turn), solved exactly by the one-engine solver,
// written one per line as the benchmark reads them ("board side; MOVE:SCORE;" with
// the best move only). Progress goes to stderr.
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "bench/endgame/ExactSolve.h"
#include "game/learning/SelfPlay.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/ReversiHash.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: endgame_positions --count N [--empties A[-B]] [--seed S] [--profile FILE.zke]\n");
    return 2;
}

// The game's record cut after `moves` moves.
GameRecord FirstMoves(const GameRecord& record, int moves) {
    GameRecord cut = record;
    for (int s = 0; s < 64; ++s) {
        const uint8_t b = cut[s];
        if (b == kRecordNeverPlayed || IsRecordInitialDisc(b)) continue;
        if ((b & 0x7F) > moves) cut[s] = kRecordNeverPlayed;
    }
    return cut;
}

} // namespace

int main(int argc, char** argv) {
    int count = 0, fromEmpties = 24, toEmpties = 26;
    uint64_t seed = 1;
    std::u16string profile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--count" && value)
            count = std::atoi(argv[++i]);
        else if (a == "--seed" && value)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--empties" && value) {
            const std::string range = argv[++i];
            const size_t dash = range.find('-');
            fromEmpties = std::atoi(range.c_str());
            toEmpties = dash == std::string::npos ? fromEmpties : std::atoi(range.c_str() + dash + 1);
        } else if (a == "--profile" && value) {
            for (const char* c = argv[++i]; *c; ++c) profile += static_cast<char16_t>(static_cast<unsigned char>(*c));
        } else
            return Usage();
    }
    if (count < 1 || fromEmpties < 8 || toEmpties > 40 || fromEmpties > toEmpties) return Usage();

    CReversiBoard::InitTables();
    EngineStartup(nullptr, u"", nullptr);
    if (!profile.empty() && LoadEvalProfile(0, profile.c_str(), nullptr) != 0) {
        std::fprintf(stderr, "endgame_positions: cannot load the evaluation data\n");
        EngineShutdown();
        return 2;
    }
    if (!ResizeSearchHash(256)) {
        std::fprintf(stderr, "endgame_positions: cannot allocate the table\n");
        return 2;
    }

    CReversiEngine solver;
    ConfigureExactSolver(solver, 256);

    SelfPlaySettings play;
    play.depth = 4;
    play.exact = 14;
    play.randomPlies = 12;
    std::set<std::pair<uint64_t, uint64_t>> seen;
    int made = 0;
    for (uint64_t game = 0; made < count && game < 100ull * count; ++game) {
        SelfPlayGame g;
        if (!PlaySelfPlayGame(play, seed * 1000003 + game, g)) continue;
        const int empties = fromEmpties + made % (toEmpties - fromEmpties + 1);
        CReversiEngine board;
        const int side = board.SetGameRecord(FirstMoves(g.record, 60 - empties));
        const uint64_t black = board.board.Black(), white = board.board.White();
        if (side != COLOR_BLACK && side != COLOR_WHITE) continue;
        if (64 - std::popcount(black | white) != empties) continue; // the game ended early
        const uint64_t own = side == COLOR_BLACK ? black : white;
        const uint64_t other = side == COLOR_BLACK ? white : black;
        if (LegalMoves(own, other) == 0 || !seen.insert({black, white}).second) continue;

        CReversiHash::SearchUse use(g_ReversiHash);
        solver.hashGeneration = g_ReversiHash.NewGeneration(0, 0);
        solver.nodeCount = 0;
        const auto start = std::chrono::steady_clock::now();
        int move = -1;
        const int value = SolveExact(solver, own, other, side, &move);
        g_ReversiHash.MarkGenerationLive(solver.hashGeneration);
        if (move < 0) continue;
        std::string line;
        for (int sq = 0; sq < 64; ++sq) line += black >> sq & 1 ? 'X' : white >> sq & 1 ? 'O' : '-';
        char tail[32];
        std::snprintf(tail, sizeof tail, " %c; %c%c:%+d;", side == COLOR_BLACK ? 'X' : 'O', 'A' + move % 8,
                      '1' + move / 8, value / 500);
        std::printf("%s%s\n", line.c_str(), tail);
        std::fflush(stdout);
        ++made;
        std::fprintf(stderr, "%d/%d: %d empties, %.1f s, %.0f nodes\n", made, count, empties,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), solver.nodeCount);
    }
    EngineShutdown();
    return made == count ? 0 : 1;
}
