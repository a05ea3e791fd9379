#include "ZKWorker/TaskExecutor.h"

#include "platform/base/CodePage.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Path.h"
#include "platform/base/TempFile.h"
#include "platform/base/Tick.h"
#include "shared/datafile/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace {

const int32_t kRoutedCodes[] = {WKMSG_TASK,      WKMSG_TASK_STOP,  WKMSG_CACHE_CLEAR, WKMSG_TASK_WINDOW,
                                WKMSG_EVAL_DATA, WKMSG_TASK_SPLIT, WKMSG_TASK_CANCEL, WKMSG_CACHE_RELEASE};

// Evaluation data larger than this is not a profile.
constexpr int32_t kMaxEvalDataBytes = 64 << 20;

// One requester is its address, port and session: a disconnect of one program
// stops its own tasks, not those of another program on the same host.
bool SamePeer(const NetPeerInfo& a, const NetPeerInfo& b) {
    return a.address == b.address && a.port == b.port && a.remoteSession == b.remoteSession;
}

// The task record inside a received message (packed: any address will do).
WorkerTask* TaskOf(NetEvent* e) { return static_cast<WorkerTask*>(e->data); }

bool WriteWholeFile(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// A received profile must be a sound data file whose payload is an engine profile.
bool IsEvaluationDataFile(const std::string& path) {
    CDataFile file;
    std::u16string wide = platform::Utf8ToUtf16(path);
    if (!file.OpenRead(wide.c_str())) return false;
    uint8_t head[32] = {};
    int32_t got = file.Read(head, sizeof head);
    file.Close();
    static const char kAscii[] = "ZK_Engine___";
    if (got >= 16 && std::memcmp(head, kAscii, 12) == 0) return true;
    if (got >= 32) {
        for (int i = 0; i < 12; ++i)
            if (head[2 * i] != static_cast<uint8_t>(kAscii[i]) || head[2 * i + 1] != 0) return false;
        return true;
    }
    return false;
}

} // namespace

CServiceWorker::CServiceWorker(ITaskTransport* transport, bool affinityCheck, uint32_t affinityMask, int priority,
                               std::string evalPath, SearchFunction search)
    : transport_(transport), affinityCheck_(affinityCheck), affinityMask_(affinityMask), priority_(priority),
      evalPath_(std::move(evalPath)), search_(std::move(search)) {
    for (int i = 0; i < kTaskSlots; ++i) {
        slots_.push_back(std::make_unique<Slot>());
        slots_.back()->index = i;
    }
}

CServiceWorker::~CServiceWorker() {
    Shutdown();
    if (!pendingEvalPath_.empty()) ::unlink(pendingEvalPath_.c_str());
}

bool CServiceWorker::Start() {
    if (running_.load()) return false;
    for (int32_t code : kRoutedCodes)
        if (transport_) transport_->AddRoute(code, &queue_);
    running_.store(true);
    if (!mainThread_.Start("WorkerMain", [this] {
            platform::SetCurrentThreadPriority(platform::ThreadPriority::TimeCritical);
            Main();
        })) {
        running_.store(false);
        for (int32_t code : kRoutedCodes)
            if (transport_) transport_->RemoveRoute(code);
        return false;
    }
    return true;
}

void CServiceWorker::Shutdown() {
    if (!running_.load()) return;
    NetEvent* end = AllocNetEvent();
    if (end) {
        end->code = kExecutorEndCode;
        queue_.Push(end);
    } else {
        queue_.Push(reinterpret_cast<void*>(uintptr_t{1})); // no memory: a bare end marker
    }
    mainThread_.Join();
    running_.store(false);
}

void CServiceWorker::Main() {
    for (;;) {
        void* item = queue_.Pop(pendingEvalPath_.empty() ? CQue::kWaitForever : 100);
        if (!item) {
            ApplyPendingEvalData();
            continue;
        }
        if (item == reinterpret_cast<void*>(uintptr_t{1})) break;
        auto* e = static_cast<NetEvent*>(item);
        if (e->code == kExecutorEndCode) {
            FreeNetEvent(e);
            break;
        }
        switch (e->code) {
        case WKMSG_TASK:
            PlaceTask(e); // the task thread frees the block
            e = nullptr;
            break;
        case WKMSG_TASK_STOP:
        case WKMSG_TASK_SPLIT:
        case WKMSG_TASK_CANCEL: SignalTask(e); break;
        case WKMSG_TASK_WINDOW: NarrowWindow(e); break;
        case WKMSG_CACHE_CLEAR:
        case WKMSG_CACHE_RELEASE:
            if (e->data && e->value >= (e->code == WKMSG_CACHE_CLEAR ? 4 : 8) && transport_) {
                CacheOwnerRef ref{};
                std::memcpy(&ref, e->data, e->code == WKMSG_CACHE_CLEAR ? 4 : 8);
                // Only what the sender owns here: an id it never used names nobody's
                // entries, or another requester's.
                const uint8_t id = ref.ownerId >= 0 && ref.ownerId <= 254
                                       ? LocalCacheOwner(e->peer, static_cast<uint8_t>(ref.ownerId), false)
                                       : 0;
                if (id == 0 || id == 255) {
                } else if (e->code == WKMSG_CACHE_CLEAR) {
                    transport_->ClearCacheOwner(id);
                } else {
                    transport_->ReleaseCacheKey(id, ref.ownerKey);
                }
            }
            break;
        case WKMSG_EVAL_DATA: OnEvalData(e); break;
        default: break;
        }
        if (e) FreeNetEvent(e);
        NotifyChange();
        ApplyPendingEvalData();
    }

    for (int32_t code : kRoutedCodes)
        if (transport_) transport_->RemoveRoute(code);
    while (void* item = queue_.Pop(0))
        if (item != reinterpret_cast<void*>(uintptr_t{1})) FreeNetEvent(static_cast<NetEvent*>(item));
    shuttingDown_.store(true);
    {
        std::lock_guard lock(mutex_);
        for (auto& s : slots_) s->state.stop.store(1);
    }
    NotifyChange();
    for (auto& s : slots_) s->thread.Join();
}

int CServiceWorker::EffectivePriority(uint32_t requested, int workerPriority) {
    int p = requested < static_cast<uint32_t>(workerPriority) ? static_cast<int>(requested) : workerPriority;
    return std::clamp(p, 0, 5);
}

int CServiceWorker::AffinityProcessor(int slot, uint32_t mask, int processors) {
    if (mask == 0) return -1;
    int n = std::min({processors, 32, std::popcount(mask)});
    if (n <= 0) return -1;
    int k = slot % n;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(mask & (1u << bit))) continue;
        if (k-- == 0) return bit;
    }
    return -1;
}

void CServiceWorker::SetPriority(int index) {
    std::lock_guard lock(mutex_);
    priority_.store(std::clamp(index, 0, 5));
    // Running tasks take the new level at once, whatever they asked for.
    for (auto& s : slots_)
        if (s->busy && s->threadId > 0) platform::SetThreadPriorityIndex(s->threadId, priority_.load());
}

CServiceWorker::Slot* CServiceWorker::FindTaskSlot(int32_t taskNumber, const NetPeerInfo& from) {
    for (auto& s : slots_)
        if (s->busy && s->state.taskNumber == taskNumber && SamePeer(s->block->peer, from)) return s.get();
    return nullptr;
}

void CServiceWorker::AddBusyTime(uint32_t now) {
    uint64_t total = uint64_t{platform::TicksSince(busyStart_, now)} + stats_.busyMilliseconds;
    stats_.busySeconds += static_cast<uint32_t>(total / 1000);
    stats_.busyMilliseconds = static_cast<uint32_t>(total % 1000);
    busyStart_ = now;
}

void CServiceWorker::PlaceTask(NetEvent* e) {
    // A task that was told to stop, end its pre-check or cancel must have ended
    // before the next one is placed.
    for (auto& s : slots_) {
        if (s->endEvent) {
            s->endEvent->Wait(platform::kInfinite);
            std::lock_guard lock(mutex_);
            s->endEvent.reset();
        }
    }
    std::unique_lock lock(mutex_);
    ++stats_.evaluations;
    if (!e->data || e->value < kWorkerTaskSize || !CheckRemoteTask(*TaskOf(e))) {
        lock.unlock();
        FreeNetEvent(e);
        return;
    }
    Slot* slot = nullptr;
    for (auto& s : slots_)
        if (!s->busy) {
            slot = s.get();
            break;
        }
    if (!slot) {
        lock.unlock();
        FreeNetEvent(e); // all slots busy: the master's time-out resends or cancels it
        return;
    }
    uint32_t now = platform::GetTickCount32();
    if (++runningCount_ == 1) busyStart_ = now;
    stats_.maxParallel = std::max(stats_.maxParallel, static_cast<uint32_t>(runningCount_));
    slot->thread.Join(); // the slot's previous task thread has already let go of it
    WorkerTask* task = TaskOf(e);
    task->cacheOwnerId = LocalCacheOwner(e->peer, task->cacheOwnerId, true);
    slot->block = e;
    slot->startTick = now;
    slot->serial = nextSerial_++;
    slot->cancel = false;
    TaskSearchState& st = slot->state;
    for (int i = 0; i < 3; ++i) {
        st.alpha[i].store(-1000000);
        st.beta[i].store(1000000);
    }
    st.stop.store(0);
    st.precheckEnd.store(0);
    st.valueResult = false;
    st.nodes = 0;
    st.movesResult.clear();
    st.valueBody.clear();
    st.taskNumber = task->serial;
    slot->busy = true;
    if (!slot->thread.Start("WorkerTask", [this, slot] { RunTask(slot); })) {
        slot->busy = false;
        slot->block = nullptr;
        --runningCount_;
        lock.unlock();
        FreeNetEvent(e);
    }
}

void CServiceWorker::RunTask(Slot* slot) {
    const WorkerTask* task = TaskOf(slot->block);
    NetPeerInfo requester = slot->block->peer;
    {
        // Under the slots' lock: a change of the worker's level either comes
        // before this and is read here, or after and finds the thread's id.
        std::lock_guard lock(mutex_);
        slot->threadId = platform::CurrentThreadId();
        // Each of the six levels (idle to highest) is a nice value of its own.
        platform::SetThreadPriorityIndex(
            slot->threadId, EffectivePriority(static_cast<uint32_t>(task->priorityIndex), priority_.load()));
    }
    if (affinityCheck_) {
        int cpu = AffinityProcessor(slot->index, affinityMask_, platform::LogicalProcessorCount());
        if (cpu >= 0) platform::SetCurrentThreadAffinity(uint64_t{1} << cpu);
    }
    TaskSearchContext context;
    context.task = task;
    context.state = &slot->state;
    context.report = [this, requester](int32_t code, const std::vector<uint8_t>& body) {
        if (transport_ && (code == WKMSG_PARTIAL_RESULT || code == WKMSG_PROGRESS))
            transport_->Send(requester, code, body.data(), static_cast<int32_t>(body.size()));
    };
    search_(context);

    bool cancelled, stopped;
    {
        std::lock_guard lock(mutex_);
        slot->threadId = 0;
        if (--runningCount_ == 0) AddBusyTime(platform::GetTickCount32());
        stats_.nodes += slot->state.nodes;
        cancelled = slot->cancel;
        stopped = slot->state.stop.load() != 0;
    }
    const TaskSearchState& st = slot->state;
    if (transport_ && !shuttingDown_.load()) {
        if (cancelled) {
            if (!st.movesResult.empty())
                transport_->Send(requester, WKMSG_MOVES_RESULT, st.movesResult.data(),
                                 static_cast<int32_t>(st.movesResult.size()));
        } else if (!stopped) {
            if (st.valueResult && !st.valueBody.empty())
                transport_->Send(requester, WKMSG_VALUE_RESULT, st.valueBody.data(),
                                 static_cast<int32_t>(st.valueBody.size()));
            else if (!st.movesResult.empty())
                transport_->Send(requester, WKMSG_MOVES_RESULT, st.movesResult.data(),
                                 static_cast<int32_t>(st.movesResult.size()));
        }
    }
    {
        std::lock_guard lock(mutex_);
        FreeNetEvent(slot->block);
        slot->block = nullptr;
        slot->busy = false;
        if (slot->endEvent) slot->endEvent->Set();
    }
    NotifyChange();
}

void CServiceWorker::SignalTask(NetEvent* e) {
    std::lock_guard lock(mutex_);
    Slot* slot = FindTaskSlot(e->value, e->peer);
    if (!slot) return;
    if (e->code == WKMSG_TASK_STOP) {
        slot->state.stop.store(1);
    } else if (e->code == WKMSG_TASK_SPLIT) {
        slot->state.precheckEnd.store(1);
    } else {
        slot->cancel = true;
        slot->state.stop.store(1);
    }
    slot->endEvent = std::make_unique<platform::Event>(false, false);
}

void CServiceWorker::NarrowWindow(NetEvent* e) {
    if (!e->data || e->value < kWorkerTaskSize) return;
    const WorkerTask* body = TaskOf(e);
    int32_t k = body->sideToMove; // the window slot
    if (k < 0 || k > 2) return;
    int32_t a = ClampRemoteWindow(body->alpha);
    int32_t b = ClampRemoteWindow(body->beta);
    std::lock_guard lock(mutex_);
    Slot* slot = FindTaskSlot(body->serial, e->peer);
    if (!slot) return;
    static const int kMirror[3] = {0, 2, 1};
    int m = kMirror[k];
    slot->state.alpha[k].store(a);
    slot->state.beta[k].store(b);
    slot->state.alpha[m].store(-b);
    slot->state.beta[m].store(-a);
}

void CServiceWorker::OnEvalData(NetEvent* e) {
    // Evaluation data replaces what every later task computes with: it is taken
    // only when the settings allow updates, from an admitted requester, and only
    // when it is a sound engine profile.
    if (!acceptEvalData_.load() || !transport_ || !transport_->IsAdmittedPeer(e->peer)) return;
    if (!e->data || e->value <= 0 || e->value > kMaxEvalDataBytes) return;
    std::string temp;
    int fd = platform::CreateTemporaryBeside(evalPath_, temp, true);
    if (fd < 0) return;
    bool ok = ::fchmod(fd, 0600) == 0 &&
              WriteWholeFile(fd, static_cast<const uint8_t*>(e->data), static_cast<size_t>(e->value)) &&
              ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || !IsEvaluationDataFile(temp)) {
        ::unlink(temp.c_str());
        return;
    }
    if (!pendingEvalPath_.empty()) ::unlink(pendingEvalPath_.c_str());
    pendingEvalPath_ = temp;
}

void CServiceWorker::ApplyPendingEvalData() {
    if (pendingEvalPath_.empty()) return;
    {
        // Only this thread places tasks, so none can start between the check and
        // the swap: no search ever sees a half-loaded profile.
        std::lock_guard lock(mutex_);
        if (runningCount_ > 0) return;
    }
    // The data is loaded from the temporary file before it replaces the stored
    // one: data that does not load as a profile leaves both the profile in use
    // and the file it came from as they were.
    if (ReloadEvaluationProfile(pendingEvalPath_) && ::rename(pendingEvalPath_.c_str(), evalPath_.c_str()) == 0)
        evalUpdates_.fetch_add(1);
    else
        ::unlink(pendingEvalPath_.c_str());
    pendingEvalPath_.clear();
    NotifyChange();
}

int CServiceWorker::GetServiceTasks(ServiceTaskInfo* records, int capacity) {
    // The record holds the start discs as well as the moves (and maybe moves that
    // cannot be played): the empties are counted on the replayed board.
    auto scratch = std::make_unique<CReversiEngine>();
    std::lock_guard lock(mutex_);
    int n = 0;
    for (auto& s : slots_) {
        if (!s->busy || n >= capacity) continue;
        const WorkerTask* task = TaskOf(s->block);
        scratch->SetGameRecord(TaskPosition(*task));
        const int empty = scratch->board.GetDiscCount(0);
        int32_t depth = task->settings[0];
        int32_t wld = task->settings[1];
        int32_t exact = task->settings[2];
        int32_t prep = task->settings[3];
        ServiceTaskInfo& r = records[n++];
        r.requester = s->block->peer;
        r.workKind = empty <= exact ? SEARCHKIND_EXACT : empty <= wld ? SEARCHKIND_WLD : depth;
        r.preparation = (r.workKind == SEARCHKIND_EXACT || r.workKind == SEARCHKIND_WLD) && prep >= 0 ? prep : 0;
        r.emptySquares = empty;
        r.startTick = s->startTick;
        r.serial = s->serial;
    }
    return n;
}

void CServiceWorker::KillServiceTask(int32_t serial) {
    {
        std::lock_guard lock(mutex_);
        for (auto& s : slots_)
            if (s->busy && s->serial == serial) s->state.stop.store(1);
    }
    NotifyChange();
}

uint8_t CServiceWorker::LocalCacheOwner(const NetPeerInfo& requester, uint8_t ownerId, bool create) {
    std::lock_guard lock(ownersMutex_);
    int free = 0;
    for (int id = 1; id <= 254; ++id) {
        const CacheOwner& o = cacheOwners_[id];
        if (o.used && o.ownerId == ownerId && SamePeer(o.requester, requester)) return static_cast<uint8_t>(id);
        if (!o.used && free == 0) free = id;
    }
    if (!create) return 0;
    if (free == 0) return 255;
    cacheOwners_[free].used = true;
    cacheOwners_[free].requester = requester;
    cacheOwners_[free].ownerId = ownerId;
    return static_cast<uint8_t>(free);
}

int CServiceWorker::StopTasksOfRequester(const NetPeerInfo& requester) {
    {
        // Entries already filed under a freed id stay; a later owner of the id
        // may clear them, which costs nothing but cache.
        std::lock_guard owners(ownersMutex_);
        for (CacheOwner& o : cacheOwners_)
            if (o.used && SamePeer(o.requester, requester)) o.used = false;
    }
    int n = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto& s : slots_)
            if (s->busy && SamePeer(s->block->peer, requester)) {
                s->state.stop.store(1);
                ++n;
            }
    }
    NotifyChange();
    return n;
}

int CServiceWorker::RunningCount() {
    std::lock_guard lock(mutex_);
    return runningCount_;
}

WorkerStatistics CServiceWorker::GetWorkerStatistics() {
    std::lock_guard lock(mutex_);
    if (runningCount_ > 0) AddBusyTime(platform::GetTickCount32());
    return stats_;
}

void CServiceWorker::ResetStatistics() {
    std::lock_guard lock(mutex_);
    stats_ = WorkerStatistics{};
}
