// Board input: the user edits the shown position square by square with the
// mouse, then names the side to move and a new game starts from that board.
#include "game/gameplay/GameDriver.h"

namespace gameplay {

void GameDriver::BeginBoardInput()
{
    if (playState_ == PLAY_BOARD_INPUT) return;
    if (playState_ != PLAY_STOPPED) StopGameLocal();
    EndJob();
    playState_ = PLAY_BOARD_INPUT;
    inputColour_ = 0;
    board_.HideSquareMark();
    // The board's status row shows the input mode; clicks arrive as input clicks.
    int black = 0, white = 0;
    game_.board.GetDiscCounts(&black, &white);
    board_.SetMoveStatus(-1, COLOR_BLACK, black, white);
    FormatGameStatus();
}

void GameDriver::BoardInputClick(int square)
{
    if (playState_ != PLAY_BOARD_INPUT || square < 0 || square > 63) return;
    BoardCells cells;
    game_.GetCells(cells);
    if (cells[static_cast<size_t>(square)] == inputColour_) inputColour_ = (inputColour_ + 1) % 3;
    cells[static_cast<size_t>(square)] = static_cast<uint8_t>(inputColour_);
    game_.SetPosition(cells, COLOR_BLACK);
    board_.ShowPosition(cells, -1, false);
    int black = 0, white = 0;
    game_.board.GetDiscCounts(&black, &white);
    board_.SetMoveStatus(-1, COLOR_BLACK, black, white);
}

void GameDriver::EndBoardInput(int side)
{
    if (playState_ != PLAY_BOARD_INPUT) return;
    playState_ = PLAY_STOPPED;
    inputColour_ = 0;
    board_.SetInputEnabled(true);
    BoardCells cells;
    game_.GetCells(cells);
    SetupGame(&cells, side == COLOR_WHITE ? COLOR_WHITE : COLOR_BLACK);
    FormatGameStatus();
}

} // namespace gameplay
