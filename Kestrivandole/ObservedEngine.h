#pragma once
// The engine service as the view hands it to the driver and the jobs: every
// request is reported before it goes on, so the node and rate panes of a search
// they follow start with it even when it ends before their next update. The evaluation profile
// of the last request is kept: the searches of the view run one at a time, so it
// is the profile of the search whose progress comes in.
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "game/gameplay/EngineService.h"

namespace kestrivandole {

class ObservedEngine final : public gameplay::IEngineService {
public:
    ObservedEngine(gameplay::IEngineService& inner, std::function<void(const gameplay::EngineRequest&)> onPost)
        : inner_(inner), onPost_(std::move(onPost)) {}
    void SetMailbox(std::shared_ptr<gameplay::ResultMailbox> mailbox) override {
        inner_.SetMailbox(std::move(mailbox));
    }
    void Post(const gameplay::EngineRequest& request) override {
        profile_.store(request.profileIndex, std::memory_order_relaxed);
        if (onPost_) onPost_(request);
        inner_.Post(request);
    }
    void AbortAll() override { inner_.AbortAll(); }
    void HurrySearches() override { inner_.HurrySearches(); }
    // Answered before the panes would show anything: nothing to report.
    bool SearchNow(const gameplay::EngineRequest& request, SearchResult& result) override {
        profile_.store(request.profileIndex, std::memory_order_relaxed);
        return inner_.SearchNow(request, result);
    }
    void ReleaseLocalCache() override { inner_.ReleaseLocalCache(); }
    bool SearchLogOn() const override { return inner_.SearchLogOn(); }
    // The evaluation profile of the request handed on last (0 before any).
    int SearchProfile() const { return profile_.load(std::memory_order_relaxed); }

private:
    gameplay::IEngineService& inner_;
    std::function<void(const gameplay::EngineRequest&)> onPost_;
    std::atomic<int> profile_{0};
};

} // namespace kestrivandole
