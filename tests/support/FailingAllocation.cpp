#include "tests/support/FailingAllocation.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<bool> g_failAllocationArmed{false};
std::atomic<bool> g_allocationFailed{false};
char g_failAllocationThread[16] = {};

// Whether this allocation is the one to fail. Reads the thread's name only while
// armed, and allocates nothing itself.
bool IsTheAllocationToFail() {
    if (!g_failAllocationArmed.load(std::memory_order_acquire)) return false;
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || std::strcmp(name, g_failAllocationThread) != 0)
        return false;
    bool expected = true;
    if (!g_failAllocationArmed.compare_exchange_strong(expected, false)) return false;
    g_allocationFailed.store(true, std::memory_order_release);
    return true;
}

void* FailingAllocate(std::size_t size) {
    if (IsTheAllocationToFail()) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

namespace testsupport {

void FailNextAllocationOn(const char* threadName) {
    std::strncpy(g_failAllocationThread, threadName, sizeof g_failAllocationThread - 1);
    g_allocationFailed.store(false, std::memory_order_release);
    g_failAllocationArmed.store(true, std::memory_order_release);
}

bool AllocationFailed() { return g_allocationFailed.load(std::memory_order_acquire); }

} // namespace testsupport

// The array forms are left to the library, whose own call these. The forms that
// do not throw are replaced too: the library's would take memory from elsewhere
// (the address sanitizer's own) that the delete below then hands to free.
void* operator new(std::size_t size) { return FailingAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (IsTheAllocationToFail()) return nullptr;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
