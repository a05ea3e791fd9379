// The Game and View commands over every play state, with the menus on and while
// a long job keeps them off.
#include <gtest/gtest.h>

#include "tests/kestrivandole/ProgramCommandTable.h"

using namespace commands;

namespace {

// One row per command: the enabled state in the play states 0 to 6 (stopped,
// running, computer, human, network, network wait, board input), '1' enabled.
struct UpdateRow {
    const char* name;
    int id;
    // Indexed by play state, so a row needs seven characters: "1001000" expects the command
    // enabled in states 0 and 3 and gray in the others.
    const char* byState;
};

// A position with a side to move, two moves played and a running job.
CommandState StateFor(int playState, bool menusOn) {
    // jobRunning keeps its default here. The busy test sets it itself after the call.
    CommandState s;
    s.playState = playState;
    s.menusOn = menusOn;
    // Follows from the play state: false for state 0, true for 1 to 6, which is the pattern
    // "0111111" of the pause row.
    s.gameRunning = playState != PLAY_STOPPED;
    s.movesPlayed = 2;
    s.viewSideToMove = 1;
    s.docSideToMove = 1;
    return s;
}

class GameViewUpdate : public ProgramCommandTable {};

TEST_F(GameViewUpdate, GameCommandsByPlayState) {
    const UpdateRow rows[] = {
        {"new game", 32776, "1000000"},
        {"start", 32835, "1000000"},
        {"swap sides", 32915, "1001000"},
        {"show record", 32844, "1001000"},
        {"pause needs a running game", 32875, "0111111"},
        {"hint", 32843, "1001000"},
        {"stable discs", 32878, "1001000"},
        {"undo", 32836, "0001000"},
        {"resign", 33200, "0001000"},
        {"recent games", 33488, "1001000"},
        {"comment outside network play", 33493, "0000000"},
        {"stop processing without a job", 33492, "0000000"},
    };
    for (const UpdateRow& r : rows) {
        for (int state = 0; state < 7; ++state) {
            // A fresh state for each call, because UpdateCommand may write to the one it is given,
            // as the bar flags at the end of the last test show.
            CommandState s = StateFor(state, true);
            const auto u = UpdateCommand(r.id, s);
            // Stops the test before the dereferences below when the command gives no update or
            // leaves its enabled state unset.
            ASSERT_TRUE(u && u->enable) << r.name;
            EXPECT_EQ(*u->enable, r.byState[state] == '1') << r.name << " in play state " << state;
            // These commands set no check mark at all, which differs from setting it to false.
            EXPECT_FALSE(u->check.has_value()) << r.name;
        }
    }
}

TEST_F(GameViewUpdate, BusyGraysEverythingButStopProcessing) {
    // The ids of the table above without 33492, followed by the view switches that the next test
    // covers. A command added to either table belongs here too if a job has to gray it.
    const int ids[] = {32776, 32835, 32915, 32844, 32875, 32843, 32878, 32836, 33200, 33488,
                       33493, 32876, 32829, 33153, 32832, 32831, 32997, 33479, 32833};
    for (int state = 0; state < 7; ++state) {
        for (int id : ids) {
            CommandState s = StateFor(state, false);
            s.jobRunning = true;
            const auto u = UpdateCommand(id, s);
            ASSERT_TRUE(u && u->enable) << id;
            EXPECT_FALSE(*u->enable) << id << " in play state " << state;
        }
        CommandState s = StateFor(state, false);
        s.jobRunning = true;
        // The same state that grays the other commands leaves this one enabled, even in play state
        // 0. With the menus on and jobRunning at its default, the first test expects it gray in
        // all seven states.
        EXPECT_TRUE(*UpdateCommand(33492, s)->enable) << "stop processing in play state " << state;
    }
}

TEST_F(GameViewUpdate, ViewSwitchesShowTheirFlags) {
    struct Case {
        const char* name;
        int id;
        uint32_t barFlags;
        // extVisible and toolVisible say whether the bar's window is on screen, apart from the
        // bar's bit in barFlags, so that a row can make the two disagree.
        bool panel, chart, extVisible, toolVisible;
        bool enabled, checked;
    };
    // Leaves out BAR_EXT_BAR, so the extended bar row expects a check mark that can only come from
    // the visible window.
    constexpr uint32_t kNormal = BAR_MAIN_MENU | BAR_TOOL_BAR | BAR_STATUS_BAR;
    const Case cases[] = {
        {"panel shown", 32876, kNormal, true, false, false, true, true, true},
        {"panel hidden", 32876, kNormal, false, false, false, true, true, false},
        {"chart shown", 32829, kNormal, false, true, false, true, true, true},
        {"status bar shown", 32831, kNormal, false, false, false, true, true, true},
        {"status bar hidden", 32831, BAR_MAIN_MENU, false, false, false, true, true, false},
        {"menu bar shown", 32997, kNormal, false, false, false, true, true, true},
        {"menu bar hidden", 32997, BAR_STATUS_BAR, false, false, false, true, true, false},
        {"tool bar follows its window", 32832, kNormal, false, false, false, false, true, false},
        {"extended bar follows its window", 33153, kNormal, false, false, true, true, true, true},
        {"full screen", 32833, kNormal | BAR_FULL_SCREEN, false, false, false, false, true, true},
        {"tool bar in full screen", 32832, kNormal | BAR_FULL_SCREEN, false, false, false, true, false, true},
        {"menu bar in full screen", 32997, kNormal | BAR_FULL_SCREEN, false, false, false, true, false, true},
        {"net panel without a connection", 33479, kNormal, false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        CommandState s;
        s.barFlags = c.barFlags;
        s.panel = c.panel;
        s.pointChart = c.chart;
        s.extBarVisible = c.extVisible;
        s.toolBarVisible = c.toolVisible;
        const auto u = UpdateCommand(c.id, s);
        ASSERT_TRUE(u && u->enable && u->check) << c.name;
        EXPECT_EQ(*u->enable, c.enabled) << c.name;
        EXPECT_EQ(*u->check, c.checked) << c.name;
    }
    // A bar closed by its own close button takes its flag with it.
    CommandState s;
    s.toolBarVisible = false;
    // The result is ignored on purpose: what counts is the flag that the call changes in s, which
    // is passed by reference.
    UpdateCommand(32832, s);
    EXPECT_EQ(s.barFlags & BAR_TOOL_BAR, 0u);
    // The other direction, on the same s: a bar whose window is visible gets its flag set.
    s.extBarVisible = true;
    UpdateCommand(33153, s);
    EXPECT_NE(s.barFlags & BAR_EXT_BAR, 0u);
}

} // namespace
