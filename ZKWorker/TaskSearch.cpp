// The two calls of the task executor into the engine. They stay empty until the
// engine's search and profile loading are wired in: a task then ends at once
// without a result (so no answer is sent and the master's time-out takes over),
// and received evaluation data is stored but not loaded.
#include "ZKWorker/TaskExecutor.h"

void RunTaskSearch(TaskSearchContext& context) {
    context.state->valueResult = false;
    context.state->nodes = 0;
}

bool ReloadEvaluationProfile(const std::string& path) {
    (void)path;
    return true;
}
