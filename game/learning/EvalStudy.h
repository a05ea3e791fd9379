#pragma once
// CEvalStudy: the learning jobs on evaluation profile 0, without their dialog.
// Weight learning fits pattern and feature weights to the final results of
// games; the prediction-error pass learns the probabilistic-cut margins; the
// check pass measures the current error. The dialog drives these through the
// job state and shows the log and progress callbacks.
//
// Threads: a job runs on the caller's thread (the dialog's job thread) with a
// CLearningPool of workers; each worker writes only its own accumulators, and
// merging and weight updates run while every worker is idle.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "shared/engine/BoardTypes.h"
#include <vector>

#include "game/document/PlayLog.h"
#include "game/learning/LearningPool.h"
#include "shared/engine/EvalProfile.h"

class CEvaluator;
class CGameDatabase;
class CReversiEngine;
struct SearchResult;

enum StudyJobState : int {
    STUDY_IDLE = 0,
    STUDY_RUNNING = 1,
    STUDY_STOP_REQUESTED = -1,
    STUDY_STOP_FOR_CLOSE = -2,
};

enum class StudyLogColour { Black, Blue, Green };

// Sums and counts are doubles: a common index easily collects more than 2^24
// samples, where single-precision counts stop growing.
struct LearningAccumulator {
    double errorSum = 0;
    double count = 0;
};

struct ErrorStatistics {
    double errorSums[60][64];
    double positionCounts[60][64];
};

// Per move index: position count and 640 buckets of 0.1 disc.
struct PredictionHistogram {
    static constexpr int kBuckets = 640;
    int32_t count[60];
    int32_t bucket[60][kBuckets];
};

class CEvalStudy {
public:
    using LogFn = std::function<void(StudyLogColour, const std::string&)>;
    using ProgressFn = std::function<void(const std::string&)>;
    // Fills the learning data; false when a source could not be added.
    using GatherFn = std::function<bool(CPlayLog&)>;

    enum class Outcome { Completed, Stopped, Interrupted };

    CEvalStudy();
    ~CEvalStudy();
    CEvalStudy(const CEvalStudy&) = delete;
    CEvalStudy& operator=(const CEvalStudy&) = delete;

    // Reads the shape of profile 0 (stage maps, terms per position) and
    // allocates the tables of `workers` threads (1..32). False when memory runs
    // out. Call again after the profile's patterns or stages change.
    bool Setup(int workers);
    int Workers() const { return workers_; }
    // The workers' priority, a settings index 0..6 (3 normal).
    void SetWorkerPriority(int priorityIndex) { priorityIndex_ = priorityIndex; }
    int WorkerPriority() const { return priorityIndex_; }
    int TermsPerPosition() const { return terms_; }

    void SetLog(LogFn log) { log_ = std::move(log); }
    void SetProgress(ProgressFn progress) { progress_ = std::move(progress); }
    // The check pass's share of games handed out, 0 to 100 (its bar).
    void SetPercent(std::function<void(int)> percent) { percent_ = std::move(percent); }
    // Called on the job's thread when a learning run starts its prediction-error
    // phase (the run can be stopped again from then on).
    void SetPredictionPhaseStart(std::function<void()> started) { predictionStart_ = std::move(started); }
    // Called on the job thread once the complement job has made its games, before
    // it logs how many: the owner counts the database's games again. A stop
    // during the coverage pass makes no games and does not call it.
    void SetComplementMade(std::function<void()> made) { complementMade_ = std::move(made); }
    std::atomic<int>& JobState() { return jobState_; }
    // Read by the dialog while a job may still be writing it.
    bool Changed() const { return changed_.load(); }
    bool Analysed() const { return analysed_; }

    // The learning run: weight iterations, then (unless closing) the
    // prediction-error phase. Completed when every iteration was done.
    Outcome RunLearning(CPlayLog& data, const GatherFn& gather, int iterations);
    // The check pass: error statistics and sample counts of the current weights.
    // `stop` is the progress dialog's stop flag.
    Outcome RunCheck(CPlayLog& data, const GatherFn& gather, const std::atomic<bool>* stop);
    // The same with the stop asked of `stopped` (null: never).
    Outcome RunCheckUntil(CPlayLog& data, const GatherFn& gather, const std::function<bool()>& stopped);

    // The complement job: finds the pattern indices of profile 0 that occur in
    // no learning game (in no stage and no symmetric form) and adds one game for
    // each to `database` (under its write lock): a fixed opening, the pattern's
    // squares forced to the index, then played out by the search master with
    // profile 1. *made / *missing get the counts.
    Outcome RunComplement(CPlayLog& data, const GatherFn& gather, CGameDatabase& database, int* made = nullptr,
                          int* missing = nullptr);
    std::pair<int, int> GenerateComplementGames(CGameDatabase& database);
    // The position after the fixed opening (28 discs, black to move).
    static void ComplementOpening(BoardCells& cells, int& side);
    // Plays a best-move reply of the play-out: the whole line of an exact solve,
    // else the best move; a move not legal for the side to move is skipped.
    // Returns the number of moves played.
    static int PlayComplementReply(CReversiEngine& engine, const SearchResult& reply);

    // The steps, for the jobs and the tests.
    void ClearAccumulators();
    // Adds one position's error (target in discs from black's view; indices of
    // every pattern instance of profile 0, black = 1, white = 2).
    void AccumulatePosition(int thread, double target, uint64_t black, uint64_t white, int sideToMove,
                            const uint16_t* indices, int move);
    void MergeThreads(bool statistics);
    // Largest and average change in discs.
    std::pair<double, double> UpdateWeights();
    void SymmetrisePatterns();

    void ClearPrediction();
    // The exact result of a replayed game (500 per disc, black's view): from its
    // last position when neither side can move there, else its stored result.
    static int32_t ExactResult(const CReversiBoard& board, int32_t result);
    void CollectPredictionErrors(int thread, int entry, const int32_t* values);
    void ExtractPercentiles(int entry);
    std::pair<double, double> FinishPredictionErrors();
    // The learnt margins before they reach the engine.
    const MpcEntry& LearningCopy(int entry) const { return mpcCopy_[entry]; }

    // Thread 0's merged data (the coverage and error views read them).
    const LearningAccumulator& PatternAccumulator(int pattern, int stage, uint32_t index) const;
    const LearningAccumulator& FeatureAccumulator(int row, int stage) const;
    const ErrorStatistics& Statistics(int thread) const { return *stats_[thread]; }
    const PredictionHistogram& Histogram(int thread) const { return *histograms_[thread]; }
    LearningAccumulator& MutablePatternAccumulator(int thread, int pattern, int stage, uint32_t index);
    LearningAccumulator& MutableFeatureAccumulator(int thread, int row, int stage);

    // Pattern indices of a position, in instance order; out holds at least
    // IndexBufferSize() values.
    int IndexBufferSize() const { return indexBuffer_; }

private:
    struct PatternShape {
        int stateCount = 0;
        int stages = 0;
        int instances = 0;     // placements taking part (the instance table's cap)
        int firstInstance = 0; // offset into the index vector
        size_t offset = 0;     // into a thread's pattern accumulators
        int8_t stageOf[60];
    };
    struct FeatureShape {
        int stages = 0;
        size_t offset = 0;
        int8_t stageOf[60];
    };

    static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    bool Gather(CPlayLog& data, const GatherFn& gather);
    // One pass of the learning worker over the data with its progress text;
    // false when a worker failed.
    bool LearningPass(CPlayLog& data, const std::function<std::string(int)>& text,
                      const std::function<bool()>& stopped);
    void LearningGame(CPlayLog& data, int worker, int32_t game);
    void PredictionGame(CPlayLog& data, int worker, int32_t game);
    int32_t PatternSum(const uint16_t* indices, int move) const;
    void AddPatternErrors(int thread, const uint16_t* indices, int move, double err);
    void CountError(int thread, int move, double err);
    void StartPool(CPlayLog& data);
    Outcome RunPredictionPhase(CPlayLog& data);
    void ComplementGame(CGameDatabase& database, int pattern, uint32_t index, const BoardCells& opening, int side);
    void Log(StudyLogColour c, const std::string& text) const {
        if (log_) log_(c, text);
    }
    void Progress(const std::string& text) const {
        if (progress_) progress_(text);
    }
    bool PhaseStopped() const { return jobState_.load() < 0; }

    int workers_ = 0;
    int priorityIndex_ = 3;
    int terms_ = 0;
    int indexBuffer_ = 16;
    bool perMoveStages_ = false;
    std::vector<PatternShape> patterns_;
    std::vector<FeatureShape> features_;
    size_t patternCells_ = 0;
    size_t featureCells_ = 0;
    std::vector<std::unique_ptr<LearningAccumulator[]>> patternAcc_;
    std::vector<std::unique_ptr<LearningAccumulator[]>> featureAcc_;
    std::vector<std::unique_ptr<ErrorStatistics>> stats_;
    std::vector<std::unique_ptr<PredictionHistogram>> histograms_;
    std::vector<std::unique_ptr<CEvaluator>> evaluators_;
    std::vector<std::vector<uint16_t>> indexScratch_;
    std::unique_ptr<MpcEntry[]> mpcCopy_;
    std::atomic<int> currentEntry_{0};
    std::atomic<int> jobState_{STUDY_IDLE};
    std::atomic<bool> changed_{false};
    bool analysed_ = false;
    CLearningPool pool_;
    LogFn log_;
    ProgressFn progress_;
    std::function<void()> predictionStart_;
    std::function<void()> complementMade_;
    std::function<void(int)> percent_;
};
