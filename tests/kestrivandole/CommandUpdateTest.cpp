// The enabling rules the program registers with its commands: rows of states and
// the enabled and checked answers they give.
#include <gtest/gtest.h>

#include <functional>

#include "tests/kestrivandole/ProgramCommandTable.h"

using namespace commands;

namespace {

// Ids named by their menu texts, for readable rows.
enum : int {
    // UpdateCommand looks commands up by these numbers, so each must match the id the program
    // registers. An id with no entry gives an empty answer, which ends the Table test at that row.
    // ID_DB_AUTO and ID_BOOK_AUTO are used in the rows but come from the commands namespace.
    ID_SAVE_GAME = 57604,
    ID_OPEN_GAME = 57601,
    ID_NEW_GAME = 32776,
    ID_PAUSE = 32875,
    ID_RESIGN = 33200,
    ID_UNDO = 32836,
    ID_HINT = 32843,
    ID_TRANSFORM_U = 33427,
    ID_COMMENT = 33493,
    ID_STOP_JOB = 33492,
    ID_PANEL = 32876,
    ID_EXT_BAR = 33153,
    ID_TOOL_BAR = 32832,
    ID_STATUS_BAR = 32831,
    ID_MAIN_MENU = 32997,
    ID_FULL_SCREEN = 32833,
    ID_NET_PANEL = 33479,
    ID_SOUND = 32800,
    ID_VOICE = 32879,
    ID_RANDOM_START = 33576,
    ID_REGISTERED_START = 33506,
    ID_COMPUTER_CONNECT = 33486,
    ID_COMPUTER_CONNECT_SETTINGS = 33379,
    ID_NETWORK = 32891,
    ID_WEB_CHECK = 57610,
    ID_EXIT = 33508,
    ID_UPDATE_HYBRID = 33584,
    ID_UPDATE_LEVEL1 = 33407,
    ID_LEVEL3 = 33409,
};

// One case: a change to a default CommandState, the command to ask about, and the answer expected
// for it.
struct CommandRow {
    const char* name;
    // Edits the state in place. An empty lambda leaves the defaults, which the rows rely on to
    // mean a stopped game.
    std::function<void(CommandState&)> setup;
    int id;
    // Not compared for the two level items, whose answer must leave the enabled state unset.
    bool enabled;
    // Leaving this out is itself an expectation: the answer must carry no mark at all, which
    // differs from an answer of unchecked.
    std::optional<bool> check = std::nullopt;
};

// Returns a whole new state, so a row has to assign it first and set its other fields afterwards.
// In the opposite order the assignment would wipe them.
CommandState Human() {
    CommandState s;
    s.playState = PLAY_HUMAN;
    return s;
}

class CommandRules : public ProgramCommandTable {};

TEST_F(CommandRules, Table) {
    // Neighbouring rows pin the edges of a rule. Undo is off with 1 move played and on with 2, yet
    // off again with 5 when the side to move is 0. The tool bar row sets no BAR_TOOL_BAR bit but
    // still expects a mark, because the mark follows the window and not the flag. Popup levels
    // count from zero: level 2 marks 33409, two above 33407, and leaves 33407 unmarked.
    const CommandRow rows[] = {
        {"save while stopped", [](CommandState&) {}, ID_SAVE_GAME, true},
        {"save on the user's turn", [](CommandState& s) { s.playState = PLAY_HUMAN; }, ID_SAVE_GAME, true},
        {"save while the computer thinks", [](CommandState& s) { s.playState = PLAY_COMPUTER; }, ID_SAVE_GAME, false},
        {"hybrid settings while the computer thinks", [](CommandState& s) { s.playState = PLAY_COMPUTER; },
         ID_UPDATE_HYBRID, false},
        {"open only when stopped", [](CommandState& s) { s.playState = PLAY_HUMAN; }, ID_OPEN_GAME, false},
        {"new game when stopped", [](CommandState&) {}, ID_NEW_GAME, true},
        {"pause needs a running game", [](CommandState&) {}, ID_PAUSE, false},
        {"pause of a running game", [](CommandState& s) { s.gameRunning = true; }, ID_PAUSE, true},
        {"resign on the user's turn", [](CommandState& s) { s = Human(); }, ID_RESIGN, true},
        {"resign while stopped", [](CommandState&) {}, ID_RESIGN, false},
        {"undo after the first move", [](CommandState& s) { s = Human(), s.movesPlayed = 1, s.viewSideToMove = 2; },
         ID_UNDO, false},
        {"undo from the second move", [](CommandState& s) { s = Human(), s.movesPlayed = 2, s.viewSideToMove = 1; },
         ID_UNDO, true},
        {"undo with nobody to move", [](CommandState& s) { s = Human(), s.movesPlayed = 5, s.viewSideToMove = 0; },
         ID_UNDO, false},
        {"hint with a side to move", [](CommandState& s) { s.docSideToMove = 1; }, ID_HINT, true},
        {"hint after the game ended", [](CommandState& s) { s.docSideToMove = 0; }, ID_HINT, false},
        {"hint while the computer thinks", [](CommandState& s) { s.docSideToMove = 1, s.playState = PLAY_COMPUTER; },
         ID_HINT, false},
        {"transform against a network player on the user's turn",
         [](CommandState& s) { s = Human(), s.networkPlayerInGame = true; }, ID_TRANSFORM_U, false},
        {"transform against a network player once stopped", [](CommandState& s) { s.networkPlayerInGame = true; },
         ID_TRANSFORM_U, true},
        {"transform on the user's turn against the computer", [](CommandState& s) { s = Human(); }, ID_TRANSFORM_U,
         true},
        {"comment without network play", [](CommandState&) {}, ID_COMMENT, false},
        {"comment in network play", [](CommandState& s) { s.netPlayIdleOrWatching = false; }, ID_COMMENT, true},
        {"stop processing without a job", [](CommandState&) {}, ID_STOP_JOB, false},
        {"panel checked", [](CommandState& s) { s.panel = true; }, ID_PANEL, true, true},
        {"status bar in full screen", [](CommandState& s) { s.barFlags = BAR_FULL_SCREEN | BAR_STATUS_BAR; },
         ID_STATUS_BAR, false, true},
        {"main menu in full screen", [](CommandState& s) { s.barFlags = BAR_FULL_SCREEN; }, ID_MAIN_MENU, false, false},
        {"tool bar in full screen", [](CommandState& s) { s.barFlags = BAR_FULL_SCREEN; }, ID_TOOL_BAR, false, true},
        {"ext bar in full screen", [](CommandState& s) { s.barFlags = BAR_FULL_SCREEN; }, ID_EXT_BAR, false, false},
        {"full screen stays available", [](CommandState& s) { s.barFlags = BAR_FULL_SCREEN; }, ID_FULL_SCREEN, true,
         true},
        {"net panel not connected shows the saved flag", [](CommandState& s) { s.savedNetPanelShown = true; },
         ID_NET_PANEL, false, true},
        {"net panel connected shows the window",
         [](CommandState& s) { s.netConnected = true, s.savedNetPanelShown = true; }, ID_NET_PANEL, true, false},
        {"sound while the computer thinks keeps its mark",
         [](CommandState& s) { s.playState = PLAY_COMPUTER, s.sound = true; }, ID_SOUND, false, true},
        {"voice on the user's turn", [](CommandState& s) { s = Human(), s.voice = true; }, ID_VOICE, true, true},
        {"random start", [](CommandState& s) { s.startOptions = 2; }, ID_RANDOM_START, true, true},
        {"registered start", [](CommandState& s) { s.startOptions = 2; }, ID_REGISTERED_START, true, false},
        {"database auto while the computer thinks",
         [](CommandState& s) { s.playState = PLAY_COMPUTER, s.autoDatabase = true; }, ID_DB_AUTO, false, true},
        {"book auto on the user's turn", [](CommandState& s) { s = Human(), s.autoBook = true; }, ID_BOOK_AUTO, true,
         true},
        {"computer connect settings need a computer", [](CommandState&) {}, ID_COMPUTER_CONNECT_SETTINGS, false},
        {"computer connect settings", [](CommandState& s) { s.computerPlayerCount = 1; }, ID_COMPUTER_CONNECT_SETTINGS,
         true},
        {"computer connect settings while connected",
         [](CommandState& s) { s.computerPlayerCount = 1, s.netConnected = true; }, ID_COMPUTER_CONNECT_SETTINGS,
         false},
        {"computer connect with a local answer player",
         [](CommandState& s) { s.answerPlayerIsComputer = true, s.connectAsComputer = true; }, ID_COMPUTER_CONNECT,
         true, true},
        {"computer connect after its player was deleted",
         [](CommandState& s) { s.answerPlayerIsComputer = false, s.connectAsComputer = true; }, ID_COMPUTER_CONNECT,
         false, false},
        {"level of the popup player", [](CommandState& s) { s.popupPlayerLevel = 2; }, ID_LEVEL3, true, true},
        {"other level of the popup player", [](CommandState& s) { s.popupPlayerLevel = 2; }, ID_UPDATE_LEVEL1, true,
         false},
    };
    for (const CommandRow& r : rows) {
        // A fresh state for each row, because UpdateCommand may write to the state it is given and
        // one row's changes would leak into the next.
        CommandState s;
        r.setup(s);
        const auto u = UpdateCommand(r.id, s);
        // Must come before the optional is dereferenced below. A failure here leaves the test, so
        // later rows go unchecked.
        ASSERT_TRUE(u.has_value()) << r.name;
        // An unset enable equals neither true nor false, so a row expecting false needs an
        // explicit false and the level items need a branch of their own.
        if (r.id == ID_UPDATE_LEVEL1 || r.id == ID_LEVEL3)
            EXPECT_FALSE(u->enable.has_value()) << r.name << ": the level items keep their enabled state";
        else
            EXPECT_EQ(u->enable, r.enabled) << r.name;
        EXPECT_EQ(u->check, r.check) << r.name;
    }
}

TEST_F(CommandRules, BusyLeavesOnlyTheEscapeCommands) {
    CommandState s;
    s.menusOn = false;
    // Needed for the stop command to be among the enabled ones; without a job it is gray.
    s.jobRunning = true;
    // Both toggles are switched on so that the last checks can tell a withheld mark from one that
    // is answered.
    s.sound = true;
    s.panel = true;
    int enabled = 0;
    // Sweeps the whole id range, 32768 to 57999, so a newly registered command that stays enabled
    // while busy is caught without being listed here.
    for (int id = 32768; id < 58000; ++id) {
        const auto u = UpdateCommand(id, s);
        // Skips ids without an entry, and counts an answer that leaves enable unset as not
        // enabled.
        if (!u || !u->enable.value_or(false)) continue;
        ++enabled;
        EXPECT_TRUE(id == ID_NETWORK || id == ID_WEB_CHECK || id == ID_EXIT || id == ID_STOP_JOB) << id;
    }
    // The loop only shows that no other command is enabled; the count shows that all four of these
    // are.
    EXPECT_EQ(enabled, 4);
    // A grayed toggle keeps whatever mark it had.
    EXPECT_FALSE(UpdateCommand(ID_SOUND, s)->check.has_value());
    // Unlike sound while the computer thinks, which is gray but still answers its mark, a busy
    // program answers none.
    EXPECT_FALSE(UpdateCommand(ID_PANEL, s)->check.has_value());
}

TEST_F(CommandRules, BarTogglesFollowTheirWindows) {
    CommandState s;
    // Both flags start set, so only the window states below can make the two results differ.
    s.barFlags = BAR_TOOL_BAR | BAR_EXT_BAR;
    s.toolBarVisible = false; // closed with its own close button
    s.extBarVisible = true;
    EXPECT_EQ(UpdateCommand(ID_TOOL_BAR, s)->check, false);
    // Holds only after the call above: asking for the tool bar's state also clears its flag when
    // the window is hidden.
    EXPECT_EQ(s.barFlags & BAR_TOOL_BAR, 0u);
    EXPECT_EQ(UpdateCommand(ID_EXT_BAR, s)->check, true);
    EXPECT_NE(s.barFlags & BAR_EXT_BAR, 0u);
}

TEST_F(CommandRules, StaleComputerAnswerPlayerIsCleared) {
    CommandState s;
    s.connectAsComputer = true;
    s.answerPlayerIsComputer = false;
    // The answer is dropped because only the change to the state matters here; the table covers
    // the gray, unmarked answer.
    UpdateCommand(ID_COMPUTER_CONNECT, s);
    EXPECT_FALSE(s.connectAsComputer);
}

TEST_F(CommandRules, CommandsWithoutAnEntry) {
    CommandState s;
    // No entry means an empty optional, which is not the same as an answer of disabled.
    for (int id : {33412, 33413, 33414, 33512, 33524, 33526}) EXPECT_FALSE(UpdateCommand(id, s).has_value()) << id;
}

} // namespace
