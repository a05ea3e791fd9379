#include "ZKWorker/LoginThrottle.h"

#include <algorithm>

namespace {

uint64_t HoldOf(uint32_t failures) {
    const uint32_t doublings = std::min<uint32_t>(failures, 17) - 1;
    return std::min(CLoginThrottle::kFirstDelayMs << doublings, CLoginThrottle::kMaxDelayMs);
}

} // namespace

CLoginThrottle::Record& CLoginThrottle::Find(uint32_t address, uint64_t now) {
    auto it = records_.find(address);
    if (it == records_.end()) {
        // A flood from many addresses must not grow the table without end.
        if (records_.size() >= kMaxAddresses) ForgetOld(now);
        it = records_.emplace(address, Record{}).first;
    }
    Record& r = it->second;
    if (r.failures != 0 && now - r.lastFailure >= kForgetAfterMs) r.failures = 0;
    return r;
}

uint64_t CLoginThrottle::Wrong(uint32_t address, uint64_t now, uint32_t& failures) {
    std::lock_guard lock(mutex_);
    Record& r = Find(address, now);
    r.failures = std::min<uint32_t>(r.failures + 1, 64);
    r.lastFailure = now;
    failures = r.failures;
    return HoldOf(r.failures);
}

uint64_t CLoginThrottle::NextHold(uint32_t address, uint64_t now) {
    std::lock_guard lock(mutex_);
    auto it = records_.find(address);
    if (it == records_.end() || it->second.failures == 0 || now - it->second.lastFailure >= kForgetAfterMs)
        return kFirstDelayMs;
    return HoldOf(std::min<uint32_t>(it->second.failures + 1, 64));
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
