/*
 * Spreads the games of a pass over worker threads in batches. The control queue holds the indices
 * of free workers: RunPass takes one, sends a batch start to that worker's input queue, and the
 * worker returns its index when done. The pass settings are shared by all workers, so passes must
 * not overlap, and Start has to come before RunPass.
 */
#include "game/learning/LearningPool.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/base/JobFailure.h"
#include "platform/base/Thread.h"

namespace {
// Queue slots carry pointers and refuse null, so integers (batch starts, worker
// indices and the end message -1) travel as value + 2.
void* Encode(intptr_t v) { return reinterpret_cast<void*>(v + 2); }
intptr_t Decode(void* p) { return reinterpret_cast<intptr_t>(p) - 2; }
constexpr intptr_t kEnd = -1;
} // namespace

void CLearningPool::Start(int workers, ThreadHook enter, ThreadHook leave, int priorityIndex) {
    Stop();
    workers = std::clamp(workers, 1, kMaxWorkers);
    enter_ = std::move(enter);
    leave_ = std::move(leave);
    control_.Clear();
    failed_ = false;
    // All slots exist before the first thread starts, since WorkerLoop reads the vector and
    // growing it then would be a race.
    for (int i = 0; i < workers; ++i) slots_.push_back(std::make_unique<Slot>());
    for (int i = 0; i < workers; ++i) {
        slots_[i]->thread = std::thread([this, i, priorityIndex] {
            platform::SetCurrentThreadName("learn-worker");
            platform::SetCurrentThreadPriority(platform::ThreadPriorityFromIndex(priorityIndex));
            WorkerLoop(i);
        });
        control_.Push(Encode(i));
    }
}

void CLearningPool::WorkerLoop(int index) {
    Slot& s = *slots_[index];
    if (enter_) enter_(index);
    for (;;) {
        const intptr_t first = Decode(s.input.Pop(CQue::kWaitForever));
        if (first < 0) break;
        // The last batch may be short: with 20 games in batches of 8, start 16 ends at 20.
        const int32_t end = std::min<int32_t>(static_cast<int32_t>(first) + batch_, gameCount_);
        try {
            for (int32_t g = static_cast<int32_t>(first); g < end; ++g) (*body_)(index, g);
        } catch (const std::bad_alloc&) {
            // The application tells the user; the pass ends as failed.
            platform::HandJobExceptionToApplication(std::current_exception());
            failed_ = true;
        } catch (...) {
            failed_ = true;
        }
        s.busy = false;
        // The index goes back even after a failed batch; otherwise RunPass would wait for this
        // worker forever.
        control_.Push(Encode(index));
    }
    if (leave_) leave_(index);
    s.busy = false;
    s.exited = true;
    control_.Push(Encode(index));
}

int CLearningPool::PopFree() { return static_cast<int>(Decode(control_.Pop(CQue::kWaitForever))); }

std::function<void(int32_t)> CLearningPool::PercentSteps(int32_t gameCount, std::function<void(int)> report) {
    // Values are in thousandths, about 2000 calls at most: for 10000 games every fifth k reports,
    // and k = 5000 gives 500.
    const int32_t every = std::max<int32_t>(1, gameCount / 2000);
    return [=](int32_t k) {
        if (k % every == 0) report(static_cast<int>(1000LL * k / gameCount));
    };
}

int32_t CLearningPool::RunPass(int32_t gameCount, const GameBody& body, const std::function<void(int32_t)>& beforeBatch,
                               const std::function<bool()>& stopped, bool* failed, int32_t batch) {
    // Only a pointer is kept, which is enough because the pass does not return until every worker
    // is idle.
    body_ = &body;
    gameCount_ = gameCount;
    batch_ = std::max<int32_t>(1, batch);
    failed_ = false;
    int32_t handedOut = 0;
    for (int32_t k = 0; static_cast<int64_t>(k) * batch_ < gameCount; ++k) {
        if (beforeBatch) beforeBatch(k);
        const int w = PopFree();
        slots_[w]->busy = true;
        slots_[w]->input.Push(Encode(static_cast<intptr_t>(k) * batch_));
        // The stop is asked after the batch is sent, so a stopped pass still counts that batch as
        // handed out.
        handedOut = std::min<int32_t>(gameCount, (k + 1) * batch_);
        if (stopped && stopped()) break;
    }
    // Every worker back on the control queue means no batch is outstanding; the
    // indices are put back so the next pass finds them all free.
    std::vector<int> idle;
    idle.reserve(slots_.size());
    while (idle.size() < slots_.size()) idle.push_back(PopFree());
    for (int w : idle) control_.Push(Encode(w));
    body_ = nullptr;
    if (failed) *failed = failed_.load();
    return handedOut;
}

void CLearningPool::Stop() {
    if (slots_.empty()) return;
    for (auto& s : slots_) s->input.Push(Encode(kEnd));
    for (auto& s : slots_)
        if (s->thread.joinable()) s->thread.join();
    slots_.clear();
    // Drops the indices that workers push on leaving, which would otherwise name slots that are
    // gone.
    control_.Clear();
}
