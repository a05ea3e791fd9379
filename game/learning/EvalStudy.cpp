/*
 * Fits the weights of evaluation profile 0 to replayed games and then measures how far evaluations
 * made a few moves apart differ. Setup lays out the accumulators, one set per worker, so pool
 * threads replay games and add errors without locks. After a pass MergeThreads folds the sets into
 * worker 0, the set that SymmetrisePatterns, UpdateWeights and the read accessors use. The
 * prediction phase works the same way with histograms, collects its result in mpcCopy_ and
 * publishes it only when every entry has finished. Setup must have succeeded before a run, and
 * accumulators must be cleared before each pass.
 */
#include "game/learning/EvalStudy.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "shared/engine/Evaluator.h"
#include "shared/engine/PatternTables.h"

// Text beyond 255 bytes is cut off, because vsnprintf writes no more than the buffer holds,
// terminator included.
std::string CEvalStudy::Format(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

namespace {

// Weight rule shared by features and patterns: the averaged error damped by 0.9,
// the product T x k in single precision, saturated at 64 discs; 0 is stored as 1
// (a zero weight reads as "not learnt").
int16_t StepWeight(int16_t& weight, const LearningAccumulator& a, int terms, double& change) {
    // Stored weights count in steps of 0.002 disc, so 500 is one disc and the limit of 64 discs is
    // 32000, which fits int16_t. Example: weight 500, errorSum 100, count 10 and 9 terms give 1.0
    // + 0.9 * 100 / 90 = 2.0, stored as 1000.
    const double old = weight * 0.002;
    const float tk = static_cast<float>(terms) * static_cast<float>(a.count);
    // The count must not be zero here; UpdateWeights skips cells without samples before it calls.
    double next = old + 0.9 * a.errorSum / tk;
    next = std::clamp(next, -64.0, 64.0);
    int v = static_cast<int>(next * 500.0);
    if (v == 0) v = 1;
    weight = static_cast<int16_t>(v);
    // The change is taken before the new weight is cut to a whole step, and is in discs.
    change = std::fabs(next - old);
    return weight;
}

// Turns the stage ranges into a direct lookup by move. Moves outside every range keep -1, which
// callers test before they use the stage; where ranges overlap, the later stage wins. Bounds
// beyond 0 to 59 are trimmed.
void BuildStageMap(int8_t (&map)[60], const int32_t* from, const int32_t* to, int stages) {
    std::memset(map, -1, sizeof map);
    for (int s = 0; s < stages; ++s)
        for (int m = std::max(0, from[s]); m <= std::min(59, to[s]); ++m) map[m] = static_cast<int8_t>(s);
}

} // namespace

CEvalStudy::CEvalStudy() : mpcCopy_(new MpcEntry[kMpcEntries]()) {}

// The pool's callbacks use this object's evaluators, so the workers have to end before the members
// are destroyed.
CEvalStudy::~CEvalStudy() { pool_.Stop(); }

// Computes the layout of all cells from profile 0 and allocates one set of buffers per worker.
// When memory runs out it returns false and leaves workers_ at 0, which RunLearning and
// RunCheckUntil test before they touch a buffer.
bool CEvalStudy::Setup(int workers) {
    pool_.Stop();
    const EvalProfile& p = g_EvalProfiles[0];
    workers_ = std::clamp(workers, 1, CLearningPool::kMaxWorkers);
    patterns_.assign(static_cast<size_t>(p.patternCount), PatternShape{});
    features_.assign(static_cast<size_t>(p.featureCount), FeatureShape{});
    patternCells_ = 0;
    featureCells_ = 0;
    // Becomes the number of feature rows plus all pattern instances, the divisor that shares one
    // error among the weights behind a prediction. With 10 features and patterns of 4 and 8
    // instances it is 22.
    terms_ = p.featureCount;
    int instance = 0;
    for (int i = 0; i < p.patternCount; ++i) {
        const PatternDef& d = p.patterns[i];
        PatternShape& s = patterns_[static_cast<size_t>(i)];
        // A pattern without weights gets no states and no stages, hence no cells. If it has
        // squares it still takes its place in the index vector below, so the patterns after it
        // keep their positions.
        s.stateCount = d.weights ? d.stateCount : 0;
        s.stages = d.weights ? d.stageCount : 0;
        s.firstInstance = instance;
        // The index vector follows the instance table, which skips patterns
        // without squares and stops at its capacity.
        if (d.squares) {
            s.instances = std::clamp(kMaxPatternInstances - instance, 0, d.instanceCount);
            instance += s.instances;
        }
        terms_ += d.instanceCount;
        BuildStageMap(s.stageOf, d.stageFrom, d.stageTo, s.stages);
        // Cells lie pattern after pattern and, within one, stage after stage. A pattern with 3
        // stages of 9 states takes 27 cells, and stage 2, index 4 is at its offset + 22.
        s.offset = patternCells_;
        patternCells_ += static_cast<size_t>(s.stages) * static_cast<size_t>(s.stateCount);
    }
    for (int i = 0; i < p.featureCount; ++i) {
        const FeatureFunctionDef& f = p.features[i];
        FeatureShape& s = features_[static_cast<size_t>(i)];
        s.stages = std::clamp(f.stageCount, 0, kMaxStages);
        BuildStageMap(s.stageOf, f.stageFrom, f.stageTo, s.stages);
        s.offset = featureCells_;
        featureCells_ += static_cast<size_t>(s.stages);
    }
    // The first pattern alone decides this for the whole profile. It makes AccumulatePosition
    // train neighbouring moves too and makes SymmetrisePatterns leave out the colour-swapped
    // twins.
    perMoveStages_ = p.patternCount > 0 && p.patterns[0].stageCount == 60;
    // Rounded up to a multiple of 16 entries: 46 instances give 48, and none still give 16.
    indexBuffer_ = (std::max(instance, 1) + 15) / 16 * 16;

    const auto dropWorkerBuffers = [this] {
        patternAcc_.clear();
        featureAcc_.clear();
        stats_.clear();
        histograms_.clear();
        evaluators_.clear();
        indexScratch_.clear();
    };
    // The old buffers go first, so that the old and new sets are not held in memory together.
    dropWorkerBuffers();
    try {
        for (int t = 0; t < workers_; ++t) {
            // The trailing parentheses zero the cells, and at least one is allocated even when no
            // pattern has weights.
            patternAcc_.emplace_back(new LearningAccumulator[std::max<size_t>(patternCells_, 1)]());
            featureAcc_.emplace_back(new LearningAccumulator[std::max<size_t>(featureCells_, 1)]());
            stats_.emplace_back(new ErrorStatistics());
            histograms_.emplace_back(new PredictionHistogram());
            evaluators_.push_back(std::make_unique<CEvaluator>());
            indexScratch_.emplace_back(static_cast<size_t>(indexBuffer_));
        }
    } catch (const std::bad_alloc&) {
        // The exception can come halfway through a worker, leaving the vectors with different
        // lengths, so all of them are emptied.
        dropWorkerBuffers();
        workers_ = 0;
        return false;
    }
    return true;
}

// Computes the address without any range check: stage must be below the pattern's stage count and
// index below its state count, or the cell belongs to another pattern or lies outside the array.
LearningAccumulator& CEvalStudy::MutablePatternAccumulator(int thread, int pattern, int stage, uint32_t index) {
    const PatternShape& s = patterns_[static_cast<size_t>(pattern)];
    return patternAcc_[static_cast<size_t>(thread)][s.offset + static_cast<size_t>(stage) * s.stateCount + index];
}

LearningAccumulator& CEvalStudy::MutableFeatureAccumulator(int thread, int row, int stage) {
    return featureAcc_[static_cast<size_t>(thread)][features_[static_cast<size_t>(row)].offset + stage];
}

// Reads worker 0's set, which covers all games only once MergeThreads has run. The const_cast
// merely reuses the address calculation; nothing is written.
const LearningAccumulator& CEvalStudy::PatternAccumulator(int pattern, int stage, uint32_t index) const {
    return const_cast<CEvalStudy*>(this)->MutablePatternAccumulator(0, pattern, stage, index);
}

const LearningAccumulator& CEvalStudy::FeatureAccumulator(int row, int stage) const {
    return const_cast<CEvalStudy*>(this)->MutableFeatureAccumulator(0, row, stage);
}

// Clears every worker's set, not just the first, because MergeThreads leaves the others filled and
// would add them again after the next pass. Histograms are cleared separately by ClearPrediction.
void CEvalStudy::ClearAccumulators() {
    for (int t = 0; t < workers_; ++t) {
        std::fill_n(patternAcc_[t].get(), patternCells_, LearningAccumulator{});
        std::fill_n(featureAcc_[t].get(), featureCells_, LearningAccumulator{});
        std::memset(stats_[t].get(), 0, sizeof(ErrorStatistics));
    }
}

// Adds up the weights of all pattern instances in units of 0.002 disc. The move only selects the
// stage, so the same indices can be priced as if the position stood at another move, which
// AccumulatePosition does for neighbours.
int32_t CEvalStudy::PatternSum(const uint16_t* indices, int move) const {
    const EvalProfile& p = g_EvalProfiles[0];
    int32_t sum = 0;
    for (size_t i = 0; i < patterns_.size(); ++i) {
        const PatternShape& s = patterns_[i];
        const int stage = s.stageOf[move];
        if (stage < 0 || s.stateCount == 0) continue;
        const int16_t* w = p.patterns[i].weights.get() + static_cast<size_t>(stage) * s.stateCount;
        for (int k = 0; k < s.instances; ++k) {
            const uint16_t x = indices[s.firstInstance + k];
            // An index outside the weight table adds nothing; AddPatternErrors applies the same
            // test, so it trains just the weights that took part in the sum.
            if (x < s.stateCount) sum += w[x];
        }
    }
    return sum;
}

// Each instance receives the full error, and StepWeight later divides by the number of terms. A
// configuration that occurs in two instances of one position is counted twice, as its weight was
// added twice.
void CEvalStudy::AddPatternErrors(int thread, const uint16_t* indices, int move, double err) {
    LearningAccumulator* acc = patternAcc_[static_cast<size_t>(thread)].get();
    for (const PatternShape& s : patterns_) {
        const int stage = s.stageOf[move];
        if (stage < 0 || s.stateCount == 0) continue;
        LearningAccumulator* row = acc + s.offset + static_cast<size_t>(stage) * s.stateCount;
        for (int k = 0; k < s.instances; ++k) {
            const uint16_t x = indices[s.firstInstance + k];
            if (x < s.stateCount) {
                row[x].count += 1;
                row[x].errorSum += err;
            }
        }
    }
}

// Sorts the absolute error into buckets one disc wide: -5.7 goes to bucket 5 and adds 5.7 to its
// sum. From 64 discs on, both the bucket and the amount added are 63, which keeps the index in
// range.
void CEvalStudy::CountError(int thread, int move, double err) {
    const double a = std::fabs(err) < 64 ? std::fabs(err) : 63.0;
    const int bucket = static_cast<int>(a);
    ErrorStatistics& st = *stats_[static_cast<size_t>(thread)];
    st.positionCounts[move][bucket] += 1;
    st.errorSums[move][bucket] += a;
}

// Works out the prediction error of one position in discs, seen from Black, and credits it to the
// features and patterns involved. All feature terms are computed first, because the error depends
// on their full sum.
void CEvalStudy::AccumulatePosition(int thread, double target, uint64_t black, uint64_t white, int sideToMove,
                                    const uint16_t* indices, int move) {
    if (move < 0 || move > 59) return;
    const EvalProfile& p = g_EvalProfiles[0];
    CEvaluator& ev = *evaluators_[static_cast<size_t>(thread)];
    int32_t term[kMaxFeatureRows];
    int64_t f = 0;
    for (size_t i = 0; i < features_.size(); ++i) {
        const int stage = features_[i].stageOf[move];
        term[i] = 0;
        if (stage < 0) continue;
        const int row = static_cast<int>(i);
        // The features are asked with the side to move first. For White the discs change places
        // and the sign is turned, so that the term agrees with a target counted for Black.
        term[i] = sideToMove == COLOR_BLACK ? ev.EvaluateFeatureFunctions(row, move, black, white)
                                            : -ev.EvaluateFeatureFunctions(row, move, white, black);
        f += static_cast<int64_t>(p.features[i].weight[stage]) * term[i];
    }
    // Example: a target of 6 discs and a weighted sum of 1500 give 6 - 1500 * 0.002 = 3 discs of
    // error.
    const double err = target - (static_cast<double>(PatternSum(indices, move)) + static_cast<double>(f)) * 0.002;
    CountError(thread, move, err);
    for (size_t i = 0; i < features_.size(); ++i) {
        const int stage = features_[i].stageOf[move];
        // A term of 0 had no part in the prediction, and dividing by it below would be
        // meaningless.
        if (stage < 0 || term[i] == 0) continue;
        LearningAccumulator& a = MutableFeatureAccumulator(thread, static_cast<int>(i), stage);
        a.count += 1;
        // This is the weight change that would cancel the error through this term alone: an error
        // of 3 with a term of -2 asks for -1.5.
        a.errorSum += err / term[i];
    }
    AddPatternErrors(thread, indices, move, err);
    if (!perMoveStages_) return;
    // With one stage per move a position also trains the weights two moves
    // before and after it (the same side to move when nobody passed).
    for (int u : {move - 2, move + 2}) {
        if (u < 0 || u > 59) continue;
        // Only the pattern weights are taken from the neighbouring stage; the feature sum stays
        // that of the position's own move, and the features are not trained again.
        const double errU = target - (static_cast<double>(PatternSum(indices, u)) + static_cast<double>(f)) * 0.002;
        CountError(thread, u, errU);
        AddPatternErrors(thread, indices, u, errU);
    }
}

// Adds all other workers' cells to worker 0. Run it once per pass, after the workers have
// finished, since a second call would count the other sets twice. The error statistics are needed
// only by the check, so the learning passes leave them out.
void CEvalStudy::MergeThreads(bool statistics) {
    for (int t = 1; t < workers_; ++t) {
        for (size_t i = 0; i < patternCells_; ++i) {
            patternAcc_[0][i].errorSum += patternAcc_[t][i].errorSum;
            patternAcc_[0][i].count += patternAcc_[t][i].count;
        }
        for (size_t i = 0; i < featureCells_; ++i) {
            featureAcc_[0][i].errorSum += featureAcc_[t][i].errorSum;
            featureAcc_[0][i].count += featureAcc_[t][i].count;
        }
        if (statistics) {
            for (int m = 0; m < 60; ++m)
                for (int b = 0; b < 64; ++b) {
                    stats_[0]->errorSums[m][b] += stats_[t]->errorSums[m][b];
                    stats_[0]->positionCounts[m][b] += stats_[t]->positionCounts[m][b];
                }
        }
    }
}

// Pools the samples of equivalent configurations in worker 0's cells, so that they learn from each
// other; it therefore has to follow MergeThreads.
void CEvalStudy::SymmetrisePatterns() {
    const EvalProfile& p = g_EvalProfiles[0];
    for (size_t i = 0; i < patterns_.size(); ++i) {
        const PatternShape& s = patterns_[i];
        const int n = p.patterns[i].squareCount;
        const int pairs = p.patterns[i].mirrorPairs;
        for (int st = 0; st < s.stages; ++st) {
            LearningAccumulator* row = patternAcc_[0].get() + s.offset + static_cast<size_t>(st) * s.stateCount;
            for (uint32_t x = 0; x < static_cast<uint32_t>(s.stateCount); ++x) {
                const uint32_t y = MirrorPatternIndex(x, n, pairs);
                if (y >= static_cast<uint32_t>(s.stateCount)) continue;
                // A pair is visited from both sides, which doubles sum and count alike and leaves
                // their ratio intact. Errors 3 and 5 with one sample each become 8 over 2, then 16
                // over 4, still a mean of 4. A configuration that is its own mirror is doubled
                // once.
                const LearningAccumulator sum{row[x].errorSum + row[y].errorSum, row[x].count + row[y].count};
                row[x] = sum;
                row[y] = sum;
            }
        }
    }
    if (perMoveStages_) return;
    // Stage ranges that mix both sides to move: a configuration and its
    // colour-swapped twin learn opposite weights.
    for (size_t i = 0; i < patterns_.size(); ++i) {
        const PatternShape& s = patterns_[i];
        const int n = p.patterns[i].squareCount;
        const int pairs = p.patterns[i].mirrorPairs;
        for (int pass = 0; pass < 2; ++pass) {
            for (int st = 0; st < s.stages; ++st) {
                LearningAccumulator* row = patternAcc_[0].get() + s.offset + static_cast<size_t>(st) * s.stateCount;
                for (uint32_t x = 0; x < static_cast<uint32_t>(s.stateCount); ++x) {
                    const uint32_t y = pass == 0 ? SwapPatternColours(x, n) : InvertPatternIndex(x, n, pairs);
                    if (y >= static_cast<uint32_t>(s.stateCount)) continue;
                    // Example: errors 6 and -2 with counts 1 and 3 give +8 and -8 over 4, then +16
                    // and -16 over 8 on the second visit, so the means are +2 and -2. A
                    // configuration that is its own twin ends with an error of 0, and its weight
                    // gets no push either way.
                    const double d = row[x].errorSum - row[y].errorSum;
                    const double k = row[x].count + row[y].count;
                    row[x] = {d, k};
                    row[y] = {-d, k};
                }
            }
        }
    }
}

// Applies the merged errors to the live weights of profile 0 and returns the largest and the mean
// change in discs. Weights filled in by interpolation do not enter these figures.
std::pair<double, double> CEvalStudy::UpdateWeights() {
    EvalProfile& p = g_EvalProfiles[0];
    double largest = 0, total = 0;
    long long changes = 0;
    auto note = [&](double c) {
        largest = std::max(largest, c);
        total += c;
        ++changes;
    };
    for (size_t i = 0; i < features_.size(); ++i)
        for (int st = 0; st < features_[i].stages; ++st) {
            const LearningAccumulator& a = featureAcc_[0][features_[i].offset + st];
            if (a.count == 0) continue;
            double c;
            StepWeight(p.features[i].weight[st], a, terms_, c);
            note(c);
        }
    // Must come before the pattern weights are stepped, so that mirrored configurations take the
    // same step even when just one of them was seen.
    SymmetrisePatterns();
    for (size_t i = 0; i < patterns_.size(); ++i) {
        const PatternShape& s = patterns_[i];
        int16_t* w = p.patterns[i].weights.get();
        const LearningAccumulator* acc = patternAcc_[0].get() + s.offset;
        const size_t cells = static_cast<size_t>(s.stages) * s.stateCount;
        for (size_t c = 0; c < cells; ++c) {
            if (acc[c].count == 0) continue;
            double change;
            StepWeight(w[c], acc[c], terms_, change);
            note(change);
        }
    }
    // Weights without samples are interpolated along the stages between the
    // nearest stages that had samples (towards 0 at move 59 when none follows).
    for (size_t i = 0; i < patterns_.size(); ++i) {
        const PatternShape& s = patterns_[i];
        const PatternDef& d = p.patterns[i];
        int16_t* w = d.weights.get();
        const LearningAccumulator* acc = patternAcc_[0].get() + s.offset;
        // A stage stands at the middle move of its range, rounded down: moves 10 to 13 give 11.
        auto mid = [&](int r) { return (d.stageFrom[r] + d.stageTo[r]) / 2; };
        auto at = [&](int r, int x) { return static_cast<size_t>(r) * s.stateCount + x; };
        for (int x = 0; x < s.stateCount; ++x) {
            for (int st = 0; st < s.stages; ++st) {
                // Filling in a weight leaves its count at 0, so an interpolated weight does not
                // serve as an anchor for the stages after it.
                if (acc[at(st, x)].count != 0) continue;
                // Without a later anchor the line runs to weight 0 at move 59.
                int o = 59, t = 0;
                for (int n = st + 1; n < s.stages; ++n)
                    if (acc[at(n, x)].count != 0) {
                        o = mid(n);
                        t = w[at(n, x)];
                        if (t == 0) o = 59;
                        break;
                    }
                // Without an earlier anchor the line starts from weight 0 at move 0.
                int u = 0, v = 0;
                bool previous = false;
                for (int n = st - 1; n >= 0; --n)
                    if (acc[at(n, x)].count != 0) {
                        u = mid(n);
                        v = w[at(n, x)];
                        previous = v != 0;
                        if (!previous) u = 0;
                        break;
                    }
                // With no anchor on either side the weight stays as it is. Otherwise it lies on
                // the line between the anchors: 300 at move 20 and 500 at move 40 give a stage
                // centred on move 25 the value 200 / 20 * 5 + 300 = 350.
                if (!previous && t == 0) continue;
                // Two anchors on one midpoint have no slope: take their mean.
                const double value = o == u ? (t + v) / 2.0 : static_cast<double>(t - v) / (o - u) * (mid(st) - u) + v;
                int iv = static_cast<int>(std::clamp(value, -32000.0, 32000.0));
                if (iv == 0) iv = 1;
                w[at(st, x)] = static_cast<int16_t>(iv);
            }
        }
    }
    // When no cell had samples the mean is 0 instead of a division by zero.
    return {largest, changes ? total / static_cast<double>(changes) : 0.0};
}

// Gives the pool a pair of callbacks that attach and release the evaluation functions of each
// worker's own evaluator, which the replaying games rely on.
void CEvalStudy::StartPool(CPlayLog&) {
    pool_.Start(
        workers_, [this](int w) { evaluators_[static_cast<size_t>(w)]->AttachEvalFunctions(); },
        [this](int w) { evaluators_[static_cast<size_t>(w)]->ReleaseEvalFunctions(false); }, priorityIndex_);
}

// Replays one game and takes a sample at every position with a move number from 0 to 59; a
// negative number or 60 ends the loop. The final result of the game is the target for all its
// positions.
void CEvalStudy::LearningGame(CPlayLog& data, int worker, int32_t game) {
    int32_t target = 0;
    uint16_t* indices = indexScratch_[static_cast<size_t>(worker)].data();
    for (int m = data.StartReplay(worker, game, &target); m >= 0 && m < 60; m = data.ReplayNextMove(worker)) {
        const CReversiBoard& b = data.Board(worker);
        // Called for the indices it writes. The weighted sum is formed later by PatternSum, which
        // can choose the stage.
        SumPatternWeights(b.Black(), b.White(), indices);
        AccumulatePosition(worker, target, b.Black(), b.White(), data.SideToMove(worker), indices, m);
    }
}

// Returns false when the pool reports a failure. Whether the pass was stopped is a separate
// question, which callers have to ask before they use the accumulators.
bool CEvalStudy::LearningPass(CPlayLog& data, const std::function<std::string(int)>& text,
                              const std::function<bool()>& stopped) {
    bool failed = false;
    pool_.RunPass(
        data.RecordCount(), [this, &data](int w, int32_t g) { LearningGame(data, w, g); },
        CLearningPool::PercentSteps(data.RecordCount(), [&](int pct) { Progress(text(pct)); }), stopped, &failed);
    return !failed;
}

// Old records are dropped first, so a run does not mix them with its own. An empty gather function
// counts as success and leaves no records.
bool CEvalStudy::Gather(CPlayLog& data, const GatherFn& gather) {
    data.ClearRecords();
    return !gather || gather(data);
}

CEvalStudy::Outcome CEvalStudy::RunLearning(CPlayLog& data, const GatherFn& gather, int iterations) {
    // Only an idle state is changed, so a stop requested before this point is not overwritten.
    if (jobState_.load() == STUDY_IDLE) jobState_ = STUDY_RUNNING;
    Outcome outcome = Outcome::Completed;
    Log(StudyLogColour::Blue, "反復学習開始");
    if (workers_ == 0 || !Gather(data, gather)) {
        Log(StudyLogColour::Black, "データベースの追加に失敗しました");
        outcome = Outcome::Interrupted;
    } else {
        StartPool(data);
        for (int n = 1; n <= iterations; ++n) {
            // Errors are measured against the current weights, which the previous iteration has
            // just changed, so its sums no longer apply.
            ClearAccumulators();
            const bool failed = !LearningPass(
                data, [&](int pct) { return Format("重み係数学習中-%d回目(%d%%)", n, pct); },
                [this] { return PhaseStopped(); });
            if (failed) {
                outcome = Outcome::Interrupted;
                break;
            }
            // A stopped pass has seen only part of the games. Its sums are discarded, and the
            // weights remain those of the last full iteration.
            if (PhaseStopped()) {
                outcome = Outcome::Stopped;
                break;
            }
            MergeThreads(false);
            Progress(Format("重み係数更新中-%d回目", n));
            const auto [largest, average] = UpdateWeights();
            changed_ = true;
            Log(StudyLogColour::Black, Format("重み係数更新%3d回目 変化%.3f (平均%.3f)", n, largest, average));
        }
        pool_.Stop();
        // A stop requested during the iterations ends only them: the error tables are still
        // measured for the weights reached so far. A failure or a request to close skips this
        // phase as well.
        if (outcome != Outcome::Interrupted && jobState_.load() != STUDY_STOP_FOR_CLOSE) {
            // Replaces the earlier stop request, so that it does not count against the phase that
            // follows.
            jobState_ = STUDY_RUNNING;
            if (predictionStart_) predictionStart_();
            const Outcome phase = RunPredictionPhase(data);
            // A completed phase does not hide that the iterations were stopped; the earlier
            // outcome stays.
            if (phase != Outcome::Completed) outcome = phase;
        }
    }
    Log(StudyLogColour::Blue, "反復学習終了");
    Progress("");
    jobState_ = STUDY_IDLE;
    data.ClearRecords();
    return outcome;
}

CEvalStudy::Outcome CEvalStudy::RunCheck(CPlayLog& data, const GatherFn& gather, const std::atomic<bool>* stop) {
    // A null flag means that the check cannot be stopped.
    return RunCheckUntil(data, gather, [stop] { return stop && stop->load(); });
}

// Runs one pass without changing any weight and leaves the sums and error statistics in worker 0
// for the accessors to read.
CEvalStudy::Outcome CEvalStudy::RunCheckUntil(CPlayLog& data, const GatherFn& gather,
                                              const std::function<bool()>& stopped) {
    const auto stop = [&stopped] { return stopped && stopped(); };
    Outcome outcome = Outcome::Completed;
    if (workers_ == 0 || !Gather(data, gather)) {
        jobState_ = STUDY_IDLE;
        data.ClearRecords();
        return Outcome::Interrupted;
    }
    StartPool(data);
    ClearAccumulators();
    const bool failed = !LearningPass(
        data,
        [this](int pct) {
            if (percent_) percent_(pct);
            return Format("学習データをチェックしています (%d%%)", pct);
        },
        stop);
    // Done even after a stop or a failure, but only a full pass goes on to be symmetrised and
    // marked as analysed.
    MergeThreads(true);
    jobState_ = STUDY_IDLE;
    if (failed) {
        outcome = Outcome::Interrupted;
    } else if (stop()) {
        outcome = Outcome::Stopped;
    } else {
        Progress("データを分析しています");
        if (percent_) percent_(100);
        SymmetrisePatterns();
        analysed_ = true;
    }
    pool_.Stop();
    // The check's progress ends with it, as the progress window of the check closes.
    Progress("");
    data.ClearRecords();
    return outcome;
}

// ---- prediction errors ----

void CEvalStudy::ClearPrediction() {
    // The histograms hold one entry at a time, so every worker's must be empty before the next
    // entry is counted.
    for (auto& h : histograms_) std::memset(h.get(), 0, sizeof(PredictionHistogram));
}

// Records the evaluation after each move in v, indexed by move number, with the final result in
// slot 61. Games that do not start at move 0 are left out.
void CEvalStudy::PredictionGame(CPlayLog& data, int worker, int32_t game) {
    int32_t result = 0;
    if (data.StartReplay(worker, game, &result) != 0) return;
    CEvaluator& ev = *evaluators_[static_cast<size_t>(worker)];
    int32_t v[62] = {};
    const CReversiBoard& b = data.Board(worker);
    v[0] = ev.Evaluate(0, 0, b.Black(), b.White());
    int last = 0;
    for (int m = data.ReplayNextMove(worker); m >= 0 && m != 60; m = data.ReplayNextMove(worker)) {
        v[m] = ev.Evaluate(0, m, b.Black(), b.White());
        last = m;
    }
    // A game that ends early keeps its last evaluation: if the last move number is 50, slots 51 to
    // 59 repeat slot 50, so later look-ups always find a value.
    for (int m = last + 1; m < 60; ++m) v[m] = v[last];
    v[61] = ExactResult(b, result);
    CollectPredictionErrors(worker, currentEntry_.load(), v);
}

// Gives the result for Black in evaluation units, 500 to a disc, so that it can be compared
// directly with the evaluations.
int32_t CEvalStudy::ExactResult(const CReversiBoard& b, int32_t result) {
    int mobilityBlack = 0, mobilityWhite = 0;
    b.GetMobility(&mobilityBlack, &mobilityWhite);
    if (mobilityBlack == 0 && mobilityWhite == 0) {
        int black = 0, white = 0;
        b.GetDiscCounts(&black, &white);
        // Empty squares go to the winner. With 40 black and 20 white discs the 4 empty squares
        // make it 44 to 20, and 32000 - 20000 = 12000 is those 24 discs. Equal counts give 0.
        return black > white ? 32000 - 1000 * white : black < white ? 1000 * black - 32000 : 0;
    }
    // A game that did not end on the board (resigned, cut off, or stopped at an
    // illegal move) has its result only in the stored disc difference: the discs
    // of its last position would teach the exact-solve margins a mid-game count.
    return std::clamp(result, -64, 64) * 500;
}

// For each move, compares the value reached at the shallow depth with the one reached deeper in
// the same game, and counts the distance in this worker's histogram.
void CEvalStudy::CollectPredictionErrors(int thread, int entry, const int32_t* values) {
    const MpcEntry& e = g_EvalProfiles[0].mpc[entry];
    PredictionHistogram& h = *histograms_[static_cast<size_t>(thread)];
    const int ranges = std::clamp(e.rangeCount, 0, kMaxStages);
    for (int m = 0; m < 60; ++m) {
        int r = 0;
        while (r < ranges && !(e.from[r] <= m && m <= e.to[r])) ++r;
        // Moves outside all ranges of the entry are not measured.
        if (r == ranges) continue;
        // Entry 0 is compared with the final result, the others with the evaluation entry + 1
        // moves on. Entry 3 at move 20 with a depth of 1 compares slot 24 with slot 21. Slots past
        // 59 are read as 59.
        const int32_t deep = entry == 0 ? values[61] : values[std::min(m + entry + 1, 59)];
        const int depth = std::max(0, e.predictionDepth[r]);
        const int32_t shallow = values[std::min(m + depth, 59)];
        // A bucket is 50 units, a tenth of a disc: a distance of 730 falls into bucket 14. The
        // last bucket takes everything beyond the table.
        const int32_t distance = std::abs(deep - shallow) / 50;
        h.bucket[m][std::min(distance, PredictionHistogram::kBuckets - 1)] += 1;
        h.count[m] += 1;
    }
}

// Turns the merged histogram into a table that gives, for each move and percentage, the error
// within which that share of the samples lies.
void CEvalStudy::ExtractPercentiles(int entry) {
    const PredictionHistogram& h = *histograms_[0];
    MpcEntry& copy = mpcCopy_[entry];
    for (int m = 0; m < 60; ++m) {
        // Such moves keep the zeros that RunPredictionPhase put there.
        if (h.count[m] == 0) continue;
        int next = 0;
        int64_t running = 0;
        for (int b = 0; b < PredictionHistogram::kBuckets; ++b) {
            running += h.bucket[m][b];
            // Capped at 99, the last of the 100 steps. With 10 samples split 3, 5 and 2 over the
            // first buckets, steps 0 to 30 get 0, steps 31 to 80 get 50 and steps 81 to 99 get
            // 100.
            const int share = std::min<int>(99, static_cast<int>(100 * running / h.count[m]));
            if (share >= next)
                for (int step = next; step <= share; ++step) copy.error[m][step] = static_cast<int16_t>(b * 50);
            if (share == 99) break;
            next = share + 1;
        }
    }
}

// Copies the collected tables over the live ones and returns the largest and the mean change in
// discs. Entries and moves that were not measured are zero in the copy and become zero in the live
// table.
std::pair<double, double> CEvalStudy::FinishPredictionErrors() {
    double largest = 0, total = 0;
    for (int j = 0; j < kMpcEntries; ++j) {
        MpcEntry& live = g_EvalProfiles[0].mpc[j];
        for (int m = 0; m < 60; ++m)
            for (int step = 0; step < 100; ++step) {
                const double change = std::abs(mpcCopy_[j].error[m][step] - live.error[m][step]) * 0.002;
                largest = std::max(largest, change);
                total += change;
                live.error[m][step] = mpcCopy_[j].error[m][step];
            }
    }
    return {largest, total / (kMpcEntries * 60 * 100)};
}

// Measures the entries one after another, each with its own pass over all games. Results gather in
// mpcCopy_, so a stop or failure leaves the live tables as they were.
CEvalStudy::Outcome CEvalStudy::RunPredictionPhase(CPlayLog& data) {
    const EvalProfile& p = g_EvalProfiles[0];
    int inUse = 0;
    for (int j = 0; j < kMpcEntries; ++j) inUse += p.mpc[j].rangeCount != 0;
    // Progress counts a game once per entry in use, as each entry replays all games.
    const double total = static_cast<double>(data.RecordCount()) * inUse;
    for (int j = 0; j < kMpcEntries; ++j) std::memset(mpcCopy_[j].error, 0, sizeof mpcCopy_[j].error);
    StartPool(data);
    Progress(Format("予測誤差最適化中 (%.0lf%%)", 0.0));
    double handed = 0, sinceText = 0;
    Outcome outcome = Outcome::Completed;
    const CLearningPool::GameBody body = [this, &data](int w, int32_t g) { PredictionGame(data, w, g); };
    for (int j = 0; j < kMpcEntries && outcome == Outcome::Completed; ++j) {
        // Entry 0 is always run; with no ranges it merely counts nothing.
        if (j >= 1 && p.mpc[j].rangeCount == 0) continue;
        // Has to be set before the pass starts, because the workers read it at the end of each
        // game.
        currentEntry_ = j;
        ClearPrediction();
        bool failed = false;
        pool_.RunPass(
            data.RecordCount(), body,
            [&](int32_t) {
                // Counted by whole batches, with a new text only after more than half a percent of
                // the total has been handed out since the last one.
                handed += CLearningPool::kBatch;
                sinceText += CLearningPool::kBatch;
                if (total > 0 && sinceText > total * 0.005) {
                    Progress(Format("予測誤差最適化中 (%.0lf%%)", handed / total * 100));
                    sinceText = 0;
                }
            },
            [this] { return PhaseStopped(); }, &failed);
        if (failed)
            outcome = Outcome::Interrupted;
        else if (PhaseStopped())
            outcome = Outcome::Stopped;
        if (outcome != Outcome::Completed) break;
        // ExtractPercentiles reads only worker 0's histogram, so the others are added to it first.
        for (int t = 1; t < workers_; ++t)
            for (int m = 0; m < 60; ++m) {
                histograms_[0]->count[m] += histograms_[t]->count[m];
                for (int b = 0; b < PredictionHistogram::kBuckets; ++b)
                    histograms_[0]->bucket[m][b] += histograms_[t]->bucket[m][b];
            }
        ExtractPercentiles(j);
        changed_ = true;
    }
    if (outcome == Outcome::Completed) {
        const auto [largest, average] = FinishPredictionErrors();
        Log(StudyLogColour::Black, Format("予測誤差更新 変化%.3f (平均%.3f)", largest, average));
    }
    pool_.Stop();
    return outcome;
}
