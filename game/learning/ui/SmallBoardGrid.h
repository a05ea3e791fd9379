#pragma once
// The small 8 x 8 boards of the evaluation-data editor and of the evaluation
// breakdown: a grid whose top-left corner, cell size and letter height the dialog
// works out from its own size, with the column letters above it and the row
// digits to its left. The board window holds one cell more above and to the left
// of the grid for those letters, and one pixel more for its last lines.
#include <QColor>
#include <QFont>
#include <QRect>

class QImage;
class QPainter;
class QWidget;

namespace learning_ui {

struct SmallBoardGrid {
    int x0 = 0, y0 = 0; // top-left corner of the grid, in the board window
    int cell = 1;
    int textHeight = 12; // height of the letters' boxes

    // The window's rectangle in the dialog for a grid whose corner lies at
    // (left, top) of the dialog's client area.
    static QRect WindowRect(int left, int top, int cell) {
        return QRect(left - cell, top - cell, 9 * cell + 1, 9 * cell + 1);
    }
    // The grid of a board window placed by WindowRect.
    static SmallBoardGrid InWindow(int cell, int textHeight) { return {cell, cell, cell, textHeight}; }

    // The square under a point of the board window, -1 outside the grid.
    int SquareAt(int x, int y) const;
    // The point at the middle of a square.
    QPoint SquareCentre(int square) const;
    // Box of a square inside its lines (one pixel in from the top-left line).
    QRect SquareBox(int square) const {
        return QRect(x0 + (square % 8) * cell + 1, y0 + (square / 8) * cell + 1, cell - 1, cell - 1);
    }
    // The hard-edged font of the letters and digits.
    QFont LabelFont() const;
    // Black lines of one pixel, "A".."H" centred above the columns and "1".."8"
    // before the rows, each letter's box as wide as "A" and textHeight high. The
    // letters take the text colour of the face they stand on (black on a light one).
    void DrawLinesAndLabels(QPainter& p, const QColor& letters = Qt::black) const;
};

// Fills a child window's picture with what lies behind it: the face of the window
// it stands in and the group boxes of that window that it overlaps, each painted
// as the widget style paints it. A board drawn on that looks drawn on the dialog
// itself, inside its group, with no rectangle of another shade around it.
void PaintBackdrop(const QWidget* child, QImage& picture);

} // namespace learning_ui
