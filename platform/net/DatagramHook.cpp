#include "platform/net/DatagramHook.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {
namespace {
std::mutex g_hookMutex;
std::shared_ptr<DatagramSendHook> g_hook;
std::atomic<bool> g_hookInstalled{false};
} // namespace

void SetDatagramSendHook(DatagramSendHook hook) {
    std::lock_guard lock(g_hookMutex);
    if (hook) {
        g_hook = std::make_shared<DatagramSendHook>(std::move(hook));
        g_hookInstalled.store(true, std::memory_order_relaxed);
    } else {
        g_hook.reset();
        g_hookInstalled.store(false, std::memory_order_relaxed);
    }
}

int ConsultDatagramSendHook(uint32_t address, uint16_t port, const uint8_t* data, size_t length) {
    if (!g_hookInstalled.load(std::memory_order_relaxed)) return 1;
    std::shared_ptr<DatagramSendHook> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    // Called outside the lock so that a hook may take its own locks freely.
    return hook ? (*hook)(address, port, data, length) : 1;
}

} // namespace platform
