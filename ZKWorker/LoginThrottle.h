#pragma once
// Slows password guessing on the administration pages. Every login is checked
// at once and a right one is answered at once, however many guess beside it
// from its address; only the answer to a wrong one is held back, longer for
// every wrong login from its address in a row (the hold doubles up to a bound).
// An address quiet for long enough starts afresh.
//
// The throttle refuses no login unchecked: an administrator who shares an
// address with guessers (a gateway, the machine itself) must be let in with the
// right password whatever the guessers do, so a right login is answered at
// once. That is also why the hold does not bound the guessing from one
// address: a guesser that does not wait for its answer can close the
// connection and try the next password on a new one, since a held answer is a
// wrong one. What bounds the guessing is the server's room for held answers
// (a bounded number wait without their slots; beyond it a held answer keeps
// its slot, and the server closes such connections unanswered when it needs
// the slots) and how fast it turns connections over. Times are milliseconds of
// a monotonic clock passed in by the caller.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

class CLoginThrottle {
public:
    static constexpr uint64_t kFirstDelayMs = 250;
    static constexpr uint64_t kMaxDelayMs = 8000;
    static constexpr uint64_t kForgetAfterMs = 15 * 60 * 1000;
    static constexpr size_t kMaxAddresses = 4096;

    // A login from address was checked and found wrong: returns how long its
    // answer is held back, and sets failures to the wrong logins from its
    // address in a row. A right login changes nothing: the holds of the wrong
    // ones from its address stand.
    uint64_t Wrong(uint32_t address, uint64_t now, uint32_t& failures);
    // The hold the next wrong login from address would get.
    uint64_t NextHold(uint32_t address, uint64_t now);

private:
    struct Record {
        uint32_t failures = 0;
        uint64_t lastFailure = 0;
    };
    Record& Find(uint32_t address, uint64_t now);
    void ForgetOld(uint64_t now);

    std::mutex mutex_;
    std::unordered_map<uint32_t, Record> records_;
};
