#pragma once
// The enabling rules of the commands: from the play state, the busy flag and the
// switches, whether a command is enabled and checked. Each command is registered
// with its rule (CommandRegistry); the document's update handler asks the rule
// and applies the answer to the menu item or tool-bar button. Nothing here
// touches a window, so every rule can be checked without one.
#include <cstdint>
#include <functional>
#include <optional>

#include "game/gameplay/GameDriver.h"

namespace commands {

// The view's play state is the game driver's.
using gameplay::PLAY_BOARD_INPUT;
using gameplay::PLAY_COMPUTER;
using gameplay::PLAY_HUMAN;
using gameplay::PLAY_NET_WAIT;
using gameplay::PLAY_NETWORK;
using gameplay::PLAY_RUNNING;
using gameplay::PLAY_STOPPED;
using gameplay::PlayState;

// Bar flags of the local settings.
enum : uint32_t {
    BAR_FULL_SCREEN = 0x2,
    BAR_MAIN_MENU = 0x100,
    BAR_TOOL_BAR = 0x200,
    BAR_STATUS_BAR = 0x400,
    BAR_EXT_BAR = 0x800,
};

struct CommandState {
    bool menusOn = true; // false while a long job runs
    int playState = PLAY_STOPPED;
    int movesPlayed = 0;
    int viewSideToMove = 0; // 0 when nobody is to move
    int docSideToMove = 0;  // 0 when the game is over
    bool gameRunning = false;
    bool netPlayIdleOrWatching = true;
    bool jobRunning = false;          // a view job has an owner window
    bool networkPlayerInGame = false; // either selected player is a network player
    bool netConnected = false;
    bool panel = false;
    bool pointChart = false;
    uint32_t barFlags = BAR_MAIN_MENU | BAR_TOOL_BAR | BAR_STATUS_BAR;
    bool extBarVisible = false;
    bool toolBarVisible = true;
    bool netPanelVisible = false;
    bool eventLogVisible = false;
    bool savedNetPanelShown = false;
    bool savedEventLogShown = false;
    bool sound = false;
    bool voice = false;
    uint8_t startOptions = 0; // bit 0 registered position, bit 1 random start
    bool connectAsComputer = false;
    bool answerPlayerIsComputer = false; // the chosen answer player is still local
    int computerPlayerCount = 0;
    bool autoDatabase = false;
    bool autoBook = false;
    bool autoLearn = false;
    int popupPlayerLevel = -1; // 0..4, -1 without a popup player
};

struct CommandUpdate {
    std::optional<bool> enable; // empty: the enabled state stays as it is
    std::optional<bool> check;  // empty: the mark stays as it is
};

// A command's rule. It may write back into the state: the two bar toggles that
// follow their window write the bar flags, the computer connect toggle clears a
// stale answer-player choice. A command registered without a rule has no entry:
// the framework enables it whenever the document handles it.
using CommandRule = std::function<CommandUpdate(CommandState&)>;

namespace rules {

// The kinds most commands share.
CommandUpdate AlwaysEnabled(CommandState& s);
CommandUpdate IdleOrHumanTurn(CommandState& s); // stopped, or the user to move
CommandUpdate StoppedOnly(CommandState& s);
CommandUpdate PositionAnalysis(CommandState& s); // idle with a side to move
CommandUpdate RecordTransform(CommandState& s);  // idle, and no network player on the user's turn

// The game's own commands.
CommandUpdate GameRunning(CommandState& s);
CommandUpdate HumanTurn(CommandState& s);
CommandUpdate UndoMove(CommandState& s);
CommandUpdate NetworkGameOn(CommandState& s);
CommandUpdate JobRunning(CommandState& s);

// The display switches.
CommandUpdate PanelShown(CommandState& s);
CommandUpdate ChartShown(CommandState& s);
CommandUpdate ExtBarFollowsWindow(CommandState& s);
CommandUpdate ToolBarFollowsWindow(CommandState& s);
CommandUpdate StatusBarShown(CommandState& s);
CommandUpdate MainMenuShown(CommandState& s);
CommandUpdate FullScreen(CommandState& s);
CommandUpdate NetPanelShown(CommandState& s);
CommandUpdate EventLogShown(CommandState& s);

// The switches of the settings and the data.
CommandUpdate SoundOn(CommandState& s);
CommandUpdate VoiceOn(CommandState& s);
CommandUpdate RandomStart(CommandState& s);
CommandUpdate RegisteredStart(CommandState& s);
CommandUpdate ConnectAsComputer(CommandState& s);
CommandUpdate ComputerConnectSettings(CommandState& s);
CommandUpdate AutoDatabase(CommandState& s);
CommandUpdate AutoBook(CommandState& s);
CommandUpdate AutoLearn(CommandState& s);

// The level item (0..4) of the player popup: checked at the player's level, its
// enabled state left as it is.
CommandRule PopupPlayerLevel(int level);

} // namespace rules

} // namespace commands
