#pragma once
// CServiceWorker: the worker side of the distributed search. It takes the search
// masters' task messages from its queue, runs each task on a thread of its own
// with a slot engine of its own (at most 128 at once), forwards the masters'
// follow-up messages to the running tasks, answers through the transport, keeps
// the statistics, and replaces the evaluation data when requesters send it and
// the settings allow it.
//
// The search itself is one call, RunTaskSearch (TaskSearch.cpp), which the
// engine's search fills in; everything around it lives here.
#include "ZKWorker/ServiceStatusBlock.h"
#include "platform/base/Event.h"
#include "platform/base/Thread.h"
#include "shared/distsearch/NetEvent.h"
#include "shared/engine/Que.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Message codes of the worker protocol that the executor takes and sends.
constexpr int32_t kWkMsgTask = 1027;
constexpr int32_t kWkMsgMovesResult = 1028;
constexpr int32_t kWkMsgTaskStop = 1029;
constexpr int32_t kWkMsgCacheClear = 1030;
constexpr int32_t kWkMsgTaskWindow = 1031;
constexpr int32_t kWkMsgProgress = 1032;
constexpr int32_t kWkMsgWorkerInfo = 1034;
constexpr int32_t kWkMsgEvalData = 1035;
constexpr int32_t kWkMsgTaskPrecheckEnd = 1036;
constexpr int32_t kWkMsgValueResult = 1037;
constexpr int32_t kWkMsgTaskCancel = 1038;
constexpr int32_t kWkMsgCacheRelease = 1039;
constexpr int32_t kWkMsgPartialResult = 1040;
constexpr int32_t kWkMsgExecutorEnd = 12; // pushed by the service's shutdown

constexpr int kWorkerTaskSize = 233;
constexpr int kTaskSlots = 128;

// Offsets of the task record's fields the executor reads.
namespace task_field {
constexpr size_t kProgressLines = 0;
constexpr size_t kProgressMode = 4;
constexpr size_t kPriority = 8;
constexpr size_t kEngineSettings = 20; // 12 x int32
constexpr size_t kRequestKind = 68;
constexpr size_t kRequestParameter = 72;
constexpr size_t kGameRecord = 80;     // 64 bytes
constexpr size_t kWindowSlot = 144;
constexpr size_t kCandidates = 148;    // 76 bytes
constexpr size_t kAlpha = 216;
constexpr size_t kBeta = 220;
constexpr size_t kTaskNumber = 224;
constexpr size_t kCacheKey = 228;
constexpr size_t kCacheOwner = 232;
} // namespace task_field

int32_t ReadTaskInt(const uint8_t* task, size_t offset);
void WriteTaskInt(uint8_t* task, size_t offset, int32_t value);

// What a running search may read and what it leaves behind; stands for the
// slot engine's shared words.
struct TaskSearchState {
    std::atomic<int32_t> stop{0};
    std::atomic<int32_t> precheckEnd{0};
    std::atomic<int32_t> alpha[3];
    std::atomic<int32_t> beta[3];
    int32_t taskNumber = 0;
    // Set by the search.
    bool valueResult = false;
    double nodes = 0;
    std::vector<uint8_t> movesResult;  // packed MovesResult body
    std::vector<uint8_t> valueBody;    // 152-byte ValueResult body
};

struct TaskSearchContext {
    const uint8_t* task = nullptr;      // the 233-byte record, cache owner filled in
    int32_t evalProfile = 0;
    TaskSearchState* state = nullptr;
    // Intermediate results and progress lines, sent to the task's requester.
    std::function<void(int32_t code, const std::vector<uint8_t>& body)> report;
};

// Runs the search of one task on the calling thread until it ends or the stop
// word is set. Filled in by the engine's search.
void RunTaskSearch(TaskSearchContext& context);

// Replaces the loaded evaluation profile from path. Native modules named by the
// data are never loaded: the data came over the network. Filled in by the engine.
bool ReloadEvaluationProfile(const std::string& path);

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
    // disconnected; other requesters on the same host keep theirs.
    int StopTasksOfRequester(const NetPeerInfo& requester);
    // Number of evaluation-data updates applied so far (for tests and status).
    int EvalUpdates() const { return evalUpdates_.load(); }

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

    ITaskTransport* transport_;
    const bool affinityCheck_;
    const uint32_t affinityMask_;
    std::atomic<int> priority_;
    std::string evalPath_;
    SearchFunction search_;
    std::atomic<bool> acceptEvalData_{false};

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

    std::string pendingEvalPath_; // validated data waiting until no task runs
    std::atomic<int> evalUpdates_{0};
};
