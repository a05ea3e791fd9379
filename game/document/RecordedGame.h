#pragma once
// A game as the record formats carry it: the start position, the side to move
// there and the moves. Writers take the document's current game this way (the
// recorded moves and how many of them are on the board); readers give back what
// the view loads.
#include "shared/engine/BoardTypes.h"

#include <cstring>

struct RecordedGame {
    BoardCells start{};
    int startSide = COLOR_BLACK;
    MoveList moves;      // bit 7 = black where the format knows colours; 255 ended
    int moveCount = 0;   // moves of the whole recorded game
    int currentMove = 0; // moves on the board; writers write these

    RecordedGame() { std::memset(moves.move, kMoveListEnd, sizeof moves.move); }
};
