#include "platform/base/OwnerLoop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {
std::atomic<IOwnerLoop*> g_loop{nullptr};
} // namespace

void SetOwnerLoop(IOwnerLoop* loop) { g_loop.store(loop); }

IOwnerLoop& OwnerLoop() {
    IOwnerLoop* loop = g_loop.load();
    if (!loop) {
        std::fputs("no owner loop installed: the program must install one at start-up\n", stderr);
        std::abort();
    }
    return *loop;
}

bool HasOwnerLoop() { return g_loop.load() != nullptr; }

bool PostHandle::Post(std::function<void()> call) const {
    if (!state_ || !state_->open.load()) return false;
    // The open flag is checked again on the owner thread: the queue may close while
    // the call waits.
    return state_->loop->Dispatch([state = state_, call = std::move(call)] {
        if (state->open.load()) call();
    });
}

PostQueue::PostQueue(IOwnerLoop& loop) : state_(std::make_shared<detail::PostState>()) { state_->loop = &loop; }

// ---------------------------------------------------------------- ManualLoop

struct ManualLoop::State {
    struct Timer {
        unsigned period = 0;
        uint64_t due = 0;
        uint64_t seq = 0;
        bool once = false;
        // Shared, not copied at each tick: a callback's own state lasts across ticks.
        std::shared_ptr<std::function<void()>> callback;
    };
    mutable std::mutex postMutex;
    std::deque<std::function<void()>> posts;
    // Owner thread only: keyed by (set, id).
    std::map<std::pair<uint64_t, unsigned>, Timer> timers;
    uint64_t nextSet = 1;
    uint64_t seq = 0;
};

class ManualLoop::Timers final : public ITimerSet {
public:
    Timers(ManualLoop& loop, std::shared_ptr<State> state)
        : loop_(loop), state_(std::move(state)), set_(state_->nextSet++) {}
    ~Timers() override {
        auto& t = state_->timers;
        for (auto it = t.lower_bound({set_, 0}); it != t.end() && it->first.first == set_;) it = t.erase(it);
    }
    void Repeat(unsigned id, unsigned periodMs, std::function<void()> callback) override {
        Start(id, periodMs, false, std::move(callback));
    }
    void Once(unsigned id, unsigned delayMs, std::function<void()> callback) override {
        Start(id, delayMs, true, std::move(callback));
    }
    bool Kill(unsigned id) override { return state_->timers.erase({set_, id}) > 0; }
    bool IsRunning(unsigned id) const override { return state_->timers.count({set_, id}) > 0; }

private:
    void Start(unsigned id, unsigned periodMs, bool once, std::function<void()> callback) {
        if (periodMs == 0) return;
        state_->timers[{set_, id}] =
            State::Timer{periodMs, loop_.NowMs() + periodMs, ++state_->seq, once,
                         std::make_shared<std::function<void()>>(std::move(callback))};
    }

    ManualLoop& loop_;
    std::shared_ptr<State> state_;
    uint64_t set_;
};

ManualLoop::ManualLoop() : state_(std::make_shared<State>()) {}
ManualLoop::~ManualLoop() = default;

std::unique_ptr<ITimerSet> ManualLoop::CreateTimers() { return std::make_unique<Timers>(*this, state_); }

bool ManualLoop::Dispatch(std::function<void()> call) {
    std::lock_guard lock(state_->postMutex);
    state_->posts.push_back(std::move(call));
    return true;
}

int ManualLoop::PendingCalls() const {
    std::lock_guard lock(state_->postMutex);
    return static_cast<int>(state_->posts.size());
}

int ManualLoop::RunUntilIdle() {
    int ran = 0;
    for (int round = 0; round < 100000; ++round) {
        int thisRound = 0;
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(state_->postMutex);
                if (state_->posts.empty()) break;
                call = std::move(state_->posts.front());
                state_->posts.pop_front();
            }
            call();
            ++thisRound;
        }
        const uint64_t now = NowMs();
        struct Due {
            std::pair<uint64_t, unsigned> key;
            uint64_t due, seq;
        };
        std::vector<Due> due;
        for (auto& [key, t] : state_->timers)
            if (t.due <= now) due.push_back({key, t.due, t.seq});
        std::sort(due.begin(), due.end(),
                  [](const Due& a, const Due& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
        for (const Due& d : due) {
            // A callback may have killed or restarted this timer meanwhile.
            auto it = state_->timers.find(d.key);
            if (it == state_->timers.end() || it->second.seq != d.seq) continue;
            std::shared_ptr<std::function<void()>> callback = it->second.callback;
            if (it->second.once)
                state_->timers.erase(it);
            else
                it->second.due = now + it->second.period;
            (*callback)();
            ++thisRound;
        }
        ran += thisRound;
        if (thisRound == 0) break;
    }
    return ran;
}

} // namespace platform
