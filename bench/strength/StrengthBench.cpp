// strength --profile FILE.zke [--previous FILE.zke] [--games N] [--depth D]
//          [--threads T] [--held-out N] [--endgame FILE] [--no-endgame]
//          [--accuracy FILE] [--no-match]
// What an evaluation profile is worth, against the zero profile (the built-in
// patterns with zero weights) and optionally against a previous generation:
//  1. exact solving of an endgame test file (default fforum-20-39) with each
//     profile, on one thread (the engine alone) and on T threads (the search
//     master): time and nodes;
//  2. matches at a fixed depth, N games from random openings with the colours
//     swapped on every opening: score with its 95% error bar;
//  3. the evaluation's mean absolute error in discs against the exact results of
//     held-out self-play games, at 20, 30, 40 and 50 discs;
//  4. evaluation accuracy on a fixed file of solved positions that no training
//     saw (default: 140 positions with 20-26 empties): the mean absolute error
//     in discs of the static evaluation and of a depth-2 search, for the profile
//     and the previous one.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "game/learning/SelfPlay.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/Evaluator.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchRecords.h"
#include "tests/support/EngineTestPosition.h"
#include "tests/support/TestPositionFile.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kZero = 0, kCandidate = 1, kPrevious = 2;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Profile slot 0 is the one the endgame searches read: copy a slot's file there.
bool LoadIntoSlotZero(const std::string& file) {
    if (file.empty()) {
        ResetEvalProfile(0);
        return RebuildEvalTables(0);
    }
    return LoadEvalProfile(0, Wide(file).c_str(), nullptr) == 0;
}

struct SolveRun {
    double seconds = 0, nodes = 0;
    int right = 0;
};

SolveRun SolveFile(const std::vector<testdata::EnginePosition>& positions, int threads) {
    SolveRun run;
    ResizeSearchHash(0);
    ResizeSearchHash(256);
    const EngineSettings settings{{20, 64, 64, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
    CSearchMaster master;
    if (threads > 1) master.Start(nullptr, threads, 0);
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto& p = positions[i];
        CReversiEngine engine;
        engine.SetPosition(p.cells, p.side);
        engine.Configure(0, 0, settings);
        const auto start = Clock::now();
        const SearchResult r = threads > 1
                                   ? *engine.RequestSearch(SEARCH_BEST_MOVE, static_cast<int>(i + 1), nullptr, 0, 1, 0)
                                   : *engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
        run.seconds += Seconds(start);
        run.nodes += GetResultNodes(r);
        run.right += r.count > 0 && r.values[0] == p.best * 500;
    }
    if (threads > 1) master.Stop();
    return run;
}

struct MatchScore {
    double points = 0; // win 1, draw 0.5
    int games = 0;
    double sumSquares = 0;
};

// The candidate's score against `opponent`: every opening twice, colours swapped.
MatchScore PlayMatch(int opponent, int games, int depth, int threads) {
    MatchScore score;
    std::atomic<int> next{0};
    std::vector<double> points(static_cast<size_t>(games), -1);
    auto worker = [&] {
        for (int i; (i = next++) < games;) {
            SelfPlaySettings s;
            s.depth = depth;
            s.exact = 14;
            s.randomPlies = 8;
            const bool candidateBlack = i % 2 == 0;
            s.blackProfile = candidateBlack ? kCandidate : opponent;
            s.whiteProfile = candidateBlack ? opponent : kCandidate;
            SelfPlayGame g;
            if (!PlaySelfPlayGame(s, 0x5EED0000u + static_cast<uint64_t>(i / 2), g)) continue;
            const int forCandidate = candidateBlack ? g.result : -g.result;
            points[static_cast<size_t>(i)] = forCandidate > 0 ? 1 : forCandidate == 0 ? 0.5 : 0;
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
    for (double p : points)
        if (p >= 0) {
            score.points += p;
            score.sumSquares += p * p;
            ++score.games;
        }
    return score;
}

void PrintMatch(const char* against, const MatchScore& s) {
    if (s.games == 0) {
        std::printf("match against %s: no games\n", against);
        return;
    }
    const double mean = s.points / s.games;
    const double variance = s.sumSquares / s.games - mean * mean;
    const double bar = 1.96 * std::sqrt(std::max(0.0, variance) / s.games);
    std::printf("match against %s: %d games, score %.1f%% +- %.1f%%\n", against, s.games, 100 * mean, 100 * bar);
}

// Mean absolute error of the candidate's static evaluation (slot 1) at the
// given disc counts, over held-out games played by the candidate.
void PrintEvaluationError(int games, int threads) {
    const int discs[] = {20, 30, 40, 50};
    std::vector<SelfPlayGame> played(static_cast<size_t>(games));
    std::vector<char> ok(static_cast<size_t>(games), 0);
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int i; (i = next++) < games;) {
            SelfPlaySettings s;
            s.blackProfile = s.whiteProfile = kCandidate;
            s.randomPlies = 12;
            ok[static_cast<size_t>(i)] =
                PlaySelfPlayGame(s, 0xC0FFEE00u + static_cast<uint64_t>(i), played[static_cast<size_t>(i)]);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
    CEvaluator evaluator;
    evaluator.SetProfileIndex(kCandidate);
    double sum[4] = {}, count[4] = {};
    for (int i = 0; i < games; ++i) {
        if (!ok[static_cast<size_t>(i)]) continue;
        const GameRecord& r = played[static_cast<size_t>(i)].record;
        // Replay from the standard start, looking at each position reached.
        CReversiEngine replay;
        replay.SetStartPosition();
        for (int n = 1; n <= 60; ++n) {
            int square = -1, colour = 0;
            for (int sq = 0; sq < 64; ++sq)
                if (r[sq] != kRecordNeverPlayed && (r[sq] & 0x7F) == n && (r[sq] & 0x3F) != 0) {
                    square = sq;
                    colour = (r[sq] & 0x80) ? COLOR_BLACK : COLOR_WHITE;
                }
            if (square < 0 || !replay.PlayMove(square, colour)) break;
            BoardCells cells;
            replay.GetCells(cells);
            uint64_t black, white;
            CellsToBitboards(cells, black, white);
            const int total = std::popcount(black | white);
            for (int k = 0; k < 4; ++k)
                if (total == discs[k]) {
                    const double value = evaluator.Evaluate(kCandidate, total - 4, black, white) / 500.0;
                    sum[k] += std::fabs(value - played[static_cast<size_t>(i)].result);
                    count[k] += 1;
                }
        }
    }
    for (int k = 0; k < 4; ++k)
        std::printf("evaluation error at %d discs: %.2f discs (%d positions)\n", discs[k],
                    count[k] > 0 ? sum[k] / count[k] : 0.0, static_cast<int>(count[k]));
}

// Mean absolute errors in discs of the static evaluation and of a depth-2 search
// with profile slot `slot` against the files' exact values.
void PrintAccuracy(const char* name, int slot, const std::vector<testdata::TestPosition>& positions) {
    CEvaluator evaluator;
    evaluator.SetProfileIndex(slot);
    const EngineSettings depthTwo{{2, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
    double staticError = 0, searchError = 0;
    int n = 0;
    for (const testdata::TestPosition& t : positions) {
        if (t.moves.empty()) continue;
        const double exact = t.BestScore();
        staticError += std::fabs(evaluator.Evaluate(slot, 60 - t.Empties(), t.Own(), t.Other()) / 500.0 - exact);
        CReversiEngine engine;
        engine.SetPosition(testdata::CellsOf(t), testdata::SideOf(t));
        engine.Configure(0, slot, depthTwo);
        const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
        if (r && r->count > 0) searchError += std::fabs(r->values[0] / 500.0 - exact);
        ++n;
    }
    std::printf("evaluation accuracy of %-8s (%d positions): static %.2f discs, depth 2 %.2f discs\n", name, n,
                n ? staticError / n : 0.0, n ? searchError / n : 0.0);
}

int Usage() {
    std::fprintf(stderr, "usage: strength --profile FILE.zke [--previous FILE.zke] [--games N] [--depth D] "
                         "[--threads T] [--held-out N] [--endgame FILE] [--no-endgame] [--accuracy FILE] "
                         "[--no-match]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string profile, previous;
    std::string endgameFile = std::string(KS_TEST_DATA_DIR) + "/endgame/fforum-20-39.obf";
    std::string accuracyFile = std::string(KS_TEST_DATA_DIR) + "/eval/heldout-20-26.obf";
    bool match = true;
    int games = 200, depth = 4, heldOut = 200;
    int threads = static_cast<int>(std::thread::hardware_concurrency());
    bool endgame = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--profile" && value)
            profile = argv[++i];
        else if (a == "--previous" && value)
            previous = argv[++i];
        else if (a == "--games" && value)
            games = std::atoi(argv[++i]);
        else if (a == "--depth" && value)
            depth = std::atoi(argv[++i]);
        else if (a == "--threads" && value)
            threads = std::atoi(argv[++i]);
        else if (a == "--held-out" && value)
            heldOut = std::atoi(argv[++i]);
        else if (a == "--endgame" && value)
            endgameFile = argv[++i];
        else if (a == "--no-endgame")
            endgame = false;
        else if (a == "--accuracy" && value)
            accuracyFile = argv[++i];
        else if (a == "--no-match")
            match = false;
        else
            return Usage();
    }
    if (profile.empty() || games < 2 || depth < 1 || threads < 1 || threads > CSearchMaster::kVirtualWorkers)
        return Usage();

    CReversiBoard::InitTables();
    EngineStartup(nullptr, u"", nullptr);
    ResizeSearchHash(256);
    if (endgame) {
        const auto positions = testdata::ToEnginePositions(testdata::LoadTestPositions(endgameFile));
        std::printf("exact solving of %s (%zu positions)\n", endgameFile.c_str(), positions.size());
        for (const std::string& file : {std::string(), profile}) {
            if (!LoadIntoSlotZero(file)) {
                std::fprintf(stderr, "strength: cannot load %s\n", file.c_str());
                return 1;
            }
            for (int t : threads > 1 ? std::vector<int>{1, threads} : std::vector<int>{1}) {
                const SolveRun run = SolveFile(positions, t);
                std::printf("  %-8s %2d thread(s): %2d right, %8.3f s, %14.0f nodes\n",
                            file.empty() ? "zero" : "profile", t, run.right, run.seconds, run.nodes);
                std::fflush(stdout);
            }
        }
    }
    ResetEvalProfile(kZero);
    RebuildEvalTables(kZero);
    if (LoadEvalProfile(kCandidate, Wide(profile).c_str(), nullptr) != 0 ||
        (!previous.empty() && LoadEvalProfile(kPrevious, Wide(previous).c_str(), nullptr) != 0)) {
        std::fprintf(stderr, "strength: cannot load the profiles\n");
        return 1;
    }
    ResizeSearchHash(0);
    ResizeSearchHash(64);
    const auto accuracy = testdata::LoadTestPositions(accuracyFile);
    if (accuracy.empty()) {
        std::fprintf(stderr, "strength: no positions in %s\n", accuracyFile.c_str());
        return 1;
    }
    std::printf("evaluation accuracy on %s\n", accuracyFile.c_str());
    PrintAccuracy("profile", kCandidate, accuracy);
    if (!previous.empty()) PrintAccuracy("previous", kPrevious, accuracy);
    std::fflush(stdout);
    if (!match) {
        EngineShutdown();
        return 0;
    }
    const auto start = Clock::now();
    PrintMatch("zero weights", PlayMatch(kZero, games, depth, threads));
    if (!previous.empty()) PrintMatch("previous", PlayMatch(kPrevious, games, depth, threads));
    std::printf("matches at depth %d took %.1f s\n", depth, Seconds(start));
    PrintEvaluationError(heldOut, threads);
    EngineShutdown();
    return 0;
}
