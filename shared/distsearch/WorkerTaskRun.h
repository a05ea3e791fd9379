#pragma once
// Running one WorkerTask on an engine: the steps a virtual worker thread and a
// remote worker process take alike, so that a task gives the same answer
// wherever it runs. Thread priority, the control words' owner and how the
// answer travels stay with each kind of worker.
#include "shared/distsearch/WorkerProtocol.h"
#include "shared/engine/ReversiEngine.h"

#include <atomic>
#include <cstdint>

// The words a running search polls: stop, split (end of the pre-check), and
// the windows indexed by colour (three entries each).
struct TaskEngineWords {
    std::atomic<int32_t>* stop;
    std::atomic<int32_t>* split;
    std::atomic<int32_t>* lower;
    std::atomic<int32_t>* upper;
};

// The book index a task names: the requester adds 4 (black) or 2 (white) when
// that colour's book-in-evaluation option is on; the engine reads the option
// from its hybrid settings itself, so the bits are only taken off.
int TaskBookIndex(const WorkerTask& task);

// Settings, position and split record of the task; both callbacks cleared.
void PrepareTaskEngine(CReversiEngine& engine, const WorkerTask& task, int bookIndex, int profileIndex);

// Points the engine's polled words at words and returns the ones it had.
TaskEngineWords BindTaskEngineWords(CReversiEngine& engine, const TaskEngineWords& words);

// Runs the task's request with its candidate block and cache owner on the
// calling thread.
SearchResult* SearchWorkerTask(CReversiEngine& engine, const WorkerTask& task);

// The answer of a task whose search ended at a split point (engine.splitDone):
// the engine's split record named by the task, with the node count.
void MakeTaskValueResult(const CReversiEngine& engine, const WorkerTask& task, SearchResult& result, ValueResult& out);
