#pragma once
// CSearchMaster: the one distributor of searches in a process. Its thread reads one
// CQue and serves search requests (SMREQ_SEARCH), management requests (SMREQ_*) and
// the answers of workers (WKMSG_*). It keeps the tables of requesters, workers,
// searches and tasks, cuts a root search into one task per move, sends the tasks to
// its virtual workers or through CNetClient to remote workers, deepens, re-searches
// and splits, and combines the answers into one result.
//
// Threads: every table belongs to the master thread; other threads reach it only
// through the queue. Synchronous requests (statistics, worker lists and order) come
// from one thread at a time and wait on the reply event. The master writes the
// control words of its virtual workers' task copies directly.
#include "platform/base/Event.h"
#include "platform/base/Random15.h"
#include "platform/base/Thread.h"
#include "platform/base/Tick.h"
#include "shared/distsearch/VirtualWorker.h"
#include "shared/distsearch/WorkerProtocol.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchMasterLink.h"
#include "shared/engine/SearchRecords.h"
#include "shared/msgqueue/Que.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CNetClient;

// Called on the master thread with a result valid only during the call: progress
// records (kind 100) and final results of requests without a reply queue.
using SearchResultCallback = int (*)(void* user, const SearchResult* result);

// What a sub-search just created for a split move does next. left is what is
// left below it: the empties of an endgame target (win/loss/draw or exact), the
// target depth of a midgame target; m the level that splitting needs (higher with
// remote workers and with many empties at the root); sameSide whether the
// sub-search's side to move is the root's.
struct SubSearchSplitStep {
    bool again;    // split its first move again, one more ply deeper
    bool trySplit; // then look for another running task to split
};
SubSearchSplitStep DecideSubSearchSplit(bool endgameTarget, int32_t alpha, int left, int m, bool sameSide);

class CSearchMaster final : public ISearchMasterLink {
public:
    static constexpr int kSearchSlots = 1024;
    static constexpr int kTaskSlots = 16384;
    static constexpr int kRequesterSlots = 32;
    static constexpr int kWorkerEntries = 128;
    static constexpr int kVirtualWorkers = 32;
    static constexpr int kTaskWorkers = 4;
    static constexpr int kRequesterSearches = 128;
    static constexpr int kMaxMoves = 64;

    CSearchMaster();
    ~CSearchMaster();
    CSearchMaster(const CSearchMaster&) = delete;
    CSearchMaster& operator=(const CSearchMaster&) = delete;

    // ---- Called from other threads ----
    void SetProgressCallback(SearchResultCallback callback, void* user);
    // The millisecond clock that time limits are measured on (tests give a clock of
    // their own). Before Start.
    using Clock = uint32_t (*)();
    void SetClock(Clock clock) { clock_ = clock ? clock : &platform::GetTickCount32; }
    uint32_t Now() const { return clock_(); }
    // masks[i] for virtual worker i; 0xFFFFFFFF leaves the system's choice. Before Start.
    void SetAffinity(uint32_t masterMask, int count, const uint32_t* masks);
    // The mask virtual worker i (0..31) is pinned by when it starts.
    uint32_t WorkerAffinity(int i) const { return workerMasks_[i]; }
    // Starts the master thread (client may be null: local workers only) and
    // min(affinity entries, workerCount) virtual workers. Returns 1, 0 when running.
    int Start(CNetClient* client, int workerCount, int hyperThreading, const char16_t* name = u"Kestrivandole");
    // Seeds the draws of the move-error rule and the book variation, and the
    // engines of masters and virtual workers made after the call (their first-move
    // rule and evaluation noise). A program seeds them from the tick count at start;
    // without it every run draws the same. 0 keeps the fixed seeds.
    static void SeedRandom(uint32_t seed);
    // The seed an engine made now takes (0: its own fixed one); salt tells the
    // engines apart.
    static uint32_t EngineSeed(uint32_t salt);
    // Stops the virtual workers and the master thread and removes every route the
    // master registered. Unfinished searches end without answers.
    void Stop();
    bool IsRunning() const { return thread_.Running(); }

    // min(affinity entries, count) virtual workers, each pinned by its mask: a
    // restart after an options change gives the workers start-up gives.
    void StartVirtualWorkers(int count, int hyperThreading);
    void StopVirtualWorkers();
    void RestartVirtualWorkers(int count, int hyperThreading);
    // True when RestartVirtualWorkers with these values would change nothing.
    bool RunsVirtualWorkers(int count, int hyperThreading) const;
    int VirtualWorkerCount() const { return virtualCount_; }
    // Priority index 0..5 of the virtual workers and default of tasks.
    void SetWorkerPriority(int index);
    int GetWorkerPriority() const { return priorityIndex_.load(); }
    // Counts the calls of SetWorkerPriority; a worker that starts takes the index
    // once it has been set.
    int PriorityGeneration() const { return priorityGeneration_.load(); }

    // Pushes a prepared NetEvent (code, data from malloc or the pool, value = the
    // data's size) into the master queue; the master frees it.
    void PostMessage(NetEvent* event) { queue_.Push(event); }
    CQue* GetQueue() { return &queue_; }
    CQue* RequestQueue() override { return &queue_; }

    // Synchronous requests (one caller at a time).
    // The statistics requests wait at most timeoutMs for the master's answer, so a
    // busy or stopped master cannot hold the caller; false when no answer came.
    static constexpr uint32_t kStatisticsTimeoutMs = 3000;
    bool ResetStatisticsRequest(uint32_t timeoutMs = kStatisticsTimeoutMs);
    // A copy of the statistics rows the master builds for this request.
    bool GetStatistics(std::vector<StatRow>& rows, uint32_t timeoutMs = kStatisticsTimeoutMs);
    // A new[] copy of the worker list of a requester slot (null when empty); returns
    // the row count. The caller deletes the rows.
    int GetWorkerTasks(int requesterSlot, WorkerListRow** rows);
    void SetWorkerOrder(int count, const WorkerOrderEntry* entries);
    // Snapshot of the running searches.
    int GetRunningSearches(std::vector<RunningSearchInfo>& out);

    void GetNodeTotals(double* nodes, uint32_t* tick) const;
    void GetTotals(double* nodes, uint32_t* milliseconds) const;

    // Process-wide count of nodes of searches stopped without an answer.
    static void AddAbandonedNodes(double nodes);
    static double AbandonedNodes();

    // Trace switches of the search log lines (all off by default): the lines go to the
    // standard output with console and to logFile (not owned; it must outlive the
    // searches) when one is given.
    static void SetTrace(bool verbose, bool console, std::FILE* logFile = nullptr);
    // Whether the search log lines are being written (the log switch).
    static bool TraceOn();
    // The engine trace of the virtual workers (off by default): while on, a virtual
    // worker's engine writes its own search log lines of each task it starts (to the
    // standard output with console, to file when given) and reports no progress to
    // the progress callback. Read by each worker when it starts a task.
    void SetEngineTrace(bool on, bool console, std::FILE* file = nullptr);
    struct EngineTrace {
        bool on = false;
        bool console = false;
        std::FILE* file = nullptr;
    };
    EngineTrace GetEngineTrace() const;
    // The first pre-check stage of an endgame search whose running tasks may be split,
    // for measuring what that rule costs; a negative stage restores the rule (90).
    static void SetFirstEndgameSplitStage(int stage);
    // The last move index that may start beside a best-move search's first move while
    // it runs and while it is split, for measuring what that rule costs; negative
    // values restore the rule (3 and 1).
    static void SetEldestBrotherLimits(int whileRunning, int whileSplit);
    // How long the master thread and an idle virtual worker poll their queues before
    // they sleep (microseconds; 0 sleeps at once, negative restores the default).
    // Read when the master and its workers start.
    static void SetHandOverSpin(int microseconds);
    static int HandOverSpin();

    // For the virtual workers.
    SearchResultCallback ResultCallback() const { return callback_; }
    void* ResultCallbackUser() const { return callbackUser_; }
    const char16_t* Name() const { return name_; }

private:
    // The draws of the move-error rule and of the book variation (SeedRandom).
    static platform::Random15& MoveErrorRandom();
    static platform::Random15& BookRandom();
    friend class CVirtualWorker;

    struct ListItem {
        int32_t entry;
        uint8_t busy;
        uint8_t eldest;
        uint8_t enabled;
    };
    struct RequesterSlot {
        NetPeerInfo peer{};
        int32_t priorityLimit = 6;
        int32_t capacity = 0; // nonzero: in use
        int32_t listLength = 0;
        ListItem list[kWorkerEntries];
        int32_t searchCount = 0;
        int32_t searches[kRequesterSearches];
        int32_t orderLength = 0;
        WorkerOrderEntry order[kWorkerEntries];
    };
    struct TaskRecord {
        WorkerTask task;
        int32_t search = -1;
        int32_t subSearch = -1;
        int32_t move = 0;
        int32_t workerCount = 0;
        int32_t workers[kTaskWorkers];
        int32_t sent[kTaskWorkers];
        LocalTask* local[kTaskWorkers]; // the copy a virtual worker runs, until stopped or answered
        bool noSplit = false;           // its split gave nothing to search; not split again
        int32_t stage = 0;              // the pass it belongs to (search profile)
    };
    enum MoveState : uint8_t { MOVE_WAITING, MOVE_RUNNING, MOVE_FINISHED, MOVE_CUT, MOVE_SPLIT, MOVE_SPLIT_REQUESTED };
    struct MoveEntry {
        uint8_t state = MOVE_WAITING;
        uint8_t square = 0;
        int32_t value = kNoMoveValue;
        uint8_t line[64];
        int32_t task = -1;      // task slot while it has one
        int32_t subSearch = -1; // search slot of its sub-search
    };
    struct SearchNode;

    // ---- Master thread (SearchMaster.cpp) ----
    void Run();
    void Handle(NetEvent* event);
    void FreeEvent(NetEvent* event);
    void CheckTimeouts();
    void AbortSearches(AbortSearchRequest* request);
    void ReleaseCache(ReleaseCacheRequest* request);
    void ReleaseCacheGeneration(uint8_t ownerId, int32_t ownerKey);
    void ReleaseCacheGenerationOn(int entry, uint8_t ownerId, int32_t ownerKey);
    void ResetStatistics(int request);
    void BuildStatistics(int request);
    bool WaitStatistics(const int& answered, int request, uint32_t timeoutMs);
    void SnapshotSearches();
    void CopyWorkerList(WorkerListQuery* query);
    void InstallWorkerOrder(WorkerOrderUpdate* update);
    int GetCacheOwnerId(int32_t key);
    void WaitReply();

    // ---- Workers and requesters (SearchMasterWorkers.cpp) ----
    void AddWorker(const WorkerDescriptor& descriptor);
    void RemoveWorker(const NetPeerInfo& peer);
    // Has the transport check every remote worker that holds a task: while it
    // searches, nothing else may go to it, and one that died would keep its
    // task for ever. Its loss comes back as a disconnection, which removes it.
    void CheckBusyRemoteWorkers();
    void AddClient(const ClientDescriptor& descriptor);
    void RemoveClient(const NetPeerInfo& peer);
    void ApplyWorkerOrder(int slot);
    int FindRequester(const NetPeerInfo& peer) const;
    void Dispatch(int requester);
    int ChooseWorker(int requester, bool eldestMode);
    bool TakeItem(int requester, int item);
    void TaskDoneOnWorker(int requester, int entry);
    void SendToTaskWorkers(int task, int32_t code, int colour = 0);
    void EndTask(int task);
    int FindTaskWorker(const TaskRecord& task, const NetPeerInfo& peer) const;
    bool HasRemoteWorker() const;
    int EnabledWorkers(int requester, bool* hyperThreadedPair) const;
    CVirtualWorker* LocalWorkerOf(int entry);

    // ---- Distributed root search (DistributedSearch*.cpp) ----
    void StartSearch(NetEvent* event);
    bool TryImmediateAnswer(SearchNode& s);
    bool ConsultBook(SearchNode& s);
    bool ShouldDistribute(const SearchNode& s) const;
    bool StartWholeTask(SearchNode& s);
    void PreOrderSearch(int slot, int32_t value);
    bool CreateMoveTasks(SearchNode& s, const SearchResult& result, int stage);
    void FreeMoveTasks(SearchNode& s);
    void OnMovesResult(NetEvent* event, const uint8_t* data, size_t size);
    void OnValueResult(NetEvent* event, const ValueResult& record);
    void OnPartialResult(NetEvent* event, const uint8_t* data, size_t size);
    void OnProgress(NetEvent* event, const uint8_t* data, size_t size);
    void MoveFinished(int slot, int move, const SearchResult& result, int32_t code);
    void AllMovesFinished(int slot);
    void NextStage(SearchNode& s);
    int CreateSubSearch(int parentSlot, int move, int32_t value, const int32_t* moves, int moveCount);
    void TrySplit(int slot);
    int FindTaskToSplit(int slot);
    bool ShouldDescend(const SearchNode& s) const;
    void Descend(int slot, int32_t value);
    void ReportToParent(int slot, const SearchResult& result);
    void EndSearch(int slot, int kind);
    void FreeSearch(int slot);
    void DeliverResult(SearchNode& s, SearchResult& result);
    void DeliverEmpty(SearchNode& s, int kind);
    void AnswerRequest(const SearchRequest& request, const NetPeerInfo& requester, int kind);
    void FinishResult(SearchNode& s, SearchResult& result);
    void CompleteLines(SearchNode& s, SearchResult& result);
    void ReportProgress(const SearchNode& s, const ProgressLine* lines, int count);
    void ReportMoveLine(const SearchNode& s, int move, uint8_t kind, int32_t value, int entry = -1);
    void ReportBest(SearchNode& s, const SearchResult& result);
    void SendWindow(SearchNode& s);
    SearchResult RunMasterSearch(SearchNode& s, int kind, const EngineSettings& settings,
                                 const CandidateSet* candidates);
    EngineSettings StageSettings(const SearchNode& s, int stage) const;
    void JoinRequesterList(SearchNode& s, bool front);
    int CountFinished(const SearchNode& s) const;
    bool RequesterHasWaiting(int requester) const;
    bool SplitRequestedBelow(int slot) const;
    void CutOtherMoves(SearchNode& s, int keep);
    int NewSearchSlot();
    int NewTaskSlot();
    int RootOf(int slot) const;
    void CallResultCallback(const SearchResult& result);
    void Trace(const char* format, ...);

    // Queue and thread.
    CQue queue_;
    platform::Thread thread_;
    platform::Event replyEvent_{false, false};
    platform::Event workersRemoved_{false, false}; // the master has taken its virtual workers out
    std::atomic<bool> threadEnded_{false};         // the thread ended early (memory ran out)
    CNetClient* client_ = nullptr;
    bool routesAdded_ = false;
    char16_t name_[32] = {};

    SearchResultCallback callback_ = nullptr;
    void* callbackUser_ = nullptr;
    // The virtual workers' engine trace, read by the workers as a task starts.
    mutable std::mutex engineTraceLock_;
    EngineTrace engineTrace_;

    std::unique_ptr<CReversiEngine> engine_;

    // Tables (master thread).
    std::vector<std::unique_ptr<SearchNode>> searches_;
    std::vector<std::unique_ptr<TaskRecord>> tasks_;
    std::unique_ptr<RequesterSlot[]> requesters_;
    WorkerEntry workers_[kWorkerEntries];
    int workerCount_ = 0;
    int lastSearchSlot_ = kSearchSlots - 1;
    int lastTaskSlot_ = kTaskSlots - 1;
    int32_t taskSerial_ = 0;
    // Why the tasks stopped now are stopped, for the search profile; set by the
    // outermost StopCauseScope (-1: none set).
    int stopCause_ = -1;
    class StopCauseScope {
    public:
        StopCauseScope(int& slot, int cause) : slot_(slot), old_(slot) {
            if (slot < 0) slot = cause;
        }
        ~StopCauseScope() { slot_ = old_; }
        StopCauseScope(const StopCauseScope&) = delete;
        StopCauseScope& operator=(const StopCauseScope&) = delete;

    private:
        int& slot_;
        int old_;
    };
    int32_t cacheOwnerKeys_[255] = {};

    // Virtual workers.
    CVirtualWorker virtualWorkers_[kVirtualWorkers];
    int virtualCount_ = 0;
    int virtualHyperThreading_ = 0;
    std::atomic<int> priorityIndex_{0};
    std::atomic<int> priorityGeneration_{0};

    // Affinity.
    int affinityCount_ = kVirtualWorkers;
    uint32_t masterMask_ = 0xFFFFFFFFu;
    uint32_t workerMasks_[kVirtualWorkers];

    // Statistics. A request carries its number, so an answer that comes after its
    // caller gave up is never taken for the answer to a later request.
    std::mutex statMutex_;
    std::condition_variable statAnswered_;
    int statRequest_ = 0;           // the caller's thread only
    int statBuilt_ = 0;             // guarded by statMutex_
    int statResetDone_ = 0;         // guarded by statMutex_
    std::vector<StatRow> statRows_; // guarded by statMutex_
    std::atomic<double> allNodes_{0};
    std::atomic<double> systemNodes_{0};
    std::atomic<uint32_t> busyMs_{0};
    std::atomic<uint32_t> systemMs_{0};
    uint32_t busyStart_ = 0;
    int runningAssignments_ = 0;
    uint32_t searchStartTick_ = 0;
    Clock clock_ = &platform::GetTickCount32;

    // Snapshot and list areas of the synchronous requests.
    std::vector<RunningSearchInfo> snapshot_;
    int workerListCount_ = 0;
};
