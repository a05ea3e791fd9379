#pragma once
// The numbered states a desktop link walks through while it prepares, plays and
// ends linked games: the prompt of each and the captions of the link panel's two
// state buttons.
#include <cstdint>
#include <optional>
#include <string>

#include "shared/engine/BoardTypes.h"

namespace desktoplink {

struct StateFace {
    // Empty optional: the prompt stays as it was.
    std::optional<std::u16string> prompt;
    // The buttons stay as they were (the prompt may change all the same).
    bool buttonsUnchanged = false;
    // Empty caption: the button is hidden.
    std::u16string primary;
    std::u16string secondary;
};

// What the panel shows on entering a state.
struct StateContext {
    int appSide = COLOR_BLACK;              // the colour the other program plays
    int gamesPlayed = 0;                    // state 4: the game's number
    const BoardCells* finalCells = nullptr; // state 4: the position at the end
    int sideToMove = 0;                     // state 4: 0 when the game is over
    int confirmTicks = 0;                   // state 9: 100 ms ticks since the move click
};

// False for a number that is no state of the link (entering it only stores it).
bool StateFaceOf(int state, const StateContext& context, StateFace& out);

// The result part of state 4: "対局中止" for an unfinished game, else the program's
// "%d石勝ち", "%d石負け" or "引き分け", with the final counts (black, white). In a
// finished game the empty squares go to the side with more discs; equal counts
// split them (a draw stays a draw).
std::u16string GameResultText(const BoardCells& cells, int sideToMove, int programColour, int& black, int& white);

} // namespace desktoplink
