/*
 * Turns one line of text into 64 cells and a side to move. The first character chooses the reader:
 * A to H in either case means a move list, replayed on an engine, and anything else must be a
 * board. A board line that fails may leave cells partly overwritten, so the result counts only
 * when true is returned.
 */
#include "ZKSolver/PositionLine.h"

#include <vector>

#include "shared/engine/ReversiEngine.h"

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool ParseMoveLine(std::string_view text, BoardCells& cells, int& side) {
    std::vector<int> squares;
    size_t i = 0;
    // Text after 64 pairs is ignored; a shorter list must be pairs to its very end, so even a
    // trailing blank fails it.
    while (i < text.size() && squares.size() < 64) {
        if (i + 1 >= text.size()) return false;
        const char column = Upper(text[i]);
        const char row = text[i + 1];
        if (column < 'A' || column > 'H' || row < '1' || row > '8') return false;
        // Squares count along the rows from A1 = 0: F5 gives 4 * 8 + 5 = 37.
        squares.push_back((row - '1') * 8 + (column - 'A'));
        i += 2;
    }
    if (squares.empty()) return false;
    CReversiEngine engine;
    engine.SetStartPosition();
    // An illegal pair is passed over and the next one tried on the same position.
    for (int square : squares) engine.PlayMove(square, engine.GetSideToMove());
    engine.GetCells(cells);
    side = engine.GetSideToMove();
    return true;
}

int SideOf(char c) {
    if (c == '*' || c == 'X' || c == 'x') return COLOR_BLACK;
    if (c == 'O' || c == 'o') return COLOR_WHITE;
    return 0;
}

bool ParseBoardLine(std::string_view text, BoardCells& cells, int& side) {
    if (text.size() < 65) return false;
    for (size_t s = 0; s < 64; ++s) {
        const char c = text[s];
        if (c == '-' || c == '.')
            cells[s] = 0;
        else if (const int colour = SideOf(c))
            cells[s] = static_cast<uint8_t>(colour);
        else
            return false;
    }
    if (text[64] != ' ' && text[64] != '\t') return false;
    size_t i = 65;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) return false;
    side = SideOf(text[i]);
    // Only the first character after the blanks is looked at, and an empty square's sign is no
    // side.
    return side != 0;
}

} // namespace

bool ParsePositionLine(std::string_view text, BoardCells& cells, int& side) {
    if (text.empty()) return false;
    const char first = Upper(text[0]);
    if (first >= 'A' && first <= 'H') return ParseMoveLine(text, cells, side);
    return ParseBoardLine(text, cells, side);
}
