#pragma once
// The clocks of a game: each side's thinking time, the time of the running turn
// with its announcement and sound counters, and the start of the computer's
// search. Plain arithmetic on the owner loop's milliseconds; the turn loop reads
// the time, charges it and decides what a tick does.
#include <cstdint>

namespace gameplay {

class GameClock {
public:
    // Both sides back to zero (a new game).
    void Reset() { blackMs_ = whiteMs_ = 0; }
    // Both sides' times as a game file stored them.
    void Restore(int blackMs, int whiteMs);
    int BlackMs() const { return blackMs_; }
    int WhiteMs() const { return whiteMs_; }
    // The time side (1 black, 2 white) has used; 0 for any other side.
    int UsedMs(int side) const;

    // A turn starts at nowMs: its time and its counters start from zero.
    void StartTurn(uint64_t nowMs);
    // Charges the time since the last charge (or the turn's start) to side and
    // to the turn; a side that is neither black nor white pays nothing.
    void Charge(int side, uint64_t nowMs);
    int TurnMs() const { return turnMs_; }

    // Whether the turn's time announcement, or its thinking sound, is due: the
    // first after firstSeconds, then one every intervalSeconds. A late charge
    // makes the one due now instead of losing it; an interval of 0 makes none.
    bool AnnouncementDue(int firstSeconds, int intervalSeconds) {
        return Due(firstSeconds, intervalSeconds, announced_);
    }
    bool SoundDue(int firstSeconds, int intervalSeconds) { return Due(firstSeconds, intervalSeconds, sounded_); }

    // The computer's search started at nowMs; how long it has been thinking.
    void StartThinking(uint64_t nowMs) { thinkStart_ = nowMs; }
    int64_t ThinkingMs(uint64_t nowMs) const { return static_cast<int64_t>(nowMs - thinkStart_); }

private:
    bool Due(int firstSeconds, int intervalSeconds, int& count) const;

    int blackMs_ = 0;
    int whiteMs_ = 0;
    uint64_t lastCharge_ = 0;
    int turnMs_ = 0;
    int announced_ = 0;
    int sounded_ = 0;
    uint64_t thinkStart_ = 0;
};

} // namespace gameplay
