// Worker task records as a worker receives them, and the answer records a search
// master receives from its workers. The first input byte picks the record kind;
// the rest is the record.
//   0: a task: checked as the service checks it, then run on an engine;
//   1: a moves result;  2: progress lines.
#include "FuzzEntry.h"
#include "shared/distsearch/WorkerProtocol.h"
#include "shared/distsearch/WorkerTaskRun.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchRecords.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

CReversiEngine& Engine() {
    static CReversiEngine* engine = new CReversiEngine; // lives until the process ends
    return *engine;
}

void RunTask(const uint8_t* data, size_t size) {
    WorkerTask task{};
    std::memcpy(&task, data, std::min(size, sizeof task));
    if (!CheckRemoteTask(task)) return;
    // Every field keeps what the check left, except the size of the search: a
    // few plies and a short endgame, so that one input runs in milliseconds.
    task.settings[ES_MIDGAME_DEPTH] = std::min(task.settings[ES_MIDGAME_DEPTH], 3);
    task.settings[ES_WLD_EMPTIES] = std::min(task.settings[ES_WLD_EMPTIES], 10);
    task.settings[ES_EXACT_EMPTIES] = std::min(task.settings[ES_EXACT_EMPTIES], 10);

    CReversiEngine& engine = Engine();
    std::atomic<int32_t> stop{0}, split{0};
    std::atomic<int32_t> lower[3], upper[3];
    for (int i = 0; i < 3; ++i) {
        lower[i].store(task.alpha);
        upper[i].store(task.beta);
    }
    PrepareTaskEngine(engine, task, 0, 0);
    const TaskEngineWords own = BindTaskEngineWords(engine, {&stop, &split, lower, upper});
    SearchResult* result = SearchWorkerTask(engine, task);
    BindTaskEngineWords(engine, own);

    std::vector<uint8_t> packed(kMovesResultBlockBytes);
    const int length = PackMovesResult(*result, task.serial, packed.data());
    if (length > 0) {
        SearchResult back{};
        if (UnpackMovesResult(packed.data(), static_cast<size_t>(length), back) < 0) std::abort();
    }
    if (engine.splitDone != 0) {
        ValueResult value;
        MakeTaskValueResult(engine, task, *result, value);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CReversiBoard::InitTables();
    EngineStartup(nullptr, u"", nullptr);
    ResizeSearchHash(1);
    Engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t kind = data[0];
    ++data;
    --size;
    switch (kind % 3) {
    case 0: RunTask(data, size); break;
    case 1: {
        SearchResult result{};
        UnpackMovesResult(data, size, result);
        break;
    }
    case 2: {
        std::vector<ProgressLine> lines(kMaxProgressLines);
        int count = 0;
        UnpackProgressLines(data, size, lines.data(), &count);
        break;
    }
    }
    return 0;
}
