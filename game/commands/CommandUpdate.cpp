/*
 * Turns a snapshot of the program's state into the enabled state and mark of a command. The rules
 * are short conditions over a few helpers: Enable leaves the mark alone, Toggle sets it too, and
 * BarFollowsWindow also writes the bar's flag back into the state. Apart from AlwaysEnabled,
 * JobRunning and the popup level rules, they disable the command while menusOn is false.
 * Write-backs last only if the caller keeps the state it passed in.
 */
#include "game/commands/CommandUpdate.h"

namespace commands {

namespace {

bool Idle(const CommandState& s) { return s.playState == PLAY_STOPPED || s.playState == PLAY_HUMAN; }

bool FullScreenOn(const CommandState& s) { return (s.barFlags & BAR_FULL_SCREEN) != 0; }

CommandUpdate Enable(bool on) { return CommandUpdate{on, std::nullopt}; }

// A toggle whose mark follows a switch only while the menus are on.
CommandUpdate Toggle(const CommandState& s, bool condition, bool mark) {
    // Only the enabled state is answered here; the mark stays as it was until the menus are back
    // on.
    if (!s.menusOn) return Enable(false);
    return CommandUpdate{condition, mark};
}

// A bar the user can close with its own close button: the flag follows the bar.
CommandUpdate BarFollowsWindow(CommandState& s, bool visible, uint32_t flag) {
    if (!s.menusOn) return Enable(false);
    // Changes just this bar's bit: flags 0x700 with the extension bar visible become 0xF00, and
    // 0x700 again once it is closed. With the menus off the flags are not brought up to date.
    s.barFlags = visible ? s.barFlags | flag : s.barFlags & ~flag;
    return CommandUpdate{!FullScreenOn(s), visible};
}

} // namespace

namespace rules {

CommandUpdate AlwaysEnabled(CommandState&) { return Enable(true); }
CommandUpdate IdleOrHumanTurn(CommandState& s) { return Enable(s.menusOn && Idle(s)); }
CommandUpdate StoppedOnly(CommandState& s) { return Enable(s.menusOn && s.playState == PLAY_STOPPED); }
CommandUpdate PositionAnalysis(CommandState& s) { return Enable(s.menusOn && Idle(s) && s.docSideToMove != 0); }
// When stopped, a network player doesn't matter; on the user's turn it blocks the command.
CommandUpdate RecordTransform(CommandState& s) {
    return Enable(s.menusOn && (s.playState == PLAY_STOPPED || (s.playState == PLAY_HUMAN && !s.networkPlayerInGame)));
}

CommandUpdate GameRunning(CommandState& s) { return Enable(s.menusOn && s.gameRunning); }
CommandUpdate HumanTurn(CommandState& s) { return Enable(s.menusOn && s.playState == PLAY_HUMAN); }
CommandUpdate UndoMove(CommandState& s) {
    return Enable(s.menusOn && s.movesPlayed >= 2 && s.viewSideToMove != 0 && s.playState == PLAY_HUMAN);
}
CommandUpdate NetworkGameOn(CommandState& s) { return Enable(s.menusOn && !s.netPlayIdleOrWatching); }
// Leaves menusOn out on purpose of the condition: that flag is false while a long job runs, which
// is when this command has to be available.
CommandUpdate JobRunning(CommandState& s) { return Enable(s.jobRunning); }

CommandUpdate PanelShown(CommandState& s) { return Toggle(s, true, s.panel); }
CommandUpdate ChartShown(CommandState& s) { return Toggle(s, true, s.pointChart); }
CommandUpdate ExtBarFollowsWindow(CommandState& s) { return BarFollowsWindow(s, s.extBarVisible, BAR_EXT_BAR); }
CommandUpdate ToolBarFollowsWindow(CommandState& s) { return BarFollowsWindow(s, s.toolBarVisible, BAR_TOOL_BAR); }
// In full screen the item is disabled but its mark still shows the stored flag: 0x702 gives
// disabled and checked.
CommandUpdate StatusBarShown(CommandState& s) {
    return Toggle(s, !FullScreenOn(s), (s.barFlags & BAR_STATUS_BAR) != 0);
}
CommandUpdate MainMenuShown(CommandState& s) { return Toggle(s, !FullScreenOn(s), (s.barFlags & BAR_MAIN_MENU) != 0); }
// Stays enabled in full screen, unlike the bar toggles, so the mode can be left again.
CommandUpdate FullScreen(CommandState& s) { return Toggle(s, true, FullScreenOn(s)); }
// Without a connection the item is disabled and its mark shows the saved setting instead of the
// window's visibility.
CommandUpdate NetPanelShown(CommandState& s) {
    return Toggle(s, s.netConnected, s.netConnected ? s.netPanelVisible : s.savedNetPanelShown);
}
CommandUpdate EventLogShown(CommandState& s) {
    return Toggle(s, s.netConnected, s.netConnected ? s.eventLogVisible : s.savedEventLogShown);
}

CommandUpdate SoundOn(CommandState& s) { return Toggle(s, Idle(s), s.sound); }
CommandUpdate VoiceOn(CommandState& s) { return Toggle(s, Idle(s), s.voice); }
// The two start options are separate bits, so a value of 3 marks both this item and
// RegisteredStart.
CommandUpdate RandomStart(CommandState& s) { return Toggle(s, Idle(s), (s.startOptions & 2) != 0); }
CommandUpdate RegisteredStart(CommandState& s) { return Toggle(s, Idle(s), (s.startOptions & 1) != 0); }
CommandUpdate ConnectAsComputer(CommandState& s) {
    // Returns before the write-back below, so a stale choice survives while the menus are off.
    if (!s.menusOn) return Enable(false);
    // A choice that is no longer a local computer player is dropped here.
    if (!s.answerPlayerIsComputer) s.connectAsComputer = false;
    // Reads connectAsComputer after it may have been cleared, so a dropped choice loses its mark
    // in the same update.
    return CommandUpdate{!s.netConnected && s.answerPlayerIsComputer, s.connectAsComputer};
}
CommandUpdate ComputerConnectSettings(CommandState& s) {
    return Enable(s.menusOn && !s.netConnected && s.computerPlayerCount > 0);
}
CommandUpdate AutoDatabase(CommandState& s) { return Toggle(s, Idle(s), s.autoDatabase); }
CommandUpdate AutoBook(CommandState& s) { return Toggle(s, Idle(s), s.autoBook); }
CommandUpdate AutoLearn(CommandState& s) { return Toggle(s, Idle(s), s.autoLearn); }

CommandRule PopupPlayerLevel(int level) {
    // The level is captured by value because the rule outlives this call. With popupPlayerLevel at
    // -1 none of the levels 0 to 4 is marked.
    return [level](CommandState& s) { return CommandUpdate{std::nullopt, s.popupPlayerLevel == level}; };
}

} // namespace rules

} // namespace commands
