#pragma once
// Board input: the user edits the shown position square by square with the
// mouse, then names the side to move and a new game starts from that board.
#include "game/gameplay/DriverContext.h"

namespace gameplay {

class BoardInput final {
public:
    explicit BoardInput(DriverContext& ctx) : ctx_(ctx) {}
    BoardInput(const BoardInput&) = delete;
    BoardInput& operator=(const BoardInput&) = delete;

    void BeginBoardInput();
    void BoardInputClick(int square);
    void EndBoardInput(int side);
    int BoardInputColour() const { return inputColour_; }

private:
    DriverContext& ctx_;
    int inputColour_ = 0;
};

} // namespace gameplay
