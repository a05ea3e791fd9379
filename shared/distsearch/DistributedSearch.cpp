// The distributed root search: starting a request (immediate and book answers,
// distribution), the pre-order search, one task per move, and the combination of
// the moves' answers with the aspiration window and the pre-check stages.
#include "shared/distsearch/SearchMaster.h"

#include "platform/base/Tick.h"
#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/SearchNode.h"
#include "shared/distsearch/SearchProfile.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/PlayControlRecord.h"
#include "shared/engine/SearchDrivers.h"
#include "shared/engine/SearchOptions.h"
#include "shared/msgqueue/MsgBlockPool.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

bool IsMark(int32_t v) { return v == kNoMoveValue || v == kInRunning; }

int32_t RoundToThousand(int32_t v) {
    if (IsMark(v)) return v;
    return SnapToThousand(v);
}

// Multiple of 500 toward zero.
int32_t TruncateTo500(int32_t v) { return v / 500 * 500; }

// Values from another process are held to the score range and its marks, so that
// no window arithmetic on them can overflow.
void ClampValues(SearchResult& r) {
    for (int i = 0; i < r.count && i < 64; ++i) r.values[i] = std::clamp(r.values[i], kNoMoveValue, kInRunning);
}

} // namespace

platform::Random15& CSearchMaster::BookRandom() {
    static platform::Random15 random(7);
    return random;
}

namespace {
std::atomic<uint32_t> g_runSeed{0};
} // namespace

void CSearchMaster::SeedRandom(uint32_t seed) {
    g_runSeed.store(seed, std::memory_order_relaxed);
    if (seed == 0) return;
    MoveErrorRandom().Seed(seed);
    BookRandom().Seed(seed ^ 0x5A5A5A5Au);
}

uint32_t CSearchMaster::EngineSeed(uint32_t salt) {
    const uint32_t seed = g_runSeed.load(std::memory_order_relaxed);
    return seed == 0 ? 0 : (seed + salt * 2654435761u) | 1u;
}

int ProfilePrecision(int profile, int empties) { return ExpectedPrecision(profile, 60 - empties); }

SearchResult CSearchMaster::RunMasterSearch(SearchNode& s, int kind, const EngineSettings& settings,
                                            const CandidateSet* candidates) {
    CReversiEngine& engine = *engine_;
    const uint32_t start = platform::GetTickCount32();
    const int64_t startNs = searchprofile::Enabled() ? searchprofile::NowNs() : 0;
    engine.Configure(s.head.optionFlags & ~6, s.head.profileIndex, settings);
    engine.SetGameRecord(TaskPosition(s.head));
    const SearchResult* r = engine.Search(kind, s.head.taskId, candidates, s.head.cacheOwnerId, s.head.cacheOwnerKey);
    SearchResult copy = *r;
    if (kind != SEARCH_BOOK_VALUES && kind != SEARCH_BOOK_MOVE) {
        systemNodes_.fetch_add(engine.nodeCount, std::memory_order_relaxed);
        s.nodes += engine.nodeCount;
    }
    systemMs_.fetch_add(platform::GetTickCount32() - start, std::memory_order_relaxed);
    if (startNs != 0) searchprofile::MasterSearch(searchprofile::NowNs() - startNs, engine.nodeCount);
    return copy;
}

int CSearchMaster::CountFinished(const SearchNode& s) const {
    int n = 0;
    for (int j = 0; j < s.moveCount; ++j) n += s.moves[j].state == MOVE_FINISHED || s.moves[j].state == MOVE_CUT;
    return n;
}

bool CSearchMaster::SplitRequestedBelow(int slot) const {
    const SearchNode* s = searches_[slot].get();
    if (!s) return false;
    for (int j = 0; j < s->moveCount; ++j) {
        if (s->moves[j].state == MOVE_SPLIT_REQUESTED) return true;
        if (s->moves[j].state == MOVE_SPLIT && s->moves[j].subSearch >= 0 && SplitRequestedBelow(s->moves[j].subSearch))
            return true;
    }
    return false;
}

bool CSearchMaster::RequesterHasWaiting(int requester) const {
    const RequesterSlot& r = requesters_[requester];
    for (int i = 0; i < r.searchCount; ++i) {
        const SearchNode* s = searches_[r.searches[i]].get();
        if (!s) continue;
        for (int j = 0; j < s->moveCount; ++j)
            if (s->moves[j].state == MOVE_WAITING) return true;
    }
    return false;
}

void CSearchMaster::JoinRequesterList(SearchNode& s, bool front) {
    RequesterSlot& r = requesters_[s.requesterSlot];
    for (int i = 0; i < r.searchCount; ++i)
        if (r.searches[i] == s.slot) return;
    if (r.searchCount >= kRequesterSearches) return;
    if (front) {
        std::memmove(r.searches + 1, r.searches, sizeof(int32_t) * r.searchCount);
        r.searches[0] = s.slot;
    } else {
        r.searches[r.searchCount] = s.slot;
    }
    ++r.searchCount;
}

EngineSettings CSearchMaster::StageSettings(const SearchNode& s, int stage) const {
    EngineSettings st = s.Settings();
    if (stage == 0) return st;
    if (s.EndgameTarget()) {
        st[ES_EXACT_EMPTIES] = 60;
        st[ES_SELECTIVITY] = stage;
        if (s.target == SEARCHKIND_WLD) st[ES_WLD_EMPTIES] = 0;
    } else if (stage >= 100) {
        st[ES_MIDGAME_DEPTH] = s.empties;
        st[ES_SELECTIVITY] = stage - 100;
    } else {
        st[ES_MIDGAME_DEPTH] = std::max(1, stage - s.depth);
    }
    return st;
}

// ---- Start ----

void CSearchMaster::StartSearch(NetEvent* event) {
    if (!event->data || event->value < static_cast<int32_t>(sizeof(SearchRequest))) return;
    const auto& request = *static_cast<const SearchRequest*>(event->data);
    // A request from the network names its sender by the datagram, not by fields it
    // wrote itself, and a queue pointer of another process means nothing here.
    const bool remote = event->peer.address != 0;
    const NetPeerInfo requester = remote ? event->peer : request.requester;

    auto node = std::make_unique<SearchNode>();
    SearchNode& s = *node;
    std::memcpy(&s.head, &request, sizeof s.head);
    s.requester = requester;
    s.replyTag = request.replyTag;
    s.replyQueue = remote ? nullptr : request.replyQueue;
    s.kind = request.kind;
    s.serial = ++taskSerial_;

    if (s.kind == SEARCH_PLAY_MOVE) {
        s.kind = SEARCH_BEST_MOVE;
        s.randomOpening = true;
    } else if (s.kind == SEARCH_ABORT) {
        // Only a requester the master serves may stop its searches: any peer of
        // the network client can send a request, and one that is no requester
        // would otherwise end the program's own searches.
        if (FindRequester(requester) < 0) return;
        for (int slot = 0; slot < kSearchSlots; ++slot) {
            SearchNode* other = searches_[slot].get();
            if (!other || other->depth != 0) continue;
            if (!other->whole) {
                const int r = other->requesterSlot;
                if (other->hasBest) {
                    SearchResult best = other->best;
                    DeliverResult(*other, best);
                }
                EndSearch(slot, 0);
                Dispatch(r);
            } else if (other->moveCount > 0 && other->moves[0].task >= 0 && other->moves[0].state == MOVE_RUNNING) {
                SendToTaskWorkers(other->moves[0].task, WKMSG_TASK_CANCEL);
                other->head.timeLimitMs = 0;
                other->cancelled = true;
            }
        }
        return;
    }
    s.head.kind = s.kind;

    s.requesterSlot = FindRequester(requester);
    if (s.requesterSlot < 0) {
        DeliverEmpty(s, SEARCHRESULT_REFUSED);
        return;
    }
    const RequesterSlot& r = requesters_[s.requesterSlot];
    s.head.cacheOwnerId = static_cast<uint8_t>(GetCacheOwnerId(static_cast<int32_t>(requester.address)));
    s.head.cacheOwnerKey = request.tag;
    if (s.head.priorityIndex < 0) s.head.priorityIndex = priorityIndex_.load(std::memory_order_relaxed);
    if (s.head.priorityIndex > r.priorityLimit) s.head.priorityIndex = r.priorityLimit;

    const int slot = NewSearchSlot();
    if (slot < 0 || r.searchCount >= kRequesterSearches) {
        DeliverEmpty(s, SEARCHRESULT_REFUSED);
        return;
    }
    s.slot = slot;

    const int side = engine_->SetGameRecord(TaskPosition(s.head));
    if (side < 0) {
        DeliverEmpty(s, SEARCHRESULT_REFUSED);
        return;
    }
    s.side = side;
    s.head.sideToMove = side;
    s.empties = 64 - std::popcount(engine_->board.Black() | engine_->board.White());
    EngineSettings st = s.Settings();
    if (st[ES_MIDGAME_DEPTH] > s.empties) st[ES_MIDGAME_DEPTH] = s.empties;
    s.alpha = kNoMoveValue;
    s.beta = kInRunning;
    s.startTick = Now();
    if (st[ES_EXACT_EMPTIES] >= s.empties) {
        s.target = SEARCHKIND_EXACT;
        st[ES_WLD_EMPTIES] = 0;
    } else if (st[ES_WLD_EMPTIES] >= s.empties) {
        s.target = SEARCHKIND_WLD;
        st[ES_EXACT_EMPTIES] = 0;
    } else {
        s.target = st[ES_MIDGAME_DEPTH];
    }
    SetTaskSettings(s.head, st);
    searches_[slot] = std::move(node);

    if (TryImmediateAnswer(s)) {
        FreeSearch(slot);
        return;
    }

    // Colour switch: a colour whose evaluation uses book values marks the tasks, and
    // that colour's book rule may switch the book off for this request.
    const HybridSettings& hybrid = EngineHybridSettings();
    const int c = side == COLOR_WHITE ? 1 : 0;
    const bool colourSwitch = hybrid[c] != 0;
    if (colourSwitch) {
        s.head.optionFlags += side == COLOR_WHITE ? 2 : 4;
        const int base = 2 + 11 * c;
        bool bookOff;
        if (s.EndgameTarget())
            bookOff = hybrid[base + 4] != 0;
        else
            // The file's values are taken as they are: no overflow on a huge one.
            bookOff = hybrid[base + 2] != 0 && int64_t(s.empties) <= 61 - int64_t(hybrid[base + 3]);
        if (bookOff) {
            st[ES_USE_BOOK] = 0;
            SetTaskSettings(s.head, st);
        }
    }

    if (s.kind == SEARCH_BEST_MOVE) {
        const int margin = s.empties < st[ES_MARGIN_FROM_MOVE] ? st[ES_MARGIN_ENDGAME] : st[ES_MARGIN_OPENING];
        if (margin != 64) {
            s.kind = SEARCH_MOVE_VALUES;
            s.head.kind = SEARCH_MOVE_VALUES;
            s.targetMode = true;
            s.targetScore = margin * 500;
        }
    }

    if (st[ES_USE_BOOK] != 0 && s.head.candidateCount == 0 && (s.kind == SEARCH_BEST_MOVE || s.targetMode)) {
        if (ConsultBook(s)) {
            FreeSearch(slot);
            return;
        }
    }

    if (ShouldDistribute(s)) {
        PreOrderSearch(slot, kNoMoveValue);
    } else if (!StartWholeTask(s)) {
        EndSearch(slot, SEARCHRESULT_REFUSED);
    }
}

bool CSearchMaster::TryImmediateAnswer(SearchNode& s) {
    const uint64_t black = engine_->board.Black(), white = engine_->board.White();
    const bool over = s.side == 0 || (LegalMoves(black, white) == 0 && LegalMoves(white, black) == 0);
    if ((s.kind == SEARCH_BEST_MOVE || s.kind == SEARCH_MOVE_VALUES) && over) {
        SearchResult r{};
        r.kind = s.kind;
        r.tag = s.head.taskId;
        DeliverResult(s, r);
        return true;
    }
    if (s.kind == SEARCH_BOOK_VALUES) {
        const EngineSettings st{{0, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
        CandidateSet c{};
        c.count = s.head.candidateCount;
        std::memcpy(c.squares, s.head.candidates, sizeof c.squares);
        c.alpha = s.head.alpha;
        c.beta = s.head.beta;
        SearchResult r = RunMasterSearch(s, SEARCH_BOOK_VALUES, st, &c);
        DeliverResult(s, r);
        return true;
    }
    if (s.kind == SEARCH_BEST_MOVE) {
        // Depth and both endgame thresholds cleared: the engine answers only what needs
        // no search (a single move, the first move, a named opening); everything else
        // comes back as "search needed" and is distributed.
        EngineSettings st = s.Settings();
        st[ES_MIDGAME_DEPTH] = 0;
        st[ES_WLD_EMPTIES] = 0;
        st[ES_EXACT_EMPTIES] = 0;
        CandidateSet c{};
        c.count = s.head.candidateCount;
        std::memcpy(c.squares, s.head.candidates, sizeof c.squares);
        c.alpha = s.head.alpha;
        c.beta = s.head.beta;
        SearchResult r = RunMasterSearch(s, SEARCH_BEST_MOVE, st, &c);
        if (r.code != SEARCHKIND_NONE) {
            DeliverResult(s, r);
            return true;
        }
    }
    return false;
}

bool CSearchMaster::ConsultBook(SearchNode& s) {
    const SearchOptions& options = GetSearchOptions();
    const HybridSettings& hybrid = EngineHybridSettings();
    const bool colourSwitch = hybrid[s.side == COLOR_WHITE ? 1 : 0] != 0;
    const EngineSettings st = s.Settings();
    const SearchResult bookMove = RunMasterSearch(s, SEARCH_BOOK_MOVE, st, nullptr);
    const bool bookPosition = bookMove.code == 1;
    if (!(bookPosition || !s.EndgameTarget() || options.bookMode == 2 || (colourSwitch && options.colourSwitchBook)))
        return false;

    SearchResult values = RunMasterSearch(s, SEARCH_BOOK_VALUES, st, nullptr);
    const int count = std::min<int>(values.code, 64);
    int32_t value[64];
    uint8_t square[64];
    const bool offset = options.bookOffsetOn && !(colourSwitch && options.colourSwitchBook);
    for (int i = 0; i < count; ++i) {
        square[i] = GetBookResultSquare(values, i) & 0x3F;
        value[i] = GetBookResultValue(values, i);
        if (offset && value[i] != kNoBookValue)
            value[i] = std::clamp(value[i] + options.bookOffsetDiscs * 500, -32000, 32000);
    }

    if (s.randomOpening) {
        // The variation is chosen under the lock (a new game may be replacing the
        // settings meanwhile) and delivered without it.
        int pick = -1;
        {
            std::lock_guard controlLock(EnginePlayControlLock());
            PlayControlRecord& control = EnginePlayControl();
            if (control.VariationOn(s.side)) {
                MoveVariation& v = control.Variation(s.side);
                if (v.count >= v.maxCount && v.stopAfterMax) {
                    return false;
                }
                const int moveNumber = 60 - s.empties;
                if (moveNumber >= v.firstMove && moveNumber <= v.lastMove) {
                    int candidates[64], n = 0;
                    for (int i = 0; i < count; ++i)
                        if (value[i] != kNoBookValue && value[i] >= v.lowestValue && value[i] <= v.highestValue)
                            candidates[n++] = i;
                    platform::Random15& random = BookRandom();
                    if (n > 0 && random.Next() * 100 / 32767 <= v.percent) {
                        ++v.count;
                        pick = candidates[std::min(n - 1, n * random.Next() / 32767)];
                    }
                }
            }
        }
        if (pick >= 0) {
            SearchResult r{};
            r.kind = SEARCH_BEST_MOVE;
            r.code = SEARCHKIND_BOOK;
            r.depthDone = 1;
            r.count = 1;
            r.squares[0] = square[pick];
            r.values[0] = value[pick];
            std::memset(r.lines[0], 255, 64);
            r.lines[0][0] = square[pick];
            DeliverResult(s, r);
            return true;
        }
    }

    s.bookCount = 0;
    s.bestBookValue = kNoMoveValue;
    s.bestBookMove = -1;
    for (int i = 0; i < count && s.bookCount < 32; ++i) {
        if (value[i] == kNoBookValue) continue;
        s.bookMoves[s.bookCount] = square[i];
        s.bookValues[s.bookCount] = static_cast<int16_t>(value[i]);
        ++s.bookCount;
        if (value[i] > s.bestBookValue) {
            s.bestBookValue = value[i];
            s.bestBookMove = square[i];
        }
    }
    const uint64_t black = engine_->board.Black(), white = engine_->board.White();
    const uint64_t legal = s.side == COLOR_WHITE ? LegalMoves(white, black) : LegalMoves(black, white);
    const int legalCount = std::popcount(legal);
    const bool allValued = s.bookCount > 0 && s.bookCount == legalCount;
    const bool answer = allValued || (bookPosition && s.bookCount > 0) ||
                        ((options.bookMode != 0 || (s.head.timeLimitMs != 0 && !s.targetMode)) && s.bookCount > 0 &&
                         !(colourSwitch && options.colourSwitchBook));
    if (answer) {
        SearchResult r{};
        r.kind = SEARCH_BEST_MOVE;
        r.code = SEARCHKIND_BOOK;
        r.depthDone = 1;
        r.count = 1;
        r.squares[0] = static_cast<uint8_t>(s.bestBookMove);
        r.values[0] = s.bestBookValue;
        std::memset(r.lines[0], 255, 64);
        r.lines[0][0] = static_cast<uint8_t>(s.bestBookMove);
        if (s.Reports()) ReportBest(s, r);
        const int32_t bookCount = s.bookCount;
        s.bookCount = 0; // the answer is the book move itself, not a merged list
        DeliverResult(s, r);
        s.bookCount = bookCount;
        return true;
    }
    // The search goes on without the book over the moves the book does not know.
    EngineSettings noBook = st;
    noBook[ES_USE_BOOK] = 0;
    SetTaskSettings(s.head, noBook);
    if (s.bookCount > 0) {
        int n = 0;
        for (int sq = 0; sq < 64; ++sq) {
            if (!(legal >> sq & 1)) continue;
            bool known = false;
            for (int b = 0; b < s.bookCount; ++b) known = known || s.bookMoves[b] == sq;
            if (!known) s.head.candidates[n++] = static_cast<uint8_t>(sq);
        }
        if (n == 0) return false;
        s.head.candidateCount = n;
        s.alpha = s.bestBookValue;
        s.head.alpha = s.bestBookValue;
    }
    return false;
}

bool CSearchMaster::ShouldDistribute(const SearchNode& s) const {
    const SearchOptions& o = GetSearchOptions();
    bool htPair = false;
    const int enabled = EnabledWorkers(s.requesterSlot, &htPair);
    if (enabled <= 1) return false;
    if (s.kind == SEARCH_BEST_MOVE && htPair) return false;
    if (s.target == SEARCHKIND_WLD) return o.distributeWld && s.empties >= o.minWldEmpties;
    if (s.target == SEARCHKIND_EXACT) return o.distributeExact && s.empties >= o.minExactEmpties;
    return o.distribute && s.target >= o.minDistributeDepth;
}

bool CSearchMaster::StartWholeTask(SearchNode& s) {
    const int t = NewTaskSlot();
    if (t < 0) return false;
    auto task = std::make_unique<TaskRecord>();
    task->task = s.head;
    task->task.taskId = t;
    task->task.serial = ++taskSerial_;
    task->task.splitFlag = 0; // the whole request: never split, progress goes straight to the requester
    task->task.alpha = s.head.alpha;
    task->task.beta = s.head.beta;
    task->search = s.slot;
    task->move = 0;
    task->stage = searchprofile::kWholeStage;
    tasks_[t] = std::move(task);
    s.whole = true;
    s.passMode = 2;
    s.moveCount = 1;
    s.moves[0] = MoveEntry{};
    s.moves[0].task = t;
    s.moves[0].square = 255;
    JoinRequesterList(s, false);
    Dispatch(s.requesterSlot);
    return true;
}

// ---- Pre-order and the tasks of a pass ----

void CSearchMaster::PreOrderSearch(int slot, int32_t value) {
    SearchNode& s = *searches_[slot];
    EngineSettings st = s.Settings();
    bool round = false;
    if (s.IsBestMove() && !s.EndgameTarget()) {
        st[ES_MIDGAME_DEPTH] = 8;
        st[ES_USE_OPENINGS] = 0;
        st[ES_USE_BOOK] = 0;
    } else if (s.IsBestMove()) {
        st[ES_MIDGAME_DEPTH] = s.empties < 29 ? 4 : 5;
        st[ES_SELECTIVITY] = 100;
        st[ES_USE_OPENINGS] = 0;
        st[ES_USE_BOOK] = 0;
        round = true;
    } else {
        st[ES_MIDGAME_DEPTH] = 8;
        if (s.EndgameTarget()) {
            st[ES_SELECTIVITY] = 60;
            st[ES_USE_OPENINGS] = 0;
            round = true;
        }
    }
    // A shallow ordering search: the endgame thresholds stay below the empties.
    st[ES_WLD_EMPTIES] = 0;
    st[ES_EXACT_EMPTIES] = 0;
    st[ES_MIDGAME_DEPTH] = std::min(st[ES_MIDGAME_DEPTH], s.empties);
    CandidateSet c{};
    c.count = s.head.candidateCount;
    std::memcpy(c.squares, s.head.candidates, sizeof c.squares);
    c.alpha = kNoMoveValue;
    c.beta = kInRunning;
    SearchResult result = RunMasterSearch(s, SEARCH_MOVE_VALUES, st, &c);
    if (round)
        for (int i = 0; i < result.count; ++i) result.values[i] = RoundToThousand(result.values[i]);
    if (result.count > 0 && !IsMark(value)) result.values[0] = value;
    s.best = result;
    s.hasBest = true;

    if (s.depth == 0 && s.Reports() && s.passMode == 0) {
        std::vector<ProgressLine> lines;
        for (int i = 0; i < result.count; ++i) {
            const uint8_t kind = s.IsBestMove() ? (i == 0 ? 6 : 9) : 3;
            lines.push_back(
                MakeProgressLine(1, kind, result.squares[i], s.IsBestMove() ? result.values[0] : result.values[i]));
        }
        if (!lines.empty()) ReportProgress(s, lines.data(), static_cast<int>(lines.size()));
    }

    const int32_t precision = s.Settings()[ES_SELECTIVITY];
    int stage = 0;
    if (s.depth > 0)
        stage = s.stage; // a sub-search answers its parent in the parent's pass
    else if (s.target == SEARCHKIND_WLD)
        stage = precision != -1 ? 0 : s.empties < 32 ? 70 : 80;
    else if (s.target == SEARCHKIND_EXACT)
        stage = precision != -1 ? 0 : s.empties >= 32 ? 80 : s.empties >= 30 ? 70 : 60;
    else
        stage = s.target <= 8 ? 0 : 8;

    // Only a root re-searches after a failed window; a sub-search keeps the window it
    // was given, so that whatever it answers means the same to its parent.
    if (s.depth == 0 && s.IsBestMove() && s.alpha == kNoMoveValue && s.beta == kInRunning && result.count > 0 &&
        !IsMark(result.values[0])) {
        const int32_t half = s.EndgameTarget() ? 500 : 4000;
        s.alpha = result.values[0] - half;
        s.beta = result.values[0] + half;
    }
    if (!CreateMoveTasks(s, result, stage)) {
        const int root = RootOf(slot);
        const int requester = s.requesterSlot;
        EndSearch(root, SEARCHRESULT_REFUSED);
        Dispatch(requester);
        return;
    }
    JoinRequesterList(s, s.depth > 0);
    if (ShouldDescend(s))
        Descend(slot, s.moves[0].value);
    else
        Dispatch(s.requesterSlot);
}

bool CSearchMaster::CreateMoveTasks(SearchNode& s, const SearchResult& result, int stage) {
    StopCauseScope cause(stopCause_, searchprofile::kStopNewPass);
    // Old tasks of this search (a re-search or the next stage) go first.
    FreeMoveTasks(s);
    SearchResult order = result;
    const int rootSlot = RootOf(s.slot);
    const SearchNode& root = *searches_[rootSlot];
    if (root.hasBest && root.best.count > 0 && s.depth < 64) {
        const uint8_t expected = root.best.lines[0][s.depth];
        for (int i = 1; i < order.count; ++i)
            if (order.squares[i] == expected) {
                std::swap(order.squares[0], order.squares[i]);
                std::swap(order.values[0], order.values[i]);
                uint8_t line[64];
                std::memcpy(line, order.lines[0], 64);
                std::memcpy(order.lines[0], order.lines[i], 64);
                std::memcpy(order.lines[i], line, 64);
                break;
            }
    }
    const int count = std::min(order.count, kMaxMoves);
    if (count <= 0) return false;
    int freeSlots = 0;
    for (int t = 0; t < kTaskSlots && freeSlots < count; ++t) freeSlots += !tasks_[t];
    if (freeSlots < count) return false;

    s.stage = stage;
    s.passMode = stage != 0 ? 1 : 2;
    const EngineSettings st = StageSettings(s, stage);
    s.moveCount = count;
    if (searchprofile::Enabled())
        for (int j = 0; j < count; ++j) searchprofile::TaskCreated(stage);
    for (int j = 0; j < count; ++j) {
        MoveEntry& m = s.moves[j];
        m = MoveEntry{};
        m.square = order.squares[j];
        std::memset(m.line, 255, sizeof m.line);
        const int t = NewTaskSlot();
        auto task = std::make_unique<TaskRecord>();
        task->task = s.head;
        SetTaskSettings(task->task, st);
        task->task.kind = s.IsBestMove() ? SEARCH_POSITION_VALUE : SEARCH_POSITION_VALUE_QUIET;
        task->task.taskId = t;
        task->task.serial = ++taskSerial_;
        task->task.splitFlag = 1;
        const int32_t estimate = IsMark(order.values[j]) ? order.values[0] : order.values[j];
        SetTaskMove(task->task, m.square, estimate);
        task->task.alpha = s.alpha;
        task->task.beta = s.beta;
        task->search = s.slot;
        task->move = j;
        task->stage = stage;
        tasks_[t] = std::move(task);
        m.task = t;
    }
    return true;
}

void CSearchMaster::SendWindow(SearchNode& s) {
    for (int j = 0; j < s.moveCount; ++j) {
        const MoveEntry& m = s.moves[j];
        if (m.task < 0 || !tasks_[m.task]) continue;
        TaskRecord& t = *tasks_[m.task];
        t.task.alpha = s.alpha;
        t.task.beta = s.beta;
        if (m.state == MOVE_RUNNING || m.state == MOVE_SPLIT_REQUESTED)
            SendToTaskWorkers(m.task, WKMSG_TASK_WINDOW, s.side);
    }
}

void CSearchMaster::CutOtherMoves(SearchNode& s, int keep) {
    StopCauseScope cause(stopCause_, searchprofile::kStopCut);
    for (int j = 0; j < s.moveCount; ++j) {
        if (j == keep) continue;
        MoveEntry& m = s.moves[j];
        if (m.state == MOVE_FINISHED || m.state == MOVE_CUT) continue;
        if (searchprofile::Enabled()) searchprofile::MovesCut(1);
        if (m.state == MOVE_SPLIT_REQUESTED) searches_[RootOf(s.slot)]->splitPending = false;
        m.state = MOVE_CUT;
        m.value = kNoMoveValue;
        if (m.task >= 0) EndTask(m.task);
        m.task = -1;
        if (m.subSearch >= 0) EndSearch(m.subSearch, 0);
        m.subSearch = -1;
    }
}

// ---- Answers of the moves ----

void CSearchMaster::OnMovesResult(NetEvent* event, const uint8_t* data, size_t size) {
    if (size < kMovesResultHead) return;
    SearchResult r{};
    if (UnpackMovesResult(data, size, r) < 0) return;
    ClampValues(r);
    const int32_t serial = ReadInt32LE(data + 12);
    const int t = r.tag;
    if (t < 0 || t >= kTaskSlots || !tasks_[t] || tasks_[t]->task.serial != serial) return;
    TaskRecord& task = *tasks_[t];
    const int slot = task.search;
    SearchNode& s = *searches_[slot];
    const int j = task.move;
    const bool selfPost = event->sessionIndex == kSelfPostSession && s.moves[j].state == MOVE_SPLIT;
    const int k = FindTaskWorker(task, event->peer);
    if (k < 0 && !selfPost) return;

    const double nodes = GetResultNodes(r);
    const int root = RootOf(slot);
    int entry = -1;
    if (k >= 0) {
        entry = task.workers[k];
        if (!selfPost) {
            workers_[entry].nodes += nodes;
            allNodes_.fetch_add(nodes, std::memory_order_relaxed);
            searches_[root]->nodes += nodes;
        }
        TaskDoneOnWorker(s.requesterSlot, entry);
        task.local[k] = nullptr; // the handler frees the copy that came with the answer
        for (int m = k + 1; m < task.workerCount; ++m) {
            task.workers[m - 1] = task.workers[m];
            task.sent[m - 1] = task.sent[m];
            task.local[m - 1] = task.local[m];
        }
        --task.workerCount;
    }

    MoveEntry& move = s.moves[j];
    if (move.subSearch >= 0) {
        EndSearch(move.subSearch, 0);
        move.subSearch = -1;
    }
    EndTask(t);
    move.task = -1;

    if (s.whole) {
        if (!s.cancelled) CompleteLines(s, r);
        if (entry >= 0 && workers_[entry].taskCount == 0)
            ReleaseCacheGenerationOn(entry, s.head.cacheOwnerId, s.head.cacheOwnerKey);
        const int requester = s.requesterSlot;
        DeliverResult(s, r);
        FreeSearch(slot);
        Dispatch(requester);
        return;
    }
    if (move.state == MOVE_SPLIT_REQUESTED) searches_[root]->splitPending = false;
    MoveFinished(slot, j, r, r.code);
}

void CSearchMaster::MoveFinished(int slot, int j, const SearchResult& r, int32_t code) {
    SearchNode& s = *searches_[slot];
    MoveEntry& move = s.moves[j];
    const int32_t v = r.count >= 1 ? r.values[0] : kNoMoveValue;
    move.state = MOVE_FINISHED;
    const bool finalWld = s.target == SEARCHKIND_WLD && s.stage == 0;
    const int family = code == SEARCHKIND_WLD ? 0 : code == SEARCHKIND_EXACT ? 1 : 2;
    auto keep = [&] {
        move.value = v;
        if (r.count >= 1) std::memcpy(move.line, r.lines[0], 64);
    };
    if (s.IsBestMove()) {
        static constexpr uint8_t inside[3] = {5, 7, 6}, low[3] = {8, 10, 9}, high[3] = {5, 13, 12};
        if (v > s.alpha && v < s.beta) {
            keep();
            if (s.depth == 0 && s.Reports()) {
                if (!s.hasBest || s.best.count == 0 || v > s.best.values[0] || s.best.squares[0] == move.square) {
                    s.best = r;
                    s.best.squares[0] = move.square;
                    s.hasBest = true;
                    ReportBest(s, s.best);
                }
            }
            if (s.Reports()) ReportMoveLine(s, j, inside[family], v);
            s.alpha = finalWld ? 0 : v;
            if (v < kScoreWin) {
                SendWindow(s);
                if (s.depth == 0 && s.stage == 0)
                    Trace("val == %d taskno = %d/%d (%dSec)\n", v / 500, j, s.moveCount,
                          static_cast<int>((Now() - s.startTick) / 1000));
            } else {
                CutOtherMoves(s, j);
            }
        } else if (v <= s.alpha) {
            if (s.Reports()) ReportMoveLine(s, j, low[family], v);
            if (finalWld) keep();
            if (s.depth == 0)
                Trace("val < alpha taskno = %d/%d (%dSec)\n", j, s.moveCount,
                      static_cast<int>((Now() - s.startTick) / 1000));
        } else {
            if (s.Reports()) ReportMoveLine(s, j, high[family], v);
            for (int i = 0; i < s.moveCount; ++i)
                if (i != j && s.moves[i].state == MOVE_FINISHED) s.moves[i].value = s.alpha;
            CutOtherMoves(s, j);
            keep();
            if (s.target == SEARCHKIND_WLD || v >= kScoreWin) {
                for (int i = 0; i < s.moveCount; ++i)
                    if (i != j) s.moves[i].value = kNoMoveValue;
                move.value = s.beta;
            } else {
                s.savedCount = s.moveCount;
                for (int i = 0; i < s.moveCount; ++i) {
                    s.savedSquares[i] = s.moves[i].square;
                    s.savedValues[i] = s.moves[i].value;
                }
                for (int i = 0; i < s.moveCount; ++i) s.moves[i].value = s.beta;
                move.value = s.beta + 500;
            }
        }
    } else {
        keep();
        if (s.Reports()) ReportMoveLine(s, j, family == 1 ? 4 : family == 0 ? 2 : 3, v);
    }

    if (CountFinished(s) < s.moveCount) {
        const int root = RootOf(slot);
        if (searches_[root]->splitPending && SplitRequestedBelow(root)) return;
        searches_[root]->splitPending = false;
        if (!RequesterHasWaiting(s.requesterSlot)) {
            TrySplit(slot);
        } else {
            Dispatch(s.requesterSlot);
            TrySplit(slot);
        }
        return;
    }
    AllMovesFinished(slot);
}

void CSearchMaster::AllMovesFinished(int slot) {
    SearchNode& s = *searches_[slot];
    SearchResult combined{};
    combined.kind = s.IsBestMove() ? SEARCH_BEST_MOVE : SEARCH_MOVE_VALUES;
    combined.tag = s.head.taskId;
    combined.code = (s.target == SEARCHKIND_WLD && s.stage != 0) ? SEARCHKIND_EXACT : s.target;
    combined.depthDone = s.EndgameTarget() ? s.empties : s.target - s.depth;
    combined.count = s.moveCount;
    for (int j = 0; j < s.moveCount; ++j) {
        combined.squares[j] = s.moves[j].square;
        combined.values[j] = s.moves[j].value;
        std::memcpy(combined.lines[j], s.moves[j].line, 64);
        if (combined.lines[j][0] != s.moves[j].square) {
            std::memset(combined.lines[j], 255, 64);
            combined.lines[j][0] = s.moves[j].square;
        }
    }
    // Stable selection by value, best first.
    for (int i = 0; i < combined.count; ++i) {
        int best = i;
        for (int j = i + 1; j < combined.count; ++j)
            if (combined.values[j] > combined.values[best]) best = j;
        for (int j = best; j > i; --j) {
            std::swap(combined.squares[j], combined.squares[j - 1]);
            std::swap(combined.values[j], combined.values[j - 1]);
            uint8_t line[64];
            std::memcpy(line, combined.lines[j], 64);
            std::memcpy(combined.lines[j], combined.lines[j - 1], 64);
            std::memcpy(combined.lines[j - 1], line, 64);
        }
    }

    const int rootSlot = RootOf(slot);
    const SearchNode& root = *searches_[rootSlot];
    const bool rootBestMove = root.kind == SEARCH_BEST_MOVE;
    const bool aspiration = s.IsBestMove() && (s.target != SEARCHKIND_WLD || s.stage != 0) &&
                            ((rootBestMove && s.depth == 0) || (!rootBestMove && s.depth <= 1));
    const int32_t v = combined.count > 0 ? combined.values[0] : kNoMoveValue;
    const int seconds = static_cast<int>((Now() - s.startTick) / 1000);
    if (aspiration && v < kScoreWin) {
        bool retry = false;
        if (v >= s.beta && v != kInRunning) {
            const int32_t oldBeta = s.beta;
            if (s.research == -1 || s.research == 2) {
                s.research = 2;
            } else {
                s.research = 1;
                s.alpha = oldBeta;
            }
            s.beta = oldBeta + 1000;
            Trace("beta retry beta = %d precheckmode = %d (%dSec)\n", s.beta / 500, s.stage, seconds);
            if (s.target == SEARCHKIND_EXACT && combined.count > 0) combined.values[0] = v - 1000;
            retry = true;
        } else if (v == kNoMoveValue && !(s.depth == 0 && !s.EndgameTarget() && s.bookCount > 0 &&
                                          RoundToThousand(s.bestBookValue) == s.alpha)) {
            if (s.research == 1 || s.research == 2) {
                s.alpha -= 1000;
                s.research = 2;
            } else {
                s.beta = s.alpha;
                s.alpha -= 1000;
                s.research = -1;
            }
            Trace("alpha retry alpha = %d precheckmode = %d (%dSec)\n", s.alpha / 500, s.stage, seconds);
            retry = true;
        }
        if (retry) {
            const int32_t savedCount = s.savedCount;
            if (!CreateMoveTasks(s, combined, s.stage)) {
                const int requester = s.requesterSlot;
                EndSearch(rootSlot, SEARCHRESULT_REFUSED);
                Dispatch(requester);
                return;
            }
            // After a fail high in an exact search, moves already proved below the old
            // bound keep that bound instead of being searched again.
            if (s.target == SEARCHKIND_EXACT && savedCount > 0 && s.research != -1) {
                for (int j = 0; j < s.moveCount; ++j)
                    for (int i = 0; i < savedCount; ++i)
                        if (s.savedSquares[i] == s.moves[j].square && !IsMark(s.savedValues[i]) &&
                            s.savedValues[i] <= s.alpha && s.savedValues[i] < s.beta - 1000) {
                            s.moves[j].state = MOVE_FINISHED;
                            s.moves[j].value = s.savedValues[i];
                            if (s.moves[j].task >= 0) {
                                StopCauseScope cause(stopCause_, searchprofile::kStopNewPass);
                                EndTask(s.moves[j].task);
                            }
                            s.moves[j].task = -1;
                        }
                s.savedCount = 0;
            }
            if (CountFinished(s) == s.moveCount) {
                AllMovesFinished(slot);
                return;
            }
            if (ShouldDescend(s))
                Descend(slot, s.moves[0].value);
            else
                Dispatch(s.requesterSlot);
            TrySplit(slot);
            return;
        }
    }

    if (s.depth > 0) {
        ReportToParent(slot, combined);
        return;
    }
    if (s.passMode == 2) {
        CompleteLines(s, combined);
        if (s.target == SEARCHKIND_WLD && s.hasPrecheckBest) {
            for (int i = 0; i < combined.count; ++i)
                for (int k = 0; k < s.precheckBest.count; ++k)
                    if (s.precheckBest.squares[k] == combined.squares[i] && !IsMark(combined.values[i]) &&
                        !IsMark(s.precheckBest.values[k]) &&
                        ((combined.values[i] > 0) == (s.precheckBest.values[k] > 0)) &&
                        ((combined.values[i] < 0) == (s.precheckBest.values[k] < 0)))
                        combined.values[i] = s.precheckBest.values[k];
        }
        ReportBest(s, combined);
        s.nodes += AbandonedNodes();
        const int requester = s.requesterSlot;
        const uint8_t ownerId = s.head.cacheOwnerId;
        const int32_t ownerKey = s.head.cacheOwnerKey;
        DeliverResult(s, combined);
        FreeSearch(slot);
        ReleaseCacheGeneration(ownerId, ownerKey);
        Dispatch(requester);
        return;
    }
    s.best = combined;
    s.hasBest = true;
    s.precheckBest = combined;
    s.hasPrecheckBest = true;
    NextStage(s);
    if (!searches_[slot]) return;
    s.research = 0;
    if (!CreateMoveTasks(s, combined, s.stage)) {
        const int requester = s.requesterSlot;
        EndSearch(slot, SEARCHRESULT_REFUSED);
        Dispatch(requester);
        return;
    }
    if (ShouldDescend(s))
        Descend(slot, s.moves[0].value);
    else
        Dispatch(s.requesterSlot);
    TrySplit(slot);
}

void CSearchMaster::NextStage(SearchNode& s) {
    const int32_t v = s.best.count > 0 ? s.best.values[0] : s.alpha;
    const int seconds = static_cast<int>((Now() - s.startTick) / 1000);
    const bool bestMove = s.kind == SEARCH_BEST_MOVE;
    if (bestMove && !IsMark(v)) s.alpha = v; // the pass ended with its best value inside the window
    if (s.target == SEARCHKIND_WLD) {
        if (!bestMove || s.stage >= 90) {
            s.stage = 0;
            s.alpha = -500;
            s.beta = 500;
        } else {
            s.stage += 10;
            if (bestMove && s.alpha / 500 % 2 == 0) {
                s.beta = s.alpha + 500;
                s.alpha = s.alpha - 500;
            }
        }
        return;
    }
    if (s.target == SEARCHKIND_EXACT) {
        if (s.stage >= 95)
            s.stage = 0;
        else if (s.stage >= 90)
            s.stage = s.alpha >= 31500 ? 0 : s.empties < 31 ? 97 : 99;
        else
            s.stage += 10;
        if (bestMove && s.alpha / 500 % 2 == 0) {
            s.beta = s.alpha + 500;
            s.alpha = s.alpha - 500;
        }
        Trace("start alpha = %d beta = %d precheckmode = %d (%dSec)\n", s.alpha / 500, s.beta / 500, s.stage, seconds);
        // A search that values every move opens its window again for the next
        // stage: the pass before raised alpha to its best value, and a window kept
        // there would leave the other moves with bounds instead of their values.
        if (!bestMove) {
            s.alpha = kNoMoveValue;
            s.beta = kInRunning;
        }
        return;
    }
    int p = s.Settings()[ES_SELECTIVITY];
    if (p == -1) p = ProfilePrecision(s.head.profileIndex, s.empties);
    auto truncatedWindow = [&] {
        if (!bestMove) return;
        s.alpha = TruncateTo500(s.alpha);
        s.beta = s.alpha + 1000;
    };
    if (s.stage >= 100) {
        const int next = s.stage + 10 + (s.stage - 100 > 80 ? 5 : 0);
        s.stage = next - 100 < p ? next : 0;
        truncatedWindow();
    } else {
        s.stage += 2;
        if (s.target == s.empties && s.empties - s.stage <= 8) {
            if (p <= 60) {
                s.stage = 0;
            } else {
                s.stage = 160;
                truncatedWindow();
            }
        } else if (s.target != s.empties && s.stage >= s.target) {
            s.stage = 0;
        }
    }
    if (bestMove && s.stage == 0 && !IsMark(v)) {
        s.alpha = v - 500;
        s.beta = v + 500;
    }
    if (bestMove && s.bookCount > 0 && RoundToThousand(s.bestBookValue) > s.alpha) {
        s.alpha = RoundToThousand(s.bestBookValue);
        s.beta = kInRunning;
    }
    // As above: every move of a move-values search gets its own value again.
    if (!bestMove) {
        s.alpha = kNoMoveValue;
        s.beta = kInRunning;
    }
}

void CSearchMaster::OnPartialResult(NetEvent* event, const uint8_t* data, size_t size) {
    SearchResult r{};
    if (size < kMovesResultHead || UnpackMovesResult(data, size, r) < 1) return;
    ClampValues(r);
    const int32_t serial = ReadInt32LE(data + 12);
    const int t = r.tag;
    if (t < 0 || t >= kTaskSlots || !tasks_[t] || tasks_[t]->task.serial != serial) return;
    TaskRecord& task = *tasks_[t];
    if (FindTaskWorker(task, event->peer) < 0) return;
    SearchNode& s = *searches_[task.search];
    if (s.whole) return;
    MoveEntry& move = s.moves[task.move];
    const int32_t v = r.values[0];
    if (IsMark(v)) return;
    move.value = v;
    // A value at or above beta would leave an empty window for the running tasks, and
    // only a best-move search keeps a common alpha (a move-values search needs every
    // move's own value), so a partial result narrows the window only there.
    if (v > s.alpha && v < s.beta && s.IsBestMove()) {
        s.alpha = v;
        if (s.Reports()) ReportMoveLine(s, task.move, s.target == SEARCHKIND_EXACT ? 16 : 17, v);
        SendWindow(s);
    }
}

void CSearchMaster::OnProgress(NetEvent* event, const uint8_t* data, size_t size) {
    if (!callback_) return;
    std::vector<ProgressLine> lines(kMaxProgressLines);
    int count = 0;
    if (!UnpackProgressLines(data, size, lines.data(), &count) || count <= 0) return;
    const int t = ReadInt32LE(data + 4);
    const int32_t serial = ReadInt32LE(data + 8);
    if (t < 0 || t >= kTaskSlots || !tasks_[t] || tasks_[t]->task.serial != serial) return;
    TaskRecord& task = *tasks_[t];
    const int k = FindTaskWorker(task, event->peer);
    if (k < 0) return;
    const WorkerEntry& w = workers_[task.workers[k]];
    const SearchNode& root = *searches_[RootOf(task.search)];
    char16_t producer[33] = {};
    std::memcpy(producer, w.peer.handle, sizeof w.peer.handle);
    for (int i = 0; i < count; ++i) {
        SearchResult record{};
        FillProgressRecord(record, root.head.taskId, lines[i], producer, w.threadIndex);
        callback_(callbackUser_, &record);
    }
}
