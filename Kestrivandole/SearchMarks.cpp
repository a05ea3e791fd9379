#include "Kestrivandole/SearchMarks.h"

namespace kestrivandole {

bool SearchMarks::Markable(int square) const {
    // The searches that report progress are those of the shown position (the
    // analyses); the computer's own search and the hint search of a turn report none.
    if (square < 0 || square > 63 || !board_.Created()) return false;
    BoardCells cells;
    driver_.Game().GetCells(cells);
    return cells[square] == 0;
}

int SearchMarks::Side() const {
    const int side = driver_.Game().GetSideToMove();
    return side == 0 ? COLOR_BLACK : side;
}

void SearchMarks::RestoreSquare(int square) {
    // The square gets the mover's hint mark back, as the information modes put
    // it under every number.
    const int code = Side() == COLOR_BLACK ? SQUARE_HINT_BLACK : SQUARE_HINT_WHITE;
    if (Markable(square)) board_.SetSquare(square % 8, square / 8, code, true);
}

void SearchMarks::MarkResult(int square, int32_t value) {
    if (Markable(square)) board_.SetSquareResult(square % 8, square / 8, Side(), value, 0, true);
}

void SearchMarks::MarkScore(int square, int discs) {
    if (Markable(square)) board_.SetSquareScore(square % 8, square / 8, Side(), discs, 0, true);
}

void SearchMarks::MarkNumber(int square, int number) {
    if (Markable(square)) board_.SetSquareNumber(square % 8, square / 8, Side(), number, 0, true);
}

} // namespace kestrivandole
