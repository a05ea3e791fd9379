/*
 * Runs search tasks on a thread of its own: the master pushes events into the inbox, the thread
 * pops them one at a time, lets its engine search with the control words of the task's copy, and
 * posts the outcome to the master's queue. The copy changes hands with the events: it arrives as
 * an event's data and goes back inside the LocalResult, except that a stopped task is freed here
 * without an answer. The engine is made at the first start and kept over restarts, so whatever a
 * task sets on it has to be undone before the next one.
 */
#include "shared/distsearch/VirtualWorker.h"

#include "platform/base/JobFailure.h"
#include "platform/base/Tick.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/distsearch/SearchProfile.h"
#include "shared/distsearch/WorkerTaskRun.h"
#include "shared/msgqueue/MsgBlockPool.h"

#include <cstdio>
#include <cstring>
#include <new>

CVirtualWorker::CVirtualWorker() = default;

// The thread uses the engine and the inbox, so it has to be joined before the members are
// destroyed.
CVirtualWorker::~CVirtualWorker() { Quit(); }

bool CVirtualWorker::Start(CSearchMaster* master, int index, uint32_t affinityMask) {
    if (running_.load(std::memory_order_acquire)) return false;
    thread_.Join(); // a thread that ended on its own is collected before the next start
    master_ = master;
    index_ = index;
    // The engine's own words are noted here, before any task has bound others; taken later, they
    // could be those of a task's copy. A seed of 0 leaves the engine's random state alone.
    if (!engine_) {
        engine_ = std::make_unique<CReversiEngine>();
        if (const uint32_t seed = CSearchMaster::EngineSeed(2 + static_cast<uint32_t>(index))) engine_->SeedRandom(seed);
        ownStop_ = engine_->stopFlag;
        ownListStop_ = engine_->listStopFlag;
        ownLower_ = engine_->colourLower;
        ownUpper_ = engine_->colourUpper;
    }
    // The old thread has been joined, so nobody else pops here. A SMREQ_QUIT left from it would
    // end the new thread at once.
    inbox_.Clear();
    inbox_.SetSpinBeforeWait(static_cast<uint32_t>(CSearchMaster::HandOverSpin()));
    // Set before the thread exists: if the thread set it, a Quit right after Start could still
    // read false, push no SMREQ_QUIT and wait in Join for ever.
    running_.store(true, std::memory_order_release);
    char name[16];
    std::snprintf(name, sizeof name, "VWorker%d", index);
    return thread_.Start(name, [this, affinityMask] {
        platform::SetCurrentThreadPriority(platform::ThreadPriority::Normal);
        // The master sets the level of its running workers through their ids; one
        // it set before this thread had its id is taken here.
        threadId_.store(platform::CurrentThreadId());
        // The id has to be stored before the generation is read; the other way round, a level set
        // between the two would be missed by both sides.
        if (master_->PriorityGeneration() != 0) ApplyPriority(master_->GetWorkerPriority());
        if (affinityMask != 0xFFFFFFFFu) platform::SetCurrentThreadAffinity(affinityMask);
        try {
            Run();
        } catch (const std::bad_alloc&) {
            // The thread ends. The program hears of it as of memory running out in
            // an event; a console program, with no loop to tell, by this line.
            std::fprintf(stderr, "virtual worker %d: out of memory\n", index_);
            // The two stores below still run after this, so the worker counts as stopped and may
            // be started again.
            platform::HandJobExceptionToApplication(std::current_exception());
        }
        threadId_.store(0);
        running_.store(false, std::memory_order_release);
    });
}

// The id is loaded once, so the value tested is the value used even if the thread ends meanwhile.
void CVirtualWorker::ApplyPriority(int index) {
    const int tid = threadId_.load();
    if (tid != 0) platform::SetThreadPriorityIndex(tid, index);
}

// Must be called from another thread, since it joins. Nothing here sets a task's stop word: the
// join lasts until the running search returns by itself or through words the master has set. A
// second call finds nothing to do.
void CVirtualWorker::Quit() {
    if (thread_.Running()) {
        // A thread that ended on its own pops nothing more, so it is only joined.
        if (running_.load(std::memory_order_acquire)) inbox_.Push(NewMsgEvent(SMREQ_QUIT, 0, nullptr));
        thread_.Join();
    }
    // Whatever is left in the inbox was forgotten by the master.
    while (auto* e = static_cast<NetEvent*>(inbox_.Pop(0))) {
        // A task event's value is not used for its size; for other events a positive value is the
        // size of the data block.
        if (e->code == WKMSG_TASK)
            DeleteLocalTask(static_cast<LocalTask*>(e->data));
        else
            FreeMsgBlock(e->data, e->value > 0 ? static_cast<size_t>(e->value) : 0);
        DeleteMsgEvent(e);
    }
    currentTask = nullptr;
}

void CVirtualWorker::Run() {
    for (;;) {
        // A start of 0 means the profile was off when the wait began. Switching it on during the
        // wait then records nothing, instead of the time since the clock's zero.
        const int64_t waitStart = searchprofile::Enabled() ? searchprofile::NowNs() : 0;
        auto* e = static_cast<NetEvent*>(inbox_.Pop(CQue::kWaitForever));
        if (waitStart != 0) searchprofile::WorkerIdle(index_, searchprofile::NowNs() - waitStart);
        if (!e) continue;
        if (e->code == SMREQ_QUIT) {
            DeleteMsgEvent(e);
            return;
        }
        if (e->code != WKMSG_TASK || !e->data) {
            FreeMsgBlock(e->data, e->value > 0 ? static_cast<size_t>(e->value) : 0);
            DeleteMsgEvent(e);
            continue;
        }
        auto* task = static_cast<LocalTask*>(e->data);
        // The event and the task are separate blocks; from here RunTask owns the task and either
        // frees it or passes it on.
        DeleteMsgEvent(e);
        RunTask(task);
    }
}

void CVirtualWorker::RunTask(LocalTask* local) {
    CReversiEngine& engine = *engine_;
    const WorkerTask& task = local->task;
    // The later hooks test this value and not Enabled(), so a task that began with the profile off
    // is not half measured.
    const int64_t startNs = searchprofile::Enabled() ? searchprofile::NowNs() : 0;
    const int64_t startCpuNs = startNs != 0 ? searchprofile::ThreadCpuNs() : 0;

    PrepareTaskEngine(engine, task, TaskBookIndex(task), task.profileIndex);
    // The task's split word takes the place of the engine's list stop flag, which is how a split
    // request reaches the search.
    BindTaskEngineWords(engine, {&local->stop, &local->split, local->alpha, local->beta});
    // With the engine trace on, the engine writes its own search log instead of
    // reporting progress.
    const CSearchMaster::EngineTrace trace = master_->GetEngineTrace();
    // A trace that is on but has neither console nor file gives 0, so progress reports stay
    // possible.
    engine.logOn = trace.on && (trace.console || trace.file) ? 1 : 0;
    engine.logConsole = trace.console ? 1 : 0;
    engine.logFile = trace.on ? trace.file : nullptr;
    if (engine.logOn) engine.logStartTick = platform::GetTickCount32();
    if (!engine.logOn && task.progressMode == 1 && task.splitFlag != 1 && master_->ResultCallback())
        engine.SetProgressCallback(master_->ResultCallbackUser(), master_->ResultCallback());
    if (task.splitFlag == 1) {
        // The callback receives only this object and the result, so the serial it must send is
        // kept in partialSerial_.
        engine.SetPartialResultCallback(this, &CVirtualWorker::OnPartialResult);
        partialSerial_ = task.serial;
    }

    // A task of a lower priority index than the workers' runs at its own level.
    const int workersIndex = master_->GetWorkerPriority();
    // With the workers at 3, a task of 1 runs at 1, while a task of 4 or of -1 stays at 3.
    const bool lowered = task.priorityIndex >= 0 && task.priorityIndex < workersIndex;
    if (lowered) ApplyPriority(task.priorityIndex);

    SearchResult* result = SearchWorkerTask(engine, task);
    local->done.store(1, std::memory_order_relaxed);
    if (startNs != 0 && engine.splitDone && local->splitNs.load(std::memory_order_relaxed) != 0)
        searchprofile::SplitAnswered(searchprofile::NowNs() - local->splitNs.load(std::memory_order_relaxed));
    if (startNs != 0)
        searchprofile::WorkerTask(index_, local->stage, local->sentNs != 0 ? startNs - local->sentNs : 0,
                                  searchprofile::NowNs() - startNs, searchprofile::ThreadCpuNs() - startCpuNs,
                                  engine.nodeCount, local->stop.load(std::memory_order_relaxed) != 0,
                                  local->stopCause.load(std::memory_order_relaxed));
    if (startNs != 0)
        searchprofile::TableUse(engine.counters.probes, engine.counters.noEntry, engine.counters.usableHits);
    // The level is read again, because the master may have changed it during the search.
    if (lowered) ApplyPriority(master_->GetWorkerPriority());

    // The engine's words go back to its own before the copy can be freed.
    BindTaskEngineWords(engine, {ownStop_, ownListStop_, ownLower_, ownUpper_});
    // The next task sets these only under its own conditions and would otherwise inherit them.
    engine.SetProgressCallback(nullptr, nullptr);
    engine.SetPartialResultCallback(nullptr, nullptr);
    engine.logOn = 0;
    engine.logConsole = 0;
    engine.logFile = nullptr;

    // The order of the tests matters: a cancelled task still answers with the moves it has, even
    // if its stop word is set too, while a task that is only stopped sends nothing.
    if (local->cancel.load(std::memory_order_relaxed)) {
        auto* block = static_cast<uint8_t*>(AllocMsgBlock(kMovesResultBlockBytes));
        PackMovesResult(*result, task.serial, block);
        Answer(WKMSG_LOCAL_MOVES_RESULT, block, local);
    } else if (local->stop.load(std::memory_order_relaxed)) {
        // No answer will carry these nodes, so they are added to the abandoned count here.
        CSearchMaster::AddAbandonedNodes(engine.nodeCount);
        DeleteLocalTask(local);
    } else if (engine.splitDone) {
        auto* record = static_cast<ValueResult*>(AllocMsgBlock(sizeof(ValueResult)));
        MakeTaskValueResult(engine, task, *result, *record);
        Answer(WKMSG_LOCAL_VALUE_RESULT, record, local);
    } else {
        auto* block = static_cast<uint8_t*>(AllocMsgBlock(kMovesResultBlockBytes));
        PackMovesResult(*result, task.serial, block);
        Answer(WKMSG_LOCAL_MOVES_RESULT, block, local);
    }
}

// Passes both the result and the task to the master. The time is stamped before posting, since the
// task must not be touched once the master can take it.
void CVirtualWorker::Answer(int32_t code, void* result, LocalTask* task) {
    auto* local = static_cast<LocalResult*>(AllocMsgBlock(sizeof(LocalResult)));
    local->result = result;
    local->task = task;
    if (searchprofile::Enabled()) task->answeredNs = searchprofile::NowNs();
    // Peer all zero: the program's own virtual workers.
    master_->PostMessage(NewMsgEvent(code, sizeof(LocalResult), local));
}

// Sends a packed copy of the result without the LocalTask, because the search still needs that
// one.
int CVirtualWorker::OnPartialResult(void* user, const SearchResult* result) {
    auto* self = static_cast<CVirtualWorker*>(user);
    auto* block = static_cast<uint8_t*>(AllocMsgBlock(kMovesResultBlockBytes));
    PackMovesResult(*result, self->partialSerial_, block);
    self->master_->PostMessage(NewMsgEvent(WKMSG_PARTIAL_RESULT, kMovesResultBlockBytes, block));
    return 0;
}
