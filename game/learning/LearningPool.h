#pragma once
// The worker pool of the learning jobs: N threads take the games of a CPlayLog
// in batches of 10 from their input queues and report back on one control queue
// when they are free. The control queue is the pool of idle workers: a worker's
// index is in it exactly while that worker has no batch.
//
// A pass hands out every batch (or stops early), then waits until no batch is
// outstanding. A worker whose body throws (memory exhausted) is marked failed and
// still reports back, so a pass never waits for ever; the job treats a failed
// pass as interrupted. Memory running out goes to the application's handler as well.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "shared/msgqueue/Que.h"

class CLearningPool {
public:
    static constexpr int kMaxWorkers = 32;
    static constexpr int32_t kBatch = 10;

    // Runs in the worker thread for every game of its batches.
    using GameBody = std::function<void(int worker, int32_t game)>;
    // Called once in every worker thread before its first batch and after its
    // last (binding and releasing per-thread resources).
    using ThreadHook = std::function<void(int worker)>;

    CLearningPool() = default;
    ~CLearningPool() { Stop(); }
    CLearningPool(const CLearningPool&) = delete;
    CLearningPool& operator=(const CLearningPool&) = delete;

    // Starts workers (clamped to 1..32) at the priority of the settings index
    // (0 idle .. 3 normal .. 6 time critical). Every worker starts free.
    void Start(int workers, ThreadHook enter = {}, ThreadHook leave = {}, int priorityIndex = 3);
    int Workers() const { return static_cast<int>(slots_.size()); }

    // Hands out the games 0..gameCount-1 in batches of 10 to free workers and
    // waits until every batch handed out is done. beforeBatch(k) runs before batch
    // k is handed out (progress texts); stopped() is asked after every hand-out.
    // Returns the number of games handed out; *failed is set when a worker failed.
    int32_t RunPass(int32_t gameCount, const GameBody& body, const std::function<void(int32_t)>& beforeBatch,
                    const std::function<bool()>& stopped, bool* failed, int32_t batch = kBatch);

    // The usual throttle: the share of games handed out in percent, about 200
    // times per pass at most.
    static std::function<void(int32_t)> PercentSteps(int32_t gameCount, std::function<void(int)> report);

    // Ends every worker and joins it.
    void Stop();

private:
    struct Slot {
        CQue input;
        std::thread thread;
        std::atomic<bool> busy{false};
        std::atomic<bool> exited{false};
    };
    void WorkerLoop(int index);
    // Waits until the worker's index comes back on the control queue.
    int PopFree();

    std::vector<std::unique_ptr<Slot>> slots_;
    CQue control_;
    const GameBody* body_ = nullptr;
    int32_t gameCount_ = 0;
    int32_t batch_ = kBatch;
    std::atomic<bool> failed_{false};
    ThreadHook enter_, leave_;
};
