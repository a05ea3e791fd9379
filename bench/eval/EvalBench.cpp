// Prints one line per figure: evaluations per second of Evaluate and of the
// incremental EvaluateAfterMove, with the portable and the AVX2 kernels, on
// positions of random games and a profile with random weights, or with
// `eval_bench FILE.zke` the evaluation data of that file (its own pattern list:
// a list other than the built-in set is read by the generic kernels, and
// EvaluateAfterMove then evaluates the position afresh).
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/base/CpuFeatures.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/Evaluator.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/PatternKernels.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiBoard.h"

namespace {

struct Sample {
    int m; // move number after the move
    std::uint64_t mover, opp, changed;
    int square;
    PatternIndexVector before;
};

std::vector<Sample> MakeSamples(std::mt19937_64& rng, int games) {
    std::vector<Sample> out;
    for (int g = 0; g < games; ++g) {
        std::uint64_t p = kStartBlack, o = kStartWhite;
        for (;;) {
            std::uint64_t moves = LegalMoves(p, o);
            if (moves == 0) {
                if (LegalMoves(o, p) == 0) break;
                std::swap(p, o);
                continue;
            }
            int pick = static_cast<int>(rng() % static_cast<std::uint64_t>(std::popcount(moves)));
            while (pick-- > 0) moves &= moves - 1;
            const int sq = std::countr_zero(moves);
            const std::uint64_t changed = ComputeFlips(static_cast<std::uint32_t>(sq), p, o) | (std::uint64_t{1} << sq);
            Sample s{};
            s.m = std::popcount(p | o) + 1 - 4;
            std::uint8_t own[8], other[8];
            for (int r = 0; r < 8; ++r) {
                own[r] = static_cast<std::uint8_t>(p >> (8 * r));
                other[r] = static_cast<std::uint8_t>(o >> (8 * r));
            }
            InitIndicesPortable(own, other, &s.before);
            s.mover = p | changed;
            s.opp = o & ~changed;
            s.changed = changed;
            s.square = sq;
            if (s.m < 60) out.push_back(s);
            p = s.opp;
            o = s.mover;
        }
    }
    return out;
}

template <typename F>
void Measure(const char* name, const std::vector<Sample>& samples, F&& f) {
    using Clock = std::chrono::steady_clock;
    std::int64_t sink = 0, count = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
        for (const Sample& s : samples) sink += f(s);
        count += static_cast<std::int64_t>(samples.size());
        now = Clock::now();
    } while (now - start < std::chrono::milliseconds(1000));
    const double seconds = std::chrono::duration<double>(now - start).count();
    std::printf("%-32s %12.0f per second (checksum %lld)\n", name, count / seconds, static_cast<long long>(sink));
}

} // namespace

int main(int argc, char** argv) {
    CReversiBoard::InitTables();
    InitEvalTables();
    ResetEvalProfile(0);
    EvalProfile& p = g_EvalProfiles[0];
    std::mt19937_64 rng(1);
    if (argc > 2) {
        std::fprintf(stderr, "usage: eval_bench [FILE.zke]\n");
        return 2;
    }
    if (argc == 2) {
        std::u16string path;
        for (const char* c = argv[1]; *c; ++c) path += static_cast<char16_t>(static_cast<unsigned char>(*c));
        if (LoadEvalProfile(0, path.c_str(), nullptr) != 0) {
            std::fprintf(stderr, "eval_bench: cannot load the evaluation data %s\n", argv[1]);
            return 2;
        }
        int placements = 0;
        for (int i = 0; i < p.patternCount; ++i) placements += p.patterns[i].instanceCount;
        std::printf("%s: %d patterns, %d placements\n", argv[1], p.patternCount, placements);
    }
    std::uniform_int_distribution<int> dist(-3000, 3000);
    for (int i = 0; argc < 2 && i < p.patternCount; ++i) {
        PatternDef& d = p.patterns[i];
        // Every pattern everywhere, as a trained profile has it.
        d.stageCount = 15;
        d.weights.reset(new std::int16_t[static_cast<std::size_t>(15) * d.stateCount]);
        for (int j = 0; j < 15; ++j) {
            d.stageFrom[j] = 4 * j;
            d.stageTo[j] = 4 * j + 3;
        }
        for (std::int32_t k = 0; k < 15 * d.stateCount; ++k) d.weights[k] = static_cast<std::int16_t>(dist(rng));
    }
    for (int r = 0; argc < 2 && r < 4; ++r)
        for (int s = 0; s < p.features[r].stageCount; ++s)
            p.features[r].weight[s] = static_cast<std::int16_t>(dist(rng) / 10);
    if (argc < 2) RebuildEvalTables(0);

    const std::vector<Sample> samples = MakeSamples(rng, 200);
    const bool avx2 = platform::CpuHasAvx2Bmi2();
    for (int form = 0; form < (avx2 ? 2 : 1); ++form) {
        CEvaluator ev;
        ev.SetKernelForm(form == 1);
        const char* tag = form == 1 ? "avx2" : "portable";
        char name[64];
        std::snprintf(name, sizeof name, "Evaluate %s", tag);
        Measure(name, samples, [&](const Sample& s) { return ev.Evaluate(0, s.m, s.mover, s.opp); });
        std::snprintf(name, sizeof name, "EvaluateAfterMove %s", tag);
        Measure(name, samples, [&](const Sample& s) {
            return ev.EvaluateAfterMove(s.m, s.mover, s.opp, s.changed, s.square, s.before);
        });
    }
    if (!avx2) std::printf("AVX2 kernels not measured: the processor lacks AVX2/BMI2\n");
    return 0;
}
