#pragma once
// The engine service of the program: requests go to the search master, which runs
// them on its virtual (and remote) workers and hands final results to its result
// callback on the master thread. Each request travels under a serial of this
// service, so an answer to a request that was aborted meanwhile is recognised and
// dropped.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "game/gameplay/EngineService.h"

class CSearchMaster;

namespace gameplay {

class MasterEngineService final : public IEngineService {
public:
    // Installs itself as the master's result callback; the master must outlive it.
    explicit MasterEngineService(CSearchMaster& master);
    ~MasterEngineService() override;
    void SetMailbox(std::shared_ptr<ResultMailbox> mailbox) override;
    void Post(const EngineRequest& request) override;
    void AbortAll() override;
    // The master's stop of every running search: a split search answers with its
    // best so far, a whole one is cancelled and answers with what its worker has.
    void HurrySearches() override;
    // Asks the master and waits for its answer on a queue of its own, so that the
    // answer never reaches the mailbox.
    bool SearchNow(const EngineRequest& request, SearchResult& result) override;
    void ReleaseLocalCache() override;
    bool SearchLogOn() const override;

private:
    static int OnResult(void* user, const SearchResult* result);

    CSearchMaster& master_;
    std::mutex mutex_;
    std::shared_ptr<ResultMailbox> mailbox_;
    std::unordered_map<int32_t, int32_t> pending_; // serial -> the requester's id
    int32_t nextSerial_ = 1;
};

} // namespace gameplay
