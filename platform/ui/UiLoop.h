#pragma once
// The owner loop of the user-interface thread: timers on the layer's clock (a
// FakeClock in tests) fired by its dispatcher, and posted calls in the same queue
// as posted window messages, so ProcessUntilIdle delivers both in order.
#include "platform/base/OwnerLoop.h"

namespace ui {

class UiLoop final : public platform::IOwnerLoop {
public:
    uint64_t NowMs() const override;
    std::unique_ptr<platform::ITimerSet> CreateTimers() override;
    bool Dispatch(std::function<void()> call) override;
};

// The process's user-interface loop; UiApplication installs it as the owner loop
// when none is installed.
UiLoop& TheUiLoop();

} // namespace ui
