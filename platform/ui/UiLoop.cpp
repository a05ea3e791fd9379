#include "platform/ui/UiLoop.h"

#include <map>
#include <memory>

#include "platform/ui/Clock.h"
#include "platform/ui/Dispatcher.h"
#include "platform/ui/Wnd.h"

namespace ui {

namespace {

// A window without a widget whose timers carry callbacks: the timers share the
// dispatcher's table with every window's, so their order and lateness rules are
// the same.
class CallbackTimers final : public platform::ITimerSet, private CWnd {
public:
    void Repeat(unsigned id, unsigned periodMs, std::function<void()> callback) override {
        Start(id, periodMs, false, std::move(callback));
    }
    void Once(unsigned id, unsigned delayMs, std::function<void()> callback) override {
        Start(id, delayMs, true, std::move(callback));
    }
    bool Kill(unsigned id) override {
        callbacks_.erase(id);
        return KillTimer(id);
    }
    bool IsRunning(unsigned id) const override { return callbacks_.count(id) > 0; }

private:
    // The callback is shared, not copied at each tick, so one that keeps state of
    // its own (a blink phase) sees it again at the next tick.
    struct Entry {
        bool once;
        std::shared_ptr<std::function<void()>> callback;
    };
    void Start(unsigned id, unsigned periodMs, bool once, std::function<void()> callback) {
        if (periodMs == 0) return;
        callbacks_[id] = Entry{once, std::make_shared<std::function<void()>>(std::move(callback))};
        SetTimer(id, periodMs);
    }
    void OnTimer(unsigned id) override {
        auto it = callbacks_.find(id);
        if (it == callbacks_.end()) {
            KillTimer(id);
            return;
        }
        // The callback may kill or restart its own timer, or destroy the set:
        // the shared pointer keeps it alive until it returns.
        std::shared_ptr<std::function<void()>> callback = it->second.callback;
        if (it->second.once) Kill(id);
        (*callback)();
    }

    std::map<unsigned, Entry> callbacks_;
};

} // namespace

uint64_t UiLoop::NowMs() const { return CurrentClock().NowMs(); }

std::unique_ptr<platform::ITimerSet> UiLoop::CreateTimers() { return std::make_unique<CallbackTimers>(); }

bool UiLoop::Dispatch(std::function<void()> call) { return detail::PostCall(std::move(call)); }

UiLoop& TheUiLoop() {
    static UiLoop loop;
    return loop;
}

} // namespace ui
