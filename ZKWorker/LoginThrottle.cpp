#include "ZKWorker/LoginThrottle.h"

#include <algorithm>

uint64_t CLoginThrottle::WaitBeforeCheck(uint32_t address, uint64_t now) {
    std::lock_guard lock(mutex_);
    auto it = records_.find(address);
    if (it == records_.end() || now - it->second.lastFailure >= kForgetAfterMs) return 0;
    return it->second.notBefore > now ? std::min(it->second.notBefore - now, kMaxDelayMs) : 0;
}

uint32_t CLoginThrottle::Failed(uint32_t address, uint64_t now) {
    std::lock_guard lock(mutex_);
    auto it = records_.find(address);
    if (it != records_.end() && now - it->second.lastFailure >= kForgetAfterMs) {
        records_.erase(it);
        it = records_.end();
    }
    if (it == records_.end()) {
        // A flood from many addresses must not grow the table without end.
        if (records_.size() >= kMaxAddresses) ForgetOld(now);
        it = records_.emplace(address, Record{}).first;
    }
    Record& r = it->second;
    r.failures = std::min<uint32_t>(r.failures + 1, 64);
    r.lastFailure = now;
    const uint32_t doublings = std::min<uint32_t>(r.failures - 1, 16);
    r.notBefore = std::max(r.notBefore, now) + std::min(kFirstDelayMs << doublings, kMaxDelayMs);
    // Waits queued by parallel connections never add up beyond the bound.
    r.notBefore = std::min(r.notBefore, now + kMaxDelayMs);
    return r.failures;
}

void CLoginThrottle::Succeeded(uint32_t address) {
    std::lock_guard lock(mutex_);
    records_.erase(address);
}

void CLoginThrottle::ForgetOld(uint64_t now) {
    for (auto it = records_.begin(); it != records_.end();)
        it = now - it->second.lastFailure >= kForgetAfterMs ? records_.erase(it) : std::next(it);
    if (records_.size() < kMaxAddresses) return;
    // Still full: the address whose last failure is oldest gives way.
    auto oldest = std::min_element(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
        return a.second.lastFailure < b.second.lastFailure;
    });
    records_.erase(oldest);
}
