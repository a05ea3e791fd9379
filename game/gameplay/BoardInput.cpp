#include "game/gameplay/BoardInput.h"

#include "game/gameplay/GameDriver.h"

namespace gameplay {

void BoardInput::BeginBoardInput() {
    if (ctx_.playState == PLAY_BOARD_INPUT) return;
    if (ctx_.playState != PLAY_STOPPED) ctx_.turn.StopGameLocal();
    ctx_.turn.EndJob();
    // The input starts from a fresh record of the shown position: the panel and
    // the chart keep nothing of the game before, and take no input meanwhile.
    BoardCells cells;
    ctx_.game.GetCells(cells);
    const int side = ctx_.game.GetSideToMove();
    ctx_.driver.SetupGame(&cells, side == COLOR_WHITE ? COLOR_WHITE : COLOR_BLACK);
    ctx_.panel.SetInputEnabled(false);
    ctx_.playState = PLAY_BOARD_INPUT;
    inputColour_ = 0;
    ctx_.board.HideSquareMark();
    // The board's status row shows the input mode; clicks arrive as input clicks.
    int black = 0, white = 0;
    ctx_.game.board.GetDiscCounts(&black, &white);
    ctx_.board.SetMoveStatus(-1, COLOR_BLACK, black, white);
    ctx_.driver.FormatGameStatus();
}

void BoardInput::BoardInputClick(int square) {
    if (ctx_.playState != PLAY_BOARD_INPUT || square < 0 || square > 63) return;
    BoardCells cells;
    ctx_.game.GetCells(cells);
    if (cells[static_cast<size_t>(square)] == inputColour_) inputColour_ = (inputColour_ + 1) % 3;
    cells[static_cast<size_t>(square)] = static_cast<uint8_t>(inputColour_);
    ctx_.game.SetPosition(cells, COLOR_BLACK);
    ctx_.board.ShowPosition(cells, -1, false);
    int black = 0, white = 0;
    ctx_.game.board.GetDiscCounts(&black, &white);
    ctx_.board.SetMoveStatus(-1, COLOR_BLACK, black, white);
}

void BoardInput::EndBoardInput(int side) {
    if (ctx_.playState != PLAY_BOARD_INPUT) return;
    ctx_.playState = PLAY_STOPPED;
    inputColour_ = 0;
    ctx_.board.SetInputEnabled(true);
    BoardCells cells;
    ctx_.game.GetCells(cells);
    ctx_.driver.SetupGame(&cells, side == COLOR_WHITE ? COLOR_WHITE : COLOR_BLACK);
    ctx_.panel.SetInputEnabled(true);
    ctx_.driver.FormatGameStatus();
}

} // namespace gameplay
