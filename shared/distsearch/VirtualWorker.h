#pragma once
// CVirtualWorker: one local worker thread of the search master. It owns an engine
// and an inbox; it runs one WKMSG_TASK at a time on its engine (which shares the
// process-wide transposition table) and answers into the master's queue. Stop,
// split, cancel and window changes reach a running task through the words of its
// LocalTask, which the master writes and the engine polls.
#include "platform/base/Thread.h"
#include "shared/distsearch/WorkerProtocol.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/msgqueue/Que.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CSearchMaster;

class CVirtualWorker {
public:
    CVirtualWorker();
    ~CVirtualWorker();
    CVirtualWorker(const CVirtualWorker&) = delete;
    CVirtualWorker& operator=(const CVirtualWorker&) = delete;

    // Starts the thread; affinityMask 0xFFFFFFFF leaves the system's choice.
    bool Start(CSearchMaster* master, int index, uint32_t affinityMask);
    // Pushes SMREQ_QUIT and waits until the thread has ended.
    void Quit();
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }

    // Gives the running thread the level of a priority index at once (nothing
    // before the thread has started: it takes the master's level itself then).
    void ApplyPriority(int index);

    CQue& Inbox() { return inbox_; }
    int Index() const { return index_; }

    // The task the master handed over last (written by the master thread only).
    LocalTask* currentTask = nullptr;

private:
    void Run();
    void RunTask(LocalTask* task);
    static int OnPartialResult(void* user, const SearchResult* result);
    void Answer(int32_t code, void* result, LocalTask* task);

    int index_ = 0;
    CSearchMaster* master_ = nullptr;
    std::unique_ptr<CReversiEngine> engine_;
    CQue inbox_;
    platform::Thread thread_;
    std::atomic<bool> running_{false};
    int32_t partialSerial_ = 0;
    std::atomic<int> threadId_{0}; // the kernel's id of the running thread, 0 when none
    // The engine's own control words, restored after each task.
    std::atomic<int32_t>* ownStop_ = nullptr;
    std::atomic<int32_t>* ownListStop_ = nullptr;
    std::atomic<int32_t>* ownLower_ = nullptr;
    std::atomic<int32_t>* ownUpper_ = nullptr;
};
