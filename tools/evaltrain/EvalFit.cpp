/*
 * Fits the weights of profile slot 0 to labelled positions and handles the text those positions
 * are stored in. SetPatternList or WidenStages first gives the slot its patterns or stage grid
 * with zeroed weights. FitProfile then turns each position into pattern indices and three feature
 * values, solves one ridge regression per stage on worker threads, and writes the rounded results
 * into the slot before measuring parity. The global g_EvalProfiles is the shared state, and
 * RebuildEvalTables follows the changes made to it here. Weights are in discs inside the fit and
 * in 1/500 disc in the profile.
 */
#include "tools/evaltrain/EvalFit.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "shared/engine/BitCount.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/Evaluator.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/PatternTables.h"

namespace {

// Fifteen stages of four moves cover moves 0 to 59. FitProfile writes a weight row for each stage,
// so the slot's pattern storage must have this many rows.
constexpr int kStages = 15;
constexpr int kStageMoves = 4;
constexpr int kFitFeatures = 3;         // discs, mobility, potential mobility
constexpr double kFeatureScale = 0.125; // keeps the feature columns near the patterns' in size

constexpr uint16_t kNoWeight = 0xFFFF; // a configuration that is its own colour-swapped twin: weight 0

// The positions' pattern indices, one row of `lanes` per position (one lane per
// placement of a pattern of profile slot 0), with a bit per lane for the
// configurations that count as their twin's, negated.
struct Samples {
    int lanes = 0;
    // Number of 64-bit words each position takes in negative, which is the lane count divided by
    // 64 and rounded up.
    int negativeWords = 0;
    std::vector<uint16_t> index; // canonical pattern indices (kNoWeight: none)
    std::vector<uint64_t> negative;
    std::vector<float> feature; // kFitFeatures per position
    std::vector<float> label;
    // Ascending, because FitProfile sorts the positions first; its binary searches for a stage's
    // samples depend on that.
    std::vector<int8_t> move;

    const uint16_t* Index(size_t i) const { return &index[i * static_cast<size_t>(lanes)]; }
    // Lane k is bit k % 64 of word k / 64 in the position's row, so lane 70 is bit 6 of the second
    // word.
    bool Negative(size_t i, int k) const {
        return negative[i * static_cast<size_t>(negativeWords) + static_cast<size_t>(k / 64)] >> (k % 64) & 1;
    }
};

// Describes the flat weight vector one stage is solved in: a block of stateCount entries for each
// pattern, then the kFitFeatures feature weights. A pattern weight sits at patternOffset plus the
// canonical index. Entries that are not canonical are never addressed by a sample and simply stay
// unused.
struct Layout {
    int patterns = 0;
    std::vector<int> lanePattern;                  // pattern of each lane
    std::vector<std::vector<uint8_t>> laneSquares; // squares of each lane, most significant first
    std::vector<size_t> patternOffset;
    size_t featureOffset = 0;
    size_t blockSize = 0;
    // Per configuration: the weight it shares with its mirror image and its
    // colour-swapped twin (whose value is the negative), kNoWeight for a
    // configuration that is its own twin; negated marks the twins.
    std::vector<std::vector<uint16_t>> canonical;
    std::vector<std::vector<uint8_t>> negated;
};

// The layout of profile slot 0's patterns: every placement a lane, every pattern
// a block of weights.
Layout MakeLayout() {
    // The lanes are appended pattern by pattern, and their order fixes the columns of Samples. A
    // pattern without squares gets no lane but still gets its block, so the offsets stay aligned
    // with the profile's pattern list.
    const EvalProfile& prof = g_EvalProfiles[0];
    Layout l;
    l.patterns = prof.patternCount;
    size_t offset = 0;
    l.patternOffset.resize(static_cast<size_t>(l.patterns));
    l.canonical.resize(static_cast<size_t>(l.patterns));
    l.negated.resize(static_cast<size_t>(l.patterns));
    for (int p = 0; p < l.patterns; ++p) {
        const PatternDef& d = prof.patterns[p];
        for (int k = 0; d.squares && k < d.instanceCount; ++k) {
            const uint8_t* list = &d.squares[static_cast<size_t>(k) * d.squareCount];
            l.lanePattern.push_back(p);
            l.laneSquares.emplace_back(list, list + d.squareCount);
        }
        l.patternOffset[static_cast<size_t>(p)] = offset;
        offset += static_cast<size_t>(d.stateCount);
        auto& canonical = l.canonical[static_cast<size_t>(p)];
        auto& negated = l.negated[static_cast<size_t>(p)];
        canonical.resize(static_cast<size_t>(d.stateCount));
        negated.resize(static_cast<size_t>(d.stateCount));
        for (uint32_t x = 0; x < static_cast<uint32_t>(d.stateCount); ++x) {
            // Without mirror pairs a configuration is its own mirror image, so only the colour
            // swap can tie it to another one.
            const auto mirror = [&](uint32_t y) {
                return d.mirrorPairs > 0 ? MirrorPatternIndex(y, d.squareCount, d.mirrorPairs) : y;
            };
            const uint32_t twin = SwapPatternColours(x, d.squareCount);
            // Picks one representative for up to four related configurations. With one square,
            // index 2 has same = 2 and other = 1, so it maps to 1 negated, while index 1 maps to
            // itself. With two squares that mirror each other, index 5 (digits 1, 2) has mirror 7
            // and twin 7, so same and other are both 5: its value would have to equal its own
            // negative, hence no weight.
            const uint32_t same = std::min(x, mirror(x)), other = std::min(twin, mirror(twin));
            if (same == other) {
                canonical[x] = kNoWeight;
                continue;
            }
            canonical[x] = static_cast<uint16_t>(std::min(same, other));
            negated[x] = other < same;
        }
    }
    l.featureOffset = offset;
    l.blockSize = offset + kFitFeatures;
    return l;
}

// Writes inclusive move ranges for count stages of width moves: with 15 and 4, stage 0 is 0-3 and
// stage 14 is 56-59. The unused entries up to kMaxStages are set to 0.
void FillStages(int32_t* from, int32_t* to, int count, int width) {
    for (int j = 0; j < kMaxStages; ++j) {
        from[j] = j < count ? j * width : 0;
        to[j] = j < count ? j * width + width - 1 : 0;
    }
}

// Position i's row of the samples: the index of each lane as the evaluator reads
// it (a square of the side to move is digit 1, of the other side digit 2).
void MakeSample(const Layout& l, const LabelledPosition& p, Samples& out, size_t i) {
    // Writes touch row i alone, which lets the workers in FitProfile fill different rows without a
    // lock. The negative words must be zero on entry, since bits are only ever set here.
    uint16_t* index = &out.index[i * static_cast<size_t>(out.lanes)];
    uint64_t* negative = &out.negative[i * static_cast<size_t>(out.negativeWords)];
    for (int k = 0; k < out.lanes; ++k) {
        const int pattern = l.lanePattern[static_cast<size_t>(k)];
        uint32_t x = 0;
        // Builds a base-3 number with the first square as the highest digit: own, empty, other
        // gives 1*9 + 0*3 + 2 = 11.
        for (uint8_t sq : l.laneSquares[static_cast<size_t>(k)])
            x = x * 3 + ((p.own >> sq & 1) ? 1u : (p.other >> sq & 1) ? 2u : 0u);
        index[k] = l.canonical[static_cast<size_t>(pattern)][x];
        if (l.negated[static_cast<size_t>(pattern)][x]) negative[k / 64] |= uint64_t{1} << (k % 64);
    }
    uint64_t a = p.own, b = p.other;
    float* feature = &out.feature[i * kFitFeatures];
    // Each feature is own side minus other side, so swapping the sides flips its sign just as it
    // does for the patterns. A lead of 8 discs becomes 1.0.
    feature[0] = static_cast<float>((BitCount(a) - BitCount(b)) * kFeatureScale);
    feature[1] = static_cast<float>((BitCount(LegalMoves(a, b)) - BitCount(LegalMoves(b, a))) * kFeatureScale);
    feature[2] = static_cast<float>(PotentialMobilityDiff(&a, &b) * kFeatureScale);
    out.label[i] = p.label;
    out.move[i] = p.move;
}

// One stage's ridge regression by conjugate gradients on the normal equations
// (CGLS): w minimises |Xw - y|^2 + lambda |w|^2.
struct StageFit {
    // Weights in discs, laid out as in Layout.
    std::vector<double> w;
    // 1 where at least one sample used the weight; FitProfile needs it to tell a weight fitted to
    // about zero from one that never occurred.
    std::vector<uint8_t> seen;
    // Sum, not mean, of the absolute residuals in discs, so that the stages can be added up.
    double absError = 0;
    long long samples = 0;
};

// The weights of profile slot `slot` at the first move of stage s in the stage
// block's layout (0 where the slot has no stage there): what a fit starts from.
std::vector<double> PriorBlock(const Layout& l, int slot, int s) {
    // A negative slot means no prior: the fit then starts from, and is pulled towards, zero.
    std::vector<double> w(l.blockSize, 0.0);
    if (slot < 0) return w;
    const EvalProfile& p = g_EvalProfiles[slot];
    const int m = s * kStageMoves;
    // A pattern of the slot counts where the fitted profile has one of its size
    // at the same place in the list (the built-in patterns lead both lists).
    for (int i = 0; i < l.patterns && i < p.patternCount; ++i) {
        const PatternDef& d = p.patterns[i];
        const int st = p.patternStageTable[i][m];
        const auto& canonical = l.canonical[static_cast<size_t>(i)];
        // The slot's weights are usable only if it has a stage at this move, weights at all, and
        // the same number of configurations as the fitted pattern; otherwise this block stays 0.
        if (st < 0 || st >= d.stageCount || !d.weights || static_cast<size_t>(d.stateCount) != canonical.size())
            continue;
        const int16_t* row = d.weights.get() + static_cast<size_t>(st) * d.stateCount;
        // Only the representative's weight is copied, because the samples address its relatives
        // through it. Dividing by 500 turns profile units into discs.
        for (uint32_t x = 0; x < static_cast<uint32_t>(d.stateCount); ++x)
            if (canonical[x] == x) w[l.patternOffset[static_cast<size_t>(i)] + x] = row[x] / 500.0;
    }
    // The samples hold features multiplied by kFeatureScale, so the weight is divided by it to
    // give the same product. A stored 250 is 0.5 disc per unit and becomes 4 here; FitProfile
    // multiplies back when it stores the result.
    for (int f = 0; f < kFitFeatures && f < p.featureCount; ++f) {
        const int st = p.featureStageTable[f][m];
        if (st >= 0) w[l.featureOffset + f] = p.features[f].weight[st] / 500.0 / kFeatureScale;
    }
    return w;
}

// Fits one stage to the samples in [begin, end) and returns prior plus change. It iterates on the
// change alone, keeping r as the current residual throughout. With rows false the three feature
// weights are left out of the model and come back as 0.
StageFit FitStage(const Layout& l, const Samples& x, size_t begin, size_t end, std::vector<double> prior,
                  const FitOptions& o, bool rows) {
    // The prior's feature weights must go too, or they would be added back at the end although the
    // residual never accounted for them.
    if (!rows)
        for (int f = 0; f < kFitFeatures; ++f) prior[l.featureOffset + f] = 0;
    const size_t n = end - begin;
    const int lanes = x.lanes;
    StageFit fit;
    fit.w.assign(l.blockSize, 0.0);
    fit.seen.assign(l.blockSize, 0);
    fit.samples = static_cast<long long>(n);
    // No samples: the prior is the answer, and seen stays all 0.
    if (n == 0) {
        fit.w = prior;
        return fit;
    }
    std::vector<double> s(l.blockSize, 0.0), p(l.blockSize, 0.0);
    std::vector<double> r(n), q(n);
    // out = Xv. A lane adds its weight, or subtracts it where the configuration counts as its
    // twin's; lanes without a weight add nothing.
    auto forward = [&](const std::vector<double>& v, std::vector<double>& out) {
        for (size_t i = 0; i < n; ++i) {
            const size_t j = begin + i;
            const uint16_t* index = x.Index(j);
            double sum = 0;
            for (int k = 0; k < lanes; ++k) {
                if (index[k] == kNoWeight) continue;
                const double w =
                    v[l.patternOffset[static_cast<size_t>(l.lanePattern[static_cast<size_t>(k)])] + index[k]];
                sum += x.Negative(j, k) ? -w : w;
            }
            if (rows)
                for (int f = 0; f < kFitFeatures; ++f) sum += v[l.featureOffset + f] * x.feature[j * kFitFeatures + f];
            out[i] = sum;
        }
    };
    auto backward = [&](std::vector<double>& out) { // out = X^T r - lambda w
        // fit.w holds only the change at this point, so the penalty pulls towards the prior and
        // not towards zero.
        for (size_t j = 0; j < l.blockSize; ++j) out[j] = -o.lambda * fit.w[j];
        for (size_t i = 0; i < n; ++i) {
            const size_t j = begin + i;
            const uint16_t* index = x.Index(j);
            for (int k = 0; k < lanes; ++k)
                if (index[k] != kNoWeight)
                    out[l.patternOffset[static_cast<size_t>(l.lanePattern[static_cast<size_t>(k)])] + index[k]] +=
                        x.Negative(j, k) ? -r[i] : r[i];
            if (rows)
                for (int f = 0; f < kFitFeatures; ++f)
                    out[l.featureOffset + f] += r[i] * x.feature[j * kFitFeatures + f];
        }
    };
    // The fit solves for the change from the prior, which the ridge term keeps small.
    forward(prior, r);
    // The residual starts as the label minus what the prior predicts. The same pass marks every
    // weight these samples touch.
    for (size_t i = 0; i < n; ++i) {
        const size_t j = begin + i;
        r[i] = x.label[j] - r[i];
        const uint16_t* index = x.Index(j);
        for (int k = 0; k < lanes; ++k)
            if (index[k] != kNoWeight)
                fit.seen[l.patternOffset[static_cast<size_t>(l.lanePattern[static_cast<size_t>(k)])] + index[k]] = 1;
    }
    for (int f = 0; f < kFitFeatures; ++f) fit.seen[l.featureOffset + f] = rows;
    // With the change still zero this is just X^T r, the first search direction.
    backward(s);
    p = s;
    double gamma = 0;
    for (double v : s) gamma += v * v;
    // gamma is the squared length of the gradient, and a value near zero means there is nothing
    // left to gain. With 0 iterations the loop is skipped and the prior comes back as the weights,
    // which is how FitProfile keeps a stage.
    for (int it = 0; it < o.iterations && gamma > 1e-12; ++it) {
        forward(p, q);
        double delta = 0;
        // delta is |Xp|^2 + lambda |p|^2, the curvature along p; gamma / delta is the step that
        // minimises the objective in that direction.
        for (size_t i = 0; i < n; ++i) delta += q[i] * q[i];
        for (double v : p) delta += o.lambda * v * v;
        // Guards the division below when p has no effect on the samples and no penalty.
        if (delta <= 0) break;
        const double alpha = gamma / delta;
        for (size_t j = 0; j < l.blockSize; ++j) fit.w[j] += alpha * p[j];
        // Updating r with the same step avoids another pass with forward. backward reads both r
        // and fit.w, so it has to come after both updates.
        for (size_t i = 0; i < n; ++i) r[i] -= alpha * q[i];
        backward(s);
        double next = 0;
        for (double v : s) next += v * v;
        // Mixes in the old direction so that the new one does not undo the progress already made
        // along it.
        const double beta = next / gamma;
        gamma = next;
        for (size_t j = 0; j < l.blockSize; ++j) p[j] = s[j] + beta * p[j];
    }
    for (size_t i = 0; i < n; ++i) fit.absError += std::fabs(r[i]);
    // The prior may be added only now, because backward treats fit.w as the change.
    for (size_t j = 0; j < l.blockSize; ++j) fit.w[j] += prior[j];
    return fit;
}

// Converts discs to the profile's 1/500 units: 1.5 gives 750. The clamp is at 64 discs either way,
// a full board, and keeps the value inside int16_t, so 70 gives 32000.
int16_t ToScore(double discs) {
    return static_cast<int16_t>(std::lround(std::clamp(discs * 500.0, -32000.0, 32000.0)));
}

} // namespace

namespace {

// The lead byte gives the number of continuation bytes, each adding six bits: C3 A9 becomes 0x03
// << 6 | 0x29 = 0xE9. Code points from 0x10000 up would need two UTF-16 units and become a
// question mark.
std::u16string FromUtf8(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        uint32_t v = c;
        int extra = 0;
        if (c >= 0xF0)
            v = c & 0x07, extra = 3;
        else if (c >= 0xE0)
            v = c & 0x0F, extra = 2;
        else if (c >= 0xC0)
            v = c & 0x1F, extra = 1;
        ++i;
        for (; extra > 0 && i < text.size(); --extra, ++i) v = v << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
        out += v < 0x10000 ? static_cast<char16_t>(v) : u'?';
    }
    return out;
}

std::string Trim(const std::string& text) {
    const size_t a = text.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return text.substr(a, text.find_last_not_of(" \t\r") - a + 1);
}

} // namespace

// Replaces slot 0's patterns with those in the text, one per line, with placements separated by a
// slash. The whole text is parsed and checked first, so a reported error leaves the profile
// untouched. The new patterns have zero weights and await FitProfile.
bool SetPatternList(const std::string& text, std::string* error) {
    struct Parsed {
        std::u16string name;
        int pairs = 0;
        std::vector<std::vector<uint8_t>> placements;
    };
    std::vector<Parsed> list;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0, placements = 0;
    auto fail = [&](const char* what) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        // A # starts a comment anywhere in the line, so a name cannot contain one.
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const size_t bar1 = line.find('|'), bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
        if (bar2 == std::string::npos) return fail("expected NAME|MIRROR-PAIRS|SQUARES");
        Parsed p;
        p.name = FromUtf8(Trim(line.substr(0, bar1)));
        char* end = nullptr;
        const std::string pairs = Trim(line.substr(bar1 + 1, bar2 - bar1 - 1));
        p.pairs = static_cast<int>(std::strtol(pairs.c_str(), &end, 10));
        // *end is non-zero when something other than digits follows the number.
        if (pairs.empty() || *end || p.pairs < 0) return fail("bad mirror pair count");
        std::istringstream squares(line.substr(bar2 + 1));
        std::vector<uint8_t> current;
        std::string word;
        uint64_t used = 0;
        // Ends the current placement and refuses an empty one. It also runs after the last word,
        // since no slash follows the final placement; a trailing slash is therefore an error.
        // Clearing used lets different placements share squares.
        auto close = [&]() {
            if (current.empty()) return false;
            p.placements.push_back(current);
            current.clear();
            used = 0;
            return true;
        };
        while (squares >> word) {
            if (word == "/") {
                if (!close()) return fail("empty placement");
                continue;
            }
            if (word.size() != 2 || word[0] < 'A' || word[0] > 'H' || word[1] < '1' || word[1] > '8')
                return fail("bad square");
            // Squares count along the rank from A1 = 0 to H8 = 63; C2 is 1 * 8 + 2 = 10.
            const int sq = (word[1] - '1') * 8 + (word[0] - 'A');
            if (used >> sq & 1) return fail("square twice in a placement");
            used |= uint64_t{1} << sq;
            current.push_back(static_cast<uint8_t>(sq));
        }
        if (!close()) return fail("empty placement");
        // All placements of a pattern share one weight table, so they must have the same number of
        // squares.
        const size_t n = p.placements[0].size();
        for (const auto& placement : p.placements)
            if (placement.size() != n) return fail("placements of different sizes");
        if (n > static_cast<size_t>(kMaxPatternSquares)) return fail("too many squares");
        // Each mirror pair takes up two squares.
        if (2 * static_cast<size_t>(p.pairs) > n) return fail("more mirror pairs than squares");
        placements += static_cast<int>(p.placements.size());
        list.push_back(std::move(p));
    }
    if (list.empty()) return fail("no pattern");
    if (list.size() > static_cast<size_t>(kMaxPatterns) || placements > kMaxPatternInstances)
        return fail("too many patterns or placements");
    EvalProfile& prof = g_EvalProfiles[0];
    for (int i = 0; i < kMaxPatterns; ++i) prof.patterns[i] = PatternDef{};
    prof.patternCount = static_cast<int32_t>(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const Parsed& p = list[i];
        PatternDef& d = prof.patterns[i];
        SetFieldText(d.name, p.name);
        d.squareCount = static_cast<int32_t>(p.placements[0].size());
        d.mirrorPairs = p.pairs;
        d.instanceCount = static_cast<int32_t>(p.placements.size());
        d.stateCount = 1;
        // Each square is empty, own or other, so n squares have 3^n configurations; 8 squares give
        // 6561.
        for (int k = 0; k < d.squareCount; ++k) d.stateCount *= 3;
        d.stageCount = kStages;
        FillStages(d.stageFrom, d.stageTo, kStages, kStageMoves);
        // Placements lie back to back, squareCount bytes each, which is the order MakeLayout reads
        // them in.
        d.squares.reset(new uint8_t[static_cast<size_t>(d.instanceCount) * d.squareCount]);
        for (int k = 0; k < d.instanceCount; ++k)
            std::copy(p.placements[static_cast<size_t>(k)].begin(), p.placements[static_cast<size_t>(k)].end(),
                      &d.squares[static_cast<size_t>(k) * d.squareCount]);
        d.weights.reset(new int16_t[static_cast<size_t>(kStages) * d.stateCount]());
    }
    return RebuildEvalTables(0);
}

// Puts the patterns slot 0 already has on the fit's stage grid and clears their weights and those
// of the feature rows up to parity. Old weights are lost, so a prior has to come from another
// slot.
bool WidenStages() {
    EvalProfile& p = g_EvalProfiles[0];
    if (p.patternCount < 1 || p.featureCount < kBuiltinFeatureRows) return false;
    for (int i = 0; i < p.patternCount; ++i) {
        PatternDef& d = p.patterns[i];
        // Canonical indices are stored in 16 bits with 0xFFFF reserved: ten squares (59049
        // configurations) fit, eleven (177147) do not.
        if (!d.squares || d.stateCount > kNoWeight) return false;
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
    // Parity gets a stage for each single move, because FitProfile stores a separate mean for
    // each.
    parity.stageCount = 60;
    FillStages(parity.stageFrom, parity.stageTo, 60, 1);
    std::memset(parity.weight, 0, sizeof parity.weight);
    return RebuildEvalTables(0);
}

// Expects slot 0 to have the 15-stage grid already and overwrites its weights. The positions are
// taken by value because they get sorted. The progress callback runs on worker threads, though
// never on two at once.
FitReport FitProfile(std::vector<LabelledPosition> positions, const FitOptions& o,
                     const std::function<void(const std::string&)>& progress) {
    FitReport report;
    const Layout layout = MakeLayout();
    // Sorting by move makes the samples of any move range one contiguous run.
    std::stable_sort(positions.begin(), positions.end(),
                     [](const LabelledPosition& a, const LabelledPosition& b) { return a.move < b.move; });
    Samples samples;
    samples.lanes = static_cast<int>(layout.lanePattern.size());
    samples.negativeWords = (samples.lanes + 63) / 64;
    samples.index.resize(positions.size() * static_cast<size_t>(samples.lanes));
    samples.negative.assign(positions.size() * static_cast<size_t>(samples.negativeWords), 0);
    samples.feature.resize(positions.size() * kFitFeatures);
    samples.label.resize(positions.size());
    samples.move.resize(positions.size());
    const int threads = std::max(1, o.threads);
    {
        std::vector<std::thread> pool;
        // Thread t takes rows t, t + threads, t + 2 * threads and so on. The vectors have their
        // final size already, so nothing is reallocated while the threads write.
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (size_t i = static_cast<size_t>(t); i < positions.size(); i += static_cast<size_t>(threads))
                    MakeSample(layout, positions[i], samples, i);
            });
        for (auto& t : pool) t.join();
    }
    std::vector<StageFit> fits(kStages);
    // Hands each stage number to exactly one worker; stages may finish in any order.
    std::atomic<int> next{0};
    std::mutex lock;
    int done = 0;
    {
        std::vector<std::thread> pool;
        for (int t = 0; t < std::min(threads, kStages); ++t)
            pool.emplace_back([&] {
                for (int s; (s = next++) < kStages;) {
                    // The window lets a stage borrow samples from its neighbours: stage 5 with a
                    // window of 2 uses moves 18 to 25 instead of 20 to 23. Bounds beyond the first
                    // or last move just match nothing extra.
                    const int low = s * kStageMoves - o.window, high = s * kStageMoves + kStageMoves - 1 + o.window;
                    const auto first = std::lower_bound(samples.move.begin(), samples.move.end(), low,
                                                        [](int8_t x, int m) { return x < m; });
                    const auto last = std::upper_bound(samples.move.begin(), samples.move.end(), high,
                                                       [](int m, int8_t x) { return m < x; });
                    FitOptions stage = o;
                    // A stage is kept only if it lies wholly in a kept range: stage 5 (moves
                    // 20-23) needs keepFromMove at most 20 or keepBeforeMove at least 24.
                    const bool keep = o.keepSlot >= 0 && (s * kStageMoves >= o.keepFromMove ||
                                                          s * kStageMoves + kStageMoves <= o.keepBeforeMove);
                    // FitStage still runs for a kept stage, so its seen marks and error are
                    // computed against the kept weights.
                    if (keep) stage.iterations = 0;
                    StageFit f = FitStage(layout, samples, static_cast<size_t>(first - samples.move.begin()),
                                          static_cast<size_t>(last - samples.move.begin()),
                                          PriorBlock(layout, keep ? o.keepSlot : o.priorSlot, s), stage,
                                          s * kStageMoves < o.rowsUntilMove);
                    // Covers the done counter and the callback, so the reported counts rise in
                    // order.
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
        // With a window, a position counts once for each stage that used it, so the total can
        // exceed the number of positions.
        report.samples += f.samples;
        absError += f.absError;
        for (int i = 0; i < layout.patterns; ++i) {
            PatternDef& d = p.patterns[i];
            const auto& canonical = layout.canonical[static_cast<size_t>(i)];
            const auto& negated = layout.negated[static_cast<size_t>(i)];
            int16_t* w = d.weights.get() + static_cast<size_t>(s) * d.stateCount;
            // Spreads each fitted weight over all configurations that share it, because the
            // profile stores a value for every one.
            for (uint32_t x = 0; x < static_cast<uint32_t>(d.stateCount); ++x) {
                if (canonical[x] == kNoWeight) {
                    w[x] = 0;
                    continue;
                }
                const size_t c = layout.patternOffset[static_cast<size_t>(i)] + canonical[x];
                // Rounding is symmetric about zero, so a configuration and its colour-swapped twin
                // stay exact negatives. A seen weight that rounds to 0 becomes 1 or -1, while an
                // unseen one stays 0.
                int16_t v = ToScore(negated[x] ? -f.w[c] : f.w[c]);
                if (v == 0 && f.seen[c]) v = negated[x] ? -1 : 1; // 0 reads as "never learnt"
                w[x] = v;
            }
        }
        // Undoes the feature scaling, so the stored weight applies to the plain difference.
        for (int row = 0; row < kFitFeatures; ++row)
            p.features[row].weight[s] = ToScore(f.w[layout.featureOffset + row] * kFeatureScale);
    }
    report.trainingMae = report.samples ? absError / static_cast<double>(report.samples) : 0;
    // The parity pass evaluates with the weights just stored, so the tables are brought up to date
    // first.
    RebuildEvalTables(0);

    // Parity: the mean remaining error of each move.
    double sum[60] = {}, count[60] = {};
    CEvaluator evaluator;
    for (const LabelledPosition& x : positions) {
        if (x.move < 0 || x.move >= 60) continue;
        sum[x.move] += x.label - evaluator.Evaluate(0, x.move, x.own, x.other) / 500.0;
        count[x.move] += 1;
    }
    // Moves without samples keep the parity weight they had. The mean is negated on even moves:
    // 0.3 discs is stored as 150 at move 21 and as -150 at move 20.
    for (int m = 0; m < 60; ++m) {
        const int stage = p.featureStageTable[FEATURE_PARITY][m];
        if (stage < 0 || count[m] == 0) continue;
        const double mean = sum[m] / count[m];
        p.features[FEATURE_PARITY].weight[stage] = ToScore((m & 1) ? mean : -mean);
    }
    RebuildEvalTables(0);
    return report;
}

// Reads lines of 64 squares, the side to move, then '; MOVE:SCORE'. Positions are collected apart
// and appended to out only once every line has passed, so a failure leaves out as it was.
bool ParseLabelledPositions(const std::string& text, std::vector<LabelledPosition>& out, std::string* error) {
    std::vector<LabelledPosition> read;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const char* what) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Here # marks a comment only as the first character of a line.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        if (line.size() < 66 || line[64] != ' ') return fail("expected 64 squares, a blank and the side to move");
        uint64_t black = 0, white = 0;
        for (int i = 0; i < 64; ++i) {
            const char c = line[static_cast<size_t>(i)];
            if (c == 'X')
                black |= uint64_t{1} << i;
            else if (c == 'O')
                white |= uint64_t{1} << i;
            else if (c != '-')
                return fail("bad square");
        }
        const char side = line[65];
        if (side != 'X' && side != 'O') return fail("bad side to move");
        // The game starts with 4 discs and each move adds one, so discs minus 4 is the move number
        // and passes do not count: 24 discs is move 20.
        const int discs = std::popcount(black | white);
        if (discs < 4) return fail("fewer than 4 discs");
        const size_t semi = line.find(';', 66);
        // Only blanks may stand between the side to move and the semicolon.
        if (line.find_first_not_of(' ', 66) != semi || semi == std::string::npos)
            return fail("expected '; MOVE:SCORE'");
        const size_t colon = line.find(':', semi);
        const size_t start = line.find_first_not_of(' ', semi + 1);
        // The move must be exactly two characters, with the colon right after it.
        if (colon == std::string::npos || start == std::string::npos || colon != start + 2)
            return fail("expected '; MOVE:SCORE'");
        // The move is checked for form but not stored; the fit needs only the position and its
        // score.
        const std::string move = line.substr(start, 2);
        if (move != "--" && (move[0] < 'A' || move[0] > 'H' || move[1] < '1' || move[1] > '8')) return fail("bad move");
        const char* number = line.c_str() + colon + 1;
        char* end = nullptr;
        const long score = std::strtol(number, &end, 10);
        // Requires at least one digit and a score within 64 discs. Whatever follows the semicolon
        // or blank after the number is ignored.
        if (end == number || (*end != ';' && *end != '\0' && *end != ' ') || score < -64 || score > 64)
            return fail("bad score");
        const bool blackMoves = side == 'X';
        // Boards are stored as side to move and opponent, the view MakeSample and the evaluator
        // use. The score is taken over without a change of sign.
        read.push_back({blackMoves ? black : white, blackMoves ? white : black, static_cast<int8_t>(discs - 4),
                        static_cast<int8_t>(score)});
    }
    out.insert(out.end(), read.begin(), read.end());
    return true;
}

// Writes one line, without a newline, in the form ParseLabelledPositions reads. Move 19 becomes D3
// (column 19 % 8 = 3, row 19 / 8 = 2), and a move outside 0 to 63 is written as '--'. The score
// always carries its sign.
std::string FormatLabelledPosition(uint64_t own, uint64_t other, bool ownIsBlack, int move, int score) {
    const uint64_t black = ownIsBlack ? own : other, white = ownIsBlack ? other : own;
    std::string line;
    for (int sq = 0; sq < 64; ++sq) line += (black >> sq & 1) ? 'X' : (white >> sq & 1) ? 'O' : '-';
    char tail[32];
    if (move >= 0 && move < 64)
        std::snprintf(tail, sizeof tail, " %c; %c%c:%+d;", ownIsBlack ? 'X' : 'O', 'A' + move % 8, '1' + move / 8,
                      score);
    else
        std::snprintf(tail, sizeof tail, " %c; --:%+d;", ownIsBlack ? 'X' : 'O', score);
    return line + tail;
}

// Finds the last complete '# game N' line and returns N, with wholeLength set just past its
// newline. Text after that point belongs to a block without its closing line. Without any such
// line the result is -1 and the length 0.
int LastWholeLabelBlock(const std::string& text, size_t* wholeLength) {
    int last = -1;
    size_t whole = 0;
    for (size_t pos = 0; pos < text.size();) {
        const size_t newline = text.find('\n', pos);
        if (newline == std::string::npos) break; // a line without its newline is torn
        // The digit test is needed because strtol would also accept blanks or a sign; the bound
        // keeps the look-ahead inside this line.
        if (text.compare(pos, 7, "# game ") == 0 && pos + 7 < newline &&
            std::isdigit(static_cast<unsigned char>(text[pos + 7]))) {
            char* end = nullptr;
            const long game = std::strtol(text.c_str() + pos + 7, &end, 10);
            // The upper limit keeps the number within int; one too large for long is clamped by
            // strtol and so rejected as well.
            if (end != text.c_str() + pos + 7 && game >= 0 && game < 1000000000) {
                last = static_cast<int>(game);
                whole = newline + 1;
            }
        }
        pos = newline + 1;
    }
    if (wholeLength) *wholeLength = whole;
    return last;
}

// Mean absolute error of a slot in discs, grouped by empty squares: move 20 goes to entry 40. An
// entry without positions has error 0, so count must be read along with mae.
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
