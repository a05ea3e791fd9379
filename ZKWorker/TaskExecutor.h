#pragma once
// CServiceWorker: the worker side of the distributed search. It takes the search
// masters' task messages from its queue, runs each task on a thread of its own
// with a slot engine of its own (at most 128 at once), forwards the masters'
// follow-up messages to the running tasks, answers through the transport, keeps
// the statistics, and replaces the evaluation data when requesters send it and
// the settings allow it.
//
// The search itself is one call, RunTaskSearch (TaskSearch.cpp), which runs the
// task on the slot's engine the way the search master's own worker threads do;
// everything around it lives here.
#include "ZKWorker/ServiceStatusBlock.h"
#include "platform/base/Event.h"
#include "platform/base/Thread.h"
#include "shared/distsearch/NetEventBlock.h"
#include "shared/distsearch/WorkerProtocol.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/msgqueue/Que.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Pushed into the executor's queue by the service's shutdown; not a protocol
// message, so it lies outside the WKMSG_* range.
constexpr int32_t kExecutorEndCode = 12;

constexpr int kTaskSlots = 128;

// What a running search may read and what it leaves behind: the words the
// slot's engine polls while it searches, and its answer.
struct TaskSearchState {
    std::atomic<int32_t> stop{0};
    std::atomic<int32_t> precheckEnd{0};
    std::atomic<int32_t> alpha[3];
    std::atomic<int32_t> beta[3];
    int32_t taskNumber = 0;
    // Set by the search.
    bool valueResult = false;
    double nodes = 0;
    std::vector<uint8_t> movesResult; // packed MovesResult body
    std::vector<uint8_t> valueBody;   // 152-byte ValueResult body
    // The slot's engine, made by its first task and kept for the later ones.
    std::unique_ptr<CReversiEngine> engine;
};

struct TaskSearchContext {
    const WorkerTask* task = nullptr; // the received record, cache owner filled in
    int32_t evalProfile = 0;          // every task runs on the service's one profile
    TaskSearchState* state = nullptr;
    // Intermediate results and progress lines, sent to the task's requester.
    std::function<void(int32_t code, const std::vector<uint8_t>& body)> report;
};

// Runs the search of one task on the calling thread, on the slot's engine,
// until it ends or the stop word is set (TaskSearch.cpp).
void RunTaskSearch(TaskSearchContext& context);

// Loads the service's evaluation profile from path; false (the loaded profile
// unchanged) when the file is not a sound profile. Call only while no task
// runs. Shared-object modules are never loaded (see PrepareWorkerEngine).
bool ReloadEvaluationProfile(const std::string& path);

// The process-wide engine set-up of the service: profile from evalPath (the
// built-in default when it is missing or damaged), module folder, table of
// cacheMegabytes. Turns off the loading of shared-object modules from profiles
// first, for good: profiles reach this process from the network. False when
// the table could not be allocated (the engine keeps its smallest one).
bool PrepareWorkerEngine(const std::string& evalPath, const std::string& moduleFolder, int cacheMegabytes);

// The identity of the loaded evaluation data sent in WorkerInfo: the profile
// header's modification time.
int32_t WorkerEvalIdentity();
// The loaded evaluation data's name, creator and update time (seconds since 1970).
struct WorkerEvalDescription {
    std::u16string name;
    std::u16string creator;
    int32_t modifiedTime = 0;
};
WorkerEvalDescription DescribeWorkerEval();

// The transport the executor answers through.
class ITaskTransport {
public:
    virtual ~ITaskTransport() = default;
    virtual bool AddRoute(int32_t code, CQue* queue) = 0;
    virtual void RemoveRoute(int32_t code) = 0;
    virtual bool Send(const NetPeerInfo& to, int32_t code, const void* data, int32_t length) = 0;
    // True when the peer is connected and was admitted by the access rules.
    virtual bool IsAdmittedPeer(const NetPeerInfo& peer) = 0;
    virtual void ClearCacheOwner(uint8_t owner) = 0;
    virtual void ReleaseCacheKey(uint8_t owner, int32_t key) = 0;
};

struct WorkerStatistics {
    int32_t evaluations = 0;
    uint32_t maxParallel = 0;
    uint32_t busyMilliseconds = 0;
    uint32_t busySeconds = 0;
    double nodes = 0;
};

class CServiceWorker {
public:
    using SearchFunction = std::function<void(TaskSearchContext&)>;

    // evalPath is the service's evaluation data file; acceptEvalData mirrors
    // CONUPDATE and may change with the settings.
    CServiceWorker(ITaskTransport* transport, bool affinityCheck, uint32_t affinityMask, int priority,
                   std::string evalPath, SearchFunction search = RunTaskSearch);
    ~CServiceWorker();
    CServiceWorker(const CServiceWorker&) = delete;
    CServiceWorker& operator=(const CServiceWorker&) = delete;

    bool Start();
    // Ends the executor: stops every task and waits for all of them.
    void Shutdown();
    CQue& Queue() { return queue_; }

    void SetPriority(int index);
    void SetAcceptEvalData(bool on) { acceptEvalData_.store(on); }

    int GetServiceTasks(ServiceTaskInfo* records, int capacity);
    void KillServiceTask(int32_t serial);
    WorkerStatistics GetWorkerStatistics();
    void ResetStatistics();
    int RunningCount();
    // Stops every task of one requester (same address, port and session), which
    // disconnected; other requesters on the same host keep theirs: they are still
    // connected and wait for those answers, and a stopped task sends none. Its
    // cache owner ids are freed for later requesters.
    int StopTasksOfRequester(const NetPeerInfo& requester);
    // Number of evaluation-data updates applied so far (for tests and status).
    int EvalUpdates() const { return evalUpdates_.load(); }
    // Called after each change others may observe: a message handled, a task
    // ended (its answer sent, its slot free), a stop word set, evaluation data
    // applied. Lets a caller wait on the executor instead of polling it. Set
    // before Start; it runs on the thread that made the change, never with the
    // executor's lock held.
    void SetChangeObserver(std::function<void()> observer) { changeObserver_ = std::move(observer); }

    // Priority index actually used for a task that asks for requested.
    static int EffectivePriority(uint32_t requested, int workerPriority);
    // Processor a slot is bound to with the affinity switch on; -1 for none.
    static int AffinityProcessor(int slot, uint32_t mask, int processors);

private:
    struct Slot {
        int index = 0;
        bool busy = false;
        NetEvent* block = nullptr;
        uint32_t startTick = 0;
        int32_t serial = 0;
        bool cancel = false;
        int threadId = 0; // the kernel's id of the task's thread while it runs
        std::unique_ptr<platform::Event> endEvent;
        TaskSearchState state;
        platform::Thread thread;
    };

    void Main();
    void PlaceTask(NetEvent* e);
    void SignalTask(NetEvent* e);
    void NarrowWindow(NetEvent* e);
    void OnEvalData(NetEvent* e);
    void ApplyPendingEvalData();
    void RunTask(Slot* slot);
    Slot* FindTaskSlot(int32_t taskNumber, const NetPeerInfo& from); // mutex held
    void AddBusyTime(uint32_t now);                                  // mutex held
    // The cache owner id on this worker for a requester's own owner id: one per
    // (address, port, session, owner id), 1..254, 255 when every id is taken
    // (entries then belong to nobody). With create false, 0 when the requester
    // has no such owner here.
    uint8_t LocalCacheOwner(const NetPeerInfo& requester, uint8_t ownerId, bool create);
    void NotifyChange() {
        if (changeObserver_) changeObserver_();
    }

    ITaskTransport* transport_;
    const bool affinityCheck_;
    const uint32_t affinityMask_;
    std::atomic<int> priority_;
    std::string evalPath_;
    SearchFunction search_;
    std::atomic<bool> acceptEvalData_{false};
    std::function<void()> changeObserver_;

    CQue queue_;
    platform::Thread mainThread_;
    std::atomic<bool> shuttingDown_{false};
    std::atomic<bool> running_{false};

    std::mutex mutex_; // TaskSlotMutex: slots, running count, statistics
    std::vector<std::unique_ptr<Slot>> slots_;
    int runningCount_ = 0;
    uint32_t busyStart_ = 0;
    int32_t nextSerial_ = 0;
    WorkerStatistics stats_;

    struct CacheOwner {
        bool used = false;
        NetPeerInfo requester{};
        uint8_t ownerId = 0;
    };
    std::mutex ownersMutex_;      // cacheOwners_; taken alone
    CacheOwner cacheOwners_[255]; // index = local id, 0 unused

    std::string pendingEvalPath_; // validated data waiting until no task runs
    std::atomic<int> evalUpdates_{0};
};
