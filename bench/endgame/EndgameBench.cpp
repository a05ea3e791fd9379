// endgame FILE [--threads N] [--hash MB] [--portable]
// Solves every position of a test-position file exactly (one line per position:
// 64 squares X / O / -, the side to move, then "; MOVE:SCORE" per move, best first)
// and prints per position the best move, its score, whether the score matches the
// file, the time, the nodes and the node rate, then the totals.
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

#include "shared/engine/CpuProbe.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"

namespace {

struct TestPosition {
    uint64_t own = 0, other = 0;
    int colour = COLOR_BLACK;
    int bestScore = 0; // discs, from the file
    std::vector<std::pair<int, int>> moves; // square, discs
};

bool ParseLine(const std::string& line, TestPosition& out)
{
    if (line.size() < 66) return false;
    uint64_t black = 0, white = 0;
    for (int i = 0; i < 64; ++i) {
        const char c = line[i];
        if (c == 'X' || c == 'x' || c == '*') black |= 1ull << i;
        else if (c == 'O' || c == 'o') white |= 1ull << i;
        else if (c != '-' && c != '.') return false;
    }
    const char side = line[65];
    out.colour = (side == 'O' || side == 'o') ? COLOR_WHITE : COLOR_BLACK;
    out.own = out.colour == COLOR_BLACK ? black : white;
    out.other = out.colour == COLOR_BLACK ? white : black;
    std::stringstream rest(line.substr(66));
    std::string token;
    while (std::getline(rest, token, ';')) {
        const size_t colon = token.find(':');
        if (colon == std::string::npos) continue;
        size_t start = token.find_first_not_of(' ');
        if (start == std::string::npos || colon < start + 2) continue;
        const int column = std::toupper(static_cast<unsigned char>(token[start])) - 'A';
        const int row = token[start + 1] - '1';
        if (column < 0 || column > 7 || row < 0 || row > 7) continue;
        out.moves.emplace_back(row * 8 + column, std::atoi(token.c_str() + colon + 1));
    }
    if (out.moves.empty()) return false;
    out.bestScore = out.moves.front().second;
    return true;
}

std::string SquareText(int sq)
{
    if (sq < 0 || sq > 63) return "--";
    return {static_cast<char>('A' + sq % 8), static_cast<char>('1' + sq / 8)};
}

// Exact values are multiples of 1000 (two discs): a bound v is as good as the
// nearest multiple of 1000 on its inner side.
int CeilToDiscPair(int v)
{
    return v >= 0 ? (v + 999) / 1000 * 1000 : -(-v / 1000 * 1000);
}

// Exact value and best move of a position: null-window tests (a window of one disc
// step around a candidate value) that close in on the value, with growing steps while
// the tests fail the same way and bisection once the value is bracketed. The table
// carries the work from one test to the next.
int SolveExact(CReversiEngine& engine, const TestPosition& p, int* bestMove)
{
    const SearchSide own{p.own, p.colour};
    const SearchSide other{p.other, OpponentColour(p.colour)};
    const int e = engine.BuildEmptyList(own, other);
    engine.rootDepth = e;
    engine.rootMoves = 60 - e;
    int low = -kScoreWin, high = kScoreWin; // the value lies in [low, high]
    int q = 0, step = 1000, lastDirection = 0;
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

} // namespace

int main(int argc, char** argv)
{
    const char* file = nullptr;
    int threads = 1, hashMb = 256;
    bool portable = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--hash") && i + 1 < argc) hashMb = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--portable")) portable = true;
        else if (!file) file = argv[i];
        else {
            std::fprintf(stderr, "usage: endgame FILE [--threads N] [--hash MB] [--portable]\n");
            return 2;
        }
    }
    if (!file) {
        std::fprintf(stderr, "usage: endgame FILE [--threads N] [--hash MB] [--portable]\n");
        return 2;
    }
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
    if (threads != 1) std::printf("note: solving with one thread (%d asked)\n", threads);

    if (portable) ForcePortableKernels(true);
    CReversiBoard::InitTables();
    EngineStartup(nullptr, u"", nullptr);
    if (!ResizeSearchHash(hashMb)) {
        std::fprintf(stderr, "endgame: cannot allocate a %d MB table\n", hashMb);
        return 2;
    }
    CReversiEngine engine;
    EngineSettings settings = EngineSettings::Defaults();
    settings[ES_SELECTIVITY] = 100;
    engine.Configure(0, 0, settings);
    engine.exactMode = 1;
    engine.useExactHits = 1;
    engine.fullNearRoot = 0;
    engine.endHashCountPlies = hashMb < 256 ? 10 : hashMb < 1024 ? 12 : 14;
    std::printf("kernels: %s, table %d MB\n", CpuAvx2Enabled() && !portable ? "avx2" : "portable", hashMb);
    std::printf("%3s %3s %4s %5s %5s %9s %14s %12s\n", "#", "emp", "move", "score", "match", "time(s)", "nodes",
                "nodes/s");

    double totalNodes = 0, totalSeconds = 0;
    int matched = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        const TestPosition& p = positions[i];
        CReversiHash::SearchUse use(g_ReversiHash);
        engine.hashGeneration = g_ReversiHash.NewGeneration(0, 0);
        engine.nodeCount = 0;
        engine.counters.Reset();
        const auto start = std::chrono::steady_clock::now();
        int move = -1;
        const int value = SolveExact(engine, p, &move);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_ReversiHash.MarkGenerationLive(engine.hashGeneration);
        const int discs = value / 500;
        int fileScoreOfMove = -999;
        for (const auto& [sq, score] : p.moves)
            if (sq == move) fileScoreOfMove = score;
        const bool ok = discs == p.bestScore && fileScoreOfMove == p.bestScore;
        matched += ok;
        totalNodes += engine.nodeCount;
        totalSeconds += seconds;
        std::printf("%3zu %3d %4s %+5d %5s %9.3f %14.0f %12.0f\n", i + 1, 64 - std::popcount(p.own | p.other),
                    SquareText(move).c_str(), discs, ok ? "yes" : "NO", seconds, engine.nodeCount,
                    seconds > 0 ? engine.nodeCount / seconds : 0.0);
        std::fflush(stdout);
    }
    std::printf("total: %zu positions, %d right, %.3f s, %.0f nodes, %.0f nodes/s\n", positions.size(), matched,
                totalSeconds, totalNodes, totalSeconds > 0 ? totalNodes / totalSeconds : 0.0);
    EngineShutdown();
    return matched == static_cast<int>(positions.size()) ? 0 : 1;
}
