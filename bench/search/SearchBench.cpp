// search_bench [--depths 10,12] [--positions N] [--hash MB] [--profile FILE.zke]
//              [--endgame FILE]... [--no-midgame]
// Best-move searches at fixed depths (deeper ones, e.g. 10,14,18, want a real
// evaluation profile: --profile) on a fixed set of midgame positions (random
// games from the start with a fixed seed), then the exact and win/loss/draw drivers
// on endgame test files (default: the two public files under tests/data/endgame).
// One line per position: depth or empties, move, value, nodes, time, node rate; then
// the totals.
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Random15.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchDrivers.h"
#include "tests/support/EngineTestPosition.h"
#include "tests/support/RandomGame.h"
#include "tests/support/TestPositionFile.h"

namespace {

using Clock = std::chrono::steady_clock;

// Squares count row by row from 0, so s % 8 picks the letter and s / 8 the digit: 19 is column 3,
// row 2, "D3". Numbers outside the board, such as the -1 main uses when a search returns no move,
// give "--", which keeps the column two characters wide.
std::string SquareText(int s) {
    if (s < 0 || s > 63) return "--";
    return {static_cast<char>('A' + s % 8), static_cast<char>('1' + s / 8)};
}

// Starts from the reset values so that the fields not set here are defined too. The midgame runs
// pass 0 for both empties limits; the endgame runs pass 64, more than a board in play can have
// empty, to bring every position under the limit.
EngineSettings Settings(int depth, int wld, int exact) {
    EngineSettings s;
    ResetEngineSettings(s);
    s[ES_MIDGAME_DEPTH] = depth;
    s[ES_WLD_EMPTIES] = wld;
    s[ES_EXACT_EMPTIES] = exact;
    return s;
}

// Sums for one table of results. A negative `right` marks a run without known answers, and Print
// then leaves that figure out.
struct Totals {
    double nodes = 0, seconds = 0;
    int count = 0, right = 0;
    void Print(const char* what) const {
        std::printf("total %s: %d positions", what, count);
        if (right >= 0) std::printf(", %d right", right);
        // The rate is worked out from the sums, not averaged over the positions, so long searches
        // weigh more. With no time measured it prints 0 instead of dividing by zero.
        std::printf(", %.3f s, %.0f nodes, %.0f nodes/s\n", seconds, nodes, seconds > 0 ? nodes / seconds : 0);
    }
};

// Positions after `plies` random legal moves from the start, the same on every run.
std::vector<MoveList> MidgamePositions(int count, int plies) {
    std::vector<MoveList> out;
    // One generator serves all the games. Seeding it inside the loop would make each game the
    // same.
    platform::Random15 random(20240601);
    // Runs until `count` games have succeeded; a failed one is dropped and the next try draws
    // further numbers. The cast keeps the comparison signed, so a negative count ends at once with
    // an empty list.
    while (static_cast<int>(out.size()) < count) {
        CReversiEngine game;
        const bool ok = testdata::PlayRandomMoves(game, random, plies);
        if (ok) out.push_back(game.GetHistory());
    }
    return out;
}

using EndgamePosition = testdata::EnginePosition;

std::vector<EndgamePosition> LoadEndgame(const std::string& file) {
    return testdata::ToEnginePositions(testdata::LoadTestPositions(file));
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> depths = {10, 12};
    std::vector<std::string> endgameFiles;
    int positions = 8, hashMb = 256;
    bool midgame = true;
    const char* profile = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value matches only if another argument follows; as the last word
        // it falls through to the usage message.
        if (a == "--depths" && i + 1 < argc) {
            // The given list replaces the default depths instead of adding to them.
            depths.clear();
            std::stringstream list(argv[++i]);
            std::string d;
            while (std::getline(list, d, ',')) depths.push_back(std::atoi(d.c_str()));
        } else if (a == "--positions" && i + 1 < argc)
            positions = std::atoi(argv[++i]);
        else if (a == "--hash" && i + 1 < argc)
            hashMb = std::atoi(argv[++i]);
        else if (a == "--profile" && i + 1 < argc)
            profile = argv[++i];
        else if (a == "--endgame" && i + 1 < argc)
            endgameFiles.push_back(argv[++i]);
        else if (a == "--no-midgame")
            midgame = false;
        else {
            std::fprintf(stderr, "usage: search_bench [--depths 10,14,18] [--positions N] [--hash MB] "
                                 "[--profile FILE.zke] [--endgame FILE]... [--no-midgame]\n");
            return 2;
        }
    }
    // The default files are used only if no --endgame was given, so naming one file replaces both.
    if (endgameFiles.empty()) {
        endgameFiles.push_back(std::string(KS_TEST_DATA_DIR) + "/endgame/fforum-1-19.obf");
        endgameFiles.push_back(std::string(KS_TEST_DATA_DIR) + "/endgame/fforum-20-39.obf");
    }

    CReversiBoard::InitTables();
    std::u16string profilePath;
    if (profile)
        for (const char* p = profile; *p; ++p) profilePath += static_cast<char16_t>(*p);
    // The pointer borrows from profilePath, which therefore has to stay alive and unchanged
    // through the startup call. Without a profile both entries are null.
    const char16_t* paths[] = {profile ? profilePath.c_str() : nullptr, nullptr};
    EngineStartup(paths, u"", nullptr);
    if (!profile) {
        // The built-in defaults, with their probabilistic-cut table.
        ResetEvalProfile(0);
    }
    if (!ResizeSearchHash(hashMb)) {
        std::fprintf(stderr, "search_bench: cannot allocate a %d MB table\n", hashMb);
        return 2;
    }

    CReversiEngine engine;
    if (midgame) {
        // The games are made once, outside the depth loop, so that the rows of different depths
        // compare the same positions. 24 moves on top of the 4 opening discs leave 36 empties.
        const std::vector<MoveList> games = MidgamePositions(positions, 24);
        Totals all;
        all.right = -1;
        for (int depth : depths) {
            Totals t;
            t.right = -1;
            std::printf("best move at depth %d\n  # move  value       nodes   time(s)    nodes/s\n", depth);
            for (size_t k = 0; k < games.size(); ++k) {
                engine.SetStartPosition();
                // 255 ends a history and must be tested before the mask, which would turn it into
                // 127. The mask drops the top bit and leaves the square: 0x93 becomes 19, D3. The
                // mover is asked of the engine, since counting moves would give the wrong colour
                // after a pass.
                for (int i = 0; i < 64 && games[k][i] != 255; ++i)
                    engine.PlayMove(games[k][i] & 0x7F, engine.GetSideToMove());
                engine.Configure(0, 0, Settings(depth, 0, 0));
                // The clock starts after the replay and Configure, so only the search is timed.
                const auto start = Clock::now();
                const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                const double nodes = GetResultNodes(*r);
                // Values are in 1/500 disc: 1250 prints as +2.5.
                std::printf("%3zu   %s %+6.1f %11.0f %9.3f %10.0f\n", k + 1, SquareText(r->squares[0]).c_str(),
                            r->values[0] / 500.0, nodes, seconds, seconds > 0 ? nodes / seconds : 0);
                t.nodes += nodes;
                t.seconds += seconds;
                ++t.count;
            }
            char what[32];
            std::snprintf(what, sizeof(what), "depth %d", depth);
            t.Print(what);
            // The grand total adds up the depths, so its count is searches, not distinct
            // positions: 8 positions at 2 depths give 16.
            all.nodes += t.nodes;
            all.seconds += t.seconds;
            all.count += t.count;
        }
        all.Print("midgame");
    }

    for (const std::string& file : endgameFiles) {
        const std::vector<EndgamePosition> list = LoadEndgame(file);
        // An empty list skips this file only; the remaining files still run and the exit code
        // stays 0.
        if (list.empty()) {
            std::fprintf(stderr, "search_bench: no positions in %s\n", file.c_str());
            continue;
        }
        for (const bool exact : {true, false}) {
            std::printf("%s driver on %s\n  # emp move score match   time(s)       nodes    nodes/s\n",
                        exact ? "exact" : "win/loss/draw", file.c_str());
            Totals t;
            for (size_t k = 0; k < list.size(); ++k) {
                const EndgamePosition& p = list[k];
                engine.SetPosition(p.cells, p.side);
                // The two passes differ only in the exact limit: 64 for exact scores, 0 for
                // win/loss/draw alone.
                engine.Configure(0, 0, exact ? Settings(20, 64, 64) : Settings(20, 64, 0));
                const auto start = Clock::now();
                const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                const double nodes = GetResultNodes(*r);
                const int move = r->count > 0 ? r->squares[0] : -1;
                const auto found = p.scores.find(move);
                // -99 lies outside the -64 to 64 range of disc differences, so in the exact
                // comparison a move the file doesn't list can't equal the best score.
                const int moveScore = found == p.scores.end() ? -99 : found->second;
                auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
                // Both the value and the move must be right. With a best score of 6, the exact
                // pass wants the value 3000 and a move listed at 6, so any of several equal best
                // moves counts. The other pass compares signs only: a value of 500 and a move
                // listed at 2 also match.
                const bool match = exact ? r->values[0] == p.best * 500 && moveScore == p.best
                                         : sign(r->values[0]) == sign(p.best) && sign(moveScore) == sign(p.best);
                // Integer division shows whole discs here, unlike the tenths of the midgame table.
                std::printf("%3zu %3d   %s  %+4d %5s %9.3f %11.0f %10.0f\n", k + 1, p.empties, SquareText(move).c_str(),
                            r->values[0] / 500, match ? "yes" : "NO", seconds, nodes,
                            seconds > 0 ? nodes / seconds : 0);
                t.nodes += nodes;
                t.seconds += seconds;
                ++t.count;
                t.right += match;
            }
            t.Print(exact ? "exact" : "win/loss/draw");
        }
    }
    return 0;
}
