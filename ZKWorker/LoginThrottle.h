#pragma once
// Slows password guessing on the administration pages. A login is checked at
// once; a right one is answered at once, while the answer to a wrong one is held
// back, longer for every wrong login from its address in a row (the hold doubles
// up to a bound). An address quiet for long enough starts afresh.
//
// What bounds the guessing is the number of wrong logins from one address whose
// holds have not ended: a client that closes its connection without waiting for
// the answer still has its hold counted. Once that many are held back, further
// logins from the address are not checked at all (the caller answers "busy,
// try again later"), so that nobody learns from the speed of an answer whether a
// guess was right. Times are milliseconds of a monotonic clock passed in by the
// caller.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

class CLoginThrottle {
public:
    static constexpr uint64_t kFirstDelayMs = 250;
    static constexpr uint64_t kMaxDelayMs = 8000;
    static constexpr uint64_t kForgetAfterMs = 15 * 60 * 1000;
    static constexpr size_t kMaxAddresses = 4096;
    // Logins from one address checked or held back at once; beyond it the next
    // one is not checked. Above the number of browsers and scripts one address
    // runs at a time, so that guessers there leave its administrator checked.
    static constexpr size_t kMaxHeldPerAddress = 32;

    // Takes a check for a login from address. False when too many logins from
    // there are checked or held back: the login must not be checked, and
    // retryAfterMs tells when a hold ends. After true, Right or Wrong follows.
    bool BeginCheck(uint32_t address, uint64_t now, uint64_t& retryAfterMs);
    // The login was right: its answer is not held back, and the holds of the
    // wrong ones from its address stand.
    void Right(uint32_t address);
    // The login was wrong: returns how long its answer is held back, and sets
    // failures to the wrong logins from its address in a row.
    uint64_t Wrong(uint32_t address, uint64_t now, uint32_t& failures);
    // The hold the next wrong login from address would get.
    uint64_t NextHold(uint32_t address, uint64_t now);

private:
    struct Record {
        uint32_t failures = 0;
        uint64_t lastFailure = 0;
        size_t checking = 0;             // begun checks not yet right or wrong
        std::vector<uint64_t> heldUntil; // ends of the holds not yet over
    };
    Record& Find(uint32_t address, uint64_t now);
    void ForgetOld(uint64_t now);

    std::mutex mutex_;
    std::unordered_map<uint32_t, Record> records_;
};
