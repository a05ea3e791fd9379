// The executor's calls into the engine: one task on its slot's engine, the
// service's evaluation profile and the process-wide engine set-up.
#include "ZKWorker/TaskExecutor.h"

#include "platform/base/CodePage.h"
#include "shared/distsearch/WorkerTaskRun.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/SearchDrivers.h"

#include <algorithm>
#include <cstring>

namespace {

int SendPartialResult(void* user, const SearchResult* result) {
    auto* context = static_cast<TaskSearchContext*>(user);
    std::vector<uint8_t> body(kMovesResultBlockBytes);
    const int length = PackMovesResult(*result, context->task->serial, body.data());
    if (length <= 0) return 0;
    body.resize(static_cast<size_t>(length));
    context->report(WKMSG_PARTIAL_RESULT, body);
    return 0; // the search goes on
}

void SendProgressLines(void* user, const ProgressLine* lines, int count) {
    auto* context = static_cast<TaskSearchContext*>(user);
    const int n = std::min(count, kMaxProgressLines);
    if (n <= 0) return;
    // The requester names the producer itself (this worker and thread); a name
    // or number the engine left in a line is not sent.
    std::vector<ProgressLine> copy(lines, lines + n);
    SetProgressProducerName(copy[0], u"");
    copy[0].producerNumber = 0;
    std::vector<uint8_t> body(kMaxPackedProgressBytes);
    const int length = PackProgressLines(copy.data(), n, context->task->taskId, context->task->serial, body.data());
    if (length <= 0) return;
    body.resize(static_cast<size_t>(length));
    context->report(WKMSG_PROGRESS, body);
}

} // namespace

void RunTaskSearch(TaskSearchContext& context) {
    TaskSearchState& st = *context.state;
    if (!st.engine) st.engine = std::make_unique<CReversiEngine>();
    CReversiEngine& engine = *st.engine;
    const WorkerTask& task = *context.task;

    // The requester's profile and book indexes name its own data: here every
    // task runs on the service's one profile.
    PrepareTaskEngine(engine, task, 0, context.evalProfile);
    const TaskEngineWords own = BindTaskEngineWords(engine, {&st.stop, &st.precheckEnd, st.alpha, st.beta});
    if (task.splitFlag != 0)
        engine.SetPartialResultCallback(&context, &SendPartialResult);
    else if (task.progressMode != 0)
        engine.SetProgressLinesCallback(&context, &SendProgressLines);

    SearchResult* result = SearchWorkerTask(engine, task);

    BindTaskEngineWords(engine, own);
    engine.SetPartialResultCallback(nullptr, nullptr);
    engine.ClearProgressLinesCallback();

    st.nodes = engine.nodeCount;
    st.valueResult = engine.splitDone != 0;
    if (st.valueResult) {
        ValueResult record;
        MakeTaskValueResult(engine, task, *result, record);
        st.valueBody.resize(sizeof record);
        std::memcpy(st.valueBody.data(), &record, sizeof record);
    }
    // Also the answer of a cancelled task, so it is packed whenever the search ran.
    st.movesResult.resize(kMovesResultBlockBytes);
    const int length = PackMovesResult(*result, task.serial, st.movesResult.data());
    st.movesResult.resize(length > 0 ? static_cast<size_t>(length) : 0);
}

bool ReloadEvaluationProfile(const std::string& path) {
    std::u16string wide = platform::Utf8ToUtf16(path);
    return LoadEvalProfile(0, wide.c_str(), nullptr) == 0;
}

bool PrepareWorkerEngine(const std::string& evalPath, const std::string& moduleFolder, int cacheMegabytes) {
    SetProfileNativeModulesLoaded(false);
    CReversiBoard::InitTables();
    std::u16string profile = platform::Utf8ToUtf16(evalPath);
    std::u16string folder = platform::Utf8ToUtf16(moduleFolder);
    const char16_t* profiles[] = {profile.c_str(), nullptr};
    EngineStartup(profiles, folder.c_str(), nullptr);
    // The table keeps its contents over a restart with the same size.
    if (cacheMegabytes == CurrentSearchHashMegabytes() && g_ReversiHash.GetSizeBytes() != 0) return true;
    return ResizeSearchHash(cacheMegabytes) == 1;
}

int32_t WorkerEvalIdentity() {
    int32_t identity = 0;
    GetProfileEvalId(0, &identity);
    return identity;
}

WorkerEvalDescription DescribeWorkerEval() {
    const EvalProfileHeader& h = g_EvalProfiles[0].header;
    auto field = [](const char16_t* text, size_t size) {
        size_t n = 0;
        while (n < size && text[n]) ++n;
        return std::u16string(text, n);
    };
    WorkerEvalDescription d;
    d.name = field(h.name, std::size(h.name));
    d.creator = field(h.creator, std::size(h.creator));
    d.modifiedTime = h.modifiedTime;
    return d;
}
