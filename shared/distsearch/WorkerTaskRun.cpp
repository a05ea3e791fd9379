/*
 * Takes an engine through one task: the settings and record are set up, the polled words are
 * swapped, the search runs, and a search that ended in a split gets its answer built. The steps
 * share state through the engine, so PrepareTaskEngine must come before the search and
 * MakeTaskValueResult after it. BindTaskEngineWords hands back the old words so that a caller can
 * restore them.
 */
#include "shared/distsearch/WorkerTaskRun.h"

#include <cstring>

int TaskBookIndex(const WorkerTask& task) {
    // At most one addition is taken off: 5 gives 1 through the first branch, 3 gives 1 through the
    // second.
    int flags = task.optionFlags;
    if (flags >= 4)
        flags -= 4;
    else if (flags >= 2)
        flags -= 2;
    return flags;
}

void PrepareTaskEngine(CReversiEngine& engine, const WorkerTask& task, int bookIndex, int profileIndex) {
    engine.Configure(bookIndex, profileIndex, TaskSettings(task));
    engine.splitDone = 0;
    // A split answers with this task's own reply list, never an earlier task's.
    engine.replyListReady = 0;
    engine.replyCount = 0;
    // A negative count marks the move list as unfilled; MakeTaskValueResult then takes the moves
    // from the reply list.
    engine.valueResult.moveCount = -1;
    engine.valueResult.taskSerial = task.serial;
    engine.SetGameRecord(TaskPosition(task));
    engine.SetProgressCallback(nullptr, nullptr);
    engine.SetPartialResultCallback(nullptr, nullptr);
    engine.ClearProgressLinesCallback();
}

TaskEngineWords BindTaskEngineWords(CReversiEngine& engine, const TaskEngineWords& words) {
    TaskEngineWords old{engine.stopFlag, engine.listStopFlag, engine.colourLower, engine.colourUpper};
    engine.stopFlag = words.stop;
    engine.listStopFlag = words.split;
    engine.colourLower = words.lower;
    engine.colourUpper = words.upper;
    return old;
}

SearchResult* SearchWorkerTask(CReversiEngine& engine, const WorkerTask& task) {
    CandidateSet candidates;
    candidates.count = task.candidateCount;
    std::memcpy(candidates.squares, task.candidates, sizeof candidates.squares);
    candidates.alpha = task.alpha;
    candidates.beta = task.beta;
    return engine.Search(task.kind, task.taskId, &candidates, task.cacheOwnerId, task.cacheOwnerKey);
}

void MakeTaskValueResult(const CReversiEngine& engine, const WorkerTask& task, SearchResult& result, ValueResult& out) {
    out = engine.valueResult;
    out.taskId = task.taskId;
    out.taskSerial = task.serial;
    if (out.moveCount < 0) {
        const int n = engine.replyListReady ? engine.replyCount : 0;
        // Clamped to 0..32 before the copy, so a count of 40 copies 32 moves.
        out.moveCount = n < 0 ? 0 : n > 32 ? 32 : n;
        for (int i = 0; i < out.moveCount; ++i) out.moves[i] = engine.replyList[i];
    }
    SetResultNodes(result, engine.nodeCount);
    out.nodesHigh = result.nodesHigh;
    out.nodesLow = result.nodesLow;
}
