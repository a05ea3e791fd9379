// The game's clocks on their own: who pays for a charge, and when the turn's
// announcements and sounds fall due.
#include <gtest/gtest.h>

#include <vector>

#include "game/gameplay/GameClock.h"
#include "shared/engine/BoardTypes.h"

namespace {

using gameplay::GameClock;

TEST(GameClock, EachChargeGoesToTheSideToMoveAndTheTurn) {
    GameClock clock;
    clock.StartTurn(1000);
    clock.Charge(COLOR_BLACK, 1700);
    clock.Charge(COLOR_WHITE, 2000);
    clock.Charge(0, 2500); // the game has ended: nobody pays, the turn still counts
    EXPECT_EQ(clock.BlackMs(), 700);
    EXPECT_EQ(clock.WhiteMs(), 300);
    EXPECT_EQ(clock.UsedMs(COLOR_BLACK), 700);
    EXPECT_EQ(clock.UsedMs(0), 0);
    EXPECT_EQ(clock.TurnMs(), 1500);

    // A new turn starts its own time; the sides keep theirs until a reset.
    clock.StartTurn(5000);
    clock.Charge(COLOR_BLACK, 5100);
    EXPECT_EQ(clock.TurnMs(), 100);
    EXPECT_EQ(clock.BlackMs(), 800);
    clock.Restore(60000, 1);
    EXPECT_EQ(clock.UsedMs(COLOR_WHITE), 1);
    clock.Reset();
    EXPECT_EQ(clock.BlackMs() + clock.WhiteMs(), 0);

    clock.StartThinking(7000);
    EXPECT_EQ(clock.ThinkingMs(7250), 250);
}

TEST(GameClock, AnnouncementsFallDueOnceEachAndALateChargeCatchesUp) {
    struct Case {
        const char* name;
        int first, interval;
        std::vector<int> chargesMs; // turn times at which the clock is charged
        int due;                    // announcements made over the charges
    };
    const Case cases[] = {
        {"before the first", 5, 2, {1000, 4999}, 0},
        {"at the first, then each interval", 5, 2, {5000, 6000, 7000, 9000}, 3},
        {"one late charge makes one, not every missed one", 5, 2, {20000}, 1},
        {"late, then on time again", 5, 2, {20000, 21000, 23000}, 3},
        {"an interval of zero makes none", 5, 0, {5000, 60000}, 0},
        {"a negative first makes none", -1, 2, {5000}, 0},
        {"a first of zero makes one at once", 0, 10, {0, 9999, 10000}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameClock clock;
        clock.StartTurn(0);
        int announced = 0;
        int sounded = 0;
        for (int t : c.chargesMs) {
            clock.Charge(COLOR_BLACK, static_cast<uint64_t>(t));
            announced += clock.AnnouncementDue(c.first, c.interval) ? 1 : 0;
            sounded += clock.SoundDue(c.first, c.interval) ? 1 : 0;
        }
        EXPECT_EQ(announced, c.due);
        // The two counters are kept apart: the sound falls due just the same.
        EXPECT_EQ(sounded, c.due);
    }
}

} // namespace
