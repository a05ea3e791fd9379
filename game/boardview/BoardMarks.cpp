// Square marks: numbers, results, scores and percentages written over a square
// from the glyph layers, tinted at draw time and kept per square so that a full
// redraw draws them again.
#include <algorithm>
#include <cstdlib>

#include "game/boardview/BoardWnd.h"

namespace {

// Lays out a value as a row of glyph layers inside one cell of the canvas. The operations defined
// at the end store kind, value, side and highlight in the square and then call DrawMark, which
// takes the mark from that record alone, so it can be repeated later from the index. DrawMark
// picks the glyphs and their offsets, and DrawGlyph finds the layer and the colour for each. A
// glyph number is an offset from the side's first glyph layer: the digits are 0 to 9 and the signs
// follow from 10.
enum : int { GLYPH_PLUS = 10, GLYPH_MINUS, GLYPH_PERCENT, GLYPH_STAR, GLYPH_LOSS, GLYPH_DRAW, GLYPH_WIN };

// The kinds start at 1, so a square whose kind is 0 matches no case in DrawMark and shows no mark.
enum : uint8_t { MARK_NUMBER = 1, MARK_RESULT = 2, MARK_SCORE = 3, MARK_PERCENT = 4 };

} // namespace

void CWndBoard::DrawGlyph(int side, int highlight, int glyph, int x, int y) {
    // A minus for side 1 is BOARDLAYER_GLYPH1 + 11. Any side other than 1 takes the second set,
    // here and in the choice of colour below.
    const int32_t layer = (side == 1 ? BOARDLAYER_GLYPH1 : BOARDLAYER_GLYPH2) + glyph;
    int field;
    if (side == 1)
        field = highlight ? PIECE_GLYPH1_HIGH : PIECE_GLYPH1;
    else
        field = highlight ? PIECE_GLYPH2_HIGH : PIECE_GLYPH2;
    canvas_.DrawLayerTinted(layer, x, y, static_cast<uint32_t>(piece_[field]), false);
}

void CWndBoard::DrawMark(int index) {
    const Square& sq = squares_[index];
    // The setters store the mark before they call this, so a refusal by MayDraw skips the drawing
    // but keeps the mark.
    if (stretch_.load() || !MayDraw()) return;
    const int32_t s = cellSize_;
    // The squares begin one cell in from the canvas edge: index 10 is column 2, row 1, and its
    // corner lies at 3 * s, 2 * s.
    const int X = s * (index % 8 + 1), Y = s * (index / 8 + 1);
    auto px = [s](int percent) { return percent * s / 100; };
    const int side = sq.markSide, hi = sq.markHighlight, v = sq.markValue;
    auto glyph = [&](int g, int xp, int yp) { DrawGlyph(side, hi, g, X + px(xp), Y + px(yp)); };
    switch (sq.markKind) {
    case MARK_NUMBER:
        if (v < 0) {
            glyph(GLYPH_STAR, 25, 38);
            glyph(GLYPH_STAR, 45, 38);
            glyph(GLYPH_STAR, 65, 38);
        } else if (v < 10) {
            // Digits advance by 20 percent of the cell, and each further digit moves the start 10
            // percent to the left, which keeps the number centred.
            glyph(v, 40, 30);
        } else if (v < 100) {
            glyph(v / 10, 30, 30);
            glyph(v % 10, 50, 30);
        } else if (v < 1000) {
            glyph(v / 100, 20, 30);
            glyph(v / 10 % 10, 40, 30);
            glyph(v % 10, 60, 30);
        } else if (v < 10000) {
            glyph(v / 1000, 10, 30);
            glyph(v / 100 % 10, 30, 30);
            glyph(v / 10 % 10, 50, 30);
            glyph(v % 10, 70, 30);
        } else {
            // Five digits fill the cell, so every value from 10000 up is shown as 10000; 12345 is
            // too.
            glyph(1, 0, 30);
            for (int p : {20, 40, 60, 80}) glyph(0, p, 30);
        }
        break;
    case MARK_RESULT:
        if (v < 0)
            glyph(GLYPH_LOSS, 20, 35);
        else if (v == 0)
            glyph(GLYPH_DRAW, 20, 35);
        else
            glyph(GLYPH_WIN, 30, 35);
        break;
    case MARK_SCORE: {
        // The magnitude of INT_MIN does not fit: cap before taking it.
        const int g = v < -999 || v > 999 ? 999 : std::abs(v);
        // The sign comes from v because g has lost it: -1500 shows as minus 999, and zero gets a
        // plus.
        const int sign = v < 0 ? GLYPH_MINUS : GLYPH_PLUS;
        if (g < 10) {
            glyph(sign, 30, 35);
            glyph(g, 50, 30);
        } else if (g < 100) {
            glyph(sign, 20, 35);
            glyph(g / 10, 40, 30);
            glyph(g % 10, 60, 30);
        } else {
            glyph(sign, 10, 35);
            glyph(g / 100, 30, 30);
            glyph(g / 10 % 10, 50, 30);
            glyph(g % 10, 70, 30);
        }
        break;
    }
    case MARK_PERCENT: {
        // The clamp leaves at most three digits for the branches below; -5 shows as 0%.
        const int p = std::clamp(v, 0, 999);
        if (p < 10) {
            glyph(p, 30, 30);
            glyph(GLYPH_PERCENT, 55, 36);
        } else if (p < 100) {
            glyph(p / 10, 20, 30);
            glyph(p % 10, 40, 30);
            glyph(GLYPH_PERCENT, 65, 36);
        } else {
            glyph(p / 100, 10, 30);
            glyph(p / 10 % 10, 30, 30);
            glyph(p % 10, 50, 30);
            glyph(GLYPH_PERCENT, 75, 36);
        }
        break;
    }
    default: break;
    }
}

// A mark shown at once is copied to the window alone: the board-image delivery
// takes the whole board when its owner presents it after a batch of marks, not
// every cell on its way.
#define BOARD_MARK_OPERATION(Name, Kind)                                                                               \
    void CWndBoard::Name(int column, int row, int side, int value, int highlight, bool presentNow) {                   \
        if (stretch_.load() || column < 0 || column > 7 || row < 0 || row > 7) return;                                 \
        Square& sq = squares_[row * 8 + column];                                                                       \
        sq.markKind = Kind;                                                                                            \
        sq.markValue = value;                                                                                          \
        sq.markHighlight = highlight;                                                                                  \
        sq.markSide = side;                                                                                            \
        DrawMark(row * 8 + column);                                                                                    \
        if (presentNow) {                                                                                              \
            const int32_t s = cellSize_;                                                                               \
            PresentRect(s*(column + 1), s*(row + 1), s, s, false);                                                     \
        }                                                                                                              \
    }

// Each use defines one member function. Coordinates outside 0 to 7 are dropped before squares_ is
// indexed; column 2, row 1 gives index 10. Without presentNow the mark stays on the canvas until
// something else presents it.
BOARD_MARK_OPERATION(SetSquareNumber, MARK_NUMBER)
BOARD_MARK_OPERATION(SetSquareResult, MARK_RESULT)
BOARD_MARK_OPERATION(SetSquareScore, MARK_SCORE)
BOARD_MARK_OPERATION(SetSquarePercent, MARK_PERCENT)
