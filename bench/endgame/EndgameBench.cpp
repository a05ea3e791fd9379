// endgame FILE [--threads N | --scaling] [--hash MB] [--portable] [--profile] [--profile FILE.zke]
//             [--split-stage S] [--eldest R,S] [--spin US] [--nodes]
// Solves every position of a test-position file exactly (one line per position:
// 64 squares X / O / -, the side to move, then "; MOVE:SCORE" per move, best first)
// and prints per position the best move, its score, whether the score matches the
// file, the time, the nodes and the node rate, then the totals. The totals give the
// nodes twice: as the engine counts them, and without the final moves into a full
// board and the children the move orderings build, as other engines count.
// Without --threads the engine's solver runs directly on this thread. --threads N
// sends every position as a best-move request to the search master with N virtual
// workers; --scaling does that for 1, 2, 4 and 8 workers and prints the speed-up,
// with the one-engine solver beside them.
// --profile prints where the time went: per worker busy and idle time, queue waits,
// tasks and nodes per pass of the root search, abandoned nodes, splits, the master
// thread's own load, and the nodes of the engine's root moves by selectivity.
// --profile FILE.zke loads that evaluation data (otherwise the weights are zero).
// --split-stage S lets running endgame tasks be split from pre-check stage S on
// instead of the master's rule, to measure what the rule costs.
// --eldest R,S lets moves up to index R start beside a best-move search's first move
// while it runs, and up to index S while it is split, instead of the master's rule
// (3,1), to measure what that rule costs.
// --nodes prints where the endgame search's nodes went, by empties: how nodes ended
// (stable-disc bound, table, cut-off at the first or a later move, all moves searched),
// how often the first move searched made the cut-off by how the moves were ordered
// (table moves, evaluation, fastest-first), the nodes the ordering itself counted and
// the nodes of the last seven empties. Node counts only: the counting slows the search.
// --spin US sets how long the master and idle workers poll their queues before they
// sleep (0: sleep at once), to measure what the polling gains.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/endgame/ExactSolve.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/distsearch/SearchProfile.h"
#include "shared/engine/ComparableNodes.h"
#include "shared/engine/CpuProbe.h"
#include "shared/engine/EndgameNodeStats.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/StageNodes.h"
#include "tests/support/TestPositionFile.h"

namespace {

struct TestPosition {
    uint64_t own = 0, other = 0;
    int colour = COLOR_BLACK;
    int bestScore = 0;                      // discs, from the file
    std::vector<std::pair<int, int>> moves; // square, discs
};

bool ParseLine(const std::string& line, TestPosition& out) {
    testdata::TestPosition t;
    if (!testdata::ParseTestPosition(line, t) || t.moves.empty()) return false;
    out.own = t.Own();
    out.other = t.Other();
    out.colour = t.colour;
    out.moves = t.moves;
    out.bestScore = t.BestScore();
    return true;
}

std::string SquareText(int sq) {
    if (sq < 0 || sq > 63) return "--";
    return {static_cast<char>('A' + sq % 8), static_cast<char>('1' + sq / 8)};
}

// The answer is right when its score is the file's best score and its move has that
// score in the file. A file that names only one best move (the self-play positions)
// cannot tell a different move of the same score from a wrong one; there the exact
// score alone decides.
bool Matches(const TestPosition& p, int move, int discs) {
    if (discs != p.bestScore) return false;
    for (const auto& [sq, score] : p.moves)
        if (sq == move) return score == p.bestScore;
    return p.moves.size() == 1;
}

bool g_profile = false;
bool g_nodeStats = false;

void StartProfile() {
    if (g_nodeStats) endstats::Reset();
    if (!g_profile) return;
    searchprofile::Reset();
    stagenodes::Reset();
}

double Percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

// The table of --nodes: one line per number of empties that saw nodes, then the sums.
void PrintNodeStats(double totalNodes) {
    if (!g_nodeStats) return;
    using endstats::kOrderEvaluated;
    using endstats::kOrderFastest;
    using endstats::kOrderTable;
    std::printf("nodes by empties (cut%%: share of searched nodes cut off; first%%: of those cut-offs, by the first "
                "move; table/eval/fast: by how the moves were ordered; avg: mean index of the cutting move)\n");
    std::printf("%3s %14s %6s %6s %6s %14s %6s %6s %6s %6s %6s %5s %14s\n", "emp", "nodes", "share", "stab%", "tab%",
                "order nodes", "cut%", "first%", "table", "eval", "fast", "avg", "below 8");
    double counted = 0, ordering = 0, lastSeven = 0;
    for (int e = endstats::kMaxEmpties; e >= 0; --e) {
        const endstats::Row r = endstats::Get(e);
        if (r.nodes == 0 && r.lastSevenNodes == 0) continue;
        double expanded = 0, first = 0, later = 0, indexSum = 0;
        double firstBy[endstats::kOrderCount], cutsBy[endstats::kOrderCount];
        for (int o = 0; o < endstats::kOrderCount; ++o) {
            expanded += r.expanded[o];
            first += r.firstCuts[o];
            later += r.laterCuts[o];
            indexSum += r.cutIndexSum[o];
            firstBy[o] = r.firstCuts[o];
            cutsBy[o] = r.firstCuts[o] + r.laterCuts[o];
        }
        counted += r.nodes;
        ordering += r.orderNodes;
        lastSeven += r.lastSevenNodes;
        std::printf("%3d %14.0f %5.1f%% %5.1f%% %5.1f%% %14.0f %5.1f%% %5.1f%% %5.1f%% %5.1f%% %5.1f%% %5.2f %14.0f\n",
                    e, r.nodes, Percent(r.nodes, totalNodes), Percent(r.stableCuts, r.nodes),
                    Percent(r.tableCuts, r.nodes), r.orderNodes, Percent(first + later, expanded),
                    Percent(first, first + later), Percent(firstBy[kOrderTable], cutsBy[kOrderTable]),
                    Percent(firstBy[kOrderEvaluated], cutsBy[kOrderEvaluated]),
                    Percent(firstBy[kOrderFastest], cutsBy[kOrderFastest]),
                    first + later > 0 ? indexSum / (first + later) : 0.0, r.lastSevenNodes);
    }
    std::printf("nodes: %.0f in all; 8 empties and more %.0f (%.1f%%), 7 and fewer %.0f (%.1f%%), move ordering "
                "%.0f (%.1f%%), other (shallow searches before the solve) %.0f (%.1f%%)\n",
                totalNodes, counted, Percent(counted, totalNodes), lastSeven, Percent(lastSeven, totalNodes), ordering,
                Percent(ordering, totalNodes), totalNodes - counted - lastSeven - ordering,
                Percent(totalNodes - counted - lastSeven - ordering, totalNodes));
    std::fflush(stdout);
}

void PrintProfile(double seconds, double nodes) {
    if (!g_profile) return;
    searchprofile::Print(stdout, seconds);
    std::printf("profile: root-move nodes by selectivity:");
    double counted = 0;
    for (int s = 0; s < stagenodes::kLevels; ++s)
        if (stagenodes::Get(s) > 0) {
            std::printf(" %d:%.0f", s, stagenodes::Get(s));
            counted += stagenodes::Get(s);
        }
    std::printf(" (other %.0f)\n", nodes - counted);
    std::fflush(stdout);
}

struct MasterRun {
    double seconds = 0;
    double nodes = 0;
    double finalMoves = 0;    // of nodes: moves into a full board
    double orderChildren = 0; // of nodes: children built by the move orderings
    int matched = 0;

    double Comparable() const { return nodes - finalMoves - orderChildren; }
};

void PrintTotal(size_t positions, const MasterRun& run, int threads) {
    std::printf("total: %zu positions, %d right, ", positions, run.matched);
    if (threads > 0) std::printf("%d threads, ", threads);
    std::printf("%.3f s, %.0f nodes (%.0f without final moves and ordering children), %.0f nodes/s\n", run.seconds,
                run.nodes, run.Comparable(), run.seconds > 0 ? run.nodes / run.seconds : 0.0);
    std::printf("left out of the second count: %.0f final moves (%.1f%%), %.0f ordering children (%.1f%%)\n",
                run.finalMoves, Percent(run.finalMoves, run.nodes), run.orderChildren,
                Percent(run.orderChildren, run.nodes));
}

// Every position as an exact best-move request to a search master with `threads`
// virtual workers, on a fresh table so that runs do not help each other.
MasterRun SolveThroughMaster(const std::vector<TestPosition>& positions, int threads, int hashMb, bool perPosition) {
    MasterRun run;
    if (!ResizeSearchHash(0) || !ResizeSearchHash(hashMb)) {
        std::fprintf(stderr, "endgame: cannot allocate a %d MB table\n", hashMb);
        return run;
    }
    CSearchMaster master;
    master.Start(nullptr, threads, 0);
    StartProfile();
    comparablenodes::Reset();
    comparablenodes::Enable(true);
    const EngineSettings settings{{20, 0, 60, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
    for (size_t i = 0; i < positions.size(); ++i) {
        const TestPosition& p = positions[i];
        BoardCells cells{};
        for (int sq = 0; sq < 64; ++sq) {
            if (p.own >> sq & 1)
                cells[sq] = static_cast<uint8_t>(p.colour);
            else if (p.other >> sq & 1)
                cells[sq] = static_cast<uint8_t>(OpponentColour(p.colour));
        }
        CReversiEngine engine;
        engine.SetPosition(cells, p.colour);
        engine.Configure(0, 0, settings);
        const auto start = std::chrono::steady_clock::now();
        const SearchResult r = *engine.RequestSearch(SEARCH_BEST_MOVE, static_cast<int>(i + 1), nullptr, 0, 1, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double nodes = GetResultNodes(r);
        const int move = r.count > 0 ? r.squares[0] : -1;
        const int discs = r.count > 0 ? r.values[0] / 500 : -999;
        const bool ok = Matches(p, move, discs);
        run.matched += ok;
        run.nodes += nodes;
        run.seconds += seconds;
        if (perPosition) {
            std::printf("%3zu %3d %4s %+5d %5s %9.3f %14.0f %12.0f\n", i + 1, 64 - std::popcount(p.own | p.other),
                        SquareText(move).c_str(), discs, ok ? "yes" : "NO", seconds, nodes,
                        seconds > 0 ? nodes / seconds : 0.0);
            std::fflush(stdout);
        }
    }
    master.Stop();
    comparablenodes::Enable(false);
    run.finalMoves = comparablenodes::FinalMoves();
    run.orderChildren = comparablenodes::OrderChildren();
    PrintProfile(run.seconds, run.nodes);
    PrintNodeStats(run.nodes);
    return run;
}

// Every position solved by the engine alone on this thread.
MasterRun SolvePlain(const std::vector<TestPosition>& positions, int hashMb, bool perPosition) {
    MasterRun run;
    if (!ResizeSearchHash(0) || !ResizeSearchHash(hashMb)) {
        std::fprintf(stderr, "endgame: cannot allocate a %d MB table\n", hashMb);
        return run;
    }
    CReversiEngine engine;
    ConfigureExactSolver(engine, hashMb);
    const int64_t cpuStart = searchprofile::ThreadCpuNs();
    for (size_t i = 0; i < positions.size(); ++i) {
        const TestPosition& p = positions[i];
        CReversiHash::SearchUse use(g_ReversiHash);
        engine.hashGeneration = g_ReversiHash.NewGeneration(0, 0);
        engine.ResetNodeCounts();
        engine.counters.Reset();
        const auto start = std::chrono::steady_clock::now();
        int move = -1;
        const int value = SolveExact(engine, p.own, p.other, p.colour, &move);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_ReversiHash.MarkGenerationLive(engine.hashGeneration);
        const int discs = value / 500;
        const bool ok = Matches(p, move, discs);
        run.matched += ok;
        run.nodes += engine.nodeCount;
        run.finalMoves += engine.finalMoveNodes;
        run.orderChildren += engine.orderChildNodes;
        run.seconds += seconds;
        if (perPosition) {
            std::printf("%3zu %3d %4s %+5d %5s %9.3f %14.0f %12.0f\n", i + 1, 64 - std::popcount(p.own | p.other),
                        SquareText(move).c_str(), discs, ok ? "yes" : "NO", seconds, engine.nodeCount,
                        seconds > 0 ? engine.nodeCount / seconds : 0.0);
            std::fflush(stdout);
        }
    }
    if (g_profile) {
        const double cpuMs = static_cast<double>(searchprofile::ThreadCpuNs() - cpuStart) / 1e6;
        std::printf("profile: one engine: cpu %.0f ms, %.0f nodes per cpu second\n", cpuMs,
                    cpuMs > 0 ? run.nodes / cpuMs * 1000 : 0.0);
    }
    return run;
}

std::u16string Wide(const char* text) {
    std::u16string out;
    for (const char* c = text; *c; ++c) out += static_cast<char16_t>(static_cast<unsigned char>(*c));
    return out;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: endgame FILE [--threads N | --scaling] [--hash MB] [--portable] [--profile] "
                 "[--profile FILE.zke] [--split-stage S] [--eldest R,S] [--spin US] [--nodes]\n       N from 1 to %d\n",
                 CSearchMaster::kVirtualWorkers);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    const char* evalFile = nullptr;
    int threads = 0, hashMb = 256, splitStage = -1, eldestRunning = -1, eldestSplit = -1, spinUs = -1;
    bool portable = false, scaling = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--scaling"))
            scaling = true;
        else if (!std::strcmp(argv[i], "--hash") && i + 1 < argc)
            hashMb = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--portable"))
            portable = true;
        else if (!std::strcmp(argv[i], "--nodes"))
            g_nodeStats = true;
        else if (!std::strcmp(argv[i], "--split-stage") && i + 1 < argc)
            splitStage = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--spin") && i + 1 < argc)
            spinUs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--eldest") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d,%d", &eldestRunning, &eldestSplit) != 2 || eldestRunning < 0 ||
                eldestSplit < 0)
                return Usage();
        } else if (!std::strcmp(argv[i], "--profile")) {
            // An evaluation file after the switch is loaded; without one the switch asks
            // for the time profile.
            if (i + 1 < argc && EndsWith(argv[i + 1], ".zke"))
                evalFile = argv[++i];
            else
                g_profile = true;
        } else if (!file)
            file = argv[i];
        else
            return Usage();
    }
    if (!file || (threads != 0 && (threads < 1 || threads > CSearchMaster::kVirtualWorkers))) return Usage();
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "endgame: cannot open %s\n", file);
        return 2;
    }
    std::vector<TestPosition> positions;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty()) continue;
        TestPosition p;
        if (!ParseLine(line, p)) {
            std::fprintf(stderr, "endgame: line %d is not a test position\n", lineNumber);
            return 2;
        }
        positions.push_back(p);
    }

    if (portable) ForcePortableKernels(true);
    CReversiBoard::InitTables();
    EngineStartup(nullptr, u"", nullptr);
    if (evalFile && LoadEvalProfile(0, Wide(evalFile).c_str(), nullptr) != 0) {
        std::fprintf(stderr, "endgame: cannot load the evaluation data %s\n", evalFile);
        EngineShutdown();
        return 2;
    }
    if (!ResizeSearchHash(hashMb)) {
        std::fprintf(stderr, "endgame: cannot allocate a %d MB table\n", hashMb);
        return 2;
    }
    endstats::Enable(g_nodeStats);
    if (g_profile) {
        searchprofile::Enable(true);
        stagenodes::Enable(true);
    }
    CSearchMaster::SetFirstEndgameSplitStage(splitStage);
    CSearchMaster::SetEldestBrotherLimits(eldestRunning, eldestSplit);
    CSearchMaster::SetHandOverSpin(spinUs);
    const char* kernels = CpuAvx2Enabled() && !portable ? "avx2" : "portable";
    const char* weights = evalFile ? evalFile : "zero weights";
    int status = 0;
    if (threads > 0 && !scaling) {
        std::printf("kernels: %s, table %d MB, %s, search master\n", kernels, hashMb, weights);
        std::printf("%3s %3s %4s %5s %5s %9s %14s %12s\n", "#", "emp", "move", "score", "match", "time(s)", "nodes",
                    "nodes/s");
        const MasterRun run = SolveThroughMaster(positions, threads, hashMb, true);
        PrintTotal(positions.size(), run, threads);
        status = run.matched == static_cast<int>(positions.size()) ? 0 : 1;
    } else if (scaling) {
        // One worker gets each request whole (the engine's own best-move driver);
        // from two on the master splits it over the workers.
        std::printf("kernels: %s, table %d MB, %s\n", kernels, hashMb, weights);
        std::printf("speed-up against the one-engine solver (solo) and against 1 thread (whole requests on one "
                    "worker)\n");
        std::printf("%7s %5s %9s %14s %12s %8s %8s\n", "threads", "right", "time(s)", "nodes", "nodes/s", "vs.solo",
                    "vs.1");
        StartProfile();
        const MasterRun solo = SolvePlain(positions, hashMb, false);
        PrintProfile(solo.seconds, solo.nodes);
        std::printf("%7s %5d %9.3f %14.0f %12.0f %8.2f %8s\n", "solo", solo.matched, solo.seconds, solo.nodes,
                    solo.seconds > 0 ? solo.nodes / solo.seconds : 0.0, 1.0, "");
        std::fflush(stdout);
        if (solo.matched != static_cast<int>(positions.size())) status = 1;
        double base = 0;
        for (int n : {1, 2, 4, 8}) {
            const MasterRun run = SolveThroughMaster(positions, n, hashMb, false);
            if (n == 1) base = run.seconds;
            std::printf("%7d %5d %9.3f %14.0f %12.0f %8.2f %8.2f\n", n, run.matched, run.seconds, run.nodes,
                        run.seconds > 0 ? run.nodes / run.seconds : 0.0,
                        run.seconds > 0 ? solo.seconds / run.seconds : 0.0, run.seconds > 0 ? base / run.seconds : 0.0);
            std::fflush(stdout);
            if (run.matched != static_cast<int>(positions.size())) status = 1;
        }
    } else {
        std::printf("kernels: %s, table %d MB, %s\n", kernels, hashMb, weights);
        std::printf("%3s %3s %4s %5s %5s %9s %14s %12s\n", "#", "emp", "move", "score", "match", "time(s)", "nodes",
                    "nodes/s");
        StartProfile();
        const MasterRun run = SolvePlain(positions, hashMb, true);
        PrintTotal(positions.size(), run, 0);
        PrintProfile(run.seconds, run.nodes);
        PrintNodeStats(run.nodes);
        status = run.matched == static_cast<int>(positions.size()) ? 0 : 1;
    }
    EngineShutdown();
    return status;
}
