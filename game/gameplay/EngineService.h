#pragma once
// How the game driver asks the engine. A request carries the position and the
// engine settings; its answer arrives later through the mailbox the driver hands
// over, which wakes the driver's window on the user-interface thread. Tests answer
// requests themselves through a stub; the program uses LocalEngineService, which
// searches on a thread of its own with a private engine.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/base/Thread.h"
#include "shared/engine/BoardTypes.h"
#include "shared/engine/EngineSettings.h"
#include "shared/engine/SearchRecords.h"

class CReversiEngine;

namespace gameplay {

struct EngineRequest {
    int32_t kind = SEARCH_MOVE_VALUES; // SEARCH_MOVE_VALUES, SEARCH_BEST_MOVE or SEARCH_PLAY_MOVE
    int32_t id = 0;                    // returned in the result's tag
    BoardCells cells{};
    int32_t side = COLOR_BLACK;
    EngineSettings settings = EngineSettings::Defaults();
    int32_t profileIndex = 0;
    int32_t bookIndex = 0;
    int32_t timeLimitMs = 0;   // 0 = none
    CandidateSet candidates{}; // count 0: every legal move
    bool progress = true;      // progress records come back while it runs
    // The game the position was reached in (its start and the moves played), so that
    // the search knows a game from the standard start and can follow the named
    // openings. Without it the engine sees only the cells and the side to move.
    bool withGame = false;
    GameRecord game{};
};

// Sets the engine to the request's position: the request's game when it has one and
// that game ends in the request's cells and side, else the cells and side alone.
void SetRequestPosition(CReversiEngine& engine, const EngineRequest& request);

// Results travel from any thread to the user-interface thread through this box;
// wake() is called after every Put and must be thread-safe (it posts to a window).
class ResultMailbox {
public:
    explicit ResultMailbox(std::function<void()> wake) : wake_(std::move(wake)) {}
    void Put(const SearchResult& result);
    // Next result, or null when the box is empty.
    std::unique_ptr<SearchResult> Take();
    void Clear();

private:
    std::mutex mutex_;
    std::deque<std::unique_ptr<SearchResult>> results_;
    std::function<void()> wake_;
};

class IEngineService {
public:
    virtual ~IEngineService() = default;
    virtual void SetMailbox(std::shared_ptr<ResultMailbox> mailbox) = 0;
    virtual void Post(const EngineRequest& request) = 0;
    // Stops the running search and drops the queued ones; nothing posted before
    // the call is answered afterwards.
    virtual void AbortAll() = 0;
    // Asks the searches asked for so far to end now: each still answers, with the
    // best it has found (which may be no move at all).
    virtual void HurrySearches() = 0;
    // Runs request on the calling thread's behalf and waits for its answer, for
    // the quick questions whose answer the caller needs at once (the candidates
    // of a new game's first position). False when no answer came: no engine, a
    // refusal or a stop.
    virtual bool SearchNow(const EngineRequest& /*request*/, SearchResult& /*result*/) { return false; }
    // Drops the transposition-table entries the local searches left, so that the
    // next analysis starts without them; returns once they are gone.
    virtual void ReleaseLocalCache() {}
    // The search log switch: the searches write their log lines. The view then
    // tells in the status line when a solved line is played on without a search.
    virtual bool SearchLogOn() const { return false; }
};

// A private engine on a named thread; requests run one after the other.
class LocalEngineService final : public IEngineService {
public:
    LocalEngineService();
    ~LocalEngineService() override;
    void SetMailbox(std::shared_ptr<ResultMailbox> mailbox) override;
    void Post(const EngineRequest& request) override;
    void AbortAll() override;
    void HurrySearches() override;
    // On a private engine of the calling thread.
    bool SearchNow(const EngineRequest& request, SearchResult& result) override;
    void ReleaseLocalCache() override;
    // Tells the thread to end and joins it; called by the destructor as well.
    void Stop();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    struct Queued {
        EngineRequest request;
        uint64_t generation;
        uint64_t serial; // counts the requests posted
    };
    std::deque<Queued> queue_;
    uint64_t generation_ = 0;
    uint64_t posted_ = 0;
    uint64_t hurriedThrough_ = 0; // the requests up to this serial answer at once
    bool quit_ = false;
    std::shared_ptr<ResultMailbox> mailbox_;
    std::unique_ptr<CReversiEngine> engine_;
    platform::Thread thread_;
};

} // namespace gameplay
