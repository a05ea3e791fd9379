// The answers of the distributed search: ending searches, finishing and delivering
// results, completing lines and progress reports.
#include "shared/distsearch/SearchMaster.h"

#include "platform/base/Tick.h"
#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/SearchNode.h"
#include "shared/distsearch/SearchProfile.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/SearchDrivers.h"
#include "shared/engine/SearchOptions.h"
#include "shared/engine/SearchValue.h"
#include "shared/msgqueue/MsgBlockPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// On a tie the strict comparison keeps the earlier entry, and the winner is rotated into place
// rather than swapped, so the passed entries shift down in order. Values {3, 7, 5, 7} become {7,
// 3, 5, 7}, then {7, 7, 3, 5}, then {7, 7, 5, 3}. Square, value and line must move together, since
// they share one index.
void SortResultByValue(SearchResult& r) {
    // Selection sort, highest first; equal values keep their order.
    for (int i = 0; i < r.count; ++i) {
        int best = i;
        for (int j = i + 1; j < r.count; ++j)
            if (r.values[j] > r.values[best]) best = j;
        if (best == i) continue;
        const uint8_t square = r.squares[best];
        const int32_t value = r.values[best];
        uint8_t line[64];
        std::memcpy(line, r.lines[best], 64);
        for (int j = best; j > i; --j) {
            r.squares[j] = r.squares[j - 1];
            r.values[j] = r.values[j - 1];
            std::memcpy(r.lines[j], r.lines[j - 1], 64);
        }
        r.squares[i] = square;
        r.values[i] = value;
        std::memcpy(r.lines[i], line, 64);
    }
}

// Unlike the sort, this exchanges two entries and leaves the rest alone, so the list may no longer
// be in value order afterwards. Index 0 and indexes outside the list change nothing.
void SwapToFront(SearchResult& r, int i) {
    if (i <= 0 || i >= r.count) return;
    std::swap(r.squares[0], r.squares[i]);
    std::swap(r.values[0], r.values[i]);
    uint8_t line[64];
    std::memcpy(line, r.lines[0], 64);
    std::memcpy(r.lines[0], r.lines[i], 64);
    std::memcpy(r.lines[i], line, 64);
}

} // namespace

// One generator with a fixed seed serves every search, so the draws follow the same sequence in
// each run of the program.
platform::Random15& CSearchMaster::MoveErrorRandom() {
    static platform::Random15 random(1);
    return random;
}

// Climbs the parent links to the search that has none. A negative slot comes back unchanged and an
// empty slot comes back as itself, so callers still check that the returned slot holds a search.
int CSearchMaster::RootOf(int slot) const {
    while (slot >= 0 && searches_[slot] && searches_[slot]->parent >= 0) slot = searches_[slot]->parent;
    return slot;
}

// The scan starts just after the slot given out last and wraps round, so a freed slot is not
// reused at once while others are free. The last slot itself is tried at the end. -1 means all are
// taken; the caller has to fill the slot, as this only picks it.
int CSearchMaster::NewSearchSlot() {
    for (int n = 1; n <= kSearchSlots; ++n) {
        const int slot = (lastSearchSlot_ + n) % kSearchSlots;
        if (!searches_[slot]) {
            lastSearchSlot_ = slot;
            return slot;
        }
    }
    return -1;
}

int CSearchMaster::NewTaskSlot() {
    for (int n = 1; n <= kTaskSlots; ++n) {
        const int slot = (lastTaskSlot_ + n) % kTaskSlots;
        if (!tasks_[slot]) {
            lastTaskSlot_ = slot;
            return slot;
        }
    }
    return -1;
}

// Releases the node only. Its tasks and sub-searches have to be ended first, as EndSearch does,
// because the move list that refers to them goes with it.
void CSearchMaster::FreeSearch(int slot) {
    SearchNode* s = searches_[slot].get();
    if (!s) return;
    if (s->requesterSlot >= 0) {
        RequesterSlot& r = requesters_[s->requesterSlot];
        // Closes the gap in the requester's list while keeping its order: freeing 9 from {4, 9, 2}
        // leaves {4, 2}. It runs before the reset because s is destroyed there.
        int n = 0;
        for (int i = 0; i < r.searchCount; ++i)
            if (r.searches[i] != slot) r.searches[n++] = r.searches[i];
        r.searchCount = n;
    }
    searches_[slot].reset();
}

void CSearchMaster::FreeMoveTasks(SearchNode& s) {
    for (int j = 0; j < s.moveCount; ++j) {
        MoveEntry& m = s.moves[j];
        // The pending flag sits on the root, not on this node, so it has to be cleared here or the
        // root would go on waiting for a split of a search that is gone. RootOf needs this node
        // and its ancestors still in their slots.
        if (m.state == MOVE_SPLIT_REQUESTED) {
            const int root = RootOf(s.slot);
            if (root >= 0 && searches_[root]) searches_[root]->splitPending = false;
            m.state = MOVE_WAITING;
        }
        if (m.task >= 0) EndTask(m.task);
        m.task = -1;
        // Recurses through EndSearch, so a whole subtree is taken down from its leaves upward.
        // Kind 0 keeps the sub-searches silent.
        if (m.subSearch >= 0) EndSearch(m.subSearch, 0);
        m.subSearch = -1;
    }
}

// Ends a search and everything below it. A non-zero kind sends the requester an empty result of
// that kind, but only for a search at depth 0; kind 0 ends it without a word. An empty or
// out-of-range slot is ignored, so ending twice does no harm.
void CSearchMaster::EndSearch(int slot, int kind) {
    if (slot < 0 || slot >= kSearchSlots || !searches_[slot]) return;
    SearchNode& s = *searches_[slot];
    StopCauseScope cause(stopCause_, s.depth > 0 ? searchprofile::kStopSubSearch : searchprofile::kStopOther);
    FreeMoveTasks(s);
    // The answer reads the node's requester and queue, so it comes before FreeSearch, after which
    // s must not be touched.
    if (kind != 0 && s.depth == 0) DeliverEmpty(s, kind);
    FreeSearch(slot);
}

void CSearchMaster::CallResultCallback(const SearchResult& result) {
    if (callback_) callback_(callbackUser_, &result);
}

// Answers a request that never got a slot. A temporary node carries just the fields DeliverEmpty
// reads and is gone on return.
void CSearchMaster::AnswerRequest(const SearchRequest& request, const NetPeerInfo& requester, int kind) {
    SearchNode s;
    std::memcpy(&s.head, &request, sizeof s.head);
    s.requester = requester;
    s.replyTag = request.replyTag;
    // The queue pointer is taken over only for address 0, this program itself. For any other
    // requester it stays null and DeliverEmpty sends nothing.
    s.replyQueue = requester.address == 0 ? request.replyQueue : nullptr;
    s.kind = request.kind;
    DeliverEmpty(s, kind);
}

// Sends a result without moves, carrying only the kind and the request's task id. A reply queue
// takes precedence over the callback.
void CSearchMaster::DeliverEmpty(SearchNode& s, int kind) {
    SearchResult r{};
    r.kind = kind;
    r.tag = s.head.taskId;
    if (s.replyQueue) {
        auto* reply = static_cast<SearchReply*>(AllocMsgBlock(sizeof(SearchReply)));
        std::memset(reply, 0, sizeof *reply);
        reply->replyTag = s.replyTag;
        reply->requester = s.requester;
        PackMovesResult(r, s.serial, reply->movesResult);
        s.replyQueue->Push(NewMsgEvent(SMREQ_SEARCH_REPLY, sizeof(SearchReply), reply));
        s.replyQueue = nullptr;
    } else if (s.requester.address == 0) {
        CallResultCallback(r); // the program's own callback never sees another program's requests
    }
}

// Works on a copy, so book merging, reordering and clamping leave the caller's result as it was.
// FinishResult goes first because it compares values with the no-move marker, beta and the target
// score, which clamping could alter.
void CSearchMaster::DeliverResult(SearchNode& s, SearchResult& result) {
    SearchResult copy = result;
    FinishResult(s, copy);
    // Every answer leaves here: what the moves' tasks and sub-searches found beyond
    // the score range (an evaluation, the bound of a sub-search that failed low at
    // -32000) is a win or loss by 64 discs to the caller.
    if (copy.kind == SEARCH_BEST_MOVE || copy.kind == SEARCH_MOVE_VALUES)
        for (int i = 0; i < copy.count && i < 64; ++i) copy.values[i] = ClampSearchValue(copy.values[i]);
    copy.tag = s.head.taskId;
    SetResultNodes(copy, s.nodes);
    if (s.replyQueue) {
        auto* reply = static_cast<SearchReply*>(AllocMsgBlock(sizeof(SearchReply)));
        std::memset(reply, 0, sizeof *reply);
        reply->replyTag = s.replyTag;
        reply->requester = s.requester;
        PackMovesResult(copy, s.serial, reply->movesResult);
        s.replyQueue->Push(NewMsgEvent(SMREQ_SEARCH_REPLY, sizeof(SearchReply), reply));
        s.replyQueue = nullptr; // answered once
    } else if (s.requester.address == 0) {
        CallResultCallback(copy);
    }
}

// Turns the searched values into the answer: book moves are merged in, then one of three things
// decides the front entry: a random pick, the score nearest a target, or the best value as it
// stands. Results of other kinds pass through untouched. Book merging expects the highest searched
// value at index 0 on entry.
void CSearchMaster::FinishResult(SearchNode& s, SearchResult& r) {
    if (r.kind != SEARCH_BEST_MOVE && r.kind != SEARCH_MOVE_VALUES) return;
    const bool bestMove = s.kind == SEARCH_BEST_MOVE;
    if (s.bookCount > 0) {
        int n = 0;
        for (int i = 0; i < r.count; ++i) {
            bool isBook = false;
            for (int b = 0; b < s.bookCount; ++b) isBook = isBook || s.bookMoves[b] == r.squares[i];
            // A move the book knows is dropped here and appended below with its book value, so no
            // square appears twice.
            if (isBook) continue;
            r.squares[n] = r.squares[i];
            r.values[n] = r.values[i];
            std::memmove(r.lines[n], r.lines[i], 64);
            ++n;
        }
        for (int b = 0; b < s.bookCount && n < 64; ++b, ++n) {
            r.squares[n] = s.bookMoves[b];
            r.values[n] = s.bookValues[b];
            // A book move has no searched continuation, so its line is the move alone, ended by
            // 255.
            std::memset(r.lines[n], 255, 64);
            r.lines[n][0] = s.bookMoves[b];
        }
        r.count = n;
        // For a best-move search only moves that beat the book keep a value. With a best book
        // value of 4, searched 6 and 3 become 6 and none, and the 6 wins. With searched 3 and 1
        // all are wiped, the code becomes book, and the best book move gets its 4 back and sorts
        // to the front.
        if (bestMove)
            for (int i = 0; i < r.count; ++i)
                if (r.values[i] <= s.bestBookValue) r.values[i] = kNoMoveValue;
        if (r.count > 0 && s.bestBookValue >= r.values[0]) r.code = SEARCHKIND_BOOK;
        if (bestMove && s.bestBookValue >= r.values[0] && s.bestBookMove >= 0)
            for (int i = 0; i < r.count; ++i)
                if (r.squares[i] == s.bestBookMove) r.values[i] = s.bestBookValue;
        SortResultByValue(r);
    }
    const int randomness = s.Settings()[ES_RANDOM_PERCENT];
    platform::Random15& random = MoveErrorRandom();
    // A setting of 0 draws no number at all. Otherwise the draw is scaled to 0..100 by integer
    // division: at 10 percent a draw of 3604 gives 10 and passes, while 3605 gives 11 and does
    // not.
    if (randomness != 0 && r.count > 0 && random.Next() * 100 / 32767 <= randomness) {
        // The top draw of 32767 would give r.count itself, one past the end, hence the min.
        const int pick = std::min(r.count - 1, random.Next() * r.count / 32767);
        SwapToFront(r, pick);
        // The solved status belonged to the move that was in front, so the code falls back to the
        // depth reached.
        if (r.code == SEARCHKIND_WLD || r.code == SEARCHKIND_EXACT) r.code = r.depthDone;
    } else if (s.targetMode) {
        int best = -1;
        // The first pass accepts only values on the target's side of zero, the second takes any.
        // With target 4 and values -1 and 12, the 12 is chosen although -1 is closer. A target of
        // 0 has no side, and ties go to the earlier entry. If every move lacks a value, the order
        // stays.
        auto nearest = [&](bool sameSign) {
            for (int i = 0; i < r.count; ++i) {
                if (r.values[i] == kNoMoveValue) continue;
                if (sameSign && s.targetScore != 0 && (r.values[i] > 0) != (s.targetScore > 0)) continue;
                if (best < 0 || std::abs(r.values[i] - s.targetScore) < std::abs(r.values[best] - s.targetScore))
                    best = i;
            }
        };
        nearest(true);
        if (best < 0) nearest(false);
        if (best >= 0) SwapToFront(r, best);
        r.kind = SEARCH_BEST_MOVE;
    } else {
        // A whole search whose merged answer is the book's move shows it as the
        // best line; a split search and the book's own answer have shown theirs.
        if (s.whole && r.code == SEARCHKIND_BOOK) ReportBest(s, r);
        // A win/loss result that only reached beta may hide a higher value already found for this
        // search, so the higher one is shown.
        if (s.target == SEARCHKIND_WLD && r.count > 0 && r.values[0] == s.beta && s.hasBest && s.best.count > 0 &&
            s.best.values[0] > r.values[0])
            r.values[0] = s.best.values[0];
    }
    if (bestMove) r.kind = SEARCH_BEST_MOVE;
}

// Runs the engine on the finished candidates to extend their lines to the end of the game. Only
// the lines in r change; squares and values stay as they were.
void CSearchMaster::CompleteLines(SearchNode& s, SearchResult& r) {
    const EngineSettings settings = s.Settings();
    const bool precisionGiven = settings[ES_SELECTIVITY] != -1;
    const bool reachesEnd = s.target == s.empties;
    // An endgame target is completed only when no selectivity was set, any other target only when
    // its depth equals the number of empties.
    if (s.EndgameTarget() ? precisionGiven : !reachesEnd) return;
    // Only the leading run of entries with a real value is used; the first unfinished or valueless
    // one ends it.
    int count = 0;
    while (count < r.count && r.values[count] != kNoMoveValue && r.values[count] != kInRunning) ++count;
    if (count == 0) return;
    CReversiEngine& engine = *engine_;
    const uint32_t start = platform::GetTickCount32();
    const int64_t startNs = searchprofile::Enabled() ? searchprofile::NowNs() : 0;
    engine.Configure(s.head.optionFlags & ~6, s.head.profileIndex, settings);
    if (engine.SetGameRecord(TaskPosition(s.head)) <= 0) return;
    CReversiHash::SearchUse use(g_ReversiHash);
    engine.cacheOwnerId = 0;
    engine.cacheOwnerKey = 0;
    // A fresh generation with no owner keeps this solve's hash entries apart from those of the
    // task searches. It is marked live only after the solve.
    engine.hashGeneration = g_ReversiHash.NewGeneration(0, 0);
    engine.nodeCount = 0;
    CandidateList list{};
    list.count = count;
    for (int i = 0; i < count; ++i) {
        list.squares[i] = r.squares[i];
        list.values[i] = r.values[i];
        std::memcpy(list.lines[i], r.lines[i], 64);
    }
    // The window is fully open, so no candidate is cut off by its value.
    list.alpha = kNoMoveValue;
    list.beta = kInRunning;
    const int side = engine.board.GetSideToMove();
    const uint64_t black = engine.board.Black(), white = engine.board.White();
    SearchSide own{side == COLOR_WHITE ? white : black, side};
    SearchSide other{side == COLOR_WHITE ? black : white, OpponentColour(side)};
    SolveCandidateLines(engine, own, other, list, count,
                        s.target == SEARCHKIND_WLD ? SEARCHKIND_WLD : SEARCHKIND_EXACT);
    g_ReversiHash.MarkGenerationLive(engine.hashGeneration);
    // A line is copied back only if the solver left that candidate at its index; a moved one keeps
    // its old line.
    for (int i = 0; i < count; ++i)
        if (list.squares[i] == r.squares[i]) std::memcpy(r.lines[i], list.lines[i], 64);
    systemNodes_.fetch_add(engine.nodeCount, std::memory_order_relaxed);
    systemMs_.fetch_add(platform::GetTickCount32() - start, std::memory_order_relaxed);
    if (startNs != 0) searchprofile::MasterSearch(searchprofile::NowNs() - startNs, engine.nodeCount);
}

// Progress from any depth goes to whoever asked for the root search, under the root's task id. A
// remote requester gets one packed message of at most kMaxProgressLines lines, a local one gets
// one callback per line. A node that is in no slot stands for its own root.
void CSearchMaster::ReportProgress(const SearchNode& s, const ProgressLine* lines, int count) {
    const int rootSlot = RootOf(s.slot);
    const SearchNode& root = rootSlot >= 0 && searches_[rootSlot] ? *searches_[rootSlot] : s;
    if (root.requester.address != 0) {
        if (!client_) return;
        std::vector<uint8_t> packed(kMaxPackedProgressBytes);
        const int n = std::min(count, kMaxProgressLines);
        const int length = PackProgressLines(lines, n, root.head.taskId, root.serial, packed.data());
        if (length > 0) client_->Send(0, root.requester, WKMSG_PROGRESS, length, packed.data(), true);
        return;
    }
    if (!callback_) return;
    for (int i = 0; i < count; ++i) {
        SearchResult record{};
        char16_t producer[33] = {};
        std::memcpy(producer, lines[i].producer, sizeof lines[i].producer);
        FillProgressRecord(record, root.head.taskId, lines[i], producer, lines[i].producerNumber);
        callback_(callbackUser_, &record);
    }
}

// Reports one move of a search at any depth, with the path that leads to it. A move index outside
// the list reports the path to the node alone, and a negative entry names no producer.
void CSearchMaster::ReportMoveLine(const SearchNode& s, int move, uint8_t kind, int32_t value, int entry) {
    if (!callback_ && !client_) return;
    ProgressLine line = MakeProgressLine(s.passMode == 1 ? 1 : 2, kind, 255, value);
    // The move path from the root down to this move.
    uint8_t path[64];
    int n = 0;
    if (move >= 0 && move < s.moveCount) path[n++] = s.moves[move].square;
    // Climbing yields the path backwards, so it is reversed below: {34, 26, 19} collected here
    // becomes {19, 26, 34, 255}. The limit of 63 moves leaves room for the closing 255.
    for (int slot = s.slot; slot >= 0 && searches_[slot] && searches_[slot]->parent >= 0 && n < 63;) {
        const SearchNode& child = *searches_[slot];
        const SearchNode* parent = searches_[child.parent].get();
        if (!parent) break;
        path[n++] = parent->moves[child.parentMove].square;
        slot = child.parent;
    }
    for (int i = 0; i < n; ++i) line.moves[i] = path[n - 1 - i];
    line.moves[n] = 255;
    if (entry >= 0) {
        std::memcpy(line.producer, workers_[entry].peer.handle, sizeof line.producer);
        line.producerNumber = workers_[entry].threadIndex;
    }
    ReportProgress(s, &line, 1);
}

// Shows the current best line of a root search. Type, depth and precision travel in the three
// option bytes: type 0 is a book move, 1 a midgame search, 2 win/loss and 3 an exact score.
void CSearchMaster::ReportBest(SearchNode& s, const SearchResult& r) {
    if (s.depth != 0 || !s.Reports() || !GetSearchOptions().reportBest || r.count < 1) return;
    ProgressLine line = MakeProgressLine(s.passMode == 1 ? 1 : 2, PROGRESS_PRINCIPAL_LINE, r.squares[0], r.values[0]);
    const EngineSettings settings = s.Settings();
    int type = 1, depth = r.depthDone, precision = settings[ES_SELECTIVITY];
    int32_t value = r.values[0];
    if (s.EndgameTarget()) {
        type = s.target == SEARCHKIND_WLD ? 2 : 3;
        precision = s.passMode == 2 ? 100 : s.stage;
        if (s.target == SEARCHKIND_WLD && value == s.beta && s.hasBest && s.best.values[0] > value)
            value = s.best.values[0];
    } else if (s.stage >= 100) {
        depth = s.empties;
        precision = s.stage - 100;
    } else if (s.stage != 0) {
        depth = s.stage;
    } else if (s.target == s.empties) {
        depth = s.empties;
        if (precision == -1) precision = ProfilePrecision(s.head.profileIndex, s.empties);
        if (precision < 0) precision = 100;
    }
    int k = 0;
    // At most 8 moves of the line are sent, and the closing 255 then lands at index 8.
    for (; k < 8 && r.lines[0][k] != 255; ++k) line.line[k] = r.lines[0][k];
    line.line[k] = 255;
    // On a tie the book wins, as in FinishResult, and the searched line is replaced by the single
    // book move.
    if (s.bookCount > 0 && s.bestBookValue >= value && s.bestBookMove >= 0) {
        type = 0;
        value = s.bestBookValue;
        line.moves[0] = static_cast<uint8_t>(s.bestBookMove);
        line.line[0] = static_cast<uint8_t>(s.bestBookMove);
        line.line[1] = 255;
    }
    line.options[0] = static_cast<uint8_t>(type);
    line.options[1] = static_cast<uint8_t>(depth);
    // A selectivity left to the profile (-1) goes as 255, "none given": the
    // requester takes the value of its own profile's table for the position.
    line.options[2] = static_cast<uint8_t>(precision < 0 ? 255 : precision);
    // Set again because the value may have changed since the line was made, through the earlier
    // best or the book.
    line.value = value;
    ReportProgress(s, &line, 1);
}
