#pragma once
// A small read-only board picture that dialogs place among their controls: the
// position a game request offers, or an opening as a diagram with move numbers.
// Records may come from a peer or a file, so a move list is shown only when every
// move names a square of the board and there are at most 60 of them.
#include <cstdint>

#include "game/graphics/PixelBuffer32.h"
#include "platform/ui/CustomWnd.h"
#include "shared/engine/BoardTypes.h"

class CWndChildBoard : public ui::CCustomWnd {
public:
    CWndChildBoard();
    ~CWndChildBoard() override;

    bool Create(ui::CWnd* dialog, int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight);
    bool Recreate(int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight);

    // Replays the moves from the start position (illegal moves are skipped) and
    // shows the result; false, with no preview, for a bad record.
    bool SetGame(const BoardCells& cells, int32_t side, const MoveList& moves);
    void DrawCells(const BoardCells& cells);
    // Where each move was played and by whom, numbered; start null for the usual
    // start. False, with no preview, for a bad record.
    bool DrawPosition(const BoardCells* start, const MoveList& moves);
    // Shows the empty face (no preview): the dialogs' face colour.
    void ClearPicture();

    // The number of moves before the end byte; -1 when a square lies outside the
    // board or there are more than 60 moves.
    static int32_t ValidMoveCount(const MoveList& moves);
    // The position after the moves (the replay of SetGame).
    static BoardCells Replay(const BoardCells& cells, int32_t side, const MoveList& moves, int32_t count);

    const PixelBuffer32& Picture() const { return picture_; }
    const ui::MessageMap* GetMessageMap() const override;

private:
    void DrawFrame(const BoardCells& cells);
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM);

    ui::CWnd* dialog_ = nullptr;
    int32_t cw_ = 0, ch_ = 0;
    PixelBuffer32 picture_;
};
