#pragma once
// Slows password guessing on the administration pages: every wrong login from an
// address makes that address wait longer before its next login is checked (the
// wait doubles per failure up to a bound), a right one clears its record, and an
// address quiet for long enough starts afresh. Times are milliseconds of a
// monotonic clock passed in by the caller.
#include <cstdint>
#include <mutex>
#include <unordered_map>

class CLoginThrottle {
public:
    static constexpr uint64_t kFirstDelayMs = 250;
    static constexpr uint64_t kMaxDelayMs = 8000;
    static constexpr uint64_t kForgetAfterMs = 15 * 60 * 1000;
    static constexpr size_t kMaxAddresses = 4096;

    // How long a login from address must wait before it is checked (0: now).
    uint64_t WaitBeforeCheck(uint32_t address, uint64_t now);
    // Records a wrong login; returns the failures of that address in a row.
    uint32_t Failed(uint32_t address, uint64_t now);
    void Succeeded(uint32_t address);

private:
    struct Record {
        uint32_t failures = 0;
        uint64_t lastFailure = 0;
        uint64_t notBefore = 0;
    };
    void ForgetOld(uint64_t now);

    std::mutex mutex_;
    std::unordered_map<uint32_t, Record> records_;
};
