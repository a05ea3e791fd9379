#include "platform/net/DatagramHook.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {
namespace {

struct HookState {
    std::mutex mutex;
    std::shared_ptr<DatagramSendHook> hook;
    std::atomic<bool> installed{false};
};

// Never destroyed: a socket's own thread may still send while the process exits,
// after static destructors have run, and must then find the hook as it was.
HookState& State() {
    static HookState* state = new HookState;
    return *state;
}

} // namespace

void SetDatagramSendHook(DatagramSendHook hook) {
    HookState& state = State();
    std::lock_guard lock(state.mutex);
    if (hook) {
        state.hook = std::make_shared<DatagramSendHook>(std::move(hook));
        state.installed.store(true, std::memory_order_relaxed);
    } else {
        state.hook.reset();
        state.installed.store(false, std::memory_order_relaxed);
    }
}

int ConsultDatagramSendHook(uint32_t address, uint16_t port, const uint8_t* data, size_t length) {
    HookState& state = State();
    if (!state.installed.load(std::memory_order_relaxed)) return 1;
    std::shared_ptr<DatagramSendHook> hook;
    {
        std::lock_guard lock(state.mutex);
        hook = state.hook;
    }
    // Called outside the lock so that a hook may take its own locks freely.
    return hook ? (*hook)(address, port, data, length) : 1;
}

} // namespace platform
