// The search master's worker and requester tables: adding and removing workers and
// requesters, the per-requester worker lists and their order, worker choice,
// dispatch of waiting moves and the messages to a task's workers.
#include "shared/distsearch/SearchMaster.h"
#include "shared/distsearch/SearchProfile.h"

#include "platform/base/Tick.h"
#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/SearchNode.h"
#include "shared/msgqueue/MsgBlockPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Two handles match when they agree up to and including a shared terminator, or in all 32 units
// when neither ends sooner, so a full-length handle needs no terminating zero. Nothing past the
// terminator is compared, so leftovers there cannot make equal handles differ.
bool SameHandle(const char16_t* a, const char16_t* b) {
    for (int i = 0; i < 32; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

} // namespace

// A capacity of 0 marks a free slot. It is tested first because RemoveClient leaves the old peer
// in the slot, which would otherwise still match.
int CSearchMaster::FindRequester(const NetPeerInfo& peer) const {
    for (int i = 0; i < kRequesterSlots; ++i)
        if (requesters_[i].capacity && CNetClient::SamePeer(requesters_[i].peer, peer)) return i;
    return -1;
}

// A threadIndex below 0 marks a free entry, and a peer address of 0 stands for this program's own
// threads.
bool CSearchMaster::HasRemoteWorker() const {
    for (const auto& w : workers_)
        if (w.threadIndex >= 0 && w.peer.address != 0) return true;
    return false;
}

// Null for a free entry, a remote worker or a thread index beyond virtualWorkers_, so callers can
// use the result as the test for a local worker. The entry itself must be a valid index into
// workers_.
CVirtualWorker* CSearchMaster::LocalWorkerOf(int entry) {
    const WorkerEntry& w = workers_[entry];
    if (w.threadIndex < 0 || w.peer.address != 0 || w.threadIndex >= kVirtualWorkers) return nullptr;
    return &virtualWorkers_[w.threadIndex];
}

// hyperThreadedPair is optional. It becomes true only for exactly two enabled workers of which at
// least one has the hyper-threading flag; whether the two are each other's siblings is not looked
// at.
int CSearchMaster::EnabledWorkers(int requester, bool* hyperThreadedPair) const {
    const RequesterSlot& r = requesters_[requester];
    int n = 0;
    bool ht = false;
    for (int i = 0; i < r.listLength; ++i) {
        if (!r.list[i].enabled) continue;
        ++n;
        if (workers_[r.list[i].entry].hyperThreading) ht = true;
    }
    if (hyperThreadedPair) *hyperThreadedPair = n == 2 && ht;
    return n;
}

// Takes the first free slot and starts its list with the workers already present, in table order,
// until the capacity is reached: with capacity 4 and 6 workers the list holds the first 4. With no
// slot free the client is not entered, and nothing reports that.
void CSearchMaster::AddClient(const ClientDescriptor& d) {
    for (int i = 0; i < kRequesterSlots; ++i) {
        RequesterSlot& r = requesters_[i];
        if (r.capacity) continue;
        r.peer = d.peer;
        r.capacity = d.capacity > kWorkerEntries ? kWorkerEntries : d.capacity;
        r.priorityLimit = d.priorityLimit;
        r.orderLength = 0;
        r.searchCount = 0;
        r.listLength = 0;
        for (int e = 0; e < kWorkerEntries && r.listLength < r.capacity; ++e)
            if (workers_[e].threadIndex >= 0) r.list[r.listLength++] = ListItem{e, 0, 0, 1};
        return;
    }
}

void CSearchMaster::RemoveClient(const NetPeerInfo& peer) {
    const int slot = FindRequester(peer);
    if (slot < 0) return;
    // Its searches cannot be answered any more; they end before the slot is reused.
    for (int s = 0; s < kSearchSlots; ++s)
        if (searches_[s] && searches_[s]->depth == 0 && searches_[s]->requesterSlot == slot) EndSearch(s, 0);
    // Clearing the capacity is what frees the slot. FindRequester, Dispatch and AddClient all read
    // 0 as free, so this comes after the searches have ended.
    requesters_[slot].capacity = 0;
}

// Brings a requester's list in line with the order it sent: named workers first in the sequence of
// the order, then the others in their former sequence. Workers are matched by thread index and
// handle, not by address. With the list A0, A1, B0 and the order B0 (state 1), A1 (state 0), the
// result is B0, A1 disabled, A0. Whole items are moved, so the marks of running tasks survive.
void CSearchMaster::ApplyWorkerOrder(int slot) {
    RequesterSlot& r = requesters_[slot];
    for (int i = 0; i < r.listLength; ++i) {
        const WorkerEntry& w = workers_[r.list[i].entry];
        // Every item starts enabled again, so a worker the order does not name can be used. If the
        // order names a worker twice, one row with a state other than 1 is enough to disable it.
        r.list[i].enabled = 1;
        for (int k = 0; k < r.orderLength; ++k)
            if (r.order[k].threadIndex == w.threadIndex && SameHandle(r.order[k].handle, w.peer.handle) &&
                r.order[k].state != 1)
                r.list[i].enabled = 0;
    }
    ListItem rebuilt[kWorkerEntries];
    bool taken[kWorkerEntries] = {};
    int n = 0;
    for (int k = 0; k < r.orderLength; ++k)
        for (int i = 0; i < r.listLength; ++i) {
            const WorkerEntry& w = workers_[r.list[i].entry];
            // The taken mark keeps a worker named twice from being copied twice, so n ends equal
            // to the list length and rebuilt cannot overflow.
            if (!taken[i] && w.threadIndex == r.order[k].threadIndex && SameHandle(r.order[k].handle, w.peer.handle)) {
                rebuilt[n++] = r.list[i];
                taken[i] = true;
            }
        }
    for (int i = 0; i < r.listLength; ++i)
        if (!taken[i]) rebuilt[n++] = r.list[i];
    std::memcpy(r.list, rebuilt, sizeof(ListItem) * n);
}

// Enters one table entry per thread of the program. When the table fills up part way, the
// remaining threads are left out.
void CSearchMaster::AddWorker(const WorkerDescriptor& d) {
    if (workerCount_ >= kWorkerEntries) return;
    for (const auto& w : workers_)
        if (w.threadIndex >= 0 && CNetClient::SamePeer(w.peer, d.peer)) return; // a worker is added once
    int pending = -1;
    for (int k = 0; k < d.threadCount && workerCount_ < kWorkerEntries; ++k) {
        // The search for a free entry has no bound of its own. It ends because workerCount_ counts
        // the entries in use and the loop condition has just found it below the table size.
        int i = 0;
        while (workers_[i].threadIndex >= 0) ++i;
        WorkerEntry& w = workers_[i];
        w = WorkerEntry{};
        w.peer = d.peer;
        w.threadIndex = k;
        w.hyperThreading = d.hyperThreading;
        w.evalIdentity = d.evalIdentity;
        w.acceptsEvalData = d.acceptsEvalData;
        w.cacheMegabytes = d.cacheMegabytes;
        ++workerCount_;
        if (d.hyperThreading) {
            // Threads are paired as siblings in the order they are entered: of four threads, 0
            // goes with 1 and 2 with 3. A last odd thread stays without a partner.
            if (pending < 0) {
                pending = i;
            } else {
                w.sibling = pending;
                workers_[pending].sibling = i;
                pending = -1;
            }
        }
        for (int slot = 0; slot < kRequesterSlots; ++slot) {
            RequesterSlot& r = requesters_[slot];
            if (!r.capacity || r.listLength >= r.capacity) continue;
            r.list[r.listLength++] = ListItem{i, 0, 0, 1};
            // The order is applied again at once, so a worker that joins late still takes the
            // place, or the disabled state, that the requester's order gives it.
            ApplyWorkerOrder(slot);
        }
    }
    // Moves are handed out only after all threads are entered. Inside the loop, the first thread
    // of a pair could be chosen before its sibling was known.
    for (int slot = 0; slot < kRequesterSlots; ++slot)
        if (requesters_[slot].capacity) Dispatch(slot);
}

// Removes every thread of one program: each is taken out of its tasks, then out of the requesters'
// lists, and only then is its entry freed. Dispatching and splitting wait until all its threads
// are gone.
void CSearchMaster::RemoveWorker(const NetPeerInfo& peer) {
    bool requesterTouched[kRequesterSlots] = {};
    std::vector<int> rootsTouched;
    for (int i = 0; i < kWorkerEntries; ++i) {
        WorkerEntry& w = workers_[i];
        if (w.threadIndex < 0 || !CNetClient::SamePeer(w.peer, peer)) continue;
        if (w.sibling >= 0) workers_[w.sibling].sibling = -1;

        // Its tasks lose it; a task left without workers puts its move back to waiting.
        for (int t = 0; t < kTaskSlots; ++t) {
            TaskRecord* task = tasks_[t].get();
            if (!task) continue;
            for (int k = 0; k < task->workerCount; ++k) {
                if (task->workers[k] != i) continue;
                SearchNode& s = *searches_[task->search];
                // Only a local copy has a flag to set. A remote worker is sent nothing here.
                if (task->local[k]) task->local[k]->stop.store(1, std::memory_order_relaxed);
                TaskDoneOnWorker(s.requesterSlot, i);
                // The three arrays are parallel, so they close the gap together. Otherwise a later
                // stop or split would reach the wrong worker's copy.
                for (int m = k + 1; m < task->workerCount; ++m) {
                    task->workers[m - 1] = task->workers[m];
                    task->sent[m - 1] = task->sent[m];
                    task->local[m - 1] = task->local[m];
                }
                --task->workerCount;
                if (task->workerCount == 0) {
                    MoveEntry& move = s.moves[task->move];
                    // The line names the worker that was lost, as the stop of any
                    // other task names its worker (its entry is freed below).
                    if (s.Reports()) ReportMoveLine(s, task->move, 14, -1, i);
                    if (move.state == MOVE_RUNNING || move.state == MOVE_SPLIT_REQUESTED) {
                        // The split request went to a worker that is now gone, so the root must
                        // not go on counting it as pending.
                        if (move.state == MOVE_SPLIT_REQUESTED) searches_[RootOf(task->search)]->splitPending = false;
                        // The task record is kept. Dispatch picks up moves that are waiting and
                        // still have a task, and sends this same task to another worker.
                        move.state = MOVE_WAITING;
                    }
                    requesterTouched[s.requesterSlot] = true;
                    const int root = RootOf(task->search);
                    // Several lost tasks may belong to one root; each root is listed once so that
                    // it is split once below.
                    if (std::find(rootsTouched.begin(), rootsTouched.end(), root) == rootsTouched.end())
                        rootsTouched.push_back(root);
                }
                break;
            }
        }
        for (int slot = 0; slot < kRequesterSlots; ++slot) {
            RequesterSlot& r = requesters_[slot];
            if (!r.capacity) continue;
            int n = 0;
            for (int k = 0; k < r.listLength; ++k)
                if (r.list[k].entry != i) r.list[n++] = r.list[k];
            if (n != r.listLength) {
                r.listLength = n;
                // Applying the order also sets the enabled flags afresh, so a thread that
                // ChooseWorker had switched on as a last resort returns to the state the order
                // gives it.
                ApplyWorkerOrder(slot);
            }
        }
        w.threadIndex = -1;
        w.sibling = -1;
        --workerCount_;
    }
    // An all-zero peer is this program itself. The event is set after its entries are freed, and
    // also when there were none, so a waiter is released either way.
    if (peer.address == 0 && peer.port == 0 && peer.remoteSession == 0) workersRemoved_.Set();
    // Dispatching inside the loop could have given a move back to another thread of the same
    // program that was about to be removed.
    for (int slot = 0; slot < kRequesterSlots; ++slot)
        if (requesterTouched[slot] && requesters_[slot].capacity) Dispatch(slot);
    // A move given back usually lands whole on one thread while the others, their
    // own moves done, wait for it: it is split for them as after any answer.
    for (int root : rootsTouched)
        if (searches_[root]) TrySplit(root);
}

// Only remote programs with a task in hand are checked, since an idle one holds up no search.
void CSearchMaster::CheckBusyRemoteWorkers() {
    if (!client_) return;
    std::vector<NetPeerInfo> checked;
    for (const WorkerEntry& w : workers_) {
        if (w.threadIndex < 0 || w.peer.address == 0 || w.taskCount <= 0) continue;
        // One check per program, however many of its threads are busy.
        if (std::any_of(checked.begin(), checked.end(),
                        [&](const NetPeerInfo& p) { return CNetClient::SamePeer(p, w.peer); }))
            continue;
        checked.push_back(w.peer);
        client_->CheckPeer(w.peer);
    }
}

// Marks the item busy and starts the clocks. The busy flag belongs to one requester's list while
// taskCount spans all requesters, so a worker can hold several tasks. Tasks taken at 100 and 150
// ms and finished at 180 and 220 ms count as 120 ms busy, because only the first start and the
// last end are used.
bool CSearchMaster::TakeItem(int requester, int item) {
    RequesterSlot& r = requesters_[requester];
    ListItem& it = r.list[item];
    WorkerEntry& w = workers_[it.entry];
    const uint32_t now = platform::GetTickCount32();
    it.busy = 1;
    if (w.taskCount++ == 0) w.busyStart = now;
    if (runningAssignments_++ == 0) busyStart_ = now;
    return true;
}

// The counterpart of TakeItem, needed once for each assignment. The clocks stop when a count falls
// to 0, and the counts cannot go below it. A requester of -1 settles the clocks alone and leaves
// the lists as they are.
void CSearchMaster::TaskDoneOnWorker(int requester, int entry) {
    WorkerEntry& w = workers_[entry];
    const uint32_t now = platform::GetTickCount32();
    if (w.taskCount > 0 && --w.taskCount == 0) w.busyMs += now - w.busyStart;
    if (runningAssignments_ > 0 && --runningAssignments_ == 0)
        busyMs_.fetch_add(now - busyStart_, std::memory_order_relaxed);
    if (requester < 0 || requester >= kRequesterSlots) return;
    RequesterSlot& r = requesters_[requester];
    for (int k = 0; k < r.listLength; ++k)
        if (r.list[k].entry == entry) {
            r.list[k].busy = 0;
            // Clearing this mark makes the worker's hyper-threading sibling available to
            // ChooseWorker again.
            r.list[k].eldest = 0;
        }
}

// Returns an index into the requester's list, not a worker entry, and has already marked it busy
// through TakeItem; -1 means no worker for now. An idle worker whose sibling is idle too is taken
// at once, in list order. Suppose T0 is busy and T1 is its sibling: T2 is chosen before T1. With
// T2 and its sibling T3 both busy, T1 is taken, unless eldestMode is set or T0 runs a first move.
int CSearchMaster::ChooseWorker(int requester, bool eldestMode) {
    RequesterSlot& r = requesters_[requester];
    auto itemOfEntry = [&](int entry) {
        for (int k = 0; k < r.listLength; ++k)
            if (r.list[k].entry == entry) return k;
        return -1;
    };
    for (int pass = 0; pass < 2; ++pass) {
        int remembered = -1;
        bool anyEnabled = false;
        for (int k = 0; k < r.listLength; ++k) {
            const ListItem& it = r.list[k];
            if (!it.enabled) continue;
            anyEnabled = true;
            if (it.busy) continue;
            const int sibling = workers_[it.entry].sibling;
            // A sibling outside this list, for instance one cut off by the capacity, counts as
            // idle.
            const int siblingItem = sibling >= 0 ? itemOfEntry(sibling) : -1;
            const bool siblingBusy = siblingItem >= 0 && r.list[siblingItem].busy;
            // The sibling is running a first move, so this thread is passed over entirely and does
            // not even become the fallback.
            if (siblingBusy && r.list[siblingItem].eldest) continue;
            if (!siblingBusy) {
                TakeItem(requester, k);
                return k;
            }
            if (remembered < 0) remembered = k;
        }
        if (remembered >= 0) {
            // With eldestMode, waiting is preferred to sharing a core with a busy sibling.
            if (eldestMode) return -1;
            TakeItem(requester, remembered);
            return remembered;
        }
        // Enabled workers exist but none can be had now. The second pass is only for a list in
        // which every worker is disabled.
        if (anyEnabled) return -1;
        // Every worker disabled: the first local thread serves anyway.
        bool enabledOne = false;
        for (int k = 0; k < r.listLength; ++k) {
            const WorkerEntry& w = workers_[r.list[k].entry];
            if (w.peer.address == 0 && w.threadIndex == 0) {
                r.list[k].enabled = 1;
                enabledOne = true;
                break;
            }
        }
        if (!enabledOne) return -1;
    }
    return -1;
}

namespace {

// Eldest-brother rule: while a best-move search's first move runs, moves up to index 3
// may start beside it; while it is split, up to index 1. What it costs (endgame
// benchmark, 8 threads on 8 otherwise idle cores, `--eldest 7,7` beside the rule): on
// fforum 20-39 with the shipped evaluation data every move at once was about 1.25x
// faster (median of five runs 1.23 s against 1.55 s) with 5% fewer nodes; with zero
// weights the same within noise (12.0 s against 11.8 s); on the 24-empty self-play
// positions about 1.2x slower (31.8 s against 26.6 s) with 30% more nodes, since the
// moves started early are mostly cut by a sibling that fails high.
constexpr int kEldestRunningLimit = 3;
constexpr int kEldestSplitLimit = 1;
std::atomic<int> g_eldestRunningLimit{kEldestRunningLimit};
std::atomic<int> g_eldestSplitLimit{kEldestSplitLimit};

// A task's answer usually brings the worker its next task, and a task sent to a worker
// that just finished one usually follows within tens of microseconds: polling that
// long saves the sender a kernel wake-up of a sleeping thread and the receiver the
// time to be scheduled.
constexpr int kHandOverSpinUs = 50;
std::atomic<int> g_handOverSpinUs{kHandOverSpinUs};

} // namespace

// A negative value restores the default; 0 is kept as given.
void CSearchMaster::SetHandOverSpin(int microseconds) {
    g_handOverSpinUs.store(microseconds < 0 ? kHandOverSpinUs : microseconds, std::memory_order_relaxed);
}

int CSearchMaster::HandOverSpin() { return g_handOverSpinUs.load(std::memory_order_relaxed); }

// Negative values restore the defaults. With 7 and 7, moves up to index 7 may start beside the
// first; with 0 and 0 no later move starts while the first runs or is split. Dispatch reads both
// limits once per call, so a change counts from the next call.
void CSearchMaster::SetEldestBrotherLimits(int whileRunning, int whileSplit) {
    g_eldestRunningLimit.store(whileRunning < 0 ? kEldestRunningLimit : whileRunning, std::memory_order_relaxed);
    g_eldestSplitLimit.store(whileSplit < 0 ? kEldestSplitLimit : whileSplit, std::memory_order_relaxed);
}

// Walks the requester's searches and their moves in order and starts each waiting move that has a
// task, as far as workers and the eldest-brother rule allow. It can be called whenever a worker or
// a move may have become free, since moves already started are skipped.
void CSearchMaster::Dispatch(int requester) {
    if (requester < 0 || requester >= kRequesterSlots || !requesters_[requester].capacity) return;
    RequesterSlot& r = requesters_[requester];
    const int runningLimit = g_eldestRunningLimit.load(std::memory_order_relaxed);
    const int splitLimit = g_eldestSplitLimit.load(std::memory_order_relaxed);
    for (int n = 0; n < r.searchCount; ++n) {
        SearchNode* s = searches_[r.searches[n]].get();
        if (!s) continue;
        const bool eldestRule = s->IsBestMove() && !s->whole;
        for (int j = 0; j < s->moveCount; ++j) {
            MoveEntry& move = s->moves[j];
            if (move.state != MOVE_WAITING || move.task < 0) continue;
            // The state of move 0 decides how far ahead the others may go. With the default
            // limits, index 3 may start while move 0 runs and index 4 may not; once move 0 is
            // split, index 1 is the last.
            if (eldestRule && j > 0) {
                const uint8_t first = s->moves[0].state;
                if ((first == MOVE_RUNNING || first == MOVE_SPLIT_REQUESTED) && j > runningLimit) break;
                if (first == MOVE_SPLIT && j > splitLimit) break;
            }
            const int item = ChooseWorker(requester, eldestRule);
            // This leaves only the current search. A later search without the eldest rule may
            // still accept a thread whose sibling is busy.
            if (item < 0) break;
            // The mark keeps the sibling thread free while the first move runs; TaskDoneOnWorker
            // removes it.
            if (eldestRule && j == 0) r.list[item].eldest = 1;
            move.state = MOVE_RUNNING;
            TaskRecord& task = *tasks_[move.task];
            if (task.workerCount < kTaskWorkers) {
                task.workers[task.workerCount] = r.list[item].entry;
                task.sent[task.workerCount] = 0;
                task.local[task.workerCount] = nullptr;
                ++task.workerCount;
            }
            SendToTaskWorkers(move.task, WKMSG_TASK);
        }
    }
}

// Returns a position in the task's own worker arrays, not a worker entry. If several threads of
// one program share the task, the first is returned.
int CSearchMaster::FindTaskWorker(const TaskRecord& task, const NetPeerInfo& peer) const {
    for (int k = 0; k < task.workerCount; ++k)
        if (CNetClient::SamePeer(workers_[task.workers[k]].peer, peer)) return k;
    return -1;
}

// Passes one message to each worker of a task. A remote worker gets it over the network; a local
// one finds it in the atomic fields of its task copy, except for the task itself, which goes
// through its inbox. The colour matters only for a window change.
void CSearchMaster::SendToTaskWorkers(int t, int32_t code, int colour) {
    TaskRecord& task = *tasks_[t];
    SearchNode& s = *searches_[task.search];
    for (int k = 0; k < task.workerCount; ++k) {
        const int entry = task.workers[k];
        const WorkerEntry& w = workers_[entry];
        const bool remote = w.peer.address != 0;
        if (code == WKMSG_TASK) {
            // A task that gains a worker later can be sent again without the earlier workers
            // receiving it twice.
            if (task.sent[k]) continue;
            if (remote) {
                if (client_) client_->Send(0, w.peer, WKMSG_TASK, sizeof(WorkerTask), &task.task, true);
            } else if (CVirtualWorker* vw = LocalWorkerOf(entry)) {
                LocalTask* copy = NewLocalTask(task.task);
                copy->stage = task.stage;
                if (searchprofile::Enabled()) copy->sentNs = searchprofile::NowNs();
                // The master keeps this pointer because later stops, windows and splits are
                // written straight into the copy.
                task.local[k] = copy;
                vw->currentTask = copy;
                NetEvent* e = NewMsgEvent(WKMSG_TASK, sizeof(LocalTask), copy);
                e->peer = s.requester;
                vw->Inbox().Push(e);
            }
            task.sent[k] = 1;
            if (!s.whole && s.Reports()) ReportMoveLine(s, task.move, 1, -1, entry);
            continue;
        }
        // A worker that has not received the task has nothing to stop, narrow or split.
        if (!task.sent[k]) continue;
        LocalTask* local = task.local[k];
        switch (code) {
        case WKMSG_TASK_STOP:
            if (remote) {
                // Stop, split and cancel carry no data block; the task's serial is passed where
                // the task message passes its size.
                if (client_) client_->Send(0, w.peer, WKMSG_TASK_STOP, task.task.serial, nullptr, true);
            } else if (local) {
                local->stopTick.store(platform::GetTickCount32(), std::memory_order_relaxed);
                local->stopCause.store(stopCause_ < 0 ? 0 : stopCause_, std::memory_order_relaxed);
                local->stop.store(1, std::memory_order_relaxed);
                task.local[k] = nullptr; // the worker frees a stopped copy
            }
            if (s.Reports() && task.task.candidateCount) ReportMoveLine(s, task.move, 14, -1, entry);
            break;
        case WKMSG_TASK_WINDOW:
            if (remote) {
                if (client_) {
                    WorkerTask window = task.task;
                    window.sideToMove = colour;
                    client_->Send(0, w.peer, WKMSG_TASK_WINDOW, sizeof window, &window, false);
                }
            } else if (local && colour >= 1 && colour <= 2) {
                // The opponent sees the window negated and with its ends exchanged: 2 to 6 for one
                // colour is -6 to -2 for the other. Both views are stored, so either side to move
                // can read its own.
                const int other = OpponentColour(colour);
                local->alpha[colour].store(task.task.alpha, std::memory_order_relaxed);
                local->beta[colour].store(task.task.beta, std::memory_order_relaxed);
                local->alpha[other].store(-task.task.beta, std::memory_order_relaxed);
                local->beta[other].store(-task.task.alpha, std::memory_order_relaxed);
            }
            break;
        case WKMSG_TASK_SPLIT:
            if (remote) {
                if (client_) client_->Send(0, w.peer, WKMSG_TASK_SPLIT, task.task.serial, nullptr, true);
            } else if (local) {
                local->splitTick.store(platform::GetTickCount32(), std::memory_order_relaxed);
                if (searchprofile::Enabled()) local->splitNs.store(searchprofile::NowNs(), std::memory_order_relaxed);
                local->split.store(1, std::memory_order_relaxed);
            }
            if (searchprofile::Enabled()) searchprofile::SplitRequested();
            if (s.Reports()) ReportMoveLine(s, task.move, 15, -1, entry);
            break;
        case WKMSG_TASK_CANCEL:
            if (remote) {
                if (client_) client_->Send(0, w.peer, WKMSG_TASK_CANCEL, task.task.serial, nullptr, true);
            } else if (local) {
                // The cancel must hit the task it means, not one still waiting in the inbox.
                if (CVirtualWorker* vw = LocalWorkerOf(entry))
                    while (vw->Inbox().GetCount() > 0 && vw->IsRunning()) platform::SleepMs(1);
                // Unlike a stop, a cancel leaves the pointer to the copy in place.
                local->cancel.store(1, std::memory_order_relaxed);
                local->stop.store(1, std::memory_order_relaxed);
            }
            if (s.Reports() && task.task.candidateCount) ReportMoveLine(s, task.move, 14, -1, entry);
            break;
        default: break;
        }
    }
}

// Stops the task's workers, settles their busy counts and frees the record, in that order, because
// the first two steps read the record's worker list. An empty or out-of-range index is ignored.
// The move's state is left alone and nothing is dispatched; both are up to the caller.
void CSearchMaster::EndTask(int t) {
    if (t < 0 || t >= kTaskSlots || !tasks_[t]) return;
    SendToTaskWorkers(t, WKMSG_TASK_STOP);
    TaskRecord& task = *tasks_[t];
    const int requester = searches_[task.search] ? searches_[task.search]->requesterSlot : -1;
    for (int k = 0; k < task.workerCount; ++k) TaskDoneOnWorker(requester, task.workers[k]);
    tasks_[t].reset();
}
