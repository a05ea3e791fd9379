#include "game/desktoplink/ActionRecorder.h"

#include <gtest/gtest.h>

using namespace desktoplink;

namespace {

RecordedInput Mouse(int message, int64_t t, bool inFront = true) {
    RecordedInput e;
    e.message = message;
    e.x = 260;
    e.y = 205;
    e.timeMs = t;
    e.targetInFront = inFront;
    e.pointOnTarget = true;
    e.windowTitle = u"Fake Reversi";
    e.ownerTitle = u"Fake Reversi";
    e.windowRect = {20, 20, 500, 540};
    return e;
}

RecordedInput Key(int message, int vk, int64_t t, bool inFront = true) {
    RecordedInput e = Mouse(message, t, inFront);
    e.key = true;
    e.virtualKey = vk;
    e.scanCode = 57;
    return e;
}

// A click on a window other than the target (the link's own panel, say) while the
// target keeps the focus.
RecordedInput OffTarget(int message, int64_t t) {
    RecordedInput e = Mouse(message, t);
    e.pointOnTarget = false;
    return e;
}

TEST(ActionRecorderTest, EventsInTheTargetBecomeActionsWithDelaysUntilTheStopKey) {
    ActionRecorder r(1000);
    const RecordedInput events[] = {
        Mouse(513, 1500),     Mouse(514, 1600),     Mouse(513, 1650, false), // another program in front: not kept
        Key(256, 'N', 1700),  Key(257, 'N', 1750),  Mouse(512, 1760),        // a move: not an action
        OffTarget(513, 1800), OffTarget(514, 1850),                          // a click on another window: not kept
    };
    for (const RecordedInput& e : events) EXPECT_EQ(r.Add(e), ActionRecorder::State::Recording);
    // The stop key ends the recording wherever it is pressed.
    EXPECT_EQ(r.Add(Key(256, 0x1B, 2000, false)), ActionRecorder::State::Done);
    EXPECT_EQ(r.Add(Mouse(513, 2100)), ActionRecorder::State::Done);

    const std::vector<AutoAppAction>& a = r.Actions();
    ASSERT_EQ(a.size(), 5u);
    const struct {
        int kind, message, delay, matchFlags, x;
    } expected[] = {
        {ACTION_MOUSE, 513, 500, MATCH_SIZE | MATCH_OWNER_CAPTION, 240},
        {ACTION_MOUSE, 514, 100, MATCH_SIZE | MATCH_OWNER_CAPTION, 240},
        {ACTION_KEY, 256, 100, MATCH_OWNER_CAPTION, 'N'},
        {ACTION_KEY, 257, 50, MATCH_OWNER_CAPTION, 'N'},
        // The end marker's delay is relative too, so a replay never waits for the
        // absolute time of the stop key.
        {ACTION_END, 256, 250, 0, 0x1B},
    };
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].kind, expected[i].kind);
        EXPECT_EQ(a[i].message, expected[i].message);
        EXPECT_EQ(a[i].delay, expected[i].delay);
        EXPECT_EQ(a[i].matchFlags, expected[i].matchFlags);
        EXPECT_EQ(a[i].x, expected[i].x);
    }
    EXPECT_EQ(a[0].y, 185);
    EXPECT_EQ(a[2].y, 57);
    EXPECT_EQ(a[0].ownerTitle, u"Fake Reversi");
}

TEST(ActionRecorderTest, AnImmediateStopGivesTheEndMarkerAlone) {
    ActionRecorder r(1000);
    EXPECT_EQ(r.Add(Key(256, 0x1B, 1300)), ActionRecorder::State::Done);
    ASSERT_EQ(r.Actions().size(), 1u);
    EXPECT_EQ(r.Actions()[0].kind, ACTION_END);
    EXPECT_EQ(r.Actions()[0].delay, 300);
}

TEST(ActionRecorderTest, AFullRecordingFails) {
    ActionRecorder r(0, 0x1B, 3);
    EXPECT_EQ(r.Add(Mouse(513, 1)), ActionRecorder::State::Recording);
    EXPECT_EQ(r.Add(Mouse(514, 2)), ActionRecorder::State::Recording);
    EXPECT_EQ(r.Add(Mouse(513, 3)), ActionRecorder::State::Full);
    EXPECT_EQ(r.Add(Key(256, 0x1B, 4)), ActionRecorder::State::Full);
    EXPECT_TRUE(r.Actions().empty());
}

} // namespace
