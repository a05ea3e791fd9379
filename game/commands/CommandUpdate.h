#pragma once
// Which document commands are enabled and checked, from the play state, the busy
// flag and the switches. The document's update handlers ask this table and apply
// the answer to the menu item or tool-bar button; nothing here touches a window,
// so the whole table can be checked without one.
#include <cstdint>
#include <optional>

#include "game/gameplay/GameDriver.h"

namespace commands {

// The view's play state is the game driver's.
using gameplay::PlayState;
using gameplay::PLAY_STOPPED;
using gameplay::PLAY_RUNNING;
using gameplay::PLAY_COMPUTER;
using gameplay::PLAY_HUMAN;
using gameplay::PLAY_NETWORK;
using gameplay::PLAY_NET_WAIT;
using gameplay::PLAY_BOARD_INPUT;

// Bar flags of the local settings.
enum : uint32_t {
    BAR_FULL_SCREEN = 0x2,
    BAR_MAIN_MENU = 0x100,
    BAR_TOOL_BAR = 0x200,
    BAR_STATUS_BAR = 0x400,
    BAR_EXT_BAR = 0x800,
};

struct CommandState {
    bool menusOn = true;       // false while a long job runs
    int playState = PLAY_STOPPED;
    int movesPlayed = 0;
    int viewSideToMove = 0;    // 0 when nobody is to move
    int docSideToMove = 0;     // 0 when the game is over
    bool gameRunning = false;
    bool netPlayIdleOrWatching = true;
    bool jobRunning = false;   // a view job has an owner window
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
    uint8_t startOptions = 0;  // bit 0 registered position, bit 1 random start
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
    std::optional<bool> check; // empty: the mark stays as it is
};

// The answer for a command id; empty for a command without an entry (the
// framework enables it whenever the document handles it). The two bar toggles
// that follow their window write the bar flags back into state; the computer
// connect toggle clears a stale answer-player choice there.
std::optional<CommandUpdate> UpdateCommand(int id, CommandState& state);

} // namespace commands
