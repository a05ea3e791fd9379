/*
 * Measures elapsed milliseconds against a moving mark, adds them to the turn and the side to pay,
 * and derives from the turn's time which periodic signals are due. StartTurn must precede a turn's
 * first Charge, or the gap since the previous mark is billed too.
 */
#include "game/gameplay/GameClock.h"

#include "shared/engine/BoardTypes.h"

namespace gameplay {

void GameClock::Restore(int blackMs, int whiteMs) {
    blackMs_ = blackMs;
    whiteMs_ = whiteMs;
}

int GameClock::UsedMs(int side) const {
    if (side == COLOR_BLACK) return blackMs_;
    if (side == COLOR_WHITE) return whiteMs_;
    return 0;
}

void GameClock::StartTurn(uint64_t nowMs) {
    lastCharge_ = nowMs;
    turnMs_ = 0;
    announced_ = 0;
    sounded_ = 0;
}

void GameClock::Charge(int side, uint64_t nowMs) {
    const int elapsed = static_cast<int>(nowMs - lastCharge_);
    // The mark moves even when neither side pays, so that time is not billed to a player later.
    lastCharge_ = nowMs;
    turnMs_ += elapsed;
    if (side == COLOR_BLACK)
        blackMs_ += elapsed;
    else if (side == COLOR_WHITE)
        whiteMs_ += elapsed;
}

bool GameClock::Due(int firstSeconds, int intervalSeconds, int& count) const {
    if (intervalSeconds <= 0 || firstSeconds < 0 || turnMs_ < firstSeconds * 1000) return false;
    // With first 10, interval 5 and 21000 ms this gives (21 - 10) / 5 + 1 = 3. A count of 0 jumps
    // straight to 3, so missed signals merge into one and the next comes at 25 s.
    const int due = (turnMs_ / 1000 - firstSeconds) / intervalSeconds + 1;
    if (due <= count) return false;
    count = due;
    return true;
}

} // namespace gameplay
