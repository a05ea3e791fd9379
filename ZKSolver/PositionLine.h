#pragma once
// Position lines of the solver's input file: a move list played from the standard
// start ("F5D6C3", either case), or 64 squares ("X"/"x"/"*" black, "O"/"o" white,
// "-"/"." empty, A1 to H8) followed by blanks or tabs and the side to move.
#include <string_view>

#include "shared/engine/BoardTypes.h"

// True with the position and the side to move (COLOR_BLACK, COLOR_WHITE, or 0 after
// a move list that ends the game); false when the line is not a position.
// Needs CReversiBoard::InitTables.
bool ParsePositionLine(std::string_view text, BoardCells& cells, int& side);
