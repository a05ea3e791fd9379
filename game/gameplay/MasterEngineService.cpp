/*
 * Turns engine requests into searches for the master and carries the answers back to a mailbox.
 * Post files the caller's id in pending_ under a fresh serial; OnResult looks that serial up,
 * restores the id and delivers a copy. SearchNow bypasses this table and returns its answer
 * directly. mutex_ guards the table, the counter and the mailbox pointer, and is released before
 * calls into the engine or mailbox.
 */
#include "game/gameplay/MasterEngineService.h"

#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchMessages.h"

namespace gameplay {

MasterEngineService::MasterEngineService(CSearchMaster& master) : master_(master) {
    master_.SetProgressCallback(&MasterEngineService::OnResult, this);
}

MasterEngineService::~MasterEngineService() {
    AbortAll();
    master_.SetProgressCallback(nullptr, nullptr);
}

void MasterEngineService::SetMailbox(std::shared_ptr<ResultMailbox> mailbox) {
    std::lock_guard<std::mutex> lock(mutex_);
    mailbox_ = std::move(mailbox);
}

void MasterEngineService::Post(const EngineRequest& request) {
    int32_t serial;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        serial = nextSerial_;
        // After INT32_MAX the count restarts at 1, which avoids signed overflow and leaves 0 to
        // HurrySearches, whose tag so matches no entry.
        nextSerial_ = nextSerial_ == INT32_MAX ? 1 : nextSerial_ + 1;
        // Filed before the request is posted, because the answer may arrive on the master thread
        // at once and would be dropped without an entry.
        pending_[serial] = request.id;
    }
    CReversiEngine requester;
    SetRequestPosition(requester, request);
    requester.Configure(request.bookIndex, request.profileIndex, request.settings);
    // Progress records come back too when asked for: the view shows what the search is doing.
    if (!requester.PostSearchRequest(request.kind, serial, request.candidates.count > 0 ? &request.candidates : nullptr,
                                     request.timeLimitMs, 1, request.progress ? 1 : 0, nullptr)) {
        // No master running: answered at once as refused, like the master would.
        SearchResult refused{};
        refused.kind = SEARCHRESULT_REFUSED;
        refused.tag = serial;
        // Takes mutex_ itself, so the lock above must have ended by now.
        OnResult(this, &refused);
    }
}

void MasterEngineService::AbortAll() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Emptied before the searches stop, so whatever they still report finds no entry.
        pending_.clear();
    }
    AbortLocalSearches();
}

void MasterEngineService::HurrySearches() {
    CReversiEngine requester;
    // Nothing answers this request itself; without a master there is nothing to hurry.
    requester.PostSearchRequest(SEARCH_ABORT, 0, nullptr, 0, 1, 0, nullptr);
}

bool MasterEngineService::SearchNow(const EngineRequest& request, SearchResult& result) {
    CReversiEngine requester;
    SetRequestPosition(requester, request);
    requester.Configure(request.bookIndex, request.profileIndex, request.settings);
    const SearchResult* r =
        requester.RequestSearch(request.kind, request.id, request.candidates.count > 0 ? &request.candidates : nullptr,
                                request.timeLimitMs, 1, 0);
    // A missing answer or a negative kind counts as failure and leaves the caller's result
    // untouched.
    if (!r || r->kind < 0) return false;
    result = *r;
    result.kind = request.kind;
    result.tag = request.id;
    return true;
}

void MasterEngineService::ReleaseLocalCache() { ::ReleaseLocalCache(); }

bool MasterEngineService::SearchLogOn() const { return CSearchMaster::TraceOn(); }

int MasterEngineService::OnResult(void* user, const SearchResult* result) {
    auto* self = static_cast<MasterEngineService*>(user);
    if (!result) return 0;
    std::shared_ptr<ResultMailbox> mailbox;
    SearchResult copy = *result;
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        const auto it = self->pending_.find(result->tag);
        if (it == self->pending_.end()) return 0;
        // An id 7 posted under serial 3 comes back with tag 3 and leaves with tag 7.
        copy.tag = it->second;
        // A progress record reports on a request that is still running.
        if (result->kind != SEARCHRESULT_PROGRESS) self->pending_.erase(it);
        // This shared copy keeps the mailbox alive for Put even if SetMailbox replaces it
        // meanwhile.
        mailbox = self->mailbox_;
    }
    if (mailbox) mailbox->Put(copy);
    return 0;
}

} // namespace gameplay
