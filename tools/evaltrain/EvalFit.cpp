#include "tools/evaltrain/EvalFit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "shared/engine/BitCount.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/Evaluator.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/PatternKernels.h"
#include "shared/engine/PatternTables.h"

namespace {

constexpr int kStages = 15;
constexpr int kStageMoves = 4;
constexpr int kFitFeatures = 3;         // discs, mobility, potential mobility
constexpr double kFeatureScale = 0.125; // keeps the feature columns near the patterns' in size
constexpr int kLanes = 46;

constexpr uint16_t kNoWeight = 0xFFFF; // a configuration that is its own colour-swapped twin: weight 0

struct Sample {
    uint16_t index[kLanes]; // canonical pattern indices (kNoWeight: none)
    uint64_t negative;      // lanes whose configuration counts as its twin's, negated
    float feature[kFitFeatures];
    float label;
    int8_t move;
};

struct Layout {
    int lanePattern[kLanes] = {};
    int laneOf[kLanes] = {}; // lane of the index vector
    size_t patternOffset[kBuiltinPatterns] = {};
    size_t featureOffset = 0;
    size_t blockSize = 0;
    // Per configuration: the weight it shares with its mirror image and its
    // colour-swapped twin (whose value is the negative), kNoWeight for a
    // configuration that is its own twin; negated marks the twins.
    std::vector<uint16_t> canonical[kBuiltinPatterns];
    std::vector<uint8_t> negated[kBuiltinPatterns];
};

Layout MakeLayout() {
    Layout l;
    int k = 0;
    for (int lane = 0; lane < kDefaultLanes; ++lane)
        if (kDefaultLanePattern[lane] >= 0) {
            l.laneOf[k] = lane;
            l.lanePattern[k] = kDefaultLanePattern[lane];
            ++k;
        }
    size_t offset = 0;
    for (int p = 0; p < kBuiltinPatterns; ++p) {
        const BuiltinPattern& b = kBuiltinPatternShapes[p];
        l.patternOffset[p] = offset;
        offset += static_cast<size_t>(b.stateCount);
        l.canonical[p].resize(static_cast<size_t>(b.stateCount));
        l.negated[p].resize(static_cast<size_t>(b.stateCount));
        for (uint32_t x = 0; x < static_cast<uint32_t>(b.stateCount); ++x) {
            const auto mirror = [&](uint32_t y) {
                return b.mirrorPairs > 0 ? MirrorPatternIndex(y, b.squareCount, b.mirrorPairs) : y;
            };
            const uint32_t twin = SwapPatternColours(x, b.squareCount);
            const uint32_t same = std::min(x, mirror(x)), other = std::min(twin, mirror(twin));
            if (same == other) {
                l.canonical[p][x] = kNoWeight;
                continue;
            }
            l.canonical[p][x] = static_cast<uint16_t>(std::min(same, other));
            l.negated[p][x] = other < same;
        }
    }
    l.featureOffset = offset;
    l.blockSize = offset + kFitFeatures;
    return l;
}

void FillStages(int32_t* from, int32_t* to, int count, int width) {
    for (int j = 0; j < kMaxStages; ++j) {
        from[j] = j < count ? j * width : 0;
        to[j] = j < count ? j * width + width - 1 : 0;
    }
}

Sample MakeSample(const Layout& l, const LabelledPosition& p) {
    Sample s{};
    uint8_t own[8], other[8];
    for (int r = 0; r < 8; ++r) {
        own[r] = static_cast<uint8_t>(p.own >> (8 * r));
        other[r] = static_cast<uint8_t>(p.other >> (8 * r));
    }
    PatternIndexVector v;
    InitIndicesPortable(own, other, &v);
    for (int k = 0; k < kLanes; ++k) {
        const int pattern = l.lanePattern[k];
        const uint16_t x = v.lane[l.laneOf[k]];
        s.index[k] = l.canonical[pattern][x];
        if (l.negated[pattern][x]) s.negative |= uint64_t{1} << k;
    }
    uint64_t a = p.own, b = p.other;
    s.feature[0] = static_cast<float>((BitCount(a) - BitCount(b)) * kFeatureScale);
    s.feature[1] = static_cast<float>((BitCount(LegalMoves(a, b)) - BitCount(LegalMoves(b, a))) * kFeatureScale);
    s.feature[2] = static_cast<float>(PotentialMobilityDiff(&a, &b) * kFeatureScale);
    s.label = p.label;
    s.move = p.move;
    return s;
}

// One stage's ridge regression by conjugate gradients on the normal equations
// (CGLS): w minimises |Xw - y|^2 + lambda |w|^2.
struct StageFit {
    std::vector<double> w;
    std::vector<uint8_t> seen;
    double absError = 0;
    long long samples = 0;
};

// The weights of profile slot `slot` at the first move of stage s in the stage
// block's layout (0 where the slot has no stage there): what a fit starts from.
std::vector<double> PriorBlock(const Layout& l, int slot, int s) {
    std::vector<double> w(l.blockSize, 0.0);
    if (slot < 0) return w;
    const EvalProfile& p = g_EvalProfiles[slot];
    const int m = s * kStageMoves;
    for (int i = 0; i < kBuiltinPatterns && i < p.patternCount; ++i) {
        const PatternDef& d = p.patterns[i];
        const int st = p.patternStageTable[i][m];
        if (st < 0 || st >= d.stageCount || !d.weights || d.stateCount != kBuiltinPatternShapes[i].stateCount) continue;
        const int16_t* row = d.weights.get() + static_cast<size_t>(st) * d.stateCount;
        for (uint32_t x = 0; x < static_cast<uint32_t>(d.stateCount); ++x)
            if (l.canonical[i][x] == x) w[l.patternOffset[i] + x] = row[x] / 500.0;
    }
    for (int f = 0; f < kFitFeatures && f < p.featureCount; ++f) {
        const int st = p.featureStageTable[f][m];
        if (st >= 0) w[l.featureOffset + f] = p.features[f].weight[st] / 500.0 / kFeatureScale;
    }
    return w;
}

StageFit FitStage(const Layout& l, const Sample* first, const Sample* last, std::vector<double> prior,
                  const FitOptions& o, bool rows) {
    if (!rows)
        for (int f = 0; f < kFitFeatures; ++f) prior[l.featureOffset + f] = 0;
    const size_t n = static_cast<size_t>(last - first);
    StageFit fit;
    fit.w.assign(l.blockSize, 0.0);
    fit.seen.assign(l.blockSize, 0);
    fit.samples = static_cast<long long>(n);
    if (n == 0) {
        fit.w = prior;
        return fit;
    }
    std::vector<double> s(l.blockSize, 0.0), p(l.blockSize, 0.0);
    std::vector<double> r(n), q(n);
    auto forward = [&](const std::vector<double>& v, std::vector<double>& out) {
        for (size_t i = 0; i < n; ++i) {
            const Sample& x = first[i];
            double sum = 0;
            for (int k = 0; k < kLanes; ++k) {
                if (x.index[k] == kNoWeight) continue;
                const double w = v[l.patternOffset[l.lanePattern[k]] + x.index[k]];
                sum += (x.negative >> k & 1) ? -w : w;
            }
            if (rows)
                for (int f = 0; f < kFitFeatures; ++f) sum += v[l.featureOffset + f] * x.feature[f];
            out[i] = sum;
        }
    };
    auto backward = [&](std::vector<double>& out) { // out = X^T r - lambda w
        for (size_t j = 0; j < l.blockSize; ++j) out[j] = -o.lambda * fit.w[j];
        for (size_t i = 0; i < n; ++i) {
            const Sample& x = first[i];
            for (int k = 0; k < kLanes; ++k)
                if (x.index[k] != kNoWeight)
                    out[l.patternOffset[l.lanePattern[k]] + x.index[k]] += (x.negative >> k & 1) ? -r[i] : r[i];
            if (rows)
                for (int f = 0; f < kFitFeatures; ++f) out[l.featureOffset + f] += r[i] * x.feature[f];
        }
    };
    // The fit solves for the change from the prior, which the ridge term keeps small.
    forward(prior, r);
    for (size_t i = 0; i < n; ++i) {
        r[i] = first[i].label - r[i];
        for (int k = 0; k < kLanes; ++k)
            if (first[i].index[k] != kNoWeight) fit.seen[l.patternOffset[l.lanePattern[k]] + first[i].index[k]] = 1;
    }
    for (int f = 0; f < kFitFeatures; ++f) fit.seen[l.featureOffset + f] = rows;
    backward(s);
    p = s;
    double gamma = 0;
    for (double v : s) gamma += v * v;
    for (int it = 0; it < o.iterations && gamma > 1e-12; ++it) {
        forward(p, q);
        double delta = 0;
        for (size_t i = 0; i < n; ++i) delta += q[i] * q[i];
        for (double v : p) delta += o.lambda * v * v;
        if (delta <= 0) break;
        const double alpha = gamma / delta;
        for (size_t j = 0; j < l.blockSize; ++j) fit.w[j] += alpha * p[j];
        for (size_t i = 0; i < n; ++i) r[i] -= alpha * q[i];
        backward(s);
        double next = 0;
        for (double v : s) next += v * v;
        const double beta = next / gamma;
        gamma = next;
        for (size_t j = 0; j < l.blockSize; ++j) p[j] = s[j] + beta * p[j];
    }
    for (size_t i = 0; i < n; ++i) fit.absError += std::fabs(r[i]);
    for (size_t j = 0; j < l.blockSize; ++j) fit.w[j] += prior[j];
    return fit;
}

int16_t ToScore(double discs) {
    return static_cast<int16_t>(std::lround(std::clamp(discs * 500.0, -32000.0, 32000.0)));
}

} // namespace

bool WidenStages() {
    EvalProfile& p = g_EvalProfiles[0];
    if (p.patternCount != kBuiltinPatterns) return false;
    for (int i = 0; i < kBuiltinPatterns; ++i) {
        PatternDef& d = p.patterns[i];
        if (d.stateCount != kBuiltinPatternShapes[i].stateCount) return false;
        d.stageCount = kStages;
        FillStages(d.stageFrom, d.stageTo, kStages, kStageMoves);
        d.weights.reset(new int16_t[static_cast<size_t>(kStages) * d.stateCount]());
    }
    for (int i = 0; i < FEATURE_PARITY; ++i) {
        FeatureFunctionDef& f = p.features[i];
        f.stageCount = kStages;
        FillStages(f.stageFrom, f.stageTo, kStages, kStageMoves);
        std::memset(f.weight, 0, sizeof f.weight);
    }
    FeatureFunctionDef& parity = p.features[FEATURE_PARITY];
    parity.stageCount = 60;
    FillStages(parity.stageFrom, parity.stageTo, 60, 1);
    std::memset(parity.weight, 0, sizeof parity.weight);
    return RebuildEvalTables(0);
}

FitReport FitProfile(std::vector<LabelledPosition> positions, const FitOptions& o,
                     const std::function<void(const std::string&)>& progress) {
    FitReport report;
    const Layout layout = MakeLayout();
    std::stable_sort(positions.begin(), positions.end(),
                     [](const LabelledPosition& a, const LabelledPosition& b) { return a.move < b.move; });
    std::vector<Sample> samples(positions.size());
    const int threads = std::max(1, o.threads);
    {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (size_t i = static_cast<size_t>(t); i < positions.size(); i += static_cast<size_t>(threads))
                    samples[i] = MakeSample(layout, positions[i]);
            });
        for (auto& t : pool) t.join();
    }
    std::vector<StageFit> fits(kStages);
    std::atomic<int> next{0};
    std::mutex lock;
    int done = 0;
    {
        std::vector<std::thread> pool;
        for (int t = 0; t < std::min(threads, kStages); ++t)
            pool.emplace_back([&] {
                for (int s; (s = next++) < kStages;) {
                    const int low = s * kStageMoves - o.window, high = s * kStageMoves + kStageMoves - 1 + o.window;
                    const auto first = std::lower_bound(samples.begin(), samples.end(), low,
                                                        [](const Sample& x, int m) { return x.move < m; });
                    const auto last = std::upper_bound(samples.begin(), samples.end(), high,
                                                       [](int m, const Sample& x) { return m < x.move; });
                    const Sample* base = samples.data();
                    FitOptions stage = o;
                    const bool keep = o.keepSlot >= 0 && s * kStageMoves >= o.keepFromMove;
                    if (keep) stage.iterations = 0;
                    StageFit f = FitStage(layout, base + (first - samples.begin()), base + (last - samples.begin()),
                                          PriorBlock(layout, keep ? o.keepSlot : o.priorSlot, s), stage,
                                          s * kStageMoves < o.rowsUntilMove);
                    std::lock_guard<std::mutex> hold(lock);
                    ++done;
                    if (progress) {
                        char text[160];
                        std::snprintf(text, sizeof text,
                                      "fit: stage %d (moves %d-%d) done, %lld samples, %.2f discs; %d/%d", s,
                                      s * kStageMoves, s * kStageMoves + kStageMoves - 1, f.samples,
                                      f.samples ? f.absError / static_cast<double>(f.samples) : 0.0, done, kStages);
                        progress(text);
                    }
                    fits[static_cast<size_t>(s)] = std::move(f);
                }
            });
        for (auto& t : pool) t.join();
    }
    EvalProfile& p = g_EvalProfiles[0];
    double absError = 0;
    for (int s = 0; s < kStages; ++s) {
        const StageFit& f = fits[static_cast<size_t>(s)];
        report.samples += f.samples;
        absError += f.absError;
        for (int i = 0; i < kBuiltinPatterns; ++i) {
            PatternDef& d = p.patterns[i];
            int16_t* w = d.weights.get() + static_cast<size_t>(s) * d.stateCount;
            for (uint32_t x = 0; x < static_cast<uint32_t>(d.stateCount); ++x) {
                if (layout.canonical[i][x] == kNoWeight) {
                    w[x] = 0;
                    continue;
                }
                const size_t c = layout.patternOffset[i] + layout.canonical[i][x];
                int16_t v = ToScore(layout.negated[i][x] ? -f.w[c] : f.w[c]);
                if (v == 0 && f.seen[c]) v = layout.negated[i][x] ? -1 : 1; // 0 reads as "never learnt"
                w[x] = v;
            }
        }
        for (int row = 0; row < kFitFeatures; ++row)
            p.features[row].weight[s] = ToScore(f.w[layout.featureOffset + row] * kFeatureScale);
    }
    report.trainingMae = report.samples ? absError / static_cast<double>(report.samples) : 0;
    RebuildEvalTables(0);

    // Parity: the mean remaining error of each move.
    double sum[60] = {}, count[60] = {};
    CEvaluator evaluator;
    for (const LabelledPosition& x : positions) {
        if (x.move < 0 || x.move >= 60) continue;
        sum[x.move] += x.label - evaluator.Evaluate(0, x.move, x.own, x.other) / 500.0;
        count[x.move] += 1;
    }
    for (int m = 0; m < 60; ++m) {
        const int stage = p.featureStageTable[FEATURE_PARITY][m];
        if (stage < 0 || count[m] == 0) continue;
        const double mean = sum[m] / count[m];
        p.features[FEATURE_PARITY].weight[stage] = ToScore((m & 1) ? mean : -mean);
    }
    RebuildEvalTables(0);
    return report;
}

void EvaluationError(int slot, const std::vector<LabelledPosition>& positions, double (&mae)[61], int (&count)[61]) {
    double sum[61] = {};
    std::fill(std::begin(count), std::end(count), 0);
    CEvaluator evaluator;
    evaluator.SetProfileIndex(slot);
    for (const LabelledPosition& x : positions) {
        const int empties = 60 - x.move;
        if (empties < 0 || empties > 60) continue;
        sum[empties] += std::fabs(x.label - evaluator.Evaluate(slot, x.move, x.own, x.other) / 500.0);
        count[empties] += 1;
    }
    for (int e = 0; e <= 60; ++e) mae[e] = count[e] ? sum[e] / count[e] : 0;
}
