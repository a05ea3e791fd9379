/*
 * Runs the search master, one thread that hands searches to workers in this program or at a
 * network address and gathers their answers. While it runs, that thread works on the worker,
 * requester and search tables, and other threads reach them by pushing an event to queue_, which
 * Run pops and Handle sorts by code. Statistics callers wait with a time limit for their request
 * number under statMutex_; the other queries wait on replyEvent_ without a limit. SetAffinity has
 * to come before Start, because the number of masks caps the virtual workers. Stop removes the
 * workers while the thread can still answer, then ends it.
 */
#include "shared/distsearch/SearchMaster.h"
#include "shared/distsearch/SearchProfile.h"

#include "platform/base/JobFailure.h"
#include "platform/base/Tick.h"
#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/SearchNode.h"
#include "shared/msgqueue/MsgBlockPool.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Shared by the whole process, not kept per master; Handle sets it back to 0 with each
// SMREQ_SEARCH.
std::atomic<double> g_abandonedNodes{0};
std::atomic<bool> g_traceVerbose{false};
std::atomic<bool> g_traceConsole{false};
std::atomic<std::FILE*> g_traceFile{nullptr};

// Codes whose data lives on the caller's stack.
bool DataOnCallerStack(int32_t code) { return code == SMREQ_GET_WORKER_TASKS || code == SMREQ_SET_WORKER_ORDER; }

// Cuts the text to capacity - 1 characters and terminates it; a null text gives an empty string.
// capacity must be at least 1.
void CopyText(char16_t* out, size_t capacity, const char16_t* text) {
    size_t i = 0;
    for (; text && text[i] && i + 1 < capacity; ++i) out[i] = text[i];
    out[i] = 0;
}

} // namespace

CSearchMaster::CSearchMaster()
    : engine_(std::make_unique<CReversiEngine>()), searches_(kSearchSlots), tasks_(kTaskSlots),
      requesters_(std::make_unique<RequesterSlot[]>(kRequesterSlots)) {
    // A mask with all bits set stands for "not pinned"; Run tests masterMask_ for the same value.
    for (auto& m : workerMasks_) m = 0xFFFFFFFFu;
    for (auto& w : workers_) std::memset(&w.peer, 0, sizeof w.peer);
    searchStartTick_ = platform::GetTickCount32();
    // With a seed of 0 the engine keeps the random state it was constructed with.
    if (const uint32_t seed = EngineSeed(1)) engine_->SeedRandom(seed);
}

CSearchMaster::~CSearchMaster() {
    // The thread has to be gone before the queue is emptied, or both would be taking events from
    // it.
    Stop();
    while (auto* e = static_cast<NetEvent*>(queue_.Pop(0))) FreeEvent(e);
}

void CSearchMaster::SetProgressCallback(SearchResultCallback callback, void* user) {
    callback_ = callback;
    callbackUser_ = user;
}

void CSearchMaster::SetAffinity(uint32_t masterMask, int count, const uint32_t* masks) {
    masterMask_ = masterMask;
    // Clamped to 0..kVirtualWorkers, which also keeps the loop below inside workerMasks_; masks
    // must hold at least this many entries.
    affinityCount_ = count < 0 ? 0 : count > kVirtualWorkers ? kVirtualWorkers : count;
    // Workers past the masks (started later by a larger worker count) are not pinned.
    for (int i = 0; i < kVirtualWorkers; ++i) workerMasks_[i] = i < affinityCount_ ? masks[i] : 0xFFFFFFFFu;
}

// Returns 0 and changes nothing when the master already runs. client may be null: no routes are
// added then, and only this program's own workers can be reached.
int CSearchMaster::Start(CNetClient* client, int workerCount, int hyperThreading, const char16_t* name) {
    if (thread_.Running()) return 0;
    client_ = client;
    if (client_) {
        // Search requests and remote workers' answers that reach the client under these codes land
        // in the same queue as local requests, so the master thread handles both in turn.
        for (int32_t code : {int32_t{SMREQ_SEARCH}, int32_t{WKMSG_MOVES_RESULT}, int32_t{WKMSG_PROGRESS},
                             int32_t{WKMSG_VALUE_RESULT}, int32_t{WKMSG_PARTIAL_RESULT}})
            client_->AddRoute(-1, code, &queue_);
        routesAdded_ = true;
    }
    virtualCount_ = 0;
    CopyText(name_, 32, name);
    // The program itself is requester slot 0, registered before any request arrives.
    RequesterSlot& self = requesters_[0];
    // A capacity of 0 marks an unused slot. After a Stop the slot is already filled, so a second
    // Start keeps its limits and its worker order.
    if (!self.capacity) {
        std::memset(&self.peer, 0, sizeof self.peer);
        self.capacity = kWorkerEntries;
        self.priorityLimit = 6;
        self.listLength = 0;
        self.searchCount = 0;
        self.orderLength = 0;
    }
    // Cleared before the thread exists; cleared later, it could wipe out the true that a thread
    // out of memory has just set, and StopVirtualWorkers would wait forever.
    threadEnded_.store(false);
    thread_.Start("SearchMaster", [this] {
        try {
            Run();
        } catch (const std::bad_alloc&) {
            // The thread ends. The program hears of it as of memory running out in
            // an event; a console program, with no loop to tell, by this line.
            std::fprintf(stderr, "search master: out of memory\n");
            platform::HandJobExceptionToApplication(std::current_exception());
            // Nobody is left to answer a stop: whoever waits for one goes on.
            threadEnded_.store(true);
            workersRemoved_.Set();
        }
    });

    SetSearchMasterQueue(&queue_);
    StartVirtualWorkers(workerCount, hyperThreading);
    return 1;
}

// The order matters: removing the workers needs a master that still answers, the quit event comes
// after that, and the queue is withdrawn from others once the thread has ended.
void CSearchMaster::Stop() {
    if (!thread_.Running()) return;
    StopVirtualWorkers();
    queue_.Push(NewMsgEvent(SMREQ_QUIT, 0, nullptr));
    thread_.Join();
    // Another master may have registered its own queue since; that one is left alone.
    if (GetSearchMasterQueue() == &queue_) SetSearchMasterQueue(nullptr);
    // Every route the master registered goes, so that the client never posts into a
    // queue whose owner has stopped reading (or is about to be destroyed).
    if (client_ && routesAdded_) client_->RemoveRoutesTo(&queue_);
    routesAdded_ = false;
}

// Asking for 8 workers with 4 affinity masks starts 4; without masks none start, and only the
// settings are noted for RunsVirtualWorkers.
void CSearchMaster::StartVirtualWorkers(int count, int hyperThreading) {
    // No more workers than the pinning gives processors, at start-up and at every
    // later restart alike.
    if (count > affinityCount_) count = affinityCount_;
    if (count > kVirtualWorkers) count = kVirtualWorkers;
    if (count <= 0) {
        virtualCount_ = 0;
        virtualHyperThreading_ = hyperThreading;
        return;
    }
    // The threads are started before the master hears of them, so it never has a task for a worker
    // that was not started.
    for (int i = 0; i < count; ++i) virtualWorkers_[i].Start(this, i, workerMasks_[i]);
    auto* d = static_cast<WorkerDescriptor*>(AllocMsgBlock(sizeof(WorkerDescriptor)));
    std::memset(d, 0, sizeof *d);
    CopyText(d->peer.handle, 32, name_);
    CopyText(d->peer.profile, 32, u"Application (Virtual Worker)");
    d->threadCount = count;
    d->hyperThreading = hyperThreading;
    // The event's value must be the size of the block: Handle checks it against the record's size
    // and FreeEvent passes it to FreeMsgBlock.
    queue_.Push(NewMsgEvent(SMREQ_ADD_WORKER, sizeof(WorkerDescriptor), d));
    virtualCount_ = count;
    virtualHyperThreading_ = hyperThreading;
}

void CSearchMaster::StopVirtualWorkers() {
    if (virtualCount_ == 0) return;
    // The master takes the workers out of its tables and sets the stop word of every
    // task they run, so a running search ends and the worker reads its QUIT.
    auto* peer = static_cast<NetPeerInfo*>(AllocMsgBlock(sizeof(NetPeerInfo)));
    // The peer stays all zero on purpose: address 0 stands for this program's own workers, any
    // other address for a remote one.
    std::memset(peer, 0, sizeof *peer);
    // Reset before the push; the other way round, a quick answer could be wiped out and the wait
    // below would never end.
    workersRemoved_.Reset();
    queue_.Push(NewMsgEvent(SMREQ_REMOVE_WORKER, sizeof(NetPeerInfo), peer));
    // Once the master has taken them out it sends them nothing more; tasks still in
    // an inbox after the worker ended were forgotten by the master and are freed here.
    if (thread_.Running() && !threadEnded_.load()) workersRemoved_.Wait(platform::kInfinite);
    for (int i = 0; i < virtualCount_; ++i) virtualWorkers_[i].Quit();
    virtualCount_ = 0;
}

bool CSearchMaster::RunsVirtualWorkers(int count, int hyperThreading) const {
    // The count StartVirtualWorkers would start.
    const int started = std::max(0, std::min({count, affinityCount_, kVirtualWorkers}));
    return started == virtualCount_ && hyperThreading == virtualHyperThreading_;
}

void CSearchMaster::RestartVirtualWorkers(int count, int hyperThreading) {
    // Equal settings leave the workers alone, so searches under way are not broken off for
    // nothing.
    if (RunsVirtualWorkers(count, hyperThreading)) return;
    if (count > affinityCount_) count = affinityCount_;
    StopVirtualWorkers();
    StartVirtualWorkers(count, hyperThreading);
}

// Out-of-range levels are clamped to 0..kPriorityIndexCount - 1. The level is stored before the
// generation goes up, so a thread that sees the new generation also reads the new level or a later
// one.
void CSearchMaster::SetWorkerPriority(int index) {
    if (index < 0) index = 0;
    if (index >= kPriorityIndexCount) index = kPriorityIndexCount - 1;
    priorityIndex_.store(index);
    priorityGeneration_.fetch_add(1);
    // Every running worker takes the level at once, in the middle of a task too.
    for (CVirtualWorker& w : virtualWorkers_) w.ApplyPriority(index);
}

void CSearchMaster::AddAbandonedNodes(double nodes) { g_abandonedNodes.fetch_add(nodes, std::memory_order_relaxed); }

double CSearchMaster::AbandonedNodes() { return g_abandonedNodes.load(std::memory_order_relaxed); }

// The file is used but not closed here; it has to stay open for as long as Trace may write to it.
void CSearchMaster::SetTrace(bool verbose, bool console, std::FILE* logFile) {
    g_traceConsole.store(console, std::memory_order_relaxed);
    g_traceFile.store(logFile, std::memory_order_relaxed);
    g_traceVerbose.store(verbose, std::memory_order_relaxed);
}

bool CSearchMaster::TraceOn() { return g_traceVerbose.load(std::memory_order_relaxed); }

void CSearchMaster::Trace(const char* format, ...) {
    if (!g_traceVerbose.load(std::memory_order_relaxed)) return;
    const bool console = g_traceConsole.load(std::memory_order_relaxed);
    std::FILE* file = g_traceFile.load(std::memory_order_relaxed);
    if (!console && !file) return;
    char text[512];
    va_list args;
    va_start(args, format);
    // A longer line is cut to 511 characters, and its line break is lost with the rest.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // One call per line: other threads writing the same streams never split it.
    if (console) std::fputs(text, stdout);
    if (file) std::fputs(text, file);
}

void CSearchMaster::SetEngineTrace(bool on, bool console, std::FILE* file) {
    // The lock keeps the three settings together: a reader gets all of one call's values, never a
    // mix of two.
    std::lock_guard<std::mutex> hold(engineTraceLock_);
    engineTrace_ = {on, console, file};
}

CSearchMaster::EngineTrace CSearchMaster::GetEngineTrace() const {
    std::lock_guard<std::mutex> hold(engineTraceLock_);
    return engineTrace_;
}

// Either pointer may be null. The two counters are read one after the other, so while searches run
// the sum may not match any single moment.
void CSearchMaster::GetNodeTotals(double* nodes, uint32_t* tick) const {
    if (nodes) *nodes = allNodes_.load(std::memory_order_relaxed) + systemNodes_.load(std::memory_order_relaxed);
    if (tick) *tick = platform::GetTickCount32();
}

void CSearchMaster::GetTotals(double* nodes, uint32_t* milliseconds) const {
    if (nodes) *nodes = allNodes_.load(std::memory_order_relaxed) + systemNodes_.load(std::memory_order_relaxed);
    if (milliseconds)
        *milliseconds = busyMs_.load(std::memory_order_relaxed) + systemMs_.load(std::memory_order_relaxed);
}

// ---- Synchronous requests ----

void CSearchMaster::WaitReply() { replyEvent_.Wait(platform::kInfinite); }

// answered is statResetDone_ or statBuilt_, which the master writes under statMutex_. The number
// keeps a late answer apart: if request 5 timed out and 6 is waiting, an answer to 5 does not end
// the wait. An answer that came before the wait began is seen at once.
bool CSearchMaster::WaitStatistics(const int& answered, int request, uint32_t timeoutMs) {
    std::unique_lock lock(statMutex_);
    return statAnswered_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return answered == request; });
}

bool CSearchMaster::ResetStatisticsRequest(uint32_t timeoutMs) {
    if (!thread_.Running()) return false;
    // Resets and queries draw from one counter, so a number belongs to a single request of either
    // kind.
    const int request = ++statRequest_;
    queue_.Push(NewMsgEvent(SMREQ_RESET_STATS, request, nullptr));
    return WaitStatistics(statResetDone_, request, timeoutMs);
}

bool CSearchMaster::GetStatistics(std::vector<StatRow>& rows, uint32_t timeoutMs) {
    // Cleared first, so a stopped master or a timeout leaves the caller with no rows rather than
    // old ones.
    rows.clear();
    if (!thread_.Running()) return false;
    const int request = ++statRequest_;
    queue_.Push(NewMsgEvent(SMREQ_GET_STATS, request, nullptr));
    if (!WaitStatistics(statBuilt_, request, timeoutMs)) return false;
    std::lock_guard lock(statMutex_);
    // Copied under the lock, because the master may be replacing statRows_ for another request.
    rows = statRows_;
    return true;
}

int CSearchMaster::GetWorkerTasks(int requesterSlot, WorkerListRow** rows) {
    *rows = nullptr;
    if (!thread_.Running()) return 0;
    // The query lies on this stack, and rows points to the caller's variable. Both outlast the
    // request only because WaitReply does not return before the master has finished; giving this
    // wait a time limit would leave the master writing to dead memory.
    WorkerListQuery query{rows, requesterSlot};
    // One event serves GetWorkerTasks, SetWorkerOrder and GetRunningSearches, so these calls have
    // to be made one at a time. The reset comes before the push so that a quick answer is not
    // lost.
    replyEvent_.Reset();
    queue_.Push(NewMsgEvent(SMREQ_GET_WORKER_TASKS, 0, &query));
    WaitReply();
    // The count belongs to the array in *rows, which the caller now owns and releases with
    // delete[]. When there is nothing to list, the result is 0 and *rows stays null.
    return workerListCount_;
}

void CSearchMaster::SetWorkerOrder(int count, const WorkerOrderEntry* entries) {
    if (!thread_.Running()) return;
    // Slot 0, the program itself. entries is read in place by the master, so it only has to last
    // until this call returns.
    WorkerOrderUpdate update{0, count, entries};
    replyEvent_.Reset();
    queue_.Push(NewMsgEvent(SMREQ_SET_WORKER_ORDER, 0, &update));
    WaitReply();
}

int CSearchMaster::GetRunningSearches(std::vector<RunningSearchInfo>& out) {
    out.clear();
    if (!thread_.Running()) return 0;
    replyEvent_.Reset();
    queue_.Push(NewMsgEvent(SMREQ_GET_TASKS, 0, nullptr));
    WaitReply();
    // The master has filled snapshot_ before it set the event and leaves it alone until the next
    // SMREQ_GET_TASKS.
    out = snapshot_;
    return static_cast<int>(out.size());
}

// ---- Master thread ----

void CSearchMaster::FreeEvent(NetEvent* event) {
    if (!event) return;
    // Data on a caller's stack must not go to the block pool, and by now that caller may have
    // returned.
    if (!DataOnCallerStack(event->code) && event->data)
        FreeMsgBlock(event->data, event->value > 0 ? static_cast<size_t>(event->value) : 0);
    DeleteMsgEvent(event);
}

void CSearchMaster::Run() {
    platform::SetCurrentThreadPriority(platform::ThreadPriority::TimeCritical);
    if (masterMask_ != 0xFFFFFFFFu) platform::SetCurrentThreadAffinity(masterMask_);
    uint32_t lastCheck = Now();
    queue_.SetSpinBeforeWait(static_cast<uint32_t>(HandOverSpin()));
    for (;;) {
        // 0 means profiling was off when the wait began; it then stays off for this round, so
        // switching it on midway never yields a time measured from 0.
        const int64_t waitStart = searchprofile::Enabled() ? searchprofile::NowNs() : 0;
        // Wakes after a second without events too, so that time limits are checked while the
        // master is idle.
        auto* event = static_cast<NetEvent*>(queue_.Pop(1000));
        const int64_t handleStart = waitStart != 0 ? searchprofile::NowNs() : 0;
        if (waitStart != 0) searchprofile::MasterIdle(handleStart - waitStart);
        const uint32_t now = Now();
        // Under steady load this is what runs the checks about once a second. The unsigned
        // difference survives the tick count's wrap: from 0xFFFFFF00 to 0x300 it gives 1024.
        if (now - lastCheck >= 1000) {
            CheckTimeouts();
            CheckBusyRemoteWorkers();
            lastCheck = now;
        }
        if (!event) continue;
        if (event->code == SMREQ_QUIT) {
            // Ends the searches at depth 0 with code 0, not as cancelled. The slot is tested anew
            // each time round, since EndSearch may have changed the table.
            for (int slot = 0; slot < kSearchSlots; ++slot)
                if (searches_[slot] && searches_[slot]->depth == 0) EndSearch(slot, 0);
            FreeEvent(event);
            return;
        }
        try {
            Handle(event);
        } catch (...) {
            // Frees the event before the exception leaves the loop; the handler in Start then ends
            // the thread and releases whoever waits for the workers' removal.
            FreeEvent(event);
            throw;
        }
        FreeEvent(event);
        if (handleStart != 0) searchprofile::MasterBusy(searchprofile::NowNs() - handleStart);
    }
}

void CSearchMaster::Handle(NetEvent* e) {
    // For events with data, value is the length in bytes. Fixed records that are missing or too
    // short are ignored, and results of varying length get the size passed on. Without data, value
    // can carry a slot or a request number.
    const size_t size = e->value > 0 ? static_cast<size_t>(e->value) : 0;
    auto* data = static_cast<uint8_t*>(e->data);
    switch (e->code) {
    case SMREQ_ADD_WORKER:
        if (data && size >= sizeof(WorkerDescriptor)) AddWorker(*reinterpret_cast<WorkerDescriptor*>(data));
        break;
    case SMREQ_REMOVE_WORKER:
        if (data && size >= sizeof(NetPeerInfo)) RemoveWorker(*reinterpret_cast<NetPeerInfo*>(data));
        break;
    case SMREQ_SEARCH:
        g_abandonedNodes.store(0, std::memory_order_relaxed);
        searchStartTick_ = platform::GetTickCount32();
        StartSearch(e);
        break;
    case SMREQ_CANCEL_TASK:
        if (e->value >= 0 && e->value < kSearchSlots && searches_[e->value] && searches_[e->value]->depth == 0) {
            // Read first, because after EndSearch the slot may no longer hold this search.
            const int requester = searches_[e->value]->requesterSlot;
            EndSearch(e->value, SEARCHRESULT_CANCELLED);
            Dispatch(requester);
        }
        break;
    case SMREQ_ADD_CLIENT:
        if (data && size >= sizeof(ClientDescriptor)) AddClient(*reinterpret_cast<ClientDescriptor*>(data));
        break;
    case SMREQ_REMOVE_CLIENT:
        if (data && size >= sizeof(NetPeerInfo)) RemoveClient(*reinterpret_cast<NetPeerInfo*>(data));
        break;
    case SMREQ_ABORT_SEARCH:
        if (data && size >= sizeof(AbortSearchRequest)) AbortSearches(reinterpret_cast<AbortSearchRequest*>(data));
        break;
    case SMREQ_RESET_STATS: ResetStatistics(e->value); break;
    case SMREQ_GET_STATS: BuildStatistics(e->value); break;
    case SMREQ_GET_TASKS: SnapshotSearches(); break;
    case SMREQ_RELEASE_CACHE:
        if (data && size >= sizeof(ReleaseCacheRequest)) ReleaseCache(reinterpret_cast<ReleaseCacheRequest*>(data));
        break;
    case SMREQ_GET_WORKER_TASKS:
        if (data) CopyWorkerList(reinterpret_cast<WorkerListQuery*>(data));
        // Set even when there was no data to work on, since the caller waits without a time limit.
        replyEvent_.Set();
        break;
    case SMREQ_SET_WORKER_ORDER:
        if (data) InstallWorkerOrder(reinterpret_cast<WorkerOrderUpdate*>(data));
        replyEvent_.Set();
        break;
    case WKMSG_MOVES_RESULT:
        if (data) OnMovesResult(e, data, size);
        break;
    case WKMSG_LOCAL_MOVES_RESULT:
    case WKMSG_LOCAL_VALUE_RESULT:
        if (data && size >= sizeof(LocalResult)) {
            // The block holds only pointers to the result and its task. Both are released here,
            // after the result has been handled; the block itself goes with the event in
            // FreeEvent.
            auto* local = reinterpret_cast<LocalResult*>(data);
            if (searchprofile::Enabled() && local->task && local->task->answeredNs != 0)
                searchprofile::AnswerWaited(searchprofile::NowNs() - local->task->answeredNs);
            if (e->code == WKMSG_LOCAL_MOVES_RESULT) {
                OnMovesResult(e, static_cast<uint8_t*>(local->result), kMovesResultBlockBytes);
                FreeMsgBlock(local->result, kMovesResultBlockBytes);
            } else {
                OnValueResult(e, *static_cast<ValueResult*>(local->result));
                FreeMsgBlock(local->result, sizeof(ValueResult));
            }
            DeleteLocalTask(local->task);
        }
        break;
    case WKMSG_PROGRESS:
        if (data) OnProgress(e, data, size);
        break;
    case WKMSG_VALUE_RESULT:
        if (data && size >= sizeof(ValueResult)) OnValueResult(e, *reinterpret_cast<ValueResult*>(data));
        break;
    case WKMSG_PARTIAL_RESULT:
        if (data) OnPartialResult(e, data, size);
        break;
    default: break; // SMREQ_SEARCH_REPLY and anything unknown: never meant for the master
    }
}

void CSearchMaster::CheckTimeouts() {
    const uint32_t now = Now();
    for (int slot = 0; slot < kSearchSlots; ++slot) {
        SearchNode* s = searches_[slot].get();
        // Time limits count for searches at depth 0 alone, and a limit of 0 or less means none.
        if (!s || s->depth != 0 || s->head.timeLimitMs <= 0) continue;
        const uint32_t elapsed = now - s->startTick;
        // Ends up to 100 ms early rather than a whole check late: with a limit of 5000 ms, 4899 ms
        // elapsed goes on and 4900 ms stops the search.
        if (static_cast<int64_t>(elapsed) + 100 < s->head.timeLimitMs) continue;
        if (!s->whole) {
            const int requester = s->requesterSlot;
            // A best result found so far is delivered as the answer; without one the search ends
            // as cancelled.
            if (s->hasBest) {
                SearchResult best = s->best;
                DeliverResult(*s, best);
                EndSearch(slot, 0);
            } else {
                EndSearch(slot, SEARCHRESULT_CANCELLED);
            }
            Dispatch(requester);
        } else if (s->moveCount > 0 && s->moves[0].task >= 0) {
            // A search marked whole is not ended here: its task's workers are told to cancel.
            // Zeroing the limit keeps the next check from telling them again. While no task has
            // been given out, the limit stays and a later check tries again.
            SendToTaskWorkers(s->moves[0].task, WKMSG_TASK_CANCEL);
            s->head.timeLimitMs = 0;
            s->cancelled = true;
        }
    }
}

// Gives each key a small number: 0 for key 0, otherwise its own number from 1 to 254. Once those
// are taken, every further key shares 255, so an owner numbered 255 need not be alone.
int CSearchMaster::GetCacheOwnerId(int32_t key) {
    if (key == 0) return 0;
    // All entries are searched for the key before a free one is taken, so no key gets two numbers.
    for (int i = 1; i <= 254; ++i)
        if (cacheOwnerKeys_[i] == key) return i;
    for (int i = 1; i <= 254; ++i)
        if (cacheOwnerKeys_[i] == 0) {
            cacheOwnerKeys_[i] = key;
            return i;
        }
    return 255;
}

void CSearchMaster::AbortSearches(AbortSearchRequest* request) {
    // -1 when the requester has no slot; its searches are still cancelled below, only the Dispatch
    // is left out.
    const int requester = FindRequester(request->requester);
    for (int slot = 0; slot < kSearchSlots; ++slot) {
        SearchNode* s = searches_[slot].get();
        if (s && s->depth == 0 && CNetClient::SamePeer(s->requester, request->requester))
            EndSearch(slot, SEARCHRESULT_CANCELLED);
    }
    if (requester >= 0) Dispatch(requester);
    // Pushed last, so whoever waits on the reply queue knows the searches have been ended. A null
    // reply means nobody waits.
    if (request->reply) request->reply->Push(SearchMasterAck());
}

void CSearchMaster::ReleaseCache(ReleaseCacheRequest* request) {
    for (int i = 0; i < kWorkerEntries; ++i) {
        const WorkerEntry& w = workers_[i];
        // Thread 0 stands for its whole peer: a machine with 8 worker threads gets one message,
        // and the local table is cleared once.
        if (w.threadIndex != 0) continue;
        if (w.peer.address != 0) {
            if (client_) {
                CacheOwnerRef ref{request->ownerId, 0};
                client_->Send(0, w.peer, WKMSG_CACHE_CLEAR, sizeof ref, &ref, true);
            }
        } else {
            g_ReversiHash.ClearOwnerEntries(request->ownerId);
        }
    }
    if (request->reply) request->reply->Push(SearchMasterAck());
}

// Does nothing for entries other than a peer's thread 0, so ReleaseCacheGeneration can simply pass
// every index.
void CSearchMaster::ReleaseCacheGenerationOn(int entry, uint8_t ownerId, int32_t ownerKey) {
    const WorkerEntry& w = workers_[entry];
    if (w.threadIndex != 0) return;
    if (w.peer.address != 0) {
        if (client_) {
            CacheOwnerRef ref{ownerId, ownerKey};
            client_->Send(0, w.peer, WKMSG_CACHE_RELEASE, sizeof ref, &ref, true);
        }
    } else {
        g_ReversiHash.DropOwnerGenerations(ownerId, ownerKey);
    }
}

void CSearchMaster::ReleaseCacheGeneration(uint8_t ownerId, int32_t ownerKey) {
    for (int i = 0; i < kWorkerEntries; ++i) ReleaseCacheGenerationOn(i, ownerId, ownerKey);
}

void CSearchMaster::ResetStatistics(int request) {
    for (auto& w : workers_) {
        // A negative thread index marks an entry without a worker.
        if (w.threadIndex < 0) continue;
        w.nodes = 0;
        w.busyMs = 0;
    }
    allNodes_.store(0, std::memory_order_relaxed);
    systemNodes_.store(0, std::memory_order_relaxed);
    busyMs_.store(0, std::memory_order_relaxed);
    systemMs_.store(0, std::memory_order_relaxed);
    {
        // The counters are zeroed before the number is published, so a caller who sees its number
        // finds the reset done. Writing it under the lock keeps a waiter from missing the
        // notification between its test and its sleep.
        std::lock_guard lock(statMutex_);
        statResetDone_ = request;
    }
    statAnswered_.notify_all();
}

// Row 0 is the total and has no name, row 1 the system's own share, and one row per worker thread
// follows. The rows are built without the lock, which is held just for handing them over.
void CSearchMaster::BuildStatistics(int request) {
    std::vector<StatRow> rows;
    StatRow total{};
    total.nodes = allNodes_.load(std::memory_order_relaxed) + systemNodes_.load(std::memory_order_relaxed);
    total.busyMs =
        static_cast<int32_t>(busyMs_.load(std::memory_order_relaxed) + systemMs_.load(std::memory_order_relaxed));
    rows.push_back(total);
    StatRow system{};
    CopyText(system.name, 48, u"System");
    system.nodes = systemNodes_.load(std::memory_order_relaxed);
    system.busyMs = static_cast<int32_t>(systemMs_.load(std::memory_order_relaxed));
    rows.push_back(system);
    for (const auto& w : workers_) {
        if (w.threadIndex < 0) continue;
        StatRow row{};
        // One character more than the field, so a handle that fills it completely still ends in a
        // zero.
        char16_t handle[33] = {};
        std::memcpy(handle, w.peer.handle, sizeof w.peer.handle);
        std::u16string name(handle);
        // Thread 3 of a peer with the handle "alpha" is listed as "alpha3".
        for (char c : std::to_string(w.threadIndex)) name.push_back(static_cast<char16_t>(c));
        CopyText(row.name, 48, name.c_str());
        char16_t profile[33] = {};
        std::memcpy(profile, w.peer.profile, sizeof w.peer.profile);
        CopyText(row.description, 64, profile);
        row.nodes = w.nodes;
        row.busyMs = static_cast<int32_t>(w.busyMs);
        rows.push_back(row);
    }
    {
        std::lock_guard lock(statMutex_);
        statRows_ = std::move(rows);
        statBuilt_ = request;
    }
    statAnswered_.notify_all();
}

// Lists searches of every depth, not only those at depth 0. As it runs on the master thread, no
// search changes while it is copied.
void CSearchMaster::SnapshotSearches() {
    snapshot_.clear();
    for (int slot = 0; slot < kSearchSlots; ++slot) {
        const SearchNode* s = searches_[slot].get();
        if (!s) continue;
        RunningSearchInfo info{};
        info.slot = slot;
        info.requester = s->requester;
        info.target = s->target;
        info.stage = s->stage;
        info.empties = s->empties;
        info.startTick = s->startTick;
        snapshot_.push_back(info);
    }
    replyEvent_.Set();
}

void CSearchMaster::CopyWorkerList(WorkerListQuery* query) {
    // Count and pointer are set to "nothing" first, so each early return below leaves a valid
    // empty answer.
    workerListCount_ = 0;
    *query->rows = nullptr;
    if (query->requesterSlot < 0 || query->requesterSlot >= kRequesterSlots) return;
    const RequesterSlot& r = requesters_[query->requesterSlot];
    if (!r.capacity || r.listLength == 0) return;
    auto* rows = new WorkerListRow[r.listLength];
    for (int i = 0; i < r.listLength; ++i) {
        // Copies the whole entry, so the caller can read the rows while the master goes on
        // changing its tables.
        rows[i].entry = workers_[r.list[i].entry];
        rows[i].enabledForRequester = r.list[i].enabled;
    }
    *query->rows = rows;
    workerListCount_ = r.listLength;
}

void CSearchMaster::InstallWorkerOrder(WorkerOrderUpdate* update) {
    if (update->requesterSlot < 0 || update->requesterSlot >= kRequesterSlots) return;
    RequesterSlot& r = requesters_[update->requesterSlot];
    // Clamped to 0..kWorkerEntries before the copy into r.order.
    int count = update->count < 0 ? 0 : update->count > kWorkerEntries ? kWorkerEntries : update->count;
    // Copied one by one because entries belongs to the caller, who goes on once the reply event is
    // set.
    for (int i = 0; i < count; ++i) r.order[i] = update->entries[i];
    // A count of 0 leaves the requester with an empty order; ApplyWorkerOrder then runs in that
    // case too.
    r.orderLength = count;
    ApplyWorkerOrder(update->requesterSlot);
}
