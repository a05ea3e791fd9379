// Splitting in the distributed search: sub-searches one ply deeper for a move whose
// worker stopped at a split point, the choice of the task to split, the descent
// along the first move, and the answer of a sub-search to its parent.
#include "shared/distsearch/SearchMaster.h"

#include "platform/base/Tick.h"
#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/SearchNode.h"
#include "shared/distsearch/SearchProfile.h"
#include "shared/engine/MoveGen.h"
#include "shared/msgqueue/MsgBlockPool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace {

// The first pre-check stage of an endgame search whose running tasks may be split
// (the final pass may always split). Below it each move of a selective pass runs
// whole; with the eldest-brother rule that leaves threads idle while the first move
// runs, but no search waits on a split: every move still answers. What it costs
// (endgame benchmark, 8 threads on 8 otherwise idle cores, `--split-stage 60` beside
// the rule): on fforum 20-39 with zero weights splitting from stage 60 was 2.7x faster
// (4.3 s against 11.8 s, for 1.6x the nodes), since there the selective stages carry
// nearly all the work; with the shipped evaluation data it made no difference (1.54 s
// against 1.55 s), nor on the 24-empty self-play positions (25.9 s against 26.6 s).
constexpr int kFirstEndgameSplitStage = 90;
std::atomic<int> g_firstEndgameSplitStage{kFirstEndgameSplitStage};

} // namespace

void CSearchMaster::SetFirstEndgameSplitStage(int stage) {
    g_firstEndgameSplitStage.store(stage < 0 ? kFirstEndgameSplitStage : stage, std::memory_order_relaxed);
}

void CSearchMaster::OnValueResult(NetEvent* event, const ValueResult& record) {
    const int t = record.taskId;
    if (t < 0 || t >= kTaskSlots || !tasks_[t] || tasks_[t]->task.serial != record.taskSerial) return;
    TaskRecord& task = *tasks_[t];
    const int k = FindTaskWorker(task, event->peer);
    if (k < 0) return;
    const int slot = task.search;
    SearchNode& s = *searches_[slot];
    const int entry = task.workers[k];
    const double nodes = static_cast<double>((uint64_t{record.nodesHigh} << 32) | record.nodesLow);
    workers_[entry].nodes += nodes;
    allNodes_.fetch_add(nodes, std::memory_order_relaxed);
    searches_[RootOf(slot)]->nodes += nodes;
    TaskDoneOnWorker(s.requesterSlot, entry);
    task.local[k] = nullptr;
    for (int m = k + 1; m < task.workerCount; ++m) {
        task.workers[m - 1] = task.workers[m];
        task.sent[m - 1] = task.sent[m];
        task.local[m - 1] = task.local[m];
    }
    --task.workerCount;
    if (task.workerCount > 0) return;
    if (s.Reports()) ReportMoveLine(s, task.move, 14, -1, entry);

    const int move = task.move;
    const int count = std::clamp(record.moveCount, 0, 32);
    const int32_t splitValue = std::clamp(record.value, kNoMoveValue, kInRunning);
    const int sub = s.moves[move].state == MOVE_SPLIT_REQUESTED || s.moves[move].state == MOVE_RUNNING
                        ? CreateSubSearch(slot, move, splitValue, record.moves, count)
                        : -1;
    if (sub == -2) return; // the root ended
    if (sub < 0) {
        // Nothing to split there: the move is searched whole again, and not split twice.
        if (searchprofile::Enabled()) searchprofile::SplitEmpty();
        task.noSplit = true;
        s.moves[move].state = MOVE_WAITING;
        searches_[RootOf(slot)]->splitPending = false;
        Dispatch(s.requesterSlot);
        return;
    }
    SearchNode& child = *searches_[sub];
    if (searchprofile::Enabled()) searchprofile::SplitCreated(child.moveCount);
    // The first move goes at once to the thread that was split.
    RequesterSlot& r = requesters_[s.requesterSlot];
    int item = -1;
    for (int i = 0; i < r.listLength; ++i)
        if (r.list[i].entry == entry) item = i;
    MoveEntry& first = child.moves[0];
    TaskRecord& firstTask = *tasks_[first.task];
    if (item >= 0 && !r.list[item].busy) {
        TakeItem(s.requesterSlot, item);
        first.state = MOVE_RUNNING;
        firstTask.workers[0] = entry;
        firstTask.sent[0] = 0;
        firstTask.local[0] = nullptr;
        firstTask.workerCount = 1;
        SendToTaskWorkers(first.task, WKMSG_TASK);
    }

    // Further splitting along the first move while enough is left below it. A
    // midgame target's depth is the sub-search's own, one less at every level.
    const SearchNode& root = *searches_[RootOf(sub)];
    const int m = (HasRemoteWorker() ? 22 : 18) + (root.empties >= 34 ? 2 : 0);
    const int left = child.EndgameTarget() ? child.empties : child.Settings()[ES_MIDGAME_DEPTH];
    const SubSearchSplitStep step =
        DecideSubSearchSplit(child.EndgameTarget(), child.alpha, left, m, child.side == root.side);
    const bool again = step.again;
    SearchNode& rootNode = *searches_[RootOf(sub)];
    if (again && first.state == MOVE_RUNNING && !firstTask.noSplit) {
        first.state = MOVE_SPLIT_REQUESTED;
        SendToTaskWorkers(first.task, WKMSG_TASK_SPLIT);
        rootNode.splitPending = true;
    } else {
        rootNode.splitPending = false;
        Dispatch(child.requesterSlot);
    }
    if (step.trySplit) TrySplit(sub);
}

SubSearchSplitStep DecideSubSearchSplit(bool endgameTarget, int32_t alpha, int left, int m, bool sameSide) {
    SubSearchSplitStep step{};
    if (alpha >= 31500)
        step.again = !(left < 20 && sameSide);
    else if (left < m - 4)
        step.again = false;
    else if (left >= m)
        step.again = true;
    else
        step.again = !sameSide;
    // After a midgame sub-search the master looks for nothing more to split.
    step.trySplit = endgameTarget;
    return step;
}

int CSearchMaster::CreateSubSearch(int parentSlot, int move, int32_t value, const int32_t* moves, int moveCount) {
    SearchNode& parent = *searches_[parentSlot];
    // A sub-search that could not join its requester's list would never be dispatched.
    if (requesters_[parent.requesterSlot].searchCount >= kRequesterSearches) return -1;
    const int slot = NewSearchSlot();
    if (slot < 0) {
        const int requester = parent.requesterSlot;
        EndSearch(RootOf(parentSlot), SEARCHRESULT_REFUSED);
        Dispatch(requester);
        return -2;
    }
    // The position after the move.
    engine_->SetGameRecord(TaskPosition(parent.head));
    const int square = parent.moves[move].square;
    if (!engine_->PlayMove(square, parent.side)) return -1;
    const int side = engine_->board.GetSideToMove();
    if (side != COLOR_BLACK && side != COLOR_WHITE) return -1;
    const uint64_t black = engine_->board.Black(), white = engine_->board.White();
    const uint64_t legal = side == COLOR_WHITE ? LegalMoves(white, black) : LegalMoves(black, white);
    if (!legal) return -1;

    auto node = std::make_unique<SearchNode>();
    SearchNode& s = *node;
    s.head = parent.head;
    GameRecord record;
    engine_->GetMoveHistory(record);
    std::memcpy(s.head.position, record.square, 64);
    s.head.sideToMove = side;
    s.head.kind = SEARCH_BEST_MOVE;
    s.head.splitFlag = 1;
    s.head.candidateCount = 0;
    EngineSettings st = parent.Settings();
    st[ES_MIDGAME_DEPTH] = std::max(1, st[ES_MIDGAME_DEPTH] - 1);
    SetTaskSettings(s.head, st);
    s.requester = parent.requester;
    s.replyTag = parent.replyTag;
    s.slot = slot;
    s.serial = parent.serial;
    s.requesterSlot = parent.requesterSlot;
    s.target = parent.target;
    s.empties = parent.empties - 1;
    s.side = side;
    s.kind = SEARCH_BEST_MOVE;
    s.depth = parent.depth + 1;
    s.parent = parentSlot;
    s.parentMove = move;
    s.passMode = parent.passMode;
    s.stage = parent.stage;
    s.startTick = Now();
    const bool changed = side != parent.side;
    s.alpha = changed ? (parent.beta == kInRunning ? kNoMoveValue : -parent.beta) : parent.alpha;
    s.beta = changed ? (parent.alpha == kNoMoveValue ? kInRunning : -parent.alpha) : parent.beta;
    s.head.alpha = s.alpha;
    s.head.beta = s.beta;

    // The moves of the record first (in the worker's order), then any legal move it
    // left out, so the sub-search never misses a move whatever the record says.
    SearchResult list{};
    uint64_t left = legal;
    for (int i = 0; i < moveCount && list.count < 64; ++i) {
        const int sq = moves[i] & 0xFF;
        if (sq > 63 || !(left >> sq & 1)) continue;
        left &= ~(uint64_t{1} << sq);
        list.squares[list.count++] = static_cast<uint8_t>(sq);
    }
    while (left && list.count < 64) {
        const int sq = std::countr_zero(left);
        left &= left - 1;
        list.squares[list.count++] = static_cast<uint8_t>(sq);
    }
    const int32_t estimate = value == kNoMoveValue || value == kInRunning ? value : (changed ? -value : value);
    for (int i = 0; i < list.count; ++i) {
        list.values[i] = estimate;
        std::memset(list.lines[i], 255, 64);
        list.lines[i][0] = list.squares[i];
    }
    searches_[slot] = std::move(node);
    if (!CreateMoveTasks(s, list, s.stage)) {
        searches_[slot].reset();
        const int requester = parent.requesterSlot;
        EndSearch(RootOf(parentSlot), SEARCHRESULT_REFUSED);
        Dispatch(requester);
        return -2;
    }
    parent.moves[move].state = MOVE_SPLIT;
    parent.moves[move].subSearch = slot;
    JoinRequesterList(s, true);
    return slot;
}

void CSearchMaster::TrySplit(int slot) {
    if (slot < 0 || !searches_[slot]) return;
    const int rootSlot = RootOf(slot);
    SearchNode& root = *searches_[rootSlot];
    if (root.splitPending && SplitRequestedBelow(rootSlot)) return;
    root.splitPending = false;
    const int requester = root.requesterSlot;
    const RequesterSlot& r = requesters_[requester];
    int enabled = 0, busy = 0;
    for (int i = 0; i < r.listLength; ++i) {
        if (!r.list[i].enabled) continue;
        ++enabled;
        if (r.list[i].busy) busy += (root.IsBestMove() && workers_[r.list[i].entry].hyperThreading) ? 2 : 1;
    }
    if (RequesterHasWaiting(requester) && busy >= enabled) return;
    const int t = FindTaskToSplit(rootSlot);
    if (t < 0) return;
    TaskRecord& task = *tasks_[t];
    SearchNode& s = *searches_[task.search];
    s.moves[task.move].state = MOVE_SPLIT_REQUESTED;
    SendToTaskWorkers(t, WKMSG_TASK_SPLIT);
    root.splitPending = true;
}

int CSearchMaster::FindTaskToSplit(int slot) {
    const SearchNode& s = *searches_[slot];
    if (s.whole) return -1;
    if (s.EndgameTarget() && s.passMode == 1 && s.stage < g_firstEndgameSplitStage.load(std::memory_order_relaxed))
        return -1;
    if (s.EndgameTarget() ? s.empties < 12 : s.target - s.depth < 21) return -1;
    bool htPair = false;
    EnabledWorkers(s.requesterSlot, &htPair);
    if (htPair) return -1;
    for (int j = 0; j < s.moveCount; ++j)
        if (s.moves[j].state == MOVE_SPLIT && s.moves[j].subSearch >= 0 && searches_[s.moves[j].subSearch]) {
            const int t = FindTaskToSplit(s.moves[j].subSearch);
            if (t >= 0) return t;
        }
    for (int j = 0; j < s.moveCount; ++j) {
        const MoveEntry& m = s.moves[j];
        if (m.state != MOVE_RUNNING || m.task < 0 || !tasks_[m.task]) continue;
        const TaskRecord& task = *tasks_[m.task];
        if (task.noSplit || task.workerCount == 0) continue;
        return m.task;
    }
    return -1;
}

bool CSearchMaster::ShouldDescend(const SearchNode& s) const {
    const RequesterSlot& r = requesters_[s.requesterSlot];
    if (r.listLength < 2) return false;
    if (s.passMode == 1 && s.stage < 95) {
        int unfinished = 0;
        for (int j = 0; j < s.moveCount; ++j)
            unfinished += s.moves[j].state != MOVE_FINISHED && s.moves[j].state != MOVE_CUT;
        if (unfinished * 2 >= r.listLength) return false;
    }
    if (s.moveCount < 1 || s.moves[0].state != MOVE_WAITING) return false;
    if (!s.IsBestMove()) return s.moveCount == 1;
    if (s.EndgameTarget()) return s.depth <= 1 || s.empties >= (HasRemoteWorker() ? 22 : 12);
    return s.depth <= 1 && s.moveCount == 1;
}

void CSearchMaster::Descend(int slot, int32_t value) {
    SearchNode& s = *searches_[slot];
    // The position after the first move: over, or a sub-search of its own.
    engine_->SetGameRecord(TaskPosition(s.head));
    const int square = s.moves[0].square;
    if (!engine_->PlayMove(square, s.side)) {
        Dispatch(s.requesterSlot);
        return;
    }
    const int side = engine_->board.GetSideToMove();
    const uint64_t black = engine_->board.Black(), white = engine_->board.White();
    const bool over = (side != COLOR_BLACK && side != COLOR_WHITE) ||
                      (LegalMoves(black, white) == 0 && LegalMoves(white, black) == 0);
    if (over) {
        // The exact score of the finished game goes straight to the parent's move.
        const int own = std::popcount(s.side == COLOR_WHITE ? white : black);
        const int opp = std::popcount(s.side == COLOR_WHITE ? black : white);
        int32_t score = 0; // the empty squares go to the winner: only the loser's discs count
        if (own > opp)
            score = 32000 - 1000 * opp;
        else if (opp > own)
            score = -(32000 - 1000 * own);
        SearchResult r{};
        r.kind = SEARCH_MOVE_VALUES;
        r.code = SEARCHKIND_EXACT;
        r.count = 1;
        r.squares[0] = static_cast<uint8_t>(square);
        r.values[0] = score;
        std::memset(r.lines[0], 255, 64);
        r.lines[0][0] = static_cast<uint8_t>(square);
        TaskRecord& task = *tasks_[s.moves[0].task];
        r.tag = task.task.taskId;
        auto* block = static_cast<uint8_t*>(AllocMsgBlock(kMovesResultBlockBytes));
        PackMovesResult(r, task.task.serial, block);
        s.moves[0].state = MOVE_SPLIT; // answered by the master itself
        NetEvent* e = NewMsgEvent(WKMSG_MOVES_RESULT, kMovesResultBlockBytes, block);
        e->sessionIndex = kSelfPostSession;
        queue_.Push(e);
        Dispatch(s.requesterSlot);
        return;
    }
    const int sub = CreateSubSearch(slot, 0, value, nullptr, 0);
    if (sub == -2) return;
    if (sub < 0) {
        Dispatch(s.requesterSlot);
        return;
    }
    PreOrderSearch(sub, kNoMoveValue);
}

void CSearchMaster::ReportToParent(int slot, const SearchResult& result) {
    SearchNode& s = *searches_[slot];
    if (s.parent < 0 || !searches_[s.parent]) return;
    SearchNode& parent = *searches_[s.parent];
    const MoveEntry& move = parent.moves[s.parentMove];
    if (move.task < 0 || !tasks_[move.task]) return;
    const TaskRecord& task = *tasks_[move.task];
    const bool changed = s.side != parent.side;
    int32_t v = result.count > 0 ? result.values[0] : kNoMoveValue;
    if (v == kNoMoveValue || v == kInRunning) {
        // Every reply failed low: the sub-search's alpha bounds it from above.
        const int32_t bound = s.alpha == kNoMoveValue ? -32000 : s.alpha - 500;
        v = changed ? -bound : bound;
    } else if (changed) {
        v = -v;
    }
    SearchResult r{};
    r.kind = SEARCH_MOVE_VALUES;
    r.tag = task.task.taskId;
    r.code = result.code;
    r.depthDone = result.depthDone;
    r.count = 1;
    r.squares[0] = move.square;
    r.values[0] = v;
    std::memset(r.lines[0], 255, 64);
    r.lines[0][0] = move.square;
    if (result.count > 0) std::memcpy(r.lines[0] + 1, result.lines[0], 63);
    auto* block = static_cast<uint8_t*>(AllocMsgBlock(kMovesResultBlockBytes));
    PackMovesResult(r, task.task.serial, block);
    NetEvent* e = NewMsgEvent(WKMSG_MOVES_RESULT, kMovesResultBlockBytes, block);
    e->sessionIndex = kSelfPostSession;
    queue_.Push(e);
}
