#include "game/gameplay/EngineService.h"

#include <cstring>

#include "shared/engine/ReversiEngine.h"
#include "shared/engine/ReversiHash.h"
#include "shared/engine/SearchDrivers.h"

namespace gameplay {

namespace {

// A private engine has no play control of a game to vary its moves by: the
// game's move is its best move, and is answered as one, as the master does.
int EngineKindOf(int requestKind) { return requestKind == SEARCH_PLAY_MOVE ? SEARCH_BEST_MOVE : requestKind; }

// A solve asked for without a precision answers with its lines played out to the
// end of the game, as the search master answers it.
void CompleteLines(CReversiEngine& engine, const EngineRequest& request, SearchResult& result) {
    if (request.settings[ES_SELECTIVITY] == -1) CompleteSolvedLines(engine, result);
}

} // namespace

void SetRequestPosition(CReversiEngine& engine, const EngineRequest& request) {
    if (request.withGame && engine.SetGameRecord(request.game) == request.side) {
        BoardCells cells;
        engine.GetCells(cells);
        if (cells == request.cells) return;
    }
    engine.SetPosition(request.cells, request.side);
}

void ResultMailbox::Put(const SearchResult& result) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back(std::make_unique<SearchResult>(result));
    }
    if (wake_) wake_();
}

std::unique_ptr<SearchResult> ResultMailbox::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (results_.empty()) return nullptr;
    std::unique_ptr<SearchResult> r = std::move(results_.front());
    results_.pop_front();
    return r;
}

void ResultMailbox::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.clear();
}

LocalEngineService::LocalEngineService() : engine_(std::make_unique<CReversiEngine>()) {
    thread_.Start("GameEngine", [this] { Run(); });
}

LocalEngineService::~LocalEngineService() { Stop(); }

void LocalEngineService::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        queue_.clear();
        ++generation_;
    }
    engine_->stopFlag->store(1, std::memory_order_relaxed);
    wake_.notify_all();
    thread_.Join();
}

void LocalEngineService::SetMailbox(std::shared_ptr<ResultMailbox> mailbox) {
    std::lock_guard<std::mutex> lock(mutex_);
    mailbox_ = std::move(mailbox);
}

void LocalEngineService::Post(const EngineRequest& request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quit_) return;
        queue_.push_back({request, generation_, ++posted_});
    }
    wake_.notify_one();
}

void LocalEngineService::AbortAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    ++generation_;
    // The running search sees the flag at its next node; its result is dropped
    // because its generation is gone.
    engine_->stopFlag->store(1, std::memory_order_relaxed);
}

void LocalEngineService::HurrySearches() {
    std::lock_guard<std::mutex> lock(mutex_);
    hurriedThrough_ = posted_;
    // The running search sees the flag at its next node and answers with what it
    // has; its generation stays, so the answer is delivered.
    engine_->stopFlag->store(1, std::memory_order_relaxed);
}

bool LocalEngineService::SearchNow(const EngineRequest& request, SearchResult& result) {
    CReversiEngine engine;
    engine.Configure(request.bookIndex, request.profileIndex, request.settings);
    SetRequestPosition(engine, request);
    const int kind = EngineKindOf(request.kind);
    SearchResult* r =
        engine.Search(kind, request.id, request.candidates.count > 0 ? &request.candidates : nullptr, 0, 0);
    if (!r || r->kind < 0) return false;
    CompleteLines(engine, request, *r);
    result = *r;
    result.kind = kind;
    result.tag = request.id;
    return true;
}

void LocalEngineService::ReleaseLocalCache() {
    // The searches of this service are the local ones of the shared table.
    g_ReversiHash.ClearOwnerEntries(0);
}

void LocalEngineService::Run() {
    for (;;) {
        EngineRequest request;
        uint64_t generation;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (quit_) return;
            request = queue_.front().request;
            generation = queue_.front().generation;
            // One that was hurried while it waited stops at its first node.
            const bool hurried = queue_.front().serial <= hurriedThrough_;
            queue_.pop_front();
            engine_->stopFlag->store(hurried ? 1 : 0, std::memory_order_relaxed);
        }
        engine_->Configure(request.bookIndex, request.profileIndex, request.settings);
        SetRequestPosition(*engine_, request);
        const int kind = EngineKindOf(request.kind);
        SearchResult* result =
            engine_->Search(kind, request.id, request.candidates.count > 0 ? &request.candidates : nullptr, 0, 0);
        if (result) CompleteLines(*engine_, request, *result);
        std::shared_ptr<ResultMailbox> mailbox;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (generation != generation_ || quit_) continue;
            mailbox = mailbox_;
        }
        if (mailbox && result) {
            SearchResult copy = *result;
            copy.kind = kind;
            copy.tag = request.id;
            mailbox->Put(copy);
        }
    }
}

} // namespace gameplay
