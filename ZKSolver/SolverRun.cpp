#include "ZKSolver/SolverRun.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "ZKSolver/ConsoleBreak.h"
#include "ZKSolver/PositionLine.h"
#include "ZKSolver/ProcessorInfo.h"
#include "ZKSolver/SolverCommandLine.h"
#include "ZKSolver/SolverConf.h"
#include "ZKSolver/SolverInstall.h"
#include "ZKSolver/SolverNetwork.h"
#include "ZKSolver/SolverOutput.h"
#include "ZKSolver/SolverTrace.h"
#include "platform/base/CodePage.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Path.h"
#include "platform/base/TempFile.h"
#include "platform/base/Thread.h"
#include "platform/base/Tick.h"
#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/ReversiHash.h"
#include "shared/engine/SearchDrivers.h"
#include "shared/engine/SearchMessages.h"
#include "shared/engine/SearchOptions.h"

const SearchResult& SolvePosition(CReversiEngine& requester, int kind, int progress, bool viaMaster) {
    if (viaMaster) return *requester.RequestSearch(kind, 0, nullptr, 0, 1, progress);
    const bool precisionGiven = requester.settings[ES_SELECTIVITY] != -1;
    SearchResult& result = *requester.Search(kind, 0, nullptr, 0, 0);
    // A solve's lines to the end of the game, as the master completes them.
    if (!precisionGiven) CompleteSolvedLines(requester, result);
    return result;
}

namespace {

// Whether positions go through the search master (all virtual and network workers)
// or run on the requester's own engine on the main thread.
constexpr bool kSolveViaMaster = true;

bool RunInputReadable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

EngineSettings SolveModeSettings(int mode, int probeCutAccuracy) {
    EngineSettings s{{0, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
    if (mode == kSolveExact) {
        s[ES_EXACT_EMPTIES] = 64;
    } else if (mode == kSolveWld) {
        s[ES_WLD_EMPTIES] = 64;
    } else {
        s[ES_MIDGAME_DEPTH] = mode;
        s[ES_SELECTIVITY] = probeCutAccuracy;
    }
    return s;
}

// Whether the master has a worker thread, local or remote, that takes the solver's
// own searches.
bool HasEnabledWorker(CSearchMaster& master) {
    WorkerListRow* rows = nullptr;
    const int count = master.GetWorkerTasks(0, &rows);
    bool enabled = false;
    for (int i = 0; i < count; ++i) enabled = enabled || rows[i].enabledForRequester != 0;
    delete[] rows;
    return enabled;
}

// The one local thread that a run without local threads falls back on once no
// worker is left to take its searches: at the end of the network wait, and each
// time a worker leaves, when the moves it held would otherwise wait for ever. The
// master's synchronous requests take one caller at a time, and the thread must be
// started before the master stops or not at all: one lock keeps both.
class LocalFallback {
public:
    LocalFallback(CSearchMaster& master, SolverOutput& errors, int hyperThread)
        : master_(master), errors_(errors), hyperThread_(hyperThread) {}

    void Arm() {
        std::lock_guard hold(lock_);
        armed_ = true;
    }
    // From here on nothing is started (before the master stops).
    void Disarm() {
        std::lock_guard hold(lock_);
        armed_ = false;
    }
    void Check(const char* notice) {
        std::lock_guard hold(lock_);
        if (!armed_ || started_ || HasEnabledWorker(master_)) return;
        errors_.Write(kToConsole, notice);
        master_.StartVirtualWorkers(1, hyperThread_);
        started_ = true;
    }

private:
    std::mutex lock_;
    CSearchMaster& master_;
    SolverOutput& errors_;
    const int hyperThread_;
    bool armed_ = false;
    bool started_ = false;
};

// The process-wide objects of a run, in the order they are torn down: the network
// side before the search master, the master before the client it routes through.
struct SolverProcess {
    CNetClient client;
    CSearchMaster master;
    std::unique_ptr<LocalFallback> fallback;
    std::unique_ptr<CSolverNetwork> network;
    CReversiEngine requester;
    bool engineStarted = false;

    ~SolverProcess() {
        if (fallback) fallback->Disarm();
        if (network) network->Stop();
        master.Stop();
        if (engineStarted) EngineShutdown();
    }
};

// Ctrl+C: stop the searches (and the network side), release the engine and end the
// process without totals or a cache save.
void BreakRun(SolverProcess& p, SolverOutput& out) {
    if (p.fallback) p.fallback->Disarm();
    p.master.Stop();
    if (p.network) p.network->Stop();
    // A search on the main thread's own engine may still be running: the profiles it
    // reads must stay until the process ends.
    if (p.engineStarted && kSolveViaMaster) EngineShutdown();
    out.Flush();
}

} // namespace

int ZKSolverMain(const std::vector<std::string>& args) {
    // Before any other thread exists: every later thread inherits the blocked SIGINT.
    CConsoleBreak consoleBreak;
    SolverOutput out(stdout);
    // Usage and errors go to the standard error, so that a pipe of results stays clean.
    SolverOutput errors(stderr);

    // The banner of the usage block names AVX2 when the processor reports it; the
    // engine chooses its kernels by a probe of its own.
    const bool avx2 = platform::ProcessorReportsAvx2();
    const SolverPaths paths = DefaultSolverPaths();
    if (!RunInputReadable(paths.ConfigFile())) InstallSolver(paths, errors);

    if (args.empty()) {
        errors.Write(kToConsole, UsageText(avx2));
        return kExitUsage;
    }
    SolverCommandLine cl = ParseSolverCommandLine(args);
    switch (cl.command) {
    case SolverCommand::kInstall: InstallSolver(paths, errors); return kExitDone;
    case SolverCommand::kUninstall: UninstallSolver(paths); return kExitDone;
    case SolverCommand::kInfo: PrintEvalDataInfo(paths, out); return kExitDone;
    case SolverCommand::kCoreInfo: PrintCoreInfo(out); return kExitDone;
    case SolverCommand::kUsage: errors.Write(kToConsole, UsageText(avx2)); return kExitUsage;
    case SolverCommand::kCantOpen:
        errors.Printf(kToConsole, "Can't Open %s\n", cl.failedPath.c_str());
        errors.Write(kToConsole, UsageText(avx2));
        return kExitUsage;
    default: break;
    }

    SolverSettings settings;
    {
        const SolverConf conf(cl.configPath.empty() ? paths.ConfigFile() : cl.configPath);
        std::string message;
        if (const int rc = TakeSolverSettings(conf, settings, message)) {
            errors.Write(kToConsole, message);
            return rc;
        }
    }
    if (cl.command == SolverCommand::kAffinityInfo) {
        PrintAffinityInfo(settings, out);
        return kExitDone;
    }
    out.SetFile(cl.output.get());

    CReversiBoard::InitTables();
    auto process = std::make_unique<SolverProcess>();
    SolverProcess& p = *process;

    SolverAffinity affinity = ComputeSolverAffinity(settings, CountCoreTypes());
    int localWorkers = std::min(settings.threadNum, affinity.limit);
    if (localWorkers == 0 && affinity.limit == 0) {
        // Room for the one unpinned local worker that a run without any other
        // worker falls back on (below, and after the network wait).
        affinity.limit = 1;
        affinity.masks[0] = 0xFFFFFFFFu;
    }
    if (localWorkers == 0 && !cl.network) {
        // Without network workers nobody could ever answer: one unpinned local
        // worker keeps the run from waiting forever.
        localWorkers = 1;
    }
    p.master.SetAffinity(affinity.control, affinity.limit, affinity.masks);
    const std::u16string myName = platform::Utf8ToUtf16(settings.networkMyName);
    p.master.Start(&p.client, localWorkers, settings.hyperThread, myName.c_str());
    p.master.SetWorkerPriority(settings.priority);

    const std::string evalPath = FindEvalData(paths);
    if (evalPath.empty()) errors.Write(kToConsole, NoEvalDataWarning(paths));
    {
        const std::u16string path16 = platform::Utf8ToUtf16(evalPath);
        const std::u16string folder16 = platform::Utf8ToUtf16(paths.dataFolder);
        const char16_t* list[] = {path16.c_str(), nullptr};
        EngineStartup(list, folder16.c_str(), &p.master);
        p.engineStarted = true;
    }
    // Size 0 asks for the table's smallest size and never counts as a failure.
    if (!ResizeSearchHash(settings.cacheSize) && settings.cacheSize != 0) {
        errors.Write(kToConsole, "Memory Allocation Error\n");
        return kExitMemory;
    }

    SearchOptions options = GetSearchOptions();
    options.distribute = 1;
    options.distributeWld = 1;
    options.distributeExact = 1;
    options.minDistributeDepth = 0;
    options.minWldEmpties = 0;
    options.minExactEmpties = 0;
    SetSearchOptions(options);

    const std::u16string cachePath = platform::Utf8ToUtf16(settings.cachePath);
    // A save of the cache that a crash cut off leaves a partial copy beside it.
    platform::RemoveAbandonedTemporaries(platform::NativePath(cachePath));
    if (settings.cacheSave == 1 && g_ReversiHash.LoadCache(cachePath) == 1)
        out.Write(settings.outputTrace, "[Cache Data Loaded]\n");

    p.requester.Configure(0, 0, SolveModeSettings(cl.mode, settings.probeCutAccuracy));

    // Search traces.
    SolverTraceTarget traceTarget{&out, settings.outputTrace};
    const bool traceConsole = (settings.outputTrace & kToConsole) != 0;
    std::FILE* traceFile = (settings.outputTrace & kToFile) != 0 ? out.File() : nullptr;
    if (settings.outputTrace != 0) {
        if (settings.traceLevel == 1 && settings.threadNum > 1) {
            CSearchMaster::SetTrace(true, traceConsole, traceFile);
        } else {
            p.master.SetProgressCallback(SearchTraceCallback, &traceTarget);
            // One local worker: its engine's own search log takes the place of the
            // progress lines of local tasks.
            if (settings.traceLevel == 1 && settings.threadNum == 1)
                p.master.SetEngineTrace(true, traceConsole, traceFile);
        }
    }
    // The master's log is process-wide: it must not outlive the output file.
    struct TraceReset {
        ~TraceReset() { CSearchMaster::SetTrace(false, false, nullptr); }
    } traceReset;

    consoleBreak.SetAction([&p, &out] { BreakRun(p, out); });
    // Whatever way the run ends, the action must not outlive what it stops.
    struct ActionReset {
        CConsoleBreak& target;
        ~ActionReset() { target.SetAction(nullptr); }
    } actionReset{consoleBreak};

    if (cl.network) {
        p.network = std::make_unique<CSolverNetwork>(p.client, p.master, out, settings, evalPath);
        if (localWorkers == 0) {
            p.fallback = std::make_unique<LocalFallback>(p.master, errors, settings.hyperThread);
            p.fallback->Arm();
            LocalFallback* fallback = p.fallback.get();
            p.network->SetWorkerLostAction([fallback] {
                fallback->Check("ZKSolver: notice: no worker is left to search; one local thread searches.\n");
            });
        }
        if (!p.network->Start()) {
            p.network.reset();
            errors.Write(kToConsole, "Net Start Error\n");
            return kExitNetwork;
        }
        // No worker answering within the wait is no error, but with no local thread
        // either nobody would ever answer a search: one local thread takes the run.
        if (p.fallback)
            p.fallback->Check("ZKSolver: notice: no worker was ready to search by the end of the network wait; "
                              "one local thread searches.\n");
    }

    // Raising a thread above its present level needs a privilege (CAP_SYS_NICE or a
    // raised nice limit) that an ordinary user lacks; the search threads then keep the
    // level they have. The main thread tries the same level, which the same rules
    // govern, and says so when it is refused; it goes to the idle level next anyway.
    if (!platform::SetThreadPriorityIndex(platform::CurrentThreadId(), settings.priority))
        errors.Printf(kToConsole,
                      "ZKSolver: notice: Priority %d could not be applied (a higher priority needs the CAP_SYS_NICE "
                      "capability or a raised nice limit); the search threads keep their present level.\n",
                      settings.priority);
    platform::SetCurrentThreadPriority(platform::ThreadPriority::Idle);
    if (!cl.comment.empty()) out.Printf(kToBoth, "\n%s\n\n", cl.comment.c_str());

    // The run loop.
    const int kind = cl.allMoves ? SEARCH_MOVE_VALUES : SEARCH_BEST_MOVE;
    const int progress = settings.outputTrace != 0 ? 1 : 0;
    uint32_t totalMs = 0;
    double totalNodes = 0;
    int exitCode = kExitDone;
    int lineNumber = 0;
    int positions = 0;
    std::string line;
    // A blank line is skipped, and a line that is not a position (or is too long to
    // be one) ends the run with its own exit code after the totals and the cache
    // save. Taking either as the quiet end of the input would leave the positions
    // after a separating blank line or a mistyped line unsolved while the exit
    // status reports the whole batch done.
    for (;;) {
        const SolverLine got = ReadSolverLine(cl.input.get(), line);
        if (got == SolverLine::kEnd) break;
        ++lineNumber;
        if (got == SolverLine::kTooLong) {
            const std::string message = Format("Illegal Position Line %d (too long)\n", lineNumber);
            out.Write(kToFile, message);
            errors.Write(kToConsole, message);
            exitCode = kExitBadPosition;
            break;
        }
        // A line of blanks and tabs is as blank as an empty one.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '/') continue;
        if (line[0] == '%') {
            out.Printf(kToBoth, "%s\n", line.c_str() + 1);
            continue;
        }
        BoardCells cells{};
        int side = 0;
        if (!ParsePositionLine(line, cells, side)) {
            const std::string message = Format("Illegal Position Line %d\n", lineNumber);
            out.Write(kToFile, message);
            errors.Write(kToConsole, message);
            exitCode = kExitBadPosition;
            break;
        }
        ++positions;
        out.Write(settings.outputBoard, TargetBoardText(cells, side));
        if (settings.cacheClear == 1) ReleaseLocalCache();
        p.requester.SetPosition(cells, side);

        const uint32_t start = platform::GetTickCount32();
        SearchResult result = SolvePosition(p.requester, kind, progress, kSolveViaMaster);
        const uint32_t elapsed = platform::GetTickCount32() - start;
        if (result.kind == SEARCHRESULT_CANCELLED) {
            out.Write(kToBoth, "** Keyboard Break **\n");
            break;
        }
        bool pass = false;
        if (p.requester.GetSideToMove() != side) {
            for (int i = 0; i < result.count && i < 64; ++i) result.values[i] = -result.values[i];
            pass = true;
        }
        const double nodes = GetResultNodes(result);
        totalMs += elapsed;
        totalNodes += nodes;
        out.Write(settings.outputPerformance, "- Performance -\n");
        out.Write(settings.outputPerformance, FormatPerformanceLine(elapsed, nodes));
        out.Write(kToBoth, SearchResultText(result, pass));
    }

    // Totals of nothing would pass for a batch solved: an input without a position
    // says so.
    if (positions == 0 && exitCode == kExitDone)
        errors.Write(kToConsole, "ZKSolver: notice: the input held no position.\n");
    out.Write(settings.outputPerformance, "+++++++++ Total Perfomance Info +++++++++\n");
    out.Write(settings.outputPerformance, FormatPerformanceLine(totalMs, totalNodes));
    cl.input.reset();
    if (p.fallback) p.fallback->Disarm();
    p.master.Stop();
    if (p.network) p.network->Stop();
    if (settings.cacheSave == 1)
        out.Write(settings.outputTrace,
                  g_ReversiHash.SaveCache(cachePath) == 1 ? "[Cache Data Saved]\n" : "[Cache Data Save Error]\n");
    out.Flush();
    return exitCode;
}
